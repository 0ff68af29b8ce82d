// A synthetic wrestler of our own making on the synthetic cartridge: its character tables, part
// models, tagged part palettes, colour table, mark masks and shadow model, set up by the game's own
// wrestler_init, placed by wrestler_update, and drawn by the game's frame builder into a display
// list in RDRAM, which a small wrapper list of ours points at a 128 x 96 colour image.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "../main/game/core.hpp"
#include "../tests/core_fixture.hpp"
#include "zarn/cart.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/model_assets.hpp"
#include "zarn_test/rdram_harness.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace body_render {

using namespace game;

constexpr uint32_t kWidth = 128, kHeight = 96;
constexpr uint32_t kSlot = 0, kId = 0x101;
// Colour groups 0 (shirt), 1 (trim) and 2 (tights) take these colour-table rows.
constexpr std::array<int, 3> kChoices = {1, 3, 2};

// Our records, above the game heap and below the stack.
constexpr uint32_t kKinds = 0x80420000, kOptionList = 0x80420100, kOptionRec = 0x80420200;
constexpr uint32_t kLookArray = 0x80420300, kLookRec = 0x80420400, kModelArray = 0x80420500;
constexpr uint32_t kRecPool = 0x80480000;
constexpr uint32_t kTaskBuffer = 0x80500000;
constexpr uint32_t kWrapper = 0x80510000;
constexpr uint32_t kColourImage = 0x80520000;
constexpr uint32_t kRequest = 0x80530000, kCursorWord = 0x80530100;
constexpr uint32_t kSetupTable = game::data::gfx_setup_table;
constexpr uint32_t kRdramBytes = 8u << 20;

// Archive files: models 1..22, part textures 101..122 with palettes 201..222 (pair n = part model
// n + 1), the option's parts 4 and 5 as models 21 and 22 with textures 123/124, palettes 223/224.
constexpr uint16_t kModelFile = 1, kTextureFile = 101, kPaletteFile = 201;

struct Rect {
    int x0, y0, x1, y1;
};
// Part p's rectangle (body frame, standing on the ring at y = 90), and the groups of the upper and
// lower half of its texture (-1: the option's own palette, not recoloured).
struct PartLook {
    Rect r;
    int upper, lower;
};
constexpr int kRing = 90;
inline const std::array<PartLook, 23> kParts = {{
    {{0, 0, 0, 0}, 0, 0},          // 0: the root, no model
    {{-18, 178, 18, 196}, 0, 1},   // 1: waist
    {{-20, 200, 20, 236}, 0, 0},   // 2: chest
    {{-10, 240, 10, 262}, 1, 1},   // 3: head (marked)
    {{-5, 236, 5, 240}, -1, -1},   // 4: neck, from the option
    {{-16, 166, 16, 178}, -1, -1}, // 5: trunks, from the option (marked)
    {{-38, 204, -24, 236}, 0, 0},  // 6: left upper arm
    {{-38, 172, -24, 198}, 1, 0},  // 7: left forearm
    {{-38, 158, -26, 168}, 1, 1},  // 8: left hand
    {{-16, 132, -3, 164}, 2, 2},   // 9: left thigh
    {{-16, 100, -3, 128}, 2, 2},   // 10: left shin
    {{-18, 90, -2, 98}, 1, 1},     // 11: left boot
    {{-16, 128, -3, 132}, 1, 1},   // 12: left knee pad
    {{24, 204, 38, 236}, 0, 0},    // 13: right upper arm
    {{24, 172, 38, 198}, 1, 0},    // 14: right forearm
    {{26, 158, 38, 168}, 1, 1},    // 15: right hand
    {{3, 132, 16, 164}, 2, 2},     // 16: right thigh
    {{3, 100, 16, 128}, 2, 2},     // 17: right shin
    {{2, 90, 18, 98}, 1, 1},       // 18: right boot
    {{3, 128, 16, 132}, 1, 1},     // 19: right knee pad
    {{0, 0, 0, 0}, 0, 0},          // 20: none (the option has no part 20)
    // The wristbands share list index 2 with the chest (no part 20), so their palette carries the
    // chest's tags: a later recolouring of the chest reads the tags loaded last.
    {{-40, 198, -22, 202}, 0, 0}, // 21: left wristband, under part 8
    {{22, 198, 40, 202}, 0, 0},   // 22: right wristband, under part 15
}};

