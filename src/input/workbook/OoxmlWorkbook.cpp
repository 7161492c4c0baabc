/*
 * Opens an Office Open XML spreadsheet package and serves its worksheets through the Workbook
 * interface. The constructor follows the package's root relationships to the workbook part and
 * records its worksheets, its date system and the paths of the shared-strings and styles parts.
 * Sheet access then parses one worksheet at a time into a SheetBuilder: styles are loaded once,
 * shared strings are read first, and the builder is kept until readBlock takes its block.
 * Worksheet and shared-string parts stream through XmlScanner with fast paths for the most common
 * tags, while the small relationship, workbook and styles parts go through parseXml callbacks.
 * Transitional and strict namespaces are both accepted.
 */
#include "input/workbook/OoxmlWorkbook.h"

#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "input/workbook/NumberFormats.h"
#include "input/workbook/ReaderLimits.h"
#include "input/workbook/SheetBuilder.h"
#include "input/workbook/SmallXml.h"
#include "input/workbook/XmlScanner.h"
#include "input/workbook/ZipPackage.h"

namespace korvi::wb {
namespace {

// Wraps UTF-8 bytes as a QString for messages and part names; the view need not be null-terminated
// because its size is passed.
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

// True for an element of either SpreadsheetML namespace with the given local name, so transitional
// and strict files take the same paths.
bool isMain(const XmlName& name, std::string_view local) {
    return name.local == local && (name.ns == kMainNs || name.ns == kStrictMainNs);
}

// The r:id attribute that names a relationship.
const char* relationshipId(const char** attrs) {
    // Tries the transitional relationships namespace first, then the strict one; null when neither
    // carries an id.
    const char* id = xmlAttribute(attrs, kRelationshipNs, "id");
    return id ? id : xmlAttribute(attrs, kStrictRelationshipNs, "id");
}

// The folder of a part ("xl/workbook.xml" -> "xl/").
std::string folderOf(const std::string& part) {
    // With no slash the part sits at the package root and the folder is empty, which is how load
    // reads the root's relationships with readRelationships("").
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Resolves a relationship target against the folder of its source part; absolute targets
// ("/xl/worksheets/sheet1.xml", as some writers put them) start from the package root.
std::string resolveTarget(const std::string& sourceFolder, const std::string& target) {
    // The joined path is split on '/': ".." drops the previous segment, "." and empty segments are
    // dropped. Example: folder "xl/worksheets/" with target "../sharedStrings.xml" collects xl and
    // worksheets, pops worksheets and gives "xl/sharedStrings.xml"; "/xl/styles.xml" loses its
    // slash and gives "xl/styles.xml". A ".." at the root is ignored.
    std::string path =
        !target.empty() && target[0] == '/' ? target.substr(1) : sourceFolder + target;
    std::vector<std::string> parts;
    std::size_t i = 0;
    // The <= lets a path that ends in '/' visit its empty last segment; the break ends the loop
    // after the final segment.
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
    // Rejoins with single slashes and no leading slash, the form in which part names are passed to
    // zip_->has and read.
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// Strips only space, tab, LF and CR from both ends.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool parseInt(std::string_view s, long long& out) {
    s = trimmed(s);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole trimmed view must be consumed: " 12 " gives 12, while "12x" and an empty string
    // fail.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

bool parseDouble(std::string_view s, double& out) {
    s = trimmed(s);
    // Whole numbers of up to 15 digits, most values of a sheet, are exact as doubles: no need for
    // the general conversion.
    if (!s.empty() && s.size() <= 15) {
        // Fast path for an optional minus followed by digits only: "-42" gives -42.0, while "4.5",
        // "1e3" or a lone "-" fall through to from_chars. At most 15 characters keep v within long
        // long and exact as a double.
        const bool negative = s.front() == '-';
        std::size_t i = negative ? 1 : 0;
        long long v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
        if (i == s.size() && i > (negative ? 1u : 0u)) {
            out = negative ? -double(v) : double(v);
            return true;
        }
    }
    // from_chars does not accept a leading plus, so "+3" is reduced to "3" first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Decodes the _xHHHH_ escapes with which OOXML writes characters XML cannot hold.
void unescapeOoxml(std::u16string& s) {
    // The first pass only looks for "_x", so a string with no possible escape returns untouched
    // without building a copy.
    bool escaped = false;
    for (std::size_t i = 0; i + 1 < s.size() && !escaped; ++i)
        escaped = s[i] == u'_' && s[i + 1] == u'x';
    if (!escaped) return;
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An escape needs exactly four hex digits between "_x" and a closing '_': in "a_x0041_b"
        // the seven units from index 1 become U+0041 and the result is "aAb"; "_x00G1_" has a
        // non-hex digit and is copied as it stands.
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
                // Skips the six units after the '_' up to the closing '_'; the loop's ++i then
                // moves past it.
                i += 6;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    s.swap(out);
}

// "2024-03-01", "2024-03-01T10:30:00", "10:30:00" (xsd date and time) as a serial day number.
std::optional<double> parseIsoDateTime(std::string_view s) {
    s = trimmed(s);
    // Defaults: a time alone keeps the date 1899-12-30, and a date alone keeps midnight.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0;
    double sec = 0;
    auto num = [&](std::size_t at, std::size_t len, int& v) {
        if (at + len > s.size()) return false;
        const auto r = std::from_chars(s.data() + at, s.data() + at + len, v);
        return r.ec == std::errc() && r.ptr == s.data() + at + len;
    };
    std::size_t timeAt = std::string_view::npos;
    // The date form needs dashes at 4 and 7, so "2024-03-01" reads y=2024, mo=3, d=1. After it
    // only 'T' or a space starts a time and 'Z' ends the value; any other character rejects it.
    // Text without those dashes is read as a bare time.
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
        if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d)) return std::nullopt;
        if (s.size() > 10 && (s[10] == 'T' || s[10] == ' '))
            timeAt = 11;
        else if (s.size() > 10 && s[10] != 'Z')
            return std::nullopt;
    } else {
        timeAt = 0;
    }
    if (timeAt != std::string_view::npos) {
        if (!num(timeAt, 2, h) || s.size() < timeAt + 5 || s[timeAt + 2] != ':' ||
            !num(timeAt + 3, 2, mi))
            return std::nullopt;
        std::size_t e = timeAt + 5;
        // Seconds are optional: digits and dots after a second colon, so "10:30:15.5" gives sec
        // 15.5. Characters after the minutes or seconds, such as a zone, are not examined.
        if (e < s.size() && s[e] == ':') {
            std::size_t f = e + 1;
            while (f < s.size() && ((s[f] >= '0' && s[f] <= '9') || s[f] == '.')) ++f;
            const auto r = std::from_chars(s.data() + e + 1, s.data() + f, sec);
            if (r.ec != std::errc()) return std::nullopt;
        }
    }
    // QDate checks the date; the hour may reach 24, minutes 59 and seconds stay below 61.
    if (!QDate::isValid(y, mo, d) || h > 24 || mi > 59 || sec >= 61) return std::nullopt;
    return serialFromDateTime(y, mo, d, h, mi, sec);
}

// A worksheet's name as the workbook lists it and its resolved part path in the package.
struct SheetEntry {
    QString name;
    std::string part;
};

// Holds the package for its lifetime and at most one parsed sheet in cached_, so usedRange
// followed by readBlock for the same sheet parses it once.
class OoxmlWorkbook final : public Workbook {
public:
    OoxmlWorkbook(const QString& fileName, std::unique_ptr<ZipPackage> package)
        : fileName_(fileName), zip_(std::move(package)) {
        load();
    }

