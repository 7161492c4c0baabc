#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "input/workbook/Workbook.h"

namespace korvi::wb {

// Limits every reader enforces before it allocates.
inline constexpr int kOoxmlMaxRows = 1048576;
inline constexpr int kOoxmlMaxCols = 16384;
inline constexpr int kXlsMaxRows = 65536;
inline constexpr int kXlsMaxCols = 256;
// The rectangle from A1 to a sheet's last used cell may hold at most this many cells
// (9 bytes each while the sheet is read).
inline constexpr std::size_t kMaxBlockCells = 40'000'000;
// One inflated package part may be at most this large ...
inline constexpr std::uint64_t kMaxPartBytes = std::uint64_t(1) << 30;
// ... and, once past kRatioFloorBytes, at most kMaxInflateRatio times its compressed size.
inline constexpr std::uint64_t kRatioFloorBytes = 16u << 20;
inline constexpr std::uint64_t kMaxInflateRatio = 250;
// A legacy .xls workbook stream may be at most this large.
inline constexpr std::uint64_t kMaxXlsStreamBytes = 512u << 20;

// Builds the WorkbookError for a file that broke at `where` (part, sheet, cell or offset).
[[noreturn]] void fail(const QString& fileName, const QString& where, const QString& what);
// Builds the WorkbookError for a file that cannot be read at all.
[[noreturn]] void failFile(const QString& fileName, const QString& what);

// A file name as the C libraries (libzip, libgsf) take it: UTF-8 on Windows, where they convert
// it to the wide API themselves, else the local file-system encoding.
QByteArray libraryPath(const QString& fileName);

// "A1"-style name of a cell, 1-based.
QString cellName(int row, int col);
// Parses "AB12" into row and column (1-based); false if it is not a cell name. Inline: every
// cell of a sheet names itself.
inline bool parseCellName(const char* p, const char* end, int& row, int& col) {
    int c = 0;
    const char* start = p;
    while (p < end && *p >= 'A' && *p <= 'Z' && p - start < 4) c = c * 26 + (*p++ - 'A' + 1);
    if (p == start || p == end || p - start > 3) return false;
    if (*p == '$') ++p;
    long r = 0;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9' && p - digits < 8) r = r * 10 + (*p++ - '0');
    if (p != end || p == digits || r < 1) return false;
    row = int(r);
    col = c;
    return true;
}

// Serial day number (days since 1899-12-30) of a date and time.
double serialFromDateTime(int year, int month, int day, int hour, int minute, double second);

}  // namespace korvi::wb
