/*
 * Checks an input table against the staging table's metadata rows before the import, writing every
 * finding to the error log and into an InputCheckResult. The stages run in order, and each one
 * that finds something ends the check. Missing mandatory columns and headers with no metadata
 * match give Failed, and so do bad cell values. Columns that are not processed give NotProcessed
 * with a Yes/No question. metadataRows turns the metadata dataset into the text rows the check
 * needs, and decideInputCheck acts on the result afterwards, throwing InputCheckStop to stop the
 * import.
 */
#include "import/InputCheck.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <thread>

#include "core/CellEcho.h"
#include "core/ErrorLog.h"
#include "core/InputTable.h"
#include "core/Trim.h"
#include "import/Session.h"

namespace korvi {
namespace {

// Ends each line written to the log, line feed first and carriage return second.
const QString kLineEnd = QStringLiteral("\n\r");

// A run of dots that pads the log's headings.
QString points(int count) {
    return QString(count, QLatin1Char('.'));
}

// Null gives empty text. Numbers and dates are formatted through the regional settings, and
// anything else by QVariant's own conversion.
QString fieldText(const QVariant& value, const Regional& regional) {
    if (value.isNull()) return {};
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return regional.numberText(value.toDouble());
        case QMetaType::QDate:
            return regional.shortDate(value.toDate());
        case QMetaType::QDateTime:
            return regional.dateTime(value.toDateTime());
        default:
            return value.toString();
    }
}

// Text to integer: optional leading blanks, an optional sign, decimal digits.
int toInteger(const QString& text) {
    QStringView view(text);
    qsizetype i = 0;
    while (i < view.size() && view[i] == u' ') ++i;
    bool negative = false;
    if (i < view.size() && (view[i] == u'+' || view[i] == u'-')) negative = view[i++] == u'-';
    const qsizetype firstDigit = i;
    long long value = 0;
    for (; i < view.size(); ++i) {
        const char16_t c = view[i].unicode();
        if (c < u'0' || c > u'9') break;
        value = value * 10 + (c - u'0');
        // Stopping just past 2147483648 keeps the sum from overflowing on long digit strings; the
        // leftover digits then fail the check below.
        if (value > 2147483648LL) break;
    }
    // Fails when there are no digits, when anything follows the digits (trailing blanks too), or
    // when the value is out of int range. The limit is one higher after a minus sign, so
    // -2147483648 passes and 2147483648 does not.
    if (i == firstDigit || i != view.size() || value > 2147483647LL + (negative ? 1 : 0))
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return int(negative ? -value : value);
}

// An exact comparison: any case or blank handling is up to the text the caller passes in.
bool isUpperASCIIEqual(QStringView normalizedText, const char* word) {
    return normalizedText == QLatin1String(word);
}

// A metadata row with its flags worked out once: mandatory when NULLABLE is N, number or date from
// DATA_TYPE, processed when PROCESSED is Y. It points into the caller's metadata, which must
// outlive it.
struct PreparedRow {
    const MetadataRow* row;
    QString name;  // normalised COLUMN_NAME
    bool mandatory;
    bool number;
    bool date;
    bool processed;
};

// The value entries of columns [from, to) of the table, column by column and row by row.
// The cells are visited a tile of rows at a time, every column of the tile before the next
// tile: a row's cells lie together, so this reads each row from memory once. The entries are
// kept per column and metadata row and given out in column order.
void checkValues(const InputTable& table,
                 const std::vector<std::vector<const PreparedRow*>>& matches, int from, int to,
                 const Regional& regional, QDate today, std::vector<QString>& entries) {
    const int lastRow = table.rowCount() - 1;
    // Without data rows nothing is checked, not even DATA_LENGTH.
    if (lastRow < 1) return;
    struct Checked {
        int col;
        const PreparedRow* r;
        int maxLength;
        std::vector<QString> entries;
    };
    std::vector<Checked> checked;
    // A DATA_LENGTH that is no number stops the check after the columns before it.
    std::exception_ptr stop;
    // Each matched metadata row's DATA_LENGTH is parsed once, before any cell is read. On a parse
    // failure, the rows already parsed are still checked and their entries kept.
    for (int c = from; c < to && !stop; ++c) {
        for (const PreparedRow* r : matches[std::size_t(c)]) {
            try {
                checked.push_back({c, r, toInteger(r->row->dataLength), {}});
            } catch (...) {
                stop = std::current_exception();
                break;
            }
        }
    }
    const auto check = [&](Checked& k, int row) {
        const QStringView cell = table.cellView(k.col, row);
        const QStringView value = trimmedView(cell);
        // Table row 1 is the first data row, which is sheet row 2 since the header is row 1.
        const auto excelRow = [row] { return QString::number(row + 1); };
        // The length is measured after trimming, while the log echoes the cell as it is.
        if (value.size() > k.maxLength) {
            k.entries.push_back(QStringLiteral("Cell of Excle row number = ") + excelRow() +
                                QStringLiteral(" column name ") + k.r->name +
                                QStringLiteral(" has bigger length then ") +
                                QString::number(k.maxLength) + QStringLiteral(". Value = ") +
                                echoedCell(cell) + kLineEnd);
        }
        if (!value.isEmpty()) {
            QString failure;
            if (k.r->number && !regional.toFloat(value))
                failure = Regional::notAFloatMessage(normalized(value));
            // A column flagged both number and date gets one entry at most, the date message
            // overwriting the number one.
            if (k.r->date && !regional.toDate(value, today))
                failure = Regional::notADateMessage(normalized(value));
            if (!failure.isEmpty()) {
                k.entries.push_back(QStringLiteral("Cell of Excle row number = ") + excelRow() +
                                    QStringLiteral(". Error in value of ") + k.r->name +
                                    QStringLiteral(" column. Error message: ") + failure +
                                    kLineEnd);
            }
        } else if (k.r->mandatory) {
            k.entries.push_back(QStringLiteral("Cell of Excle row number = ") + excelRow() +
                                QStringLiteral(". Null value is not allowed in ") + k.r->name +
                                QStringLiteral(" column") + kLineEnd);
        }
    };
    constexpr int kTileRows = 256;
    // Example: 600 data rows make tiles of rows 1-256, 257-512 and 513-600, each checked for every
    // column before the next tile.
    for (int first = 1; first <= lastRow; first += kTileRows) {
        const int last = std::min(lastRow, first + kTileRows - 1);
        for (Checked& k : checked)
            for (int row = first; row <= last; ++row) check(k, row);
    }
    // Entries are gathered per column and metadata row, so their order is the one a
    // column-by-column pass gives, whatever the tile order.
    for (Checked& k : checked)
        for (QString& e : k.entries) entries.push_back(std::move(e));
    // The parse failure leaves only after the entries of the rows checked before it are handed
    // out.
    if (stop) std::rethrow_exception(stop);
}

}  // namespace

