// The inspector's texture replacement controls over the renderer's texture cache: the
// "Textures" tab (packs, the single-directory database's defaults, dumping) and the panel under a
// texture's hash (replace it by an image of the pack, copy the hash, its shift and operation).
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "prism/inspector_texture_controls.hpp"

namespace Prism {

class TextureCache;
struct ReplacementPackSource;
struct ReplacementResolvedPath;

struct ReplacementPanelContext {
    TextureCache* textureCache = nullptr;
    // "Replace directory only", "Replace outdated", "Replace error".
    const char* popupIds[3] = {};
};

void drawTextureReplacementPanel(const ReplacementPanelContext& context, uint64_t hash, int32_t shiftHint);
void drawTexturesTab(TextureCache& cache, std::u16string& dumpFolder, std::set<uint64_t>* dumpedHashes);

// The steps behind the controls, apart from the GUI.
namespace texture_controls {

// 16 lower-case hexadecimal digits.
std::string hashText(uint64_t hash);
// The file's path relative to the pack folder, both made weakly canonical first; empty when the
// file cannot be reached from the folder or lies outside it.
std::filesystem::path relativeToPack(const std::filesystem::path& pack, const std::filesystem::path& file);
// The record of the last loaded source that holds the hash; false when none does.
bool findRecord(TextureCache& cache, uint64_t hash, ReplacementResolvedPath& record);
// One source per dialog until the user cancels, in the order chosen.
std::vector<ReplacementPackSource> chooseSources(bool folders);
// "Load pack" / "Load directory": one dialog; true when something was loaded.
bool loadOne(TextureCache& cache, bool folder);
// "Load packs" / "Load directories": nothing loads when the first dialog is cancelled.
bool loadMany(TextureCache& cache, bool folders);
// "Start dumping textures": a folder dialog; every texture is dumped again.
void startDumping(std::u16string& dumpFolder, std::set<uint64_t>* dumpedHashes);

enum class ReplaceOutcome { DirectoryOnly, Outdated, Cancelled, Unreachable, Replaced, Refused };
// "Replace": the checks, the image dialog and the new entry.
ReplaceOutcome replace(TextureCache& cache, uint64_t hash, int32_t shiftHint);

} // namespace texture_controls

// The panels' view of the renderer's texture cache.
class TextureCacheControls : public InspectorTextureControls {
public:
    TextureCacheControls(TextureCache* cache, std::set<uint64_t>* dumpedHashes)
        : cache(cache), dumpedHashes(dumpedHashes) {}

    void drawTexturesTab(std::u16string& dumpFolder) override;
    void beginPanelFrame() override;
    void drawReplacementPanel(uint64_t hash, int32_t shiftHint) override;
    bool textureTMEM(uint64_t hash, std::vector<uint8_t>& bytes) override;
    PoolStatistics poolStatistics() override;

private:
    TextureCache* cache;
    std::set<uint64_t>* dumpedHashes;
    ReplacementPanelContext panel;
};

} // namespace Prism
