#pragma once

#include <QIcon>

namespace korvi {

// The pictures of the main window's image list, by index: 0 open folder, 1 exit door, 6 left
// arrow, 7 right arrow, 12 About, 13 question mark (Help). Taken from the desktop theme, with
// the style's standard pictures where the theme has none.
QIcon picture(int index);

}  // namespace korvi
