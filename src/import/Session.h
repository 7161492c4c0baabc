#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/ValueTable.h"

namespace korvi {

// An error of the database; text() is the database's own message.
class DatabaseError : public Error {
public:
    using Error::Error;
};

// The database's files themselves failed (a full or read-only disk, a failing or damaged file),
// not the work sent to them; the text names the file and what is wrong.
class DatabaseFileError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// The rows of a select. Values are null QVariants for NULL, otherwise qint64, double, QString,
// QDate or QDateTime as the column holds them.
struct Dataset {
    QStringList columns;
    ValueTable rows;

    bool isEmpty() const { return rows.empty(); }
    int columnIndex(const QString& name) const;  // case-insensitive; -1 when absent
};

// One database session: every statement of an import, its commit and its rollback run in it.
// Statements are SQL text exactly as the import builds it; a back-end either runs it on a
// server or interprets it.
class Session {
public:
    virtual ~Session() = default;

    // Throws DatabaseError with the database's text when the logon fails.
    virtual void logOn(const QString& user, const QString& password, const QString& database) = 0;
    virtual bool connected() const = 0;
    virtual QString user() const = 0;
    virtual QString database() const = 0;

    virtual void execute(const QString& sql) = 0;
    virtual Dataset select(const QString& sql) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Ends the session; whatever is uncommitted is rolled back.
    virtual void disconnect() = 0;
};

// `local` (the default file in the user's data folder) or `local:PATH` selects the embedded
// engine; anything else is a server connect string.
bool isEmbeddedDatabase(const QString& database);

struct SessionOptions;  // import/EmbeddedSession.h

// A session for the database field; an embedded session is opened with `options` (its prompt,
// the engine's seams and the flow's checks), which the caller builds from its environment.
std::unique_ptr<Session> createSession(const QString& database, const SessionOptions& options);

}  // namespace korvi
