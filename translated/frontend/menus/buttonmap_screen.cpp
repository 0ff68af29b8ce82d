// The button configuration screen (21): up to four players at once, each with his own controller,
// give the controller's buttons to seven actions, load one of eight stored presets or overwrite
// one; the screen is left once every player is on the exit line (or has no controller) and one
// of them confirms there, and the four maps are then kept in the save.
#include <cstdio>

#include "../../shared.hpp"
#include "../menu_screens.hpp"
#include "../save.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

constexpr uint32_t kScreen = 21;
constexpr uint32_t kLastLine = 0x0A; // screen record +0x0A: s16 the last cursor line
// Stored maps 0 to 7 are the presets; the players' own maps follow as 8 to 11.
constexpr uint32_t kPlayers = 4, kActions = 7, kRows = 8, kPresets = 8, kOwnMaps = 8;
constexpr int32_t kFullLast = 10, kExitLine = 3;
constexpr int32_t kBrowse = 0, kLoadView = 1, kSaveView = 2;
constexpr uint32_t kArrowUp = 0x400, kArrowDown = 0x800;
constexpr int32_t kSoundStep = 0x40F, kSoundExit = 0x410, kSoundChange = 0x407, kSoundReset = 0x40D, kSoundDone = 0x402;
constexpr uint16_t kUpDown = kButtonUp | kButtonDown, kLeftRight = kButtonLeft | kButtonRight;

// Maps are 8 bytes apart, and the first seven bytes hold the button index of each action.
uint32_t map_of(uint32_t p) { return game::data::slot_option_rec + 8 * p; }
// Three such arrays hold a player's state: the scratch words the cursor, menu_side_choice the
// first visible line and menu_side_confirm the view. In a preset view the scratch word holds the
// preset number instead of a cursor, so every change of view has to set it anew.
int32_t word(const uint8_t* rdram, uint32_t base, uint32_t p) { return rdram_read_s32(rdram, base + 4 * p); }
void set_word(uint8_t* rdram, uint32_t base, uint32_t p, int32_t v) {
    rdram_write_u32(rdram, base + 4 * p, uint32_t(v));
}
int32_t last_line(const uint8_t* rdram) { return rdram_read_s16(rdram, screen_at(kScreen) + kLastLine); }
void set_panel(uint8_t* rdram, uint32_t i, uint32_t v) {
    if (const uint32_t el = screen_element(rdram, kScreen, int32_t(i)))
        rdram_write_u16(rdram, el + element_rec::param2, uint16_t(v));
}

// The table order settles several buttons pressed in one frame: A together with B gives 1.
int32_t button_index(uint32_t pressed) {
    static constexpr struct {
        uint16_t bit;
        int8_t index;
    } order[] = {{kButtonA, 1},   {kButtonB, 2},     {kButtonL, 3},       {kButtonR, 4},    {kButtonZ, 5},
                 {kButtonCUp, 7}, {kButtonCLeft, 9}, {kButtonCRight, 10}, {kButtonCDown, 8}};
    for (const auto& o : order)
        if (pressed & o.bit) return o.index;
    return -1;
}

// Keeps the map free of duplicates by handing the replaced button to the action that had the new
// one. If slot 0 has 1 and slot 3 has 5, giving 5 to slot 0 leaves 1 in slot 3. One match is
// enough, because a map without duplicates has no second.
void assign(uint8_t* rdram, uint32_t p, uint32_t slot, int32_t b) {
    const uint32_t map = map_of(p);
    const uint8_t old = rdram_read_u8(rdram, map + slot);
    rdram_write_u8(rdram, map + slot, uint8_t(b));
    for (uint32_t i = 0; i < kActions; ++i)
        if (i != slot && rdram_read_u8(rdram, map + i) == uint8_t(b)) {
            rdram_write_u8(rdram, map + i, old);
            break;
        }
}

