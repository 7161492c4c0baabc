#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

    // How a stream inflates: on the reading thread, or ahead of the reader on a worker thread
    // into a small bounded queue of chunks, so that inflating and parsing a large part overlap.
    // While a read-ahead stream is open, nothing else may use the package.
    enum class Inflate { OnRead, Ahead };

    // Inflates one part piece by piece.
    class Stream {
    public:
        Stream(const ZipPackage& package, const std::string& part, Inflate mode = Inflate::OnRead);
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        // Reads up to `size` bytes; 0 at the end of the part.
        std::size_t read(char* buffer, std::size_t size);
        // The next piece of the part where it was inflated, for a reader that parses in place
        // rather than copying: `size` bytes at `data`, after `room` writable bytes the reader may
        // use (to put the unread end of the previous piece in front of this one). A piece stays
        // valid until the next but one is taken; size 0 at the end of the part. A stream is read
        // either with read() or with take(), not both.
        struct Piece {
            char* data = nullptr;
            std::size_t size = 0;
            std::size_t room = 0;
        };
        Piece take();
        std::uint64_t declaredSize() const { return declared_; }

    private:
        // Inflates up to `size` bytes with libzip; -1 on failure.
        long long inflate(char* buffer, std::size_t size);
        [[noreturn]] void failDamaged(const QString& why) const;
        std::size_t readAhead(char* buffer, std::size_t size);
        // Waits for the worker's next inflated chunk and makes it current_; false at the part's
        // end. Throws as a damaged part when the worker failed. `lock` holds mutex_.
        bool nextReadyChunk(std::unique_lock<std::mutex>& lock);
        void work();

        const ZipPackage& package_;
        std::string part_;
        zip_file* file_ = nullptr;
        std::uint64_t compressed_ = 0;
        std::uint64_t declared_ = 0;
        std::uint64_t total_ = 0;

        // Read-ahead: the worker fills free chunks and queues them; the reader takes them in
        // order and hands each chunk back once it has copied it out (or, taking pieces, once it
        // has taken the next two). A chunk's bytes begin with kChunkRoom bytes of room.
        struct Chunk {
            std::vector<char> bytes;
            std::size_t size = 0;
        };
        void countBytes(std::size_t n);
        std::thread worker_;
        std::mutex mutex_;
        std::condition_variable changed_;
        std::deque<Chunk> ready_;
        std::vector<Chunk> free_;
        bool finished_ = false;  // the worker inflated the whole part or failed
        bool stop_ = false;      // the reader is gone
        bool failed_ = false;    // inflating failed, for the reason error_ gives
        QString error_;
        Chunk current_;
        Chunk previous_;  // the piece before current_, while pieces are taken
        std::size_t consumed_ = 0;
    };

private:
    friend class Stream;
    long long locate(const std::string& part) const;

    QString fileName_;
    zip* archive_ = nullptr;
};

}  // namespace korvi::wb
