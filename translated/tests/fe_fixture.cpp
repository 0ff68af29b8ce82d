#include "fe_fixture.hpp"

#include <array>
#include <cstdio>
#include <utility>

#include "../main/sdk/sdk.hpp"
#include "../section_funcs.hpp"
#include "fe_menu_setup.hpp"
#include "sdk_fixture.hpp"
#include "zarn/registry.hpp"

namespace fe_test {

using namespace frontend;

Rig* Rig::current = nullptr;

namespace {

constexpr size_t kSlots = 128;
template <size_t I>
void trampoline(uint8_t* rdram, RegisterContext* ctx) {
    Rig::current->dispatch(I, rdram, ctx);
}
template <size_t... I>
constexpr std::array<TranslatedFunc, kSlots> make_trampolines(std::index_sequence<I...>) {
    return {trampoline<I>...};
}
constexpr std::array<TranslatedFunc, kSlots> kTrampolines = make_trampolines(std::make_index_sequence<kSlots>{});

std::vector<uint32_t> registered;

} // namespace

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

Rig::Rig() : checks_were_(zarn::frame_checks()) {
    current = this;
    // Every call with stack arguments must come from the caller's own frame.
    zarn::set_frame_checks(true);
    for (const FuncEntry& f : translated::frontend_section_funcs()) {
        zarn::register_function_at(game::kOverlayVram + f.offset, f.func);
        registered.push_back(game::kOverlayVram + f.offset);
    }
    for (const Routine& r : fe_setup::kMenuMainRoutines) {
        zarn_test::register_routine(r);
        registered.push_back(r.vram);
    }
    sdk_test::plant_trig_rodata(h);
    h.write_u32(game::data::render_rec_pool_ptr, 0x80200000);
    h.write_u16(game::data::render_rec_pool_count, 0);
    h.write_u16(game::data::render_list_count, 0);
    fake(game::heap_alloc, "heap_alloc", 1, [this](uint8_t*, RegisterContext* ctx) {
        const uint32_t bytes = gpr_u32(ctx, reg::a0);
        if (heap_count++ == heap_fail_at) {
            set_result_u32(ctx, 0);
            return;
        }
        set_result_u32(ctx, heap_next);
        heap_next += (bytes + 15) & ~15u;
    });
    fake(game::heap_free, "heap_free", 1);
    // The runtime's address translation, as the SDK routine answers.
    fake(os::osVirtualToPhysical, "", 1, [](uint8_t*, RegisterContext* ctx) {
        const uint32_t a = gpr_u32(ctx, reg::a0);
        set_result_u32(ctx, a >= 0x80000000u && a < 0xC0000000u ? a & 0x1FFFFFFFu : a);
    });
}

Rig::~Rig() {
    for (uint32_t vram : registered) zarn::register_function_at(vram, nullptr);
    registered.clear();
    current = nullptr;
    zarn::set_frame_checks(checks_were_);
}

void Rig::fake(uint32_t vram, std::string name, unsigned nargs, Action action) {
    auto it = by_vram_.find(vram);
    size_t slot;
    if (it != by_vram_.end()) {
        slot = it->second;
    } else {
        slot = slots_.size();
        if (slot >= kSlots) throw std::logic_error("no fake slot left");
        slots_.push_back({});
        by_vram_[vram] = slot;
    }
    slots_[slot] = {vram, std::move(name), nargs, std::move(action)};
    zarn::register_function_at(vram, kTrampolines[slot]);
    registered.push_back(vram);
}

void Rig::answer(uint32_t vram, std::string name, unsigned nargs, uint32_t v0) {
    fake(vram, std::move(name), nargs, [v0](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, v0); });
}

void Rig::dispatch(size_t slot, uint8_t* rdram, RegisterContext* ctx) {
    const Entry& e = slots_.at(slot);
    if (!e.name.empty()) {
        std::string s = e.name + "(";
        for (unsigned i = 0; i < e.nargs; ++i) s += (i ? "," : "") + hex(arg_u32(rdram, ctx, i));
        calls_.push_back(s + ")");
    }
    if (e.action) e.action(rdram, ctx);
}

