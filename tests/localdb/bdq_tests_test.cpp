// Behaviour of single BDQ tests that the validation data does not pin down: parameters,
// defaults that follow the current day, source authorities and the shipped vocabularies.

#include <gtest/gtest.h>

#include "core/Error.h"
#include "localdb/bdq/Bdq.h"
#include "localdb/bdq/Csv.h"
#include "localdb/bdq/TextIndex.h"
#include "localdb/bdq/Vocabularies.h"

namespace {

using namespace korvi::bdq;

// Builds the context every test run gets: the shipped vocabularies and a fixed "today". Defaults
// that follow the current day are therefore worked out from this date and not from the clock, so
// the expected results do not change from one day to the next.
Context contextOn(QDate today) {
    Context c;
    c.vocabularies = &Vocabularies::shipped();
    c.today = today;
    return c;
}

// Looks up a test by its label and runs it on a record made only of the given terms. An empty
// parameter set leaves the test's own defaults in force. "today" falls back to 2024-06-15, the day
// the date cases below are built around.
Response run(const char* label, QHash<QString, QString> terms, Parameters parameters = {},
             QDate today = QDate(2024, 6, 15)) {
    const TestDefinition* test = findTest(QString::fromLatin1(label));
    // A misspelt or missing label stops the test with the label named, instead of calling through
    // a null pointer.
    if (!test) throw std::runtime_error(std::string("no test ") + label);
    return test->run(MapRecord(std::move(terms)), parameters, contextOn(today));
}

// With today at 2024-06-15, "{current year}" and "{current day}" resolve to 2024-12-31 and
// 2024-06-15. Each check therefore pairs the last date still in range with the first date past it.
TEST(BdqTests, LatestValidDateDefaultsFollowTheCurrentDay) {
    const QDate today(2024, 6, 15);
    // eventDate: the default "{current year}" reaches to the end of that year.
    EXPECT_EQ(
        run("VALIDATION_EVENTDATE_INRANGE", {{"dwc:eventDate", "2024-12-31"}}, {}, today).result,
        "COMPLIANT");
    // The first day of the next year falls past the end of 2024.
    EXPECT_EQ(
        run("VALIDATION_EVENTDATE_INRANGE", {{"dwc:eventDate", "2025-01-01"}}, {}, today).result,
        "NOT_COMPLIANT");
    // dateIdentified: the default "{current day}" ends today.
    EXPECT_EQ(
        run("VALIDATION_DATEIDENTIFIED_INRANGE", {{"dwc:dateIdentified", "2024-06-15"}}, {}, today)
            .result,
        "COMPLIANT");
    // The day after today already counts as out of range for dateIdentified.
    EXPECT_EQ(
        run("VALIDATION_DATEIDENTIFIED_INRANGE", {{"dwc:dateIdentified", "2024-06-16"}}, {}, today)
            .result,
        "NOT_COMPLIANT");
    // The year check uses the same current-year bound: 2025 lies beyond 2024.
    EXPECT_EQ(run("VALIDATION_YEAR_INRANGE", {{"dwc:year", "2025"}}, {}, today).result,
              "NOT_COMPLIANT");
}

// Each case runs twice on the same terms, first without parameters and then with them. The two
// results differ, which shows that the given parameter, and not the default, set the bound. For
// example, an eventDate of 1700-05-01 passes the default earliest date but fails once
// earliestValidDate is 1800-01-01.
TEST(BdqTests, GivenParametersReplaceTheDefaults) {
    struct Case {
        const char* label;
        QHash<QString, QString> terms;
        Parameters parameters;
        const char* withDefaults;
        const char* withParameters;
    };
    // The last case turns the other way. A dateIdentified of 1960 lies before the event date
    // 1963-03-08, so it fails by default. With includeEventDate set to false the event date no
    // longer bounds it, and it passes.
    const Case cases[] = {
        {"VALIDATION_EVENTDATE_INRANGE",
         {{"dwc:eventDate", "1700-05-01"}},
         {{"bdqval:earliestValidDate", "1800-01-01"}},
         "COMPLIANT",
         "NOT_COMPLIANT"},
        {"VALIDATION_YEAR_INRANGE",
         {{"dwc:year", "1700"}},
         {{"bdqval:earliestValidDate", "1800"}},
         "COMPLIANT",
         "NOT_COMPLIANT"},
        {"VALIDATION_MAXELEVATION_INRANGE",
         {{"dwc:maximumElevationInMeters", "2500"}},
         {{"bdqval:maximumValidElevationInMeters", "2469"}},
         "COMPLIANT",
         "NOT_COMPLIANT"},
        {"VALIDATION_MINDEPTH_INRANGE",
         {{"dwc:minimumDepthInMeters", "600"}},
         {{"bdqval:maximumValidDepthInMeters", "500"}},
         "COMPLIANT",
         "NOT_COMPLIANT"},
        {"VALIDATION_DATEIDENTIFIED_INRANGE",
         {{"dwc:dateIdentified", "1960"}, {"dwc:eventDate", "1963-03-08"}},
         {{"bdqval:includeEventDate", "false"}},
         "NOT_COMPLIANT",
         "COMPLIANT"},
    };
    // SCOPED_TRACE adds the label to every failure inside the loop, so a failing case can be told
    // from the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(run(c.label, c.terms).result, c.withDefaults);
        EXPECT_EQ(run(c.label, c.terms, c.parameters).result, c.withParameters);
    }
}

