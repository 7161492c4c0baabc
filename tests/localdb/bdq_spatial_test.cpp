// The tests on the shipped country and land borders, beyond what the BDQ validation data pins
// down: the buffer around a border, the transposed coordinates of a real record, the high seas.

#include <gtest/gtest.h>

#include <QDate>
#include <thread>

#include "core/Error.h"
#include "localdb/bdq/Bdq.h"
#include "localdb/bdq/Borders.h"
#include "localdb/bdq/Vocabularies.h"

namespace {

using namespace korvi::bdq;

Response run(const char* label, QHash<QString, QString> terms, Parameters parameters = {}) {
    const TestDefinition* test = findTest(QString::fromLatin1(label));
    if (!test) throw std::runtime_error(std::string("no test ") + label);
    Context c;
    c.vocabularies = &Vocabularies::shipped();
    c.borders = &Borders::shipped();
    c.today = QDate(2024, 6, 15);
    return test->run(MapRecord(std::move(terms)), parameters, c);
}

QHash<QString, QString> at(const char* lat, const char* lon, const char* code = "") {
    return {{"dwc:decimalLatitude", lat}, {"dwc:decimalLongitude", lon}, {"dwc:countryCode", code}};
}

// The country tests' authority without the countries' waters, as the profiles of collections
// of land organisms name it.
const Parameters landOnly{
    {"bdqval:sourceAuthority", "Natural Earth 10m admin-0 countries, land only"}};

// Belem, Brazil, with its latitude's sign lost: a point in the Atlantic, 150 km off Amapa.
TEST(BdqSpatial, ALatitudeWhoseSignWasLostIsFoundAndTheTransposedCoordinatesProposed) {
    EXPECT_EQ(
        run("VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", at("-1.44", "-48.5", "BR"), landOnly)
            .result,
        "COMPLIANT");
    const Response wrong =
        run("VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", at("1.44", "-48.5", "BR"), landOnly);
    EXPECT_EQ(wrong.result, "NOT_COMPLIANT");
    EXPECT_TRUE(wrong.comment.contains("Brazil (BR)")) << wrong.comment.toStdString();

    const Response fix =
        run("AMENDMENT_COORDINATES_TRANSPOSED", at("1.44", "-48.5", "BR"), landOnly);
    EXPECT_EQ(fix.status, Status::Amended);
    EXPECT_EQ(fix.proposedValue(u"dwc:decimalLatitude"), "-1.44");
    EXPECT_EQ(fix.proposedValue(u"dwc:decimalLongitude"), "-48.5");
    // Coordinates that are right are left alone.
    EXPECT_EQ(run("AMENDMENT_COORDINATES_TRANSPOSED", at("-1.44", "-48.5", "BR"), landOnly).status,
              Status::NotAmended);
    // With the countries' waters (the BDQ default) the point lies in Brazil's: nothing to find.
    EXPECT_EQ(
        run("VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", at("1.44", "-48.5", "BR")).result,
        "COMPLIANT");
    EXPECT_EQ(run("AMENDMENT_COORDINATES_TRANSPOSED", at("1.44", "-48.5", "BR")).status,
              Status::NotAmended);
}

// A point at sea belongs to the waters of the country whose coast is nearest, within 200
// nautical miles; beyond them lie the high seas (XZ).
TEST(BdqSpatial, APointAtSeaIsInTheWatersOfTheNearestCountry) {
    struct Case {
        const char* lat;
        const char* lon;
        const char* code;
        const char* result;
    } cases[] = {
        {"4.5", "-51.0", "BR", "COMPLIANT"},               // 43 km off Amapa, Brazil
        {"4.5", "-51.0", "FR", "NOT_COMPLIANT"},           // ... not French Guiana's waters
        {"5.3", "-52.2", "FR", "COMPLIANT"},               // 41 km off French Guiana (France)
        {"5.3", "-52.2", "BR", "NOT_COMPLIANT"},           // ... not Brazil's waters
        {"24.0", "-87.0", "MX", "COMPLIANT"},              // 265 km off Yucatan, farther from Cuba
        {"24.0", "-87.0", "CU", "NOT_COMPLIANT"},          //
        {"-30.0", "-30.0", "BR", "NOT_COMPLIANT"},         // the high seas
        {"-30.0", "-30.0", "XZ", "COMPLIANT"},             //
        {"-3.65112", "-38.39639", "XZ", "NOT_COMPLIANT"},  // 10 km off Fortaleza, Brazil
        {"-41.0525925872862", "-71.5310546742521", "CL", "NOT_COMPLIANT"},  // on land: no waters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lat) + "," + c.lon + " " + c.code);
        const Response r =
            run("VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", at(c.lat, c.lon, c.code));
        EXPECT_EQ(r.result, c.result) << r.comment.toStdString();
    }
    // The amendment fills in the same country, and the waters only with the default authority.
    const Response filled = run("AMENDMENT_COUNTRYCODE_FROM_COORDINATES", at("5.3", "-52.2"));
    EXPECT_EQ(filled.status, Status::FilledIn) << filled.comment.toStdString();
    EXPECT_EQ(filled.proposedValue(u"dwc:countryCode"), "FR");
    EXPECT_EQ(run("AMENDMENT_COUNTRYCODE_FROM_COORDINATES", at("5.3", "-52.2"), landOnly).status,
              Status::NotAmended);
    // A named authority the program does not have is not answered.
    EXPECT_EQ(run("VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", at("5.3", "-52.2", "FR"),
                  {{"bdqval:sourceAuthority", "https://invalid/service"}})
                  .status,
              Status::ExternalPrerequisitesNotMet);
}

// Off the beach of Fortaleza, Brazil: 1 km and 10 km out to sea from the shipped coastline.
TEST(BdqSpatial, APointAtSeaWithinTheBufferOfItsCountryPasses) {
    const auto oneKm = at("-3.70571", "-38.45615", "BR");
    const auto tenKm = at("-3.65112", "-38.39639", "BR");
    ASSERT_TRUE(Borders::shipped().countriesAt(-3.70571, -38.45615).empty()) << "not at sea";
    EXPECT_EQ(run("VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", oneKm, landOnly).result,
              "COMPLIANT");
    EXPECT_EQ(run("VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", tenKm, landOnly).result,
              "NOT_COMPLIANT");
    // The buffer is a parameter: without it the near point is outside too, with 20 km the far
    // one is inside.
    Parameters noBuffer = landOnly, wideBuffer = landOnly;
    noBuffer.insert("bdqval:spatialBufferInMeters", "0");
    wideBuffer.insert("bdqval:spatialBufferInMeters", "20000");
    EXPECT_EQ(run("VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", oneKm, noBuffer).result,
              "NOT_COMPLIANT");
    EXPECT_EQ(run("VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT", tenKm, wideBuffer).result,
              "COMPLIANT");
    // A non-marine taxon 1 km off the coast is on land within the buffer; 10 km out it is not.
    Parameters nonMarine{{"bdqval:assumptionOnUnknownBiome", "nonmarine"}};
    auto named = [](QHash<QString, QString> terms) {
        terms.insert("dwc:scientificName", "Carabus nemoralis");
        return terms;
    };
    EXPECT_EQ(run("VALIDATION_COORDINATES_TERRESTRIALMARINE", named(oneKm), nonMarine).result,
              "COMPLIANT");
    EXPECT_EQ(run("VALIDATION_COORDINATES_TERRESTRIALMARINE", named(tenKm), nonMarine).result,
              "NOT_COMPLIANT");
    EXPECT_EQ(run("VALIDATION_COORDINATES_TERRESTRIALMARINE", named(tenKm),
                  {{"bdqval:assumptionOnUnknownBiome", "marine"}})
                  .result,
              "COMPLIANT");
}

TEST(BdqSpatial, TheCountryCodeIsFilledInFromTheCoordinatesOrLeftOpenNearACoast) {
    struct Case {
        const char* lat;
        const char* lon;
        Status status;
        const char* code;
    } cases[] = {
        {"59.91", "10.75", Status::FilledIn, "NO"},         // Oslo
        {"-1.44", "-48.5", Status::FilledIn, "BR"},         // Belem
        {"-3.70571", "-38.45615", Status::FilledIn, "BR"},  // 1 km at sea: within the buffer
        {"-3.65112", "-38.39639", Status::NotAmended, ""},  // 10 km: maybe Brazil's waters
        {"-30.0", "-30.0", Status::FilledIn, "XZ"},         // mid-Atlantic
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lat) + "," + c.lon);
        const Response r =
            run("AMENDMENT_COUNTRYCODE_FROM_COORDINATES", at(c.lat, c.lon), landOnly);
        EXPECT_EQ(r.status, c.status) << r.comment.toStdString();
        EXPECT_EQ(r.proposedValue(u"dwc:countryCode"), QString::fromLatin1(c.code));
    }
}

