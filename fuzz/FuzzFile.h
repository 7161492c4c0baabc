#pragma once

#include <unistd.h>

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvi::fuzz {

// The readers take a file name, so each input is written to one scratch file of this process
// (named by its id, so parallel fuzzing jobs do not share it) and read back from there.
class ScratchFile {
public:
    explicit ScratchFile(const char* extension) {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/korvi-fuzz-" +
                std::to_string(::getpid()) + extension;
    }
    ~ScratchFile() { std::remove(path_.c_str()); }

    // Replaces the file's content with the input; the file's name as the readers take it.
    QString write(const std::uint8_t* data, std::size_t size) const {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (!f) std::abort();
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        if (std::fclose(f) != 0) std::abort();
        return QString::fromStdString(path_);
    }

private:
    std::string path_;
};

}  // namespace korvi::fuzz
