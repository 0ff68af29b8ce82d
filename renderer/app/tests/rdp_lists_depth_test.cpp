// RDP lists through the z buffer's compare on both paths: decals within the depth slopes of the
// pixel and of memory, and the other modes' in-front test against the z memory keeps (its 14-bit
// form). The expected pixels come from the z buffer's format and compare rules modelled here.
#include "rdp_lists.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Prism::rdp_lists {
namespace {

constexpr uint32_t DepthImage = 0x180000;
constexpr uint32_t ZSourcePrimitive = 0x4u, ZCompare = 0x10u, ZUpdate = 0x20u;
constexpr uint32_t ZInterpenetrating = 0x400u, ZTranslucent = 0x800u, ZDecal = 0xC00u;
constexpr uint32_t FloorColour = 0x408040FFu, MarkColour = 0xF8D010FFu;
const std::array<uint8_t, 4> floorPixel{0x40, 0x80, 0x40, 255}, markPixel{0xF8, 0xD0, 0x10, 255};

// The floor: z = FloorZ + FloorStep x in the z buffer's 18-bit units (15.3), the same on every line.
constexpr uint32_t FloorZ = 0x28000, FloorStep = 875;

// The 18-bit z the z buffer keeps of z: its 14-bit form holds the leading ones (at most 7) and the
// 11 bits after the zero that ends them, so 6 - ones low bits (none past 6 ones) are lost.
uint32_t keptZ(uint32_t z) {
    uint32_t ones = 0;
    while (ones < 7 && (z & (0x20000u >> ones)) != 0) ++ones;
    const uint32_t lost = 6 - std::min(ones, 6u);
    return (z >> lost) << lost;
}

// A depth slope as the z buffer keeps it: the exponent of its leading bit (0 for 0 and 1).
uint32_t slopeExponent(uint32_t dz) {
    uint32_t e = 0;
    while ((dz >> (e + 1)) != 0) ++e;
    return e;
}

// The floor's slope: |dz/dx| in whole z units, an eighth of the 18-bit step.
const uint32_t floorSlope = slopeExponent(FloorStep / 8);

// A decal pixel of z and slope exponent dz is drawn where memory's kept z lies within the larger of
// the two slopes of it, in whole z units (8 of the 18-bit steps).
bool decalDrawn(uint32_t z, uint32_t dz, uint32_t memoryZ, uint32_t memoryDz) {
    const int64_t reach = int64_t(8) << std::max(dz, memoryDz);
    return memoryZ != 0x3FFFF && std::abs(int64_t(z) - int64_t(memoryZ)) <= reach;
}

// Columns x0 to x1 of lines y0 to y1 whose z at x is `z0` + `step` (x - x0), an edge command with
// a z block. The z words are 15.16: an 18-bit step is 8192 of them; half a step on top keeps every
// pixel's 18 bits clear of rounding.
std::vector<uint32_t> zBand(uint32_t y0, uint32_t y1, uint32_t z0, uint32_t step, uint32_t x0 = 0,
                            uint32_t x1 = AreaW) {
    std::vector<uint32_t> band = edges(0x09, y0, y1, y1, x0, 0.0, x1, 0.0, x1, 0.0);
    band.insert(band.end(), {z0 * 8192 + 4096, step * 8192, 0, 0});
    return band;
}

// A band across the test area in the floor's slope.
std::vector<uint32_t> slopedBand(uint32_t y0, uint32_t y1, uint32_t z0) { return zBand(y0, y1, z0, FloorStep); }

// The z buffer's lines y0 to y1 (columns from x0) filled with one 16-bit word (as a colour
// image), then the colour image and the z buffer set for the draws after it.
void fillDepth(RdpList& l, uint32_t word, uint32_t y0 = 0, uint32_t y1 = AreaH, uint32_t x0 = 0) {
    l.colorImage(DepthImage);
    l.fillColor(word << 16 | word);
    l.fillRect(x0 * 4, y0 * 4, (AreaW - 1) * 4, (y1 - 1) * 4);
    l.pipeSync();
    l.colorImage(ImageAddress);
    l.depthImage(DepthImage);
}

// A z buffer word as the console reads it: the 14-bit z (3-bit exponent e, 11-bit mantissa) over
// two slope bits. The 18-bit z is e ones, a zero (none after seven ones), the mantissa and 6 - e
// zeros; the slope's exponent has the two bits on top (those below are not in RDRAM).
struct StoredDepth {
    uint32_t z, dz, step;
};
StoredDepth storedDepth(uint32_t word) {
    const uint32_t e = word >> 13, mantissa = (word >> 2) & 0x7FF;
    const uint32_t ones = (0x3FFFFu << (18 - e)) & 0x3FFFFu;
    const uint32_t low = e < 7 ? 6 - e : 0;
    return {ones | (mantissa << low), (word & 3) << 2, 1u << low};
}

RdpList floorList() {
    RdpList l = startList();
    fillDepth(l, 0xFFFC);
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    l.primColor(FloorColour);
    l.otherMode(OneCycle, ZCompare | ZUpdate);
    l.append(slopedBand(0, AreaH, FloorZ));
    l.pipeSync();
    l.primColor(MarkColour);
    return l;
}

// The list's picture at scale 1 on both paths, and the screen's at scale 2 under it; `drawn`
// tells whether line y's mark covers the floor where the floor's z is z. At scale 2 a pixel's
// sample may fall anywhere in it, where the floor's z is any of the 875 steps to the next pixel's:
// the pixels whose outcome is not the same for all are left open.
Picture depthPicture(const std::function<bool(uint32_t, uint32_t)>& drawn) {
    Picture model(2 * AreaW * AreaH);
    const std::array<uint8_t, 4> open{0, 0, 0, 0};
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const uint32_t z = FloorZ + FloorStep * x;
            const bool here = drawn(y, z);
            bool steady = true;
            for (uint32_t k = 1; k < FloorStep && steady; ++k) steady = drawn(y, z + k) == here;
            model[y * AreaW + x] = here ? markPixel : floorPixel;
            model[(AreaH + y) * AreaW + x] = steady ? model[y * AreaW + x] : open;
        }
    }
    return model;
}

