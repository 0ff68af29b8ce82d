/*
 * Ties the loaded code of one mod to everything outside it: functions and events of the program,
 * of other mods and of the mod itself, hook slots, and the game functions it replaces. `link_mod`
 * fills these in on the mod's code handle and in the shared `ModContext`, which also owns the
 * stubs and the saved bytes of overwritten functions. It needs the code of all mods to be loaded
 * first, because imports are looked up in the other mods' exports. A replaced game function has
 * its first bytes overwritten with a jump, and `unload_mods` later puts the saved bytes back.
 * Imports from an optional dependency that is not loaded go to a handler that ends the program
 * when called.
 */
#include <cstdio>
#include <cstring>

#include "n64os/error.hpp"
#include "n64zarn/context.hpp"
#include "n64zarn/live_generator.hpp"
#include "platform/code_patch.hpp"
#include "zarn/mod_runtime.hpp"
#include "zarn/mods/hooks.hpp"
#include "zarn/mods/mod_code.hpp"
#include "zarn/mods/mod_loading.hpp"
#include "zarn/mods/mods.hpp"

namespace zarn::mods {
namespace {

// The address is padded to eight digits: 0x1000 and 0x80000400 give "section: 0x1000 func:
// 0x80000400".
std::string function_location_text(uint32_t section_rom, uint32_t vram) {
    char text[64];
    std::snprintf(text, sizeof text, "section: 0x%x func: 0x%08x", unsigned(section_rom), unsigned(vram));
    return text;
}

// The handle holds only the raw entry address of the stub, so the context must keep the stub alive
// for as long as mod code can call it; `unload_mods` drops it.
std::optional<FunctionHandle> stub_for(ModContext& context, void (*target)(uint8_t*, RegisterContext*, size_t),
                                       size_t value) {
    auto stub = std::make_shared<N64Zarn::BoundCallStub>(target, value);
    context.bound_call_stubs.push_back(stub);
    return FunctionHandle{stub->entry};
}

// A stub passes one value: the binding of an indexed export to the importing mod's index.
struct IndexedBinding {
    IndexedModExportFunc func;
    size_t mod_index;
};

// `value` is the address of an `IndexedBinding`, which stays valid because `bound_call_bindings`
// in the context shares ownership of it.
void call_indexed(uint8_t* rdram, RegisterContext* ctx, size_t value) {
    const auto* binding = reinterpret_cast<const IndexedBinding*>(value);
    binding->func(rdram, ctx, binding->mod_index);
}

} // namespace

std::array<uint8_t, 12> absolute_jump(const void* target) {
    std::array<uint8_t, 12> code{0x48, 0xB8};
    const auto address = reinterpret_cast<uint64_t>(target);
    // The address is stored lowest byte first in bytes 2 to 9: for 0x1122, `code[2]` is 0x22,
    // `code[3]` is 0x11 and the rest are zero.
    for (int i = 0; i < 8; ++i) code[2 + i] = uint8_t(address >> (8 * i));
    code[10] = 0xFF;
    code[11] = 0xE0;
    return code;
}

// Overwrites the first 12 bytes at `entry`, so whoever wants to undo this must save them
// beforehand, as `link_mod` does.
bool redirect_host_function(TranslatedFunc entry, const void* target) {
    const auto code = absolute_jump(target);
    return platform::write_code_bytes(reinterpret_cast<void*>(entry), code.data(), code.size());
}

// Stops at the first problem, with `detail` naming the item where there is one to name. What was
// registered or redirected up to then stays in place, so after a failure the caller has to run
// `unload_mods`.
CodeModLoadError link_mod(ModContext& context, ModHandle& mod, size_t mod_index,
                          const PatchedFunctionLocations& patch_locations, std::string& detail) {
    if (!mod.symbol_context || !mod.code_handle) return CodeModLoadError::InternalError;
    const N64Zarn::ModSymbolContext& ctx = *mod.symbol_context;
    ModCodeHandle& code = *mod.code_handle;
    if (CodeModLoadError result = code.populate_reference_symbols(ctx, detail); result != CodeModLoadError::Good)
        return result;

    // Finds only mods taking part in the current load; a mod that is opened but switched off gives
    // null.
    auto loaded = [&](const std::string& id) -> OpenedMod* {
        auto it = context.loaded_mods_by_id.find(id);
        return it == context.loaded_mods_by_id.end() || it->second >= context.opened_mods.size()
                   ? nullptr
                   : &context.opened_mods[it->second];
    };
    auto dependency_name = [&](size_t index) {
        return index < ctx.dependencies.size() ? ctx.dependencies[index] : std::string();
    };

    for (size_t t = 0; t < ctx.imports.size(); ++t) {
        const std::string d = dependency_name(ctx.imports[t].dependency_index);
        const std::string& n = ctx.imports[t].name;
        std::optional<FunctionHandle> func;
        // "*" stands for the exports the program itself registered, "." for the mod's own, and any
        // other name is a mod id. A plain export wins over an indexed one of the same name.
        if (d == "*") {
            if (ModExportFunc plain = find_mod_export(n)) {
                func = FunctionHandle{plain};
            } else if (IndexedModExportFunc indexed = find_mod_export_with_index(n)) {
                // A stub can carry a single value, so the function and the mod index are packed in
                // a shared binding and its address is passed.
                auto binding = std::make_shared<IndexedBinding>(IndexedBinding{indexed, mod_index});
                context.bound_call_bindings.push_back(binding);
                func = stub_for(context, call_indexed, reinterpret_cast<size_t>(binding.get()));
            }
        } else if (d == ".") {
            func = get_export_function(mod, n);
        } else if (OpenedMod* other = loaded(d)) {
            func = get_export_function(*other, n);
        } else if (mod.manifest.dependencies_by_id.contains(d)) {
            // `load_mods` has already rejected missing required dependencies, so one that is
            // declared but not loaded is optional here. Linking succeeds and only an actual call
            // fails. Both indices share one value: import 3 of mod 2 becomes 0x300000002, which
            // `unmet_dependency_handler` splits again.
            func = stub_for(context, unmet_dependency_handler, (size_t(t) << 32) + mod_index);
        } else {
            detail = "Failed to find import dependency while loading code: " + d;
            return CodeModLoadError::InternalError;
        }
        if (!func) {
            detail = d + ":" + n;
            return CodeModLoadError::InvalidImport;
        }
        code.set_imported_function(t, *func);
    }

    for (const N64Zarn::CallbackRecord& callback : ctx.callbacks) {
        if (callback.dependency_event_index >= ctx.dependency_events.size()) {
            detail = "Failed to find callback event while loading code";
            return CodeModLoadError::InternalError;
        }
        const N64Zarn::DepEventRecord& event = ctx.dependency_events[callback.dependency_event_index];
        const std::string d = dependency_name(event.dependency_index);
        std::optional<uint64_t> index;
        if (d == "*") {
            // A negative result means there is no such event; `index` then stays empty and is
            // reported below.
            if (int32_t base = find_base_event_index(event.name); base >= 0) index = uint64_t(base);
        } else if (d == ".") {
            index = get_global_event_index(mod, event.name);
        } else if (OpenedMod* other = loaded(d)) {
            index = get_global_event_index(*other, event.name);
        } else {
            auto declared = mod.manifest.dependencies_by_id.find(d);
            // A callback on an optional dependency that is not loaded is dropped, since that mod
            // is not there to raise the event. Imports need a stub instead because the mod's own
            // code may still call them.
            if (declared != mod.manifest.dependencies_by_id.end() &&
                mod.manifest.dependencies[declared->second].optional)
                continue;
            detail = "Failed to find callback dependency while loading code: " + d;
            return CodeModLoadError::InternalError;
        }
        if (!index || *index >= event_count()) {
            detail = d + ":" + event.name;
            return CodeModLoadError::InvalidCallbackEvent;
        }
        register_event_callback(*index, mod_index, code.get_function_handle(callback.function_index));
    }

    for (const N64Zarn::HookRecord& hook : ctx.hooks) {
        // Slots are only looked up here, so they must have been set up before linking. Bit 0 of
        // the flags tells a hook at the return from one at the entry, and these are separate
        // slots. Several mods can add hooks to the same slot, whereas a replacement is exclusive.
        auto it = context.hook_slots.find(HookSlotKey{hook.section_vrom, hook.vram, (hook.flags & 1) != 0});
        if (it == context.hook_slots.end() || it->second >= hook_slot_count()) {
            detail = "Failed to register hook";
            return CodeModLoadError::InternalError;
        }
        add_hook(it->second, mod_index, code.get_function_handle(hook.func_index));
    }

    for (size_t j = 0; j < mod.section_load_addresses.size(); ++j)
        code.set_local_section_address(j, mod.section_load_addresses[j]);

    for (const N64Zarn::ReplacementRecord& r : ctx.replacements) {
        TranslatedFunc entry = get_function_by_rom(r.section_vrom, r.vram);
        if (entry == nullptr) {
            detail = function_location_text(r.section_vrom, r.vram);
            return CodeModLoadError::InvalidFunctionReplacement;
        }
        // A function that the program's own patches already replace may be taken over only when
        // bit 0 of the record's flags is set.
        if ((r.flags & 1) == 0 && patch_locations.contains(entry)) {
            detail = function_location_text(r.section_vrom, r.vram);
            return CodeModLoadError::ConflictsWithBasePatch;
        }
        const auto key = reinterpret_cast<uint64_t>(entry);
        // Each function can be replaced once per load. `detail` becomes the id of the mod that got
        // there first, which is this mod itself if it lists the function twice.
        if (auto it = context.patched_functions.find(key); it != context.patched_functions.end()) {
            detail = it->second.second;
            return CodeModLoadError::ModConflict;
        }
        // Must come before the redirect, which destroys these bytes; 16 saved bytes cover the 12
        // that the jump takes.
        std::vector<uint8_t> saved(16);
        std::memcpy(saved.data(), reinterpret_cast<const void*>(entry), saved.size());
        // The handle must hold a native function here; `std::get` throws if it holds anything
        // else.
        const TranslatedFunc target = std::get<TranslatedFunc>(code.get_function_handle(r.func_index));
        if (!redirect_host_function(entry, reinterpret_cast<const void*>(target))) {
            detail = function_location_text(r.section_vrom, r.vram);
            return CodeModLoadError::InternalError;
        }
        // Recorded only once the jump is written. `unload_mods` restores from this entry, and the
        // conflict check above reads the mod id from it.
        context.patched_functions.emplace(key, std::make_pair(std::move(saved), mod.manifest.mod_id));
    }
    return CodeModLoadError::Good;
}

// Runs in place of the missing function and does not return to the mod. `bound` has the mod index
// in its low 32 bits and the import index above them.
void unmet_dependency_handler(uint8_t*, RegisterContext*, size_t bound) {
    const size_t mod_index = bound & 0xFFFFFFFFu;
    const size_t import_index = bound >> 32;
    std::string display_name;
    std::pair<std::string, std::string> names;
    {
        // The lock covers only the copying of the names, so it is not held while the error message
        // is on screen.
        std::lock_guard lock(mod_context_mutex());
        display_name = mod_context().get_mod_display_name(mod_index);
    }
    {
        std::lock_guard lock(mod_context_mutex());
        names = mod_context().get_mod_import_names(mod_index, import_index);
    }
    n64os::show_error_message("Fatal error in mod \"" + display_name + "\": Called function \"" + names.second +
                              "\" in unmet optional dependency \"" + names.first + "\".\n");
    ZARN_FATAL_EXIT("unmet_dependency_handler", 1);
}

} // namespace zarn::mods
