// The host RSP: DMEM, DMA, the divide tables and the task runner.
#include "zarn/rsp.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zarn {

namespace {

alignas(16) uint8_t g_dmem[kDmemSize];
n64os::RspCallbacks g_selector;
uint16_t g_reciprocal[512];
uint16_t g_inverse_sqrt[512];

uint32_t task_word(const n64os::OSTask* task, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(task) + offset, 4);
    return v;
}

// Both directions share the walk: byte k of the transfer is big-endian byte (rdram + k) and
// (dmem + k), i.e. host offsets XOR 3. When the DMEM address is word-aligned the two sides line
// up word for word and whole words are copied.
template <bool ToDmem>
void dma(uint8_t* rdram, uint32_t dmem_addr, uint32_t rdram_addr, int32_t length_value) {
    if (length_value < 0) return;
    uint32_t n = std::min(uint32_t(length_value) + 1u, kRspDmaMaxBytes);
    uint32_t phys = rdram_addr & 0xFFFFF8u;
    uint32_t d = dmem_addr & kDmemMask;
    uint32_t k = 0;
    if ((d & 3u) == 0) {
        while (n - k >= 4) {
            uint32_t dd = (d + k) & kDmemMask;
            uint32_t run = std::min((n - k) & ~3u, kDmemSize - dd);
            if constexpr (ToDmem)
                std::memcpy(g_dmem + dd, rdram + phys + k, run);
            else
                std::memcpy(rdram + phys + k, g_dmem + dd, run);
            k += run;
        }
    }
    for (; k < n; ++k) {
        uint32_t dd = ((d + k) & kDmemMask) ^ 3u;
        uint32_t rr = (phys + k) ^ 3u;
        if constexpr (ToDmem)
            g_dmem[dd] = rdram[rr];
        else
            rdram[rr] = g_dmem[dd];
    }
}

} // namespace

uint8_t* rsp_dmem() { return g_dmem; }

void rsp_dma_read(uint8_t* rdram, uint32_t dmem_addr, uint32_t rdram_addr, int32_t length_value) {
    dma<true>(rdram, dmem_addr, rdram_addr, length_value);
}

void rsp_dma_write(uint8_t* rdram, uint32_t dmem_addr, uint32_t rdram_addr, int32_t length_value) {
    dma<false>(rdram, dmem_addr, rdram_addr, length_value);
}

void set_rsp_ucode_selector(const n64os::RspCallbacks& callbacks) { g_selector = callbacks; }
void store_rsp_microcode_callback(const n64os::RspCallbacks& callbacks) { set_rsp_ucode_selector(callbacks); }

void build_rsp_tables() {
    g_reciprocal[0] = 0xFFFF;
    for (uint32_t i = 1; i < 512; ++i) g_reciprocal[i] = uint16_t(((uint64_t(1) << 34) / (512 + i) + 1) >> 8);
    constexpr uint64_t kTarget = uint64_t(1) << 44;
    for (uint32_t i = 0; i < 512; ++i) {
        uint64_t a = (512 + i) >> (i & 1);
        // Start just below the real root, then walk up to the first b that reaches the target.
        uint64_t b = uint64_t(std::sqrt(double(kTarget) / double(a)));
        b = b > 2 ? b - 2 : 0;
        b = std::max<uint64_t>(b, 0x20000);
        while (a * (b + 1) * (b + 1) < kTarget) ++b;
        g_inverse_sqrt[i] = uint16_t(b >> 1);
    }
}

const uint16_t* rsp_reciprocal_table() { return g_reciprocal; }
const uint16_t* rsp_inverse_sqrt_table() { return g_inverse_sqrt; }

bool run_rsp_task(uint8_t* rdram, const n64os::OSTask* task) {
    uint32_t type = task_word(task, 0x00);
    RspMicrocode ucode = g_selector.get_rsp_microcode ? g_selector.get_rsp_microcode(task) : nullptr;
    if (!ucode) {
        std::fprintf(stderr, "No registered RSP ucode for %u (returned `nullptr`)\n", type);
        return false;
    }
    std::memcpy(g_dmem + kDmemTaskAddr, task, 64);
    rsp_dma_read(rdram, 0x000, task_word(task, 0x18), int32_t(kDmemImageSize - 1));
    RspExitReason reason = ucode(rdram, task_word(task, 0x10));
    if (reason == RspExitReason::completed) return true;
    std::fprintf(stderr, "RSP ucode %u exited unexpectedly. exit_reason: %i\n", type, int(reason));
    return false;
}

n64os::RspTaskHooks rsp_task_hooks() { return {build_rsp_tables, run_rsp_task}; }

} // namespace zarn