// The nearest country's border, found nearest first, agrees with the borders within a distance:
// none lies nearer, and the nearest lies within a metre beyond. Points at sea on many coasts
// and latitudes, the Arctic included.
TEST(BdqSpatial, TheNearestBorderIsNoFartherThanTheBordersAround) {
    const Borders& borders = Borders::shipped();
    int found = 0;
    for (double lat = -60; lat <= 80; lat += 7.3)
        for (double lon = -175; lon <= 175; lon += 11.7) {
            if (!borders.countriesAt(lat, lon).empty()) continue;
            const auto nearest = borders.nearestCountry(lat, lon, 370400);
            if (!nearest) {
                EXPECT_TRUE(borders.countriesWithin(lat, lon, 370400).empty()) << lat << "," << lon;
                continue;
            }
            ++found;
            SCOPED_TRACE(std::to_string(lat) + "," + std::to_string(lon));
            EXPECT_TRUE(borders.countriesWithin(lat, lon, nearest->meters - 1).empty());
            const auto around = borders.countriesWithin(lat, lon, nearest->meters + 1);
            EXPECT_NE(std::find(around.begin(), around.end(), nearest->code), around.end());
        }
    EXPECT_GT(found, 20);  // the grid reaches many coasts
}

// Rings that cross the antimeridian (Chukotka, Fiji) must not draw a border across the whole
// map: between the latitudes of Chukotka's coasts (65.5 to 69 N) northern Norway, Finland and
// Russia lie in their own country and on land, and the Norwegian Sea in none.
TEST(BdqSpatial, RingsAcrossTheAntimeridianStayOnTheirSideOfTheMap) {
    struct Case {
        double lat, lon;
        const char* country;  // empty: at sea
    } cases[] = {
        {67.0, 15.0, "NO"},   {66.3, 14.2, "NO"},     {67.0, 26.0, "FI"},  {66.0, 60.0, "RU"},
        {68.0, 20.0, "SE"},   {65.0, -18.0, "IS"},    {66.5, -50.0, "GL"}, {66.0, 8.0, ""},
        {65.5, 175.0, "RU"},  {66.0, -172.0, "RU"},   {71.0, 179.5, "RU"}, {71.0, -179.5, "RU"},
        {-17.8, 178.0, "FJ"}, {-16.8, -179.97, "FJ"}, {-17.0, 179.5, ""},  {-85.0, 100.0, "AQ"},
    };
    const Borders& borders = Borders::shipped();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lat) + "," + std::to_string(c.lon));
        const QString expected = QString::fromLatin1(c.country);
        EXPECT_EQ(borders.countriesAt(c.lat, c.lon),
                  expected.isEmpty() ? std::vector<QString>{} : std::vector<QString>{expected});
        EXPECT_EQ(borders.nearLand(c.lat, c.lon, 0), !expected.isEmpty());
    }
}