class RdpDepthTest : public RdpListTest {
protected:
    // Runs the list at scales 1 and 2 against the picture: exact on both paths at 1; RDRAM (at the
    // image's own resolution either way) and the screen's steady pixels at 2. The z buffer's RDRAM
    // is cleared before each run. Then the same again once the shader cache has built the list's
    // states, so that their specialised pipelines draw it (the first runs draw with the uber ones
    // where a state is not built yet).
    void expectDepth(const RdpList& l, const Picture& want, const std::string& what) {
        const Picture atOne(want.begin(), want.begin() + AreaW * AreaH);
        for (const char* pipelines : {" (first runs)", " (specialised pipelines)"}) {
            for (float scale : {1.0f, 2.0f}) {
                params.resolutionScale[0] = params.resolutionScale[1] = scale;
                for (uint32_t y = 0; y < AreaH; ++y) {
                    for (uint32_t x = 0; x < ImageWidth; ++x) put16(DepthImage + (y * ImageWidth + x) * 2, 0xFFFC);
                }
                expectPicture(run(l), scale == 1.0f ? atOne : want,
                              what + " at scale " + std::to_string(int(scale)) + pipelines);
            }
            waitForBuiltStates();
        }
    }

    // Until every state submitted so far is built (or failed); a hang guard far above a build's need.
    void waitForBuiltStates() {
        const auto start = std::chrono::steady_clock::now();
        while (shaders->shaderCount() + shaders->failedCount() < shaders->submittedCount()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::minutes(5)) {
                ADD_FAILURE() << "the list's states were not built within five minutes";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(shaders->failedCount(), 0u);
    }
};

// Decals on the floor in the floor's own slope (2^6 whole units: 875 / 8 is 109), in bands of five
// lines d 18-bit steps in front of it (behind for d < 0): drawn where the floor's kept z lies
// within 8 << 6 = 512 steps of the decal's. The floor keeps its z cut to 32 steps below x 38 and 16
// from there, so at the limit (d 520, 530, -500) the columns whose floor lost more (or less) than
// the excess are drawn; at d 544 none is, at 300 and 512 all (a fixed tolerance of 1/1024 draws
// none of the first).
TEST_F(RdpDepthTest, DecalsInFrontOfAFloorAreDrawnWithinTheLargerDepthSlope) {
    const int32_t offsets[8] = {0, 300, 512, 520, 530, 544, -480, -500};
    RdpList l = floorList();
    l.otherMode(OneCycle, ZCompare | ZDecal);
    for (uint32_t b = 0; b < 8; ++b) l.append(slopedBand(5 * b, 5 * b + 5, uint32_t(int32_t(FloorZ) - offsets[b])));
    l.fullSync();
    const Picture model = depthPicture([&](uint32_t y, uint32_t floor) {
        return decalDrawn(uint32_t(int32_t(floor) - offsets[y / 5]), floorSlope, keptZ(floor), floorSlope);
    });
    expectDepth(l, referencePicture("rdp_depth_decal_slopes.png", model), "decals on a floor");
}

// Rectangles at the primitive depth as decals on the floor, z 0x5DAC (18-bit 0x2ED60, the floor's
// at x 32), in bands of ten lines with delta z 0x400 (slope 10: within 8192 steps, columns 23-41)
// and 0x3FF (9: 4096 steps); at z 0x5DDE (400 steps behind the floor at x 32) with delta 0x10 (4,
// under the floor's 6: memory's slope decides, 512 steps, columns 32-33); and 0x400 at z 0x6000
// (18-bit 0x30000, where the floor's kept z goes from steps of 32 to 16: columns 29-46).
TEST_F(RdpDepthTest, PrimitiveDepthDecalsAreDrawnWithinTheirDeltaZ) {
    struct Band {
        uint32_t z, deltaZ;
    };
    const Band bands[4] = {{0x5DAC, 0x400}, {0x5DAC, 0x3FF}, {0x5DDE, 0x10}, {0x6000, 0x400}};
    RdpList l = floorList();
    l.otherMode(OneCycle, ZCompare | ZDecal | ZSourcePrimitive);
    for (uint32_t b = 0; b < 4; ++b) {
        l.cmd(0x2Eu << 24, (bands[b].z << 16) | bands[b].deltaZ);
        l.fillRect(0, 10 * b * 4, AreaW * 4, (10 * b + 10) * 4);
    }
    l.fullSync();
    const Picture model = depthPicture([&](uint32_t y, uint32_t floor) {
        const Band& b = bands[y / 10];
        return decalDrawn(b.z << 3, slopeExponent(b.deltaZ), keptZ(floor), floorSlope);
    });
    expectDepth(l, referencePicture("rdp_depth_primitive_decals.png", model), "primitive-depth decals");
}

// The floor drawn again over itself in bands of ten lines: at its own z (written and compared:
// nothing, memory's z is not behind it), 4 steps in front (only the columns whose kept z lost less
// than 4), 12 in front only compared (translucent: those that lost less than 12) and 32 in front
// (every column, none loses 32). Without decal mode the compare is the plain in-front one against
// the z memory keeps.
TEST_F(RdpDepthTest, EqualDepthWithoutDecalModeIsNotInFront) {
    struct Band {
        uint32_t offset, mode;
    };
    const Band bands[4] = {
        {0, ZCompare | ZUpdate}, {4, ZCompare | ZUpdate}, {12, ZCompare | ZTranslucent}, {32, ZCompare | ZUpdate}};
    RdpList l = floorList();
    for (uint32_t b = 0; b < 4; ++b) {
        l.otherMode(OneCycle, bands[b].mode);
        l.append(slopedBand(10 * b, 10 * b + 10, FloorZ - bands[b].offset));
        l.pipeSync();
    }
    l.fullSync();
    const Picture model =
        depthPicture([&](uint32_t y, uint32_t floor) { return floor - bands[y / 10].offset < keptZ(floor); });
    expectDepth(l, referencePicture("rdp_depth_equal.png", model), "equal depth");
}

// A rectangle at the primitive depth that only compares, over memory of z 0x3E204 (the word
// 0xA408: exponent 5, mantissa 0x102): at z 0x7C40 (18-bit 0x3E200) it is in front and drawn
// (lines 0-19), at 0x7C41 (0x3E208) not (lines 20-39). The primitive's z is its 15 bits times 8,
// not its share of 0..1 (which lies 7.8 steps further here).
TEST_F(RdpDepthTest, APrimitiveDepthComparesAsItsEighteenBitZ) {
    RdpList l = startList();
    fillDepth(l, 0xA408);
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    l.primColor(MarkColour);
    l.otherMode(OneCycle, ZCompare | ZSourcePrimitive);
    for (uint32_t b = 0; b < 2; ++b) {
        l.cmd(0x2Eu << 24, (0x7C40u + b) << 16);
        l.fillRect(0, 20 * b * 4, AreaW * 4, (20 * b + 20) * 4);
    }
    l.fullSync();
    Picture model(AreaW * AreaH);
    for (uint32_t i = 0; i < AreaW * AreaH; ++i) {
        const uint32_t z = (0x7C40u + (i / AreaW >= 20 ? 1 : 0)) << 3;
        model[i] = z < 0x3E204u ? markPixel : decode5551(Background);
    }
    const Picture want = referencePicture("rdp_depth_primitive_compare.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "primitive depth compared at scale " + std::to_string(int(scale)));
    }
}

// Flat bands of five lines, each over z memory of its own word, written (opaque, full coverage: a
// surface over another, so in front or over an empty buffer) or as decals (within the larger
// slope, widened to memory's stored step: a z kept to 64 steps may lie up to 63 short of the
// surface). The console compares the pixel's 18-bit z with memory's, not what the pixel leaves:
//  0  in memory's step (0x10000, kept to 64), a smaller slope than memory's: not drawn
//  1  one step below it: drawn
//  2  the farthest z, slope 0, over an empty buffer: drawn
//  3  the farthest z over the farthest z of slope 12: drawn
//  4  a decal 40 steps behind memory of exponent 0 (slope 0: 8 steps, widened to the step, 64)
//  5  a decal 40 steps in front of it; 6  one 72 steps in front: not drawn
//  7  a decal 12 steps in front of memory of exponent 2 (kept to 16): drawn; on the right half
//     over memory of exponent 3 (kept to 8, no wider than the slope): not drawn
TEST_F(RdpDepthTest, TheZBufferComparesTheEighteenBitZWithMemorysStoredStep) {
    struct Case {
        uint16_t memory;
        int32_t offset;
        uint32_t mode;
    };
    constexpr uint32_t Write = ZCompare | ZUpdate, Decal = ZCompare | ZDecal;
    constexpr uint16_t RightMemory = 0x6080; // exponent 3, z 0x38100
    const Case cases[8] = {{0x1003, 0x20, Write}, {0x1003, -1, Write},  {0xFFFC, 0, Write},   {0xFFFF, 0, Write},
                           {0x1000, 40, Decal},   {0x1000, -40, Decal}, {0x1000, -72, Decal}, {0x4040, -12, Decal}};
    // The memory word at a pixel, and the z of the band drawn over it.
    auto memoryAt = [&](uint32_t x, uint32_t y) { return y >= 35 && x >= 32 ? RightMemory : cases[y / 5].memory; };
    auto zOver = [&](uint32_t word, int32_t offset) {
        return std::min(uint32_t(int32_t(storedDepth(word).z) + offset), 0x3FFFFu);
    };
    RdpList l = startList();
    for (uint32_t b = 0; b < 8; ++b) fillDepth(l, cases[b].memory, 5 * b, 5 * b + 5);
    fillDepth(l, RightMemory, 35, 40, 32);
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    l.primColor(MarkColour);
    for (uint32_t b = 0; b < 8; ++b) {
        l.otherMode(OneCycle, cases[b].mode);
        const uint32_t right = b == 7 ? 32 : AreaW;
        l.append(zBand(5 * b, 5 * b + 5, zOver(cases[b].memory, cases[b].offset), 0, 0, right));
        if (b == 7) l.append(zBand(35, 40, zOver(RightMemory, cases[b].offset), 0, right, AreaW));
        l.pipeSync();
    }
    l.fullSync();

    Picture model(2 * AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const Case& c = cases[y / 5];
            const StoredDepth m = storedDepth(memoryAt(x, y));
            const uint32_t z = zOver(memoryAt(x, y), c.offset);
            bool drawn;
            if (c.mode == Write) {
                drawn = m.z == 0x3FFFF || z < m.z;
            } else {
                // The bands are flat: memory's slope is the larger.
                const int64_t reach = std::max<int64_t>(int64_t(8) << m.dz, m.step);
                drawn = m.z != 0x3FFFF && std::abs(int64_t(z) - int64_t(m.z)) <= reach;
            }
            model[y * AreaW + x] = model[(AreaH + y) * AreaW + x] = drawn ? markPixel : decode5551(Background);
        }
    }
    expectDepth(l, referencePicture("rdp_depth_stored_steps.png", model), "compares against stored steps");
}

