/*
 * Opens a zip archive read-only with libzip and inflates its parts, either whole through read() or
 * piece by piece through a Stream. Each part is checked three ways against the ReaderLimits
 * constants: its declared size, its running inflated total, and its ratio of inflated to packed
 * bytes. A Stream either inflates on the caller's thread or, in Ahead mode, on a worker thread.
 * That worker fills a fixed pool of chunks taken from free_ and queues them on ready_; the reader
 * copies them out with read() or borrows them in place with take(), then hands them back to free_.
 * mutex_ and changed_ guard those queues and the finished_, failed_ and stop_ flags, which both
 * threads share.
 */
#include "input/workbook/ZipPackage.h"

#include <zip.h>

#include <QFile>
#include <cstring>

#include "input/workbook/ReaderLimits.h"

namespace korvi::wb {
namespace {

// Builds the "part <name>" location that every per-part error message carries.
QString partWhere(const std::string& part) {
    return QStringLiteral("part %1").arg(QString::fromStdString(part));
}

// Read-ahead: chunks small enough to stay in the cache between the two threads, and enough of
// them that neither thread waits for the other over a short stall.
constexpr std::size_t kAheadChunkBytes = 256u << 10;
// A read-ahead stream holds at most 4 × (64 KiB + 256 KiB) = 1.25 MiB of chunk memory, allocated
// once when the stream opens.
constexpr int kAheadChunks = 4;
// Room in front of each chunk's bytes, for a reader taking pieces in place: the unread end of
// the previous piece (a tag or text cut at the chunk's edge) goes there.
constexpr std::size_t kChunkRoom = 64u << 10;

}  // namespace

ZipPackage::ZipPackage(const QString& fileName) : fileName_(fileName) {
    int error = 0;
    // When zip_open returns null it leaves a libzip code in error, which is turned into text
    // below.
    archive_ = zip_open(libraryPath(fileName).constData(), ZIP_RDONLY, &error);
    if (!archive_) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        // These codes mean the central directory could not be read or does not add up, so the
        // message calls the file damaged or truncated rather than just unopenable.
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
    // zip_discard closes the archive without writing anything back, which fits an archive opened
    // with ZIP_RDONLY.
    if (archive_) zip_discard(archive_);
}

long long ZipPackage::locate(const std::string& part) const {
    // Returns the entry's index, or a negative value when no name matches; has() and Stream rely
    // on that sign.
    return zip_name_locate(archive_, part.c_str(), ZIP_FL_NOCASE);
}

bool ZipPackage::has(const std::string& part) const {
    return locate(part) >= 0;
}

std::string ZipPackage::read(const std::string& part) const {
    Stream stream(*this, part);
    std::string out;
    // The reservation trusts the header only up to 64 MiB, so a false declared size cannot force a
    // huge allocation before any byte is read. The size and ratio limits are still enforced by
    // countBytes inside Stream::read.
    out.reserve(std::size_t(std::min<std::uint64_t>(stream.declaredSize(), 64u << 20)));
    char buffer[65536];
    while (const std::size_t n = stream.read(buffer, sizeof buffer)) out.append(buffer, n);
    return out;
}

ZipPackage::Stream::Stream(const ZipPackage& package, const std::string& part, Inflate mode)
    : package_(package), part_(part) {
    // The checks run in this order so that missing, damaged, encrypted and oversized parts are
    // each rejected before zip_fopen_index starts inflating anything.
    const long long index = package.locate(part);
    if (index < 0) fail(package.fileName_, partWhere(part), QStringLiteral("the part is missing"));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(package.archive_, zip_uint64_t(index), 0, &st) != 0)
        fail(package.fileName_, partWhere(part), QStringLiteral("the part's entry is damaged"));
    if (st.valid & ZIP_STAT_ENCRYPTION_METHOD && st.encryption_method != ZIP_EM_NONE)
        fail(package.fileName_, partWhere(part), QStringLiteral("the part is encrypted"));
    // A size libzip does not report becomes 0. A packed size of 0 is treated as 1 by the ratio
    // check, and a declared size of 0 skips the early check below, leaving countBytes to catch an
    // oversized part as it inflates.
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
    // Every chunk is allocated before the worker starts, with kChunkRoom bytes in front of its
    // data area. The thread is created last, so every member it touches is already set.
    if (mode == Inflate::Ahead) {
        free_.resize(kAheadChunks);
        for (Chunk& chunk : free_) chunk.bytes.resize(kChunkRoom + kAheadChunkBytes);
        worker_ = std::thread([this] { work(); });
    }
}