void fill_lines(uint8_t* rdram, RegisterContext* ctx, int32_t state, int32_t top, uint32_t p) {
    const uint32_t lines = data::stats_share + 32 * p, map = map_of(p);
    if (state == kBrowse) {
        for (int32_t i = 0; i < int32_t(kRows); ++i) {
            const int32_t line = top + i;
            uint32_t w = uint32_t(line) << 4;
            if (line >= 4 && line - 4 < int32_t(kActions)) w |= rdram_read_u8(rdram, map + uint32_t(line - 4));
            rdram_write_u32(rdram, lines + 4 * uint32_t(i), w);
        }
        return;
    }
    const int32_t preset = word(rdram, scratch_word(0), p);
    StackFrame frame = StackFrame::with_records(ctx, 8);
    const uint32_t loaded = frame.at();
    // The buffer is cleared so that bytes the load does not fill read as 0.
    for (uint32_t i = 0; i < 8; ++i) rdram_write_u8(rdram, loaded + i, 0);
    call(rdram, ctx, save_load_buttonmap, {loaded, uint32_t(preset)});
    rdram_write_u32(rdram, lines, uint32_t(preset) | (state == kLoadView ? 0xB0u : 0xC0u));
    // The load view lists what the preset holds; the save view lists the player's own map, which
    // is what would be written.
    const uint32_t from = state == kLoadView ? loaded : map;
    for (int32_t i = 1; i < int32_t(kRows); ++i) {
        const int32_t line = top + i;
        uint32_t w = uint32_t(line + 3) << 4;
        if (line >= 1 && line - 1 < int32_t(kActions)) w |= rdram_read_u8(rdram, from + uint32_t(line - 1));
        rdram_write_u32(rdram, lines + 4 * uint32_t(i), w);
    }
}

void init(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u16(rdram, screen_at(kScreen) + kLastLine, uint16_t(kFullLast));
    for (uint32_t p = 0; p < kPlayers; ++p) {
        set_word(rdram, scratch_word(0), p, kExitLine);
        set_word(rdram, data::menu_side_choice, p, kExitLine);
        set_word(rdram, data::menu_side_confirm, p, kBrowse);
        set_panel(rdram, 2 * p, 0);
        set_panel(rdram, 2 * p + 1, kArrowUp);
        call(rdram, ctx, buttonmap_fill_lines, {0, uint32_t(kExitLine), p});
    }
}

// What one frame did for one player: the sound to play, with -1 for silence, and whether his lines
// must be filled again.
struct Player {
    int32_t sound = -1;
    bool changed = false;
};

// The scroll of 3 is the furthest the full list goes, since 3 + 8 - 1 = 10.
void to_exit(uint8_t* rdram, uint32_t p, Player& pl) {
    set_word(rdram, scratch_word(0), p, kExitLine);
    set_word(rdram, data::menu_side_choice, p, kExitLine);
    pl.changed = true;
    pl.sound = kSoundExit;
}

void open_view(uint8_t* rdram, uint32_t p, Player& pl, int32_t state) {
    set_word(rdram, data::menu_side_confirm, p, state);
    set_word(rdram, scratch_word(0), p, 0);
    set_word(rdram, data::menu_side_choice, p, 0);
    pl.changed = true;
    pl.sound = kSoundChange;
}

void reset_map(uint8_t* rdram, RegisterContext* ctx, uint32_t p, Player& pl) {
    call(rdram, ctx, menu_reset_option_slot, {p});
    pl.changed = true;
    pl.sound = kSoundReset;
}

