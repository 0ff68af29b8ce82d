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
constexpr uint32_t choice = 0x800E61B0, pak_status = 0x800E61B4, status_origin = 0x800E61B8, sound = 0x800E61BC,
                   prompt = 0x800E61C0;                                     // s32
constexpr uint32_t screen_flash = 0x800DEF38, overlay_alpha_b = 0x800DEF3C; // s32
constexpr uint32_t return_screen = 0x80040BA8;                              // s16 fe_return_screen
constexpr uint32_t unlock_list = 0x800E2C70;                                // s32 x 6
constexpr uint32_t scene_word_variant = 0x800EF688, scene_word_motion = 0x800EF6A8;
constexpr uint32_t staff_roll_pages = 0x800D8060, staff_roll_lines = 0x800D7D78;
constexpr uint32_t unlock_all_mask = 0x03313701;
// Layout parameters of the request lines.
constexpr uint32_t P1 = 0x18008, P2 = 0x8008, P3 = 8, P4 = 0x88008, P5 = 0x18048;
} // namespace rq

// One frame of a request step, and the words every step reads and writes.
struct RequestFrame {
    uint8_t* rdram;
    RegisterContext* ctx;
    int32_t t; // the step's frame count

    int32_t fade() const { return rdram_read_s32(rdram, kMenuFade); }
    void fade(int32_t v) { rdram_write_u32(rdram, kMenuFade, uint32_t(v)); }
    void sound(int32_t id) { rdram_write_u32(rdram, rq::sound, uint32_t(id)); }
    // On to step `code` from its first frame, or keeping the frame count.
    void go(int32_t code) {
        rdram_write_u32(rdram, sl::request_code, uint32_t(code));
        rdram_write_u32(rdram, sl::request_counter, 0);
    }
    void go_kept(int32_t code) { rdram_write_u32(rdram, sl::request_code, uint32_t(code)); }
    uint16_t held() const { return rdram_read_u16(rdram, kInput + fe_input::held); }
    uint16_t pressed() const { return rdram_read_u16(rdram, kInput + fe_input::pressed); }
};

// The steps of saving a series, the save-medium status, the Controller Pak manager and the
// confirmations (codes 63..69, 73..87, 93..95, 99, 100, 106, 114..116, 121..123): one frame of
// step `code`. False when the code has no such step.
bool request_save_step(uint8_t* rdram, RegisterContext* ctx, int32_t code);

} // namespace frontend
