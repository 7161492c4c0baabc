// The cost of the validations on the shipped borders alone: loading the borders, then
// VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT and VALIDATION_COORDINATES_TERRESTRIALMARINE on
// rows whose coordinates lie in 65 countries (as bench_import_whole makes them), in CPU seconds
// of the calling thread; then the country test on points at sea beyond the buffer of the coast,
// which (with the BDQ default authority) searches for the nearest country's waters.
//
// Usage: bench_bdq_spatial [rows]
#include <QCoreApplication>
#include <QDate>
#include <cstdio>

#include "BenchSupport.h"
#include "localdb/bdq/Bdq.h"
#include "localdb/bdq/Borders.h"
#include "localdb/bdq/Vocabularies.h"

namespace {

// A place the rows are spread around: `code` is the countryCode the rows carry, which the country
// test compares with the country it finds at the coordinates, and `lat` and `lon` are in degrees.
struct Place {
    const char* code;
    double lat;
    double lon;
};
// The points of bench_import_whole.
const Place kPlaces[] = {
    {"NO", 61.5, 9.0},    {"SE", 62.0, 15.0},   {"FI", 63.0, 26.0},   {"DK", 56.0, 9.2},
    {"DE", 51.0, 10.0},   {"FR", 46.5, 2.5},    {"ES", 40.0, -3.7},   {"PT", 39.7, -8.0},
    {"IT", 43.0, 12.5},   {"PL", 52.0, 19.5},   {"CZ", 49.8, 15.5},   {"AT", 47.4, 14.5},
    {"CH", 46.8, 8.2},    {"HU", 47.0, 19.5},   {"RO", 46.0, 25.0},   {"BG", 42.7, 25.3},
    {"GR", 39.5, 22.0},   {"UA", 49.0, 31.5},   {"BY", 53.5, 28.0},   {"LT", 55.3, 24.0},
    {"LV", 56.9, 25.5},   {"EE", 58.7, 25.5},   {"IS", 64.9, -18.5},  {"IE", 53.2, -8.0},
    {"GB", 52.5, -1.5},   {"RU", 58.0, 45.0},   {"KZ", 48.0, 67.0},   {"MN", 46.8, 103.0},
    {"CN", 34.0, 104.0},  {"IN", 22.0, 79.0},   {"PK", 30.0, 71.5},   {"SA", 24.0, 45.0},
    {"EG", 26.5, 30.0},   {"LY", 27.0, 17.0},   {"DZ", 28.0, 2.5},    {"MA", 32.0, -6.0},
    {"NE", 17.0, 9.0},    {"ML", 17.0, -2.0},   {"TD", 15.0, 19.0},   {"SD", 15.5, 30.0},
    {"ET", 9.0, 39.5},    {"KE", 0.5, 37.5},    {"AO", -12.5, 17.5},  {"ZM", -14.0, 27.5},
    {"NA", -22.0, 17.0},  {"ZA", -30.0, 24.0},  {"MG", -19.5, 46.5},  {"NG", 9.0, 8.0},
    {"BR", -10.0, -52.0}, {"AR", -34.0, -64.0}, {"CL", -30.0, -70.8}, {"PE", -9.0, -75.0},
    {"CO", 4.0, -73.0},   {"PY", -23.0, -58.0}, {"EC", -1.5, -78.5},  {"MX", 23.5, -102.5},
    {"US", 39.0, -98.0},  {"CA", 55.0, -105.0}, {"AU", -25.0, 134.0}, {"NZ", -43.5, 171.0},
    {"JP", 36.2, 138.5},  {"TH", 15.5, 101.0},  {"MM", 21.0, 96.0},   {"ID", 0.5, 114.0},
    {"PG", -6.0, 144.0},
};

// Points at sea, 20 to 300 km off a coast, and the country whose waters hold them.
const Place kSeaPlaces[] = {
    {"MX", 24.0, -87.0}, {"BR", 4.5, -51.0},   {"FR", 5.3, -52.2},  {"NO", 66.0, 8.0},
    {"GB", 55.0, 1.0},   {"AU", -30.0, 155.0}, {"JP", 36.0, 142.5}, {"US", 36.0, -74.0},
};

}  // namespace

