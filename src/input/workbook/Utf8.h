#pragma once

#include <QtGlobal>
#include <string>
#include <string_view>

namespace korvi::wb {

// The readers' UTF-8 codec, for the hot paths where Qt's decoder costs too much: a sheet's text
// runs (millions of short ones, mostly ASCII) and the check of a whole delimited file. Both
// accept exactly the well-formed UTF-8 of Unicode: no overlong forms, no surrogates, nothing
// above U+10FFFF. Elsewhere the readers decode with Qt (QStringDecoder).

// Appends UTF-8 bytes as UTF-16; false if they are not valid UTF-8.
bool appendUtf8(std::string_view bytes, std::u16string& out);

// Offset of the first byte that does not start a well-formed UTF-8 sequence; -1 when all of it
// is well-formed.
qint64 firstInvalidUtf8(const unsigned char* data, qint64 size);

}  // namespace korvi::wb