    // Counts worksheets only, since load leaves chart and dialog sheets out, so sheet numbers
    // 1..count skip them.
    int sheetCount() const override { return int(sheets_.size()); }

    QString sheetName(int n) const override {
        check(n);
        return sheets_[std::size_t(n - 1)].name;
    }

    // parse returns at once when cached_ already holds sheet n.
    UsedRange usedRange(int n) override {
        parse(n);
        return cached_->usedRange();
    }

    // finish hands over the block, so the builder is dropped here and the next call for any sheet
    // parses it again.
    SheetBlock readBlock(int n, int rows, int cols) override {
        parse(n);
        SheetBlock block = cached_->finish(rows, cols, fileName_, sheetName(n));
        cached_.reset();
        cachedSheet_ = 0;
        return block;
    }

private:
    // Sheet numbers are 1-based; the message names the count found.
    void check(int n) const {
        if (n < 1 || n > sheetCount())
            failFile(fileName_, QStringLiteral("it has no worksheet number %1 (it has %2)")
                                    .arg(n)
                                    .arg(sheetCount()));
    }

    // A relationship's type URI and its target, already resolved to a package path.
    struct Relationship {
        std::string type;
        std::string target;
    };

    std::map<std::string, Relationship> readRelationships(const std::string& sourcePart) {
        const std::string folder = folderOf(sourcePart);
        // For "xl/workbook.xml" the relationships part is "xl/_rels/workbook.xml.rels"; for the
        // root "" it is "_rels/.rels". A missing relationships part yields an empty map.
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
            // External targets and entries lacking Id, Type or Target are skipped; a repeated Id
            // keeps the later entry.
            if (!id || !type || !target || (mode && std::string_view(mode) == "External")) return;
            out[id] = {type, resolveTarget(folder, target)};
        };
        parseXml(zip_->read(relsPart), fileName_, q(relsPart), h);
        return out;
    }

