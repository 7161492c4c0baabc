/*
 * Builds the text of SQL scripts for an input table whose row 0 holds column names: a comment
 * header, one block per data row that calls a procedure with each column as a named argument, and
 * a package with a procedure taking one VARCHAR2 per column and inserting them. Each text goes
 * through buildOnce, which runs the same writer twice, first counting the characters and then
 * copying them into a string of exactly that length. The last two functions write a script to the
 * error log file and open that file in the text editor.
 */
#include "sqltools/ScriptGenerator.h"

#include <cstring>
#include <vector>

#include "core/ErrorLog.h"
#include "core/InputTable.h"
#include "core/Shell.h"

namespace korvi {
namespace {

// Every line the scripts write ends in CR LF.
constexpr QStringView kBreak = u"\r\n";
constexpr QStringView kRule =
    u"--------------------------------------------------------------------------------------------"
    u"-";
static_assert(kRule.size() == 93);

// A script is emitted twice by the same code: once into a Measure to learn its exact length,
// then into a Fill that writes into a string of that length. So the text is built once, with
// no reallocation, and the two passes cannot disagree.
class Measure {
public:
    void put(QStringView text) { size_ += text.size(); }
    void put(char16_t) { ++size_; }
    qsizetype size() const { return size_; }

private:
    qsizetype size_ = 0;
};

// Relies on a string sized by a Measure pass over the same writer; nothing else limits how far
// next_ advances.
class Fill {
public:
    // QString::data() gives a pointer into an unshared buffer that the writes can change.
    explicit Fill(QString& target) : next_(reinterpret_cast<char16_t*>(target.data())) {}
    void put(QStringView text) {
        // An empty view copies nothing and leaves next_ where it was.
        if (text.isEmpty()) return;
        std::memcpy(next_, text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
        next_ += text.size();
    }
    void put(char16_t c) { *next_++ = c; }
    const char16_t* next() const { return next_; }

private:
    char16_t* next_;
};

// write must emit the same text both times it is called; the assertion checks in debug builds that
// the fill ended exactly at the string's end.
template <class Write>
QString buildOnce(Write write) {
    Measure measure;
    write(measure);
    QString text(measure.size(), Qt::Uninitialized);
    Fill fill(text);
    write(fill);
    Q_ASSERT(fill.next() == reinterpret_cast<const char16_t*>(text.constData()) + text.size());
    return text;
}

// An empty cell becomes NULL; any other is single-quoted with each quote doubled: "O'Brien" puts
// "'", "O'", "'", "Brien", "'" for 'O''Brien'.
template <class Out>
void putLiteral(Out& out, QStringView cell) {
    if (cell.isEmpty()) {
        out.put(u"NULL");
        return;
    }
    out.put(u'\'');
    qsizetype from = 0;
    for (qsizetype quote; (quote = cell.indexOf(u'\'', from)) >= 0; from = quote + 1) {
        out.put(cell.sliced(from, quote + 1 - from));  // up to and including the quote
        out.put(u'\'');
    }
    out.put(cell.sliced(from));
    out.put(u'\'');
}

// A blank line, a rule, two blank lines, the date line, a blank line, the time line, a blank line
// and a closing rule, each followed by CR LF.
template <class Out>
void putHeader(Out& out, QStringView dateText, QStringView timeText) {
    out.put(kBreak);
    out.put(kRule);
    out.put(kBreak);
    out.put(kBreak);
    out.put(kBreak);
    out.put(u" -- Script- Date:");
    out.put(dateText);
    out.put(kBreak);
    out.put(kBreak);
    out.put(u" --         Time:");
    out.put(timeText);
    out.put(kBreak);
    out.put(kBreak);
    out.put(kRule);
    out.put(kBreak);
    out.put(kBreak);
}

// One of the package script's three lists: each column's entry is `before`, the name and
// `after`; all but the last end with "," and a line break, the last with `lastAfter` alone.
template <class Out>
void putList(Out& out, const InputTable& table, QStringView before, QStringView after,
             QStringView lastAfter) {
    const int cols = table.colCount();
    for (int c = 0; c < cols; ++c) {
        out.put(before);
        out.put(table.cellView(c, 0));
        if (c + 1 < cols) {
            out.put(after);
            out.put(u',');
            out.put(kBreak);
        } else {
            out.put(lastAfter);
        }
    }
}

}  // namespace

QString scriptHeader(QStringView dateText, QStringView timeText) {
    return buildOnce([&](auto& out) { putHeader(out, dateText, timeText); });
}

// Shares putLiteral with callScript, so a single literal is written exactly as in a script.
QString createSqlValueLiteral(QStringView cell) {
    return buildOnce([&](auto& out) { putLiteral(out, cell); });
}

// Data rows start at 1 because row 0 holds the names; a table with only that row gives just the
// header.
QString callScript(const InputTable& table, QStringView schemaName, QStringView procedureName,
                   QStringView dateText, QStringView timeText) {
    const int rows = table.rowCount();
    const int cols = table.colCount();
    // Each argument opens with its column's part: five blanks, "i_", the name, " => ".
    std::vector<QString> argumentStart;
    argumentStart.reserve(std::size_t(cols));
    for (int c = 0; c < cols; ++c) {
        QString start = QStringLiteral("     i_");
        start.append(table.cellView(c, 0)).append(u" => ");
        argumentStart.push_back(std::move(start));
    }

    return buildOnce([&](auto& out) {
        putHeader(out, dateText, timeText);
        for (int r = 1; r < rows; ++r) {
            out.put(u"BEGIN ");
            out.put(kBreak);
            out.put(schemaName);
            out.put(u'.');
            out.put(procedureName);
            out.put(u'(');
            out.put(kBreak);
            for (int c = 0; c < cols; ++c) {
                out.put(argumentStart[std::size_t(c)]);
                putLiteral(out, table.cellView(c, r));
                if (c + 1 < cols) {
                    out.put(u',');
                    out.put(kBreak);
                }
            }
            out.put(u");");
            out.put(kBreak);
            out.put(u"END;");
            out.put(kBreak);
            out.put(kBreak);
        }
    });
}

// procedureName also names the table of the INSERT; the parameter list is written twice, for the
// package and its body, followed by the column list and the value list.
QString packageScript(const InputTable& table, QStringView procedureName, QStringView dateText,
                      QStringView timeText) {
    // Puts the text and a line break, so the fixed lines of the package read one per call.
    auto line = [](auto& out, QStringView text) {
        out.put(text);
        out.put(kBreak);
    };
    return buildOnce([&](auto& out) {
        putHeader(out, dateText, timeText);
        line(out, u"CREATE OR REPLACE PACKAGE PKG_IMPORT IS");
        line(out, u"");
        line(out, u"  -- Author  :   ");
        out.put(u"  -- Created : ");
        out.put(dateText);
        out.put(u"  ");
        line(out, timeText);
        line(out, u"  -- Purpose :  ");
        line(out, u"");
        out.put(u"PROCEDURE ");
        out.put(procedureName);
        line(out, u"(");
        putList(out, table, u"     i_", u" IN VARCHAR2", u" IN VARCHAR2 ");
        line(out, u");");
        line(out, u"");
        line(out, u"END PKG_IMPORT;");
        line(out, u"");
        line(out, u"CREATE OR REPLACE PACKAGE BODY PKG_IMPORT IS");
        line(out, u"");
        out.put(u"PROCEDURE ");
        out.put(procedureName);
        line(out, u"(");
        putList(out, table, u"     i_", u" IN VARCHAR2", u" IN VARCHAR2 ");
        line(out, u") IS");
        line(out, u"BEGIN");
        out.put(u"INSERT INTO ");
        out.put(procedureName);
        line(out, u"(");
        putList(out, table, u"     ", u"", u"");
        line(out, u") ");
        line(out, u"VALUES (");
        putList(out, table, u"     i_", u"", u"");
        line(out, u");");
        line(out, u"END;");
        line(out, u"END PKG_IMPORT;");
    });
}

void appendScriptToLog(Prompt& prompt, const QString& script) {
    writeToLogFile(prompt, script);
}

void openScriptLog(Shell& shell) {
    shell.open(QString::fromUtf16(kTextEditorProgram), QString::fromUtf16(kErrorLogFileName));
}

}  // namespace korvi
