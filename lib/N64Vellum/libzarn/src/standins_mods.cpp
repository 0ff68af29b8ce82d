// Stand-ins for mod loading until the loader is built: nothing is loaded, so games start
// without mods.
#include "zarn/mod_runtime.hpp"

#include "zarn/game.hpp"
#include "zarn/mods/mod_errors.hpp"
#include "zarn/registry.hpp"

#include <cstdio>

namespace zarn::mods {

std::vector<ModLoadErrorDetails> load_enabled_mods(const GameEntry&, const std::string&, uint8_t*, uint32_t,
                                                   uint32_t& used_bytes) {
    used_bytes = 0;
    return {};
}

std::optional<std::string> find_mod_display_name(const std::string&) { return std::nullopt; }

std::string mod_load_error_text(uint32_t error) { return mod_load_error_text(static_cast<ModLoadError>(error)); }

void register_heap_exports() {}
void register_config_exports() {}

void init_mod_heap(uint8_t*, uint32_t vram) {
    uint32_t offset = ((vram + 15u) & ~15u) - 0x80000000u;
    std::printf("Initializing zarn heap at offset 0x%08X with size 0x%08X\n", offset, 0x20000000u - offset);
}

} // namespace zarn::mods