// A source authority the test does not know makes the test unable to run. It does not fail the
// value.
TEST(BdqTests, AnUnknownSourceAuthorityIsNotAvailable) {
    const Response r =
        run("VALIDATION_BASISOFRECORD_STANDARD", {{"dwc:basisOfRecord", "PreservedSpecimen"}},
            {{"bdqval:sourceAuthority", "https://example.invalid/vocabulary"}});
    // The outcome is ExternalPrerequisitesNotMet with no result at all, not NOT_COMPLIANT.
    EXPECT_EQ(r.status, Status::ExternalPrerequisitesNotMet);
    // An empty result is what marks "could not be judged" here.
    EXPECT_TRUE(r.result.isEmpty());
    // Naming the default authority is the same as not naming one.
    EXPECT_EQ(run("VALIDATION_BASISOFRECORD_STANDARD", {{"dwc:basisOfRecord", "PreservedSpecimen"}},
                  {{"bdqval:sourceAuthority", "Darwin Core basisOfRecord"}})
                  .result,
              "COMPLIANT");
}

// A NOT_COMPLIANT comment must quote the value as given and show the form that is expected. The
// check looks for both "08.03.1963" and its standard spelling.
TEST(BdqTests, NotCompliantCommentsNameTheValueAndWhatIsExpected) {
    const Response r = run("VALIDATION_EVENTDATE_STANDARD", {{"dwc:eventDate", "08.03.1963"}});
    EXPECT_TRUE(r.isNotCompliant());
    EXPECT_TRUE(r.comment.contains("08.03.1963"));
    EXPECT_TRUE(r.comment.contains("1963-03-08"));
    // Sweden with the code NO disagree, and the comment must name the country that the code stands
    // for.
    const Response c = run("VALIDATION_COUNTRYCOUNTRYCODE_CONSISTENT",
                           {{"dwc:country", "Sweden"}, {"dwc:countryCode", "NO"}});
    EXPECT_TRUE(c.isNotCompliant());
    // Streaming the comment prints it when the check fails.
    EXPECT_TRUE(c.comment.contains("Norway")) << c.comment.toStdString();
}

// Name matching ignores case, accents, and leading, trailing and repeated blanks, and it accepts a
// longer official form. A name in another language ("Norge") does not match. isCountryCode, by
// contrast, takes only two upper-case letters. XZ and QM pass but QL does not, so the check is
// more than a test of form.
TEST(BdqTests, CountryNamesMatchWithoutCaseOrAccents) {
    const Vocabularies& v = Vocabularies::shipped();
    EXPECT_TRUE(v.countryMatchesCode(u"México", u"MX"));
    EXPECT_TRUE(v.countryMatchesCode(u"  united   STATES ", u"US"));
    EXPECT_TRUE(v.countryMatchesCode(u"Kingdom of Norway", u"NO"));
    EXPECT_FALSE(v.countryMatchesCode(u"Norway", u"SE"));
    EXPECT_FALSE(v.countryMatchesCode(u"Norge", u"NO"));
    EXPECT_TRUE(v.isCountryCode(u"NO"));
    EXPECT_TRUE(v.isCountryCode(u"XZ"));
    EXPECT_FALSE(v.isCountryCode(u"no"));
    EXPECT_FALSE(v.isCountryCode(u"NOR"));
    EXPECT_TRUE(v.isCountryCode(u"QM"));  // user-assigned
    EXPECT_FALSE(v.isCountryCode(u"QL"));
}

