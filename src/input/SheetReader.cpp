#include "input/SheetReader.h"

#include <QDir>
#include <algorithm>
#include <vector>

#include "core/Environment.h"
#include "core/Prompt.h"

namespace korvi {
namespace {

const QString kRowIdHeader = QStringLiteral("Excel_row_ID");

class LoadScope {
public:
    explicit LoadScope(InputTable& table) : table_(table) { table_.beginLoad(); }
    ~LoadScope() { table_.endLoad(); }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

private:
    InputTable& table_;
};

// The text of a cell without a copy where the block holds it as text; `scratch` holds the others.
QStringView cellTextView(const SheetBlock& block, int row, int col, const Regional& regional,
                         QString& scratch) {
    switch (block.kind(row, col)) {
        case SheetBlock::Kind::Empty:
            return {};
        case SheetBlock::Kind::Text:
            return block.text(row, col);
        default:
            scratch = cellText(block, row, col, regional);
            return scratch;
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

QString cellText(const SheetBlock& block, int row, int col, const Regional& regional) {
    switch (block.kind(row, col)) {
        case SheetBlock::Kind::Empty:
            return {};
        case SheetBlock::Kind::Text:
            return block.text(row, col).toString();
        case SheetBlock::Kind::Number:
            return regional.numberText(block.number(row, col));
        case SheetBlock::Kind::Boolean:
            return regional.booleanText(block.boolean(row, col));
        case SheetBlock::Kind::Date: {
            const QDateTime moment = block.dateTime(row, col);
            // A time of day alone (serial below 1) is shown as the time.
            if (moment.date() == QDate(1899, 12, 30) && block.hasTime(row, col))
                return regional.longTime(moment.time());
            if (block.hasTime(row, col)) return regional.dateTime(moment);
            return regional.shortDate(moment.date());
        }
        case SheetBlock::Kind::Error:
            throw CellConversionError(
                QStringLiteral("The cell holds the error value %1, which has no text")
                    .arg(block.text(row, col)));
    }
    return {};
}

void ReadExcelSheet(SheetView& view, const QString& fileName, int sheetNumber,
                    const WorkbookOpener& open) {
    view.processEvents();
    const Regional& regional = env().regional;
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
    view.setRowTotals(
        QStringLiteral("Total rows(with header) = %1 (data rows = %2 )").arg(R).arg(R - 1));

    const bool hide = view.hideEmptyColumns();
    InputTable& table = view.table();
    {
        LoadScope load(table);
        table.clearCells();
        table.setRowCount(R);
        table.setColCount(1);
        const bool singleCell = R == 1 && C == 1;
        // Passes 0..C: pass 0 makes the row-number column, pass j copies sheet column j.
        std::vector<char> kept(std::size_t(C) + 1, 0);
        std::vector<int> widths(std::size_t(C) + 1, 0);
        std::vector<char> failed;  // error cells, row-major, left empty
        SheetBlock block;
        if (singleCell) {
            // Cell by cell; an error value here is not caught and ends the read.
            block = book->readBlock(sheetNumber, 1, 2);
            for (int j = 0; j <= C; ++j) table.setCell(j, 0, cellText(block, 1, j + 1, regional));
        } else {
            block = book->readBlock(sheetNumber, R, C);
            failed.assign(std::size_t(R) * std::size_t(C), 0);
            kept[0] = R >= 2;
            widths[0] = view.textWidth(kRowIdHeader);
            QString scratch;
            for (int j = 1; j <= C; ++j) {
                WidestText widest(view);
                bool keep = false;
                for (int i = 0; i < R; ++i) {
                    QStringView text;
                    try {
                        text = cellTextView(block, i + 1, j, regional, scratch);
                    } catch (const CellConversionError& e) {
                        showMessage(QStringLiteral("Exception message = ") + e.text());
                        showMessage(
                            QStringLiteral("Formula error in Cloumn number = %1  Row number = %2")
                                .arg(j)
                                .arg(i + 1));
                        failed[std::size_t(i) * std::size_t(C) + std::size_t(j - 1)] = 1;
                        text = {};
                    }
                    widest.add(text);
                    if (i >= 1 && hide && !text.isEmpty()) keep = true;
                }
                kept[std::size_t(j)] = keep;
                widths[std::size_t(j)] = widest.width();
            }
        }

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
            CellSink& sink = table.sink();
            QString scratch;
            for (int i = 0; i < R; ++i) {
                sink.beginRow(i);
                for (int c = 0; c < columns; ++c) {
                    const int j = owner[std::size_t(c)];
                    if (j == 0) {
                        scratch = i == 0 ? kRowIdHeader : QString::number(i + 1);
                        sink.cell(c, scratch);
                    } else if (failed[std::size_t(i) * std::size_t(C) + std::size_t(j - 1)]) {
                        sink.cell(c, {});
                    } else {
                        sink.cell(c, cellTextView(block, i + 1, j, regional, scratch));
                    }
                }
                sink.endRow();
            }
        }
        table.setColCount(colCount);
    }
    book.reset();
    view.showTable();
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
