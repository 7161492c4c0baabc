#include "input/workbook/XmlScanner.h"

#include <cstring>

#include "input/workbook/ReaderLimits.h"

namespace korvi::wb {
namespace {

constexpr std::size_t kChunk = 1 << 20;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view localPart(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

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

bool appendUtf8(std::string_view bytes, std::u16string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* e = p + bytes.size();
    while (p < e) {
        const unsigned char c = *p;
        if (c < 0x80) {
            out.push_back(char16_t(c));
            ++p;
            continue;
        }
        char32_t cp;
        int extra;
        char32_t min;
        if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, extra = 1, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, extra = 2, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, extra = 3, min = 0x10000;
        } else {
            return false;
        }
        if (e - p < extra + 1) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        appendCodePoint(cp, out);
        p += extra + 1;
    }
    return true;
}

XmlScanner::XmlScanner(Source source, QString fileName, QString part)
    : source_(std::move(source)),
      fileName_(std::move(fileName)),
      part_(std::move(part)),
      buf_(kChunk) {}

void XmlScanner::fail(const QString& what) const {
    wb::fail(fileName_, QStringLiteral("part %1 at byte %2").arg(part_).arg(offset()), what);
}

bool XmlScanner::refill(std::size_t keep) {
    if (eof_) return false;
    const std::size_t kept = end_ - keep;
    if (keep > 0) std::memmove(buf_.data(), buf_.data() + keep, kept);
    base_ += keep;
    pos_ -= keep;
    tokenStart_ = tokenStart_ >= keep ? tokenStart_ - keep : 0;
    end_ = kept;
    if (buf_.size() - end_ < kChunk / 2) buf_.resize(buf_.size() * 2);
    const std::size_t n = source_(buf_.data() + end_, buf_.size() - end_);
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += n;
    return true;
}

XmlScanner::Token XmlScanner::next() {
    for (;;) {
        tokenStart_ = pos_;
        if (pos_ == end_) {
            if (!refill(pos_)) return Token::Eof;
            continue;
        }
        if (buf_[pos_] == '<') {
            const Token t = tag();
            if (t == Token::Eof) continue;  // comment, processing instruction or refilled: go on
            return t;
        }
        const char* start = buf_.data() + pos_;
        const void* lt = std::memchr(start, '<', end_ - pos_);
        if (!lt) {
            if (refill(pos_)) continue;
            if (sawRoot_) {
                // Trailing text after the root is whitespace at most; anything else is damage.
                for (std::size_t i = pos_; i < end_; ++i)
                    if (!isSpace(buf_[i]))
                        fail(QStringLiteral("the XML ends in the middle of an element"));
            }
            pos_ = end_;
            return Token::Eof;
        }
        const std::size_t stop = std::size_t(static_cast<const char*>(lt) - buf_.data());
        text_ = std::string_view(start, stop - pos_);
        cdata_ = false;
        pos_ = stop;
        return Token::Text;
    }
}

// Parses the markup at pos_. Returns Eof (meaning "nothing to report, go on") for comments and
// processing instructions, and after a refill that moved the buffer.
XmlScanner::Token XmlScanner::tag() {
    const char* b = buf_.data();
    std::size_t p = pos_ + 1;
    if (p >= end_) {
        if (!refill(pos_)) fail(QStringLiteral("the XML ends in the middle of a tag"));
        return Token::Eof;
    }
    auto needMore = [&]() {
        if (!refill(pos_)) fail(QStringLiteral("the XML ends in the middle of a tag"));
        return Token::Eof;
    };
    if (b[p] == '?') {
        const char* q = static_cast<const char*>(memmem(b + p, end_ - p, "?>", 2));
        if (!q) return needMore();
        pos_ = std::size_t(q - b) + 2;
        return Token::Eof;
    }
    if (b[p] == '!') {
        const std::string_view rest(b + p, end_ - p);
        if (rest.size() < 8) return needMore();
        if (rest.substr(0, 3) == "!--") {
            const char* q = static_cast<const char*>(memmem(b + p + 3, end_ - p - 3, "-->", 3));
            if (!q) return needMore();
            pos_ = std::size_t(q - b) + 3;
            return Token::Eof;
        }
        if (rest.substr(0, 8) == "![CDATA[") {
            const char* q = static_cast<const char*>(memmem(b + p + 8, end_ - p - 8, "]]>", 3));
            if (!q) return needMore();
            text_ = std::string_view(b + p + 8, std::size_t(q - (b + p + 8)));
            cdata_ = true;
            pos_ = std::size_t(q - b) + 3;
            return Token::Text;
        }
        fail(QStringLiteral(
            "the XML holds a document type or entity declaration, which is refused"));
    }
    // Find the closing '>' outside quoted attribute values.
    char quote = 0;
    std::size_t q = p;
    for (; q < end_; ++q) {
        const char c = b[q];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (q >= end_) return needMore();
    pos_ = q + 1;
    if (b[p] == '/') {
        std::size_t n = p + 1;
        std::size_t e = n;
        while (e < q && !isSpace(b[e])) ++e;
        name_ = localPart(std::string_view(b + n, e - n));
        return Token::End;
    }
    std::size_t e = p;
    while (e < q && !isSpace(b[e]) && b[e] != '/') ++e;
    if (e == p) fail(QStringLiteral("a tag has no name"));
    name_ = localPart(std::string_view(b + p, e - p));
    selfClosing_ = b[q - 1] == '/';
    attrs_ = std::string_view(b + e, (selfClosing_ ? q - 1 : q) - e);
    sawRoot_ = true;
    return Token::Start;
}

bool XmlScanner::attribute(std::string_view localName, std::string_view& value) const {
    std::size_t i = 0;
    const std::string_view a = attrs_;
    while (i < a.size()) {
        while (i < a.size() && isSpace(a[i])) ++i;
        const std::size_t nameStart = i;
        while (i < a.size() && a[i] != '=' && !isSpace(a[i])) ++i;
        const std::string_view qname = a.substr(nameStart, i - nameStart);
        while (i < a.size() && isSpace(a[i])) ++i;
        if (i >= a.size() || a[i] != '=') return false;
        ++i;
        while (i < a.size() && isSpace(a[i])) ++i;
        if (i >= a.size() || (a[i] != '"' && a[i] != '\'')) return false;
        const char quote = a[i++];
        const std::size_t valueStart = i;
        while (i < a.size() && a[i] != quote) ++i;
        if (i >= a.size()) return false;
        const std::string_view v = a.substr(valueStart, i - valueStart);
        ++i;
        if (localPart(qname) == localName && qname.substr(0, 6) != "xmlns:") {
            value = v;
            return true;
        }
    }
    return false;
}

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

void XmlScanner::decode(std::string_view raw, bool cdata, std::u16string& out) const {
    if (cdata) {
        if (!appendUtf8(raw, out)) fail(QStringLiteral("the text is not valid UTF-8"));
        return;
    }
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t amp = raw.find('&', i);
        const std::string_view plain =
            raw.substr(i, amp == std::string_view::npos ? raw.size() - i : amp - i);
        if (!appendUtf8(plain, out)) fail(QStringLiteral("the text is not valid UTF-8"));
        if (amp == std::string_view::npos) break;
        const std::size_t semi = raw.find(';', amp);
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
        i = semi + 1;
    }
}

}  // namespace korvi::wb
