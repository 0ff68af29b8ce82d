// The draw-call library: which material presets apply to a draw call, worked out once per key
// hash and kept, with each material copied at its first use so handed-out indices stay valid.
// And the editor state of the "Draw call library" window.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "prism/presets/presets.hpp"

namespace Prism {

struct DrawCallLibrary {
    DrawCallPresets drawCalls;
    // Copies of the materials used so far, in order of first use; only ever appended to.
    std::vector<PresetMaterial> materials;
    std::unordered_map<std::string, uint32_t> materialIndexByName;
    // Per resolved key hash, the material indices of its matching presets in the order found.
    std::unordered_map<uint64_t, std::vector<uint32_t>> materialsByKeyHash;
    std::unordered_map<uint64_t, bool> resolvedKeyHashes;

    // Indices into materials, to apply in order. The span stays valid for the library's life:
    // a hash's list is filled once, when the hash is first resolved.
    std::span<const uint32_t> resolveMaterials(const DrawCallKey& key, const MaterialLibrary& materialLibrary);
};

struct DrawCallLibraryEditor {
    char nameLabel[32] = "New preset name";
    char deleteLabel[32] = "Delete preset";
    char newPresetName[257] = {};
    char title[32] = "Draw call library";
    PresetDrawCall preset;
    bool newPresetPending = false;

    DrawCallLibraryEditor() { preset.enabled = true; }
    // Edits a new preset for the chosen draw call: its key whole, every mask bit set, and the
    // window brought up when the GUI has it.
    void openWithKey(const DrawCallKey& key);
};

} // namespace Prism
