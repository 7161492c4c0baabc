// The BDQ validations inside the embedded import: staged rows, the execution flow, the three
// result views, and the collection profiles kept as data in the schema.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QHash>
#include <QStringList>

#include "core/Error.h"
#include "localdb/Engine.h"
#include "localdb/Flow.h"
#include "localdb/Schema.h"
#include "localdb/bdq/Bdq.h"
#include "localdb/bdq/FlowRegistration.h"
#include "localdb/bdq/ValidationCheck.h"
#include "support/TestEngine.h"
#include "support/TestEnvironment.h"

namespace {

using namespace korvi;
using namespace korvi::localdb;

using Row = QList<QPair<QString, QString>>;

// A specimen row that passes every validation of the default profiles.
Row validRow(const QString& excelRow, const QString& catalogNumber) {
    // Staging column names are used as they stand. The coordinates use the decimal comma of the
    // test environment's regional settings.
    return {{"Excel_row_ID", excelRow},
            {"catalogNumber", catalogNumber},
            {"institutionCode", "O"},
            {"collectionCode", "V"},
            {"basisOfRecord", "PreservedSpecimen"},
            {"scientificName", "Carex nigra"},
            {"eventDate", "1960-05-01"},
            {"country", "Norway"},
            {"countryCode", "NO"},
            {"locality", "Oslo, Tøyen"},
            {"decimalLatitude", "59,91"},  // the regional decimal comma
            {"decimalLongitude", "10,77"},
            {"geodeticDatum", "EPSG:4326"}};
}

// The row is taken by value, so the caller's row stays unchanged. The first column with a matching
// name is replaced; if none matches, the column is added at the end.
Row with(Row row, const QString& column, const QString& value) {
    for (auto& p : row) {
        if (p.first == column) {
            p.second = value;
            return row;
        }
    }
    row.append({column, value});
    return row;
}

QString literal(const QString& v) {
    // An empty value becomes NULL, so a column set to "" is staged as missing, not as an empty
    // string.
    if (v.isEmpty()) return QStringLiteral("NULL");
    QString q = v;
    // Apostrophes are doubled for the SQL literal, so O'Brien becomes 'O''Brien'.
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

QString stagingBlock(const QList<Row>& rows, int collection) {
    // All rows go into one anonymous block, one INS_VALUES call per row. Each call passes the
    // row's columns as named arguments i_<column> plus the collection's id.
    QString sql = QStringLiteral("begin ");
    for (const Row& row : rows) {
        QStringList args;
        for (const auto& [name, value] : row)
            args << QStringLiteral("i_%1 => %2").arg(name, literal(value));
        args << QStringLiteral("i_SCHEMA_NAME_ID => %1").arg(collection);
        sql += QStringLiteral(" KORVI_DARWIN_CORE_IMPORT.PKG_IMPORT.INS_VALUES(%1);\r\n")
                   .arg(args.join(u','));
    }
    return sql + QStringLiteral(" end;");
}

// The fields are read by position from the first five columns of V_ECHO_ERROR_LOG.
struct ErrorLogRow {
    qint64 excelRow;
    QString field;
    QString input;
    QString message;
    QString suggestion;
};

class BdqFlowTest : public ::testing::Test {
protected:
    // Members are built in declaration order. The options need env, and the engine needs both file
    // and options, so this order must be kept.
    test::TestEnvironment env;  // Norwegian regional settings, 26 May 2024
    const EngineOptions options = test::engineOptions(env, FlowCheckRegistry());
    QString file = env.path(QStringLiteral("import.db"));
    Engine engine{file, options};

    // Stages the rows (committed, as the import does) and runs the execution flow; returns
    // false when the flow raised its error for row-level errors.
    bool import(const QList<Row>& rows, int collection) {
        // Staged rows from an earlier import are deleted first, so each call sees only its own
        // rows.
        engine.execute(u"delete KORVI_DARWIN_CORE_IMPORT.temp_import_values");
        // With no rows, no staging block is run at all, and only the flow runs.
        if (!rows.isEmpty()) engine.execute(stagingBlock(rows, collection));
        // The staged rows are committed before the flow, so a failing flow cannot take them away.
        engine.commit();
        try {
            engine.execute(
                QStringLiteral(
                    "begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(%1); "
                    "end;")
                    .arg(collection));
            return true;
        } catch (const Error&) {
            return false;
        }
    }
    std::vector<ErrorLogRow> errorLog() {
        std::vector<ErrorLogRow> out;
        // The view is queried again on every call, so the result always shows the latest flow run.
        for (const auto& r :
             engine.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_LOG t").rows)
            out.push_back({r[0].toLongLong(), r[1].toString(), r[2].toString(), r[3].toString(),
                           r[4].toString()});
        return out;
    }
    QStringList errorMain() {
        QStringList out;
        for (const auto& r :
             engine.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_MAIN t").rows)
            out << QStringLiteral("%1: %2").arg(r[0].toLongLong()).arg(r[1].toString());
        return out;
    }
    // Column `column` of the validated row with this Excel row number; nullopt: no such row.
    std::optional<QVariant> validated(qint64 excelRow, const QString& column) {
        // Each call selects the whole view and finds the column by name. Only the first row whose
        // first column equals excelRow is returned.
        const ResultSet rs =
            engine.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_DARWINCORE t");
        const int c = int(rs.columns.indexOf(column));
        for (const auto& r : rs.rows)
            if (r[0].toLongLong() == excelRow) return r[size_t(c)];
        return std::nullopt;
    }
    // Changes the schema's data the way a curator would, on a connection of its own.
    void curate(const char* sql) {
        // Committing first ends the engine's open transaction, so the second connection can change
        // the file.
        engine.commit();
        sqlite3* db = nullptr;
        // The curator's change is made on its own connection and committed there, apart from the
        // engine's transactions.
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
    }
};

TEST_F(BdqFlowTest, TheValidationCheckRunsAfterTheBuiltInChecks) {
    const QStringList names = FlowCheckRegistry().names();
    ASSERT_FALSE(names.isEmpty());
    // The validation check must be the last of the registered flow checks.
    EXPECT_EQ(names.last(), QLatin1String(korvi::localdb::bdq::kValidationCheckName));
}

TEST_F(BdqFlowTest, AValidRowIsValidatedWithoutErrors) {
    ASSERT_TRUE(import({validRow("2", "O-1")}, 2));
    EXPECT_TRUE(errorMain().isEmpty());
    for (const auto& e : errorLog())
        ADD_FAILURE() << e.field.toStdString() << ": " << e.message.toStdString();
    ASSERT_TRUE(validated(2, "CATALOGNUMBER").has_value());
    EXPECT_FALSE(validated(2, "FROM_DATE")->isNull());
}

TEST_F(BdqFlowTest, EachKindOfFieldErrorNamesRowFieldValueAndTheRightForm) {
    struct Case {
        const char* what;
        Row row;
        QStringList fields;  // blamed staging columns
        const char* label;   // test named in the message
        const char* hint;    // part of the message that says what would be right
    };
    // Every case changes one valid row and stages it under collection 2. Field errors do not stop
    // the flow, so the import succeeds and no row error appears. The elevation case blames two
    // fields, so it expects two log entries, in the order of its fields.
    const Case cases[] = {
        {"date not ISO",
         with(validRow("2", "A"), "eventDate", "08.03.1963"),
         {"eventDate"},
         "VALIDATION_EVENTDATE_STANDARD",
         "1963-03-08"},
        {"latitude out of range",
         with(validRow("2", "A"), "decimalLatitude", "95"),
         {"decimalLatitude"},
         "VALIDATION_DECIMALLATITUDE_INRANGE",
         "between -90 and 90"},
        {"country code not ISO",
         with(with(validRow("2", "A"), "countryCode", "UK"), "country", ""),
         {"countryCode"},
         "VALIDATION_COUNTRYCODE_STANDARD",
         "ISO 3166"},
        {"country and code disagree",
         with(validRow("2", "A"), "country", "Sweden"),
         {"countryCode"},
         "VALIDATION_COUNTRYCOUNTRYCODE_CONSISTENT",
         "(Norway)"},
        {"basisOfRecord not in vocabulary",
         with(validRow("2", "A"), "basisOfRecord", "Preserved specimen"),
         {"basisOfRecord"},
         "VALIDATION_BASISOFRECORD_STANDARD",
         "PreservedSpecimen"},
        {"datum not an EPSG code",
         with(validRow("2", "A"), "geodeticDatum", "WGS84"),
         {"geodeticDatum"},
         "VALIDATION_GEODETICDATUM_STANDARD",
         "EPSG"},
        {"elevations reversed",
         with(with(validRow("2", "A"), "minimumElevationInMeters", "900"),
              "maximumElevationInMeters", "300"),
         {"minimumElevationInMeters", "maximumElevationInMeters"},
         "VALIDATION_MINELEVATION_LESSTHAN_MAXELEVATION",
         "greater than"},
        {"year disagrees with date",
         with(validRow("2", "A"), "year", "1959"),
         {"eventDate"},
         "VALIDATION_EVENT_CONSISTENT",
         "year 1960"},
        {"no 31 April",
         with(with(with(validRow("2", "A"), "eventDate", ""), "day", "31"), "month", "4"),
         {"day"},
         "VALIDATION_DAY_INRANGE",
         "month 4"},
        {"identified before collected",
         with(validRow("2", "A"), "dateIdentified", "1950"),
         {"dateIdentified"},
         "VALIDATION_DATEIDENTIFIED_INRANGE",
         "before dwc:eventDate"},
        {"type status unknown",
         with(validRow("2", "A"), "typeStatus", "cleptotype"),
         {"typeStatus"},
         "VALIDATION_TYPESTATUS_STANDARD",
         "TypeStatus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(import({c.row}, 2));
        EXPECT_TRUE(errorMain().isEmpty());
        const auto log = errorLog();
        ASSERT_EQ(log.size(), size_t(c.fields.size()));
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].excelRow, 2);
            EXPECT_EQ(log[i].field, c.fields[qsizetype(i)]);
            QString input;
            // The expected input is the row's value for the blamed column. A column the row lacks
            // stays an empty text.
            for (const auto& [name, value] : c.row)
                if (name == c.fields[qsizetype(i)]) input = value;
            EXPECT_EQ(log[i].input, input);
            // The value's fault first, the test's label after.
            EXPECT_TRUE(log[i].message.endsWith(QStringLiteral("(%1)").arg(c.label)))
                << log[i].message.toStdString();
            EXPECT_TRUE(log[i].message.contains(QLatin1String(c.hint)))
                << log[i].message.toStdString();
        }
        // The row is validated all the same.
        EXPECT_TRUE(validated(2, "CATALOGNUMBER").has_value());
    }
}

TEST_F(BdqFlowTest, AFieldWithAnErrorIsLeftOutOfTheValidatedRow) {
    // Row 2 has an impossible month and row 3 is valid, so only row 2's date is left out.
    ASSERT_TRUE(
        import({with(validRow("2", "A"), "eventDate", "1960-13-01"), validRow("3", "B")}, 2));
    ASSERT_TRUE(validated(2, "FROM_DATE").has_value());
    EXPECT_TRUE(validated(2, "FROM_DATE")->isNull());
    EXPECT_FALSE(validated(3, "FROM_DATE")->isNull());
    // Only the faulty field is dropped. The row's other fields, such as its datum, are still
    // filled.
    ASSERT_TRUE(validated(2, "DATUM").has_value());
    EXPECT_EQ(validated(2, "DATUM")->toString(), "EPSG:4326");
    // The view keeps the load order, also for rows filled after the others (those with marks).
    const ResultSet rs =
        engine.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_DARWINCORE t");
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_EQ(rs.rows[0][0].toLongLong(), 2);
    EXPECT_EQ(rs.rows[1][0].toLongLong(), 3);
}

// Each row's UTM coordinate is read for itself, also when neighbouring rows repeat or lack one.
TEST_F(BdqFlowTest, UtmPartsAreReadPerRow) {
    // An empty zone means the case has no UTM parts; zone, easting and northing are then all
    // expected to be NULL.
    struct Case {
        const char* coordinates;
        QVariant zone;  // null: no UTM parts
        double x;
        double y;
    };
    // A bad case sits between two copies of the same good coordinate, so a value left over from a
    // neighbouring row would show. The zone letter is expected in capitals, and a decimal comma, a
    // leading zero, a trailing ".0" and an exponent are all read.
    const Case cases[] = {
        {"32V 597000 6643000", QStringLiteral("32V"), 597000, 6643000},
        {"33 w 412345,5 7012345.25", QStringLiteral("33W"), 412345.5, 7012345.25},
        {"32V 597000", QVariant(), 0, 0},
        {"32V 597000 6643000", QStringLiteral("32V"), 597000, 6643000},
        {"32V -5 6643000", QVariant(), 0, 0},
        {"32V 0597000 6643000.0", QStringLiteral("32V"), 597000, 6643000},
        {"31X 1e3 2000", QStringLiteral("31X"), 1000, 2000},
    };
    QList<Row> rows;
    int excelRow = 2;
    // Each case gets its own spreadsheet row from 2 upwards and its own catalog number, so the
    // duplicate catalog number check does not fire.
    for (const Case& c : cases) {
        const QString n = QString::number(excelRow++);
        rows << with(with(validRow(n, QStringLiteral("U-") + n), "verbatimCoordinateSystem", "UTM"),
                     "verbatimCoordinates", QString::fromUtf8(c.coordinates));
    }
    ASSERT_TRUE(import(rows, 2));
    excelRow = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordinates);
        const qint64 r = excelRow++;
        ASSERT_TRUE(validated(r, "ZONE").has_value());
        if (c.zone.isNull()) {
            EXPECT_TRUE(validated(r, "ZONE")->isNull());
            EXPECT_TRUE(validated(r, "UTM_X")->isNull());
            EXPECT_TRUE(validated(r, "UTM_Y")->isNull());
            continue;
        }
        EXPECT_EQ(validated(r, "ZONE")->toString(), c.zone.toString());
        EXPECT_EQ(validated(r, "UTM_X")->toDouble(), c.x);
        EXPECT_EQ(validated(r, "UTM_Y")->toDouble(), c.y);
    }
}

