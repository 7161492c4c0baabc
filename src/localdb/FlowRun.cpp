/*
 * Runs a registry's row checks over staged rows, spread over several threads when every check
 * allows it. StagedRowCollector packs rows, whether read by addAll or handed in through the SQL
 * function korvi_flow_row, into StagedBlocks of up to 1024 rows or about 8 MiB of text, and passes
 * each to FlowCheckRun::add. add appends a Task and queues a pointer to it. Worker threads, each
 * with its own check set, pop and check tasks. finish() closes the queue, drains what is left on
 * the calling thread with set 0, joins the workers and rethrows the first error. Findings stay
 * inside each Task, so walking tasks_ in order gives row order whichever thread checked a block.
 */
#include "localdb/FlowRun.h"

#include <sqlite3.h>

#include <QThread>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/Trim.h"
#include "localdb/Schema.h"
#include "localdb/Sqlite.h"

namespace korvi::localdb {

namespace {

// Threads besides the caller: one less than the cores, at most three (the checks are
// seldom the slowest part for more).
size_t workerCount() {
    // Eight cores give 8 - 1 = 7, clamped to 3 threads; one core gives 0, clamped to 1, so a
    // parallel run has at least one worker.
    return size_t(std::clamp(QThread::idealThreadCount() - 1, 1, 3));
}

}  // namespace

FlowCheckRun::FlowCheckRun(const FlowContext& context, const FlowCheckRegistry& checks)
    : context_(context) {
    // Set 0 is created and prepared here on the calling thread and later used by that thread in
    // finish().
    sets_.push_back(checks.create());
    bool independent = true;
    // A single check that is not rowsIndependent keeps all checking on the calling thread, in load
    // order.
    for (const auto& c : sets_[0]) independent = independent && c->rowsIndependent();
    for (auto& c : sets_[0]) c->prepare(context);
    // With no checks there is nothing to share out, so no threads start and parallel() stays
    // false.
    if (!independent || sets_[0].empty()) return;
    const size_t workers = workerCount();
    for (size_t i = 0; i < workers; ++i) {
        Checks set = checks.create();
        for (size_t k = 0; k < set.size(); ++k) {
            // When clone() gives nothing, the fresh instance from create() is kept and prepared on
            // this thread instead.
            if (auto copy = sets_[0][k]->clone())
                set[k] = std::move(copy);
            else
                set[k]->prepare(context);
        }
        sets_.push_back(std::move(set));
    }
    // Workers use sets 1 to workers. They start only once every set is built, so sets_ is not
    // reallocated while a thread reads it.
    for (size_t i = 1; i <= workers; ++i) workers_.emplace_back([this, i] { work(i); });
}

FlowCheckRun::~FlowCheckRun() {
    {
        std::lock_guard lock(mutex_);
        // Setting stop_ under the lock makes each waiting worker return at its next wakeup,
        // leaving any queued tasks unchecked.
        stop_ = true;
    }
    wake_.notify_all();
    // After finish() workers_ is empty, so no thread is joined twice.
    for (auto& t : workers_) t.join();
}

void FlowCheckRun::add(StagedBlock block) {
    {
        std::lock_guard lock(mutex_);
        // A deque keeps earlier Tasks in place on push_back, so the pointers in queue_ and those
        // held by working threads stay valid.
        tasks_.push_back(Task{std::move(block), {}});
        queue_.push_back(&tasks_.back());
    }
    wake_.notify_one();
}

void FlowCheckRun::finish() {
    {
        std::lock_guard lock(mutex_);
        // closed_ lets idle workers leave once the queue is empty instead of waiting for blocks
        // that will not come.
        closed_ = true;
    }
    wake_.notify_all();
    // The caller checks with set 0 whatever is still queued; without workers that is every block,
    // in the order added.
    work(0);
    for (auto& t : workers_) t.join();
    workers_.clear();
    // The error is rethrown only after every thread has been joined, so no thread is still
    // touching tasks_.
    if (error_) std::rethrow_exception(error_);
}

void FlowCheckRun::work(size_t set) {
    for (;;) {
        Task* task = nullptr;
        {
            std::unique_lock lock(mutex_);
            // The calling thread only takes what is left; the others wait for more.
            wake_.wait(lock, [&] { return stop_ || !queue_.empty() || closed_ || set == 0; });
            // An empty queue at this point means the queue was closed or the caller is draining,
            // so there is no more work for this thread.
            if (stop_ || queue_.empty()) return;
            task = queue_.front();
            queue_.pop_front();
        }
        try {
            check(*task, set);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!error_) error_ = std::current_exception();
            // The first error wins. stop_ makes the other threads leave at their next turn instead
            // of checking further blocks.
            stop_ = true;
            wake_.notify_all();
            return;
        }
    }
}

