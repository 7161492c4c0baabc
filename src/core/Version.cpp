/*
 * Reads a program file's four-part version, through the Windows version resource API or,
 * elsewhere, by walking an ELF file's section headers to the first matching note. ElfView's header
 * must succeed before version, since it sets the word size, byte order and section table position
 * later reads use. Every read passes through inside, whose failure sticks in ok_, so a truncated
 * or malformed file ends with an empty result. versionParts turns such a string into numbers.
 */
#include "core/Version.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace korvi {

QString programFilePath() {
    return QCoreApplication::applicationFilePath();
}

std::optional<VersionParts> versionParts(const QString& version) {
    const QStringList texts = version.split(QLatin1Char('.'));
    if (texts.size() != 4) return std::nullopt;
    VersionParts parts{};
    for (int i = 0; i < 4; ++i) {
        const QString& t = texts[i];
        // Only nonempty runs of ASCII digits reach toULongLong, so signs, blanks and empty parts
        // are rejected; each part must also fit 32 bits.
        bool ok = !t.isEmpty();
        for (const QChar c : t) ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const qulonglong value = ok ? t.toULongLong(&ok) : 0;
        if (!ok || value > 0xFFFFFFFFu) return std::nullopt;
        parts[size_t(i)] = quint32(value);
    }
    return parts;
}

#ifdef _WIN32

QString GetVersionInfo(const QString& fileName) {
    const std::wstring name = fileName.toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!GetFileVersionInfoW(name.c_str(), 0, size, buffer.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info)
        return {};
    // The high word of the most significant half is the first part: a dwFileVersionMS of
    // 0x00020001 gives "2.1".
    return QStringLiteral("%1.%2.%3.%4")
        .arg(HIWORD(info->dwFileVersionMS))
        .arg(LOWORD(info->dwFileVersionMS))
        .arg(HIWORD(info->dwFileVersionLS))
        .arg(LOWORD(info->dwFileVersionLS));
}

#else

namespace {

constexpr std::uint32_t kNoteSection = 7;  // SHT_NOTE
constexpr std::uint32_t kVersionNoteType = 1;
constexpr char kOwner[] = "KORVI";

class ElfView {
public:
    explicit ElfView(QByteArray bytes) : bytes_(std::move(bytes)) {}

    bool header() {
        // 52 bytes is the 32-bit ELF header's size; byte 4 is the class (1 for 32-bit, 2 for
        // 64-bit) and byte 5 the byte order (1 for little-endian).
        if (bytes_.size() < 52 || std::memcmp(bytes_.constData(),
                                              "\x7f"
                                              "ELF",
                                              4) != 0)
            return false;
        wide_ = bytes_[4] == 2;
        little_ = bytes_[5] == 1;
        if (bytes_[4] != 1 && bytes_[4] != 2) return false;
        // Places of the section table offset, entry size and entry count in each layout; the
        // minimum entry sizes are the standard section header sizes.
        if (wide_) {
            sectionTable_ = u64(0x28);
            entrySize_ = u16(0x3A);
            sectionCount_ = u16(0x3C);
        } else {
            sectionTable_ = u32(0x20);
            entrySize_ = u16(0x2E);
            sectionCount_ = u16(0x30);
        }
        return ok_ && sectionTable_ > 0 && entrySize_ >= (wide_ ? 64 : 40);
    }

    // The four version parts from the first note of owner KORVI, type 1.
    bool version(std::uint16_t parts[4]) {
        for (std::uint32_t s = 0; s < sectionCount_ && ok_; ++s) {
            const std::uint64_t at = sectionTable_ + std::uint64_t(s) * entrySize_;
            // Word 4 of a section header is its type; note sections are searched at their offset
            // and size, placed differently in the two layouts.
            if (u32(at + 4) != kNoteSection) continue;
            const std::uint64_t offset = wide_ ? u64(at + 0x18) : u32(at + 0x10);
            const std::uint64_t size = wide_ ? u64(at + 0x20) : u32(at + 0x14);
            if (findNote(offset, size, parts)) return true;
        }
        return false;
    }

private:
    bool findNote(std::uint64_t offset, std::uint64_t size, std::uint16_t parts[4]) {
        std::uint64_t p = offset;
        const std::uint64_t end = offset + size;
        while (ok_ && p + 12 <= end) {
            const std::uint32_t nameSize = u32(p);
            const std::uint32_t descSize = u32(p + 4);
            const std::uint32_t type = u32(p + 8);
            const std::uint64_t name = p + 12;
            // A note starts with name size, description size and type, 4 bytes each; name and
            // description are each padded to 4 bytes. With name size 6 and description size 8, the
            // description starts 20 bytes in and the next note 28.
            const std::uint64_t desc = name + ((std::uint64_t(nameSize) + 3) & ~std::uint64_t(3));
            const std::uint64_t next = desc + ((std::uint64_t(descSize) + 3) & ~std::uint64_t(3));
            // A note running past its section or the file ends the search.
            if (next > end || !inside(desc, descSize)) return false;
            if (type == kVersionNoteType && nameSize == sizeof(kOwner) && descSize >= 8 &&
                std::memcmp(bytes_.constData() + name, kOwner, sizeof(kOwner)) == 0) {
                for (int i = 0; i < 4; ++i) parts[i] = u16(desc + 2 * std::uint64_t(i));
                return ok_;
            }
            p = next;
        }
        return false;
    }

    bool inside(std::uint64_t at, std::uint64_t n) {
        // Written as n > size - at so that at + n cannot overflow; a failure clears ok_ for good.
        if (at > std::uint64_t(bytes_.size()) || n > std::uint64_t(bytes_.size()) - at) ok_ = false;
        return ok_;
    }
    std::uint64_t read(std::uint64_t at, int n) {
        if (!inside(at, std::uint64_t(n))) return 0;
        std::uint64_t v = 0;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes_.constData() + at);
        for (int i = 0; i < n; ++i) {
            // Bytes 01 02 read as 0x0201 little-endian and 0x0102 big-endian.
            const int shift = little_ ? 8 * i : 8 * (n - 1 - i);
            v |= std::uint64_t(b[i]) << shift;
        }
        return v;
    }
    std::uint16_t u16(std::uint64_t at) { return std::uint16_t(read(at, 2)); }
    std::uint32_t u32(std::uint64_t at) { return std::uint32_t(read(at, 4)); }
    std::uint64_t u64(std::uint64_t at) { return read(at, 8); }

    QByteArray bytes_;
    bool wide_ = true;
    bool little_ = true;
    bool ok_ = true;
    std::uint64_t sectionTable_ = 0;
    std::uint32_t entrySize_ = 0;
    std::uint32_t sectionCount_ = 0;
};

}  // namespace

QString GetVersionInfo(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Program files are small enough to map whole; the note table sits at the end.
    const uchar* mapped = file.map(0, file.size());
    QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped),
                                                        qsizetype(file.size()))
                              : file.readAll();
    ElfView elf(bytes);
    std::uint16_t parts[4] = {0, 0, 0, 0};
    if (!elf.header() || !elf.version(parts)) return {};
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

#endif

}  // namespace korvi
