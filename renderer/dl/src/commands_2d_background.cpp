// The two background commands of the 2-D microcodes. Both reduce to tile loads and texture
// rectangles: the copied background in strips of the TMEM height, the scaled one in bands of
// image rows that fit TMEM, wrapping at the image's bottom and right edges as the microcode does.
#include <algorithm>
#include <cstring>

#include "prism/dl/commands_2d.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/render_configuration.hpp"
#include "rsp_internal.hpp"

namespace Prism::GBI2D {
namespace {

using rsp_detail::byteAt;
using rsp_detail::halfAt;
using rsp_detail::shalfAt;

// The 40-byte record shared by both commands; the last fields differ.
struct Background {
    // Widths, heights and frame positions have two fraction bits, while imageX, imageY and
    // imageYorig have five. An imageW of 1280 is therefore 320 texels, and it is multiplied by 8
    // before it is compared with an image position.
    uint16_t imageX, imageW;
    int16_t frameX;
    uint16_t frameW;
    uint16_t imageY, imageH;
    int16_t frameY;
    uint16_t frameH;
    uint32_t image;
    uint16_t imageLoad;
    uint8_t imageFmt, imageSiz;
    uint16_t imagePal, imageFlip;
    uint16_t tmemW, tmemH; // scaleW, scaleH of the scaled form
    int32_t imageYorig;
};

// When this returns false bg has not been filled in, so the caller must leave without reading it.
bool readBackground(State& s, uint32_t segmented, Background& bg) {
    const uint8_t* src = s.rdramSpan(s.rsp->fromSegmentedMasked(segmented), 40);
    if (src == nullptr) return false;
    uint8_t r[40];
    std::memcpy(r, src, sizeof r);
    bg.imageX = halfAt(r, 0);
    bg.imageW = halfAt(r, 2);
    bg.frameX = shalfAt(r, 4);
    bg.frameW = halfAt(r, 6);
    bg.imageY = halfAt(r, 8);
    bg.imageH = halfAt(r, 10);
    bg.frameY = shalfAt(r, 12);
    bg.frameH = halfAt(r, 14);
    std::memcpy(&bg.image, r + 16, 4);
    bg.imageLoad = halfAt(r, 20);
    bg.imageFmt = uint8_t(byteAt(r, 22) & 7);
    bg.imageSiz = uint8_t(byteAt(r, 23) & 3); // the tile's field is two bits wide
    bg.imagePal = halfAt(r, 24);
    bg.imageFlip = halfAt(r, 26);
    bg.tmemW = halfAt(r, 28);
    bg.tmemH = halfAt(r, 30);
    std::memcpy(&bg.imageYorig, r + 32, 4);
    return true;
}

const EnhancementConfiguration* enhancements(const State& s) { return s.deviceContext.enhancementConfig; }

bool fastPath(const State& s) { return enhancements(s) != nullptr && enhancements(s)->framebufferFastPath; }

// Hashes the background load and asks the texture cache, then the framebuffers; opens the group.
bool fastPathHit(State& s, const Background& bg, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt,
                 uint64_t& hash) {
    RDP& rdp = *s.rdp;
    hash = 0;
    bool hit = rdp.hashBackgroundLoad(7, uls, ult, lrs, lrt, bg.imageSiz, bg.imageFmt, bg.imageLoad, bg.imagePal, hash);
    if (!hit) hit = rdp.checkBackgroundFramebuffer(7, uls, ult, lrs, lrt);
    // The group opens on a miss as well, so the strips or bands drawn afterwards belong to it
    // until the caller's endDrawCallGroup.
    s.beginDrawCallGroup(hash);
    return hit;
}

// Rounds down where C++ division rounds toward zero: -7 / 2 gives -3, this gives -4. Positions
// before the origin need that to land in the right row or band. b must not be 0.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

void backgroundCopy(State& s, const GBICommand*& dl) {
    Background bg;
    if (!readBackground(s, dl->w1, bg)) return;
    RSP& rsp = *s.rsp;
    RDP& rdp = *s.rdp;
    rsp.setTextureImage(bg.imageFmt, bg.imageSiz, uint16_t(bg.imageW / 4), bg.image);
    const uint16_t line = uint16_t(bg.imageW >> (bg.imageSiz + 1 + (bg.imageSiz == 3 ? 0 : 1)));
    const uint8_t palette = uint8_t(bg.imagePal & 0xFF);
    // Tile 7 takes the loads and tile 0 does the drawing. Both start at TMEM word 0, so what one
    // loads the other samples.
    for (uint8_t tile : {uint8_t(7), uint8_t(0)}) {
        rdp.setTile(tile, bg.imageFmt, bg.imageSiz, line, 0, palette, 0, 0, 0, 0, 0, 0);
    }
    // An empty image has no texels to load; its lower-right corners would wrap.
    if (bg.imageW < 4 || bg.imageH < 4) return;
    const uint16_t lrs = uint16_t(bg.imageW - 4), lrt = uint16_t(bg.imageH - 4);
    // The far edges name the last pixel, not the one past it, because copy mode includes its
    // edges. The scaled background passes edges one past the end.
    const int32_t x0 = bg.frameX, y0 = bg.frameY, x1 = x0 + bg.frameW - 4;

    uint64_t hash;
    if (fastPath(s) && fastPathHit(s, bg, 0, 0, lrs, lrt, hash)) {
        // The whole image goes out as one rectangle, with the hash naming its texture. The hash
        // must be set before the rectangle and cleared after it, or later draws with tile 0 would
        // still carry it. The step of 0x1000 is 4.0, as copy mode advances four pixels at a time.
        rdp.setTileHash(0, hash);
        rdp.setTileSize(0, 0, 0, lrs, lrt);
        rdp.loadTile(7, 0, 0, lrs, lrt);
        rdp.texRect(x0, y0, x1, y0 + bg.frameH - 4, 0, 0, 0, 0x1000, 0x400, false);
        rdp.clearTileHash(0);
    } else {
        // Colour-indexed images get half the height, since the upper half of TMEM holds the
        // palette.
        const uint32_t h = bg.imageFmt == 2 ? bg.tmemH / 2u : bg.tmemH;
        // A strip height of 0 would divide by zero: no strips.
        if (h != 0 && bg.imageH >= h) {
            const uint32_t n = bg.imageH / h;
            // Each strip is loaded over the one before it, so one tile size and t = 0 serve them
            // all. With imageH 960 and h 24 there are 40 strips of six rows; l offsets both image
            // and screen because nothing is scaled.
            rdp.setTileSize(0, 0, 0, lrs, uint16_t(h - 4));
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t l = h * i;
                rdp.loadTile(7, 0, uint16_t(l), lrs, uint16_t(l + h - 4));
                rdp.texRect(x0, y0 + int32_t(l), x1, y0 + int32_t(l + h) - 4, 0, 0, 0, 0x1000, 0x400, false);
            }
        }
    }
    s.endDrawCallGroup();
}

namespace {

// The band loader of the scaled background: where the next image row comes from, and how many
// rows are left before the image's bottom edge wraps to its top.
struct BandLoader {
    RDP& rdp;
    uint8_t loadSiz;
    bool siz32;
    uint16_t lineWords;
    int32_t imageRows;
    // Counts the rows from loadAddr to the image's bottom, so the two must always move together.
    int32_t rowsToEnd;
    // rowStart is base plus xBytes, the column where drawing begins, and loadAddr stays in that
    // column.
    uint32_t base, rowStart, loadAddr, rowBytes, xBytes;
    // Extra rows loaded below a band for the filter. The address does not advance over them, so
    // the next band loads them again as its first rows.
    int32_t margin;
    // Is 1 when the drawn span reaches the image's right edge, else 0.
    int32_t crossing;

