#include "localdb/bdq/VerbatimDate.h"

#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <optional>

#include "localdb/bdq/Vocabularies.h"

namespace korvi::bdq {
namespace {

// Month names (accents removed) in the languages collections write labels in.
const char* const kMonthNames[][12] = {
    {"january", "february", "march", "april", "may", "june", "july", "august", "september",
     "october", "november", "december"},
    {"januar", "februar", "mars", "april", "mai", "juni", "juli", "august", "september", "oktober",
     "november", "desember"},
    {"januari", "februari", "mars", "april", "maj", "juni", "juli", "augusti", "september",
     "oktober", "november", "december"},
    {"januar", "februar", "marz", "april", "mai", "juni", "juli", "august", "september", "oktober",
     "november", "dezember"},
    {"janvier", "fevrier", "mars", "avril", "mai", "juin", "juillet", "aout", "septembre",
     "octobre", "novembre", "decembre"},
    {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre",
     "octubre", "noviembre", "diciembre"},
    {"janeiro", "fevereiro", "marco", "abril", "maio", "junho", "julho", "agosto", "setembro",
     "outubro", "novembro", "dezembro"},
};

const char* const kRoman[] = {"i",   "ii",   "iii", "iv", "v",  "vi",
                              "vii", "viii", "ix",  "x",  "xi", "xii"};

// Words that say nothing about the date: weekdays, ordinal suffixes, fillers.
const char* const kIgnored[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday",
                                "sunday", "mon",     "tue",       "tues",     "wed",    "thu",
                                "thur",   "thurs",   "fri",       "sat",      "sun",    "st",
                                "nd",     "rd",      "th",        "of",       "the",    "den"};

// A month number from a month name, a unique abbreviation of at least three letters, or a
// Roman numeral; 0 when the word is none.
int monthOfWord(const QString& word) {
    for (int m = 0; m < 12; ++m)
        if (word == QLatin1String(kRoman[m])) return m + 1;
    int found = 0;
    for (const auto& language : kMonthNames)
        for (int m = 0; m < 12; ++m) {
            const QLatin1String name(language[m]);
            if (word == name) return m + 1;
            if (word.size() >= 3 && name.startsWith(word)) {
                if (found && found != m + 1) return -1;
                found = m + 1;
            }
        }
    return found;
}

struct Token {
    bool number = false;
    QString text;  // digits, or the word folded to lower case without accents
};

struct Parsed {
    int year = 0;  // 0: not written
    int month = 0;
    int day = 0;
};

QList<Token> tokenize(QStringView text) {
    QList<Token> out;
    const QString folded = foldName(text);
    for (qsizetype i = 0; i < folded.size();) {
        const QChar c = folded[i];
        if (c.isDigit() || c.isLetter()) {
            const bool digit = c.isDigit();
            const qsizetype start = i;
            while (i < folded.size() && (digit ? folded[i].isDigit() : folded[i].isLetter())) ++i;
            out.append({digit, folded.mid(start, i - start)});
        } else {
            ++i;
        }
    }
    return out;
}

// One date; without `needYear` the year may be left out (the first date of a range).
std::optional<Parsed> parseOne(QStringView text, bool needYear) {
    const QList<Token> tokens = tokenize(text);
    Parsed p;
    bool unknownDay = false;
    int yearAt = -1;
    QList<std::pair<int, int>> numbers;  // (value, token index) of the numbers besides the year
    for (int i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.number) {
            if (t.text.size() == 4) {
                if (yearAt >= 0) return std::nullopt;
                yearAt = i;
                p.year = t.text.toInt();
            } else if (t.text.size() <= 2) {
                numbers.append({t.text.toInt(), i});
            } else {
                return std::nullopt;
            }
            continue;
        }
        bool ignored = false;
        for (const char* w : kIgnored) ignored = ignored || t.text == QLatin1String(w);
        if (ignored) continue;
        if (t.text == u"xx") {
            unknownDay = true;
            continue;
        }
        const int month = monthOfWord(t.text);
        if (month <= 0 || p.month) return std::nullopt;
        p.month = month;
    }
    if (yearAt < 0 && needYear) return std::nullopt;
    if (yearAt >= 0 && (p.year < 1000 || p.year > 2999)) return std::nullopt;
    if (p.month) {
        if (numbers.size() > 1 || (unknownDay && !numbers.isEmpty())) return std::nullopt;
        if (numbers.size() == 1) p.day = numbers[0].first;
    } else if (numbers.size() == 1) {
        if (unknownDay) return std::nullopt;
        p.month = numbers[0].first;
    } else if (numbers.size() == 2) {
        const int a = numbers[0].first, b = numbers[1].first;
        const bool yearFirst = yearAt >= 0 && yearAt < numbers[0].second;
        // Year, month, day; year, day, month only when the day cannot be a month; day and
        // month before the year when one of them cannot be a month.
        bool dayFirst = false;
        if (yearFirst)
            dayFirst = a > 12 && b <= 12;
        else if (a > 12 && b <= 12)
            dayFirst = true;
        else if (!(b > 12 && a <= 12) && a != b)
            return std::nullopt;  // day and month could be either way round
        p.day = dayFirst ? a : b;
        p.month = dayFirst ? b : a;
    } else if (!numbers.isEmpty()) {
        return std::nullopt;
    }
    if (p.month < 0 || p.month > 12 || (p.day && !p.month) || p.day < 0 || p.day > 31)
        return std::nullopt;
    if (!p.month && !p.year) return std::nullopt;
    if (p.year && p.day && !QDate(p.year, p.month, p.day).isValid()) return std::nullopt;
    return p;
}

QString isoText(const Parsed& p) {
    QString out = QStringLiteral("%1").arg(p.year, 4, 10, QLatin1Char('0'));
    if (p.month) out += QStringLiteral("-%1").arg(p.month, 2, 10, QLatin1Char('0'));
    if (p.day) out += QStringLiteral("-%1").arg(p.day, 2, 10, QLatin1Char('0'));
    return out;
}

}  // namespace