    // Compares only the end of the type URI, so transitional and strict relationship types, which
    // share their last segment, both match.
    static bool typeIs(const std::string& type, std::string_view tail) {
        return type.size() >= tail.size() &&
               std::string_view(type).substr(type.size() - tail.size()) == tail;
    }

    void load() {
        // Used when the root relationships name no office document; if several do, the last in Id
        // order wins.
        std::string workbookPart = "xl/workbook.xml";
        for (const auto& [id, rel] : readRelationships(""))
            if (typeIs(rel.type, "/officeDocument")) workbookPart = rel.target;
        if (!zip_->has(workbookPart))
            failFile(fileName_,
                     QStringLiteral("the package has no workbook part (%1)").arg(q(workbookPart)));
        // These relationships serve both to find the shared-strings and styles parts and to
        // resolve each sheet's r:id below.
        const auto rels = readRelationships(workbookPart);
        for (const auto& [id, rel] : rels) {
            if (typeIs(rel.type, "/sharedStrings")) sstPart_ = rel.target;
            if (typeIs(rel.type, "/styles")) stylesPart_ = rel.target;
        }
        XmlHandler h;
        bool inSheets = false;
        h.start = [&](const XmlName& name, const char** attrs) {
            // date1904 counts as set for "1" or "true"; any other value, or none, keeps the 1900
            // system.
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
                if (typeIs(rel->second.type, "/worksheet"))
                    sheets_.push_back({QString::fromUtf8(sheetName), rel->second.target});
            }
        };
        h.end = [&](const XmlName& name) {
            if (isMain(name, "sheets")) inSheets = false;
        };
        parseXml(zip_->read(workbookPart), fileName_, q(workbookPart), h);
        // A workbook whose sheets are all chart or dialog sheets also ends here.
        if (sheets_.empty()) failFile(fileName_, QStringLiteral("the workbook has no worksheet"));
    }

