/*
 * Builds hooks into functions of the base program by translating those functions again and
 * redirecting the existing host functions to the new code. build_hook_context checks the hooks and
 * gathers the functions, relocations and slots they need, create_hook_code_handle produces the
 * code and patches the host entries, and regenerate_hooked_functions runs both and stores the
 * result in the mod context. One function index links the gathered functions, their host entries,
 * their hooks and the new code, so these have to stay in the same order.
 */
#include <cstdio>
#include <cstring>

#include "platform/code_patch.hpp"

#include "n64zarn/context.hpp"
#include "zarn/mods/mod_code.hpp"
#include "zarn/mods/mod_loading.hpp"

namespace zarn::mods {
namespace {

// The text reads like "<error>:section: 0x1000 func: 0x80001040". With two full 32-bit values the
// location takes 36 characters and a terminator, which fits the buffer.
ModLoadErrorDetails hook_failure(CodeModLoadError error, uint32_t section_rom, uint32_t vram) {
    char location[64];
    std::snprintf(location, sizeof location, "section: 0x%x func: 0x%08x", unsigned(section_rom), unsigned(vram));
    return {"", uint32_t(ModLoadError::FailedToLoadCode), code_mod_load_error_text(error) + ":" + location};
}

} // namespace

// Walks the hooks once and starts a new section or function whenever the address differs from the
// previous hook's. Hooks of one section, and of one function within it, therefore have to be
// adjacent, with functions in rising address order. The first bad hook ends the walk and is the
// one failure returned.
std::vector<ModLoadErrorDetails> build_hook_context(const std::vector<BaseHookEntry>& hooks,
                                                    const N64Zarn::BaseSectionLookup& section_map,
                                                    const PatchedFunctionLocations& patch_locations,
                                                    HookRegenContext& out) {
    out = HookRegenContext{};
    bool have_section = false, have_function = false, set_aside = false;
    uint32_t section_rom = 0, section_vram = 0, function_vram = 0;
    uint16_t position = 0;
    const RelocEntry* relocs = nullptr;
    size_t reloc_count = 0, cursor = 0;
    size_t set_aside_count = 0;
    for (const BaseHookEntry& hook : hooks) {
        if (!have_section || hook.section_rom != section_rom) {
            auto it = section_map.find(hook.section_rom);
            if (it == section_map.end())
                return {hook_failure(CodeModLoadError::InvalidHook, hook.section_rom, hook.vram)};
            position = it->second;
            section_rom = hook.section_rom;
            section_vram = get_section_vram(position);
            std::tie(relocs, reloc_count) = get_section_relocs(position);
            // The relocations belong to the new section, so the scan starts over at its first one.
            cursor = 0;
            // The two sizes mark where this section's functions and relocations begin in the
            // shared lists: if earlier sections added 3 functions, 3 is stored and the next one
            // added has index 3.
            out.sections.push_back({section_rom, section_vram, get_section_table_index(position), out.functions.size(),
                                    out.relocations.size(), reloc_count > 0});
            have_section = true;
            // Another section may hold a function at the same address, so an equal vram must not
            // count as the same function across sections.
            have_function = false;
        }
        if (!have_function || hook.vram != function_vram) {
            FuncEntry entry{};
            // A hook has to name the first byte of a function. In a section at 0x80001000, a hook
            // at 0x80001040 asks for offset 0x40, and an entry that starts elsewhere is refused.
            if (!get_section_function_entry(position, hook.vram - section_vram, &entry) ||
                entry.offset != hook.vram - section_vram)
                return {hook_failure(CodeModLoadError::InvalidHook, hook.section_rom, hook.vram)};
            if (entry.size == 0) return {hook_failure(CodeModLoadError::CannotBeHooked, hook.section_rom, hook.vram)};
            have_function = true;
            function_vram = hook.vram;
            set_aside = patch_locations.contains(entry.func);
            if (set_aside) {
                ++set_aside_count;
                continue;
            }
            // The position of this entry is the key its hooks are filed under. host_entries grows
            // in step, so one index names the same function in both lists.
            out.functions.push_back({entry.offset, entry.size});
            out.host_entries.push_back(entry.func);
            while (cursor < reloc_count && relocs[cursor].offset < entry.offset) ++cursor;
            // Takes the relocations from the function's start up to, but not including, its end.
            // The sum is done in 64 bits so that it cannot wrap. The cursor moves only forward and
            // relies on relocations sorted by offset.
            while (cursor < reloc_count && relocs[cursor].offset < uint64_t(entry.offset) + entry.size) {
                const RelocEntry& r = relocs[cursor++];
                out.relocations.push_back({r.offset, r.target_section, r.target_offset, r.type});
            }
        } else if (set_aside) {
            // A further hook on a function set aside: it has no entry in out.functions, so filing
            // the hook would attach it to the function before.
            ++set_aside_count;
            continue;
        }
        (hook.at_return ? out.return_hooks : out.entry_hooks).emplace(out.functions.size() - 1, hook.slot);
    }
    // The program carries no patch functions of its own, so nothing can be set aside; a hook on
    // one would need the patch pass, which has no code to translate here.
    if (set_aside_count > 0) return {{"", uint32_t(ModLoadError::FailedToLoadCode), "Code mod loading internal error"}};
    return {};
}

// Returns the handle that owns the new code, with the host functions already redirected into it,
// or null with no redirect left in place.
std::unique_ptr<ModCodeHandle> create_hook_code_handle(const HookRegenContext& context, std::span<const uint8_t> code) {
    N64Zarn::ModSymbolContext symbols = build_patch_symbol_context(context, code.data(), code.size());
    symbols.all_base_sections_relocatable = true;
    symbols.always_call_by_lookup = true;
    std::vector<uint16_t> section_indices;
    for (const HookRegenSection& s : context.sections) section_indices.push_back(s.section_index);
    auto handle = std::make_unique<LiveZarnilerCodeHandle>(symbols, runtime_code_info(0), context.entry_hooks,
                                                           context.return_hooks, std::move(section_indices), true);
    if (!handle->good()) return nullptr;
    std::string error;
    if (handle->populate_reference_symbols(symbols, error) != CodeModLoadError::Good) return nullptr;
    // A refused write undoes the earlier ones: nothing may jump into code that is then freed.
    std::vector<std::array<uint8_t, 12>> saved(context.host_entries.size());
    // The index serves both sides: host entry i is sent to function i of the handle. Its first 12
    // bytes are copied before the redirect overwrites them.
    for (size_t i = 0; i < context.host_entries.size(); ++i) {
        void* entry = reinterpret_cast<void*>(context.host_entries[i]);
        std::memcpy(saved[i].data(), entry, saved[i].size());
        const TranslatedFunc target = std::get<TranslatedFunc>(handle->get_function_handle(i));
        if (!redirect_host_function(context.host_entries[i], reinterpret_cast<const void*>(target))) {
            // Entry i is the refused one, so the undo starts at i - 1: a refusal at 2 restores 1
            // and then 0, and one at 0 restores nothing. Changing i is harmless because the
            // function returns right after.
            while (i-- > 0)
                platform::write_code_bytes(reinterpret_cast<void*>(context.host_entries[i]), saved[i].data(), 12);
            return nullptr;
        }
    }
    return handle;
}

std::vector<ModLoadErrorDetails> regenerate_hooked_functions(ModContext& context,
                                                             const std::vector<BaseHookEntry>& hooks,
                                                             const N64Zarn::BaseSectionLookup& section_map,
                                                             const PatchedFunctionLocations& patch_locations,
                                                             std::span<const uint8_t> code_image) {
    HookRegenContext regen;
    if (auto failures = build_hook_context(hooks, section_map, patch_locations, regen); !failures.empty())
        return failures;
    if (regen.functions.empty()) return {};
    // Has to be filled before create_hook_code_handle runs, as afterwards the entries hold the
    // redirect and no longer their first bytes.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> saved;
    for (TranslatedFunc entry : regen.host_entries) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(entry);
        saved.emplace_back(reinterpret_cast<uint64_t>(entry), std::vector<uint8_t>(bytes, bytes + 16));
    }
    std::unique_ptr<ModCodeHandle> handle = create_hook_code_handle(regen, code_image);
    if (!handle) return {{"", uint32_t(ModLoadError::FailedToLoadCode), "Code mod loading internal error"}};
    // The context changes only once everything has succeeded. It has to keep the handle for as
    // long as the host functions are redirected, because they jump into code the handle owns.
    context.redirected_functions = std::move(saved);
    context.base_hook_code = std::move(handle);
    return {};
}

} // namespace zarn::mods
