/*
 * Saves the loaded table as a file. For an .xlsx name, it uses libxlsxwriter, puts each cell's
 * findings in a comment, and adds a "Findings" sheet listing every finding. For a .csv or .txt
 * name, it writes a delimited text copy. The workbook is built under the name plus ".part" and
 * renamed only after it closes, so a failed build removes only the part file. The delimited copy
 * is written through QSaveFile. Each refusal throws an Error naming the cell or row.
 */
#include "import/AnnotatedSheet.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/Error.h"
#include "core/InputTable.h"
#include "core/Trim.h"

namespace korvi {
namespace {

// The first column written: the row-number column stays behind.
int firstDataColumn(const InputTable& table) {
    // Every written column index is shifted left by this value.
    return hasRowNumberColumn(table) ? 1 : 0;
}

QString cellName(const InputTable& table, int row, int col) {
    // Rows are counted from 1 and columns are named by the text in row 0. For example, row 4,
    // column 2 with "Date" above it gives: row 5, column "Date".
    return QStringLiteral("row %1, column \"%2\"").arg(row + 1).arg(table.cell(col, 0));
}

// Comments are notes to the reader: a finding's full text stays in the "Findings" sheet.
QByteArray commentText(QString text) {
    constexpr int kCommentMax = 32000;
    // The size is counted in UTF-16 units; a 40000-unit note becomes 32000 units plus an ellipsis.
    if (text.size() > kCommentMax) text = text.left(kCommentMax) + QChar(0x2026);
    return text.toUtf8();
}

class Workbook {
public:
    // Owns the libxlsxwriter workbook. The destructor closes it only if close() has not already
    // done so, because close() sets the pointer to null.
    explicit Workbook(const QString& path)
        : book_(workbook_new(QFile::encodeName(path).constData())) {
        if (!book_)
            throw Error(QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(path)));
    }
    ~Workbook() {
        if (book_) workbook_close(book_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    lxw_workbook* get() const { return book_; }
    lxw_error close() {
        const lxw_error e = workbook_close(book_);
        book_ = nullptr;
        return e;
    }

private:
    lxw_workbook* book_;
};

void check(lxw_error e, const QString& where) {
    if (e != LXW_NO_ERROR)
        throw Error(QStringLiteral("%1: %2").arg(where, QString::fromUtf8(lxw_strerror(e))));
}

void writeText(lxw_worksheet* sheet, int row, int col, const QString& text, lxw_format* format,
               const QString& where) {
    // Empty texts write nothing, so the cell stays blank.
    if (text.isEmpty()) return;
    // Over-long texts are refused rather than cut.
    if (text.size() > kXlsxCellMaxChars)
        throw Error(QStringLiteral("%1 holds %2 characters; a workbook cell holds at most %3")
                        .arg(where)
                        .arg(text.size())
                        .arg(kXlsxCellMaxChars));
    check(worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(),
                                 format),
          where);
}

}  // namespace

void writeAnnotatedXlsx(const QString& fileName, const InputTable& table,
                        const FindingsLayout& layout, const QString& sheetName) {
    const int first = firstDataColumn(table);
    const int rows = table.rowCount();
    const int cols = table.colCount() - first;
    const auto& findings = layout.findings();
    // The "Findings" sheet needs one row more than there are findings, for its captions. The
    // message reports the larger of the two row counts.
    if (rows > LXW_ROW_MAX || cols > LXW_COL_MAX || findings.size() + 1 > LXW_ROW_MAX)
        throw Error(QStringLiteral("%1 rows or %2 columns do not fit in a workbook sheet")
                        .arg(std::max<qsizetype>(rows, qsizetype(findings.size()) + 1))
                        .arg(cols));
    const QString part = fileName + QStringLiteral(".part");
    // An old part file is removed so the workbook starts from nothing.
    QFile::remove(part);
    try {
        Workbook book(part);
        // Text cells keep their text also when edited in a spreadsheet program.
        lxw_format* text = workbook_add_format(book.get());
        format_set_num_format(text, "@");
        lxw_format* bold = workbook_add_format(book.get());
        format_set_bold(bold);
        const QByteArray name =
            (sheetName.isEmpty() ? QStringLiteral("Sheet1") : sheetName).toUtf8();
        lxw_worksheet* sheet = workbook_add_worksheet(book.get(), name.constData());
        // workbook_add_worksheet returns null when it refuses the name.
        if (!sheet) throw Error(QStringLiteral("cannot name a sheet \"%1\"").arg(sheetName));
        for (int r = 0; r < rows; ++r)
            for (int c = first; c < table.colCount(); ++c)
                writeText(sheet, r, c - first, table.cell(c, r), text, cellName(table, r, c));

        // One comment per cell, the findings' messages one after another in walk order.
        std::vector<int> done(findings.size(), 0);
        // The first finding the walk reaches at a cell writes the comment for all of that cell's
        // findings. The `done` flags make the others at that cell skip.
        for (int f : layout.walk()) {
            if (done[std::size_t(f)]) continue;
            const GridCell cell = *layout.cellOf(f);
            QStringList lines;
            for (int g : layout.findingsAt(cell)) {
                done[std::size_t(g)] = 1;
                const Finding& finding = findings[std::size_t(g)];
                lines << (finding.hasSuggestion() ? QStringLiteral("%1 Suggested value: %2")
                                                        .arg(finding.message, finding.suggestion)
                                                  : finding.message);
            }
            // A finding on a column that is not written goes to the first written column. For
            // example, with first = 1, column 0 becomes 0 and column 3 becomes 2.
            const int col = std::max(cell.col - first, 0);
            const QString note = lines.join(QLatin1Char('\n'));
            // A box about 60 characters wide and tall enough for the text, so it shows whole.
            lxw_comment_options box{};
            box.width = 400;
            // For example, a 120-character note in 2 lines gives 20 + 16 × (2 + 2) = 84. The cap
            // of 1200 keeps the value inside uint16_t.
            box.height =
                uint16_t(std::min<qsizetype>(20 + 16 * (note.size() / 55 + lines.size()), 1200));
            check(worksheet_write_comment_opt(sheet, lxw_row_t(cell.row), lxw_col_t(col),
                                              commentText(note).constData(), &box),
                  QStringLiteral("the comment of ") + cellName(table, cell.row, col + first));
        }

        lxw_worksheet* list = workbook_add_worksheet(book.get(), "Findings");
        const char* const captions[] = {"Row", "Column", "Value", "Message", "Suggested value"};
        for (int c = 0; c < 5; ++c)
            check(worksheet_write_string(list, 0, lxw_col_t(c), captions[c], bold), "Findings");
        for (std::size_t i = 0; i < findings.size(); ++i) {
            const Finding& f = findings[i];
            const auto cell = layout.cellOf(int(i));
            // Findings placed on a cell give that cell's row counted from 1. The others give their
            // own excelRow.
            const int row = cell ? cell->row + 1 : f.excelRow;
            const lxw_row_t at = lxw_row_t(i + 1);
            const QString where = QStringLiteral("finding %1").arg(i + 1);
            check(worksheet_write_number(list, at, 0, row, nullptr), where);
            writeText(list, int(at), 1, f.column, text, where);
            writeText(list, int(at), 2, f.value, text, where);
            writeText(list, int(at), 3, f.message, text, where);
            writeText(list, int(at), 4, f.suggestion, text, where);
        }
        worksheet_set_column(list, 3, 3, 80, nullptr);
        worksheet_freeze_panes(list, 1, 0);
        // Closing explicitly lets a write error be thrown; a close left to the destructor would
        // lose it.
        check(book.close(),
              QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(fileName)));
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    // QFile::rename does not overwrite an existing file, so the old file is removed first.
    QFile::remove(fileName);
    if (!QFile::rename(part, fileName)) {
        QFile::remove(part);
        throw Error(QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(fileName)));
    }
}

