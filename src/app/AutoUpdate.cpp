#include "app/AutoUpdate.h"

#include "app/MainWindow.h"

namespace korvi {

// Without a download host in the build there is nothing to compare with.
void AutoUpdate(Tfrmmain&) {}

bool DownloadToFile(const QString&, const QString&) { return false; }

}  // namespace korvi
