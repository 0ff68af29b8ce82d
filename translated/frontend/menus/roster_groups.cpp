// The roster screens (23 and 24): their header graphics placed in 3-D by a position matrix in
// each screen record, the header's slide between the two pages, and the step to the previous or
// next roster group, which skips the groups that the mode or the unlock masks do not allow.
#include <cstdio>

#include "../../shared.hpp"
#include "../menu_state.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

// Moves the two roster screens' header graphics and chooses the group to show next. A step
// prepares one screen's grid, picks an allowed group, sets the header offset to that screen's side
// and returns the id of the opposite screen. menu_scroll_header then advances the shared offset
// and speed once per call towards the side of the screen in menu_screen_id, and
// menu_place_header_graphics turns the offset into both matrices.
constexpr uint32_t kMatrix = 0x74; // screen record: the header graphic's 4 x 4 matrix
// The offset rests at -144 on screen A and at 144 on screen B, so a full slide covers 288 units.
// The acceleration is added to the speed on every frame of the slide.
constexpr int32_t kPageOffset = 144, kAcceleration = 6;
constexpr int32_t kLastGroup = 10;
constexpr uint16_t kEntryAllowsExtra = 0x2000; // database series entry flag: groups 9 and 10 allowed
constexpr uint32_t kEntryFlags = 4;
constexpr uint16_t kHeaderMoving = 5;

// Locked only while both masks lack their bits; one set bit in either is enough. The group step
// applies this test to group 10, not to 9.
bool extra_groups_locked(const uint8_t* rdram) {
    return (rdram_read_u16(rdram, game::data::unlock_mask_7) & 0x8F00) == 0 &&
           (rdram_read_u16(rdram, game::data::unlock_mask_8) & 0x10) == 0;
}
// The entry pointer is checked before the flags are read, and one outside RDRAM makes the step
// skip groups 9 and 10.
bool entry_lacks_extra(const uint8_t* rdram) {
    const uint32_t entry = rdram_read_u32(rdram, game::data::menu_db_entry);
    if (!zarn::rdram_range_valid(entry + kEntryFlags, 2)) {
        std::fprintf(stderr, "[krv][menu] series entry %08X lies outside RDRAM; its groups taken as not allowed\n",
                     entry);
        return true;
    }
    return (rdram_read_u16(rdram, entry + kEntryFlags) & kEntryAllowsExtra) == 0;
}

} // namespace

// (placement variant)
void menu_place_header_graphics::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t v = gpr_s32(ctx, reg::a0);
    StackFrame frame(ctx, 0x20);
    const int32_t scroll = rdram_read_s32(rdram, data::menu_header_offset);
    for (uint32_t s : {kScreenRosterA, kScreenRosterB}) {
        const uint32_t g = data::header_graphic_rec + header_graphic::kBytes * screen_header_number(rdram, int32_t(s));
        const auto f = [&](uint32_t off) { return f32_bits(float(rdram_read_s16(rdram, g + off))); };
        int32_t x = rdram_read_s16(rdram, g + header_graphic::x);
        // At offset -144 screen A's graphic sits at its own x and B's 288 to the right; at 144 B's
        // is at its own x and A's 288 to the left. With variant 0 both stay at their recorded x
        // whatever the offset.
        if (v != 0) x = s == kScreenRosterA ? x - scroll - kPageOffset : x - scroll + kPageOffset;
        call(rdram, ctx, sdk::gu_position_f,
             {screen_at(s) + kMatrix, f(header_graphic::roll), f(header_graphic::pitch), f(header_graphic::heading),
              f32_bits(1.0f), f32_bits(float(x)), f(header_graphic::y), f(header_graphic::z)});
    }
}

// One frame of the header's slide on screens 23 and 24
void menu_scroll_header::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t screen = rdram_read_s16(rdram, game::data::menu_screen_id);
    if (screen != int32_t(kScreenRosterA) && screen != int32_t(kScreenRosterB)) return;
    const int32_t target = screen == int32_t(kScreenRosterA) ? -kPageOffset : kPageOffset;
    int32_t pos = rdram_read_s32(rdram, data::menu_header_offset);
    if (pos != target) {
        const bool below = pos < target;
        // The speed grows by 6 a frame, so from -144 to 144 the steps are 6, 12, 18 and so on: 126
        // is reached after nine frames, and the tenth would pass the target.
        const int32_t speed = rdram_read_s32(rdram, data::menu_header_speed) + (below ? kAcceleration : -kAcceleration);
        pos += speed;
        // Reaching or passing the target stores the exact target and clears the speed, so the
        // header neither swings back nor starts the next slide with leftover speed.
        if (below ? pos >= target : pos <= target) {
            rdram_write_u32(rdram, data::menu_header_offset, uint32_t(target));
            rdram_write_u32(rdram, data::menu_header_speed, 0);
        } else {
            rdram_write_u32(rdram, data::menu_header_offset, uint32_t(pos));
            rdram_write_u32(rdram, data::menu_header_speed, uint32_t(speed));
        }
    }
    StackFrame frame(ctx, 0x20);
    // Runs at rest too, so the matrices are rebuilt on every frame of these screens.
    call(rdram, ctx, menu_place_header_graphics, {rdram_read_u32(rdram, data::menu_header_place)});
}

