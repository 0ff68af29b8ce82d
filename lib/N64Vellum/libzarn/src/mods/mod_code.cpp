/*
 * Makes a mod's code callable, either from a compiled library or by generating machine code in
 * memory from the mod's symbols. runtime_code_info gathers the callbacks and tables that both
 * handles pass to that code. The constructors report failure through is_good, which has to be
 * checked before the handle is used. Afterwards imports, reference symbols and section addresses
 * are filled in through the handle, and functions are fetched by their index in the symbol
 * context. Native libraries that a mod brings along are loaded separately, and get_export_function
 * looks through both kinds of export.
 */
#include "zarn/mods/mod_code.hpp"

#include <cstdio>
#include <sstream>

#include "n64os/threads.hpp"
#include "n64zarn/context.hpp"
#include "n64zarn/cxx_generator.hpp"
#include "n64zarn/live_generator.hpp"
#include "n64zarn/translator.hpp"
#include "zarn/mods/mod_context.hpp"
#include "zarn/mods/mod_faults.hpp"
#include "zarn/registry.hpp"

namespace zarn::mods {
namespace {

// get_function is inline for translated code; generated code needs an address to call. Its
// caller is the mod's code, which the report of a missing function names.
__attribute__((noinline)) TranslatedFunc lookup_function(uint32_t vram) {
    if (TranslatedFunc func = zarn::find_function(vram)) [[likely]]
        return func;
    // This call must not return, as no value follows it. Return address 0 is a point in the mod's
    // code only because noinline gives lookup_function a frame of its own.
    report_missing_function(vram, __builtin_return_address(0));
}

} // namespace

// base_event_index is where this mod's events begin in the global numbering;
// get_global_event_index adds it to the mod's own event number. The other fields do not depend on
// the mod.
ModCodeRuntimeInfo runtime_code_info(uint32_t base_event_index) {
    ModCodeRuntimeInfo info;
    info.base_event_index = base_event_index;
    info.trigger_event = zarn_trigger_event;
    info.get_function = lookup_function;
    info.cop0_status_write = cop0_status_write;
    info.cop0_status_read = cop0_status_read;
    info.switch_error = switch_error;
    info.do_break = do_break;
    // Generated code only reads this table; the registry keeps it as signed words of the same bits.
    info.reference_section_addresses =
        reinterpret_cast<uint32_t*>(const_cast<int32_t*>(zarn::section_addresses().data()));
    return info;
}

// Shared by both handles for a function that the registry does not know. Section 0x12 and offset
// 0x40 give "section: 12 func offset: 0x40"; the longest text is 37 characters, so the buffer
// holds it with its terminator.
std::string reference_symbol_error_text(uint16_t section_index, uint32_t offset) {
    char text[64];
    std::snprintf(text, sizeof text, "section: %x func offset: 0x%x", unsigned(section_index), unsigned(offset));
    return text;
}

// A library that does not export the symbol leaves api_version at its initial value, and
// validate_mod_api_version decides later what that means.
DynamicLibrary::DynamicLibrary(const std::filesystem::path& path) : library(path) {
    if (const auto* version = static_cast<const int32_t*>(library.symbol("zarn_api_version"))) api_version = *version;
}

std::unique_ptr<DynamicLibrary> open_native_library(const std::filesystem::path& path) {
    return std::make_unique<DynamicLibrary>(path);
}

namespace {

// Only ever lowers found_all, so a run of look-ups can share one flag and be checked once at the
// end.
template <typename T>
void find_export(const DynamicLibrary& library, const char* name, T*& out, bool& found_all) {
    out = static_cast<T*>(library.get_export(name));
    if (out == nullptr) found_all = false;
}

} // namespace

DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const std::filesystem::path& library_path,
                                                   const N64Zarn::ModSymbolContext& context,
                                                   const ModCodeRuntimeInfo& info)
    : library(open_native_library(library_path)) {
    if (!library->loaded()) {
        is_good = false;
        return;
    }
    // Each function under the name the generator gave it, which is its own even where several
    // functions share a name.
    const std::vector<std::string> names = N64Zarn::CxxGenerator::export_names(context);
    functions.resize(context.functions.size());
    // functions[i] belongs to context.functions[i], and get_function_handle relies on the two
    // sharing an index. One missing function makes the handle unusable.
    for (size_t i = 0; i < functions.size(); ++i) {
        functions[i] = reinterpret_cast<TranslatedFunc>(library->get_export(names[i].c_str()));
        if (functions[i] == nullptr) {
            is_good = false;
            return;
        }
    }
    // These symbols are variables inside the library, so each look-up yields the address of a
    // slot. The function and address arrays are filled later by set_imported_function,
    // populate_reference_symbols and set_local_section_address.
    find_export(*library, "imported_funcs", imported_funcs, is_good);
    find_export(*library, "reference_symbol_funcs", reference_symbol_funcs, is_good);
    find_export(*library, "base_event_index", base_event_index, is_good);
    find_export(*library, "zarn_trigger_event", trigger_event, is_good);
    find_export(*library, "get_function", get_function, is_good);
    find_export(*library, "cop0_status_write", cop0_status_write, is_good);
    find_export(*library, "cop0_status_read", cop0_status_read, is_good);
    find_export(*library, "switch_error", switch_error, is_good);
    find_export(*library, "do_break", do_break, is_good);
    find_export(*library, "reference_section_addresses", reference_section_addresses, is_good);
    find_export(*library, "section_addresses", section_addresses, is_good);
    // Slots are written only once all of them were found; a missing one is a null pointer, and the
    // assignments below would write through it.
    if (!is_good) return;
    *base_event_index = info.base_event_index;
    *trigger_event = info.trigger_event;
    *get_function = info.get_function;
    *cop0_status_write = info.cop0_status_write;
    *cop0_status_read = info.cop0_status_read;
    *switch_error = info.switch_error;
    *do_break = info.do_break;
    *reference_section_addresses = info.reference_section_addresses;
}

