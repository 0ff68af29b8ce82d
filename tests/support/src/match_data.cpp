/*
 * Builds the memory images and file contents for a wrestling match that tests can load. GameImage
 * gathers bytes by address through chained writers that end in u8, so a later write replaces an
 * earlier one, and overlay_data relies on this when it lays special handlers over a default. The
 * move files and move_tables share one record layout, made by pack_move, while the results files
 * are plain byte vectors. The setup functions at the end give the state a match starts from, and
 * words() turns an image into aligned words.
 */
#include "zarn_test/match_data.hpp"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace zarn_test {

// Stores one byte, replacing what an earlier call put at the same address, and returns the image
// so that calls can be chained. Chained calls run from left to right.
GameImage& GameImage::u8(uint32_t vram, uint8_t v) {
    bytes_[vram] = v;
    return *this;
}
// Big-endian whatever the host: 0x1234 at address A puts 0x12 at A and 0x34 at A + 1. The address
// need not be aligned, because the value is split into bytes.
GameImage& GameImage::u16(uint32_t vram, uint16_t v) { return u8(vram, uint8_t(v >> 8)).u8(vram + 1, uint8_t(v)); }
GameImage& GameImage::u32(uint32_t vram, uint32_t v) { return u16(vram, uint16_t(v >> 16)).u16(vram + 2, uint16_t(v)); }
GameImage& GameImage::f32(uint32_t vram, float f) { return u32(vram, std::bit_cast<uint32_t>(f)); }
// The high word goes first, so 1.0 is stored as 0x3FF00000 followed by 0.
GameImage& GameImage::f64(uint32_t vram, double d) {
    const uint64_t b = std::bit_cast<uint64_t>(d);
    return u32(vram, uint32_t(b >> 32)).u32(vram + 4, uint32_t(b));
}
// Packs the values two bytes apart with no terminator or count. Negative values keep their two's
// complement bits, so -1 becomes FF FF, and an empty list writes nothing.
GameImage& GameImage::s16s(uint32_t vram, std::vector<int16_t> values) {
    for (size_t i = 0; i < values.size(); ++i) u16(vram + 2 * uint32_t(i), uint16_t(values[i]));
    return *this;
}

// Writes the text and a closing zero, so it takes s.size() + 1 bytes; an empty string still writes
// its one zero byte.
GameImage& GameImage::str(uint32_t vram, std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) u8(vram + uint32_t(i), uint8_t(s[i]));
    return u8(vram + uint32_t(s.size()), 0);
}

// Collects bytes into words keyed by their aligned address; the byte at offset 2 is shifted by 8.
// Unset bytes of a touched word read as zero, and words with no byte set are absent from the
// result.
std::map<uint32_t, uint32_t> GameImage::words() const {
    std::map<uint32_t, uint32_t> out;
    for (const auto& [at, b] : bytes_) out[at & ~3u] |= uint32_t(b) << (8 * (3 - (at & 3u)));
    return out;
}

