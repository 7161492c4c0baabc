#pragma once

#include <QString>
#include <array>
#include <optional>

namespace korvi {

// The program version string of a program file: the four parts of its file version
// (major.minor.release.build), each an unsigned decimal. Read from the file named, not from the
// running program, so any program file can be asked. A file without readable version data
// gives the empty string.
//
// Windows reads the version resource; elsewhere the version is an ELF note (owner "KORVI",
// type 1, four 16-bit parts) that the build writes into the program file.
QString GetVersionInfo(const QString& fileName);

// The four parts of a program version string as numbers; nothing when the text is not four
// unsigned decimal parts joined by ".". Versions compare part by part as numbers, so 2.1.10.0
// comes after 2.1.9.0.
using VersionParts = std::array<quint32, 4>;
std::optional<VersionParts> versionParts(const QString& version);

// The running program's own file.
QString programFilePath();

}  // namespace korvi