// Writers over z memory of z 0x3E200 and slope 8 (the word 0xA402: a reach of 8 << 8 = 2048
// steps), in bands of five lines over colour memory of full coverage or none. Coverage times
// alpha 0xA0 gives the pixels a coverage of 5. Whether memory's coverage and the pixel's overflow
// (reach 8) decides the opaque and interpenetrating modes within the reach: a pixel over memory
// of no coverage is the same surface's next primitive and is drawn where not wholly behind; one
// that overflows is drawn only in front. The translucent mode is the plain in-front test.
//  0  opaque, 1000 steps behind, over no coverage: drawn      1  over full coverage: not drawn
//  2  interpenetrating whole pixels over full coverage, antialiased, coverage as alpha, blended with
//     memory by 1 - A, from 2048 steps in front down 64 a pixel: in front within the reach a pixel
//     weighs by the share of its coverage its lead is of the reach, and the blend fades to memory
//  3  the same in the opaque mode: drawn whole where in front, none from x 32 (its z memory's)
//  4  opaque, 3000 behind (past the reach): not drawn          5  a whole pixel, 1000 behind: not
//  6  interpenetrating, 1000 behind, over no coverage: drawn   7  translucent, so: not drawn
TEST_F(RdpDepthTest, TheCoveragesOverflowDecidesWithinTheReachByZMode) {
    struct Band {
        uint32_t mode;
        bool fullMemory;
        int32_t offset;
        uint32_t step;
    };
    constexpr uint16_t ZWord = 0xA402, NoCoverage = Background & ~1u;
    constexpr uint32_t Write = ZCompare | ZUpdate, Partial = Write | CoverageTimesAlpha;
    const uint32_t Crossing = Write | Antialias | CoverageAsAlpha | blendWord(0, 0, 1, 0) | ImageRead;
    const Band bands[8] = {{Partial, false, 1000, 0},
                           {Partial, true, 1000, 0},
                           {Crossing | ZInterpenetrating, true, -2048, 64},
                           {Crossing, true, -2048, 64},
                           {Partial, false, 3000, 0},
                           {Write, false, 1000, 0},
                           {Partial | ZInterpenetrating, false, 1000, 0},
                           {Partial | ZTranslucent, false, 1000, 0}};
    const StoredDepth memory = storedDepth(ZWord);
    RdpList l = startList();
    l.fillColor(uint32_t(NoCoverage) * 0x10001u);
    l.otherMode(FillMode, 0);
    for (uint32_t b = 0; b < 8; ++b) {
        if (!bands[b].fullMemory) l.fillRect(0, 5 * b * 4, (AreaW - 1) * 4, (5 * b + 4) * 4);
    }
    l.pipeSync();
    fillDepth(l, ZWord);
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    for (uint32_t b = 0; b < 8; ++b) {
        const bool partial = (bands[b].mode & CoverageTimesAlpha) != 0;
        l.primColor(partial ? (MarkColour & ~0xFFu) | 0xA0u : MarkColour);
        l.otherMode(OneCycle, bands[b].mode);
        l.append(zBand(5 * b, 5 * b + 5, uint32_t(int32_t(memory.z) + bands[b].offset), bands[b].step));
        l.pipeSync();
    }
    // Memory's colour kept at full coverage (P = M = memory, A = 0, B = one; coverage full), so
    // that both paths show every pixel whatever its coverage.
    l.otherMode(OneCycle, blendWord(1, 3, 1, 2) | ForceBlend | ImageRead | (2u << 8));
    l.fillRect(0, 0, AreaW * 4, AreaH * 4);
    l.fullSync();

    // A band's pixel at z: drawn or not, and its colour.
    const std::array<uint8_t, 4> background = decode5551(Background);
    auto pixel = [&](const Band& b, uint32_t z) {
        const uint32_t zMode = (b.mode >> 10) & 3u;
        const uint32_t coverage = (b.mode & CoverageTimesAlpha) != 0 ? ((0xA0u * 8) >> 3) >> 5 : 8;
        const bool overflow = coverage + (b.fullMemory ? 7u : 0u) >= 8;
        const uint32_t slope = std::max(b.step == 0 ? 0u : slopeExponent(b.step / 8), memory.dz);
        const int64_t reach = std::max<int64_t>(int64_t(8) << slope, memory.step);
        const bool inFront = z < memory.z, nearer = int64_t(z) <= memory.z + reach;
        const bool drawn = zMode == 2 ? inFront : (overflow ? inFront : nearer);
        if (!drawn) return background;
        if ((b.mode & CoverageAsAlpha) == 0) return markPixel;
        uint32_t alpha = 255;
        if (zMode == 1 && overflow && inFront && int64_t(z) + reach >= memory.z) {
            alpha = uint32_t(alpha * (memory.z - z) / reach);
        }
        const uint32_t a = alpha == 255 ? 32 : alpha >> 3;
        std::array<uint8_t, 4> c = markPixel;
        for (int k = 0; k < 3; ++k) c[k] = uint8_t((markPixel[k] * a + background[k] * (32 - a)) >> 5);
        return c;
    };
    Picture model(2 * AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        const Band& b = bands[y / 5];
        for (uint32_t x = 0; x < AreaW; ++x) {
            const uint32_t z = uint32_t(int32_t(memory.z) + b.offset) + b.step * x;
            const std::array<uint8_t, 4> here = pixel(b, z);
            bool steady = true;
            for (uint32_t k = 1; k < b.step && steady; ++k) steady = pixel(b, z + k) == here;
            model[y * AreaW + x] = here;
            model[(AreaH + y) * AreaW + x] = steady ? here : std::array<uint8_t, 4>{0, 0, 0, 0};
        }
    }
    expectDepth(l, referencePicture("rdp_depth_coverage_modes.png", model), "compares by coverage");
}

} // namespace
} // namespace Prism::rdp_lists