TEST(BdqSpatial, TheBordersAreAnsweredAlikeFromManyThreads) {
    const Borders& borders = Borders::shipped();
    const double points[][2] = {{59.91, 10.75},   {-15.79, -47.88}, {48.86, 2.35},
                                {-35.28, 149.13}, {35.68, 139.69},  {0.0, -30.0}};
    std::vector<std::vector<QString>> expected;
    for (const auto& p : points) expected.push_back(borders.countriesAt(p[0], p[1]));
    EXPECT_EQ(expected[0], std::vector<QString>{"NO"});
    EXPECT_EQ(expected[2], std::vector<QString>{"FR"});
    EXPECT_EQ(expected[3], std::vector<QString>{"AU"});
    EXPECT_TRUE(expected[5].empty());
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                for (size_t k = 0; k < std::size(points); ++k)
                    if (borders.countriesAt(points[k][0] + i * 1e-4, points[k][1]) != expected[k])
                        ++wrong;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(BdqSpatial, AMalformedBordersFileIsRefused) {
    EXPECT_THROW(Borders(QByteArray("KBORDERS")), korvi::Error);
    QByteArray truncated = QByteArray("KBORDERS\x01", 9) + QByteArray(32, '\0') + "\x02\x05";
    EXPECT_THROW(Borders{truncated}, korvi::Error);
}

}  // namespace
