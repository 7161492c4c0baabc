#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace korvi::bdq {

// The country and land borders the spatial validations consult: Natural Earth's 1:10m
// polygons as shipped in data/borders/borders_10m.bin (compiled in as a resource; see the
// README beside it). Coordinates are decimal degrees (WGS 84). Read-only after construction
// and safe to share between threads.
class Borders {
public:
    // The shipped borders, read once (the first call pays for it). Throws korvi::Error when the
    // resource is missing or malformed.
    static const Borders& shipped();
    // Borders from the bytes of a borders file. Throws korvi::Error when they are malformed.
    explicit Borders(const QByteArray& file);
    ~Borders();
    Borders(const Borders&) = delete;
    Borders& operator=(const Borders&) = delete;

    // The country with this ISO 3166-1 alpha-2 code has shipped borders.
    bool hasCountry(const QString& code) const;
    // The codes of the countries whose borders hold the point (none at sea, rarely two).
    std::vector<QString> countriesAt(double latitude, double longitude) const;
    // The point lies inside the country or within `bufferMeters` of its border.
    bool nearCountry(const QString& code, double latitude, double longitude,
                     double bufferMeters) const;
    // The countries whose borders lie within `meters` of the point (inside counts as 0).
    std::vector<QString> countriesWithin(double latitude, double longitude, double meters) const;
    struct Nearest {
        QString code;
        double meters;
    };
    // The country whose border is nearest to the point, when one lies within `meters` (great
    // circle distance to the border; a point inside a country is nearest to that country's
    // border or a neighbour's, so ask countriesAt first).
    std::optional<Nearest> nearestCountry(double latitude, double longitude, double meters) const;
    // The point lies on land or within `bufferMeters` of the coast.
    bool nearLand(double latitude, double longitude, double bufferMeters) const;
    // The point lies on land farther than `bufferMeters` from the coast.
    bool inland(double latitude, double longitude, double bufferMeters) const;

private:
    struct Layer;
    std::unique_ptr<Layer> countries_;
    std::unique_ptr<Layer> land_;
};

}  // namespace korvi::bdq
