// The texture record every part of the texture side passes around (TMEM uploads, decoded RGBA32
// textures, pictures from DDS and PNG files), and the readers that turn file bytes into one.
// Nothing here submits GPU work: uploads are recorded into the caller's open command list and
// read from a staging buffer the caller keeps alive until the list has run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "facet/render_interface.hpp"
#include "prism/dl/rdp.hpp"

namespace Prism {

struct Texture {
    uint64_t creationFrame = 0;
    std::unique_ptr<facet::RenderTexture> texture;
    std::unique_ptr<facet::RenderTexture> tmem;
    facet::RenderFormat format = facet::RenderFormat::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tlut = 0;
    TileDescriptor loadTile;
    uint32_t mipLevels = 0;
    uint64_t memorySize = 0;
    std::vector<uint8_t> bytesTMEM;
    bool decodeTMEM = false;

    // One level of tightly or loosely packed RGBA8 rows (rowPitch bytes apart).
    void setRGBA32(facet::RenderDevice* device, facet::RenderCommandList* commandList, const uint8_t* pixels,
                   uint32_t width, uint32_t height, uint32_t rowPitch,
                   std::unique_ptr<facet::RenderBuffer>& stagingBuffer, facet::RenderPool* pool = nullptr,
                   std::mutex* poolMutex = nullptr);
    // False (and nothing created) for a file this reader refuses.
    bool setDDS(facet::RenderDevice* device, facet::RenderCommandList* commandList, const std::vector<uint8_t>& bytes,
                std::unique_ptr<facet::RenderBuffer>& stagingBuffer, facet::RenderPool* pool = nullptr,
                std::mutex* poolMutex = nullptr);
};

struct DDSDescription {
    enum Type : uint8_t { OneDimensional = 0, TwoDimensional = 1, Volume = 2, CubeMap = 3 };

    uint32_t format = 0; // DXGI code, 0 when none was recognised
    uint8_t type = TwoDimensional;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipLevels = 1;
    uint32_t arraySize = 1;
    uint32_t rowPitch = 0;
    uint32_t depthPitch = 0;
    uint32_t bitsPerBlock = 0;
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    uint32_t headerSize = 128;
};

// Largest side of a texture file this reader accepts.
constexpr uint32_t TextureFileMaxSide = 16384;
// Largest picture a PNG may decode to (4096 x 4096, 64 MiB as RGBA8): a tiny file of one-bit
// rows can otherwise ask for gigabytes.
constexpr uint64_t PNGMaxPixels = 4096ull * 4096ull;

bool decodeDDSHeader(const std::vector<uint8_t>& bytes, DDSDescription& description);
bool decodeDDSHeader(const uint8_t* bytes, size_t size, DDSDescription& description);
void getBlockSize(uint32_t dxgiFormat, uint32_t& blockWidth, uint32_t& blockHeight);
// Bits of one texel, or of one 4x4 block of the block-compressed codes; 0 for unknown codes.
uint32_t getBitsPerBlock(uint32_t dxgiFormat);
facet::RenderFormat toRenderFormat(uint32_t dxgiFormat);

// Where each level of a DDS file lies in the file and in the staging buffer.
struct DDSLevelLayout {
    uint64_t fileOffset = 0;
    uint32_t fileRowPitch = 0;
    uint32_t fileRows = 0; // rows of blocks
    uint64_t stagingOffset = 0;
    uint32_t stagingRowPitch = 0;
    uint32_t stagingRows = 0;
    uint32_t width = 0; // the texture's own level, in texels
    uint32_t height = 0;
};

struct DDSLayout {
    DDSDescription description;
    facet::RenderFormat renderFormat = facet::RenderFormat::UNKNOWN;
    uint32_t width = 0; // rounded up to whole blocks
    uint32_t height = 0;
    std::vector<DDSLevelLayout> levels;
    uint64_t stagingSize = 0;
};

// Decodes the header and lays the levels out; false for anything that cannot be uploaded,
// including a file shorter than the levels it declares. Nothing is allocated beyond the layout.
bool planDDS(const uint8_t* bytes, size_t size, DDSLayout& layout);
// Copies the file's levels into a zeroed staging area of layout.stagingSize bytes.
void fillDDSStaging(const uint8_t* bytes, const DDSLayout& layout, uint8_t* staging);

// Checks a PNG's signature, header and chunk lengths against the file before anything is decoded:
// sides from 1 to TextureFileMaxSide and at most PNGMaxPixels pixels, a valid depth and colour
// type, every chunk inside the file, and enough compressed image data for the size it declares.
bool checkPNGHeader(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height);
// RGBA8 pixels, width x 4 bytes per row. A picture over PNGMaxPixels, or with a side over
// TextureFileMaxSide, is refused with a line on stderr.
bool decodePNG(const uint8_t* bytes, size_t size, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height);

// A new texture from DDS or PNG bytes, or null. commandList must be open.
Texture* loadTextureFromBytes(facet::RenderDevice* device, facet::RenderCommandList* commandList,
                              const std::vector<uint8_t>& bytes, std::unique_ptr<facet::RenderBuffer>& stagingBuffer,
                              facet::RenderPool* pool = nullptr, std::mutex* poolMutex = nullptr);

} // namespace Prism
