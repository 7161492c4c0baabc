#include "input/workbook/OoxmlWorkbook.h"

#include <charconv>
#include <map>
#include <vector>

#include "input/workbook/CachedWorkbook.h"
#include "input/workbook/NumberFormats.h"
#include "input/workbook/ReaderLimits.h"
#include "input/workbook/SheetBuilder.h"
#include "input/workbook/SmallXml.h"
#include "input/workbook/ValueText.h"
#include "input/workbook/XmlScanner.h"
#include "input/workbook/ZipPackage.h"

namespace korvi::wb {
namespace {

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// SpreadsheetML's namespaces, transitional and strict; the element names of other vocabularies
// in the same parts (extension lists, markup compatibility) may repeat its local names.
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kStrictMainNs = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr std::string_view kRelationshipNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kStrictRelationshipNs =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
constexpr std::string_view kPackageRelationshipNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// The scanner's id of SpreadsheetML's namespace.
constexpr int kMain = 0;

bool isMain(const XmlName& name, std::string_view local) {
    return name.local == local && (name.ns == kMainNs || name.ns == kStrictMainNs);
}

// The r:id attribute that names a relationship.
const char* relationshipId(const char** attrs) {
    const char* id = xmlAttribute(attrs, kRelationshipNs, "id");
    return id ? id : xmlAttribute(attrs, kStrictRelationshipNs, "id");
}

// The folder of a part ("xl/workbook.xml" -> "xl/").
std::string folderOf(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Resolves a relationship target against the folder of its source part; absolute targets
// ("/xl/worksheets/sheet1.xml", as some writers put them) start from the package root.
std::string resolveTarget(const std::string& sourceFolder, const std::string& target) {
    std::string path =
        !target.empty() && target[0] == '/' ? target.substr(1) : sourceFolder + target;
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        const auto slash = path.find('/', i);
        const std::string seg =
            path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        if (slash == std::string::npos) break;
        i = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// Decodes the _xHHHH_ escapes with which OOXML writes characters XML cannot hold.
void unescapeOoxml(std::u16string& s) {
    bool escaped = false;
    for (std::size_t i = 0; i + 1 < s.size() && !escaped; ++i)
        escaped = s[i] == u'_' && s[i + 1] == u'x';
    if (!escaped) return;
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'_' && i + 6 < s.size() + 0 && s[i + 1] == u'x' && s[i + 6] == u'_') {
            char16_t v = 0;
            bool ok = true;
            for (std::size_t k = i + 2; k < i + 6; ++k) {
                const char16_t c = s[k];
                int d;
                if (c >= u'0' && c <= u'9')
                    d = c - u'0';
                else if (c >= u'a' && c <= u'f')
                    d = c - u'a' + 10;
                else if (c >= u'A' && c <= u'F')
                    d = c - u'A' + 10;
                else {
                    ok = false;
                    break;
                }
                v = char16_t(v * 16 + d);
            }
            if (ok) {
                out.push_back(v);
                i += 6;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    s.swap(out);
}

// The t attribute of a worksheet cell <c>.
enum class CellType {
    Number,        // n, or none: a number, a date when its style's number format is one
    SharedString,  // s: an index into the shared strings
    Boolean,       // b
    Error,         // e: the error's text, "#N/A"
    FormulaText,   // str: a formula's text result
    InlineText,    // inlineStr: the text in <is>
    Date,          // d: an ISO 8601 date
};

// The cells of one worksheet as its reader meets them: each <c> is started from its attributes,
// collects its <v> or <is> text, and is stored into the sheet when it ends.
class OoxmlCells {
public:
    OoxmlCells(const QString& fileName, const QString& sheetWhere, XmlScanner& x, SheetBuilder& b,
               const std::vector<SheetBlock::TextRef>& sst, const std::vector<bool>& xfIsDate,
               double dateShift)
        : fileName_(fileName),
          sheetWhere_(sheetWhere),
          x_(x),
          b_(b),
          block_(b.block()),
          sst_(sst),
          xfIsDate_(xfIsDate),
          dateShift_(dateShift) {}

    CellType type = CellType::Number;
    bool hasValue = false, hasInline = false;
    std::string value;
    std::u16string text;

    // A <row>: its r attribute, or the row after the last.
    void startRow() {
        std::string_view attr;
        long long r;
        if (x_.qualifiedAttribute("r", attr) && parseInteger(attr, r)) {
            if (r < 1 || r > kOoxmlMaxRows)
                fail(fileName_, sheetWhere_,
                     QStringLiteral("the row number %1 is outside the sheet").arg(r));
            row_ = int(r);
        } else {
            ++row_;
        }
        col_ = 0;
    }

    // A <c> start tag: its place, type and style.
    void start() {
        std::string_view ref, typeText, style;
        bool hasRef = false, hasType = false, hasStyle = false;
        x_.forEachAttribute([&](std::string_view name, std::string_view value) {
            if (name.size() != 1) return;
            if (name[0] == 'r')
                ref = value, hasRef = true;
            else if (name[0] == 't')
                typeText = value, hasType = true;
            else if (name[0] == 's')
                style = value, hasStyle = true;
        });
        if (hasRef) {
            int r, c;
            if (!parseCellName(ref.data(), ref.data() + ref.size(), r, c))
                fail(fileName_, sheetWhere_ + QStringLiteral(" at byte %1").arg(x_.offset()),
                     QStringLiteral("the cell name \"%1\" is not valid").arg(q(ref)));
            row_ = r, col_ = c;
        } else {
            ++col_;
        }
        if (row_ < 1) row_ = 1;
        type = hasType ? typeOf(typeText) : CellType::Number;
        dateStyle_ = false;
        if (type == CellType::Number && hasStyle) {
            long long s;
            if (parseInteger(style, s) && s >= 0 && std::size_t(s) < xfIsDate_.size())
                dateStyle_ = xfIsDate_[std::size_t(s)];
        }
        hasValue = hasInline = false;
        value.clear();
    }

    // Takes a cell that is just "<v>value</v></c>" or "<is><t>text</t></is></c>" and stores it.
    bool takeShortForm() {
        std::string_view raw;
        if (x_.takeElementText("<v>", "</v></c>", raw)) {
            value.assign(raw);
            hasValue = true;
            store();
            return true;
        }
        if (x_.takeElementText("<is><t>", "</t></is></c>", raw)) {
            hasInline = true;
            text.clear();
            // Without a reference the text is its UTF-8 as it stands, and without "_x" or a
            // reference that could make one it holds no escape.
            const bool references = raw.find('&') != std::string_view::npos;
            if (references)
                x_.decode(raw, false, text);
            else if (!appendUtf8(raw, text))
                x_.fail(QStringLiteral("the text is not valid UTF-8"));
            mayHoldEscapes_ = references || raw.find("_x") != std::string_view::npos;
            store();
            mayHoldEscapes_ = true;
            return true;
        }
        return false;
    }

    // Puts the cell's value into the sheet.
    void store() {
        if (hasInline) return storeText(mayHoldEscapes_);
        if (!hasValue) return;
        switch (type) {
            case CellType::SharedString:
                return storeSharedString();
            case CellType::Boolean:
                return storeBoolean();
            case CellType::Error:
                text.clear();
                x_.decode(value, false, text);
                b_.setError(row_, col_, block_.addText(view(text)));
                return;
            case CellType::FormulaText:
                text.clear();
                x_.decode(value, false, text);
                return storeText(true);
            case CellType::Date:
                return storeIsoDate();
            case CellType::Number:
            case CellType::InlineText:  // a <v> where <is> belongs is read as a number
                return storeNumber();
        }
    }

private:
    static QStringView view(const std::u16string& s) {
        return QStringView(s.data(), qsizetype(s.size()));
    }

    CellType typeOf(std::string_view attr) const {
        if (attr == "s") return CellType::SharedString;
        if (attr == "b") return CellType::Boolean;
        if (attr == "e") return CellType::Error;
        if (attr == "str") return CellType::FormulaText;
        if (attr == "inlineStr") return CellType::InlineText;
        if (attr == "d") return CellType::Date;
        if (attr != "n") bad(QStringLiteral("the cell type \"%1\" is unknown").arg(q(attr)));
        return CellType::Number;
    }

    [[noreturn]] void bad(const QString& what) const {
        fail(fileName_, sheetWhere_ + QStringLiteral(", cell %1").arg(cellName(row_, col_)), what);
    }

    void storeText(bool mayHoldEscapes) {
        if (mayHoldEscapes) unescapeOoxml(text);
        if (text.size() > std::size_t(SheetBlock::kMaxTextLength))
            bad(QStringLiteral("the text is too long"));
        b_.setText(row_, col_, block_.addText(view(text)));
    }

    void storeSharedString() {
        long long index;
        if (!parseInteger(value, index))
            bad(QStringLiteral("the shared-string index \"%1\" is not a number").arg(q(value)));
        if (index < 0 || std::size_t(index) >= sst_.size())
            bad(QStringLiteral("the cell refers to shared string %1, but the workbook has %2")
                    .arg(index)
                    .arg(sst_.size()));
        b_.setText(row_, col_, sst_[std::size_t(index)]);
    }

    void storeBoolean() {
        const auto v = trimmedXml(value);
        if (v == "1" || v == "true")
            b_.setBoolean(row_, col_, true);
        else if (v == "0" || v == "false")
            b_.setBoolean(row_, col_, false);
        else
            bad(QStringLiteral("the truth value \"%1\" is neither 0 nor 1").arg(q(value)));
    }

    void storeIsoDate() {
        const auto d = parseIsoDateTime(value);
        if (!d) bad(QStringLiteral("the date \"%1\" is not an ISO 8601 date").arg(q(value)));
        b_.setDate(row_, col_, *d);
    }

    void storeNumber() {
        if (trimmedXml(value).empty()) return;  // a formula without a cached result
        double v;
        if (!parseNumber(value, v))
            bad(QStringLiteral("the number \"%1\" is not a number").arg(q(value)));
        if (dateStyle_)
            b_.setDate(row_, col_, v + dateShift_);
        else
            b_.setNumber(row_, col_, v);
    }

    const QString& fileName_;
    const QString& sheetWhere_;
    XmlScanner& x_;
    SheetBuilder& b_;
    SheetBlock& block_;
    const std::vector<SheetBlock::TextRef>& sst_;
    const std::vector<bool>& xfIsDate_;
    const double dateShift_;
    int row_ = 0, col_ = 0;
    bool dateStyle_ = false;
    bool mayHoldEscapes_ = true;
};

class OoxmlWorkbook final : public CachedWorkbook {
public:
    OoxmlWorkbook(const QString& fileName, std::unique_ptr<ZipPackage> package)
        : CachedWorkbook(fileName), fileName_(fileName), zip_(std::move(package)) {
        load();
    }

private:
    struct Relationship {
        std::string type;
        std::string target;
    };

    std::map<std::string, Relationship> readRelationships(const std::string& sourcePart) {
        const std::string folder = folderOf(sourcePart);
        const std::string relsPart = folder + "_rels/" + sourcePart.substr(folder.size()) + ".rels";
        std::map<std::string, Relationship> out;
        if (!zip_->has(relsPart)) return out;
        XmlHandler h;
        h.start = [&](const XmlName& name, const char** attrs) {
            if (!name.is(kPackageRelationshipNs, "Relationship")) return;
            const char* id = xmlAttribute(attrs, {}, "Id");
            const char* type = xmlAttribute(attrs, {}, "Type");
            const char* target = xmlAttribute(attrs, {}, "Target");
            const char* mode = xmlAttribute(attrs, {}, "TargetMode");
            if (!id || !type || !target || (mode && std::string_view(mode) == "External")) return;
            out[id] = {type, resolveTarget(folder, target)};
        };
        parseXml(zip_->read(relsPart), fileName_, q(relsPart), h);
        return out;
    }

    static bool typeIs(const std::string& type, std::string_view tail) {
        return type.size() >= tail.size() &&
               std::string_view(type).substr(type.size() - tail.size()) == tail;
    }

    void load() {
        std::string workbookPart = "xl/workbook.xml";
        for (const auto& [id, rel] : readRelationships(""))
            if (typeIs(rel.type, "/officeDocument")) workbookPart = rel.target;
        if (!zip_->has(workbookPart))
            failFile(fileName_,
                     QStringLiteral("the package has no workbook part (%1)").arg(q(workbookPart)));
        const auto rels = readRelationships(workbookPart);
        for (const auto& [id, rel] : rels) {
            if (typeIs(rel.type, "/sharedStrings")) sstPart_ = rel.target;
            if (typeIs(rel.type, "/styles")) stylesPart_ = rel.target;
        }
        XmlHandler h;
        bool inSheets = false;
        h.start = [&](const XmlName& name, const char** attrs) {
            if (isMain(name, "workbookPr")) {
                const char* d = xmlAttribute(attrs, {}, "date1904");
                date1904_ = d && (std::string_view(d) == "1" || std::string_view(d) == "true");
            } else if (isMain(name, "sheets")) {
                inSheets = true;
            } else if (isMain(name, "sheet") && inSheets) {
                const char* sheetName = xmlAttribute(attrs, {}, "name");
                const char* rid = relationshipId(attrs);
                if (!sheetName || !rid)
                    fail(fileName_, QStringLiteral("part %1").arg(q(workbookPart)),
                         QStringLiteral("a sheet has no name or relationship"));
                const auto rel = rels.find(rid);
                if (rel == rels.end())
                    fail(fileName_, QStringLiteral("part %1").arg(q(workbookPart)),
                         QStringLiteral("the sheet \"%1\" refers to the missing relationship %2")
                             .arg(QString::fromUtf8(sheetName), QString::fromUtf8(rid)));
                // Chart sheets and dialog sheets are not worksheets.
                if (typeIs(rel->second.type, "/worksheet")) {
                    addSheetName(QString::fromUtf8(sheetName));
                    sheetParts_.push_back(rel->second.target);
                }
            }
        };
        h.end = [&](const XmlName& name) {
            if (isMain(name, "sheets")) inSheets = false;
        };
        parseXml(zip_->read(workbookPart), fileName_, q(workbookPart), h);
        if (sheetParts_.empty())
            failFile(fileName_, QStringLiteral("the workbook has no worksheet"));
    }

    void loadStyles() {
        if (stylesLoaded_) return;
        stylesLoaded_ = true;
        if (stylesPart_.empty() || !zip_->has(stylesPart_)) return;
        std::map<long long, bool> custom;
        bool inCellXfs = false, inNumFmts = false;
        XmlHandler h;
        h.start = [&](const XmlName& name, const char** attrs) {
            // Only the workbook's number formats: differential formats (dxf) carry their own.
            if (isMain(name, "numFmt") && inNumFmts) {
                const char* id = xmlAttribute(attrs, {}, "numFmtId");
                const char* code = xmlAttribute(attrs, {}, "formatCode");
                long long v;
                if (id && code && parseInteger(id, v)) custom[v] = isDateFormatCode(code);
            } else if (isMain(name, "numFmts")) {
                inNumFmts = true;
            } else if (isMain(name, "cellXfs")) {
                inCellXfs = true;
            } else if (isMain(name, "xf") && inCellXfs) {
                const char* id = xmlAttribute(attrs, {}, "numFmtId");
                long long v = 0;
                if (id) parseInteger(id, v);
                const auto c = custom.find(v);
                xfIsDate_.push_back(c != custom.end() ? c->second : isBuiltInDateFormat(int(v)));
            }
        };
        h.end = [&](const XmlName& name) {
            if (isMain(name, "cellXfs")) inCellXfs = false;
            if (isMain(name, "numFmts")) inNumFmts = false;
        };
        parseXml(zip_->read(stylesPart_), fileName_, q(stylesPart_), h);
    }

    XmlScanner scanner(ZipPackage::Stream& stream, const std::string& part) {
        return XmlScanner([&stream](char* b, std::size_t n) { return stream.read(b, n); },
                          fileName_, q(part), {{kMainNs, kMain}, {kStrictMainNs, kMain}});
    }

    void readSharedStrings(SheetBlock& block, std::vector<SheetBlock::TextRef>& refs) {
        if (sstPart_.empty() || !zip_->has(sstPart_)) return;
        ZipPackage::Stream stream(*zip_, sstPart_, ZipPackage::Inflate::Ahead);
        XmlScanner x = scanner(stream, sstPart_);
        std::u16string text;
        int depthT = 0, depthPhonetic = 0;
        bool inItem = false;
        for (;;) {
            const auto t = x.next();
            if (t == XmlScanner::Token::Eof) break;
            if (t == XmlScanner::Token::Start) {
                const auto n = x.nameSpace() == kMain ? x.name() : std::string_view();
                if (n == "si") {
                    if (x.selfClosing()) {
                        refs.push_back(block.addText(u""));
                        continue;
                    }
                    inItem = true;
                    text.clear();
                } else if (n == "t" && !x.selfClosing()) {
                    ++depthT;
                } else if (n == "rPh" && !x.selfClosing()) {
                    ++depthPhonetic;
                } else if (n == "sst") {
                    std::string_view count;
                    long long c;
                    if (x.qualifiedAttribute("uniqueCount", count) && parseInteger(count, c) &&
                        c > 0)
                        refs.reserve(std::size_t(
                            std::min<long long>(c, std::int64_t(stream.declaredSize() / 8 + 1))));
                }
            } else if (t == XmlScanner::Token::End) {
                const auto n = x.nameSpace() == kMain ? x.name() : std::string_view();
                if (n == "t")
                    --depthT;
                else if (n == "rPh")
                    --depthPhonetic;
                else if (n == "si" && inItem) {
                    inItem = false;
                    unescapeOoxml(text);
                    if (text.size() > std::size_t(SheetBlock::kMaxTextLength))
                        x.fail(QStringLiteral("a shared string is too long"));
                    refs.push_back(block.addText(QStringView(text.data(), qsizetype(text.size()))));
                }
            } else if (inItem && depthT > 0 && depthPhonetic == 0) {
                x.decodeText(text);
            }
        }
    }

    std::unique_ptr<SheetBuilder> readSheet(int n) override {
        loadStyles();
        const std::string& part = sheetParts_[std::size_t(n - 1)];
        const QString where = sheetWhere(n);
        auto builder = std::make_unique<SheetBuilder>(
            kOoxmlMaxRows, kOoxmlMaxCols, [this, where](int row, int col) {
                fail(fileName_,
                     where + QStringLiteral(", cell %1")
                                 .arg(row <= kOoxmlMaxRows && col <= kOoxmlMaxCols
                                          ? cellName(row, col)
                                          : QStringLiteral("R%1C%2").arg(row).arg(col)),
                     QStringLiteral("the sheet is larger than the reader's limits (at most %1 "
                                    "rows, %2 columns and %3 cells from A1 to its last value)")
                         .arg(kOoxmlMaxRows)
                         .arg(kOoxmlMaxCols)
                         .arg(kMaxBlockCells));
            });
        std::vector<SheetBlock::TextRef> sst;
        readSharedStrings(builder->block(), sst);
        readCells(part, where, *builder, sst);
        return builder;
    }

    void readCells(const std::string& part, const QString& sheetWhere, SheetBuilder& b,
                   const std::vector<SheetBlock::TextRef>& sst) {
        ZipPackage::Stream stream(*zip_, part, ZipPackage::Inflate::Ahead);
        XmlScanner x = scanner(stream, part);
        SheetBlock& block = b.block();
        // Untouched reserved memory costs nothing: reserve for the densest plausible sheet
        // (a cell takes at least about 30 bytes of XML) so that the block rarely moves.
        block.reserve(std::size_t(std::min<std::uint64_t>(stream.declaredSize() / 30, 8'000'000)),
                      std::size_t(std::min<std::uint64_t>(stream.declaredSize() / 4, 64'000'000)));
        OoxmlCells cell(fileName_, sheetWhere, x, b, sst, xfIsDate_, date1904_ ? 1462.0 : 0.0);

        bool inData = false, done = false, inCell = false;
        int inV = 0, inT = 0, inIs = 0, inPhonetic = 0;
        for (;;) {
            // Rows and cells are almost always plain start tags: those are read directly.
            const auto t = inData && (x.takeStartTag("c") || x.takeStartTag("row"))
                               ? XmlScanner::Token::Start
                               : x.next();
            if (t == XmlScanner::Token::Eof) break;
            if (t == XmlScanner::Token::Text) {
                if (inV)
                    cell.value.append(x.rawText());
                else if (inIs && inT && !inPhonetic)
                    x.decodeText(cell.text);
                continue;
            }
            // Elements of other vocabularies (extensions) have no name here.
            const std::string_view n = x.nameSpace() == kMain ? x.name() : std::string_view();
            if (t == XmlScanner::Token::Start) {
                if (!inData) {
                    if (n == "sheetData") {
                        inData = !x.selfClosing();
                        if (x.selfClosing()) done = true;
                    } else if (n == "dimension") {
                        expectDimension(x, stream.declaredSize(), b);
                    }
                    continue;
                }
                if (n == "c") {
                    cell.start();
                    if (x.selfClosing()) continue;
                    // Most cells are <v>value</v> or <is><t>text</t></is> and end right there.
                    if (cell.takeShortForm()) continue;
                    inCell = true;
                } else if (n == "row") {
                    cell.startRow();
                } else if (inCell && n == "v" && !x.selfClosing()) {
                    inV = 1;
                    cell.hasValue = true;
                } else if (inCell && n == "v") {
                    cell.hasValue = true;
                } else if (inCell && n == "is") {
                    cell.hasInline = true;
                    cell.text.clear();
                    inIs = x.selfClosing() ? 0 : 1;
                } else if (inIs && n == "t" && !x.selfClosing()) {
                    ++inT;
                } else if (inIs && n == "rPh" && !x.selfClosing()) {
                    ++inPhonetic;
                }
            } else {  // End
                if (!inData) continue;
                if (n == "v")
                    inV = 0;
                else if (n == "t")
                    inT = inT > 0 ? inT - 1 : 0;
                else if (n == "rPh")
                    inPhonetic = inPhonetic > 0 ? inPhonetic - 1 : 0;
                else if (n == "is")
                    inIs = 0;
                else if (n == "c" && inCell) {
                    inCell = false;
                    if (cell.type == CellType::InlineText || cell.hasInline || cell.hasValue)
                        cell.store();
                } else if (n == "sheetData") {
                    done = true;
                    break;
                }
            }
        }
        if (!done)
            fail(fileName_, sheetWhere + QStringLiteral(", part %1").arg(q(part)),
                 QStringLiteral("the sheet's cell data ends before it is complete"));
    }

    // The sheet's <dimension ref="A1:Z99">: how large to make the block at once, no larger than
    // the part's size allows.
    static void expectDimension(const XmlScanner& x, std::uint64_t partSize, SheetBuilder& b) {
        std::string_view ref;
        if (!x.qualifiedAttribute("ref", ref)) return;
        const auto colon = ref.find(':');
        int r2, c2;
        const std::string_view last = colon == std::string_view::npos ? ref : ref.substr(colon + 1);
        if (parseCellName(last.data(), last.data() + last.size(), r2, c2))
            b.expect(
                std::min<std::uint64_t>(std::uint64_t(r2), partSize / 16 / std::max(c2, 1) + 1), c2,
                0);
    }

    QString fileName_;
    std::unique_ptr<ZipPackage> zip_;
    std::vector<std::string> sheetParts_;
    std::string sstPart_;
    std::string stylesPart_;
    bool date1904_ = false;
    bool stylesLoaded_ = false;
    std::vector<bool> xfIsDate_;
};

}  // namespace

std::unique_ptr<Workbook> openOoxmlWorkbook(const QString& fileName,
                                            std::unique_ptr<ZipPackage> package) {
    return std::make_unique<OoxmlWorkbook>(fileName, std::move(package));
}

}  // namespace korvi::wb
