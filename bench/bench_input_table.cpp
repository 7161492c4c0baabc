// Fills the input table with a 100,000 x 40 sheet of Darwin Core-like texts and reports the time,
// the bytes held for cells against the cells' UTF-16 text size, and the process's peak memory.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "BenchSupport.h"
#include "core/InputTable.h"

using korvi::bench::peakKib;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int cols = argc > 2 ? std::atoi(argv[2]) : 40;
    // Peak memory before the table exists, so the printed growth covers only the fill.
    const long before = peakKib();
    korvi::InputTable table;
    std::size_t textBytes = 0;
    QElapsedTimer timer;
    timer.start();
    table.beginLoad();
    table.clearCells();
    QString value;
    for (int r = 0; r < rows; ++r) {
        table.sink().beginRow(r);
        for (int c = 0; c < cols; ++c) {
            // The columns cycle through four kinds of text: an id, a name, a five-decimal number
            // and a date.
            switch (c % 4) {
                case 0:
                    value = QStringLiteral("O-%1").arg(100000 + r);
                    break;
                case 1:
                    value = QStringLiteral("Carabus nemoralis %1").arg(c);
                    break;
                case 2:
                    value = QString::number(59.9 + r * 1e-5, 'f', 5);
                    break;
                default:
                    // One cell in seven of the date columns stays empty. For example, r=4 and c=3
                    // give 7, and an empty value adds nothing to textBytes.
                    value =
                        (r + c) % 7 == 0 ? QString() : QStringLiteral("2023-05-%1").arg(1 + r % 28);
                    break;
            }
            // Two bytes per UTF-16 code unit, so "O-100000" counts 16 bytes.
            textBytes += std::size_t(value.size()) * 2;
            table.sink().cell(c, value);
        }
        table.sink().endRow();
    }
    // The row and column counts are set after every row has gone through the sink, and before
    // endLoad.
    table.setRowCount(rows);
    table.setColCount(cols);
    table.endLoad();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // A ratio above 1 means the table holds more bytes than the raw text.
    std::printf(
        "rows=%d cols=%d fill_s=%.3f text_bytes=%zu cell_bytes=%zu ratio=%.2f "
        "peak_rss_growth_kib=%ld\n",
        rows, cols, seconds, textBytes, table.cellBytes(),
        double(table.cellBytes()) / double(textBytes), peakKib() - before);
    return 0;
}