QString interpretVerbatimDate(QStringView text) {
    const QString t = text.trimmed().toString();
    if (t.isEmpty()) return {};
    static const QRegularExpression decade(QStringLiteral("^(\\d{3})0'?s$"));
    if (const auto m = decade.match(t); m.hasMatch())
        return m.captured(1) + QStringLiteral("0-01-01/") + m.captured(1) +
               QStringLiteral("9-12-31");
    static const QRegularExpression cjk(
        QStringLiteral("^(\\d{4})\\s*年\\s*(\\d{1,2})\\s*月(?:\\s*(\\d{1,2})\\s*日)?$"));
    if (const auto m = cjk.match(t); m.hasMatch()) {
        Parsed p{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
        if (p.month < 1 || p.month > 12) return {};
        if (p.day && !QDate(p.year, p.month, p.day).isValid()) return {};
        return isoText(p);
    }
    if (const auto one = parseOne(t, true)) return isoText(*one);
    // A range: the first date takes what it leaves out from the second and must name a month.
    static const QRegularExpression separator(QStringLiteral("\\s*(?:-|–|\\bto\\b)\\s*"));
    auto it = separator.globalMatch(t);
    while (it.hasNext()) {
        const auto m = it.next();
        const QStringView left = QStringView(t).left(m.capturedStart());
        auto first = parseOne(left, false);
        const auto second = parseOne(QStringView(t).mid(m.capturedEnd()), true);
        // A bare day before a full date shares its month: "1.-15.VII.1932".
        static const QRegularExpression bareDay(QStringLiteral("^(\\d{1,2})\\.?$"));
        if (const auto d = bareDay.match(left.trimmed().toString());
            d.hasMatch() && second && second->day)
            first = Parsed{0, second->month, d.captured(1).toInt()};
        if (!first || !second || !first->month) continue;
        Parsed a = *first;
        if (!a.year) a.year = second->year;
        if (bool(a.day) != bool(second->day)) continue;
        if (a.day && !QDate(a.year, a.month, a.day).isValid()) continue;
        const QDate from(a.year, a.month, a.day ? a.day : 1);
        const QDate to(second->year, second->month ? second->month : 1,
                       second->day ? second->day : 1);
        if (from > to) continue;
        return isoText(a) + u'/' + isoText(*second);
    }
    return {};
}

}  // namespace korvi::bdq
