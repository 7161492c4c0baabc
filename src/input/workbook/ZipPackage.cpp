#include "input/workbook/ZipPackage.h"

#include <zip.h>

#include <QFile>

#include "input/workbook/ReaderLimits.h"

namespace korvi::wb {
namespace {

QString partWhere(const std::string& part) {
    return QStringLiteral("part %1").arg(QString::fromStdString(part));
}

}  // namespace

ZipPackage::ZipPackage(const QString& fileName) : fileName_(fileName) {
    int error = 0;
    archive_ = zip_open(libraryPath(fileName).constData(), ZIP_RDONLY, &error);
    if (!archive_) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS || error == ZIP_ER_READ ||
            error == ZIP_ER_SEEK)
            failFile(fileName,
                     QStringLiteral(
                         "the file is damaged or truncated (its zip directory is unreadable: %1)")
                         .arg(why));
        failFile(fileName, QStringLiteral("the zip package cannot be opened (%1)").arg(why));
    }
}

ZipPackage::~ZipPackage() {
    if (archive_) zip_discard(archive_);
}

long long ZipPackage::locate(const std::string& part) const {
    return zip_name_locate(archive_, part.c_str(), ZIP_FL_NOCASE);
}

bool ZipPackage::has(const std::string& part) const {
    return locate(part) >= 0;
}

std::string ZipPackage::read(const std::string& part) const {
    Stream stream(*this, part);
    std::string out;
    out.reserve(std::size_t(std::min<std::uint64_t>(stream.declaredSize(), 64u << 20)));
    char buffer[65536];
    while (const std::size_t n = stream.read(buffer, sizeof buffer)) out.append(buffer, n);
    return out;
}

ZipPackage::Stream::Stream(const ZipPackage& package, const std::string& part)
    : package_(package), part_(part) {
    const long long index = package.locate(part);
    if (index < 0) fail(package.fileName_, partWhere(part), QStringLiteral("the part is missing"));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(package.archive_, zip_uint64_t(index), 0, &st) != 0)
        fail(package.fileName_, partWhere(part), QStringLiteral("the part's entry is damaged"));
    if (st.valid & ZIP_STAT_ENCRYPTION_METHOD && st.encryption_method != ZIP_EM_NONE)
        fail(package.fileName_, partWhere(part), QStringLiteral("the part is encrypted"));
    compressed_ = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    declared_ = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (declared_ > kMaxPartBytes)
        fail(package.fileName_, partWhere(part),
             QStringLiteral("the part inflates to %1 bytes, more than the limit of %2")
                 .arg(declared_)
                 .arg(kMaxPartBytes));
    file_ = zip_fopen_index(package.archive_, zip_uint64_t(index), 0);
    if (!file_)
        fail(package.fileName_, partWhere(part),
             QStringLiteral("the part cannot be inflated (%1)")
                 .arg(QString::fromUtf8(zip_strerror(package.archive_))));
}

ZipPackage::Stream::~Stream() {
    if (file_) zip_fclose(file_);
}

std::size_t ZipPackage::Stream::read(char* buffer, std::size_t size) {
    const zip_int64_t n = zip_fread(file_, buffer, size);
    if (n < 0)
        fail(package_.fileName_, partWhere(part_) + QStringLiteral(" at byte %1").arg(total_),
             QStringLiteral("the part is damaged (%1)")
                 .arg(QString::fromUtf8(zip_file_strerror(file_))));
    total_ += std::uint64_t(n);
    if (total_ > kMaxPartBytes)
        fail(package_.fileName_, partWhere(part_),
             QStringLiteral("the part inflates to more than the limit of %1 bytes")
                 .arg(kMaxPartBytes));
    if (total_ > kRatioFloorBytes &&
        total_ > kMaxInflateRatio * std::max<std::uint64_t>(compressed_, 1))
        fail(package_.fileName_, partWhere(part_),
             QStringLiteral("the part inflates more than %1 times its packed size of %2 bytes, as "
                            "a zip bomb does")
                 .arg(kMaxInflateRatio)
                 .arg(compressed_));
    return std::size_t(n);
}

}  // namespace korvi::wb
