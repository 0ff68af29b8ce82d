// tools/rom-digest: the digest the program compares for a ROM file, computed by the program's own
// reading, byte-order normalisation and digest code, and the line that builds the game for it.
#include "zarn/rom_image.hpp"

#include <cinttypes>
#include <cstdio>

namespace {

// The switch has no default; Unknown and values outside the enumeration both reach the return
// after it.
const char* order_text(zarn::RomByteOrder order) {
    switch (order) {
    case zarn::RomByteOrder::Native: return "native byte order (.z64)";
    case zarn::RomByteOrder::ByteSwapped: return "byte-swapped (.v64), taken in native order";
    case zarn::RomByteOrder::WordSwapped: return "word-swapped (.n64), taken in native order";
    case zarn::RomByteOrder::Unknown: break;
    }
    return "unknown byte order";
}

} // namespace

int main(int argc, char** argv) {
    // argc counts the program name, so 2 means exactly one argument. Wrong usage ends with status
    // 2, an unusable file with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tools/rom-digest ROM-FILE (a .z64, .v64 or .n64 image)\n");
        return 2;
    }
    const char* path = argv[1];
    std::vector<uint8_t> image;
    std::string why;
    zarn::RomByteOrder order;
    // Every failure case returns from main, so only Normalised reaches the digest and the printed
    // order.
    switch (zarn::read_rom_image(path, image, order, why)) {
    case zarn::RomImageRead::Unreadable: std::fprintf(stderr, "%s: cannot be read: %s\n", path, why.c_str()); return 1;
    case zarn::RomImageRead::Empty: std::fprintf(stderr, "%s: the file is empty\n", path); return 1;
    case zarn::RomImageRead::NotARom:
        std::fprintf(stderr, "%s: not an N64 ROM image (its first word is in none of the three byte orders)\n", path);
        return 1;
    case zarn::RomImageRead::Normalised: break;
    }
    const uint64_t digest = zarn::rom_digest(image);
    std::printf("%s: %s\n", path, order_text(order));
    // The digest is padded to 16 hexadecimal digits, so 0x1A2B prints as 0x0000000000001A2B, in
    // the same form as in the build line below.
    std::printf("ROM digest: 0x%016" PRIX64 "\n", digest);
    std::printf("Build and start the game for this image with:\n");
    std::printf("    ZARN_ROM_DIGEST=0x%016" PRIX64 " tools/run\n", digest);
    return 0;
}
