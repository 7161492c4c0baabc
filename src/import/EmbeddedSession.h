#pragma once

#include <memory>

#include "core/Environment.h"
#include "import/Session.h"
#include "localdb/Engine.h"

namespace korvi {

// The file of an embedded database field: `local` is the default file in the user's data
// folder, `local:PATH` the file PATH. Empty for any other field.
QString embeddedDatabasePath(const QString& database);

// What a session is opened with.
struct SessionOptions {
    // Asks whether to create a missing account of an embedded database; null: nobody is asked
    // and no account is created.
    Prompt* prompt = nullptr;
    // The embedded engine's seams and the execution flow's checks.
    localdb::EngineOptions engine;
};

// The options of a session in `environment`: its prompt, its clock and regional settings as the
// engine's seams, and `checks` (null: the built-in ones) as the execution flow's checks.
SessionOptions sessionOptions(const Environment& environment,
                              std::shared_ptr<const localdb::FlowCheckRegistry> checks = {});

// A session on the embedded engine. Logging on to a file without an account for the user asks
// (the options' prompt) whether to create it with the password given; a wrong password is
// refused.
class EmbeddedSession final : public Session {
public:
    explicit EmbeddedSession(SessionOptions options);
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

    SessionOptions options_;
    std::unique_ptr<localdb::Engine> engine_;
    QString user_;
    QString database_;
};

}  // namespace korvi
