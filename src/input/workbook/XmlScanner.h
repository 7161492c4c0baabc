#pragma once

#include <QString>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/workbook/Utf8.h"

namespace korvi::wb {

// Whether the n bytes at a and b are the same. Names and markup compared on a hot path are a few
// bytes long, where a library call costs more than the comparison: eight bytes at a time inline.
inline bool bytesEqual(const char* a, const char* b, std::size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return false;
    return true;
}

// A small pull scanner for the large parts of a package (worksheets, shared strings, ODF
// content): start tags with their raw attributes, end tags and text, in document order. It
// reads its part piece by piece, so memory stays flat whatever the part's size. It refuses a
// document type declaration (and so every entity declaration) and any entity other than the five
// predefined ones and character references. An element is known by its namespace and local name:
// the scanner follows the namespace declarations in scope and gives the namespace as the id the
// caller chose for its URI (several URIs may share one id), so that an element of another
// vocabulary with the same local name is never taken for one of the caller's. Every failure is a
// WorkbookError naming file, part and byte offset.
class XmlScanner {
public:
    using Source = std::function<std::size_t(char* buffer, std::size_t size)>;
    // A source that hands out the part piece by piece where the bytes lie, so that the scanner
    // parses them in place instead of copying them: `size` bytes at `data` (size 0 at the end),
    // after `room` writable bytes the scanner puts the unread end of the previous piece in. A
    // piece stays valid until the next but one is taken.
    struct Piece {
        char* data = nullptr;
        std::size_t size = 0;
        std::size_t room = 0;
    };
    using PieceSource = std::function<Piece()>;
    enum class Token { Start, End, Text, Eof };
    // A namespace the caller tells apart, and the id nameSpace() gives for it.
    struct KnownNamespace {
        std::string_view uri;
        int id;
    };
    static constexpr int kOtherNamespace = -1;

    XmlScanner(Source source, QString fileName, QString part,
               std::vector<KnownNamespace> known = {});
    XmlScanner(PieceSource pieces, QString fileName, QString part,
               std::vector<KnownNamespace> known = {});

    Token next();
    // The current start or end tag's local name.
    std::string_view name() const { return name_; }
    // The id of the current start or end tag's namespace, kOtherNamespace for a namespace not in
    // the known list and for no namespace. A prefix that no declaration in scope binds fails.
    int nameSpace() const { return nameNs_; }
    // A start tag written as <name .../>: no End token follows for it.
    bool selfClosing() const { return selfClosing_; }
    // Calls f(qualifiedName, rawValue) for each attribute of the current start tag.
    template <typename F>
    void forEachAttribute(F f) const;
    // The raw value of the current start tag's attribute with exactly that qualified name.
    bool qualifiedAttribute(std::string_view qname, std::string_view& value) const;
    // The raw text of a Text token; decodeText turns it into UTF-16 (appending).
    std::string_view rawText() const { return text_; }
    void decodeText(std::u16string& out) const { decode(text_, cdata_, out); }
    // Decodes raw XML character data (entities and UTF-8) into UTF-16, appending.
    void decode(std::string_view raw, bool cdata, std::u16string& out) const;

    // A fast path for small elements of one fixed shape: when the unread input begins with the
    // markup `open`, then character data without markup, then the markup `close`, all of it
    // already in the buffer, moves past it all and gives the character data raw (the Text token
    // it would have been, so decodeText and offset() refer to it). Otherwise changes nothing and
    // returns false; next() then reads the same input token by token.
    bool takeElementText(std::string_view open, std::string_view close, std::string_view& raw) {
        // Inline, so that the fixed markup is compared as the constant it is.
        const char* b = b_;
        if (end_ - pos_ < open.size() + close.size() ||
            !bytesEqual(b + pos_, open.data(), open.size()))
            return false;
        const std::size_t start = pos_ + open.size();
        const char* lt = findByte(b + start, b + end_, '<');
        if (!lt) return false;
        const std::size_t stop = std::size_t(lt - b);
        if (end_ - stop < close.size() || !bytesEqual(lt, close.data(), close.size())) return false;
        if (popPending_) popBindings();
        text_ = std::string_view(b + start, stop - start);
        cdata_ = false;
        raw = text_;
        tokenStart_ = start;
        pos_ = stop + close.size();
        depth_ += depthChange(open) + depthChange(close);
        notePop();
        return true;
    }

