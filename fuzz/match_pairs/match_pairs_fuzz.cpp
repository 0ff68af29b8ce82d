// The action system's states running a match's frames: two wrestlers for 600 frames, then four
// for 600 more, every one dispatched once a frame (again while its action changed, leaders
// first) and every motion ticked. The records start from the input (actions among the neutral,
// running, own-move, paired, situation, placed, turning and grapple states and the get-ups, charges,
// strike combinations and flank attacks they lead to, their phases, link, follower,
// target and watched bytes, state words, situation codes, sides, flags and places), the pads and
// sticks follow a script from the input, and the match may end on the way. Every access must stay
// inside the console's memory and every frame must end: more dispatches in a frame than the
// chain caps allow is a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../game_fuzz.hpp"
#include "../match_fuzz.hpp"
#include "match/match.hpp"
#include "section_funcs.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
namespace wr = match::wrestler_rec;

constexpr uint32_t kFrames = 600;
constexpr uint32_t kMaxDispatches = 4 * (kActionChainCap + 2);
constexpr uint32_t kScriptBytes = 96;
constexpr uint32_t kMatchPhaseFlags = 0x800F3C22, kParams = 0x80300100;

// The handlers of action ids 0..31: the states of the action system; the pairs also at the ids
// their follow-ups and reversals use.
constexpr uint32_t kHandlers[] = {
    act_state_neutral,
    act_state_run,
    act_state_rope_run,
    act_state_side_turn,
    act_state_flinch,
    act_state_solo_move,
    act_state_motion_then_idle,
    act_state_reversible_strike,
    act_state_short_pose,
    act_state_catch_runner,
    act_state_run_edge_stop,
    act_state_pair_attack,
    act_state_pair_defend,
    act_state_pair_attack_prev,
    act_state_pair_defend_glide,
    act_state_pair_attack_rev,
    act_state_pair_defend_rev,
    act_state_pair_attack_plain,
    act_state_pair_defend_plain,
    act_state_situation_attack,
    act_state_situation_defend,
    act_state_prop_take,
    act_state_prop_lose,
    act_state_edge_attack,
    act_state_edge_victim,
    act_state_placed_attack,
    act_state_placed_partner,
    act_state_placed_victim,
    act_state_side_attack,
    act_state_side_victim,
    act_state_turn_other,
    act_state_being_turned,
};
constexpr uint32_t kHandlerCount = sizeof kHandlers / sizeof kHandlers[0];
struct Fixed {
    int16_t action;
    uint32_t handler;
};
constexpr Fixed kFixed[] = {
    {3, act_state_run},
    {4, act_state_rope_run},
    {22, act_state_reversible_strike},
    {41, act_state_neutral},
    {49, act_state_pair_attack_prev},
    {50, act_state_pair_defend_glide},
    {68, act_state_pair_attack},
    {69, act_state_pair_defend},
    {76, act_state_pair_attack_plain},
    {77, act_state_pair_defend_plain},
    {78, act_state_pair_attack_rev},
    {79, act_state_pair_defend_rev},
    {83, act_state_situation_attack},
    {84, act_state_situation_defend},
    {85, act_state_prop_lose},
    // The grapple: the attempt, the grappler and the grappled wrestler.
    {63, act_forward_800A72C8},
    {64, act_forward_800A72F0},
    {65, act_forward_800A7318},
    // The forwarders of the get-ups, the charge, the side approach, the strike combination and
    // the flank, surround and common strike pairs.
    {70, act_forward_800A7850},
    {71, act_forward_800A7878},
    {86, act_forward_800A72A0},
    {87, act_forward_800A7278},
    {88, act_forward_800A78A0},
    {89, act_forward_800A78C8},
    {91, act_forward_800A696C},
    {92, act_forward_800A6994},
    {93, act_forward_800A691C},
    {94, act_forward_800A6944},
    {95, act_forward_800A68CC},
    {96, act_forward_800A68F4},
    {97, act_forward_800A32AC},
};
// The neutral state's other ways out lead to a short state that stands again, so that a wrestler
// does not bounce between the neutral state and a state its record cannot play.
constexpr int16_t kNeutralExits[] = {23, 29, 35, 36, 80, 90, 103, 117, 122, 123};
// Starting actions past the first 32 ids: the pairs, the grapple and the pairs the get-ups,
// charges, strike combinations and flank attacks lead to.
constexpr int16_t kPairActions[] = {49, 50, 68, 69, 76, 77, 78, 79, 83, 84, 85, 63, 64, 65,
                                    70, 71, 86, 87, 88, 89, 91, 92, 93, 94, 95, 96, 97};
constexpr uint32_t kPairActionCount = sizeof kPairActions / sizeof kPairActions[0];

