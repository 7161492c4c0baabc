#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

struct zip;
struct zip_file;

namespace korvi::wb {

// A read-only zip package (OOXML or ODF) whose parts are inflated under the size and ratio
// limits. Every failure is a WorkbookError naming the file and the part.
class ZipPackage {
public:
    // Throws WorkbookError if the file is not a readable zip archive.
    explicit ZipPackage(const QString& fileName);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    const QString& fileName() const { return fileName_; }
    // Part names are matched without regard to case, as the package formats say.
    bool has(const std::string& part) const;
    // The whole inflated part (for the small parts); throws if it is missing.
    std::string read(const std::string& part) const;

    // Inflates one part piece by piece.
    class Stream {
    public:
        Stream(const ZipPackage& package, const std::string& part);
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        // Reads up to `size` bytes; 0 at the end of the part.
        std::size_t read(char* buffer, std::size_t size);
        std::uint64_t declaredSize() const { return declared_; }

    private:
        const ZipPackage& package_;
        std::string part_;
        zip_file* file_ = nullptr;
        std::uint64_t compressed_ = 0;
        std::uint64_t declared_ = 0;
        std::uint64_t total_ = 0;
    };

private:
    friend class Stream;
    long long locate(const std::string& part) const;

    QString fileName_;
    zip* archive_ = nullptr;
};

}  // namespace korvi::wb