// One player's browse state; the done-counter's share.
int32_t browse(uint8_t* rdram, RegisterContext* ctx, uint32_t p, Player& pl) {
    const uint16_t rep = rdram_read_u16(rdram, data::fe_repeat_mask + 2 * p);
    const uint16_t pressed = rdram_read_u16(rdram, game::pad_at(p) + pad_rec::pressed);
    const int32_t last = last_line(rdram), cursor = word(rdram, scratch_word(0), p);
    int32_t done = 0;
    // Movement is tested first, so a button pressed in the same frame as a step is not acted on.
    // Up wins if both directions are set.
    if (rep & kUpDown) {
        int32_t c = cursor + ((rep & kButtonUp) ? -1 : 1);
        if (c > last) c = last;
        if (c < 0) c = 0;
        if (c != cursor) {
            set_word(rdram, scratch_word(0), p, c);
            const int32_t scroll = word(rdram, data::menu_side_choice, p);
            // The scroll moves just far enough to keep the cursor within the eight rows: with
            // scroll 0, cursor 8 gives scroll 1.
            if (c < scroll)
                set_word(rdram, data::menu_side_choice, p, c);
            else if (c > scroll + int32_t(kRows) - 1)
                set_word(rdram, data::menu_side_choice, p, c - int32_t(kRows) + 1);
            pl.changed = true;
            pl.sound = kSoundStep;
        }
    } else if (pressed & kButtonStart) {
        if (cursor == kExitLine)
            done = 2;
        else
            to_exit(rdram, p, pl);
    } else if (cursor >= 0 && cursor <= 2 && (pressed & kButtonB)) {
        to_exit(rdram, p, pl);
    } else if (cursor == 0) {
        if (pressed & kButtonA) {
            if (last == kFullLast)
                open_view(rdram, p, pl, kLoadView);
            else
                reset_map(rdram, ctx, p, pl);
        }
    } else if (cursor == 1 && last == kFullLast) {
        if (pressed & kButtonA) open_view(rdram, p, pl, kSaveView);
    } else if (cursor == 2 && last == kFullLast) {
        if (pressed & kButtonA) reset_map(rdram, ctx, p, pl);
    } else if (cursor == kExitLine || (cursor == 1 && last != kFullLast)) {
        // The answer is 1 for waiting on the exit line and 2 for confirming there; the lines
        // elsewhere leave it at 0. The caller's count depends on these weights.
        done = (pressed & (kButtonA | kButtonB)) ? 2 : 1;
    } else if (cursor >= 4 && cursor <= kFullLast && last == kFullLast) {
        // The D-pad and Start have no index: they cannot be given to an action.
        const int32_t b = int32_t(call(rdram, ctx, pad_button_index, {pressed}));
        if (b >= 0) {
            call(rdram, ctx, buttonmap_assign, {p, uint32_t(cursor - 4), uint32_t(b)});
            pl.changed = true;
            pl.sound = kSoundChange;
        }
    }
    // Both words are read again because the branches above may have changed them. The first panel
    // gets the row within the window, the second the arrows for lines beyond it.
    const int32_t c = word(rdram, scratch_word(0), p), scroll = word(rdram, data::menu_side_choice, p);
    set_panel(rdram, 2 * p, uint32_t(c - scroll));
    set_panel(rdram, 2 * p + 1, (scroll > 0 ? kArrowUp : 0) | (scroll < last - int32_t(kRows) + 1 ? kArrowDown : 0));
    return done;
}

// One player's preset view; true when a preset was written.
bool preset_view(uint8_t* rdram, RegisterContext* ctx, uint32_t p, int32_t state, Player& pl) {
    const uint16_t rep = rdram_read_u16(rdram, data::fe_repeat_mask + 2 * p);
    const uint16_t pressed = rdram_read_u16(rdram, game::pad_at(p) + pad_rec::pressed);
    int32_t preset = word(rdram, scratch_word(0), p);
    bool written = false;
    if (rep & kUpDown) {
        // Up and down do not change the preset; they put the scroll back to 0 and have the lines
        // filled again.
        set_word(rdram, data::menu_side_choice, p, 0);
        pl.changed = true;
        pl.sound = kSoundChange;
    } else if (rep & kLeftRight) {
        preset += (rep & kButtonLeft) ? -1 : 1;
        if (preset < 0) preset = 0;
        if (preset > int32_t(kPresets) - 1) preset = int32_t(kPresets) - 1;
        set_word(rdram, scratch_word(0), p, preset);
        pl.changed = true;
        pl.sound = kSoundChange;
    } else if (pressed & (kButtonA | kButtonB | kButtonStart)) {
        pl.sound = kSoundReset;
        // A and Start carry the choice out while B gives it up; both ways end in browsing.
        if (pressed & (kButtonA | kButtonStart)) {
            if (preset < 0 || preset >= int32_t(kPresets)) {
                std::fprintf(stderr, "[krv] buttonmap: preset %d (0..7) refused\n", preset);
            } else if (state == kLoadView) {
                call(rdram, ctx, save_load_buttonmap, {map_of(p), uint32_t(preset)});
            } else {
                call(rdram, ctx, save_store_buttonmap, {map_of(p), uint32_t(preset)});
                written = true;
            }
            pl.sound = kSoundDone;
        }
        set_word(rdram, data::menu_side_confirm, p, kBrowse);
        // The cursor returns to the line that opened the view: 0 for load, 1 for save.
        set_word(rdram, scratch_word(0), p, state == kLoadView ? 0 : 1);
        set_word(rdram, data::menu_side_choice, p, 0);
        pl.changed = true;
    }
    // Drawn just while the view is still open. The arrows tell whether a lower or higher preset
    // exists: preset 0 has the down arrow alone and preset 7 the up arrow alone.
    if (word(rdram, data::menu_side_confirm, p) != kBrowse) {
        preset = word(rdram, scratch_word(0), p);
        set_panel(rdram, 2 * p, (preset > 0 ? kArrowUp : 0) | (preset <= int32_t(kPresets) - 2 ? kArrowDown : 0));
        set_panel(rdram, 2 * p + 1, uint32_t(state));
    }
    return written;
}