namespace match_data {

namespace {

// Strings laid one after another in the data's free runs.
class Strings {
public:
    // Keeps a reference to the image, which must therefore outlive this object.
    explicit Strings(GameImage& g) : g_(g) {}
    // Copies the text to the next free place and returns its address for a pointer table.
    // Addresses depend on the order and lengths of earlier strings, so callers store what this
    // returns instead of fixed numbers.
    uint32_t put(std::string_view s) {
        // The extra 1 counts the closing zero, and a string may end exactly on the run's limit.
        // One that does not fit in the rest of the first run goes whole into the second, so no
        // string straddles the gap between them.
        if (at_ + s.size() + 1 > kRuns[run_][1]) at_ = kRuns[++run_][0];
        if (at_ + s.size() + 1 > kRuns[run_][1]) throw std::length_error("the match data's strings do not fit");
        const uint32_t here = at_;
        g_.str(here, s);
        at_ += uint32_t(s.size()) + 1;
        return here;
    }

private:
    // Start and exclusive end of each run: 704 bytes, then 288. The first stops where the fixed
    // strings begin at 0x800E9358; the second starts right after the six palettes, which end at
    // 0x800E93A0 + 6 * 32 = 0x800E9460.
    static constexpr uint32_t kRuns[2][2] = {{0x800E9098, 0x800E9358}, {0x800E9460, 0x800E9580}};
    GameImage& g_;
    size_t run_ = 0;
    // The next free byte within run run_; the two move together when a string opens the second
    // run.
    uint32_t at_ = kRuns[0][0];
};

// Writes the text, pause menu and results tables. One Strings object serves the whole function,
// because a second one would start again at the first run and write over the strings already
// placed.
void presentation(GameImage& g) {
    Strings strings(g);
    // The pause menu.
    for (uint32_t i = 0; i < 13; ++i)
        g.u32(0x800E8D40 + 4 * i, strings.put(kMenuTexts[i])).u16(0x800E8D74 + 2 * i, uint16_t(kMenuRows[i]));
    for (uint32_t h = 0; h < 2; ++h)
        g.u32(0x800E8D90 + 4 * h, strings.put(kHintTexts[h])).u16(0x800E8DA0 + 2 * h, kHintButtons[h]);
    for (uint32_t e = 0; e < 5; ++e) g.u8(0x800E8D98 + e, kEntryHints[e]);
    for (uint32_t p = 0; p < 4; ++p) g.u32(0x800E8DA4 + 4 * p, strings.put(kPortTexts[p]));
    for (uint32_t k = 0; k < 7; ++k) g.u8(0x800E8DB4 + k, uint8_t(kPanelSizes[k]));
    g.u8(0x800E8DBC, 0).u8(0x800E8DC0, 0).u8(0x800E8DC4, 1).u8(0x800E8DC8, 0);
    g.f32(0x800E9584, kPauseViewBias);
    // The text layer and its banner.
    g.f32(0x800E9094, kTextViewBias).u8(0x800E8D38, 0);
    g.s16s(0x800E8D24, {kBannerXs[0], kBannerXs[1], kBannerXs[2]})
        .s16s(0x800E8D2C, {kBannerYs[0], kBannerYs[1], kBannerYs[2]});
    g.u16(0x800E8D30, uint16_t(kBandTop)).u16(0x800E8D34, 0);
    // The results.
    for (uint32_t j = 0; j < 6; ++j)
        g.u16(0x800E8CFC + 2 * j, uint16_t(kResultXs[j])).u16(0x800E8D08 + 2 * j, uint16_t(kResultYs[j]));
    g.s16s(0x800E8D14, {kLoserRows[0], kLoserRows[1], kLoserRows[2]});
    g.s16s(0x800E8D1C, {kResultImages[0], kResultImages[1], kResultImages[2], kResultImages[3]});
    // The 29 pointers end at 0x800E8CE4, exactly where the finish pointers below begin, so one
    // more comment would land on the first of those.
    for (uint32_t k = 0; k < 29; ++k) g.u32(0x800E8C70 + 4 * k, strings.put(kComments[k]));
    const std::pair<uint32_t, const char*> finishes[] = {{0x800E8CE4, kFinish8000},  {0x800E8CE8, kFinish10000},
                                                         {0x800E8CEC, kFinishE0000}, {0x800E8CF0, kFinish4000},
                                                         {0x800E8CF4, kFinish800},   {0x800E8CF8, kFinish400}};
    for (const auto& [word, text] : finishes) g.u32(word, strings.put(text));
    // These strings sit at fixed addresses outside the Strings runs, and the gap to the next
    // address is the room each has. The first has 8 bytes with its closing zero, the next two have
    // 4 each. A longer text would lose its tail and its terminator to the string written after it.
    g.str(0x800E9358, kNoFinishLine).str(0x800E9360, kTeamJoiner).str(0x800E9364, kTeamEnd).str(0x800E9368, kLineBEnd);
    g.str(0x800E9378, kMinutesEnd).str(0x800E9380, kSecondsEnd).str(0x800E9384, kThirdEnd);
    g.f64(0x800E9388, kBracketScale).f32(0x800E9390, kBadgeScale);
    // The text-image palettes the drawer picks by colour index.
    for (uint32_t c = 0; c < 6; ++c) {
        // A palette is 16 two-byte entries, hence the step of 32 bytes. Entry 0 is zero, entry 1
        // has just its lowest bit set, and entries 2 to 15 all take the colour's ink, so every
        // index from 2 up draws alike.
        const uint32_t palette = 0x800E93A0 + 32 * c;
        g.u32(0x800E89D0 + 4 * c, palette);
        g.u16(palette, 0).u16(palette + 2, 0x0001);
        for (uint32_t i = 2; i < 16; ++i) g.u16(palette + 2 * i, kTextInk[c]);
    }
}

} // namespace

// Fills one image section by section. The order matters where sections meet: the handler table at
// 0x800E9BEC is first filled with the rest handler, and lines down to the end of the function
// replace single entries. Moving that fill further down would erase them.
GameImage overlay_data() {
    GameImage g;
    // Arena tables.
    for (uint32_t j = 0; j < 3; ++j) g.u8(0x800E8674 + j, kHeights[j]);
    // The arena flagged here is the one whose base texture pointer is zero in the loop below, so
    // both places must test the same constant.
    for (uint32_t v = 0; v < 9; ++v) g.u8(0x800E8678 + v, v == kArenaWithoutBase ? 1 : 0);
    g.s16s(0x800E8684, {900, 901, 902}).s16s(0x800E868C, {903, 904, 905});
    g.s16s(0x800E8694, {910, 911, 912}).s16s(0x800E869C, {913, 914, 915});
    for (int16_t i = 0; i < 12; ++i) g.u16(0x800E86A4 + 2 * uint32_t(i), uint16_t(920 + i));
    g.s16s(0x800E86BC, {930, 931, 932, 933, 934});
    g.s16s(0x800E8764, {950, 951});
    // Their lists, in data the overlay's code reads no table from (past the team play's reach,
    // before the CPU's skill divisor).
    constexpr uint32_t base_tex = 0x800EBF60, post_tex = 0x800EBF70, two_assets = 0x800EBF80, two_a = 0x800EBFB0,
                       two_b = 0x800EBFE0, many_assets = 0x800EC010, many_a = 0x800EC020, many_b = 0x800EC030;
    g.s16s(base_tex, {940, 942, 944, 946, 948}).s16s(post_tex, {952, 954});
    std::vector<int16_t> assets(20), ta(20), tb(20);
    // The two texture lists step by two while the assets step by one: entry 3 is asset 963 with
    // 1006 and 1046.
    for (int16_t i = 0; i < 20; ++i)
        assets[size_t(i)] = int16_t(960 + i), ta[size_t(i)] = int16_t(1000 + 2 * i),
        tb[size_t(i)] = int16_t(1040 + 2 * i);
    // Each of these lists holds 20 entries, 40 bytes, and their addresses lie 48 bytes apart, so
    // more than 24 entries would run into the next list.
    g.s16s(two_assets, assets).s16s(two_a, ta).s16s(two_b, tb);
    g.s16s(many_assets, {980, 981, 982}).s16s(many_a, {1100, 1102, 1104}).s16s(many_b, {1110, 1112, 1114});
    // The nine arenas share the same lists through their own pointers. Nine pointers take 0x24
    // bytes, and several of these tables stand back to back: the one at 0x800E879C ends at
    // 0x800E87C0, where the next begins. A tenth arena would overwrite its neighbour's first
    // entry.
    for (uint32_t v = 0; v < 9; ++v) {
        g.u32(0x800E8740 + 4 * v, v == kArenaWithoutBase ? 0 : base_tex);
        g.u32(0x800E876C + 4 * v, post_tex);
        g.u8(0x800E8790 + v, kTwoSideParts);
        g.u32(0x800E879C + 4 * v, two_assets).u32(0x800E87C0 + 4 * v, two_a).u32(0x800E87E4 + 4 * v, two_b);
        g.u32(0x800E8808 + 4 * v, many_assets).u32(0x800E882C + 4 * v, many_a).u32(0x800E8850 + 4 * v, many_b);
    }
    g.f32(0x800E8E40, 2.0f).f64(0x800E8E48, kStackStep).f32(0x800E8E50, 3.0f).f64(0x800E8E58, kSideStep);
    g.f64(0x800E9590, kHighPart);
    g.u8(0x800E8874, 0); // side phase
    g.u8(0x800E8E10, kLightGain).u8(0x800E8E14, kLightBase);

    // Camera: shot tables, shot state, constants.
    for (int s = 20; s <= 35; ++s) {
        g.u16(0x800E8DA8 + 2 * uint32_t(s), uint16_t(shot_distance(s)));
        g.u16(0x800E8DC8 + 2 * uint32_t(s), uint16_t(shot_height(s)));
    }
    for (uint32_t at : {0x800E8E20u, 0x800E8E24u, 0x800E8E28u, 0x800E8E2Cu, 0x800E8E30u, 0x800E8E34u}) g.u16(at, 0);
    g.u32(0x800E8E18, 0).u32(0x800E8E1C, 0); // frame parity and counter
    g.f64(0x800E9598, kApproach).f64(0x800E95A0, kSnap).f64(0x800E95A8, kFullTurn);
    g.f64(0x800E95B0, kFollowWidth).f64(0x800E95B8, kFollowScale).f64(0x800E95C0, kFollowSmooth);
    g.f64(0x800E95C8, kFollowDepth0).f64(0x800E95D0, kFollowDepth);
    g.f64(0x800E95D8, kPairAxis).f64(0x800E95E0, kPairScale).f64(0x800E95E8, kPairGap).f64(0x800E95F0, kPairSmooth);
    g.f64(0x800E95F8, kPairFar).f64(0x800E9648, kPairPull).f64(0x800E9650, kPairDepth0).f64(0x800E9658, kPairDepth1);
    g.f64(0x800E9660, kAngleAbove).f64(0x800E9668, 2 * kAngleAbove).f64(0x800E9670, kAngleBelow);
    g.f64(0x800E9678, 2 * kAngleAbove).f64(0x800E9680, kSettled);
    g.f64(0x800E9688, kScrBlend).f64(0x800E9690, kScrFacing).f64(0x800E96B0, kScrOrbit);
    g.f64(0x800E96B8, kScr34).f64(0x800E96C0, kScr33).f64(0x800E96C8, kScr35);
    g.f64(0x800E96D0, kAngleAbove).f64(0x800E96D8, 2 * kAngleAbove).f64(0x800E96E0, kAngleBelow);
    g.f64(0x800E96E8, 2 * kAngleAbove);

    // The action library: radians per half turn both ways, the contact ellipse, the curve factors,
    // the ring corners, the accepted x range of the z edges and the corner reaches.
    g.f64(0x800EAA30, kPi).f64(0x800EAA38, kPi);
    // The ratio and the squares after it come from the same two constants, so changing one of
    // these keeps all four entries consistent.
    g.f64(0x800EAA40, kEllipseAlong * kEllipseAlong / (kEllipseAcross * kEllipseAcross));
    g.f64(0x800EAA48, kEllipseAlong * kEllipseAlong).f64(0x800EAA50, kEllipseAcross * kEllipseAcross);
    g.f64(0x800EAA58, kEllipseAlong * kEllipseAlong);
    for (uint32_t i = 0; i < 19; ++i) g.f32(0x800E98A0 + 4 * i, curve_factor(i));
    for (uint32_t c = 0; c < 4; ++c) g.f32(0x800E99A0 + 8 * c, kCorners[c][0]).f32(0x800E99A4 + 8 * c, kCorners[c][1]);
    g.f64(0x800EAB60, -230.0).f64(0x800EAB68, 230.0);
    for (uint32_t k = 0; k < 4; ++k) g.f32(0x800EAB80 + 4 * k, kCornerReach[k]);

    // The action system.
    for (uint32_t id = 0; id < 128; ++id) g.u32(0x800E9BEC + 4 * id, kRestHandler);
    // These and the handlers that follow replace entries of the default fill above. An action that
    // no later line names keeps the rest handler.
    for (const auto& [action, handler] : kFightActions) g.u32(0x800E9BEC + 4 * action, handler);
    // Odd ids lead and even ids are taken, giving seven pairs from 45 and 46 to 57 and 58.
    for (uint32_t id = 45; id <= 58; ++id) g.u32(0x800E9BEC + 4 * id, id % 2 ? kPairLeaderHandler : kPairTakenHandler);
    g.u32(0x800E9BEC + 4 * 3, kRunHandler).u32(0x800E9BEC + 4 * 4, kRopeRunHandler);
    for (uint32_t k = 0; k < 4; ++k)
        g.u32(0x800E99F0 + 4 * k, uint32_t(kSideAnglesB[k])).u16(0x800E9A20 + 2 * k, kRopeMasks[k]);
    g.f64(0x800EB310, kLyingPairMargin);
    g.u32(0x800E9BEC + 4 * 16, kTurnPressHandler).u32(0x800E9BEC + 4 * 39, kKnockdownHandler);
    g.u32(0x800E9BEC + 4 * 40, kStaggerHandler)
        .u32(0x800E9BEC + 4 * 42, kLyingHandler)
        .u32(0x800E9BEC + 4 * 59, kGuardHandler);
    for (uint32_t k = 0; k < 4; ++k) {
        g.f32(0x800E99C0 + 8 * k, kSidePoints[k][0]).f32(0x800E99C4 + 8 * k, kSidePoints[k][1]);
        g.u32(0x800E9A00 + 4 * k, uint32_t(kDiagonalHeadings[k])).u32(0x800E9A10 + 4 * k, uint32_t(kStruggleAngles[k]));
        // The roll's facings take the last words the action table's 132 could hold (ids 128..131,
        // which no action uses).
        g.u32(0x800E9DEC + 4 * k, uint32_t(kRollFacings[k]));
        g.f32(0x800E9DFC + 8 * k, kRollSteps[k][0]).f32(0x800E9E00 + 8 * k, kRollSteps[k][1]);
    }
    // The 29 halfwords end at 0x800E9BEC, where the action table starts, so a thirtieth would
    // corrupt the handler of action 0.
    for (uint32_t p = 0; p < 29; ++p) g.u16(0x800E9BB2 + 2 * p, uint16_t(rest_motion(p)));
    // Damage factors by level, the special state's factor.
    for (uint32_t l = 0; l < 9; ++l) g.f32(0x800E96EC + 4 * l, kDamageFactors[l]);
    g.f64(0x800EA970, kSpecialDamage);
    // Chance tables: thresholds from high to low, each ending with one no key is below.
    const auto table4 = [&g](uint32_t at, const std::vector<Threshold>& rows) {
        // A row is four bytes: the threshold and the chance cut to a whole signed number, so 12.7
        // would be stored as 12. The address is the lambda's own copy, and advancing it leaves the
        // caller's constant alone.
        for (const Threshold& t : rows)
            g.u16(at, uint16_t(t.threshold)).u16(at + 2, uint16_t(int16_t(t.chance))), at += 4;
    };
    // A row is eight bytes: the threshold, two zero bytes that align what follows, and the chance
    // as a float, which keeps its fraction.
    const auto table8 = [&g](uint32_t at, const std::vector<Threshold>& rows) {
        for (const Threshold& t : rows) g.u16(at, uint16_t(t.threshold)).u16(at + 2, 0).f32(at + 4, t.chance), at += 8;
    };
    table4(kChance0, kChance0Rows);
    table4(kChance1, kChance1Rows);
    table8(kChance2, kChance2Rows);
    table4(kChance3, kChance3Rows);
    table8(kChance7, kChance7Rows);
    table8(kChance8, kChance8Rows);
    table8(kChance9, kChance9Rows);
    table4(kChance11, kChance11Rows);
    table4(kChance13, kChance13Rows);
    table4(kChance15, kChance15Rows);
    // Five rows of five four-byte entries make the step of 20 bytes: row 3, entry 2 is at offset
    // 60 + 8 = 68. The rows share their thresholds and differ in the chances.
    for (uint32_t r = 0; r < 5; ++r) {
        std::vector<Threshold> row;
        for (uint32_t i = 0; i < 5; ++i) row.push_back({kChance12Thresholds[i], float(chance12(r, i))});
        table4(kChance12 + 20 * r, row);
    }
    for (uint32_t i = 0; i < 6; ++i) g.f32(kChance5 + 4 * i, kChance5Values[i]);
    for (uint32_t i = 0; i < 4; ++i) g.u16(kChance6 + 2 * i, uint16_t(kChance6Terms[i]));
    g.f64(0x800EAA00, kQuotient4).f64(0x800EAA08, kQuotient6).f64(0x800EAA10, kFactor8);
    g.f64(0x800EAA18, kQuotient10).f64(0x800EAA20, kQuotient14);
    // Motion ids of situations: ordinary and injured motions of kinds 0 and 1, kinds 2..8 by variant.
    for (uint32_t v = 0; v < 4; ++v) {
        g.u16(0x800E98F0 + 2 * v, uint16_t(style_ordinary(0, v)))
            .u16(0x800E98F8 + 2 * v, uint16_t(style_ordinary(1, v)));
        g.u16(0x800E9900 + 2 * v, uint16_t(style_injured(0, v))).u16(0x800E9908 + 2 * v, uint16_t(style_injured(1, v)));
    }
    // These rows continue the injured ones at eight bytes a kind: kind 2 starts at 0x800E9910,
    // right after injured kind 1, which is why k is not rebased to zero.
    for (uint32_t k = 2; k <= 8; ++k)
        for (uint32_t v = 0; v < 4; ++v) g.u16(0x800E9900 + 8 * k + 2 * v, uint16_t(style_kind(k, v)));
    // The 224 halfwords take 0x1C0 bytes and end at 0x800EA970, where the special damage factor
    // lies.
    for (uint32_t m = 0; m < 224; ++m) g.u16(0x800EA7B0 + 2 * m, uint16_t(move_base(m)));
    g.f64(0x800EAB20, kStyleLow0).f64(0x800EAB28, kStyleHigh0).f64(0x800EAB30, kStyleLow1).f64(0x800EAB38, kStyleHigh1);
    g.f64(0x800EAA80, kHeadYawScale).f64(0x800EAA88, kHeadYawMax).f64(0x800EAA90, -kHeadYawMax);
    g.f64(0x800EAA98, kHeadPitchScale);
    // Facing: the straight run headings, the side steps of the rope motions.
    for (uint32_t c = 0; c < 4; ++c) g.u32(0x800E99E0 + 4 * c, uint32_t(kSideHeadings[c]));
    // The short table has room for six floats before the long one starts at 0x800E9B48; the long
    // one has room for 26 before the rest motions at 0x800E9BB2.
    for (uint32_t i = 0; i < kSideStepsShort; ++i) g.f32(0x800E9B30 + 4 * i, side_step_short(i));
    for (uint32_t i = 0; i < kSideStepsLong; ++i) g.f32(0x800E9B48 + 4 * i, side_step_long(i));
    // Running and the neutral state's branches.
    for (uint32_t i = 0; i < 2; ++i)
        g.u32(0x800EA460 + 4 * i, uint32_t(kWallAxisMasks[i])).u32(0x800EA468 + 4 * i, uint32_t(kWallAxisAngles[i]));
    for (uint32_t c = 0; c < 4; ++c) {
        g.f32(0x800EA470 + 8 * c, kFloorCorners[c][0]).f32(0x800EA474 + 8 * c, kFloorCorners[c][1]);
        g.f64(0x800EB290 + 8 * c, c < 2 ? kNearRopeDepth : -kNearRopeDepth).f64(0x800EB2C8 + 8 * c, kRopeLine);
        g.f32(0x800EB340 + 4 * c, kApronLines[c]).u16(0x800E9A28 + 2 * c, kInwardDirs[c]);
        g.u16(0x800EA490 + 2 * c, kCornerApproachDirs[c]).u16(0x800EA498 + 2 * c, kApronCornerDirs[c]);
    }
    g.f64(0x800EB2B0, kRopeWindowLow).f64(0x800EB2B8, kRopeWindowHigh).f64(0x800EB2C0, kRopeSnapFrom);
    g.f64(0x800EB2E8, kCornerWindowLow).f64(0x800EB2F0, kCornerWindowHigh);
    g.f64(0x800EB2F8, kCornerStandReach).f64(0x800EB300, kCornerKeep);
    g.f64(0x800EB318, kPairReachR).f64(0x800EB320, kPairReachB).f64(0x800EB328, kPairReachA);
    g.f64(0x800EB330, kPairReachL).f64(0x800EB338, kRisingReach);
    presentation(g);
    // The HUD's layout tables.
    g.s16s(0x800E8ADC, {kCaptionTextures[0], kCaptionTextures[1]});
    for (uint32_t j = 0; j < 7; ++j) {
        g.u16(0x800E8A0C + 2 * j, uint16_t(callout_a_front(j))).u16(0x800E89FC + 2 * j, uint16_t(callout_a_back(j)));
        g.u16(0x800E8A2C + 2 * j, uint16_t(kCalloutB[j]));
    }
    g.s16s(0x800E8AE0, {kTitle[0], kTitle[1], kTitle[2]});
    for (uint32_t p = 0; p < 5; ++p)
        g.u8(0x800E8AF8 + p, uint8_t(kPlateOffsetsA[p])).u8(0x800E8B00 + p, uint8_t(kPlateOffsetsB[p]));
    for (uint32_t c = 0; c < 4; ++c)
        g.u16(0x800E8B08 + 2 * c, uint16_t(kPanelX[c])).u16(0x800E8B10 + 2 * c, uint16_t(kPanelY[c]));
    g.f32(0x800E8E90, kSpriteBias).f32(0x800E8E94, kViewBias);
    for (uint32_t i = 0; i < 5; ++i) g.u16(0x800E89E8 + 2 * i, kClockX[i]);
    for (uint32_t i = 0; i < 3; ++i) g.u16(0x800E89F4 + 2 * i, kCountX[i]);
    for (uint32_t j = 0; j < 7; ++j)
        g.u16(0x800E8A1C + 2 * j, uint16_t(kSoundsA[j])).u16(0x800E8A3C + 2 * j, uint16_t(kSoundsB[j]));
    // One block holds three byte lists: callouts at offset 0, minutes at 4 and seconds at 8. The
    // pointer tables below use the same offsets, so the two must change together.
    for (uint32_t i = 0; i < 4; ++i) g.u8(kSchedule + i, uint8_t(kScheduleCallouts[i]));
    for (uint32_t i = 0; i < 3; ++i)
        g.u8(kSchedule + 4 + i, uint8_t(kScheduleMinutes[i])).u8(kSchedule + 8 + i, uint8_t(kScheduleSeconds[i]));
    g.u8(kEmptySchedule, 0xFF);
    // Variant 0 gets the real schedule. For the other four, all three pointers lead to the same
    // single 0xFF byte, so there is no list of theirs to keep in step.
    for (uint32_t v = 0; v < 5; ++v) {
        g.u32(0x800E8A68 + 4 * v, v == 0 ? kSchedule : kEmptySchedule);
        g.u32(0x800E8A98 + 4 * v, v == 0 ? kSchedule + 4 : kEmptySchedule);
        g.u32(0x800E8AC8 + 4 * v, v == 0 ? kSchedule + 8 : kEmptySchedule);
    }
    g.u16(0x800E8C60, 0);
    for (uint32_t f = 0; f < 5; ++f) g.u8(0x800E8C58 + f, kSlideOffsets[f]);
    // The two skipped words are the halves of the double kZoomPop, written further down at
    // 0x800E8EA0. hud_k is not asked for a value at either address.
    for (uint32_t a = 0x800E8E98; a <= 0x800E8F50; a += 4)
        if (a != 0x800E8EA0 && a != 0x800E8EA4) g.f32(a, hud_k(a));
    g.s16s(0x800E8B40, {kBannerFrames[0], kBannerFrames[1], kBannerFrames[2]});
    for (uint32_t i = 0; i < 3; ++i) g.u8(0x800E8B48 + i, kBannerDurations[i]);
    g.s16s(0x800E8B50, {kBannerHold[0], kBannerHold[1]})
        .u8(0x800E8B54, kBannerHoldDurations[0])
        .u8(0x800E8B55, kBannerHoldDurations[1]);
    g.s16s(0x800E8B58, {0}).u8(0x800E8B5C, 5);
    g.s16s(0x800E8B60, {700, 0}).u8(0x800E8B64, 5).u8(0x800E8B65, 5);
    for (uint32_t q = 0; q < 12; ++q) {
        // Each banner has a pointer to its frames and one to its durations. The default list has
        // three frames, six bytes, so its durations start 8 bytes on; the special lists have at
        // most two and theirs start 4 bytes on. Banner 6 gets 0x800E8B50 and 0x800E8B54, banner 0
        // gets 0x800E8B40 and 0x800E8B48.
        const uint32_t frames = q == 6 ? 0x800E8B50 : q == 2 ? 0x800E8B58 : q == 4 ? 0x800E8B60 : 0x800E8B40;
        g.u32(0x800E8BBC + 4 * q, frames).u32(0x800E8C28 + 4 * q, frames + (q == 6 || q == 2 || q == 4 ? 4 : 8));
    }
    for (uint32_t a = 0x800E8FDC; a <= 0x800E9000; a += 4) g.f32(a, caption_pivot(a));
    for (uint32_t k = 0; k < 4; ++k)
        g.u16(0x800E8AE8 + 2 * k, uint16_t(kCounterY[k]))
            .u16(0x800E8B18 + 2 * k, uint16_t(kGaugeX[k]))
            .u16(0x800E8B20 + 2 * k, uint16_t(kGaugeY[k]));
    for (uint32_t t = 0; t < 3; ++t) g.u8(0x800E8B28 + t, kBlinkThresholds[t]);
    g.f64(0x800E8F68, kPulseRise).f64(0x800E8F70, kPulseFall).f32(0x800E8F78, kFullPivot).f64(0x800E8F80, kFullScaleX);
    g.f64(0x800E8F88, kFullBaseX).f64(0x800E8F90, kFullScaleY).f64(0x800E8F98, kFullBaseY).f32(0x800E8FA0, kEmptyPivot);
    g.f64(0x800E8FA8, kEmptyScale).f64(0x800E8FB0, kEmptyBaseX).f64(0x800E8FB8, kEmptyBaseY);
    g.f64(0x800E8EA0, kZoomPop).f64(0x800E8F58, kZoomTitleFront).f64(0x800E8F60, kZoomTitleBack);

    // The props.
    g.s16s(0x800E88A0, {kPropModels01[0], kPropModels01[1]});
    g.s16s(0x800E88A4, {kPropTextures0[0], kPropTextures0[1]}).s16s(0x800E88A8, {kPropTextures1[0], kPropTextures1[1]});
    g.s16s(0x800E88AC, {kPropModels2[0], kPropModels2[1], kPropModels2[2]});
    g.s16s(0x800E88B4, {kPropTextures2[0], kPropTextures2[1], kPropTextures2[2]});
    g.s16s(0x800E88BC, {kPropModels3[0], kPropModels3[1], kPropModels3[2]});
    g.s16s(0x800E88C4, {kPropTextures3[0], kPropTextures3[1], kPropTextures3[2]});
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t i = 0; i < 4; ++i)
            g.u8(0x800E8880 + 4 * k + i, uint8_t(kPropPointX[k][i]))
                .u8(0x800E8890 + 4 * k + i, uint8_t(kPropPointZ[k][i]));
    // Parallel byte tables, eight entries each and eight bytes apart, all indexed by the effect
    // type: type 5 has its red at 0x800E88E1 and its green at 0x800E88E9.
    for (uint32_t t = 0; t < 8; ++t) {
        g.u8(0x800E88CC + t, kEffectSteps[t]).u8(0x800E88D4 + t, kEffectFirst[t]).u8(0x800E88DC + t, kEffectRed[t]);
        g.u8(0x800E88E4 + t, kEffectGreen[t]).u8(0x800E88EC + t, kEffectBlue[t]).u8(0x800E88F4 + t, kEffectAlpha[t]);
        g.u8(0x800E88FC + t, kRandomEffectTypes[t]);
    }
    g.f64(0x800E8E78, kPoseToAngle).f64(0x800E8E80, kLayerHeight).f64(0x800E8E88, kAngleToDegrees);
    // Walking and contact.
    g.s16s(0x800E9950, kLegThresholds[0]).s16s(0x800E9954, kLegThresholds[1]).s16s(0x800E995C, kLegThresholds[2]);
    for (uint32_t l = 0; l < 4; ++l)
        g.f32(0x800E9964 + 8 * l, kApproachSpeed[l]).f32(0x800E9968 + 8 * l, kRetreatSpeed[l]);
    for (uint32_t s = 0; s < 4; ++s) g.u16(0x800E9984 + 2 * s, kAlongSide[s]).u16(0x800E998C + 2 * s, kAcrossSide[s]);
    // Directions count from 1. Entry 0 would share its address, 0x800E9A4C, with the last two
    // halfwords of the button table at 0x800E9A40.
    for (uint32_t d = 1; d < 9; ++d) g.u32(0x800E9A4C + 4 * d, uint32_t(kDirectionAngles[d]));
    // The index starts at 3 here because the base lies inside the direction angles; the first word
    // written is 0x800E9A70, right after the angle of direction 8.
    for (uint32_t a = 3; a <= 6; ++a) g.u32(0x800E9A64 + 4 * a, 0);
    // An area takes 16 bytes with z before x and the greatest bounds before the least. The eleven
    // areas end at 0x800E9B30, where the short side steps begin.
    for (uint32_t a = 0; a < 11; ++a) {
        const AreaBounds b = area_bounds(a);
        g.f32(0x800E9A80 + 16 * a, b.greatest_z).f32(0x800E9A84 + 16 * a, b.greatest_x);
        g.f32(0x800E9A88 + 16 * a, b.least_z).f32(0x800E9A8C + 16 * a, b.least_x);
    }
    g.f64(0x800EAB40, kWalkDiagonal)
        .f64(0x800EAB48, kWalkDiagonal)
        .f64(0x800EAB50, kPairDiagonal)
        .f64(0x800EAB58, kPairDiagonal);
    g.f64(0x800EAB70, kContactDistance).f64(0x800EAB78, kContactRadius);
    // The match flow.
    for (uint32_t v = 0; v < kCharacterVariants; ++v) g.u32(0x800E9F10 + 4 * v, kCharacterList);
    // Even characters use the first file id and odd ones the second, so character 5 gets
    // kCharacterFiles[1]. All variants point to this one list.
    for (uint32_t c = 0; c < 16; ++c) g.u16(kCharacterList + 2 * c, uint16_t(kCharacterFiles[c % 2]));
    // The masks come from shifting one bit by the slot number: slot 2 gets 0x0004 and 0x0040 in
    // the first tables, and 0x0300, 0x0010 and 0x0100 in those from 0x800EA790 on.
    for (uint32_t s = 0; s < 4; ++s) {
        g.u16(0x800E9F58 + 2 * s, uint16_t(1u << s)).u16(0x800E9E24 + 2 * s, uint16_t(0x10u << s));
        g.u16(0x800E9E2C + 2 * s, uint16_t(1u << s)).u16(0x800E9E34 + 2 * s, uint16_t(0x10u << s));
        g.u8(0x800E9E20 + s, uint8_t(kCountoutStarts[s]));
        g.f32(0x800E9F60 + 8 * s, kSinglesPoints[s][0]).f32(0x800E9F64 + 8 * s, kSinglesPoints[s][1]);
        g.f32(0x800E9F80 + 8 * s, kFourwayPoints[s][0]).f32(0x800E9F84 + 8 * s, kFourwayPoints[s][1]);
        g.f32(0x800E9FA0 + 8 * s, kTeamPoints[s][0]).f32(0x800E9FA4 + 8 * s, kTeamPoints[s][1]);
        g.u16(0x800EA790 + 2 * s, uint16_t((s + 1) << 8));
        g.u16(0x800EA798 + 2 * s, uint16_t(0x4u << s)).u16(0x800EA7A0 + 2 * s, uint16_t(0x40u << s));
    }
    for (uint32_t i = 0; i < 8; ++i) g.u16(0x800E9FC0 + 2 * i, kLogicalButtons[i]);
    for (uint32_t i = 0; i < kAiStates; ++i) g.u32(0x800EA6B0 + 4 * i, kAiBehaviours[i]);
    // A pick is three rows of six bytes, with limits 333, 666 and -1. The -1 row still carries the
    // third state, so it is a result as well as the end of the list.
    for (const AiPick& p : kAiPicks)
        for (uint32_t e = 0; e < 3; ++e)
            g.s16s(p.at + 6 * e, {int16_t(e == 2 ? -1 : 333 * int16_t(e + 1)), p.states[e], 0});
    // The hold directions' last limit is 999: a pick never reaches the terminator (which would give the draw).
    for (uint32_t e = 0; e < 3; ++e)
        g.s16s(0x800EA77C + 4 * e, {int16_t(333 * int16_t(e + 1)), int16_t(kHoldDirections[e])});
    // The terminator stands at 0x800EA788, directly after the three four-byte rows.
    g.s16s(0x800EA788, {-1, 0});
    for (uint32_t q = 0; q < 4; ++q) g.u16(0x800E9A30 + 2 * q, kQuadrantButtons[q]);
    for (const AiConstant& k : kAiDoubles) g.f64(k.at, k.value);
    for (const AiConstant& k : kAiFloats) g.f32(k.at, float(k.value));
    g.s16s(0x800EA100, {kSkillBase[0], kSkillBase[1], kSkillBase[2]});
    g.f64(0x800EC0F8, kSkillDivisor).f64(0x800EC100, kDrawDivisor);
    for (uint32_t i = 0; i < 7; ++i) g.f32(0x800EC108 + 4 * i, kPerceptionCaps[i]);
    for (uint32_t i = 0; i < 8; ++i) g.u16(0x800E9A40 + 2 * i, kDir8Buttons[i]);
    g.u32(0x800E9BEC + 4 * 0, kWaitHandler).u32(0x800E9BEC + 4 * 121, kPresentHandler);
    // The glide, team play and the ring levels.
    g.f32(0x800EBDD8, kGlideOffset9).f32(0x800EBDDC, kGlideOffset114);
    for (uint32_t k = 0; k < 4; ++k) {
        g.f32(0x800EBDE0 + 8 * k, kSpots115Set[k][0]).f32(0x800EBDE4 + 8 * k, kSpots115Set[k][1]);
        g.f32(0x800EBE00 + 8 * k, kSpots115Clear[k][0]).f32(0x800EBE04 + 8 * k, kSpots115Clear[k][1]);
        g.f32(0x800EBE20 + 4 * k, kSide90[k])
            .f64(0x800EB640 + 8 * k, kRollLines[k])
            .f32(0x800EB660 + 4 * k, kCornerStand[k]);
    }
    g.f64(0x800EBE30, kPullLowX).f64(0x800EBE38, kPullHighX).f64(0x800EBE40, kPullLowZ).f64(0x800EBE48, kPullHighZ);
    for (uint32_t t = 0; t < 2; ++t)
        g.u16(0x800EA6A0 + 4 * t, uint16_t(kPostQuarters[t][0])).u16(0x800EA6A2 + 4 * t, uint16_t(kPostQuarters[t][1]));
    g.f64(0x800EBF50, kExchangeReach);
    // Grapples.
    g.u32(0x800E9BEC + 4 * 63, kGrappleAttemptHandler).u32(0x800E9BEC + 4 * 64, kGrapplerHandler);
    g.u32(0x800E9BEC + 4 * 65, kGrappledHandler);
    // The indexes flatten three dimensions: v = 1, b = 0, d = 2 gives (2 + 0) * 3 + 2 = 8, at
    // 0x800EA500. The first table's twelve halfwords end at 0x800EA508, where the second begins
    // with two entries per pair of v and b.
    for (uint32_t v = 0; v < 2; ++v)
        for (uint32_t b = 0; b < 2; ++b) {
            for (uint32_t d = 0; d < 3; ++d)
                g.u16(0x800EA4F0 + 2 * ((2 * v + b) * 3 + d), uint16_t(followup_a(v, b, d)));
            for (uint32_t e = 0; e < 2; ++e)
                g.u16(0x800EA508 + 2 * ((2 * v + b) * 2 + e), uint16_t(followup_b(v, b, e)));
        }
    g.f32(0x800EB670, kGrappleSideGap);
    for (uint32_t k = 0; k < 4; ++k) g.f32(0x800EB674 + 4 * k, kSideEdges[k]);
    // The holds.
    g.f64(0x800EBB38, kCrawlSpeedScale).f64(0x800EBEE8, kCarryDiagonalX).f64(0x800EBEF0, kCarryDiagonalZ);
    for (uint32_t p = 0; p < 2; ++p)
        g.u16(0x800EA690 + 4 * p, kCarryWalkMasks[p][0]).u16(0x800EA692 + 4 * p, kCarryWalkMasks[p][1]);
    // The throws, the carried run and the props.
    for (uint32_t s = 0; s < 4; ++s)
        g.u16(0x800EA680 + 2 * s, kRunWaysFirst[s]).u16(0x800EA688 + 2 * s, kRunWaysSecond[s]);
    g.f64(0x800EBE50, kShotDivisor);
    // The ring-edge moves, the flight and the corner dive and climb.
    for (uint32_t i = 0; i < 4; ++i) g.u16(0x800EA520 + 2 * i, uint16_t(kCounterLimits[i]));
    for (uint32_t i = 0; i < 8; ++i)
        g.f32(0x800EA4AC + 8 * i, kCornerApproach[i][0]).f32(0x800EA4B0 + 8 * i, kCornerApproach[i][1]);
    g.f64(0x800EB438, kDiveHeightTotal).f64(0x800EB4E0, kCornerStandDistance);
    // The carried run's lines: where the others count as beyond its way (by direction index) and
    // where it may go no further (left, right, down, up).
    for (uint32_t s = 0; s < 4; ++s) g.f64(0x800EBCC8 + 8 * s, s < 2 ? kRunEdgeLine : -kRunEdgeLine);
    g.f64(0x800EBCE8, -kRunEdgeLine).f64(0x800EBCF0, kRunEdgeLine);
    g.f64(0x800EBCF8, -kRunEdgeLine).f64(0x800EBD00, kRunEdgeLine);
    // The strikes.
    for (const auto& [action, handler] : kStrikeActions) g.u32(0x800E9BEC + 4 * action, handler);
    g.f32(0x800EBA34, kStrikeFarDistance);
    // Counting starts at 1, so this loop leaves the word at 0x800EA528 unwritten.
    for (uint32_t k = 1; k <= 19; ++k) g.f32(0x800EA528 + 4 * k, kHitRadiusScale);
    for (uint32_t b = 0; b < 4; ++b) g.u16(0x800EA584 + 2 * b, uint16_t(kReactionHealthSteps[b]));
    {
        // The weight rows as the roll's layout reads them, in address order: groups of four rows
        // by bracket, single rows, and the dazed victim's three-weight rows.
        uint32_t at = 0x800EA58C;
        // Writes groups of four rows and leaves the cursor behind them. The lambdas capture it by
        // reference, so the order of the calls below is the layout itself: swapping two calls
        // would move rows to other addresses.
        const auto rows = [&](uint32_t groups) {
            for (uint32_t i = 0; i < 4 * groups; ++i, at += 4)
                g.u16(at, uint16_t(kReactionRows[i % 4][0])).u16(at + 2, uint16_t(kReactionRows[i % 4][1]));
        };
        const auto single = [&] {
            g.u16(at, uint16_t(kReactionSingleRow[0])).u16(at + 2, uint16_t(kReactionSingleRow[1]));
            at += 4;
        };
        rows(5), single(), single();              // the recent-hit counts 1..4, bits 0x202, 0x4, the rest
        rows(2), single(), single();              // a victim with its own rows
        rows(2), single(), single();              // a victim in action 44
        // Three weights make these rows six bytes long instead of four, hence the different step
        // of the cursor.
        for (uint32_t b = 0; b < 4; ++b, at += 6) // a victim in action 43
            for (uint32_t k = 0; k < 3; ++k) g.u16(at + 2 * k, uint16_t(kReactionTripleRows[b][k]));
        rows(1), single(), single();
        // Bit 0x40's rows, the last of the region: its lowest bracket's row adds up to the whole draw.
        for (uint32_t b = 0; b < 4; ++b, at += 4)
            g.u16(at, uint16_t(b < 3 ? kReactionRows[b][0] : 400))
                .u16(at + 2, uint16_t(b < 3 ? kReactionRows[b][1] : 600));
        // The sizes add up to the region: 88 + 40 + 40 + 24 + 24 + 16 = 232 bytes, and 0x800EA58C
        // + 232 = 0x800EA674. A group added or dropped above changes the sum and is caught here,
        // before the shifted rows can be used.
        if (at != 0x800EA674) throw std::logic_error("the reaction weight rows do not fill their region");
    }
    // Coming last, these replace whatever handler an earlier section gave to the same action.
    for (const auto& [action, handler] : kTeamActions) g.u32(0x800E9BEC + 4 * action, handler);
    return g;
}

