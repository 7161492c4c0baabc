// Real embedded imports, committed: the decimal-point choice through check, staging and flow; the
// stored record keeping every staged term; the Darwin Core Archive read back by Python.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QRegularExpression>

#include "core/InputTable.h"
#include "core/Trim.h"
#include "import/DarwinCoreArchive.h"
#include "import/EmbeddedSession.h"
#include "import/ImportRun.h"
#include "import/ImportSql.h"
#include "import/InputCheck.h"
#include "localdb/Flow.h"
#include "localdb/Schema.h"
#include "support/DwcaReader.h"
#include "support/TestEnvironment.h"
#include "support/TestSession.h"

using namespace korvi;

namespace {

const QString kSchema = QString::fromUtf16(kImportSchemaName);

// The locale supplies the regional conventions and withDecimalMark overrides only the decimal
// mark. The same locale can then be tried once with its own comma and once with the point.
Regional regionalOf(const char* locale, DecimalMark mark) {
    return Regional::fromLocale(QLocale(QString::fromLatin1(locale))).withDecimalMark(mark);
}

// rows[0] the headers, then the data rows.
void fill(InputTable& table, const std::vector<QStringList>& rows) {
    // Columns are counted from rows[0], so rows must not be empty and no later row may be wider
    // than the header. Cells are set column first, then row. Calling fill again on a used table
    // resizes it for the next import, as the first test does.
    table.setRowCount(int(rows.size()));
    table.setColCount(int(rows.front().size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[size_t(r)].size(); ++c) table.setCell(c, r, rows[size_t(r)][c]);
}

// An embedded database in the test's folder, logged on (the account is created on the way).
class StoredRecord : public ::testing::Test {
protected:
    void start(Regional regional,
               localdb::FlowCheckRegistry checks = localdb::FlowCheckRegistry()) {
        // The session is dropped before the environment it was built from, and both are rebuilt. A
        // test may call start more than once, and each call logs on afresh.
        session.reset();
        t.reset();  // restores the environment before the next one is installed
        t = std::make_unique<test::TestEnvironment>(std::move(regional));
        // The Yes fallback answers every prompt that has no scripted answer. On logOn this creates
        // the account, and during the import it accepts unprocessed columns.
        t->prompt.fallback = PromptButton::Yes;  // create the account; import unprocessed columns
        session = std::make_unique<EmbeddedSession>(test::sessionOptions(*t, std::move(checks)));
        session->logOn(u"anna"_qs, u"pw"_qs, QStringLiteral("local:") + t->path(u"korvi.db"_qs));
    }
    // The import as the window runs it: check, staging, flow. False when the flow refused it.
    bool import(const InputTable& table, bool check = true) {
        // Without the check the hook stays empty, so runImport stages and flows the rows
        // unchecked. The first test uses this to show that the flow's own reading still rejects
        // what the check would have stopped.
        ImportHooks hooks;
        if (check)
            hooks.checkInput = [&] {
                // The metadata read from the database is matched against the table under the
                // environment's regional settings. A finding that ends the import leaves import as
                // InputCheckStop, which the tests expect.
                const Environment& e = t->environment;
                const std::vector<MetadataRow> metadata =
                    metadataRows(session->select(metadataSelect(kSchema)), e.regional);
                decideInputCheck(checkInputFile(metadata, table, e), *e.prompt, *e.shell);
            };
        // Collection 5 is the one used throughout: the stored-record query filters COLLECTION_ID =
        // 5, and writeDarwinCoreArchive is given 5.
        return runImport(*session, kSchema, 5, table, hooks);
    }
    void commit() {
        // The commit-all statement runs first and the session's transaction is committed after it.
        // Only then do the later selects and the archive writer read committed rows.
        session->execute(commitAllStatement(kSchema));
        session->commit();
    }
    Dataset select(const QString& sql) { return session->select(sql); }

    std::unique_ptr<test::TestEnvironment> t;
    std::unique_ptr<EmbeddedSession> session;
};

QVariant column(const Dataset& d, size_t row, const char* name) {
    // A missing name gives columnIndex -1, which becomes the largest size_t, so at() throws
    // std::out_of_range instead of reading a wrong cell. A row past the end throws the same way.
    return d.rows.at(row).at(size_t(d.columnIndex(QLatin1String(name))));
}

}  // namespace

TEST_F(StoredRecord, TheDecimalPointChoiceHoldsThroughCheckStagingAndFlow) {
    // Both locales write decimals with a comma, so the Regional choice reads "59.905312" as not a
    // number.
    for (const char* locale : {"nb_NO", "de_DE"}) {
        SCOPED_TRACE(locale);
        InputTable table;
        fill(table, {{"catalogNumber", "institutionCode", "collectionCode", "basisOfRecord",
                      "scientificName", "eventDate", "decimalLatitude", "decimalLongitude",
                      "minimumElevationInMeters"},
                     {"O-1", "NHMO", "ENT", "PreservedSpecimen", "Carabus nemoralis", "2019-06-14",
                      "59.905312", "10.683945", "-3.5"}});
        // By default the region's comma is the separator and the check stops at the point.
        start(regionalOf(locale, DecimalMark::Regional));
        EXPECT_THROW(import(table), InputCheckStop);

        // With the point chosen, the same sheet must pass the check, staging and flow with no
        // partial errors.
        start(regionalOf(locale, DecimalMark::Point));
        ASSERT_TRUE(import(table));
        // Any partial-error row fails the test and reports its fields 1 and 3.
        for (const auto row : select(partialErrorSelect(kSchema)).rows)
            ADD_FAILURE() << row[1].toString().toStdString() << ": "
                          << row[3].toString().toStdString();
        const Dataset v = select(darwinCoreSelect(kSchema));
        ASSERT_EQ(v.rows.size(), 1u);
        EXPECT_EQ(column(v, 0, "LATITUDE_H").toDouble(), 59.905312);
        EXPECT_EQ(column(v, 0, "LONGITUDE_H").toDouble(), 10.683945);
        // The positive longitude 10.683945 comes out as direction E.
        EXPECT_EQ(column(v, 0, "LONG_DIRECTION").toString(), u"E"_qs);
        EXPECT_EQ(column(v, 0, "ALT_L").toDouble(), -3.5);
        // The coordinate string joins latitude and longitude with ", " and keeps the point in both
        // numbers.
        EXPECT_EQ(column(v, 0, "COORDINATE_STRING").toString(), u"59.905312, 10.683945"_qs);

        // With the point chosen a comma is the error: in the check, and in the flow's own
        // reading when the rows arrive unchecked.
        fill(table, {{"catalogNumber", "institutionCode", "collectionCode", "basisOfRecord",
                      "scientificName", "eventDate", "decimalLatitude"},
                     {"O-2", "NHMO", "ENT", "PreservedSpecimen", "Carabus nemoralis", "2019-06-14",
                      "59,9"}});
        // Here "59,9" under the point choice stops the check.
        EXPECT_THROW(import(table), InputCheckStop);
        // Unchecked, the run still returns true, but the flow records the value as one partial
        // error.
        ASSERT_TRUE(import(table, false));
        const Dataset partial = select(partialErrorSelect(kSchema));
        ASSERT_EQ(partial.rows.size(), 1u);
        EXPECT_EQ(column(partial, 0, "ERROR_MESSAGE").toString(),
                  u"'59,9' is not a valid floating point value"_qs);
        // Each locale's pass ends disconnected, before the next start builds a new environment.
        session->disconnect();
    }
}

TEST_F(StoredRecord, ACommitKeepsEveryStagedColumnAsItArrived) {
    start(regionalOf("nb_NO", DecimalMark::Point), test::builtInChecksOnly());
    // Every staging column, with a value of its kind; the second row without country.
    QStringList header, first, second;
    // The counter gives each NUMBER column its own value: 1.25, 2.25, 3.25 and so on.
    int n = 0;
    for (const auto& c : localdb::stagingColumns()) {
        const QString name = QString::fromLatin1(c.name);
        header << name;
        QString value;
        if (name == u"EXCEL_ROW_ID"_qs)
            value = u"7"_qs;
        else if (name == u"countryCode"_qs)
            value = u"NO"_qs;
        else if (QLatin1String(c.dataType) == QLatin1String("NUMBER"))
            value = QStringLiteral("%1.25").arg(++n);
        else if (QLatin1String(c.dataType) == QLatin1String("DATE"))
            value = u"26.05.2024"_qs;
        else
            value = QStringLiteral("%1 Ødegård (Müller, 1764)").arg(name).left(c.length);
        first << value;
        // The second row differs on purpose: a 16-digit catalog number, no country, and a code
        // wrapped in blanks (" se ") that must be trimmed. EXCEL_ROW_ID 8 orders it after row 7.
        second << (name == u"catalogNumber"_qs  ? u"1234567890123456"_qs
                   : name == u"country"_qs      ? QString()
                   : name == u"countryCode"_qs  ? u" se "_qs
                   : name == u"EXCEL_ROW_ID"_qs ? u"8"_qs
                                                : value);
    }
    InputTable table;
    fill(table, {header, first, second});
    ASSERT_TRUE(import(table));
    commit();

    // The rows are ordered by EXCEL_ROW_ID, so stored row r lines up with sheet row r + 1.
    const Dataset stored = select(QStringLiteral(
        "select * from KORVI_DARWIN_CORE_IMPORT.specimen_record where COLLECTION_ID = 5 order by "
        "EXCEL_ROW_ID"));
    ASSERT_EQ(stored.rows.size(), 2u);
    for (size_t r = 0; r < 2; ++r) {
        for (int c = 0; c < header.size(); ++c) {
            SCOPED_TRACE(header[c].toStdString());
            const int at = stored.columnIndex(header[c]);
            ASSERT_GE(at, 0);
            // Trimming first means blanks around a value do not survive staging, so " se " is
            // expected as "se". A cell that is empty after trimming must be stored as NULL.
            const QString staged = trimmed(table.cell(c, int(r) + 1));
            const QVariant kept = stored.rows[r][size_t(at)];
            if (staged.isEmpty())
                EXPECT_TRUE(kept.isNull());
            else
                EXPECT_EQ(kept.toString(), staged);
        }
    }
    // The view column country, derived where the sheet lacks it from an assigned code.
    const Dataset specimens = select(QStringLiteral(
        "select CATALOGNUMBER, LAND, FYLKE from KORVI_DARWIN_CORE_IMPORT.specimen order by LAND"));
    ASSERT_EQ(specimens.rows.size(), 2u);
    EXPECT_EQ(column(specimens, 0, "LAND").toString(), u"Sweden"_qs);
    // Where the sheet gives a country, the view shows it as staged rather than deriving it from
    // the code.
    EXPECT_EQ(column(specimens, 1, "LAND").toString(), first[int(header.indexOf(u"country"_qs))]);
    session->disconnect();
}

TEST_F(StoredRecord, TheArchiveHoldsEveryStoredValueAsPythonReadsIt) {
    start(regionalOf("de_DE", DecimalMark::Point), test::builtInChecksOnly());
    // Tabs, line breaks and double quotes inside values, accents, commas and parentheses, empty
    // cells. A line break reaches the database as CR LF (the staging batch's rule).
    InputTable table;
    // Row 1 carries a tab, CR LF and double quotes. Row 2 has a bare LF, a quoted comma, an empty
    // authorship and code, and a negative latitude.
    fill(table, {{"catalogNumber", "institutionCode", "collectionCode", "scientificName",
                  "scientificNameAuthorship", "locality", "occurrenceRemarks", "countryCode",
                  "decimalLatitude", "eventDate"},
                 {"1234567890123405", "NHMO", "ENT", "Bombus lapidarius (Pérez, 1879)",
                  "(Pérez, 1879)", "Dalby\tSöderskog", "first line\r\nsecond \"quoted\" line", "NO",
                  "55.64694", "2019-08-03T14:05:00+02:00"},
                 {"1234567890123410", "NHMO", "ENT", "Aeshna juncea", "", "\"Fløya\", ved bekken",
                  "a\nb", "", "-0.5", ""}});
    ASSERT_TRUE(import(table));
    commit();
    const QString zip = t->path(u"entomology dwca.zip"_qs);
    const ArchiveSummary summary =
        writeDarwinCoreArchive(*session, 5, zip, QDateTime(QDate(2024, 5, 26), QTime(9, 41, 7)));
    session->disconnect();
    EXPECT_EQ(summary.specimens, 2);
    EXPECT_EQ(summary.collectionName, u"Entomology"_qs);

    const test::ReadArchive a = test::readArchive(zip);
    ASSERT_TRUE(a.error.isEmpty()) << a.error.toStdString();
    // The archive must hold exactly these three members, in this order.
    EXPECT_EQ(a.members, QStringList({u"occurrence.txt"_qs, u"meta.xml"_qs, u"eml.xml"_qs}));
    EXPECT_TRUE(a.trailingNewline);
    EXPECT_EQ(a.rowType, u"http://rs.tdwg.org/dwc/terms/Occurrence"_qs);
    QStringList names;
    // The header must list archiveTerms in order. Field i must sit at index i, and its term URI
    // must end in "/name" or ":name".
    for (const ArchiveTerm& term : archiveTerms()) names << term.name;
    EXPECT_EQ(a.header, names);
    ASSERT_EQ(a.fields.size(), size_t(names.size()));
    for (size_t i = 0; i < a.fields.size(); ++i) {
        EXPECT_EQ(a.fields[i].first, int(i));
        EXPECT_TRUE(a.fields[i].second.endsWith(u'/' + names[int(i)]) ||
                    a.fields[i].second.endsWith(u':' + names[int(i)]))
            << a.fields[i].second.toStdString();
    }
    EXPECT_EQ(a.header.value(a.idIndex), u"catalogNumber"_qs);
    EXPECT_EQ(a.fields[0].second, u"http://rs.tdwg.org/dwc/terms/catalogNumber"_qs);
    EXPECT_EQ(a.title, u"Entomology: stored specimens"_qs);
    EXPECT_EQ(a.collectionName, u"Entomology"_qs);
    EXPECT_EQ(a.pubDate, u"2024-05-26"_qs);

    ASSERT_EQ(a.rows.size(), 2u);
    for (int r = 1; r <= 2; ++r) {
        const QStringList& row = a.rows[size_t(r - 1)];
        ASSERT_EQ(row.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i].toStdString());
            // Each archive term is matched to the sheet column with the same header. A term the
            // sheet lacks is expected empty.
            int col = -1;
            for (int c = 0; c < table.colCount(); ++c)
                if (table.cell(c, 0) == names[i]) col = c;
            QString expected = col < 0 ? QString() : trimmed(table.cell(col, r));
            // Both line-end forms are expected as CR LF: row 2's "a\nb" becomes "a\r\nb", and row
            // 1's "\r\n" stays.
            expected.replace(QRegularExpression(u"\r\n|\n"_qs), u"\r\n"_qs);
            // Row 1 has the code NO but no country, so the country is derived from the code. Row
            // 2's empty code leaves country empty.
            if (names[i] == u"country"_qs && r == 1) expected = u"Norway"_qs;  // from countryCode
            EXPECT_EQ(row[i], expected);
        }
    }
}

