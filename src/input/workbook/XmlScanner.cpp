/*
 * Implements XmlScanner's out-of-line work: refilling the buffer from a read callback or a piece
 * source, the token loop in next() and tag(), namespace scope tracking, and entity decoding.
 * next() handles text itself and hands each '<' to tag(), which returns Eof as a "go on" signal
 * after a comment, a processing instruction or a refill, so next() simply loops. pos_, end_ and
 * tokenStart_ index from b_, and base_ counts the bytes dropped by refills, so base_ + tokenStart_
 * is an absolute offset. Start and end tags go through startScope and endScope, which defer
 * removing bindings until the next token so that an end tag still resolves with its own element's
 * declarations. Names, attributes and text are views into the buffer, which a later refill may
 * move or overwrite.
 */
#include "input/workbook/XmlScanner.h"

#include <array>
#include <cstring>

#include "input/workbook/ReaderLimits.h"

namespace korvi::wb {
namespace {

// kChunk is both the read size and the starting capacity; kMaxToken caps capacity, which doubles 1
// MiB, 2 MiB, … and fails once it is already 64 MiB and still short.
constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kMaxToken = std::size_t(64) << 20;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The first occurrence of `needle` in [p, p + size), or nullptr.
const char* findText(const char* p, std::size_t size, std::string_view needle) {
    const std::string_view hay(p, size);
    const auto at = hay.find(needle);
    return at == std::string_view::npos ? nullptr : p + at;
}

// The byte is cast to unsigned so that UTF-8 bytes 0x80–0xFF index 128–255, which the table leaves
// false: they never end a name.
bool endsName(char ch) {
    return XmlScanner::kNameStop[static_cast<unsigned char>(ch)];
}

// Splits "prefix:local" at its colon; no colon: no prefix.
std::pair<std::string_view, std::string_view> splitName(std::string_view qname) {
    // Only the first colon splits: "a:b:c" gives prefix "a" and local name "b:c".
    for (std::size_t i = 0; i < qname.size(); ++i)
        if (qname[i] == ':') return {qname.substr(0, i), qname.substr(i + 1)};
    return {std::string_view(), qname};
}

// UTF-16 encoding: 0x1F600 becomes 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
// 0xDE00. Callers reject 0, surrogates and values above 0x10FFFF.
void appendCodePoint(char32_t cp, std::u16string& out) {
    if (cp < 0x10000) {
        out.push_back(char16_t(cp));
    } else {
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    }
}

}  // namespace

// The read-callback form allocates one chunk up front; b_ always points into buf_.
XmlScanner::XmlScanner(Source source, QString fileName, QString part,
                       std::vector<KnownNamespace> known)
    : known_(std::move(known)),
      source_(std::move(source)),
      fileName_(std::move(fileName)),
      part_(std::move(part)),
      buf_(kChunk),
      b_(buf_.data()),
      capacity_(kChunk) {}

// The piece form leaves buf_ empty and b_ null with end_ 0, so the first next() sees pos_ == end_
// and refills; buf_ is only allocated for a token too long for a piece's room.
XmlScanner::XmlScanner(PieceSource pieces, QString fileName, QString part,
                       std::vector<KnownNamespace> known)
    : known_(std::move(known)),
      pieces_(std::move(pieces)),
      fileName_(std::move(fileName)),
      part_(std::move(part)),
      capacity_(kChunk) {}

void XmlScanner::fail(const QString& what) const {
    wb::fail(fileName_, QStringLiteral("part %1 at byte %2").arg(part_).arg(offset()), what);
}

// `keep` is the index of the first byte still needed; everything before it is dropped. With end_
// 1000 and keep 600, 400 bytes stay, base_ grows by 600 and pos_ falls by 600.
bool XmlScanner::refill(std::size_t keep) {
    if (eof_) return false;
    const std::size_t kept = end_ - keep;
    char* const tail = b_ + keep;
    base_ += keep;
    pos_ -= keep;
    // skipTo may refill past the last token's start; the clamp keeps tokenStart_ from wrapping
    // below zero.
    tokenStart_ = tokenStart_ >= keep ? tokenStart_ - keep : 0;
    end_ = kept;
    b_ = tail;  // the unread bytes, until they are moved
    // Grows when less than half a chunk would be free after the kept bytes; capacity_ is tracked
    // for piece sources too, so both forms refuse the same token size.
    if (capacity_ - end_ < kChunk / 2) {
        // Only one tag or text run can fill the buffer; none is ever this large.
        if (capacity_ >= kMaxToken)
            fail(QStringLiteral("a single tag or text is larger than %1 bytes").arg(kMaxToken));
        capacity_ *= 2;
    }
    if (pieces_) return refillPiece(kept);
    // memmove, because the unread tail and the front of buf_ can overlap.
    if (keep > 0) std::memmove(buf_.data(), tail, kept);
    if (buf_.size() < capacity_) buf_.resize(capacity_);
    b_ = buf_.data();
    // The source fills what is left of buf_ and returns 0 at the end; eof_ then makes every later
    // refill return false without calling it again.
    const std::size_t n = source_(buf_.data() + end_, buf_.size() - end_);
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += n;
    return true;
}

// When the piece has room in front, the kept bytes are copied just before piece.data so the token
// stays contiguous without copying the piece: kept 30, room 64 gives b_ = piece.data - 30 and end_
// = 30 + size.
bool XmlScanner::refillPiece(std::size_t kept) {
    const Piece piece = pieces_();
    if (piece.size == 0) {
        // The unread bytes stay where they are: the last piece is still valid.
        eof_ = true;
        return false;
    }
    if (kept <= piece.room) {
        if (kept > 0) std::memcpy(piece.data - kept, b_, kept);
        b_ = piece.data - kept;
    } else {
        // A token longer than the room: it and the piece are put together in buf_ (where the
        // token may already lie).
        const bool inBuf = !buf_.empty() && b_ >= buf_.data() && b_ < buf_.data() + buf_.size();
        const std::size_t at = inBuf ? std::size_t(b_ - buf_.data()) : 0;
        if (buf_.size() < kept + piece.size) buf_.resize(std::max(capacity_, kept + piece.size));
        if (inBuf) b_ = buf_.data() + at;
        // memmove, because a token already in buf_ may overlap its destination at the front.
        std::memmove(buf_.data(), b_, kept);
        std::memcpy(buf_.data() + kept, piece.data, piece.size);
        b_ = buf_.data();
    }
    end_ = kept + piece.size;
    return true;
}

// Searches the unread window; on a miss it keeps the last bytes.size() - 1 bytes, so that "<row"
// split as "…<ro" | "w" is still found after the refill. A window shorter than `bytes` is kept
// whole.
bool XmlScanner::skipTo(std::string_view bytes) {
    for (;;) {
        const std::string_view window(b_ + pos_, end_ - pos_);
        const auto at = window.find(bytes);
        if (at != std::string_view::npos) {
            pos_ += at;
            return true;
        }
        // Keep a tail that may hold the start of `bytes`.
        if (window.size() >= bytes.size()) pos_ = end_ - (bytes.size() - 1);
        if (!refill(pos_)) return false;
    }
}

// Finds "<qname", then refills until the byte after the name is in the buffer; if that byte is not
// a name stop, it moves one byte on and searches again.
bool XmlScanner::skipToStartTag(std::string_view qname) {
    std::string open(1, '<');
    open.append(qname);
    for (;;) {
        if (!skipTo(open)) return false;
        // The name must end right after: "<table:table-row" is not "<table:table".
        while (end_ - pos_ <= open.size()) {
            if (!refill(pos_)) return false;
        }
        if (endsName(b_[pos_ + open.size()])) return true;
        ++pos_;
    }
}

XmlScanner::Token XmlScanner::next() {
    for (;;) {
        // Reset on each pass, so offset() and fail() point at the token being reported, not at one
        // skipped.
        tokenStart_ = pos_;
        if (pos_ == end_) {
            if (!refill(pos_)) return Token::Eof;
            continue;
        }
        if (b_[pos_] == '<') {
            const Token t = tag();
            if (t == Token::Eof) continue;  // comment, processing instruction or refilled: go on
            return t;
        }
        const char* start = b_ + pos_;
        // Text runs up to the next '<'; with none in the buffer it refills keeping pos_, so a Text
        // token is always one contiguous run ending at '<'.
        const char* lt = findByte(start, b_ + end_, '<');
        if (!lt) {
            if (refill(pos_)) continue;
            // At the real end, trailing text is not reported; after a start tag it must be
            // whitespace only.
            if (sawRoot_) {
                // Trailing text after the root is whitespace at most; anything else is damage.
                for (std::size_t i = pos_; i < end_; ++i)
                    if (!isSpace(b_[i]))
                        fail(QStringLiteral("the XML ends in the middle of an element"));
            }
            pos_ = end_;
            return Token::Eof;
        }
        const std::size_t stop = std::size_t(lt - b_);
        text_ = std::string_view(start, stop - pos_);
        cdata_ = false;
        pos_ = stop;
        return Token::Text;
    }
}

// Parses the markup at pos_. Returns Eof (meaning "nothing to report, go on") for comments and
// processing instructions, and after a refill that moved the buffer.
XmlScanner::Token XmlScanner::tag() {
    // Any shortage of bytes calls needMore, and next() restarts the whole tag from pos_ in the
    // refilled buffer, so partly parsed state, including attrs_, is redone.
    const char* b = b_;
    std::size_t p = pos_ + 1;
    if (p >= end_) {
        if (!refill(pos_)) fail(QStringLiteral("the XML ends in the middle of a tag"));
        return Token::Eof;
    }
    auto needMore = [&]() {
        if (!refill(pos_)) fail(QStringLiteral("the XML ends in the middle of a tag"));
        return Token::Eof;
    };
    // Processing instructions and the XML declaration are skipped unreported.
    if (b[p] == '?') {
        const char* q = findText(b + p, end_ - p, "?>");
        if (!q) return needMore();
        pos_ = std::size_t(q - b) + 2;
        return Token::Eof;
    }
    if (b[p] == '!') {
        const std::string_view rest(b + p, end_ - p);
        // Eight bytes suffice to tell "![CDATA[" from "!--" and from a declaration.
        if (rest.size() < 8) return needMore();
        if (rest.substr(0, 3) == "!--") {
            const char* q = findText(b + p + 3, end_ - p - 3, "-->");
            if (!q) return needMore();
            pos_ = std::size_t(q - b) + 3;
            return Token::Eof;
        }
        // CDATA comes back as Text with cdata_ set, so decode treats '&' in it as a plain byte.
        if (rest.substr(0, 8) == "![CDATA[") {
            const char* q = findText(b + p + 8, end_ - p - 8, "]]>");
            if (!q) return needMore();
            text_ = std::string_view(b + p + 8, std::size_t(q - (b + p + 8)));
            cdata_ = true;
            pos_ = std::size_t(q - b) + 3;
            return Token::Text;
        }
        fail(QStringLiteral(
            "the XML holds a document type or entity declaration, which is refused"));
    }
    // An end tag's name runs up to the first blank or '>'.
    if (b[p] == '/') {
        const char* gt = findByte(b + p, b + end_, '>');
        if (!gt) return needMore();
        const std::size_t q = std::size_t(gt - b);
        std::size_t e = p + 1;
        while (e < q && !isSpace(b[e])) ++e;
        const auto [prefix, local] = splitName(std::string_view(b + p + 1, e - p - 1));
        name_ = local;
        pos_ = q + 1;
        // Resolved here while the element's bindings are still in scope; their removal waits for
        // the next token.
        endScope(prefix);
        return Token::End;
    }
    // The name, then each attribute (its value found with memchr), up to '>' or '/>'.
    std::size_t i = p;
    while (i < end_ && !endsName(b[i])) ++i;
    if (i >= end_) return needMore();
    // Refuses "<>", "< " and "<=".
    if (i == p || b[i] == '=') fail(QStringLiteral("a tag has no name"));
    const std::string_view qname(b + p, i - p);
    attrs_.clear();
    for (;;) {
        while (i < end_ && isSpace(b[i])) ++i;
        if (i >= end_) return needMore();
        if (b[i] == '>') {
            selfClosing_ = false;
            break;
        }
        if (b[i] == '/') {
            if (i + 1 >= end_) return needMore();
            if (b[i + 1] != '>') fail(QStringLiteral("a tag is malformed"));
            selfClosing_ = true;
            ++i;
            break;
        }
        const std::size_t nameStart = i;
        while (i < end_ && !endsName(b[i])) ++i;
        const std::size_t nameEnd = i;
        while (i < end_ && isSpace(b[i])) ++i;
        if (i >= end_) return needMore();
        // An attribute with no '=' (a bare name) is refused.
        if (b[i] != '=' || nameEnd == nameStart) fail(QStringLiteral("an attribute is malformed"));
        ++i;
        while (i < end_ && isSpace(b[i])) ++i;
        if (i >= end_) return needMore();
        const char quote = b[i];
        if (quote != '"' && quote != '\'') fail(QStringLiteral("an attribute value is not quoted"));
        // The value is kept raw; entities in it are decoded only if the caller passes it to
        // decode.
        std::size_t valueEnd = i + 1;  // values are short: a plain loop beats memchr here
        while (valueEnd < end_ && b[valueEnd] != quote) ++valueEnd;
        if (valueEnd >= end_) return needMore();
        attrs_.emplace_back(std::string_view(b + nameStart, nameEnd - nameStart),
                            std::string_view(b + i + 1, valueEnd - i - 1));
        i = valueEnd + 1;
    }
    const auto [prefix, local] = splitName(qname);
    name_ = local;
    pos_ = i + 1;
    sawRoot_ = true;
    // The tag's own declarations are bound before its prefix is resolved, so <p:a xmlns:p="…">
    // resolves p.
    startScope(prefix);
    return Token::Start;
}

// A linear search; with duplicate URIs in the list the first entry's id wins.
int XmlScanner::idOf(std::string_view uri) const {
    for (const KnownNamespace& k : known_)
        if (k.uri == uri) return k.id;
    return kOtherNamespace;
}

// Declarations are bound at the element's own depth. A self-closing tag leaves depth_ unchanged,
// so its bindings (level depth_ + 1) are marked for popping at the next token: at depth 2, <a
// xmlns:p="u"/> binds p at level 3 and notePop sets popPending_.
void XmlScanner::startScope(std::string_view prefix) {
    if (popPending_) popBindings();
    const int level = depth_ + 1;
    for (const auto& [qname, value] : attrs_) {
        if (qname.size() < 5 || qname[0] != 'x' || qname.substr(0, 5) != "xmlns") continue;
        // Skips names that only begin with "xmlns", such as "xmlnsx"; only "xmlns" and "xmlns:…"
        // declare.
        if (qname.size() > 5 && qname[5] != ':') continue;
        const std::string_view bound = qname.size() > 5 ? qname.substr(6) : std::string_view();
        if (qname.size() > 5 && bound.empty()) fail(QStringLiteral("a namespace prefix is empty"));
        const int id = idOf(value);
        bindings_.push_back({std::string(bound), id, level});
        if (bound.empty()) defaultNs_ = id;
        // The cache holds lookups made under the old bindings, so each declaration clears it.
        cache_.clear();
    }
    nameNs_ = resolve(prefix);
    if (!selfClosing_) depth_ = level;
    notePop();
}

void XmlScanner::endScope(std::string_view prefix) {
    if (popPending_) popBindings();
    nameNs_ = resolve(prefix);
    // The guard keeps a stray end tag at the top level from taking depth_ below zero.
    if (depth_ > 0) --depth_;
    notePop();
}

// Drops the bindings deeper than the current depth and finds the default namespace again as the
// innermost empty-prefix binding left.
void XmlScanner::popBindings() {
    while (!bindings_.empty() && bindings_.back().level > depth_) bindings_.pop_back();
    defaultNs_ = kOtherNamespace;
    for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
        if (b->prefix.empty()) {
            defaultNs_ = b->id;
            break;
        }
    }
    cache_.clear();
    popPending_ = false;
}

