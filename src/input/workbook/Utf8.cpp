/*
 * Decodes and checks UTF-8 by hand. appendUtf8 writes UTF-16 into a string grown up front and cut
 * back to what was written. It builds each code point and then refuses overlong forms, surrogates
 * and values above U+10FFFF. firstInvalidUtf8 only validates: instead of building the value, it
 * narrows the allowed range of the second byte for certain lead bytes. Both pass over runs of
 * eight ASCII bytes with one masked 64-bit load.
 */
#include "input/workbook/Utf8.h"

#include <cstdint>
#include <cstring>

namespace korvi::wb {

bool appendUtf8(std::string_view bytes, std::u16string& out) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size());  // UTF-16 never needs more units than UTF-8 has bytes
    char16_t* o = out.data() + start;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* e = p + bytes.size();
    while (p < e) {
        const unsigned char c = *p;
        if (c < 0x80) {
            // ASCII, most of a sheet's text: eight bytes at a time while they last.
            while (e - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                // Any byte with its top bit set ends the fast path, and the loop below copies the
                // ASCII bytes before it one at a time.
                if (word & 0x8080808080808080u) break;
                for (int k = 0; k < 8; ++k) o[k] = char16_t(p[k]);
                o += 8;
                p += 8;
            }
            while (p < e && *p < 0x80) *o++ = char16_t(*p++);
            continue;
        }
        char32_t cp;
        int extra;
        char32_t min;
        // The lead byte's pattern gives the count of continuation bytes and the smallest code
        // point that length may encode. For example, C0 80 builds cp 0, which is below min 0x80,
        // so this overlong form is refused.
        if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, extra = 1, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, extra = 2, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, extra = 3, min = 0x10000;
        } else {
            // A stray continuation byte or a lead of F8 or above lands here. out keeps the units
            // decoded before the bad byte, and false is returned.
            out.resize(std::size_t(o - out.data()));
            return false;
        }
        // The whole sequence must lie inside the input before any continuation byte is read.
        bool ok = e - p >= extra + 1;
        for (int i = 1; ok && i <= extra; ++i) {
            ok = (p[i] & 0xC0) == 0x80;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.resize(std::size_t(o - out.data()));
            return false;
        }
        if (cp < 0x10000) {
            *o++ = char16_t(cp);
        } else {
            // Above U+FFFF a surrogate pair is written. For example, U+1F600 minus 0x10000 is
            // 0xF600, which gives high 0xD800+0x3D = 0xD83D and low 0xDC00+0x200 = 0xDE00.
            cp -= 0x10000;
            *o++ = char16_t(0xD800 + (cp >> 10));
            *o++ = char16_t(0xDC00 + (cp & 0x3FF));
        }
        p += extra + 1;
    }
    // Shrinks to the units actually written, because a multi-byte sequence yields fewer units than
    // it has bytes.
    out.resize(std::size_t(o - out.data()));
    return true;
}

qint64 firstInvalidUtf8(const unsigned char* data, qint64 size) {
    qint64 i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = data[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // E0 needs a second byte of A0 or more, which rules out overlong three-byte forms. ED
        // allows at most 9F, which rules out surrogates. F0 needs at least 90, and F4 allows at
        // most 8F, which rules out values above U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        // C0 and C1 are refused as leads, since they could only start overlong two-byte forms.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        // A sequence cut off by the end of the data is reported at its lead byte.
        if (i + length > size) return i;
        if (data[i + 1] < low || data[i + 1] > high) return i;
        for (int k = 2; k < length; ++k)
            if ((data[i + k] & 0xC0) != 0x80) return i;
        i += length;
    }
    return -1;
}

}  // namespace korvi::wb
