// The character-select grids (screens 23 and 24) in the state machine's switches: the header and
// title, the caption of the pick, the page turn by the page element or L and R, the variant step
// by the C buttons, the other form of a character while Z is held, and the preview model, which
// the scene is handed only once the cursor has rested on a cell for six frames.
#include <cstdio>

#include "../../shared.hpp"
#include "../db_series.hpp"
#include "../layers.hpp"
#include "../menu_screens.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

constexpr uint32_t kElPreview = 18, kElHint = 19;
constexpr uint16_t kKindCell = 0x50, kKindPage = 0x55;
constexpr int32_t kRestFrames = 6;
constexpr int32_t kHeaderIn = 144;
constexpr int32_t kWaitsForModel = -2;
constexpr int32_t kLastGroup = 10, kGroupOfForms = 8, kFirstExtraGroup = 9;
constexpr int32_t kSoundPage = 1033;
constexpr uint32_t kLayerGreyHint = 28, kLayerPageHint = 27, kLayerFormHint = 29;
constexpr uint16_t kCButtons = 0x000F, kCUpOrRight = 0x0009;

int32_t screen_now(const uint8_t* rdram) { return rdram_read_s16(rdram, game::data::menu_screen_id); }
uint16_t code_of(const uint8_t* rdram, uint32_t el) { return rdram_read_u16(rdram, el + element_rec::code); }
void set_code(uint8_t* rdram, uint32_t el, uint32_t code) {
    rdram_write_u16(rdram, el + element_rec::code, uint16_t(code));
}
int32_t param_of(const uint8_t* rdram, uint32_t el) { return rdram_read_s16(rdram, el + element_rec::param2); }
void set_param(uint8_t* rdram, uint32_t el, int32_t v) {
    rdram_write_u16(rdram, el + element_rec::param2, uint16_t(v));
}
bool is_cell(const uint8_t* rdram, uint32_t el) { return el != 0 && (code_of(rdram, el) >> 8) == kKindCell; }
// A cell's variant bits, leaving its kind and place; a variant of none (-1) leaves them too.
void set_variant_bits(uint8_t* rdram, uint32_t el, int32_t v) {
    if (v >= 0) set_code(rdram, el, (code_of(rdram, el) & ~3u) | (uint32_t(v) & 3u));
}
uint32_t current_element(const uint8_t* rdram, uint32_t screen) {
    return screen_rec_element(rdram, screen, rdram_read_s16(rdram, screen + screen_rec::current));
}
int32_t cursor_variant(const uint8_t* rdram) { return rdram_read_s16(rdram, game::data::roster_cursor_variant); }
void set_cursor_variant(uint8_t* rdram, int32_t v) {
    rdram_write_u16(rdram, game::data::roster_cursor_variant, uint16_t(v));
}
int32_t first_free(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    return int32_t(call(rdram, ctx, comp_first_free_variant, {uint32_t(id)}));
}
int32_t handle_of(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    return int32_t(call(rdram, ctx, game::db_find, {uint32_t(id) & 0xFFFF}));
}
bool in_forms_group(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    return (handle_of(rdram, ctx, id) >> 8) == kGroupOfForms;
}
int32_t other_form(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    return int16_t(call(rdram, ctx, game::db_slot_map, {uint32_t(id)}));
}
bool unlocked(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    return int32_t(call(rdram, ctx, roster_is_unlocked, {uint32_t(id)})) != 0;
}
void set_sound(uint8_t* rdram, int32_t id) { rdram_write_u32(rdram, data::menu_sound_request, uint32_t(id)); }

// The header word of the group shown; a group past the database's is refused and the word kept.
void point_group_header(uint8_t* rdram) {
    const int32_t g = rdram_read_s16(rdram, game::data::roster_group);
    if (!index_ok("character select", "roster group", g, uint32_t(kLastGroup + 1))) return;
    rdram_write_u32(rdram, game::data::roster_group_header, game::data::db_groups + kDbGroupHeaderBytes * uint32_t(g));
}

// The two caption arguments of the pick, by the mode.
void caption_args(const uint8_t* rdram, uint32_t& a, uint32_t& b) {
    const uint16_t mode = rdram_read_u16(rdram, game::data::menu_mode_word);
    const int32_t p = rdram_read_s32(rdram, game::data::comp_pick_index);
    const uint32_t k = mode & kModeKind;
    const auto set = [&](int32_t x, int32_t y) { a = uint32_t(x), b = uint32_t(y); };
    set(0, 0);
    if (k == 8)
        set(0, 128);
    else if (mode & kModeDbSeries)
        set(0, (mode & kCatPairs) ? p + 1 : 0);
    else if (k == 1) {
        // Other layouts of a single match have no caption of their own.
        if (mode & kCatSingle)
            set(p + 128, 0);
        else if (mode & kCatPairs)
            set(p / 2 + 128, p % 2 + 1);
        else if (mode & kCatThird)
            set(p == 2 ? 0x81 : 0x80, p == 2 ? 0 : p % 2 + 1);
    } else if (k == 2)
        set(p / 5 + 128, p % 5 + 1);
    else if (k == 3)
        set(0, p + 1);
    else if (k == 4 || k == 5) {
        if (mode & kCatPairs)
            set(p / 2 + 1, p % 2 + 1);
        else
            set(0, p + 1);
    }
}

