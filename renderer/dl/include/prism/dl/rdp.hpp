// The display-list side's model of the RDP: images, tiles, other modes, the combiner, colours and
// their stacks, TMEM and the load commands that fill it. Setters report what changed to the State
// as draw attributes, so the next primitive starts a new draw call.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "prism/dl/draw_attributes.hpp"
#include "prism/fixed_rect.hpp"

namespace Prism {

class State;
struct GBI;

struct TextureImage {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
    bool operator==(const TextureImage&) const = default;
};
using ColorImage = TextureImage;

struct TileDescriptor {
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t line = 0;
    uint16_t tmem = 0;
    uint8_t palette = 0;
    uint8_t cms = 0;
    uint8_t cmt = 0;
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    uint16_t uls = 0, ult = 0, lrs = 0, lrt = 0;
    bool operator==(const TileDescriptor&) const = default;
};

struct ExtendedAlignment {
    uint16_t leftAnchor = 2048;
    uint16_t rightAnchor = 2048;
    int32_t ulxOffset = 0, ulyOffset = 0, lrxOffset = 0, lryOffset = 0;
    int32_t ulxBound = INT32_MIN, ulyBound = INT32_MIN, lrxBound = INT32_MAX, lryBound = INT32_MAX;
    bool operator==(const ExtendedAlignment&) const = default;
};

struct LoadOperation {
    enum Type : uint32_t { Tile = 0, Block = 1, TLUT = 2 };
    uint32_t type = Tile;
    TileDescriptor tile;
    TextureImage texture;
    uint8_t operationTile = 0;
    uint16_t uls = 0, ult = 0, lrs = 0, lrt = 0;
};

using Color4 = std::array<float, 4>;

// Sixteen entries and a depth of 1-16; the entry at the depth is the current one.
template <typename T>
struct RDPStack {
    static constexpr int32_t kSize = 16;
    T entries[kSize] = {};
    int32_t depth = 1;
    T& current() { return entries[depth - 1]; }
    const T& current() const { return entries[depth - 1]; }
    bool push() {
        if (depth > kSize - 1) return false;
        entries[depth] = entries[depth - 1];
        ++depth;
        return true;
    }
    bool pop() {
        if (depth < 2) return false;
        --depth;
        return true;
    }
};

struct ScissorEntry {
    FixedRect rect;
    uint8_t mode = 0;
    uint16_t leftAnchor = 2048;
    uint16_t rightAnchor = 2048;
};

// A raw RDP triangle's words for the raster shader, eight vectors of four: flags (bit 0 shade, bit
// 1 texture coordinates stepped, which perspective leaves to the GPU, bit 2 antialiased: drawn
// over every pixel it may touch, the shader keeping those of any covered sub-sample, bit 3 right
// major: its spans run from the major edge leftwards), XH and DxHDy (16.16) and the first scanline; the shade's R, G, B, A at the major edge's top, their x
// slopes and their edge slopes; S and T there and their x slopes; their edge slopes and two zeros;
// YH, YM and YL (11.2) and a zero; XM, DxMDy, XL and DxLDy (16.16). Attribute values are the
// command's 16.16 words.
using RawTriangleRecord = std::array<int32_t, 32>;
constexpr uint32_t NoRawTriangles = 0xFFFFFFFFu;

class RDP {
public:
    static constexpr uint32_t kTMEMSize = 4096;

    explicit RDP(State* state);
    ~RDP();
    RDP(const RDP&) = delete;
    RDP& operator=(const RDP&) = delete;

    void setGBI();
    void reset();
    void resetExtended();

