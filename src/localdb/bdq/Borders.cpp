#include "localdb/bdq/Borders.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <boost/container/small_vector.hpp>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/Error.h"

namespace korvi::bdq {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

// Plane coordinates (x longitude, y latitude) for which side of a border a point lies on, as
// the polygons are drawn; the sphere for distances.
using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Segment = bg::model::segment<Point>;
using SphericalPoint = bg::model::point<double, 2, bg::cs::spherical_equatorial<bg::degree>>;
using SphericalSegment = bg::model::segment<SphericalPoint>;
using ChunkEntry = std::pair<Box, std::uint32_t>;
using ChunkTree = bgi::rtree<ChunkEntry, bgi::quadratic<16>>;

constexpr double kEarthRadius = 6371008.8;  // mean radius, metres
constexpr double kRadian = 3.14159265358979323846 / 180;
constexpr int kSegmentsPerChunk = 8;
// Which features hold the centre of a cell of the grid is found once, on first use; a point's
// own features then follow from the borders crossed between it and that centre.
constexpr double kCell = 0.25;
constexpr int kColumns = int(360 / kCell), kRows = int(180 / kCell);
constexpr std::int32_t kUnknown = 0, kSeveral = -2, kNone = -1;
// Off the grid of the polygons' vertices, so that no line from a cell's reference point meets
// a vertex.
constexpr double kOffsetX = 0.0000123457, kOffsetY = 0.0000087654;

class Reader {
public:
    explicit Reader(const QByteArray& b) : data_(b) {}
    quint64 varint() {
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ >= data_.size()) throw Error(QStringLiteral("The borders file is truncated"));
            const auto byte = quint8(data_[at_++]);
            v |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return v;
        }
        throw Error(QStringLiteral("The borders file is malformed"));
    }
    qint64 zigzag() {
        const quint64 v = varint();
        return (v & 1) ? -qint64(v >> 1) - 1 : qint64(v >> 1);
    }
    double float64() {
        if (at_ + 8 > data_.size()) throw Error(QStringLiteral("The borders file is truncated"));
        double v;
        std::memcpy(&v, data_.constData() + at_, 8);
        at_ += 8;
        return v;
    }
    QByteArray bytes(qsizetype n) {
        if (n < 0 || at_ + n > data_.size())
            throw Error(QStringLiteral("The borders file is truncated"));
        const QByteArray out = data_.mid(at_, n);
        at_ += n;
        return out;
    }

private:
    const QByteArray& data_;
    qsizetype at_ = 0;
};

struct Chunk {
    std::uint32_t first;  // its segments run from points[first] to points[first + segments]
    std::uint32_t segments;
    std::int32_t feature;
};

// Feature numbers: a point lies in one feature, rarely in two (no heap for so few).
using Features = boost::container::small_vector<std::int32_t, 4>;

// A small set of feature numbers toggled by each border crossed.
class Toggles {
public:
    void toggle(std::int32_t f) {
        const auto it = std::find(set_.begin(), set_.end(), f);
        if (it == set_.end())
            set_.push_back(f);
        else
            set_.erase(it);
    }
    const Features& set() const { return set_; }

private:
    Features set_;
};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

struct Borders::Layer {
    std::vector<QString> names;
    QHash<QString, std::int32_t> byName;
    std::vector<Point> points;
    std::vector<Chunk> chunks;
    ChunkTree tree;
    // Per cell of the grid, kUnknown until first asked; read and written through atomic_ref.
    // Zeroed by calloc, so the pages of cells nobody asks about are never touched.
    std::unique_ptr<std::int32_t[], FreeDeleter> cells;

    // The chunks of the run of points from `first` to the last point read.
    void addRun(std::uint32_t first, std::int32_t feature, std::vector<ChunkEntry>& entries) {
        const auto end = std::uint32_t(points.size());
        for (std::uint32_t s = first; s + 1 < end; s += kSegmentsPerChunk) {
            const Chunk c{s, std::min<std::uint32_t>(kSegmentsPerChunk, end - 1 - s), feature};
            Box box;
            bg::assign_inverse(box);
            for (std::uint32_t i = 0; i <= c.segments; ++i) bg::expand(box, points[c.first + i]);
            entries.emplace_back(box, std::uint32_t(chunks.size()));
            chunks.push_back(c);
        }
    }