int32_t process(uint8_t* rdram, RegisterContext* ctx) {
    int32_t result = rdram_read_s16(rdram, game::data::menu_screen_id);
    // The count starts at 4 and falls below 0 only if all four players contribute and at least one
    // confirms. Two players on the exit line, one confirming, with two controllers absent: 4 - 1 -
    // 2 - 1 - 1 = -1. If the other player is still on an action line the sum is 0 and the screen
    // stays.
    int32_t done = int32_t(kPlayers);
    bool written = false;
    Player players[kPlayers];
    const int32_t connected = rdram_read_s32(rdram, data::fe_pad_count);
    for (uint32_t p = 0; p < kPlayers; ++p) {
        Player& pl = players[p];
        // A player without a controller is put on the exit line in every frame, so a controller
        // that drops out cannot hold up the others.
        if (int32_t(p) >= connected) {
            set_word(rdram, data::menu_side_confirm, p, kBrowse);
            set_word(rdram, scratch_word(0), p, kExitLine);
            set_word(rdram, data::menu_side_choice, p, kExitLine);
            pl.changed = true;
            done -= 1;
        } else {
            const int32_t state = word(rdram, data::menu_side_confirm, p);
            if (state == kBrowse)
                done -= browse(rdram, ctx, p, pl);
            else if (state == kLoadView || state == kSaveView)
                written |= preset_view(rdram, ctx, p, state, pl);
            else {
                std::fprintf(stderr, "[krv] buttonmap: player %u in state %d (0..2); back to browsing\n", p, state);
                set_word(rdram, data::menu_side_confirm, p, kBrowse);
                pl.changed = true;
            }
        }
        if (pl.sound >= 0) call(rdram, ctx, game::sfx_play, {uint32_t(pl.sound)});
    }
    // The lines are filled after all players have been handled, because a preset written by a
    // later player can also change what an earlier one has open in his view.
    for (uint32_t p = 0; p < kPlayers; ++p) {
        const int32_t state = word(rdram, data::menu_side_confirm, p);
        if (players[p].changed || (state != kBrowse && written))
            call(rdram, ctx, buttonmap_fill_lines,
                 {uint32_t(state), uint32_t(word(rdram, data::menu_side_choice, p)), p});
    }
    if (done < 0) {
        call(rdram, ctx, game::sfx_play, {uint32_t(kSoundDone)});
        // The four maps are stored before the options call, which comes last.
        for (uint32_t p = 0; p < kPlayers; ++p) call(rdram, ctx, save_store_buttonmap, {map_of(p), kOwnMaps + p});
        call(rdram, ctx, save_store_options, {1});
        result = sl::kBack;
    }
    return result;
}

} // namespace

void buttonmap_screen_init::body(uint8_t* rdram, RegisterContext* ctx) { init(rdram, ctx); }
// -> the screen (stay) or 0x200 (back, the maps stored)
void buttonmap_screen_process::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(process(rdram, ctx)));
}
// (a0 pressed buttons) -> the button's index, -1 for none that can be mapped
void pad_button_index::body(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(button_index(gpr_u32(ctx, reg::a0))));
}
// (a0 player, a1 action slot, a2 button index): a button another action has is swapped
void buttonmap_assign::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t p = gpr_s32(ctx, reg::a0), slot = gpr_s32(ctx, reg::a1);
    // Player and slot become parts of an address in the map, so a value out of range ends here
    // without a write.
    if (!index_ok("buttonmap_assign", "player", p, kPlayers) || !index_ok("buttonmap_assign", "action", slot, kActions))
        return;
    assign(rdram, uint32_t(p), uint32_t(slot), gpr_s32(ctx, reg::a2));
}
// (a0 state, a1 first line, a2 player)
void buttonmap_fill_lines::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t p = gpr_s32(ctx, reg::a2);
    if (!index_ok("buttonmap_fill_lines", "player", p, kPlayers)) return;
    fill_lines(rdram, ctx, gpr_s32(ctx, reg::a0), gpr_s32(ctx, reg::a1), uint32_t(p));
}

} // namespace frontend
