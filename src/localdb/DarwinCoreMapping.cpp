#include <QRegularExpression>
#include <cmath>

#include "core/Trim.h"
#include "localdb/Flow.h"
#include "localdb/Schema.h"

namespace korvi::localdb {

namespace {

struct Columns {
    int institutionCode = FlowRow::columnIndex(u"institutionCode");
    int scientificName = FlowRow::columnIndex(u"scientificName");
    int authorship = FlowRow::columnIndex(u"scientificNameAuthorship");
    int kingdom = FlowRow::columnIndex(u"kingdom");
    int phylum = FlowRow::columnIndex(u"phylum");
    int klass = FlowRow::columnIndex(u"class");
    int order = FlowRow::columnIndex(u"order");
    int family = FlowRow::columnIndex(u"family");
    int genus = FlowRow::columnIndex(u"genus");
    int identifiedBy = FlowRow::columnIndex(u"identifiedBy");
    int registrationDate = FlowRow::columnIndex(u"registrationDate");
    int modified = FlowRow::columnIndex(u"modified");
    int recordedBy = FlowRow::columnIndex(u"recordedBy");
    int municipality = FlowRow::columnIndex(u"municipality");
    int county = FlowRow::columnIndex(u"county");
    int stateProvince = FlowRow::columnIndex(u"stateProvince");
    int country = FlowRow::columnIndex(u"country");
    int locality = FlowRow::columnIndex(u"locality");
    int verbatimCoordinates = FlowRow::columnIndex(u"verbatimCoordinates");
    int verbatimCoordinateSystem = FlowRow::columnIndex(u"verbatimCoordinateSystem");
    int decimalLatitude = FlowRow::columnIndex(u"decimalLatitude");
    int decimalLongitude = FlowRow::columnIndex(u"decimalLongitude");
    int typeStatus = FlowRow::columnIndex(u"typeStatus");
    int eventDate = FlowRow::columnIndex(u"eventDate");
    int year = FlowRow::columnIndex(u"year");
    int month = FlowRow::columnIndex(u"month");
    int day = FlowRow::columnIndex(u"day");
    int verbatimElevation = FlowRow::columnIndex(u"verbatimElevation");
    int minElevation = FlowRow::columnIndex(u"minimumElevationInMeters");
    int maxElevation = FlowRow::columnIndex(u"maximumElevationInMeters");
    int fieldNotes = FlowRow::columnIndex(u"fieldNotes");
    int geodeticDatum = FlowRow::columnIndex(u"geodeticDatum");
    int uncertainty = FlowRow::columnIndex(u"coordinateUncertaintyInMeters");
    int occurrenceRemarks = FlowRow::columnIndex(u"occurrenceRemarks");
    int identificationRemarks = FlowRow::columnIndex(u"identificationRemarks");
    int collectionCode = FlowRow::columnIndex(u"collectionCode");
    int catalogNumber = FlowRow::columnIndex(u"catalogNumber");
    int occurrenceID = FlowRow::columnIndex(u"occurrenceID");
};

const Columns& cols() {
    static const Columns c;
    return c;
}

class Mapper {
public:
    Mapper(const FlowContext& context, const FlowRow& row, const FlowFindings& findings)
        : context_(context), row_(row), findings_(findings) {}

    // The trimmed staged text; null when empty or when the field has a field error.
    QVariant text(int column) const {
        const QStringView v = usable(column);
        return v.isEmpty() ? QVariant() : QVariant(v.toString());
    }
    std::optional<double> number(int column) const {
        const QStringView v = usable(column);
        if (v.isEmpty()) return std::nullopt;
        return context_.regional.toFloat(v);
    }
    QVariant numberValue(int column) const {
        const auto n = number(column);
        return n ? QVariant(*n) : QVariant();
    }
    QStringView usable(int column) const {
        if (column < 0 || findings_.hasFieldError(column)) return {};
        return trimmedView(row_.value(column));
    }

    // The start of eventDate (ISO 8601, a range takes its first date), else year-month-day.
    QVariant fromDate() const {
        const QStringView event = usable(cols().eventDate);
        if (!event.isEmpty()) {
            const QStringView first =
                event.left(event.indexOf(u'/') < 0 ? event.size() : event.indexOf(u'/'));
            const QDate d = QDate::fromString(first.left(10).toString(), Qt::ISODate);
            if (d.isValid()) return d;
        }
        const auto y = number(cols().year);
        const auto m = number(cols().month);
        const auto dd = number(cols().day);
        if (y && m && dd) {
            const QDate d{int(*y), int(*m), int(*dd)};
            if (d.isValid()) return d;
        }
        return {};
    }

