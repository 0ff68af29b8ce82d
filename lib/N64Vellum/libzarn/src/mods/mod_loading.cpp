/*
 * Brings the code of mods into the emulated memory in two steps that must run in order.
 * load_mod_symbols checks a mod's symbol and binary files, copies its sections into rdram and
 * claims event numbers and hook slots in the shared ModContext; load_mod_code then builds or opens
 * the native code and registers its functions at the placed addresses. load_code_mods runs the
 * first step for the whole list before the second, because code is built around hook slots that
 * another mod in the list may have claimed. When a code step fails, the shared counters are put
 * back and the remaining mods are loaded again.
 */
#include "zarn/mods/mod_loading.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "n64zarn/context.hpp"
#include "zarn/mods/hooks.hpp"
#include "zarn/mods/mod_code.hpp"
#include "zarn/mods/mod_faults.hpp"
#include "zarn/mods/mod_file_handle.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"

namespace zarn::mods {
namespace {

// Reads the word in host byte order; memcpy avoids an unaligned or aliased access. There is no
// range check here, so callers pass only addresses that place_sections and
// contents_inside_sections have accepted.
uint32_t read_word(const uint8_t* rdram, uint32_t vram) {
    uint32_t v;
    std::memcpy(&v, rdram + (vram - kRdramBase), 4);
    return v;
}

void write_word(uint8_t* rdram, uint32_t vram, uint32_t v) { std::memcpy(rdram + (vram - kRdramBase), &v, 4); }

// Where each section goes: its own vram when fixed, else the running address. False when a
// section's bytes lie outside the binary file or its placement leaves the mod area.
bool place_sections(const N64Zarn::ModSymbolContext& ctx, size_t binary_size, uint32_t load_address,
                    std::vector<uint32_t>& addresses, uint32_t& end) {
    // Fixed sections keep their own vram and take no space from the running address. For the
    // others the sums are 64-bit, so a huge size or bss_size fails the limit check instead of
    // wrapping round to a small address.
    addresses.assign(ctx.sections.size(), 0);
    uint64_t a = load_address;
    for (size_t i = 0; i < ctx.sections.size(); ++i) {
        const N64Zarn::Section& s = ctx.sections[i];
        if (s.fixed_address) {
            addresses[i] = s.vram;
            continue;
        }
        if (uint64_t(s.rom_addr) + s.size > binary_size) return false;
        const uint64_t section_end = a + s.size + s.bss_size;
        if (a < kRdramBase || section_end > kModPlacementLimit) return false;
        addresses[i] = uint32_t(a);
        // The next section starts on a 16-byte boundary after a gap of 1024 bytes. A section at
        // offset 0 with size 0x104 and bss_size 0x10 ends at 0x114, which rounds up to 0x120, so
        // the next one starts at 0x520.
        a = ((section_end + 15) & ~uint64_t(15)) + 1024;
    }
    // The gap after the last section may run past the limit; the heap then starts there empty.
    end = uint32_t(std::min<uint64_t>(a, kModPlacementLimit));
    return true;
}

// Every function and every data word the loader patches must lie inside a placed section, so a
// hostile symbol file cannot make the loader write or register outside the mod's own memory.
bool contents_inside_sections(const N64Zarn::ModSymbolContext& ctx) {
    for (const N64Zarn::FunctionRecord& f : ctx.functions) {
        if (f.section_index >= ctx.sections.size()) return false;
        const N64Zarn::Section& s = ctx.sections[f.section_index];
        // The first test keeps the subtraction from wrapping. With a section size of 0x40, a
        // function at offset 0x38 with two words ends exactly at 0x40 and passes; three words
        // would fail.
        if (f.vram < s.vram || uint64_t(f.vram - s.vram) + f.words.size() * 4 > s.size) return false;
    }
    // Hooks and replacements name mod functions the file does not check.
    for (const auto* list : {&ctx.hooks, &ctx.replacements})
        for (const N64Zarn::HookRecord& h : *list)
            if (h.func_index >= ctx.functions.size()) return false;
    for (const N64Zarn::Section& s : ctx.sections) {
        for (const N64Zarn::RelocRecord& r : s.relocs) {
            // This condition must stay the same as the one in the patch loop of load_mod_symbols,
            // since an entry skipped here but patched there would be written without a check.
            if (r.type != 2 || r.reference_symbol) continue;
            // A fixed section is not copied into the mod area, so a word patched in it would
            // belong to memory the mod was not given.
            if (s.fixed_address || r.target_section >= ctx.sections.size()) return false;
            if (r.address < s.vram || (r.address & 3) != 0 || uint64_t(r.address - s.vram) + 4 > s.size) return false;
        }
    }
    return true;
}

// Moves a function from its linked address to its placed one by keeping its offset in the section:
// vram 0x80001040 in a section linked at 0x80001000 and placed at 0x80810000 gives 0x80810040. The
// mod must have its symbol context, and the section index must be in range for both the sections
// and the load addresses.
uint32_t placed_vram(const ModHandle& mod, const N64Zarn::FunctionRecord& f) {
    const N64Zarn::Section& s = mod.symbol_context->sections[f.section_index];
    return f.vram - s.vram + mod.section_load_addresses[f.section_index];
}

bool path_is_offline_mod(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    static constexpr std::string_view suffix = ".offline.zmod";
    // The length test comes first because a shorter name would make the start position wrap, and
    // compare throws when the position is past the end. The match is case-sensitive.
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// Every check comes before the first write to rdram, the context or the mod, so an error return
// leaves all three as they were and used at 0. The results are built in locals and moved into the
// mod at the very end.
CodeModLoadError load_mod_symbols(ModContext& context, uint8_t* rdram,
                                  const N64Zarn::BaseSectionLookup& section_rom_map, ModHandle& mod,
                                  uint32_t load_address, bool code_image_present, uint32_t& used) {
    used = 0;
    bool syms_present = false, binary_present = false;
    std::vector<char> syms, binary;
    if (mod.manifest.file_handle) {
        syms = mod.manifest.file_handle->read_file("mod_syms.bin", syms_present);
        binary = mod.manifest.file_handle->read_file("mod_binary.bin", binary_present);
    }
    // The two files are only valid as a pair. A mod with neither passes both tests, and the
    // parser's result on the empty input decides.
    if (syms_present && !binary_present) return CodeModLoadError::HasSymsButNoBinary;
    if (binary_present && !syms_present) return CodeModLoadError::HasBinaryButNoSyms;

    auto ctx = std::make_unique<N64Zarn::ModSymbolContext>();
    const auto* syms_bytes = reinterpret_cast<const uint8_t*>(syms.data());
    const auto* binary_bytes = reinterpret_cast<const uint8_t*>(binary.data());
    if (N64Zarn::parse_mod_symbols(syms_bytes, syms.size(), binary_bytes, binary.size(), section_rom_map, *ctx) !=
        N64Zarn::SymbolFileResult::ok)
        return CodeModLoadError::FailedToParseSyms;
    if (!ctx->hooks.empty() && !code_image_present) return CodeModLoadError::HooksUnavailable;
    ctx->all_base_sections_relocatable = true;
    ctx->accept_symbol_offsets = true;

    std::unordered_map<std::string, size_t> exports;
    // emplace keeps the first entry, so when two exports share a name the earlier one in the list
    // is found. The event map below works the same way.
    for (size_t func : ctx->exported_funcs) exports.emplace(ctx->functions[func].name, func);
    std::unordered_map<std::string, size_t> events;
    for (size_t k = 0; k < ctx->events.size(); ++k) events.emplace(ctx->events[k].name, k);
    for (const auto& [name, index] : ctx->dependencies_by_name) {
        (void)index;
        // The names "*" and "." need no manifest entry; any other dependency used by the symbols
        // must be declared there.
        if (name != "*" && name != "." && !mod.manifest.dependencies_by_id.contains(name))
            return CodeModLoadError::MissingDependencyInManifest;
    }

    std::vector<uint32_t> addresses;
    uint32_t end = load_address;
    // place_sections has to run first, as it fills the addresses used below, but neither call
    // writes to rdram.
    if (!place_sections(*ctx, binary.size(), load_address, addresses, end) || !contents_inside_sections(*ctx))
        return CodeModLoadError::FailedToParseSyms;

    // Nothing can fail from here on.
    for (size_t i = 0; i < ctx->sections.size(); ++i) {
        const N64Zarn::Section& s = ctx->sections[i];
        if (s.fixed_address) continue;
        // Words in rdram are kept in host order, so each byte goes to its address with the low two
        // bits flipped. File bytes 12 34 56 78 for an aligned word land at offsets 3, 2, 1, 0, and
        // read_word on a little-endian host then gives 0x12345678.
        for (uint32_t b = 0; b < s.size; ++b)
            rdram[((addresses[i] + b) ^ 3) - kRdramBase] = binary_bytes[s.rom_addr + b];
        // The area can still hold bytes from an earlier round at the same address, so bss has to
        // be cleared explicitly.
        for (uint32_t b = 0; b < s.bss_size; ++b) rdram[((addresses[i] + s.size + b) ^ 3) - kRdramBase] = 0;
    }
    // Patching comes after the copy, which would otherwise overwrite the patched words with the
    // linked ones.
    for (size_t i = 0; i < ctx->sections.size(); ++i) {
        const N64Zarn::Section& s = ctx->sections[i];
        for (const N64Zarn::RelocRecord& r : s.relocs) {
            if (r.type != 2 || r.reference_symbol) continue;
            const uint32_t at = r.address - s.vram + addresses[i];
            // The word already holds a linked address, so adding how far the target section moved
            // is enough. For a target linked at 0x80001000 and placed at 0x80801000 the delta is
            // 0x800000, and 0x80001010 becomes 0x80801010. A move downwards works through unsigned
            // wrap, and a fixed target gives 0.
            const uint32_t delta = addresses[r.target_section] - ctx->sections[r.target_section].vram;
            write_word(rdram, at, read_word(rdram, at) + delta);
        }
    }
    // Includes the alignment and the gap after the last section, so the caller can place the next
    // mod directly at load_address + used.
    used = end - load_address;
    context.next_event_index += ctx->events.size();
    for (const N64Zarn::HookRecord& hook : ctx->hooks) {
        const HookSlotKey key{hook.section_vrom, hook.vram, (hook.flags & 1) != 0};
        // Slots are numbered densely in order of first use. A key that is already present keeps
        // its slot, so two mods hooking the same place share one, and the size passed here is then
        // simply not used.
        context.hook_slots.emplace(key, context.hook_slots.size());
    }
    ctx->binary.insert(ctx->binary.end(), binary_bytes, binary_bytes + binary.size());
    mod.symbol_context = std::move(ctx);
    mod.section_load_addresses = std::move(addresses);
    mod.exports_by_name = std::move(exports);
    mod.events_by_name = std::move(events);
    return CodeModLoadError::Good;
}

// Needs load_mod_symbols to have succeeded for this mod and to have run for every other mod of the
// round, since hook_slots must be complete. On failure the code handle is dropped and none of the
// mod's functions have been registered; detail names the file or version at fault where there is
// one.
CodeModLoadError load_mod_code(ModContext& context, ModHandle& mod, uint32_t base_event_index, std::string& detail) {
    if (!mod.symbol_context) return CodeModLoadError::InternalError;
    const N64Zarn::ModSymbolContext& ctx = *mod.symbol_context;
    std::unordered_map<size_t, size_t> entry_hooks, return_hooks;
    std::vector<size_t> replaced_slots;
    for (const N64Zarn::ReplacementRecord& r : ctx.replacements) {
        // A replaced function may also be hooked, at entry, at return or both. The replacing
        // function then has to run those hooks itself, so its index is paired with the slot and
        // handed to the code generator.
        for (bool at_return : {false, true}) {
            auto it = context.hook_slots.find(HookSlotKey{r.section_vrom, r.vram, at_return});
            if (it == context.hook_slots.end()) continue;
            (at_return ? return_hooks : entry_hooks).emplace(r.func_index, it->second);
            // Only collected here; the slots are marked in the context at the end, once the mod
            // can no longer fail.
            replaced_slots.push_back(it->second);
        }
    }
    const ModCodeParams params = runtime_code_info(base_event_index);

    auto fail = [&](CodeModLoadError error) {
        mod.code_handle.reset();
        return error;
    };
    const std::filesystem::path& path = mod.manifest.mod_root_path;
    if (path_is_offline_mod(path)) {
        // The prebuilt library is not given the hook maps, so an offline mod that replaces a
        // hooked function is refused rather than loaded with those hooks missing.
        if (!entry_hooks.empty() || !return_hooks.empty()) return CodeModLoadError::OfflineModHooked;
        std::filesystem::path library_path = path;
        // Only the last extension is replaced: "a.offline.zmod" looks for "a.offline" with the
        // native library extension, in the same folder.
        library_path.replace_extension(kNativeLibraryExtension);
        mod.code_handle = std::make_unique<DynamicLibraryCodeHandle>(library_path, ctx, params);
        if (!mod.code_handle->good()) {
            detail = library_path.string();
            return fail(CodeModLoadError::FailedToLoadOfflineLibrary);
        }
        std::string version_text;
        if (CodeModLoadError result = validate_mod_api_version(mod.code_handle->get_api_version(), version_text);
            result != CodeModLoadError::Good) {
            const std::string file = library_path.filename().string();
            detail = version_text.empty() ? file : file + ":" + version_text;
            return fail(result);
        }
    } else {
        mod.code_handle = std::make_unique<LiveZarnilerCodeHandle>(ctx, params, entry_hooks, return_hooks,
                                                                   std::vector<uint16_t>{}, false);
        if (!mod.code_handle->good()) {
            detail.clear();
            return fail(CodeModLoadError::FailedToTranslateCode);
        }
    }
    for (const NativeLibraryManifest& library : mod.manifest.native_libraries) {
        if (CodeModLoadError result = load_native_library(mod, library, detail); result != CodeModLoadError::Good) {
            // Libraries loaded before the failing one are dropped as well, so the mod does not
            // stay half loaded.
            mod.native_library_exports.clear();
            mod.native_libraries.clear();
            return fail(result);
        }
    }
    // placed_vram indexes by this value. Testing all functions before the first registration means
    // the loop below cannot stop halfway.
    for (const N64Zarn::FunctionRecord& f : ctx.functions)
        if (f.section_index >= ctx.sections.size()) return fail(CodeModLoadError::FailedToParseSyms);
    // Its code and its libraries' are named in the reports of their faults.
    const std::string& name = mod.manifest.display_name.empty() ? mod.manifest.mod_id : mod.manifest.display_name;
    mod.code_handle->name_code(name);
    for (const auto& library : mod.native_libraries)
        if (const void* version = library->get_export("zarn_api_version"))
            add_library_code(mod.code_handle.get(), version, name);
    for (size_t i = 0; i < ctx.functions.size(); ++i)
        register_function_at(placed_vram(mod, ctx.functions[i]),
                             std::get<TranslatedFunc>(mod.code_handle->get_function_handle(i)));
    for (size_t slot : replaced_slots)
        if (slot < context.replaced_hook_slots.size()) context.replaced_hook_slots[slot] = true;
    return CodeModLoadError::Good;
}

// Undoes both load steps for one mod and does nothing harmful on a mod that was never loaded. The
// functions are unregistered first, because placed_vram needs the symbol context and load
// addresses that are cleared below. Event numbers and hook slots are not given back here;
// load_code_mods restores those for the whole round.
void discard_mod_code(ModHandle& mod) {
    if (mod.symbol_context && mod.code_handle)
        for (const N64Zarn::FunctionRecord& f : mod.symbol_context->functions)
            if (f.section_index < mod.section_load_addresses.size()) register_function_at(placed_vram(mod, f), nullptr);
    mod.code_handle.reset();
    mod.native_library_exports.clear();
    mod.native_libraries.clear();
    mod.symbol_context.reset();
    mod.section_load_addresses.clear();
    mod.exports_by_name.clear();
    mod.events_by_name.clear();
}

// On return code_mods holds just the mods that loaded, in their original order, and used is the
// total space they take from load_address. Each dropped mod has one entry in the returned list.
std::vector<ModLoadErrorDetails> load_code_mods(ModContext& context, uint8_t* rdram,
                                                const N64Zarn::BaseSectionLookup& section_rom_map,
                                                std::vector<size_t>& code_mods, uint32_t load_address,
                                                bool code_image_present, uint32_t& used) {
    std::vector<ModLoadErrorDetails> failures;
    // These copies are what a restarted round goes back to, so entries that existed before the
    // call survive.
    const auto initial_slots = context.hook_slots;
    const auto initial_replaced = context.replaced_hook_slots;
    const uint64_t initial_events = context.next_event_index;
    auto report = [&](size_t index, CodeModLoadError error, const std::string& detail) {
        std::string text = code_mod_load_error_text(error);
        if (!detail.empty()) text += ":" + detail;
        failures.push_back(
            {context.opened_mods[index].manifest.mod_id, uint32_t(ModLoadError::FailedToLoadCode), text});
    };
    // A mod that fails its code step has already taken event numbers and slots that later mods'
    // code was built around, so the round starts again without it.
    for (;;) {
        used = 0;
        uint32_t address = load_address;
        std::vector<uint32_t> base_events(code_mods.size(), 0);
        std::vector<size_t> placed;
        for (size_t index : code_mods) {
            ModHandle& mod = context.opened_mods[index];
            discard_mod_code(mod);
            const uint32_t first_event = uint32_t(context.next_event_index);
            uint32_t mod_used = 0;
            CodeModLoadError error =
                load_mod_symbols(context, rdram, section_rom_map, mod, address, code_image_present, mod_used);
            // A failed symbol step has changed no shared state, so the next mod simply uses the
            // same address and no restart is needed.
            if (error != CodeModLoadError::Good) {
                report(index, error, "");
                continue;
            }
            // Stored by position among the placed mods, not by position in code_mods, so that
            // index k fits both lists once code_mods is replaced by placed.
            base_events[placed.size()] = first_event;
            placed.push_back(index);
            address += mod_used;
            used += mod_used;
        }
        code_mods = placed;
        // Sized only now, when every mod of the round has added its slots; load_mod_code sets the
        // flags.
        context.replaced_hook_slots.assign(context.hook_slots.size(), false);
        std::vector<size_t> failed;
        for (size_t k = 0; k < code_mods.size(); ++k) {
            std::string detail;
            CodeModLoadError error = load_mod_code(context, context.opened_mods[code_mods[k]], base_events[k], detail);
            if (error != CodeModLoadError::Good) {
                report(code_mods[k], error, detail);
                // The round goes on after a failure, so all mods with a failing code step are
                // reported and removed together.
                failed.push_back(code_mods[k]);
            }
        }
        if (failed.empty()) break;
        // Mods that succeeded are discarded too: their functions are registered at addresses that
        // may change in the next round.
        for (size_t index : code_mods) discard_mod_code(context.opened_mods[index]);
        std::erase_if(code_mods, [&](size_t index) { return std::ranges::find(failed, index) != failed.end(); });
        context.hook_slots = initial_slots;
        context.replaced_hook_slots = initial_replaced;
        context.next_event_index = initial_events;
    }
    // The tables are sized once, after the last round, when the counts are final.
    resize_event_callbacks(context.next_event_index);
    resize_hook_slots(context.hook_slots.size());
    return failures;
}

} // namespace zarn::mods
