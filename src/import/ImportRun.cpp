#include "import/ImportRun.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "core/InputTable.h"
#include "core/Prompt.h"
#include "core/Trim.h"
#include "import/ImportSql.h"
#include "import/StagingBatch.h"

namespace korvi {

QStringList tableHeaders(const InputTable& table) {
    QStringList headers;
    for (int c = 0; c < table.columnCount(); ++c) headers.append(table.cell(c, 0));
    return headers;
}

namespace {

// One thing the staging load does, in order: send a block (and report the rows sent by then),
// or commit.
struct StagingStep {
    QString statement;  // empty: a commit
    int sentRows = 0;
};

// Builds the staging steps of a table on its own thread, a few steps ahead of the sender, so
// that turning rows into call text and running the calls overlap.
class StagingSteps {
public:
    StagingSteps(const InputTable& table, const RowCallBuilder& builder)
        : thread_([this, &table, &builder] { build(table, builder); }) {}
    ~StagingSteps() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    StagingSteps(const StagingSteps&) = delete;
    StagingSteps& operator=(const StagingSteps&) = delete;

    // The next step; false after the last one.
    bool next(StagingStep& step) {
        std::unique_lock lock(mutex_);
        if (ready_.empty() && !done_) {
            consumerWaits_ = true;
            changed_.wait(lock, [&] { return !ready_.empty() || done_; });
            consumerWaits_ = false;
        }
        if (ready_.empty()) {
            if (error_) std::rethrow_exception(error_);
            return false;
        }
        step = std::move(ready_.front());
        ready_.pop_front();
        // Waking the builder costs a system call: only when it waits for room, and then once
        // half the steps ahead are taken, so that it builds several before it waits again.
        if (producerWaits_ && ready_.size() <= kAhead / 2) changed_.notify_all();
        return true;
    }

private:
    static constexpr size_t kAhead = 8;

    void build(const InputTable& table, const RowCallBuilder& builder) {
        try {
            const int lastRow = table.rowCount() - 1;
            StagingBatch batch;
            for (int row = 1; row <= lastRow; ++row) {
                batch.appendWritten([&](QString& text) {
                    builder.append(text, [&](int col) { return table.cellView(col, row); });
                });
                if (batch.full()) {
                    if (!put({stagingBlockStatement(batch.text()), row})) return;
                    batch.clear();
                }
                if (row % 1000 == 0 && !put({QString(), row})) return;
            }
            const int total = lastRow < 0 ? 0 : lastRow;
            if (!trimmedView(batch.text()).isEmpty() &&
                !put({stagingBlockStatement(batch.text()), total}))
                return;
            put({QString(), total});
        } catch (...) {
            std::lock_guard lock(mutex_);
            error_ = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }

    bool put(StagingStep step) {
        std::unique_lock lock(mutex_);
        if (ready_.size() >= kAhead && !stop_) {
            producerWaits_ = true;
            changed_.wait(lock, [&] { return ready_.size() < kAhead || stop_; });
            producerWaits_ = false;
        }
        if (stop_) return false;
        ready_.push_back(std::move(step));
        if (consumerWaits_) changed_.notify_all();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<StagingStep> ready_;
    bool done_ = false;
    bool stop_ = false;
    bool consumerWaits_ = false;
    bool producerWaits_ = false;
    std::exception_ptr error_;
    std::thread thread_;  // last: starts when everything above exists
};

}  // namespace

void stageRows(const InputTable& table, const RowCallBuilder& builder, StagingTarget& target,
               const StagingProgress& progress) {
    const int total = std::max(table.rowCount() - 1, 0);
    StagingSteps steps(table, builder);
    StagingStep step;
    while (steps.next(step)) {
        if (step.statement.isEmpty()) {
            target.commit();
            continue;
        }
        target.send(step.statement);
        if (progress) progress(step.sentRows, total);
    }
}

QString executionFlowFailedMessage() {
    return QStringLiteral(
        "Please resolve errors from \u201CComplete error\u201D view and re-import data.");
}

void recordProgress(Session& session, const char* stepText) {
    session.execute(progressStepStatement(QString::fromUtf8(stepText)));
}

namespace {

class SessionTarget final : public StagingTarget {
public:
    explicit SessionTarget(Session& session) : session_(session) {}
    void send(const QString& statement) override { session_.execute(statement); }
    void commit() override { session_.commit(); }

private:
    Session& session_;
};

}  // namespace

bool runImport(Session& session, const QString& schemaName, int collectionId,
               const InputTable& table, const ImportHooks& hooks) {
    session.execute(deleteProgressStatement());
    recordProgress(session, step::kStart);
    recordProgress(session, step::kCheck);
    if (hooks.checkInput) hooks.checkInput();
    // Every header is checked before the first statement that changes the staging table.
    const RowCallBuilder builder(schemaName, tableHeaders(table), collectionId);
    recordProgress(session, step::kDelete);
    session.execute(deleteStagingStatement(schemaName));
    recordProgress(session, step::kInsert);
    SessionTarget target(session);
    stageRows(table, builder, target, hooks.rowsStaged);
    recordProgress(session, step::kFlow);
    try {
        session.execute(executionFlowStatement(schemaName, collectionId));
    } catch (const DatabaseFileError&) {
        // The database's files failed, not the rows: the flow's message would send the user to
        // look for errors in the data. The caller's end of the session rolls back.
        throw;
    } catch (const Error&) {
        recordProgress(session, step::kRollback);
        session.rollback();
        if (hooks.executionFlowFailed) hooks.executionFlowFailed();
        return false;
    }
    return true;
}

ResultTab frontTab(bool darwinCoreEmpty, bool partialEmpty, bool completeEmpty) {
    ResultTab tab = ResultTab::PartialError;
    if (!darwinCoreEmpty) tab = ResultTab::ValidatedData;
    if (!partialEmpty) tab = ResultTab::PartialError;
    if (!completeEmpty) tab = ResultTab::CompleteError;
    return tab;
}

ResultTab openResultViews(Session& session, const QString& schemaName, ResultSets& out) {
    recordProgress(session, step::kOpenComplete);
    out.complete = session.select(completeErrorSelect(schemaName));
    recordProgress(session, step::kOpenPartial);
    out.partial = session.select(partialErrorSelect(schemaName));
    recordProgress(session, step::kOpenDarwinCore);
    out.darwinCore = session.select(darwinCoreSelect(schemaName));
    recordProgress(session, step::kTabOrder);
    const ResultTab tab =
        frontTab(out.darwinCore.isEmpty(), out.partial.isEmpty(), out.complete.isEmpty());
    recordProgress(session, step::kEnd);
    return tab;
}

}  // namespace korvi