// Every shipped table must load with a header and at least one row. Every row must have as many
// fields as the header has columns.
TEST(BdqTests, EveryShippedVocabularyLoadsWithItsHeader) {
    const Vocabularies& v = Vocabularies::shipped();
    QStringList names;
    for (const auto& t : v.tables()) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_FALSE(t.rows.isEmpty());
        EXPECT_FALSE(t.columns.isEmpty());
        // A row whose width differs from the header would mean a field was lost or split while the
        // file was read.
        for (const QStringList& row : t.rows) EXPECT_EQ(row.size(), t.columns.size());
        names << t.name;
    }
    // Looks for tables by name, so these checks find a table whatever order tables() lists them
    // in.
    EXPECT_TRUE(names.contains("countries"));
    EXPECT_TRUE(names.contains("epsg_geodetic"));
    EXPECT_TRUE(v.contains(Vocabulary::GeodeticDatum, u"EPSG:4326"));
    EXPECT_TRUE(v.contains(Vocabulary::TypeStatus, u"Holotype"));
    // BasisOfRecord membership is exact: the lower-case spelling of a known value is not a member.
    EXPECT_FALSE(v.contains(Vocabulary::BasisOfRecord, u"preservedspecimen"));
}

// Membership is exact, or without regard to case (letters beyond ASCII included) where the
// vocabulary says so; the look-up table holds when it grows.
TEST(BdqTests, VocabularyLookUpsMatchExactlyOrWithoutCase) {
    // Builds vocabularies from tables held in memory. Each entry is a name, the header columns and
    // the rows. Both tables hold "Økotype", so any difference in how that value is found comes
    // from the table's case rule alone.
    const Vocabularies v({{QStringLiteral("basis_of_record"),
                           {QStringLiteral("term")},
                           {{QStringLiteral("PreservedSpecimen")}, {QStringLiteral("Økotype")}}},
                          {QStringLiteral("sex"),
                           {QStringLiteral("term")},
                           {{QStringLiteral("Female")}, {QStringLiteral("Økotype")}}}});
    struct Case {
        Vocabulary vocabulary;
        const char16_t* value;
        bool known;
    };
    // basis_of_record matches exactly: a changed case or a trailing blank is unknown. sex matches
    // in any case, for Ø/ø as well. An empty value is never a member. TypeStatus has no table
    // here, so every value is unknown.
    const Case cases[] = {
        {Vocabulary::BasisOfRecord, u"PreservedSpecimen", true},
        {Vocabulary::BasisOfRecord, u"preservedspecimen", false},
        {Vocabulary::BasisOfRecord, u"PreservedSpecimen ", false},
        {Vocabulary::BasisOfRecord, u"Økotype", true},
        {Vocabulary::BasisOfRecord, u"økotype", false},
        {Vocabulary::Sex, u"female", true},
        {Vocabulary::Sex, u"FEMALE", true},
        {Vocabulary::Sex, u"ØKOTYPE", true},
        {Vocabulary::Sex, u"økotype", true},
        {Vocabulary::Sex, u"Male", false},
        {Vocabulary::Sex, u"", false},
        {Vocabulary::TypeStatus, u"holotype", false},  // a vocabulary without a file
    };
    // Prints the value on failure, because the vocabulary alone would not say which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(v.contains(c.vocabulary, QStringView(c.value)), c.known)
            << QString::fromUtf16(c.value).toStdString();

    // A TextIndex assigns each new text the next free number, starting at 0. Adding a text again
    // returns the number it already has. Adding 1000 texts also makes the table grow past its
    // starting size.
    TextIndex index;
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(index.add(QString::number(i * 7)), i);
    // "14" is 2 × 7, first added at i = 2, so it gets 2 back and no new entry.
    EXPECT_EQ(index.add(QStringLiteral("14")), 2);
    // ASSERT stops at the first lost entry rather than reporting up to a thousand of them.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(index.indexOf(QString::number(i * 7)), i);
    // Texts never added, the empty text among them, give -1.
    EXPECT_EQ(index.indexOf(u"15"), -1);
    EXPECT_EQ(index.indexOf(u""), -1);
    // Still 1000, so the repeated "14" did not add an entry.
    EXPECT_EQ(index.size(), 1000);
}

