// The host RSP that host microcodes run against: 4 KB of data memory, the register state of a
// run, DMA between RDRAM and DMEM, and the task runner the "SP Task Thread" calls.
#pragma once

#include <cstdint>
#include <cstring>

#include "n64os/callbacks.hpp"

namespace zarn {

using n64os::RspExitReason;
using n64os::RspMicrocode;

constexpr uint32_t kDmemSize = 0x1000;
constexpr uint32_t kDmemMask = kDmemSize - 1;
// Bytes of the microcode's data image copied to DMEM 0x000 at task start.
constexpr uint32_t kDmemImageSize = 0xF80;
constexpr uint32_t kDmemTaskAddr = 0xFC0;
// A DMA copies at most this many bytes; longer length values are clipped.
constexpr uint32_t kRspDmaMaxBytes = 0x10000;
// Every DMA stays below this RDRAM offset: 24-bit physical addresses plus one transfer.
constexpr uint32_t kRspRdramReach = 0x01000000u + kRspDmaMaxBytes;

// The process-wide DMEM: 4096 bytes held as host-order 32-bit words (byte A at A ^ 3).
uint8_t* rsp_dmem();

inline uint8_t dmem_u8(const uint8_t* dm, uint32_t a) { return dm[(a & kDmemMask) ^ 3u]; }
inline void set_dmem_u8(uint8_t* dm, uint32_t a, uint8_t v) { dm[(a & kDmemMask) ^ 3u] = v; }
inline uint16_t dmem_u16(const uint8_t* dm, uint32_t a) {
    a &= kDmemMask;
    if (a & 1u) return uint16_t(dm[a ^ 3u] << 8 | dm[((a + 1) & kDmemMask) ^ 3u]);
    uint16_t v;
    std::memcpy(&v, dm + (a ^ 2u), 2);
    return v;
}
inline int16_t dmem_s16(const uint8_t* dm, uint32_t a) { return int16_t(dmem_u16(dm, a)); }
inline void set_dmem_u16(uint8_t* dm, uint32_t a, uint16_t v) {
    a &= kDmemMask;
    if (a & 1u) {
        dm[a ^ 3u] = uint8_t(v >> 8);
        dm[((a + 1) & kDmemMask) ^ 3u] = uint8_t(v);
        return;
    }
    std::memcpy(dm + (a ^ 2u), &v, 2);
}
inline uint32_t dmem_u32(const uint8_t* dm, uint32_t a) {
    a &= kDmemMask;
    if (a & 3u) return uint32_t(dmem_u16(dm, a)) << 16 | dmem_u16(dm, a + 2);
    uint32_t v;
    std::memcpy(&v, dm + a, 4);
    return v;
}
inline void set_dmem_u32(uint8_t* dm, uint32_t a, uint32_t v) {
    a &= kDmemMask;
    if (a & 3u) {
        set_dmem_u16(dm, a, uint16_t(v >> 16));
        set_dmem_u16(dm, a + 2, uint16_t(v));
        return;
    }
    std::memcpy(dm + a, &v, 4);
}

// The register state of one microcode run; zeroed at its start, gone at its end.
struct RspState {
    uint32_t r[32];     // scalar registers; r[0] stays 0
    uint16_t vr[32][8]; // vector registers, lane 0 = lowest DMEM address
    uint16_t acc[8][3]; // accumulator lanes: high, middle, low
    uint16_t vco[2];    // carry / not-equal
    uint16_t vcc[2];    // compare
    uint8_t vce;        // compare extension
    uint16_t div_in, div_out;
    bool div_dp;
    uint32_t dma_dmem_addr, dma_dram_addr;
    uint32_t jump_target;
    const char* jump_file; // where the pending jump was taken, for the failure message
    int jump_line;
};

// RDRAM -> DMEM. Copies length_value + 1 bytes (nothing for -1); the RDRAM address is the 24-bit
// physical address rounded down to 8 bytes, the DMEM address wraps at 4096.
void rsp_dma_read(uint8_t* rdram, uint32_t dmem_addr, uint32_t rdram_addr, int32_t length_value);
// DMEM -> RDRAM, the same rules.
void rsp_dma_write(uint8_t* rdram, uint32_t dmem_addr, uint32_t rdram_addr, int32_t length_value);

// Stores the program's microcode selector; called by the runtime's start.
void set_rsp_ucode_selector(const n64os::RspCallbacks& callbacks);
// Fills the divide unit's reciprocal and inverse-square-root tables. Idempotent.
void build_rsp_tables();
const uint16_t* rsp_reciprocal_table();   // 512 entries
const uint16_t* rsp_inverse_sqrt_table(); // 512 entries
// Runs one non-graphics task: DMEM set-up, the selected microcode, its result.
bool run_rsp_task(uint8_t* rdram, const n64os::OSTask* task);

// The runtime's start keeps these two names.
void store_rsp_microcode_callback(const n64os::RspCallbacks& callbacks);
// (build_rsp_tables, run_rsp_task), handed to the OS layer.
n64os::RspTaskHooks rsp_task_hooks();

} // namespace zarn
