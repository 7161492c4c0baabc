// The tests that compare coordinates with the shipped country and land borders.

#include <cmath>

#include "core/Trim.h"
#include "localdb/bdq/Bdq.h"
#include "localdb/bdq/Borders.h"
#include "localdb/bdq/Values.h"
#include "localdb/bdq/Vocabularies.h"

namespace korvi::bdq {
namespace {

const QString kSourceAuthority = QStringLiteral("bdqval:sourceAuthority");
const QString kBuffer = QStringLiteral("bdqval:spatialBufferInMeters");
// The BDQ default authority of the country tests; the program answers them from Natural
// Earth's country borders (without the Exclusive Economic Zones).
const QString kCountryShapes =
    QStringLiteral("10m-admin-1 boundaries UNION with Exclusive Economic Zones");
const QString kTaxonIsMarine = QStringLiteral("bdqval:taxonIsMarine");
const QString kGeospatialLand = QStringLiteral("bdqval:geospatialLand");
const QString kAssumption = QStringLiteral("bdqval:assumptionOnUnknownBiome");
// No point of the high seas lies nearer than 200 nautical miles to land.
constexpr double kExclusiveEconomicZone = 370400;

const QString kLat = QStringLiteral("dwc:decimalLatitude");
const QString kLon = QStringLiteral("dwc:decimalLongitude");
const QString kCode = QStringLiteral("dwc:countryCode");

Response answer(bool ok, const QString& comment) {
    return {Status::RunHasResult,
            ok ? QStringLiteral("COMPLIANT") : QStringLiteral("NOT_COMPLIANT"),
            comment,
            {}};
}

bool authorityAvailable(const ParameterValues& p, const QString& name, const QString& fallback) {
    return !p.isGiven(name) || p.value(name) == fallback;
}

struct LatLon {
    double lat;
    double lon;
};

// The coordinates when both are numbers in range.
std::optional<LatLon> coordinates(const Record& r) {
    const auto lat = plainNumber(r.value(kLat)), lon = plainNumber(r.value(kLon));
    if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) return std::nullopt;
    return LatLon{*lat, *lon};
}

QString where(const Record& r) {
    return QStringLiteral("dwc:decimalLatitude %1, dwc:decimalLongitude %2")
        .arg(trimmed(r.value(kLat)), trimmed(r.value(kLon)));
}

double buffer(const ParameterValues& p) {
    const auto b = p.number(kBuffer);
    return b && *b >= 0 ? *b : 3000;
}

QString countryText(const Context& c, const QString& code) {
    const QString name = c.vocabularies ? c.vocabularies->countryName(code) : QString();
    return name.isEmpty() ? code : QStringLiteral("%1 (%2)").arg(name, code);
}

// Where a point lies, for a comment: "in Brazil (BR)" or "at sea".
QString placeOf(const Context& c, LatLon at) {
    const auto in = c.borders->countriesAt(at.lat, at.lon);
    if (in.empty()) return QStringLiteral("at sea or outside every country's shipped borders");
    return QStringLiteral("in ") + countryText(c, in.front());
}

Response coordinatesCountryCodeConsistent(const Record& r, const ParameterValues& p,
                                          const Context& c) {
    if (!authorityAvailable(p, kSourceAuthority, kCountryShapes) || !c.borders)
        return externalPrerequisites(QStringLiteral("bdqval:sourceAuthority is not available"));
    const QString code = trimmed(r.value(kCode));
    if (isEmptyValue(r.value(kLat)) || isEmptyValue(r.value(kLon)) || code.isEmpty())
        return internalPrerequisites(QStringLiteral(
            "dwc:decimalLatitude, dwc:decimalLongitude or dwc:countryCode is bdqval:Empty"));
    const auto at = coordinates(r);
    if (!at)
        return internalPrerequisites(QStringLiteral(
            "dwc:decimalLatitude or dwc:decimalLongitude is not a coordinate in range"));
    const double metres = buffer(p);
    if (code == u"XZ") {
        const auto near = c.borders->countriesWithin(at->lat, at->lon, metres);
        if (near.empty()) return answer(true, QStringLiteral("The coordinates lie at sea"));
        return answer(false, QStringLiteral("%1 lie within %2 m of %3, not on the high seas "
                                            "(dwc:countryCode XZ)")
                                 .arg(where(r))
                                 .arg(metres)
                                 .arg(countryText(c, near.front())));
    }
    if (!c.borders->hasCountry(code))
        return internalPrerequisites(
            QStringLiteral("dwc:countryCode %1 has no borders in the bdqval:sourceAuthority")
                .arg(code));
    // (A constant comment: compliant rows are most rows, and nobody reads it.)
    static const QString inCountry = QStringLiteral(
        "The coordinates lie in the country of dwc:countryCode or within the buffer of its "
        "border");
    if (c.borders->nearCountry(code, at->lat, at->lon, metres)) return answer(true, inCountry);
    return answer(false, QStringLiteral("%1 lie %2, more than %3 m from dwc:countryCode %4")
                             .arg(where(r), placeOf(c, *at))
                             .arg(metres)
                             .arg(countryText(c, code)));
}

Response terrestrialMarine(const Record& r, const ParameterValues& p, const Context& c) {
    if (!authorityAvailable(p, kTaxonIsMarine,
                            QStringLiteral("World Register of Marine Species "
                                           "(WoRMS)")) ||
        !authorityAvailable(p, kGeospatialLand,
                            QStringLiteral("Union of NaturalEarth 10m-physical-vectors for Land "
                                           "and NaturalEarth Minor Islands")) ||
        !c.borders)
        return externalPrerequisites(
            QStringLiteral("bdqval:taxonIsMarine or bdqval:geospatialLand is not available"));
    if (isEmptyValue(r.value(QStringLiteral("dwc:scientificName"))))
        return internalPrerequisites(QStringLiteral("dwc:scientificName is bdqval:Empty"));
    const auto at = coordinates(r);
    if (!at)
        return internalPrerequisites(QStringLiteral(
            "dwc:decimalLatitude or dwc:decimalLongitude is empty or not a coordinate in range"));
    // The taxon's biome would come from an online register; only the assumption is known here.
    const QString assumption = p.value(kAssumption);
    const double metres = buffer(p);
    if (assumption.compare(u"nonmarine", Qt::CaseInsensitive) == 0) {
        static const QString onLand = QStringLiteral(
            "The coordinates lie on land or within the buffer of it, as a non-marine taxon's "
            "should");
        if (c.borders->nearLand(at->lat, at->lon, metres)) return answer(true, onLand);
        return answer(false, QStringLiteral("%1 lie at sea, more than %2 m from land, for a "
                                            "taxon assumed to be non-marine")
                                 .arg(where(r))
                                 .arg(metres));
    }
    if (assumption.compare(u"marine", Qt::CaseInsensitive) == 0) {
        static const QString atSea = QStringLiteral(
            "The coordinates lie at sea or within the buffer of it, as a marine taxon's should");
        if (!c.borders->inland(at->lat, at->lon, metres)) return answer(true, atSea);
        return answer(false, QStringLiteral("%1 lie on land, more than %2 m from the sea, for a "
                                            "taxon assumed to be marine")
                                 .arg(where(r))
                                 .arg(metres));
    }
    return internalPrerequisites(QStringLiteral(
        "The taxon's biome is not known offline and bdqval:assumptionOnUnknownBiome makes no "
        "assumption"));
}

// The written value with its sign changed.
QString negated(const QString& text) {
    const QString t = trimmed(text);
    if (t.startsWith(u'-')) return t.mid(1);
    if (t.startsWith(u'+')) return u'-' + t.mid(1);
    return plainNumber(t) == 0.0 ? t : u'-' + t;
}

Response coordinatesTransposed(const Record& r, const ParameterValues& p, const Context& c) {
    if (!authorityAvailable(p, kSourceAuthority, kCountryShapes) || !c.borders)
        return externalPrerequisites(QStringLiteral("bdqval:sourceAuthority is not available"));
    const QString code = trimmed(r.value(kCode));
    const QString lat = trimmed(r.value(kLat)), lon = trimmed(r.value(kLon));
    if (lat.isEmpty() || lon.isEmpty() || code.isEmpty())
        return internalPrerequisites(QStringLiteral(
            "dwc:decimalLatitude, dwc:decimalLongitude or dwc:countryCode is bdqval:Empty"));
    const auto at = coordinates(r);
    if (!at) return notAmended(QStringLiteral("The coordinates are not numbers in range"));
    if (!c.borders->hasCountry(code))
        return notAmended(
            QStringLiteral("dwc:countryCode %1 has no borders in the bdqval:sourceAuthority")
                .arg(code));
    const double metres = buffer(p);
    if (c.borders->nearCountry(code, at->lat, at->lon, metres))
        return notAmended(
            QStringLiteral("The coordinates already lie in %1").arg(countryText(c, code)));
    struct Candidate {
        double lat, lon;
        QString latText, lonText;
        const char* how;
    };
    const Candidate candidates[] = {
        {-at->lat, at->lon, negated(lat), lon, "the latitude's sign changed"},
        {at->lat, -at->lon, lat, negated(lon), "the longitude's sign changed"},
        {-at->lat, -at->lon, negated(lat), negated(lon), "both signs changed"},
        {at->lon, at->lat, lon, lat, "latitude and longitude swapped"},
        {-at->lon, at->lat, negated(lon), lat, "swapped, the new latitude's sign changed"},
        {at->lon, -at->lat, lon, negated(lat), "swapped, the new longitude's sign changed"},
        {-at->lon, -at->lat, negated(lon), negated(lat), "swapped, both signs changed"},
    };
    for (const Candidate& k : candidates) {
        if (std::abs(k.lat) > 90 || std::abs(k.lon) > 180) continue;
        if (!c.borders->nearCountry(code, k.lat, k.lon, metres)) continue;
        return proposal(
            Status::Amended, {{kLat, k.latText}, {kLon, k.lonText}},
            QStringLiteral("%1 lie outside %2; with %3 (%4, %5) they lie in it")
                .arg(where(r), countryText(c, code), QLatin1String(k.how), k.latText, k.lonText));
    }
    return notAmended(QStringLiteral("No swap or change of sign brings the coordinates into %1")
                          .arg(countryText(c, code)));
}

Response countryCodeFromCoordinates(const Record& r, const ParameterValues& p, const Context& c) {
    if (!authorityAvailable(p, kSourceAuthority, kCountryShapes) || !c.borders)
        return externalPrerequisites(QStringLiteral("bdqval:sourceAuthority is not available"));
    if (isEmptyValue(r.value(kLat)) || isEmptyValue(r.value(kLon)))
        return internalPrerequisites(
            QStringLiteral("dwc:decimalLatitude or dwc:decimalLongitude is bdqval:Empty"));
    if (!isEmptyValue(r.value(kCode)))
        return internalPrerequisites(QStringLiteral("dwc:countryCode is bdqval:NotEmpty"));
    const auto at = coordinates(r);
    if (!at) return notAmended(QStringLiteral("The coordinates are not numbers in range"));
    auto codes = c.borders->countriesAt(at->lat, at->lon);
    if (codes.empty()) codes = c.borders->countriesWithin(at->lat, at->lon, buffer(p));
    if (codes.size() == 1)
        return proposal(Status::FilledIn, {{kCode, codes.front()}},
                        QStringLiteral("The coordinates lie in %1").arg(countryText(c, codes[0])));
    if (codes.size() > 1)
        return notAmended(
            QStringLiteral("The coordinates lie at the borders of more than one "
                           "country"));
    if (c.borders->countriesWithin(at->lat, at->lon, kExclusiveEconomicZone).empty())
        return proposal(Status::FilledIn, {{kCode, QStringLiteral("XZ")}},
                        QStringLiteral("The coordinates lie on the high seas, more than 200 "
                                       "nautical miles from any land"));
    // Within 200 nautical miles of land the waters may be a country's economic zone, whose
    // borders are not shipped.
    return notAmended(
        QStringLiteral("The coordinates lie at sea within 200 nautical miles of "
                       "land, where the country cannot be told"));
}

TestDefinition spatial(const QString& label, TestType type, QStringList acted,
                       QStringList consulted, QList<ParameterDefinition> parameters,
                       Response (*body)(const Record&, const ParameterValues&, const Context&),
                       QStringList aliases) {
    TestDefinition t;
    t.label = label;
    t.type = type;
    t.actedUpon = std::move(acted);
    t.consulted = std::move(consulted);
    t.parameters = std::move(parameters);
    t.body = body;
    t.aliases = std::move(aliases);
    return t;
}

}  // namespace

