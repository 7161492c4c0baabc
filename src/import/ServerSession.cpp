/*
 * Implements the server Session on a named Qt SQL connection, one per logon. logOn opens a
 * connection under a fresh name and starts a transaction. commit and rollback each end the current
 * transaction and begin the next, so statements always run inside one. disconnect rolls back,
 * closes and removes the connection. Failures become DatabaseError carrying the database's text
 * where there is one.
 */
#include "import/ServerSession.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace korvi {

namespace {

// Prefers the database's own text, then the driver's, then a fixed text when both are blank.
QString errorText(const QSqlError& e) {
    const QString db = e.databaseText().trimmed();
    const QString driver = e.driverText().trimmed();
    if (db.isEmpty()) return driver.isEmpty() ? QStringLiteral("Unknown database error") : driver;
    return db;
}

// Shared by all sessions in the process; its atomic increment gives each logon a distinct
// connection name.
QAtomicInt connectionCounter;

}  // namespace

QString preferredServerDriver() {
    return QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")) ? QStringLiteral("QOCI")
                                                                   : QStringLiteral("QODBC");
}

ServerSession::ServerSession(QString driver) : driver_(std::move(driver)) {}

// A destructor must not throw, so any failure of disconnect is swallowed.
ServerSession::~ServerSession() {
    try {
        disconnect();
    } catch (...) {
    }
}

bool ServerSession::connected() const {
    return !connectionName_.isEmpty() && QSqlDatabase::database(connectionName_, false).isOpen();
}

void ServerSession::logOn(const QString& user, const QString& password, const QString& database) {
    disconnect();
    if (!QSqlDatabase::isDriverAvailable(driver_)) {
        throw DatabaseError(
            QStringLiteral("The database driver %1 is not installed.").arg(driver_));
    }
    const QString name =
        QStringLiteral("korvi-session-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    {
        // The handle lives in its own scope and is reset before removeDatabase, because Qt warns
        // and keeps a connection that is still referenced when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(driver_, name);
        db.setDatabaseName(database);
        // An empty user or password is left unset rather than set to empty text.
        if (!user.isEmpty()) db.setUserName(user);
        if (!password.isEmpty()) db.setPassword(password);
        if (!db.open()) {
            const QString text = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw DatabaseError(text);
        }
    }
    // The members are set only after a successful open, so a failed logon leaves the session
    // disconnected.
    connectionName_ = name;
    user_ = user;
    database_ = database;
    beginTransaction();
}

void ServerSession::beginTransaction() {
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.transaction()) throw DatabaseError(errorText(db.lastError()));
}

void ServerSession::execute(const QString& sql) {
    if (!connected()) throw DatabaseError(QStringLiteral("ORA-03114: not connected to a database"));
    QSqlQuery q(QSqlDatabase::database(connectionName_, false));
    if (!q.exec(sql)) throw DatabaseError(errorText(q.lastError()));
}

Dataset ServerSession::select(const QString& sql) {
    if (!connected()) throw DatabaseError(QStringLiteral("ORA-03114: not connected to a database"));
    QSqlQuery q(QSqlDatabase::database(connectionName_, false));
    q.setForwardOnly(true);
    if (!q.exec(sql)) throw DatabaseError(errorText(q.lastError()));
    Dataset out;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i) out.columns.append(record.fieldName(i));
    while (q.next()) {
        // A NULL leaves its slot an invalid QVariant instead of the typed null one that value()
        // returns.
        std::vector<QVariant> row(size_t(record.count()));
        for (int i = 0; i < record.count(); ++i) {
            const QVariant v = q.value(i);
            if (!v.isNull()) row[size_t(i)] = v;
        }
        out.rows.push_back(std::move(row));
    }
    // next() returning false can also mean a failure partway through the fetch; this check throws
    // instead of returning a short dataset.
    if (q.lastError().isValid()) throw DatabaseError(errorText(q.lastError()));
    return out;
}

void ServerSession::commit() {
    if (!connected()) throw DatabaseError(QStringLiteral("ORA-03114: not connected to a database"));
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.commit()) throw DatabaseError(errorText(db.lastError()));
    beginTransaction();
}

void ServerSession::rollback() {
    if (!connected()) throw DatabaseError(QStringLiteral("ORA-03114: not connected to a database"));
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.rollback()) throw DatabaseError(errorText(db.lastError()));
    beginTransaction();
}

void ServerSession::disconnect() {
    if (connectionName_.isEmpty()) return;
    const QString name = connectionName_;
    // The name is cleared before the close, so connected() is false from here on and a repeated
    // call returns at once.
    connectionName_.clear();
    user_.clear();
    database_.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) {
            db.rollback();  // whatever is uncommitted goes
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace korvi
