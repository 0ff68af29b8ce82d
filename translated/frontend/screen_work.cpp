// The state machine's per-screen switches. Only the entry work that takes the menus from the
// title into a series and out to the match is here so far (screens 1, 6 and 35); the other cases
// of the pre-work, input work, B table, entry work and after-work come with the per-screen work
// ("Front end, screen logic and saves, part four": its screens do nothing until then).
#include "../shared.hpp"
#include "screen_logic.hpp"

namespace frontend {

void screen_pre_work(uint8_t*, RegisterContext*, uint32_t) {}

int32_t screen_input_work(uint8_t*, RegisterContext*, uint32_t, bool& ended) {
    ended = false;
    return -1;
}

// Every screen of 12..34 goes back until its own B case is in.
int32_t screen_b_table(uint8_t*, RegisterContext*, uint32_t) { return 1; }

void screen_entry_work(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    switch (id) {
    case 1:
        call(rdram, ctx, at::menu_reset_mode, {});
        rdram_write_u16(rdram, sl::history_depth, 0);
        break;
    case 6: rdram_write_u16(rdram, ms::mode, 0); break;
    case sl::kMatchScreen:
        if (rdram_read_s32(rdram, kExitWord) == 0) rdram_write_u32(rdram, kExitWord, 1);
        rdram_write_u32(rdram, sl::overlay_alpha_a, 255);
        call(rdram, ctx, at::series_caption_update, {});
        break;
    default: break;
    }
}

void screen_after_work(uint8_t*, RegisterContext*, uint32_t) {}

} // namespace frontend