// The preview restarted for element m: its character when m is a cell, else none.
void restart_preview(uint8_t* rdram, uint32_t preview, uint32_t m, bool cell) {
    set_param(rdram, preview, cell ? param_of(rdram, m) : 0);
    rdram_write_u8(rdram, preview + element_rec::shown, 1);
    rdram_write_u16(rdram, preview + element_rec::value, 128);
    rdram_write_u16(rdram, preview + element_rec::value_speed, 0);
    rdram_write_u8(rdram, preview + element_rec::alpha, 0);
    rdram_write_u8(rdram, preview + element_rec::alpha_speed, 0);
}

// The cell under a resting cursor: the hint and the switch to its other form while Z says so.
void offer_other_form(uint8_t* rdram, RegisterContext* ctx, uint32_t m) {
    const int32_t id = param_of(rdram, m), alt = other_form(rdram, ctx, id);
    if (rdram_read_s16(rdram, game::data::roster_group) >= kFirstExtraGroup) return;
    if (handle_of(rdram, ctx, id) == handle_of(rdram, ctx, alt)) return;
    if (!unlocked(rdram, ctx, alt) || !unlocked(rdram, ctx, id) || first_free(rdram, ctx, alt) < 0) return;
    show_layer(rdram, ctx, kLayerFormHint);
    const bool z = (rdram_read_u16(rdram, data::fe_input + fe_input::held) & kButtonZ) != 0;
    if (z == in_forms_group(rdram, ctx, id)) return;
    set_param(rdram, m, alt);
    const int32_t v = first_free(rdram, ctx, alt);
    set_cursor_variant(rdram, v);
    const uint16_t f = rdram_read_u16(rdram, m + element_rec::flags);
    rdram_write_u16(rdram, m + element_rec::flags, uint16_t(v < 0 ? f | kElDimmed : f & ~kElDimmed));
    set_sound(rdram, sound::kJump);
    rdram_write_u32(rdram, data::preview_step, 0);
}

} // namespace

void select_pre_work(uint8_t* rdram, RegisterContext* ctx, uint32_t) {
    call(rdram, ctx, menu_scroll_header, {});
    call(rdram, ctx, menu_show_select_title, {});
}

void select_entry_work(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    point_group_header(rdram);
    call(rdram, ctx, menu_setup_roster_grid, {uint32_t(id), 0});
    call(rdram, ctx, menu_set_mode_picture, {uint32_t(id), rdram_read_u32(rdram, game::data::comp_pick_index)});
    // Coming from elsewhere the header starts off screen and slides in.
    const int32_t left = screen_now(rdram);
    if (left != int32_t(kScreenRosterA) && left != int32_t(kScreenRosterB))
        rdram_write_u32(rdram, data::menu_header_offset,
                        uint32_t(id == int32_t(kScreenRosterA) ? -kHeaderIn : kHeaderIn));
}

int32_t select_input_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, bool& ended) {
    ended = false;
    call(rdram, ctx, menu_show_mode_caption, {});
    const uint32_t el = current_element(rdram, screen);
    if (el == 0) return -1;
    int32_t step = 0;
    const uint16_t code = code_of(rdram, el);
    if ((code >> 8) == kKindPage) {
        step = (code & 1) ? 2 : -2;
    } else if ((code >> 8) == kKindCell) {
        const uint32_t hint = screen_rec_element(rdram, screen, int32_t(kElHint));
        if (hint != 0 && (rdram_read_u16(rdram, hint + element_rec::flags) & kElHidden)) {
            show_layer(rdram, ctx, kLayerGreyHint);
        } else {
            const uint16_t rep = rdram_read_u16(rdram, data::fe_input + fe_input::triggered);
            if (rep & kButtonL) step = -1;
            if (rep & kButtonR) step = 1;
            show_layer(rdram, ctx, kLayerPageHint);
        }
    }
    if (step == 0) {
        const uint16_t c = rdram_read_u16(rdram, data::fe_input + fe_input::pressed) & kCButtons;
        if (c != 0) {
            const int32_t old = cursor_variant(rdram);
            const int32_t v =
                int16_t(call(rdram, ctx, comp_next_free_variant,
                             {uint32_t(param_of(rdram, el)), uint32_t(old), (c & kCUpOrRight) ? 1u : uint32_t(-1)}));
            set_cursor_variant(rdram, v);
            if (v != old) {
                rdram_write_u32(rdram, data::preview_step, 0);
                set_sound(rdram, sound::kJump);
            }
        }
        return -1;
    }
    rdram_write_u32(rdram, data::menu_header_place, 1);
    const int32_t ns = int32_t(call(rdram, ctx, menu_step_roster_group, {uint32_t(step)}));
    point_group_header(rdram);
    if (step == 2)
        rdram_write_u16(rdram, game::data::roster_cursor_pos, 0);
    else if (step == -2)
        rdram_write_u16(rdram, game::data::roster_cursor_pos, 18);
    rdram_write_u16(rdram, data::menu_forward_move, 1);
    set_sound(rdram, kSoundPage);
    return ns;
}