// The value is split at "|", and only the first word of each part is looked up. A single unknown
// word, here in the second part, makes the whole value NOT_COMPLIANT.
TEST(BdqTests, TypeStatusJudgesTheFirstWordOfEachPart) {
    EXPECT_EQ(run("VALIDATION_TYPESTATUS_STANDARD",
                  {{"dwc:typeStatus", "holotype of Abies alba | isotype of Abies alba"}})
                  .result,
              "COMPLIANT");
    EXPECT_EQ(run("VALIDATION_TYPESTATUS_STANDARD",
                  {{"dwc:typeStatus", "holotype of Abies alba | cleptotype"}})
                  .result,
              "NOT_COMPLIANT");
}

// An alias resolves to the same TestDefinition object as its main label, so the pointers compare
// equal. An unknown label gives nullptr.
TEST(BdqTests, LabelsAndTheirAliasesFindTheSameTest) {
    EXPECT_EQ(findTest(u"VALIDATION_COORDINATES_ZERO"),
              findTest(u"VALIDATION_COORDINATES_NOTZERO"));
    EXPECT_EQ(findTest(u"VALIDATION_EVENTDATE_CONSISTENT"),
              findTest(u"VALIDATION_EVENT_CONSISTENT"));
    EXPECT_NE(findTest(u"VALIDATION_EVENT_CONSISTENT"), nullptr);
    EXPECT_EQ(findTest(u"VALIDATION_NO_SUCH_TEST"), nullptr);
}

// Covers quoted fields holding commas, doubled quotes inside quotes, CR LF and bare LF line ends,
// and a line break inside quotes. Empty fields at the end of a line are kept. A final line end
// adds no empty row, so there are two rows.
TEST(BdqCsv, QuotedFieldsLineEndsAndErrors) {
    const auto rows = parseCsv(u"a,\"b,c\",\"say \"\"hi\"\"\"\r\n\"x\ny\",,\n");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringList({"a", "b,c", "say \"hi\""}));
    EXPECT_EQ(rows[1], QStringList({"x\ny", "", ""}));
    // A quote still open at the end of the text throws korvi::Error; it does not give a partial
    // row.
    EXPECT_THROW(parseCsv(u"a,\"open"), korvi::Error);
    // csvField quotes a field only when needed. A comma forces quotes; plain text is left as it
    // is.
    EXPECT_EQ(csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(csvField("plain"), "plain");
}

}  // namespace

namespace {

// Values met in collection data that the validation data does not cover.
TEST(BdqAmendments, NonStandardValuesGetTheOneStandardValueTheyStandFor) {
    // Each case gives one value for one term and the single value the amendment should propose. An
    // empty proposal means the test must leave the value alone.
    struct Case {
        const char* label;
        const char* term;
        const char* value;
        const char* proposed;  // empty: NOT_AMENDED
    } cases[] = {
        // GBIF's interpreted vocabulary in capitals.
        {"AMENDMENT_BASISOFRECORD_STANDARDIZED", "dwc:basisOfRecord", "PRESERVED_SPECIMEN",
         "PreservedSpecimen"},
        {"AMENDMENT_BASISOFRECORD_STANDARDIZED", "dwc:basisOfRecord", "MATERIAL_SAMPLE",
         "MaterialSample"},
        {"AMENDMENT_OCCURRENCESTATUS_STANDARDIZED", "dwc:occurrenceStatus", "PRESENT", "present"},
        {"AMENDMENT_COUNTRYCODE_STANDARDIZED", "dwc:countryCode", "BRA", "BR"},
        {"AMENDMENT_COUNTRYCODE_STANDARDIZED", "dwc:countryCode", "no", "NO"},
        {"AMENDMENT_COUNTRYCODE_STANDARDIZED", "dwc:countryCode", "Sverige", ""},
        {"AMENDMENT_TAXONRANK_STANDARDIZED", "dwc:taxonRank", "art", "species"},
        {"AMENDMENT_TAXONRANK_STANDARDIZED", "dwc:taxonRank", "SPECIES", ""},  // any case
        {"AMENDMENT_GEODETICDATUM_STANDARDIZED", "dwc:geodeticDatum", "WGS 84", "EPSG:4326"},
        {"AMENDMENT_SEX_STANDARDIZED", "dwc:sex", "MALE", ""},  // case does not matter for sex
        {"AMENDMENT_SEX_STANDARDIZED", "dwc:sex", "m", "Male"},
        {"AMENDMENT_MONTH_STANDARDIZED", "dwc:month", "okt", "10"},
        {"AMENDMENT_MONTH_STANDARDIZED", "dwc:month", "Mar", "3"},
        {"AMENDMENT_DAY_STANDARDIZED", "dwc:day", "1st", "1"},
        {"AMENDMENT_EVENTDATE_STANDARDIZED", "dwc:eventDate", "5. juni 1932", "1932-06-05"},
        {"AMENDMENT_EVENTDATE_STANDARDIZED", "dwc:eventDate", "12.03.1932", ""},  // d.m or m.d
        {"AMENDMENT_EVENTDATE_STANDARDIZED", "dwc:eventDate", "31.02.1932", ""},  // no such day
        {"AMENDMENT_EVENTDATE_STANDARDIZED", "dwc:eventDate", "1.-15.VII.1932",
         "1932-07-01/1932-07-15"},
        {"AMENDMENT_LICENSE_STANDARDIZED", "dcterms:license", "CC BY 4.0",
         "https://creativecommons.org/licenses/by/4.0/legalcode"},
    };
    // The trace holds both label and value, because several cases share a label.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.value);
        const Response r =
            run(c.label, {{QString::fromLatin1(c.term), QString::fromUtf8(c.value)}});
        const QString proposed = QString::fromUtf8(c.proposed);
        // The expected status follows from the proposal. No proposal expects NotAmended, anything
        // else expects Amended, and the comment is printed on a mismatch.
        EXPECT_EQ(r.status, proposed.isEmpty() ? Status::NotAmended : Status::Amended)
            << r.comment.toStdString();
        // When nothing is proposed, the proposed value read for the term must be empty.
        EXPECT_EQ(r.proposedValue(QString::fromLatin1(c.term)), proposed);
    }
}

