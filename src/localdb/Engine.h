#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "core/Clock.h"
#include "core/Regional.h"
#include "core/ValueTable.h"
#include "localdb/Sqlite.h"

namespace korvi::localdb {

class FlowCheckRegistry;

// What an engine is given by whoever opens it. Unset seams are the real ones: the system clock,
// the system's regional settings, the built-in checks.
struct EngineOptions {
    // How long a writer waits for another session's write lock before failing.
    int busyTimeoutMs = 10000;
    // Stamps progress steps, stored specimens and moves; the flow's "today".
    const Clock* clock = nullptr;
    // How the execution flow reads and writes numbers and dates in text.
    std::optional<Regional> regional;
    // The checks of the execution flow; read by its threads, never changed by the engine.
    std::shared_ptr<const FlowCheckRegistry> checks;
};

// The rows of a select: NULL as a null QVariant, otherwise qint64, double, QString or (for
// columns declared DATE) QDate.
struct ResultSet {
    QStringList columns;  // upper case
    ValueTable rows;
};

// The embedded import schema on one SQLite file: the file opened under the schema name
// KORVI_DARWIN_CORE_IMPORT, a progress file beside it, and an interpreter for the statements
// the import sends. Like a server session, work is uncommitted until commit(); a statement
// that fails leaves no effect of its own. Records that a server writes in autonomous
// transactions (progress steps, the execution flow's error records) survive a rollback.
class Engine {
public:
    // Opens or creates the file (and its progress file PATH.progress) and the schema in it. The
    // caller passes its options (its clock and regional settings): none are assumed.
    explicit Engine(const QString& path, EngineOptions options);
    ~Engine();  // rolls back what is uncommitted
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const QString& path() const;
    // The regional settings change while the engine is open (the user's decimal mark).
    void setRegional(const Regional& regional);
    // Other checks for the flows to come.
    void setFlowChecks(std::shared_ptr<const FlowCheckRegistry> checks);

    // Accounts. hasAccount compares the name without regard to case.
    bool hasAnyAccount();
    bool hasAccount(const QString& user);
    void createAccount(const QString& user, const QString& password);
    bool verifyPassword(const QString& user, const QString& password);
    // The user recorded with progress steps and stored specimens.
    void setUser(const QString& user);

    // Runs an anonymous block, the delete of the staging table, or a select (whose rows are
    // dropped). Throws EngineError with a server-like text.
    void execute(QStringView sql);
    // Runs a read-only select on the schema's tables and views.
    ResultSet select(QStringView sql);

    void commit();
    void rollback();
    bool inTransaction() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The default file of `local`: korvi_import.db in the user's data folder.
QString defaultDatabasePath();

}  // namespace korvi::localdb