    // Builds xfIsDate_, one flag per xf of cellXfs in order, so a cell's s attribute indexes it
    // directly. Runs on the first parse of any sheet, not at open.
    void loadStyles() {
        if (stylesLoaded_) return;
        // Set before reading, so a missing styles part is not looked for again.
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
                // Custom formats are collected as they appear, so they apply only to xf entries
                // that come after numFmts in the part; an entry whose id does not parse is
                // skipped.
                if (id && code && parseInt(id, v)) custom[v] = isDateFormatCode(code);
            } else if (isMain(name, "numFmts")) {
                inNumFmts = true;
            } else if (isMain(name, "cellXfs")) {
                inCellXfs = true;
            } else if (isMain(name, "xf") && inCellXfs) {
                const char* id = xmlAttribute(attrs, {}, "numFmtId");
                // An xf with no numFmtId, or one that does not parse, counts as format 0. A custom
                // format with the same id as a built-in one takes precedence over it.
                long long v = 0;
                if (id) parseInt(id, v);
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

    // Both SpreadsheetML namespaces map to the id kMain. The reader lambda captures stream by
    // reference, so the scanner must not outlive it.
    XmlScanner scanner(ZipPackage::Stream& stream, const std::string& part) {
        return XmlScanner([&stream](char* b, std::size_t n) { return stream.read(b, n); },
                          fileName_, q(part), {{kMainNs, kMain}, {kStrictMainNs, kMain}});
    }

    // Appends one TextRef per si in document order, so a cell's shared-string index is its
    // position in refs. Text inside t is gathered, phonetic runs (rPh) excluded, and unescaped
    // when the si closes.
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
                    // An empty si still takes a slot, keeping the later indices aligned.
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
                    // Reserves for uniqueCount, but at most one entry per eight bytes of the
                    // part's declared size plus one, so a large count in a small part reserves no
                    // more than that.
                    if (x.qualifiedAttribute("uniqueCount", count) && parseInt(count, c) && c > 0)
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
                    // Checked after unescaping, which can only shorten the text.
                    if (text.size() > std::size_t(SheetBlock::kMaxTextLength))
                        x.fail(QStringLiteral("a shared string is too long"));
                    refs.push_back(block.addText(QStringView(text.data(), qsizetype(text.size()))));
                }
            } else if (inItem && depthT > 0 && depthPhonetic == 0) {
                x.decodeText(text);
            }
        }
    }

    // Parses sheet n into a new builder unless it is already cached. The cache is cleared first so
    // that a failure midway leaves no sheet marked as cached.
    void parse(int n) {
        check(n);
        if (cachedSheet_ == n) return;
        cached_.reset();
        cachedSheet_ = 0;
        loadStyles();
        const SheetEntry& sheet = sheets_[std::size_t(n - 1)];
        const QString sheetWhere = QStringLiteral("sheet \"%1\"").arg(sheet.name);
        auto builder = std::make_unique<SheetBuilder>(
            kOoxmlMaxRows, kOoxmlMaxCols, [this, sheetWhere](int row, int col) {
                fail(fileName_,
                     sheetWhere + QStringLiteral(", cell %1")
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
        // Shared strings go into the same block as the cells, so the TextRefs in sst refer to that
        // block.
        readSharedStrings(builder->block(), sst);
        readCells(sheet, sheetWhere, *builder, sst);
        cached_ = std::move(builder);
        cachedSheet_ = n;
    }

    // Before sheetData only dimension is read; inside it, row and c set row and col, and each
    // cell's value is collected and then stored by commit. Reading stops at the end of sheetData;
    // reaching the end of the part first fails below.
    void readCells(const SheetEntry& sheet, const QString& sheetWhere, SheetBuilder& b,
                   const std::vector<SheetBlock::TextRef>& sst) {
        ZipPackage::Stream stream(*zip_, sheet.part, ZipPackage::Inflate::Ahead);
        XmlScanner x = scanner(stream, sheet.part);
        SheetBlock& block = b.block();
        // Untouched reserved memory costs nothing: reserve for the densest plausible sheet
        // (a cell takes at least about 30 bytes of XML) so that the block rarely moves.
        block.reserve(std::size_t(std::min<std::uint64_t>(stream.declaredSize() / 30, 8'000'000)),
                      std::size_t(std::min<std::uint64_t>(stream.declaredSize() / 4, 64'000'000)));
        // Serials of the 1904 system are 1462 days behind those of the 1900 system, so date-styled
        // numbers are moved to the latter.
        const double dateShift = date1904_ ? 1462.0 : 0.0;

        int row = 0, col = 0;
        bool inData = false, done = false, inCell = false, hasValue = false, hasInline = false;
        int inV = 0, inT = 0, inIs = 0, inPhonetic = 0;
        // One letter per kind: n number, s shared string, b boolean, e error, d ISO date, i inline
        // string, t formula string (str).
        char type = 'n';  // n s b e d i(nlineStr) t(str)
        bool dateStyle = false;
        // Cleared only by the inline fast path when its text cannot hold an escape, so that commit
        // skips unescapeOoxml.
        bool mayHoldEscapes = true;
        std::string value;
        std::u16string text;

        auto where = [&]() {
            return sheetWhere + QStringLiteral(", cell %1").arg(cellName(row, col));
        };
        auto bad = [&](const QString& what) { fail(fileName_, where(), what); };

        // Stores the collected cell at row, col. Inline text takes precedence over any v value; a
        // cell with neither stores nothing.
        auto commit = [&]() {
            if (hasInline) {
                if (mayHoldEscapes) unescapeOoxml(text);
                if (text.size() > std::size_t(SheetBlock::kMaxTextLength))
                    bad(QStringLiteral("the text is too long"));
                b.setText(row, col,
                          block.addText(QStringView(text.data(), qsizetype(text.size()))));
                return;
            }
            if (!hasValue) return;
            switch (type) {
                case 's': {
                    long long index;
                    if (!parseInt(value, index))
                        bad(QStringLiteral("the shared-string index \"%1\" is not a number")
                                .arg(q(value)));
                    // The index must lie within the shared strings read: with 10 strings, 0 to 9.
                    if (index < 0 || std::size_t(index) >= sst.size())
                        bad(QStringLiteral(
                                "the cell refers to shared string %1, but the workbook has %2")
                                .arg(index)
                                .arg(sst.size()));
                    b.setText(row, col, sst[std::size_t(index)]);
                    break;
                }
                case 'b': {
                    const auto v = trimmed(value);
                    if (v == "1" || v == "true")
                        b.setBoolean(row, col, true);
                    else if (v == "0" || v == "false")
                        b.setBoolean(row, col, false);
                    else
                        bad(QStringLiteral("the truth value \"%1\" is neither 0 nor 1")
                                .arg(q(value)));
                    break;
                }
                case 'e': {
                    text.clear();
                    // Error texts decode entity references but are not unescaped.
                    x.decode(value, false, text);
                    b.setError(row, col,
                               block.addText(QStringView(text.data(), qsizetype(text.size()))));
                    break;
                }
                case 't': {
                    text.clear();
                    x.decode(value, false, text);
                    unescapeOoxml(text);
                    if (text.size() > std::size_t(SheetBlock::kMaxTextLength))
                        bad(QStringLiteral("the text is too long"));
                    b.setText(row, col,
                              block.addText(QStringView(text.data(), qsizetype(text.size()))));
                    break;
                }
                case 'd': {
                    // t="d" values are ISO text rather than serials, so they bypass dateStyle and
                    // date1904.
                    const auto d = parseIsoDateTime(value);
                    if (!d)
                        bad(QStringLiteral("the date \"%1\" is not an ISO 8601 date")
                                .arg(q(value)));
                    b.setDate(row, col, *d);
                    break;
                }
                default: {
                    // An empty v leaves the cell empty rather than failing.
                    if (trimmed(value).empty()) return;  // a formula without a cached result
                    double v;
                    if (!parseDouble(value, v))
                        bad(QStringLiteral("the number \"%1\" is not a number").arg(q(value)));
                    // With a date style in a 1904 workbook, serial 0 becomes 1462 in the 1900
                    // count.
                    if (dateStyle)
                        b.setDate(row, col, v + dateShift);
                    else
                        b.setNumber(row, col, v);
                }
            }
        };

        for (;;) {
            // Rows and cells are almost always plain start tags: those are read directly.
            const auto t = inData && (x.takeStartTag("c") || x.takeStartTag("row"))
                               ? XmlScanner::Token::Start
                               : x.next();
            if (t == XmlScanner::Token::Eof) break;
            if (t == XmlScanner::Token::Text) {
                if (inV)
                    value.append(x.rawText());
                else if (inIs && inT && !inPhonetic)
                    x.decodeText(text);
                continue;
            }
            // Elements of other vocabularies (extensions) have no name here.
            const std::string_view n = x.nameSpace() == kMain ? x.name() : std::string_view();
            if (t == XmlScanner::Token::Start) {
                if (!inData) {
                    if (n == "sheetData") {
                        // An empty <sheetData/> means no cells; setting done lets the loop reach
                        // the end of the part without failing.
                        inData = !x.selfClosing();
                        if (x.selfClosing()) done = true;
                    } else if (n == "dimension") {
                        std::string_view ref;
                        if (x.qualifiedAttribute("ref", ref)) {
                            const auto colon = ref.find(':');
                            int r2, c2;
                            const std::string_view last =
                                colon == std::string_view::npos ? ref : ref.substr(colon + 1);
                            if (parseCellName(last.data(), last.data() + last.size(), r2, c2))
                                b.expect(std::min<std::uint64_t>(
                                             std::uint64_t(r2),
                                             stream.declaredSize() / 16 / std::max(c2, 1) + 1),
                                         c2, 0);
                        }
                    }
                    continue;
                }
                if (n == "c") {
                    std::string_view ref, typeText, style;
                    bool hasRef = false, hasType = false, hasStyle = false;
                    // Only single-letter names are examined: r the reference, t the type, s the
                    // style; every other attribute is ignored.
                    x.forEachAttribute([&](std::string_view name, std::string_view value) {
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
                            fail(fileName_,
                                 sheetWhere + QStringLiteral(" at byte %1").arg(x.offset()),
                                 QStringLiteral("the cell name \"%1\" is not valid").arg(q(ref)));
                        row = r, col = c;
                    } else {
                        // Without r the cell follows the previous one; each row resets col to 0,
                        // so the first such cell is column 1.
                        ++col;
                    }
                    // A cell before any row element lands in row 1.
                    if (row < 1) row = 1;
                    type = 'n';
                    if (hasType) {
                        const std::string_view attr = typeText;
                        if (attr == "s")
                            type = 's';
                        else if (attr == "b")
                            type = 'b';
                        else if (attr == "e")
                            type = 'e';
                        else if (attr == "str")
                            type = 't';
                        else if (attr == "inlineStr")
                            type = 'i';
                        else if (attr == "d")
                            type = 'd';
                        else if (attr != "n")
                            bad(QStringLiteral("the cell type \"%1\" is unknown").arg(q(attr)));
                    }
                    dateStyle = false;
                    // Only number cells become dates through their style; an s that does not parse
                    // or lies beyond xfIsDate_ keeps them numbers.
                    if (type == 'n' && hasStyle) {
                        const std::string_view attr = style;
                        long long s;
                        if (parseInt(attr, s) && s >= 0 && std::size_t(s) < xfIsDate_.size())
                            dateStyle = xfIsDate_[std::size_t(s)];
                    }
                    // A self-closing cell has no value and stores nothing.
                    if (x.selfClosing()) continue;
                    hasValue = hasInline = false;
                    value.clear();
                    // Most cells are <v>value</v> or <is><t>text</t></is> and end right there.
                    std::string_view raw;
                    // Matches only when the value's text is followed directly by </v></c>, taking
                    // the whole cell in one step; any other layout, such as a formula element,
                    // falls through to the element-by-element path.
                    if (x.takeElementText("<v>", "</v></c>", raw)) {
                        value.assign(raw);
                        hasValue = true;
                        commit();
                        continue;
                    }
                    if (x.takeElementText("<is><t>", "</t></is></c>", raw)) {
                        hasInline = true;
                        text.clear();
                        // Without a reference the text is its UTF-8 as it stands, and without
                        // "_x" or a reference that could make one it holds no escape.
                        const bool references = raw.find('&') != std::string_view::npos;
                        if (references)
                            x.decode(raw, false, text);
                        else if (!appendUtf8(raw, text))
                            x.fail(QStringLiteral("the text is not valid UTF-8"));
                        mayHoldEscapes = references || raw.find("_x") != std::string_view::npos;
                        commit();
                        // Restored so that commits from the element-by-element path always
                        // unescape.
                        mayHoldEscapes = true;
                        continue;
                    }
                    // Otherwise the inner elements are tracked through the flags below until </c>
                    // commits.
                    inCell = true;
                } else if (n == "row") {
                    std::string_view attr;
                    long long r;
                    // A row number outside 1..kOoxmlMaxRows fails; without r the row follows the
                    // previous one.
                    if (x.qualifiedAttribute("r", attr) && parseInt(attr, r)) {
                        if (r < 1 || r > kOoxmlMaxRows)
                            fail(fileName_, sheetWhere,
                                 QStringLiteral("the row number %1 is outside the sheet").arg(r));
                        row = int(r);
                    } else {
                        ++row;
                    }
                    col = 0;
                } else if (inCell && n == "v" && !x.selfClosing()) {
                    inV = 1;
                    hasValue = true;
                } else if (inCell && n == "v") {
                    hasValue = true;
                } else if (inCell && n == "is") {
                    hasInline = true;
                    text.clear();
                    // A self-closing <is/> gives empty inline text.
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
                    // commit itself checks hasInline and hasValue, so a cell typed i with neither
                    // stores nothing.
                    if (type == 'i' || hasInline || hasValue) commit();
                } else if (n == "sheetData") {
                    done = true;
                    break;
                }
            }
        }
        if (!done)
            fail(fileName_, sheetWhere + QStringLiteral(", part %1").arg(q(sheet.part)),
                 QStringLiteral("the sheet's cell data ends before it is complete"));
    }

    // Named in every failure message.
    QString fileName_;
    std::unique_ptr<ZipPackage> zip_;
    std::vector<SheetEntry> sheets_;
    std::string sstPart_;
    std::string stylesPart_;
    bool date1904_ = false;
    bool stylesLoaded_ = false;
    // Indexed by a cell's s attribute; empty before loadStyles runs or when there is no styles
    // part.
    std::vector<bool> xfIsDate_;
    // The one parsed sheet kept between usedRange and readBlock; cachedSheet_ is its 1-based
    // number, 0 when none is held.
    std::unique_ptr<SheetBuilder> cached_;
    int cachedSheet_ = 0;
};

}  // namespace

// load runs in the constructor, so problems in the relationships or the workbook part are reported
// when the workbook is opened rather than on first sheet access.
std::unique_ptr<Workbook> openOoxmlWorkbook(const QString& fileName,
                                            std::unique_ptr<ZipPackage> package) {
    return std::make_unique<OoxmlWorkbook>(fileName, std::move(package));
}

}  // namespace korvi::wb