// 59°55'12"N gives 59 + 55/60 + 12/3600 = 59.92, and 10°45'E gives 10 + 45/60 = 10.75. Both axes
// are read, so the status is FilledIn.
TEST(BdqAmendments, CoordinatesFromVerbatimNeedBothAxesWithoutDoubt) {
    const Response dms = run("AMENDMENT_COORDINATES_FROM_VERBATIM",
                             {{"dwc:verbatimCoordinates", "59°55'12\"N 10°45'E"}});
    EXPECT_EQ(dms.status, Status::FilledIn);
    EXPECT_EQ(dms.proposedValue(u"dwc:decimalLatitude"), "59.92");
    EXPECT_EQ(dms.proposedValue(u"dwc:decimalLongitude"), "10.75");
    // Two latitudes, minutes of 60 and a zone's UTM are not coordinates in degrees.
    for (const char* text : {"59N 60N", "59 60' N 10 E", "32V 597000 6643000"})
        EXPECT_EQ(
            run("AMENDMENT_COORDINATES_FROM_VERBATIM", {{"dwc:verbatimCoordinates", text}}).status,
            Status::NotAmended)
            << text;
}

// Three outcomes are kept apart here. Text with no digit cannot hold a year, so the test cannot
// run at all. Text that holds digits but not one clear date is NotAmended. A clear date is
// FilledIn.
TEST(BdqAmendments, EventDateFromVerbatimTellsNoDateFromAnUnreadableDate) {
    struct Case {
        const char* verbatim;
        Status status;
        const char* proposed;
    } cases[] = {
        // Nothing date-like: no digit, so no year can be read from it.
        {"X", Status::InternalPrerequisitesNotMet, ""},
        {"unknown", Status::InternalPrerequisitesNotMet, ""},
        {"Oct.", Status::InternalPrerequisitesNotMet, ""},
        // Date-like but not one date.
        {"0377", Status::NotAmended, ""},
        {"03/04/2020", Status::NotAmended, ""},
        {"Oct. 87", Status::NotAmended, ""},
        {"X.1932", Status::FilledIn, "1932-10"},
    };
    // Besides the status, the proposed eventDate must be empty in every case but the one that
    // fills it in. "X.1932" is read as month and year, giving "1932-10".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verbatim);
        const Response r = run("AMENDMENT_EVENTDATE_FROM_VERBATIM",
                               {{"dwc:verbatimEventDate", QString::fromUtf8(c.verbatim)}});
        EXPECT_EQ(r.status, c.status) << r.comment.toStdString();
        EXPECT_EQ(r.proposedValue(u"dwc:eventDate"), QString::fromUtf8(c.proposed));
    }
}

}  // namespace
