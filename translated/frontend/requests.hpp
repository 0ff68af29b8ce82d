// The front end's requests: the scripted sequences played one step a frame over the menus
// (announcements, questions, fades into a match or back to the start, the unlock list and the
// staff roll), their music, and the small routines the steps share.
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"
#include "screen_logic.hpp"

namespace frontend {

namespace rq {
constexpr uint32_t unlock_all_mask = 0x03313701;
// Layout parameters of the request lines.
constexpr uint32_t P1 = 0x18008, P2 = 0x8008, P3 = 8, P4 = 0x88008, P5 = 0x18048;
} // namespace rq

// One frame of a request step, and the words every step reads and writes.
struct RequestFrame {
    uint8_t* rdram;
    RegisterContext* ctx;
    int32_t t; // the step's frame count

    int32_t fade() const { return rdram_read_s32(rdram, data::menu_fade); }
    void fade(int32_t v) { rdram_write_u32(rdram, data::menu_fade, uint32_t(v)); }
    void sound(int32_t id) { rdram_write_u32(rdram, data::request_sound, uint32_t(id)); }
    // On to step `code` from its first frame, or keeping the frame count.
    void go(int32_t code) {
        rdram_write_u32(rdram, data::request_code, uint32_t(code));
        rdram_write_u32(rdram, data::request_counter, 0);
    }
    void go_kept(int32_t code) { rdram_write_u32(rdram, data::request_code, uint32_t(code)); }
    uint16_t held() const { return rdram_read_u16(rdram, data::fe_input + fe_input::held); }
    uint16_t pressed() const { return rdram_read_u16(rdram, data::fe_input + fe_input::pressed); }
};

// The steps of saving a series, the save-medium status, the Controller Pak manager and the
// confirmations (codes 63..69, 73..87, 93..95, 99, 100, 106, 114..116, 121..123): one frame of
// step `code`. False when the code has no such step.
bool request_save_step(uint8_t* rdram, RegisterContext* ctx, int32_t code);

} // namespace frontend
