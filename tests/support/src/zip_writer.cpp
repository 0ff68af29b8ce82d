/*
 * Writes zip archives for tests with libzip, from memory or from files on disk, and can hand one
 * back as a string of bytes. Both writers carry on after an entry fails, still close the archive,
 * and report false if anything went wrong.
 */
#include "zarn_test/zip_writer.hpp"

#include <zip.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace zarn_test {

bool write_zip(const std::filesystem::path& path, const ZipEntries& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    bool ok = true;
    for (const auto& [name, data] : entries) {
        // The final 0 leaves the buffer with the caller, so entries must stay alive until
        // zip_close has read it.
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW) < 0) {
            // libzip takes over the source only when the add succeeds; after a failure it must be
            // freed here.
            if (src) zip_source_free(src);
            ok = false;
        }
    }
    return zip_close(z) == 0 && ok;
}

bool write_zip_from_files(const std::filesystem::path& path, const std::vector<ZipFileEntry>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    bool ok = true;
    for (const auto& e : entries) {
        // Length -1 means up to the file's end. The data is read during zip_close, so the source
        // files must still exist then.
        zip_source_t* src = zip_source_file(z, e.source.c_str(), 0, -1);
        const zip_int64_t index = src ? zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_RAW) : -1;
        if (index < 0) {
            if (src) zip_source_free(src);
            ok = false;
        } else if (e.store && zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0) {
            ok = false;
        }
    }
    return zip_close(z) == 0 && ok;
}

std::string zip_text(const ZipEntries& entries) {
    auto path = std::filesystem::temp_directory_path() / ("zarn_zip_" + std::to_string(::getpid()) + ".tmp");
    if (!write_zip(path, entries)) return {};
    std::string bytes;
    {
        // The inner scope closes the stream before the file is removed.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove(path);
    return bytes;
}

} // namespace zarn_test
