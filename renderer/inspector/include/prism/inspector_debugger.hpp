// The pieces of the inspector's "Debugger" tab that can be computed apart from the GUI: the
// labels of the frame browser, the per-frame highlight pass and the VI register lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Prism {

struct InspectorState;
struct Workload;
struct VI;
class FramebufferManager;
struct InspectorTextureControls;
struct DrawCallLibraryEditor;
struct DrawCallKey;
struct DrawCall;
struct DrawCallTile;

namespace HighlightColor {
inline constexpr uint32_t Hover = 0xFF00FF7F;
inline constexpr uint32_t NoTiles = 0x4040407F;
inline constexpr uint32_t AllNative = 0x40BF407F;
inline constexpr uint32_t NoneNative = 0xBF40407F;
inline constexpr uint32_t SomeNative = 0x4040BF7F;
inline constexpr uint32_t GroupZero = 0x4040407F;
} // namespace HighlightColor

std::string framebufferPairName(uint32_t index);
std::string projectionName(const Workload& workload, uint32_t pair, uint32_t index);
const char* pixelFormatName(uint32_t fmt, std::string& scratch);
const char* pixelSizeName(uint32_t siz, std::string& scratch);
const char* flushReasonText(uint32_t reason);

struct FrameStatistics {
    uint32_t drawCalls = 0;
    uint32_t triangles = 0;
    uint32_t pairs = 0;
    uint32_t synchronizations = 0;
};

// Step of every panel frame: the shown framebuffer's address, the frame's statistics and each
// call's highlight word (the call hovered in the popup keeps its own).
FrameStatistics updateHighlights(InspectorState& state, Workload& workload);

// The key "Create draw call mod" gives a draw call: as the frame builds it, but with every
// non-zero tile hash, framebuffer tiles included. tiles is the workload's list.
DrawCallKey drawCallModKey(const DrawCall& call, const DrawCallTile* tiles);

// The tab's content; a draw call the developer makes a preset of opens in the editor.
void drawDebuggerTab(InspectorState& state, const VI& vi, Workload& workload, FramebufferManager* framebufferManager,
                     InspectorTextureControls* textures, DrawCallLibraryEditor* editor);

// The "Fill color" line's four values for a fill word drawn into an image of pixel size `siz`: a
// 32-bit image's colour; the four 8-bit pixels the word fills in an 8-bit image (its bytes in
// address order); else its low half as a 16-bit pixel.
std::array<float, 4> fillColorShown(uint32_t fillColor, uint8_t siz);

// The "VI" section's lines (indent as leading pairs of blanks).
std::vector<std::string> viLines(const VI& vi);

} // namespace Prism
