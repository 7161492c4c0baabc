/*
 * Turns SQLite result codes into exceptions whose texts are worded like a server's messages, and
 * wraps prepared statements for binding, stepping and reading columns. check() sorts every
 * failure: failures of the file itself become FileError through fileErrorText, busy or locked
 * files become BusyError, and anything else becomes EngineError. Each bind and step of a Statement
 * passes through check() with the statement's own connection, so the thrown text carries
 * sqlite3_errmsg. Column views returned by the readers point into the statement's row and are
 * valid only until the next step or reset.
 */
#include "localdb/Sqlite.h"

#include <QDir>
#include <cerrno>

namespace korvi::localdb {

QString readOnlyFileText(const QString& file, const QString& detail) {
    return QStringLiteral(
               "ORA-16000: the local database file %1 is read-only: the file, its "
               "folder or its disk does not allow writing (%2)")
        .arg(file, detail);
}

QString fileErrorText(sqlite3* db, int rc) {
    // The low byte of an extended result code is its primary code, so SQLITE_IOERR_WRITE, for
    // example, is handled as SQLITE_IOERR.
    const int primary = rc & 0xff;
    // Any other code is no failure of the file; the empty result tells check() to fall through to
    // its busy and engine cases.
    if (primary != SQLITE_FULL && primary != SQLITE_READONLY && primary != SQLITE_IOERR &&
        primary != SQLITE_CANTOPEN && primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB &&
        primary != SQLITE_PROTOCOL)
        return {};
    // Without a connection, or when the main database has no name, the message names the file as
    // "(unknown)".
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    const QString file = name && *name ? QDir::toNativeSeparators(QString::fromUtf8(name))
                                       : QStringLiteral("(unknown)");
    // The system's own word on the failed file operation: SQLite keeps it for these two codes
    // only (for the others it would be an earlier one's).
    const bool ioError = primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
    const int systemError = db && ioError ? sqlite3_system_errno(db) : 0;
    // The detail starts with SQLite's generic text for rc, and the operating system's own error
    // text is appended when one was read.
    QString message = QString::fromUtf8(sqlite3_errstr(rc));
    if (systemError != 0) message += QStringLiteral(": ") + qt_error_string(systemError);
    // Disk-full is tested before read-only, so an IO or open error carrying ENOSPC or EDQUOT is
    // reported as a full disk and never as a generic IO error.
    if (primary == SQLITE_FULL || (ioError && (systemError == ENOSPC || systemError == EDQUOT))) {
        return QStringLiteral(
                   "ORA-01114: IO error writing the local database file %1: the disk "
                   "is full. Free space on it and try again (%2)")
            .arg(file, message);
    }
    if (primary == SQLITE_READONLY || (ioError && systemError == EROFS))
        return readOnlyFileText(file, message);
    // Both a damaged file and a file that is no database at all get the same message.
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        return QStringLiteral(
                   "ORA-01578: the local database file %1 is damaged or is not a "
                   "database of this program (%2)")
            .arg(file, message);
    }
    // An open failure with no more specific system error lands here; one with ENOSPC, EDQUOT or
    // EROFS was already handled above.
    if (primary == SQLITE_CANTOPEN) {
        return QStringLiteral(
                   "ORA-01157: cannot open the local database file %1 or a file "
                   "beside it (%2)")
            .arg(file, message);
    }
    // Every remaining IO error and SQLITE_PROTOCOL share this generic message.
    return QStringLiteral("ORA-01115: IO error on the local database file %1 (%2)")
        .arg(file, message);
}

void check(sqlite3* db, int rc, const char* what) {
    // SQLITE_ROW and SQLITE_DONE count as success so that the result of a step can be passed
    // straight through.
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    const QString fileError = fileErrorText(db, rc);
    // File failures take precedence over the busy and engine cases; the FileError keeps the full
    // rc, extended bits included.
    if (!fileError.isEmpty()) throw FileError(fileError, rc);
    // The connection's message is more specific than the generic text for rc, which is used only
    // when there is no connection.
    const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // The context, such as the SQL text passed by exec(), is appended only to EngineError texts;
    // the busy message leaves it out.
    const QString context = what ? QStringLiteral(" (%1)").arg(QString::fromUtf8(what)) : QString();
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        throw BusyError(QStringLiteral("ORA-00054: resource busy: the database file is in use by "
                                       "another session and stayed locked; try again later (%1)")
                            .arg(message));
    }
    throw EngineError(QStringLiteral("ORA-00600: internal error of the local database: %1%2")
                          .arg(message, context));
}

