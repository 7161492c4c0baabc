// The validated rows of V_ECHO_DARWINCORE, made from the staged Darwin Core terms in one
// INSERT ... SELECT (docs/schema.md lists how each column is filled).
#include <sqlite3.h>

#include <QDate>
#include <QStringList>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "core/Regional.h"
#include "core/Trim.h"
#include "localdb/Flow.h"
#include "localdb/Schema.h"
#include "localdb/Sqlite.h"
#include "localdb/bdq/Vocabularies.h"

namespace korvi::localdb {

namespace {

// The text of an argument, trimmed. Short ASCII texts are widened into a buffer on the stack.
class ArgText {
public:
    QStringView read(sqlite3_value* v) {
        const unsigned char* p = sqlite3_value_text(v);
        if (!p) return {};
        const int n = sqlite3_value_bytes(v);
        bool ascii = n <= int(sizeof buffer_ / sizeof buffer_[0]);
        for (int i = 0; ascii && i < n; ++i) ascii = p[i] < 0x80;
        if (ascii) {
            for (int i = 0; i < n; ++i) buffer_[i] = char16_t(p[i]);
            return trimmedView(QStringView(buffer_, n));
        }
        big_ = QString::fromUtf8(reinterpret_cast<const char*>(p), n);
        return trimmedView(big_);
    }

private:
    char16_t buffer_[64];
    QString big_;
};

QStringView argText(sqlite3_value* v, ArgText& holder) {
    return holder.read(v);
}

void resultText(sqlite3_context* ctx, const QString& text) {
    if (text.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_text16(ctx, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

const FlowContext& flowContext(sqlite3_context* ctx) {
    return *static_cast<const FlowContext*>(sqlite3_user_data(ctx));
}

// The number a staged text holds under the regional settings.
std::optional<double> stagedNumber(QStringView t, const Regional& regional) {
    // A whole number of up to 15 digits (the usual elevation or uncertainty) is read exactly here.
    if (const qsizetype sign = t.startsWith(u'-') ? 1 : 0;
        t.size() > sign && t.size() <= 15 + sign) {
        qint64 whole = 0;
        qsizetype i = sign;
        for (; i < t.size() && t[i].unicode() >= u'0' && t[i].unicode() <= u'9'; ++i)
            whole = whole * 10 + (t[i].unicode() - u'0');
        if (i == t.size()) return sign ? -double(whole) : double(whole);
    }
    return t.isEmpty() ? std::nullopt : regional.toFloat(t);
}

// korvi_number(text): the number under the regional settings, NULL when it is none. Each value
// that uses a number asks for it, so a row asks for the same text several times: the last
// texts read are kept with their numbers (the reading depends on the decimal separator only).
void numberFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    struct Kept {
        char text[24];
        int bytes = -1;
        char16_t separator = 0;
        std::optional<double> number;
    };
    thread_local std::array<Kept, 4> kept;
    thread_local unsigned next = 0;

    const Regional& regional = flowContext(ctx).regional;
    const char16_t separator = regional.decimalSeparator().unicode();
    const char* raw = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int bytes = raw ? sqlite3_value_bytes(argv[0]) : -1;
    const bool keepable = raw && bytes <= int(sizeof kept[0].text);
    std::optional<double> n;
    bool found = false;
    if (keepable) {
        for (const Kept& k : kept) {
            if (k.bytes == bytes && k.separator == separator &&
                std::memcmp(k.text, raw, size_t(bytes)) == 0) {
                n = k.number;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        ArgText holder;
        n = stagedNumber(argText(argv[0], holder), regional);
        if (keepable) {
            Kept& k = kept[next++ % kept.size()];
            std::memcpy(k.text, raw, size_t(bytes));
            k.bytes = bytes;
            k.separator = separator;
            k.number = n;
        }
    }
    if (n)
        sqlite3_result_double(ctx, *n);
    else
        sqlite3_result_null(ctx);
}

// korvi_int(text): a whole number, NULL when the text is none.
void intFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ArgText holder;
    bool ok = false;
    const qint64 n = argText(argv[0], holder).toLongLong(&ok);
    if (ok)
        sqlite3_result_int64(ctx, n);
    else
        sqlite3_result_null(ctx);
}

// korvi_date(text): a date in the regional short date format as ISO text.
void dateFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ArgText holder;
    const QStringView t = argText(argv[0], holder);
    const FlowContext& context = flowContext(ctx);
    const auto d = t.isEmpty() ? std::nullopt : context.regional.toDate(t, context.today);
    resultText(ctx, d ? d->toString(Qt::ISODate) : QString());
}

// korvi_event_start(eventDate, year, month, day): the first date of an ISO 8601 eventDate (a
// range's start), else the date of year, month and day; ISO text.
void eventStartFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ArgText holder;
    const QStringView event = argText(argv[0], holder);
    if (!event.isEmpty()) {
        const qsizetype slash = event.indexOf(u'/');
        const QStringView first = slash < 0 ? event : event.left(slash);
        // The usual form, yyyy-MM-dd, is read here; it is its own ISO text.
        if (first.size() >= 10) {
            const QStringView ymd = first.left(10);
            bool digits = ymd[4] == u'-' && ymd[7] == u'-';
            int parts[3] = {0, 0, 0};
            for (qsizetype i = 0, part = 0; digits && i < 10; ++i) {
                if (i == 4 || i == 7) {
                    ++part;
                    continue;
                }
                const char16_t c = ymd[i].unicode();
                digits = c >= u'0' && c <= u'9';
                parts[part] = parts[part] * 10 + (c - u'0');
            }
            if (digits && QDate(parts[0], parts[1], parts[2]).isValid()) {
                sqlite3_result_text16(ctx, ymd.utf16(), 20, SQLITE_TRANSIENT);
                return;
            }
        }
        const QDate d = QDate::fromString(first.left(10).toString(), Qt::ISODate);
        if (d.isValid()) {
            resultText(ctx, d.toString(Qt::ISODate));
            return;
        }
    }
    std::optional<double> parts[3];
    for (int i = 0; i < 3; ++i) {
        ArgText h;
        const QStringView t = argText(argv[i + 1], h);
        if (!t.isEmpty()) parts[i] = flowContext(ctx).regional.toFloat(t);
    }
    if (parts[0] && parts[1] && parts[2]) {
        const QDate d{int(*parts[0]), int(*parts[1]), int(*parts[2])};
        if (d.isValid()) {
            resultText(ctx, d.toString(Qt::ISODate));
            return;
        }
    }
    sqlite3_result_null(ctx);
}

// The parts of "32V 597000 6643000" (the zone may also be written "32 V"); ok is false when
// the text is no such coordinate.
struct UtmParts {
    bool ok = false;
    QString zone;  // upper case
    double x = 0;
    double y = 0;
};

// A coordinate: a number that is not negative, with a point or a comma as decimal separator.
std::optional<double> utmCoordinate(QStringView v) {
    // Plain digits (the usual form) are read exactly without the general reader.
    if (!v.isEmpty() && v.size() <= 15) {
        qint64 whole = 0;
        bool digits = true;
        for (const QChar c : v) {
            if (c.unicode() < u'0' || c.unicode() > u'9') {
                digits = false;
                break;
            }
            whole = whole * 10 + (c.unicode() - u'0');
        }
        if (digits) return double(whole);
    }
    bool ok = false;
    const double d = v.toString().replace(u',', u'.').toDouble(&ok);
    return ok && d >= 0 ? std::optional<double>(d) : std::nullopt;
}

UtmParts parseUtm(QStringView t) {
    UtmParts out;
    QList<QStringView> parts;
    for (const QStringView p : t.tokenize(u' ', Qt::SkipEmptyParts)) parts.append(p);
    QString zone;
    if (parts.size() == 4 && parts[1].size() == 1) {
        zone = parts[0].toString() + parts[1].toString();
        parts.removeAt(1);
    } else if (parts.size() == 3) {
        zone = parts[0].toString();
    }
    const auto isZone = [](const QString& z) {
        if (z.size() < 2 || z.size() > 3) return false;
        for (qsizetype i = 0; i + 1 < z.size(); ++i) {
            if (!z[i].isDigit()) return false;
        }
        const char16_t band = z.back().toUpper().unicode();
        return band >= u'C' && band <= u'X' && band != u'I' && band != u'O';
    };
    if (parts.size() != 3 || !isZone(zone)) return out;
    const auto x = utmCoordinate(parts[1]);
    const auto y = utmCoordinate(parts[2]);
    if (!x || !y) return out;
    out.ok = true;
    out.zone = zone.toUpper();
    out.x = *x;
    out.y = *y;
    return out;
}

// korvi_utm(text, part): zone (0), easting (1) or northing (2) of a UTM coordinate. The three
// parts of a row are asked for one after the other, so the last text read is kept.
void utmFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    thread_local QByteArray lastText;
    thread_local UtmParts last;
    const char* raw = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    UtmParts parsed;
    const UtmParts* parts = &parsed;
    if (raw) {
        const QByteArrayView text(raw, sqlite3_value_bytes(argv[0]));
        if (lastText.isNull() || lastText != text) {
            ArgText holder;
            last = parseUtm(argText(argv[0], holder));
            lastText = text.toByteArray();
            if (lastText.isNull()) lastText = QByteArray("", 0);
        }
        parts = &last;
    }
    const int part = sqlite3_value_int(argv[1]);
    if (!parts->ok)
        sqlite3_result_null(ctx);
    else if (part == 0)
        resultText(ctx, parts->zone);
    else
        sqlite3_result_double(ctx, part == 1 ? parts->x : parts->y);
}

// korvi_digits(text): the digits of the text as a number (NULL when none or more than 15).
void digitsFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ArgText holder;
    QString digits;
    for (QChar c : argText(argv[0], holder)) {
        if (c.isDigit()) digits.append(c);
    }
    if (digits.isEmpty() || digits.size() > 15)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int64(ctx, digits.toLongLong());
}

// korvi_country(code): the English short name of an assigned ISO 3166-1 alpha-2 code (any case),
// as the shipped country list gives it; NULL for anything else.
void countryFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ArgText holder;
    const QStringView code = argText(argv[0], holder);
    const QString name = code.size() == 2
                             ? bdq::Vocabularies::shipped().countryName(code.toString().toUpper())
                             : QString();
    if (name.isEmpty())
        sqlite3_result_null(ctx);
    else
        resultText(ctx, name);
}

