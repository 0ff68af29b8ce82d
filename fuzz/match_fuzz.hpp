// What the match overlay's fuzz targets share: the routines they run, and the synthetic data
// they start from.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "game_fuzz.hpp"
#include "match/match.hpp"
#include "section_funcs.hpp"
#include "translated/sections.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace match_fuzz {

// Every routine of the main segment (those of known size) and of the match overlay, at its address.
inline void register_main_and_match() {
    for (const FuncEntry& e : translated::main_section_funcs())
        if (e.size != 0) zarn::register_function_at(translated::kMainVram + e.offset, e.func);
    for (const FuncEntry& e : translated::match_section_funcs())
        zarn::register_function_at(translated::kOverlayVram + e.offset, e.func);
}

using Words = std::vector<std::pair<uint32_t, uint32_t>>;

// The words of the images, in order.
template <class... Images>
Words words_of(const Images&... images) {
    Words out;
    (..., [&](const auto& image) {
        for (const auto& w : image.words()) out.push_back(w);
    }(images));
    return out;
}

// The set-up of a target that runs the action states: every routine, the target's own motion
// start, and no motion update, sound or paint (those are fuzzed on their own); the rest of RDRAM
// past the console's memory fenced off.
inline void set_up_action_states(uint8_t* rdram, TranslatedFunc motion_start, TranslatedFunc nothing) {
    register_main_and_match();
    zarn::register_function_at(game::motion_start, motion_start);
    zarn::register_function_at(game::motion_update, nothing);
    // The sounds the moves and the HUD's captions ask for are the audio thread's (the sound player
    // and its command queue, which no thread serves here).
    zarn::register_function_at(game::sfx_play_for_wrestler, nothing);
    zarn::register_function_at(game::sfx_play, nothing);
    zarn::register_function_at(game::wrestler_apply_colour_tables, nothing);
    game_fuzz::fence(rdram, game_fuzz::kConsoleEnd, 0x80000000u + zarn::kRdramAccessibleSize);
}

// The synthetic data of a match of two wrestlers: the overlay's data, its move tables, the set-up.
inline const Words& two_wrestler_words() {
    static const Words words = words_of(zarn_test::match_data::overlay_data(), zarn_test::match_data::move_tables(),
                                        zarn_test::match_setup_two(0));
    return words;
}

// One wrestler's turn in a frame: its pad from the input (A, B, Z and the target's third button
// pressed, the held buttons, the stick deflected or not), then the action dispatch until the
// action stops changing; a chain past `max_dispatches` is a fault.
inline void run_turn(uint8_t* rdram, RegisterContext* ctx, uint32_t slot, game_fuzz::InputReader& in, uint16_t third,
                     uint32_t max_dispatches) {
    const uint32_t w = match::wrestler(slot);
    rdram_write_u8(rdram, match::data::act_input_current, uint8_t(slot));
    rdram_write_u8(rdram, match::data::act_input_opponent, uint8_t(slot ^ 1));
    const uint8_t pad = in.u8();
    rdram_write_u16(rdram, match::data::act_input_held, uint16_t(in.u8() << 8 | in.u8()));
    rdram_write_u16(rdram, match::data::act_input_pressed,
                    uint16_t((pad & 0x80 ? 0x8000 : 0) | (pad & 0x40 ? 0x4000 : 0) | (pad & third ? third : 0) |
                             (pad & 0x10 ? 0x0010 : 0)));
    rdram_write_u8(rdram, match::data::act_input_stick_deflected, pad & 1);
    uint32_t dispatches = 0;
    do {
        if (++dispatches > max_dispatches) std::abort();
        game_fuzz::run(rdram, ctx, match::wrestler_action_dispatch);
    } while (rdram_read_u32(rdram, w + match::wrestler_rec::flags_low) & match::kLowActionChanged);
}

} // namespace match_fuzz