    void read(Reader& in, double sx, double sy, double tx, double ty, qsizetype fileBytes) {
        // Every point takes at least two bytes of the file and every ring at least four
        // points: room for all of them at once spares the copies of growing (the room never
        // written is never touched).
        points.reserve(size_t(fileBytes / 2) + 256);
        chunks.reserve(size_t(fileBytes / 16 + fileBytes / 8));
        std::vector<ChunkEntry> entries;
        entries.reserve(chunks.capacity());
        const quint64 features = in.varint();
        for (quint64 f = 0; f < features; ++f) {
            const QString name = QString::fromUtf8(in.bytes(qsizetype(in.varint())));
            const auto feature = std::int32_t(names.size());
            names.push_back(name);
            byName.insert(name, feature);
            const quint64 polygons = in.varint();
            for (quint64 p = 0; p < polygons; ++p) {
                const quint64 rings = in.varint();
                for (quint64 r = 0; r < rings; ++r) {
                    const quint64 count = in.varint();
                    std::uint32_t first = std::uint32_t(points.size());
                    qint64 x = 0, y = 0;
                    for (quint64 i = 0; i < count; ++i) {
                        x += in.zigzag();
                        y += in.zigzag();
                        const Point next(double(x) * sx + tx, double(y) * sy + ty);
                        // A ring that crosses the antimeridian (Chukotka, Fiji) steps from one
                        // edge of the map to the other. As drawn on the plane that step would
                        // be a border across the whole map, so the ring is cut there into runs
                        // that end at the antimeridian; the part of the outline that runs
                        // along it is never crossed by a line due north, nor is it coast.
                        if (i > 0 && std::abs(bg::get<0>(next) - bg::get<0>(points.back())) > 180) {
                            const double ax = bg::get<0>(points.back()),
                                         ay = bg::get<1>(points.back());
                            const double edge = ax > 0 ? 180.0 : -180.0;
                            const double bx = bg::get<0>(next) + (ax > 0 ? 360.0 : -360.0);
                            const double at =
                                bx == ax ? ay
                                         : ay + (edge - ax) / (bx - ax) * (bg::get<1>(next) - ay);
                            points.emplace_back(edge, at);
                            addRun(first, feature, entries);
                            first = std::uint32_t(points.size());
                            points.emplace_back(-edge, at);
                        }
                        points.push_back(next);
                    }
                    addRun(first, feature, entries);
                }
            }
        }
        tree = ChunkTree(entries);  // packed in one go
        static_assert(kUnknown == 0, "cells start zeroed");
        cells.reset(static_cast<std::int32_t*>(
            std::calloc(size_t(kColumns) * kRows, sizeof(std::int32_t))));
        if (!cells) throw std::bad_alloc();
    }

    // Toggles the feature of every border segment the segment crosses.
    void cross(const Segment& s, Toggles& t) const {
        Box box;
        bg::envelope(s, box);
        tree.query(
            bgi::intersects(box), boost::make_function_output_iterator([&](const ChunkEntry& e) {
                const Chunk& c = chunks[e.second];
                for (std::uint32_t i = 0; i < c.segments; ++i)
                    if (bg::intersects(s, Segment(points[c.first + i], points[c.first + i + 1])))
                        t.toggle(c.feature);
            }));
    }

    // The features holding the point, by the borders crossed on the way due north.
    Features holdingByRay(const Point& p) const {
        Toggles t;
        cross(Segment(p, Point(bg::get<0>(p), 90.5)), t);
        return t.set();
    }

    Features holding(double lat, double lon) const {
        const int cx = std::clamp(int(std::floor((lon + 180) / kCell)), 0, kColumns - 1);
        const int cy = std::clamp(int(std::floor((lat + 90) / kCell)), 0, kRows - 1);
        const double x0 = -180 + cx * kCell, y0 = -90 + cy * kCell;
        const Point ref(x0 + kCell / 2 + kOffsetX, y0 + kCell / 2 + kOffsetY);
        std::atomic_ref<std::int32_t> cell(cells[size_t(cy) * kColumns + size_t(cx)]);
        std::int32_t stored = cell.load(std::memory_order_relaxed);
        if (stored == kUnknown) {
            // Any thread may find it; all find the same.
            const auto at = holdingByRay(ref);
            const std::int32_t state = at.empty() ? kNone : at.size() == 1 ? at[0] : kSeveral;
            // A cell no border passes through answers for all its points at once.
            const Box box(Point(x0, y0), Point(x0 + kCell, y0 + kCell));
            const bool pure = tree.qbegin(bgi::intersects(box)) == tree.qend();
            stored = encode(state, pure);
            cell.store(stored, std::memory_order_relaxed);
        }
        const std::int32_t state = (stored >> 1) - 3;
        if (state == kSeveral) return holdingByRay(Point(lon, lat));
        Toggles t;
        if (state >= 0) t.toggle(state);
        if (!(stored & 1)) cross(Segment(Point(lon, lat), ref), t);
        return t.set();
    }

