/*
 * Runs passive checkpoints on a thread of its own: watch turns a commit that leaves at least
 * frames_ pages in the log into request, which sets wanted_ under the mutex and wakes run. The
 * destructor sets stop_ and joins, so a checkpoint already under way finishes first.
 */
#include "localdb/Checkpointer.h"

#include <QFile>
#include <algorithm>

namespace korvi::localdb {

Checkpointer::Checkpointer(const QString& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_ = Connection(raw);
    if (rc != SQLITE_OK) check(raw, rc, "open for checkpoints");
    // It writes nothing of its own; its checkpoints sync as the writer's commits would.
    exec(raw, "PRAGMA synchronous = NORMAL");
    thread_ = std::thread([this] { run(); });
}

Checkpointer::~Checkpointer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Checkpointer::watch(sqlite3* db, qint64 logBytes) {
    Statement pageSize(db, "PRAGMA page_size");
    pageSize.step();
    // With 4096000 bytes and 4096-byte pages this gives 1000 frames; both maxima keep the divisor
    // and the result at least 1.
    frames_ = int(std::max<qint64>(1, logBytes / std::max<qint64>(1, pageSize.int64(0))));
    sqlite3_wal_hook(
        db,
        [](void* self, sqlite3*, const char*, int pages) {
            auto* c = static_cast<Checkpointer*>(self);
            if (pages >= c->frames_) c->request();
            return SQLITE_OK;
        },
        this);
}

void Checkpointer::request() {
    {
        std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    wake_.notify_one();
}

void Checkpointer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The predicate also catches a request made before the wait began.
        wake_.wait(lock, [&] { return wanted_ || stop_; });
        if (stop_) return;
        // Cleared before unlocking, so a request during the checkpoint brings another round.
        wanted_ = false;
        lock.unlock();
        // A busy log (another checkpoint under way) is left for the next request.
        sqlite3_wal_checkpoint_v2(db_.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
}

}  // namespace korvi::localdb
