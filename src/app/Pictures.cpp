/*
 * Maps an image-list index to an icon through a small table that pairs each known index with a
 * desktop theme name and a standard style picture to fall back on.
 */
#include "app/Pictures.h"

#include <QApplication>
#include <QStyle>

namespace korvi {

QIcon picture(int index) {
    struct Entry {
        int index;
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static const Entry entries[] = {
        {0, "document-open", QStyle::SP_DirOpenIcon},
        {1, "application-exit", QStyle::SP_DialogCloseButton},
        {6, "go-previous", QStyle::SP_ArrowLeft},
        {7, "go-next", QStyle::SP_ArrowRight},
        {12, "help-about", QStyle::SP_MessageBoxInformation},
        {13, "help-contents", QStyle::SP_MessageBoxQuestion},
    };
    // An index missing from the table, such as 2 or 5, gives a null icon.
    for (const Entry& e : entries) {
        if (e.index != index) continue;
        // The theme's icon when the desktop theme has one, else the style's standard picture.
        return QIcon::fromTheme(QString::fromLatin1(e.theme),
                                QApplication::style()->standardIcon(e.fallback));
    }
    return {};
}

}  // namespace korvi
