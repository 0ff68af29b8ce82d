// Bytes opened as a mod archive held in memory, then every entry read through the handle.
#include "zarn/mods/mod_open.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    {
        // One context for the run: each builds a writer thread.
        static zarn::mods::ModContext* context = [] {
            auto* c = new zarn::mods::ModContext;
            c->register_game("krv64");
            return c;
        }();
        std::string detail;
        zarn::mods::open_mod_zip(*context, bytes, detail, {}, false);
        context->close_mods();
    }
    zarn::mods::ModOpenError error;
    zarn::mods::ZipModFileHandle handle(bytes, error);
    if (error != zarn::mods::ModOpenError::Good) return 0;
    for (const auto& name : handle.safe_entry_names()) {
        bool exists = false;
        handle.read_file(name, exists);
        handle.file_exists(name);
    }
    return 0;
}
