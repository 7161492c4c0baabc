#pragma once

// A libFuzzer mutator for zip packages (.xlsx, .ods): it changes the content of one part and
// writes the package again with every part stored and its checksum right, so that mutations
// reach the XML the readers parse instead of breaking the deflate stream or the part's CRC
// (which stops a part that is read whole before it is parsed). One input in eight is mutated as
// plain bytes, which keeps the zip structure itself under test.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace korvi::fuzz {

using Parts = std::vector<std::pair<std::string, std::string>>;

// The parts of a package in memory; false when it is not a readable zip.
inline bool unzipParts(const std::uint8_t* data, std::size_t size, std::size_t maxPartBytes,
                       Parts& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source) zip_source_free(source);
        return false;
    }
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; ok && i < count && i < 256; ++i) {
        zip_stat_t st;
        const char* name = zip_get_name(archive, zip_uint64_t(i), 0);
        if (!name || zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE) || st.size > maxPartBytes) {
            ok = false;
            break;
        }
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            ok = false;
            break;
        }
        std::string content(std::size_t(st.size), '\0');
        ok = zip_fread(file, content.data(), st.size) == zip_int64_t(st.size);
        zip_fclose(file);
        parts.emplace_back(name, std::move(content));
    }
    zip_discard(archive);
    return ok && !parts.empty();
}

// The parts as a zip package with every part stored; empty when libzip fails.
inline std::string zipParts(const Parts& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (buffer) zip_source_free(buffer);
        return {};
    }
    zip_source_keep(buffer);
    for (const auto& [name, content] : parts) {
        zip_source_t* part = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index =
            part ? zip_file_add(archive, name.c_str(), part, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8)
                 : -1;
        if (index < 0) {
            if (part) zip_source_free(part);
            continue;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    std::string out;
    if (zip_close(archive) != 0) {
        zip_discard(archive);
    } else if (zip_source_open(buffer) == 0) {
        char chunk[65536];
        zip_int64_t n;
        while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) out.append(chunk, n);
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

inline std::size_t mutateZip(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                             unsigned seed) {
    std::minstd_rand random(seed);
    Parts parts;
    if (random() % 8 == 0 || !unzipParts(data, size, maxSize, parts))
        return LLVMFuzzerMutate(data, size, maxSize);
    std::string& content = parts[random() % parts.size()].second;
    // The part may grow into whatever room the package has left.
    const std::size_t used = content.size();
    const std::size_t room = maxSize > size ? maxSize - size : 0;
    content.resize(used + room + 1);
    content.resize(
        LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(content.data()), used, used + room + 1));
    const std::string package = zipParts(parts);
    if (package.empty() || package.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, package.data(), package.size());
    return package.size();
}

}  // namespace korvi::fuzz