TEST_F(StoredRecord, SpecimensCommittedBeforeTheStoredRecordLeaveWithTheirViewColumns) {
    start(regionalOf("nb_NO", DecimalMark::Regional), test::builtInChecksOnly());
    InputTable table;
    fill(table,
         {{"catalogNumber", "institutionCode", "collectionCode", "basisOfRecord", "scientificName",
           "recordedBy", "countryCode"},
          {"O-1", "NHMO", "ENT", "PreservedSpecimen", "Carabus nemoralis", "Åse Ørnes", "NO"}});
    ASSERT_TRUE(import(table));
    commit();
    session->disconnect();
    // A file of an earlier version: specimens, no stored record.
    {
        // The file is opened directly, after the session has disconnected. Dropping
        // specimen_record makes it a file with committed specimens and no stored record.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(t->path(u"korvi.db"_qs)).constData(), &raw),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, "DROP TABLE specimen_record", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    session->logOn(u"anna"_qs, u"pw"_qs, QStringLiteral("local:") + t->path(u"korvi.db"_qs));
    const QString zip = t->path(u"old.zip"_qs);
    // A null QTime is accepted; only the date appears in the archive checks.
    EXPECT_EQ(
        writeDarwinCoreArchive(*session, 5, zip, QDateTime(QDate(2024, 5, 26), QTime())).specimens,
        1);
    const test::ReadArchive a = test::readArchive(zip);
    ASSERT_TRUE(a.error.isEmpty()) << a.error.toStdString();
    ASSERT_EQ(a.rows.size(), 1u);
    const auto value = [&](const char* term) {
        return a.rows[0].value(int(a.header.indexOf(QLatin1String(term))));
    };
    EXPECT_EQ(value("catalogNumber"), u"O-1"_qs);
    EXPECT_EQ(value("scientificName"), u"Carabus nemoralis"_qs);
    EXPECT_EQ(value("recordedBy"), u"Åse Ørnes"_qs);
    // Country is still derived from the code through the view, even without the stored record.
    EXPECT_EQ(value("country"), u"Norway"_qs);
    EXPECT_EQ(value("basisOfRecord"), QString()) << "kept nowhere before the stored record";
    // The next commit brings the table back.
    fill(table,
         {{"catalogNumber", "institutionCode", "collectionCode", "basisOfRecord", "scientificName"},
          {"O-2", "NHMO", "ENT", "PreservedSpecimen", "Carabus nemoralis"}});
    ASSERT_TRUE(import(table));
    commit();
    EXPECT_EQ(select(u"select count(*) from KORVI_DARWIN_CORE_IMPORT.specimen_record"_qs)
                  .rows[0][0]
                  .toLongLong(),
              1);
    session->disconnect();
}
