// The options screen (18) and the match settings screen (17): which rows apply in the mode, the
// save row's help by the kind of series and whether one is stored, the depth levels of the screens
// around them, the element values from the option and settings bytes and back, the arena drawn
// when it is left to chance, and the check of a rule combination before a series starts.
#include <cstdio>

#include "../../shared.hpp"
#include "../db_series.hpp"
#include "../menu_screens.hpp"
#include "../save.hpp"
#include "../slots.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

// Screen numbers, used to index the screen records through screen_at and screen_element.
constexpr uint32_t kOptions = 18, kSound = 19, kSavePanel = 20, kButtons = 21, kRanking = 29, kShare = 30,
                   kNameEntry = 31, kSettingsScreen = 17;
// Element indices of the rows that hold a value. The place in the list is the place in the option
// bytes: options element 4 is byte 2, and sound element 2 is byte 5, since the sound rows start at
// byte 4.
constexpr uint32_t kOptionRows[] = {0, 2, 4, 6}, kSoundRows[] = {0, 2, 4};
// Taken off the y of elements 2 to 15 when the first two rows are hidden.
constexpr float kRowsCloser = 14.0f;
constexpr int32_t kExtraArena = 0x60D;
// A flag in the mode word: while it is set the save row is hidden and no settings preset is
// loaded.
constexpr uint16_t kSeriesFollows = 0x1000;
// The number of arenas a random draw can give, numbered from 1; 0 in the settings means left to
// chance.
constexpr int32_t kArenas = 7;

