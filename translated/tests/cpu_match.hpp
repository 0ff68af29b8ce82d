#pragma once
// A whole match on the synthetic cartridge (with its motions), watched from the game's controller
// reads: the set-up (one-on-one and decision rules, a one-minute limit, both slots on the CPU or
// slot 0 on the player), the opening and entrances cut short, a trace of the phases, the fight and
// the end, and the checks on that trace. Shared by the in-process boot test and the program's
// tests under the renderer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../main/game/core.hpp"
#include "../match/data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace cpu_match {

// The retrace clock of a whole-match run (the game counts retraces, not time): real time until a
// speed is set, then that many times as fast, each change anchored where the clock stands so it
// never runs back.
struct ClockState {
    std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
    std::mutex lock;
    int64_t real_anchor = 0, game_anchor = 0;
    int speed = 1;
    int64_t real_ns() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - base).count();
    }
};
inline ClockState g_clock;
inline int64_t clock_now() {
    std::lock_guard hold(g_clock.lock);
    return g_clock.game_anchor + (g_clock.real_ns() - g_clock.real_anchor) * g_clock.speed;
}
inline void clock_sleep_until(int64_t ns) {
    int64_t real = 0;
    {
        std::lock_guard hold(g_clock.lock);
        real = g_clock.real_anchor + (ns - g_clock.game_anchor) / g_clock.speed;
    }
    std::this_thread::sleep_until(g_clock.base + std::chrono::nanoseconds(real));
}
inline void set_clock_speed(int speed) {
    std::lock_guard hold(g_clock.lock);
    const int64_t now = g_clock.real_ns();
    g_clock.game_anchor += (now - g_clock.real_anchor) * g_clock.speed;
    g_clock.real_anchor = now;
    g_clock.speed = speed;
}

inline constexpr uint32_t kRecords = match::data::wrestler_recs, kRecordBytes = 936, kPhase = match::data::match_phase,
                          kEndFlags = match::data::match_state_flags;
inline constexpr uint32_t kAi = match::data::ai_recs, kAiBytes = 88;
inline constexpr uint32_t kResults = game::data::match_record, kResultBytes = 12,
                          kResultIndex = game::data::match_record_index, kRatings = game::data::result_ratings;
inline constexpr uint16_t kRuleSingles = 0x0100, kRuleDecision = 0x0800, kCpuSlot0 = 0x0001, kCpuSlot1 = 0x0002;

inline uint32_t rec(uint32_t s) { return kRecords + kRecordBytes * s; }
inline bool in_match(const uint8_t* rdram) {
    return rdram_read_u32(rdram, game::kOverlayVram) == zarn_test::SyntheticCart::kMatchMark;
}

// Written on the game's thread, printed by the child at the end.
inline std::string g_trace;
inline std::atomic<bool> g_done{false};
inline int g_phase = -1, g_fight_frames = 0, g_match_frames = 0;
inline bool g_was_in_match = false, g_told_end = false;
// Per slot: the AI states other than 0 and the actions other than the standing ones (1, 41)
// seen in the fight, and the frames the virtual pad held or pressed a button.
inline std::string g_states[2], g_actions[2];
inline int g_pad_frames[2] = {0, 0};
// When not 0, the fight's clock starts at this second of its first minute (the limit's last
// seconds only, for a run that draws every frame).
inline int g_clock_start_seconds = 0;

inline void note(std::string& seen, int v) {
    const std::string item = " " + std::to_string(v);
    if ((seen + " ").find(item + " ") == std::string::npos) seen += item;
}

// Who fights: the two wrestlers' selections, whether slot 0 is the player on controller 1 (else
// both are on the CPU), the arena (-1: the one the front end chose) and the match options the
// menus would have switched on (0x20: the held wrestler struggles, so a pin can be counted out),
// and the time-limit rule (1: one minute, 2: three).
struct Setup {
    int32_t selections[2] = {1, 1};
    bool player = false;
    int arena = -1;
    uint16_t options = 0;
    uint8_t time_limit = 1;
};
inline Setup g_setup;