void FlowCheckRun::check(Task& task, size_t set) {
    const FlowContext& context = context_;
    Checks& checks = sets_[set];
    FlowRow row;
    FlowFindings findings;
    const StagedBlock& block = task.block;
    for (int r = 0; r < block.rowCount(); ++r) {
        row.reset(block, r, context.collectionId);
        for (auto& c : checks) c->checkRow(context, row, findings);
        // Rows without findings are not stored. The same FlowFindings is reused until a row needs
        // it.
        if (findings.fieldErrors().empty() && findings.rowErrors().isEmpty()) continue;
        task.found.push_back({row.rowSeq(), row.excelRow(), std::move(findings)});
        // The moved-from findings are replaced so the next row starts empty.
        findings = FlowFindings();
    }
    // The values are not needed once checked.
    task.block = StagedBlock();
}

// excelRowColumn_ is negative when no staging column has that name, and add() then always uses
// ROW_SEQ + 1.
StagedRowCollector::StagedRowCollector(FlowCheckRun& run)
    : run_(run),
      columns_(int(stagingColumns().size())),
      excelRowColumn_(FlowRow::columnIndex(u"EXCEL_ROW_ID")),
      values_(static_cast<size_t>(columns_)),
      bytes_(static_cast<size_t>(columns_)) {}

namespace {

// A staged EXCEL_ROW_ID as a whole number: blanks and control characters around, an optional
// sign, then digits. Anything else is left to the general reading.
std::optional<qint64> plainWholeNumber(const char* text, int bytes) {
    // Bytes are compared unsigned so UTF-8 bytes of 0x80 and up are never taken for blanks.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int begin = 0;
    int end = bytes;
    while (begin < end && p[begin] <= 0x20) ++begin;
    while (end > begin && p[end - 1] <= 0x20) --end;
    const bool negative = begin < end && p[begin] == '-';
    if (begin < end && (p[begin] == '-' || p[begin] == '+')) ++begin;
    // At most 18 digits always fits a qint64. For example " 42 " gives 42 and "-7" gives -7, while
    // "4.0", a lone "-" or 19 digits give nullopt.
    if (begin == end || end - begin > 18) return std::nullopt;
    qint64 n = 0;
    for (int i = begin; i < end; ++i) {
        if (p[i] < '0' || p[i] > '9') return std::nullopt;
        n = n * 10 + (p[i] - '0');
    }
    return negative ? -n : n;
}

}  // namespace