// korvi_g(number): the number in its shortest form with up to 10 significant digits, as
// QString::number(number, 'g', 10) writes it.
void shortNumberFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const double v = sqlite3_value_double(argv[0]);
    // The standard library writes the same digits and exponent as Qt, and much faster; only
    // negative zero Qt writes as "0".
    char text[32];
    if (v == 0) {
        sqlite3_result_text(ctx, "0", 1, SQLITE_STATIC);
        return;
    }
    if (std::isfinite(v)) {
        const auto [end, error] =
            std::to_chars(text, text + sizeof text, v, std::chars_format::general, 10);
        if (error == std::errc()) {
            sqlite3_result_text(ctx, text, int(end - text), SQLITE_TRANSIENT);
            return;
        }
    }
    resultText(ctx, QString::number(v, 'g', 10));
}

QString q(const char* name) {
    return QStringLiteral("\"%1\"").arg(QString::fromLatin1(name).toUpper());
}

}  // namespace

void registerMappingFunctions(sqlite3* db, const FlowContext* context) {
    struct Fn {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    const Fn fns[] = {{"korvi_number", 1, numberFn}, {"korvi_int", 1, intFn},
                      {"korvi_date", 1, dateFn},     {"korvi_event_start", 4, eventStartFn},
                      {"korvi_utm", 2, utmFn},       {"korvi_digits", 1, digitsFn},
                      {"korvi_g", 1, shortNumberFn}, {"korvi_country", 1, countryFn}};
    for (const Fn& f : fns) {
        check(db, sqlite3_create_function_v2(
                      db, f.name, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                      const_cast<FlowContext*>(context), f.fn, nullptr, nullptr, nullptr));
    }
    exec(db,
         "CREATE TEMP TABLE IF NOT EXISTS flow_marks(ROW_SEQ INTEGER PRIMARY KEY,"
         " MASK INTEGER NOT NULL DEFAULT 0, ROW_ERROR INTEGER NOT NULL DEFAULT 0)");
}

QString validatedRowsInsertSql(bool marked, bool handOn) {
    // The staged text of a column (kept trimmed, NULL when empty); NULL when marked with a field
    // error.
    QStringList inner;
    inner << QStringLiteral("t.ROW_SEQ AS ROW_SEQ_");
    // The numbers, named for the values that use them.
    const auto numberOf = [&](const char* name) {
        const int i = FlowRow::columnIndex(QString::fromLatin1(name));
        return marked ? QStringLiteral(
                            "korvi_number(CASE WHEN (m.MASK >> %1) & 1 THEN NULL ELSE "
                            "t.%2 END)")
                            .arg(i)
                            .arg(q(name))
                      : QStringLiteral("korvi_number(t.%1)").arg(q(name));
    };
    inner << numberOf("decimalLatitude") + QStringLiteral(" AS LAT_");
    inner << numberOf("decimalLongitude") + QStringLiteral(" AS LON_");
    inner << numberOf("minimumElevationInMeters") + QStringLiteral(" AS MINEL_");
    inner << numberOf("maximumElevationInMeters") + QStringLiteral(" AS MAXEL_");
    const QString lat = QStringLiteral("r.LAT_");
    const QString lon = QStringLiteral("r.LON_");
    const QString minEl = QStringLiteral("r.MINEL_");
    const QString maxEl = QStringLiteral("r.MAXEL_");
    const QString utm = QStringLiteral("instr(upper(r.VERBATIMCOORDINATESYSTEM), 'UTM') > 0");
    const QString mgrs = QStringLiteral("instr(upper(r.VERBATIMCOORDINATESYSTEM), 'MGRS') > 0");
    const QStringList values = {
        QStringLiteral("coalesce(korvi_int(r.EXCEL_ROW_ID), r.ROW_SEQ_ + 1)"),  // SCHEMA_NAME_ID
        QStringLiteral("r.INSTITUTIONCODE"),
        QStringLiteral("r.SCIENTIFICNAME"),
        QStringLiteral("r.SCIENTIFICNAME"),  // CLASSTERM
        QStringLiteral("CASE WHEN r.SCIENTIFICNAMEAUTHORSHIP IS NULL THEN r.SCIENTIFICNAME ELSE "
                       "r.SCIENTIFICNAME || ' ' || r.SCIENTIFICNAMEAUTHORSHIP END"),
        QStringLiteral("r.IDENTIFIEDBY"),
        QStringLiteral("korvi_date(r.REGISTRATIONDATE)"),
        QStringLiteral("r.MODIFIED"),
        QStringLiteral("r.RECORDEDBY"),
        QStringLiteral("r.MUNICIPALITY"),
        QStringLiteral("coalesce(r.COUNTY, r.STATEPROVINCE)"),
        // The country, else the one an assigned countryCode names.
        QStringLiteral("coalesce(r.COUNTRY, korvi_country(r.COUNTRYCODE))"),
        QStringLiteral("r.LOCALITY"),
        QStringLiteral("coalesce(r.VERBATIMCOORDINATES, korvi_g(%1) || ', ' || korvi_g(%2))")
            .arg(lat, lon),
        QStringLiteral("r.TYPESTATUS"),
        QStringLiteral("korvi_event_start(r.EVENTDATE, r.YEAR, r.MONTH, r.DAY)"),
        QStringLiteral("coalesce(r.VERBATIMELEVATION, CASE WHEN coalesce(%1, %2) = coalesce(%2, "
                       "%1) THEN korvi_g(coalesce(%1, %2)) ELSE korvi_g(%1) || '-' || korvi_g(%2) "
                       "END)")
            .arg(minEl, maxEl),
        QStringLiteral("CASE WHEN coalesce(%1, %2) IS NOT NULL THEN 'm' END").arg(minEl, maxEl),
        QStringLiteral("coalesce(%2, %1)").arg(minEl, maxEl),  // ALT_H
        QStringLiteral("coalesce(%1, %2)").arg(minEl, maxEl),  // ALT_L
        QStringLiteral("NULL"),                                // BELT
        QStringLiteral("CASE WHEN r.VERBATIMELEVATION LIKE 'ca%' THEN 'Y' END"),
        QStringLiteral("NULL"),  // CA_UTM
        QStringLiteral("r.FIELDNOTES"),
        QStringLiteral("r.GEODETICDATUM"),
        QStringLiteral("coalesce(r.KINGDOM, r.PHYLUM, r.CLASS, r.\"ORDER\", r.FAMILY, r.GENUS)"),
        QStringLiteral("'N'"),
        QStringLiteral("'N'"),
        QStringLiteral("coalesce(r.GENUS, r.FAMILY, r.\"ORDER\", r.CLASS, r.PHYLUM, r.KINGDOM)"),
        QStringLiteral("abs(%1)").arg(lat),
        QStringLiteral("abs(%1)").arg(lat),
        QStringLiteral("CASE WHEN %1 < 0 THEN 'S' WHEN %1 IS NOT NULL THEN 'N' END").arg(lat),
        QStringLiteral("abs(%1)").arg(lon),
        QStringLiteral("abs(%1)").arg(lon),
        QStringLiteral("CASE WHEN %1 < 0 THEN 'W' WHEN %1 IS NOT NULL THEN 'E' END").arg(lon),
        QStringLiteral("NULL"),  // MAP_SHEET
        QStringLiteral("CASE WHEN %1 THEN r.VERBATIMCOORDINATES END").arg(mgrs),
        QStringLiteral("CASE WHEN %1 THEN r.VERBATIMCOORDINATES END").arg(mgrs),
        QStringLiteral("r.OCCURRENCEREMARKS"),
        QStringLiteral("korvi_number(r.COORDINATEUNCERTAINTYINMETERS)"),
        QStringLiteral("r.IDENTIFICATIONREMARKS"),
        QStringLiteral("NULL"),  // UTM_SENERE
        QStringLiteral("CASE WHEN %1 THEN korvi_utm(r.VERBATIMCOORDINATES, 1) END").arg(utm),
        QStringLiteral("CASE WHEN %1 THEN korvi_utm(r.VERBATIMCOORDINATES, 2) END").arg(utm),
        QStringLiteral("CASE WHEN %1 THEN korvi_utm(r.VERBATIMCOORDINATES, 0) END").arg(utm),
        QStringLiteral("r.COLLECTIONCODE"),
        QStringLiteral("r.CATALOGNUMBER"),
        QStringLiteral("korvi_digits(r.CATALOGNUMBER)"),
        QStringLiteral("r.OCCURRENCEID"),
    };
    Q_ASSERT(values.size() == darwinCoreViewColumns().size());
    // The staged columns the values read (the inner select hands on only these).
    const QString outer = values.join(u' ');
    const auto& columns = stagingColumns();
    const auto usedByValues = [&](const QString& name) {
        for (const QString& form :
             {QStringLiteral("r.") + name, QStringLiteral("r.\"%1\"").arg(name)}) {
            for (qsizetype at = outer.indexOf(form); at >= 0; at = outer.indexOf(form, at + 1)) {
                const qsizetype end = at + form.size();
                const bool whole =
                    end == outer.size() || !(outer[end].isLetterOrNumber() || outer[end] == u'_');
                const bool starts =
                    at == 0 || !(outer[at - 1].isLetterOrNumber() || outer[at - 1] == u'_');
                if (whole && starts) return true;
            }
        }
        return false;
    };
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!usedByValues(QString::fromLatin1(columns[i].name).toUpper())) continue;
        inner << (marked ? QStringLiteral("CASE WHEN (m.MASK >> %1) & 1 THEN NULL ELSE t.%2 END "
                                          "AS %2")
                               .arg(i)
                               .arg(q(columns[i].name))
                         : QStringLiteral("t.%1").arg(q(columns[i].name)));
    }
    // Rows without marks are read without looking at marks; marked rows (few) apart. The inner
    // select only names what the values use: SQLite merges it into the outer one and reads the
    // staging table directly. A number used by several values is converted for each; keeping
    // the inner select apart would cost more, as every value it passes on is then copied.
    // Staged values are trimmed already.
    QString from = marked ? QStringLiteral(
                                "temp.flow_marks m JOIN temp_import_values t ON t.ROW_SEQ = "
                                "m.ROW_SEQ WHERE m.ROW_ERROR = 0 AND t.SCHEMA_NAME_ID = ?1")
                          : QStringLiteral(
                                "temp_import_values t WHERE t.SCHEMA_NAME_ID = ?1 AND t.ROW_SEQ "
                                "NOT IN (SELECT ROW_SEQ FROM temp.flow_marks)");
    if (handOn && !marked) {
        QStringList all;
        for (const auto& c : columns) all << QStringLiteral("t.") + q(c.name);
        from += QStringLiteral(" AND korvi_flow_row(?1, t.SCHEMA_NAME_ID, t.ROW_SEQ, %1)")
                    .arg(all.join(u", "));
    }
    return QStringLiteral(
               "INSERT INTO validated_rows(COLLECTION_ID, ROW_SEQ, %1) SELECT ?1, "
               "r.ROW_SEQ_, %2 FROM (SELECT %3 FROM %4) r")
        .arg(darwinCoreViewColumns().join(u", "), values.join(u", "), inner.join(u", "), from);
}

}  // namespace korvi::localdb
