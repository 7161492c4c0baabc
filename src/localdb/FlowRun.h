#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "localdb/Flow.h"

namespace korvi::localdb {

// The registered checks of one execution flow, run over the staged rows as they are read.
// When every check allows it (FlowCheck::rowsIndependent), other threads check blocks of rows
// while the reading thread goes on with its own work; finish() then joins in. Otherwise the
// reading thread checks every row itself, in load order, in finish(). Either way the findings
// come out in the order the rows were added.
class FlowCheckRun {
public:
    struct Found {
        qint64 rowSeq;
        qint64 excelRow;
        FlowFindings findings;
    };

    // Creates and prepares the checks (on the calling thread, which owns the connection).
    FlowCheckRun(const FlowContext& context, const FlowCheckRegistry& checks);
    ~FlowCheckRun();  // stops and waits for the other threads
    FlowCheckRun(const FlowCheckRun&) = delete;
    FlowCheckRun& operator=(const FlowCheckRun&) = delete;

    // Whether other threads check rows while the caller works on.
    bool parallel() const { return !workers_.empty(); }
    // Hands over the next rows in load order.
    void add(StagedBlock block);
    // Checks what is left, waits for the other threads and rethrows the first error of a check.
    void finish();
    // After finish(): the rows with findings, in the order they were added.
    template <class F>
    void forEachFound(F&& f) const {
        for (const Task& t : tasks_)
            for (const Found& found : t.found) f(found);
    }

private:
    using Checks = std::vector<std::unique_ptr<FlowCheck>>;
    struct Task {
        StagedBlock block;
        std::vector<Found> found;
    };

    void work(size_t set);
    void check(Task& task, size_t set);

    const FlowContext context_;  // read by every thread
    std::vector<Checks> sets_;   // set 0 belongs to the calling thread
    std::deque<Task> tasks_;     // stable addresses while more are added
    std::deque<Task*> queue_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool closed_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> workers_;
};

// Gathers staged rows, in the order they come, into blocks for a FlowCheckRun.
class StagedRowCollector {
public:
    explicit StagedRowCollector(FlowCheckRun& run);

    // One staged row: its ROW_SEQ and the UTF-8 value of each staging column in order (null
    // for NULL). The Excel row is the staged EXCEL_ROW_ID, or ROW_SEQ + 1 without one.
    void add(qint64 rowSeq, const char* const* values, const int* bytes);
    // Reads every row of a select of ROW_SEQ and then each staging column in order.
    void addAll(sqlite3_stmt* select);
    // Hands on the last rows.
    void finish();

    // The SQL function korvi_flow_row(collection, SCHEMA_NAME_ID, ROW_SEQ, staging columns...):
    // while `*target` is set, hands on the row when it is of the collection; returns 1.
    static void registerFunction(sqlite3* db, StagedRowCollector** target);

private:
    FlowCheckRun& run_;
    int columns_;
    int excelRowColumn_;
    StagedBlock block_;
    // One row's values as add() takes them, for addAll() and korvi_flow_row.
    std::vector<const char*> values_;
    std::vector<int> bytes_;
};

}  // namespace korvi::localdb
