// Loads a delimited text file into the input table with the program's reader and reports the
// time, rows per second, the cells' UTF-16 text size against the bytes the table holds, and the
// process's peak memory. bench/run_load_bench.sh runs it beside Python's csv module.
//
// usage: bench_load_csv FILE [SEPARATOR] [REPEATS]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "BenchSupport.h"
#include "core/InputTable.h"
#include "input/DelimitedReader.h"

using korvi::bench::peakKib;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [SEPARATOR] [REPEATS]\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QChar separator = argc > 2 ? QChar(QLatin1Char(argv[2][0])) : QChar(u',');
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const long before = peakKib();
    korvi::InputTable table;
    double best = 1e30;
    for (int k = 0; k < repeats; ++k) {
        QElapsedTimer timer;
        timer.start();
        if (korvi::ReadDelimitedFile(table, file, separator) != korvi::DelimitedResult::Loaded)
            return 1;
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    std::size_t textBytes = 0;
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.colCount(); ++c)
            textBytes += std::size_t(table.cellView(c, r).size()) * 2;
    const int records = table.rowCount();
    std::printf(
        "korvi rows=%d cols=%d seconds=%.3f rows_per_s=%.0f text_bytes=%zu cell_bytes=%zu "
        "peak_rss_kib=%ld peak_growth_kib=%ld\n",
        records, table.colCount(), best, records / best, textBytes, table.cellBytes(), peakKib(),
        peakKib() - before);
    return 0;
}