// Dates and numbers of the validated row, in the forms rows usually hold and the rarer ones.
TEST_F(BdqFlowTest, EventStartAndElevationsAreRead) {
    // ALTITUDE_STRING is NULL when altitude is null, else the expected text.
    struct Case {
        const char* eventDate;
        const char* minimum;
        const char* maximum;
        QDate from;
        QVariant low;   // ALT_L
        QVariant high;  // ALT_H
        const char* altitude;
    };
    // A missing maximum takes the minimum, as in 12.5 to 12.5. Equal ends give one number, as in
    // 100. Otherwise the text is "low-high", so -12 and 0400 give "-12-400".
    const Case cases[] = {
        {"1960-05-01", "120", "800", QDate(1960, 5, 1), 120.0, 800.0, "120-800"},
        {"1960-05-01/1960-05-09", "-12", "0400", QDate(1960, 5, 1), -12.0, 400.0, "-12-400"},
        {"1960-05-01T10:00", "12,5", "", QDate(1960, 5, 1), 12.5, 12.5, "12.5"},
        {"1960-05", "", "", QDate(), QVariant(), QVariant(), nullptr},
        {"1960-02-29", "1e2", "100", QDate(1960, 2, 29), 100.0, 100.0, "100"},
    };
    QList<Row> rows;
    int excelRow = 2;
    for (const Case& c : cases) {
        const QString n = QString::number(excelRow++);
        Row row = with(validRow(n, QStringLiteral("E-") + n), "eventDate", c.eventDate);
        // A month alone gives no first day, neither do year and month beside it.
        if (QByteArray(c.eventDate) == "1960-05")
            row = with(with(row, "year", "1960"), "month", "5");
        // Empty elevations are staged as NULL by literal.
        row = with(row, "minimumElevationInMeters", c.minimum);
        row = with(row, "maximumElevationInMeters", c.maximum);
        rows << row;
    }
    ASSERT_TRUE(import(rows, 2));
    // None of these forms may produce a field finding, including the leap day 1960-02-29.
    for (const auto& e : errorLog())
        ADD_FAILURE() << e.field.toStdString() << ": " << e.message.toStdString();
    excelRow = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eventDate);
        const qint64 r = excelRow++;
        ASSERT_TRUE(validated(r, "FROM_DATE").has_value());
        EXPECT_EQ(validated(r, "FROM_DATE")->toDate(), c.from);
        EXPECT_EQ(validated(r, "ALT_L")->isNull(), c.low.isNull());
        EXPECT_EQ(validated(r, "ALT_H")->isNull(), c.high.isNull());
        if (!c.low.isNull()) {
            EXPECT_EQ(validated(r, "ALT_L")->toDouble(), c.low.toDouble());
        }
        if (!c.high.isNull()) {
            EXPECT_EQ(validated(r, "ALT_H")->toDouble(), c.high.toDouble());
        }
        if (c.altitude) {
            EXPECT_EQ(validated(r, "ALTITUDE_STRING")->toString(), QString::fromLatin1(c.altitude));
        } else {
            EXPECT_TRUE(validated(r, "ALTITUDE_STRING")->isNull());
        }
    }
}