// Makes one of a character set's files as big-endian bytes. Part 0 is 40 bytes that are zero
// except for one, part 1 has 222 move records of 24 bytes, part 2 has 612 halfwords, and a part
// from 3 up gives 96 bytes of packed two-bit values. The set number enters into each part, so sets
// 0 and 1 differ in all of them.
std::vector<uint8_t> character_file(uint32_t set, uint32_t part) {
    std::vector<uint8_t> out;
    const auto u16 = [&out](uint32_t v) { out.push_back(uint8_t(v >> 8)), out.push_back(uint8_t(v)); };
    switch (part) {
    case 0:
        out.assign(40, 0);
        out[4] = uint8_t(1 + set);
        break;
    case 1:
        for (uint32_t m = 0; m < 222; ++m) {
            MoveFields f;
            // Sets 0 and 1 never share an id: move 5 is 10 in one and 11 in the other.
            f.id = uint16_t(2 * m + set);
            // The remainder keeps the power within the six bits pack_move has for it: move 70 gets
            // 6, unless it is a stick move.
            f.power = stick_move(m) ? 0 : uint8_t(m % 64);
            f.attacker_gauge = stick_move(m) ? kStickGauge : kMoveGaugeGain;
            f.defender_gauge = stick_move(m) ? 0 : kMoveGaugeLoss;
            if (strikes(m)) f.strike = f.b0C = f.b0D = kStrikingPart;
            const PackedMove p = pack_move(f);
            for (uint32_t w : p.w) u16(w >> 16), u16(w & 0xFFFFu);
        }
        break;
    case 2:
        for (uint32_t i = 0; i < 612; ++i) u16(i + 100 * set);
        break;
    default:
        // A byte holds four two-bit values, the first in the lowest bits. For set 0, byte 1 takes
        // 1, 2, 3 and 0, which gives 1 + 8 + 48 = 0x39.
        for (uint32_t b = 0; b < 96; ++b) {
            uint8_t v = 0;
            for (uint32_t k = 0; k < 4; ++k) v = uint8_t(v | ((b + k + set) % 4) << (2 * k));
            out.push_back(v);
        }
        break;
    }
    return out;
}

