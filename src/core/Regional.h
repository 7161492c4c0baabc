#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvi {

// The separator of numbers written as text: the regional one, or a point whatever the region
// (for sheets written under other settings, such as GBIF downloads).
enum class DecimalMark : std::uint8_t { Regional, Point };

// The user's regional settings and every conversion that depends on them. Formats use Qt's
// date/time format letters.
class Regional {
public:
    // Settings read from the system locale.
    static Regional system();
    // Settings of a locale (its short date, long time and decimal separator).
    static Regional fromLocale(const QLocale& locale);
    // Fixed settings, for reproducible texts.
    Regional(QString shortDateFormat, QString longTimeFormat, QChar decimalSeparator,
             QLocale locale = QLocale::c());

    const QString& shortDateFormat() const { return shortDateFormat_; }
    const QString& longTimeFormat() const { return longTimeFormat_; }
    QChar decimalSeparator() const { return decimalSeparator_; }
    // The same settings with numbers in text read and written with `mark`; dates and times keep
    // the regional formats.
    Regional withDecimalMark(DecimalMark mark) const;
    DecimalMark decimalMark() const { return decimalMark_; }
    // The separator between the day, month and year of the short date format.
    QChar dateSeparator() const;
    const QLocale& locale() const { return locale_; }

    QString shortDate(const QDate& date) const;
    // shortDate's text appended to `out`. Short date formats made of day and year numbers, month
    // numbers or names, and separators are written directly, without QDate's formatting; others
    // (day names, quoted text) go through it.
    void appendShortDate(const QDate& date, std::u16string& out) const;
    QString longTime(const QTime& time) const;
    // The platform's standard date-time text: short date, a blank, long time.
    QString dateTime(const QDateTime& moment) const;

    // A number as cell text, wherever a number becomes text: whole numbers as their digits
    // without an exponent (exact up to 2^53, beyond it the shortest digits that read back as the
    // same double, padded with zeros), others in their shortest general form with up to 15
    // significant digits and the regional decimal separator. Negative zero is "0".
    QString numberText(double value) const;
    // numberText's text appended to `out`; whole numbers are written without a QString.
    void appendNumberText(double value, std::u16string& out) const;
    // A truth value as the locale's text.
    QString booleanText(bool value) const;

    // Text to number under the regional decimal separator: optional sign, digits with at most one
    // separator, optional exponent; blanks around it are not accepted. Thousands separators are
    // not accepted.
    std::optional<double> toFloat(QStringView text) const;
    // Text to date in the order of the short date format, parts split by its date separator;
    // two parts take the current year, years of one or two digits fall in 1950..2049.
    std::optional<QDate> toDate(QStringView text, const QDate& today) const;

    // The conversions' failure texts; a long text is quoted as echoedCell quotes it.
    static QString notAFloatMessage(const QString& text);
    static QString notADateMessage(const QString& text);

private:
    // One piece of a short date format that appendShortDate writes directly.
    enum class DateField : std::uint8_t {
        Literal,
        Day,
        Day2,
        Month,
        Month2,
        MonthShortName,
        MonthName,
        Year2,
        Year4
    };
    struct DatePart {
        DateField field;
        char16_t literal;
    };
    // Splits the short date format into dateParts_, or leaves directDate_ false when it holds
    // anything else (names, quotes, other letters).
    void compileShortDate();

    QString shortDateFormat_;
    QString longTimeFormat_;
    QChar decimalSeparator_;
    QChar regionalDecimalSeparator_;
    DecimalMark decimalMark_ = DecimalMark::Regional;
    QLocale locale_;
    std::vector<DatePart> dateParts_;
    bool directDate_ = false;
};

}  // namespace korvi
