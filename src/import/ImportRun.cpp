#include "import/ImportRun.h"

#include "core/InputTable.h"
#include "core/Prompt.h"
#include "core/Trim.h"
#include "import/ImportSql.h"
#include "import/StagingBatch.h"

namespace korvi {

QStringList tableHeaders(const InputTable& table) {
    QStringList headers;
    for (int c = 0; c < table.columnCount(); ++c) headers.append(table.cell(c, 0));
    return headers;
}

void stageRows(const InputTable& table, const RowCallBuilder& builder, StagingTarget& target,
               const StagingProgress& progress) {
    const int lastRow = table.rowCount() - 1;
    const int total = lastRow < 0 ? 0 : lastRow;
    StagingBatch batch;
    QString call;
    for (int row = 1; row <= lastRow; ++row) {
        call.resize(0);  // keeps the storage of the last call
        builder.append(call, [&](int col) { return table.cellView(col, row); });
        batch.append(call);
        if (batch.full()) {
            target.send(stagingBlockStatement(batch.text()));
            batch.clear();
            if (progress) progress(row, total);
        }
        if (row % 1000 == 0) target.commit();
    }
    if (!trimmedView(batch.text()).isEmpty()) {
        target.send(stagingBlockStatement(batch.text()));
        if (progress) progress(total, total);
    }
    batch.clear();
    target.commit();
}

QString executionFlowFailedMessage() {
    return QStringLiteral(
        "Please resolve errors from \u201CComplete error\u201D view and re-import data.");
}

void recordProgress(Session& session, const char* stepText) {
    session.execute(progressStepStatement(QString::fromUtf8(stepText)));
}

namespace {

class SessionTarget final : public StagingTarget {
public:
    explicit SessionTarget(Session& session) : session_(session) {}
    void send(const QString& statement) override { session_.execute(statement); }
    void commit() override { session_.commit(); }

private:
    Session& session_;
};

}  // namespace

bool runImport(Session& session, const QString& schemaName, int collectionId,
               const InputTable& table, const ImportHooks& hooks) {
    session.execute(deleteProgressStatement());
    recordProgress(session, step::kStart);
    recordProgress(session, step::kCheck);
    if (hooks.checkInput) hooks.checkInput();
    // Every header is checked before the first statement that changes the staging table.
    const RowCallBuilder builder(schemaName, tableHeaders(table), collectionId);
    recordProgress(session, step::kDelete);
    session.execute(deleteStagingStatement(schemaName));
    recordProgress(session, step::kInsert);
    SessionTarget target(session);
    stageRows(table, builder, target, hooks.rowsStaged);
    recordProgress(session, step::kFlow);
    try {
        session.execute(executionFlowStatement(schemaName, collectionId));
    } catch (const Error&) {
        recordProgress(session, step::kRollback);
        session.rollback();
        if (hooks.executionFlowFailed) hooks.executionFlowFailed();
        showMessage(executionFlowFailedMessage());
        return false;
    }
    return true;
}

ResultTab frontTab(bool darwinCoreEmpty, bool partialEmpty, bool completeEmpty) {
    ResultTab tab = ResultTab::PartialError;
    if (!darwinCoreEmpty) tab = ResultTab::ValidatedData;
    if (!partialEmpty) tab = ResultTab::PartialError;
    if (!completeEmpty) tab = ResultTab::CompleteError;
    return tab;
}

ResultTab openResultViews(Session& session, const QString& schemaName, ResultSets& out) {
    recordProgress(session, step::kOpenComplete);
    out.complete = session.select(completeErrorSelect(schemaName));
    recordProgress(session, step::kOpenPartial);
    out.partial = session.select(partialErrorSelect(schemaName));
    recordProgress(session, step::kOpenDarwinCore);
    out.darwinCore = session.select(darwinCoreSelect(schemaName));
    recordProgress(session, step::kTabOrder);
    const ResultTab tab =
        frontTab(out.darwinCore.isEmpty(), out.partial.isEmpty(), out.complete.isEmpty());
    recordProgress(session, step::kEnd);
    return tab;
}

}  // namespace korvi