// A motion's frames and marks, from its id (the core's playback is not part of this target).
void motion_start(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t state = gpr_u32(ctx, reg::a0);
    const uint32_t id = gpr_u32(ctx, reg::a1) & 0xFFFFu;
    rdram_write_u8(rdram, state + (wr::frame_count - wr::motion_state), uint8_t(1 + id % 23));
    rdram_write_u8(rdram, state + (wr::loop - wr::motion_state), uint8_t(id % 7 == 0));
    rdram_write_u8(rdram, state + (wr::end_posture - wr::motion_state), uint8_t(id % 6));
    rdram_write_u8(rdram, state + (wr::end_pose - wr::motion_state), uint8_t(id % 31));
    rdram_write_u8(rdram, state + (wr::mark_a - wr::motion_state), uint8_t(id % 5));
    rdram_write_u8(rdram, state + (wr::mark_b - wr::motion_state), uint8_t(id % 5 + 4));
    rdram_write_u8(rdram, state + (wr::mark_c - wr::motion_state), uint8_t(id % 9));
}
void nothing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

void set_up_once(uint8_t* rdram) {
    match_fuzz::register_main_and_match();
    zarn::register_function_at(game::motion_start, motion_start);
    zarn::register_function_at(game::motion_update, nothing);
    game_fuzz::fence(rdram, game_fuzz::kConsoleEnd, 0x80000000u + zarn::kRdramAccessibleSize);
}

const match_fuzz::Words& data_words() {
    static const match_fuzz::Words words = match_fuzz::words_of(
        zarn_test::match_data::overlay_data(), zarn_test::match_data::move_tables(), zarn_test::match_setup_four(0));
    return words;
}

struct Script {
    const uint8_t* p;
    size_t n;
    uint8_t at(uint32_t i) const { return n ? p[i % n] : 0; }
};

// The records of `count` wrestlers from the input; the others absent.
void plant_records(uint8_t* rdram, game_fuzz::InputReader& in, uint32_t count) {
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint32_t w = wrestler(slot);
        game_fuzz::clear(rdram, w, w + kWrestlerBytes);
        rdram_write_u8(rdram, w + wr::slot, uint8_t(slot));
        if (slot >= count) {
            rdram_write_u16(rdram, w + wr::character, 0xFFFF);
            continue;
        }
        rdram_write_u16(rdram, w + wr::character, uint16_t(slot));
        rdram_write_u32(rdram, w + wr::params, kParams);
        const uint8_t a = in.u8();
        rdram_write_u16(rdram, w + wr::action,
                        uint16_t(a < 224 ? a % kHandlerCount : kPairActions[a % kPairActionCount]));
        rdram_write_u16(rdram, w + wr::phase, uint16_t(in.u8() % 8));
        for (const uint32_t at : {wr::link1, wr::link2, wr::target, wr::watched, wr::follower, uint32_t(0x35B)}) {
            const uint8_t v = in.u8();
            // Mostly a slot of the match or none, sometimes any byte.
            rdram_write_u8(rdram, at + w, v < 200 ? uint8_t(v % (count + 1) == count ? 0xFF : v % (count + 1)) : v);
        }
        if (rdram_read_u8(rdram, w + wr::target) >= count)
            rdram_write_u8(rdram, w + wr::target, uint8_t((slot + 1) % count));
        rdram_write_u32(rdram, w + 0x24, in.u32());
        rdram_write_u16(rdram, w + 0x30, in.u16());
        rdram_write_u16(rdram, w + wr::side_index, uint16_t(in.u8() % 6));
        rdram_write_u32(rdram, w + wr::flags_low, (in.u32() & ~kLowActionChanged) | 0x4u);
        rdram_write_u32(rdram, w + wr::flags_high, in.u32() & 0x0FFFFFFFu);
        rdram_write_u16(rdram, w + wr::move_number, uint16_t(in.u8()));
        rdram_write_u32(rdram, w + wr::facing, uint32_t(int32_t(int16_t(in.u16())) % 2048));
        const float x = float(int8_t(in.u8())) * 1.5f, z = float(int8_t(in.u8())) * 1.5f;
        for (const uint32_t at : {wr::position, wr::centre}) {
            rdram_write_f32(rdram, w + at, x);
            rdram_write_f32(rdram, w + at + 8, z);
        }
        for (uint32_t p = 0; p < 5; ++p) rdram_write_u8(rdram, w + wr::body_parts + p, 100);
    }
}