TEST_F(BdqFlowTest, RowsThatCannotBeSpecimenRecordsGiveRowErrorsAndNoValidatedRow) {
    struct Case {
        const char* what;
        QList<Row> rows;
        const char* message;
    };
    // The "twice" case stages two rows with the same catalog number, and the error is expected on
    // row 2.
    const Case cases[] = {
        {"no catalogNumber", {with(validRow("2", "A"), "catalogNumber", "")}, "catalogNumber"},
        {"no scientificName", {with(validRow("2", "A"), "scientificName", "")}, "scientificName"},
        {"no institutionCode",
         {with(validRow("2", "A"), "institutionCode", "")},
         "institutionCode"},
        {"no collectionCode", {with(validRow("2", "A"), "collectionCode", "")}, "collectionCode"},
        {"catalogNumber twice", {validRow("2", "A"), validRow("3", "A")}, "more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A row error makes the flow raise its error, so import returns false.
        EXPECT_FALSE(import(c.rows, 2));
        const QStringList main = errorMain();
        ASSERT_FALSE(main.isEmpty());
        EXPECT_TRUE(main[0].startsWith(u"2: "));
        EXPECT_TRUE(main[0].contains(QLatin1String(c.message))) << main[0].toStdString();
        EXPECT_FALSE(validated(2, "CATALOGNUMBER").has_value());
        // The rollback discards the failed flow's work before the next case.
        engine.rollback();
    }
}

TEST_F(BdqFlowTest, ACatalogNumberStoredByAnEarlierImportIsARowError) {
    ASSERT_TRUE(import({validRow("2", "O-77")}, 2));
    // commit_all stores the first import, so its catalog number now exists in collection 2.
    engine.execute(u"begin KORVI_DARWIN_CORE_IMPORT.pkg_import.commit_all; end;");
    engine.commit();

    EXPECT_FALSE(import({validRow("2", "O-77"), validRow("3", "O-78")}, 2));
    const QStringList main = errorMain();
    // Only the repeated number is blamed. Row 3's new number O-78 gives no row error.
    ASSERT_EQ(main.size(), 1);
    EXPECT_TRUE(main[0].startsWith(u"2: ")) << main[0].toStdString();
    EXPECT_TRUE(main[0].contains(u"O-77")) << main[0].toStdString();
    engine.rollback();
    // Another collection may hold the same number.
    EXPECT_TRUE(import({validRow("2", "O-77")}, 3));
}

TEST_F(BdqFlowTest, ProfilesAreDataThatChangeTheOutcome) {
    // 6700 m lies between the two limits, so the same row passes one collection and fails the
    // other.
    const Row high = with(validRow("2", "A"), "maximumElevationInMeters", "6700");
    // Entomology's profile allows 6800 m, the vascular plants' 6500 m.
    ASSERT_TRUE(import({high}, 5));
    EXPECT_TRUE(errorLog().empty());
    ASSERT_TRUE(import({high}, 2));
    ASSERT_EQ(errorLog().size(), 1u);
    EXPECT_TRUE(errorLog()[0].message.contains(u"6500"));

    // A curator lowers the limit of entomology to Norway's highest point.
    curate(
        "UPDATE bdq_profile_parameter SET VALUE = '2469' WHERE COLLECTION_ID = 5 AND "
        "LABEL = 'VALIDATION_MAXELEVATION_INRANGE'");
    // 2500 m was allowed under the old limit, so the finding can only come from the curated value.
    ASSERT_TRUE(import({with(high, "maximumElevationInMeters", "2500")}, 5));
    ASSERT_EQ(errorLog().size(), 1u);
    EXPECT_EQ(errorLog()[0].field, "maximumElevationInMeters");
    EXPECT_TRUE(errorLog()[0].message.contains(u"2469"));

    // ... switches a test on ...
    const Row noCode = with(validRow("2", "A"), "countryCode", "");
    // Without the test, an empty country code is no finding in collection 5.
    ASSERT_TRUE(import({noCode}, 5));
    EXPECT_TRUE(errorLog().empty());
    curate("INSERT INTO bdq_profile_test VALUES(5, 'VALIDATION_COUNTRYCODE_NOTEMPTY')");
    ASSERT_TRUE(import({noCode}, 5));
    ASSERT_EQ(errorLog().size(), 1u);
    EXPECT_EQ(errorLog()[0].field, "countryCode");

    // ... and another off.
    const Row zero =
        with(with(validRow("2", "A"), "decimalLatitude", "0"), "decimalLongitude", "0");
    // (Zero coordinates are also far from Norway and at sea: those tests stay on.)
    const auto zeroFindings = [&] {
        int n = 0;
        for (const auto& e : errorLog())
            n += e.message.endsWith(u"(VALIDATION_COORDINATES_NOTZERO)") ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(import({zero}, 5));
    // The count of two is taken as proof that the test is on before it is deleted.
    EXPECT_EQ(zeroFindings(), 2);
    const size_t before = errorLog().size();
    curate(
        "DELETE FROM bdq_profile_test WHERE COLLECTION_ID = 5 AND "
        "LABEL = 'VALIDATION_COORDINATES_NOTZERO'");
    ASSERT_TRUE(import({zero}, 5));
    EXPECT_EQ(zeroFindings(), 0);
    // The total drops by exactly those two, so no other finding depends on the deleted test.
    EXPECT_EQ(errorLog().size(), before - 2);
}

// Another connection's view of the file, as a curator's tool has it.
qint64 countInFile(const QString& file, const char* sql) {
    // The connection is separate from the engine's, so it sees only what has been committed to the
    // file.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    // -1 is returned, together with a test failure, when the query cannot be prepared or gives no
    // row.
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
        n = sqlite3_column_int64(q, 0);
    else
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    // sqlite3_finalize accepts a null statement, so this also runs when preparing failed.
    sqlite3_finalize(q);
    sqlite3_close(db);
    return n;
}

TEST_F(BdqFlowTest, ProfilesAreInTheFileFromTheFirstLogonAndSurviveARolledBackImport) {
    // Before any import: the profiles and vocabularies are there, seeded, and can be edited.
    EXPECT_EQ(countInFile(file, "SELECT count(*) FROM bdq_profile_test"),
              qint64(korvi::bdq::defaultProfileTests().size()));
    EXPECT_EQ(countInFile(file, "SELECT count(*) FROM bdq_profile_parameter"),
              qint64(korvi::bdq::defaultProfileParameters().size()));
    EXPECT_GT(countInFile(file, "SELECT count(*) FROM vocab_epsg_geodetic"), 0);
    curate(
        "UPDATE bdq_profile_parameter SET VALUE = '2469' WHERE COLLECTION_ID = 5 AND "
        "LABEL = 'VALIDATION_MAXELEVATION_INRANGE'");

    // The first import runs with the curated limit and is rolled back ...
    const Row high = with(validRow("2", "A"), "maximumElevationInMeters", "2500");
    // The rows are staged and the flow is run directly, without import's commit, so the rollback
    // below undoes the staging too.
    engine.execute(u"delete KORVI_DARWIN_CORE_IMPORT.temp_import_values");
    engine.execute(stagingBlock({high}, 5));
    engine.execute(u"begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(5); end;");
    ASSERT_EQ(errorLog().size(), 1u);
    EXPECT_TRUE(errorLog()[0].message.contains(u"2469"));
    // The rollback undoes only the engine's own transaction. The curator's update was committed on
    // its own connection.
    engine.rollback();

    // ... and the tables, the seed rows and the curator's change are all still there.
    EXPECT_EQ(countInFile(file, "SELECT count(*) FROM bdq_profile_test"),
              qint64(korvi::bdq::defaultProfileTests().size()));
    EXPECT_EQ(countInFile(file,
                          "SELECT count(*) FROM bdq_profile_parameter WHERE COLLECTION_ID = 5 AND "
                          "LABEL = 'VALIDATION_MAXELEVATION_INRANGE' AND VALUE = '2469'"),
              1);
    EXPECT_GT(countInFile(file, "SELECT count(*) FROM vocab_epsg_geodetic"), 0);
    // The import after the rollback still uses the curated limit of 2469.
    ASSERT_TRUE(import({high}, 5));
    ASSERT_EQ(errorLog().size(), 1u);
    EXPECT_TRUE(errorLog()[0].message.contains(u"2469"));
}

// A file made before the validation tables belonged to the schema gets them from the flow.
TEST(BdqSchemaUpgrade, AFileWithoutValidationTablesGetsThemFromTheFlow) {
    test::TestEnvironment env;
    const EngineOptions options = test::engineOptions(env, FlowCheckRegistry());
    const QString file = env.path(QStringLiteral("old.db"));
    { Engine fresh{file, options}; }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        QString drop;
        sqlite3_stmt* q = nullptr;
        // SQLite's LIKE ignores ASCII case, so every table whose name starts with bdq or vocab is
        // matched, in any letter case.
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                                     "(name LIKE 'bdq%' OR name LIKE 'vocab%')",
                                     -1, &q, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(q) == SQLITE_ROW)
            drop += QStringLiteral("DROP TABLE %1;")
                        .arg(QString::fromUtf8(
                            reinterpret_cast<const char*>(sqlite3_column_text(q, 0))));
        sqlite3_finalize(q);
        ASSERT_FALSE(drop.isEmpty());
        ASSERT_EQ(sqlite3_exec(db, drop.toUtf8().constData(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_EQ(countInFile(file,
                          "SELECT count(*) FROM sqlite_schema WHERE name = "
                          "'bdq_profile_test'"),
              0);
    Engine engine{file, options};
    // EPSG:5105 is not in the seeded vocabulary, so one finding proves that the recreated tables
    // were seeded and read.
    engine.execute(stagingBlock({with(validRow("2", "A"), "geodeticDatum", "EPSG:5105")}, 2));
    engine.execute(u"begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(2); end;");
    const ResultSet log =
        engine.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_LOG t");
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.rows[0][1].toString(), QStringLiteral("geodeticDatum"));
    engine.commit();
    // The count is checked after the commit, because countInFile's own connection sees only
    // committed data.
    EXPECT_EQ(countInFile(file, "SELECT count(*) FROM bdq_profile_test"),
              qint64(korvi::bdq::defaultProfileTests().size()));
}

TEST(BdqSchemaUpgrade, AFileWithoutSuggestedValuesGetsTheColumnWhenOpened) {
    test::TestEnvironment env;
    const EngineOptions options = test::engineOptions(env, FlowCheckRegistry());
    const QString file = env.path(QStringLiteral("old.db"));
    { Engine fresh{file, options}; }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        // Dropping the column and rebuilding the view gives the four-column log of an older file.
        ASSERT_EQ(sqlite3_exec(db,
                               "DROP VIEW V_ECHO_ERROR_LOG;"
                               "ALTER TABLE error_log DROP COLUMN SUGGESTED_VALUE;"
                               "CREATE VIEW V_ECHO_ERROR_LOG AS SELECT CATALOGNUMBER, FIELD_NAME,"
                               " INPUT_VALUE, ERROR_MESSAGE FROM error_log ORDER BY ERROR_ID;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    Engine engine{file, options};
    engine.execute(
        stagingBlock({with(validRow("2", "A"), "basisOfRecord", "preserved specimen")}, 2));
    engine.execute(u"begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(2); end;");
    const ResultSet log =
        engine.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_LOG t");
    ASSERT_EQ(log.rows.size(), 1u);
    // After reopening, the view has its fifth column back, and the suggestion is filled.
    ASSERT_EQ(log.columns.size(), 5);
    EXPECT_EQ(log.columns[4], QStringLiteral("SUGGESTED_VALUE"));
    EXPECT_EQ(log.rows[0][4].toString(), QStringLiteral("PreservedSpecimen"));
}

TEST_F(BdqFlowTest, AProfileNamingAnUnknownTestStopsTheFlow) {
    // The flow is run once for collection 6 with no rows before the curator's insert. Only the
    // import after the insert must fail.
    ASSERT_TRUE(import({}, 6));
    curate("INSERT INTO bdq_profile_test VALUES(6, 'VALIDATION_NO_SUCH_TEST')");
    // A profile naming a test that does not exist makes the flow raise its error, so import
    // returns false.
    EXPECT_FALSE(import({validRow("2", "A")}, 6));
}

TEST_F(BdqFlowTest, VocabulariesAreReadFromTheSchema) {
    const Row datum = with(validRow("2", "A"), "geodeticDatum", "EPSG:5105");
    ASSERT_TRUE(import({datum}, 2));
    ASSERT_EQ(errorLog().size(), 1u);
    // The second import accepts the datum without any restart, so the vocabulary is read from the
    // schema at each run.
    curate("INSERT INTO vocab_epsg_geodetic VALUES('EPSG:5105', 'geographic 2D CRS', 'local')");
    ASSERT_TRUE(import({datum}, 2));
    EXPECT_TRUE(errorLog().empty());
}

TEST(BdqLevels, EveryRuleNamesAnImplementedTestAndStagedFields) {
    // Every level rule must name a test that findTest knows. Every field it names must be a
    // staging column that FlowRow finds.
    for (const auto& rule : korvi::bdq::levelRules()) {
        SCOPED_TRACE(rule.label);
        EXPECT_NE(korvi::bdq::findTest(QString::fromLatin1(rule.label)), nullptr);
        for (const QString& f : rule.fields)
            EXPECT_GE(FlowRow::columnIndex(f), 0) << f.toStdString();
    }
}

// GBIF's interpreted vocabulary in capitals has one standard value: it is suggested beside the
// finding, and the staged value stays as it came.
TEST_F(BdqFlowTest, AnAmendmentsProposalIsSuggestedBesideTheFindingItAnswers) {
    // Each row carries one vocabulary fault, so the log holds one finding per row, in row order.
    ASSERT_TRUE(import({with(validRow("2", "A-1"), "basisOfRecord", "PRESERVED_SPECIMEN"),
                        with(validRow("3", "A-2"), "occurrenceStatus", "PRESENT")},
                       2));
    const auto log = errorLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].field, "basisOfRecord");
    EXPECT_EQ(log[0].input, "PRESERVED_SPECIMEN");
    EXPECT_EQ(log[0].suggestion, "PreservedSpecimen");
    // For curators: the term and its value first, the test's label after.
    EXPECT_TRUE(log[0].message.startsWith(u"dwc:basisOfRecord \"PRESERVED_SPECIMEN\""))
        << log[0].message.toStdString();
    EXPECT_TRUE(log[0].message.endsWith(u"(VALIDATION_BASISOFRECORD_STANDARD)"));
    EXPECT_EQ(log[1].field, "occurrenceStatus");
    EXPECT_EQ(log[1].suggestion, "present");
    // The staged table still holds the value as it came, so the suggestion does not change the
    // staged data.
    const ResultSet staged = engine.select(
        u"select BASISOFRECORD from KORVI_DARWIN_CORE_IMPORT.temp_import_values order by ROW_SEQ");
    ASSERT_EQ(staged.rows.size(), 2u);
    EXPECT_EQ(staged.rows[0][0].toString(), "PRESERVED_SPECIMEN");
}

// A Brazilian museum's row placing Belem at +1.44, in the Atlantic: the coordinates are
// found outside Brazil and the latitude with its sign changed is suggested, in the user's
// regional form. A point on the coast of Norway within the buffer passes.
TEST_F(BdqFlowTest, CoordinatesOutsideTheirCountryAreFoundAndTheTransposedOnesSuggested) {
    // Row 2 places the point at latitude 1,44, row 3 places it at -1,44, and row 4 is the valid
    // Norwegian row.
    Row belem = validRow("2", "B-1");
    belem = with(belem, "country", "Brazil");
    belem = with(belem, "countryCode", "BR");
    belem = with(belem, "locality", "Belem");
    belem = with(belem, "decimalLatitude", "1,44");
    belem = with(belem, "decimalLongitude", "-48,5");
    Row right = with(belem, "decimalLatitude", "-1,44");
    right = with(with(right, "Excel_row_ID", "3"), "catalogNumber", "B-2");
    ASSERT_TRUE(import({belem, right, validRow("4", "B-3")}, 2));
    std::vector<ErrorLogRow> belemFindings;
    for (const auto& e : errorLog())
        if (e.message.endsWith(u"(VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT)"))
            belemFindings.push_back(e);
    // Both findings for row 2 carry the consistency test's label: one on the latitude and one on
    // the longitude.
    ASSERT_EQ(belemFindings.size(), 2u);
    EXPECT_EQ(belemFindings[0].excelRow, 2);
    EXPECT_EQ(belemFindings[0].field, "decimalLatitude");
    // The suggested latitude is written with the decimal comma, as in the staged values.
    EXPECT_EQ(belemFindings[0].suggestion, "-1,44");
    EXPECT_EQ(belemFindings[1].field, "decimalLongitude");
    EXPECT_EQ(belemFindings[1].suggestion, "");  // the longitude stays as it is
    // The rows in Brazil and Norway have no coordinate findings.
    for (const auto& e : errorLog())
        EXPECT_EQ(e.excelRow, 2) << e.field.toStdString() << ": " << e.message.toStdString();
}

// Algae may grow at sea: their collection's country tests count a country's waters, so the same
// point 150 km off Amapa is in Brazil's, while a point in the open Atlantic is in no country's.
TEST_F(BdqFlowTest, TheAlgaeCollectionCountsACountrysWaters) {
    // Row 2 is the point off the coast. farOut, staged as row 3, moves it to latitude -20,0 and
    // longitude -25,0. midAtlantic itself is never staged.
    Row offshore = with(with(validRow("2", "A-1"), "country", "Brazil"), "countryCode", "BR");
    offshore = with(with(offshore, "decimalLatitude", "1,44"), "decimalLongitude", "-48,5");
    const Row midAtlantic = with(with(with(offshore, "Excel_row_ID", "3"), "catalogNumber", "A-2"),
                                 "decimalLatitude", "-20,0");
    const Row farOut = with(midAtlantic, "decimalLongitude", "-25,0");
    // Collection 4 is the algae collection, whose country tests count a country's waters.
    ASSERT_TRUE(import({offshore, farOut}, 4));
    std::vector<qint64> rows;
    for (const auto& e : errorLog())
        if (e.message.endsWith(u"(VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT)"))
            rows.push_back(e.excelRow);
    // Only row 3 has findings, and it has two of them.
    EXPECT_EQ(rows, (std::vector<qint64>{3, 3}));  // latitude and longitude of the far point
}

}  // namespace
