// The front end's 3-D scene, model slot, venue and intro data of our own making (see
// frontend_data.hpp), and the small character of the cartridge's main data.
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "zarn_test/frontend_data.hpp"
#include "zarn_test/model_assets.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace zarn_test {

namespace {

struct Block {
    uint32_t vram;
    std::vector<uint8_t> bytes;
    void u8(uint32_t at, uint8_t v) {
        const uint32_t off = at - vram;
        if (bytes.size() < off + 1) bytes.resize(off + 1);
        bytes[off] = v;
    }
    void u16(uint32_t at, uint16_t v) { u8(at, uint8_t(v >> 8)), u8(at + 1, uint8_t(v)); }
    void u32(uint32_t at, uint32_t v) { u16(at, uint16_t(v >> 16)), u16(at + 2, uint16_t(v)); }
    void f32(uint32_t at, float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        u32(at, b);
    }
    void f64(uint32_t at, double d) {
        uint64_t b;
        std::memcpy(&b, &d, 8);
        u32(at, uint32_t(b >> 32)), u32(at + 4, uint32_t(b));
    }
    void vertex(uint32_t at, int16_t x, int16_t y, int16_t z, uint32_t rgba) {
        u16(at, uint16_t(x)), u16(at + 2, uint16_t(y)), u16(at + 4, uint16_t(z)), u32(at + 12, rgba);
    }
    void words(uint32_t at, std::initializer_list<uint32_t> ws) {
        for (uint32_t w : ws) u32(at, w), at += 4;
    }
};

constexpr uint32_t kShadeCombine0 = 0xFCFFFFFF, kShadeCombine1 = 0xFFFE793C;
constexpr uint32_t kPrimCombine0 = 0xFCFFB9FF, kPrimCombine1 = 0xFF71FEFF; // colour PRIM, alpha PRIM x SHADE
constexpr uint32_t kEnd = 0xB8000000;
// Render modes (G_SETOTHERMODE_L): opaque and translucent surfaces, without the depth buffer;
// faces of either side drawn (G_CLEARGEOMETRYMODE of both cull bits).
constexpr uint32_t kNoCull0 = 0xB6000000, kNoCull1 = 0x00003000;
constexpr uint32_t kModeL = 0xB900031D, kOpaque = 0x0F0A4000, kTranslucent = 0x00504240;
uint32_t phys(uint32_t a) { return a & 0x1FFFFFFFu; }
uint32_t vtx(uint32_t n) { return 0x04000000u | n << 10 | (16 * n - 1); }
uint32_t tri2(uint32_t a, uint32_t b, uint32_t c) { return 0xB1000000u | (2 * a) << 16 | (2 * b) << 8 | 2 * c; }
uint32_t tri2b(uint32_t a, uint32_t b, uint32_t c) { return (2 * a) << 16 | (2 * b) << 8 | 2 * c; }

// A flat list of a quad (vertices 0..3) and, when there are 8, a second quad (4..7).
void quads_list(Block& b, uint32_t dl, uint32_t vertices, uint32_t n) {
    b.words(dl, {kShadeCombine0, kShadeCombine1, kModeL, kOpaque, kNoCull0, kNoCull1, vtx(n), phys(vertices),
                 tri2(0, 1, 2), tri2b(0, 2, 3)});
    dl += 40;
    if (n >= 8) b.words(dl, {tri2(4, 5, 6), tri2b(4, 6, 7)}), dl += 8;
    b.words(dl, {kEnd, 0});
}

} // namespace

