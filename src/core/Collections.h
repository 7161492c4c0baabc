#pragma once

#include <QString>
#include <optional>

namespace korvi {

// The six collections an import can go to, by collection id.
struct Collection {
    int id;
    const char* name;     // command-line name
    const char* caption;  // import button caption
};

inline constexpr Collection kCollections[] = {
    {2, "vascular-plants", "&DCI Vascular Plant"},
    {5, "entomology", "DCI &Entomology"},
    {4, "algae", "DCI &Algae"},
    {3, "sopp", "DCI &Sopp"},
    {6, "lav", "DCI &Lav"},
    {7, "mose", "DCI &Mose"},
};

// A collection id given as its number or its name (any case).
inline std::optional<int> collectionId(const QString& text) {
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    for (const Collection& c : kCollections) {
        if (isNumber ? c.id == number : text.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.id;
    }
    return std::nullopt;
}


}  // namespace korvi
