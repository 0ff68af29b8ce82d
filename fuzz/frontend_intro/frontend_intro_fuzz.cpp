// The input as the intro's tables: its script steps and captions, the motion table, the venue's
// tables for the kind asked for, and the characters the slots hold. The front end's model
// set-up builds four slots and the venue, the intro is set up and 300 intro frames run (its
// frame, its timing with the script and the blobs, the slots' updates and the step advance at
// frame end), then everything is released. Every access must stay inside RDRAM and no write may
// reach the guards after the heap blocks or the bottom of RDRAM.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../game_fuzz.hpp"
#include "../main_segment.hpp"
#include "frontend/scene_intro.hpp"
#include "main/game/core.hpp"
#include "main/sdk/sdk.hpp"
#include "section_funcs.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/frontend_data.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kRecPool = 0x80200000;
constexpr uint32_t kHeap = 0x80300000; // blocks, each followed by guard bytes
constexpr uint32_t kFrames = 300;

game_fuzz::GuardedHeap g_heap{kHeap, 0x100, {.most_bytes = 0x40000, .end = 0x80600000u}};
game_fuzz::InputReader* g_in = nullptr;

void heap_alloc_fake(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, g_heap.alloc(rdram, gpr_u32(ctx, reg::a0)));
}
void nothing(uint8_t*, RegisterContext*) {}
void answers_zero(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void frame_count(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 12); }
void virtual_to_physical(uint8_t*, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, a >= 0x80000000u && a < 0xC0000000u ? a & 0x1FFFFFFFu : a);
}
// Model groups: a list block of the heap for n parts (as the main segment's loader gives).
void group_load(uint8_t* rdram, RegisterContext* ctx) {
    RegisterContext c = *ctx;
    set_gpr_u32(&c, reg::a0, 16u * (gpr_u32(ctx, reg::a3) & 0xFFFF) + 64);
    heap_alloc_fake(rdram, &c);
    set_result_u32(ctx, gpr_u32(&c, reg::v0));
}
// A slot asset's size, from the input.
void asset_info_fake(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + 8, g_in != nullptr ? g_in->u16() : 0);
}
void asset_load_fake(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t info = gpr_u32(ctx, reg::a0), to = gpr_u32(ctx, reg::a2);
    const uint32_t size = rdram_read_u32(rdram, info + 8);
    for (uint32_t i = 0; i < size; ++i) rdram_write_u8(rdram, to + i, g_in != nullptr ? g_in->u8() : 0);
}
uint32_t g_db_entry = 0x80480000;
void db_entry(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, g_db_entry); }

