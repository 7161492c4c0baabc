#pragma once

#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;

namespace korvi::localdb {

// The schema name under which the embedded file is opened.
inline constexpr const char* kSchemaName = "KORVI_DARWIN_CORE_IMPORT";
// The schema name of the progress file (records that are committed at once).
inline constexpr const char* kProgressSchemaName = "KORVI_IMPORT_PROGRESS";

// One column of the staging table as the metadata table describes it.
struct StagingColumn {
    const char* name;      // COLUMN_NAME as stored in metadata (Darwin Core spelling)
    const char* dataType;  // "VARCHAR2", "NUMBER" or "DATE"
    int length;            // DATA_LENGTH
    bool mandatory;        // NULLABLE "N"
    bool processed;        // PROCESSED "Y"
};

// The staging columns of a Darwin Core import of specimens, in metadata order.
const std::vector<StagingColumn>& stagingColumns();

// The name of a staging column in the staging table: COLUMN_NAME in upper case.
QString stagingTableColumn(const StagingColumn& column);

// The columns of V_ECHO_DARWINCORE, in order.
const QStringList& darwinCoreViewColumns();

// Collection ids the schema knows (2 to 7) and their names.
struct Collection {
    int id;
    const char* name;
};
const std::vector<Collection>& collections();

// The index V_ECHO_DARWINCORE reads the validated rows in order by, so that opening the view
// needs no sort.
inline constexpr const char* kValidatedRowsOrderIndex =
    "CREATE INDEX IF NOT EXISTS validated_rows_order ON validated_rows(COLLECTION_ID, ROW_SEQ)";

// The stored record of committed specimens: every staged column's text as it arrived (the
// staging table's columns), keyed like `specimen` by (COLLECTION_ID, CATALOGNUMBER).
inline constexpr const char* kSpecimenRecordTable = "specimen_record";
QString specimenRecordTableSql();

// Creates every table, view and seed row that is missing in a main schema renamed to
// kSchemaName. Idempotent.
void createSchema(sqlite3* db);
// Gives error_log and V_ECHO_ERROR_LOG of a file made before them the column SUGGESTED_VALUE
// (a value the validations propose for the field). Only reads when the column is there.
void addSuggestedValues(sqlite3* db);
// Creates the progress table in the progress file's connection (its main schema).
void createProgressSchema(sqlite3* db);

}  // namespace korvi::localdb