void StagedRowCollector::add(qint64 rowSeq, const char* const* values, const int* bytes) {
    constexpr int kBlockRows = 1024;
    constexpr size_t kBlockBytes = size_t(8) << 20;
    // Capacity is reserved only for the first row of a fresh block.
    if (block_.rows.empty()) {
        block_.rows.reserve(kBlockRows);
        block_.offsets.reserve(size_t(kBlockRows) * size_t(columns_));
        block_.lengths.reserve(size_t(kBlockRows) * size_t(columns_));
    }
    // Each row takes columns_ slots, so column c of row r sits at r * columns_ + c.
    const size_t first = block_.offsets.size();
    block_.offsets.resize(first + size_t(columns_));
    block_.lengths.resize(first + size_t(columns_));
    std::uint32_t* offsets = block_.offsets.data() + first;
    std::int32_t* lengths = block_.lengths.data() + first;
    size_t rowBytes = 0;
    // The row's total size is summed first so text grows once per row. The data pointer is taken
    // after the resize, because resizing may move the buffer.
    for (int c = 0; c < columns_; ++c) rowBytes += values[c] ? size_t(bytes[c]) : 0;
    size_t at = block_.text.size();
    block_.text.resize(at + rowBytes);
    char* text = block_.text.data();
    for (int c = 0; c < columns_; ++c) {
        offsets[c] = std::uint32_t(at);
        if (!values[c]) {
            // A NULL value gets an offset but length -1, so it stays distinct from an empty
            // string, which has length 0.
            lengths[c] = -1;
            continue;
        }
        lengths[c] = bytes[c];
        std::memcpy(text + at, values[c], size_t(bytes[c]));
        at += size_t(bytes[c]);
    }
    // Without a usable EXCEL_ROW_ID, ROW_SEQ 0 becomes Excel row 1.
    qint64 excelRow = rowSeq + 1;
    if (excelRowColumn_ >= 0 && values[excelRowColumn_] && bytes[excelRowColumn_] > 0) {
        const char* v = values[excelRowColumn_];
        const int n = bytes[excelRowColumn_];
        if (const auto whole = plainWholeNumber(v, n)) {
            excelRow = *whole;
        } else {
            bool ok = false;
            // This fallback is tried only when the fast parse fails; if it also fails, the ROW_SEQ
            // + 1 default stays.
            const qint64 read = trimmedView(QString::fromUtf8(v, n)).toLongLong(&ok);
            if (ok) excelRow = read;
        }
    }
    block_.rows.push_back({rowSeq, excelRow});
    // Whichever limit is reached first ends the block. One row may carry the text past 8 MiB.
    if (block_.rowCount() == kBlockRows || block_.text.size() >= kBlockBytes) {
        run_.add(std::move(block_));
        // The moved-from block is replaced so the next row starts a fresh one.
        block_ = StagedBlock();
    }
}

void StagedRowCollector::addAll(sqlite3_stmt* select) {
    for (;;) {
        const int rc = sqlite3_step(select);
        if (rc == SQLITE_DONE) break;
        // Any result other than a row or done is passed to check with the statement's connection.
        if (rc != SQLITE_ROW) check(sqlite3_db_handle(select), rc);
        for (int c = 0; c < columns_; ++c) {
            // Result column 0 is ROW_SEQ, so staging column c is read from c + 1.
            const std::string_view v = columnUtf8(select, c + 1);
            values_[size_t(c)] = v.data();
            bytes_[size_t(c)] = int(v.size());
        }
        add(sqlite3_column_int64(select, 0), values_.data(), bytes_.data());
    }
}

void StagedRowCollector::finish() {
    // An empty block is not handed on.
    if (block_.rowCount() > 0) run_.add(std::move(block_));
    block_ = StagedBlock();
}

void StagedRowCollector::registerFunction(sqlite3* db, StagedRowCollector** target) {
    const auto fn = [](sqlite3_context* ctx, int argc, sqlite3_value** argv) {
        // The user data is the address of a pointer, read on each call, so clearing *target stops
        // collecting without registering again.
        auto* collector = *static_cast<StagedRowCollector**>(sqlite3_user_data(ctx));
        // The result is set first so every early return below still yields 1.
        sqlite3_result_int(ctx, 1);
        // The arguments are the collection, SCHEMA_NAME_ID and ROW_SEQ, followed by one per
        // staging column.
        if (!collector || argc != collector->columns_ + 3) return;
        // A row whose SCHEMA_NAME_ID differs from the collection argument is skipped.
        if (sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1])) return;
        try {
            auto& values = collector->values_;
            auto& bytes = collector->bytes_;
            for (int c = 0; c < collector->columns_; ++c) {
                // A NULL argument gives a null pointer, which add() records as length -1.
                values[size_t(c)] = reinterpret_cast<const char*>(sqlite3_value_text(argv[c + 3]));
                bytes[size_t(c)] = sqlite3_value_bytes(argv[c + 3]);
            }
            collector->add(sqlite3_value_int64(argv[2]), values.data(), bytes.data());
        } catch (...) {
            // No exception may pass back into SQLite's C code, so any failure is reported as an
            // out-of-memory error of the statement.
            sqlite3_result_error_nomem(ctx);
        }
    };
    // Direct only: a row handed on from a view or a trigger would be no row of the flow's.
    check(db, sqlite3_create_function_v2(db, "korvi_flow_row", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                         target, fn, nullptr, nullptr, nullptr));
}

}  // namespace korvi::localdb