// The match's set-up (its first call of rumble_reset_all): the two wrestlers of g_setup in their
// first costumes, the one-on-one and decision rules, its time-limit rule and options.
inline void rumble_reset_with_cpu_setup(uint8_t* rdram, RegisterContext* ctx) {
    if (gpr_u32(ctx, reg::a0) == 0 && in_match(rdram)) {
        for (uint32_t s = 0; s < 4; ++s) {
            rdram_write_u32(rdram, game::data::slot_character + 4 * s, uint32_t(s < 2 ? g_setup.selections[s] : -1));
            rdram_write_u32(rdram, game::data::slot_variant + 4 * s, s < 2 ? 0 : uint32_t(-1)); // the first costume
            rdram_write_u32(rdram, game::data::slot_pad + 4 * s, s == 0 && g_setup.player ? 1 : 0);
            for (uint32_t b = 0; b < 8; ++b)
                rdram_write_u8(rdram, game::data::slot_attr + 8 * s + b, b == 0 ? 200 : b < 6 ? 100 : 0);
        }
        if (g_setup.arena >= 0) rdram_write_u8(rdram, game::data::arena, uint8_t(g_setup.arena));
        rdram_write_u16(rdram, game::data::rule_flags,
                        kRuleSingles | kRuleDecision | (g_setup.player ? kCpuSlot1 : kCpuSlot0 | kCpuSlot1));
        rdram_write_u8(rdram, game::data::time_limit_code, g_setup.time_limit);
        rdram_write_u16(rdram, game::data::option_flags, g_setup.options);
    }
    game::rumble_reset_all.func(rdram, ctx);
}

// One line every second of the fight: each wrestler's action/step, health, AI state and facing,
// and the distance between their body centres.
inline void trace_wrestlers(const uint8_t* rdram) {
    g_trace += "f" + std::to_string(g_fight_frames);
    for (uint32_t s = 0; s < 2; ++s) {
        const uint32_t w = rec(s);
        g_trace += " | " + std::to_string(rdram_read_s16(rdram, w + 0x0A)) + "/" +
                   std::to_string(rdram_read_s16(rdram, w + 0x12)) + " h" +
                   std::to_string(rdram_read_s16(rdram, w + 0x0C)) + " ai" +
                   std::to_string(rdram_read_s16(rdram, kAi + kAiBytes * s + 0x02)) + " @" +
                   std::to_string(rdram_read_s32(rdram, w + 0x4C));
    }
    const float dx = rdram_read_f32(rdram, rec(0) + 0x60) - rdram_read_f32(rdram, rec(1) + 0x60),
                dz = rdram_read_f32(rdram, rec(0) + 0x68) - rdram_read_f32(rdram, rec(1) + 0x68);
    char d[32];
    std::snprintf(d, sizeof d, " | d%.1f\n", double(std::sqrt(dx * dx + dz * dz)));
    g_trace += d;
}

// The latest result record and the ratings, once the match has finished.
inline void tell_the_end(const uint8_t* rdram) {
    const int16_t n = rdram_read_s16(rdram, kResultIndex);
    const uint32_t r = kResults + kResultBytes * uint32_t(n < 1 ? 0 : n - 1);
    char line[160];
    std::snprintf(line, sizeof line, "records %d flags %08X winners %08X %08X\nratings", n,
                  rdram_read_u32(rdram, r + 8), rdram_read_u32(rdram, rec(0) + 0x1C) & 0x80,
                  rdram_read_u32(rdram, rec(1) + 0x1C) & 0x80);
    g_trace += line;
    for (uint32_t k = 0; k < 10; ++k) g_trace += " " + std::to_string(rdram_read_u8(rdram, kRatings + k));
    g_trace += "\n";
}

// At each controller read (before its frame's phase update).
inline void controller_read_watching_the_match(uint8_t* rdram, RegisterContext* ctx) {
    game::controller_read.func(rdram, ctx);
    if (g_done) return;
    if (!in_match(rdram)) {
        if (g_was_in_match) {
            g_trace += "front end after " + std::to_string(g_match_frames) + "\n";
            g_done = true;
        }
        return;
    }
    g_was_in_match = true;
    ++g_match_frames;
    const int phase = rdram_read_u8(rdram, kPhase);
    // The opening's pause and the entrances are not this scene's: they are cut short.
    if (phase == 1) rdram_write_u16(rdram, match::data::phase_counter, 30);
    if (phase == 2)
        rdram_write_u16(rdram, match::data::intro_flags,
                        uint16_t(rdram_read_u16(rdram, match::data::intro_flags) | 0x3C));
    if (phase != g_phase) {
        g_phase = phase;
        g_trace += "phase " + std::to_string(phase) + " at " + std::to_string(g_match_frames) + "\n";
    }
    if (phase == 5 && g_fight_frames == 0 && g_clock_start_seconds > 0) {
        // The match's clock and the one shown.
        for (const uint32_t clock : {match::data::match_clock.vram, match::data::display_clock.vram})
            rdram_write_u16(rdram, clock + 2, uint16_t(g_clock_start_seconds));
    }
    if (phase == 5) {
        if (g_fight_frames % 30 == 0) trace_wrestlers(rdram);
        for (uint32_t s = 0; s < 2; ++s) {
            const uint32_t ai = kAi + kAiBytes * s;
            if (const int16_t state = rdram_read_s16(rdram, ai + 0x02); state != 0) note(g_states[s], state);
            if (const int16_t a = rdram_read_s16(rdram, rec(s) + 0x0A); a != 1 && a != 41) note(g_actions[s], a);
            if (rdram_read_u16(rdram, ai + 0x06) != 0 || rdram_read_u16(rdram, ai + 0x08) != 0) ++g_pad_frames[s];
        }
        ++g_fight_frames;
    }
    if ((rdram_read_u8(rdram, kEndFlags) & 0x80) && !g_told_end) {
        g_told_end = true;
        tell_the_end(rdram);
    }
}