// Makes 16 records of 24 bytes with ids 1000 to 1015. They hold the same fields as the records
// move_tables places at kSharedMoves, so a change to one needs the same change in the other.
std::vector<uint8_t> shared_move_file() {
    std::vector<uint8_t> out;
    for (uint32_t m = 0; m < 16; ++m) {
        MoveFields f;
        f.id = uint16_t(1000 + m);
        f.flags = 0x00010000u;
        // The bytes are sent out from the top of the word down, which gives big-endian order on
        // any host.
        for (uint32_t w : pack_move(f).w)
            for (int sh = 24; sh >= 0; sh -= 8) out.push_back(uint8_t(w >> sh));
    }
    return out;
}

// Packs the fields into six 32-bit words, with positions counted from the lowest bit. The words
// start at zero and put only adds bits, so two fields must never claim the same bit and none may
// be put twice. A value too wide for its field loses its high bits without an error.
PackedMove pack_move(const MoveFields& f) {
    PackedMove p{};
    const auto put = [&p](uint32_t word, uint32_t first, uint32_t width, uint32_t v) {
        // A full-width field needs its own case, because shifting a 32-bit one by 32 is undefined.
        const uint32_t mask = width == 32 ? ~0u : (1u << width) - 1u;
        p.w[word] |= (v & mask) << first;
    };
    // Cuts a signed value to six bits of two's complement: -3 is 0xFD as a byte and becomes 0x3D.
    // Values from -32 to 31 survive.
    const auto s6 = [](int8_t v) { return uint32_t(uint8_t(v)) & 0x3Fu; };
    // An id of 10 with power 5 and both gauges at zero gives 10 + (5 << 11) = 0x280A. Ids must
    // stay below 2048.
    put(0, 0, 11, f.id), put(0, 11, 6, f.power), put(0, 17, 6, s6(f.attacker_gauge)),
        put(0, 23, 6, s6(f.defender_gauge));
    // The five damage values are spread over words 1, 3 and 4. Entries 3 and 4 have four bits and
    // reach 15; entries 0 to 2 have three bits and reach 7.
    put(1, 0, 3, f.b07), put(1, 3, 3, f.b08), put(1, 6, 3, f.part), put(1, 9, 3, f.target_part);
    put(1, 12, 4, f.damage[4]), put(1, 16, 6, s6(f.attacker_adjust)), put(1, 22, 6, s6(f.defender_adjust));
    put(1, 28, 4, f.damage[3]);
    put(2, 0, 5, f.strike), put(2, 5, 5, f.b0C), put(2, 10, 5, f.b0D), put(2, 15, 5, f.b19), put(2, 20, 6, f.b18);
    put(2, 26, 6, f.b1B);
    put(3, 0, 8, f.follow_up), put(3, 8, 8, f.b1A), put(3, 16, 6, s6(f.b16)), put(3, 22, 3, f.b0F),
        put(3, 25, 3, f.b15);
    put(3, 28, 3, f.damage[0]);
    // The flags move up by six bits, so 0x00010000 is found as 0x00400000 in the packed word, and
    // their own top six bits are lost.
    put(4, 0, 3, f.damage[1]), put(4, 3, 3, f.damage[2]), put(4, 6, 26, f.flags);
    put(5, 0, 5, f.b0E), put(5, 5, 12, f.defender_value);
    return p;
}

