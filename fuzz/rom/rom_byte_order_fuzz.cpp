// Any file handed to the ROM check: padding, byte-order detection and swapping, the digest.
#include "zarn/game.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    size_t padded = (size + 3) & ~size_t(3);
    bool ok = zarn::normalize_rom_byte_order(image);
    if (image.size() != padded && !(size == 0 && image.empty())) std::abort();
    if (ok && (image.size() < 4 || image[0] != 0x80 || image[1] != 0x37 || image[2] != 0x12 || image[3] != 0x40))
        std::abort();
    (void)zarn::rom_digest(image);
    return 0;
}