void addSpatialTests(QList<TestDefinition>& tests) {
    const QString defaultBuffer = QStringLiteral("3000");
    tests.append(spatial(QStringLiteral("VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT"),
                         TestType::Validation, {kLat, kLon, kCode}, {},
                         {{kSourceAuthority, kCountryShapes}, {kBuffer, defaultBuffer}},
                         coordinatesCountryCodeConsistent,
                         {QStringLiteral("VALIDATION_COORDINATESCOUNTRYCODE_CONSISTENT")}));
    tests.append(spatial(
        QStringLiteral("VALIDATION_COORDINATES_TERRESTRIALMARINE"), TestType::Validation,
        {kLat, kLon}, {QStringLiteral("dwc:scientificName")},
        {{kTaxonIsMarine, QStringLiteral("World Register of Marine Species (WoRMS)")},
         {kGeospatialLand, QStringLiteral("Union of NaturalEarth 10m-physical-vectors for Land "
                                          "and NaturalEarth Minor Islands")},
         {kBuffer, defaultBuffer},
         {kAssumption, QStringLiteral("noassumption")}},
        terrestrialMarine, {QStringLiteral("VALIDATION_COORDINATESTERRESTRIALMARINE_CONSISTENT")}));
    tests.append(spatial(QStringLiteral("AMENDMENT_COORDINATES_TRANSPOSED"), TestType::Amendment,
                         {kLat, kLon}, {kCode},
                         {{kSourceAuthority, kCountryShapes}, {kBuffer, defaultBuffer}},
                         coordinatesTransposed, {}));
    tests.append(spatial(QStringLiteral("AMENDMENT_COUNTRYCODE_FROM_COORDINATES"),
                         TestType::Amendment, {kCode}, {kLat, kLon},
                         {{kSourceAuthority, kCountryShapes}, {kBuffer, defaultBuffer}},
                         countryCodeFromCoordinates, {}));
}

}  // namespace korvi::bdq