    void setTile7(uint32_t tmem) { rdp.setTile(7, 0, loadSiz, lineWords, uint16_t(tmem), 0, 0, 0, 0, 0, 0, 0); }

    // k rows of `words` 64-bit words each; empty loads are left out, as their corners would wrap.
    void load(uint32_t address, int32_t k, int32_t words, bool rowsAsGiven = false) {
        if (k < 1 || words < 1) return;
        rdp.setTextureImage(0, loadSiz, uint16_t(rowBytes / 2), address);
        // The corners are the low 16 bits, as the microcode's own arithmetic leaves them.
        rdp.loadTile(7, 0, 0, uint16_t(uint32_t(words) * 16u - 16u),
                     uint16_t(siz32 && !rowsAsGiven ? 0u : 4u * uint32_t(k) - 1u));
    }

    // Passes over rows that no screen row shows. With 3 rows to the end, skipping 5 leaves -2, so
    // loading resumes two rows below the top.
    void skip(int32_t n) {
        rowsToEnd -= n;
        if (rowsToEnd < 1) {
            loadAddr = rowStart - uint32_t(rowsToEnd) * rowBytes;
            rowsToEnd += imageRows;
        } else {
            loadAddr += uint32_t(n) * rowBytes;
        }
    }

    void band(int32_t count) {
        const int32_t n = count + margin;
        // A row that crosses the right edge simply reads on into the next image row. The last row
        // has no next one, so crossing holds it back from the plain load.
        if (rowsToEnd - crossing >= n) {
            load(loadAddr, n, lineWords);
            loadAddr += uint32_t(count) * rowBytes;
            rowsToEnd -= count;
            return;
        }
        const int32_t avail = rowsToEnd - crossing;
        if (n - rowsToEnd > 0) {
            // The rows from the image's top go behind those before the wrap.
            int32_t row = rowsToEnd, k = n - rowsToEnd;
            uint32_t address = rowStart;
            // A tile load swaps the word halves of its odd rows, counted from its own first row.
            // Starting at an odd TMEM row would swap the wrong ones, so the load begins one row
            // early. The surplus row is overwritten by the loads below, which is why the top rows
            // must go first.
            if ((row & 1) != 0) {
                --row;
                ++k;
                address = (rowStart & 0xFF000000u) | ((rowStart - rowBytes) & 0x00FFFFFFu);
            }
            setTile7(uint32_t(row) * lineWords);
            load(address, k, lineWords);
        }
        if (crossing != 0) {
            // The row at the wrap, in the piece past the right edge and the piece before it.
            const int32_t w = int32_t((rowBytes - xBytes) / 8);
            int32_t row = avail;
            uint32_t first = base, second = loadAddr + uint32_t(avail) * rowBytes;
            int32_t rows = 1;
            // The same even-row rule: an odd row is loaded with its predecessor, which the main
            // load then overwrites.
            if ((avail & 1) != 0) {
                --row;
                first -= rowBytes;
                second -= rowBytes;
                rows = 2;
            }
            setTile7(uint32_t(row) * lineWords + uint32_t(w));
            load(first, rows, lineWords - w, true);
            setTile7(uint32_t(row) * lineWords);
            load(second, rows, w, true);
        }
        // Tile 7 must end at TMEM 0, because the short path above loads without setting it.
        setTile7(0);
        if (avail > 0) load(loadAddr, avail, lineWords);
        const int32_t old = rowsToEnd;
        rowsToEnd -= count;
        // With 240 image rows, 4 left and a count of 6, the next band starts two rows below the
        // top with 238 to go.
        if (rowsToEnd <= 0) {
            rowsToEnd = imageRows - (count - old);
            loadAddr = rowStart + rowBytes * uint32_t(count - old);
        } else {
            loadAddr += uint32_t(count) * rowBytes;
        }
    }
};

} // namespace

void background1Cycle(State& s, const GBICommand*& dl) {
    Background bg;
    if (!readBackground(s, dl->w1, bg)) return;
    // An empty image would never leave the wrap loops below.
    if (bg.imageW == 0 || bg.imageH == 0) return;
    RSP& rsp = *s.rsp;
    RDP& rdp = *s.rdp;
    const int64_t sW = bg.tmemW == 0 ? 1 : bg.tmemW, sH = bg.tmemH == 0 ? 1 : bg.tmemH;
    const bool flipped = (bg.imageFlip & 1) != 0;
    const int64_t imageW = bg.imageW, imageH = bg.imageH, frameW = bg.frameW, frameH = bg.frameH;

    // The frame is cut to what the scaled image covers: imageW 1280 with sW 512 gives 2560, less
    // one and rounded down to a whole pixel, 2556. A flipped frame loses the excess on its left,
    // so x0 moves right.
    const int64_t wLimit = int32_t((uint32_t(imageW * 1024) / uint32_t(sW) - 1) & ~3u);
    const int64_t hLimit = int32_t((uint32_t(imageH * 1024) / uint32_t(sH) - 1) & ~3u);
    const int64_t eW = std::max<int64_t>(0, frameW - wLimit), eH = std::max<int64_t>(0, frameH - hLimit);
    int64_t x0 = flipped ? bg.frameX + eW : bg.frameX;

    const FixedRect& sc = rdp.scissor.current().rect;
    if (sc.isNull()) return; // nothing of the frame can be visible
    // How far the frame sticks out of the scissor on each side; nothing outside it is loaded or
    // drawn.
    const int64_t cL = std::max<int64_t>(0, sc.ulx - x0);
    const int64_t cT = std::max<int64_t>(0, sc.uly - bg.frameY);
    const int64_t cR = std::max<int64_t>(0, (frameW - eW) + x0 - sc.lrx);
    const int64_t cB = std::max<int64_t>(0, (frameH - eH) + bg.frameY - sc.lry);
    const int16_t drawW = int16_t(frameW - eW - cL - cR), drawH = int16_t(frameH - eH - cT - cB);
    if (drawW <= 0 || drawH <= 0) return;

    int32_t m = (rsp.objRenderMode & 8) != 0 ? 1 : 0;
    // The extra row and column serve bilinear filtering, so with this setting other filter modes
    // do without them.
    if (m != 0 && enhancements(s) != nullptr && enhancements(s)->fixBilerpMismatch &&
        (rdp.otherMode.H & 0x3000) != 0x2000) {
        m = 0;
    }

    // In a flipped frame the image's left edge lies on the right, so the right-hand clip moves the
    // start. Clipping 40 (ten pixels) at sW 512 advances xi by 160, which is five texels.
    const int64_t cS = flipped ? cR : cL;
    int64_t xi = int16_t(bg.imageX + ((cS * sW) >> 7));
    int64_t yi = int16_t(bg.imageY + ((cT * sH) >> 7));
    int64_t yo = bg.imageYorig;
    // Going past the right edge continues one row down. yo moves along with yi here and below, so
    // their difference, which sets the band phase, is unchanged.
    while (xi >= imageW * 8) {
        xi -= imageW * 8;
        yi = int16_t(yi + 32);
        yo += 32;
    }
    while (yi >= imageH * 8) {
        yi -= imageH * 8;
        yo -= imageH * 8;
    }

    x0 += cL;
    const int64_t x1 = x0 + drawW;
    const int64_t y0 = bg.frameY + cT;

    const int64_t spanW = ((int64_t(drawW) * sW) & 0x7FFFFF) >> 7;
    const int32_t crossing = xi + (spanW & 0xFFFF) + 32 * m >= imageW * 8 ? 1 : 0;

    // Texels per 64-bit word, in 1/32 texel: 128 for 16-bit texels, or four of them.
    const int64_t tpw = 512 >> bg.imageSiz;
    int64_t budget, rowW;
    if (bg.imageSiz == 3) {
        budget = 0x1E0;
        rowW = 0x2800;
    } else {
        budget = bg.imageFmt == 2 ? 256 : 512;
        rowW = std::min(imageW * 8, ((frameW * sW) >> 7) + 32 * m);
    }
    // One word is added because the first texel may lie in the middle of a word. A 320-texel row
    // of 16-bit texels takes 81 words, so 512 words hold six rows, or five with the margin.
    const uint16_t lineWords = uint16_t((rowW + tpw - 1) / tpw + 1);
    if (lineWords == 0) return;
    const int64_t rowsPerBand = budget / lineWords - m;
    // Screen rows per band with ten fraction bits: six image rows at sH 1024 give 6144, or 6.0.
    const int64_t bandStep = rowsPerBand * (int64_t(1) << 20) / sH;
    // A band of no rows would never advance.
    if (bandStep <= 0) return;

    // Bands are counted from imageYorig, not from the first visible row, so clipping does not move
    // their seams. With six rows per band, sH 512 and yi - yo at 176, d is 11 screen rows, q is 0,
    // rowsIntoBand is 5 and tStart is 16, half a texel row.
    const int64_t d = floorDiv((yi - yo) * 32, sH) * 1024;
    const int64_t q = floorDiv(d, bandStep);
    const int64_t rem = d - ((q * bandStep) & ~int64_t(0x3FF));
    const int64_t rowsIntoBand = ((rem >> 10) * sH) >> 10;
    const int16_t tStart = int16_t((((rem >> 10) * sH) >> 5) & 31);

    const int32_t imageRows = int32_t(imageH / 4);
    int32_t loadRow = int16_t((yo >> 5) + q * rowsPerBand + rowsIntoBand);
    if (loadRow < 0) loadRow += imageRows;
    if (loadRow >= imageRows) loadRow -= imageRows;

    const uint32_t base = rsp.fromSegmented(bg.image);
    const uint32_t wordsPerRow = uint32_t(imageW * 8 / tpw) & 0x1FFF;
    const uint32_t rowBytes = wordsPerRow * 8;
    // Loads start at whole words; the texels left over within the word go into sStart.
    const uint32_t xBytes = (uint32_t(xi / tpw) & 0x1FFF) * 8;
    const uint32_t rowStart = base + xBytes;
    BandLoader loader{rdp,
                      uint8_t(bg.imageSiz == 3 ? 3 : 2),
                      bg.imageSiz == 3,
                      lineWords,
                      imageRows,
                      imageRows - loadRow,
                      base,
                      rowStart,
                      rowStart + uint32_t(loadRow) * rowBytes,
                      rowBytes,
                      xBytes,
                      m,
                      crossing};

    int32_t sStart = int32_t(xi & (tpw - 1));
    // Tile 0 mirrors, so starting at a negative s and stepping up toward 0 reads the texels
    // backwards.
    if (flipped) sStart = int32_t(-(sStart + spanW));

    rdp.setTile(7, 0, loader.loadSiz, lineWords, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTile(0, bg.imageFmt, bg.imageSiz, lineWords, 0, uint8_t(bg.imagePal & 0xFF), 1, 1, 15, 15, 0, 0);
    const int16_t dsdx = int16_t(sW), dtdy = int16_t(sH);

    uint64_t hash;
    if (fastPath(s)) {
        const uint16_t uls = uint16_t(sStart), ult = uint16_t(tStart);
        const uint16_t lrs = uint16_t(imageW + sStart), lrt = uint16_t(imageH + tStart);
        rdp.setTextureImage(0, loader.loadSiz, uint16_t(wordsPerRow * 4), loader.loadAddr);
        rdp.setTileSize(0, uls, ult, lrs, lrt);
        if (fastPathHit(s, bg, uls, ult, lrs, lrt, hash)) {
            rdp.setTileHash(0, hash);
            rdp.loadTile(7, uls, ult, lrs, lrt);
            const int32_t top = int32_t(y0) & ~3;
            rdp.texRect(int32_t(x0), top, int32_t(x1), top + drawH, 0, int16_t(sStart), tStart, dsdx, dtdy, false);
            rdp.clearTileHash(0);
            s.endDrawCallGroup();
            return;
        }
    }

    // Puts the origin back to 0 after a fast-path miss, which has already set another tile size.
    rdp.setTileSize(0, 0, 0, 0, 0);
    const int32_t rows = drawH / 4;
    if (rows != 0) {
        int64_t y = floorDiv(y0, 4);
        auto draw = [&](int64_t h, int16_t t) {
            rdp.texRect(int32_t(x0), int32_t(4 * y), int32_t(x1), int32_t(4 * (y + h)), 0, int16_t(sStart), t, dsdx,
                        dtdy, false);
            y += h;
        };
        // The rows of a band cut short by the frame's bottom edge.
        auto shortCount = [&](int64_t full, int64_t rowsLeft) {
            // rowsLeft is negative here, the overshoot in screen rows. With full 6, rowsLeft -4
            // and sH 512 this loads 6 - 2 + 1 = 5 rows.
            return int32_t(std::min<int64_t>(rowsPerBand, full + floorDiv(rowsLeft * sH, 1024) + 1));
        };
        // acc carries the fraction of a screen row from band to band. A step of 2560, or 2.5 rows,
        // gives bands of 2 and 3 rows in turn, so no gap builds up.
        int64_t acc = ((q * bandStep) & 0x3FF) + bandStep;
        int64_t h = (acc - rem) >> 10;
        int64_t rowsLeft = rows;
        bool done = false;
        if (h < 1) {
            // The rest of the first band fills no screen row, but its rows must still be passed
            // over to reach the next band.
            loader.skip(int32_t(rowsPerBand - rowsIntoBand));
            acc -= rem;
        } else {
            rowsLeft = rows - h;
            int32_t count = int32_t(rowsPerBand - rowsIntoBand);
            if (rowsLeft < 0) {
                count = shortCount(count, rowsLeft);
                h = rows;
            }
            loader.band(count);
            draw(h, tStart);
            done = rowsLeft < 1;
            acc &= 0x3FF;
        }
        while (!done && rowsLeft > 0) {
            acc += bandStep;
            h = acc >> 10;
            // When shrinking strongly, a band may cover less than one screen row. acc is kept
            // whole, so the steps add up until a row is due; bandStep being positive guarantees
            // that end.
            if (h < 1) {
                loader.skip(int32_t(rowsPerBand));
                continue;
            }
            const int64_t before = rowsLeft;
            rowsLeft -= h;
            int32_t count = int32_t(rowsPerBand);
            if (rowsLeft < 0) {
                count = shortCount(count, rowsLeft);
                h = before;
            }
            loader.band(count);
            // Later bands start at their own first row, so t is 0; only the first one can begin
            // partway in.
            draw(h, 0);
            acc &= 0x3FF;
        }
    }
    s.endDrawCallGroup();
}

} // namespace Prism::GBI2D