// Lays move records and reaction bytes straight into memory for four sets, then the 16 shared
// records. The sets' records are not copies of those in character_file: ordinary moves have no
// gauge changes set here, and every third move carries a flag. A test must therefore take its
// expected values from the function that supplied its data.
GameImage move_tables() {
    GameImage g;
    const auto place = [&g](uint32_t at, const MoveFields& f) {
        const PackedMove p = pack_move(f);
        for (uint32_t i = 0; i < 6; ++i) g.u32(at + 4 * i, p.w[i]);
    };
    for (uint32_t s = 0; s < 4; ++s) {
        for (uint32_t m = 0; m < 222; ++m) {
            MoveFields f;
            f.id = uint16_t(2 * m + s);
            f.power = stick_move(m) ? 0 : uint8_t(m % 64);
            if (stick_move(m)) f.attacker_gauge = kStickGauge;
            f.flags = m % 3 == 0 ? 0x00010000u : 0u;
            if (strikes(m)) f.strike = f.b0C = f.b0D = kStrikingPart;
            place(character_move(s, m), f);
        }
        // With 4 * b + k as the running entry number, an entry's value is that number plus s,
        // modulo 4. The 4 * b part drops out, so all 96 bytes of a set are equal: 0xE4 for set 0
        // and 0x39 for set 1.
        for (uint32_t b = 0; b < 96; ++b) {
            uint8_t v = 0;
            for (uint32_t k = 0; k < 4; ++k) v = uint8_t(v | ((4 * b + k + s) % 4) << (2 * k));
            g.u8(kReactionTables + 96 * s + b, v);
        }
    }
    for (uint32_t m = 0; m < 16; ++m) {
        MoveFields f;
        f.id = uint16_t(1000 + m);
        f.flags = 0x00010000u;
        place(kSharedMoves + 24 * m, f);
    }
    return g;
}

