// DDS files: header and pixel-format decoding, the staging layout of the levels, and upload.
#include "textures/texture.hpp"

#include <algorithm>
#include <cstring>

namespace Prism {

using facet::RenderFormat;

namespace {

// Turns DDS or PNG bytes into a GPU texture plus a recorded copy from a staging buffer. For DDS,
// the header is decoded into a description, planDDS derives where each level sits in the file and
// in staging, fillDDSStaging moves the rows, and setDDS records one copy per level. Planning
// happens before any GPU object is created, so a refused file leaves the texture and the staging
// buffer untouched. Format numbers are those of the DX10 header extension; legacy pixel formats
// are translated to them first, and toRenderFormat then maps them to the renderer's enum. The
// copies are only recorded, so the staging buffer must outlive their execution.
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Packs the letters in the same byte order as read32, so a tag read from the file compares
// directly with a literal. The array has five elements because of the literal's terminating zero,
// which is not used.
constexpr uint32_t fourCC(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
// Works for any nonzero step, not just powers of two, because it divides instead of masking:
// alignUp(300, 256) is 2 * 256 = 512.
uint64_t alignUp(uint64_t a, uint64_t b) { return ceilDiv(a, b) * b; }

constexpr uint32_t FlagFourCC = 0x4, FlagRGB = 0x40, FlagLuminance = 0x20000, FlagAlpha = 0x2, FlagBump = 0x80000;
constexpr uint32_t HeaderDepth = 0x800000;
constexpr uint32_t Caps2CubeMap = 0x200, Caps2AllFaces = 0xFE00, Caps2Volume = 0x200000;

// The fields follow the order of the header words at bytes 80 to 104, since decodeDDSHeader fills
// the struct by position. Reordering them would silently swap masks.
struct PixelFormat {
    uint32_t flags, fourCC, bits, r, g, b, a;
};

bool masks(const PixelFormat& pf, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return pf.bits == bits && pf.r == r && pf.g == g && pf.b == b && pf.a == a;
}

// Returns 0 when nothing matches. decodeDDSHeader still succeeds with format 0 and zero pitches;
// planDDS is what turns such a file away.
uint32_t legacyFormat(const PixelFormat& pf) {
    if (pf.flags & FlagFourCC) {
        switch (pf.fourCC) {
        case fourCC("DXT1"): return 71;
        // DXT2 and DXT4 differ from DXT3 and DXT5 only in premultiplied alpha, a distinction the
        // returned number does not carry.
        case fourCC("DXT2"):
        case fourCC("DXT3"): return 74;
        case fourCC("DXT4"):
        case fourCC("DXT5"): return 77;
        case fourCC("ATI1"):
        case fourCC("BC4U"): return 80;
        case fourCC("BC4S"): return 81;
        case fourCC("ATI2"):
        case fourCC("BC5U"): return 83;
        case fourCC("BC5S"): return 84;
        case fourCC("RGBG"): return 68;
        case fourCC("GRGB"): return 69;
        case fourCC("YUY2"): return 107;
        // The field can also hold a small plain number instead of four letters, so these cases
        // compare the raw value.
        case 36: return 11;
        case 110: return 13;
        case 111: return 54;
        case 112: return 34;
        case 113: return 10;
        case 114: return 41;
        case 115: return 16;
        case 116: return 2;
        case 23: return 85;
        case 25: return 86;
        case 26: return 115;
        case 28: return 61;
        case 31: return 24;
        default: return 0;
        }
    }
    if (pf.flags & FlagRGB) {
        if (masks(pf, 16, 0x7C00, 0x3E0, 0x1F, 0x8000)) return 86;
        if (masks(pf, 16, 0xF800, 0x7E0, 0x1F, 0)) return 85;
        if (masks(pf, 16, 0xF00, 0xF0, 0xF, 0xF000)) return 115;
        if (pf.bits == 24 && pf.r == 0xFF0000 && pf.g == 0xFF00 && pf.b == 0xFF) return 88;
        if (masks(pf, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 28;
        if (masks(pf, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)) return 87;
        if (masks(pf, 32, 0xFF0000, 0xFF00, 0xFF, 0)) return 88;
        if (masks(pf, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)) return 24;
        if (masks(pf, 32, 0xFFFF, 0xFFFF0000, 0, 0)) return 35;
        if (masks(pf, 32, 0xFFFFFFFF, 0, 0, 0)) return 41;
        return 0;
    }
    if (pf.flags & FlagLuminance) {
        if (masks(pf, 8, 0xFF, 0, 0, 0)) return 61;
        if (masks(pf, 8, 0xFF, 0, 0, 0xFF00)) return 49;
        if (masks(pf, 16, 0xFFFF, 0, 0, 0)) return 56;
        if (masks(pf, 16, 0xFF, 0, 0, 0xFF00)) return 49;
        return 0;
    }
    if (pf.flags & FlagAlpha) return pf.bits == 8 ? 65 : 0;
    if (pf.flags & FlagBump) {
        if (masks(pf, 16, 0xFF, 0xFF00, 0, 0)) return 51;
        if (masks(pf, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 31;
        if (masks(pf, 32, 0xFFFF, 0xFFFF0000, 0, 0)) return 37;
    }
    return 0;
}

// Counts the halvings down to 1, plus the base level: 256 gives 9, and 5 goes 5, 2, 1 and gives 3.
// A side of 0 or 1 gives 1.
uint32_t fullChainLength(uint32_t side) {
    uint32_t levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace

// The unit is the block of getBlockSize: a 4x4 group for the block-compressed ranges, so 71 gives
// 64 bits for 16 texels. 0 marks a format without a known size, which planDDS refuses.
uint32_t getBitsPerBlock(uint32_t f) {
    if (f >= 1 && f <= 4) return 128;
    if (f >= 5 && f <= 8) return 96;
    if (f >= 9 && f <= 22) return 64;
    if (f >= 23 && f <= 47) return 32;
    if (f >= 48 && f <= 59) return 16;
    if (f >= 60 && f <= 65) return 8;
    if (f == 66) return 1;
    if (f >= 67 && f <= 69) return 32;
    if ((f >= 70 && f <= 72) || (f >= 79 && f <= 81)) return 64;
    if ((f >= 73 && f <= 78) || (f >= 82 && f <= 84) || (f >= 94 && f <= 99)) return 128;
    if (f == 85 || f == 86 || f == 115) return 16;
    if (f >= 87 && f <= 93) return 32;
    if (f == 107) return 32;
    return 0;
}

void getBlockSize(uint32_t f, uint32_t& blockWidth, uint32_t& blockHeight) {
    const bool blocks = (f >= 70 && f <= 84) || (f >= 94 && f <= 99);
    blockWidth = blocks ? 4 : 1;
    blockHeight = blocks ? 4 : 1;
}

// The ranges are shifted by a constant, so they depend on RenderFormat keeping its order: 71
// becomes 71 - 70 + 54 = 55. Inserting an enum value inside a range would shift every format after
// it. Formats can have a size in getBitsPerBlock and still be UNKNOWN here; those decode but
// cannot be uploaded.
RenderFormat toRenderFormat(uint32_t f) {
    auto at = [](uint32_t n) { return RenderFormat(n); };
    if (f >= 1 && f <= 18) return at(f);
    if (f == 27) return RenderFormat::R8G8B8A8_TYPELESS;
    if (f == 28) return RenderFormat::R8G8B8A8_UNORM;
    if (f >= 30 && f <= 32) return at(f - 30 + 21);
    if (f == 87) return RenderFormat::B8G8R8A8_UNORM;
    if (f >= 33 && f <= 38) return at(f - 33 + 25);
    if (f >= 39 && f <= 43) {
        // A table instead of a shift, because the target numbers skip 33: 40 maps to 32, but 41
        // maps to 34.
        static constexpr uint32_t r32[] = {31, 32, 34, 35, 36};
        return at(r32[f - 39]);
    }
    if (f >= 48 && f <= 64) return at(f - 48 + 37);
    if (f >= 70 && f <= 84) return at(f - 70 + 54);
    if (f >= 94 && f <= 99) return at(f - 94 + 69);
    return RenderFormat::UNKNOWN;
}

bool decodeDDSHeader(const std::vector<uint8_t>& bytes, DDSDescription& d) {
    return decodeDDSHeader(bytes.data(), bytes.size(), d);
}

// Resets the description first, so a false return can leave it partly filled and its contents must
// not be used. Success means the header is consistent; whether the file holds all its texel data
// is checked in planDDS.
bool decodeDDSHeader(const uint8_t* bytes, size_t size, DDSDescription& d) {
    d = DDSDescription();
    // 128 bytes are the magic plus the 124-byte header, which covers every fixed offset read
    // below. The size test comes first so that memcmp never reads a shorter buffer.
    if (size < 128 || std::memcmp(bytes, "DDS ", 4) != 0) return false;
    const uint32_t headerFlags = read32(bytes + 8);
    // A zero in these fields counts as 1, so later divisions, shifts and loops always see at least
    // one texel and one level.
    d.height = std::max(read32(bytes + 12), 1u);
    d.width = std::max(read32(bytes + 16), 1u);
    d.depth = std::max(read32(bytes + 24), 1u);
    d.mipLevels = std::max(read32(bytes + 28), 1u);
    const PixelFormat pf{read32(bytes + 80), read32(bytes + 84),  read32(bytes + 88), read32(bytes + 92),
                         read32(bytes + 96), read32(bytes + 100), read32(bytes + 104)};
    const uint32_t caps2 = read32(bytes + 112);

    if ((pf.flags & FlagFourCC) && pf.fourCC == fourCC("DX10")) {
        // The extension adds 20 bytes after the basic header, and texel data then starts at 148
        // instead of 128.
        if (size < 148) return false;
        d.format = read32(bytes + 128);
        d.arraySize = std::max(read32(bytes + 140), 1u);
        d.headerSize = 148;
        switch (bytes[132]) {
        case 4:
            d.type = DDSDescription::Volume;
            d.arraySize = 1;
            break;
        case 3:
            d.depth = 1;
            // The 0x4 bit of this word is what separates a cube map from a plain 2D texture; both
            // use dimension 3.
            d.type = (read32(bytes + 136) & 0x4) ? DDSDescription::CubeMap : DDSDescription::TwoDimensional;
            break;
        case 2:
            d.depth = 1;
            d.type = DDSDescription::OneDimensional;
            break;
        default: return false; // buffers and unknown dimensions are no textures
        }
    } else {
        d.format = legacyFormat(pf);
        if ((caps2 & Caps2Volume) || (headerFlags & HeaderDepth)) {
            d.type = DDSDescription::Volume;
        } else if (caps2 & Caps2CubeMap) {
            // The mask contains the cube map bit and the six face bits, so a cube map with any
            // face missing is refused.
            if ((caps2 & Caps2AllFaces) != Caps2AllFaces) return false;
            d.type = DDSDescription::CubeMap;
            d.arraySize = 1;
            d.depth = 1;
        } else {
            d.type = DDSDescription::TwoDimensional;
            d.depth = 1;
        }
    }

    // Sides and a level count beyond the full chain are lies no texture can have.
    if (d.width > TextureFileMaxSide || d.height > TextureFileMaxSide || d.depth > 2048) return false;
    // The longest side decides: 256x64 allows 9 levels. The limit also keeps the level index below
    // 32, which the shifts by level in planDDS need.
    if (d.mipLevels > fullChainLength(std::max({d.width, d.height, d.depth}))) return false;

    d.bitsPerBlock = getBitsPerBlock(d.format);
    getBlockSize(d.format, d.blockWidth, d.blockHeight);
    // Rows are counted in whole blocks and rounded up to whole bytes. A width of 10 at 64 bits per
    // 4x4 block is 3 blocks, 192 bits, 24 bytes.
    const uint64_t rowPitch = (ceilDiv(d.width, d.blockWidth) * d.bitsPerBlock + 7) / 8;
    const uint64_t depthPitch = rowPitch * ceilDiv(d.height, d.blockHeight);
    // The height spans at least one block row, so rowPitch is never larger than depthPitch and
    // this one test covers both narrowing casts.
    if (depthPitch > UINT32_MAX) return false;
    d.rowPitch = uint32_t(rowPitch);
    d.depthPitch = uint32_t(depthPitch);
    return true;
}

// Computes the layout from the header and the file size without reading texels. Cube maps decode
// but are refused here. arraySize is not consulted, so for an array file the offsets follow the
// first element's chain only.
bool planDDS(const uint8_t* bytes, size_t size, DDSLayout& layout) {
    layout = DDSLayout();
    DDSDescription& d = layout.description;
    if (!decodeDDSHeader(bytes, size, d)) return false;
    layout.renderFormat = toRenderFormat(d.format);
    if (layout.renderFormat == RenderFormat::UNKNOWN || d.type == DDSDescription::CubeMap || d.bitsPerBlock == 0) {
        return false;
    }
    const bool blocks = d.blockWidth > 1;
    if (d.type == DDSDescription::OneDimensional && (blocks || d.height != 1)) return false;

    const uint32_t bytesPerBlock = facet::formatSize(layout.renderFormat);
    // The texture's base size is rounded up to whole blocks: a 10x6 block-compressed file becomes
    // a 12x8 texture. Uncompressed formats have 1x1 blocks and keep their size.
    layout.width = uint32_t(alignUp(d.width, d.blockWidth));
    layout.height = uint32_t(alignUp(d.height, d.blockHeight));
    uint64_t fileOffset = d.headerSize;
    uint64_t running = 0;
    for (uint32_t i = 0; i < d.mipLevels; ++i) {
        DDSLevelLayout level;
        // File sizes halve from the original side, texture sizes from the rounded one, and the two
        // can drift apart. With width 9 and 4x4 blocks, level 1 is 4 wide in the file, one block,
        // but 12 >> 1 = 6 wide in the texture, two blocks.
        const uint64_t w = std::max(1u, d.width >> i), h = std::max(1u, d.height >> i);
        level.width = std::max(1u, layout.width >> i);
        level.height = std::max(1u, layout.height >> i);
        level.fileOffset = fileOffset;
        level.fileRowPitch = uint32_t((ceilDiv(w, d.blockWidth) * d.bitsPerBlock + 7) / 8);
        level.fileRows = uint32_t(ceilDiv(h, d.blockHeight));
        // The texture's own level can be a block wider than the file's; the staging rows hold
        // both, and rows and levels start on whole texels (12-byte texels included) so the
        // copy's row width matches the stride.
        const uint64_t texturePitch = ceilDiv(level.width, d.blockWidth) * bytesPerBlock;
        uint64_t pitch = alignUp(std::max<uint64_t>(level.fileRowPitch, texturePitch), 256);
        while (pitch % bytesPerBlock != 0) pitch += 256;
        level.stagingRowPitch = uint32_t(pitch);
        level.stagingRows = uint32_t(ceilDiv(level.height, d.blockHeight));
        // Levels start on 512-byte boundaries, and the loop below adds the whole-texel rule: with
        // 12-byte texels an offset of 512 moves on to 1536.
        level.stagingOffset = alignUp(running, 512);
        while (level.stagingOffset % bytesPerBlock != 0) level.stagingOffset += 512;
        running = level.stagingOffset + uint64_t(level.stagingRows) * level.stagingRowPitch;
        // A volume's level holds all its slices; only the first is uploaded.
        const uint64_t slices = d.type == DDSDescription::Volume ? std::max(1u, d.depth >> i) : 1;
        fileOffset += uint64_t(level.fileRowPitch) * level.fileRows * slices;
        layout.levels.push_back(level);
    }
    // After the loop this is the end of the last level. fillDDSStaging does no bounds checks of
    // its own and relies on this test.
    if (fileOffset > size) return false;
    layout.stagingSize = running;
    return true;
}

// Needs a layout from a successful planDDS over the same bytes, and a destination of at least
// stagingSize bytes.
void fillDDSStaging(const uint8_t* bytes, const DDSLayout& layout, uint8_t* staging) {
    // Row padding, and the extra blocks where the texture's level is larger than the file's, have
    // no source data, so they are zeroed beforehand.
    std::memset(staging, 0, layout.stagingSize);
    for (const DDSLevelLayout& level : layout.levels) {
        const uint8_t* src = bytes + level.fileOffset;
        uint8_t* dst = staging + level.stagingOffset;
        // With equal pitches the rows are contiguous on both sides and one copy covers the level,
        // for example 256 four-byte texels at 1024 bytes per row.
        if (level.fileRowPitch == level.stagingRowPitch) {
            std::memcpy(dst, src, size_t(level.fileRowPitch) * level.fileRows);
            continue;
        }
        for (uint32_t row = 0; row < level.fileRows; ++row) {
            std::memcpy(dst + size_t(row) * level.stagingRowPitch, src + size_t(row) * level.fileRowPitch,
                        level.fileRowPitch);
        }
    }
}

namespace {

// Without a pool the buffer comes from the device and the mutex is ignored. With both, the lock
// covers only the allocation, not the later mapping and filling.
std::unique_ptr<facet::RenderBuffer> createStaging(facet::RenderDevice* device, uint64_t size, facet::RenderPool* pool,
                                                   std::mutex* poolMutex) {
    facet::RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = facet::RenderHeapType::UPLOAD;
    if (pool == nullptr) return device->createBuffer(desc);
    if (poolMutex == nullptr) return pool->createBuffer(desc);
    std::lock_guard<std::mutex> lock(*poolMutex);
    return pool->createBuffer(desc);
}

} // namespace

// rowPitch is in bytes and may exceed w * 4; pixels must hold rowPitch * h bytes. The source is
// copied before returning, so the caller may free it, while stagingBuffer has to stay alive until
// the command list has executed.
void Texture::setRGBA32(facet::RenderDevice* device, facet::RenderCommandList* commandList, const uint8_t* pixels,
                        uint32_t w, uint32_t h, uint32_t rowPitch, std::unique_ptr<facet::RenderBuffer>& stagingBuffer,
                        facet::RenderPool* pool, std::mutex* poolMutex) {
    format = RenderFormat::R8G8B8A8_UNORM;
    width = w;
    height = h;
    mipLevels = 1;
    facet::RenderTextureDesc desc;
    desc.dimension = facet::RenderTextureDimension::TEXTURE_2D;
    desc.width = w;
    desc.height = h;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = format;
    texture = device->createTexture(desc);

    // A 100-texel row of 400 bytes is padded to 512. The footprint below takes its row width in
    // texels, hence 512 / 4 = 128.
    const uint32_t alignedPitch = uint32_t(alignUp(rowPitch, 256));
    memorySize = uint64_t(alignedPitch) * h;
    stagingBuffer = createStaging(device, memorySize, pool, poolMutex);
    auto* dst = static_cast<uint8_t*>(stagingBuffer->map());
    if (alignedPitch == rowPitch) {
        std::memcpy(dst, pixels, size_t(rowPitch) * h);
    } else {
        for (uint32_t row = 0; row < h; ++row) {
            std::memcpy(dst + size_t(row) * alignedPitch, pixels + size_t(row) * rowPitch, rowPitch);
        }
    }
    stagingBuffer->unmap();

    // The texture must be in the copy destination layout before the copy. It is left in that
    // layout, so sampling it later needs another barrier.
    facet::RenderTextureBarrier barrier{texture.get(), facet::RenderTextureLayout::COPY_DEST};
    commandList->barriers(facet::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    commandList->copyTextureRegion(
        facet::RenderTextureCopyLocation::subresourceOf(texture.get(), 0),
        facet::RenderTextureCopyLocation::footprint(stagingBuffer.get(), format, w, h, alignedPitch / 4, 0));
}

bool Texture::setDDS(facet::RenderDevice* device, facet::RenderCommandList* commandList,
                     const std::vector<uint8_t>& bytes, std::unique_ptr<facet::RenderBuffer>& stagingBuffer,
                     facet::RenderPool* pool, std::mutex* poolMutex) {
    DDSLayout layout;
    // Everything that can be refused is refused here, before any member or the staging buffer is
    // changed.
    if (!planDDS(bytes.data(), bytes.size(), layout)) return false;
    const DDSDescription& d = layout.description;

    facet::RenderTextureDesc desc;
    desc.dimension = d.type == DDSDescription::OneDimensional ? facet::RenderTextureDimension::TEXTURE_1D
                     : d.type == DDSDescription::Volume       ? facet::RenderTextureDimension::TEXTURE_3D
                                                              : facet::RenderTextureDimension::TEXTURE_2D;
    desc.width = layout.width;
    desc.height = layout.height;
    // Volumes also get a depth of 1, matching the staging data, which holds only the first slice
    // of each level.
    desc.depth = 1;
    desc.mipLevels = d.mipLevels;
    desc.arraySize = 1;
    desc.format = layout.renderFormat;
    texture = device->createTexture(desc);
    width = layout.width;
    height = layout.height;
    mipLevels = d.mipLevels;
    format = layout.renderFormat;
    memorySize = layout.stagingSize;

    stagingBuffer = createStaging(device, layout.stagingSize, pool, poolMutex);
    fillDDSStaging(bytes.data(), layout, static_cast<uint8_t*>(stagingBuffer->map()));
    stagingBuffer->unmap();

    facet::RenderTextureBarrier barrier{texture.get(), facet::RenderTextureLayout::COPY_DEST};
    commandList->barriers(facet::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    const uint32_t bytesPerBlock = facet::formatSize(format);
    for (uint32_t i = 0; i < mipLevels; ++i) {
        const DDSLevelLayout& level = layout.levels[i];
        // Converts the byte stride to texels by way of blocks: 256 bytes at 8 bytes per block are
        // 32 blocks, or 128 texels with 4-wide blocks. The pitch is a multiple of the block size,
        // so nothing is rounded.
        const uint32_t rowWidth = uint32_t(ceilDiv(level.stagingRowPitch, bytesPerBlock)) * d.blockWidth;
        commandList->copyTextureRegion(facet::RenderTextureCopyLocation::subresourceOf(texture.get(), i),
                                       facet::RenderTextureCopyLocation::footprint(stagingBuffer.get(), format,
                                                                                   level.width, level.height, rowWidth,
                                                                                   level.stagingOffset));
    }
    return true;
}

// The format is chosen by the leading bytes, not by a file name. The caller owns the returned
// texture; on null, the unique_ptr has already freed the unfinished one.
Texture* loadTextureFromBytes(facet::RenderDevice* device, facet::RenderCommandList* commandList,
                              const std::vector<uint8_t>& bytes, std::unique_ptr<facet::RenderBuffer>& stagingBuffer,
                              facet::RenderPool* pool, std::mutex* poolMutex) {
    if (bytes.size() < 4) return nullptr;
    auto texture = std::make_unique<Texture>();
    if (std::memcmp(bytes.data(), "DDS ", 4) == 0) {
        if (texture->setDDS(device, commandList, bytes, stagingBuffer, pool, poolMutex)) return texture.release();
        return nullptr;
    }
    static constexpr uint8_t pngMagic[4] = {0x89, 'P', 'N', 'G'};
    if (std::memcmp(bytes.data(), pngMagic, 4) == 0) {
        std::vector<uint8_t> rgba;
        uint32_t width = 0, height = 0;
        if (decodePNG(bytes.data(), bytes.size(), rgba, width, height)) {
            texture->setRGBA32(device, commandList, rgba.data(), width, height, width * 4, stagingBuffer, pool,
                               poolMutex);
            return texture.release();
        }
    }
    return nullptr;
}

} // namespace Prism