ModCodeHandle::~ModCodeHandle() { remove_mod_code(this); }

// The first function serves as an address inside the library; a mod without functions has none to
// offer and is not registered.
void DynamicLibraryCodeHandle::name_code(const std::string& mod_name) {
    if (!functions.empty()) add_library_code(this, reinterpret_cast<const void*>(functions[0]), mod_name);
}

DynamicLibraryCodeHandle::~DynamicLibraryCodeHandle() = default;

void DynamicLibraryCodeHandle::set_imported_function(size_t import_index, FunctionHandle func) {
    imported_funcs[import_index] = std::get<TranslatedFunc>(func);
}

CodeModLoadError DynamicLibraryCodeHandle::populate_reference_symbols(const N64Zarn::ModSymbolContext& context,
                                                                      std::string& error) {
    // Slots are bound by position alone: next advances only for relocations that pass the filter,
    // so if the first and third of three pass, they get slots 0 and 1. The filter and the walk
    // order must match those the library's code was generated with. Imports are left out because
    // set_imported_function fills them.
    size_t next = 0;
    for (const N64Zarn::Section& section : context.sections) {
        for (const N64Zarn::RelocRecord& reloc : section.relocs) {
            if (reloc.type != 4 || !reloc.reference_symbol || reloc.target_section == N64Zarn::kSectionEvent ||
                reloc.target_section == N64Zarn::kSectionImport)
                continue;
            TranslatedFunc func = zarn::get_section_function(reloc.target_section, reloc.target_section_offset);
            if (func == nullptr) {
                error = reference_symbol_error_text(reloc.target_section, reloc.target_section_offset);
                return CodeModLoadError::InvalidReferenceSymbol;
            }
            reference_symbol_funcs[next++] = func;
        }
    }
    return CodeModLoadError::Good;
}

void DynamicLibraryCodeHandle::set_local_section_address(size_t section_index, uint32_t vram) {
    section_addresses[section_index] = vram;
}

FunctionHandle DynamicLibraryCodeHandle::get_function_handle(size_t function_index) {
    return FunctionHandle{functions.at(function_index)};
}

CodeModLoadError load_native_library(OpenedMod& mod, const NativeLibraryManifest& entry, std::string& error) {
    const std::string file_name = entry.name + kNativeLibraryExtension;
    // The library lies beside the mod, not inside it: for a mod at mods/a.zmod and an entry named
    // helper, the path is mods/helper plus the platform's extension.
    const std::filesystem::path path = mod.manifest.mod_root_path.parent_path() / file_name;
    mod.native_libraries.push_back(open_native_library(path));
    const DynamicLibrary& library = *mod.native_libraries.back();
    if (!library.loaded()) {
        error = file_name;
        return CodeModLoadError::FailedToLoadNativeLibrary;
    }
    std::string version_text;
    // version_text stays empty when no version was given; the message is then the file name alone,
    // otherwise the file name, a colon and the version.
    if (CodeModLoadError result = validate_mod_api_version(library.api_version, version_text);
        result != CodeModLoadError::Good) {
        error = version_text.empty() ? file_name : file_name + ":" + version_text;
        return result;
    }
    for (const std::string& name : entry.exports) {
        // The table is shared by all native libraries of the mod, so a name clashes even across
        // two of them.
        if (mod.native_library_exports.contains(name)) {
            error = name;
            return CodeModLoadError::DuplicateExport;
        }
        void* address = library.get_export(name.c_str());
        if (address == nullptr) {
            error = file_name + ":" + name;
            return CodeModLoadError::NativeExportNotFound;
        }
        mod.native_library_exports.emplace(name, address);
    }
    return CodeModLoadError::Good;
}