void set_up_once() {
    game_fuzz::register_main_segment();
    for (const FuncEntry& f : translated::frontend_section_funcs())
        zarn::register_function_at(game::kOverlayVram + f.offset, f.func);
    zarn::register_function_at(game::heap_alloc, heap_alloc_fake);
    zarn::register_function_at(game::heap_free, nothing);
    const std::pair<uint32_t, TranslatedFunc> real[] = {
        {game::node_init, game::node_init.func},
        {game::render_list_add, game::render_list_add.func},
        {game::render_item_attach, game::render_item_attach.func},
        {game::node_update_world, game::node_update_world.func},
        {sdk::gu_position_f, sdk::gu_position_f.func},
        {sdk::gu_rotate_rpy_f, sdk::gu_rotate_rpy_f.func},
        {sdk::gu_mtx_cat_f, sdk::gu_mtx_cat_f.func},
        {sdk::gu_mtx_xfm_f, sdk::gu_mtx_xfm_f.func},
        {sdk::gu_sinf, sdk::gu_sinf.func},
        {sdk::gu_cosf, sdk::gu_cosf.func},
        {sdk::os_bcopy, sdk::os_bcopy.func},
        {sdk::gu_random, sdk::gu_random.func},
        {game::math_mtx_rotate_y, game::math_mtx_rotate_y.func},
        {game::node_init_empty, game::node_init_empty.func},
        {game::node_set_display_list, game::node_set_display_list.func},
        {os::osVirtualToPhysical, virtual_to_physical},
        {game::model_group_load, group_load},
        {game::asset_info, asset_info_fake},
        {game::asset_load, asset_load_fake},
        {game::db_entry_of_alt, db_entry},
        {game::motion_frame_count, frame_count},
        {game::wrestler_available_mask, answers_zero},
        {game::math_mtx_mul, game::math_mtx_mul.func},
        {game::text_image_get, answers_zero},
    };
    for (const auto& [vram, func] : real) zarn::register_function_at(vram, func);
    for (uint32_t a : {game::music_request,
                       game::sfx_set_volume,
                       game::fx_init,
                       game::fx_term,
                       game::fx_update,
                       game::rope_move,
                       game::fx_project_corners,
                       game::motion_init,
                       game::motion_term,
                       game::motion_update,
                       game::motion_slot_set_frame,
                       game::wrestler_init,
                       game::wrestler_term,
                       game::wrestler_rebuild,
                       game::wrestler_set_part_bytes,
                       game::wrestler_load_texture_set,
                       game::wrestler_set_look,
                       game::wrestler_update,
                       game::node_light_vertices,
                       game::node_create_from_asset,
                       game::texture_load,
                       game::node_attach_model_group,
                       game::model_group_free,
                       game::node_release_model,
                       game::cam_setup_view,
                       game::text_image_sweep})
        zarn::register_function_at(a, nothing);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (set_up_once(), true);
    (void)once;
    uint8_t* rdram = game_fuzz::fresh_rdram();
    if (rdram == nullptr) return 0;
    RegisterContext ctx = game_fuzz::fresh_context();
    game_fuzz::InputReader in{data, size};
    g_in = &in;
    g_heap.reset();
    rdram_write_u32(rdram, game::data::render_rec_pool_ptr, kRecPool);
    for (const auto& b : zarn_test::frontend_overlay_data())
        for (size_t i = 0; i < b.bytes.size(); ++i) rdram_write_u8(rdram, b.vram + uint32_t(i), b.bytes[i]);
    game_fuzz::fill(rdram, 0x80000000u, 0x80000400u, game_fuzz::kGuard);

    // The script: up to 12 steps, each step's bytes from the input; then up to 8 captions.
    const uint32_t steps = in.u8() % 13;
    for (uint32_t i = 0; i < steps * kIntroStepBytes; ++i)
        rdram_write_u8(rdram, frontend::data::intro_steps + i, in.u8());
    const uint32_t captions = in.u8() % 9;
    for (uint32_t i = 0; i < captions * kIntroCaptionBytes; ++i)
        rdram_write_u8(rdram, frontend::data::intro_captions + i, in.u8());
    for (uint32_t i = 0; i < 16; ++i) rdram_write_u16(rdram, frontend::data::action_motions + 2 * i, in.u16());
    for (uint32_t k = 0; k < 4; ++k)
        rdram_write_u32(rdram, frontend::data::group_asset_tables + 4 * k,
                        in.u8() & 0x80 ? in.u32() : zarn_test::kFrontendGroupAssetTable);
    // The venue's tables for one kind: part counts, rope set, group lists (input addresses or the
    // cartridge's), then the kind asked for.
    const uint8_t kind_byte = in.u8();
    for (uint32_t k = 0; k < 9; ++k) {
        rdram_write_u8(rdram, frontend::data::crowd_parts + k, in.u8());
        rdram_write_u8(rdram, frontend::data::rope_set_of_kind + k, in.u8());
        if (in.u8() & 1)
            rdram_write_u32(rdram, frontend::data::group_a_textures + 4 * k, zarn_test::kFrontendVenueTextureList);
    }
    rdram_write_u32(rdram, game::data::pad_rec + 4, uint32_t(in.u16()) << 16); // held buttons of port 0
    rdram_write_u32(rdram, 0x8003EF60, in.u32());                              // the random generator's seed
    rdram_write_u32(rdram, game::data::fe_phase, 0);
    rdram_write_u32(rdram, frontend::data::fe_frame_step, uint32_t(kStep));
    rdram_write_u32(rdram, frontend::data::fe_half_step, uint32_t(kHalf));

    const uint32_t stage = uint32_t(
        game_fuzz::run(rdram, &ctx, scene_stage_build, {frontend::data::fe_scene, frontend::data::fe_scene_root}));
    game_fuzz::run(rdram, &ctx, scene_blobs_build, {frontend::data::fe_scene, stage});
    game_fuzz::run(rdram, &ctx, intro_init, {});
    // The model set-up's venue, with the kind of the input.
    game_fuzz::run(rdram, &ctx, fe_model_setup, {});
    game_fuzz::run(rdram, &ctx, venue_release, {});
    game_fuzz::run(rdram, &ctx, venue_build, {2, uint32_t(int32_t(int8_t(kind_byte)))});
    for (uint32_t n = 0; n < 4; ++n)
        if (const uint32_t r = model_slot_at(rdram, int32_t(n), "fuzz"); r != 0)
            rdram_write_u16(rdram, r + 0x10, in.u16());

    for (uint32_t f = 0; f < kFrames && rdram_read_s32(rdram, game::data::fe_phase) == 0; ++f) {
        const int32_t r = game_fuzz::run(rdram, &ctx, intro_frame, {});
        const int32_t result = game_fuzz::run(rdram, &ctx, intro_timing, {uint32_t(r)});
        game_fuzz::run(rdram, &ctx, scene_pose_update, {frontend::data::fe_scene, frontend::data::fe_scene_root, f});
        game_fuzz::run(rdram, &ctx, scene_blobs_update, {rdram_read_u32(rdram, frontend::data::fe_intro_stage)});
        for (uint32_t s = 0; s < 4; ++s) game_fuzz::run(rdram, &ctx, fe_model_slot_update, {s});
        if (rdram_read_u32(rdram, frontend::data::fe_intro_stage) != 0) {
            if (result == 0) game_fuzz::run(rdram, &ctx, fe_intro_models_update, {});
        } else {
            game_fuzz::run(rdram, &ctx, fe_menu_models_update, {});
        }
        g_heap.check(rdram);
        if (!game_fuzz::holds(rdram, 0x80000000u, 0x80000400u, game_fuzz::kGuard)) std::abort();
    }
    game_fuzz::run(rdram, &ctx, intro_release, {});
    game_fuzz::run(rdram, &ctx, fe_shutdown, {});
    g_heap.check(rdram);
    g_in = nullptr;
    return 0;
}
