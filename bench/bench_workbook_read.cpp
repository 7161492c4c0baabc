// Reads the first sheet of a workbook with the program's reader and reports the time, rows per
// second, the cells' UTF-16 text size and the process's peak memory. bench/run_workbook_bench.sh
// runs it beside its peers on the same files.
//
// usage: bench_workbook_read block FILE [REPEATS]   the reader alone: used range, then the block
//        bench_workbook_read table FILE [REPEATS]   the whole load into the input table
//        bench_workbook_read floor FILE             inflate the worksheet and shared-string
//                                                   parts and scan them for '<' (no parsing)
#include <zip.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "core/InputTable.h"
#include "input/SheetReader.h"
#include "input/workbook/SheetBlock.h"
#include "input/workbook/Workbook.h"

namespace {

using korvi::bench::cpuSeconds;
using korvi::bench::peakKib;

// The UTF-16 bytes the cells' texts take (numbers in their shortest form, dates as 10 or 19
// characters, truth values as TRUE/FALSE): what the memory budget is measured against.
std::size_t textBytes(const korvi::SheetBlock& b) {
    using Kind = korvi::SheetBlock::Kind;
    std::size_t units = 0;
    for (int r = 1; r <= b.rows(); ++r) {
        for (int c = 1; c <= b.cols(); ++c) {
            switch (b.kind(r, c)) {
                case Kind::Empty:
                    break;
                case Kind::Text:
                case Kind::Error:
                    units += std::size_t(b.text(r, c).size());
                    break;
                case Kind::Number:
                    units += std::size_t(QString::number(b.number(r, c), 'g', 15).size());
                    break;
                case Kind::Date:
                    units += b.hasTime(r, c) ? 19 : 10;
                    break;
                case Kind::Boolean:
                    units += b.boolean(r, c) ? 4 : 5;
                    break;
            }
        }
    }
    return units * 2;
}

int floor(const char* file) {
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = cpuSeconds();
    int error = 0;
    zip_t* z = zip_open(file, ZIP_RDONLY, &error);
    if (!z) return 1;
    std::vector<char> buffer(1 << 20);
    std::size_t bytes = 0, tags = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        const char* name = zip_get_name(z, zip_uint64_t(i), 0);
        if (std::strncmp(name, "xl/worksheets/", 14) != 0 &&
            std::strcmp(name, "xl/sharedStrings.xml") != 0 && std::strcmp(name, "content.xml") != 0)
            continue;
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_int64_t n;
        while ((n = zip_fread(f, buffer.data(), buffer.size())) > 0) {
            bytes += std::size_t(n);
            const char* p = buffer.data();
            const char* e = p + n;
            while ((p = static_cast<const char*>(std::memchr(p, '<', std::size_t(e - p)))))
                ++tags, ++p;
        }
        zip_fclose(f);
    }
    zip_discard(z);
    std::printf("floor_s=%.3f floor_cpu_s=%.3f inflated_mb=%.1f tags=%zu peak_mb=%.1f\n",
                timer.nsecsElapsed() / 1e9, cpuSeconds() - cpu0, bytes / 1e6, tags,
                peakKib() / 1024.0);
    return 0;
}

// The sheet controls of a window that is not there: the load itself is what is timed.
class HeadlessView final : public korvi::SheetView {
public:
    korvi::InputTable& table() override { return table_; }
    void processEvents() override {}
    void enablePriorNext() override {}
    void setMaxSheetCount(const QString&) override {}
    bool sheetNamesEmpty() const override { return true; }
    void setSheetNames(const QStringList&) override {}
    void setSheetNameText(const QString&) override {}
    void setRowTotals(const QString&) override {}
    bool hideEmptyColumns() const override { return true; }
    int textWidth(QStringView text) const override { return int(text.size()) * 7; }
    int maxCharWidth() const override { return 7; }
    void showTable() override {}

private:
    korvi::InputTable table_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s block|table|floor FILE [REPEATS]\n", argv[0]);
        return 2;
    }
    const QByteArray mode = argv[1];
    if (mode == "floor") return floor(argv[2]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    double best = 1e30, bestCpu = 1e30;
    int rows = 0, cols = 0;
    std::size_t text = 0, blockBytes = 0;
    const korvi::Regional regional = korvi::Regional::system();
    try {
        for (int k = 0; k < repeats; ++k) {
            QElapsedTimer timer;
            timer.start();
            const double cpu0 = cpuSeconds();
            if (mode == "table") {
                HeadlessView view;
                korvi::ReadExcelSheet(
                    view, file, 1, [](const QString& f) { return korvi::openWorkbook(f); },
                    regional);
                best = std::min(best, timer.nsecsElapsed() / 1e9);
                bestCpu = std::min(bestCpu, cpuSeconds() - cpu0);
                rows = view.table().rowCount();
                cols = view.table().colCount();
            } else {
                auto wb = korvi::openWorkbook(file);
                const auto used = wb->usedRange(1);
                const korvi::SheetBlock block = wb->readBlock(1, used.lastRow, used.lastCol);
                best = std::min(best, timer.nsecsElapsed() / 1e9);
                bestCpu = std::min(bestCpu, cpuSeconds() - cpu0);
                rows = block.rows();
                cols = block.cols();
                blockBytes = block.bytes();
                if (k == 0) text = textBytes(block);
            }
        }
    } catch (const korvi::Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s_s=%.3f %s_cpu_s=%.3f rows=%d cols=%d rows_per_s=%.0f", mode.constData(), best,
                mode.constData(), bestCpu, rows, cols, rows / best);
    if (mode == "block")
        std::printf(" block_capacity_mb=%.1f text_utf16_mb=%.1f", blockBytes / 1e6, text / 1e6);
    std::printf(" peak_mb=%.1f\n", peakKib() / 1024.0);
    return 0;
}
