// The display-list thread's side of the two rings: the full sync's hand-over of a finished
// workload to the workload ring, and the screen update that pushes present entries.
#pragma once

#include "prism/vi.hpp"

#include <cstdint>

namespace Prism {

class State;
struct WorkloadQueue;
struct PresentQueue;
struct EmulatorConfiguration;
struct Workload;

// The game's frame rate from the retrace counts of the last three VI changes: 60 / n when all
// three are the same non-zero n, else 0 (unknown). An extended refresh rate other than 0xFFFF wins.
uint32_t gameFrameRate(uint16_t extendedRefreshRate, const uint32_t counts[3]);

struct FrameHandOver {
    WorkloadQueue* workloadQueue = nullptr;
    PresentQueue* presentQueue = nullptr;
    const EmulatorConfiguration* emulatorConfig = nullptr;
    uint64_t workloadCounter = 0;
    uint64_t presentCounter = 0;

    // The VI as the last screen update saw it, the screen updates since it last changed and the
    // counts of the last three changes (oldest first).
    VI lastVI;
    uint32_t sinceChange = 0;
    uint32_t retraceCounts[3] = {};
    uint64_t lastImageDigest = 0;

    // Moves the State's finished workload into the ring's write slot and advances the ring (waiting
    // while the ring is full); the State goes on with the slot's previous, released record.
    void submit(State& state);
    // A present entry for the VI when the VI changed or its image bytes did; none otherwise.
    // Returns whether an entry was pushed.
    bool updateScreen(const VI& vi, const uint8_t* rdram, uint32_t rdramSize, bool instant);
};

} // namespace Prism