void run_frames(uint8_t* rdram, RegisterContext* ctx, const Script& script, uint32_t count, uint8_t end_frame) {
    for (uint32_t f = 0; f < kFrames; ++f) {
        if (f == 4u * end_frame) rdram_write_u8(rdram, match::data::match_state_flags, kEndStarted);
        std::vector<uint32_t> order;
        for (uint32_t s = 0; s < count; ++s)
            if (rdram_read_u32(rdram, wrestler(s) + wr::flags_low) & kLowLeader) order.push_back(s);
        for (uint32_t s = 0; s < count; ++s)
            if (!(rdram_read_u32(rdram, wrestler(s) + wr::flags_low) & kLowLeader)) order.push_back(s);
        uint32_t dispatches = 0;
        for (const uint32_t s : order) {
            const uint32_t w = wrestler(s), k = 5 * (f * 4 + s);
            rdram_write_u16(rdram, match::data::act_input_held, uint16_t(script.at(k) << 8 | script.at(k + 1)));
            rdram_write_u16(rdram, match::data::act_input_pressed, uint16_t(script.at(k + 1) << 8 | script.at(k)));
            rdram_write_u16(rdram, match::data::act_input_stick_x, uint16_t(int16_t(int8_t(script.at(k + 2)))));
            rdram_write_u16(rdram, match::data::act_input_stick_y, uint16_t(int16_t(int8_t(script.at(k + 3)))));
            rdram_write_u8(rdram, match::data::act_input_stick_deflected, script.at(k + 4) & 1);
            rdram_write_u8(rdram, match::data::act_input_current, uint8_t(s));
            const uint8_t target = rdram_read_u8(rdram, w + wr::target);
            rdram_write_u8(rdram, match::data::act_input_opponent, uint8_t(target < count ? target : (s + 1) % count));
            do {
                if (++dispatches > kMaxDispatches) std::abort();
                game_fuzz::run(rdram, ctx, wrestler_action_dispatch);
            } while (rdram_read_u32(rdram, w + wr::flags_low) & kLowActionChanged);
            rdram_write_u32(rdram, w + wr::flags_low, rdram_read_u32(rdram, w + wr::flags_low) | kLowUpdated);
        }
        // Those whose action another changed after their update run once more.
        for (const uint32_t s : order) {
            const uint32_t w = wrestler(s);
            while (rdram_read_u32(rdram, w + wr::flags_low) & kLowActionChanged) {
                if (++dispatches > kMaxDispatches) std::abort();
                rdram_write_u8(rdram, match::data::act_input_current, uint8_t(s));
                game_fuzz::run(rdram, ctx, wrestler_action_dispatch);
            }
        }
        for (uint32_t s = 0; s < 4; ++s)
            rdram_write_u32(rdram, wrestler(s) + wr::flags_low,
                            rdram_read_u32(rdram, wrestler(s) + wr::flags_low) & ~kLowUpdated);
        game_fuzz::run(rdram, ctx, wrestler_motion_tick_all);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t* const rdram = game_fuzz::run_rdram();
    static const bool ready = rdram != nullptr && (set_up_once(rdram), true);
    if (!ready) return 0;
    game_fuzz::fresh_rdram();
    RegisterContext ctx = game_fuzz::fresh_context();
    for (const auto& [at, word] : data_words()) rdram_write_u32(rdram, at, word);
    for (uint32_t id = 0; id < kActionCount; ++id)
        rdram_write_u32(rdram, match::data::action_handler_table + 4 * id,
                        id < kHandlerCount ? kHandlers[id] : act_state_neutral);
    for (const Fixed& f : kFixed)
        rdram_write_u32(rdram, match::data::action_handler_table + 4 * uint32_t(f.action), f.handler);
    for (const int16_t id : kNeutralExits)
        rdram_write_u32(rdram, match::data::action_handler_table + 4 * uint32_t(id), act_state_flinch);
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t i = 0; i < match::anim_map_rec::kEntries; ++i)
            rdram_write_u16(
                rdram, match::data::anim_map + match::anim_map_rec::entries + match::anim_map_rec::kBytes * s + 2 * i,
                uint16_t(i));
    rdram_write_u16(rdram, kMatchPhaseFlags, 0x0002);
    rdram_write_u8(rdram, kParams + 4, 3); // every wrestler's style level

    game_fuzz::InputReader in{data, size};
    const uint8_t end_frame = in.u8();
    const Script script{in.p, in.n < kScriptBytes ? in.n : kScriptBytes};
    for (uint32_t i = 0; i < kScriptBytes; ++i) in.u8();
    plant_records(rdram, in, 2);
    run_frames(rdram, &ctx, script, 2, end_frame);
    rdram_write_u8(rdram, match::data::match_state_flags, 0);
    plant_records(rdram, in, 4);
    run_frames(rdram, &ctx, script, 4, end_frame);
    return 0;
}