std::vector<std::string> Rig::calls_of(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls_)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

void Rig::fake_spine_callees() {
    const std::pair<uint32_t, const char*> plain[] = {
        {game::gfx_request_init, "gfx_request_init"},
        {game::game_init, "gfx_init"},
        {game::controller_set_port_mask, "controller_set_port_mask"},
        {save_init, "save_init"},
        {save_load_char_records, "save_load_char_records"},
        {save_load_roster_edits, "save_load_roster_edits"},
        {game::cam_setup_view, "cam_setup_view"},
        {game::node_update_world, "node_update_world"},
        {scene_blobs_build, "scene_blobs_build"},
        {img_cache_init, "img_cache_init"},
        {game::text_init, "text_init"},
        {layout_init, "layout_init"},
        {anim_init, "anim_init"},
        {menu_phase_init, "menu_phase_init"},
        {anim_start_transition, "anim_start_transition"},
        {intro_init, "intro_init"},
        {menu_state_enter, "menu_state_enter"},
        {layout_reset_backdrop, "layout_reset_backdrop"},
        {menu_update_node_tree, "menu_update_node_tree"},
        {game::render_list_sort, "render_list_sort"},
        {fe_input_update, "fe_input_update"},
        {anim_frame_update, "anim_frame_update"},
        {menu_phase_release, "menu_phase_release"},
        {intro_release, "intro_release"},
        {img_cache_release_all, "img_cache_release_all"},
        {game::text_term, "text_term"},
        {save_release, "save_release"},
        {layout_shutdown, "layout_shutdown"},
        {scene_pose_update, "scene_pose_update"},
        {anim_panel_scroll_step, "anim_panel_scroll_step"},
        {anim_camera_step, "anim_camera_step"},
        {scene_blobs_update, "scene_blobs_update"},
        {fe_model_view_stick, "fe_model_view_stick"},
        {fe_model_slot_update, "fe_model_slot_update"},
        {game::fx_update, "fx_update"},
        {menu_frame_end_nop, "menu_frame_end_nop"},
        {game::gfx_wait_idle, "gfx_wait_idle"},
        {fe_intro_models_update, "fe_intro_models_update"},
        {fe_menu_models_update, "fe_menu_models_update"},
        {img_cache_load_pending, "img_cache_load_pending"},
        {game::gfx_frame_request, "gfx_frame_request"},
        {game::gfx_finish, "gfx_finish"},
        {fe_model_setup, "fe_model_setup"},
        {fe_shutdown, "fe_shutdown"},
        {game::music_set_volume, "music_set_volume"},
        {game::sfx_set_volume, "sfx_set_volume"},
    };
    // Arguments recorded: as many as each routine takes.
    const std::map<std::string, unsigned> nargs = {
        {"gfx_request_init", 2},         {"gfx_init", 1},
        {"controller_set_port_mask", 1}, {"cam_setup_view", 7},
        {"node_update_world", 1},        {"scene_blobs_build", 2},
        {"anim_start_transition", 2},    {"render_list_sort", 1},
        {"anim_frame_update", 1},        {"scene_pose_update", 3},
        {"anim_camera_step", 1},         {"scene_blobs_update", 1},
        {"fe_model_view_stick", 1},      {"fe_model_slot_update", 1},
        {"gfx_frame_request", 1},        {"music_set_volume", 1},
        {"sfx_set_volume", 1},
    };
    for (const auto& [vram, name] : plain) {
        const auto n = nargs.find(name);
        fake(vram, name, n == nargs.end() ? 0 : n->second);
    }
    answer(game::db_entries_init, "db_entries_init", 0, 0);
    answer(scene_stage_build, "scene_stage_build", 2, 0x5700);
    answer(save_read_part, "save_read_part", 1, 0);
}

