// mod.json bytes, read with and without an option store.
#include "zarn/config/config.hpp"
#include "zarn/mods/manifest.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> bytes(data, data + size);
    std::string detail;
    zarn::config::Config config;
    zarn::mods::ModManifest with_store;
    zarn::mods::parse_mod_manifest(with_store, bytes, detail, &config);
    // A second, empty manifest keeps fields set by the first parse out of this one. Neither result
    // is checked, so a refused manifest is an ordinary outcome.
    zarn::mods::ModManifest without_store;
    zarn::mods::parse_mod_manifest(without_store, bytes, detail, nullptr);
    return 0;
}