// Exports of the mod's translated code are tried first and hide a native export of the same name.
// Without a code handle only native ones can be found.
std::optional<FunctionHandle> get_export_function(OpenedMod& mod, const std::string& name) {
    if (auto it = mod.exports_by_name.find(name); it != mod.exports_by_name.end() && mod.code_handle)
        return mod.code_handle->get_function_handle(it->second);
    if (auto it = mod.native_library_exports.find(name); it != mod.native_library_exports.end())
        return FunctionHandle{reinterpret_cast<TranslatedFunc>(it->second)};
    return std::nullopt;
}

std::optional<uint64_t> get_global_event_index(OpenedMod& mod, const std::string& name) {
    auto it = mod.events_by_name.find(name);
    if (it == mod.events_by_name.end() || !mod.code_handle) return std::nullopt;
    // With a base of 10, the mod's event 3 is global event 13.
    return uint64_t(it->second) + mod.code_handle->get_base_event_index();
}

LiveZarnilerCodeHandle::LiveZarnilerCodeHandle(const N64Zarn::ModSymbolContext& context, const ModCodeRuntimeInfo& info,
                                               const std::unordered_map<size_t, size_t>& entry_hooks,
                                               const std::unordered_map<size_t, size_t>& return_hooks,
                                               std::vector<uint16_t> section_indices, bool base_game)
    : base_event_index(info.base_event_index), result(std::make_unique<N64Zarn::LiveGeneratorResult>()) {
    // Mod code gets a table of its own, zeroed until set_local_section_address fills it. It must
    // exist before the parameters are built, as they carry its address; base-game code uses the
    // reference table for its own sections too.
    if (!base_game) {
        section_count = context.sections.size();
        section_addresses = std::make_unique<uint32_t[]>(section_count);
    }
    N64Zarn::LiveGeneratorParams params;
    params.base_event_index = info.base_event_index;
    params.cop0_status_write = info.cop0_status_write;
    params.cop0_status_read = info.cop0_status_read;
    params.switch_error = info.switch_error;
    params.do_break = info.do_break;
    params.get_function = info.get_function;
    params.idle_loop = n64os::idle_forever;
    params.trigger_event = info.trigger_event;
    params.reference_section_addresses = info.reference_section_addresses;
    params.local_section_addresses = base_game ? info.reference_section_addresses : section_addresses.get();
    params.run_hook = run_hook;
    params.entry_hooks = entry_hooks;
    params.return_hooks = return_hooks;
    params.section_renumbering = std::move(section_indices);

    N64Zarn::LiveGenerator generator(context.functions.size(), params);
    std::vector<std::vector<uint32_t>> static_functions(context.sections.size());
    bool all_translated = true;
    for (size_t i = 0; i < context.functions.size(); ++i) {
        std::ostringstream listing;
        if (!N64Zarn::translate_function(generator, context, i, listing, N64Zarn::StaticFunctionLists(static_functions),
                                         true)) {
            all_translated = false;
            break;
        }
    }
    // finish runs even when a function failed to translate, and is_good then needs both: every
    // function translated and a good result from the generator.
    generator.finish(*result);
    is_good = all_translated && result->good;
}

LiveZarnilerCodeHandle::~LiveZarnilerCodeHandle() = default;

void LiveZarnilerCodeHandle::name_code(const std::string& mod_name) {
    add_mod_code(this, result->code_start, result->code_size, mod_name);
}

void LiveZarnilerCodeHandle::set_imported_function(size_t import_index, FunctionHandle func) {
    result->set_import_target(import_index, reinterpret_cast<const void*>(std::get<TranslatedFunc>(func)));
}

CodeModLoadError LiveZarnilerCodeHandle::populate_reference_symbols(const N64Zarn::ModSymbolContext&,
                                                                    std::string& error) {
    for (size_t i = 0; i < result->num_reference_calls(); ++i) {
        // The key packs the section index into the low 16 bits and the offset into the high 32:
        // 0x0000004000000012 is section 0x12, offset 0x40. Bits 16 to 31 are not looked at.
        uint64_t key = result->get_reference_call_key(i);
        auto section_index = static_cast<uint16_t>(key & 0xFFFF);
        auto offset = static_cast<uint32_t>(key >> 32);
        TranslatedFunc func = zarn::get_section_function(section_index, offset);
        if (func == nullptr) {
            error = reference_symbol_error_text(section_index, offset);
            return CodeModLoadError::InvalidReferenceSymbol;
        }
        result->set_reference_call_target(i, reinterpret_cast<const void*>(func));
    }
    return CodeModLoadError::Good;
}

void LiveZarnilerCodeHandle::set_local_section_address(size_t section_index, uint32_t vram) {
    // Base mode has no table of its own; a section past the table names nothing of this code.
    if (section_index < section_count) section_addresses[section_index] = vram;
}

FunctionHandle LiveZarnilerCodeHandle::get_function_handle(size_t function_index) {
    return FunctionHandle{result->functions.at(function_index)};
}

} // namespace zarn::mods