    QVariant registrationDate() const {
        const QStringView v = usable(cols().registrationDate);
        if (v.isEmpty()) return {};
        const auto d = context_.regional.toDate(v, context_.today);
        return d ? QVariant(*d) : QVariant();
    }

    // The first and the last higher taxon given, from kingdom down to genus.
    QVariant rank(bool first) const {
        const int ranks[] = {cols().kingdom, cols().phylum, cols().klass,
                             cols().order,   cols().family, cols().genus};
        QVariant found;
        for (int r : ranks) {
            const QVariant v = text(r);
            if (v.isNull()) continue;
            if (first) return v;
            found = v;
        }
        return found;
    }

private:
    const FlowContext& context_;
    const FlowRow& row_;
    const FlowFindings& findings_;
};

// "32V 597000 6643000" or "32 V 597000 6643000": zone, easting, northing.
struct Utm {
    QString zone;
    double x = 0;
    double y = 0;
};
std::optional<Utm> parseUtm(QStringView text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2}\\s?[C-HJ-NP-Xc-hj-np-x])\\s+(\\d+(?:[.,]\\d+)?)\\s+(\\d+(?:["
                       ".,]\\d+)?)\\s*$"));
    const auto m = re.match(text.toString());
    if (!m.hasMatch()) return std::nullopt;
    Utm u;
    u.zone = m.captured(1).remove(u' ').toUpper();
    u.x = m.captured(2).replace(u',', u'.').toDouble();
    u.y = m.captured(3).replace(u',', u'.').toDouble();
    return u;
}

}  // namespace

