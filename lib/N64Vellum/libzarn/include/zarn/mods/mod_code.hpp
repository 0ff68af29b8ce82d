// Code handles: the one interface through which the loader binds and reads the host code of a
// code mod, whether it was translated ahead of time or is generated at load time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarn/mods/hooks.hpp"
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

class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool good() = 0;
    virtual int32_t get_api_version() = 0;
    virtual void set_imported_function(size_t import_index, FunctionHandle func) = 0;
    virtual CodeModLoadError populate_reference_symbols(const N64Zarn::ModSymbolContext& context,
                                                        std::string& error) = 0;
    virtual uint32_t get_base_event_index() = 0;
    virtual void set_local_section_address(size_t section_index, uint32_t vram) = 0;
    virtual FunctionHandle get_function_handle(size_t function_index) = 0;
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

    bool good() override { return is_good; }
    int32_t get_api_version() override { return 1; }
    void set_imported_function(size_t import_index, FunctionHandle func) override;
    CodeModLoadError populate_reference_symbols(const N64Zarn::ModSymbolContext& context,
                                                std::string& error) override;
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

// "section: <index> func offset: 0x<offset>", both in lower-case hexadecimal.
std::string reference_symbol_error_text(uint16_t section_index, uint32_t offset);

} // namespace zarn::mods
