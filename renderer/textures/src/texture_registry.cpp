// Texture registration and dumps.
#include "textures/texture_registry.hpp"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "prism/dl/state.hpp"
#include "prism/dl/texture_resolution.hpp"
#include "textures/texture_cache.hpp"
#include "textures/tmem_hash.hpp"

namespace Prism {

namespace {

// Gives each texture a 64-bit hash and queues its upload the first time that hash is seen, and can
// also write the texture's source data to a dump folder. Three register methods share one set of
// known hashes, so whichever sees a hash first decides what is uploaded, until forgetHashes
// removes it. Dumps follow a second set and write TMEM, the RDRAM bytes behind it and JSON
// descriptions under one base name. The version below goes into both tile hashes and dump file
// names.
constexpr uint32_t DumpHashVersion = 5;

// Coordinates are written as the tile holds them, fraction bits included. The JSON library makes
// an object of a brace list whose elements are all pairs starting with a string, so an entry of
// another shape would turn the result into an array.
nlohmann::json tileJson(const TileDescriptor& t) {
    return {{"fmt", t.fmt},       {"siz", t.siz}, {"line", t.line},   {"tmem", t.tmem},   {"palette", t.palette},
            {"cms", t.cms},       {"cmt", t.cmt}, {"masks", t.masks}, {"maskt", t.maskt}, {"shifts", t.shifts},
            {"shiftt", t.shiftt}, {"uls", t.uls}, {"ult", t.ult},     {"lrs", t.lrs},     {"lrt", t.lrt}};
}

// Any value other than Block or TLUT is reported as Tile.
const char* loadTypeText(uint32_t type) {
    switch (type) {
    case LoadOperation::Block: return "Block";
    case LoadOperation::TLUT: return "TLUT";
    default: return "Tile";
    }
}

const char* tlutText(TLUTType type) {
    switch (type) {
    case TLUTType::RGBA16: return "RGBA16";
    case TLUTType::IA16: return "IA16";
    default: return "None";
    }
}

nlohmann::json loadJson(const LoadOperation& op) {
    return {{"tile", tileJson(op.tile)},
            {"type", loadTypeText(op.type)},
            {"texture",
             {{"address", op.texture.address},
              {"fmt", op.texture.fmt},
              {"siz", op.texture.siz},
              {"width", op.texture.width}}}};
}

// A file that cannot be opened is skipped silently, and the folder is not created here.
void writeBytes(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void writeJson(const std::filesystem::path& path, const nlohmann::json& json) {
    std::ofstream file(path, std::ios::trunc);
    if (file) file << json.dump(4) << "\n";
}

// RDRAM bytes [start, start + size) cut at the end of RDRAM; nothing when start is past it.
void writeRdram(const std::filesystem::path& path, const State& state, uint32_t start, uint64_t size) {
    if (start >= state.rdramSize) return;
    // The test above keeps this subtraction from wrapping. With 0x800000 bytes of RDRAM and a
    // start of 0x7FFF00, a request for 4096 bytes is cut to 256.
    size = std::min<uint64_t>(size, state.rdramSize - start);
    writeBytes(path, state.rdram + start, size_t(size));
}

} // namespace

// Compares the whole value, so the caller must pass the mode bits alone; 0x4000, for example,
// gives None.
TLUTType tlutTypeOf(uint32_t tlutMode) {
    if (tlutMode == 0xC000) return TLUTType::IA16;
    if (tlutMode == 0x8000) return TLUTType::RGBA16;
    return TLUTType::None;
}

// Queues an upload with no TMEM bytes, for a caller that already has the hash. A later
// registerTile with the same hash then queues nothing either.
void TextureRegistry::registerHash(State&, TextureCache& cache, uint64_t creationFrame, uint16_t width, uint16_t height,
                                   uint64_t hash) {
    if (!knownHashes.insert(hash).second) return;
    cache.queueGPUUploadTMEM(hash, creationFrame, nullptr, 0, width, height, 0, TileDescriptor{}, false);
}

uint64_t TextureRegistry::registerRawTMEM(State& state, const TileDescriptor& tile, TextureCache& cache,
                                          uint64_t creationFrame, uint16_t tmemStart, uint16_t tmemLength,
                                          uint16_t width, uint16_t height, uint32_t tlut) {
    const uint8_t* tmem = state.rdp->TMEM;
    // Only the TMEM range goes into this hash, so the same bytes registered again at another size
    // queue no second upload.
    const uint64_t hash = tmemAreaHash(tmem, tmemStart, tmemLength);
    if (knownHashes.insert(hash).second) {
        cache.queueGPUUploadTMEM(hash, creationFrame, tmem, int32_t(RDP::kTMEMSize), width, height, 0, TileDescriptor{},
                                 false);
    }
    if (!state.textureDumpFolder.empty() && width != 0 && height != 0 && width <= 4096 && height <= 4096) {
        dumpTexture(hash, state, tile, width, height, tlut);
    }
    return hash;
}

uint64_t TextureRegistry::registerTile(State& state, const TileDescriptor& tile, TextureCache& cache,
                                       uint64_t creationFrame, uint16_t width, uint16_t height, uint32_t tlut) {
    const uint8_t* tmem = state.rdp->TMEM;
    const uint64_t hash = hashTMEM(tmem, tile, width, height, tlut, DumpHashVersion);
    if (knownHashes.insert(hash).second) {
        cache.queueGPUUploadTMEM(hash, creationFrame, tmem, int32_t(RDP::kTMEMSize), width, height, tlut, tile, true);
    }
    // Tried even for a known hash, so a texture first seen while no folder was set can still be
    // dumped later.
    if (!state.textureDumpFolder.empty()) dumpTexture(hash, state, tile, width, height, tlut);
    return hash;
}

// The next registration of these hashes queues an upload again. The dumped set is kept, so their
// files are not written twice.
void TextureRegistry::forgetHashes(const std::vector<uint64_t>& hashes) {
    for (uint64_t hash : hashes) knownHashes.erase(hash);
}

void TextureRegistry::dumpTexture(uint64_t hash, State& state, const TileDescriptor& tile, uint16_t width,
                                  uint16_t height, uint32_t tlut) {
    if (!dumpedHashes.insert(hash).second) return;
    const RDP& rdp = *state.rdp;
    const std::filesystem::path folder(state.textureDumpFolder);
    const std::string base = (folder / formatString("%016llx.v%u", (unsigned long long)hash, DumpHashVersion)).string();
    writeBytes(base + ".tmem", rdp.TMEM, RDP::kTMEMSize);

    // Loads are indexed by 64-bit TMEM word, 512 of them in 4096 bytes.
    const LoadOperation& load = rdp.tmemLoadOperations[tile.tmem % 512];
    // Bytes per image row: siz 0 is half a byte a texel and each step doubles it, so 64 texels of
    // siz 2 take (64 << 2) >> 1 = 128 bytes.
    const uint32_t imgRow = (uint32_t(load.texture.width) << load.texture.siz) >> 1;
    const uint32_t left = (uint32_t(load.tile.uls >> 2) << load.texture.siz) >> 1;
    uint32_t start = load.texture.address, loaded = 0, row = imgRow;
    if (load.type == LoadOperation::Tile) {
        // Tile coordinates carry two fraction bits. With 128-byte rows of siz 2, uls 16 and ult 8
        // start 4 texels (8 bytes) and 2 rows in, at address + 264.
        start = load.texture.address + left + uint32_t(load.tile.ult >> 2) * imgRow;
        loaded = (uint32_t(load.tile.lrt >> 2) - uint32_t(load.tile.ult >> 2) + 1) * imgRow;
    } else if (load.type == LoadOperation::Block) {
        start = load.texture.address + left + uint32_t(load.tile.ult) * imgRow;
        // Counts whole 64-bit words: at siz 2, uls 0 and lrs 1023 give (1023 >> 2) * 8 + 8 = 2048
        // bytes.
        loaded = ((uint32_t(load.tile.lrs) - uint32_t(load.tile.uls)) >> (4 - (load.tile.siz & 3))) * 8 + 8;
        row = std::max<uint32_t>(imgRow, 8u * tile.line);
    }
    // Takes the larger of what was loaded and what the drawn size spans at the image's stride. A
    // TLUT load leaves loaded at 0, so there only the drawn size counts.
    const uint32_t n =
        std::max<uint32_t>(loaded, uint32_t(height) * std::max<uint32_t>(row, (uint32_t(width) << tile.siz) >> 1));
    if (n != 0) {
        writeRdram(base + ".rice.rdram", state, start, n);
        writeJson(base + ".rice.json", loadJson(load));
    }

    if (tlut != 0) {
        // Palettes start at word 256, the upper half of TMEM, and each 4-bit palette takes 16
        // words: palette 3 is looked up at 304.
        const LoadOperation& palette = rdp.tmemLoadOperations[tile.siz != 0 ? 256 : (256 + 16 * (tile.palette & 15))];
        const uint32_t palRow = (uint32_t(palette.texture.width) << palette.texture.siz) >> 1;
        const int32_t size = int32_t(palRow * (uint32_t(palette.tile.lrt >> 2) - uint32_t(palette.tile.ult >> 2)) +
                                     (uint32_t(palette.tile.lrs >> 2) - uint32_t(palette.tile.uls >> 2)) * 8 + 8);
        // A size that comes out negative is not read.
        if (size > 0) {
            const uint32_t from = palette.texture.address +
                                  ((uint32_t(palette.tile.uls >> 2) << palette.texture.siz) >> 1) +
                                  palRow * uint32_t(palette.tile.ult >> 2);
            writeRdram(base + ".rice.palette.rdram", state, from, uint32_t(size));
        }
        // Written even when no palette bytes were, so the load can still be inspected.
        writeJson(base + ".rice.palette.json", loadJson(palette));
    }

    writeJson(base + ".tile.json",
              {{"tile", tileJson(tile)}, {"width", width}, {"height", height}, {"tlut", tlutText(tlutTypeOf(tlut))}});
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring consumes an argument list, so it works on a copy and leaves args for the real
    // write.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // A format that fails gives the empty string.
    if (length > 0) {
        out.resize(size_t(length));
        // The extra byte is the terminator, which lands on the string's own null.
        std::vsnprintf(out.data(), size_t(length) + 1, format, args);
    }
    va_end(args);
    return out;
}

} // namespace Prism