std::vector<QVariant> darwinCoreValues(const FlowContext& context, const FlowRow& row,
                                       const FlowFindings& findings) {
    const Columns& c = cols();
    const Mapper m(context, row, findings);
    std::vector<QVariant> v;
    v.reserve(49);

    const QVariant name = m.text(c.scientificName);
    const QVariant author = m.text(c.authorship);
    const auto lat = m.number(c.decimalLatitude);
    const auto lon = m.number(c.decimalLongitude);
    const auto minEl = m.number(c.minElevation);
    const auto maxEl = m.number(c.maxElevation);
    const QVariant verbatimElevation = m.text(c.verbatimElevation);
    const QStringView system = m.usable(c.verbatimCoordinateSystem);
    const QStringView verbatim = m.usable(c.verbatimCoordinates);
    const bool isUtm = system.contains(u"UTM", Qt::CaseInsensitive);
    const bool isMgrs = system.contains(u"MGRS", Qt::CaseInsensitive);
    const std::optional<Utm> utm = isUtm ? parseUtm(verbatim) : std::nullopt;

    QVariant coordinateString;
    if (!verbatim.isEmpty()) {
        coordinateString = verbatim.toString();
    } else if (lat && lon) {
        coordinateString = QStringLiteral("%1, %2").arg(*lat, 0, 'g', 10).arg(*lon, 0, 'g', 10);
    }
    QVariant altitudeString = verbatimElevation;
    if (altitudeString.isNull() && (minEl || maxEl)) {
        const double lo = minEl ? *minEl : *maxEl;
        const double hi = maxEl ? *maxEl : *minEl;
        altitudeString = lo == hi ? QStringLiteral("%1").arg(lo, 0, 'g', 10)
                                  : QStringLiteral("%1-%2").arg(lo, 0, 'g', 10).arg(hi, 0, 'g', 10);
    }
    QVariant validName = name;
    if (!name.isNull() && !author.isNull()) {
        validName = QStringLiteral("%1 %2").arg(name.toString(), author.toString());
    }
    QVariant fylke = m.text(c.county);
    if (fylke.isNull()) fylke = m.text(c.stateProvince);
    const QStringView catalog = m.usable(c.catalogNumber);
    QString digits;
    for (QChar ch : catalog) {
        if (ch.isDigit()) digits.append(ch);
    }
    const auto identifierNum =
        digits.isEmpty() || digits.size() > 15 ? QVariant() : QVariant(digits.toLongLong());
    auto abs = [](const std::optional<double>& d) {
        return d ? QVariant(std::fabs(*d)) : QVariant();
    };

    v.push_back(QVariant(row.excelRow()));                                     // SCHEMA_NAME_ID
    v.push_back(m.text(c.institutionCode));                                    // INSTITUTIONCODE
    v.push_back(name);                                                         // SCIENTIFICNAME
    v.push_back(name);                                                         // CLASSTERM
    v.push_back(validName);                                                    // VALID_CLASSTERM
    v.push_back(m.text(c.identifiedBy));                                       // VALID_DET
    v.push_back(m.registrationDate());                                         // REG_DATE
    v.push_back(m.text(c.modified));                                           // LAST_MODIFIED
    v.push_back(m.text(c.recordedBy));                                         // VALID_LEG
    v.push_back(m.text(c.municipality));                                       // KOMMUNE
    v.push_back(fylke);                                                        // FYLKE
    v.push_back(m.text(c.country));                                            // LAND
    v.push_back(m.text(c.locality));                                           // LOCALITY
    v.push_back(coordinateString);                                             // COORDINATE_STRING
    v.push_back(m.text(c.typeStatus));                                         // TYPETERM
    v.push_back(m.fromDate());                                                 // FROM_DATE
    v.push_back(altitudeString);                                               // ALTITUDE_STRING
    v.push_back(minEl || maxEl ? QVariant(QStringLiteral("m")) : QVariant());  // ALTITUDE_UNIT
    v.push_back(maxEl ? QVariant(*maxEl) : (minEl ? QVariant(*minEl) : QVariant()));  // ALT_H
    v.push_back(minEl ? QVariant(*minEl) : (maxEl ? QVariant(*maxEl) : QVariant()));  // ALT_L
    v.push_back(QVariant());                                                          // BELT
    v.push_back(verbatimElevation.toString().startsWith(u"ca", Qt::CaseInsensitive)
                    ? QVariant(QStringLiteral("Y"))
                    : QVariant());               // CA_ALTITUDE
    v.push_back(QVariant());                     // CA_UTM
    v.push_back(m.text(c.fieldNotes));           // COLLECTORS_NOTE
    v.push_back(m.text(c.geodeticDatum));        // DATUM
    v.push_back(m.rank(true));                   // FIRST_CLASS
    v.push_back(QVariant(QStringLiteral("N")));  // IS_APPROVED
    v.push_back(QVariant(QStringLiteral("N")));  // IS_CORRECTED
    v.push_back(m.rank(false));                  // LAST_CLASS
    v.push_back(abs(lat));                       // LATITUDE_H
    v.push_back(abs(lat));                       // LATITUDE_L
    v.push_back(lat ? QVariant(*lat < 0 ? QStringLiteral("S") : QStringLiteral("N"))
                    : QVariant());  // LAT_DIRECTION
    v.push_back(abs(lon));          // LONGITUDE_H
    v.push_back(abs(lon));          // LONGITUDE_L
    v.push_back(lon ? QVariant(*lon < 0 ? QStringLiteral("W") : QStringLiteral("E"))
                    : QVariant());  // LONG_DIRECTION
    v.push_back(QVariant());        // MAP_SHEET
    v.push_back(isMgrs && !verbatim.isEmpty() ? QVariant(verbatim.toString())
                                              : QVariant());  // MGRS_H
    v.push_back(isMgrs && !verbatim.isEmpty() ? QVariant(verbatim.toString())
                                              : QVariant());                     // MGRS_L
    v.push_back(m.text(c.occurrenceRemarks));                                    // NOTE_TEXT
    v.push_back(m.numberValue(c.uncertainty));                                   // PRECISION
    v.push_back(m.text(c.identificationRemarks));                                // TAXON_NOTE
    v.push_back(QVariant());                                                     // UTM_SENERE
    v.push_back(utm ? QVariant(utm->x) : QVariant());                            // UTM_X
    v.push_back(utm ? QVariant(utm->y) : QVariant());                            // UTM_Y
    v.push_back(utm ? QVariant(utm->zone) : QVariant());                         // ZONE
    v.push_back(m.text(c.collectionCode));                                       // COLLECTIONCODE
    v.push_back(catalog.isEmpty() ? QVariant() : QVariant(catalog.toString()));  // CATALOGNUMBER
    v.push_back(identifierNum);                                                  // IDENTIFIER_NUM
    v.push_back(m.text(c.occurrenceID));                                         // OBJECT_ID
    return v;
}

}  // namespace korvi::localdb
