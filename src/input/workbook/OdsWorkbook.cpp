#include <charconv>
#include <optional>
#include <vector>

#include "input/workbook/CachedWorkbook.h"
#include "input/workbook/OoxmlWorkbook.h"
#include "input/workbook/ReaderLimits.h"
#include "input/workbook/SheetBuilder.h"
#include "input/workbook/ValueText.h"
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

// The office:value-type of a table cell, with calcext:value-type="error" as its own.
enum class CellType { None, Number, Date, Boolean, Text, Error };

// One value of a cell being read, before it is placed (repeated cells place it many times).
struct CellValue {
    CellType type = CellType::None;
    double number = 0;
    std::u16string text;
};

// The prefixes the document declares for the namespaces its cells are read by.
struct Prefixes {
    std::string office = "office:", table = "table:", text = "text:", calcext = "calcext:";
};

// The qualified names of a cell's attributes and of its usual content, under the document's
// prefixes.
struct CellNames {
    explicit CellNames(const Prefixes& p)
        : repeated(p.table + "number-columns-repeated"),
          valueType(p.office + "value-type"),
          extValueType(p.calcext + "value-type"),
          value(p.office + "value"),
          dateValue(p.office + "date-value"),
          timeValue(p.office + "time-value"),
          booleanValue(p.office + "boolean-value"),
          stringValue(p.office + "string-value"),
          formula(p.table + "formula"),
          paragraphOpen("<" + p.text + "p>"),
          paragraphClose("</" + p.text + "p></" + p.table + "table-cell>"),
          cellTag(p.table + "table-cell"),
          rowTag(p.table + "table-row"),
          office(p.office),
          table(p.table),
          calcext(p.calcext) {}
    std::string repeated, valueType, extValueType, value, dateValue, timeValue, booleanValue,
        stringValue, formula;
    // A cell that holds one plain paragraph: <text:p>...</text:p></table:table-cell>.
    std::string paragraphOpen, paragraphClose;
    // The start tags of a cell and a row, as the document writes them.
    std::string cellTag, rowTag;
    // The prefixes, with their colons.
    std::string office, table, calcext;
};

// The attributes of a table cell's start tag that the reader reads; an absent one has no data.
struct CellAttributes {
    std::string_view repeated, valueType, extValueType, value, dateValue, timeValue, booleanValue,
        stringValue, formula;

    CellAttributes() = default;
    CellAttributes(const CellAttributes&) = delete;  // set_ points into this one
    CellAttributes& operator=(const CellAttributes&) = delete;

    static bool has(std::string_view a) { return a.data() != nullptr; }

    // One pass over the tag's attributes; the first of a name counts. A name is split at its
    // prefix once and its local name told apart by length, rather than compared whole with each
    // name read (a sheet has millions of cells).
    void read(const XmlScanner& x, const CellNames& n) {
        // Only the attributes the last cell had are cleared, not all of them each time.
        for (int i = 0; i < setCount_; ++i) *set_[i] = {};
        setCount_ = 0;
        x.forEachAttribute([&](std::string_view qname, std::string_view v) {
            std::string_view* slot = slotOf(qname, n);
            if (slot && !has(*slot)) {
                *slot = v.data() ? v : std::string_view("", 0);
                set_[setCount_++] = slot;
            }
        });
    }

private:
    // The attributes read for the current cell (each at most once).
    std::string_view* set_[9] = {};
    int setCount_ = 0;

    // The local name after `prefix` (with its colon), or no data.
    static std::string_view localName(std::string_view qname, const std::string& prefix) {
        if (qname.size() <= prefix.size() ||
            !bytesEqual(qname.data(), prefix.data(), prefix.size()))
            return {};
        return qname.substr(prefix.size());
    }

