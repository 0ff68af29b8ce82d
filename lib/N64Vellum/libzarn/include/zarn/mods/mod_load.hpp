// The mod loading of a game start: every enabled mod of the game checked, patched in, placed,
// translated and linked, or the failures listed and everything undone.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zarn/mods/mod_loading.hpp"

namespace zarn {
struct GameEntry;
}

namespace zarn::mods {

// Expects the mod-context mutex held. An empty result: the mods are loaded and `ram_used` bytes
// from `load_address` hold their sections.
std::vector<ModLoadErrorDetails> load_mods(ModContext& context, const GameEntry& game, const std::string& game_mode,
                                           uint8_t* rdram, uint32_t load_address, uint32_t& ram_used);
// Undoes a load: replaced functions restored, stubs, callbacks and hook slots gone.
void unload_mods(ModContext& context);
void check_mod_dependencies(ModContext& context, ModHandle& mod,
                            std::vector<std::pair<ModLoadError, std::string>>& problems);

} // namespace zarn::mods
