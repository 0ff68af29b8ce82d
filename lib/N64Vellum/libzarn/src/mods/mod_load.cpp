// The whole mod loading sequence of a game start, and its undoing.
#include <algorithm>
#include <cstdio>

#include "n64zarn/live_generator.hpp"
#include "platform/code_patch.hpp"
#include "zarn/cart.hpp"
#include "zarn/game.hpp"
#include "zarn/mods/bps.hpp"
#include "zarn/mods/hooks.hpp"
#include "zarn/mods/mod_code.hpp"
#include "zarn/mods/mod_file_handle.hpp"
#include "zarn/mods/mod_load.hpp"
#include "zarn/mods/mods.hpp"

namespace zarn::mods {
namespace {

std::string plain_version(const Version& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

} // namespace

// Needs `loaded_mods_by_id` to be filled with the whole load list, or a dependency that comes
// later in the order would count as missing. It also changes the mods: one that declares any
// dependency, and each loaded mod that is required by another, can no longer be toggled at
// runtime.
void check_mod_dependencies(ModContext& context, ModHandle& mod,
                            std::vector<std::pair<ModLoadError, std::string>>& problems) {
    problems.clear();
    if (!mod.manifest.dependencies.empty()) mod.runtime_toggleable = false;
    for (const Dependency& dep : mod.manifest.dependencies) {
        if (dep.optional) continue;
        auto it = context.loaded_mods_by_id.find(dep.mod_id);
        if (it == context.loaded_mods_by_id.end()) {
            problems.emplace_back(ModLoadError::MissingDependency, dep.mod_id);
            continue;
        }
        OpenedMod& loaded = context.opened_mods[it->second];
        // The declared version is a minimum. With 1.3.0 required, a loaded 1.2.0 is reported with
        // both versions in the text, while 1.3.0 or anything newer passes.
        if (compare_versions(loaded.manifest.version, dep.version) < 0)
            problems.emplace_back(ModLoadError::WrongDependencyVersion, "requires mod \"" + dep.mod_id + "\" " +
                                                                            plain_version(dep.version) + ", got " +
                                                                            plain_version(loaded.manifest.version));
        loaded.runtime_toggleable = false;
    }
}

// Puts the game functions back and empties the per-load state, but leaves `opened_mods` alone, so
// the same mods can be loaded again. It also works on a load that stopped halfway, since it undoes
// just what the maps have recorded.
void unload_mods(ModContext& context) {
    // The original bytes go back before the stubs and bindings are dropped below, so that no game
    // function still jumps into mod code that relies on them.
    for (const auto& [entry, saved] : context.patched_functions)
        platform::write_code_bytes(reinterpret_cast<void*>(entry), saved.first.data(), saved.first.size());
    context.patched_functions.clear();
    // Hooked game functions run their own code again; the regenerated code may then be freed.
    for (const auto& [entry, saved] : context.redirected_functions)
        platform::write_code_bytes(reinterpret_cast<void*>(entry), saved.data(), saved.size());
    context.redirected_functions.clear();
    context.loaded_mods_by_id.clear();
    context.hook_slots.clear();
    context.replaced_hook_slots.clear();
    context.bound_call_stubs.clear();
    context.bound_call_bindings.clear();
    clear_event_callbacks();
    clear_hook_slots();
    context.next_event_index = get_base_event_count();
    context.active_game = -1;
}

// Runs in stages: select mods and start their content, patch the ROM, check dependencies, load
// code, link, then regenerate hooked functions. Each stage reports the problems of as many mods as
// it can, and the load is given up before the next stage if there were any. An empty result means
// no failure. `ram_used` is filled in by `load_code_mods` and stays 0 if that stage is not
// reached.
std::vector<ModLoadErrorDetails> load_mods(ModContext& context, const GameEntry& game, const std::string& game_mode,
                                           uint8_t* rdram, uint32_t load_address, uint32_t& ram_used) {
    ram_used = 0;
    context.next_event_index = get_base_event_count();
    context.loaded_code_mods.clear();
    // The ROM as it is before a patch: hooked game functions are translated again from it.
    const std::span<const uint8_t> rom = rom_image();
    const std::vector<uint8_t> code_image(rom.begin(), rom.end());
    const PatchedFunctionLocations patch_locations = build_function_location_map();

    auto game_it = context.registered_games.find(game.mod_game_id);
    if (game_it == context.registered_games.end()) return {{game.mod_game_id, uint32_t(ModLoadError::InvalidGame), ""}};
    // Redirected hooked functions count as loaded too: translating them again now would save the
    // jump into the code that the new translation replaces.
    if (!context.patched_functions.empty() || !context.redirected_functions.empty()) {
        std::printf("Mods already loaded!\n");
        return {};
    }

    std::vector<ModLoadErrorDetails> failures;
    auto fail = [&](const std::string& id, ModLoadError error, const std::string& detail) {
        failures.push_back({id, uint32_t(error), detail});
    };
    // Mods whose content was switched on (texture packs among it): a load that gives up switches
    // them off again, last first.
    std::vector<size_t> content_started;
    // Content is undone first, while the context still describes the load, and `unload_mods` then
    // clears it. A mod whose `start_mod_load` failed is not in the list, so it is not undone here.
    auto give_up = [&]() {
        for (auto it = content_started.rbegin(); it != content_started.rend(); ++it)
            context.undo_mod_load(context.opened_mods[*it]);
        unload_mods(context);
        return failures;
    };

    std::vector<size_t> load_list;
    const size_t game_index = game_it->second;
    std::vector<size_t> order = context.mod_order;
    // A saved order that does not cover exactly the opened mods is ignored, and they are taken as
    // they were opened: 0, 1, 2 and so on.
    if (order.size() != context.opened_mods.size()) {
        order.resize(context.opened_mods.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    }
    for (size_t i : order) {
        OpenedMod& mod = context.opened_mods[i];
        const std::string& id = mod.manifest.mod_id;
        if (std::ranges::find(mod.game_indices, game_index) == mod.game_indices.end()) continue;
        if (!context.is_mod_enabled(id) && !context.is_mod_auto_enabled(id)) continue;
        // A mod that brings its own game mode takes part only when that very mode is being
        // started.
        if (mod.manifest.custom_gamemode && id != game_mode) continue;
        load_list.push_back(i);
        // `emplace` keeps the first entry, so if two mods share an id, lookups by id find the one
        // that comes first in the order.
        context.loaded_mods_by_id.emplace(id, i);
        std::printf("Loading mod %s\n", id.c_str());
        std::string detail;
        if (ModLoadError error = context.start_mod_load(mod, detail); error != ModLoadError::Good)
            fail(id, error, detail);
        else
            content_started.push_back(i);
    }
    if (!failures.empty()) return give_up();

    // Two ROM patches cannot be combined, since each is applied to the unpatched image. The first
    // patch mod in the order is kept for the message, and each later one is reported as
    // conflicting with it.
    OpenedMod* patch_mod = nullptr;
    for (size_t i : load_list) {
        OpenedMod& mod = context.opened_mods[i];
        if (std::ranges::find(mod.content_type_ids, context.patch_content_type) == mod.content_type_ids.end()) continue;
        if (patch_mod == nullptr)
            patch_mod = &mod;
        else
            fail(mod.manifest.mod_id, ModLoadError::RomPatchConflict,
                 "conflicts with " + patch_mod->manifest.display_name);
    }
    if (!failures.empty()) return give_up();
    if (patch_mod != nullptr) {
        bool exists = false;
        std::vector<char> patch;
        if (patch_mod->manifest.file_handle) patch = patch_mod->manifest.file_handle->read_file("patch.bps", exists);
        if (!exists) {
            fail(patch_mod->manifest.mod_id, ModLoadError::InvalidRomPatch, "Internal error");
        } else {
            std::vector<uint8_t> patched;
            const auto* bytes = reinterpret_cast<const uint8_t*>(patch.data());
            const std::span<const uint8_t> patch_bytes(bytes, patch.size());
            std::string why;
            // The checks run from cheap to final: the patch must apply, then its own checks must
            // agree, and only then does the result become the ROM image. `code_image` is a
            // separate copy and keeps the unpatched bytes for the later stages.
            if (apply_bps_patch(code_image, patch_bytes, patched) != 0)
                fail(patch_mod->manifest.mod_id, ModLoadError::InvalidRomPatch, "");
            // A patch that applies but whose checks disagree would give a ROM nobody made: the
            // game keeps its own.
            else if (why = bps_patch_check_failure(code_image, patch_bytes, patched); !why.empty())
                fail(patch_mod->manifest.mod_id, ModLoadError::InvalidRomPatch, why);
            else
                take_rom_image(std::move(patched));
        }
        if (!failures.empty()) return give_up();
    }

    // Runs after the selection loop has finished, so a mod may depend on one that comes later in
    // the order.
    for (size_t i : load_list) {
        std::vector<std::pair<ModLoadError, std::string>> problems;
        check_mod_dependencies(context, context.opened_mods[i], problems);
        for (auto& [error, detail] : problems) fail(context.opened_mods[i].manifest.mod_id, error, detail);
    }
    if (!failures.empty()) return give_up();

    // The list was emptied at the start of this load, so it holds only what has been added since
    // then.
    std::vector<size_t> code_mods = context.loaded_code_mods;
    // Loads the code of all mods before the first `link_mod`, which needs the exports of the
    // others. Assigning over `failures` loses nothing, as it is known to be empty at this point.
    failures =
        load_code_mods(context, rdram, get_sections_by_rom(), code_mods, load_address, !code_image.empty(), ram_used);
    if (!failures.empty()) return give_up();

    // Goes on after a mod fails, so that one start shows every mod that cannot be linked. An
    // import that is not found shows up as the error text followed by ":dependency:function".
    for (size_t i : code_mods) {
        std::string detail;
        if (CodeModLoadError error = link_mod(context, context.opened_mods[i], i, patch_locations, detail);
            error != CodeModLoadError::Good) {
            std::string text = code_mod_load_error_text(error);
            if (!detail.empty()) text += ":" + detail;
            fail(context.opened_mods[i].manifest.mod_id, ModLoadError::FailedToLoadCode, text);
        }
    }
    if (!failures.empty()) return give_up();

    std::vector<BaseHookEntry> base_hooks;
    // Every slot gets its return flag, but only slots not marked as replaced are collected for
    // regeneration. A slot number past the end of `replaced_hook_slots` counts as not replaced.
    for (const auto& [key, slot] : context.hook_slots) {
        set_hook_slot_return_flag(slot, key.at_return);
        if (slot >= context.replaced_hook_slots.size() || !context.replaced_hook_slots[slot])
            base_hooks.push_back({key.section_rom, key.vram, key.at_return, slot});
    }
    if (!base_hooks.empty()) {
        // The map's order is already (section, vram, at_return).
        failures = regenerate_hooked_functions(context, base_hooks, get_sections_by_rom(), patch_locations, code_image);
        if (!failures.empty()) return give_up();
    }
    // Linking added callbacks and hooks mod by mod, so they can be sorted only now that all of
    // them are registered.
    sort_event_callbacks(context);
    sort_hooks(context);
    // Set last, so a game counts as active only after a complete load; `unload_mods` sets it back
    // to -1, which is why the index is stored as a signed value.
    context.active_game = int64_t(game_index);
    return {};
}

std::vector<ModLoadErrorDetails> load_enabled_mods(const GameEntry& entry, const std::string& game_mode, uint8_t* rdram,
                                                   uint32_t code_base_vram, uint32_t& used_bytes) {
    return load_mods(mod_context(), entry, game_mode, rdram, code_base_vram, used_bytes);
}

// Searches all opened mods, not just the loaded ones, so a mod that is switched off still has a
// name. An unknown id gives no value.
std::optional<std::string> find_mod_display_name(const std::string& mod_id) {
    const ModContext& context = mod_context();
    auto it = context.opened_mods_by_id.find(mod_id);
    if (it == context.opened_mods_by_id.end() || it->second >= context.opened_mods.size()) return std::nullopt;
    return context.opened_mods[it->second].manifest.display_name;
}

// Takes the number as `load_mods` stores it in `ModLoadErrorDetails` and turns it back into the
// enum.
std::string mod_load_error_text(uint32_t error) { return mod_load_error_text(static_cast<ModLoadError>(error)); }

} // namespace zarn::mods
