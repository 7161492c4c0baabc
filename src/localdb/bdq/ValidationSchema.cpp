/*
 * Sets up and reads the tables that drive the validation of staged rows in an SQLite file: a
 * per-collection profile of tests with their parameters, and one table per shipped vocabulary.
 * createValidationSchema creates whatever is missing and fills new tables from the built-in
 * defaults and the shipped vocabularies. loadVocabularies throws for a vocabulary table that does
 * not exist, so createValidationSchema must run on a file first. loadProfile turns a collection's
 * rows into test definitions with their parameters.
 */
#include "localdb/bdq/ValidationSchema.h"

#include <QRegularExpression>
#include <QSet>

#include "core/Error.h"
#include "localdb/Sqlite.h"

namespace korvi::bdq {
namespace {

using localdb::Statement;

// Tests every collection runs: the terms a specimen record is read by, with the BDQ defaults.
const char* const kCommonTests[] = {
    "VALIDATION_BASISOFRECORD_NOTEMPTY",
    "VALIDATION_BASISOFRECORD_STANDARD",
    "VALIDATION_TAXONRANK_STANDARD",
    "VALIDATION_POLYNOMIAL_CONSISTENT",
    "VALIDATION_TYPESTATUS_STANDARD",
    "VALIDATION_OCCURRENCESTATUS_STANDARD",
    "VALIDATION_SEX_STANDARD",
    "VALIDATION_EVENTTEMPORAL_NOTEMPTY",
    "VALIDATION_EVENTDATE_STANDARD",
    "VALIDATION_EVENTDATE_INRANGE",
    "VALIDATION_EVENT_CONSISTENT",
    "VALIDATION_DATEIDENTIFIED_STANDARD",
    "VALIDATION_DATEIDENTIFIED_INRANGE",
    "VALIDATION_YEAR_INRANGE",
    "VALIDATION_MONTH_STANDARD",
    "VALIDATION_DAY_STANDARD",
    "VALIDATION_DAY_INRANGE",
    "VALIDATION_LOCATION_NOTEMPTY",
    "VALIDATION_COUNTRYCODE_STANDARD",
    "VALIDATION_COUNTRYCOUNTRYCODE_CONSISTENT",
    "VALIDATION_DECIMALLATITUDE_INRANGE",
    "VALIDATION_DECIMALLONGITUDE_INRANGE",
    "VALIDATION_COORDINATES_NOTZERO",
    "VALIDATION_COORDINATEUNCERTAINTY_INRANGE",
    "VALIDATION_GEODETICDATUM_STANDARD",
    "VALIDATION_MINELEVATION_INRANGE",
    "VALIDATION_MAXELEVATION_INRANGE",
    "VALIDATION_MINELEVATION_LESSTHAN_MAXELEVATION",
    // Coordinates against the shipped country and land borders.
    "VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT",
    "VALIDATION_COORDINATES_TERRESTRIALMARINE",
    // Amendments: their proposals become suggested values beside the findings they answer.
    "AMENDMENT_BASISOFRECORD_STANDARDIZED",
    "AMENDMENT_COUNTRYCODE_STANDARDIZED",
    "AMENDMENT_DCTYPE_STANDARDIZED",
    "AMENDMENT_DEGREEOFESTABLISHMENT_STANDARDIZED",
    "AMENDMENT_ESTABLISHMENTMEANS_STANDARDIZED",
    "AMENDMENT_GEODETICDATUM_STANDARDIZED",
    "AMENDMENT_LICENSE_STANDARDIZED",
    "AMENDMENT_OCCURRENCESTATUS_STANDARDIZED",
    "AMENDMENT_PATHWAY_STANDARDIZED",
    "AMENDMENT_SEX_STANDARDIZED",
    "AMENDMENT_TAXONRANK_STANDARDIZED",
    "AMENDMENT_TYPESTATUS_STANDARDIZED",
    "AMENDMENT_EVENTDATE_STANDARDIZED",
    "AMENDMENT_DATEIDENTIFIED_STANDARDIZED",
    "AMENDMENT_DAY_STANDARDIZED",
    "AMENDMENT_MONTH_STANDARDIZED",
    "AMENDMENT_EVENTDATE_FROM_VERBATIM",
    "AMENDMENT_EVENTDATE_FROM_YEARMONTHDAY",
    "AMENDMENT_EVENTDATE_FROM_YEARSTARTDAYOFYEARENDDAYOFYEAR",
    "AMENDMENT_EVENT_FROM_EVENTDATE",
    "AMENDMENT_GEODETICDATUM_ASSUMEDDEFAULT",
    "AMENDMENT_OCCURRENCESTATUS_ASSUMEDDEFAULT",
    "AMENDMENT_MINELEVATION-MAXELEVATION_FROM_VERBATIM",
    "AMENDMENT_MINDEPTH-MAXDEPTH_FROM_VERBATIM",
    "AMENDMENT_COORDINATES_FROM_VERBATIM",
    "AMENDMENT_COORDINATES_TRANSPOSED",
    "AMENDMENT_COUNTRYCODE_FROM_COORDINATES",
};

// Collections 2 to 7 each get every common test; collection 4 also gets the three depth tests,
// appended after its common ones.
QList<DefaultProfileTest> buildDefaultTests() {
    QList<DefaultProfileTest> out;
    for (int id = 2; id <= 7; ++id)
        for (const char* label : kCommonTests) out.append({id, label});
    // Algae are collected in water: their depths are checked too.
    for (const char* label : {"VALIDATION_MINDEPTH_INRANGE", "VALIDATION_MAXDEPTH_INRANGE",
                              "VALIDATION_MINDEPTH_LESSTHAN_MAXDEPTH"})
        out.append({4, label});
    return out;
}

// The bdqval:sourceAuthority value given below to the coordinate-against-country tests and their
// two amendments, for every collection but 4.
constexpr const char* kLandOnly = "Natural Earth 10m admin-0 countries, land only";

// Per collection: the earliest dates that make sense (the starting points of the names'
// nomenclature: 1753 for plants, fungi, algae and lichens, 1758 for animals, 1801 for mosses)
// and the highest elevation the group is found at.
const QList<DefaultProfileParameter> kDefaultParameters = {
    {2, "VALIDATION_DATEIDENTIFIED_INRANGE", "bdqval:earliestValidDate", "1753-05-01"},
    {2, "VALIDATION_MAXELEVATION_INRANGE", "bdqval:maximumValidElevationInMeters", "6500"},
    {2, "VALIDATION_MINELEVATION_INRANGE", "bdqval:maximumValidElevationInMeters", "6500"},
    {3, "VALIDATION_DATEIDENTIFIED_INRANGE", "bdqval:earliestValidDate", "1753-05-01"},
    {3, "VALIDATION_MAXELEVATION_INRANGE", "bdqval:maximumValidElevationInMeters", "6000"},
    {3, "VALIDATION_MINELEVATION_INRANGE", "bdqval:maximumValidElevationInMeters", "6000"},
    {4, "VALIDATION_DATEIDENTIFIED_INRANGE", "bdqval:earliestValidDate", "1753-05-01"},
    {4, "VALIDATION_MAXELEVATION_INRANGE", "bdqval:maximumValidElevationInMeters", "6000"},
    {4, "VALIDATION_MINELEVATION_INRANGE", "bdqval:maximumValidElevationInMeters", "6000"},
    {5, "VALIDATION_DATEIDENTIFIED_INRANGE", "bdqval:earliestValidDate", "1758-01-01"},
    {5, "VALIDATION_MAXELEVATION_INRANGE", "bdqval:maximumValidElevationInMeters", "6800"},
    {5, "VALIDATION_MINELEVATION_INRANGE", "bdqval:maximumValidElevationInMeters", "6800"},
    {6, "VALIDATION_DATEIDENTIFIED_INRANGE", "bdqval:earliestValidDate", "1753-05-01"},
    {6, "VALIDATION_MAXELEVATION_INRANGE", "bdqval:maximumValidElevationInMeters", "7400"},
    {6, "VALIDATION_MINELEVATION_INRANGE", "bdqval:maximumValidElevationInMeters", "7400"},
    {7, "VALIDATION_DATEIDENTIFIED_INRANGE", "bdqval:earliestValidDate", "1801-01-01"},
    {7, "VALIDATION_MAXELEVATION_INRANGE", "bdqval:maximumValidElevationInMeters", "6000"},
    {7, "VALIDATION_MINELEVATION_INRANGE", "bdqval:maximumValidElevationInMeters", "6000"},
    // Plants, fungi, insects, lichens and mosses live on land (or in fresh water near it);
    // algae may be marine or not, so their coordinates are not judged by biome.
    {2, "VALIDATION_COORDINATES_TERRESTRIALMARINE", "bdqval:assumptionOnUnknownBiome", "nonmarine"},
    {3, "VALIDATION_COORDINATES_TERRESTRIALMARINE", "bdqval:assumptionOnUnknownBiome", "nonmarine"},
    {5, "VALIDATION_COORDINATES_TERRESTRIALMARINE", "bdqval:assumptionOnUnknownBiome", "nonmarine"},
    {6, "VALIDATION_COORDINATES_TERRESTRIALMARINE", "bdqval:assumptionOnUnknownBiome", "nonmarine"},
    {7, "VALIDATION_COORDINATES_TERRESTRIALMARINE", "bdqval:assumptionOnUnknownBiome", "nonmarine"},
    // For the same groups a point at sea beyond the buffer of the coast is a mistake, whichever
    // country's waters it lies in, so their country tests compare with the land borders alone;
    // algae keep the BDQ default, the countries with their waters.
    {2, "VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", "bdqval:sourceAuthority", kLandOnly},
    {2, "AMENDMENT_COORDINATES_TRANSPOSED", "bdqval:sourceAuthority", kLandOnly},
    {2, "AMENDMENT_COUNTRYCODE_FROM_COORDINATES", "bdqval:sourceAuthority", kLandOnly},
    {3, "VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", "bdqval:sourceAuthority", kLandOnly},
    {3, "AMENDMENT_COORDINATES_TRANSPOSED", "bdqval:sourceAuthority", kLandOnly},
    {3, "AMENDMENT_COUNTRYCODE_FROM_COORDINATES", "bdqval:sourceAuthority", kLandOnly},
    {5, "VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", "bdqval:sourceAuthority", kLandOnly},
    {5, "AMENDMENT_COORDINATES_TRANSPOSED", "bdqval:sourceAuthority", kLandOnly},
    {5, "AMENDMENT_COUNTRYCODE_FROM_COORDINATES", "bdqval:sourceAuthority", kLandOnly},
    {6, "VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", "bdqval:sourceAuthority", kLandOnly},
    {6, "AMENDMENT_COORDINATES_TRANSPOSED", "bdqval:sourceAuthority", kLandOnly},
    {6, "AMENDMENT_COUNTRYCODE_FROM_COORDINATES", "bdqval:sourceAuthority", kLandOnly},
    {7, "VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", "bdqval:sourceAuthority", kLandOnly},
    {7, "AMENDMENT_COORDINATES_TRANSPOSED", "bdqval:sourceAuthority", kLandOnly},
    {7, "AMENDMENT_COUNTRYCODE_FROM_COORDINATES", "bdqval:sourceAuthority", kLandOnly},
};

// The name is bound as a parameter, so it needs no identifier() check; any count above zero means
// the table exists.
bool tableExists(sqlite3* db, const QString& name) {
    Statement q(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ?");
    q.bind(1, name);
    q.step();
    return q.int64(0) > 0;
}

// Vocabulary table and column names come from the program's own files; still, only plain
// identifiers are used as names in SQL.
QString identifier(const QString& name) {
    // A letter, then at most 127 letters, digits or underscores, so at most 128 characters:
    // "vocab_sex" passes, "vocab-sex" or "vocab sex" throws.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,127}$"));
    if (!re.match(name).hasMatch())
        throw Error(QStringLiteral("\"%1\" is not a plain name for a vocabulary table").arg(name));
    // The name comes back unchanged; callers may change its case afterwards, as the column names
    // are upper-cased.
    return name;
}

}  // namespace

const QList<DefaultProfileTest>& defaultProfileTests() {
    // Built once, on the first call, and shared by every later caller.
    static const QList<DefaultProfileTest> tests = buildDefaultTests();
    return tests;
}

const QList<DefaultProfileParameter>& defaultProfileParameters() {
    return kDefaultParameters;
}

void createValidationSchema(sqlite3* db) {
    // Only bdq_profile_test is probed: when it is missing, both profile tables are created and
    // seeded together, and a file that already has it keeps its own profile, whatever the defaults
    // are now.
    if (!tableExists(db, QStringLiteral("bdq_profile_test"))) {
        // The primary keys allow one row per collection and test, and one per collection, test and
        // parameter name, so a repeated pair in the defaults would break these inserts.
        localdb::exec(db,
                      "CREATE TABLE bdq_profile_test(COLLECTION_ID INTEGER NOT NULL, LABEL TEXT "
                      "NOT NULL, PRIMARY KEY(COLLECTION_ID, LABEL));"
                      "CREATE TABLE bdq_profile_parameter(COLLECTION_ID INTEGER NOT NULL, LABEL "
                      "TEXT NOT NULL, NAME TEXT NOT NULL, VALUE TEXT NOT NULL, "
                      "PRIMARY KEY(COLLECTION_ID, LABEL, NAME));");
        // One prepared insert serves every default row; each row rebinds both places before it
        // runs.
        Statement t(db, "INSERT INTO bdq_profile_test VALUES(?, ?)");
        for (const auto& e : defaultProfileTests())
            t.bind(1, qint64(e.collectionId)).bind(2, QString::fromLatin1(e.label)).run();
        Statement p(db, "INSERT INTO bdq_profile_parameter VALUES(?, ?, ?, ?)");
        for (const auto& e : defaultProfileParameters())
            p.bind(1, qint64(e.collectionId))
                .bind(2, QString::fromLatin1(e.label))
                .bind(3, QString::fromLatin1(e.name))
                .bind(4, QString::fromLatin1(e.value))
                .run();
    }
    // Each shipped vocabulary is created only when its table is absent; a table already in the
    // file keeps its rows and is not refreshed from the shipped one.
    for (const Vocabularies::Table& table : Vocabularies::shipped().tables()) {
        const QString name = identifier(QStringLiteral("vocab_") + table.name);
        if (tableExists(db, name)) continue;
        QStringList columns, marks;
        for (const QString& c : table.columns) {
            // Every column is TEXT and is named by the shipped column name in upper case, in the
            // shipped order, which SELECT * in loadVocabularies relies on.
            columns << identifier(c).toUpper() + QStringLiteral(" TEXT");
            marks << QStringLiteral("?");
        }
        // The UTF-8 bytes are a temporary that lives until the end of this statement, so the
        // pointer passed to exec stays valid for the call.
        localdb::exec(db, QStringLiteral("CREATE TABLE %1(%2)")
                              .arg(name, columns.join(u','))
                              .toUtf8()
                              .constData());
        Statement ins(db, QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(name, marks.join(u',')));
        for (const QStringList& row : table.rows) {
            // QList::value gives an empty QString where a shipped row has fewer values than the
            // table has columns.
            for (int i = 0; i < table.columns.size(); ++i) ins.bind(i + 1, row.value(i));
            ins.run();
        }
    }
}

QList<ProfileEntry> loadProfile(sqlite3* db, int collectionId) {
    // Parameters are keyed by the trimmed test label, and within a test by the trimmed parameter
    // name; values are kept as stored.
    QHash<QString, Parameters> parameters;
    {
        // The inner block ends this statement before the next one is prepared.
        Statement q(db,
                    "SELECT LABEL, NAME, VALUE FROM bdq_profile_parameter WHERE COLLECTION_ID = ?");
        q.bind(1, qint64(collectionId));
        while (q.step()) parameters[q.text(0).trimmed()].insert(q.text(1).trimmed(), q.text(2));
    }
    QSet<const TestDefinition*> chosen;
    Statement q(db, "SELECT LABEL FROM bdq_profile_test WHERE COLLECTION_ID = ?");
    q.bind(1, qint64(collectionId));
    while (q.step()) {
        const QString label = q.text(0);
        const TestDefinition* test = findTest(label);
        // A label that no test definition answers to stops the load with an error naming the
        // collection and the label, so no profile is run in part.
        if (!test)
            throw Error(QStringLiteral("The validation profile of collection %1 names the "
                                       "unknown test \"%2\"")
                            .arg(collectionId)
                            .arg(label));
        chosen.insert(test);
    }
    // Entries come out in the order of allTests(), not in the order of the profile rows, and each
    // chosen test appears once.
    QList<ProfileEntry> out;
    for (const TestDefinition& t : allTests()) {
        if (!chosen.contains(&t)) continue;
        ProfileEntry e{&t, parameters.value(t.label)};
        // The parameters stored under each of the test's aliases are inserted after those stored
        // under its label, alias by alias in the order of t.aliases.
        for (const QString& alias : t.aliases) {
            const Parameters byAlias = parameters.value(alias);
            for (auto it = byAlias.cbegin(); it != byAlias.cend(); ++it)
                e.parameters.insert(it.key(), it.value());
        }
        out.append(e);
    }
    return out;
}

Vocabularies loadVocabularies(sqlite3* db) {
    QList<Vocabularies::Table> tables;
    // Names and columns come from the shipped vocabularies; only the rows come from the file, so
    // edited rows are read but an extra column in the file is not.
    for (const Vocabularies::Table& shipped : Vocabularies::shipped().tables()) {
        Vocabularies::Table t;
        t.name = shipped.name;
        t.columns = shipped.columns;
        const QString name = identifier(QStringLiteral("vocab_") + shipped.name);
        if (!tableExists(db, name))
            throw Error(QStringLiteral("The table %1 is missing").arg(name));
        Statement q(db, QStringLiteral("SELECT * FROM %1").arg(name));
        while (q.step()) {
            QStringList row;
            // Only the first t.columns.size() columns of each row are read, as text.
            for (int i = 0; i < t.columns.size(); ++i) row << q.text(i);
            t.rows.append(row);
        }
        tables.append(t);
    }
    return Vocabularies(tables);
}

}  // namespace korvi::bdq