inline uint32_t body_node(uint32_t p) {
    return game::data::slot_model_rec + kSlotNodeStride * kSlot + scene_node::kBytes * p;
}
inline uint32_t body_model(uint32_t p) {
    return game::data::slot_look_rec + kSlotModelStride * kSlot + model_rec::kBytes * p;
}
inline uint32_t shadow_node(uint32_t p) {
    return game::data::shadow_nodes + kSlotNodeStride * kSlot + scene_node::kBytes * p;
}
inline uint32_t bone(uint32_t p) { return game::data::pose_rec + kPoseStride * kSlot + kBoneStride * p; }

// A tagged palette value: group g at shade s.
constexpr uint16_t tag(int g, int s) { return uint16_t(s << (g == 0 ? 1 : g == 1 ? 6 : 11)); }
// The shades each part's two halves are tagged with.
constexpr int kUpperShade = 6, kLowerShade = 20;

// Colour-table row r, column c: the row's hue, darker toward column 15.
inline uint16_t table_colour(int r, int c) {
    static constexpr int kHue[8][3] = {{16, 16, 16}, {31, 4, 4},  {4, 8, 31},  {31, 28, 4},
                                       {4, 28, 8},   {24, 4, 28}, {31, 16, 2}, {4, 28, 28}};
    const auto ch = [&](int v) { return uint32_t(v * (40 - c) / 40); };
    return zarn_test::rgba5551(ch(kHue[r][0]), ch(kHue[r][1]), ch(kHue[r][2]), 1);
}

// A flat quad model over the rectangle at depth z (one vertex-offset unit = 16).
inline std::vector<uint8_t> quad_model(const Rect& r) {
    zarn_test::ModelAsset m;
    const int cx = (r.x0 + r.x1) / 2 / 16, cy = (r.y0 + r.y1) / 2 / 16;
    m.ox = int8_t(cx);
    m.oy = int8_t(cy);
    const auto v = [&](int x, int y, uint8_t s, uint8_t t) {
        zarn_test::AssetVertex a;
        a.x = int8_t(x - 16 * cx);
        a.y = int8_t(y - 16 * cy);
        a.s = s;
        a.t = t;
        a.colour = {255, 255, 255};
        return a;
    };
    m.vertices = {v(r.x0, r.y0, 0, 64), v(r.x1, r.y0, 32, 64), v(r.x1, r.y1, 32, 0), v(r.x0, r.y1, 0, 0)};
    m.triangles = {{0, 1, 2}, {0, 2, 3}};
    return m.bytes();
}

// 32 x 64 4-bit texels: a one-texel outline of index 1, index 2 above row 32, index 3 below.
inline std::vector<uint8_t> part_texels() {
    std::vector<uint8_t> bytes(32 * 64 / 2);
    for (uint32_t row = 0; row < 64; ++row)
        for (uint32_t col = 0; col < 32; ++col) {
            const bool edge = row == 0 || row == 63 || col == 0 || col == 31;
            const uint8_t index = edge ? 1 : row < 32 ? 2 : 3;
            bytes[row * 16 + col / 2] |= uint8_t(col % 2 ? index : index << 4);
        }
    return bytes;
}