int XmlScanner::resolve(std::string_view prefix) {
    // Unprefixed names take the default namespace.
    if (prefix.empty()) return defaultNs_;
    for (const Resolved& r : cache_)
        if (r.prefix.size() == prefix.size() &&
            bytesEqual(r.prefix.data(), prefix.data(), prefix.size()))
            return r.id;
    int id = kOtherNamespace;
    // The "xml" prefix is bound without a declaration and resolves to kOtherNamespace.
    bool found = prefix == "xml";
    for (auto b = bindings_.rbegin(); b != bindings_.rend() && !found; ++b) {
        if (b->prefix == prefix) {
            id = b->id;
            found = true;
        }
    }
    if (!found)
        fail(QStringLiteral("the namespace prefix \"%1\" is not declared")
                 .arg(QString::fromUtf8(prefix.data(), qsizetype(prefix.size()))));
    // Documents use a handful of prefixes over and over: remember the last few.
    if (cache_.size() >= 4) cache_.erase(cache_.begin());
    cache_.push_back({std::string(prefix), id});
    return id;
}

// With a repeated attribute name the first in document order wins; `value` is left untouched when
// none matches.
bool XmlScanner::qualifiedAttribute(std::string_view qname, std::string_view& value) const {
    bool found = false;
    forEachAttribute([&](std::string_view name, std::string_view v) {
        if (!found && name == qname) {
            value = v;
            found = true;
        }
    });
    return found;
}

