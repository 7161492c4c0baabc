#pragma once

#include <sqlite3.h>

#include <QString>
#include <QStringView>
#include <string_view>
#include <utility>

#include "core/Error.h"

namespace korvi::localdb {

// An error of the embedded engine. text() reads like a server's message ("ORA-nnnnn: ...").
class EngineError : public Error {
public:
    using Error::Error;
};

// Raised when another session holds the file's write lock longer than the busy timeout.
class BusyError : public EngineError {
public:
    using EngineError::EngineError;
};

// A failure of the file itself (read-only, full, unreadable, damaged); the text names the file
// and says what is wrong with it.
class FileError : public EngineError {
public:
    explicit FileError(const QString& text, int code = 0) : EngineError(text), code_(code) {}
    int code() const noexcept { return code_; }  // SQLite's result code; 0 when there is none

private:
    int code_;
};

// Throws EngineError (BusyError for SQLITE_BUSY/SQLITE_LOCKED, FileError for the file's own
// failures) with the engine's message when rc is not one of the success codes.
void check(sqlite3* db, int rc, const char* what = nullptr);

// The text of a FileError for a database file that cannot be written; `detail` says why.
QString readOnlyFileText(const QString& file, const QString& detail);

// The text of a FileError for rc on db's file, or an empty text when rc is no failure of the
// file.
QString fileErrorText(sqlite3* db, int rc);

// A result column's value as UTF-8: null data for NULL, numbers as their text. A text is read
// in place: sqlite3_column_text would first copy it to end it with a NUL. Valid until the
// statement steps or is reset.
std::string_view columnUtf8(sqlite3_stmt* statement, int column);
// The same for a value of a result row (sqlite3_column_value), read with one call per column.
std::string_view valueUtf8(sqlite3_value* value);

// Runs SQL without results (DDL, pragmas, transaction control); throws EngineError.
void exec(sqlite3* db, const char* sql);

// An owned connection; closed in the destructor.
class Connection {
public:
    Connection() = default;
    explicit Connection(sqlite3* db) : db_(db) {}
    ~Connection() { reset(); }
    Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            reset();
            db_ = std::exchange(other.db_, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }
    void reset() {
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

// A prepared statement; finalized in the destructor.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, QStringView sql);
    Statement(sqlite3* db, const char* sql);
    ~Statement() { finalize(); }
    Statement(Statement&& other) noexcept
        : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        if (this != &other) {
            finalize();
            db_ = other.db_;
            stmt_ = std::exchange(other.stmt_, nullptr);
        }
        return *this;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

    // Binding, 1-based. Text is copied by the engine.
    Statement& bindNull(int i);
    Statement& bind(int i, qint64 value);
    Statement& bind(int i, double value);
    Statement& bind(int i, QStringView text);
    Statement& bind(int i, const QString& text) { return bind(i, QStringView(text)); }
    Statement& bind(int i, const QByteArray& blob);

    // Steps once; true when a row is available, false when done. Throws EngineError.
    bool step();
    // Steps to the end (for statements without rows) and resets.
    void run();
    void reset();

    qint64 int64(int col) const { return sqlite3_column_int64(stmt_, col); }
    double real(int col) const { return sqlite3_column_double(stmt_, col); }
    bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    // A view of a text column, valid until the next step or reset.
    QStringView textView(int col) const;
    QString text(int col) const { return textView(col).toString(); }
    QByteArray blob(int col) const;

private:
    void finalize() {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace korvi::localdb
