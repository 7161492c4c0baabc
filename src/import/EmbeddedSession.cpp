/*
 * Implements Session on the embedded engine. logOn resolves the database field to a file and opens
 * an engine on it. It then checks or creates the user's account, and only then keeps the engine
 * and records the user and database. Every engine call passes through translated, which turns
 * localdb's file and engine errors into DatabaseFileError and DatabaseError. engine() guards each
 * operation, so any call before logOn succeeds, or after disconnect, throws a not-connected error.
 */
#include "import/EmbeddedSession.h"

#include <QDir>

#include "core/Prompt.h"
#include "core/Trim.h"

namespace korvi {

namespace {

// Rethrows the two localdb error kinds as the session's own types and lets other exceptions, such
// as a DatabaseError thrown inside f, pass through unchanged. Its return type follows f's, so it
// serves both void calls and select.
template <typename F>
auto translated(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const localdb::FileError& e) {
        throw DatabaseFileError(e.text());
    } catch (const localdb::EngineError& e) {
        throw DatabaseError(e.text());
    }
}

}  // namespace

QString embeddedDatabasePath(const QString& database) {
    // Trimmed and compared case-insensitively, so " LOCAL " selects the default file.
    const QString field = trimmed(database);
    if (field.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0) {
        return localdb::defaultDatabasePath();
    }
    // size > 6 demands text after the prefix, so a bare "local:" falls through to empty. For
    // example, "local:db/../x.db" yields "x.db".
    if (field.startsWith(QLatin1String("local:"), Qt::CaseInsensitive) && field.size() > 6) {
        return QDir::cleanPath(field.mid(6));
    }
    return {};
}

SessionOptions sessionOptions(const Environment& environment,
                              std::shared_ptr<const localdb::FlowCheckRegistry> checks) {
    SessionOptions options;
    options.prompt = environment.prompt;
    options.engine.clock = environment.clock;
    options.engine.regional = environment.regional;
    options.engine.checks = std::move(checks);
    return options;
}

EmbeddedSession::EmbeddedSession(SessionOptions options) : options_(std::move(options)) {}

EmbeddedSession::~EmbeddedSession() = default;

void EmbeddedSession::logOn(const QString& user, const QString& password, const QString& database) {
    // The old connection is dropped and rolled back first, so a failed logOn leaves the session
    // disconnected rather than still on the previous database.
    disconnect();
    const QString path = embeddedDatabasePath(database);
    if (path.isEmpty()) {
        throw DatabaseError(QStringLiteral("ORA-12154: %1 is not a local database; write local or "
                                           "local:PATH")
                                .arg(database));
    }
    const QString name = trimmed(user);
    if (name.isEmpty()) {
        throw DatabaseError(
            QStringLiteral("ORA-01017: invalid username/password; logon denied: "
                           "enter a user name"));
    }
    translated([&] {
        // The engine stays local and moves into engine_ only after the account check passes, so a
        // wrong password or a declined prompt leaves no connection.
        auto engine = std::make_unique<localdb::Engine>(path, options_.engine);
        if (engine->hasAccount(name)) {
            if (!engine->verifyPassword(name, password)) {
                throw DatabaseError(QStringLiteral("ORA-01017: invalid username/password; logon "
                                                   "denied: the password is wrong for user %1")
                                        .arg(name));
            }
        } else {
            const QString file = QDir::toNativeSeparators(path);
            const QString question =
                engine->hasAnyAccount()
                    ? QStringLiteral(
                          "The local database %1 has no account for the user %2. "
                          "Create the account with the password you entered?")
                          .arg(file, name)
                    : QStringLiteral(
                          "The local database %1 is new. Create the account for the "
                          "user %2 with the password you entered?")
                          .arg(file, name);
            // Having no prompt counts as a refusal; only an explicit Yes creates the account.
            if (!options_.prompt ||
                showConfirmation(*options_.prompt, question, QuestionId::CreateAccount) !=
                    PromptButton::Yes) {
                throw DatabaseError(QStringLiteral("ORA-01017: invalid username/password; logon "
                                                   "denied: no account for user %1")
                                        .arg(name));
            }
            engine->createAccount(name, password);
        }
        engine->setUser(name);
        engine_ = std::move(engine);
    });
    // User and database are recorded only after the engine is installed; database keeps the
    // trimmed field, not the resolved path.
    user_ = name;
    database_ = trimmed(database);
}

localdb::Engine& EmbeddedSession::engine() {
    if (!engine_) throw DatabaseError(QStringLiteral("ORA-03114: not connected to a database"));
    return *engine_;
}

void EmbeddedSession::execute(const QString& sql) {
    translated([&] { engine().execute(sql); });
}

// The engine's result columns and rows are moved into a Dataset unchanged.
Dataset EmbeddedSession::select(const QString& sql) {
    return translated([&] {
        localdb::ResultSet r = engine().select(sql);
        Dataset out;
        out.columns = std::move(r.columns);
        out.rows = std::move(r.rows);
        return out;
    });
}

void EmbeddedSession::commit() {
    translated([&] { engine().commit(); });
}

void EmbeddedSession::rollback() {
    translated([&] { engine().rollback(); });
}

void EmbeddedSession::disconnect() {
    if (!engine_) return;
    // engine_ is cleared before the rollback, so the session reads as disconnected even if the
    // rollback throws; the engine is destroyed on return.
    auto engine = std::move(engine_);
    user_.clear();
    database_.clear();
    translated([&] { engine->rollback(); });
}

}  // namespace korvi
