#pragma once

#include <memory>

#include "core/Environment.h"
#include "import/Session.h"
#include "localdb/Engine.h"

namespace korvi {

// The file of an embedded database field: `local` is the default file in the user's data
// folder, `local:PATH` the file PATH. Empty for any other field.
QString embeddedDatabasePath(const QString& database);

// The engine's options with the environment's clock and regional settings as its seams and
// `checks` (null: the built-in ones) as the execution flow's checks.
localdb::EngineOptions engineOptions(const Environment& environment,
                                     std::shared_ptr<const localdb::FlowCheckRegistry> checks = {});

// A session on the embedded engine. Logging on to a file without an account for the user asks
// (Prompt seam) whether to create it with the password given; a wrong password is refused.
class EmbeddedSession final : public Session {
public:
    explicit EmbeddedSession(localdb::EngineOptions options = {});
    ~EmbeddedSession() override;

    void logOn(const QString& user, const QString& password, const QString& database) override;
    bool connected() const override { return engine_ != nullptr; }
    QString user() const override { return user_; }
    QString database() const override { return database_; }

    void execute(const QString& sql) override;
    Dataset select(const QString& sql) override;
    void commit() override;
    void rollback() override;
    void disconnect() override;

private:
    localdb::Engine& engine();

    localdb::EngineOptions options_;
    std::unique_ptr<localdb::Engine> engine_;
    QString user_;
    QString database_;
};

}  // namespace korvi