    // A cell's state (a feature, kNone or kSeveral) and whether no border passes through it,
    // as one number that is never kUnknown.
    static std::int32_t encode(std::int32_t state, bool pure) {
        return ((state + 3) << 1) | (pure ? 1 : 0);
    }

    // The box of the plane that holds every point within `metres` of the point.
    // The cap of that radius reaches asin(sin(radius) / cos(lat)) east and west at its widest
    // (a little beyond radius / cos(lat)), and all the way round when it holds a pole.
    static Box searchBox(double lat, double lon, double metres) {
        const double angle = metres / kEarthRadius;
        const double dLat = angle / kRadian;
        const double s = std::sin(std::min(angle, 90 * kRadian)), c = std::cos(lat * kRadian);
        const double dLon = s >= c ? 180.0 : std::asin(s / c) / kRadian;
        return Box(Point(lon - dLon, lat - dLat), Point(lon + dLon, lat + dLat));
    }

    // The haversine of the great-circle distance (hav d = sin^2(d / 2R)): a point at
    // latitude f2 and longitude difference l from the point (latitude f1) lies at
    // hav = hav(f2 - f1) + cos f1 cos f2 hav(l). No point between the latitudes and longitudes
    // given is nearer than havBound, taken with the smallest gaps in latitude and longitude and
    // the largest latitude, and with sin x >= x - x^3/6 and cos x >= 1 - x^2/2, so that the
    // bound needs no trigonometry and most segments are passed over without their distance.
    static double hav(double metres) {
        const double s = std::sin(metres / (2 * kEarthRadius));
        return s * s;
    }
    static double havBelow(double angle) {  // 0 <= angle <= pi
        const double h = angle / 2, s = h - h * h * h / 6;
        return s * s;
    }
    static double havBound(double south, double north, double west, double east, double lat,
                           double lon, double cosLat) {
        const double latGap = std::max({0.0, south - lat, lat - north}) * kRadian;
        const double lonGap = std::min(180.0, std::max({0.0, west - lon, lon - east})) * kRadian;
        const double farLat = std::max(std::abs(south), std::abs(north)) * kRadian;
        return havBelow(latGap) +
               cosLat * std::max(0.0, 1 - farLat * farLat / 2) * havBelow(lonGap);
    }
    static double havBound(const Box& box, double lat, double lon, double cosLat) {
        return havBound(bg::get<bg::min_corner, 1>(box), bg::get<bg::max_corner, 1>(box),
                        bg::get<bg::min_corner, 0>(box), bg::get<bg::max_corner, 0>(box), lat, lon,
                        cosLat);
    }
    double havBound(std::uint32_t segment, double lat, double lon, double cosLat) const {
        const Point& a = points[segment];
        const Point& b = points[segment + 1];
        const double ay = bg::get<1>(a), by = bg::get<1>(b);
        const double ax = bg::get<0>(a), bx = bg::get<0>(b);
        return havBound(std::min(ay, by), std::max(ay, by), std::min(ax, bx), std::max(ax, bx), lat,
                        lon, cosLat);
    }

    double distance(const SphericalPoint& p, std::uint32_t segment) const {
        static const bg::strategy::distance::cross_track<> sphere(kEarthRadius);
        const Point& a = points[segment];
        const Point& b = points[segment + 1];
        return bg::distance(p,
                            SphericalSegment(SphericalPoint(bg::get<0>(a), bg::get<1>(a)),
                                             SphericalPoint(bg::get<0>(b), bg::get<1>(b))),
                            sphere);
    }

    // The feature whose border is nearest to the point, if one lies within `metres`, and that
    // distance. The search box grows from 5 km, so a point near a coast looks at few chunks,
    // and the chunks are measured nearest first by their boxes, so most are never measured.
    std::optional<std::pair<std::int32_t, double>> nearest(double lat, double lon,
                                                           double metres) const {
        const SphericalPoint p(lon, lat);
        const double cosLat = std::cos(lat * kRadian);
        std::vector<std::pair<double, std::uint32_t>> candidates;
        for (double radius = std::min(5000.0, metres);; radius = std::min(radius * 2, metres)) {
            candidates.clear();
            const double havRadius = hav(radius);
            tree.query(bgi::intersects(searchBox(lat, lon, radius)),
                       boost::make_function_output_iterator([&](const ChunkEntry& e) {
                           const double bound = havBound(e.first, lat, lon, cosLat);
                           if (bound <= havRadius) candidates.emplace_back(bound, e.second);
                       }));
            std::sort(candidates.begin(), candidates.end());
            std::int32_t best = -1;
            double bestMetres = radius, bestHav = havRadius;
            for (const auto& [bound, index] : candidates) {
                if (bound > bestHav) break;
                const Chunk& c = chunks[index];
                for (std::uint32_t i = 0; i < c.segments; ++i) {
                    if (havBound(c.first + i, lat, lon, cosLat) > bestHav) continue;
                    const double d = distance(p, c.first + i);
                    if (d <= bestMetres) {
                        best = c.feature;
                        bestMetres = d;
                        bestHav = hav(d);
                    }
                }
            }
            // Every border nearer than `radius` lies in the searched box.
            if (best >= 0) return std::make_pair(best, bestMetres);
            if (radius >= metres) return std::nullopt;
        }
    }

