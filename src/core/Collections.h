#pragma once

#include <QString>
#include <optional>

namespace korvi {

// The six collections an import can go to: the one table the main window's commands, the
// import schema and the command line are built from. In the order of the main window's buttons.
struct Collection {
    int id;
    const char* name;        // command-line name
    const char* title;       // the collection's name in the import schema
    const char* caption;     // import button and menu item caption
    const char* buttonHint;  // the import button's hint
    const char* menuHint;    // the Import menu item's hint
};

inline constexpr Collection kCollections[] = {
    {2, "vascular-plants", "Vascular plants", "&DCI Vascular Plant",
     "Darwin core import for Vascular plant", "Darwin core import for Vascular plant application."},
    {5, "entomology", "Entomology", "DCI &Entomology", "Darwin core import for Entomology",
     "DCI for Entomology application."},
    {4, "algae", "Algae", "DCI &Algae", "Darwin core import for Algae", "DCI Algae application"},
    {3, "sopp", "Sopp", "DCI &Sopp", "Darwin core import for Sopp",
     "Darwin core import Sopp application."},
    {6, "lav", "Lav", "DCI &Lav", "Darwin core import for Lav",
     "Darwin core import Lav application."},
    {7, "mose", "Mose", "DCI &Mose", "Darwin core import for Mose",
     "Darwin core import Mose application."},
};

// A collection id given as its number or its name (any case).
inline std::optional<int> collectionId(const QString& text) {
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    for (const Collection& c : kCollections) {
        if (isNumber ? c.id == number
                     : text.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.id;
    }
    return std::nullopt;
}

// The collection of an id; null for an id that names none.
inline const Collection* collectionById(int id) {
    for (const Collection& c : kCollections)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace korvi