uint16_t mode_word(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
uint32_t kind_of(const uint8_t* rdram) { return mode_word(rdram) & kModeKind; }
// A result of 0 means no such element; the helpers below ignore it, and direct writes must test
// for it.
uint32_t el_of(const uint8_t* rdram, uint32_t s, uint32_t i) { return screen_element(rdram, s, int32_t(i)); }
// Changes only the hidden bit and keeps the other flags.
void show(uint8_t* rdram, uint32_t el, bool on) {
    if (el == 0) return;
    const uint16_t f = rdram_read_u16(rdram, el + element_rec::flags);
    rdram_write_u16(rdram, el + element_rec::flags, uint16_t(on ? f & ~kElHidden : f | kElHidden));
}
void set_help(uint8_t* rdram, uint32_t el, uint32_t layer) {
    if (el != 0) rdram_write_u16(rdram, el + element_rec::layer, uint16_t(layer));
}
// The depth level is kept in the screen record's scroll field, a signed halfword.
int32_t level_of(const uint8_t* rdram, uint32_t s) { return rdram_read_s16(rdram, screen_at(s) + screen_rec::scroll); }
void set_level(uint8_t* rdram, uint32_t s, int32_t v) {
    rdram_write_u16(rdram, screen_at(s) + screen_rec::scroll, uint16_t(v));
}
// The depth level of the screen being left (the id still names it during the entry work).
bool current_level(const uint8_t* rdram, const char* routine, int32_t& level) {
    const int32_t id = rdram_read_s16(rdram, game::data::menu_screen_id);
    // On false, level is untouched and the caller must supply its own.
    if (!index_ok(routine, "screen", id, kScreenCount)) return false;
    level = level_of(rdram, uint32_t(id));
    return true;
}
void set_cursor(uint8_t* rdram, uint32_t s, int32_t i) {
    rdram_write_u16(rdram, screen_at(s) + screen_rec::current, uint16_t(i));
}
// Raw and previous value := the committed one, the counter the value x 64.
void settle_value(uint8_t* rdram, uint32_t el, uint32_t from) {
    if (el == 0) return;
    // The caller names the byte that was just loaded: options_load fills target, settings_load
    // fills requested. The value is signed, so 3 gives a counter of 192 and -1 gives -64.
    const int8_t v = rdram_read_s8(rdram, el + from);
    rdram_write_u8(rdram, el + element_rec::requested, uint8_t(v));
    rdram_write_u8(rdram, el + element_rec::shown, uint8_t(v));
    rdram_write_u8(rdram, el + element_rec::target, uint8_t(v));
    rdram_write_u16(rdram, el + element_rec::value, uint16_t(v * 64));
}
// Element i's y: its definition's, less the offset.
void place_row(uint8_t* rdram, uint32_t el, float less) {
    if (el == 0) return;
    const uint32_t def = rdram_read_u32(rdram, el + element_rec::def);
    if (!zarn::rdram_range_valid(def, element_def::kBytes)) return;
    // Worked out from the definition each time, not from the present y, so entering the screen
    // again never adds up the offset.
    rdram_write_u32(rdram, el + element_rec::y, f32_bits(float(rdram_read_s16(rdram, def + element_def::y)) - less));
}
// The save tests return 0 when the data is present.
bool stored(uint8_t* rdram, RegisterContext* ctx, uint32_t test) { return int32_t(call(rdram, ctx, test, {})) == 0; }

// ---- options ----

void options_load(uint8_t* rdram) {
    for (uint32_t k = 0; k < 4; ++k)
        if (const uint32_t e = el_of(rdram, kOptions, kOptionRows[k]))
            rdram_write_u8(rdram, e + element_rec::target, rdram_read_u8(rdram, game::data::game_options + k));
    for (uint32_t k = 0; k < 3; ++k)
        if (const uint32_t e = el_of(rdram, kSound, kSoundRows[k]))
            rdram_write_u8(rdram, e + element_rec::target, rdram_read_u8(rdram, game::data::game_options + 4 + k));
}

void options_setup(uint8_t* rdram, RegisterContext* ctx) {
    const auto e = [&](uint32_t i) { return el_of(rdram, kOptions, i); };
    int32_t current = 0;
    // With no valid screen to start from, this makes the branch for modes other than 7 leave the
    // level of the options screen as it was.
    if (!current_level(rdram, "options_screen_setup", current)) current = level_of(rdram, kOptions) + 1;
    const uint16_t mode = mode_word(rdram);
    // Compares the whole word, so a 7 with any flag set takes the other branch.
    if (mode == 7) {
        for (uint32_t i : {15u, 10u, 11u}) show(rdram, e(i), false);
        for (uint32_t i : {12u, 13u, 0u, 1u}) show(rdram, e(i), true);
        set_help(rdram, e(14), 0x12D);
        set_level(rdram, kOptions, current + 1);
        if (const uint32_t s30 = el_of(rdram, kShare, 18)) rdram_write_u16(rdram, s30 + element_rec::param2, 0);
        // These screens lie one level beyond the options. Leaving a screen at level 3 puts the
        // options at 4 and these at 5; in the other branch the options go to 2 and their
        // neighbours to 1.
        for (uint32_t s : {kShare, kNameEntry, kRanking, kButtons, kSound})
            set_level(rdram, s, level_of(rdram, kOptions) + 1);
        // Puts the rows back where the definitions have them, since a visit in another mode may
        // have moved them.
        for (uint32_t i = 2; i <= 15; ++i) place_row(rdram, e(i), 0.0f);
    } else {
        set_level(rdram, kOptions, current - 1);
        for (uint32_t i : {12u, 13u, 0u, 1u}) show(rdram, e(i), false);
        for (uint32_t i : {15u, 10u}) show(rdram, e(i), true);
        set_help(rdram, e(14), 300);
        for (uint32_t s : {kButtons, kSound}) set_level(rdram, s, level_of(rdram, kOptions) - 1);
        for (uint32_t i = 2; i <= 15; ++i) place_row(rdram, e(i), kRowsCloser);
        // The save row and its panel are set up only for a mode that is not a team match and does
        // not have the series flag set.
        if ((mode & kSeriesFollows) == 0 && (mode & kModeKind) != kKindTeam) {
            show(rdram, e(11), true);
            set_level(rdram, kSavePanel, level_of(rdram, kOptions) - 1);
            const uint32_t panel = el_of(rdram, kSavePanel, 0);
            // Tested before the kind, so a database series gets its own help whatever kind bits it
            // carries.
            if (mode & kModeDbSeries) {
                set_help(rdram, e(11), 0x126);
                set_help(rdram, panel, stored(rdram, ctx, save_db_series_present) ? 0xED : 0xE9);
            } else if ((mode & kModeKind) == kKindLeague) {
                set_help(rdram, e(11), 0x127);
                set_help(rdram, panel, stored(rdram, ctx, save_league_present) ? 0xEE : 0xEA);
            } else if ((mode & kModeKind) == kKindTournament) {
                set_help(rdram, e(11), 0x128);
                set_help(rdram, panel, stored(rdram, ctx, save_tournament_present) ? 0xEF : 0xEB);
            } else {
                // The remaining kinds have one fixed panel text, with no test for stored data.
                set_help(rdram, e(11), 0x129);
                set_help(rdram, panel, 0xEC);
            }
        } else {
            show(rdram, e(11), false);
        }
    }
    if (const uint32_t e10 = e(10)) {
        rdram_write_u16(rdram, e10 + element_rec::code, 0x6345);
        set_help(rdram, e10, 0x123);
    }
    if (mode & kModeDbSeries) set_help(rdram, e(11), 0x126);
    // Must come before the values are settled: it fills target, which settle_value then copies to
    // the other bytes and the counter.
    call(rdram, ctx, options_load_elements, {});
    for (uint32_t i : kOptionRows) settle_value(rdram, e(i), element_rec::target);
    for (uint32_t i : kSoundRows) settle_value(rdram, el_of(rdram, kSound, i), element_rec::target);
    set_cursor(rdram, kOptions, 14);
}

// ---- match settings ----

void settings_load(uint8_t* rdram, RegisterContext* ctx, bool preset) {
    // A database series never loads a preset here, even when the caller asks for one.
    if (preset && (mode_word(rdram) & kModeDbSeries) == 0) {
        const uint32_t k = kind_of(rdram);
        call(rdram, ctx, menu_load_settings_preset, {k == kKindLeague ? 9u : k == kKindTournament ? 10u : 11u});
    }
    // Setting k belongs to element 2 * k, so byte 3 goes to element 6. Only requested is written;
    // settings_setup spreads it to the other bytes afterwards.
    for (uint32_t k = 0; k < kSettingsCount; ++k)
        if (const uint32_t e = el_of(rdram, kSettingsScreen, 2 * k))
            rdram_write_u8(rdram, e + element_rec::requested, rdram_read_u8(rdram, game::data::match_settings + k));
}

void settings_setup(uint8_t* rdram, RegisterContext* ctx) {
    const auto e = [&](uint32_t i) { return el_of(rdram, kSettingsScreen, i); };
    const bool extra = int32_t(call(rdram, ctx, roster_is_unlocked, {uint32_t(kExtraArena)})) != 0;
    if (const uint32_t arena = e(2)) {
        const uint16_t f = rdram_read_u16(rdram, arena + element_rec::flags);
        // Only the high byte changes, to 8 when the extra arena is unlocked and 7 when not: 0x0735
        // becomes 0x0835.
        rdram_write_u16(rdram, arena + element_rec::flags, uint16_t((f & 0xFF) | (extra ? 0x800 : 0x700)));
    }
    const uint16_t mode = mode_word(rdram);
    const bool teams = (mode & (kCatPairs | kCatThird)) != 0;
    // These four elements matter only to the pair and third layouts.
    for (uint32_t i = 16; i <= 19; ++i) show(rdram, e(i), teams);
    const int32_t from = rdram_read_s16(rdram, game::data::menu_screen_id);
    int32_t current = 0;
    // One less than the present level, so the + 1 below leaves it unchanged when the screen id is
    // invalid.
    if (!current_level(rdram, "match_settings_screen_setup", current)) current = level_of(rdram, kSettingsScreen) - 1;
    bool preset = false;
    // Coming back from the options, the settings already chosen must survive, so preset stays
    // false.
    if (from == int32_t(kOptions)) {
        set_level(rdram, kSettingsScreen, level_of(rdram, kOptions) - 1);
    } else {
        set_level(rdram, kSettingsScreen, current + 1);
        preset = (mode & (kModeDbSeries | kSeriesFollows)) == 0;
    }
    show(rdram, e(20), preset);
    // Element 20 is hidden without a preset, so the cursor then starts on 21 and never on a hidden
    // element.
    set_cursor(rdram, kSettingsScreen, preset ? 20 : 21);
    call(rdram, ctx, match_settings_load_elements, {preset ? 1u : 0u});
    // Copies requested to target as well, which is the byte settings_commit reads.
    for (uint32_t k = 0; k < kSettingsCount; ++k) settle_value(rdram, e(2 * k), element_rec::requested);
}

void draw_arena(uint8_t* rdram, RegisterContext* ctx) {
    // An arena already chosen is kept, so a second call does not draw again.
    if (rdram_read_u8(rdram, game::data::match_settings + 1) != 0) return;
    const uint32_t r = call(rdram, ctx, sdk::gu_random, {});
    // Gives 1 to 7 and never 0: a random 13 gives 7 and 14 gives 1. The extra arena's place, 8, is
    // never drawn.
    rdram_write_u8(rdram, game::data::match_settings + 1, uint8_t(r % kArenas + 1));
}

// Writes the committed values to the match settings, then stores the set and draws the arena in an
// order that depends on the kind. On both paths the arena byte is no longer 0 at the end.
void settings_commit(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t k = 0; k < kSettingsCount; ++k)
        if (const uint32_t e = el_of(rdram, kSettingsScreen, 2 * k))
            rdram_write_u8(rdram, game::data::match_settings + k, rdram_read_u8(rdram, e + element_rec::target));
    const uint32_t k = kind_of(rdram);
    if (k == kKindTournament || k == kKindLeague) {
        // The series keeps the arena it was given.
        draw_arena(rdram, ctx);
        call(rdram, ctx, save_store_settings_set, {});
    } else {
        // The last-used set keeps "at random"; only this match gets the drawn arena.
        call(rdram, ctx, save_store_settings_set, {});
        draw_arena(rdram, ctx);
    }
}