    // Where the attribute `qname` goes, or nullptr for one the reader does not read.
    std::string_view* slotOf(std::string_view qname, const CellNames& n) {
        // Should two namespaces share a prefix, the office names come first, as before.
        if (const std::string_view l = localName(qname, n.office); l.data()) {
            switch (l.size()) {
                case 5:
                    if (l == "value") return &value;
                    break;
                case 10:
                    if (l == "value-type") return &valueType;
                    if (l == "date-value") return &dateValue;
                    if (l == "time-value") return &timeValue;
                    break;
                case 12:
                    if (l == "string-value") return &stringValue;
                    break;
                case 13:
                    if (l == "boolean-value") return &booleanValue;
                    break;
            }
        }
        if (const std::string_view l = localName(qname, n.calcext); l == "value-type")
            return &extValueType;
        if (const std::string_view l = localName(qname, n.table); l.data()) {
            if (l == "number-columns-repeated") return &repeated;
            if (l == "formula") return &formula;
        }
        return nullptr;
    }
};

// The rows and cells of the sheet being read: each <table:table-cell> is started from its
// attributes, collects its paragraphs' text, and is placed, as often as it and its row are
// repeated, when it ends.
class OdsCells {
public:
    OdsCells(XmlScanner& x, const Prefixes& prefixes, SheetBuilder& b)
        : x_(x), p_(prefixes), names_(prefixes), b_(b) {}

    const CellNames& names() const { return names_; }

    CellValue value;
    // The paragraphs of the cell's text so far; -1 when its value does not come from them.
    int paragraphs = 0;

    // The attribute `prefix` + `local` (prefixes as the document declares them).
    bool attr(const std::string& prefix, std::string_view local, std::string_view& v) const {
        bool found = false;
        x_.forEachAttribute([&](std::string_view qname, std::string_view value) {
            if (!found && qname.size() == prefix.size() + local.size() &&
                qname.substr(prefix.size()) == local && qname.substr(0, prefix.size()) == prefix) {
                v = value;
                found = true;
            }
        });
        return found;
    }

    long long count(const std::string& prefix, std::string_view local) const {
        std::string_view v;
        return attr(prefix, local, v) ? repeatCount(v) : 1;
    }

    // A <table:table-row>.
    void startRow() {
        rowRepeat_ =
            int(std::min<long long>(count(p_.table, "number-rows-repeated"), kOoxmlMaxRows + 1));
        col_ = 0;
        rowCells_.clear();
        if (x_.selfClosing()) row_ += rowRepeat_;
    }

    // A </table:table-row>: the cells of a repeated row are placed once for each repeat.
    void endRow() {
        if (!rowCells_.empty()) {
            if (std::int64_t(row_) + rowRepeat_ > kOoxmlMaxRows)
                x_.fail(QStringLiteral("a value lies beyond row %1, outside the sheet")
                            .arg(kOoxmlMaxRows));
            for (int k = 0; k < rowRepeat_; ++k)
                for (const Placed& p : rowCells_) place(row_ + k + 1, p.col, p.repeat, p.value);
        }
        row_ += rowRepeat_;
        rowCells_.clear();
    }

    // A <table:table-cell> or <table:covered-table-cell> start tag: its value and repeat count.
    void startCell() {
        a_.read(x_, names_);
        cellRepeat_ = int(std::min<long long>(
            CellAttributes::has(a_.repeated) ? repeatCount(a_.repeated) : 1, kOoxmlMaxCols + 1));
        value.type = CellType::None;
        value.number = 0;
        value.text.clear();
        paragraphs = 0;
        if (CellAttributes::has(a_.extValueType) && a_.extValueType == "error")
            value.type = CellType::Error;
        else if (CellAttributes::has(a_.valueType))
            readTypedValue(a_.valueType);
    }

    // Takes the rest of a cell that is one plain paragraph, and ends the cell.
    bool takeShortForm() {
        std::string_view raw;
        if (!x_.takeElementText(names_.paragraphOpen, names_.paragraphClose, raw)) return false;
        if (paragraphs >= 0) x_.decode(raw, false, value.text);
        endCell();
        return true;
    }