void select_after_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, uint32_t m) {
    const uint32_t n = current_element(rdram, screen);
    const bool cell = is_cell(rdram, m);
    if (m != n) {
        if (cell) {
            // A cell left while showing its form of group 8 returns to its other form.
            const int32_t id = param_of(rdram, m);
            if (rdram_read_s16(rdram, game::data::roster_group) < kFirstExtraGroup && in_forms_group(rdram, ctx, id)) {
                const int32_t alt = other_form(rdram, ctx, id);
                if (first_free(rdram, ctx, alt) >= 0) set_param(rdram, m, alt);
            }
            set_variant_bits(rdram, m, first_free(rdram, ctx, param_of(rdram, m)));
        }
        if (is_cell(rdram, n)) {
            const int32_t v = first_free(rdram, ctx, param_of(rdram, n));
            set_cursor_variant(rdram, v);
            set_variant_bits(rdram, n, v);
        }
        rdram_write_u32(rdram, data::preview_step, 0);
    } else if (cell) {
        offer_other_form(rdram, ctx, m);
        const uint32_t preview = screen_rec_element(rdram, screen, int32_t(kElPreview));
        if (preview != 0 && param_of(rdram, m) == param_of(rdram, preview)) {
            rdram_write_u32(rdram, data::fe_view_mode, uint32_t(kWaitsForModel));
            rdram_write_u32(rdram, data::fe_view_character, uint32_t(kWaitsForModel));
        }
        rdram_write_u16(rdram, game::data::roster_cursor_pos, uint16_t((code_of(rdram, m) >> 4) & 15));
        set_variant_bits(rdram, m, cursor_variant(rdram));
        rdram_write_u32(rdram, data::preview_step, uint32_t(rdram_read_s32(rdram, data::preview_step) + 1));
    }
    rdram_write_u32(rdram, data::preview_variant, uint32_t(cursor_variant(rdram)));
    const uint32_t preview = screen_rec_element(rdram, screen, int32_t(kElPreview));
    if (preview == 0) return;
    if (rdram_read_s32(rdram, data::fe_view_character) == kWaitsForModel) {
        rdram_write_u16(rdram, preview + element_rec::flags,
                        uint16_t(rdram_read_u16(rdram, preview + element_rec::flags) & ~kElHidden));
    } else {
        restart_preview(rdram, preview, m, cell);
    }
}

// (a0 model id): handed to the scene once the cursor has rested six frames,
// while a screen waits for a model in this frame, and only for a variant 0..3.
void scene_request_model::body(uint8_t* rdram, RegisterContext* ctx) {
    if (rdram_read_s32(rdram, data::preview_step) < kRestFrames) return;
    rdram_write_u32(rdram, data::preview_step, uint32_t(kRestFrames));
    if (rdram_read_s32(rdram, data::fe_view_character) >= -1) return;
    const uint32_t variant = rdram_read_u32(rdram, data::preview_variant);
    if (variant >= 4) return;
    rdram_write_u32(rdram, data::fe_view_character, gpr_u32(ctx, reg::a0));
    rdram_write_u32(rdram, data::fe_view_variant, variant);
}

// The roster edit's, the other edit kind's or the pick's title
void menu_show_select_title::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t k = rdram_read_u16(rdram, game::data::menu_mode_word) & kModeKind;
    show_layer(rdram, ctx, k == 8 ? 322 : k == 9 ? 323 : 324);
}

// Who is being picked, as a caption
void menu_show_mode_caption::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t a = 0, b = 0;
    caption_args(rdram, a, b);
    StackFrame frame(ctx, 0x20);
    const uint32_t text = call(rdram, ctx, text_count_label_cached, {a, b});
    call(rdram, ctx, layout_show, {text, 192, 24, 0, 0});
}

} // namespace frontend
