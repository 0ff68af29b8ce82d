// The screens' title and hint layers picked from the mode word or an element's value, the limits of
// the player-count elements of screens 8, 10, 11 and 14, and the count of the slots' controllers.
#include <algorithm>
#include <cstdio>

#include "../../shared.hpp"
#include "../screen_logic.hpp"

namespace frontend {

uint32_t screen_element(const uint8_t* rdram, uint32_t id, int32_t i) {
    const uint32_t el = id < kScreenCount ? screen_rec_element(rdram, screen_at(id), i) : 0;
    if (el != 0) return el;
    // Host-side only: which misses were told, so that a frame-by-frame miss is told once.
    static uint64_t told[kScreenCount + 1];
    const uint32_t row = id < kScreenCount ? id : kScreenCount;
    const uint64_t bit = uint64_t(1) << (i >= 0 && i < 63 ? i : 63);
    if ((told[row] & bit) == 0)
        std::fprintf(stderr, "[krv] menu: screen %u has no element %d (of %u); its work there is skipped\n", id, i,
                     id < kScreenCount ? screen_element_count(rdram, screen_at(id)) : 0);
    told[row] |= bit;
    return 0;
}

namespace {

uint16_t mode_word(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
int32_t pad_count(const uint8_t* rdram) { return rdram_read_s32(rdram, data::fe_pad_count); }
int32_t screen_now(const uint8_t* rdram) { return rdram_read_s16(rdram, game::data::menu_screen_id); }
int32_t cursor_now(const uint8_t* rdram) {
    const int32_t id = screen_now(rdram);
    return id >= 0 && id < int32_t(kScreenCount) ? rdram_read_s16(rdram, screen_at(uint32_t(id)) + screen_rec::current)
                                                 : -1;
}
uint32_t param_of(const uint8_t* rdram, uint32_t el) {
    return el == 0 ? 0 : rdram_read_u16(rdram, el + element_rec::param2);
}

// The upper limit (flags bits 8..11) and the lower (12..15); the flags' low byte stays.
void set_limits(uint8_t* rdram, uint32_t el, int32_t lower, int32_t upper) {
    const uint16_t low = rdram_read_u16(rdram, el + element_rec::flags) & 0x00FF;
    rdram_write_u16(rdram, el + element_rec::flags,
                    uint16_t(low | (uint32_t(lower & 0xF) << 12) | (uint32_t(upper & 0xF) << 8)));
}
int32_t upper_of(const uint8_t* rdram, uint32_t el) {
    return (rdram_read_u16(rdram, el + element_rec::flags) >> 8) & 0xF;
}

// The players the mode's layout seats (2 one against one, 3 a pair against one, else 4), at most
// the connected controllers.
int32_t capacity(const uint8_t* rdram) {
    const uint32_t category = mode_word(rdram) & kModeCategory;
    const int32_t t = category == 0x10 ? 2 : category == 0x40 ? 3 : 4;
    return std::min(t, pad_count(rdram));
}

void set_player_limits(uint8_t* rdram, uint32_t el) {
    const int32_t id = screen_now(rdram);
    const int32_t t = capacity(rdram);
    // The other of the two count elements of screens 10 and 11.
    const auto other = [&]() { return screen_element(rdram, uint32_t(id), cursor_now(rdram) != 0 ? 0 : 1); };
    switch (id) {
    case 8: set_limits(rdram, el, 1, pad_count(rdram) >= 2 ? 2 : 1); break;
    case 14: set_limits(rdram, el, 0, t); break;
    case 11: {
        const uint32_t o = other();
        if (o == 0) return;
        // A count past the capacity leaves nothing for this element.
        set_limits(rdram, el, 0, std::clamp(t - el_value(rdram, o), 0, 1));
        break;
    }
    case 10: {
        const uint32_t o = other();
        if (o == 0) return;
        const uint32_t category = mode_word(rdram) & kModeCategory;
        int32_t d = t - el_value(rdram, o);
        if (d < 0) {
            set_limits(rdram, o, 0, t);
            d = 0;
        } else if (cursor_now(rdram) != 0 && (category & 0x40)) {
            d = std::min(d, 1);
        }
        d = std::min(d, (category & 0x10) ? 1 : 2);
        set_limits(rdram, el, 0, d);
        break;
    }
    default: break;
    }
}

void clamp_counts(uint8_t* rdram) {
    const int32_t id = screen_now(rdram);
    if (id != 8 && id != 10 && id != 11) return;
    for (int32_t i = 0; i < (id == 8 ? 1 : 2); ++i) {
        const uint32_t el = screen_element(rdram, uint32_t(id), i);
        if (el == 0) continue;
        // A negative value counts as above any limit.
        const int32_t upper = upper_of(rdram, el);
        if (upper < int32_t(uint8_t(el_value(rdram, el)))) {
            rdram_write_u8(rdram, el + element_rec::target, uint8_t(upper));
            rdram_write_u8(rdram, el + element_rec::requested, uint8_t(upper));
        }
    }
}

} // namespace

void menu_show_mode_title_layer::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint16_t mode = mode_word(rdram);
    const uint32_t kind = mode & kModeKind;
    if (mode & kModeDbSeries)
        show_layer(rdram, ctx, 100);
    else if (mode & 0x1000)
        show_layer(rdram, ctx, 105);
    else if (kind <= 6)
        show_layer(rdram, ctx, 100 + kind);
    // Kinds 7..15 have no title of their own: none is shown.
}

// (a0 element)
void menu_show_value_hint::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t el = gpr_u32(ctx, reg::a0);
    const int32_t v = el_value(rdram, el);
    if (v == 1)
        show_layer(rdram, ctx, (rdram_read_u16(rdram, el + element_rec::code) & 1) ? 133 : 132);
    else
        show_layer(rdram, ctx, v == 0 ? 137 : 136);
}