int32_t settings_check(const uint8_t* rdram) {
    const auto b = [&](uint32_t k) { return rdram_read_u8(rdram, game::data::match_settings + k); };
    // Refused only when bytes 2, 3 and 4 are all 0 and byte 6 is 2 or 3; a single non-zero byte
    // among the three gives 0. It reads the match settings, not the elements, so changes on screen
    // count only after a commit.
    return b(2) == 0 && b(3) == 0 && b(4) == 0 && (b(6) == 2 || b(6) == 3) ? -1 : 0;
}

} // namespace

void options_screen_setup::body(uint8_t* rdram, RegisterContext* ctx) { options_setup(rdram, ctx); }
void options_load_elements::body(uint8_t* rdram, RegisterContext*) { options_load(rdram); }
void match_settings_screen_setup::body(uint8_t* rdram, RegisterContext* ctx) { settings_setup(rdram, ctx); }
// (a0 non-zero: the mode's preset first)
void match_settings_load_elements::body(uint8_t* rdram, RegisterContext* ctx) {
    settings_load(rdram, ctx, gpr_u32(ctx, reg::a0) != 0);
}
void menu_commit_match_settings::body(uint8_t* rdram, RegisterContext* ctx) { settings_commit(rdram, ctx); }
// -> -1 for a combination a series cannot be played with, else 0
void menu_settings_check::body(uint8_t* rdram, RegisterContext* ctx) {
    // The -1 is returned as 0xFFFFFFFF, so callers must read the result as signed.
    set_result_u32(ctx, uint32_t(settings_check(rdram)));
}

} // namespace frontend
