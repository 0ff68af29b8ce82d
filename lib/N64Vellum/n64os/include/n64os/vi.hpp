// The video interface: two VI states the game's VI calls edit, and the registers the
// "VI Thread" computes from them for the renderer.
#pragma once

#include <cstdint>

namespace n64os {

// The 14 VI registers in hardware order.
enum ViRegister : uint32_t {
    VI_STATUS,
    VI_ORIGIN,
    VI_WIDTH,
    VI_INTR,
    VI_V_CURRENT,
    VI_BURST,
    VI_V_SYNC,
    VI_H_SYNC,
    VI_LEAP,
    VI_H_START,
    VI_V_START,
    VI_V_BURST,
    VI_X_SCALE,
    VI_Y_SCALE,
    VI_REGISTER_COUNT
};
struct ViRegisters {
    uint32_t reg[VI_REGISTER_COUNT] = {};
};

void osViSetMode(uint8_t* rdram, uint32_t mode);
void osViSwapBuffer(uint8_t* rdram, uint32_t framebuffer);
void osViBlack(bool active);
void osViSetSpecialFeatures(uint32_t features);
// Safe on any thread at any time: they never see a state half-way through the swap.
uint32_t osViGetNextFramebuffer();
uint32_t osViGetCurrentFramebuffer();
void osViSetEvent(uint8_t* rdram, uint32_t queue, uint32_t message, uint32_t retrace_count);

// The renderer's copy, written by the "Gfx Thread" from each screen update.
const ViRegisters* get_vi_registers();
// 0x80000000-0xBFFFFFFF -> address & 0x1FFFFFFF; other addresses unchanged.
uint32_t virtual_to_physical(uint32_t address);

// Whether a game runs; the runtime's start registers its answer. Unset: no game.
void set_game_started_query(bool (*is_game_started)());

// The VI thread's time base, in nanoseconds since the runtime's start time. Null members mean
// the real clock; tests drive ticks through their own.
struct ViClock {
    int64_t (*now)() = nullptr;
    void (*sleep_until)(int64_t nanoseconds) = nullptr;
};
void set_vi_clock(const ViClock& clock);

// Body of the "VI Thread": ticks until the exit flag is set.
void vi_thread_func(uint8_t* rdram);

} // namespace n64os