// CDATA is only checked as UTF-8. Other text is split at each '&': the plain run before it is
// validated and appended, then the reference up to ';' is replaced.
void XmlScanner::decode(std::string_view raw, bool cdata, std::u16string& out) const {
    if (cdata) {
        if (!appendUtf8(raw, out)) fail(QStringLiteral("the text is not valid UTF-8"));
        return;
    }
    std::size_t i = 0;
    while (i < raw.size()) {
        const char* found = findByte(raw.data() + i, raw.data() + raw.size(), '&');
        const std::size_t amp = found ? std::size_t(found - raw.data()) : std::string_view::npos;
        const std::string_view plain =
            raw.substr(i, amp == std::string_view::npos ? raw.size() - i : amp - i);
        if (!appendUtf8(plain, out)) fail(QStringLiteral("the text is not valid UTF-8"));
        if (amp == std::string_view::npos) break;
        const std::size_t semi = raw.find(';', amp);
        // The ';' must come within 12 bytes of the '&': "&#x10FFFF;" spans 9.
        if (semi == std::string_view::npos || semi - amp > 12)
            fail(QStringLiteral("the text holds a broken entity reference"));
        const std::string_view ent = raw.substr(amp + 1, semi - amp - 1);
        if (ent == "lt")
            out.push_back(u'<');
        else if (ent == "gt")
            out.push_back(u'>');
        else if (ent == "amp")
            out.push_back(u'&');
        else if (ent == "quot")
            out.push_back(u'"');
        else if (ent == "apos")
            out.push_back(u'\'');
        else if (ent.size() > 1 && ent[0] == '#') {
            char32_t cp = 0;
            const bool hex = ent[1] == 'x';
            const std::string_view digits = ent.substr(hex ? 2 : 1);
            if (digits.empty()) fail(QStringLiteral("the text holds a broken character reference"));
            for (const char c : digits) {
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    fail(QStringLiteral("the text holds a broken character reference"));
                cp = cp * (hex ? 16 : 10) + char32_t(d);
                // Checked after each digit, so cp never exceeds 0x10FFFF × 16 + 15 and cannot
                // overflow char32_t.
                if (cp > 0x10FFFF)
                    fail(QStringLiteral("the text holds a character reference out of range"));
            }
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
                fail(QStringLiteral("the text holds a character reference out of range"));
            appendCodePoint(cp, out);
        } else {
            fail(QStringLiteral("the text refers to the undeclared entity &%1;")
                     .arg(QString::fromUtf8(ent.data(), qsizetype(ent.size()))));
        }
        // Scanning goes on after the ';'.
        i = semi + 1;
    }
}

}  // namespace korvi::wb
