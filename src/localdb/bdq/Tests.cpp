/*
 * Builds the program's table of data-quality tests and the shared helpers their bodies use. Each
 * TestDefinition pairs a label and its aliases, the terms it acts upon or consults, its parameter
 * definitions and a body. run() first resolves the parameters into a ParameterValues: given values
 * are trimmed, blanks are replaced by defaults, and the "{current year}" and "{current day}"
 * placeholders are expanded from the context's day; run() then calls the body with the record.
 * Bodies answer through the small constructors here (compliant, notCompliant, prerequisites,
 * notAmended, proposal). buildTests runs once, on the first call of allTests, and appends the
 * spatial tests and the amendments after its own; findTest searches that list in order.
 */
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/Trim.h"
#include "localdb/bdq/Bdq.h"
#include "localdb/bdq/IsoDate.h"
#include "localdb/bdq/Values.h"
#include "localdb/bdq/Vocabularies.h"

namespace korvi::bdq {

// Maps each status to the name written in results. The trailing empty string is reached only for a
// value outside the enumeration.
QString statusName(Status status) {
    switch (status) {
        case Status::RunHasResult:
            return QStringLiteral("RUN_HAS_RESULT");
        case Status::InternalPrerequisitesNotMet:
            return QStringLiteral("INTERNAL_PREREQUISITES_NOT_MET");
        case Status::ExternalPrerequisitesNotMet:
            return QStringLiteral("EXTERNAL_PREREQUISITES_NOT_MET");
        case Status::Amended:
            return QStringLiteral("AMENDED");
        case Status::FilledIn:
            return QStringLiteral("FILLED_IN");
        case Status::NotAmended:
            return QStringLiteral("NOT_AMENDED");
    }
    return {};
}

// Searches the proposed term/value pairs in order. The first pair with the term wins, and an
// unknown term gives an empty string.
QString Response::proposedValue(QStringView term) const {
    for (const auto& [t, v] : proposed)
        if (t == term) return v;
    return {};
}

// White space alone counts as empty, so " " fails every NotEmpty test.
bool isEmptyValue(QStringView value) {
    return trimmedView(value).isEmpty();
}

namespace {
// Short local names for the parsers, so that test bodies can read number(v) and integer(v).
std::optional<double> number(QStringView text) {
    return plainNumber(text);
}
std::optional<qint64> integer(QStringView text) {
    return plainInteger(text);
}
}  // namespace

// One resolved parameter. value holds the trimmed given text or the default, and given is true
// only for a non-blank supplied value. number and date are parsed once here, so each test body
// reads them without parsing again.
struct ParameterValues::Entry {
    QString name;
    QString value;
    bool given = false;
    std::optional<double> number;
    std::optional<DateInterval> date;
};

// Resolves every defined parameter in definition order. Names in given that have no definition are
// ignored.
ParameterValues::ParameterValues(const QList<ParameterDefinition>& definitions,
                                 const Parameters& given, QDate today) {
    auto entries = std::make_shared<std::vector<Entry>>();
    for (const ParameterDefinition& d : definitions) {
        Entry e;
        e.name = d.name;
        const auto it = given.constFind(d.name);
        // A blank supplied value counts as not given, so the default applies and isGiven reports
        // false.
        if (it != given.cend() && !isEmptyValue(*it)) {
            e.value = trimmed(*it);
            e.given = true;
        } else {
            e.value = d.defaultValue;
        }
        // Placeholders are expanded after the choice between the default and the given text, so
        // either can use them. "{current year}" becomes the year of the context's day as digits,
        // and "{current day}" becomes that day as an ISO date.
        if (e.value == QLatin1String("{current year}")) e.value = QString::number(today.year());
        if (e.value == QLatin1String("{current day}")) e.value = today.toString(Qt::ISODate);
        // Qualified so that the free helper is called rather than the member
        // ParameterValues::number, which name lookup would find first inside this class.
        e.number = korvi::bdq::number(e.value);
        // Every entry is also tried as a date. A value that is no ISO date leaves date empty, and
        // date() then returns null.
        e.date = parseIsoDate(e.value);
        entries->push_back(std::move(e));
    }
    // Held by a shared pointer, so copies of a ParameterValues share the entries and the pointers
    // that date() hands out.
    entries_ = std::move(entries);
}

// Searches the entries in definition order. Comparing data pointers first matches quickly when the
// caller passes the same QString object the definition was built from, and the content comparison
// covers every other case. Of two entries with one name, only the first is found.
const ParameterValues::Entry* ParameterValues::find(const QString& name) const {
    for (const Entry& e : *entries_)
        if (e.name.constData() == name.constData() || e.name == name) return &e;
    return nullptr;
}

// An undefined name gives an empty string here; isGiven gives false, number no value and date
// null.
QString ParameterValues::value(const QString& name) const {
    const Entry* e = find(name);
    return e ? e->value : QString();
}

bool ParameterValues::isGiven(const QString& name) const {
    const Entry* e = find(name);
    return e && e->given;
}

std::optional<double> ParameterValues::number(const QString& name) const {
    const Entry* e = find(name);
    return e ? e->number : std::nullopt;
}

const DateInterval* ParameterValues::date(const QString& name) const {
    const Entry* e = find(name);
    // The pointer points into the shared entries and stays valid while this object or a copy of it
    // lives.
    return e && e->date ? &*e->date : nullptr;
}

Response TestDefinition::run(const Record& record, const Parameters& given,
                             const Context& context) const {
    // Parameters are resolved afresh on each run, so "{current day}" follows the context's day
    // rather than the day the tests were built.
    return body(record, ParameterValues(parameters, given, context.today), context);
}

namespace {

const QString kCompliant = QStringLiteral("COMPLIANT");
const QString kNotCompliant = QStringLiteral("NOT_COMPLIANT");
const QString kSourceAuthority = QStringLiteral("bdqval:sourceAuthority");
const QString kEarliest = QStringLiteral("bdqval:earliestValidDate");
const QString kLatest = QStringLiteral("bdqval:latestValidDate");

// The shared shapes of validation responses. Prerequisite failures carry no result, only a
// comment.
Response compliant(const QString& comment) {
    return {Status::RunHasResult, kCompliant, comment, {}};
}
Response notCompliant(const QString& comment) {
    return {Status::RunHasResult, kNotCompliant, comment, {}};
}
Response prerequisites(const QString& comment) {
    return {Status::InternalPrerequisitesNotMet, QString(), comment, {}};
}
// The standard comment for a blank required term, e.g. "dwc:year is bdqval:Empty".
Response emptyTerm(const QString& term) {
    return prerequisites(term + QStringLiteral(" is bdqval:Empty"));
}

}  // namespace

// A decimal number as written: optional sign, digits with an optional point, optional exponent.
std::optional<double> plainNumber(QStringView text) {
    // The text is trimmed first. Text longer than 64 characters cannot fit the buffer and is
    // rejected outright.
    const QStringView t = trimmedView(text);
    const qsizetype n = t.size();
    if (n == 0 || n > 64) return std::nullopt;
    // The buffer mirrors t index for index and holds only ASCII signs, digits, the point and 'e',
    // so from_chars never sees other characters.
    char buffer[64];
    qsizetype i = 0;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') buffer[i] = char(t[i].unicode()), ++i;
        return i - from;
    };
    if (t[0] == u'+' || t[0] == u'-') buffer[i] = char(t[i].unicode()), ++i;
    // mantissa counts the digits on both sides of the point, so ".5" and "5." pass while "." or
    // "-" alone is rejected.
    qsizetype mantissa = digits();
    if (i < n && t[i] == u'.') {
        buffer[i] = '.';
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return std::nullopt;
    // An exponent needs at least one digit: "1e5" and "1E-5" pass, "1e" and "1e+" do not.
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        buffer[i] = 'e';
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) buffer[i] = char(t[i].unicode()), ++i;
        if (digits() == 0) return std::nullopt;
    }
    // Any leftover character rejects the text, so "1.5m", "0x10", "inf", "nan" and text with inner
    // blanks give no number.
    if (i != n) return std::nullopt;
    // from_chars does not accept a leading '+', so it is skipped; "+2.5" parses as 2.5.
    const char* first = buffer + (buffer[0] == '+' ? 1 : 0);
    double v = 0;
    const auto [end, ec] = std::from_chars(first, buffer + n, v);
    // Overflowing values such as "1e400" are rejected by the error code or the finiteness check
    // rather than becoming infinity.
    if (ec != std::errc() || end != buffer + n || !std::isfinite(v)) return std::nullopt;
    return v;
}