    // The cell's end: its value is placed, or kept until its repeated row ends.
    void endCell() {
        if (value.type == CellType::None && !value.text.empty()) value.type = CellType::Text;
        if (value.type != CellType::None) {
            if (col_ + cellRepeat_ > kOoxmlMaxCols)
                x_.fail(QStringLiteral("a value lies beyond column %1, outside the sheet")
                            .arg(kOoxmlMaxCols));
            if (rowRepeat_ == 1) {
                // A row that is not repeated places its values at once.
                if (row_ + 1 > kOoxmlMaxRows)
                    x_.fail(QStringLiteral("a value lies beyond row %1, outside the sheet")
                                .arg(kOoxmlMaxRows));
                place(row_ + 1, col_ + 1, cellRepeat_, value);
            } else {
                rowCells_.push_back({col_ + 1, cellRepeat_, value});
            }
        }
        col_ += cellRepeat_;
        value.type = CellType::None;
        value.text.clear();
    }

private:
    struct Placed {
        int col;
        int repeat;
        CellValue value;
    };

    long long repeatCount(std::string_view v) const {
        long long c = 1;
        const auto r = std::from_chars(v.data(), v.data() + v.size(), c);
        if (r.ec != std::errc() || c < 1)
            x_.fail(QStringLiteral("a repeat count is not a positive number"));
        return c;
    }

    void readTypedValue(std::string_view type) {
        std::string_view v;
        auto attr = [](std::string_view a, std::string_view& out) {
            out = a;
            return CellAttributes::has(a);
        };
        if (type == "float" || type == "percentage" || type == "currency") {
            if (!attr(a_.value, v) || !parseNumber(v, value.number))
                x_.fail(QStringLiteral("a number cell has no valid value"));
            value.type = CellType::Number;
            paragraphs = -1;  // the shown text is not the value
            // Some writers keep a typed-in truth value as the formula TRUE() or FALSE() with a
            // plain number result.
            std::string_view formula;
            if (attr(a_.formula, formula) && (formula == "of:=TRUE()" || formula == "of:=FALSE()"))
                value.type = CellType::Boolean;
        } else if (type == "date") {
            std::optional<double> d;
            if (!attr(a_.dateValue, v) || !(d = parseIsoDateTime(v)))
                x_.fail(QStringLiteral("a date cell has no valid date value"));
            value.type = CellType::Date, value.number = *d;
            paragraphs = -1;
        } else if (type == "time") {
            std::optional<double> d;
            if (!attr(a_.timeValue, v) || !(d = parseDuration(v)))
                x_.fail(QStringLiteral("a time cell has no valid time value"));
            value.type = CellType::Date, value.number = *d;
            paragraphs = -1;
        } else if (type == "boolean") {
            if (!attr(a_.booleanValue, v))
                x_.fail(QStringLiteral("a truth-value cell has no value"));
            value.type = CellType::Boolean, value.number = (v == "true" || v == "1") ? 1 : 0;
            paragraphs = -1;
        } else if (type == "string") {
            value.type = CellType::Text;
            if (attr(a_.stringValue, v)) {
                x_.decode(v, false, value.text);
                paragraphs = -1;  // the attribute wins over the paragraphs
            }
        } else if (type != "void") {
            x_.fail(QStringLiteral("the cell value type \"%1\" is unknown").arg(q(type)));
        }
    }

    // Places `v` in `repeat` cells of row r from column c on; a text is stored once and
    // referred to by each of them.
    void place(int r, int c, int repeat, const CellValue& v) {
        switch (v.type) {
            case CellType::Number:
                for (int k = 0; k < repeat; ++k) b_.setNumber(r, c + k, v.number);
                break;
            case CellType::Date:
                for (int k = 0; k < repeat; ++k) b_.setDate(r, c + k, v.number);
                break;
            case CellType::Boolean:
                for (int k = 0; k < repeat; ++k) b_.setBoolean(r, c + k, v.number != 0);
                break;
            case CellType::Text:
            case CellType::Error: {
                if (v.text.size() > std::size_t(SheetBlock::kMaxTextLength))
                    x_.fail(QStringLiteral("a cell's text is too long"));
                const auto ref =
                    b_.block().addText(QStringView(v.text.data(), qsizetype(v.text.size())));
                for (int k = 0; k < repeat; ++k)
                    v.type == CellType::Text ? b_.setText(r, c + k, ref)
                                             : b_.setError(r, c + k, ref);
                break;
            }
            case CellType::None:
                break;
        }
    }