void Rig::plant_menu_data(uint32_t screens, uint32_t per_screen) {
    // Where in the overlay's data area the fixture plants its screen definitions and vertices.
    constexpr uint32_t kDefs = 0x800C4000, kVertices = 0x800D1000;
    uint32_t next = kDefs;
    for (uint32_t n = 0; n < kScreenCount; ++n) {
        const uint32_t d = screen_def_at(n);
        const uint32_t count = n < screens ? per_screen : 0;
        h.write_u32(d + screen_def::elements, next);
        h.write_u8(d + screen_def::header, uint8_t(n % 4));
        h.write_u8(d + screen_def::count, uint8_t(count));
        h.write_u16(d + screen_def::layer, uint16_t(100 + n));
        h.write_u8(d + screen_def::current, 0);
        h.write_u8(d + screen_def::scroll, 0);
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t e = next + element_def::kBytes * j;
            h.write_u16(e + element_def::x, uint16_t(10 * j));
            h.write_u16(e + element_def::y, uint16_t(20 * n));
            h.write_u16(e + element_def::scale, 1024);
            h.write_u16(e + element_def::code, 0x0100);
            h.write_u16(e + element_def::layer, uint16_t(200 + j));
            h.write_u8(e + element_def::model, 1);
            h.write_u8(e + element_def::unit, 0);
            h.write_u16(e + element_def::link, 0xFFFF);
            h.write_u16(e + element_def::action, 0);
            h.write_u16(e + element_def::flags, 0xF000 >> 8); // range 0xF0: no wrap
        }
        next += element_def::kBytes * count;
    }
    const uint32_t m = frontend::data::element_model_rec + element_model::kBytes;
    h.write_u32(m + element_model::vertices, kVertices);
    h.write_u16(m + element_model::count, 4);
    for (uint32_t i = 0; i < 4; ++i) {
        h.write_u16(kVertices + 16 * i, uint16_t(i * 8));
        h.write_u16(kVertices + 16 * i + 2, uint16_t(i * 4));
    }
    h.write_u16(frontend::data::element_value_fixups + fixup::screen, uint16_t(kFixupEnd));
    h.write_f64(frontend::data::element_y_bias, 0.0);
}

void Rig::menu_setup() {
    for (uint32_t vram : {layout_draw_frame, layout_draw_screen_header, elem_dispatch, img_cache_age,
                          layout_set_backdrop_targets, layout_show_layer, menu_screen_state_machine})
        fake(vram, "", 0);
    answer(anim_start_transition, "", 0, 0);
    h.write_u32(frontend::data::fe_frame_step, uint32_t(kStep));
    h.write_u32(frontend::data::fe_half_step, uint32_t(kHalf));
    h.call(menu_phase_init);
}

int32_t Rig::menu_frame() {
    h.call(menu_phase_frame);
    return h.v0_s32();
}

std::vector<std::string> Rig::check_element_lists() {
    std::vector<std::string> faults;
    const uint32_t buffer = h.read_u32(frontend::data::menu_dl_buffer), half = h.read_u32(frontend::data::menu_dl_half);
    zarn_test::DlCheckLimits limits;
    limits.end = buffer + kDlHalfBytes * (half + 1);
    const uint32_t count = h.read_u16(frontend::data::menu_element_count),
                   pool = h.read_u32(frontend::data::menu_element_pool);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t node = pool + element_rec::kBytes * i + element_rec::node;
        const uint32_t dl = h.read_u32(node + game::scene_node::display_list);
        const uint32_t rec = h.read_u32(node + game::scene_node::first_rec);
        if (dl == frontend::data::default_dl || (rec != 0 && (h.read_u32(rec) & 0x80) != 0)) continue; // not drawn
        if (dl < limits.end - kDlHalfBytes || dl >= limits.end) {
            faults.push_back("element " + std::to_string(i) + " list outside this frame's half");
            continue;
        }
        for (const std::string& f : zarn_test::check_display_list(h.rdram(), dl, limits))
            faults.push_back("element " + std::to_string(i) + ": " + f);
    }
    return faults;
}

} // namespace fe_test
