// Which controllers the menus listen to: the controller that drives the current screen, the
// indicators at the header panel's right end that tell it, and the music each screen asks for.
#include <algorithm>
#include <cstdio>

#include "../../shared.hpp"
#include "../layers.hpp"
#include "../scene_intro.hpp"
#include "../screen_logic.hpp"

namespace frontend {

namespace {

// Decides which controller drives the current menu screen, draws the matching indicators and asks
// for the screen's music. menu_pick_input_pad derives a number from the screen, the mode word, the
// entrants' player bytes and the pick index and keeps it in fe_input_pad; indicators reads that
// word back on screens without a layout of their own. The music choice follows the same screen id,
// but a pending request comes before it.
constexpr uint32_t kIndicator = 319; // + controller 0..3; 323 and 324 the two merged inputs
// The rightmost indicator stands at 424 and further ones go left by 20, so four of them take 424,
// 404, 384 and 364.
constexpr int32_t kIndicatorX = 424, kIndicatorStep = 20;
constexpr uint32_t kMusicVolume = 80;

// A word the input merge keeps in range, refused (told once, host-side only) when it is not.
bool word_in_range(const char* what, int32_t v, int32_t last) {
    if (v >= 0 && v <= last) return true;
    // The flag is shared by both words checked here, so after one report a bad value of either
    // kind is refused silently.
    static bool told = false;
    told_once(told, "[krv] menu indicators: %s %d refused (0..%d); none shown for it\n", what, v, last);
    return false;
}
int32_t pad_count(const uint8_t* rdram) {
    const int32_t n = rdram_read_s32(rdram, data::fe_pad_count);
    // A refused count becomes 0, and loops that start from the count minus one then draw nothing.
    return word_in_range("controller count", n, 4) ? n : 0;
}
uint16_t mode_word(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
int32_t player_of_row(const uint8_t* rdram, uint32_t row) {
    return rdram_read_u8(rdram, entrant_at(row) + entrant::player);
}
int32_t cursor_of(const uint8_t* rdram, uint32_t id) {
    return rdram_read_s16(rdram, screen_at(id) + screen_rec::current);
}

void show_item(uint8_t* rdram, RegisterContext* ctx, uint32_t item, int32_t x, int32_t dy = 16) {
    // The height is taken from the backdrop on each call, so the indicator follows it when it
    // moves.
    const int32_t y = int32_t(call(rdram, ctx, layout_get_backdrop_offset, {0})) - dy;
    call_in_own_frame(rdram, ctx, layout_show_item, {item, uint32_t(x), uint32_t(y), 0, 0});
}

// Screens 23 and 24 of a tournament or league: the humans' indicators, by how many entrants each
// of the two human control kinds has.
void count_rule(uint8_t* rdram, RegisterContext* ctx) {
    int32_t s = 0;
    const int32_t entrants = entrant_count(rdram);
    for (int32_t e = 0; e < entrants; ++e) {
        const int32_t p = int32_t(call(rdram, ctx, comp_side_player, {uint32_t(e)}));
        // Packs two counts into one number: the low nibble counts sides of player kind 1 and the
        // next one those of kind 2.
        s += p == 1 ? 1 : p == 2 ? 16 : 0;
    }
    int32_t l = 0;
    if (s != 0) {
        const int32_t h = s & 0xF0;
        // Turns the counts into how many controllers are in use. One side of each kind gives s =
        // 17 and so l = 3; a lone kind 2 side gives 2, and two or more give 4.
        l = h == 0 ? std::min(s, 2) : h == 0x10 ? ((s & 0xF) ? 3 : 2) : 4;
    }
    const int32_t pads = pad_count(rdram);
    // The highest controller number that may be shown: up to 3 in pairs mode and 1 otherwise, but
    // not past the connected ones.
    int32_t m;
    if (mode_word(rdram) & kModePairs)
        m = pads > 3 ? 3 : pads - 1;
    else
        m = pads < 2 ? pads - 1 : 1;
    const int32_t n = s != 0 ? std::min(l - 1, m) : 0;
    // The highest number goes to the right edge and controller 0 ends up leftmost. With n = 2 the
    // items 321, 320 and 319 stand at 424, 404 and 384.
    for (int32_t k = 0; k <= n; ++k)
        show_item(rdram, ctx, kIndicator + uint32_t(n - k), kIndicatorX - kIndicatorStep * k);
}

void indicators(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = uint32_t(int32_t(rdram_read_s16(rdram, game::data::menu_screen_id)));
    switch (id) {
    case 0: return;
    case 13:
        // Only cursor position 2 shares the layout of screen 12; elsewhere on this screen the
        // driving controller is shown.
        if (cursor_of(rdram, 13) != 2) break;
        [[fallthrough]];
    case 12:
        // A sum of 2 covers one player on each of the two rows as well as two players on one of
        // them.
        if (player_of_row(rdram, 0) + player_of_row(rdram, 5) == 2) {
            show_item(rdram, ctx, kIndicator, kIndicatorX - kIndicatorStep);
            show_item(rdram, ctx, kIndicator + 1, kIndicatorX);
        } else {
            show_item(rdram, ctx, kIndicator, kIndicatorX);
        }
        return;
    case 21:
        for (int32_t p = pad_count(rdram) - 1, k = 0; p >= 0; --p, ++k)
            show_item(rdram, ctx, kIndicator + uint32_t(p), kIndicatorX - kIndicatorStep * k);
        return;
    case 22: {
        const int32_t cur = cursor_of(rdram, 22);
        if (cur == 6) {
            // A controller that has finished choosing leaves no gap.
            int32_t k = 0;
            for (int32_t p = pad_count(rdram) - 1; p >= 0; --p)
                if (rdram_read_s32(rdram, scratch_word(0) + 4 * uint32_t(p)) >= 0)
                    show_item(rdram, ctx, kIndicator + uint32_t(p), kIndicatorX - kIndicatorStep * k++, 18);
        } else if (cur == 19 || cur == 20) {
            show_item(rdram, ctx, kIndicator, kIndicatorX);
        }
        return;
    }
    case 23:
    case 24: {
        const uint16_t mode = mode_word(rdram);
        const uint32_t kind = mode & kModeKind;
        if ((mode & kModeDbSeries) == 0 && (kind == kKindTournament || kind == kKindLeague)) {
            count_rule(rdram, ctx);
            return;
        }
        break;
    }
    default: break;
    }
    // The controller (or merged input) the menus listen to.
    const int32_t picked = rdram_read_s32(rdram, data::fe_input_pad);
    if (word_in_range("menu pad", picked, 5)) show_item(rdram, ctx, kIndicator + uint32_t(picked), kIndicatorX);
}

// The controller that drives the menus: 0..3 one controller, 4 and 5 the merged inputs.
int32_t pick_pad(const uint8_t* rdram) {
    const int32_t id = rdram_read_s16(rdram, game::data::menu_screen_id);
    const int32_t p0 = player_of_row(rdram, 0), p1 = player_of_row(rdram, 1), p2 = player_of_row(rdram, 2),
                  p5 = player_of_row(rdram, 5);
    if (id == 13) {
        const int32_t cur = cursor_of(rdram, 13);
        // With two players, the second controller takes over on element 1 and on elements 12..21.
        return p0 + p5 == 2 && (cur == 1 || (cur >= 12 && cur <= 21)) ? 1 : 0;
    }
    if (id != 23 && id != 24) return 0;
    const uint16_t mode = mode_word(rdram);
    const int32_t i = rdram_read_s32(rdram, game::data::comp_pick_index);
    if (mode & kModeDbSeries) return p0 == 2 && i != 0 ? 1 : 0;
    const uint32_t category = mode & kModeCategory;
    switch (mode & kModeKind) {
    case 1:
        if (category == 0x10) return p0 != 0 && p1 != 0 && i != 0 ? 1 : 0;
        // Picks are dealt out in order between the players of rows 0 and 2. Two on each side use
        // their own controllers for picks 0..3; 2 and 1 give 0, 1, 2, 2; 1 and 2 give 0, 0, 1, 2;
        // 1 and 1 give 0, 0, 1, 1.
        if (category == 0x20) {
            if (p0 == 2 && p2 == 2) return i;
            if (p0 == 2 && p2 == 1) return std::min(i, 2);
            if (p0 == 2) return i == 1 ? 1 : 0;
            if (p0 == 1 && p2 == 2) return i < 2 ? 0 : i - 1;
            if (p0 == 1 && p2 == 1) return i / 2;
            if (p2 == 2) return i == 3 ? 1 : 0;
            return 0;
        }
        if (category == 0x40) {
            if (p0 == 2 && p2 == 1) return i;
            if (p0 == 2) return i == 1 ? 1 : 0;
            if (p0 == 1 && p2 == 1) return i / 2;
            return 0;
        }
        return 0;
    // Picks from 5 on belong to the side of row 5, whose player uses the second controller.
    case 2: return p5 != 0 && i > 4 ? 1 : 0;
    // The first p0 picks go to one controller each, and the later ones fall back to controller 0.
    case 3: return i < p0 ? i : 0;
    case 4:
    case 5: return (mode & 0x10) ? 4 : 5;
    default: return 0;
    }
}

void music(uint8_t* rdram, RegisterContext* ctx) {
    int32_t track = 13, ramp = 8;
    if (rdram_read_s32(rdram, data::request_code) != 0) {
        track = int32_t(call(rdram, ctx, request_music_track, {}));
        if (track < 0) {
            // A negative track is recorded but not passed on to music_request, and the same goes
            // for screens 25 and 34 below.
            rdram_write_u32(rdram, data::menu_music_track, uint32_t(track));
            return;
        }
    } else {
        const uint32_t id = uint32_t(int32_t(rdram_read_s16(rdram, game::data::menu_screen_id)));
        const uint32_t kind = mode_word(rdram) & kModeKind;
        switch (id) {
        case 0: track = 0; break;
        case 2:
        case 20: track = 16; break;
        // The track depends on where the player came from: with screen 18 on top of the history,
        // its track 11 carries on.
        case 17: track = int32_t(call(rdram, ctx, menu_history_top, {})) == 18 ? 11 : 13; break;
        case 18:
        case 19:
        case 21:
        case 29:
        case 30:
        case 31:
        case 32: track = 11; break;
        case 22:
            // This one cursor position changes the ramp along with the track; the other cases keep
            // the ramp of 8.
            if (cursor_of(rdram, 22) == 2) track = 12, ramp = 1;
            break;
        case 23:
        case 24: track = kind == 8 ? 11 : 13; break;
        case 25:
        case 34: rdram_write_u32(rdram, data::menu_music_track, uint32_t(-1)); return;
        case 26:
        case 27:
        case 28: track = kind == 1 || kind == 3 || kind == 7 ? 11 : 0; break;
        case 35: track = 12; break;
        default: break; // 1, 3..16, 33 and ids past the screens
        }
    }
    rdram_write_u32(rdram, data::menu_music_track, uint32_t(track));
    call(rdram, ctx, game::music_request, {uint32_t(track), uint32_t(ramp), kMusicVolume});
}

} // namespace

// The current screen's controller indicators (a0 the screen record)
void screen_indicators::body(uint8_t* rdram, RegisterContext* ctx) { indicators(rdram, ctx); }

// -> 0..5, kept in fe_input_pad
void menu_pick_input_pad::body(uint8_t* rdram, RegisterContext* ctx) {
    int32_t pad = pick_pad(rdram);
    // pick_pad hands some pick indices through unchanged, so the range is checked here before the
    // number is stored.
    if (pad < 0 || pad > 5) {
        // A pick index past the entrants names no controller: controller 1 drives. Told once
        // (host-side only), as the input merge asks every frame.
        static bool told = false;
        told_once(told, "[krv] menu_pick_input_pad: pad %d (pick %d) refused; controller 1 drives\n", pad,
                  rdram_read_s32(rdram, game::data::comp_pick_index));
        pad = 0;
    }
    // Writes only on a change, but returns the number either way.
    if (rdram_read_s32(rdram, data::fe_input_pad) != pad) rdram_write_u32(rdram, data::fe_input_pad, uint32_t(pad));
    set_result_u32(ctx, uint32_t(pad));
}

void menu_screen_music::body(uint8_t* rdram, RegisterContext* ctx) { music(rdram, ctx); }

} // namespace frontend