// Times four things apart, each in CPU seconds of the main thread: the borders' load, the country
// test over all rows, the land-or-sea test over the same rows, and the country test over a tenth
// as many rows at sea.
int main(int argc, char** argv) {
    using namespace korvi::bdq;
    namespace bench = korvi::bench;
    QCoreApplication app(argc, argv);
    // std::atoi gives 0 for a text that is not a number. Then both record loops are skipped, there
    // are no sea rows, and only the load is timed.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    // The borders' load is the thread CPU spent inside this call to Borders::shipped(), the first
    // one the program makes.
    double t = bench::threadCpuSeconds();
    const Borders& borders = Borders::shipped();
    const double load = bench::threadCpuSeconds() - t;
    // One context for every run: the shipped vocabularies and borders, and today's date, which
    // both parameter sets are also built with.
    Context c;
    c.vocabularies = &Vocabularies::shipped();
    c.borders = &borders;
    c.today = QDate::currentDate();
    const TestDefinition* country = findTest(u"VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT");
    const TestDefinition* land = findTest(u"VALIDATION_COORDINATES_TERRESTRIALMARINE");
    // The country test takes its parameters' defaults, because no values are given. The land test
    // sets the biome assumption to nonmarine.
    const ParameterValues countryParameters(country->parameters, {}, c.today);
    const ParameterValues landParameters(
        land->parameters, {{QStringLiteral("bdqval:assumptionOnUnknownBiome"), "nonmarine"}},
        c.today);
    // Row r takes place r % 65, so row 1 is SE and row 65 is NO. The offsets (r*37)%101-50 and
    // (r*53)%101-50 range over -50..50 and are divided by 1000, so they stay within 0.05 degrees.
    // For row 1: lat 62.0 - 0.013 = 61.98700 and lon 15.0 + 0.003 = 15.00300, written with '.' as
    // QString::number always writes it.
    std::vector<MapRecord> records;
    for (int r = 1; r <= rows; ++r) {
        const Place& p = kPlaces[std::size_t(r) % std::size(kPlaces)];
        records.emplace_back(QHash<QString, QString>{
            {"dwc:decimalLatitude",
             QString::number(p.lat + ((r * 37) % 101 - 50) / 1000.0, 'f', 5)},
            {"dwc:decimalLongitude",
             QString::number(p.lon + ((r * 53) % 101 - 50) / 1000.0, 'f', 5)},
            {"dwc:countryCode", QString::fromLatin1(p.code)},
            {"dwc:scientificName", "Carabus nemoralis"}});
    }
    // A single counter adds up the non-compliant results of both tests, so it can reach twice the
    // row count.
    int notCompliant = 0;
    t = bench::threadCpuSeconds();
    // Records are built before the clock starts, so the timed loop holds only the test runs.
    for (const MapRecord& r : records)
        notCompliant += country->run(r, countryParameters, c).isNotCompliant() ? 1 : 0;
    const double countryCpu = bench::threadCpuSeconds() - t;
    t = bench::threadCpuSeconds();
    for (const MapRecord& r : records)
        notCompliant += land->run(r, landParameters, c).isNotCompliant() ? 1 : 0;
    const double landCpu = bench::threadCpuSeconds() - t;
    // At sea: a tenth as many rows, spread over 0.2 degrees around each point.
    std::vector<MapRecord> sea;
    // Dividing the same offsets by 500 spreads the points up to 0.1 degrees from each sea point.
    // Row 1 takes place 1, BR, and lands at 4.47400, -50.99400. These rows carry no
    // scientificName.
    for (int r = 1; r <= rows / 10; ++r) {
        const Place& p = kSeaPlaces[std::size_t(r) % std::size(kSeaPlaces)];
        sea.emplace_back(QHash<QString, QString>{
            {"dwc:decimalLatitude", QString::number(p.lat + ((r * 37) % 101 - 50) / 500.0, 'f', 5)},
            {"dwc:decimalLongitude",
             QString::number(p.lon + ((r * 53) % 101 - 50) / 500.0, 'f', 5)},
            {"dwc:countryCode", QString::fromLatin1(p.code)}});
    }
    // Kept apart from notCompliant, so the sea results don't mix with those on land.
    int seaNotCompliant = 0;
    t = bench::threadCpuSeconds();
    for (const MapRecord& r : sea)
        seaNotCompliant += country->run(r, countryParameters, c).isNotCompliant() ? 1 : 0;
    const double seaCpu = bench::threadCpuSeconds() - t;
    // spatial_cpu_s adds the load and the two land-row tests only, without the sea run.
    // peak_rss_kib is -1 where peakKib finds no /proc status.
    std::printf(
        "rows=%d borders_load_cpu_s=%.3f countrycode_cpu_s=%.3f terrestrial_cpu_s=%.3f "
        "spatial_cpu_s=%.3f not_compliant=%d sea_rows=%zu sea_countrycode_cpu_s=%.3f "
        "sea_not_compliant=%d peak_rss_kib=%ld\n",
        rows, load, countryCpu, landCpu, load + countryCpu + landCpu, notCompliant, sea.size(),
        seaCpu, seaNotCompliant, bench::peakKib());
    // Returns 0 whatever the counts are. The results are only in the printed line.
    return 0;
}
