#pragma once

#include <QString>

namespace korvi {

class Tfrmmain;

// The self-update check of every start: compares the program file's version with the copy in
// the download folder and offers to replace the program with it.
void AutoUpdate(Tfrmmain& main);

// Fetches Url (newest version, no cache) into FileName, replacing it. True only when both the
// download and the copy succeed.
bool DownloadToFile(const QString& Url, const QString& FileName);

}  // namespace korvi