// The length comes from the array's size less its closing zero, so the file has no terminator, and
// a zero inside the text would not cut it short. This needs kFinishNames to be an array, not a
// pointer.
std::vector<uint8_t> finish_names_file() {
    return std::vector<uint8_t>(kFinishNames, kFinishNames + sizeof kFinishNames - 1);
}

// Draws a 16 by 16 picture as an 8-byte header and 128 bytes of four-bit palette indexes, 136
// bytes in all. Pictures 0 and 1 are rimmed discs; 2 and the others are square brackets facing
// each other.
std::vector<uint8_t> results_picture_file(uint32_t k) {
    std::vector<uint8_t> out = {15, 15, 0, 0, 0, 0, 4, 4};
    const auto index = [k](int x, int y) -> uint8_t {
        if (k < 2) {
            // Doubling the coordinates puts the centre, 7.5, on a whole number. Pixel (7, 7) has d
            // = 2 and is filled, (1, 7) has 169 + 1 = 170 and is rim, and (0, 7) has 226 and stays
            // clear. Disc 0 uses colours 1 and 2, disc 1 uses 3 and 4.
            const int dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
            return d < 120 ? uint8_t(1 + 2 * k) : d < 200 ? uint8_t(2 + 2 * k) : 0;
        }
        // The bracket is an upright two pixels wide with feet on the top two and bottom two rows.
        // Columns 2 to 7 for picture 2 mirror columns 8 to 13 for the other, and colour 5 is the
        // palette's white.
        const int bar = k == 2 ? 2 : 12;
        const bool foot = (y < 2 || y > 13) && (k == 2 ? x >= 2 && x < 8 : x >= 8 && x < 14);
        return (x >= bar && x < bar + 2) || foot ? 5 : 0;
    };
    // Two pixels share a byte with the left one in the high half, so x steps by two and the width
    // must stay even.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; x += 2) out.push_back(uint8_t(index(x, y) << 4 | index(x + 1, y)));
    return out;
}