    XmlScanner& x_;
    const Prefixes& p_;
    const CellNames names_;
    CellAttributes a_;
    SheetBuilder& b_;
    int row_ = 0, col_ = 0, rowRepeat_ = 1, cellRepeat_ = 1;
    std::vector<Placed> rowCells_;
};

class OdsWorkbook final : public CachedWorkbook {
public:
    OdsWorkbook(const QString& fileName, std::unique_ptr<ZipPackage> package)
        : CachedWorkbook(fileName), zip_(std::move(package)) {
        if (zip_->has("META-INF/manifest.xml")) {
            const std::string manifest = zip_->read("META-INF/manifest.xml");
            if (manifest.find("encryption-data") != std::string::npos)
                failFile(fileName,
                         QStringLiteral("it is password-protected (encrypted); remove the password "
                                        "in the spreadsheet program and save it again"));
        }
        // A load reads the first sheet far more often than any other: its cells are read in the
        // pass that collects the names, so that content.xml is inflated once, not twice. Where
        // that pass fails, the names are collected alone, as the fault belongs to reading the
        // first sheet, not to opening the file.
        try {
            keepSheet(1, scan(1, true));
        } catch (const WorkbookError&) {
            clearSheetNames();
            scan(0, true);
        }
        if (sheetCount() == 0) failFile(fileName, QStringLiteral("the spreadsheet has no sheet"));
    }

private:
    std::unique_ptr<SheetBuilder> readSheet(int n) override { return scan(n, false); }