// sqlite3_exec's own message is freed unread; check() reads the same failure through
// sqlite3_errmsg and adds the SQL as context.
void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (err) sqlite3_free(err);
    check(db, rc, sql);
}

Statement::Statement(sqlite3* db, QStringView sql) : db_(db) {
    // The length is in bytes, two per UTF-16 unit; no context is passed, so a failure message does
    // not quote this SQL.
    check(db, sqlite3_prepare16_v3(db, sql.utf16(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT,
                                   &stmt_, nullptr));
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    // A length of -1 makes SQLite read up to the terminating NUL; the SQL is given to check() as
    // context.
    check(db, sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr), sql);
}

Statement& Statement::bindNull(int i) {
    // Every bind goes through check(), so an index outside the statement's parameters throws
    // EngineError instead of being ignored.
    check(db_, sqlite3_bind_null(stmt_, i));
    return *this;
}

Statement& Statement::bind(int i, qint64 value) {
    check(db_, sqlite3_bind_int64(stmt_, i, value));
    return *this;
}

Statement& Statement::bind(int i, double value) {
    check(db_, sqlite3_bind_double(stmt_, i, value));
    return *this;
}

Statement& Statement::bind(int i, QStringView text) {
    // A null view would bind NULL; an empty text stays an empty text.
    static const char16_t empty = 0;
    const void* data = text.isNull() ? &empty : static_cast<const void*>(text.utf16());
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the view may be gone
    // afterwards; the length is in bytes.
    check(db_, sqlite3_bind_text16(stmt_, i, data, int(text.size() * 2), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int i, const QByteArray& blob) {
    check(db_, sqlite3_bind_blob(stmt_, i, blob.constData(), int(blob.size()), SQLITE_TRANSIENT));
    return *this;
}

bool Statement::step() {
    // A step result other than SQLITE_ROW or SQLITE_DONE is an error: the statement is reset first
    // so it can be run again, and check() then throws.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(stmt_);
    check(db_, rc);
    return false;
}

void Statement::run() {
    // Any rows are discarded; reset() afterwards also clears the bindings.
    while (step()) {
    }
    reset();
}

std::string_view columnUtf8(sqlite3_stmt* statement, int column) {
    return valueUtf8(sqlite3_column_value(statement, column));
}

std::string_view valueUtf8(sqlite3_value* value) {
    // NULL gives a view with null data, while an empty text gives a non-null view of length zero,
    // so callers can tell the two apart by data().
    switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_TEXT: {
            // sqlite3_value_blob hands out the stored text bytes as they are, with no conversion
            // and no NUL added.
            const void* p = sqlite3_value_blob(value);
            const int n = sqlite3_value_bytes(value);
            return n > 0 ? std::string_view(static_cast<const char*>(p), size_t(n))
                         : std::string_view("", 0);
        }
        default: {
            // Numbers and blobs are converted by sqlite3_value_text; sqlite3_value_bytes is called
            // after it so that it counts the converted text.
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return p ? std::string_view(p, size_t(sqlite3_value_bytes(value))) : std::string_view();
        }
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // Clearing the bindings sets every parameter back to NULL, so a later run never reuses values
    // bound for an earlier one.
    sqlite3_clear_bindings(stmt_);
}

QStringView Statement::textView(int col) const {
    const void* p = sqlite3_column_text16(stmt_, col);
    // The byte count is read after sqlite3_column_text16 so that it measures the UTF-16 form;
    // halving it gives the length in UTF-16 units.
    const int bytes = sqlite3_column_bytes16(stmt_, col);
    // A NULL column gives a null pointer and therefore a null view.
    if (!p) return {};
    return QStringView(static_cast<const char16_t*>(p), bytes / 2);
}

QByteArray Statement::blob(int col) const {
    const void* p = sqlite3_column_blob(stmt_, col);
    // A NULL column gives a null pointer and zero bytes, which yields an empty QByteArray.
    return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt_, col));
}

}  // namespace korvi::localdb
