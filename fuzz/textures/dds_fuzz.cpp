// Bytes read as a DDS file: header, level layout and the copy into staging memory. Every read
// must stay inside the input and every write inside the staging area.
#include "textures/texture.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Prism::DDSDescription description;
    Prism::decodeDDSHeader(data, size, description);
    Prism::DDSLayout layout;
    if (!Prism::planDDS(data, size, layout)) return 0;
    if (layout.levels.empty() || layout.width == 0 || layout.height == 0) __builtin_trap();
    for (const Prism::DDSLevelLayout& level : layout.levels) {
        if (level.fileOffset + uint64_t(level.fileRowPitch) * level.fileRows > size) __builtin_trap();
        if (level.stagingOffset % 512 != 0 || level.stagingRowPitch % 256 != 0) __builtin_trap();
        if (level.fileRows > level.stagingRows || level.fileRowPitch > level.stagingRowPitch) __builtin_trap();
        if (level.stagingOffset + uint64_t(level.stagingRows) * level.stagingRowPitch > layout.stagingSize)
            __builtin_trap();
    }
    if (layout.stagingSize > (64u << 20)) return 0;
    std::vector<uint8_t> staging(layout.stagingSize);
    Prism::fillDDSStaging(data, layout, staging.data());
    return 0;
}
