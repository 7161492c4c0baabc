// The BDQ amendments that can be answered from the record and the shipped vocabularies. An
// amendment proposes values; it never changes the record.

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/Trim.h"
#include "localdb/bdq/Bdq.h"
#include "localdb/bdq/IsoDate.h"
#include "localdb/bdq/Values.h"
#include "localdb/bdq/VerbatimDate.h"
#include "localdb/bdq/Vocabularies.h"

namespace korvi::bdq {
namespace {

// The parameter name under which a test's vocabulary source is given; authorityAvailable()
// compares its value with the test's own authority.
const QString kSourceAuthority = QStringLiteral("bdqval:sourceAuthority");

QString dwc(const char* name) {
    return QStringLiteral("dwc:") + QLatin1String(name);
}

using Body = std::function<Response(const Record&, const ParameterValues&, const Context&)>;

// Builds an amendment definition: acted lists the terms it may propose values for, consulted the
// terms it only reads, and parameters pairs each parameter name with a value that the body reads
// back through ParameterValues.
TestDefinition amendment(const QString& label, QStringList acted, QStringList consulted,
                         QList<ParameterDefinition> parameters, Body body,
                         QStringList aliases = {}) {
    TestDefinition t;
    t.label = label;
    t.aliases = std::move(aliases);
    t.type = TestType::Amendment;
    t.actedUpon = std::move(acted);
    t.consulted = std::move(consulted);
    t.parameters = std::move(parameters);
    t.body = std::move(body);
    return t;
}

// An empty input is reported as an unmet internal prerequisite, not as a value that could not be
// amended.
Response emptyTerm(const QString& term) {
    return internalPrerequisites(term + QStringLiteral(" is bdqval:Empty"));
}

// Proposes a single term's new value with a comment quoting the trimmed old one; for example
// dwc:sex "female" gives the comment dwc:sex "female" proposed as "Female".
Response amended(const QString& term, const QString& from, const QString& to) {
    return proposal(Status::Amended, {{term, to}},
                    QStringLiteral("%1 \"%2\" proposed as \"%3\"").arg(term, trimmed(from), to));
}

// Only the shipped vocabulary can be consulted: a parameter left unset counts as the default, and
// naming any other authority makes the test report external prerequisites.
bool authorityAvailable(const ParameterValues& p, const QString& defaultValue) {
    return !p.isGiven(kSourceAuthority) || p.value(kSourceAuthority) == defaultValue;
}

// Sex and type status are proposed as the GBIF vocabularies' labels write them (Female,
// Holotype); the lists hold them in lower case.
QString capitalized(const QString& value) {
    // Only the first character is raised, so "holotype" becomes "Holotype"; an empty value is
    // returned as it is.
    return value.isEmpty() ? value : value.front().toUpper() + value.mid(1);
}

enum class Form { AsListed, Capitalized };

// A vocabulary value that is not standard, standardized through the shipped vocabulary.
TestDefinition standardized(const QString& label, const QString& term, const QString& authority,
                            std::function<bool(const Vocabularies&, const QString&)> isStandard,
                            std::function<QString(const Vocabularies&, const QString&)> lookUp,
                            Form form = Form::AsListed) {
    // The checks run in this order: authority and loaded vocabularies, empty value, already
    // standard, look-up, then capitalisation of the proposed value.
    return amendment(
        label, {term}, {}, {{kSourceAuthority, authority}},
        [=](const Record& r, const ParameterValues& p, const Context& c) {
            // The prerequisite also fails when the context carries no vocabularies at all.
            if (!authorityAvailable(p, authority) || !c.vocabularies)
                return externalPrerequisites(
                    QStringLiteral("bdqval:sourceAuthority is not "
                                   "available"));
            const QString v = r.value(term);
            if (isEmptyValue(v)) return emptyTerm(term);
            if (isStandard(*c.vocabularies, v))
                return notAmended(term +
                                  QStringLiteral(" is already in the bdqval:sourceAuthority"));
            QString to = lookUp(*c.vocabularies, v);
            // An empty look-up result means the vocabulary gives no single value, and so nothing
            // is proposed.
            if (to.isEmpty())
                return notAmended(QStringLiteral("%1 \"%2\" matches no single value of the "
                                                 "bdqval:sourceAuthority")
                                      .arg(term, trimmed(v)));
            if (form == Form::Capitalized) to = capitalized(to);
            return amended(term, v, to);
        });
}

TestDefinition vocabularyStandardized(const QString& label, const QString& term,
                                      Vocabulary vocabulary, const QString& authority,
                                      Form form = Form::AsListed) {
    // Uses a single vocabulary for both callbacks: membership decides whether the value is already
    // standard, and standardize() proposes the replacement.
    return standardized(
        label, term, authority,
        [vocabulary](const Vocabularies& v, const QString& value) {
            return v.contains(vocabulary, value);
        },
        [vocabulary](const Vocabularies& v, const QString& value) {
            return v.standardize(vocabulary, value);
        },
        form);
}

// An ISO 8601 date from a date in another common form.
TestDefinition dateStandardized(const QString& label, const QString& term) {
    // A value already read as ISO 8601 is left alone; any other value goes through
    // interpretVerbatimDate, whose empty result means it cannot be read as one date.
    return amendment(label, {term}, {}, {},
                     [=](const Record& r, const ParameterValues&, const Context&) {
                         const QString v = r.value(term);
                         if (isEmptyValue(v)) return emptyTerm(term);
                         if (parseIsoDate(v))
                             return notAmended(term + QStringLiteral(" is already ISO 8601"));
                         const QString to = interpretVerbatimDate(v);
                         if (to.isEmpty())
                             return notAmended(QStringLiteral("%1 \"%2\" cannot be read as one "
                                                              "date")
                                                   .arg(term, trimmed(v)));
                         return amended(term, v, to);
                     });
}

// A day written with an ordinal suffix ("23rd") as its number.
Response dayStandardized(const Record& r) {
    const QString term = dwc("day");
    const QString v = r.value(term);
    if (isEmptyValue(v)) return emptyTerm(term);
    const auto n = plainInteger(v);
    // A plain integer from 1 to 31 is already a day, so nothing is proposed.
    if (n && *n >= 1 && *n <= 31) return notAmended(term + QStringLiteral(" is already a day"));
    // Accepts leading zeros, a number from 1 to 31 and an optional suffix or dot after optional
    // blanks, in any case; for example "23 RD" matches while "32nd" does not.
    static const QRegularExpression ordinal(
        QStringLiteral("^0*([1-9]|[12][0-9]|3[01])\\s*(st|nd|rd|th|\\.)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = ordinal.match(trimmed(v));
    if (!m.hasMatch())
        return notAmended(QStringLiteral("%1 \"%2\" is no day of a month").arg(term, trimmed(v)));
    // The captured number has its leading zeros dropped, so "07th" is proposed as "7".
    return amended(term, v, m.captured(1));
}

// A month written as a name, an abbreviation or a Roman numeral as its number.
Response monthStandardized(const Record& r) {
    const QString term = dwc("month");
    const QString v = r.value(term);
    if (isEmptyValue(v)) return emptyTerm(term);
    const auto n = plainInteger(v);
    // A plain integer from 1 to 12 is already a month, so nothing is proposed.
    if (n && *n >= 1 && *n <= 12) return notAmended(term + QStringLiteral(" is already a month"));
    // A month alone: a date of year 2000 with the month as written, read the one way.
    const QString date = interpretVerbatimDate(trimmed(v) + QStringLiteral(" 2000"));
    // The code expects a year-month result of seven characters such as 2000-03; a full date, a
    // range or an empty result means the text named no single month.
    if (date.size() != 7)
        return notAmended(QStringLiteral("%1 \"%2\" names no single month").arg(term, trimmed(v)));
    // toInt drops the leading zero, so 2000-03 is proposed as "3".
    return amended(term, v, QString::number(date.mid(5, 2).toInt()));
}

Response eventDateFromVerbatim(const Record& r) {
    const QString event = r.value(dwc("eventDate"));
    const QString verbatim = r.value(dwc("verbatimEventDate"));
    // Only an empty dwc:eventDate is filled in; a filled one is an unmet prerequisite.
    if (!isEmptyValue(event))
        return internalPrerequisites(QStringLiteral("dwc:eventDate is bdqval:NotEmpty"));
    if (isEmptyValue(verbatim)) return emptyTerm(dwc("verbatimEventDate"));
    // Every date the reader can give names a year in digits; a text without a digit ("X",
    // "unknown") holds nothing to interpret, which is a missing input rather than a date that
    // could not be read.
    if (std::none_of(verbatim.cbegin(), verbatim.cend(), [](QChar c) { return c.isDigit(); }))
        return internalPrerequisites(
            QStringLiteral("dwc:verbatimEventDate \"%1\" holds no date: it has no digit")
                .arg(trimmed(verbatim)));
    const QString to = interpretVerbatimDate(verbatim);
    if (to.isEmpty())
        return notAmended(QStringLiteral("dwc:verbatimEventDate \"%1\" cannot be read as one date")
                              .arg(trimmed(verbatim)));
    QString comment = QStringLiteral("dwc:eventDate filled in from dwc:verbatimEventDate \"%1\"")
                          .arg(trimmed(verbatim));
    // Comparing the first ten characters as text works because ISO dates with four-digit years
    // sort the same as text; dates before the cutoff get the note on the calendar.
    if (to.left(10) < QLatin1String("1918-02-14"))
        comment += QStringLiteral(
            "; the verbatim date was assumed to be in the Gregorian "
            "calendar");
    // Filling an empty term is reported as FilledIn rather than Amended.
    return proposal(Status::FilledIn, {{dwc("eventDate"), to}}, comment);
}

Response eventDateFromYearMonthDay(const Record& r) {
    if (!isEmptyValue(r.value(dwc("eventDate"))))
        return internalPrerequisites(QStringLiteral("dwc:eventDate is bdqval:NotEmpty"));
    const QString yearText = r.value(dwc("year"));
    if (isEmptyValue(yearText)) return emptyTerm(dwc("year"));
    const auto year = plainInteger(yearText);
    // A year that is no integer is an unmet prerequisite, while an integer outside 1 to 9999 is a
    // value that cannot be used.
    if (!year) return internalPrerequisites(QStringLiteral("dwc:year is not an integer"));
    if (*year < 1 || *year > 9999)
        return notAmended(QStringLiteral("dwc:year %1 is no year of four digits").arg(*year));
    const QString monthText = r.value(dwc("month")), dayText = r.value(dwc("day"));
    // The year is zero-padded to four digits, so year 7 with month 3 gives "0007-03".
    QString to = QStringLiteral("%1").arg(*year, 4, 10, QLatin1Char('0'));
    if (!isEmptyValue(monthText)) {
        const auto month = plainInteger(monthText);
        if (!month || *month < 1 || *month > 12)
            return notAmended(QStringLiteral("dwc:month \"%1\" is no month").arg(monthText));
        to += QStringLiteral("-%1").arg(*month, 2, 10, QLatin1Char('0'));
        // The day is read only when a month is given; a day without a month is left out of the
        // proposal.
        if (!isEmptyValue(dayText)) {
            const auto day = plainInteger(dayText);
            // QDate checks the day against the month and leap years, so 2021, 2, 29 is rejected,
            // as is a day of 0.
            if (!day || !QDate(int(*year), int(*month), int(*day)).isValid())
                return notAmended(
                    QStringLiteral("dwc:day \"%1\" is no day of %2").arg(trimmed(dayText), to));
            to += QStringLiteral("-%1").arg(*day, 2, 10, QLatin1Char('0'));
        }
    }
    return proposal(Status::FilledIn, {{dwc("eventDate"), to}},
                    QStringLiteral("dwc:eventDate filled in from dwc:year, dwc:month, dwc:day"));
}

Response eventDateFromDaysOfYear(const Record& r) {
    if (!isEmptyValue(r.value(dwc("eventDate"))))
        return internalPrerequisites(QStringLiteral("dwc:eventDate is bdqval:NotEmpty"));
    const auto year = plainInteger(r.value(dwc("year")));
    const auto start = plainInteger(r.value(dwc("startDayOfYear")));
    const auto end = plainInteger(r.value(dwc("endDayOfYear")));
    // All three terms must be integers; a missing or non-integer one is an unmet prerequisite.
    if (!year || !start || !end)
        return internalPrerequisites(QStringLiteral(
            "dwc:year, dwc:startDayOfYear or dwc:endDayOfYear is empty or not an integer"));
    if (*year < 1 || *year > 9999)
        return notAmended(QStringLiteral("dwc:year %1 is no year of four digits").arg(*year));
    // The dates are computed before the range check but used only once it has passed.
    const QDate first = QDate(int(*year), 1, 1).addDays(*start - 1);
    const QDate last = QDate(int(*year), 1, 1).addDays(*end - 1);
    // 365 or 366, so for 2020, day 60 is 2020-02-29 and day 61 is 2020-03-01.
    const int days = QDate(int(*year), 1, 1).daysInYear();
    if (*start < 1 || *end < 1 || *start > days || *end > days || *start > *end)
        return notAmended(QStringLiteral("dwc:startDayOfYear %1 to dwc:endDayOfYear %2 is no "
                                         "period of %3")
                              .arg(*start)
                              .arg(*end)
                              .arg(*year));
    QString to = first.toString(Qt::ISODate);
    // Equal start and end days give a single date; otherwise an ISO interval such as
    // "2020-02-29/2020-03-01".
    if (last != first) to += u'/' + last.toString(Qt::ISODate);
    return proposal(Status::FilledIn, {{dwc("eventDate"), to}},
                    QStringLiteral("dwc:eventDate filled in from dwc:year, dwc:startDayOfYear "
                                   "and dwc:endDayOfYear"));
}

Response eventFromEventDate(const Record& r) {
    const QString text = r.value(dwc("eventDate"));
    if (isEmptyValue(text)) return emptyTerm(dwc("eventDate"));
    // A text that parseIsoDate cannot read is an unmet prerequisite, not a value left unamended.
    const auto date = parseIsoDate(text);
    if (!date)
        return internalPrerequisites(QStringLiteral("dwc:eventDate is not a valid ISO 8601 date"));
    const QDate a = date->firstDay(), b = date->lastDay();
    QList<std::pair<QString, QString>> values;
    // Only empty terms are filled; a term already holding any value is never overwritten.
    auto fill = [&](const char* term, bool known, int value) {
        if (known && isEmptyValue(r.value(dwc(term))))
            values.append({dwc(term), QString::number(value)});
    };
    // For example, "2019-03-05/2019-03-07" gives year 2019, month 3, start day of year 64 and end
    // day of year 66, but no day, since its first and last days differ.
    const bool oneYear = a.year() == b.year();
    const bool oneMonth = oneYear && a.month() == b.month();
    fill("year", oneYear, a.year());
    // The month needs a precision of Month or above in DatePrecision's order and a range within a
    // single month; the day needs day precision and a single day.
    fill("month", date->precision() >= DatePrecision::Month && oneMonth, a.month());
    fill("day", date->precision() >= DatePrecision::Day && a == b, a.day());
    // Each day of year depends only on the precision of its own end of the interval.
    fill("startDayOfYear", date->start.precision >= DatePrecision::Day, a.dayOfYear());
    fill("endDayOfYear", date->end.precision >= DatePrecision::Day, b.dayOfYear());
    if (values.isEmpty())
        return notAmended(QStringLiteral("No empty date term can be filled from dwc:eventDate"));
    return proposal(
        Status::FilledIn, values,
        QStringLiteral("Date terms filled in from dwc:eventDate %1").arg(trimmed(text)));
}

Response geodeticDatumDefault(const Record& r, const ParameterValues& p) {
    const QString v = r.value(dwc("geodeticDatum"));
    // An existing datum is never replaced; only an empty one is filled.
    if (!isEmptyValue(v)) return notAmended(QStringLiteral("dwc:geodeticDatum is bdqval:NotEmpty"));
    // The datum shift would be added to a given coordinateUncertaintyInMeters (AMENDED); the
    // program ships no datum shifts, so only the datum is filled in.
    const QString datum = p.value(QStringLiteral("bdqval:defaultGeodeticDatum"));
    return proposal(Status::FilledIn, {{dwc("geodeticDatum"), datum}},
                    QStringLiteral("dwc:geodeticDatum filled in with the default %1").arg(datum));
}

Response occurrenceStatusDefault(const Record& r, const ParameterValues& p) {
    if (!isEmptyValue(r.value(dwc("occurrenceStatus"))))
        return notAmended(QStringLiteral("dwc:occurrenceStatus is bdqval:NotEmpty"));
    // A count or quantity may say something about presence, so the default is applied only when
    // both are empty.
    if (!isEmptyValue(r.value(dwc("individualCount"))) ||
        !isEmptyValue(r.value(dwc("organismQuantity"))))
        return notAmended(
            QStringLiteral("dwc:individualCount or dwc:organismQuantity is bdqval:NotEmpty"));
    const QString status = p.value(QStringLiteral("bdqval:defaultOccurrenceStatus"));
    return proposal(
        Status::FilledIn, {{dwc("occurrenceStatus"), status}},
        QStringLiteral("dwc:occurrenceStatus filled in with the default %1").arg(status));
}

// A length with a unit ("100 m", "10-15 ftm", "1500 to 1800 ft") in metres.
struct Measurement {
    // The lower value, in metres.
    double low;
    // The upper value in metres; equal to low when no range was written.
    double high;
    // Whether a second number was written, as in "10-15 ftm".
    bool ranged;
    qsizetype at;  // where it starts in the text
};

QList<Measurement> measurements(const QString& text) {
    // A number, an optional second number after a hyphen, an en dash or "to", then a unit; the
    // lookahead stops a unit from matching as the start of a longer word, so "5 miles" gives no
    // measurement.
    static const QRegularExpression re(
        QStringLiteral("(-?\\d+(?:\\.\\d+)?)\\s*(?:(?:-|–|to)\\s*(-?\\d+(?:\\.\\d+)?)\\s*)?"
                       "(metres|meters|metre|meter|m|feet|foot|ft|'|fathoms|fathom|ftm|fms)"
                       "(?![a-z])"),
        QRegularExpression::CaseInsensitiveOption);
    QList<Measurement> out;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString unit = m.captured(3).toLower();
        double factor = 1;
        // Fathom units (an f-word containing "a", or ftm or fms) convert at 1.8288, other f-words
        // and the apostrophe as feet at 0.3048, and metre forms are kept; for example "10-15 ftm"
        // gives 18.288 to 27.432.
        if (unit.startsWith(u'f') && (unit.contains(u'a') || unit == u"ftm" || unit == u"fms"))
            factor = 1.8288;
        else if (unit.startsWith(u'f') || unit == u"'")
            factor = 0.3048;
        const double low = m.captured(1).toDouble() * factor;
        const bool ranged = !m.captured(2).isEmpty();
        const double high = ranged ? m.captured(2).toDouble() * factor : low;
        out.append({low, high, ranged, m.capturedStart()});
    }
    return out;
}

// minimum and maximum from a verbatim elevation or depth.
TestDefinition rangeFromVerbatim(const QString& label, const QString& minTerm,
                                 const QString& maxTerm, const QString& verbatimTerm,
                                 QStringList aliases) {
    return amendment(
        label, {minTerm, maxTerm}, {verbatimTerm}, {},
        [=](const Record& r, const ParameterValues&, const Context&) {
            // Only fills in when both the minimum and the maximum are empty.
            if (!isEmptyValue(r.value(minTerm)) || !isEmptyValue(r.value(maxTerm)))
                return internalPrerequisites(
                    QStringLiteral("%1 or %2 is bdqval:NotEmpty").arg(minTerm, maxTerm));
            const QString v = trimmed(r.value(verbatimTerm));
            if (v.isEmpty()) return emptyTerm(verbatimTerm);
            const QList<Measurement> found = measurements(v);
            const QString lower = v.toLower();
            // The words are searched as substrings, so "maximum" and "minimum" count as well.
            const bool saysMax = lower.contains(u"max"), saysMin = lower.contains(u"min");
            std::optional<std::pair<double, double>> range;
            // A single range, or a single value not marked as a maximum, sets both ends: "100 m"
            // gives 100 and 100, and "max 100 m" gives nothing.
            if (found.size() == 1 && (found[0].ranged || !saysMax))
                range = std::make_pair(found[0].low, found[0].high);
            else if (found.size() == 2 && !found[0].ranged && !found[1].ranged &&
                     saysMax == saysMin)
                range = std::make_pair(found[0].low, found[1].low);
            // The ends must be in order, so "10 m, 20 ft" gives 10 and 6.096 and is rejected.
            if (!range || range->first > range->second)
                return notAmended(QStringLiteral("%1 \"%2\" gives no single range in a known unit")
                                      .arg(verbatimTerm, v));
            return proposal(
                Status::FilledIn,
                {{minTerm, numberText(range->first, 3)}, {maxTerm, numberText(range->second, 3)}},
                QStringLiteral("%1 and %2 filled in from %3 \"%4\"")
                    .arg(minTerm, maxTerm, verbatimTerm, v));
        },
        std::move(aliases));
}

// One coordinate as written: degrees, optional minutes and seconds, an optional hemisphere.
struct Coordinate {
    // Signed decimal degrees, negative for south and west.
    double value;
    QChar axis;  // 'N' latitude, 'E' longitude, '?' not said
};

// The coordinates in a verbatim text, or nothing when anything else is written there.
std::optional<QList<Coordinate>> coordinates(const QString& text) {
    // Reads coordinates one after another, each match anchored where the previous one ended,
    // skipping blanks, commas and semicolons between them; for example "12°30'S 45.5 E" gives
    // -12.5 on axis N and 45.5 on axis E.
    static const QRegularExpression re(
        QStringLiteral(
            "([-+]?\\d+(?:\\.\\d+)?)\\s*(?:°|º|degrees|degree|deg|d(?![a-z]))?\\s*"
            "(?:(\\d+(?:\\.\\d+)?)\\s*(?:'|′|minutes|minute|mins|min|m(?![a-z]))\\s*)?"
            "(?:(\\d+(?:\\.\\d+)?)\\s*(?:\"|″|''|seconds|second|secs|sec|s(?![a-z]))\\s*)?"
            "(north|south|east|west|[NSEW](?![a-z]))?"),
        QRegularExpression::CaseInsensitiveOption);
    QList<Coordinate> out;
    qsizetype pos = 0;
    const QString t = trimmed(text);
    while (pos < t.size()) {
        while (pos < t.size() && (t[pos].isSpace() || t[pos] == u',' || t[pos] == u';')) ++pos;
        if (pos >= t.size()) break;
        const auto m = re.match(t, pos, QRegularExpression::NormalMatch,
                                QRegularExpression::AnchorAtOffsetMatchOption);
        // Any text that does not start a coordinate at the current position rejects the whole
        // text.
        if (!m.hasMatch() || m.capturedLength() == 0) return std::nullopt;
        // The sign is set aside and reapplied afterwards, so minutes add to the magnitude: "-12
        // 30'" is -12.5, not -11.5.
        double v = std::abs(m.captured(1).toDouble());
        const double minutes = m.captured(2).toDouble(), seconds = m.captured(3).toDouble();
        // Minutes or seconds of 60 or more reject the whole text.
        if (minutes >= 60 || seconds >= 60) return std::nullopt;
        v += minutes / 60 + seconds / 3600;
        const QString h = m.captured(4).toLower();
        bool negative = m.captured(1).startsWith(u'-');
        QChar axis = u'?';
        if (!h.isEmpty()) {
            axis = (h[0] == u'n' || h[0] == u's') ? u'N' : u'E';
            if (h[0] == u's' || h[0] == u'w') {
                // A minus sign together with S or W is contradictory and rejects the whole text.
                if (negative) return std::nullopt;
                negative = true;
            }
        }
        out.append({negative ? -v : v, axis});
        pos = m.capturedEnd();
    }
    return out;
}

// Latitude and longitude from two coordinates whose order is unambiguous.
std::optional<std::pair<double, double>> latitudeLongitude(const QList<Coordinate>& c) {
    // Exactly two coordinates are needed; any other count gives nothing.
    if (c.size() != 2) return std::nullopt;
    Coordinate a = c[0], b = c[1];
    // The pair is swapped when the first is marked east, when the second is marked north, or when
    // neither is marked and only the first is beyond 90, so "120, 40" gives latitude 40 and
    // longitude 120.
    if (a.axis == u'E' || b.axis == u'N' ||
        (a.axis == u'?' && b.axis == u'?' && std::abs(a.value) > 90 && std::abs(b.value) <= 90))
        std::swap(a, b);
    // Two coordinates marked on the same axis give no pair.
    if (a.axis == b.axis && a.axis != u'?') return std::nullopt;
    // After ordering, the latitude must be within 90 and the longitude within 180 in absolute
    // value.
    if (std::abs(a.value) > 90 || std::abs(b.value) > 180) return std::nullopt;
    return std::make_pair(a.value, b.value);
}

Response coordinatesFromVerbatim(const Record& r, const Context& c) {
    // Only fills in when both decimal coordinates are empty.
    if (!isEmptyValue(r.value(dwc("decimalLatitude"))) ||
        !isEmptyValue(r.value(dwc("decimalLongitude"))))
        return internalPrerequisites(
            QStringLiteral("dwc:decimalLatitude or dwc:decimalLongitude is bdqval:NotEmpty"));
    const QString both = r.value(dwc("verbatimCoordinates"));
    const QString lat = r.value(dwc("verbatimLatitude")), lon = r.value(dwc("verbatimLongitude"));
    if (isEmptyValue(both) && (isEmptyValue(lat) || isEmptyValue(lon)))
        return internalPrerequisites(QStringLiteral(
            "dwc:verbatimCoordinates, or dwc:verbatimLatitude and dwc:verbatimLongitude, are "
            "bdqval:Empty"));
    const QString system = trimmed(r.value(dwc("verbatimCoordinateSystem"))).toLower();
    // A coordinate system given without the word "degree" is not converted.
    if (!system.isEmpty() && !system.contains(u"degree"))
        return notAmended(QStringLiteral("dwc:verbatimCoordinateSystem \"%1\" is not in degrees; "
                                         "no coordinates are transformed")
                              .arg(system));
    std::optional<std::pair<double, double>> fromBoth, fromEach;
    if (!isEmptyValue(both)) {
        const auto cs = coordinates(both);
        if (cs) fromBoth = latitudeLongitude(*cs);
        // An unreadable dwc:verbatimCoordinates ends the test, even when the separate latitude and
        // longitude could be read.
        if (!fromBoth)
            return notAmended(QStringLiteral("dwc:verbatimCoordinates \"%1\" are not one "
                                             "latitude and one longitude in degrees")
                                  .arg(trimmed(both)));
    }
    if (!isEmptyValue(lat) && !isEmptyValue(lon)) {
        const auto a = coordinates(lat), b = coordinates(lon);
        // Each separate text must hold exactly one coordinate, on the right axis or unmarked,
        // within its range.
        if (a && b && a->size() == 1 && b->size() == 1 && a->first().axis != u'E' &&
            b->first().axis != u'N' && std::abs(a->first().value) <= 90 &&
            std::abs(b->first().value) <= 180)
            fromEach = std::make_pair(a->first().value, b->first().value);
        else if (!fromBoth)
            return notAmended(QStringLiteral("dwc:verbatimLatitude \"%1\" and "
                                             "dwc:verbatimLongitude \"%2\" are not coordinates "
                                             "in degrees")
                                  .arg(trimmed(lat), trimmed(lon)));
    }
    // The verbatim terms must agree with each other where more than one is written.
    const auto agree = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    // A separate term written next to dwc:verbatimCoordinates must give the same value to within a
    // millionth of a degree.
    if (fromBoth && !isEmptyValue(lat)) {
        const auto a = coordinates(lat);
        if (!a || a->size() != 1 || !agree(a->first().value, fromBoth->first))
            return notAmended(
                QStringLiteral("dwc:verbatimCoordinates and dwc:verbatimLatitude "
                               "disagree"));
    }
    if (fromBoth && !isEmptyValue(lon)) {
        const auto b = coordinates(lon);
        if (!b || b->size() != 1 || !agree(b->first().value, fromBoth->second))
            return notAmended(
                QStringLiteral("dwc:verbatimCoordinates and dwc:verbatimLongitude "
                               "disagree"));
    }
    // At least one pair is set here: with dwc:verbatimCoordinates empty, both separate terms are
    // given and either parsed or returned above; dwc:verbatimCoordinates is preferred when both
    // exist.
    const auto ll = fromBoth ? *fromBoth : *fromEach;
    QList<std::pair<QString, QString>> values = {
        {dwc("decimalLatitude"), numberText(ll.first, 6)},
        {dwc("decimalLongitude"), numberText(ll.second, 6)}};
    const QString srs = trimmed(r.value(dwc("verbatimSRS")));
    // A verbatim SRS is proposed as the datum: kept as it is when the vocabulary lists it,
    // standardised otherwise; with no vocabularies or no match, the whole proposal is dropped.
    if (!srs.isEmpty()) {
        QString datum;
        if (c.vocabularies)
            datum = c.vocabularies->contains(Vocabulary::GeodeticDatum, srs)
                        ? srs
                        : c.vocabularies->standardize(Vocabulary::GeodeticDatum, srs);
        if (datum.isEmpty())
            return notAmended(
                QStringLiteral("dwc:verbatimSRS \"%1\" is no known geodetic datum").arg(srs));
        values.append({dwc("geodeticDatum"), datum});
    }
    return proposal(Status::FilledIn, values,
                    QStringLiteral("Coordinates filled in from the verbatim coordinates"));
}

// The licence test's default authority; authorityAvailable() compares the given parameter against
// it.
const QString kLicenceAuthority = QStringLiteral("Creative Commons 4.0 Licenses or CC0");

// A licence named by its short form ("CC BY 4.0", "CC0") as the URL of its legal code.
QString licenceUrl(const QString& text) {
    // Lower-cased, with every run of blanks, underscores and hyphens made one hyphen, so "CC BY-NC
    // 4.0" becomes "cc-by-nc-4.0".
    QString key = text.trimmed().toLower();
    key.replace(QRegularExpression(QStringLiteral("[\\s_-]+")), QStringLiteral("-"));
    // Accepts "cc0", "cc-0" and either of them followed by "-1.0".
    static const QRegularExpression cc0(QStringLiteral("^cc-?0(-1\\.0)?$"));
    if (cc0.match(key).hasMatch())
        return QStringLiteral("https://creativecommons.org/publicdomain/zero/1.0/legalcode");
    // Accepts BY with optional NC and one of SA or ND, an optional 4.0 and an optional
    // "international"; the captured part, such as "by-nc-sa", becomes the path of the URL.
    static const QRegularExpression by(
        QStringLiteral("^cc-(by(-nc)?(-sa|-nd)?)(-4\\.0)?(-international)?$"));
    if (const auto m = by.match(key); m.hasMatch())
        return QStringLiteral("https://creativecommons.org/licenses/%1/4.0/legalcode")
            .arg(m.captured(1));
    // Any other text, including another version number, gives no URL.
    return {};
}

}  // namespace

// Appends every amendment definition to tests in the order listed; the aliases name the same test
// under another spelling of its label.
void addAmendments(QList<TestDefinition>& tests) {
    auto add = [&](TestDefinition t) { tests.append(std::move(t)); };
    add(vocabularyStandardized(QStringLiteral("AMENDMENT_BASISOFRECORD_STANDARDIZED"),
                               dwc("basisOfRecord"), Vocabulary::BasisOfRecord,
                               QStringLiteral("Darwin Core basisOfRecord")));
    add(vocabularyStandardized(QStringLiteral("AMENDMENT_DCTYPE_STANDARDIZED"),
                               QStringLiteral("dc:type"), Vocabulary::DcmiType,
                               QStringLiteral("DCMI Type Vocabulary")));
    add(vocabularyStandardized(QStringLiteral("AMENDMENT_ESTABLISHMENTMEANS_STANDARDIZED"),
                               dwc("establishmentMeans"), Vocabulary::EstablishmentMeans,
                               QStringLiteral("Establishment Means Controlled Vocabulary List of "
                                              "Terms")));
    add(vocabularyStandardized(QStringLiteral("AMENDMENT_DEGREEOFESTABLISHMENT_STANDARDIZED"),
                               dwc("degreeOfEstablishment"), Vocabulary::DegreeOfEstablishment,
                               QStringLiteral("Degree of Establishment Controlled Vocabulary List "
                                              "of Terms")));
    add(vocabularyStandardized(QStringLiteral("AMENDMENT_PATHWAY_STANDARDIZED"), dwc("pathway"),
                               Vocabulary::Pathway,
                               QStringLiteral("Pathway Controlled Vocabulary List of Terms")));
    // The proposed sex is capitalised to match how the labels are written.
    add(vocabularyStandardized(QStringLiteral("AMENDMENT_SEX_STANDARDIZED"), dwc("sex"),
                               Vocabulary::Sex, QStringLiteral("GBIF Sex Vocabulary"),
                               Form::Capitalized));
    add(vocabularyStandardized(QStringLiteral("AMENDMENT_TAXONRANK_STANDARDIZED"), dwc("taxonRank"),
                               Vocabulary::TaxonRank, QStringLiteral("GBIF TaxonRank Vocabulary")));
    add(vocabularyStandardized(QStringLiteral("AMENDMENT_OCCURRENCESTATUS_STANDARDIZED"),
                               dwc("occurrenceStatus"), Vocabulary::OccurrenceStatus,
                               QStringLiteral("Regex present/absent")));
    // Type status can hold several statuses separated by "|", so it needs its own membership and
    // look-up callbacks.
    add(standardized(
        QStringLiteral("AMENDMENT_TYPESTATUS_STANDARDIZED"), dwc("typeStatus"),
        QStringLiteral("GBIF TypeStatus Vocabulary"),
        [](const Vocabularies& v, const QString& value) {
            // Each "|" part names its status first.
            for (const QStringView part : QStringView(value).tokenize(u'|')) {
                // Only the first word of each part is checked, so "holotype of X" counts as
                // standard when "holotype" is listed.
                QStringView word = trimmedView(part);
                if (const qsizetype blank = word.indexOf(u' '); blank >= 0) word.truncate(blank);
                // An empty part or an unlisted first word makes the whole value non-standard.
                if (word.isEmpty() || !v.contains(Vocabulary::TypeStatus, word)) return false;
            }
            return true;
        },
        [](const Vocabularies& v, const QString& value) {
            // A value with several parts gets no proposal, so such a value is reported as matching
            // no single value.
            return value.contains(u'|') ? QString() : v.standardize(Vocabulary::TypeStatus, value);
        },
        Form::Capitalized));
    add(standardized(
        QStringLiteral("AMENDMENT_COUNTRYCODE_STANDARDIZED"), dwc("countryCode"),
        QStringLiteral("ISO 3166 Country Codes"),
        [](const Vocabularies& v, const QString& value) { return v.isCountryCode(trimmed(value)); },
        [](const Vocabularies& v, const QString& value) { return v.countryCodeOf(value); }));
    add(standardized(
        QStringLiteral("AMENDMENT_GEODETICDATUM_STANDARDIZED"), dwc("geodeticDatum"),
        QStringLiteral("EPSG"),
        [](const Vocabularies& v, const QString& value) {
            const QString t = trimmed(value);
            // The exact text "not recorded" also counts as standard.
            return t == u"not recorded" || v.contains(Vocabulary::GeodeticDatum, t);
        },
        [](const Vocabularies& v, const QString& value) {
            return v.standardize(Vocabulary::GeodeticDatum, value);
        }));
    add(amendment(QStringLiteral("AMENDMENT_LICENSE_STANDARDIZED"),
                  {QStringLiteral("dcterms:license")}, {}, {{kSourceAuthority, kLicenceAuthority}},
                  [](const Record& r, const ParameterValues& p, const Context&) {
                      if (!authorityAvailable(p, kLicenceAuthority))
                          return externalPrerequisites(
                              QStringLiteral("bdqval:sourceAuthority is not "
                                             "available"));
                      const QString term = QStringLiteral("dcterms:license");
                      const QString v = r.value(term);
                      // An empty licence is reported as naming no Creative Commons licence rather
                      // than as an empty term.
                      const QString to = isEmptyValue(v) ? QString() : licenceUrl(v);
                      if (to.isEmpty())
                          return notAmended(term +
                                            QStringLiteral(" names no Creative Commons licence"));
                      if (to == trimmed(v))
                          return notAmended(term + QStringLiteral(" is already standard"));
                      return amended(term, v, to);
                  },
                  {QStringLiteral("AMENDMENT_LICENCE_STANDARDIZED")}));
    add(dateStandardized(QStringLiteral("AMENDMENT_EVENTDATE_STANDARDIZED"), dwc("eventDate")));
    add(dateStandardized(QStringLiteral("AMENDMENT_DATEIDENTIFIED_STANDARDIZED"),
                         dwc("dateIdentified")));
    // These lambdas adapt the record-only helpers to the Body signature, ignoring the parameters
    // and context.
    add(amendment(QStringLiteral("AMENDMENT_DAY_STANDARDIZED"), {dwc("day")}, {}, {},
                  [](const Record& r, const ParameterValues&, const Context&) {
                      return dayStandardized(r);
                  }));
    add(amendment(QStringLiteral("AMENDMENT_MONTH_STANDARDIZED"), {dwc("month")}, {}, {},
                  [](const Record& r, const ParameterValues&, const Context&) {
                      return monthStandardized(r);
                  }));
    add(amendment(QStringLiteral("AMENDMENT_EVENTDATE_FROM_VERBATIM"), {dwc("eventDate")},
                  {dwc("verbatimEventDate")}, {},
                  [](const Record& r, const ParameterValues&, const Context&) {
                      return eventDateFromVerbatim(r);
                  }));
    add(amendment(QStringLiteral("AMENDMENT_EVENTDATE_FROM_YEARMONTHDAY"), {dwc("eventDate")},
                  {dwc("year"), dwc("month"), dwc("day")}, {},
                  [](const Record& r, const ParameterValues&, const Context&) {
                      return eventDateFromYearMonthDay(r);
                  }));
    add(amendment(QStringLiteral("AMENDMENT_EVENTDATE_FROM_YEARSTARTDAYOFYEARENDDAYOFYEAR"),
                  {dwc("eventDate")}, {dwc("year"), dwc("startDayOfYear"), dwc("endDayOfYear")}, {},
                  [](const Record& r, const ParameterValues&, const Context&) {
                      return eventDateFromDaysOfYear(r);
                  }));
    // Acts on the five date terms and reads only dwc:eventDate.
    add(amendment(
        QStringLiteral("AMENDMENT_EVENT_FROM_EVENTDATE"),
        {dwc("year"), dwc("month"), dwc("day"), dwc("startDayOfYear"), dwc("endDayOfYear")},
        {dwc("eventDate")}, {}, [](const Record& r, const ParameterValues&, const Context&) {
            return eventFromEventDate(r);
        }));
    // Registers EPSG:4326 as the default datum that geodeticDatumDefault() reads.
    add(amendment(QStringLiteral("AMENDMENT_GEODETICDATUM_ASSUMEDDEFAULT"), {dwc("geodeticDatum")},
                  {},
                  {{QStringLiteral("bdqval:defaultGeodeticDatum"), QStringLiteral("EPSG:4326")}},
                  [](const Record& r, const ParameterValues& p, const Context&) {
                      return geodeticDatumDefault(r, p);
                  }));
    // Registers "present" as the default status that occurrenceStatusDefault() reads.
    add(amendment(QStringLiteral("AMENDMENT_OCCURRENCESTATUS_ASSUMEDDEFAULT"),
                  {dwc("occurrenceStatus")}, {dwc("individualCount"), dwc("organismQuantity")},
                  {{QStringLiteral("bdqval:defaultOccurrenceStatus"), QStringLiteral("present")}},
                  [](const Record& r, const ParameterValues& p, const Context&) {
                      return occurrenceStatusDefault(r, p);
                  }));
    add(rangeFromVerbatim(QStringLiteral("AMENDMENT_MINELEVATION-MAXELEVATION_FROM_VERBATIM"),
                          dwc("minimumElevationInMeters"), dwc("maximumElevationInMeters"),
                          dwc("verbatimElevation"),
                          {QStringLiteral("AMENDMENT_MINELEVATIONMAXELEVATION_FROM_VERBATIM")}));
    add(rangeFromVerbatim(QStringLiteral("AMENDMENT_MINDEPTH-MAXDEPTH_FROM_VERBATIM"),
                          dwc("minimumDepthInMeters"), dwc("maximumDepthInMeters"),
                          dwc("verbatimDepth"),
                          {QStringLiteral("AMENDMENT_MINDEPTHMAXDEPTH_FROM_VERBATIM")}));
    // dwc:geodeticDatum is among the acted-upon terms because coordinatesFromVerbatim() can fill
    // it from dwc:verbatimSRS.
    add(amendment(QStringLiteral("AMENDMENT_COORDINATES_FROM_VERBATIM"),
                  {dwc("decimalLatitude"), dwc("decimalLongitude"), dwc("geodeticDatum")},
                  {dwc("verbatimCoordinates"), dwc("verbatimLatitude"), dwc("verbatimLongitude"),
                   dwc("verbatimCoordinateSystem"), dwc("verbatimSRS")},
                  {}, [](const Record& r, const ParameterValues&, const Context& c) {
                      return coordinatesFromVerbatim(r, c);
                  }));
}

}  // namespace korvi::bdq