    // A fast path for the start tag <qname ...> or <qname .../> whose attributes are written
    // plainly (blanks, then name="value" or name='value'), wholly in the buffer: reads it as
    // next() would and returns true, the tag being the current Start token (its namespace
    // resolved as next() resolves it). Otherwise changes nothing and returns false. `qname` is
    // the name as the document writes it, with its prefix if it has one.
    bool takeStartTag(std::string_view qname) {
        const char* b = b_;
        std::size_t i = pos_ + 1 + qname.size();
        if (i >= end_ || b[pos_] != '<' || !bytesEqual(b + pos_ + 1, qname.data(), qname.size()))
            return false;
        if (popPending_) popBindings();
        attrs_.clear();
        for (;;) {
            if (i >= end_) return false;
            if (b[i] == '>') {
                selfClosing_ = false;
                break;
            }
            if (b[i] == '/') {
                if (i + 1 >= end_ || b[i + 1] != '>') return false;
                selfClosing_ = true;
                ++i;
                break;
            }
            if (b[i] != ' ') return false;
            while (i < end_ && b[i] == ' ') ++i;
            if (i >= end_) return false;
            if (b[i] == '>' || b[i] == '/') continue;
            const std::size_t nameStart = i;
            i += plainNameLength(b + i, b + end_);
            if (i + 1 >= end_ || b[i] != '=' || i == nameStart) return false;
            const char quote = b[i + 1];
            if (quote != '"' && quote != '\'') return false;
            const std::size_t valueEnd = i + 2 + lengthBefore(b + i + 2, b + end_, quote);
            if (valueEnd >= end_) return false;
            attrs_.emplace_back(std::string_view(b + nameStart, i - nameStart),
                                std::string_view(b + i + 2, valueEnd - i - 2));
            i = valueEnd + 1;
        }
        // The prefix ends at the name's first colon, as splitName takes it.
        const std::size_t colon = qname.find(':');
        const std::size_t local = colon == std::string_view::npos ? 0 : colon + 1;
        tokenStart_ = pos_;
        name_ = std::string_view(b + pos_ + 1 + local, qname.size() - local);
        pos_ = i + 1;
        sawRoot_ = true;
        startScope(local ? std::string_view(b + tokenStart_ + 1, colon) : std::string_view());
        return true;
    }

    // Moves on, without reading the markup in between, to the next occurrence of `bytes`, so
    // that next() starts there; false at the end of the part. Declarations in the skipped markup
    // are not seen: skip only where the elements after it take their namespaces from the
    // elements read before it (an ODF document declares them all on its root).
    bool skipTo(std::string_view bytes);
    // Moves on, likewise, to the next start tag with exactly that qualified name.
    bool skipToStartTag(std::string_view qname);

    // Characters that end a tag or attribute name: blanks, '/', '>' and '='.
    static constexpr std::array<bool, 256> kNameStop = [] {
        std::array<bool, 256> t{};
        for (const unsigned char ch : {' ', '\t', '\n', '\r', '/', '>', '='}) t[ch] = true;
        return t;
    }();

    // Byte offset of the current token in the part.
    std::uint64_t offset() const { return base_ + tokenStart_; }
    [[noreturn]] void fail(const QString& what) const;

private:
    // Moves the unread bytes from `keep` on to the front and reads more; false at the end.
    bool refill(std::size_t keep);
    // The same for a piece source: the unread bytes go in front of the next piece.
    bool refillPiece(std::size_t kept);
    // The first byte `c` in [p, e), or nullptr: a short plain loop first (most runs in a sheet
    // are a few bytes long, where a library call costs more than it saves), then memchr.
    static const char* findByte(const char* p, const char* e, char c) {
        const char* stop = e - p > 24 ? p + 24 : e;
        for (; p < stop; ++p)
            if (*p == c) return p;
        return p < e ? static_cast<const char*>(std::memchr(p, c, std::size_t(e - p))) : nullptr;
    }
    Token tag();

