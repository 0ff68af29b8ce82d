/*
 * Holds the tables of mod hooks and event callbacks and runs them when the game triggers a slot or
 * an event. The loader sizes a table, fills it and sorts it by mod order, after which game threads
 * only read it. Each callback starts with the registers of the trigger, and they are put back
 * after it, so what it leaves in them reaches neither the next callback nor the game. While a hook
 * runs, the trigger's registers also lie on a per-thread stack, from which the exported getters
 * hand a function's result to the mod.
 */
#include "zarn/mods/hooks.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "n64os/error.hpp"
#include "zarn/mod_runtime.hpp"
#include "zarn/mods/mod_context.hpp"
#include "zarn/registry.hpp"

namespace zarn::mods {
namespace {

// The owner is a mod index; sort_hooks turns it into the mod's position in the load order.
struct HookEntry {
    uint64_t owner;
    GenericFunction func;
};

struct HookSlot {
    std::vector<HookEntry> hooks;
    bool is_return = false;
};

struct EventCallback {
    uint64_t owner;
    GenericFunction func;
};

// Written by the loader before any game thread runs, read without a lock afterwards.
std::vector<HookSlot>& hook_slots() {
    static std::vector<HookSlot> slots;
    return slots;
}

// The outer index is the event index, the inner order is the order of the calls.
std::vector<std::vector<EventCallback>>& event_callbacks() {
    static std::vector<std::vector<EventCallback>> events;
    return events;
}

// The contexts the running hooks of this thread were triggered with; the bottom one is all
// zero so that the result getters read 0 outside any hook.
std::vector<RegisterContext>& saved_contexts() {
    thread_local std::vector<RegisterContext> stack(1, RegisterContext{});
    return stack;
}

// A mod without a position sorts last.
uint64_t order_position(const ModContext& context, uint64_t owner) {
    if (owner >= context.mod_order_positions.size()) return UINT64_MAX;
    return static_cast<uint64_t>(context.mod_order_positions[owner]);
}

// Callers index their table right after the bounds check, so this must not return.
[[noreturn]] void out_of_bounds(const char* what, const char* func) {
    n64os::show_error_message(std::string("Encountered an error with loaded mods: ") + what);
    ZARN_FATAL_EXIT(func, 1);
}

// The reference points into a vector that a nested trigger may grow, so the getters read from it
// at once and do not keep it.
const RegisterContext& saved_top() { return saved_contexts().back(); }

// Registers hold 32-bit values sign-extended to 64 bits: 0x80000000 becomes 0xFFFFFFFF80000000.
int64_t sext32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The getters share one pattern: the source is the saved context of the innermost hook, the
// destination the v0 of the mod code that called. Narrow types are cut to their width first, so a
// saved 0x1FFFF reads as -1 for s16 and as 65535 for u16.
void get_return_s32(uint8_t*, RegisterContext* ctx) { ctx->r[reg::v0] = sext32(saved_top().r[reg::v0]); }
void get_return_s16(uint8_t*, RegisterContext* ctx) {
    ctx->r[reg::v0] = static_cast<int64_t>(static_cast<int16_t>(saved_top().r[reg::v0]));
}
void get_return_u16(uint8_t*, RegisterContext* ctx) { ctx->r[reg::v0] = static_cast<uint16_t>(saved_top().r[reg::v0]); }
void get_return_s8(uint8_t*, RegisterContext* ctx) {
    ctx->r[reg::v0] = static_cast<int64_t>(static_cast<int8_t>(saved_top().r[reg::v0]));
}
void get_return_u8(uint8_t*, RegisterContext* ctx) { ctx->r[reg::v0] = static_cast<uint8_t>(saved_top().r[reg::v0]); }
// A 64-bit result lies in two registers, a 32-bit half in each, so the halves are extended
// separately and not joined.
void get_return_64(uint8_t*, RegisterContext* ctx) {
    const RegisterContext& saved = saved_top();
    ctx->r[reg::v0] = sext32(saved.r[reg::v0]);
    ctx->r[reg::v1] = sext32(saved.r[reg::v1]);
}
// Replaces the low half and keeps the high one: 0x1111111122222222 with 0x3333333344444444 gives
// 0x1111111144444444.
void set_low_word(uint64_t& slot, uint64_t from) { slot = (slot & 0xFFFFFFFF00000000ull) | (from & 0xFFFFFFFFull); }
void get_return_float(uint8_t*, RegisterContext* ctx) { set_low_word(ctx->f[0], saved_top().f[0]); }
// The double is carried as two 32-bit halves in the low words of f[0] and f[1].
void get_return_double(uint8_t*, RegisterContext* ctx) {
    set_low_word(ctx->f[0], saved_top().f[0]);
    set_low_word(ctx->f[1], saved_top().f[1]);
}

} // namespace

// Has to come before flags and hooks are set, since those use at(), which throws for a slot beyond
// the count.
void resize_hook_slots(size_t count) { hook_slots().resize(count); }

void set_hook_slot_return_flag(size_t slot, bool is_return) { hook_slots().at(slot).is_return = is_return; }

void add_hook(size_t slot, uint64_t owner_mod_index, GenericFunction func) {
    hook_slots().at(slot).hooks.push_back({owner_mod_index, func});
}

// Entry hooks run in mod order and return hooks in reverse, so the mods nest around the function:
// A, B, C on the way in and C, B, A on the way out. A mod without a position is thus last on entry
// and first on return. The return flag has to be set before this runs.
void sort_hooks(const ModContext& context) {
    for (HookSlot& slot : hook_slots()) {
        std::sort(slot.hooks.begin(), slot.hooks.end(), [&](const HookEntry& a, const HookEntry& b) {
            uint64_t pa = order_position(context, a.owner);
            uint64_t pb = order_position(context, b.owner);
            return slot.is_return ? pa > pb : pa < pb;
        });
    }
}

void clear_hook_slots() { hook_slots().clear(); }

size_t hook_slot_count() { return hook_slots().size(); }

void run_hook(uint8_t* rdram, RegisterContext* ctx, size_t slot) {
    std::vector<HookSlot>& slots = hook_slots();
    if (slot >= slots.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n", slot, slots.size());
        std::fflush(stdout);
        out_of_bounds("hook slot out of bounds", "run_hook");
    }
    std::vector<RegisterContext>& stack = saved_contexts();
    // Pushed before the first hook runs, so that the getters find this trigger's registers on top.
    stack.push_back(*ctx);
    // A nested trigger may grow the stack, so the saved copy is found by its index.
    size_t depth = stack.size() - 1;
    // The registers are put back after the last hook too, so the game carries on with its own
    // values. Writes to rdram are not undone and stay visible to later hooks and the game.
    for (const HookEntry& hook : slots[slot].hooks) {
        call_function(hook.func, rdram, ctx);
        std::memcpy(ctx, &stack[depth], sizeof(RegisterContext));
    }
    // Uncovers the context of the enclosing hook, or the zero one at the bottom, for the getters.
    stack.pop_back();
}

void resize_event_callbacks(size_t count) { event_callbacks().resize(count); }

void register_event_callback(size_t event_index, uint64_t owner_mod_index, GenericFunction func) {
    event_callbacks().at(event_index).push_back({owner_mod_index, func});
}

// Unlike return hooks, event callbacks run in mod order without exception.
void sort_event_callbacks(const ModContext& context) {
    for (std::vector<EventCallback>& callbacks : event_callbacks()) {
        std::sort(callbacks.begin(), callbacks.end(), [&](const EventCallback& a, const EventCallback& b) {
            return order_position(context, a.owner) < order_position(context, b.owner);
        });
    }
}

void clear_event_callbacks() { event_callbacks().clear(); }

size_t event_count() { return event_callbacks().size(); }

void zarn_trigger_event(uint8_t* rdram, RegisterContext* ctx, uint32_t event_index) {
    std::vector<std::vector<EventCallback>>& events = event_callbacks();
    if (event_index >= events.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", event_index, events.size());
        std::fflush(stdout);
        out_of_bounds("event index out of bounds", "zarn_trigger_event");
    }
    // Kept in a local and not on the hook stack: a getter called from an event callback still
    // reads the enclosing hook's context, or 0 when there is none.
    RegisterContext saved = *ctx;
    for (const EventCallback& callback : events[event_index]) {
        call_function(callback.func, rdram, ctx);
        std::memcpy(ctx, &saved, sizeof(RegisterContext));
    }
}

// Several names share a getter because signed, unsigned and pointer results of 32 bits have the
// same sign-extended register form, and the 64-bit pair does not depend on the sign either.
void register_hook_return_exports() {
    register_mod_export("zarnhook_get_return_s32", get_return_s32);
    register_mod_export("zarnhook_get_return_u32", get_return_s32);
    register_mod_export("zarnhook_get_return_ptr", get_return_s32);
    register_mod_export("zarnhook_get_return_s16", get_return_s16);
    register_mod_export("zarnhook_get_return_u16", get_return_u16);
    register_mod_export("zarnhook_get_return_s8", get_return_s8);
    register_mod_export("zarnhook_get_return_u8", get_return_u8);
    register_mod_export("zarnhook_get_return_s64", get_return_64);
    register_mod_export("zarnhook_get_return_u64", get_return_64);
    register_mod_export("zarnhook_get_return_float", get_return_float);
    register_mod_export("zarnhook_get_return_double", get_return_double);
}

} // namespace zarn::mods