class WrestlerScene {
public:
    WrestlerScene() {
        // Routines the set-up calls by address where the test harness keeps fakes.
        for (const Routine& r :
             {game::wrestler_set_colours, game::wrestler_build_body, game::wrestler_part_textures_load})
            zarn_test::register_routine(r);
        core_test::plant_shadow_rodata(h);
        boot();
        plant_tables();
        fakes.at(game::motion_pose_bind_parts, "", 1);
        fakes.at(game::motion_slot_set_scale, "", 1);
        fakes.at(game::sfx_slot_ring_init, "", 1);
        fakes.at(os::osVirtualToPhysical, "", 1,
                 [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0) & 0x1FFFFFFFu); });
        fakes.at(os::osWritebackDCache, "", 2);
        h.write_u16(game::data::wrestler_first_call, 1);
        h.call(wrestler_init,
               {kSlot, kId, 0u, 0u, uint32_t(kChoices[0]), uint32_t(kChoices[1]), uint32_t(kChoices[2])});
        h.call(wrestler_apply_colour_tables, {kSlot});
    }

    // One frame: the shadows placed at the ring and floor heights, the world matrices, the camera,
    // the sort, the collected draw list and its display list; returns the wrapper list's address.
    uint32_t frame(float ring = float(kRing), float floor = 0.0f) {
        h.call(wrestler_update, {kSlot, ring, floor});
        h.call(node_update_world, {body_node(0)});
        h.call(cam_setup_view, {kRequest, 0.0f, 290.0f, 330.0f, 0.0f, 172.0f, 0.0f});
        h.call(render_list_sort, {1u});
        h.call(frame_collect, {0u});
        h.write_u16(game::data::task_buffer_index, 0);
        h.call(dl_frame_header, {kRequest, 0u});
        h.write_u32(kCursorWord, h.v0());
        const int32_t count = h.read_s16(game::data::draw_count);
        uint32_t flag = 0;
        for (int32_t i = 0; i < count;) {
            flag = h.read_u32(h.read_u32(game::data::draw_list + 4 * uint32_t(i)));
            h.call(dl_emit_run, {kCursorWord, 0u, uint32_t(i)});
            i = h.v0_s32();
        }
        h.call(gfx_build_task, {kRequest, h.read_u32(kCursorWord), 1u, flag});
        write_wrapper();
        return kWrapper;
    }

    ~WrestlerScene() {
        for (uint32_t vram : {game::wrestler_set_colours, game::wrestler_build_body, game::wrestler_part_textures_load})
            zarn::register_function_at(vram, nullptr);
    }
    WrestlerScene(const WrestlerScene&) = delete;
    WrestlerScene& operator=(const WrestlerScene&) = delete;

    uint32_t drawn() const { return uint32_t(h.read_s16(game::data::draw_count)); }

    zarn_test::RdramHarness h;
    core_test::Fakes fakes;

