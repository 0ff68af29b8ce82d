/*
 * Feeds fixed register values to the VI type and compares what it derives from them: visibility,
 * framebuffer address and pixel size, scanned size, gamma and scales. Most tests start from one
 * 320 x 240 16-bit mode and change single registers, so a failure points at the field that
 * changed. The later tests cover what is built on those values: the history ring with its game
 * rate, the crop margin text, and the viewport and scissor for a window. The tests share no state.
 */
#include "prism/vi.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace Prism;

namespace {

// The NTSC mode the runtime shows before a game: 320 x 240, 16-bit, gamma on.
VI ntsc() {
    // The numbers agree with each other: the origin is 0x100000 plus one line of 320 * 2 = 0x280
    // bytes, hStart spans 108..748, and those 640 steps at scale 0x200 / 0x400 = 0.5 give 320
    // pixels. Other tests rely on this, so a changed register here moves their expected values
    // too.
    VI vi;
    vi.status = 0x311E;
    vi.origin = 0x100280;
    vi.width = 320;
    vi.hStart = 0x006C02EC;
    vi.vStart = 0x002501FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

} // namespace

TEST(VI, Visibility) {
    VI vi = ntsc();
    EXPECT_TRUE(vi.visible());
    vi.status = 0x3100; // blank type
    EXPECT_FALSE(vi.visible());
    vi = ntsc();
    // The upper half of hStart is the start. A start of 0 hides the picture even though the end is
    // still set and the type is valid.
    vi.hStart = 0x000002EC; // no start
    EXPECT_FALSE(vi.visible());
    vi.status = 0x3101; // type 1 counts as shown, but is neither 16- nor 32-bit
    vi.hStart = 0x006C02EC;
    EXPECT_TRUE(vi.visible());
    EXPECT_EQ(vi.fbSiz(), 0);
}

TEST(VI, FramebufferAddressAndPixelSize) {
    struct Case {
        const char* name;
        uint32_t status, origin, width, current;
        uint32_t address;
        uint8_t siz;
    };
    // An image line is width times 2 or 4 bytes, so 320 pixels step back 0x280 or 0x500. The odd
    // field of a serrated picture starts one line further in, which makes it two lines. In the
    // last case 0x200 is less than one line of 0x280, and stepping back would pass address zero.
    const Case cases[] = {
        {"blank: the origin itself", 0x0000, 0x100280, 320, 0, 0x100280, 0},
        {"type 1: the origin itself", 0x0001, 0x100280, 320, 0, 0x100280, 0},
        {"16-bit steps back one line", 0x0002, 0x100280, 320, 0, 0x100000, 2},
        {"32-bit steps back one line", 0x0003, 0x100500, 320, 0, 0x100000, 3},
        {"serrate even field: one line", 0x0042, 0x100280, 320, 0, 0x100000, 2},
        {"serrate odd field: two lines", 0x0042, 0x100500, 320, 1, 0x100000, 2},
        {"odd field without serrate: one line", 0x0002, 0x100280, 320, 1, 0x100000, 2},
        {"origin inside the first line stays", 0x0002, 0x200, 320, 0, 0x200, 2},
    };
    for (const Case& c : cases) {
        VI vi = ntsc();
        vi.status = c.status;
        vi.origin = c.origin;
        vi.width = c.width;
        vi.current = c.current;
        EXPECT_EQ(vi.fbAddress(), c.address) << c.name;
        EXPECT_EQ(vi.fbSiz(), c.siz) << c.name;
    }
}

TEST(VI, ViewRectangle) {
    struct Case {
        const char* name;
        uint32_t status, width, hStart, vStart, xScale, yScale;
        uint32_t w, h;
    };
    // h = round(vVideo / (2 * 1024 / yscale * w / width)); height = 4 * round((h + 2) / 4).
    const Case cases[] = {
        {"NTSC 474 half-lines at 1.0", 0x0002, 320, 0x006C02EC, 0x002501FF, 0x200, 0x400, 320, 240},
        {"474 half-lines at 2.0", 0x0002, 320, 0x006C02EC, 0x002501FF, 0x200, 0x800, 320, 476},
        {"h 236 gives 240", 0x0002, 320, 0x006C02EC, 0x002501FD, 0x200, 0x400, 320, 240},
        {"h 239 gives 240", 0x0002, 320, 0x006C02EC, 0x00250203, 0x200, 0x400, 320, 240},
        {"h 240 gives 244", 0x0002, 320, 0x006C02EC, 0x00250205, 0x200, 0x400, 320, 244},
        {"serrate with a double-wide buffer halves the width and doubles the lines", 0x0042, 640, 0x006C02EC,
         0x002501FF, 0x200, 0x400, 320, 476},
        {"serrate with a normal buffer keeps it", 0x0042, 320, 0x006C02EC, 0x002501FF, 0x200, 0x400, 320, 240},
        {"no vertical area", 0x0002, 320, 0x006C02EC, 0x00250025, 0x200, 0x400, 0, 0},
        {"zero width", 0x0002, 0, 0x006C02EC, 0x002501FF, 0x200, 0x400, 0, 0},
        {"zero y scale scans nothing", 0x0002, 320, 0x006C02EC, 0x002501FF, 0x200, 0x000, 0, 0},
    };
    for (const Case& c : cases) {
        VI vi;
        vi.status = c.status;
        vi.width = c.width;
        vi.hStart = c.hStart;
        vi.vStart = c.vStart;
        vi.xScale = c.xScale;
        vi.yScale = c.yScale;
        // Worked through for 474 half-lines at 0x400: 474 / 2 = 237, then (237 + 2) / 4 = 59.75
        // rounds to 60, giving 240. Halves round up: 240 lines give 60.5, so 61 * 4 = 244. In the
        // double-wide serrated case w / width is 0.5, so the divisor is 1 and 474 becomes 476.
        const std::array<uint32_t, 4> r = vi.viewRectangle();
        EXPECT_EQ(r[0], c.w) << c.name;
        EXPECT_EQ(r[1], c.h) << c.name;
        EXPECT_EQ(r[2], 0u) << c.name;
        EXPECT_EQ(r[3], 0u) << c.name;
    }
}

TEST(VI, ScanoutComparisonGammaAndScales) {
    VI a = ntsc();
    VI b = a;
    // 0x25800 is 320 * 240 * 2, the size of one image. Origin and current field differ between
    // frames of the same mode, so sameScanout ignores them while operator!= does not.
    b.origin += 0x25800; // the other buffer
    b.current = 1;
    b.hStart |= 0xFC000000u; // bits outside the compared fields
    b.xScale |= 0xF000F000u;
    EXPECT_TRUE(a.sameScanout(b));
    EXPECT_TRUE(a != b);
    b = a;
    // One half-line more at the end (0x1FF to 0x200) is enough to count as another scanout.
    b.vStart = 0x00250200;
    EXPECT_FALSE(a.sameScanout(b));
    b = a;
    b.width = 640;
    EXPECT_FALSE(a.sameScanout(b));

    EXPECT_FLOAT_EQ(a.gamma(), 0.45454544f);
    // Bit 3 of the status switches gamma: set gives 1 / 2.2, clear gives 1.
    a.status &= ~8u;
    EXPECT_FLOAT_EQ(a.gamma(), 1.0f);
    // Each scale register holds the step in its low half and the subpixel offset in its high half,
    // both in 1/1024. So 0x200 gives 1024 / 512 = 2 and 0x100 gives 256 / 1024 = 0.25.
    a.xScale = 0x01000200;
    a.yScale = 0x00800400;
    EXPECT_FLOAT_EQ(a.xScaleReciprocal(), 2.0f);
    EXPECT_FLOAT_EQ(a.yScaleReciprocal(), 1.0f);
    EXPECT_FLOAT_EQ(a.xSubpixelOffset(), 0.25f);
    EXPECT_FLOAT_EQ(a.ySubpixelOffset(), 0.125f);
}

TEST(VI, HistoryAndGameRate) {
    VIHistory h;
    EXPECT_EQ(h.slotIndex, 0u);
    VI a = ntsc();
    // The index moves before the entry is written, so the first push lands in slot 1. With three
    // slots the pushes go to 1, 2, 0 and 1 again.
    h.push(a, 320);
    EXPECT_EQ(h.slotIndex, 1u);
    EXPECT_EQ(h.latest().vi, a);
    EXPECT_EQ(h.latest().width, 320u);
    VI b = a;
    b.origin = 0x200;
    h.push(b, 640);
    h.push(a, 1);
    h.push(b, 2); // wraps onto slot 1
    EXPECT_EQ(h.slotIndex, 1u);
    EXPECT_EQ(h.latest().width, 2u);

    EXPECT_EQ(h.gameRate(), 0u); // zero counts
    h.pushUpdateCount(2);
    h.pushUpdateCount(2);
    h.pushUpdateCount(2);
    EXPECT_EQ(h.gameRate(), 30u);
    // The rate is 60 divided by the count, but only while the last three counts are equal. 2, 2, 1
    // gives 0 until two more ones have pushed the twos out.
    h.pushUpdateCount(1);
    EXPECT_EQ(h.gameRate(), 0u);
    h.pushUpdateCount(1);
    h.pushUpdateCount(1);
    EXPECT_EQ(h.gameRate(), 60u);
}

TEST(VI, CropMargins) {
    struct Case {
        const char* text;
        CropMargins m;
    };
    // A lone 0 turns cropping off. Otherwise four numbers are needed, and a shorter list falls
    // back to the default as a whole instead of filling in the rest. 1,2,3,5 has four different
    // values so that swapped sides show up.
    const Case cases[] = {
        {nullptr, {4, 4, 4, 8}}, {"0", {0, 0, 0, 0}},     {"4,4,4,8", {4, 4, 4, 8}}, {"1,2,3,5", {1, 2, 3, 5}},
        {"3,3", {4, 4, 4, 8}},   {"1,2,3", {4, 4, 4, 8}}, {"", {4, 4, 4, 8}},        {"x", {4, 4, 4, 8}},
    };
    for (const Case& c : cases) {
        const CropMargins m = parseCropMargins(c.text);
        const char* label = c.text != nullptr ? c.text : "(unset)";
        EXPECT_EQ(m.left, c.m.left) << label;
        EXPECT_EQ(m.top, c.m.top) << label;
        EXPECT_EQ(m.right, c.m.right) << label;
        EXPECT_EQ(m.bottom, c.m.bottom) << label;
    }
}

TEST(VI, ScanoutRectanglesKeepTheAspectAndCrop) {
    const VI vi = ntsc();
    const float one[2] = {1.0f, 1.0f};
    facet::RenderViewport v;
    facet::RenderRect s;
    // A wide window pillar-boxes: 960 x 720 centred in 1280 x 720.
    computeScanoutRects(1280, 720, vi, one, 1, false, v, s);
    EXPECT_FLOAT_EQ(v.x, 160.0f);
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.width, 960.0f);
    EXPECT_FLOAT_EQ(v.height, 720.0f);
    // Default crop 4, 4, 4, 8 of 320 x 240, times 3.
    EXPECT_EQ(s.left, 172);
    EXPECT_EQ(s.top, 12);
    EXPECT_EQ(s.right, 1108);
    EXPECT_EQ(s.bottom, 696);

    // A tall window letter-boxes: 640 x 480 centred in 640 x 960.
    const float two[2] = {2.0f, 2.0f};
    computeScanoutRects(640, 960, vi, two, 2, false, v, s);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 240.0f);
    EXPECT_FLOAT_EQ(v.width, 640.0f);
    EXPECT_FLOAT_EQ(v.height, 480.0f);

    // Without black borders the video area is the scanned height at 4:3.
    VI tall = vi;
    // 476 lines at 4:3 are about 634.67 wide, which has no exact float, hence the tolerance on the
    // width.
    tall.yScale = 0x800; // 476 lines
    computeScanoutRects(1280, 720, tall, one, 1, true, v, s);
    EXPECT_FLOAT_EQ(v.height, 720.0f);
    EXPECT_NEAR(v.width, 960.0f, 0.01f);
}
