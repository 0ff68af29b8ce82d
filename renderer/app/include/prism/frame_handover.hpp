// The display-list thread's side of the two rings: the full sync's hand-over of a finished
// workload to the workload ring, and the screen update that pushes present entries.
#pragma once

#include "prism/dl/inspector_view.hpp"
#include "prism/vi.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Prism {

class State;
struct WorkloadQueue;
struct PresentQueue;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
struct InspectorState;
struct Present;
struct Workload;
struct Framebuffer;
struct FramebufferOperation;

// The game's frame rate from the retrace counts of the last three VI changes: 60 / n when all
// three are the same non-zero n, else 0 (unknown). An extended refresh rate other than 0xFFFF wins.
uint32_t gameFrameRate(uint16_t extendedRefreshRate, const uint32_t counts[3]);

// The sampled "[hsk][present]" line of a screen update; fb is the framebuffer at the VI's address.
std::string presentLogLine(const VI& vi, const Framebuffer* fb);

// The full sync's upload of what the workload's draw data gained since its last upload, into the
// workload's own draw buffers, with the State's render worker and first buffer uploader; the ranges
// are committed once the copies have run. Without both, only the ranges' ends move.
void uploadDrawData(State& state, Workload& workload);

struct FrameHandOver {
    WorkloadQueue* workloadQueue = nullptr;
    PresentQueue* presentQueue = nullptr;
    const EnhancementConfiguration* enhancementConfig = nullptr;
    // The State whose framebuffers, render worker, inspector pause and timers the screen update
    // uses; without one, images are only compared and copied.
    State* state = nullptr;
    // The inspector whose settings a replayed workload takes; none leaves them as they were.
    const InspectorState* inspector = nullptr;
    uint64_t workloadCounter = 0;
    uint64_t presentCounter = 0;

    // The VI as the last screen update saw it, the screen updates since it last changed, and the
    // last three visible VI changes with their retrace counts.
    VI lastVI;
    uint32_t sinceChange = 0;
    VIHistory history;
    uint64_t lastImageDigest = 0;
    // The view settings of the last workload handed over or replayed, which the present
    // entries carry: the framebuffer to show instead of the VI's.
    InspectorView shownView;

    // Moves the State's finished workload into the ring's write slot and advances the ring (waiting
    // while the ring is full); the State goes on with the slot's previous, released record. In
    // "Present Early" mode the pair the VI shows is then presented at once.
    void submit(State& state);
    // A present entry for the VI when the VI changed, a CPU-changed framebuffer was uploaded or
    // the shown image's bytes changed; none otherwise. Returns whether an entry was pushed.
    bool updateScreen(const VI& vi, const uint8_t* rdram, uint32_t rdramSize, bool instant);

    // Whether VI updates leave presenting to the full sync.
    bool presentsEarly() const;
    // The VI snapshot (current, previous or older) that shows one of the workload's pairs, last
    // pair first; null when none does.
    const VI* earlyPresentVI(const Workload& workload) const;

private:
    // While the inspector holds the renderer paused: the last workload and present go through
    // the pipeline again. False when the pause still holds afterwards.
    bool replayPaused();
    // The entry shows the framebuffer the inspector chose, when it chose one.
    void setShownFramebuffer(Present& entry) const;
    // Uploads a framebuffer the CPU changed into the entry's operations; whether it did.
    bool uploadChangedFramebuffer(const VI& vi, std::vector<FramebufferOperation>& operations);
};

} // namespace Prism
