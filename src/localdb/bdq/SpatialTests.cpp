// The tests that compare coordinates with the shipped country and land borders.

#include <cmath>

#include "core/Trim.h"
#include "localdb/bdq/Bdq.h"
#include "localdb/bdq/Borders.h"
#include "localdb/bdq/Values.h"
#include "localdb/bdq/Vocabularies.h"

namespace korvi::bdq {
namespace {

// Name of the parameter that picks the border set. countryShapes reads it, and a blank or missing
// value counts as not given, so the default shapes with waters apply.
const QString kSourceAuthority = QStringLiteral("bdqval:sourceAuthority");
// Name of the tolerance parameter, in metres. buffer() reads it and falls back to 3000 when it is
// absent, not a number or negative.
const QString kBuffer = QStringLiteral("bdqval:spatialBufferInMeters");
// The BDQ default authority of the country tests: the countries with their Exclusive Economic
// Zones. The zones' borders are not shipped; a point at sea is given the waters of the country
// whose land is nearest, within 200 nautical miles (below).
const QString kCountryShapes =
    QStringLiteral("10m-admin-1 boundaries UNION with Exclusive Economic Zones");
// The other authority answered offline: the shipped land borders alone, so that a point at sea
// counts as in a country only within the buffer of its coast (for collections of land plants
// and animals, whose records at sea are mistakes whatever the waters).
const QString kLandBorders = QStringLiteral("Natural Earth 10m admin-0 countries, land only");
// The two authority parameters of the terrestrial/marine test. authorityAvailable accepts each one
// only when it is not given or equals the one value the program answers offline.
const QString kTaxonIsMarine = QStringLiteral("bdqval:taxonIsMarine");
const QString kGeospatialLand = QStringLiteral("bdqval:geospatialLand");
// The value "marine" or "nonmarine", in any case, stands in for the taxon's biome. Any other
// value, including the registered default "noassumption", leads to INTERNAL_PREREQUISITES_NOT_MET.
const QString kAssumption = QStringLiteral("bdqval:assumptionOnUnknownBiome");
// No point of the high seas lies nearer than 200 nautical miles to land.
constexpr double kExclusiveEconomicZone = 370400;

// The record terms the spatial tests read. They are trimmed before use, so surrounding blanks
// never change a result.
const QString kLat = QStringLiteral("dwc:decimalLatitude");
const QString kLon = QStringLiteral("dwc:decimalLongitude");
const QString kCode = QStringLiteral("dwc:countryCode");

// Builds a RUN_HAS_RESULT response for a validation: COMPLIANT when ok, NOT_COMPLIANT otherwise,
// with the comment and no proposed values.
Response answer(bool ok, const QString& comment) {
    return {Status::RunHasResult,
            ok ? QStringLiteral("COMPLIANT") : QStringLiteral("NOT_COMPLIANT"),
            comment,
            {}};
}

// True when the parameter was left blank or absent (isGiven is false then) or names exactly the
// fallback text. Any other named authority cannot be answered here, and the caller reports
// external prerequisites.
bool authorityAvailable(const ParameterValues& p, const QString& name, const QString& fallback) {
    return !p.isGiven(name) || p.value(name) == fallback;
}

// WithWaters extends each country by the sea that watersOf assigns to it. LandOnly uses the
// shipped borders plus the buffer and nothing more.
enum class Shapes { WithWaters, LandOnly };

// The country shapes the named bdqval:sourceAuthority stands for, when the program has them.
std::optional<Shapes> countryShapes(const ParameterValues& p) {
    // A missing or blank authority parameter means the default, the countries with their waters.
    if (!p.isGiven(kSourceAuthority) || p.value(kSourceAuthority) == kCountryShapes)
        return Shapes::WithWaters;
    if (p.value(kSourceAuthority) == kLandBorders) return Shapes::LandOnly;
    // Any other authority text yields no shapes, and every caller turns that into
    // EXTERNAL_PREREQUISITES_NOT_MET.
    return std::nullopt;
}

// A point in decimal degrees, latitude first. Only coordinates() and the candidate loop of
// coordinatesTransposed produce it, and both keep it within ±90 and ±180.
struct LatLon {
    double lat;
    double lon;
};

// The coordinates when both are numbers in range.
std::optional<LatLon> coordinates(const Record& r) {
    // plainNumber accepts only plain decimal text, so "12°30'" or "1,5" give no coordinates. The
    // bounds are inclusive, so a longitude of 180 passes and 180.5 does not.
    const auto lat = plainNumber(r.value(kLat)), lon = plainNumber(r.value(kLon));
    if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) return std::nullopt;
    return LatLon{*lat, *lon};
}

// Quotes the trimmed text as written rather than the parsed number, so a comment shows "+10.50"
// where the record had it.
QString where(const Record& r) {
    return QStringLiteral("dwc:decimalLatitude \"%1\" and dwc:decimalLongitude \"%2\"")
        .arg(trimmed(r.value(kLat)), trimmed(r.value(kLon)));
}

double buffer(const ParameterValues& p) {
    const auto b = p.number(kBuffer);
    // Zero is kept and means the exact border. A negative or non-numeric value falls back to 3000,
    // the same value the test definitions register as their default.
    return b && *b >= 0 ? *b : 3000;
}

QString countryText(const Context& c, const QString& code) {
    // Without vocabularies, or for a code they cannot name, the bare code stands alone; otherwise
    // the text reads like "Norway (NO)".
    const QString name = c.vocabularies ? c.vocabularies->countryName(code) : QString();
    return name.isEmpty() ? code : QStringLiteral("%1 (%2)").arg(name, code);
}

// The country whose waters hold a point outside every country: the one whose border is
// nearest, within 200 nautical miles. This follows the law's definition of an Exclusive Economic
// Zone (the sea within 200 nautical miles of a country's coast, divided between neighbours by
// the line of equal distance); it does not know the treaties that draw some zones otherwise,
// nor islands without a zone of their own.
std::optional<QString> watersOf(const Context& c, LatLon at) {
    // A point inside any country's borders belongs to that land and has no waters, even when a
    // neighbour's coast is nearer.
    if (!c.borders->countriesAt(at.lat, at.lon).empty()) return std::nullopt;
    // 370400 m is 200 nautical miles of 1852 m each. No country within that reach means the high
    // seas.
    const auto nearest = c.borders->nearestCountry(at.lat, at.lon, kExclusiveEconomicZone);
    if (!nearest) return std::nullopt;
    return nearest->code;
}

// The point lies in the country, within the buffer of its border, or (with the waters) in its
// waters.
bool inCountry(const Context& c, Shapes shapes, const QString& code, LatLon at, double metres) {
    // The buffer is tried first, so a point just across a land border or just off a coast counts
    // for the country without any lookup of waters.
    if (c.borders->nearCountry(code, at.lat, at.lon, metres)) return true;
    // watersOf returns no value for points on land or on the high seas, and an empty optional
    // never equals the code.
    return shapes == Shapes::WithWaters && watersOf(c, at) == code;
}

// Where a point lies, for a comment: "in Brazil (BR)", "at sea" or "at sea, in the waters
// of ...".
QString placeOf(const Context& c, Shapes shapes, LatLon at) {
    // Where borders overlap, only the first country listed is named.
    const auto in = c.borders->countriesAt(at.lat, at.lon);
    if (!in.empty()) return QStringLiteral("in ") + countryText(c, in.front());
    // Land-only shapes have no waters to name, so every point outside the borders is simply at
    // sea.
    if (shapes == Shapes::LandOnly) return QStringLiteral("at sea");
    if (const auto waters = watersOf(c, at))
        return QStringLiteral("at sea, in the waters of ") + countryText(c, *waters);
    return QStringLiteral("on the high seas");
}

// The checks run in this order: authority and borders, empty terms, coordinate range, the
// high-seas code XZ, known borders for the code, then the point itself. Each earlier failure hides
// the later ones.
Response coordinatesCountryCodeConsistent(const Record& r, const ParameterValues& p,
                                          const Context& c) {
    const auto shapes = countryShapes(p);
    if (!shapes || !c.borders)
        return externalPrerequisites(QStringLiteral("bdqval:sourceAuthority is not available"));
    const QString code = trimmed(r.value(kCode));
    // Emptiness is tested before the range, so a blank term gets the bdqval:Empty comment rather
    // than the out-of-range one.
    if (isEmptyValue(r.value(kLat)) || isEmptyValue(r.value(kLon)) || code.isEmpty())
        return internalPrerequisites(QStringLiteral(
            "dwc:decimalLatitude, dwc:decimalLongitude or dwc:countryCode is bdqval:Empty"));
    const auto at = coordinates(r);
    if (!at)
        return internalPrerequisites(QStringLiteral(
            "dwc:decimalLatitude or dwc:decimalLongitude is not a coordinate in range"));
    const double metres = buffer(p);
    if (code == u"XZ") {
        // The high seas begin where every country's waters end.
        const double reach = *shapes == Shapes::WithWaters ? kExclusiveEconomicZone : metres;
        // nearestCountry is asked only when no country lies within the buffer, so near.front()
        // names the country whenever the buffer finds one.
        const auto near = c.borders->countriesWithin(at->lat, at->lon, metres);
        const auto nearest =
            near.empty() ? c.borders->nearestCountry(at->lat, at->lon, reach) : std::nullopt;
        if (near.empty() && !nearest)
            return answer(true, QStringLiteral("The coordinates lie on the high seas"));
        // For example, with waters, a buffer of 3000 m and a point 50 km off a coast: near is
        // empty, nearest finds the country, and the comment says "in the waters of" it.
        const QString country = countryText(c, near.empty() ? nearest->code : near.front());
        QString place = QStringLiteral("in ") + country;
        if (near.empty())
            place = QStringLiteral("in the waters of ") + country;
        else if (c.borders->countriesAt(at->lat, at->lon).empty())
            place = QStringLiteral("within %1 m of %2").arg(metres).arg(country);
        return answer(false, QStringLiteral("dwc:countryCode \"XZ\" stands for the high seas, but "
                                            "%1 lie %2")
                                 .arg(where(r), place));
    }
    // A code may be a real ISO code yet have no shipped borders. Then nothing can be decided, and
    // the result is a prerequisite failure, not NOT_COMPLIANT.
    if (!c.borders->hasCountry(code))
        return internalPrerequisites(
            QStringLiteral("dwc:countryCode %1 has no borders in the bdqval:sourceAuthority")
                .arg(code));
    // (A constant comment: compliant rows are most rows, and nobody reads it.)
    static const QString consistent = QStringLiteral(
        "The coordinates lie in the country of dwc:countryCode, within the buffer of its "
        "border or in its waters");
    // The same static comment object serves every compliant row.
    if (inCountry(c, *shapes, code, *at, metres)) return answer(true, consistent);
    // placeOf says where the point actually is. The last argument adds the clause about waters
    // only when waters were tried.
    return answer(false,
                  QStringLiteral("%1 lie %2, not in %3, the country of dwc:countryCode "
                                 "\"%4\"; they are more than %5 m from its border%6")
                      .arg(where(r), placeOf(c, *shapes, *at), countryText(c, code), code)
                      .arg(metres)
                      .arg(*shapes == Shapes::WithWaters ? QStringLiteral(" and outside its waters")
                                                         : QString()));
}

// Returns EXTERNAL_PREREQUISITES_NOT_MET when either authority names a source other than the
// registered default, or when no borders are loaded.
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
    // The name is required as the subject of the test even though no register is consulted; it
    // appears in the failure comment.
    if (isEmptyValue(r.value(QStringLiteral("dwc:scientificName"))))
        return internalPrerequisites(QStringLiteral("dwc:scientificName is bdqval:Empty"));
    // Blank and unparsable coordinates share one prerequisite response here.
    const auto at = coordinates(r);
    if (!at)
        return internalPrerequisites(QStringLiteral(
            "dwc:decimalLatitude or dwc:decimalLongitude is empty or not a coordinate in range"));
    // The taxon's biome would come from an online register; only the assumption is known here.
    const QString assumption = p.value(kAssumption);
    const double metres = buffer(p);
    // Non-marine taxa are compliant when nearLand finds land within the buffer; e.g. a point 2 km
    // offshore passes with the default buffer of 3000 m.
    if (assumption.compare(u"nonmarine", Qt::CaseInsensitive) == 0) {
        static const QString onLand = QStringLiteral(
            "The coordinates lie on land or within the buffer of it, as a non-marine taxon's "
            "should");
        if (c.borders->nearLand(at->lat, at->lon, metres)) return answer(true, onLand);
        return answer(false, QStringLiteral("%1 lie at sea, more than %2 m from land, for "
                                            "dwc:scientificName \"%3\", assumed to live on land "
                                            "or in fresh water")
                                 .arg(where(r))
                                 .arg(metres)
                                 .arg(trimmed(r.value(QStringLiteral("dwc:scientificName")))));
    }
    if (assumption.compare(u"marine", Qt::CaseInsensitive) == 0) {
        static const QString atSea = QStringLiteral(
            "The coordinates lie at sea or within the buffer of it, as a marine taxon's should");
        // Marine taxa are compliant unless inland reports the point as more than the buffer from
        // the sea, as the failure comment words it.
        if (!c.borders->inland(at->lat, at->lon, metres)) return answer(true, atSea);
        return answer(false, QStringLiteral("%1 lie on land, more than %2 m from the sea, for "
                                            "dwc:scientificName \"%3\", assumed to live in the "
                                            "sea")
                                 .arg(where(r))
                                 .arg(metres)
                                 .arg(trimmed(r.value(QStringLiteral("dwc:scientificName")))));
    }
    return internalPrerequisites(QStringLiteral(
        "The taxon's biome is not known offline and bdqval:assumptionOnUnknownBiome makes no "
        "assumption"));
}