private:
    void boot() {
        std::vector<zarn_test::CartFile> files(kColourTableFile, zarn_test::CartFile::plain({0, 0}));
        const auto put = [&](uint32_t file, std::vector<uint8_t> bytes) {
            files[file - 1] = zarn_test::CartFile::plain(std::move(bytes));
        };
        for (uint32_t p = 1; p < 23; ++p) {
            if (p == 20) continue;
            put(kModelFile + p - 1, quad_model(kParts[p].r));
            put(kTextureFile + p - 1, zarn_test::texture_asset(0, 0, 0, 5, 6, part_texels()));
            std::vector<uint16_t> pal(16, 0);
            pal[1] = 0x0001;
            const bool own = kParts[p].upper < 0;
            pal[2] = own ? zarn_test::rgba5551(30, 22, 16, 1) : tag(kParts[p].upper, kUpperShade);
            pal[3] = own ? zarn_test::rgba5551(8, 8, 10, 1) : tag(kParts[p].lower, kLowerShade);
            put(kPaletteFile + p - 1, zarn_test::palette_asset(pal));
        }
        // The shadow piece: a 64 x 64 square on the floor plane with a round 32 x 32 blob.
        zarn_test::ModelAsset shadow;
        const auto sv = [](int x, int z, uint8_t s, uint8_t t) {
            zarn_test::AssetVertex a;
            a.x = int8_t(x);
            a.z = int8_t(z);
            a.s = s;
            a.t = t;
            return a;
        };
        shadow.vertices = {sv(-32, 32, 0, 32), sv(32, 32, 32, 32), sv(32, -32, 32, 0), sv(-32, -32, 0, 0)};
        shadow.triangles = {{0, 1, 2}, {0, 2, 3}};
        put(kShadowModelFile, shadow.bytes());
        std::vector<uint8_t> blob(32 * 32 / 2);
        for (int row = 0; row < 32; ++row)
            for (int col = 0; col < 32; ++col)
                if ((row - 15.5) * (row - 15.5) + (col - 15.5) * (col - 15.5) < 14.0 * 14.0)
                    blob[size_t(row * 16 + col / 2)] |= uint8_t(col % 2 ? 1 : 0x10);
        put(kShadowTextureFile, zarn_test::texture_asset(0, 0, 0, 5, 5, blob));
        put(kShadowPaletteFile, zarn_test::palette_asset({0x0000, 0x0001}));
        std::vector<uint16_t> table;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 16; ++c) table.push_back(table_colour(r, c));
        put(kColourTableFile, zarn_test::palette_asset(table));
        zarn_test::SyntheticCart cart;
        cart.files(files);
        zarn::take_rom_image(cart.native());
        h.call(asset_table_init);
        core_test::reset_render_pool(h, kRecPool);
    }

    void plant_tables() {
        // Id 0x101 (group 1, member 0): kind 3, pool A, variant 0, option 0, body type 5.
        h.write_u32(game::data::wrestler_kind_table + 4, kKinds);
        h.write_u16(kKinds, 3);
        h.write_u32(game::data::look_pool_a, kLookArray);
        h.write_u32(kLookArray, kLookRec);
        h.write_u32(kLookArray + 4, kLookRec); // texture-set record 1 is the look record itself
        h.write_u16(kLookRec, 0x0005);
        for (uint16_t n = 0; n < 19; ++n) {
            const uint32_t p = n + 1u;
            h.write_u16(kModelArray + 2 * n, uint16_t(kModelFile + n));
            h.write_u16(kLookRec + 2 + 4 * n, uint16_t(kPaletteFile + p - 1));
            h.write_u16(kLookRec + 4 + 4 * n, uint16_t(kTextureFile + p - 1));
        }
        // Elements 17 and 18 are the wristbands, pair 17 their texture.
        h.write_u16(kModelArray + 2 * 17, kModelFile + 20);
        h.write_u16(kModelArray + 2 * 18, kModelFile + 21);
        h.write_u16(kLookRec + 2 + 4 * 17, kPaletteFile + 20);
        h.write_u16(kLookRec + 4 + 4 * 17, kTextureFile + 20);
        h.write_u32(game::data::body_models + 4 * 5, kModelArray);
        for (uint32_t p = 1; p <= 19; ++p) h.write_u8(game::data::part_sources + p, uint8_t(p - 1));
        h.write_u8(game::data::part_sources + 4, 0x80);
        h.write_u8(game::data::part_sources + 5, 0x80);
        // The option: parts 4 and 5 from files 4 and 5 (their own palettes), no part 20, no
        // alternate image, texture set 1.
        h.write_u32(game::data::option_lists + 4, kOptionList);
        h.write_u32(kOptionList, kOptionList + 0x40);
        h.write_u32(kOptionList + 0x40, kOptionRec);
        h.write_u32(kOptionList + 0x44, 0);
        const uint16_t option[12] = {kModelFile + 3,
                                     kModelFile + 4,
                                     0,
                                     kPaletteFile + 3,
                                     kTextureFile + 3,
                                     kPaletteFile + 4,
                                     kTextureFile + 4,
                                     0,
                                     0,
                                     0,
                                     0,
                                     1};
        h.write_halfwords(kOptionRec, option);
        // Colour groups: 0 in bits 1..5, 1 in bits 6..10, 2 in bits 11..15.
        const uint16_t masks[3] = {0x003E, 0x07C0, 0xF800};
        for (uint32_t g = 0; g < 3; ++g) {
            h.write_u16(game::data::colour_group_masks + 2 * g, masks[g]);
            h.write_u8(game::data::colour_group_shifts + g, uint8_t(g == 0 ? 1 : g == 1 ? 6 : 11));
        }
        // Marks: a band across the trunks and one across the face; none on the neck.
        for (uint32_t r = 0; r < 64; ++r) {
            h.write_u32(game::data::mark_mask_part5 + 4 * r, r >= 20 && r < 44 ? 0xFF0000FFu : ~0u);
            h.write_u32(game::data::mark_mask_part4 + 4 * r, ~0u);
            h.write_u32(game::data::mark_mask_part3 + 4 * r, r >= 36 && r < 48 ? 0xFF0000FFu : ~0u);
        }
        // Shadows under the waist and both shins (mode 2: the far point is the bone's own).
        for (uint32_t p = 0; p < 20; ++p) h.write_u8(game::data::shadow_modes + p, 0);
        const auto shadow = [&](uint32_t p, float x, float y, float z, float fx, float fz, uint8_t minimum) {
            h.write_u8(game::data::shadow_modes + p, 2);
            h.write_u8(game::data::shadow_minimums + p, minimum);
            h.write_f32(game::data::shadow_factors + 4 * p, 1.0f);
            h.write_f32(bone(p) + 0x54, x);
            h.write_f32(bone(p) + 0x58, y);
            h.write_f32(bone(p) + 0x5C, z);
            h.write_f32(bone(p) + 0x6C, fx);
            h.write_f32(bone(p) + 0x74, fz);
        };
        // The shadow frame mirrors x: a bone at x = 10 lays its piece at x = -10.
        shadow(1, 0, 187, 0, 64, 0, 40);
        shadow(10, 10, 114, 10, 10, 40, 20);
        shadow(17, -10, 114, 10, -10, 40, 20);
        // The set-up table: the viewport for 128 x 96, then its list: scissor, filter, perspective.
        const uint16_t vp[8] = {2 * kWidth, 2 * kHeight, 0x1FF, 0, 2 * kWidth, 2 * kHeight, 0x1FF, 0};
        h.write_halfwords(kSetupTable, vp);
        const uint32_t setup[] = {0x03800010, 0x01000000,                         // viewport (segment 1)
                                  0xED000000, (kWidth * 4) << 12 | (kHeight * 4), // scissor
                                  0xBA000C02, 0x00000000,                         // point sampling
                                  0xBA001301, 0x00080000,                         // perspective texture
                                  0xB8000000, 0};
        h.write_words(kSetupTable + 0x10, setup);
        h.write_u32(game::data::gfx_setup_table_ptr, kSetupTable);
        h.write_u32(game::data::task_buffers, kTaskBuffer);
        h.write_u32(kRequest + frame_req::framebuffer, 0x80100000);
        h.write_u16(kRequest + frame_req::clear, 0);
    }

    // Our 128 x 96 colour image, cleared, then a branch to the game's list, which ends the frame.
    void write_wrapper() {
        const uint32_t list[] = {0xFF100000 | (kWidth - 1),
                                 kColourImage & 0x1FFFFFFFu,
                                 0xBA001402,
                                 0x00300000, // fill mode
                                 0xB900031D,
                                 0,
                                 0xF7000000,
                                 0x318D318Du, // a dark blue-grey
                                 0xF6000000 | (kWidth - 1) << 14 | (kHeight - 1) << 2,
                                 0,
                                 0xE7000000,
                                 0,
                                 0x06010000,
                                 kTaskBuffer & 0x1FFFFFFFu};
        h.write_words(kWrapper, list);
    }
};

} // namespace body_render