void menu_show_stats_title::body(uint8_t* rdram, RegisterContext* ctx) {
    show_layer(rdram, ctx, (param_of(rdram, screen_element(rdram, 26, 0)) & 0x04) ? 73 : 328);
}

void menu_show_screen31_title::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr uint32_t kStepLayers[6] = {78, 76, 77, 81, 79, 80};
    show_layer(rdram, ctx, (mode_word(rdram) & kModeKind) == 8 ? 56 : 73);
    const uint32_t w = rdram_read_u32(rdram, scratch_word(2));
    show_layer(rdram, ctx, w <= 5 ? kStepLayers[w] : 81);
}

void menu_show_save_scan_title::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t w = rdram_read_s32(rdram, scratch_word(0));
    if (w >= 1 && w <= 3)
        show_layer(rdram, ctx, uint32_t(229 + w));
    else
        show_layer(rdram, ctx, param_of(rdram, screen_element(rdram, 30, 18)) == 0 ? 228 : 229);
    show_layer(rdram, ctx, w != 0 ? 35 : 34);
}

// (a0 element)
void menu_set_player_limits::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t el = gpr_u32(ctx, reg::a0);
    if (el != 0) set_player_limits(rdram, el);
}

void menu_clamp_player_counts::body(uint8_t* rdram, RegisterContext*) { clamp_counts(rdram); }

// -> the sum of slot_pad over the slots the layout seats
void slots_human_pad_sum::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t category = mode_word(rdram) & kModeCategory;
    const uint32_t slots = category == 0x10 ? 2 : category == 0x40 ? 3 : 4;
    int32_t sum = 0;
    for (uint32_t s = 0; s < slots; ++s)
        sum = int32_t(uint32_t(sum) + rdram_read_u32(rdram, game::data::slot_pad + 4 * s));
    set_result_u32(ctx, uint32_t(sum));
}

} // namespace frontend