// The written value with its sign changed.
QString negated(const QString& text) {
    // Keeps the digits as written, so a proposal preserves the record's precision. "-12.50" gives
    // "12.50", "+3" gives "-3" and "7" gives "-7"; "0" and "0.0" stay as they are, so no "-0" is
    // proposed.
    const QString t = trimmed(text);
    if (t.startsWith(u'-')) return t.mid(1);
    if (t.startsWith(u'+')) return u'-' + t.mid(1);
    return plainNumber(t) == 0.0 ? t : u'-' + t;
}

// Proposes new coordinates only when the record's point lies outside the country of
// dwc:countryCode and one of seven sign changes or swaps brings it inside. Every other outcome is
// NOT_AMENDED or a prerequisite failure.
Response coordinatesTransposed(const Record& r, const ParameterValues& p, const Context& c) {
    const auto shapes = countryShapes(p);
    if (!shapes || !c.borders)
        return externalPrerequisites(QStringLiteral("bdqval:sourceAuthority is not available"));
    const QString code = trimmed(r.value(kCode));
    // The trimmed texts serve the empty check and become the written values in a proposal.
    const QString lat = trimmed(r.value(kLat)), lon = trimmed(r.value(kLon));
    if (lat.isEmpty() || lon.isEmpty() || code.isEmpty())
        return internalPrerequisites(QStringLiteral(
            "dwc:decimalLatitude, dwc:decimalLongitude or dwc:countryCode is bdqval:Empty"));
    const auto at = coordinates(r);
    // Unlike in the validation, unparsable or out-of-range coordinates end as NOT_AMENDED rather
    // than as a prerequisite failure.
    if (!at) return notAmended(QStringLiteral("The coordinates are not numbers in range"));
    if (!c.borders->hasCountry(code))
        return notAmended(
            QStringLiteral("dwc:countryCode %1 has no borders in the bdqval:sourceAuthority")
                .arg(code));
    const double metres = buffer(p);
    // A point already in the country, within its buffer or in its waters needs no change.
    if (inCountry(c, *shapes, code, *at, metres))
        return notAmended(
            QStringLiteral("The coordinates already lie in %1").arg(countryText(c, code)));
    struct Candidate {
        double lat, lon;
        QString latText, lonText;
        const char* how;
    };
    // The candidates are tried in this order and the first that lands in the country wins, so sign
    // changes are preferred to swaps. For (40, 3) they are (-40, 3), (40, -3), (-40, -3), (3, 40),
    // (-3, 40), (3, -40), (-3, -40).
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
        // A swap can move a longitude beyond ±90 into the latitude, e.g. 120 from (10, 120), so
        // such candidates are skipped.
        if (std::abs(k.lat) > 90 || std::abs(k.lon) > 180) continue;
        if (!inCountry(c, *shapes, code, {k.lat, k.lon}, metres)) continue;
        // Both terms are proposed even when one keeps its text.
        return proposal(
            Status::Amended, {{kLat, k.latText}, {kLon, k.lonText}},
            QStringLiteral("%1 lie outside %2; with %3 (%4, %5) they lie in it")
                .arg(where(r), countryText(c, code), QLatin1String(k.how), k.latText, k.lonText));
    }
    return notAmended(QStringLiteral("No swap or change of sign brings the coordinates into %1")
                          .arg(countryText(c, code)));
}