    // The features (all, or only `only`) whose borders pass within `metres` of the point.
    std::vector<std::int32_t> near(double lat, double lon, double metres,
                                   std::int32_t only = -1) const {
        const SphericalPoint p(lon, lat);
        const double cosLat = std::cos(lat * kRadian);
        const double havMetres = hav(metres);
        std::vector<std::int32_t> out;
        tree.query(bgi::intersects(searchBox(lat, lon, metres)),
                   boost::make_function_output_iterator([&](const ChunkEntry& e) {
                       const Chunk& c = chunks[e.second];
                       if ((only >= 0 && c.feature != only) ||
                           std::find(out.begin(), out.end(), c.feature) != out.end() ||
                           havBound(e.first, lat, lon, cosLat) > havMetres)
                           return;
                       for (std::uint32_t i = 0; i < c.segments; ++i)
                           if (havBound(c.first + i, lat, lon, cosLat) <= havMetres &&
                               distance(p, c.first + i) <= metres) {
                               out.push_back(c.feature);
                               return;
                           }
                   }));
        return out;
    }
};

Borders::Borders(const QByteArray& file)
    : countries_(std::make_unique<Layer>()), land_(std::make_unique<Layer>()) {
    if (!file.startsWith("KBORDERS") || file.size() < 41 || file[8] != 1)
        throw Error(QStringLiteral("The borders file is not in the expected format"));
    Reader in(file);
    in.bytes(9);
    const double sx = in.float64(), sy = in.float64(), tx = in.float64(), ty = in.float64();
    if (in.varint() != 2) throw Error(QStringLiteral("The borders file lacks its two layers"));
    countries_->read(in, sx, sy, tx, ty, file.size());
    land_->read(in, sx, sy, tx, ty, file.size());
}

Borders::~Borders() = default;

namespace {

QByteArray shippedFile() {
    QFile file(QStringLiteral(":/bdq/borders/borders_10m.bin"));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The country borders are not in the program"));
    return file.readAll();
}

}  // namespace

const Borders& Borders::shipped() {
    static const Borders instance(shippedFile());
    return instance;
}

bool Borders::hasCountry(const QString& code) const {
    return countries_->byName.contains(code);
}

std::vector<QString> Borders::countriesAt(double latitude, double longitude) const {
    std::vector<QString> out;
    for (std::int32_t f : countries_->holding(latitude, longitude))
        out.push_back(countries_->names[size_t(f)]);
    return out;
}

bool Borders::nearCountry(const QString& code, double latitude, double longitude,
                          double bufferMeters) const {
    const auto it = countries_->byName.constFind(code);
    if (it == countries_->byName.cend()) return false;
    const auto at = countries_->holding(latitude, longitude);
    if (std::find(at.begin(), at.end(), *it) != at.end()) return true;
    return bufferMeters > 0 && !countries_->near(latitude, longitude, bufferMeters, *it).empty();
}

std::vector<QString> Borders::countriesWithin(double latitude, double longitude,
                                              double meters) const {
    Features found = countries_->holding(latitude, longitude);
    if (meters > 0)
        for (std::int32_t f : countries_->near(latitude, longitude, meters))
            if (std::find(found.begin(), found.end(), f) == found.end()) found.push_back(f);
    std::vector<QString> out;
    for (std::int32_t f : found) out.push_back(countries_->names[size_t(f)]);
    return out;
}

std::optional<Borders::Nearest> Borders::nearestCountry(double latitude, double longitude,
                                                        double meters) const {
    const auto found = countries_->nearest(latitude, longitude, meters);
    if (!found) return std::nullopt;
    return Nearest{countries_->names[size_t(found->first)], found->second};
}

bool Borders::nearLand(double latitude, double longitude, double bufferMeters) const {
    if (!land_->holding(latitude, longitude).empty()) return true;
    return bufferMeters > 0 && !land_->near(latitude, longitude, bufferMeters).empty();
}

bool Borders::inland(double latitude, double longitude, double bufferMeters) const {
    if (land_->holding(latitude, longitude).empty()) return false;
    return bufferMeters <= 0 || land_->near(latitude, longitude, bufferMeters).empty();
}

}  // namespace korvi::bdq
