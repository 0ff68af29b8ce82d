// The input as an instrument bank file in RDRAM between two guard areas: the fix-up either
// refuses it and leaves every byte as it was, or writes only inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../game_fuzz.hpp"
#include "translated/audio_bank.hpp"
#include "zarn/abi.hpp"
#include "zarn/rdram.hpp"

namespace {
constexpr uint32_t kFile = 0x80200000, kGuard = 0x100, kTable = 0x00400000;
constexpr size_t kMaxFile = 0x10000;
constexpr uint8_t kGuardByte = 0xA5;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* rdram = game_fuzz::fresh_rdram();
    if (rdram == nullptr || size > kMaxFile) return 0;
    const uint32_t len = uint32_t(size);
    for (uint32_t i = 0; i < kGuard; ++i) {
        rdram_write_u8(rdram, kFile - kGuard + i, kGuardByte);
        rdram_write_u8(rdram, kFile + len + i, kGuardByte);
    }
    for (uint32_t i = 0; i < len; ++i) rdram_write_u8(rdram, kFile + i, data[i]);

    const char* refused = translated::audio_bank::fix_up(rdram, kFile, len, kTable);
    for (uint32_t i = 0; i < kGuard; ++i)
        if (rdram_read_u8(rdram, kFile - kGuard + i) != kGuardByte ||
            rdram_read_u8(rdram, kFile + len + i) != kGuardByte)
            std::abort();
    if (refused != nullptr)
        for (uint32_t i = 0; i < len; ++i)
            if (rdram_read_u8(rdram, kFile + i) != data[i]) std::abort();
    return 0;
}
