#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Regional.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvi::localdb {

// What every check of the execution flow may read: the connection (inside the import's
// transaction; read only), the collection being processed, the regional settings that staged
// numbers and dates are written in, and today's date.
struct FlowContext {
    sqlite3* db = nullptr;
    int collectionId = 0;
    Regional regional;
    QDate today;
};

// Staged rows copied out of the database in load order, so that checks can read them away
// from the connection (on other threads).
struct StagedBlock {
    struct Row {
        qint64 rowSeq;
        qint64 excelRow;
    };
    std::vector<Row> rows;
    std::string text;                    // the values in UTF-8
    std::vector<std::uint32_t> offsets;  // per cell, row after row: where its value starts
    std::vector<std::int32_t> lengths;   // per cell: the value's bytes, -1 for NULL

    int rowCount() const { return int(rows.size()); }
};

// One staged row of the collection. Values are the staged texts (null for NULL), addressed by
// the index of the staging column (stagingColumns()) or by its name, case-insensitive. A value
// is read from the database when it is first asked for.
class FlowRow {
public:
    // The index of a staging column by name (any case), -1 when there is none.
    static int columnIndex(QStringView name);

    qint64 rowSeq() const { return rowSeq_; }
    // The Excel row number: the staged EXCEL_ROW_ID, or the row's place in the load plus 1
    // when the sheet had no row-number column.
    qint64 excelRow() const { return excelRow_; }
    int collectionId() const { return collectionId_; }
    QStringView value(int column) const;
    QStringView value(QStringView name) const;
    int columnCount() const { return int(views_.size()); }

    // Filled by the flow from row `row` of a block, whose cells hold the staging columns in
    // order; valid while the block lives.
    void reset(const StagedBlock& block, int row, int collectionId);

private:
    const StagedBlock* block_ = nullptr;
    size_t firstCell_ = 0;
    qint64 rowSeq_ = 0;
    qint64 excelRow_ = 0;
    int collectionId_ = 0;
    // Per column: the value widened from the file's UTF-8, reused from row to row.
    mutable std::vector<QString> widened_;
    mutable std::vector<QStringView> views_;
    mutable std::vector<char> fetched_;
};

// What the checks found in one row. A row error keeps the row out of the validated rows (it is
// listed in V_ECHO_ERROR_MAIN); a field error is listed in V_ECHO_ERROR_LOG and leaves that
// field out of the validated row.
class FlowFindings {
public:
    struct FieldError {
        int column;  // index of the staging column
        QString inputValue;
        QString message;
        QString suggestion;  // a value proposed for the field, or empty
    };

    void rowError(QString message) { rowErrors_.append(std::move(message)); }
    void fieldError(int column, QString inputValue, QString message, QString suggestion = {}) {
        fieldErrors_.push_back(
            {column, std::move(inputValue), std::move(message), std::move(suggestion)});
    }

    const QStringList& rowErrors() const { return rowErrors_; }
    const std::vector<FieldError>& fieldErrors() const { return fieldErrors_; }
    bool hasFieldError(int column) const;
    void clear() {
        rowErrors_.clear();
        fieldErrors_.clear();
    }

private:
    QStringList rowErrors_;
    std::vector<FieldError> fieldErrors_;
};

// One check of the execution flow. A fresh instance serves one run: prepare() once before the
// rows (to read what the check needs from the database), then checkRow() for every staged row
// of the collection in load order.
class FlowCheck {
public:
    virtual ~FlowCheck() = default;
    virtual void prepare(const FlowContext& context) { (void)context; }
    virtual void checkRow(const FlowContext& context, const FlowRow& row,
                          FlowFindings& findings) = 0;
    // True when checkRow() reads nothing but the row and what prepare() gathered (not the
    // connection), and no other row matters to it. The flow may then run several instances,
    // each prepared on its own, on parts of the rows at once on other threads.
    virtual bool rowsIndependent() const { return false; }
    // For such a check, after prepare(): a copy for another thread that shares what prepare()
    // read, so that the flow need not prepare one per thread; null to have it prepared anew.
    virtual std::unique_ptr<FlowCheck> clone() const { return nullptr; }
};

using FlowCheckFactory = std::function<std::unique_ptr<FlowCheck>()>;

// The checks the execution flow runs, in order. Whoever runs the flow builds one (the built-in
// checks, then its own by name: adding a name again replaces it) and hands it to the engine
// through its options; from then on it is only read, by the flow's threads at once.
class FlowCheckRegistry {
public:
    // The built-in checks (and, where built in, the BDQ checks).
    FlowCheckRegistry();
    // No checks at all.
    static FlowCheckRegistry empty();

    void add(const QString& name, FlowCheckFactory factory);
    void remove(const QString& name);
    // Removes every check whose name is not in the list.
    void keepOnly(const QStringList& names);
    QStringList names() const;
    std::vector<std::unique_ptr<FlowCheck>> create() const;

private:
    struct Entry {
        QString name;
        FlowCheckFactory factory;
    };
    struct NoChecks {};
    explicit FlowCheckRegistry(NoChecks) {}
    std::vector<Entry> entries_;
};

// The default registry, shared by every engine not given another. Never changed after it is
// built.
std::shared_ptr<const FlowCheckRegistry> defaultFlowChecks();

// The names of the built-in checks, in their order.
QStringList builtInFlowChecks();

// Names of the built-in checks.
inline constexpr const char* kCheckMandatory = "mandatory-values";
inline constexpr const char* kCheckDuplicateInImport = "catalognumber-unique-in-import";
inline constexpr const char* kCheckAlreadyStored = "catalognumber-not-stored";
inline constexpr const char* kCheckValueTypes = "value-types";

// The validated rows: SQL functions the mapping uses (registered on a connection), and the
// statement that fills validated_rows from the staged rows of collection ?1: the rows without
// a mark in temp.flow_marks (ROW_SEQ, MASK: bit i = staging column i has a field error,
// ROW_ERROR), or (marked) the rows marked without a row error, their marked fields left out.
// The functions read the regional settings and today's date from `context`, which must live as
// long as the connection.
void registerMappingFunctions(sqlite3* db, const FlowContext* context);
// With `handOn` (unmarked only), every row the statement reads is also passed to
// korvi_flow_row (see StagedRowCollector), in the order read.
QString validatedRowsInsertSql(bool marked, bool handOn = false);

}  // namespace korvi::localdb
