#pragma once

#include <QString>

#include "import/Session.h"

namespace korvi {

// The Qt SQL driver for server databases: QOCI where its plugin is installed, otherwise QODBC.
QString preferredServerDriver();

// A session on a database server through Qt SQL. The database field is the driver's database
// name (a TNS name for QOCI, a DSN or a connection string for QODBC). Statements are sent as
// they are; every statement runs in one transaction until commit() or rollback().
class ServerSession final : public Session {
public:
    explicit ServerSession(QString driver = preferredServerDriver());
    ~ServerSession() override;

    void logOn(const QString& user, const QString& password, const QString& database) override;
    bool connected() const override;
    QString user() const override { return user_; }
    QString database() const override { return database_; }

    void execute(const QString& sql) override;
    Dataset select(const QString& sql) override;
    void commit() override;
    void rollback() override;
    void disconnect() override;

private:
    void beginTransaction();

    QString driver_;
    QString connectionName_;
    QString user_;
    QString database_;
};

}  // namespace korvi
