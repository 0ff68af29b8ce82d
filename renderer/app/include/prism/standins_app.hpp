// Stand-ins, with their own names, for what the workload thread needs of parts not built yet:
// the frame matching of consecutive game frames (nothing matches, so nothing is interpolated
// between them) and the scene preset of a game frame.
#pragma once

#include <cstdint>
#include <vector>

namespace Prism {

class BufferUploader;
struct RenderWorker;
struct WorkloadQueue;

// The scene preset of a game frame.
struct PresetScene {
    uint32_t presetId = 0;
};

// The frame matching's record of one game frame.
struct GameFrame {
    PresetScene presetScene;
    std::vector<uint32_t> workloads;
    bool matched = false;
    void reset(WorkloadQueue*, const std::vector<uint32_t>& list) {
        workloads = list;
        matched = false;
    }
    struct MatchResult {
        bool velocitiesUploaded = false, tilesChanged = false, lookAtsMatched = false;
    };
    MatchResult matchPrevious(RenderWorker*, WorkloadQueue*, GameFrame*, BufferUploader*) { return {}; }
    bool usesFreeCamera(WorkloadQueue*) const { return false; }
};

} // namespace Prism