std::vector<uint8_t> results_palette_file() {
    // RGBA 5551: clear, gold and its rim, grey and its rim, white.
    const uint16_t colours[16] = {0, 0xFE49, 0xA301, 0x94A9, 0x4215, 0xFFFF};
    std::vector<uint8_t> out;
    // The ten colours not listed above are zero, and the file is still the full 32 bytes.
    for (uint16_t c : colours) out.insert(out.end(), {uint8_t(c >> 8), uint8_t(c)});
    return out;
}

// Builds a separate image for the end of a match. Some addresses are also written by overlay_data,
// and 0x800E9E20 gets kCountoutCounts here but kCountoutStarts there, so when both images are laid
// in one memory the later one decides.
GameImage victory_data() {
    GameImage g;
    for (uint32_t s = 0; s < 4; ++s) {
        g.u16(0x800E9E24 + 2 * s, uint16_t(0x10u << s)).u16(0x800E9E2C + 2 * s, uint16_t(1u << s));
        g.u16(0x800E9E34 + 2 * s, uint16_t(0x10u << s)).u8(0x800E9E20 + s, uint8_t(kCountoutCounts[s]));
        g.u32(0x800E9F30 + 4 * s, kCountoutNoneBits[s]).u32(0x800E9F40 + 4 * s, kPinSounds[s]);
    }
    for (uint32_t r = 0; r < 8; ++r) g.u8(0x800E9F50 + r, uint8_t(kTimeLimits[r]));
    g.f64(0x800EB150, kMarginScale);
    // A row is six bytes: the threshold, twice its index and 1. Row 3 thus holds 6 in its middle,
    // and a table takes 6 * t.entries bytes from its address.
    for (const BandTable& t : kBandTables)
        for (uint32_t i = 0; i < t.entries; ++i)
            g.s16s(t.at + 6 * i, {band_threshold(i, t.entries), int16_t(2 * i), 1});
    return g;
}

} // namespace match_data

