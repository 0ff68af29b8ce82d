// The low-mip cache file: entries read with every offset checked against the file, then one
// upload buffer holding the whole file and one copy per level.
#include "textures/low_mip_cache.hpp"

#include <algorithm>
#include <cstring>

#include "textures/texture.hpp"

namespace Prism {

namespace {

// Assembles the value byte by byte, lowest byte first, so the result depends neither on the host's
// byte order nor on the alignment of p. The bytes 01 02 00 00 give 513. The caller must have
// checked that four bytes are there.
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Works for any b above zero, not just powers of two: alignUp(513, 512) is 1024, while 512 stays
// 512.
uint64_t alignUp(uint64_t a, uint64_t b) { return (a + b - 1) / b * b; }
uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Whether an entry can become a texture: a render format, sides in range, no more levels than
// the chain, and each level's data as large as the footprint its copy reads.
bool usable(const LowMipCacheEntry& entry) {
    const facet::RenderFormat format = toRenderFormat(entry.format);
    if (format == facet::RenderFormat::UNKNOWN || entry.levels.empty()) return false;
    if (entry.width == 0 || entry.height == 0 || entry.width > TextureFileMaxSide ||
        entry.height > TextureFileMaxSide) {
        return false;
    }
    // Counts the halvings down to 1, so a longest side of 5 gives 5, 2, 1 and a chain of 3. With
    // 32-bit sides the chain is at most 32, which also keeps the shifts by j below within the
    // width of the type.
    uint32_t chain = 1;
    for (uint32_t side = std::max(entry.width, entry.height); side > 1; side >>= 1) ++chain;
    if (entry.levels.size() > chain) return false;
    const bool blocks = facet::isBlockCompressedFormat(format);
    const uint64_t blockSide = blocks ? 4 : 1;
    const uint64_t bytesPerBlock = facet::formatSize(format);
    for (size_t j = 0; j < entry.levels.size(); ++j) {
        const LowMipCacheLevel& level = entry.levels[j];
        const uint64_t w = std::max(entry.width >> j, 1u), h = std::max(entry.height >> j, 1u);
        // The pitch is rounded up to whole blocks exactly as loadLowMipCache does for rowWidth;
        // the two must stay alike, or this check would measure another footprint than the copy
        // reads.
        const uint64_t rowBlocks = ceilDiv(level.rowPitch, bytesPerBlock);
        if (rowBlocks < ceilDiv(w, blockSide)) return false;
        const uint64_t rows = ceilDiv(h, blockSide);
        // The last row needs only its own blocks, not a full pitch. An 8x8 level of 8-byte blocks
        // with a pitch of 256 has 2 rows and needs 256 + 2 * 8 = 272 bytes. Since h is at least 1,
        // rows - 1 cannot wrap.
        if ((rows - 1) * rowBlocks * bytesPerBlock + ceilDiv(w, blockSide) * bytesPerBlock > level.size) return false;
    }
    return true;
}

} // namespace

// An entry is a 28-byte header, n level sizes, n row pitches, the path, then the level data. Empty
// input gives true and no entries. On false, the entries read before the bad one are still in the
// list, so the caller should look at the result first.
bool parseLowMipCache(const uint8_t* data, uint64_t size, std::vector<LowMipCacheEntry>& entries) {
    entries.clear();
    uint64_t pos = 0;
    while (pos < size) {
        if (size - pos < 28 || read32(data + pos) != LowMipCacheMagic || read32(data + pos + 4) > 3) return false;
        LowMipCacheEntry entry;
        entry.width = read32(data + pos + 8);
        entry.height = read32(data + pos + 12);
        entry.format = read32(data + pos + 16);
        const uint64_t n = read32(data + pos + 20), length = read32(data + pos + 24);
        const uint64_t arrays = pos + 28;
        // The first test bounds n by the bytes left, so the subtraction in the second cannot wrap
        // and the resize below cannot be driven by an absurd count.
        if (n > (size - arrays) / 8 || length > size - arrays - 8 * n) return false;
        entry.path.assign(reinterpret_cast<const char*>(data + arrays + 8 * n), size_t(length));
        std::replace(entry.path.begin(), entry.path.end(), '\\', '/');
        pos = arrays + 8 * n + length;
        entry.levels.resize(size_t(n));
        for (uint64_t j = 0; j < n; ++j) {
            LowMipCacheLevel& level = entry.levels[size_t(j)];
            level.size = read32(data + arrays + 4 * j);
            level.rowPitch = read32(data + arrays + 4 * n + 4 * j);
            // Alignment counts from the start of the file, not of the entry: data after position
            // 600 starts at 1024. The next entry's header follows the last level directly, without
            // padding.
            level.offset = alignUp(pos, 512);
            // Rounding up can carry the offset past the end, so that is tested before it is
            // subtracted from size.
            if (level.offset > size || level.size > size - level.offset) return false;
            pos = level.offset + level.size;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

// Returns false only when the file does not parse, before any output is touched; an entry that is
// not usable is just left out. The recorded copies read from uploadBuffer, so the caller has to
// keep it alive until the command list has executed.
bool loadLowMipCache(facet::RenderDevice& device, facet::RenderCommandList& commandList, const uint8_t* data,
                     uint64_t size, std::unique_ptr<facet::RenderBuffer>& uploadBuffer,
                     LowMipCacheTextureMap& lowMipCacheTextures, uint64_t& totalMemory) {
    std::vector<LowMipCacheEntry> entries;
    if (!parseLowMipCache(data, size, entries)) return false;

    facet::RenderBufferDesc bufferDesc;
    // The file is copied whole and unshifted, so each level.offset from the parser is also its
    // offset in the buffer.
    bufferDesc.size = size;
    bufferDesc.heapType = facet::RenderHeapType::UPLOAD;
    uploadBuffer = device.createBuffer(bufferDesc);
    std::memcpy(uploadBuffer->map(), data, size_t(size));
    uploadBuffer->unmap();

    struct Copy {
        facet::RenderTextureCopyLocation destination, source;
    };
    // Textures wait here until the loop ends. The raw pointers kept in barriers and copies stay
    // good when the owners move on to the map, because moving a unique_ptr does not move the
    // Texture.
    std::vector<std::pair<std::string, std::unique_ptr<Texture>>> added;
    std::vector<facet::RenderTextureBarrier> barriers;
    std::vector<Copy> copies;
    for (const LowMipCacheEntry& entry : entries) {
        // A path already held (by a later pack, or earlier in this file) keeps its texture.
        if (lowMipCacheTextures.count(entry.path) != 0 || !usable(entry)) continue;
        // Textures of this file are not in the map yet, so the count above misses them. An
        // unusable entry does not claim its path: a later usable one with the same path is still
        // taken.
        if (std::any_of(added.begin(), added.end(), [&](const auto& a) { return a.first == entry.path; })) continue;
        const facet::RenderFormat format = toRenderFormat(entry.format);
        auto texture = std::make_unique<Texture>();
        facet::RenderTextureDesc desc;
        desc.dimension = facet::RenderTextureDimension::TEXTURE_2D;
        desc.width = entry.width;
        desc.height = entry.height;
        desc.depth = 1;
        desc.mipLevels = uint32_t(entry.levels.size());
        desc.arraySize = 1;
        desc.format = format;
        texture->texture = device.createTexture(desc);
        texture->format = format;
        texture->width = entry.width;
        texture->height = entry.height;
        texture->mipLevels = desc.mipLevels;
        const uint32_t bytesPerBlock = facet::formatSize(format);
        const bool blocks = facet::isBlockCompressedFormat(format);
        barriers.push_back({texture->texture.get(), facet::RenderTextureLayout::COPY_DEST});
        for (size_t j = 0; j < entry.levels.size(); ++j) {
            const LowMipCacheLevel& level = entry.levels[j];
            Copy copy;
            copy.destination.texture = texture->texture.get();
            copy.destination.type = facet::RenderTextureCopyType::SUBRESOURCE;
            copy.destination.subresource.index = uint32_t(j);
            copy.destination.subresource.arrayIndex = 0;
            copy.source.buffer = uploadBuffer.get();
            copy.source.type = facet::RenderTextureCopyType::PLACED_FOOTPRINT;
            copy.source.placedFootprint.format = format;
            copy.source.placedFootprint.width = std::max(entry.width >> j, 1u);
            copy.source.placedFootprint.height = std::max(entry.height >> j, 1u);
            copy.source.placedFootprint.depth = 1;
            // The row width is in texels, not bytes: a pitch of 256 with 8-byte blocks is 32
            // blocks, or 128 texels.
            copy.source.placedFootprint.rowWidth = uint32_t(ceilDiv(level.rowPitch, bytesPerBlock)) * (blocks ? 4 : 1);
            copy.source.placedFootprint.offset = level.offset;
            copies.push_back(copy);
            texture->memorySize += level.size;
        }
        added.emplace_back(entry.path, std::move(texture));
    }
    // The total is added to, not reset, and counts the level bytes in the file rather than what
    // the device allocates.
    for (auto& [path, texture] : added) {
        totalMemory += texture->memorySize;
        lowMipCacheTextures[path] = LowMipCacheTexture{std::move(texture), false};
    }
    if (!barriers.empty()) {
        // One call moves all the new textures to the copy layout, and it has to be recorded before
        // the copies that write them.
        commandList.barriers(facet::RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    }
    for (const Copy& copy : copies) commandList.copyTextureRegion(copy.destination, copy.source);
    return true;
}

} // namespace Prism
