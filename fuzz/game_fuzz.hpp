// Shared by the fuzz targets that run translated game routines: guard bytes after the buffers a
// routine writes, and a call on a fresh stack that hands back v0.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "zarn/abi.hpp"

namespace game_fuzz {

constexpr uint32_t kGuardBytes = 16;
constexpr uint8_t kGuard = 0xA5;

inline void guard(uint8_t* rdram, uint32_t at) {
    for (uint32_t i = 0; i < kGuardBytes; ++i) rdram_write_u8(rdram, at + i, kGuard);
}

// A write past the buffer before `at` is a fault of the routine under test.
inline void check_guard(const uint8_t* rdram, uint32_t at) {
    for (uint32_t i = 0; i < kGuardBytes; ++i)
        if (rdram_read_u8(rdram, at + i) != kGuard) std::abort();
}

inline uint32_t call(uint8_t* rdram, RegisterContext* ctx, TranslatedFunc f, std::initializer_list<uint32_t> args) {
    set_gpr_u32(ctx, reg::sp, 0x807FFF00u);
    call_game(rdram, ctx, f, args);
    return gpr_u32(ctx, reg::v0);
}

} // namespace game_fuzz
