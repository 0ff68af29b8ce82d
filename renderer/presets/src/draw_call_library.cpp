// Material resolution per key hash, and the draw-call library window's editor state.
#include "prism/presets/draw_call_library.hpp"

#include <imgui.h>

namespace Prism {

// Finds the materials for a draw-call key, and seeds the preset editor with a key. The first
// lookup of a key hash scans the enabled draw-call presets in name order and stores indices into
// materials; while the hash stays marked as resolved, further lookups return that list without
// looking at either library.
std::span<const uint32_t> DrawCallLibrary::resolveMaterials(const DrawCallKey& key,
                                                            const MaterialLibrary& materialLibrary) {
    const uint64_t h = key.hash();
    std::vector<uint32_t>& found = materialsByKeyHash[h];
    bool& resolved = resolvedKeyHashes[h];
    if (resolved) return found;
    // Marked before the scan, so a key that matches nothing is remembered too.
    resolved = true;
    for (const auto& [name, preset] : drawCalls) {
        if (!preset.enabled || !preset.matches(key)) continue;
        const auto material = materialLibrary.find(preset.materialPresetName);
        if (material == materialLibrary.end()) continue;
        // Presets naming the same material share one copy and its index.
        auto [slot, added] = materialIndexByName.try_emplace(material->first, uint32_t(materials.size()));
        if (added) materials.push_back(material->second);
        found.push_back(slot->second);
    }
    return found;
}

void DrawCallLibraryEditor::openWithKey(const DrawCallKey& key) {
    preset.key = key;
    preset.mask.otherModeL = preset.mask.otherModeH = preset.mask.geometryMode = 0xFFFFFFFFu;
    preset.mask.attribute = ~uint64_t(0);
    newPresetPending = true;
    // Without a GUI context there is no window to bring up.
    if (ImGui::GetCurrentContext() == nullptr) return;
    ImGui::SetWindowCollapsed(title, false);
    ImGui::SetWindowFocus(title);
}

} // namespace Prism
