// Hook slots and mod events: the tables the loader fills before the game runs, and the calls
// through which translated and generated code reach the registered hooks and callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "zarn/abi.hpp"

namespace zarn::mods {

class ModContext;

// A host function with the translated-function signature; calling a valueless one throws
// std::bad_variant_access.
using GenericFunction = std::variant<TranslatedFunc>;

inline void call_function(const GenericFunction& func, uint8_t* rdram, RegisterContext* ctx) {
    std::visit([&](auto f) { f(rdram, ctx); }, func);
}

// Registration, on the game start thread while no game code runs.
void resize_hook_slots(size_t count);
void set_hook_slot_return_flag(size_t slot, bool is_return);
void add_hook(size_t slot, uint64_t owner_mod_index, GenericFunction func);
// Entry hooks run in mod order, return hooks in reverse mod order.
void sort_hooks(const ModContext& context);
void clear_hook_slots();
size_t hook_slot_count();

// Runs every hook of the slot on ctx, each from the trigger's context; ctx is restored after.
void run_hook(uint8_t* rdram, RegisterContext* ctx, size_t slot);

void resize_event_callbacks(size_t count);
void register_event_callback(size_t event_index, uint64_t owner_mod_index, GenericFunction func);
void sort_event_callbacks(const ModContext& context);
void clear_event_callbacks();
size_t event_count();

// Runs every callback of the event on ctx, each from the raiser's context; ctx is restored after.
void zarn_trigger_event(uint8_t* rdram, RegisterContext* ctx, uint32_t event_index);

} // namespace zarn::mods
