// Helpers shared by the benchmark programs: the process's peak memory, its CPU time, and
// timing a piece of work several times.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <ctime>
#include <iterator>
#include <vector>

#include "core/InputTable.h"

namespace korvi::bench {

// The process's peak resident memory in KiB (VmHWM of /proc/self/status); -1 where the
// file is not there (not Linux).
inline long peakKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A point a few kilometres around one of twelve places inland in Norway, the generated rows'
// country, in ten-thousandths of a degree: the spatial tests meet what a collection's rows give
// them, points inside their country, rather than a rectangle across the sea and three neighbours
// with a finding on most rows. `row` picks the place, `hash` the offset.
struct InlandPoint {
    int lat, lon;
};
inline InlandPoint norwegianInlandPoint(int row, quint32 hash) {
    static constexpr InlandPoint kPlaces[] = {{607940, 110680}, {611150, 104660}, {617720, 95380},
                                              {625740, 113840}, {596680, 96500},  {608810, 115620},
                                              {607010, 89420},  {620750, 91240},  {625940, 96910},
                                              {595590, 92580},  {690120, 230430}, {690650, 185400}};
    const InlandPoint& place = kPlaces[std::size_t(row) % std::size(kPlaces)];
    return {place.lat + int((hash >> 16) % 500) - 250, place.lon + int((hash >> 20) % 500) - 250};
}

// CPU seconds this process has used: on a loaded machine a fairer clock than the wall.
inline double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU seconds the calling thread has used.
inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Loads a header row and data rows of texts into a table, as a sheet reader does.
inline void fillTable(InputTable& table, const QStringList& headers,
                      const std::vector<QStringList>& rows) {
    const int cols = int(headers.size());
    table.beginLoad();
    auto& sink = table.sink();
    sink.beginRow(0);
    for (int c = 0; c < cols; ++c) sink.cell(c, headers[c]);
    sink.endRow();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        sink.beginRow(int(r) + 1);
        for (int c = 0; c < cols; ++c) sink.cell(c, rows[r][c]);
        sink.endRow();
    }
    table.setRowCount(int(rows.size()) + 1);
    table.setColCount(cols);
    table.endLoad();
}

// Wall-clock seconds of each of several runs of the same work.
class Timings {
public:
    void add(double seconds) { seconds_.push_back(seconds); }
    bool empty() const { return seconds_.empty(); }
    const std::vector<double>& all() const { return seconds_; }

    // The middle run (the mean of the two middle ones for an even count); 0 when empty.
    double median() const {
        if (seconds_.empty()) return 0;
        std::vector<double> s = seconds_;
        std::sort(s.begin(), s.end());
        const std::size_t n = s.size();
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }

    // The fastest run; 0 when empty.
    double best() const {
        return seconds_.empty() ? 0 : *std::min_element(seconds_.begin(), seconds_.end());
    }

private:
    std::vector<double> seconds_;
};

// Runs `work` `runs` times (at least once) and returns the wall-clock time of each run.
template <class Work>
Timings timeRuns(int runs, Work&& work) {
    Timings timings;
    for (int i = 0; i < std::max(1, runs); ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        timings.add(double(timer.nsecsElapsed()) / 1e9);
    }
    return timings;
}

}  // namespace korvi::bench
