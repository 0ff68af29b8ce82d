// Any 64-byte block the game could hand to the PIF, with any pad state: the walk and the
// pak commands stay inside the block and the pak storage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pif.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh pak for each input, so what one input wrote cannot steer the next; never written
    // to disk.
    auto pak = std::make_unique<zarn::ControllerPak>([] { return std::filesystem::path(); });

    // Exactly 64 bytes on the heap, so a step past the block is caught.
    auto block = std::make_unique<uint8_t[]>(zarn::kPifBlockSize);
    const size_t take = size < zarn::kPifBlockSize ? size : zarn::kPifBlockSize;
    std::memcpy(block.get(), data, take);
    std::memset(block.get() + take, 0xFE, zarn::kPifBlockSize - take);

    zarn::PadRecord pads[4];
    const uint8_t* rest = data + take;
    size_t left = size - take;
    for (auto& pad : pads) {
        if (left < 5) break;
        pad.buttons = uint16_t((rest[0] << 8) | rest[1]);
        pad.stick_x = int8_t(rest[2]);
        pad.stick_y = int8_t(rest[3]);
        pad.error = rest[4];
        rest += 5;
        left -= 5;
    }

    uint8_t before[zarn::kPifBlockSize];
    std::memcpy(before, block.get(), sizeof before);
    zarn::pif_execute(block.get(), pads, *pak);
    // An end marker at the start means nothing runs.
    if (before[0] == 0xFE && std::memcmp(before, block.get(), sizeof before) != 0) std::abort();
    // A read-back walks the answered block again.
    zarn::pif_execute(block.get(), pads, *pak, zarn::PifAnswer::ButtonReads);
    return 0;
}
