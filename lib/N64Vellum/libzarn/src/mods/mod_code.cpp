#include "zarn/mods/mod_code.hpp"

#include <cstdio>
#include <sstream>

#include "n64os/threads.hpp"
#include "n64zarn/context.hpp"
#include "n64zarn/live_generator.hpp"
#include "n64zarn/translator.hpp"
#include "zarn/registry.hpp"

namespace zarn::mods {
namespace {

// get_function is inline for translated code; generated code needs an address to call.
TranslatedFunc lookup_function(uint32_t vram) { return ::get_function(vram); }

} // namespace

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

std::string reference_symbol_error_text(uint16_t section_index, uint32_t offset) {
    char text[64];
    std::snprintf(text, sizeof text, "section: %x func offset: 0x%x", unsigned(section_index), unsigned(offset));
    return text;
}

LiveZarnilerCodeHandle::LiveZarnilerCodeHandle(const N64Zarn::ModSymbolContext& context,
                                               const ModCodeRuntimeInfo& info,
                                               const std::unordered_map<size_t, size_t>& entry_hooks,
                                               const std::unordered_map<size_t, size_t>& return_hooks,
                                               std::vector<uint16_t> section_indices, bool base_game)
    : base_event_index(info.base_event_index), result(std::make_unique<N64Zarn::LiveGeneratorResult>()) {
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
    generator.finish(*result);
    is_good = all_translated && result->good;
}

LiveZarnilerCodeHandle::~LiveZarnilerCodeHandle() = default;

void LiveZarnilerCodeHandle::set_imported_function(size_t import_index, FunctionHandle func) {
    result->set_import_target(import_index, reinterpret_cast<const void*>(std::get<TranslatedFunc>(func)));
}

CodeModLoadError LiveZarnilerCodeHandle::populate_reference_symbols(const N64Zarn::ModSymbolContext&,
                                                                    std::string& error) {
    for (size_t i = 0; i < result->num_reference_calls(); ++i) {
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
