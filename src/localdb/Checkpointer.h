#pragma once

#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "localdb/Sqlite.h"

namespace korvi::localdb {

// Copies committed pages from a database's write-ahead log into the database file on a thread
// of its own, with a connection of its own, so that a commit never waits for that copy and its
// syncs. Passive: a checkpoint never waits for readers or the writer, and takes only what they
// no longer need.
class Checkpointer {
public:
    // Opens the file; throws EngineError when it cannot.
    explicit Checkpointer(const QString& path);
    ~Checkpointer();  // waits for a running checkpoint, then stops
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Makes `db`, a connection to the same file, ask for a checkpoint after a commit that
    // leaves `logBytes` or more in the log, whatever the file's page size (this replaces
    // SQLite's own checkpoints on commit, which count pages). Undo with
    // sqlite3_wal_hook(db, nullptr, nullptr) before this object ends.
    void watch(sqlite3* db, qint64 logBytes = 4096000);
    // Asks for a checkpoint soon.
    void request();

private:
    void run();

    Connection db_;
    int frames_ = 1000;  // pages of the watched file in `logBytes`
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace korvi::localdb