    // Reads the cells of sheet `sheet` (none with sheet 0); with `collectNames`, collects the
    // names of all sheets on the way, skimming what lies outside the sheet read.
    std::unique_ptr<SheetBuilder> scan(int sheet, bool collectNames) {
        ZipPackage::Stream stream(*zip_, "content.xml", ZipPackage::Inflate::Ahead);
        XmlScanner x(
            [&stream] {
                const auto p = stream.take();
                return XmlScanner::Piece{p.data, p.size, p.room};
            },
            fileName(), QStringLiteral("content.xml"),
            {{kOfficeNs, kOffice}, {kTableNs, kTable}, {kTextNs, kText}});
        Prefixes prefixes;
        bool root = true;
        int tableIndex = 0, tableDepth = 0;
        bool active = false;
        bool namesOnly = sheet == 0;
        QString where;
        std::unique_ptr<SheetBuilder> builder;
        std::unique_ptr<OdsCells> cells;

        bool inCell = false;
        int pDepth = 0, annotationDepth = 0;

        // The current tag is that element.
        auto is = [&](int ns, std::string_view local) {
            return x.nameSpace() == ns && x.name() == local;
        };
        for (;;) {
            // In the sheet read, cells and rows are almost always plain start tags: those are
            // read directly, and a cell's is known without comparing its name again.
            bool cellTag = false;
            XmlScanner::Token t;
            if (active && x.takeStartTag(cells->names().cellTag)) {
                t = XmlScanner::Token::Start;
                cellTag = x.nameSpace() == kTable;
            } else {
                t = active && x.takeStartTag(cells->names().rowTag) ? XmlScanner::Token::Start
                                                                    : x.next();
            }
            if (cellTag) {
                cells->startCell();
                if (x.selfClosing())
                    cells->endCell();
                else if (!cells->takeShortForm())
                    inCell = true;
                continue;
            }
            if (t == XmlScanner::Token::Eof) break;
            if (t == XmlScanner::Token::Start) {
                if (root) {
                    root = false;
                    x.forEachAttribute([&](std::string_view name, std::string_view uri) {
                        if (name.substr(0, 6) != "xmlns:") return;
                        const std::string prefix = std::string(name.substr(6)) + ":";
                        if (uri == kOfficeNs)
                            prefixes.office = prefix;
                        else if (uri == kTableNs)
                            prefixes.table = prefix;
                        else if (uri == kTextNs)
                            prefixes.text = prefix;
                        else if (uri == kCalcExtNs)
                            prefixes.calcext = prefix;
                    });
                    // Collecting the names only: skim from one sheet's start tag to the next.
                    if (namesOnly && !x.skipToStartTag(prefixes.table + "table")) break;
                    continue;
                }
                // Every table start tag names a sheet, as the skim from one to the next finds it.
                if (collectNames && is(kTable, "table")) {
                    std::string_view name;
                    std::u16string decoded;
                    if (x.qualifiedAttribute(prefixes.table + "name", name))
                        x.decode(name, false, decoded);
                    addSheetName(QString::fromUtf16(decoded.data(), qsizetype(decoded.size())));
                }
                if (namesOnly) {
                    if (!x.skipToStartTag(prefixes.table + "table")) break;
                    continue;
                }
                if (is(kTable, "table") && tableDepth == 0) {
                    ++tableIndex;
                    if (x.selfClosing()) continue;
                    tableDepth = 1;
                    active = tableIndex == sheet;
                    if (active) {
                        where = sheetWhere(sheet);
                        builder = std::make_unique<SheetBuilder>(
                            kOoxmlMaxRows, kOoxmlMaxCols, [this, where](int r, int c) {
                                fail(fileName(), where,
                                     QStringLiteral("the sheet is larger than the reader's limits "
                                                    "(a value in row %1, column %2)")
                                         .arg(r)
                                         .arg(c));
                            });
                        // Untouched reserved memory costs nothing: reserve for a dense sheet (a
                        // cell with a value takes at least about 40 bytes of XML) so that the
                        // block rarely moves.
                        const std::uint64_t size = stream.declaredSize();
                        builder->block().reserve(
                            std::size_t(std::min<std::uint64_t>(size / 40, 8'000'000)),
                            std::size_t(std::min<std::uint64_t>(size / 4, 64'000'000)));
                        cells = std::make_unique<OdsCells>(x, prefixes, *builder);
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
                    cells->startRow();
                } else if (is(kTable, "table-cell") || is(kTable, "covered-table-cell")) {
                    cells->startCell();
                    if (x.selfClosing())
                        cells->endCell();
                    else if (!cells->takeShortForm())
                        inCell = true;
                } else if (inCell && is(kOffice, "annotation")) {
                    if (!x.selfClosing()) ++annotationDepth;
                } else if (inCell && annotationDepth == 0) {
                    std::u16string& text = cells->value.text;
                    int& paragraphs = cells->paragraphs;
                    if (is(kText, "p")) {
                        if (paragraphs >= 0) {
                            if (paragraphs > 0) text.push_back(u'\n');
                            ++paragraphs;
                        }
                        if (!x.selfClosing()) ++pDepth;
                    } else if (pDepth > 0 && paragraphs >= 0) {
                        if (is(kText, "s")) {
                            long long c = cells->count(prefixes.text, "c");
                            if (c > SheetBlock::kMaxTextLength)
                                x.fail(QStringLiteral("a run of spaces is too long"));
                            text.append(std::size_t(c), u' ');
                        } else if (is(kText, "tab")) {
                            text.push_back(u'\t');
                        } else if (is(kText, "line-break")) {
                            text.push_back(u'\n');
                        }
                    }
                }
            } else if (t == XmlScanner::Token::End) {
                if (tableDepth == 0) continue;
                if (is(kTable, "table")) {
                    if (--tableDepth == 0 && active) {
                        if (!collectNames) break;
                        active = false;
                        namesOnly = true;
                        if (!x.skipToStartTag(prefixes.table + "table")) break;
                    }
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
                    cells->endCell();
                } else if (is(kTable, "table-row")) {
                    cells->endRow();
                }
            } else if (active && inCell && pDepth > 0 && annotationDepth == 0 &&
                       cells->paragraphs >= 0) {
                x.decodeText(cells->value.text);
            }
        }
        if (sheet != 0 && (!builder || tableDepth != 0))
            fail(fileName(), where.isEmpty() ? QStringLiteral("part content.xml") : where,
                 QStringLiteral("the sheet's data ends before it is complete"));
        return builder;
    }

    std::unique_ptr<ZipPackage> zip_;
};

}  // namespace

std::unique_ptr<Workbook> openOdsWorkbook(const QString& fileName,
                                          std::unique_ptr<ZipPackage> package) {
    return std::make_unique<OdsWorkbook>(fileName, std::move(package));
}

}  // namespace korvi::wb
