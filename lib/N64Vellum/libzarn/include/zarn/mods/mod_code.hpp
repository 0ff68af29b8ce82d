// Code handles: the one interface through which the loader binds and reads the host code of a
// code mod, whether it was translated ahead of time or is generated at load time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dynamic_library.hpp"

#include "zarn/mods/hooks.hpp"
#include "zarn/mods/manifest.hpp"
#include "zarn/mods/mod_errors.hpp"

namespace N64Zarn {
struct ModSymbolContext;
struct LiveGeneratorResult;
} // namespace N64Zarn

namespace zarn::mods {

using FunctionHandle = GenericFunction;

// The runtime entry points and tables handed to every code handle.
struct ModCodeRuntimeInfo {
    uint32_t base_event_index = 0;
    void (*trigger_event)(uint8_t* rdram, RegisterContext* ctx, uint32_t event_index) = nullptr;
    TranslatedFunc (*get_function)(uint32_t vram) = nullptr;
    void (*cop0_status_write)(RegisterContext* ctx, uint32_t value) = nullptr;
    uint32_t (*cop0_status_read)(const RegisterContext* ctx) = nullptr;
    void (*switch_error)(const char* func, uint32_t vram, uint32_t jtbl) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    uint32_t* reference_section_addresses = nullptr;
};
using ModCodeParams = ModCodeRuntimeInfo;

// The runtime's own entry points with the given base event index.
ModCodeRuntimeInfo runtime_code_info(uint32_t base_event_index);

// Native libraries are shared objects on this host: a mod file "x.offline.zmod" has its code in
// "x.offline.so", and a manifest library "extra" is "extra.so" in the mod's folder.
inline constexpr const char* kNativeLibraryExtension = ".so";

// One opened native library with the version it declares (-1 when it declares none, or when it
// did not load). Destruction unloads it.
class DynamicLibrary {
public:
    explicit DynamicLibrary(const std::filesystem::path& path);
    bool loaded() const { return library.loaded(); }
    void* get_export(const char* name) const { return library.symbol(name); }

    platform::NativeLibrary library;
    int32_t api_version = -1;
};

// Loads the library at `path` (made absolute; a failure to do so throws the file-system error)
// and reads its "zarn_api_version".
std::unique_ptr<DynamicLibrary> open_native_library(const std::filesystem::path& path);

class ModCodeHandle {
public:
    // Its code is no longer named (name_code).
    virtual ~ModCodeHandle();
    // Enters the host code under the mod's name, which the fatal reports of its faults show.
    virtual void name_code(const std::string& mod_name) = 0;
    virtual bool good() = 0;
    virtual int32_t get_api_version() = 0;
    virtual void set_imported_function(size_t import_index, FunctionHandle func) = 0;
    virtual CodeModLoadError populate_reference_symbols(const N64Zarn::ModSymbolContext& context,
                                                        std::string& error) = 0;
    virtual uint32_t get_base_event_index() = 0;
    virtual void set_local_section_address(size_t section_index, uint32_t vram) = 0;
    virtual FunctionHandle get_function_handle(size_t function_index) = 0;
};

// Code a mod ships already translated, as a native library exporting one function per mod
// function and the variables through which it reaches the runtime.
class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    DynamicLibraryCodeHandle(const std::filesystem::path& library_path, const N64Zarn::ModSymbolContext& context,
                             const ModCodeRuntimeInfo& info);
    ~DynamicLibraryCodeHandle() override;
    void name_code(const std::string& mod_name) override;

    bool good() override { return is_good && library && library->loaded(); }
    int32_t get_api_version() override { return library ? library->api_version : -1; }
    void set_imported_function(size_t import_index, FunctionHandle func) override;
    CodeModLoadError populate_reference_symbols(const N64Zarn::ModSymbolContext& context, std::string& error) override;
    uint32_t get_base_event_index() override { return *base_event_index; }
    void set_local_section_address(size_t section_index, uint32_t vram) override;
    FunctionHandle get_function_handle(size_t function_index) override;

private:
    bool is_good = true;
    std::unique_ptr<DynamicLibrary> library;
    std::vector<TranslatedFunc> functions;
    TranslatedFunc* imported_funcs = nullptr;
    TranslatedFunc* reference_symbol_funcs = nullptr;
    uint32_t* base_event_index = nullptr;
    decltype(ModCodeRuntimeInfo::trigger_event)* trigger_event = nullptr;
    decltype(ModCodeRuntimeInfo::get_function)* get_function = nullptr;
    decltype(ModCodeRuntimeInfo::cop0_status_write)* cop0_status_write = nullptr;
    decltype(ModCodeRuntimeInfo::cop0_status_read)* cop0_status_read = nullptr;
    decltype(ModCodeRuntimeInfo::switch_error)* switch_error = nullptr;
    decltype(ModCodeRuntimeInfo::do_break)* do_break = nullptr;
    uint32_t** reference_section_addresses = nullptr;
    uint32_t* section_addresses = nullptr;
};

// Code generated at load time from the mod's MIPS functions (or, in base mode, from hooked game
// functions translated again).
class LiveZarnilerCodeHandle final : public ModCodeHandle {
public:
    LiveZarnilerCodeHandle(const N64Zarn::ModSymbolContext& context, const ModCodeRuntimeInfo& info,
                           const std::unordered_map<size_t, size_t>& entry_hooks,
                           const std::unordered_map<size_t, size_t>& return_hooks,
                           std::vector<uint16_t> section_indices, bool base_game);
    ~LiveZarnilerCodeHandle() override;
    void name_code(const std::string& mod_name) override;

    bool good() override { return is_good; }
    int32_t get_api_version() override { return 1; }
    void set_imported_function(size_t import_index, FunctionHandle func) override;
    CodeModLoadError populate_reference_symbols(const N64Zarn::ModSymbolContext& context, std::string& error) override;
    uint32_t get_base_event_index() override { return base_event_index; }
    void set_local_section_address(size_t section_index, uint32_t vram) override;
    FunctionHandle get_function_handle(size_t function_index) override;

private:
    uint32_t base_event_index;
    std::unique_ptr<N64Zarn::LiveGeneratorResult> result;
    bool is_good = false;
    std::unique_ptr<uint32_t[]> section_addresses;
    size_t section_count = 0;
};

struct OpenedMod;

// Opens "<name>.so" beside the mod's file, keeps it among the mod's libraries whatever happens,
// checks its version and enters its exports in the mod's native export table.
CodeModLoadError load_native_library(OpenedMod& mod, const NativeLibraryManifest& entry, std::string& error);
// A function the mod exports by name: its own code first, then its native libraries.
std::optional<FunctionHandle> get_export_function(OpenedMod& mod, const std::string& name);
// The global index of one of the mod's events.
std::optional<uint64_t> get_global_event_index(OpenedMod& mod, const std::string& name);

// "section: <index> func offset: 0x<offset>", both in lower-case hexadecimal.
std::string reference_symbol_error_text(uint16_t section_index, uint32_t offset);

} // namespace zarn::mods
