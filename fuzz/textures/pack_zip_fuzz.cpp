// Bytes opened as a zip texture pack (with and without a base folder); every member is read, again
// after the archive is cut short, and the pack's database entries are resolved against it.
#include "textures/file_system.hpp"
#include "textures/replacement_database.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/zarn_fuzz_pack_" + std::to_string(getpid()) + ".zip";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (const char* base : {"", "pack"}) {
        auto zip = Prism::FileSystemZip::create(path, base);
        if (!zip) {
            continue;
        }
        std::vector<uint8_t> buffer;
        for (auto it = zip->begin(), end = zip->end(); it != end; ++it) {
            // Declared sizes are bounded by what the compressed bytes can hold, so every member is read.
            const size_t n = zip->getSize(*it);
            buffer.resize(n + 1);
            zip->load(*it, buffer.data(), n);
            zip->load(*it, buffer.data(), n + 1);
        }
        Prism::ReplacementDatabase db;
        Prism::ReplacementTexture t;
        t.path = "a";
        t.hashes.prism = "1";
        db.textures.push_back(t);
        t.path.clear();
        t.hashes.prism = "0123456789abcdef";
        db.textures.push_back(t);
        Prism::ReplacementResolvedPathMap out;
        Prism::ReplacementRequestedPathSet preload;
        db.resolvePaths(*zip, 0, out, &preload);
    }
    // The archive cut short under its index, as a pack copied over the one in use: a read of a
    // member whose bytes are gone fails, and nothing faults.
    auto zip = Prism::FileSystemZip::create(path, "");
    if (zip && truncate(path.c_str(), off_t(size * data[size - 1] / 256)) == 0) {
        std::vector<uint8_t> buffer;
        for (auto it = zip->begin(), end = zip->end(); it != end; ++it) {
            buffer.resize(zip->getSize(*it));
            zip->load(*it, buffer.data(), buffer.size());
        }
    }
    return 0;
}
