#pragma once

#include <QString>
#include <functional>

#include "import/Session.h"

namespace korvi {

class InputTable;
class RowCallBuilder;

// Where the staging load sends its blocks and when it commits.
class StagingTarget {
public:
    virtual ~StagingTarget() = default;
    virtual void send(const QString& statement) = 0;
    virtual void commit() = 0;
};

// Reports how many data rows have been sent so far, of how many.
using StagingProgress = std::function<void(int sentRows, int totalRows)>;

// Sends every data row of the table as staging calls, gathered into blocks of a little over
// 25,000 characters; commits after every 1,000th row and at the end. Progress is reported after
// every sent block.
void stageRows(const InputTable& table, const RowCallBuilder& builder, StagingTarget& target,
               const StagingProgress& progress = {});

// The headers of the table (row 0, every column), for the row-call builder.
QStringList tableHeaders(const InputTable& table);

// The message shown when the execution flow failed.
QString executionFlowFailedMessage();

struct ImportHooks {
    // The input check; throws to stop the import.
    std::function<void()> checkInput;
    StagingProgress rowsStaged;
    // After a failed execution flow was rolled back (the caller then shows its message).
    std::function<void()> executionFlowFailed;
};

// The import on a logged-on session, from the progress reset to the execution flow. Returns
// false when the execution flow failed: the session is then rolled back, and the caller shows
// executionFlowFailedMessage().
// A failure of the database's files during the flow (DatabaseFileError) is no refusal of the
// rows: it leaves as an error, like every other error.
bool runImport(Session& session, const QString& schemaName, int collectionId,
               const InputTable& table, const ImportHooks& hooks);

// Records one progress step.
void recordProgress(Session& session, const char* stepText);

// The three result views of an import.
enum class ResultTab { ValidatedData, PartialError, CompleteError };

// The front tab: the most urgent one that holds rows (complete errors, then partial errors, then
// validated rows); "Partial error" when all are empty.
ResultTab frontTab(bool darwinCoreEmpty, bool partialEmpty, bool completeEmpty);

struct ResultSets {
    Dataset complete;
    Dataset partial;
    Dataset darwinCore;
};

// Opens the three views in order, recording the progress steps up to "End of import.", and
// returns the front tab. Views opened before an error stay in `out`.
ResultTab openResultViews(Session& session, const QString& schemaName, ResultSets& out);

}  // namespace korvi
