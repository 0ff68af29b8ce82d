// The front end in the RDRAM harness: every front-end routine
// registered at its address, recording fakes put over any address a test names, and the main
// segment's routines the menus build with (scene nodes, the render list, the SDK's matrices)
// registered for real. A bump heap answers heap_alloc.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../frontend/fe.hpp"
#include "zarn_test/dl_check.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace fe_test {

class Rig {
public:
    using Action = std::function<void(uint8_t* rdram, RegisterContext* ctx)>;

    Rig();
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Records "name(a0,...)" with nargs arguments in hex, then runs the action (an empty name
    // records nothing). Replaces whatever was registered there.
    void fake(uint32_t vram, std::string name, unsigned nargs = 0, Action action = {});
    // Records the call and answers v0.
    void answer(uint32_t vram, std::string name, unsigned nargs, uint32_t v0);
    // Recording fakes at every routine the init, the driver and the frame end call (the spine's
    // own routines excepted).
    void fake_spine_callees();

    std::vector<std::string>& calls() { return calls_; }
    std::vector<std::string> calls_of(const std::string& prefix) const;

    // The bump heap: blocks from 0x80300000 up; `fail_at` makes the n-th allocation (0-based) fail.
    int heap_fail_at = -1;
    uint32_t heap_next = 0x80300000;
    int heap_count = 0;

    // Overlay data of our own making: n screens of `per_screen` elements each (the rest empty),
    // element models with 4 vertices, the fix-up table ended at once. Element j of screen n has
    // definition x = 10 j, y = 20 n.
    void plant_menu_data(uint32_t screens, uint32_t per_screen);
    uint32_t element(uint32_t screen, uint32_t j) const {
        return h.read_u32(frontend::screen_at(screen) + frontend::screen_rec::elements) +
               frontend::element_rec::kBytes * j;
    }
    // menu_phase_init with the recording fakes of the menus' later routines in place.
    void menu_setup();
    // One menu frame; its result.
    int32_t menu_frame();
    // Every element node's list of this frame, checked; the faults found.
    std::vector<std::string> check_element_lists();

    zarn_test::RdramHarness h;
    static Rig* current;
    void dispatch(size_t slot, uint8_t* rdram, RegisterContext* ctx);

private:
    struct Entry {
        uint32_t vram;
        std::string name;
        unsigned nargs;
        Action action;
    };
    std::vector<Entry> slots_;
    std::map<uint32_t, size_t> by_vram_;
    std::vector<std::string> calls_;
    bool checks_were_;
};

std::string hex(uint32_t v);

} // namespace fe_test
