#pragma once

#include <QString>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The BIFF8 record definitions that the .xls reader and writer share.
namespace korvi::biff {

// Record identifiers.
enum Record : std::uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kCodePage = 0x0042,
    kDateMode = 0x0022,
    kContinue = 0x003C,
    kWindow1 = 0x003D,
    kBoundSheet8 = 0x0085,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kExtSst = 0x00FF,
    kDimensions = 0x0200,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRow = 0x0208,
    kWindow2 = 0x023E,
    kRk = 0x027E,
    kStyle = 0x0293,
    kFont = 0x0031,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// BOF: BIFF8 version and substream types.
inline constexpr std::uint16_t kBiff8Version = 0x0600;
inline constexpr std::uint16_t kBofWorkbookGlobals = 0x0005;
inline constexpr std::uint16_t kBofWorksheet = 0x0010;
// BOUNDSHEET8 sheet type of a worksheet (dt).
inline constexpr std::uint8_t kSheetTypeWorksheet = 0x00;
// The largest record body; longer data goes on in CONTINUE records.
inline constexpr std::size_t kMaxRecordBody = 8224;
// The grid of a BIFF8 sheet.
inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxCols = 256;
// Custom number formats start at this id.
inline constexpr int kFirstCustomFormat = 164;
// Excel's unicode code page.
inline constexpr std::uint16_t kCodePageUtf16 = 1200;

// The text of a BIFF error code (BOOLERR, FORMULA results); empty for an unknown code.
inline QString errorText(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return QStringLiteral("#NULL!");
        case 0x07:
            return QStringLiteral("#DIV/0!");
        case 0x0F:
            return QStringLiteral("#VALUE!");
        case 0x17:
            return QStringLiteral("#REF!");
        case 0x1D:
            return QStringLiteral("#NAME?");
        case 0x24:
            return QStringLiteral("#NUM!");
        case 0x2A:
            return QStringLiteral("#N/A");
        case 0x2B:
            return QStringLiteral("#GETTING_DATA");
        default:
            return QString();
    }
}

// An RK value (RK, MULRK) as a number.
inline double decodeRk(std::uint32_t rk) {
    double v;
    if (rk & 0x02) {
        v = double(std::int32_t(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100.0 : v;
}

// FORMULA's cached result: a number, or (when the top two bytes are 0xFFFF) one of these kinds
// in the first byte with the value in the third.
enum class FormulaResult : std::uint8_t { String = 0, Boolean = 1, Error = 2, EmptyString = 3 };

inline std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline double leDouble(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Appends little-endian values to a record body.
struct Body {
    std::string bytes;
    Body& u8(std::uint8_t v) {
        bytes.push_back(char(v));
        return *this;
    }
    Body& u16(std::uint16_t v) { return u8(std::uint8_t(v)).u8(std::uint8_t(v >> 8)); }
    Body& u32(std::uint32_t v) { return u16(std::uint16_t(v)).u16(std::uint16_t(v >> 16)); }
    Body& f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return u32(std::uint32_t(bits)).u32(std::uint32_t(bits >> 32));
    }
    Body& raw(std::string_view s) {
        bytes.append(s);
        return *this;
    }
    // A short or long unicode string with its length of `lengthBytes` (1 or 2) and flags byte,
    // written uncompressed (UTF-16LE).
    Body& unicode(const QString& s, int lengthBytes) {
        if (lengthBytes == 1)
            u8(std::uint8_t(s.size()));
        else
            u16(std::uint16_t(s.size()));
        u8(0x01);
        for (const QChar c : s) u16(c.unicode());
        return *this;
    }
};

}  // namespace korvi::biff