namespace {
// Writes the per-slot words and the arena bytes that both match setups share. The arguments are
// arrays of exactly four, one entry per slot; a character of -1 is stored as 0xFFFFFFFF.
GameImage setup(const int32_t (&characters)[4], const int32_t (&pads)[4], uint8_t arena) {
    GameImage g;
    for (uint32_t s = 0; s < 4; ++s) {
        g.u32(0x80072478 + 4 * s, uint32_t(characters[s]));
        // Slots 0 and 2 get 0, slots 1 and 3 get 1.
        g.u32(0x80072488 + 4 * s, s & 1u);
        g.u32(0x80072498 + 4 * s, uint32_t(pads[s]));
        g.u32(0x800724A8 + 4 * s, 5);
    }
    g.u8(0x80072C48, arena).u8(0x80072C49, 5).u8(0x80072C4A, 6).u8(0x80072C4B, 7);
    g.u32(0x80072C84, 0).u16(0x80072C88, 0);
    return g;
}
} // namespace

// Slots 2 and 3 have -1 for their character and 0 for their pad. Slot 1 has a character but also
// pad 0, unlike in the four-character setup, where the pads run from 1 to 4.
GameImage match_setup_two(uint8_t arena) { return setup({3, 7, -1, -1}, {1, 0, 0, 0}, arena); }
GameImage match_setup_four(uint8_t arena) { return setup({3, 7, 11, 15}, {1, 2, 3, 4}, arena); }

} // namespace zarn_test
