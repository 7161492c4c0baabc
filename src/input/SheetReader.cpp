#include "input/SheetReader.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace korvi {
namespace {

const QString kRowIdHeader = QStringLiteral("Excel_row_ID");

// The text of a date value, appended to `out`.
void appendDateText(double serial, const Regional& regional, std::u16string& out) {
    // Days since 1899-12-30 and the time of day, to the millisecond; no time zone applies.
    double days = std::floor(serial);
    qint64 ms = std::llround((serial - days) * 86400000.0);
    if (ms >= 86400000) {
        days += 1;
        ms -= 86400000;
    }
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    if (ms == 0) {
        regional.appendShortDate(date, out);
        return;
    }
    const QString time = regional.longTime(QTime::fromMSecsSinceStartOfDay(int(ms)));
    // A time of day alone (serial below 1) is shown as the time.
    if (days != 0) {
        regional.appendShortDate(date, out);
        out.push_back(u' ');
    }
    out.append(reinterpret_cast<const char16_t*>(time.utf16()), std::size_t(time.size()));
}

// Appends the text of a value the block does not hold as text (numbers, dates, truth values)
// to `out`. Nothing for the other kinds.
void appendMadeText(const SheetBlock& block, int row, int col, const Regional& regional,
                    std::u16string& out) {
    switch (block.kind(row, col)) {
        case SheetBlock::Kind::Number:
            regional.appendNumberText(block.number(row, col), out);
            break;
        case SheetBlock::Kind::Date:
            appendDateText(block.number(row, col), regional, out);
            break;
        case SheetBlock::Kind::Boolean: {
            const QString text = regional.booleanText(block.boolean(row, col));
            out.append(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
            break;
        }
        default:
            break;
    }
}

// The width of the widest text of one column, measuring only texts that could be wider than the
// widest so far.
class WidestText {
public:
    explicit WidestText(const SheetView& view) : view_(view), maxChar_(view.maxCharWidth()) {}
    void add(QStringView text) {
        if (text.isEmpty()) return;
        if (maxChar_ > 0 && text.size() * qsizetype(maxChar_) <= qsizetype(width_)) return;
        width_ = std::max(width_, view_.textWidth(text));
    }
    int width() const { return width_; }

private:
    const SheetView& view_;
    int maxChar_;
    int width_ = 0;
};

}  // namespace

QString rowTotalsText(int rows) {
    return QStringLiteral("Total rows(with header) = %1 (data rows = %2 )").arg(rows).arg(rows - 1);
}

QString cellText(const SheetBlock& block, int row, int col, const Regional& regional) {
    switch (block.kind(row, col)) {
        case SheetBlock::Kind::Empty:
            return {};
        case SheetBlock::Kind::Text:
            return block.text(row, col).toString();
        case SheetBlock::Kind::Number:
        case SheetBlock::Kind::Boolean:
        case SheetBlock::Kind::Date: {
            std::u16string text;
            appendMadeText(block, row, col, regional, text);
            return QString::fromUtf16(text.data(), qsizetype(text.size()));
        }
        case SheetBlock::Kind::Error:
            throw CellConversionError(
                QStringLiteral("The cell holds the error value %1, which has no text")
                    .arg(block.text(row, col)));
    }
    return {};
}

QStringList cellErrorNotices(const std::vector<CellError>& errors) {
    QStringList notices;
    for (const CellError& e : errors) {
        notices.append(QStringLiteral("Exception message = ") + e.message);
        notices.append(QStringLiteral("Formula error in Cloumn number = %1  Row number = %2")
                           .arg(e.column)
                           .arg(e.row));
    }
    return notices;
}

std::vector<CellError> ReadExcelSheet(SheetView& view, const QString& fileName, int sheetNumber,
                                      const WorkbookOpener& open, const Regional& regional) {
    view.processEvents();
    std::vector<CellError> cellErrors;
    std::unique_ptr<Workbook> book = open(fileName);
    if (!book)
        throw WorkbookError(QStringLiteral("The workbook \"%1\" cannot be opened.")
                                .arg(QDir::toNativeSeparators(fileName)));
    view.enablePriorNext();
    const int sheets = book->sheetCount();
    view.setMaxSheetCount(QString::number(sheets));
    if (sheetNumber < 1 || sheetNumber > sheets)
        throw WorkbookError(
            QStringLiteral("The workbook \"%1\" has no sheet number %2 (it has %3).")
                .arg(QDir::toNativeSeparators(fileName))
                .arg(sheetNumber)
                .arg(sheets));
    if (view.sheetNamesEmpty()) {
        QStringList names;
        for (int s = 1; s <= sheets; ++s) names.append(book->sheetName(s));
        view.setSheetNames(names);
    }
    view.setSheetNameText(book->sheetName(sheetNumber));

    // From the first cell through the used range's last row and column, so that a used range
    // that does not begin at A1 loses nothing.
    const UsedRange used = book->usedRange(sheetNumber);
    const int R = std::max(1, used.lastRow);
    const int C = std::max(1, used.lastCol);
    view.setRowTotals(rowTotalsText(R));

    const bool hide = view.hideEmptyColumns();
    InputTable& table = view.table();
    {
        InputTable::LoadScope load(table);
        table.clearCells();
        table.setRowCount(R);
        table.setColCount(1);
        const bool singleCell = R == 1 && C == 1;
        // Passes 0..C: pass 0 makes the row-number column, pass j copies sheet column j.
        std::vector<char> kept(std::size_t(C) + 1, 0);
        std::vector<int> widths(std::size_t(C) + 1, 0);
        SheetBlock block;
        if (singleCell) {
            // Cell by cell; an error value here is not caught and ends the read.
            block = book->readBlock(sheetNumber, 1, 2);
            for (int j = 0; j <= C; ++j) table.setCell(j, 0, cellText(block, 1, j + 1, regional));
        } else {
            block = book->readBlock(sheetNumber, R, C);
            kept[0] = R >= 2;
            widths[0] = view.textWidth(kRowIdHeader);
            // One walk in the block's own (row) order writes every row with pass j in column j,
            // measures every column and finds the error values; their messages follow in column
            // order, as the passes meet them. Where passes share a column (hidden empty
            // columns), the table's columns are regrouped afterwards.
            std::vector<WidestText> widest(std::size_t(C) + 1, WidestText(view));
            std::vector<std::pair<int, int>> errors;  // (sheet column, sheet row)
            // Each row is put together here, its cells one after another, then stored at once.
            std::u16string rowText;
            std::vector<std::uint32_t> rowEnds(std::size_t(C) + 1);
            for (int i = 0; i < R; ++i) {
                rowText.clear();
                if (i == 0) {
                    rowText.append(reinterpret_cast<const char16_t*>(kRowIdHeader.utf16()),
                                   std::size_t(kRowIdHeader.size()));
                } else {
                    char16_t digits[16];
                    std::size_t n = std::size(digits);
                    for (int v = i + 1; v > 0; v /= 10) digits[--n] = char16_t(u'0' + v % 10);
                    rowText.append(digits + n, std::size(digits) - n);
                }
                rowEnds[0] = std::uint32_t(rowText.size());
                for (int j = 1; j <= C; ++j) {
                    const std::size_t start = rowText.size();
                    const SheetBlock::Kind kind = block.kind(i + 1, j);
                    if (kind == SheetBlock::Kind::Text) {
                        const QStringView text = block.text(i + 1, j);
                        rowText.append(reinterpret_cast<const char16_t*>(text.utf16()),
                                       std::size_t(text.size()));
                    } else if (kind == SheetBlock::Kind::Error) {
                        errors.emplace_back(j, i + 1);
                    } else if (kind != SheetBlock::Kind::Empty) {
                        appendMadeText(block, i + 1, j, regional, rowText);
                    }
                    if (rowText.size() > start) {
                        widest[std::size_t(j)].add(
                            QStringView(rowText.data() + start, qsizetype(rowText.size() - start)));
                        if (i >= 1 && hide) kept[std::size_t(j)] = 1;
                    }
                    rowEnds[std::size_t(j)] = std::uint32_t(rowText.size());
                }
                table.setRowCells(i, QStringView(rowText.data(), qsizetype(rowText.size())),
                                  rowEnds);
            }
            for (int j = 1; j <= C; ++j) widths[std::size_t(j)] = widest[std::size_t(j)].width();
            std::sort(errors.begin(), errors.end());
            for (const auto& [col, row] : errors) {
                try {
                    cellText(block, row, col, regional);
                } catch (const CellConversionError& e) {
                    cellErrors.push_back({col, row, e.text()});
                }
            }
        }
        // The block's texts are in the table now.
        block = SheetBlock();

        // Where each pass writes, and the column count that follows.
        std::vector<int> dest(std::size_t(C) + 1, 0);
        int d = 0;
        int colCount = 1;
        bool lastKept = false;
        for (int j = 0; j <= C; ++j) {
            lastKept = kept[std::size_t(j)] != 0;
            dest[std::size_t(j)] = d;
            table.setColWidth(d, widths[std::size_t(j)] + 5);
            if (!hide || (lastKept && j < C)) {
                ++d;
                ++colCount;
            }
        }
        if (!lastKept) colCount = std::max(1, colCount - 1);

        if (!singleCell) {
            // A later pass into the same column overwrites every row of it: the last one stays.
            const int columns = dest[std::size_t(C)] + 1;
            std::vector<int> owner(std::size_t(columns), 0);
            for (int j = 0; j <= C; ++j) owner[std::size_t(dest[std::size_t(j)])] = j;
            bool inPlace = columns == C + 1;
            for (int c = 0; c < columns && inPlace; ++c) inPlace = owner[std::size_t(c)] == c;
            if (!inPlace) table.regroupColumns(owner);
        }
        table.setColCount(colCount);
    }
    book.reset();
    view.showTable();
    return cellErrors;
}

std::optional<int> sheetToRead(SheetStep step, const QString& boxText, const QString& countText,
                               int pickedIndex) {
    bool ok = false;
    if (step == SheetStep::Pick) {
        if (pickedIndex < 0) return std::nullopt;
        return pickedIndex + 1;
    }
    const int box = boxText.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    auto count = [&]() -> std::optional<int> {
        bool countOk = false;
        const int n = countText.trimmed().toInt(&countOk, 10);
        if (!countOk) return std::nullopt;
        return n;
    };
    switch (step) {
        case SheetStep::Next: {
            const auto n = count();
            if (!n || box >= *n) return std::nullopt;
            return box + 1;
        }
        case SheetStep::Prior:
            if (box <= 1) return std::nullopt;
            return box - 1;
        case SheetStep::Reread: {
            if (box <= 1) return std::nullopt;
            const auto n = count();
            if (!n || box >= *n) return std::nullopt;
            return box;
        }
        case SheetStep::Pick:
            break;
    }
    return std::nullopt;
}

}  // namespace korvi