inline int number_after(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + key.size()));
}

// The trace and each CPU's summary line, as the checks read them.
inline std::string summary() {
    std::string out = g_trace;
    for (uint32_t s = 0; s < 2; ++s)
        out += "cpu " + std::to_string(s) + ": states" + g_states[s] + "; actions" + g_actions[s] + "; pad frames " +
               std::to_string(g_pad_frames[s]) + "\n";
    return out;
}

inline void expect_whole_match(const std::string& out) {
    SCOPED_TRACE(out);

    // The phases in order (phase 3, the partners', is the team rule's), and after the results
    // the overlay cycle back in the front end.
    std::vector<std::string> phases;
    for (size_t at = out.find("phase "); at != std::string::npos; at = out.find("phase ", at + 1))
        phases.push_back(out.substr(at, out.find(" at", at) - at));
    EXPECT_EQ(phases,
              (std::vector<std::string>{"phase 0", "phase 1", "phase 2", "phase 4", "phase 5", "phase 6", "phase 7"}));
    const int fight = number_after(out, "phase 5 at "), results = number_after(out, "phase 6 at "),
              back = number_after(out, "front end after ");
    ASSERT_GT(fight, 0);
    ASSERT_GT(results, fight);
    ASSERT_GT(back, results);
    // Within the bound: the lead-in, at most the limit (one minute of the clock's 30 frames a
    // second), at most 900 frames of results.
    EXPECT_LE(results - fight, 60 * 30 + 1);
    EXPECT_LE(back - results, 900);

    // The CPUs drove the wrestlers: each left the choosing state (walking, running, closing in),
    // and between them they pressed their virtual pads and took actions other than standing.
    // Which of them attacks varies from run to run with the game's random draws.
    int pad_frames = 0;
    bool acted = false;
    for (const char* cpu : {"cpu 0: ", "cpu 1: "}) {
        const size_t at = out.find(cpu);
        ASSERT_NE(at, std::string::npos);
        const std::string line = out.substr(at, out.find('\n', at) - at);
        EXPECT_EQ(line.find("states;"), std::string::npos) << line;
        acted = acted || line.find("actions;") == std::string::npos;
        pad_frames += number_after(line, "pad frames ");
    }
    EXPECT_TRUE(acted);
    EXPECT_GT(pad_frames, 0);

    // The end: the match is over, by a fall or by the time limit's decision, with one winner
    // and one loser (win bits 1 << slot, lose bits 0x10 << slot) and the winner mark on exactly
    // that wrestler; every rating byte within its cap.
    const size_t end = out.find("records ");
    ASSERT_NE(end, std::string::npos);
    unsigned records = 0, flags = 0, winner0 = 0, winner1 = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + end, "records %u flags %x winners %x %x", &records, &flags, &winner0, &winner1),
              4);
    EXPECT_GE(records, 1u);
    EXPECT_NE(flags & 0x100000u, 0u) << std::hex << flags;
    const bool by_time = (flags & 0x4000u) != 0;
    if (by_time) {
        EXPECT_NE(flags & 0x400u, 0u) << "the decision rule decides by score";
    }
    const unsigned win = flags & 0x0Fu, lose = flags & 0xF0u;
    EXPECT_TRUE((win == 0x1 && lose == 0x20) || (win == 0x2 && lose == 0x10)) << std::hex << flags;
    EXPECT_EQ(winner0 != 0, win == 0x1);
    EXPECT_EQ(winner1 != 0, win == 0x2);
    const unsigned caps[10] = {30, 30, 40, 40, 20, 40, 20, 30, 30, 40};
    std::istringstream ratings(out.substr(out.find("ratings", end) + 7));
    for (unsigned k = 0; k < 10; ++k) {
        unsigned b = 1000;
        ratings >> b;
        EXPECT_LE(b, caps[k]) << "rating " << k;
    }
}

} // namespace cpu_match