// Fills an empty dwc:countryCode from the coordinates. A record that already has a code is left
// alone, as a prerequisite failure.
Response countryCodeFromCoordinates(const Record& r, const ParameterValues& p, const Context& c) {
    const auto shapes = countryShapes(p);
    if (!shapes || !c.borders)
        return externalPrerequisites(QStringLiteral("bdqval:sourceAuthority is not available"));
    if (isEmptyValue(r.value(kLat)) || isEmptyValue(r.value(kLon)))
        return internalPrerequisites(
            QStringLiteral("dwc:decimalLatitude or dwc:decimalLongitude is bdqval:Empty"));
    if (!isEmptyValue(r.value(kCode)))
        return internalPrerequisites(QStringLiteral("dwc:countryCode is bdqval:NotEmpty"));
    const auto at = coordinates(r);
    if (!at) return notAmended(QStringLiteral("The coordinates are not numbers in range"));
    // Countries whose borders contain the point come first, and the buffer is used only when none
    // do. This way a point inside one country is not made ambiguous by a neighbour within the
    // buffer.
    auto codes = c.borders->countriesAt(at->lat, at->lon);
    if (codes.empty()) codes = c.borders->countriesWithin(at->lat, at->lon, buffer(p));
    // Exactly one country gives FILLED_IN. Two or more, e.g. a point within the buffer of two
    // borders, give NOT_AMENDED.
    if (codes.size() == 1)
        return proposal(Status::FilledIn, {{kCode, codes.front()}},
                        QStringLiteral("The coordinates lie in %1").arg(countryText(c, codes[0])));
    if (codes.size() > 1)
        return notAmended(
            QStringLiteral("The coordinates lie at the borders of more than one "
                           "country"));
    // No country within 200 nautical miles means the high seas, coded XZ, for either set of
    // shapes.
    const auto nearest = c.borders->nearestCountry(at->lat, at->lon, kExclusiveEconomicZone);
    if (!nearest)
        return proposal(Status::FilledIn, {{kCode, QStringLiteral("XZ")}},
                        QStringLiteral("The coordinates lie on the high seas, more than 200 "
                                       "nautical miles from any country"));
    // With waters the nearest country claims the point, as watersOf would.
    if (*shapes == Shapes::WithWaters)
        return proposal(Status::FilledIn, {{kCode, nearest->code}},
                        QStringLiteral("The coordinates lie at sea in the waters of %1, within "
                                       "200 nautical miles of its coast and nearer it than any "
                                       "other country")
                            .arg(countryText(c, nearest->code)));
    // Without the waters a point at sea near land is in no country and not on the high seas.
    return notAmended(
        QStringLiteral("The coordinates lie at sea within 200 nautical miles of "
                       "a country, whose waters are not counted"));
}

// Assembles a TestDefinition from its parts. The body is a plain function pointer, since the
// spatial bodies capture nothing.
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

// Appends the four spatial tests. The parameter defaults here are what ParameterValues::value
// returns when a run leaves a parameter blank, and the buffer default agrees with buffer()'s own
// fallback.
void addSpatialTests(QList<TestDefinition>& tests) {
    const QString defaultBuffer = QStringLiteral("3000");
    // The alias is a second label that findTest also accepts.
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
