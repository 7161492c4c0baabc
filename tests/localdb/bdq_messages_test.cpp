// The findings' messages as curators read them in the error grid and the tooltips: the term
// and its value first, what would be right after, and no BDQ vocabulary (bdqval:Empty,
// bdqval:sourceAuthority) in the text.

#include <gtest/gtest.h>

#include <QDate>

#include "localdb/bdq/Bdq.h"
#include "localdb/bdq/Borders.h"
#include "localdb/bdq/Vocabularies.h"

namespace {

using namespace korvi::bdq;

// Each row names a test by its label, builds a record from the given terms and requires a
// NOT_COMPLIANT response whose comment starts with the lead text, contains the further text and
// uses no bdqval: or bdq: vocabulary.
TEST(BdqMessages, FindingsLeadWithTheTermAndItsValue) {
    struct Case {
        const char* label;
        // Terms are keyed by their dwc: names; the NOTEMPTY rows pass an empty map so that the
        // terms they check are absent.
        QHash<QString, QString> terms;
        // Empty in every row but the terrestrial-marine one, which sets assumptionOnUnknownBiome
        // to nonmarine so that a point lying at sea is reported.
        Parameters parameters;
        const char* lead;  // the message begins with it
        const char* also;  // and names this further on
    } cases[] = {
        {"VALIDATION_BASISOFRECORD_NOTEMPTY", {}, {}, "dwc:basisOfRecord is empty", "needs"},
        {"VALIDATION_COUNTRY_NOTEMPTY", {}, {}, "dwc:country is empty", "needs"},
        {"VALIDATION_EVENTTEMPORAL_NOTEMPTY", {}, {}, "dwc:eventDate, ", "all empty"},
        {"VALIDATION_BASISOFRECORD_STANDARD",
         {{"dwc:basisOfRecord", "PRESERVED_SPECIMEN"}},
         {},
         "dwc:basisOfRecord \"PRESERVED_SPECIMEN\"",
         "PreservedSpecimen"},
        {"VALIDATION_COUNTRYCODE_STANDARD",
         {{"dwc:countryCode", "NOR"}},
         {},
         "dwc:countryCode \"NOR\"",
         "two-letter"},
        {"VALIDATION_COUNTRYCOUNTRYCODE_CONSISTENT",
         {{"dwc:country", "Sweden"}, {"dwc:countryCode", "NO"}},
         {},
         "dwc:country \"Sweden\"",
         "Norway"},
        {"VALIDATION_MAXELEVATION_INRANGE",
         {{"dwc:maximumElevationInMeters", "9000"}},
         {},
         "dwc:maximumElevationInMeters \"9000\"",
         "8850"},
        {"VALIDATION_MINELEVATION_LESSTHAN_MAXELEVATION",
         {{"dwc:minimumElevationInMeters", "200"}, {"dwc:maximumElevationInMeters", "100"}},
         {},
         "dwc:minimumElevationInMeters \"200\"",
         "dwc:maximumElevationInMeters \"100\""},
        {"VALIDATION_DECIMALLATITUDE_INRANGE",
         {{"dwc:decimalLatitude", "91"}},
         {},
         "dwc:decimalLatitude \"91\"",
         "90"},
        {"VALIDATION_COORDINATES_NOTZERO",
         {{"dwc:decimalLatitude", "0"}, {"dwc:decimalLongitude", "0.0"}},
         {},
         "dwc:decimalLatitude \"0\" and dwc:decimalLongitude \"0.0\"",
         "zero"},
        {"VALIDATION_COORDINATEUNCERTAINTY_INRANGE",
         {{"dwc:coordinateUncertaintyInMeters", "0"}},
         {},
         "dwc:coordinateUncertaintyInMeters \"0\"",
         "20037509"},
        {"VALIDATION_EVENTDATE_STANDARD",
         {{"dwc:eventDate", "08.03.1963"}},
         {},
         "dwc:eventDate \"08.03.1963\"",
         "1963-03-08"},
        {"VALIDATION_EVENTDATE_INRANGE",
         {{"dwc:eventDate", "1500"}},
         {},
         "dwc:eventDate \"1500\"",
         "1582-11-15"},
        {"VALIDATION_YEAR_INRANGE", {{"dwc:year", "1500"}}, {}, "dwc:year \"1500\"", "1582"},
        {"VALIDATION_DATEIDENTIFIED_INRANGE",
         {{"dwc:dateIdentified", "1980"}, {"dwc:eventDate", "1990-05-01"}},
         {},
         "dwc:dateIdentified \"1980\"",
         "dwc:eventDate \"1990-05-01\""},
        {"VALIDATION_DAY_INRANGE",
         {{"dwc:day", "31"}, {"dwc:month", "2"}},
         {},
         "dwc:day \"31\"",
         "month 2"},
        {"VALIDATION_DAY_INRANGE",
         {{"dwc:day", "29"}, {"dwc:month", "2"}, {"dwc:year", "1981"}},
         {},
         "dwc:day \"29\"",
         "1981"},
        {"VALIDATION_DAY_STANDARD", {{"dwc:day", "32"}}, {}, "dwc:day \"32\"", "31"},
        {"VALIDATION_STARTDAYOFYEAR_INRANGE",
         {{"dwc:startDayOfYear", "366"}, {"dwc:eventDate", "1981"}},
         {},
         "dwc:startDayOfYear \"366\"",
         "1981"},
        {"VALIDATION_EVENT_CONSISTENT",
         {{"dwc:eventDate", "1981-05-01"}, {"dwc:year", "1980"}},
         {},
         "dwc:year \"1980\" does not agree",
         "year 1981"},
        {"VALIDATION_POLYNOMIAL_CONSISTENT",
         {{"dwc:scientificName", "Carabus nemoralis"}, {"dwc:genericName", "Cychrus"}},
         {},
         "dwc:scientificName \"Carabus nemoralis\"",
         "dwc:genericName"},
        {"VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT",
         {{"dwc:decimalLatitude", "-41.05"},
          {"dwc:decimalLongitude", "-71.53"},
          {"dwc:countryCode", "CL"}},
         {},
         "dwc:decimalLatitude \"-41.05\" and dwc:decimalLongitude \"-71.53\" lie in Argentina",
         "Chile"},
        {"VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT",
         {{"dwc:decimalLatitude", "-3.65"},
          {"dwc:decimalLongitude", "-38.39"},
          {"dwc:countryCode", "XZ"}},
         {},
         "dwc:countryCode \"XZ\"",
         "Brazil"},
        {"VALIDATION_COORDINATES_TERRESTRIALMARINE",
         {{"dwc:decimalLatitude", "20.0"},
          {"dwc:decimalLongitude", "-30.0"},
          {"dwc:scientificName", "Carabus nemoralis"}},
         {{"bdqval:assumptionOnUnknownBiome", "nonmarine"}},
         "dwc:decimalLatitude \"20.0\" and dwc:decimalLongitude \"-30.0\" lie at sea",
         "Carabus nemoralis"},
    };
    // Every row shares one context; vocabularies and borders point at the shipped data, which the
    // country, basis-of-record and coordinate rows read.
    Context context;
    context.vocabularies = &Vocabularies::shipped();
    context.borders = &Borders::shipped();
    // A fixed today keeps any rule that compares dates with the current day independent of when
    // the tests run.
    context.today = QDate(2024, 6, 15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A label with no registered test stops the whole test here, before test is dereferenced.
        const TestDefinition* test = findTest(QString::fromLatin1(c.label));
        ASSERT_NE(test, nullptr);
        // MapRecord wraps the term map as the record the rule reads. The two rows for the
        // coordinates-and-country-code test differ in what leads: with CL the message names the
        // coordinates and Argentina, where they lie; with XZ it names the country code first and
        // Brazil further on.
        const Response r = test->run(MapRecord(c.terms), c.parameters, context);
        // The comment is streamed on failure so that the actual message is shown next to the
        // failed expectation.
        ASSERT_TRUE(r.isNotCompliant()) << r.comment.toStdString();
        EXPECT_TRUE(r.comment.startsWith(QString::fromUtf8(c.lead))) << r.comment.toStdString();
        EXPECT_TRUE(r.comment.contains(QString::fromUtf8(c.also))) << r.comment.toStdString();
        // Checked on every row, so a message that leaks a vocabulary term fails even when its lead
        // and further text match.
        EXPECT_FALSE(r.comment.contains(u"bdqval:") || r.comment.contains(u"bdq:"))
            << r.comment.toStdString();
    }
}

}  // namespace
