#include "zarn_test/match_data.hpp"

#include <bit>
#include <cstring>

namespace zarn_test {

GameImage& GameImage::u8(uint32_t vram, uint8_t v) {
    bytes_[vram] = v;
    return *this;
}
GameImage& GameImage::u16(uint32_t vram, uint16_t v) { return u8(vram, uint8_t(v >> 8)).u8(vram + 1, uint8_t(v)); }
GameImage& GameImage::u32(uint32_t vram, uint32_t v) { return u16(vram, uint16_t(v >> 16)).u16(vram + 2, uint16_t(v)); }
GameImage& GameImage::f32(uint32_t vram, float f) { return u32(vram, std::bit_cast<uint32_t>(f)); }
GameImage& GameImage::f64(uint32_t vram, double d) {
    const uint64_t b = std::bit_cast<uint64_t>(d);
    return u32(vram, uint32_t(b >> 32)).u32(vram + 4, uint32_t(b));
}
GameImage& GameImage::s16s(uint32_t vram, std::vector<int16_t> values) {
    for (size_t i = 0; i < values.size(); ++i) u16(vram + 2 * uint32_t(i), uint16_t(values[i]));
    return *this;
}

std::map<uint32_t, uint32_t> GameImage::words() const {
    std::map<uint32_t, uint32_t> out;
    for (const auto& [at, b] : bytes_) out[at & ~3u] |= uint32_t(b) << (8 * (3 - (at & 3u)));
    return out;
}

namespace match_data {

GameImage overlay_data() {
    GameImage g;
    // Arena tables.
    for (uint32_t j = 0; j < 3; ++j) g.u8(0x800E8674 + j, kHeights[j]);
    for (uint32_t v = 0; v < 9; ++v) g.u8(0x800E8678 + v, v == kArenaWithoutBase ? 1 : 0);
    g.s16s(0x800E8684, {900, 901, 902}).s16s(0x800E868C, {903, 904, 905});
    g.s16s(0x800E8694, {910, 911, 912}).s16s(0x800E869C, {913, 914, 915});
    for (int16_t i = 0; i < 12; ++i) g.u16(0x800E86A4 + 2 * uint32_t(i), uint16_t(920 + i));
    g.s16s(0x800E86BC, {930, 931, 932, 933, 934});
    g.s16s(0x800E8764, {950, 951});
    // Their lists, in the data past the camera's constants.
    constexpr uint32_t base_tex = 0x800E9700, post_tex = 0x800E9710, two_assets = 0x800E9720, two_a = 0x800E9750,
                       two_b = 0x800E9780, many_assets = 0x800E97B0, many_a = 0x800E97C0, many_b = 0x800E97D0;
    g.s16s(base_tex, {940, 942, 944, 946, 948}).s16s(post_tex, {952, 954});
    std::vector<int16_t> assets(20), ta(20), tb(20);
    for (int16_t i = 0; i < 20; ++i) assets[size_t(i)] = int16_t(960 + i), ta[size_t(i)] = int16_t(1000 + 2 * i), tb[size_t(i)] = int16_t(1040 + 2 * i);
    g.s16s(two_assets, assets).s16s(two_a, ta).s16s(two_b, tb);
    g.s16s(many_assets, {980, 981, 982}).s16s(many_a, {1100, 1102, 1104}).s16s(many_b, {1110, 1112, 1114});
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
    g.f64(0x800EAA40, kEllipseAlong * kEllipseAlong / (kEllipseAcross * kEllipseAcross));
    g.f64(0x800EAA48, kEllipseAlong * kEllipseAlong).f64(0x800EAA50, kEllipseAcross * kEllipseAcross);
    g.f64(0x800EAA58, kEllipseAlong * kEllipseAlong);
    for (uint32_t i = 0; i < 19; ++i) g.f32(0x800E98A0 + 4 * i, curve_factor(i));
    for (uint32_t c = 0; c < 4; ++c) g.f32(0x800E99A0 + 8 * c, kCorners[c][0]).f32(0x800E99A4 + 8 * c, kCorners[c][1]);
    g.f64(0x800EAB60, -230.0).f64(0x800EAB68, 230.0);
    for (uint32_t k = 0; k < 4; ++k) g.f32(0x800EAB80 + 4 * k, kCornerReach[k]);

    // The HUD's layout tables.
    g.s16s(0x800E8ADC, {kCaptionTextures[0], kCaptionTextures[1]});
    for (uint32_t j = 0; j < 7; ++j) {
        g.u16(0x800E8A0C + 2 * j, uint16_t(callout_a_front(j))).u16(0x800E89FC + 2 * j, uint16_t(callout_a_back(j)));
        g.u16(0x800E8A2C + 2 * j, uint16_t(kCalloutB[j]));
    }
    g.s16s(0x800E8AE0, {kTitle[0], kTitle[1], kTitle[2]});
    for (uint32_t p = 0; p < 5; ++p) g.u8(0x800E8AF8 + p, uint8_t(kPlateOffsetsA[p])).u8(0x800E8B00 + p, uint8_t(kPlateOffsetsB[p]));
    for (uint32_t c = 0; c < 4; ++c) g.u16(0x800E8B08 + 2 * c, uint16_t(kPanelX[c])).u16(0x800E8B10 + 2 * c, uint16_t(kPanelY[c]));
    g.f32(0x800E8E90, kSpriteBias).f32(0x800E8E94, kViewBias);

    // The props.
    g.s16s(0x800E88A0, {kPropModels01[0], kPropModels01[1]});
    g.s16s(0x800E88A4, {kPropTextures0[0], kPropTextures0[1]}).s16s(0x800E88A8, {kPropTextures1[0], kPropTextures1[1]});
    g.s16s(0x800E88AC, {kPropModels2[0], kPropModels2[1], kPropModels2[2]});
    g.s16s(0x800E88B4, {kPropTextures2[0], kPropTextures2[1], kPropTextures2[2]});
    g.s16s(0x800E88BC, {kPropModels3[0], kPropModels3[1], kPropModels3[2]});
    g.s16s(0x800E88C4, {kPropTextures3[0], kPropTextures3[1], kPropTextures3[2]});
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t i = 0; i < 4; ++i)
            g.u8(0x800E8880 + 4 * k + i, uint8_t(kPropPointX[k][i])).u8(0x800E8890 + 4 * k + i, uint8_t(kPropPointZ[k][i]));
    for (uint32_t t = 0; t < 8; ++t) {
        g.u8(0x800E88CC + t, kEffectSteps[t]).u8(0x800E88D4 + t, kEffectFirst[t]).u8(0x800E88DC + t, kEffectRed[t]);
        g.u8(0x800E88E4 + t, kEffectGreen[t]).u8(0x800E88EC + t, kEffectBlue[t]).u8(0x800E88F4 + t, kEffectAlpha[t]);
        g.u8(0x800E88FC + t, kRandomEffectTypes[t]);
    }
    g.f64(0x800E8E78, kPoseToAngle).f64(0x800E8E80, kLayerHeight).f64(0x800E8E88, kAngleToDegrees);
    return g;
}

} // namespace match_data

namespace {
GameImage setup(const int32_t (&characters)[4], const int32_t (&pads)[4], uint8_t arena) {
    GameImage g;
    for (uint32_t s = 0; s < 4; ++s) {
        g.u32(0x80072478 + 4 * s, uint32_t(characters[s]));
        g.u32(0x80072488 + 4 * s, s & 1u);
        g.u32(0x80072498 + 4 * s, uint32_t(pads[s]));
        g.u32(0x800724A8 + 4 * s, 5);
    }
    g.u8(0x80072C48, arena).u8(0x80072C49, 5).u8(0x80072C4A, 6).u8(0x80072C4B, 7);
    g.u32(0x80072C84, 0).u16(0x80072C88, 0);
    return g;
}
} // namespace

GameImage match_setup_two(uint8_t arena) { return setup({3, 7, -1, -1}, {1, 0, 0, 0}, arena); }
GameImage match_setup_four(uint8_t arena) { return setup({3, 7, 11, 15}, {1, 2, 3, 4}, arena); }

} // namespace zarn_test