// (direction) -> the other roster screen's id
void menu_step_roster_group::body(uint8_t* rdram, RegisterContext* ctx) {
    const bool back = gpr_s32(ctx, reg::a0) < 0;
    StackFrame frame(ctx, 0x20);
    rdram_write_u32(rdram, data::menu_header_speed, 0);
    const uint32_t s = back ? kScreenRosterA : kScreenRosterB, other = back ? kScreenRosterB : kScreenRosterA;
    // If the opposite screen is current, its grid is cleared and the current id switched, so the
    // steps below work on the screen being prepared.
    if (rdram_read_s16(rdram, game::data::menu_screen_id) == int32_t(other)) {
        call(rdram, ctx, menu_setup_roster_grid, {other, uint32_t(-1)});
        rdram_write_u16(rdram, game::data::menu_screen_id, uint16_t(s));
    }
    // This runs before roster_group changes, so the grid is filled with the group being left.
    call(rdram, ctx, menu_setup_roster_grid, {s, 1});
    call(rdram, ctx, menu_set_mode_picture, {s, rdram_read_u32(rdram, game::data::comp_pick_index)});

    const uint16_t mode = rdram_read_u16(rdram, game::data::menu_mode_word);
    const bool db = (mode & kModeDbSeries) != 0;
    const uint32_t kind = mode & kModeKind;
    const bool skips_extra = kind == 8 || kind == 9;
    const bool mask_a_empty = rdram_read_u16(rdram, game::data::unlock_mask_7) == 0;
    int32_t g = rdram_read_s16(rdram, game::data::roster_group);
    const bool extra = g == 9 || g == 10;
    // In a database series groups 9 and 10 simply swap, 19 - 9 = 10 and 19 - 10 = 9, in either
    // direction and without the tests below.
    if (db && extra) {
        g = 19 - g;
    } else if (back) {
        // Refused groups fall back to 7, so the test for an empty mask must come last to turn that
        // 7 into 6. From group 0 the step gives 7, or 6 with the mask empty.
        g -= 1;
        if (g < 0) g = 7;
        if (g == 10 && extra_groups_locked(rdram)) g = 7;
        if ((g == 9 || g == 10) && db && entry_lacks_extra(rdram)) g = 7;
        if (g == 8) g = 7;
        if (skips_extra && (g == 9 || g == 10)) g = 7;
        if (g == 7 && mask_a_empty) g = 6;
    } else {
        // Going forward, refused groups wrap to 0. Group 7 leads to 0, not 8, so 9 is entered only
        // from 8, and 10 from 9.
        g += 1;
        if (g == 8) g = 0;
        if (g == 7 && mask_a_empty) g = 0;
        if (g == 10 && extra_groups_locked(rdram)) g = 0;
        if ((g == 9 || g == 10) && db && entry_lacks_extra(rdram)) g = 0;
        if (g == 11) g = 0;
        if (skips_extra && (g == 9 || g == 10)) g = 0;
    }
    // A group read back from a save may lie past the database's groups: the step starts over.
    if (g < 0 || g > kLastGroup) {
        std::fprintf(stderr, "[krv][menu] roster group %d is no database group (0..10); taken as %d\n", g,
                     back ? 7 : 0);
        g = back ? 7 : 0;
    }
    rdram_write_u16(rdram, game::data::roster_group, uint16_t(g));

    const int32_t current = rdram_read_s16(rdram, game::data::menu_screen_id);
    // The id indexes the screen records, so an invalid one skips this write.
    if (index_ok("menu_step_roster_group", "screen", current, kScreenCount))
        rdram_write_u16(rdram, screen_at(uint32_t(current)) + screen_rec::header, kHeaderMoving);
    // The offset starts at the current screen's resting side. The id returned below names the
    // opposite screen, so once that becomes current the slide has its full 288 units to cover.
    rdram_write_u32(rdram, data::menu_header_offset,
                    uint32_t(current == int32_t(kScreenRosterA) ? -kPageOffset : kPageOffset));
    call(rdram, ctx, menu_place_header_graphics, {rdram_read_u32(rdram, data::menu_header_place)});
    set_result_u32(ctx, back ? kScreenRosterB : kScreenRosterA);
}

} // namespace frontend
