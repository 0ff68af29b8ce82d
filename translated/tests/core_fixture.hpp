// Recording fakes for the runtime's OS entries and for routines of modules not translated here,
// registered at their game addresses, so the game core's routines run in the RDRAM harness and
// their calls can be read back in order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../main/game/core.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace core_test {

// Thrown by a fake to leave a routine that never returns.
struct Stop {};

class Fakes {
public:
    using Action = std::function<void(uint8_t* rdram, RegisterContext* ctx)>;

    Fakes();
    ~Fakes();
    Fakes(const Fakes&) = delete;
    Fakes& operator=(const Fakes&) = delete;

    // Records "name(a0,...)" with nargs arguments in hex (stack words beyond a3) and then runs
    // the action, if any (an empty name records nothing). Replaces an earlier fake at the address.
    void at(uint32_t vram, std::string name, unsigned nargs, Action action = {});
    // Messages osRecvMesg hands out for a queue, in order; an empty queue answers -1 without
    // blocking and throws Stop when the receive blocks.
    void script(uint32_t queue, std::vector<uint32_t> messages);
    // Answers of osViGetCurrentFramebuffer / osViGetNextFramebuffer.
    uint32_t current_fb = 0x80100000, next_fb = 0x80100000;

    std::vector<std::string>& calls() { return calls_; }
    // The calls whose text starts with prefix.
    std::vector<std::string> calls_of(const std::string& prefix) const;
    void clear() { calls_.clear(); }

    static Fakes* current;
    void dispatch(uint32_t vram, uint8_t* rdram, RegisterContext* ctx);

private:
    struct Entry {
        std::string name;
        unsigned nargs;
        Action action;
    };
    std::map<uint32_t, Entry> entries_;
    std::map<uint32_t, std::deque<uint32_t>> scripts_;
    std::vector<std::string> calls_;
};

std::string hex(uint32_t v);

// The game's "[krv]" lines of captured standard error.
std::string game_lines(const std::string& log);
// The game's lines that f writes to standard error.
template <class F>
std::string game_lines_of(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return game_lines(testing::internal::GetCapturedStderr());
}

// An empty render-record pool at `pool` and an empty render list.
void reset_render_pool(zarn_test::RdramHarness& h, uint32_t pool);

// Our trigonometry constants (sdk_test::plant_trig_rodata) and the floor shadows' (atan2 bounds,
// the square's half-size 200, radians to degrees) where the game image keeps them.
void plant_shadow_rodata(zarn_test::RdramHarness& h);

// The OS calls of sched_create for the scheduler record at game::data::sched_rec with a video mode index.
std::vector<std::string> sched_create_calls(uint32_t mode);

} // namespace core_test
