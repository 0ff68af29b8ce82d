// The inspector's texture replacement controls over the renderer's texture cache.
#include "prism/inspector_textures.hpp"

#include "prism/support.hpp"
#include "textures/texture.hpp"
#include "textures/texture_cache.hpp"

#include <imgui.h>

#include <cstdio>

namespace Prism {

namespace {

// Draws the controls for texture replacements and carries out what they ask of the texture cache.
// The drawing code works from short-lived copies of the cache's state, taken under
// textureMapMutex, and sends changes back through the cache's own methods after that lock is
// released. Files and folders come from dialogs, where an empty path means that the user
// cancelled. TextureCacheControls holds the cache pointer, which may be null, and passes it on to
// the free functions that draw the tab and the panel.
std::u16string widen(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

std::vector<FileFilter> packFilter() { return {{widen("PTZ Files"), widen("ptz")}}; }
std::vector<FileFilter> imageFilter() { return {{widen("Image Files"), widen("dds,png")}}; }

std::filesystem::path pathOf(const std::u16string& path) { return std::filesystem::path(path); }

// u8string may yield char8_t characters, so the bytes are copied one by one into a plain string
// for ImGui's text calls.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

const char* const EditOnlyText = "Properties can only be edited when loading a texture pack as a single directory.";

// What the controls read of the cache, under its lock.
struct CacheView {
    std::vector<ReplacementPackSource> sources;
    bool editable = false;
    ReplacementShift defaultShift = ReplacementShift::None;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    uint32_t hashVersion = 0;
};

// The lock is held only for the copy. The result does not follow later changes, so code that needs
// the state after a change takes a new view.
CacheView viewOf(TextureCache& cache) {
    std::lock_guard lock(cache.textureMapMutex);
    const ReplacementMap& map = cache.textureMap.replacementMap;
    CacheView v;
    v.sources = map.packSources;
    v.editable = map.editable;
    v.defaultShift = map.database.config.defaultShift;
    v.defaultOperation = map.database.config.defaultOperation;
    v.hashVersion = map.database.config.hashVersion;
    return v;
}

// A combo of the first `count` names over a stored value; values past them show an empty combo.
bool valueCombo(const char* label, uint32_t value, const char* const* names, int count, uint32_t& chosen) {
    bool changed = false;
    // A value past the names, such as 2 with a count of 2, shows an empty preview. The output
    // chosen is written only when a name is clicked.
    if (ImGui::BeginCombo(label, value < uint32_t(count) ? names[value] : "")) {
        for (int i = 0; i < count; i++) {
            if (ImGui::Selectable(names[i], value == uint32_t(i))) {
                chosen = uint32_t(i);
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

// A name's position is the enum's numeric value, since the combo's result is cast straight back;
// the two orders must agree.
const char* const shiftNames[2] = {"None", "Half"};
const char* const operationNames[3] = {"Preload", "Stream", "Stall"};

} // namespace

namespace texture_controls {

std::string hashText(uint64_t hash) {
    // Sixteen digits and the terminator. Leading zeros are kept, so 0xab becomes 00000000000000ab.
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::filesystem::path relativeToPack(const std::filesystem::path& pack, const std::filesystem::path& file) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::weakly_canonical(pack, ec);
    if (ec) return {};
    const std::filesystem::path target = std::filesystem::weakly_canonical(file, ec);
    if (ec) return {};
    const std::filesystem::path relative = target.lexically_relative(base);
    // A file outside the pack folder would be read from outside the pack.
    if (!relative.empty() && *relative.begin() == "..") return {};
    return relative;
}

bool findRecord(TextureCache& cache, uint64_t hash, ReplacementResolvedPath& record) {
    std::lock_guard lock(cache.textureMapMutex);
    const auto& maps = cache.textureMap.replacementMap.resolvedPathMaps;
    // Walks from the last map to the first, so a later map overrides an earlier one for the same
    // hash. With no maps the loop does not run.
    for (size_t i = maps.size(); i-- > 0;) {
        const auto it = maps[i].find(hash);
        if (it != maps[i].end()) {
            record = it->second;
            return true;
        }
    }
    return false;
}

std::vector<ReplacementPackSource> chooseSources(bool folders) {
    std::vector<ReplacementPackSource> sources;
    // One dialog follows another until the user cancels, and the order of choice is kept.
    for (;;) {
        const std::u16string path = folders ? FileDialog::pickFolder() : FileDialog::openFile(packFilter());
        if (path.empty()) break;
        sources.push_back({pathOf(path), ""});
    }
    return sources;
}

bool loadOne(TextureCache& cache, bool folder) {
    const std::u16string path = folder ? FileDialog::pickFolder() : FileDialog::openFile(packFilter());
    if (path.empty()) return false;
    return cache.loadReplacements({{pathOf(path), ""}});
}

bool loadMany(TextureCache& cache, bool folders) {
    const std::vector<ReplacementPackSource> sources = chooseSources(folders);
    // Cancelling the first dialog leaves the list empty, and the cache is then not called at all.
    return !sources.empty() && cache.loadReplacements(sources);
}

void startDumping(std::u16string& dumpFolder, std::set<uint64_t>* dumpedHashes) {
    // A cancelled dialog leaves dumpFolder empty, which the tab reads as not dumping. The hashes
    // are cleared in either case.
    dumpFolder = FileDialog::pickFolder();
    if (dumpedHashes != nullptr) dumpedHashes->clear();
}

// The checks that need no user come before the dialog, and the lock taken for the view is already
// released while the dialog is open.
ReplaceOutcome replace(TextureCache& cache, uint64_t hash, int32_t shiftHint) {
    const CacheView view = viewOf(cache);
    if (!view.editable) return ReplaceOutcome::DirectoryOnly;
    if (view.hashVersion <= 4) return ReplaceOutcome::Outdated;
    const std::u16string chosen = FileDialog::openFile(imageFilter());
    if (chosen.empty()) return ReplaceOutcome::Cancelled;
    const std::filesystem::path relative = relativeToPack(view.sources.at(0).path, pathOf(chosen));
    if (relative.empty()) return ReplaceOutcome::Unreachable;
    // Hints 0 to 2 are cast to the shift itself; others, such as -1, become Auto.
    const ReplacementShift shift =
        shiftHint >= 0 && shiftHint <= 2 ? ReplacementShift(uint32_t(shiftHint)) : ReplacementShift::Auto;
    // The generic form uses forward slashes, so the path handed to the cache is spelt the same way
    // on every platform.
    const std::u8string generic = relative.generic_u8string();
    return cache.addReplacement(hash, std::string(generic.begin(), generic.end()), shift) ? ReplaceOutcome::Replaced
                                                                                          : ReplaceOutcome::Refused;
}

} // namespace texture_controls

void drawTexturesTab(TextureCache& cache, std::u16string& dumpFolder, std::set<uint64_t>* dumpedHashes) {
    using namespace texture_controls;
    CacheView view = viewOf(cache);
    for (const ReplacementPackSource& source : view.sources) {
        ImGui::Text("Texture replacement path: %s", utf8(source.path).c_str());
    }
    if (!view.sources.empty()) {
        ImGui::BeginDisabled(!view.editable);
        uint32_t chosen = 0;
        if (valueCombo("Default Shift", uint32_t(view.defaultShift), shiftNames, 2, chosen)) {
            cache.setReplacementDefaultShift(ReplacementShift(chosen));
        }
        if (valueCombo("Default Operation", uint32_t(view.defaultOperation), operationNames, 3, chosen)) {
            cache.setReplacementDefaultOperation(ReplacementOperation(chosen));
        }
        // Read again, since the combo above may have changed the operation in this frame and view
        // still holds the old one.
        if (viewOf(cache).defaultOperation != ReplacementOperation::Stream) {
            ImGui::TextUnformatted("Operation modes other than 'Stream' are not good for performance.");
            ImGui::TextUnformatted("Only set this if you know what you're doing!");
        }
        ImGui::EndDisabled();
        if (!view.editable) ImGui::TextUnformatted(EditOnlyText);
    }
    // The negative height ends the area 64 pixels above the bottom of the window, which leaves
    // room for the buttons.
    ImGui::BeginChild("##textureReplacements", ImVec2(0, -64));
    ImGui::EndChild();

    // Presses are kept in flags so that the row's first four buttons are all drawn before a dialog
    // opens or the cache changes; at most one of their actions then runs.
    const bool loadPack = ImGui::Button("Load pack");
    ImGui::SameLine();
    const bool loadDirectory = ImGui::Button("Load directory");
    ImGui::SameLine();
    const bool saveDirectory = ImGui::Button("Save directory");
    ImGui::SameLine();
    // A non-empty folder is the sign that dumping is on. It is read once so that the button's
    // label and its action agree.
    const bool dumping = !dumpFolder.empty();
    const bool dumpButton = ImGui::Button(dumping ? "Stop dumping textures" : "Start dumping textures");
    if (loadPack) {
        loadOne(cache, false);
    } else if (loadDirectory) {
        loadOne(cache, true);
    } else if (saveDirectory) {
        cache.saveReplacementDatabase();
    } else if (dumpButton && dumping) {
        dumpFolder.clear();
    } else if (dumpButton) {
        startDumping(dumpFolder, dumpedHashes);
    }
    // The view dates from the start of this call, so a pack loaded by the buttons above brings up
    // its own buttons on the next frame.
    if (view.editable) {
        ImGui::SameLine();
        if (ImGui::Button("Remove unused entries")) cache.removeUnusedReplacementEntries();
    }
    if (!view.sources.empty()) {
        ImGui::SameLine();
        if (ImGui::Button("Unload textures")) cache.clearReplacements();
    }
    const bool loadPacks = ImGui::Button("Load packs");
    ImGui::SameLine();
    const bool loadDirectories = ImGui::Button("Load directories");
    if (loadPacks) {
        loadMany(cache, false);
    } else if (loadDirectories) {
        loadMany(cache, true);
    }
}

void drawTextureReplacementPanel(const ReplacementPanelContext& context, uint64_t hash, int32_t shiftHint) {
    using namespace texture_controls;
    if (context.textureCache == nullptr) return;
    TextureCache& cache = *context.textureCache;
    const std::string digits = hashText(hash);
    ImGui::Text("Hash: 0x%s", digits.c_str());
    ImGui::SameLine();
    const bool replacePressed = ImGui::Button("Replace");
    ImGui::SameLine();
    if (ImGui::Button("Copy hash")) ImGui::SetClipboardText(digits.c_str());
    if (replacePressed) {
        switch (replace(cache, hash, shiftHint)) {
        case ReplaceOutcome::DirectoryOnly: ImGui::OpenPopup(context.popupIds[0]); break;
        case ReplaceOutcome::Outdated: ImGui::OpenPopup(context.popupIds[1]); break;
        case ReplaceOutcome::Unreachable: ImGui::OpenPopup(context.popupIds[2]); break;
        default: break;
        }
    }
    struct Popup {
        const char* id;
        const char* text;
        const char* button;
    };
    // The popups are handled before the early return below, so that one opened for a texture
    // without a replacement record still shows.
    const Popup popups[3] = {
        {context.popupIds[2], "The texture must be relative to the current texture pack's directory.",
         "Close##replaceError"},
        {context.popupIds[1],
         "The texture database must be upgraded before being able to do manual replacements (use the texture hasher "
         "tool).",
         "Close##replaceOutdated"},
        {context.popupIds[0], "Textures can only be replaced when loading a texture pack as a single directory.",
         "Close##replaceDirectoryOnly"},
    };
    for (const Popup& p : popups) {
        // EndPopup may be called only when BeginPopupModal returned true. The part of a button
        // label after ## is not shown and only keeps its id distinct.
        if (p.id != nullptr && ImGui::BeginPopupModal(p.id, nullptr, 0)) {
            ImGui::TextUnformatted(p.text);
            if (ImGui::Button(p.button)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    }

    ReplacementResolvedPath record;
    if (!findRecord(cache, hash, record)) return;
    const bool editable = viewOf(cache).editable;
    ImGui::BeginDisabled(!editable);
    ImGui::Text("Replacement: %s", record.relativePath.c_str());
    uint32_t chosen = 0;
    // The record is a local copy, so a new choice does not show in the combo before the next
    // frame.
    if (valueCombo("Shift", uint32_t(record.requestedShift), shiftNames, 2, chosen)) {
        cache.setReplacementShift(hash, ReplacementShift(chosen));
    }
    if (valueCombo("Operation", uint32_t(record.requestedOperation), operationNames, 3, chosen)) {
        cache.setReplacementOperation(hash, ReplacementOperation(chosen));
    }
    ImGui::EndDisabled();
    if (!editable) ImGui::TextUnformatted(EditOnlyText);
}

void TextureCacheControls::drawTexturesTab(std::u16string& dumpFolder) {
    if (cache != nullptr) Prism::drawTexturesTab(*cache, dumpFolder, dumpedHashes);
}

// The order of the ids is fixed by drawTextureReplacementPanel, which picks them by index:
// directory only, outdated, unreachable.
void TextureCacheControls::beginPanelFrame() {
    panel.textureCache = cache;
    panel.popupIds[0] = "Replace directory only";
    panel.popupIds[1] = "Replace outdated";
    panel.popupIds[2] = "Replace error";
}

void TextureCacheControls::drawReplacementPanel(uint64_t hash, int32_t shiftHint) {
    // Fills the panel only while it has no cache. If the cache pointer changes later,
    // beginPanelFrame has to run again, or the panel goes on with the earlier one. With no cache
    // at all the panel draws nothing.
    if (panel.textureCache == nullptr) beginPanelFrame();
    drawTextureReplacementPanel(panel, hash, shiftHint);
}

bool TextureCacheControls::textureTMEM(uint64_t hash, std::vector<uint8_t>& bytes) {
    uint32_t slot = 0;
    if (cache == nullptr || !cache->useTexture(hash, 0, slot)) return false;
    const Texture* texture = cache->getTexture(slot);
    if (texture == nullptr) return false;
    // The bytes are copied under the map's lock, so the caller's vector does not depend on the
    // texture afterwards. The failing returns above leave it as it was.
    std::lock_guard lock(cache->textureMapMutex);
    bytes = texture->bytesTMEM;
    return true;
}

InspectorTextureControls::PoolStatistics TextureCacheControls::poolStatistics() {
    PoolStatistics s;
    // Without a cache the statistics keep their initial values.
    if (cache == nullptr) return s;
    const ReplacementMemoryStats m = cache->getReplacementMemoryStats();
    s.usedBytes = m.usedTextureBytes;
    s.cachedBytes = m.cachedTextureBytes;
    s.limitBytes = m.cachedTextureBytesLimit;
    s.averageStreamMicroseconds = cache->getAverageStreamLoadTime();
    return s;
}

} // namespace Prism