std::vector<OverlayBlock> frontend_scene_data() {
    // The stage: the last node a floor of two squares (8 vertices), the menu groups' nodes
    // squares of their own; the fixed model a small pyramid; the blobs' shared list.
    Block stage{0x800C22C0, {}};
    const uint32_t fixed = 0x800C22C0;
    stage.vertex(fixed + 0, 0, 40, 0, 0xFFFF00FF);
    stage.vertex(fixed + 16, -20, 0, 20, 0xFF8000FF);
    stage.vertex(fixed + 32, 20, 0, 20, 0xFF8000FF);
    stage.vertex(fixed + 48, 20, 0, -20, 0xC06000FF);
    stage.vertex(fixed + 64, -20, 0, -20, 0xC06000FF);
    stage.words(kFrontendFixedDl, {kShadeCombine0, kShadeCombine1, kModeL, kOpaque, kNoCull0, kNoCull1, vtx(5),
                                   phys(fixed), tri2(0, 1, 2), tri2b(0, 2, 3), tri2(0, 3, 4), tri2b(0, 4, 1), kEnd, 0});
    // (It fills the room up to the blobs' buffer word.)
    stage.words(kFrontendBlobList,
                {kPrimCombine0, kPrimCombine1, kNoCull0, kNoCull1, kModeL, kTranslucent, tri2(0, 1, 2), tri2b(0, 2, 3),
                 tri2(0, 3, 4), tri2b(0, 4, 5), tri2(0, 5, 6), tri2b(0, 5, 6), kEnd, 0});
    struct Part {
        uint32_t vertices, count, dl;
    };
    const Part parts[] = {{0x800C4FB0, 8, 0x800C6150},  {0x800C4FB0, 8, 0x800C60F0}, {0x800C4FB0, 8, 0x800C61B0},
                          {0x800C5128, 12, 0x800C6210}, {0x800C5E68, 5, 0x800C6270}, {0x800C5580, 8, 0x800C5F88}};
    // One block to each vertex array and list, so no block's gaps cover the layout images' table
    // that the cartridge lays over the same stretch.
    Block groups0{0x800C4FB0, {}}, groups1{0x800C5128, {}}, groups2{0x800C5E68, {}}, last{0x800C5580, {}};
    const auto square = [&](Block& b, uint32_t at, int16_t half, int16_t y, uint32_t rgba) {
        b.vertex(at, int16_t(-half), y, half, rgba);
        b.vertex(at + 16, half, y, half, rgba);
        b.vertex(at + 32, half, y, int16_t(-half), rgba);
        b.vertex(at + 48, int16_t(-half), y, int16_t(-half), rgba);
    };
    square(groups0, 0x800C4FB0, 60, 10, 0x4060C0FF), square(groups0, 0x800C4FB0 + 64, 30, 20, 0x80A0E0FF);
    square(groups1, 0x800C5128, 40, 30, 0x20A040FF), square(groups1, 0x800C5128 + 64, 20, 40, 0x60E080FF);
    square(groups1, 0x800C5128 + 128, 10, 50, 0xFFFFFFFF);
    square(groups2, 0x800C5E68, 15, 60, 0xE04040FF);
    groups2.vertex(0x800C5E68 + 64, 0, 80, 0, 0xFFFFFFFF);
    square(last, 0x800C5580, 200, 0, 0x505860FF), square(last, 0x800C5580 + 64, 120, 1, 0x8890A0FF);
    std::vector<Block> lists;
    for (const Part& p : parts) {
        bool written = false;
        for (const Block& b : lists) written = written || b.vram == p.dl;
        if (written) continue;
        lists.push_back({p.dl, {}});
        quads_list(lists.back(), p.dl, p.vertices, p.count);
    }

    // The model slots: the slot assets of roster groups 0 and 1 (group 0's entry 0 and both of
    // group 1's are file kFrontendSlotAssetFile, its motion halfwords two files on), the action
    // table, the request tables and the light.
    Block slots{0x800D923E, {}};
    for (uint32_t a = 0; a < 8; ++a) slots.u16(0x800D923E + 2 * a, uint16_t(a % 3));
    Block groups{kFrontendGroupAssetTable, {}};
    groups.u16(kFrontendGroupAssetTable, uint16_t(kFrontendSlotAssetFile));
    for (uint32_t k = 0; k < 2; ++k) groups.u16(kFrontendGroupAssetTable + 4 + 2 * k, uint16_t(kFrontendSlotAssetFile));
    Block tables{0x800D94D4, {}};
    tables.u32(0x800D94D4, kFrontendGroupAssetTable);
    tables.u32(0x800D94D8, kFrontendGroupAssetTable + 4);
    Block slot_words{0x800D9520, {}};
    slot_words.u32(0x800D9520, 0);
    slot_words.u8(0x800D9524, 200);
    slot_words.u8(0x800D9528, 40);
    for (uint32_t t = 0; t < 4; ++t)
        for (uint32_t n = 0; n < 6; ++n) slot_words.u16(0x800D952C + 12 * t + 2 * n, uint16_t(4935 + 10 * t + n));
    // The scene's doubles: degrees to radians, the blobs' heading spread and fade, the group step.
    Block doubles{0x800D9580, {}};
    doubles.f64(0x800D9580, 180.0);
    doubles.f64(0x800D9588, std::numbers::pi);
    doubles.f64(0x800D9590, 360.0);
    doubles.f64(0x800D9598, 255.0);
    doubles.f64(0x800D95A0, 90.0);

    // The intro script: a step of two actors (the second answering the first), a caption step,
    // then the end.
    Block steps{0x800D8150, {}};
    const auto half = [&](uint32_t at, int16_t id, int16_t action, uint16_t start, uint16_t duration, int16_t x,
                          int16_t z, int16_t facing, int16_t movement) {
        steps.u16(at, uint16_t(id)), steps.u16(at + 2, uint16_t(action)), steps.u16(at + 4, start);
        steps.u16(at + 6, duration), steps.u16(at + 8, uint16_t(x)), steps.u16(at + 10, uint16_t(z));
        steps.u16(at + 12, uint16_t(facing)), steps.u16(at + 14, uint16_t(movement));
    };
    half(0x800D8150, 1, 1, 0, 60, -60, 0, 0x400, 1);
    half(0x800D8160, 1, 0, 0, 0, 60, 0, 0xC00, 0);
    steps.u16(0x800D8170, 0x0300 | 40);
    half(0x800D8178, int16_t(0x8000), 0, 2, 40, 0, 0, 0, 0);
    half(0x800D8188, -1, 0, 0, 0, 0, 0, 0, 0);
    steps.u16(0x800D8198, 0x0100 | 20);
    half(0x800D81A0, 0, 0, 0, 0, 0, 0, 0, 0);
    Block captions{0x800D8BC8, {}};
    const auto caption = [&](uint32_t at, uint16_t item, uint8_t in0, uint8_t in1, uint8_t out0, uint8_t out1,
                             int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t m0, uint8_t m1) {
        captions.u16(at, item), captions.u8(at + 2, in0), captions.u8(at + 3, in1), captions.u8(at + 4, out0);
        captions.u8(at + 5, out1), captions.u16(at + 6, uint16_t(x0)), captions.u16(at + 8, uint16_t(y0));
        captions.u16(at + 0x0C, uint16_t(x1)), captions.u16(at + 0x0E, uint16_t(y1));
        captions.u8(at + 0x12, m0), captions.u8(at + 0x13, m1);
    };
    caption(0x800D8BC8, 0x29, 0, 10, 30, 40, -200, 40, 100, 40, 0, 20);
    caption(0x800D8BDC, 0x12, 4, 4, 0, 0, 240, 200, 240, 200, 0, 0);
    // Movement factors: 12-bit angles to radians.
    Block moves{0x800DA180, {}};
    for (uint32_t k = 0; k < 4; ++k) moves.f64(0x800DA180 + 8 * k, std::numbers::pi);

    // The venue: kind 7 without group A; group B, the ropes and one crowd part all our quad
    // model (file kFrontendVenueModelFile), untextured; the hung and post-top assets the
    // cartridge does not carry.
    Block venue{0x800D9034, {}};
    venue.u8(0x800D9034, 30), venue.u8(0x800D9035, 60), venue.u8(0x800D9036, 90);
    for (uint32_t j = 0; j < 3; ++j) {
        venue.u16(0x800D9044 + 2 * j, uint16_t(kFrontendVenueModelFile));
        venue.u16(0x800D904C + 2 * j, uint16_t(kFrontendVenueModelFile));
    }
    for (uint32_t g = 0; g < 5; ++g) venue.u16(0x800D907C + 2 * g, uint16_t(kFrontendVenueModelFile));
    venue.u16(0x800D9124, uint16_t(kFrontendVenueModelFile)), venue.u16(0x800D9126, uint16_t(kFrontendVenueModelFile));
    for (uint32_t k = 0; k < 9; ++k) {
        venue.u32(0x800D912C + 4 * k, kFrontendVenueTextureList);
        venue.u8(0x800D9150 + k, 1);
        venue.u32(0x800D915C + 4 * k, kFrontendVenueAssetList);
        venue.u32(0x800D9180 + 4 * k, kFrontendVenueTextureList);
        venue.u32(0x800D91A4 + 4 * k, kFrontendVenueTextureList);
    }
    Block venue_lists{kFrontendVenueAssetList, {}};
    venue_lists.u16(kFrontendVenueAssetList, uint16_t(kFrontendVenueModelFile));
    venue_lists.u32(kFrontendVenueTextureList, 0);
    Block venue_constants{0x800DA1A0, {}};
    venue_constants.f32(0x800DA1A0, 0.0f);
    venue_constants.f64(0x800DA1A8, 90.0);
    venue_constants.f32(0x800DA1B0, 0.0f);
    venue_constants.f64(0x800DA1B8, 90.0);
    venue_constants.f32(0x800DA1C0, -700.0f);
    venue_constants.f64(0x800DA1C8, std::numbers::pi);
    venue_constants.f32(0x800DA1D0, 300.0f);
    venue_constants.f64(0x800DA1D8, std::numbers::pi);
    venue_constants.f32(0x800DA1E0, 200.0f);

    std::vector<OverlayBlock> out;
    for (Block& b : lists) out.push_back({b.vram, std::move(b.bytes)});
    for (Block* b : {&stage, &groups0, &groups1, &groups2, &last, &slots, &groups, &tables, &slot_words, &doubles,
                     &steps, &captions, &moves, &venue, &venue_lists, &venue_constants})
        out.push_back({b->vram, std::move(b->bytes)});
    return out;
}

