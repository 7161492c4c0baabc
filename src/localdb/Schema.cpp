/*
 * Builds the SQLite schema of an import file: the seeded collection table, a metadata row for each
 * staging column, the staging table temp_import_values, validated_rows with the V_ECHO_DARWINCORE
 * view, the specimen tables, the error tables with their views, and the validation schema.
 * stagingColumns() feeds both the metadata rows and the staging and specimen_record layouts, and
 * kViewColumns feeds validated_rows, specimen and the view, so editing either list changes several
 * tables at once. createSchema and addSuggestedValues probe without a lock, probe again after
 * BEGIN IMMEDIATE, and roll back when any step throws. createProgressSchema works on a separate
 * connection.
 */
#include "localdb/Schema.h"

#include <sqlite3.h>

#include "localdb/Sqlite.h"
#include "localdb/bdq/ValidationSchema.h"

namespace korvi::localdb {

namespace {

// The type text goes verbatim into the CREATE TABLE column declarations.
struct ViewColumn {
    const char* name;
    const char* type;
};

// The 49 columns of V_ECHO_DARWINCORE with their declared types.
const ViewColumn kViewColumns[] = {
    {"SCHEMA_NAME_ID", "INTEGER"},
    {"INSTITUTIONCODE", "TEXT"},
    {"SCIENTIFICNAME", "TEXT"},
    {"CLASSTERM", "TEXT"},
    {"VALID_CLASSTERM", "TEXT"},
    {"VALID_DET", "TEXT"},
    {"REG_DATE", "DATE"},
    {"LAST_MODIFIED", "TEXT"},
    {"VALID_LEG", "TEXT"},
    {"KOMMUNE", "TEXT"},
    {"FYLKE", "TEXT"},
    {"LAND", "TEXT"},
    {"LOCALITY", "TEXT"},
    {"COORDINATE_STRING", "TEXT"},
    {"TYPETERM", "TEXT"},
    {"FROM_DATE", "DATE"},
    {"ALTITUDE_STRING", "TEXT"},
    {"ALTITUDE_UNIT", "TEXT"},
    {"ALT_H", "NUMBER"},
    {"ALT_L", "NUMBER"},
    {"BELT", "TEXT"},
    {"CA_ALTITUDE", "TEXT"},
    {"CA_UTM", "TEXT"},
    {"COLLECTORS_NOTE", "TEXT"},
    {"DATUM", "TEXT"},
    {"FIRST_CLASS", "TEXT"},
    {"IS_APPROVED", "TEXT"},
    {"IS_CORRECTED", "TEXT"},
    {"LAST_CLASS", "TEXT"},
    {"LATITUDE_H", "NUMBER"},
    {"LATITUDE_L", "NUMBER"},
    {"LAT_DIRECTION", "TEXT"},
    {"LONGITUDE_H", "NUMBER"},
    {"LONGITUDE_L", "NUMBER"},
    {"LONG_DIRECTION", "TEXT"},
    {"MAP_SHEET", "TEXT"},
    {"MGRS_H", "TEXT"},
    {"MGRS_L", "TEXT"},
    {"NOTE_TEXT", "TEXT"},
    {"PRECISION", "NUMBER"},
    {"TAXON_NOTE", "TEXT"},
    {"UTM_SENERE", "TEXT"},
    {"UTM_X", "NUMBER"},
    {"UTM_Y", "NUMBER"},
    {"ZONE", "TEXT"},
    {"COLLECTIONCODE", "TEXT"},
    {"CATALOGNUMBER", "TEXT"},
    {"IDENTIFIER_NUM", "NUMBER"},
    {"OBJECT_ID", "TEXT"},
};

// Turns a Qt-built statement into UTF-8 for exec.
void execQ(sqlite3* db, const QString& sql) {
    exec(db, sql.toUtf8().constData());
}

}  // namespace

// The order matters: it sets the metadata COLUMN_ID, the staging table's column order after
// ROW_SEQ, and the column indexes the flow reads by.
const std::vector<StagingColumn>& stagingColumns() {
    // name, type, length, mandatory, processed
    static const std::vector<StagingColumn> columns = {
        {"EXCEL_ROW_ID", "NUMBER", 22, false, true},
        {"catalogNumber", "VARCHAR2", 40, true, true},
        {"institutionCode", "VARCHAR2", 20, true, true},
        {"collectionCode", "VARCHAR2", 20, true, true},
        {"basisOfRecord", "VARCHAR2", 40, false, true},
        {"scientificName", "VARCHAR2", 255, true, true},
        {"scientificNameAuthorship", "VARCHAR2", 255, false, true},
        {"taxonRank", "VARCHAR2", 40, false, true},
        {"kingdom", "VARCHAR2", 60, false, true},
        {"phylum", "VARCHAR2", 60, false, true},
        {"class", "VARCHAR2", 60, false, true},
        {"order", "VARCHAR2", 60, false, true},
        {"family", "VARCHAR2", 60, false, true},
        {"genus", "VARCHAR2", 60, false, true},
        {"specificEpithet", "VARCHAR2", 60, false, true},
        {"infraspecificEpithet", "VARCHAR2", 60, false, true},
        {"identifiedBy", "VARCHAR2", 255, false, true},
        {"dateIdentified", "VARCHAR2", 40, false, true},
        {"recordedBy", "VARCHAR2", 255, false, true},
        {"eventDate", "VARCHAR2", 40, false, true},
        {"verbatimEventDate", "VARCHAR2", 100, false, true},
        {"year", "NUMBER", 22, false, true},
        {"month", "NUMBER", 22, false, true},
        {"day", "NUMBER", 22, false, true},
        {"country", "VARCHAR2", 100, false, true},
        {"countryCode", "VARCHAR2", 2, false, true},
        {"stateProvince", "VARCHAR2", 100, false, true},
        {"county", "VARCHAR2", 100, false, true},
        {"municipality", "VARCHAR2", 100, false, true},
        {"locality", "VARCHAR2", 1000, false, true},
        {"decimalLatitude", "NUMBER", 22, false, true},
        {"decimalLongitude", "NUMBER", 22, false, true},
        {"geodeticDatum", "VARCHAR2", 50, false, true},
        {"coordinateUncertaintyInMeters", "NUMBER", 22, false, true},
        {"verbatimCoordinates", "VARCHAR2", 100, false, true},
        {"verbatimCoordinateSystem", "VARCHAR2", 50, false, true},
        {"minimumElevationInMeters", "NUMBER", 22, false, true},
        {"maximumElevationInMeters", "NUMBER", 22, false, true},
        {"verbatimElevation", "VARCHAR2", 100, false, true},
        {"typeStatus", "VARCHAR2", 255, false, true},
        {"occurrenceRemarks", "VARCHAR2", 4000, false, true},
        {"identificationRemarks", "VARCHAR2", 4000, false, true},
        {"fieldNotes", "VARCHAR2", 4000, false, true},
        {"modified", "VARCHAR2", 40, false, true},
        {"occurrenceID", "VARCHAR2", 255, false, true},
        {"occurrenceStatus", "VARCHAR2", 20, false, true},
        {"registrationDate", "DATE", 10, false, true},
        {"habitat", "VARCHAR2", 4000, false, false},
        {"sex", "VARCHAR2", 40, false, false},
        {"lifeStage", "VARCHAR2", 40, false, false},
        {"preparations", "VARCHAR2", 255, false, false},
    };
    return columns;
}

// For example "catalogNumber" becomes CATALOGNUMBER. Callers quote the result, since names such as
// ORDER and CLASS are SQL keywords.
QString stagingTableColumn(const StagingColumn& column) {
    return QString::fromLatin1(column.name).toUpper();
}

const QStringList& darwinCoreViewColumns() {
    static const QStringList names = [] {
        QStringList out;
        for (const auto& c : kViewColumns) out.append(QString::fromLatin1(c.name));
        return out;
    }();
    return names;
}

// Every staged column is TEXT. The key relies on catalogNumber being a staging column, and IF NOT
// EXISTS lets this run against a file that already has the table.
QString specimenRecordTableSql() {
    QStringList columns;
    for (const auto& c : stagingColumns())
        columns << QStringLiteral("\"%1\" TEXT").arg(stagingTableColumn(c));
    return QStringLiteral(
               "CREATE TABLE IF NOT EXISTS %1(COLLECTION_ID INTEGER NOT NULL REFERENCES "
               "collection, %2, PRIMARY KEY(COLLECTION_ID, CATALOGNUMBER))")
        .arg(QLatin1String(kSpecimenRecordTable), columns.join(u", "));
}

// createSchema seeds these rows into the collection table, which the staging, specimen and
// specimen_record tables reference.
const std::vector<Collection>& collections() {
    static const std::vector<Collection> list = {
        {2, "Vascular plants"}, {3, "Sopp"}, {4, "Algae"},
        {5, "Entomology"},      {6, "Lav"},  {7, "Mose"},
    };
    return list;
}

namespace {
bool schemaExists(sqlite3* db) {
    // The name of the table that createSchema creates first.
    Statement probe(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'schema_info'");
    probe.step();
    return probe.int64(0) > 0;
}
}  // namespace

void createSchema(sqlite3* db) {
    // A file in use by a writer is only read here, so a logon does not wait for that writer.
    if (schemaExists(db)) return;
    // BEGIN IMMEDIATE takes the write lock up front. The probe is repeated because another
    // connection may have built the schema between the first probe and the lock.
    exec(db, "BEGIN IMMEDIATE");
    try {
        if (schemaExists(db)) {
            exec(db, "COMMIT");
            return;
        }
        exec(db,
             "CREATE TABLE schema_info(NAME TEXT PRIMARY KEY, VALUE TEXT);"
             "INSERT INTO schema_info VALUES('version', '1');"
             "CREATE TABLE accounts(USER_NAME TEXT PRIMARY KEY COLLATE NOCASE, SALT BLOB NOT NULL,"
             " HASH BLOB NOT NULL, ITERATIONS INTEGER NOT NULL, CREATED TEXT NOT NULL);"
             "CREATE TABLE collection(COLLECTION_ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL);"
             "CREATE TABLE metadata(TABLE_NAME TEXT NOT NULL, COLUMN_ID INTEGER NOT NULL,"
             " COLUMN_NAME TEXT NOT NULL, DATA_TYPE TEXT, DATA_LENGTH INTEGER, NULLABLE TEXT,"
             " OPTIONAL TEXT, PROCESSED TEXT, PRIMARY KEY(TABLE_NAME, COLUMN_ID)) WITHOUT ROWID;");
        {
            Statement ins(db, "INSERT INTO collection VALUES(?, ?)");
            for (const auto& c : collections()) {
                ins.bind(1, qint64(c.id)).bind(2, QString::fromLatin1(c.name)).run();
            }
        }
        QStringList staging;
        // ROW_SEQ comes first, so staging column c is table column c + 1, as addAll in the flow
        // reads it.
        staging << QStringLiteral("ROW_SEQ INTEGER PRIMARY KEY");
        {
            Statement ins(db,
                          "INSERT INTO metadata VALUES('TEMP_IMPORT_VALUES', ?, ?, ?, ?, ?, ?, ?)");
            // COLUMN_ID counts from 1 in stagingColumns() order.
            qint64 id = 0;
            for (const auto& c : stagingColumns()) {
                // NULLABLE and OPTIONAL are both derived from mandatory: "N" for mandatory columns
                // and "Y" otherwise.
                ins.bind(1, ++id)
                    .bind(2, QString::fromLatin1(c.name))
                    .bind(3, QString::fromLatin1(c.dataType))
                    .bind(4, qint64(c.length))
                    .bind(5, QString::fromLatin1(c.mandatory ? "N" : "Y"))
                    .bind(6, QString::fromLatin1(c.mandatory ? "N" : "Y"))
                    .bind(7, QString::fromLatin1(c.processed ? "Y" : "N"))
                    .run();
                // Staged values are kept as the text that arrived; the flow converts them.
                staging << QStringLiteral("\"%1\" TEXT").arg(stagingTableColumn(c));
            }
        }
        // SCHEMA_NAME_ID is added last and must name a seeded collection.
        staging << QStringLiteral("SCHEMA_NAME_ID INTEGER NOT NULL REFERENCES collection");
        execQ(db, QStringLiteral("CREATE TABLE temp_import_values(%1)").arg(staging.join(u", ")));

        QStringList viewCols;
        QStringList validatedCols;
        QStringList specimenCols;
        for (const auto& c : kViewColumns) {
            viewCols << QString::fromLatin1(c.name);
            validatedCols << QStringLiteral("%1 %2").arg(QLatin1String(c.name),
                                                         QLatin1String(c.type));
            // specimen declares COLLECTION_ID and CATALOGNUMBER itself (NOT NULL, in the key), so
            // these two view columns are left out of its list.
            if (QLatin1String(c.name) != QLatin1String("SCHEMA_NAME_ID") &&
                QLatin1String(c.name) != QLatin1String("CATALOGNUMBER")) {
                specimenCols << QStringLiteral("%1 %2").arg(QLatin1String(c.name),
                                                            QLatin1String(c.type));
            }
        }
        // validated_rows has no key. Its row order for the view comes from
        // kValidatedRowsOrderIndex, created below.
        execQ(db, QStringLiteral("CREATE TABLE validated_rows(COLLECTION_ID INTEGER NOT NULL, "
                                 "ROW_SEQ INTEGER NOT NULL, %1)")
                      .arg(validatedCols.join(u", ")));
        execQ(db,
              QStringLiteral("CREATE TABLE specimen(COLLECTION_ID INTEGER NOT NULL REFERENCES "
                             "collection, CATALOGNUMBER TEXT NOT NULL, %1, IMPORTED_AT TEXT NOT "
                             "NULL, IMPORTED_BY TEXT, PRIMARY KEY(COLLECTION_ID, CATALOGNUMBER))")
                  .arg(specimenCols.join(u", ")));
        execQ(db, specimenRecordTableSql());
        exec(db,
             "CREATE TABLE error_log(ERROR_ID INTEGER PRIMARY KEY, COLLECTION_ID INTEGER,"
             " ROW_SEQ INTEGER, CATALOGNUMBER INTEGER, FIELD_NAME TEXT, INPUT_VALUE TEXT,"
             " ERROR_MESSAGE TEXT, SUGGESTED_VALUE TEXT);"
             "CREATE TABLE error_main(ERROR_ID INTEGER PRIMARY KEY, COLLECTION_ID INTEGER,"
             " ROW_SEQ INTEGER, SERIAL_NUMBER INTEGER, ERROR_MESSAGE TEXT);"
             "CREATE VIEW V_ECHO_ERROR_LOG AS SELECT CATALOGNUMBER, FIELD_NAME, INPUT_VALUE,"
             " ERROR_MESSAGE, SUGGESTED_VALUE FROM error_log ORDER BY ERROR_ID;"
             "CREATE VIEW V_ECHO_ERROR_MAIN AS SELECT SERIAL_NUMBER, ERROR_MESSAGE FROM error_main"
             " ORDER BY ERROR_ID;");
        // The index exists before the view so reads in COLLECTION_ID, ROW_SEQ order need no sort.
        exec(db, kValidatedRowsOrderIndex);
        execQ(db, QStringLiteral("CREATE VIEW V_ECHO_DARWINCORE AS SELECT %1 FROM validated_rows "
                                 "ORDER BY COLLECTION_ID, ROW_SEQ")
                      .arg(viewCols.join(u", ")));
        // The validation profiles and vocabularies belong to the file from the start, so that
        // curators can edit them before the first import and no rollback of an import takes
        // them away.
        korvi::bdq::createValidationSchema(db);
        // Everything up to here, validation schema included, is committed as one unit, so a
        // failure leaves no half-built file.
        exec(db, "COMMIT");
    } catch (...) {
        // The rollback's own result is ignored so that the first exception is the one rethrown.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void addSuggestedValues(sqlite3* db) {
    // The probe runs once without a lock and once under the write lock, as in createSchema.
    auto present = [db] {
        Statement probe(db,
                        "SELECT count(*) FROM pragma_table_info('error_log') "
                        "WHERE name = 'SUGGESTED_VALUE'");
        probe.step();
        return probe.int64(0) > 0;
    };
    if (present()) return;
    exec(db, "BEGIN IMMEDIATE");
    try {
        // The view is dropped and created again so that it selects the new column.
        if (!present())
            exec(db,
                 "ALTER TABLE error_log ADD COLUMN SUGGESTED_VALUE TEXT;"
                 "DROP VIEW IF EXISTS V_ECHO_ERROR_LOG;"
                 "CREATE VIEW V_ECHO_ERROR_LOG AS SELECT CATALOGNUMBER, FIELD_NAME, INPUT_VALUE,"
                 " ERROR_MESSAGE, SUGGESTED_VALUE FROM error_log ORDER BY ERROR_ID;");
        // The commit also runs when another connection added the column first, releasing the write
        // lock either way.
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void createProgressSchema(sqlite3* db) {
    // IF NOT EXISTS makes this idempotent; it needs no explicit transaction.
    exec(db,
         "CREATE TABLE IF NOT EXISTS import_progress(STEP_ID INTEGER PRIMARY KEY,"
         " STEP_NAME TEXT, STEP_TIME TEXT, USER_NAME TEXT)");
}

}  // namespace korvi::localdb
