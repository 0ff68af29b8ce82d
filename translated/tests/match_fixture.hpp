// The match overlay's routines in the RDRAM harness: every routine of the overlay registered at
// its game address, every service of the main segment it calls answered by a recording fake (a
// test may give a fake an action, or put the real routine back), and the set-up blocks the
// front end would leave for two and four wrestlers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../match/props.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace match_test {

// The game heap as the rig answers it: blocks from a region of their own, counted, with every
// free that names no live block noted.
struct CountingHeap {
    static constexpr uint32_t kStart = 0x80780000, kEnd = 0x807E0000;
    uint32_t next = kStart;
    std::map<uint32_t, uint32_t> live; // block -> bytes
    std::vector<std::string> faults;

    uint32_t take(uint32_t bytes);
    void give(uint32_t block);
};

class MatchRig {
public:
    using Action = std::function<void(uint8_t* rdram, RegisterContext* ctx)>;

    MatchRig();
    ~MatchRig();
    MatchRig(const MatchRig&) = delete;
    MatchRig& operator=(const MatchRig&) = delete;

    zarn_test::RdramHarness h;

    // The routine at vram records "name(a0,...)" with its argument count and runs the action.
    // Any address of the overlay or of the services may take a fake.
    void fake(uint32_t vram, Action action = {});
    // The address no longer records (its action, if any, still runs).
    void quiet(uint32_t vram);
    // The overlay's own routine at vram, recorded.
    void spy(uint32_t vram);
    // The overlay's own routine at vram again.
    void real(uint32_t vram);
    // A translated routine of the main segment at its address (not recorded).
    void use(const Routine& routine);

    std::vector<std::string>& calls() { return calls_; }
    void clear() { calls_.clear(); }
    // The recorded calls whose text starts with one of the names.
    std::vector<std::string> calls_of(std::initializer_list<std::string> names) const;

    CountingHeap heap;
    // Gives a node without a render item one from the rig's pool of records.
    void attach_item(uint32_t node);

    static MatchRig* current;
    void dispatch(uint32_t vram, uint8_t* rdram, RegisterContext* ctx);

private:
    struct Entry {
        bool record = true;
        Action action;
    };
    static constexpr uint32_t kItemPool = 0x80700000, kItemPoolEnd = 0x80780000;
    uint32_t next_item_ = kItemPool;
    std::map<uint32_t, Entry> fakes_;
    std::vector<std::string> calls_;
};

// The name and argument count the log shows for an address.
struct Named {
    const char* name;
    unsigned nargs;
};
Named name_of(uint32_t vram);
std::string hex(uint32_t v);

// Set-up blocks: characters 3 and 7 on slots 0 and 1 (pads 1 and 0), slots 2 and 3 empty; or
// four wrestlers 3, 7, 11, 15 with pads 1, 2, 3, 4. Arena `arena`, music index 5, volumes 6 and 7.
void plant_setup_two(zarn_test::RdramHarness& h, uint8_t arena = 1);
void plant_setup_four(zarn_test::RdramHarness& h, uint8_t arena = 1);
// Where db_entry_of_alt's fake answers: one entry whose choice bytes +0x32..+0x36 are 0x32..0x36.
constexpr uint32_t kDbEntry = 0x80400000;

// The overlay's data as the synthetic cartridge brings it: arena tables with lists of our own,
// camera constants, shot tables and shot state (values of our choosing, stated here).
void plant_match_data(zarn_test::RdramHarness& h);

// The action system's tests: the overlay's data and the main segment's read-only data planted,
// and the real angle, sine, cosine and square root (and, with `random`, the real generator).
void plant_for_actions(MatchRig& rig, bool random);

} // namespace match_test