    // Eight bytes at a time where the machine is little-endian: the lowest byte a mask marks is
    // the first in the text (a borrow only runs towards higher bytes).
    static constexpr bool kWordwise = std::endian::native == std::endian::little;
    static constexpr std::uint64_t kOnes = 0x0101010101010101u;
    static constexpr std::uint64_t kHighs = 0x8080808080808080u;
    static std::uint64_t load8(const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    // Marks the bytes of w equal to c (exact for the lowest marked byte).
    static std::uint64_t equalBytes(std::uint64_t w, char c) {
        const std::uint64_t x = w ^ (kOnes * static_cast<unsigned char>(c));
        return (x - kOnes) & ~x & kHighs;
    }
    // The length of the run at p, before e, that cannot end an attribute name written plainly:
    // it stops at '=' and at every byte up to ' ', '/' and '>', a superset of the bytes that end
    // a name (what the run stops at, if not '=', sends the tag to the slow path).
    static std::size_t plainNameLength(const char* p, const char* e) {
        const char* q = p;
        if constexpr (kWordwise) {
            for (; e - q >= 8; q += 8) {
                const std::uint64_t w = load8(q);
                const std::uint64_t low = (w - kOnes * 0x21) & ~w & kHighs;  // bytes below '!'
                const std::uint64_t m =
                    low | equalBytes(w, '=') | equalBytes(w, '/') | equalBytes(w, '>');
                if (m) return std::size_t(q - p) + std::size_t(std::countr_zero(m) / 8);
            }
        }
        for (; q < e; ++q) {
            const unsigned char ch = static_cast<unsigned char>(*q);
            if (ch <= ' ' || ch == '=' || ch == '/' || ch == '>') break;
        }
        return std::size_t(q - p);
    }
    // The length of the run at p, before e, without the byte c.
    static std::size_t lengthBefore(const char* p, const char* e, char c) {
        const char* q = p;
        if constexpr (kWordwise) {
            for (; e - q >= 8; q += 8)
                if (const std::uint64_t m = equalBytes(load8(q), c))
                    return std::size_t(q - p) + std::size_t(std::countr_zero(m) / 8);
        }
        while (q < e && *q != c) ++q;
        return std::size_t(q - p);
    }

    // Net change of the element depth that a run of fixed markup ("<v>", "</v></c>") makes.
    static constexpr int depthChange(std::string_view markup) {
        int change = 0;
        for (std::size_t i = 0; i < markup.size(); ++i)
            if (markup[i] == '<') change += i + 1 < markup.size() && markup[i + 1] == '/' ? -1 : 1;
        return change;
    }
    // Namespace bookkeeping of a start tag whose attributes are in attrs_ and whose name (with
    // prefix `prefix`) is in name_: binds its declarations, resolves its name, opens its scope.
    void startScope(std::string_view prefix);
    // Resolves the end tag's prefix and closes the element's scope.
    void endScope(std::string_view prefix);
    int resolve(std::string_view prefix);
    void notePop() { popPending_ = !bindings_.empty() && bindings_.back().level > depth_; }
    void popBindings();
    int idOf(std::string_view uri) const;

    struct Binding {
        std::string prefix;  // empty: the default namespace
        int id;
        int level;  // depth of the element that declared it
    };
    std::vector<KnownNamespace> known_;
    std::vector<Binding> bindings_;
    int depth_ = 0;
    int defaultNs_ = kOtherNamespace;
    int nameNs_ = kOtherNamespace;
    bool popPending_ = false;
    // The last prefixes resolved while the bindings stayed the same.
    struct Resolved {
        std::string prefix;
        int id;
    };
    std::vector<Resolved> cache_;

    Source source_;
    PieceSource pieces_;
    QString fileName_;
    QString part_;
    // The bytes being parsed, [b_, b_ + end_): buf_, or a piece of a piece source (buf_ then
    // only holds a tag or text too long for a piece's room).
    std::vector<char> buf_;
    char* b_ = nullptr;
    // The size buf_ would have if every piece were copied into it: a single token is refused at
    // the same size either way.
    std::size_t capacity_ = 0;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::size_t tokenStart_ = 0;
    std::uint64_t base_ = 0;
    bool eof_ = false;
    bool sawRoot_ = false;

    std::string_view name_;
    std::vector<std::pair<std::string_view, std::string_view>> attrs_;
    std::string_view text_;
    bool selfClosing_ = false;
    bool cdata_ = false;
};

template <typename F>
void XmlScanner::forEachAttribute(F f) const {
    for (const auto& [name, value] : attrs_) f(name, value);
}

}  // namespace korvi::wb
