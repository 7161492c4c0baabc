#include <charconv>
#include <optional>
#include <vector>

#include "input/workbook/OoxmlWorkbook.h"
#include "input/workbook/ReaderLimits.h"
#include "input/workbook/SheetBuilder.h"
#include "input/workbook/XmlScanner.h"
#include "input/workbook/ZipPackage.h"

namespace korvi::wb {
namespace {

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcExtNs =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

// The scanner's ids of the namespaces the reader tells apart.
enum Namespace : int { kOffice, kTable, kText };

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool parseDouble(std::string_view s, double& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "2024-03-01" or "2024-03-01T10:30:00[.123]" as a serial day number.
std::optional<double> parseDate(std::string_view s) {
    int y, mo, d, h = 0, mi = 0;
    double sec = 0;
    auto num = [&](std::size_t at, std::size_t len, int& v) {
        if (at + len > s.size()) return false;
        const auto r = std::from_chars(s.data() + at, s.data() + at + len, v);
        return r.ec == std::errc() && r.ptr == s.data() + at + len;
    };
    std::size_t yearLen = s.find('-', 1);
    if (yearLen == std::string_view::npos) return std::nullopt;
    if (!num(0, yearLen, y) || !num(yearLen + 1, 2, mo) || !num(yearLen + 4, 2, d))
        return std::nullopt;
    const std::size_t t = yearLen + 6;
    if (s.size() > t) {
        if (s[t] != 'T' || !num(t + 1, 2, h) || !num(t + 4, 2, mi)) return std::nullopt;
        if (s.size() > t + 7) {
            std::size_t e = t + 7;
            while (e < s.size() && ((s[e] >= '0' && s[e] <= '9') || s[e] == '.')) ++e;
            if (std::from_chars(s.data() + t + 7, s.data() + e, sec).ec != std::errc())
                return std::nullopt;
        }
    }
    if (!QDate::isValid(y, mo, d)) return std::nullopt;
    return serialFromDateTime(y, mo, d, h, mi, sec);
}

// An xsd duration "PT10H30M05S" (as ODF writes times) in days.
std::optional<double> parseDuration(std::string_view s) {
    bool negative = false;
    if (!s.empty() && s.front() == '-') negative = true, s.remove_prefix(1);
    if (s.empty() || s.front() != 'P') return std::nullopt;
    s.remove_prefix(1);
    double days = 0;
    bool inTime = false;
    while (!s.empty()) {
        if (s.front() == 'T') {
            inTime = true;
            s.remove_prefix(1);
            continue;
        }
        std::size_t e = 0;
        while (e < s.size() && ((s[e] >= '0' && s[e] <= '9') || s[e] == '.')) ++e;
        double v;
        if (e == 0 || e >= s.size() || std::from_chars(s.data(), s.data() + e, v).ec != std::errc())
            return std::nullopt;
        const char unit = s[e];
        if (!inTime && unit == 'D')
            days += v;
        else if (inTime && unit == 'H')
            days += v / 24;
        else if (inTime && unit == 'M')
            days += v / 1440;
        else if (inTime && unit == 'S')
            days += v / 86400;
        else
            return std::nullopt;
        s.remove_prefix(e + 1);
    }
    return negative ? -days : days;
}

// One value of a cell being read, before it is placed (repeated cells place it many times).
struct CellValue {
    enum Kind { None, Number, Date, Boolean, Text, Error } kind = None;
    double number = 0;
    std::u16string text;
};

class OdsWorkbook final : public Workbook {
public:
    OdsWorkbook(const QString& fileName, std::unique_ptr<ZipPackage> package)
        : fileName_(fileName), zip_(std::move(package)) {
        if (zip_->has("META-INF/manifest.xml")) {
            const std::string manifest = zip_->read("META-INF/manifest.xml");
            if (manifest.find("encryption-data") != std::string::npos)
                failFile(fileName_,
                         QStringLiteral("it is password-protected (encrypted); remove the password "
                                        "in the spreadsheet program and save it again"));
        }
        scan(0);
        if (names_.empty()) failFile(fileName_, QStringLiteral("the spreadsheet has no sheet"));
    }

    int sheetCount() const override { return int(names_.size()); }
    QString sheetName(int n) const override {
        check(n);
        return names_[std::size_t(n - 1)];
    }
    UsedRange usedRange(int n) override {
        parse(n);
        return cached_->usedRange();
    }
    SheetBlock readBlock(int n, int rows, int cols) override {
        parse(n);
        SheetBlock block = cached_->finish(rows, cols, fileName_, sheetName(n));
        cached_.reset();
        cachedSheet_ = 0;
        return block;
    }

private:
    void check(int n) const {
        if (n < 1 || n > sheetCount())
            failFile(fileName_, QStringLiteral("it has no worksheet number %1 (it has %2)")
                                    .arg(n)
                                    .arg(sheetCount()));
    }

    void parse(int n) {
        check(n);
        if (cachedSheet_ == n) return;
        cached_.reset();
        cachedSheet_ = 0;
        scan(n);
        cachedSheet_ = n;
    }

    // With sheet 0: collects the sheet names. Otherwise reads the cells of sheet `sheet`.
    void scan(int sheet) {
        ZipPackage::Stream stream(*zip_, "content.xml", ZipPackage::Inflate::Ahead);
        XmlScanner x([&stream](char* b, std::size_t n) { return stream.read(b, n); }, fileName_,
                     QStringLiteral("content.xml"),
                     {{kOfficeNs, kOffice}, {kTableNs, kTable}, {kTextNs, kText}});
        std::string office = "office:", table = "table:", text = "text:", calcext = "calcext:";
        bool root = true;
        int tableIndex = 0, tableDepth = 0;
        bool active = false;
        QString where;
        std::unique_ptr<SheetBuilder> builder;

        int row = 0, col = 0, rowRepeat = 1, cellRepeat = 1;
        bool inCell = false;
        int pDepth = 0, annotationDepth = 0, paragraphs = 0;
        CellValue value;
        struct Placed {
            int col;
            int repeat;
            CellValue value;
        };
        std::vector<Placed> rowCells;
        // The attribute `prefix` + `local` (prefixes as the document declares them).
        auto attr = [&](const std::string& prefix, std::string_view local, std::string_view& v) {
            bool found = false;
            x.forEachAttribute([&](std::string_view qname, std::string_view value) {
                if (!found && qname.size() == prefix.size() + local.size() &&
                    qname.substr(prefix.size()) == local &&
                    qname.substr(0, prefix.size()) == prefix) {
                    v = value;
                    found = true;
                }
            });
            return found;
        };
        auto count = [&](const std::string& prefix, std::string_view local) {
            std::string_view v;
            long long c = 1;
            if (attr(prefix, local, v)) {
                const auto r = std::from_chars(v.data(), v.data() + v.size(), c);
                if (r.ec != std::errc() || c < 1)
                    x.fail(QStringLiteral("a repeat count is not a positive number"));
            }
            return c;
        };
        auto place = [&](SheetBuilder& b, int r, int c, const CellValue& v) {
            switch (v.kind) {
                case CellValue::Number:
                    b.setNumber(r, c, v.number);
                    break;
                case CellValue::Date:
                    b.setDate(r, c, v.number);
                    break;
                case CellValue::Boolean:
                    b.setBoolean(r, c, v.number != 0);
                    break;
                case CellValue::Text:
                case CellValue::Error: {
                    if (v.text.size() > std::size_t(SheetBlock::kMaxTextLength))
                        x.fail(QStringLiteral("a cell's text is too long"));
                    const auto ref =
                        b.block().addText(QStringView(v.text.data(), qsizetype(v.text.size())));
                    v.kind == CellValue::Text ? b.setText(r, c, ref) : b.setError(r, c, ref);
                    break;
                }
                case CellValue::None:
                    break;
            }
        };

        auto startCell = [&]() {
            cellRepeat = int(
                std::min<long long>(count(table, "number-columns-repeated"), kOoxmlMaxCols + 1));
            value.kind = CellValue::None;
            value.number = 0;
            value.text.clear();
            paragraphs = 0;
            std::string_view type, v;
            std::string_view ext;
            const bool hasType = attr(office, "value-type", type);
            if (attr(calcext, "value-type", ext) && ext == "error") {
                value.kind = CellValue::Error;
            } else if (hasType) {
                if (type == "float" || type == "percentage" || type == "currency") {
                    if (!attr(office, "value", v) || !parseDouble(v, value.number))
                        x.fail(QStringLiteral("a number cell has no valid value"));
                    value.kind = CellValue::Number;
                    paragraphs = -1;  // the shown text is not the value
                    // Some writers keep a typed-in truth value as the formula TRUE() or FALSE()
                    // with a plain number result.
                    std::string_view formula;
                    if (attr(table, "formula", formula) &&
                        (formula == "of:=TRUE()" || formula == "of:=FALSE()"))
                        value.kind = CellValue::Boolean;
                } else if (type == "date") {
                    std::optional<double> d;
                    if (!attr(office, "date-value", v) || !(d = parseDate(v)))
                        x.fail(QStringLiteral("a date cell has no valid date value"));
                    value.kind = CellValue::Date, value.number = *d;
                    paragraphs = -1;
                } else if (type == "time") {
                    std::optional<double> d;
                    if (!attr(office, "time-value", v) || !(d = parseDuration(v)))
                        x.fail(QStringLiteral("a time cell has no valid time value"));
                    value.kind = CellValue::Date, value.number = *d;
                    paragraphs = -1;
                } else if (type == "boolean") {
                    if (!attr(office, "boolean-value", v))
                        x.fail(QStringLiteral("a truth-value cell has no value"));
                    value.kind = CellValue::Boolean,
                    value.number = (v == "true" || v == "1") ? 1 : 0;
                    paragraphs = -1;
                } else if (type == "string") {
                    value.kind = CellValue::Text;
                    if (attr(office, "string-value", v)) {
                        x.decode(v, false, value.text);
                        value.kind = CellValue::Text;
                        paragraphs = -1;  // the attribute wins over the paragraphs
                    }
                } else if (type != "void") {
                    x.fail(QStringLiteral("the cell value type \"%1\" is unknown").arg(q(type)));
                }
            }
        };
        auto endCell = [&]() {
            if (value.kind == CellValue::None && !value.text.empty()) value.kind = CellValue::Text;
            if (value.kind != CellValue::None) {
                if (col + cellRepeat > kOoxmlMaxCols)
                    x.fail(QStringLiteral("a value lies beyond column %1, outside the sheet")
                               .arg(kOoxmlMaxCols));
                if (rowRepeat == 1) {
                    // A row that is not repeated places its values at once.
                    if (row + 1 > kOoxmlMaxRows)
                        x.fail(QStringLiteral("a value lies beyond row %1, outside the sheet")
                                   .arg(kOoxmlMaxRows));
                    for (int k = 0; k < cellRepeat; ++k)
                        place(*builder, row + 1, col + 1 + k, value);
                } else {
                    rowCells.push_back({col + 1, cellRepeat, value});
                }
            }
            col += cellRepeat;
            value.kind = CellValue::None;
            value.text.clear();
        };

        // The current tag is that element.
        auto is = [&](int ns, std::string_view local) {
            return x.nameSpace() == ns && x.name() == local;
        };
        for (;;) {
            const auto t = x.next();
            if (t == XmlScanner::Token::Eof) break;
            if (t == XmlScanner::Token::Start) {
                if (root) {
                    root = false;
                    x.forEachAttribute([&](std::string_view name, std::string_view uri) {
                        if (name.substr(0, 6) != "xmlns:") return;
                        const std::string prefix = std::string(name.substr(6)) + ":";
                        if (uri == kOfficeNs)
                            office = prefix;
                        else if (uri == kTableNs)
                            table = prefix;
                        else if (uri == kTextNs)
                            text = prefix;
                        else if (uri == kCalcExtNs)
                            calcext = prefix;
                    });
                    // Collecting the names only: skim from one sheet's start tag to the next.
                    if (sheet == 0 && !x.skipToStartTag(table + "table")) break;
                    continue;
                }
                if (sheet == 0) {
                    if (is(kTable, "table")) {
                        std::string_view name;
                        std::u16string decoded;
                        if (attr(table, "name", name)) x.decode(name, false, decoded);
                        names_.push_back(
                            QString::fromUtf16(decoded.data(), qsizetype(decoded.size())));
                    }
                    if (!x.skipToStartTag(table + "table")) break;
                    continue;
                }
                if (is(kTable, "table") && tableDepth == 0) {
                    ++tableIndex;
                    if (x.selfClosing()) continue;
                    tableDepth = 1;
                    active = tableIndex == sheet;
                    if (active) {
                        where = QStringLiteral("sheet \"%1\"").arg(names_[std::size_t(sheet - 1)]);
                        builder = std::make_unique<SheetBuilder>(
                            kOoxmlMaxRows, kOoxmlMaxCols, [this, where](int r, int c) {
                                fail(fileName_, where,
                                     QStringLiteral("the sheet is larger than the reader's limits "
                                                    "(a value in row %1, column %2)")
                                         .arg(r)
                                         .arg(c));
                            });
                    }
                    continue;
                }
                if (!active) {
                    if (is(kTable, "table") && !x.selfClosing()) ++tableDepth;
                    continue;
                }
                if (is(kTable, "table") && !x.selfClosing()) {
                    ++tableDepth;
                } else if (is(kTable, "table-row")) {
                    rowRepeat = int(std::min<long long>(count(table, "number-rows-repeated"),
                                                        kOoxmlMaxRows + 1));
                    col = 0;
                    rowCells.clear();
                    if (x.selfClosing()) row += rowRepeat;
                } else if (is(kTable, "table-cell") || is(kTable, "covered-table-cell")) {
                    startCell();
                    if (x.selfClosing())
                        endCell();
                    else
                        inCell = true;
                } else if (inCell && is(kOffice, "annotation")) {
                    if (!x.selfClosing()) ++annotationDepth;
                } else if (inCell && annotationDepth == 0) {
                    if (is(kText, "p")) {
                        if (paragraphs >= 0) {
                            if (paragraphs > 0) value.text.push_back(u'\n');
                            ++paragraphs;
                        }
                        if (!x.selfClosing()) ++pDepth;
                    } else if (pDepth > 0 && paragraphs >= 0) {
                        if (is(kText, "s")) {
                            long long c = count(text, "c");
                            if (c > SheetBlock::kMaxTextLength)
                                x.fail(QStringLiteral("a run of spaces is too long"));
                            value.text.append(std::size_t(c), u' ');
                        } else if (is(kText, "tab")) {
                            value.text.push_back(u'\t');
                        } else if (is(kText, "line-break")) {
                            value.text.push_back(u'\n');
                        }
                    }
                }
            } else if (t == XmlScanner::Token::End) {
                if (tableDepth == 0) continue;
                if (is(kTable, "table")) {
                    if (--tableDepth == 0 && active) break;
                    continue;
                }
                if (!active) continue;
                if (is(kOffice, "annotation") && annotationDepth > 0) {
                    --annotationDepth;
                } else if (is(kText, "p") && annotationDepth == 0 && pDepth > 0) {
                    --pDepth;
                } else if ((is(kTable, "table-cell") || is(kTable, "covered-table-cell")) &&
                           inCell) {
                    inCell = false;
                    pDepth = annotationDepth = 0;
                    endCell();
                } else if (is(kTable, "table-row")) {
                    if (!rowCells.empty()) {
                        if (std::int64_t(row) + rowRepeat > kOoxmlMaxRows)
                            x.fail(QStringLiteral("a value lies beyond row %1, outside the sheet")
                                       .arg(kOoxmlMaxRows));
                        for (int k = 0; k < rowRepeat; ++k)
                            for (const Placed& p : rowCells)
                                for (int c = 0; c < p.repeat; ++c)
                                    place(*builder, row + k + 1, p.col + c, p.value);
                    }
                    row += rowRepeat;
                    rowCells.clear();
                }
            } else if (active && inCell && pDepth > 0 && annotationDepth == 0 && paragraphs >= 0) {
                x.decodeText(value.text);
            }
        }
        if (sheet != 0) {
            if (!builder || tableDepth != 0)
                fail(fileName_, where.isEmpty() ? QStringLiteral("part content.xml") : where,
                     QStringLiteral("the sheet's data ends before it is complete"));
            cached_ = std::move(builder);
        }
    }

    QString fileName_;
    std::unique_ptr<ZipPackage> zip_;
    std::vector<QString> names_;
    std::unique_ptr<SheetBuilder> cached_;
    int cachedSheet_ = 0;
};

}  // namespace

std::unique_ptr<Workbook> openOdsWorkbook(const QString& fileName,
                                          std::unique_ptr<ZipPackage> package) {
    return std::make_unique<OdsWorkbook>(fileName, std::move(package));
}

}  // namespace korvi::wb