void writeDelimitedCopy(const QString& fileName, const InputTable& table, QChar separator) {
    QString out;
    // The file begins with a byte-order mark.
    out.append(QChar(0xFEFF));
    for (int r = 0; r < table.rowCount(); ++r) {
        const qsizetype lineStart = out.size();
        for (int c = 0; c < table.colCount(); ++c) {
            const QStringView value = table.cellView(c, r);
            // A cell must come back unchanged when the file is read. It may not hold the separator
            // or a line break, and it may not begin or end with a blank.
            const bool fits = !value.contains(separator) && !value.contains(u'\n') &&
                              !value.contains(u'\r') && trimmedView(value).size() == value.size();
            if (!fits)
                throw Error(
                    QStringLiteral("%1 cannot be written to a delimited file unchanged: it holds "
                                   "the separator or a line break, or begins or ends with a "
                                   "blank. Save as .xlsx instead.")
                        .arg(cellName(table, r, c)));
            if (c > 0) out.append(separator);
            out.append(value);
        }
        // The line is checked after its cells are joined. For example, an empty cell in a
        // one-column table would make a blank line.
        if (trimmedView(QStringView(out).mid(lineStart)).isEmpty())
            throw Error(
                QStringLiteral("Row %1 is empty: it would be a blank line, which a delimited "
                               "file leaves out. Save as .xlsx instead.")
                    .arg(r + 1));
        out.append(QLatin1String("\r\n"));
    }
    QSaveFile file(fileName);
    // QSaveFile replaces the target only on commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(out.toUtf8()) < 0 || !file.commit())
        throw Error(QStringLiteral("cannot write %1: %2")
                        .arg(QDir::toNativeSeparators(fileName), file.errorString()));
}

bool isDelimitedCopyName(const QString& fileName) {
    // The suffix check ignores case, so "data.CSV" also counts as a delimited name.
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
}

void writeAnnotatedCopy(const QString& fileName, const InputTable& table,
                        const FindingsLayout& layout, QChar separator) {
    // The delimited copy holds only the table's texts; the layout's findings are used only for
    // .xlsx.
    if (isDelimitedCopyName(fileName))
        writeDelimitedCopy(fileName, table, separator);
    else
        writeAnnotatedXlsx(fileName, table, layout);
}

}  // namespace korvi