// An integer as written: optional sign and digits only.
std::optional<qint64> plainInteger(QStringView text) {
    const QStringView t = trimmedView(text);
    // At most 18 characters keeps every accepted value below 10^18 in magnitude, well inside
    // qint64, so toLongLong cannot overflow.
    if (t.isEmpty() || t.size() > 18) return std::nullopt;
    qsizetype i = (t[0] == u'+' || t[0] == u'-') ? 1 : 0;
    // A sign with no digits is not an integer.
    if (i == t.size()) return std::nullopt;
    for (qsizetype j = i; j < t.size(); ++j)
        if (t[j] < u'0' || t[j] > u'9') return std::nullopt;
    // Leading zeros are allowed: "007" gives 7 and "-0" gives 0.
    return t.toLongLong();
}

// Rounds to the given number of decimals and drops trailing zeros and a bare point. (2.50, 2)
// gives "2.5", (3.0, 2) gives "3", and (1234, -2) gives "1200".
QString numberText(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    // -0.001 rounded to two decimals is -0.0. It compares equal to 0 and is replaced, so no "-0"
    // is printed.
    if (rounded == 0) rounded = 0;  // no "-0"
    if (decimals <= 0) return QString::number(rounded, 'f', 0);
    // With decimals above zero the text always has a point, so the expression strips only zeros
    // after it: "100.00" becomes "100", not "1".
    return QString::number(rounded, 'f', decimals)
        .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// NOT_AMENDED with a comment and no proposed values.
Response notAmended(const QString& comment) {
    return {Status::NotAmended, QString(), comment, {}};
}

// Writes the pairs as a JSON object in list order, escaping backslashes and double quotes in the
// values only; {{"dwc:countryCode", "NO"}} gives {"dwc:countryCode":"NO"}. The pairs themselves
// are kept for proposedValue.
Response proposal(Status status, QList<std::pair<QString, QString>> values,
                  const QString& comment) {
    QString json = QStringLiteral("{");
    for (const auto& [term, value] : values) {
        // A comma goes before every pair but the first; the text being longer than the opening
        // brace shows that a pair is already written.
        if (json.size() > 1) json += u',';
        QString v = value;
        v.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        json += QStringLiteral("\"%1\":\"%2\"").arg(term, v);
    }
    json += u'}';
    return {status, json, comment, std::move(values)};
}

Response internalPrerequisites(const QString& comment) {
    return {Status::InternalPrerequisitesNotMet, QString(), comment, {}};
}

Response externalPrerequisites(const QString& comment) {
    return {Status::ExternalPrerequisitesNotMet, QString(), comment, {}};
}

namespace {

// The Gregorian rule: 1900 is not a leap year, 2000 is.
bool isLeapYear(qint64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A vocabulary test reads from the shipped vocabulary; any other named source authority is not
// available here.
bool sourceAuthorityAvailable(const ParameterValues& p, const QString& defaultValue) {
    // An ungiven or blank authority means the shipped vocabulary. Apart from that, only the exact
    // default text is accepted.
    if (!p.isGiven(kSourceAuthority)) return true;
    return p.value(kSourceAuthority) == defaultValue;
}

Response externalMissing() {
    return {Status::ExternalPrerequisitesNotMet,
            QString(),
            QStringLiteral("bdqval:sourceAuthority is not available"),
            {}};
}

TestDefinition notEmpty(const QString& label, const QString& term, QStringList aliases = {}) {
    TestDefinition t;
    t.label = label;
    t.aliases = std::move(aliases);
    t.actedUpon = {term};
    const QString ok = term + QStringLiteral(" is bdqval:NotEmpty");
    // The body captures the term and its compliant comment by value, so the comment string is
    // built once per test rather than once per record.
    t.body = [term, ok](const Record& r, const ParameterValues&, const Context&) {
        return isEmptyValue(r.value(term))
                   ? notCompliant(term + QStringLiteral(" is empty; it needs a value"))
                   : compliant(ok);
    };
    return t;
}

TestDefinition anyNotEmpty(const QString& label, const QStringList& terms,
                           QStringList aliases = {}) {
    TestDefinition t;
    t.label = label;
    t.aliases = std::move(aliases);
    t.actedUpon = terms;
    QStringList oks;
    for (const QString& term : terms) oks << term + QStringLiteral(" is bdqval:NotEmpty");
    // Compliant on the first non-empty term in list order, naming that term. oks runs parallel to
    // terms.
    t.body = [terms, oks](const Record& r, const ParameterValues&, const Context&) {
        for (qsizetype i = 0; i < terms.size(); ++i)
            if (!isEmptyValue(r.value(terms[i]))) return compliant(oks[i]);
        return notCompliant(QStringLiteral("%1 are all empty; at least one of them needs a value")
                                .arg(terms.join(QStringLiteral(", "))));
    };
    return t;
}

TestDefinition issueNotEmpty(const QString& label, const QString& term, QStringList aliases) {
    TestDefinition t;
    t.label = label;
    t.aliases = std::move(aliases);
    t.type = TestType::Issue;
    t.actedUpon = {term};
    // Issue tests invert the sense: a filled term is the POTENTIAL_ISSUE and an empty one is
    // NOT_ISSUE, both with RUN_HAS_RESULT.
    t.body = [term](const Record& r, const ParameterValues&, const Context&) {
        if (isEmptyValue(r.value(term)))
            return Response{Status::RunHasResult,
                            QStringLiteral("NOT_ISSUE"),
                            term + QStringLiteral(" is bdqval:Empty"),
                            {}};
        return Response{Status::RunHasResult,
                        QStringLiteral("POTENTIAL_ISSUE"),
                        term + QStringLiteral(" is bdqval:NotEmpty"),
                        {}};
    };
    return t;
}

// COMPLIANT when the value (as a whole, or by a per-value key) is in the vocabulary. The
// comment of a failure lists the vocabulary when it is short, else gives `hint`.
TestDefinition vocabularyTest(const QString& label, const QString& term, Vocabulary vocabulary,
                              const QString& authority, QStringList aliases = {},
                              std::function<bool(const Vocabularies&, const QString&)> check = {},
                              QString hint = {}) {
    TestDefinition t;
    t.label = label;
    t.aliases = std::move(aliases);
    t.actedUpon = {term};
    // The authority parameter is registered with its default, so sourceAuthorityAvailable has the
    // value each run compares against.
    t.parameters = {{kSourceAuthority, authority}};
    const QString okComment = term + QStringLiteral(" is in the bdqval:sourceAuthority");
    t.body = [term, vocabulary, authority, check, hint, okComment](
                 const Record& r, const ParameterValues& p, const Context& c) {
        // Availability is judged before the value, so a foreign authority gives
        // EXTERNAL_PREREQUISITES_NOT_MET even for an empty term.
        if (!sourceAuthorityAvailable(p, authority) || !c.vocabularies) return externalMissing();
        const QString v = r.value(term);
        if (isEmptyValue(v)) return emptyTerm(term);
        // A custom check replaces the plain membership test. The vocabulary is then consulted only
        // to list values in a failure comment, and not at all when a hint is given.
        const bool ok = check ? check(*c.vocabularies, v) : c.vocabularies->contains(vocabulary, v);
        if (ok) return compliant(okComment);
        QString expected = hint;
        if (expected.isEmpty()) {
            const QStringList values = c.vocabularies->values(vocabulary);
            // Vocabularies of 12 values or fewer are listed in full; longer ones are only named by
            // their authority.
            expected =
                values.size() <= 12
                    ? QStringLiteral("expected one of %1").arg(values.join(QStringLiteral(", ")))
                    : QStringLiteral("expected a term of the %1").arg(authority);
        }
        return notCompliant(
            // Written for curators: the term and the value first, the source named last.
            QStringLiteral("%1 \"%2\" is not a standard value: %3 (source: %4)")
                .arg(term, trimmed(v), expected, authority));
    };
    return t;
}

// NonNegative turns a negative value into a prerequisite failure rather than a range failure.
enum class Bound { Any, NonNegative };

// COMPLIANT when the number lies within [minParam, maxParam].
TestDefinition numberInRange(const QString& label, const QString& term, const QString& minName,
                             const QString& minDefault, const QString& maxName,
                             const QString& maxDefault, Bound bound) {
    TestDefinition t;
    t.label = label;
    t.actedUpon = {term};
    t.parameters = {{minName, minDefault}, {maxName, maxDefault}};
    const QString ok = term + QStringLiteral(" is in range");
    t.body = [=](const Record& r, const ParameterValues& p, const Context&) {
        const QString v = r.value(term);
        if (isEmptyValue(v)) return emptyTerm(term);
        const auto n = number(v);
        // A value that is not plain decimal text is a prerequisite failure, not NOT_COMPLIANT.
        if (!n) return prerequisites(term + QStringLiteral(" is not a number"));
        if (bound == Bound::NonNegative && *n < 0)
            return prerequisites(term + QStringLiteral(" is not zero or a positive number"));
        const auto lo = p.number(minName);
        const auto hi = p.number(maxName);
        // The limits come from parameters, so a non-numeric given limit stops the test before the
        // value is judged.
        if (!lo || !hi)
            return prerequisites(QStringLiteral("The range parameters are not numbers"));
        // Both limits are inclusive: with the depth defaults 0 and 11000, both 0 and 11000 pass.
        if (*n >= *lo && *n <= *hi) return compliant(ok);
        // The limits are quoted as the parameter texts, not as reformatted numbers.
        return notCompliant(QStringLiteral("%1 \"%2\" is outside the range %3 to %4")
                                .arg(term, trimmed(v), p.value(minName), p.value(maxName)));
    };
    return t;
}

TestDefinition lessThan(const QString& label, const QString& minTerm, const QString& maxTerm,
                        Bound bound) {
    // Compliant when the first term is not greater than the second, so equal values pass, e.g. 100
    // and 100.
    const QString ok = minTerm + QStringLiteral(" is not greater than ") + maxTerm;
    TestDefinition t;
    t.label = label;
    t.actedUpon = {minTerm, maxTerm};
    t.body = [=](const Record& r, const ParameterValues&, const Context&) {
        const QString a = r.value(minTerm), b = r.value(maxTerm);
        if (isEmptyValue(a)) return emptyTerm(minTerm);
        if (isEmptyValue(b)) return emptyTerm(maxTerm);
        const auto x = number(a), y = number(b);
        // Either value being unparsable, or negative under NonNegative, stops the test as a
        // prerequisite failure.
        if (!x || !y || (bound == Bound::NonNegative && (*x < 0 || *y < 0)))
            return prerequisites(QStringLiteral("%1 or %2 is not %3")
                                     .arg(minTerm, maxTerm,
                                          bound == Bound::NonNegative
                                              ? QStringLiteral("zero or a positive number")
                                              : QStringLiteral("a number")));
        if (*x <= *y) return compliant(ok);
        return notCompliant(QStringLiteral("%1 \"%2\" is greater than %3 \"%4\"")
                                .arg(minTerm, trimmed(a), maxTerm, trimmed(b)));
    };
    return t;
}

TestDefinition coordinateInRange(const QString& label, const QString& term, double limit) {
    // The limit is symmetric and inclusive: for latitude, -90 and 90 pass and 90.0001 fails. The
    // limit is printed through arg(double), so 90 appears as "90".
    const QString ok = QStringLiteral("%1 is between -%2 and %2").arg(term).arg(limit);
    TestDefinition t;
    t.label = label;
    t.actedUpon = {term};
    t.body = [=](const Record& r, const ParameterValues&, const Context&) {
        const QString v = r.value(term);
        if (isEmptyValue(v)) return emptyTerm(term);
        const auto n = number(v);
        if (!n) return prerequisites(term + QStringLiteral(" is not interpretable as a number"));
        if (*n >= -limit && *n <= limit) return compliant(ok);
        return notCompliant(
            QStringLiteral("%1 \"%2\" is not between -%3 and %3").arg(term, trimmed(v)).arg(limit));
    };
    return t;
}

// A date test's range [earliest, latest] from its parameters, by whole days.
std::optional<std::pair<QDate, QDate>> dateRange(const ParameterValues& p) {
    // Both parameters must parse as ISO dates. A year-only value is an interval, so the range runs
    // from the first day of the earliest value to the last day of the latest; e.g. an expanded
    // "{current year}" reaches the last day of that year.
    const DateInterval* e = p.date(kEarliest);
    const DateInterval* l = p.date(kLatest);
    if (!e || !l) return std::nullopt;
    return std::make_pair(e->firstDay(), l->lastDay());
}

TestDefinition dateStandard(const QString& label, const QString& term) {
    TestDefinition t;
    t.label = label;
    t.actedUpon = {term};
    const QString ok = term + QStringLiteral(" is a valid ISO 8601 date");
    // Only checks that the value parses; the range is a separate test.
    t.body = [=](const Record& r, const ParameterValues&, const Context&) {
        const QString v = r.value(term);
        if (isEmptyValue(v)) return emptyTerm(term);
        if (parseIsoDate(v)) return compliant(ok);
        return notCompliant(QStringLiteral("%1 \"%2\" is not a valid ISO 8601 date, such as "
                                           "1963-03-08, 1963-03 or 1963-03-08/1963-03-10")
                                .arg(term, trimmed(v)));
    };
    return t;
}

// startDayOfYear / endDayOfYear in 1..365, or 366 in a leap year of the event date.
TestDefinition dayOfYearInRange(const QString& label, const QString& term, bool atStart) {
    TestDefinition t;
    t.label = label;
    t.actedUpon = {term};
    t.consulted = {QStringLiteral("dwc:eventDate")};
    const QString inRange = term + QStringLiteral(" is in range");
    t.body = [=](const Record& r, const ParameterValues&, const Context&) {
        const QString v = r.value(term);
        if (isEmptyValue(v)) return emptyTerm(term);
        const auto n = integer(v);
        // Days 1 to 365 are valid in any year and need no dwc:eventDate.
        if (n && *n >= 1 && *n <= 365) return compliant(inRange);
        // 366 is valid only in a leap year, so the year comes from dwc:eventDate: its first day
        // for a start day and its last day for an end day. This matters when the event spans the
        // turn of a year.
        if (n && *n == 366) {
            const auto date = parseIsoDate(r.value(QStringLiteral("dwc:eventDate")));
            if (!date)
                return prerequisites(term +
                                     QStringLiteral(" is 366 and dwc:eventDate gives no year"));
            const int year = atStart ? date->firstDay().year() : date->lastDay().year();
            if (isLeapYear(year)) return compliant(term + QStringLiteral(" is in a leap year"));
            return notCompliant(QStringLiteral("%1 \"%2\" is a day of a leap year, but "
                                               "dwc:eventDate lies in %3, which is not one")
                                    .arg(term, trimmed(v))
                                    .arg(year));
        }
        // Zero, 367 and non-integer text such as "12.5" all land here.
        return notCompliant(QStringLiteral("%1 \"%2\" is not a whole number from 1 to 365 (366 "
                                           "in a leap year)")
                                .arg(term, trimmed(v)));
    };
    return t;
}

TestDefinition integerStandard(const QString& label, const QString& term, int lo, int hi) {
    const QString ok =
        QStringLiteral("%1 is a whole number from %2 to %3").arg(term).arg(lo).arg(hi);
    TestDefinition t;
    t.label = label;
    t.actedUpon = {term};
    t.body = [=](const Record& r, const ParameterValues&, const Context&) {
        const QString v = r.value(term);
        if (isEmptyValue(v)) return emptyTerm(term);
        const auto n = integer(v);
        // An inclusive integer range. Decimal text such as "3.0" is no integer and fails as
        // NOT_COMPLIANT.
        if (n && *n >= lo && *n <= hi) return compliant(ok);
        return notCompliant(QStringLiteral("%1 \"%2\" is not a whole number from %3 to %4")
                                .arg(term, trimmed(v))
                                .arg(lo)
                                .arg(hi));
    };
    return t;
}

// Ordered so that a day of 1 to 28 passes whatever dwc:month and dwc:year hold. Only days 29 to 31
// consult the month, and only February 29 consults the year.
Response dayInRange(const Record& r) {
    const QString dayText = r.value(QStringLiteral("dwc:day"));
    if (isEmptyValue(dayText)) return emptyTerm(QStringLiteral("dwc:day"));
    const auto day = integer(dayText);
    if (!day) return prerequisites(QStringLiteral("dwc:day is not interpretable as an integer"));
    const auto month = integer(r.value(QStringLiteral("dwc:month")));
    const bool monthOk = month && *month >= 1 && *month <= 12;
    if (*day >= 1 && *day <= 28) return compliant(QStringLiteral("dwc:day is in range"));
    if (*day >= 29 && *day <= 31) {
        if (!monthOk)
            return prerequisites(
                QStringLiteral("dwc:day is 29 to 31 and dwc:month is not a month number"));
        if (*month == 2 && *day == 29) {
            const QString yearText = r.value(QStringLiteral("dwc:year"));
            const auto year = integer(yearText);
            // The year text must be exactly four characters after trimming, so a two-digit year or
            // a signed one stops the test.
            if (!year || trimmedView(yearText).size() != 4)
                return prerequisites(
                    QStringLiteral("dwc:day is 29 in February and dwc:year is not a valid year"));
            if (isLeapYear(*year)) return compliant(QStringLiteral("dwc:day is in range"));
            return notCompliant(
                QStringLiteral("dwc:day \"29\" is in February of %1, which is not a "
                               "leap year")
                    .arg(*year));
        }
        // Any leap year serves as the probe, since February 29 was settled above. In it February
        // has 29 days, so day 30 or 31 in month 2 fails, and day 31 in month 4 fails against
        // April's 30 days.
        const QDate probe(2000, int(*month), 1);
        if (*day <= probe.daysInMonth()) return compliant(QStringLiteral("dwc:day is in range"));
        return notCompliant(
            QStringLiteral("dwc:day \"%1\" does not exist in month %2").arg(*day).arg(*month));
    }
    // Reached for days below 1 or above 31.
    return notCompliant(
        QStringLiteral("dwc:day \"%1\" is not between 1 and 31").arg(trimmed(dayText)));
}

Response eventDateInRange(const Record& r, const ParameterValues& p) {
    const QString term = QStringLiteral("dwc:eventDate");
    const QString v = r.value(term);
    if (isEmptyValue(v)) return emptyTerm(term);
    const auto date = parseIsoDate(v);
    if (!date) return prerequisites(term + QStringLiteral(" is not a valid ISO 8601 date"));
    const auto range = dateRange(p);
    if (!range) return prerequisites(QStringLiteral("The valid date range is not a pair of dates"));
    // Compliant only when the whole interval of the event date lies within the range. A value with
    // month precision needs both its first and its last day inside.
    if (date->firstDay() >= range->first && date->lastDay() <= range->second)
        return compliant(QStringLiteral("dwc:eventDate is in range"));
    // The range is quoted as the parameter texts after placeholder expansion.
    return notCompliant(QStringLiteral("dwc:eventDate \"%1\" is not between %2 and %3")
                            .arg(trimmed(v), p.value(kEarliest), p.value(kLatest)));
}

Response yearInRange(const Record& r, const ParameterValues& p) {
    const QString v = r.value(QStringLiteral("dwc:year"));
    if (isEmptyValue(v)) return emptyTerm(QStringLiteral("dwc:year"));
    const auto year = integer(v);
    if (!year) return prerequisites(QStringLiteral("dwc:year is not interpretable as an integer"));
    const auto range = dateRange(p);
    if (!range) return prerequisites(QStringLiteral("The valid date range is not a pair of dates"));
    // Only the years of the range ends count, so an earliest value with a month or a day still
    // admits its whole year.
    if (*year >= range->first.year() && *year <= range->second.year())
        return compliant(QStringLiteral("dwc:year is in range"));
    return notCompliant(QStringLiteral("dwc:year \"%1\" is not between %2 and %3")
                            .arg(trimmed(v))
                            .arg(range->first.year())
                            .arg(range->second.year()));
}

// The identification must lie in the valid range and, when the event date is included, must not
// end before the event begins; an overlap passes.
Response dateIdentifiedInRange(const Record& r, const ParameterValues& p) {
    const QString term = QStringLiteral("dwc:dateIdentified");
    const QString v = r.value(term);
    if (isEmptyValue(v)) return emptyTerm(term);
    const auto identified = parseIsoDate(v);
    if (!identified) return prerequisites(term + QStringLiteral(" is not a valid ISO 8601 date"));
    // Only "false", in any case, excludes the event date. Any other text includes it, and so does
    // a blank one, which falls back to the default.
    const bool includeEvent =
        p.value(QStringLiteral("bdqval:includeEventDate")).compare(u"false", Qt::CaseInsensitive) !=
        0;
    const QString eventText = r.value(QStringLiteral("dwc:eventDate"));
    std::optional<DateInterval> event;
    // An empty event date simply skips the ordering check, but an unparsable one stops the test.
    if (includeEvent && !isEmptyValue(eventText)) {
        event = parseIsoDate(eventText);
        if (!event)
            return prerequisites(QStringLiteral("dwc:eventDate is not a valid ISO 8601 date"));
    }
    const auto range = dateRange(p);
    if (!range) return prerequisites(QStringLiteral("The valid date range is not a pair of dates"));
    if (identified->firstDay() < range->first || identified->lastDay() > range->second)
        return notCompliant(QStringLiteral("dwc:dateIdentified \"%1\" is not between %2 and %3")
                                .arg(trimmed(v), p.value(kEarliest), p.value(kLatest)));
    // For example, an identification on a single day before the event's first day fails, while one
    // dated within the event's interval passes.
    if (event && identified->lastDay() < event->firstDay())
        return notCompliant(
            QStringLiteral("dwc:dateIdentified \"%1\" is before dwc:eventDate \"%2\"")
                .arg(trimmed(v), trimmed(eventText)));
    return compliant(QStringLiteral("dwc:dateIdentified is in range"));
}

// Compares each filled date term with what dwc:eventDate implies, and names every term that
// disagrees together with what the date would give.
Response eventConsistent(const Record& r) {
    const QString eventText = r.value(QStringLiteral("dwc:eventDate"));
    if (isEmptyValue(eventText)) return emptyTerm(QStringLiteral("dwc:eventDate"));
    const QString names[] = {QStringLiteral("dwc:year"), QStringLiteral("dwc:month"),
                             QStringLiteral("dwc:day"), QStringLiteral("dwc:startDayOfYear"),
                             QStringLiteral("dwc:endDayOfYear")};
    QString values[5];
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        values[i] = r.value(names[i]);
        any = any || !isEmptyValue(values[i]);
    }
    // With none of the five terms filled, there is nothing to compare.
    if (!any)
        return prerequisites(QStringLiteral(
            "dwc:year, dwc:month, dwc:day, dwc:startDayOfYear and dwc:endDayOfYear are "
            "bdqval:Empty"));
    const auto date = parseIsoDate(eventText);
    // Unlike in the range tests, an unparsable event date is itself the inconsistency and gives
    // NOT_COMPLIANT.
    if (!date)
        return notCompliant(QStringLiteral("dwc:eventDate \"%1\" is not a valid ISO 8601 date")
                                .arg(trimmed(eventText)));
    const QDate a = date->firstDay(), b = date->lastDay();
    const DatePrecision precision = date->precision();
    QStringList wrong, expected;
    // The expectation is written only for a term that disagrees.
    auto check = [&](int i, bool fine, auto&& expectation) {
        // Empty terms are skipped. The expectation is a lambda, so its text is built only for a
        // term that disagrees.
        if (isEmptyValue(values[i]) || fine) return;
        wrong << QStringLiteral("%1 \"%2\"").arg(names[i], trimmed(values[i]));
        expected << expectation();
    };
    auto is = [&](int i, qint64 expected) {
        // A term that is not an integer never equals the expected number.
        const auto n = integer(values[i]);
        return n && *n == expected;
    };
    // What each term would have to hold, or why it cannot hold anything.
    const bool oneYear = a.year() == b.year();
    const bool oneMonth = oneYear && a.month() == b.month();
    // An event spanning two years matches no year value, so any filled dwc:year disagrees and the
    // expectation reads "no single year".
    check(0, oneYear && is(0, a.year()), [&] {
        return oneYear ? QStringLiteral("year %1").arg(a.year()) : QStringLiteral("no single year");
    });
    // dwc:month agrees only when the date has at least month precision and stays within one month
    // of one year.
    check(1, precision >= DatePrecision::Month && oneMonth && is(1, a.month()), [&] {
        return precision >= DatePrecision::Month && oneMonth
                   ? QStringLiteral("month %1").arg(a.month())
                   : QStringLiteral("no single month");
    });
    // dwc:day needs day precision and a single day; a range of several days matches no day value.
    check(2, precision >= DatePrecision::Day && a == b && is(2, a.day()), [&] {
        return precision >= DatePrecision::Day && a == b ? QStringLiteral("day %1").arg(a.day())
                                                         : QStringLiteral("no single day");
    });
    // The start day of year follows the interval's start alone, so a range from a day to a month
    // still has a start day even though its end day is undefined.
    check(3, date->start.precision >= DatePrecision::Day && is(3, a.dayOfYear()), [&] {
        return date->start.precision >= DatePrecision::Day
                   ? QStringLiteral("start day of year %1").arg(a.dayOfYear())
                   : QStringLiteral("no start day");
    });
    check(4, date->end.precision >= DatePrecision::Day && is(4, b.dayOfYear()), [&] {
        return date->end.precision >= DatePrecision::Day
                   ? QStringLiteral("end day of year %1").arg(b.dayOfYear())
                   : QStringLiteral("no end day");
    });
    if (wrong.isEmpty())
        return compliant(QStringLiteral("The date terms agree with dwc:eventDate"));
    // For example, dwc:month "3" against a single day in April gives "dwc:month "3" does not agree
    // with dwc:eventDate ..., which gives month 4". Two or more wrong terms take "do".
    return notCompliant(QStringLiteral("%1 %2 not agree with dwc:eventDate \"%3\", which gives %4")
                            .arg(wrong.join(QStringLiteral(", ")),
                                 wrong.size() == 1 ? QStringLiteral("does") : QStringLiteral("do"),
                                 trimmed(eventText), expected.join(QStringLiteral(", "))));
}

Response coordinatesNotZero(const Record& r) {
    const QString lat = r.value(QStringLiteral("dwc:decimalLatitude"));
    const QString lon = r.value(QStringLiteral("dwc:decimalLongitude"));
    // Both coordinates must be numbers. "0", "0.0" and "-0" all count as zero, and the test fails
    // only when both are zero.
    const auto y = number(lat), x = number(lon);
    if (!y || !x)
        return prerequisites(QStringLiteral(
            "dwc:decimalLatitude or dwc:decimalLongitude is bdqval:Empty or not a number"));
    if (*y != 0 || *x != 0) return compliant(QStringLiteral("The coordinates are not both zero"));
    return notCompliant(QStringLiteral("dwc:decimalLatitude \"%1\" and dwc:decimalLongitude "
                                       "\"%2\" are both zero, a common placeholder for unknown "
                                       "coordinates")
                            .arg(trimmed(lat), trimmed(lon)));
}

Response coordinateUncertaintyInRange(const Record& r) {
    const QString term = QStringLiteral("dwc:coordinateUncertaintyInMeters");
    const QString v = r.value(term);
    if (isEmptyValue(v)) return emptyTerm(term);
    const auto n = number(v);
    if (!n) return prerequisites(term + QStringLiteral(" is not a number"));
    // Inclusive: 1 passes and 0 fails.
    if (*n >= 1 && *n <= 20037509)
        return compliant(QStringLiteral("dwc:coordinateUncertaintyInMeters is in range"));
    return notCompliant(
        QStringLiteral("%1 \"%2\" is not between 1 and 20037509").arg(term, trimmed(v)));
}

Response countryNotEmpty(const Record& r) {
    const QString country = trimmed(r.value(QStringLiteral("dwc:country")));
    const QString code = trimmed(r.value(QStringLiteral("dwc:countryCode")));
    // Compliant when dwc:country is filled or the code is XZ. The first branch only passes a "High
    // seas" country with XZ on to the second branch, for its comment specific to XZ.
    if (!country.isEmpty() &&
        !(code == u"XZ" && country.compare(u"High seas", Qt::CaseInsensitive) == 0))
        return compliant(QStringLiteral("dwc:country is bdqval:NotEmpty"));
    if (code == u"XZ")
        return compliant(QStringLiteral("dwc:countryCode XZ stands for the high seas"));
    return notCompliant(QStringLiteral("dwc:country is empty; it needs a value"));
}

const QString kCountryAuthority = QStringLiteral("ISO 3166 Country Codes");

Response countryCountryCodeConsistent(const Record& r, const ParameterValues& p, const Context& c) {
    // Availability is checked first, then each term's emptiness; the matching itself is left to
    // Vocabularies::countryMatchesCode.
    if (!sourceAuthorityAvailable(p, kCountryAuthority) || !c.vocabularies)
        return externalMissing();
    const QString country = trimmed(r.value(QStringLiteral("dwc:country")));
    const QString code = trimmed(r.value(QStringLiteral("dwc:countryCode")));
    if (country.isEmpty()) return emptyTerm(QStringLiteral("dwc:country"));
    if (code.isEmpty()) return emptyTerm(QStringLiteral("dwc:countryCode"));
    if (c.vocabularies->countryMatchesCode(country, code))
        return compliant(QStringLiteral("dwc:country matches dwc:countryCode"));
    // The code's own country name, when the vocabularies know one, is shown so the curator sees
    // what was expected.
    const QString expected = c.vocabularies->countryName(code);
    if (expected.isEmpty())
        return notCompliant(QStringLiteral("dwc:countryCode \"%1\" is not an ISO 3166-1 code of "
                                           "a country named \"%2\"")
                                .arg(code, country));
    return notCompliant(
        QStringLiteral("dwc:country \"%1\" does not match dwc:countryCode \"%2\" (%3)")
            .arg(country, code, expected));
}

// Checks the atomic name parts against the words of dwc:scientificName. dwc:genericName must be
// the first word, dwc:specificEpithet the second, and dwc:infraspecificEpithet any word from the
// third on; all comparisons are case-sensitive.
Response polynomialConsistent(const Record& r) {
    const QString name = trimmed(r.value(QStringLiteral("dwc:scientificName")));
    const QString generic = trimmed(r.value(QStringLiteral("dwc:genericName")));
    const QString specific = trimmed(r.value(QStringLiteral("dwc:specificEpithet")));
    const QString infra = trimmed(r.value(QStringLiteral("dwc:infraspecificEpithet")));
    if (name.isEmpty()) return emptyTerm(QStringLiteral("dwc:scientificName"));
    if (generic.isEmpty() && specific.isEmpty() && infra.isEmpty())
        return prerequisites(QStringLiteral(
            "dwc:genericName, dwc:specificEpithet and dwc:infraspecificEpithet are bdqval:Empty"));
    // The words of the name; a subgenus in parentheses and hybrid signs are no parts of the
    // polynomial.
    QList<QStringView> tokens;
    const QStringView all(name);
    // Splits on white space; for "Carabus (Megodontus) violaceus purpurascens" the words kept are
    // Carabus, violaceus and purpurascens.
    for (qsizetype i = 0; i < all.size();) {
        while (i < all.size() && all[i].isSpace()) ++i;
        const qsizetype start = i;
        while (i < all.size() && !all[i].isSpace()) ++i;
        // Trailing white space leaves no word and ends the loop.
        if (i == start) break;
        const QStringView w = all.mid(start, i - start);
        if ((w.startsWith(u'(') && w.endsWith(u')')) || w == u"×" || w == u"x") continue;
        tokens.append(w);
    }
    QStringList wrong;
    if (!generic.isEmpty() && (tokens.isEmpty() || tokens[0] != generic))
        wrong << QStringLiteral("dwc:genericName");
    if (!specific.isEmpty() && (tokens.size() < 2 || tokens[1] != specific))
        wrong << QStringLiteral("dwc:specificEpithet");
    // Any later position is accepted, so a rank marker or authorship may stand between the
    // epithets, e.g. "Quercus robur subsp. robur".
    if (!infra.isEmpty() && !tokens.mid(2).contains(QStringView(infra)))
        wrong << QStringLiteral("dwc:infraspecificEpithet");
    if (wrong.isEmpty())
        return compliant(QStringLiteral("dwc:scientificName agrees with its atomic parts"));
    return notCompliant(QStringLiteral("dwc:scientificName \"%1\" does not agree with %2")
                            .arg(name, wrong.join(QStringLiteral(", "))));
}

// Measures the length of the event date's interval in seconds. A missing or unparsable date gives
// the result NOT_REPORTED with INTERNAL_PREREQUISITES_NOT_MET.
Response eventDateDuration(const Record& r) {
    const QString v = r.value(QStringLiteral("dwc:eventDate"));
    const Response missing{
        Status::InternalPrerequisitesNotMet, QStringLiteral("NOT_REPORTED"), QString(), {}};
    if (isEmptyValue(v)) {
        Response m = missing;
        m.comment = QStringLiteral("dwc:eventDate is bdqval:Empty");
        return m;
    }
    const auto date = parseIsoDate(v);
    if (!date) {
        Response m = missing;
        m.comment = QStringLiteral("dwc:eventDate is not a valid ISO 8601 date");
        return m;
    }
    // The result is the number from durationSeconds, written as text.
    return {Status::RunHasResult,
            QString::number(date->durationSeconds()),
            QStringLiteral("Duration of dwc:eventDate in seconds"),
            {}};
}

bool typeStatusKnown(const Vocabularies& v, const QString& value) {
    // Each "|"-separated part names its status first: "holotype of Carabus nemoralis".
    for (const QStringView part : QStringView(value).tokenize(u'|')) {
        QStringView word = trimmedView(part);
        // Only the first word is looked up, so any text after the first space is free.
        if (const qsizetype blank = word.indexOf(u' '); blank >= 0) word.truncate(blank);
        if (word.isEmpty() || !v.contains(Vocabulary::TypeStatus, word)) return false;
    }
    return true;
}

bool geodeticDatumKnown(const Vocabularies& v, const QString& value) {
    const QString t = trimmed(value);
    // "not recorded" is accepted only in exactly this form. Any other value needs the EPSG:
    // prefix, in any case, and the whole trimmed text must be in the vocabulary.
    if (t == u"not recorded") return true;
    return t.startsWith(u"EPSG:", Qt::CaseInsensitive) && v.contains(Vocabulary::GeodeticDatum, t);
}

// Ignores the vocabularies; the trimmed value must match the pattern as a whole.
bool licenseKnown(const Vocabularies&, const QString& value) {
    static const QRegularExpression re(QStringLiteral(
        "^https?://creativecommons\\.org/(licenses/(by|by-sa|by-nc|by-nc-sa|by-nd|by-nc-nd)/4\\.0|"
        "publicdomain/zero/1\\.0)/((deed|legalcode)(\\.(id|eu|da|de|en|es|fr|fy|hr|it|lv|lt|mi|ni|"
        "no|pl|pt|ro|si|fi|sv|tr|cs|el|ru|uk|ar|jp|zh-hans|zh-hant|ko))?)?$"));
    return re.match(trimmed(value)).hasMatch();
}

bool countryCodeKnown(const Vocabularies& v, const QString& value) {
    // The value is trimmed before lookup, so " NO " counts as NO.
    return v.isCountryCode(trimmed(value));
}

bool occurrenceStatusKnown(const Vocabularies& v, const QString& value) {
    // The value goes to the vocabulary as written, without the trimming that countryCodeKnown
    // applies.
    return v.contains(Vocabulary::OccurrenceStatus, value);
}

// Builds the list once, for allTests. List order matters, because findTest returns the first test
// whose label or alias matches.
QList<TestDefinition> buildTests() {
    QList<TestDefinition> tests;
    auto add = [&](TestDefinition t) { tests.append(std::move(t)); };
    // Accepts any callable, so the lambdas below can forward to plain functions. It sets no test
    // type; the measure below changes the type afterwards.
    auto withBody =
        [](QString label, QStringList acted, QStringList consulted,
           QList<ParameterDefinition> params,
           std::function<Response(const Record&, const ParameterValues&, const Context&)> body,
           QStringList aliases = {}) {
            TestDefinition t;
            t.label = std::move(label);
            t.actedUpon = std::move(acted);
            t.consulted = std::move(consulted);
            t.parameters = std::move(params);
            t.body = std::move(body);
            t.aliases = std::move(aliases);
            return t;
        };
    const QString L = QStringLiteral("dwc:");
    // dwc("year") gives "dwc:year".
    auto dwc = [&](const char* name) { return L + QLatin1String(name); };

    // Terms that must hold something.
    add(notEmpty(QStringLiteral("VALIDATION_BASISOFRECORD_NOTEMPTY"), dwc("basisOfRecord")));
    add(notEmpty(QStringLiteral("VALIDATION_COUNTRYCODE_NOTEMPTY"), dwc("countryCode")));
    add(notEmpty(QStringLiteral("VALIDATION_DCTYPE_NOTEMPTY"), QStringLiteral("dc:type")));
    add(notEmpty(QStringLiteral("VALIDATION_DECIMALLATITUDE_NOTEMPTY"), dwc("decimalLatitude")));
    add(notEmpty(QStringLiteral("VALIDATION_DECIMALLONGITUDE_NOTEMPTY"), dwc("decimalLongitude")));
    add(notEmpty(QStringLiteral("VALIDATION_EVENTDATE_NOTEMPTY"), dwc("eventDate")));
    add(notEmpty(QStringLiteral("VALIDATION_GEODETICDATUM_NOTEMPTY"), dwc("geodeticDatum")));
    add(notEmpty(QStringLiteral("VALIDATION_KINGDOM_NOTEMPTY"), dwc("kingdom")));
    add(notEmpty(QStringLiteral("VALIDATION_LICENSE_NOTEMPTY"), QStringLiteral("dcterms:license"),
                 {QStringLiteral("VALIDATION_LICENCE_NOTEMPTY")}));
    add(notEmpty(QStringLiteral("VALIDATION_NAMEPUBLISHEDINYEAR_NOTEMPTY"),
                 dwc("namePublishedInYear")));
    add(notEmpty(QStringLiteral("VALIDATION_OCCURRENCEID_NOTEMPTY"), dwc("occurrenceID")));
    add(notEmpty(QStringLiteral("VALIDATION_OCCURRENCESTATUS_NOTEMPTY"), dwc("occurrenceStatus"),
                 {QStringLiteral("VALIDATION_OCCUURENCESTATUS_NOTEMPTY")}));
    add(notEmpty(QStringLiteral("VALIDATION_SCIENTIFICNAME_NOTEMPTY"), dwc("scientificName")));
    add(notEmpty(QStringLiteral("VALIDATION_SCIENTIFICNAMEAUTHORSHIP_NOTEMPTY"),
                 dwc("scientificNameAuthorship")));
    add(notEmpty(QStringLiteral("VALIDATION_SCIENTIFICNAMEID_NOTEMPTY"), dwc("scientificNameID")));
    add(notEmpty(QStringLiteral("VALIDATION_TAXONRANK_NOTEMPTY"), dwc("taxonRank")));
    add(notEmpty(QStringLiteral("VALIDATION_YEAR_NOTEMPTY"), dwc("year")));
    // dwc:countryCode is consulted so that the code XZ can stand in for an empty country.
    add(withBody(QStringLiteral("VALIDATION_COUNTRY_NOTEMPTY"), {dwc("country")},
                 {dwc("countryCode")}, {},
                 [](const Record& r, const ParameterValues&, const Context&) {
                     return countryNotEmpty(r);
                 }));
    // Each alias is a second label that findTest also accepts.
    add(anyNotEmpty(QStringLiteral("VALIDATION_EVENTTEMPORAL_NOTEMPTY"),
                    {dwc("eventDate"), dwc("year"), dwc("month"), dwc("day"), dwc("startDayOfYear"),
                     dwc("endDayOfYear"), dwc("verbatimEventDate")},
                    {QStringLiteral("VALIDATION_EVENT_TEMPORAL_NOTEMPTY")}));
    add(anyNotEmpty(QStringLiteral("VALIDATION_LOCATION_NOTEMPTY"), {dwc("higherGeographyID"),
                                                                     dwc("higherGeography"),
                                                                     dwc("continent"),
                                                                     dwc("country"),
                                                                     dwc("countryCode"),
                                                                     dwc("stateProvince"),
                                                                     dwc("county"),
                                                                     dwc("municipality"),
                                                                     dwc("waterBody"),
                                                                     dwc("island"),
                                                                     dwc("islandGroup"),
                                                                     dwc("locality"),
                                                                     dwc("locationID"),
                                                                     dwc("verbatimLocality"),
                                                                     dwc("decimalLatitude"),
                                                                     dwc("decimalLongitude"),
                                                                     dwc("verbatimCoordinates"),
                                                                     dwc("verbatimLatitude"),
                                                                     dwc("verbatimLongitude"),
                                                                     dwc("footprintWKT")}));
    add(anyNotEmpty(QStringLiteral("VALIDATION_TAXON_NOTEMPTY"), {dwc("taxonID"),
                                                                  dwc("scientificNameID"),
                                                                  dwc("acceptedNameUsageID"),
                                                                  dwc("parentNameUsageID"),
                                                                  dwc("originalNameUsageID"),
                                                                  dwc("taxonConceptID"),
                                                                  dwc("scientificName"),
                                                                  dwc("higherClassification"),
                                                                  dwc("kingdom"),
                                                                  dwc("phylum"),
                                                                  dwc("class"),
                                                                  dwc("order"),
                                                                  dwc("superfamily"),
                                                                  dwc("family"),
                                                                  dwc("subfamily"),
                                                                  dwc("tribe"),
                                                                  dwc("subtribe"),
                                                                  dwc("genus"),
                                                                  dwc("genericName"),
                                                                  dwc("subgenus"),
                                                                  dwc("infragenericEpithet"),
                                                                  dwc("specificEpithet"),
                                                                  dwc("infraspecificEpithet"),
                                                                  dwc("vernacularName"),
                                                                  dwc("cultivarEpithet")}));
    add(issueNotEmpty(QStringLiteral("ISSUE_DATAGENERALIZATIONS_NOTEMPTY"),
                      dwc("dataGeneralizations"),
                      {QStringLiteral("ISSUE_DATAGENERALIZATIONS_NOTNOTEMPTY")}));
    add(issueNotEmpty(QStringLiteral("ISSUE_ESTABLISHMENTMEANS_NOTEMPTY"),
                      dwc("establishmentMeans"), {}));

    // Values from controlled vocabularies.
    add(vocabularyTest(QStringLiteral("VALIDATION_BASISOFRECORD_STANDARD"), dwc("basisOfRecord"),
                       Vocabulary::BasisOfRecord, QStringLiteral("Darwin Core basisOfRecord")));
    // Country codes are judged by countryCodeKnown alone, and the hint replaces any listing of
    // values.
    add(vocabularyTest(QStringLiteral("VALIDATION_COUNTRYCODE_STANDARD"), dwc("countryCode"),
                       Vocabulary::BasisOfRecord, kCountryAuthority, {}, countryCodeKnown,
                       QStringLiteral("expected a two-letter ISO 3166-1 code such as NO or SE")));
    add(vocabularyTest(QStringLiteral("VALIDATION_GEODETICDATUM_STANDARD"), dwc("geodeticDatum"),
                       Vocabulary::GeodeticDatum, QStringLiteral("EPSG"), {}, geodeticDatumKnown,
                       QStringLiteral("expected a datum or geographic CRS code such as EPSG:4326 "
                                      "(WGS 84), or \"not recorded\"")));
    add(vocabularyTest(QStringLiteral("VALIDATION_OCCURRENCESTATUS_STANDARD"),
                       dwc("occurrenceStatus"), Vocabulary::OccurrenceStatus,
                       QStringLiteral("Regex present/absent"), {}, occurrenceStatusKnown,
                       QStringLiteral("expected present or absent")));
    add(vocabularyTest(QStringLiteral("VALIDATION_TYPESTATUS_STANDARD"), dwc("typeStatus"),
                       Vocabulary::TypeStatus, QStringLiteral("GBIF TypeStatus Vocabulary"), {},
                       typeStatusKnown,
                       QStringLiteral("expected a type status word such as holotype, isotype or "
                                      "paratype at the start of each |-separated part")));
    add(vocabularyTest(QStringLiteral("VALIDATION_DCTYPE_STANDARD"), QStringLiteral("dc:type"),
                       Vocabulary::DcmiType, QStringLiteral("DCMI Type Vocabulary")));
    add(vocabularyTest(QStringLiteral("VALIDATION_LICENSE_STANDARD"),
                       QStringLiteral("dcterms:license"), Vocabulary::DcmiType,
                       QStringLiteral("Creative Commons 4.0 Licenses or CC0"),
                       {QStringLiteral("VALIDATION_LICENCE_STANDARD")}, licenseKnown,
                       QStringLiteral("expected a Creative Commons 4.0 or CC0 1.0 licence URL")));
    add(vocabularyTest(QStringLiteral("VALIDATION_ESTABLISHMENTMEANS_STANDARD"),
                       dwc("establishmentMeans"), Vocabulary::EstablishmentMeans,
                       QStringLiteral("Establishment Means Controlled Vocabulary List of Terms")));
    add(vocabularyTest(
        QStringLiteral("VALIDATION_DEGREEOFESTABLISHMENT_STANDARD"), dwc("degreeOfEstablishment"),
        Vocabulary::DegreeOfEstablishment,
        QStringLiteral("Degree of Establishment Controlled Vocabulary List of Terms")));
    add(vocabularyTest(QStringLiteral("VALIDATION_PATHWAY_STANDARD"), dwc("pathway"),
                       Vocabulary::Pathway,
                       QStringLiteral("Pathway Controlled Vocabulary List of Terms")));
    add(vocabularyTest(QStringLiteral("VALIDATION_SEX_STANDARD"), dwc("sex"), Vocabulary::Sex,
                       QStringLiteral("GBIF Sex Vocabulary")));
    add(vocabularyTest(QStringLiteral("VALIDATION_TAXONRANK_STANDARD"), dwc("taxonRank"),
                       Vocabulary::TaxonRank, QStringLiteral("GBIF TaxonRank Vocabulary")));
    // Registers the ISO 3166 authority as the default that countryCountryCodeConsistent compares
    // against.
    add(withBody(QStringLiteral("VALIDATION_COUNTRYCOUNTRYCODE_CONSISTENT"),
                 {dwc("country"), dwc("countryCode")}, {}, {{kSourceAuthority, kCountryAuthority}},
                 countryCountryCodeConsistent,
                 {QStringLiteral("VALIDATION_COUNTRY_COUNTRYCODE_CONSISTENT")}));

    // Dates.
    add(dateStandard(QStringLiteral("VALIDATION_EVENTDATE_STANDARD"), dwc("eventDate")));
    add(dateStandard(QStringLiteral("VALIDATION_DATEIDENTIFIED_STANDARD"), dwc("dateIdentified")));
    // The placeholder for the latest value is expanded on each run by ParameterValues, from the
    // context's day.
    add(withBody(
        QStringLiteral("VALIDATION_EVENTDATE_INRANGE"), {dwc("eventDate")}, {},
        {{kEarliest, QStringLiteral("1582-11-15")}, {kLatest, QStringLiteral("{current year}")}},
        [](const Record& r, const ParameterValues& p, const Context&) {
            return eventDateInRange(r, p);
        }));
    // includeEventDate defaults to "true", so the identification is checked against the event date
    // unless a run sets it to false.
    add(withBody(QStringLiteral("VALIDATION_DATEIDENTIFIED_INRANGE"), {dwc("dateIdentified")},
                 {dwc("eventDate")},
                 {{kEarliest, QStringLiteral("1753-01-01")},
                  {kLatest, QStringLiteral("{current day}")},
                  {QStringLiteral("bdqval:includeEventDate"), QStringLiteral("true")}},
                 [](const Record& r, const ParameterValues& p, const Context&) {
                     return dateIdentifiedInRange(r, p);
                 }));
    add(withBody(
        QStringLiteral("VALIDATION_EVENT_CONSISTENT"),
        {dwc("eventDate"), dwc("day"), dwc("month"), dwc("year"), dwc("startDayOfYear"),
         dwc("endDayOfYear")},
        {}, {},
        [](const Record& r, const ParameterValues&, const Context&) { return eventConsistent(r); },
        {QStringLiteral("VALIDATION_EVENTDATE_CONSISTENT")}));
    add(withBody(QStringLiteral("VALIDATION_YEAR_INRANGE"), {dwc("year")}, {},
                 {{kEarliest, QStringLiteral("1582")}, {kLatest, QStringLiteral("{current year}")}},
                 [](const Record& r, const ParameterValues& p, const Context&) {
                     return yearInRange(r, p);
                 }));
    add(integerStandard(QStringLiteral("VALIDATION_MONTH_STANDARD"), dwc("month"), 1, 12));
    add(integerStandard(QStringLiteral("VALIDATION_DAY_STANDARD"), dwc("day"), 1, 31));
    add(withBody(
        QStringLiteral("VALIDATION_DAY_INRANGE"), {dwc("day")}, {dwc("month"), dwc("year")}, {},
        [](const Record& r, const ParameterValues&, const Context&) { return dayInRange(r); }));
    add(dayOfYearInRange(QStringLiteral("VALIDATION_STARTDAYOFYEAR_INRANGE"), dwc("startDayOfYear"),
                         true));
    add(dayOfYearInRange(QStringLiteral("VALIDATION_ENDDAYOFYEAR_INRANGE"), dwc("endDayOfYear"),
                         false));
    {
        TestDefinition t = withBody(QStringLiteral("MEASURE_EVENTDATE_DURATIONINSECONDS"),
                                    {dwc("eventDate")}, {}, {},
                                    [](const Record& r, const ParameterValues&, const Context&) {
                                        return eventDateDuration(r);
                                    },
                                    {QStringLiteral("MEASURE_EVENTDATE_PRECISIONINSECONDS")});
        // Set after withBody, which sets no type; the measure's result is a number rather than
        // COMPLIANT.
        t.type = TestType::Measure;
        add(std::move(t));
    }

    // Coordinates, elevation and depth.
    add(coordinateInRange(QStringLiteral("VALIDATION_DECIMALLATITUDE_INRANGE"),
                          dwc("decimalLatitude"), 90));
    add(coordinateInRange(QStringLiteral("VALIDATION_DECIMALLONGITUDE_INRANGE"),
                          dwc("decimalLongitude"), 180));
    add(withBody(QStringLiteral("VALIDATION_COORDINATES_NOTZERO"),
                 {dwc("decimalLatitude"), dwc("decimalLongitude")}, {}, {},
                 [](const Record& r, const ParameterValues&, const Context&) {
                     return coordinatesNotZero(r);
                 },
                 {QStringLiteral("VALIDATION_COORDINATES_ZERO")}));
    add(withBody(QStringLiteral("VALIDATION_COORDINATEUNCERTAINTY_INRANGE"),
                 {dwc("coordinateUncertaintyInMeters")}, {}, {},
                 [](const Record& r, const ParameterValues&, const Context&) {
                     return coordinateUncertaintyInRange(r);
                 }));
    const QString minElev = QStringLiteral("bdqval:minimumValidElevationInMeters");
    const QString maxElev = QStringLiteral("bdqval:maximumValidElevationInMeters");
    const QString minDepth = QStringLiteral("bdqval:minimumValidDepthInMeters");
    const QString maxDepth = QStringLiteral("bdqval:maximumValidDepthInMeters");
    // The minimum and maximum elevation tests share the same two parameter names, so one pair of
    // limits governs both; the depth tests do likewise.
    add(numberInRange(QStringLiteral("VALIDATION_MINELEVATION_INRANGE"),
                      dwc("minimumElevationInMeters"), minElev, QStringLiteral("-430"), maxElev,
                      QStringLiteral("8850"), Bound::Any));
    add(numberInRange(QStringLiteral("VALIDATION_MAXELEVATION_INRANGE"),
                      dwc("maximumElevationInMeters"), minElev, QStringLiteral("-430"), maxElev,
                      QStringLiteral("8850"), Bound::Any));
    add(numberInRange(QStringLiteral("VALIDATION_MINDEPTH_INRANGE"), dwc("minimumDepthInMeters"),
                      minDepth, QStringLiteral("0"), maxDepth, QStringLiteral("11000"),
                      Bound::NonNegative));
    add(numberInRange(QStringLiteral("VALIDATION_MAXDEPTH_INRANGE"), dwc("maximumDepthInMeters"),
                      minDepth, QStringLiteral("0"), maxDepth, QStringLiteral("11000"),
                      Bound::NonNegative));
    // Elevations may be negative; depths must not be.
    add(lessThan(QStringLiteral("VALIDATION_MINELEVATION_LESSTHAN_MAXELEVATION"),
                 dwc("minimumElevationInMeters"), dwc("maximumElevationInMeters"), Bound::Any));
    add(lessThan(QStringLiteral("VALIDATION_MINDEPTH_LESSTHAN_MAXDEPTH"),
                 dwc("minimumDepthInMeters"), dwc("maximumDepthInMeters"), Bound::NonNegative));

    // Names.
    add(withBody(QStringLiteral("VALIDATION_POLYNOMIAL_CONSISTENT"),
                 {dwc("scientificName"), dwc("genericName"), dwc("specificEpithet"),
                  dwc("infraspecificEpithet")},
                 {}, {}, [](const Record& r, const ParameterValues&, const Context&) {
                     return polynomialConsistent(r);
                 }));

    // The spatial tests and the amendments come last. A label or alias reused there would be
    // shadowed in findTest by an earlier test.
    addSpatialTests(tests);
    addAmendments(tests);
    return tests;
}

}  // namespace

const QList<TestDefinition>& allTests() {
    // A function-local static, built on first use with thread-safe initialisation. The list is
    // never changed afterwards, so the pointers findTest returns stay valid for the life of the
    // program.
    static const QList<TestDefinition> tests = buildTests();
    return tests;
}

// Compares the trimmed label with each test's label and then with its aliases, in list order. An
// unknown label gives null.
const TestDefinition* findTest(QStringView label) {
    // Labels are names: any white space around them goes (the BDQ material has a label ending in
    // a no-break space).
    const QStringView wanted = label.trimmed();
    for (const TestDefinition& t : allTests()) {
        if (t.label == wanted) return &t;
        for (const QString& a : t.aliases)
            if (a == wanted) return &t;
    }
    return nullptr;
}

}  // namespace korvi::bdq