ZipPackage::Stream::~Stream() {
    // stop_ is set under the lock so the worker's wait predicate sees it. notify_all wakes a
    // worker blocked on an empty free_. The join must come before zip_fclose, because the worker
    // reads through file_.
    if (worker_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    if (file_) zip_fclose(file_);
}

long long ZipPackage::Stream::inflate(char* buffer, std::size_t size) {
    // zip_fread gives the byte count, 0 at the end of the part, or -1 on failure; every caller
    // branches on that sign.
    return zip_fread(file_, buffer, size);
}

void ZipPackage::Stream::failDamaged(const QString& why) const {
    // total_ is the number of inflated bytes already handed to the reader, so the offset shows how
    // far into the part the damage lies.
    fail(package_.fileName_, partWhere(part_) + QStringLiteral(" at byte %1").arg(total_),
         QStringLiteral("the part is damaged (%1)").arg(why));
}

// The worker takes a free chunk under the lock, then inflates into it with the lock released so
// the reader can keep consuming. It publishes the result under the lock again. At the end of the
// part or on failure it sets finished_ and exits; the error text is captured on this thread,
// before file_ can be closed.
void ZipPackage::Stream::work() {
    for (;;) {
        Chunk chunk;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
            if (stop_) return;
            chunk = std::move(free_.back());
            free_.pop_back();
        }
        const long long n = inflate(chunk.bytes.data() + kChunkRoom, kAheadChunkBytes);
        {
            const std::lock_guard lock(mutex_);
            if (n <= 0) {
                if (n < 0) {
                    failed_ = true;
                    error_ = QString::fromUtf8(zip_file_strerror(file_));
                }
                finished_ = true;
            } else {
                chunk.size = std::size_t(n);
                ready_.push_back(std::move(chunk));
            }
        }
        changed_.notify_all();
        if (n <= 0) return;
    }
}

bool ZipPackage::Stream::nextReadyChunk(std::unique_lock<std::mutex>& lock) {
    // current_ is emptied first, so a false return leaves its size at 0. readAhead then sees
    // consumed_ == size on the next call, comes back here, and returns 0 again because finished_
    // stays set.
    current_ = Chunk{};
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    if (ready_.empty()) {
        // Everything inflated before the failure has been handed out: it lies at total_.
        if (failed_) {
            // error_ is copied while mutex_ is still held, since the worker writes it under that
            // mutex.
            const QString why = error_;
            lock.unlock();
            failDamaged(why);
        }
        return false;
    }
    current_ = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

std::size_t ZipPackage::Stream::readAhead(char* buffer, std::size_t size) {
    // This is true on the first call (both are 0) and whenever the current chunk is fully copied.
    // An empty bytes vector means no chunk was current, so nothing goes back to free_.
    if (consumed_ == current_.size) {
        std::unique_lock lock(mutex_);
        if (!current_.bytes.empty()) {
            free_.push_back(std::move(current_));
            changed_.notify_all();
        }
        consumed_ = 0;
        if (!nextReadyChunk(lock)) return 0;
    }
    // One call copies at most the rest of one chunk, so read() can return fewer bytes than asked
    // before the end. With size 64 KiB and a full 256 KiB chunk, it takes four calls to drain the
    // chunk.
    const std::size_t n = std::min(size, current_.size - consumed_);
    std::memcpy(buffer, current_.bytes.data() + kChunkRoom + consumed_, n);
    consumed_ += n;
    return n;
}

std::size_t ZipPackage::Stream::read(char* buffer, std::size_t size) {
    std::size_t n;
    if (worker_.joinable()) {
        n = readAhead(buffer, size);
    } else {
        const long long got = inflate(buffer, size);
        if (got < 0) failDamaged(QString::fromUtf8(zip_file_strerror(file_)));
        // got is never negative here, because failDamaged does not return.
        n = std::size_t(got);
    }
    // Both modes count the bytes after they are delivered, so a limit is hit on the read that
    // crosses it.
    countBytes(n);
    return n;
}

// Two chunks stay with the reader: previous_ and current_. Taking pieces A, B and C in turn
// returns A to free_ only on the third take, which is why a piece stays valid until the next but
// one is taken.
ZipPackage::Stream::Piece ZipPackage::Stream::take() {
    if (worker_.joinable()) {
        std::unique_lock lock(mutex_);
        if (!previous_.bytes.empty()) {
            free_.push_back(std::move(previous_));
            changed_.notify_all();
        }
        previous_ = std::move(current_);
        if (!nextReadyChunk(lock)) return {};
    } else {
        // Without a worker, two buffers swap roles, so the previous piece is left untouched while
        // the next is inflated into the other buffer. Each buffer is allocated on first use.
        std::swap(previous_, current_);
        if (current_.bytes.empty()) current_.bytes.resize(kChunkRoom + kAheadChunkBytes);
        const long long got = inflate(current_.bytes.data() + kChunkRoom, kAheadChunkBytes);
        if (got < 0) failDamaged(QString::fromUtf8(zip_file_strerror(file_)));
        current_.size = std::size_t(got);
        if (got == 0) return {};
    }
    countBytes(current_.size);
    // room is kChunkRoom. The caller may write into those bytes just before data, for example to
    // prepend an unfinished tag from the previous piece.
    return {current_.bytes.data() + kChunkRoom, current_.size, kChunkRoom};
}

// Keeps the running total and checks it against two limits: the absolute kMaxPartBytes, and
// kMaxInflateRatio times the packed size. The ratio check only applies once the total passes
// kRatioFloorBytes, so small, highly compressible parts are never rejected by it.
void ZipPackage::Stream::countBytes(std::size_t n) {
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
}

}  // namespace korvi::wb