// Finds the six columns by name, case ignored, taking the first match; a missing column throws.
// Each MetadataRow is filled in the order of names, and a row too short for a column gets empty
// text there.
std::vector<MetadataRow> metadataRows(const Dataset& metadata, const Regional& regional) {
    const char* names[6] = {"COLUMN_NAME", "DATA_TYPE", "DATA_LENGTH",
                            "NULLABLE",    "OPTIONAL",  "PROCESSED"};
    int index[6];
    for (int i = 0; i < 6; ++i) {
        index[i] = -1;
        for (qsizetype c = 0; c < metadata.columns.size() && index[i] < 0; ++c)
            if (metadata.columns[c].compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
                index[i] = int(c);
        if (index[i] < 0)
            throw Error(QStringLiteral("Field '%1' not found").arg(QString::fromLatin1(names[i])));
    }
    std::vector<MetadataRow> out;
    out.reserve(metadata.rows.size());
    for (const auto& r : metadata.rows) {
        auto at = [&](int i) {
            const auto col = std::size_t(index[i]);
            return col < r.size() ? fieldText(r[col], regional) : QString();
        };
        out.push_back({at(0), at(1), at(2), at(3), at(4), at(5)});
    }
    return out;
}

void ShowError(Shell& shell) {
    // The log file name is quoted so that a path with blanks reaches the editor as one argument.
    shell.open(QString::fromUtf16(kTextEditorProgram),
               QLatin1Char('"') + QString::fromUtf16(kErrorLogFileName) + QLatin1Char('"'));
}

InputCheckResult checkInputFile(const std::vector<MetadataRow>& metadata, const InputTable& table,
                                const Environment& environment) {
    const Regional& regional = environment.regional;
    const Clock& clock = *environment.clock;
    Prompt& prompt = *environment.prompt;
    InputCheckResult result;
    std::vector<PreparedRow> rows;
    rows.reserve(metadata.size());
    for (const MetadataRow& m : metadata) {
        const QString type = normalized(m.dataType);
        rows.push_back({&m, normalized(m.columnName),
                        isUpperASCIIEqual(normalized(m.nullable), "N"),
                        isUpperASCIIEqual(type, "NUMBER"), isUpperASCIIEqual(type, "DATE"),
                        isUpperASCIIEqual(normalized(m.processed), "Y")});
    }
    const int cols = table.columnCount();
    QStringList headers;
    QStringList names;
    // Headers are kept raw for the log and the result, and names are normalised for matching
    // against the metadata.
    for (int c = 0; c < cols; ++c) {
        headers.append(table.cell(c, 0));
        names.append(normalized(headers.last()));
    }

    ResetLogFile(prompt);
    writeToLogFile(prompt, points(90) + kLineEnd);
    writeToLogFile(prompt,
                   points(53) + QStringLiteral("Error in Excel file") + points(38) + kLineEnd);
    writeToLogFile(prompt, QStringLiteral("File creation data and time = ") +
                               regional.dateTime(clock.now()) + points(30) + kLineEnd);
    writeToLogFile(prompt, kLineEnd);

    bool error = false;
    // Missing mandatory columns.
    for (const PreparedRow& r : rows) {
        // Every missing column is logged before the check returns, so one run lists them all.
        if (r.mandatory && !names.contains(r.name)) {
            writeToLogFile(
                prompt,
                QStringLiteral("This column is missing in Excle file for Darwin core import = ") +
                    r.row->columnName + kLineEnd);
            result.missingColumns.append(r.row->columnName);
            error = true;
        }
    }

    // Extra columns.
    writeToLogFile(prompt, kLineEnd);
    writeToLogFile(
        prompt, points(35) + QStringLiteral("Extra columns in Excle file") + points(30) + kLineEnd);
    writeToLogFile(prompt, kLineEnd);
    // Per column, every metadata row with the same normalised name; there is more than one when
    // the metadata repeats a name.
    std::vector<std::vector<const PreparedRow*>> matches(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) {
        for (const PreparedRow& r : rows)
            if (r.name == names[c]) matches[std::size_t(c)].push_back(&r);
        if (matches[std::size_t(c)].empty()) {
            writeToLogFile(
                prompt,
                QStringLiteral("This column is extra in Excle file for Darwin core import = ") +
                    echoedCell(headers[c]) + kLineEnd);
            result.extraColumns.append(headers[c]);
            error = true;
        }
    }
    // Missing and extra columns are both reported before Failed is returned; values are not
    // checked then.
    if (error) {
        result.verdict = InputCheckVerdict::Failed;
        return result;
    }

    // Values.
    writeToLogFile(prompt, kLineEnd);
    writeToLogFile(prompt, points(17) +
                               QStringLiteral("Check the data type of excel sheet values") +
                               points(12) + kLineEnd);
    writeToLogFile(prompt, kLineEnd);
    const QDate today = clock.now().date();
    // The columns are checked in two halves at once; their entries are written afterwards in
    // column order, as one pass would write them.
    // A DATA_LENGTH that is not a number stops the check where a single pass would stop:
    // after the entries of the columns before it.
    struct Half {
        std::vector<QString> entries;
        std::exception_ptr failure;
    } halves[2];
    const auto checkHalf = [&](Half& h, int from, int to) {
        try {
            checkValues(table, matches, from, to, regional, today, h.entries);
        } catch (...) {
            h.failure = std::current_exception();
        }
    };
    // Example: with 5 columns this thread checks columns 0 and 1 and the new thread 2 to 4; with 1
    // column this thread's half is empty.
    const int half = cols / 2;
    // std::ref makes the thread fill halves[1] itself rather than a copy of it.
    std::thread second(checkHalf, std::ref(halves[1]), half, cols);
    checkHalf(halves[0], 0, half);
    second.join();
    for (Half& h : halves) {
        for (const QString& entry : h.entries) writeToLogFile(prompt, entry);
        error = error || !h.entries.empty();
        std::move(h.entries.begin(), h.entries.end(), std::back_inserter(result.valueFindings));
        // Half 0's failure leaves before half 1's entries are written, so the log stops where a
        // single pass would stop.
        if (h.failure) std::rethrow_exception(h.failure);
    }
    if (error) {
        result.verdict = InputCheckVerdict::Failed;
        return result;
    }

    // Columns the main import script does not process.
    writeToLogFile(prompt, kLineEnd);
    writeToLogFile(prompt,
                   points(35) +
                       QStringLiteral("Warning for not processed data columns in Excel file") +
                       points(30) + kLineEnd);
    writeToLogFile(prompt, kLineEnd);
    for (int c = 0; c < cols; ++c) {
        // front() always exists here, because a column without a match returned Failed above. Only
        // the first matching row's PROCESSED counts.
        if (!matches[std::size_t(c)].front()->processed) {
            writeToLogFile(
                prompt,
                QStringLiteral("This column data is not processed in main import script = ") +
                    headers[c] + kLineEnd);
            result.notProcessedColumns.append(headers[c]);
            error = true;
        }
    }
    if (error) {
        // Columns that are not processed do not fail the check: the user answers the question, and
        // decideInputCheck stops on No.
        result.verdict = InputCheckVerdict::NotProcessed;
        result.question = customQuestion(QuestionId::ImportNotProcessedColumns,
                                         QString::fromUtf16(kNotProcessedQuestion),
                                         {PromptButton::Yes, PromptButton::No});
    }
    return result;
}

void decideInputCheck(const InputCheckResult& result, Prompt& prompt, Shell& shell) {
    // The log is shown first, so the user gets to see it even when the check stops the import.
    // InputCheckStop then ends the import on Failed or on a No.
    if (result.showLog()) ShowError(shell);
    if (result.verdict == InputCheckVerdict::Failed) throw InputCheckStop();
    if (result.question && prompt.show(*result.question) == PromptButton::No)
        throw InputCheckStop();
}

}  // namespace korvi