    // x moved by a fraction (anchor / 256) of the colour image's width; 2048 and above: unchanged.
    int32_t anchorX(int32_t x, uint16_t anchor) const {
        return anchor >= 2048 ? x : x + int32_t((uint32_t(colorImage.width) * anchor) / 256);
    }
    // Opens a new framebuffer pair when the colour or the depth image changed.
    void checkFramebufferPair();
    // An image address as the RDP sees it: 31 bits under extended addressing with bit 31 set, else 24.
    uint32_t maskAddress(uint32_t address) const;

    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setCombine(uint64_t value);
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt,
                 uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void setTileHash(uint8_t tile, uint64_t hash);
    void clearTileHash(uint8_t tile);
    void setEnvColor(uint32_t color);
    void setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t color);
    void setBlendColor(uint32_t color);
    void setFogColor(uint32_t color);
    void setFillColor(uint32_t color);
    void setOtherMode(uint32_t high, uint32_t low);
    void setPrimDepth(uint16_t z, uint16_t deltaZ);
    void setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5);
    void setKeyR(uint32_t center, uint32_t scale, uint32_t width);
    void setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB,
                  uint32_t widthB);
    void setRectAlign(const ExtendedAlignment& a) { rectAlign = a; }
    void setScissorAlign(const ExtendedAlignment& a) { scissorAlign = a; }
    void setRectFlag(uint8_t value) { rectFlag = value; }
    void setExtendedFlag0(bool on);
    void setExtendedMode(uint32_t value);
    void setExtendedFlag3(bool on);

    void pushCombine() { combine.push(); }
    void popCombine() { popAndMark(combine.pop(), DrawAttribute::Combine); }
    void pushEnvColor() { envColor.push(); }
    void popEnvColor() { popAndMark(envColor.pop(), DrawAttribute::EnvColor); }
    void pushPrimColor();
    void popPrimColor();
    void pushBlendColor() { blendColor.push(); }
    void popBlendColor() { popAndMark(blendColor.pop(), DrawAttribute::BlendColor); }
    void pushFogColor() { fogColor.push(); }
    void popFogColor() { popAndMark(fogColor.pop(), DrawAttribute::FogColor); }
    void pushFillColor() { fillColor.push(); }
    void popFillColor() { popAndMark(fillColor.pop(), DrawAttribute::FillColor); }
    void pushScissor() { scissor.push(); }
    void popScissor() { popAndMark(scissor.pop(), DrawAttribute::Scissor); }

    // The scissor (10.2 coordinates) with the scissor alignment, or with one given by the caller.
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void setScissorAligned(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                           const ExtendedAlignment& align);
    // Rectangles in 10.2 coordinates; s, t are s10.5 texels, dsdx, dtdy s5.10 texels per pixel.
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void fillRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& align);
    void texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t, int16_t dsdx,
                 int16_t dtdy, bool flip);
    void texRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                        int16_t dsdx, int16_t dtdy, bool flip, const ExtendedAlignment& align);
    void drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx, int16_t dtdy,
                  bool flip, const ExtendedAlignment& align);
    // Triangles of a raw RDP stream: 3 x count vertices (x, y in pixels, depth, W), and each
    // triangle's record (none: the GPU interpolates its vertices' attributes).
    void drawRawTriangles(uint32_t count, const std::array<float, 4>* positions, const std::array<float, 2>* texcoords,
                          const std::array<float, 4>* colors, uint8_t tile, uint8_t levelField,
                          const RawTriangleRecord* records = nullptr);

    // Widens the texture-coordinate bounds of the open draw call's tiles by (s, t).
    void extendTexcoordBounds(float s, float t);

    // The load commands: they store the tile size and record the load; bytes move at the replay.
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt);
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // With deferred set only the bookkeeping runs; otherwise the bytes are copied into TMEM.
    void loadTileOperation(const TileDescriptor& tile, const TextureImage& texture, bool deferred);
    void loadBlockOperation(const TileDescriptor& tile, const TextureImage& texture, bool deferred);
    void loadTLUTOperation(const TileDescriptor& tile, const TextureImage& texture, bool deferred);
    // The framebuffer side of a deferred load. A load that reads rows the open pair drew ends the
    // pair; with "Copy with GPU" on, the TMEM words a load fills from a framebuffer are recorded
    // as its regions, with a tile copy for tile and block loads (none for palettes).
    void checkImageOverlap(uint32_t start, uint32_t end);
    void checkFramebufferLoad(uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start, uint32_t end,
                              uint32_t lineWidth, uint32_t rows, bool split);
    void checkPaletteLoad(uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start, uint32_t end,
                          bool split);
    // The background command's framebuffer fast path and replacement lookup.
    bool checkBackgroundFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    bool hashBackgroundLoad(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t a, uint8_t b,
                            uint16_t c, uint16_t d, uint64_t& hashOut);
    // Replays a recorded load (as the texture resolution does) and remembers it by TMEM word.
    void replayLoad(const LoadOperation& op);

    uint8_t TMEM[kTMEMSize] = {};
    TextureImage texture;
    TileDescriptor tiles[8];
    uint64_t tileHashes[8] = {};
    ColorImage colorImage;
    bool colorImageChanged = false;
    uint32_t depthImageAddress = 0;
    bool depthImageChanged = false;
    ExtendedAlignment rectAlign;
    ExtendedAlignment scissorAlign;
    uint8_t rectFlag = 0;
    uint32_t extendedFlags = 0;
    LoadOperation tmemLoadOperations[512] = {};
    GBI* rdpGBI = nullptr;
    uint8_t commandWordLengths[256] = {};
    State* state;
    struct {
        uint32_t L = 0;
        uint32_t H = 0;
    } otherMode;
    RDPStack<uint64_t> combine;
    RDPStack<Color4> envColor;
    // Primitive colour and LOD share this depth.
    int32_t primDepthIndex = 1;
    Color4 primColorStack[16] = {};
    std::array<float, 2> primLODStack[16] = {};
    RDPStack<std::array<float, 2>> primDepth;
    RDPStack<Color4> blendColor;
    RDPStack<Color4> fogColor;
    RDPStack<uint32_t> fillColor;
    RDPStack<ScissorEntry> scissor;
    int32_t convertK[6] = {};
    std::array<float, 3> keyCenter = {};
    std::array<float, 3> keyScale = {};
    // The key widths (4.8), red, green, blue.
    std::array<int32_t, 3> keyWidth = {};

    alignas(8) uint8_t carryOver[256] = {};
    uint32_t carryOverHeld = 0;
    uint32_t carryOverMissing = 0;

    std::vector<uint32_t> rawTriangleCommands;
    std::vector<std::array<float, 4>> rawPositions;
    std::vector<std::array<float, 4>> rawColors;
    std::vector<std::array<float, 2>> rawTexcoords;
    std::vector<void*> newTMEMRegions;

    Color4& primColor() { return primColorStack[primDepthIndex - 1]; }
    std::array<float, 2>& primLOD() { return primLODStack[primDepthIndex - 1]; }

private:
    void popAndMark(bool popped, uint32_t attribute);
    TileDescriptor& storeTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    uint8_t rdramByte(uint32_t address) const;
    void traceCopy(uint32_t which, uint32_t start, uint32_t words, uint32_t rows);
    uint32_t copyCalls[6] = {};
    uint32_t tlutCalls = 0;
};

} // namespace Prism
