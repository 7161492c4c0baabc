// Reads an input as a delimited text file into the input table, with the two separators users
// pick most (semicolon and tab), and reads every cell back.
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "core/InputTable.h"
#include "input/DelimitedReader.h"

namespace {

void readWith(const QString& name, QChar separator) {
    korvi::InputTable table;
    try {
        korvi::ReadDelimitedFile(table, name, separator);
    } catch (const korvi::Error&) {
        return;  // not UTF-8, or over the limits: a clear error
    }
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.columnCount(); ++c) (void)table.cellView(c, r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const korvi::fuzz::ScratchFile file(".csv");
    const QString name = file.write(data, size);
    readWith(name, QLatin1Char(';'));
    readWith(name, QLatin1Char('\t'));
    return 0;
}
