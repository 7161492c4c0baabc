#include "localdb/FlowRun.h"

#include <QThread>
#include <algorithm>

namespace korvi::localdb {

namespace {

// Threads besides the caller: one less than the cores, at most three (the checks are
// seldom the slowest part for more).
size_t workerCount() {
    return size_t(std::clamp(QThread::idealThreadCount() - 1, 1, 3));
}

}  // namespace

FlowCheckRun::FlowCheckRun(const FlowContext& context) {
    sets_.push_back(FlowCheckRegistry::instance().create());
    contexts_.push_back(context);
    bool independent = true;
    for (const auto& c : sets_[0]) independent = independent && c->rowsIndependent();
    for (auto& c : sets_[0]) c->prepare(context);
    if (!independent || sets_[0].empty()) return;
    const size_t workers = workerCount();
    for (size_t i = 0; i < workers; ++i) {
        Checks set = FlowCheckRegistry::instance().create();
        for (size_t k = 0; k < set.size(); ++k) {
            if (auto copy = sets_[0][k]->clone())
                set[k] = std::move(copy);
            else
                set[k]->prepare(context);
        }
        sets_.push_back(std::move(set));
        contexts_.push_back(context);
    }
    for (size_t i = 1; i <= workers; ++i) workers_.emplace_back([this, i] { work(i); });
}

FlowCheckRun::~FlowCheckRun() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

void FlowCheckRun::add(StagedBlock block) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(Task{std::move(block), {}});
        queue_.push_back(&tasks_.back());
    }
    wake_.notify_one();
}

void FlowCheckRun::finish() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    wake_.notify_all();
    work(0);
    for (auto& t : workers_) t.join();
    workers_.clear();
    if (error_) std::rethrow_exception(error_);
}

void FlowCheckRun::work(size_t set) {
    for (;;) {
        Task* task = nullptr;
        {
            std::unique_lock lock(mutex_);
            // The calling thread only takes what is left; the others wait for more.
            wake_.wait(lock, [&] { return stop_ || !queue_.empty() || closed_ || set == 0; });
            if (stop_ || queue_.empty()) return;
            task = queue_.front();
            queue_.pop_front();
        }
        try {
            check(*task, set);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!error_) error_ = std::current_exception();
            stop_ = true;
            wake_.notify_all();
            return;
        }
    }
}

void FlowCheckRun::check(Task& task, size_t set) {
    const FlowContext& context = contexts_[set];
    Checks& checks = sets_[set];
    FlowRow row;
    FlowFindings findings;
    const StagedBlock& block = task.block;
    for (int r = 0; r < block.rowCount(); ++r) {
        row.reset(block, r, context.collectionId);
        for (auto& c : checks) c->checkRow(context, row, findings);
        if (findings.fieldErrors().empty() && findings.rowErrors().isEmpty()) continue;
        task.found.push_back({row.rowSeq(), row.excelRow(), std::move(findings)});
        findings = FlowFindings();
    }
    // The values are not needed once checked.
    task.block = StagedBlock();
}

}  // namespace korvi::localdb