void add_frontend_character(SyntheticCart& cart) {
    // Character 1 (roster group 0, first member): kind 3, look and option records of zeros (no
    // textures, no option parts); its two slot assets (flags, then motion halfwords). Roster
    // group 1's two members (the grids' characters) share its option tables and slot assets.
    constexpr uint32_t kKinds = 0x80034000, kLookArray = 0x80034010, kLookRec = 0x80034020, kOptionList = 0x80034200,
                       kOptionSet = 0x80034210, kOptionRec = 0x80034240;
    cart.main_word(0x8002F448, kKinds);
    cart.main_word(kKinds, 3u << 16);
    // Group 1: kind 15 of scale 1 (1.0), its look (the second pool's variant 0, 0x60 bytes, its
    // own texture set without textures) of body type 3,
    // every element of whose model list is the figure file, upright and facing the view, so
    // that the grids' preview shows it. Without a skeleton every part stands at the origin.
    constexpr uint32_t kGroup1Kinds = 0x80034008, kGroup1LookArray = 0x80034018, kGroup1LookRec = 0x80034180,
                       kPoolB = 0x800362C0, kBodyModels3 = 0x80034140;
    cart.main_word(0x8002F448 + 4, kGroup1Kinds);
    cart.main_word(kGroup1Kinds, (1u << 12 | 15u) << 16 | (1u << 12 | 15u));
    cart.main_word(0x8002F194 + 4, 0x3F800000u);
    cart.main_word(kPoolB, kGroup1LookArray);
    cart.main_word(kGroup1LookArray, kGroup1LookRec);
    cart.main_word(kGroup1LookRec, 3u << 16);
    cart.main_word(0x8002F0E4 + 4 * 3, kBodyModels3);
    for (uint32_t e = 0; e < 22; e += 2)
        cart.main_word(kBodyModels3 + 2 * e, kFrontendFigureFile << 16 | kFrontendFigureFile);
    cart.main_word(0x8003E240, kLookArray);
    cart.main_word(kLookArray, kLookRec);
    cart.main_word(kLookArray + 4, kLookRec);
    // Body type 0: every element of its model list (21, whichever part the part table takes
    // from which), the venue's square.
    constexpr uint32_t kBodyModels = 0x80034100;
    cart.main_word(0x8002F0E4, kBodyModels);
    for (uint32_t e = 0; e < 22; e += 2)
        cart.main_word(kBodyModels + 2 * e, kFrontendVenueModelFile << 16 | (e + 1 < 21 ? kFrontendVenueModelFile : 0));
    cart.main_word(0x80030E44, kOptionList);
    cart.main_word(0x80030E44 + 4, kOptionList);
    cart.main_word(kOptionList, kOptionSet);
    cart.main_word(kOptionList + 4, kOptionSet);
    cart.main_word(kOptionSet, kOptionRec);
    std::vector<uint8_t> flags(0x28, 0);
    std::vector<uint8_t> motions(16, 0);
    for (uint32_t i = 0; i < 8; ++i) motions[2 * i + 1] = uint8_t(i);
    cart.file(kFrontendSlotAssetFile - 1, CartFile::plain(flags));
    cart.file(kFrontendSlotAssetFile + 1, CartFile::plain(motions));
    // The venue's model: a 64 x 64 square.
    ModelAsset m;
    const auto v = [](int x, int z) {
        AssetVertex a;
        a.x = int8_t(x), a.z = int8_t(z), a.colour = {200, 180, 90};
        return a;
    };
    m.vertices = {v(-32, 32), v(32, 32), v(32, -32), v(-32, -32)};
    m.triangles = {{0, 1, 2}, {0, 2, 3}};
    cart.file(kFrontendVenueModelFile - 1, CartFile::plain(m.bytes()));
    // The figure: legs, body and head as flat quads in x and y (both windings), in units of 4.
    ModelAsset f;
    f.scale_minus_one = 3;
    const auto plate = [&](int x0, int y0, int x1, int y1, std::array<uint8_t, 3> c) {
        const uint8_t n = uint8_t(f.vertices.size());
        for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
            AssetVertex a;
            a.x = int8_t(x), a.y = int8_t(y), a.colour = c;
            f.vertices.push_back(a);
        }
        for (const std::array<uint8_t, 3>& t : {std::array<uint8_t, 3>{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}})
            f.triangles.push_back({uint8_t(n + t[0]), uint8_t(n + t[1]), uint8_t(n + t[2])});
    };
    plate(-10, 0, 10, 50, {40, 60, 160});
    plate(-15, 50, 15, 95, {220, 110, 40});
    plate(-7, 97, 7, 117, {230, 190, 150});
    cart.file(kFrontendFigureFile - 1, CartFile::plain(f.bytes()));
}

} // namespace zarn_test
