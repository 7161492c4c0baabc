// Reads an input as a workbook the way the sheet reader does: every sheet's name, used range and
// values, each value turned into its cell text. Built once per format (xlsx, ods, xls); the
// format chooses the seed corpus, the scratch file's extension and, for the zip packages, a
// mutator that keeps the package readable; the reader is chosen by content as in the program.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "core/Regional.h"
#include "input/SheetReader.h"
#include "input/workbook/Workbook.h"

#ifdef KORVI_FUZZ_ZIP
#include "ZipMutator.h"

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned seed) {
    return korvi::fuzz::mutateZip(data, size, maxSize, seed);
}
#endif

namespace {

// Enough sheets and cells to reach every reader path without making one input take seconds.
constexpr int kMaxSheets = 8;
constexpr long long kMaxCells = 1 << 20;

void readAll(korvi::Workbook& book, const korvi::Regional& regional) {
    const int sheets = std::min(book.sheetCount(), kMaxSheets);
    for (int s = 1; s <= sheets; ++s) {
        (void)book.sheetName(s);
        const korvi::UsedRange used = book.usedRange(s);
        const int cols = std::max(1, used.lastCol);
        const int rows = int(std::min<long long>(std::max(1, used.lastRow), kMaxCells / cols));
        const korvi::SheetBlock block = book.readBlock(s, std::max(1, rows), cols);
        for (int r = 1; r <= block.rows(); ++r)
            for (int c = 1; c <= block.cols(); ++c) {
                try {
                    (void)korvi::cellText(block, r, c, regional);
                } catch (const korvi::CellConversionError&) {
                }
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const korvi::fuzz::ScratchFile file(KORVI_FUZZ_EXTENSION);
    static const korvi::Regional regional(QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"),
                                          QLatin1Char(','));
    const QString name = file.write(data, size);
    try {
        const auto book = korvi::openWorkbook(name);
        readAll(*book, regional);
    } catch (const korvi::Error&) {
        // A refused or damaged workbook is a clear error, which is what the reader owes.
    }
    return 0;
}
