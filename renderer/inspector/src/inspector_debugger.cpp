// The inspector's "Debugger" tab: pause and view controls, frame statistics and highlights, the
// VI registers and the display list's state lists, the tree of framebuffer pairs, projections and
// draw calls with each call's details, and the popup of calls found under the mouse.
#include "prism/inspector_debugger.hpp"

#include "inspector_text.hpp"
#include "prism/dl/workload.hpp"
#include "prism/inspector_render_state.hpp"
#include "prism/inspector_state.hpp"
#include "prism/inspector_texture_controls.hpp"
#include "prism/presets/draw_call_library.hpp"
#include "prism/presets/presets.hpp"
#include "prism/presets/rdp_json.hpp"
#include "prism/render_params.hpp"
#include "prism/support.hpp"
#include "prism/vi_registers.hpp"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace Prism {

using inspector_text::format;
using inspector_text::indented;

namespace {

// Returns count bits of word starting at bit first, moved down to bit 0: bits(0x3200, 12, 4) is 3.
// The count must stay below 32, because shifting a 32-bit one by 32 is undefined.
uint32_t bits(uint32_t word, uint32_t first, uint32_t count) { return (word >> first) & ((1u << count) - 1); }

// The recorded count and the vector's size can differ, so the smaller one bounds the loops: a
// count of 3 with 5 stored entries gives 3, and a count of 5 with 3 entries also gives 3. Use
// this, and callCountOf for calls, before indexing.
uint32_t projectionCountOf(const FramebufferPair& pair) {
    return std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
}

uint32_t callCountOf(const Projection& projection) {
    return std::min<uint32_t>(projection.drawCallCount, uint32_t(projection.drawCalls.size()));
}

// Visits the calls in pair, projection, call order and passes references, so the callback may
// write to the call, as updateHighlights does with highlightColor. A return inside the callback
// skips the rest of that one call and the walk goes on.
template <typename F>
void forEachCall(Workload& workload, F f) {
    for (uint32_t i = 0; i < workload.framebufferPairs.size(); i++) {
        FramebufferPair& pair = workload.framebufferPairs[i];
        for (uint32_t j = 0; j < projectionCountOf(pair); j++) {
            Projection& projection = pair.projections[j];
            for (uint32_t k = 0; k < callCountOf(projection); k++)
                f(i, j, k, pair, projection, projection.drawCalls[k]);
        }
    }
}

// Overwrites the colors that updateHighlights assigned earlier in the same frame, so it has to run
// after that function or the hover color would be lost.
void paintProjection(Projection& projection) {
    for (uint32_t k = 0; k < callCountOf(projection); k++)
        projection.drawCalls[k].highlightColor = HighlightColor::Hover;
}

void paintPair(FramebufferPair& pair) {
    for (uint32_t j = 0; j < projectionCountOf(pair); j++) paintProjection(pair.projections[j]);
}

uint32_t randomColor(uint32_t seed, bool withoutGroup) {
    RandomGenerator random{seed};
    const float r1 = random.next();
    const float r2 = random.next();
    if (withoutGroup) return float4ToRGBA8({0.0f, 0.25f * r2, 0.25f + 0.75f * r1, 0.5f});
    return float4ToRGBA8({0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f});
}

// Returns null for a bit without a name; drawCallDetails then prints the bit's number instead.
const char* attributeName(uint32_t bit) {
    switch (bit) {
    case DrawAttribute::Zero: return "Zero";
    case DrawAttribute::UID: return "UID";
    case DrawAttribute::Tris: return "Tris";
    case DrawAttribute::Scissor: return "Scissor";
    case DrawAttribute::Combine: return "Combine";
    case DrawAttribute::Texture: return "Texture";
    case DrawAttribute::OtherMode: return "OtherMode";
    case DrawAttribute::GeometryMode: return "GeometryMode";
    case DrawAttribute::PrimColor: return "PrimColor";
    case DrawAttribute::EnvColor: return "EnvColor";
    case DrawAttribute::FogColor: return "FogColor";
    case DrawAttribute::FillColor: return "FillColor";
    case DrawAttribute::BlendColor: return "BlendColor";
    case DrawAttribute::Lights: return "Lights";
    case DrawAttribute::FramebufferChange: return "FramebufferChange";
    case DrawAttribute::PrimDepth: return "PrimDepth";
    case DrawAttribute::Convert: return "Convert";
    case DrawAttribute::Key: return "Key";
    case DrawAttribute::ObjRenderMode: return "ObjRenderMode";
    case DrawAttribute::Extended: return "Extended";
    case DrawAttribute::ExtendedFlags: return "ExtendedFlags";
    default: return nullptr;
    }
}

// For a value of 4 or more the returned pointer refers to scratch, so scratch must outlive the use
// of the name, and a second call with the same scratch invalidates the earlier result. Values 0 to
// 3 return constant strings and leave scratch alone.
const char* addressingName(uint32_t cm, std::string& scratch) {
    static const char* const names[4] = {"G_TX_WRAP", "G_TX_MIRROR", "G_TX_CLAMP", "G_TX_MIRROR | G_TX_CLAMP"};
    if (cm < 4) return names[cm];
    scratch = format("Unknown (%d)", int(cm));
    return scratch.c_str();
}

// Both texts are printed unformatted, so a percent sign in a name is shown as it is and never read
// as a format.
void labelled(const char* label, const char* name) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::TextUnformatted(name);
}

void matrixRows(const float4x4& m) {
    ImGui::Indent();
    for (int r = 0; r < 4; r++) ImGui::Text("%f %f %f %f", m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
    ImGui::Unindent();
}

std::string groupLine(const TransformGroup& g) {
    return format(
        "0x%08X (POS %u ROT %u SCA %u SKEW %u PERSP %u VERT %u TC %u TILE %u LOOKAT %u ORDER %u ASPECT %u EDIT %u)",
        g.id, g.position, g.rotation, g.scale, g.skew, g.perspective, g.vertex, g.texcoord, g.tile, g.lookAt,
        g.ordering, g.aspect, g.editable);
}

// Looks up in two steps: index selects an entry of indices, and that entry selects the group. With
// indices {0, 2}, index 1 leads to groups[2]; if there are just two groups, or index is past the
// end of indices, the result is null. The pointer is valid while the groups vector is unchanged.
const TransformGroup* groupOf(const std::vector<uint32_t>& indices, const std::vector<TransformGroup>& groups,
                              uint32_t index) {
    if (index >= indices.size() || indices[index] >= groups.size()) return nullptr;
    return &groups[indices[index]];
}

// Writes bytes to a file the developer picks; a cancelled dialog or an unwritable file writes nothing.
void saveThroughDialog(const FileFilter& filter, const std::string& bytes, bool text) {
    const std::u16string path = FileDialog::saveFile({filter});
    if (path.empty()) return;
    // Text mode lets the platform translate line endings, which suits shader source. Binary mode
    // writes the bytes unchanged, which a memory dump needs. Either way an existing file is
    // replaced.
    std::ofstream out(std::filesystem::path(path),
                      text ? std::ios::out | std::ios::trunc : std::ios::binary | std::ios::trunc);
    if (out.is_open()) out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Widens one char to one char16_t without decoding, so the arguments must be plain ASCII.
FileFilter filterOf(const char* description, const char* extensions) {
    auto widen = [](const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); };
    return {widen(description), widen(extensions)};
}

// Bundles what the panel's helpers share during one drawDebugger call. It holds references, so it
// must not be kept beyond that call. The framebuffer manager and the texture controls may be null
// and are checked where they are used. The key and createMod are outputs that travel back to
// drawDebuggerTab.
struct PanelFrame {
    InspectorState& state;
    Workload& workload;
    FramebufferManager* framebufferManager;
    InspectorTextureControls* textures;
    DrawCallKey& key;
    bool& createMod;
};

// While a selection is revealed, the next node opens when it is on the selected path (and the
// view scrolls to it when asked) and closes otherwise.
void reveal(const InspectorState& s, bool selected, bool scroll) {
    // Without a pending selection the nodes keep whatever open state the user gave them.
    if (!s.selectionPending) return;
    // The open state applies to the next item submitted, so reveal must be called directly before
    // the header or tree node it is meant for, with no other widget between them.
    ImGui::SetNextItemOpen(selected, ImGuiCond_Always);
    if (selected && scroll) ImGui::SetScrollHereY(0.0f);
}

void drawTileFields(const TileDescriptor& t) {
    std::string scratch;
    labelled("Addressing S", addressingName(t.cms, scratch));
    labelled("Addressing T", addressingName(t.cmt, scratch));
    ImGui::Text("Mask S %u", t.masks);
    ImGui::Text("Mask T %u", t.maskt);
    ImGui::Text("Shift S %u", t.shifts);
    ImGui::Text("Shift T %u", t.shiftt);
    // Tile corners count in quarter texels, so the raw value is followed by the value divided by
    // 4: a raw 6 prints as 6 (1.50).
    ImGui::Text("Upper left S %u (%0.2f)", t.uls, t.uls / 4.0f);
    ImGui::Text("Upper left T %u (%0.2f)", t.ult, t.ult / 4.0f);
    ImGui::Text("Lower right S %u (%0.2f)", t.lrs, t.lrs / 4.0f);
    ImGui::Text("Lower right T %u (%0.2f)", t.lrt, t.lrt / 4.0f);
    labelled("Color format:", pixelFormatName(t.fmt, scratch));
    labelled("Pixel size:", pixelSizeName(t.siz, scratch));
    ImGui::Text("Line %u", t.line);
    ImGui::Text("TMEM %u", t.tmem);
    ImGui::Text("Palette %u", t.palette);
}

// Prints one call's details inside the header opened by drawProjectionHeader. The projection's
// type decides which geometry is shown: types 1 and 2 read the indexed vertices in the draw data,
// other types read the workload's rectangle arrays. Ranges stored in the call are checked against
// the lists before they are read.
void drawCallDetails(PanelFrame& f, const FramebufferPair& pair, const Projection& projection, DrawCall& call) {
    Workload& w = f.workload;
    const DrawData& d = w.drawData;
    // The pointer is set only if the call's whole tile range fits in the list. The count is
    // compared with the room left, so adding index and count cannot wrap. With 10 tiles, index 8
    // and count 3, the room is 2 and tiles becomes null, which also hides the tile nodes below.
    const DrawCallTile* tiles =
        call.tileIndex < w.drawCallTiles.size() && call.tileCount <= w.drawCallTiles.size() - call.tileIndex
            ? w.drawCallTiles.data() + call.tileIndex
            : nullptr;
    if (ImGui::Button("Create draw call mod")) {
        // The key reads the call's tiles from the whole list by the call's first tile index.
        f.key = drawCallModKey(call, tiles != nullptr ? w.drawCallTiles.data() : nullptr);
        // Nothing opens here. The flag and the key go back to drawDebuggerTab, which opens the
        // editor once the panel is finished.
        f.createMod = true;
    }
    // The mask covers the same 28 bits as the loop below, so a call with just higher bits set does
    // not produce an empty heading.
    if ((call.attributesChanged.bits & 0x0FFFFFFF) != 0) {
        ImGui::TextUnformatted("Draw Attributes Changed");
        ImGui::Indent();
        for (uint32_t bit = 0; bit < 28; bit++) {
            if (!call.attributesChanged.test(bit)) continue;
            const char* name = attributeName(bit);
            // The string made by format lives until the end of this statement, so its pointer is
            // still valid while Text copies from it.
            ImGui::Text("%s", name != nullptr ? name : format("Attribute %u", bit).c_str());
        }
        ImGui::Unindent();
    }
    if (projection.type == 3) {
        ImGui::Separator();
        const FixedRect& r = call.rect;
        ImGui::Text("Rect: %d %d %d %d (%0.2f %0.2f %0.2f %0.2f)", r.ulx, r.uly, r.lrx, r.lry, r.ulx / 4.0f,
                    r.uly / 4.0f, r.lrx / 4.0f, r.lry / 4.0f);
        // The steps count in 1024ths, so 512 prints as 512 (0.500000). The raw column is unsigned,
        // so a negative step appears there as its 32-bit two's complement, and the bracketed value
        // keeps the sign.
        ImGui::Text("Dsdx: %u (%0.6f)", uint32_t(int32_t(call.dsdx)), call.dsdx / 1024.0f);
        ImGui::Text("Dtdy: %u (%0.6f)", uint32_t(int32_t(call.dtdy)), call.dtdy / 1024.0f);
    }
    ImGui::Separator();
    ImGui::Text("Triangle count: %u", call.triangleCount);
    // Three positions per triangle, computed in 64 bits so that a large triangle count cannot wrap
    // the ends of the loops below.
    const uint64_t positions = 3ull * call.triangleCount;
    if (projection.type == 1 || projection.type == 2) {
        ImGui::Text("Face Indices Start: %u", call.faceIndexStart);
        if (ImGui::TreeNode("Vertex contents")) {
            ImGui::Indent();
            // The loop ends at the call's last index or at the end of faceIndices, whichever comes
            // first, so a range reaching past the list is cut short.
            for (uint64_t m = call.faceIndexStart; m < call.faceIndexStart + positions && m < d.faceIndices.size();
                 m++) {
                const uint32_t v = d.faceIndices[m];
                // The vertex data is spread over parallel arrays with one entry per vertex. A
                // vertex missing from one of them is skipped whole, which keeps the reads below in
                // range.
                if (v >= d.pos.size() || v >= d.tc.size() || v >= d.normCol.size() || v >= d.viewProjIndices.size() ||
                    v >= d.worldIndices.size() || v >= d.fogIndices.size() || v >= d.lightIndices.size() ||
                    v >= d.lightCounts.size() || v >= d.lookAtIndices.size() || v >= d.posTransformed.size() ||
                    v >= d.posScreen.size()) {
                    continue;
                }
                const auto& p = d.pos[v];
                const auto& tc = d.tc[v];
                const auto& nc = d.normCol[v];
                const float4& pt = d.posTransformed[v];
                const float4& ps = d.posScreen[v];
                ImGui::Text("#%u: INDEX %u POS %0.2f %0.2f %0.2f TC %0.2f %0.2f NORM/COL %u %u %u %u VIEWPROJ %u WORLD "
                            "%u FOG %u LIGHT %u/%u "
                            "LOOKAT %u POS_TF %0.2f %0.2f %0.2f %0.2f POS_SCR %0.2f %0.2f %0.4f",
                            uint32_t(m), v, p[0], p[1], p[2], tc[0], tc[1], nc[0], nc[1], nc[2], nc[3],
                            d.viewProjIndices[v], d.worldIndices[v], d.fogIndices[v], d.lightIndices[v],
                            d.lightCounts[v], d.lookAtIndices[v], pt.x, pt.y, pt.z, pt.w, ps.x, ps.y, ps.z);
            }
            ImGui::Unindent();
            ImGui::TreePop();
        }
        // The first argument is the node's fixed identity and the second is the visible label. The
        // node therefore stays open when the matrix numbers in the label change from frame to
        // frame.
        if (ImGui::TreeNode("Min/Max model matrix", "Min/Max model matrix: %u/%u", call.minModelMatrix,
                            call.maxModelMatrix)) {
            ImGui::Indent();
            // Prints one end of the call's matrix range. An address missing from its list is shown
            // as 0, and a missing group or matrix leaves its heading with nothing under it.
            auto matrix = [&](const char* which, uint32_t index) {
                const uint32_t segmented =
                    index < d.worldSegmentedAddresses.size() ? d.worldSegmentedAddresses[index] : 0;
                const uint32_t physical = index < d.worldPhysicalAddresses.size() ? d.worldPhysicalAddresses[index] : 0;
                ImGui::Text("%s matrix segmented address: 0x%08X", which, segmented);
                ImGui::Text("%s matrix physical address: 0x%08X", which, physical);
                ImGui::Text("%s matrix group:", which);
                ImGui::Indent();
                if (const TransformGroup* g = groupOf(d.worldTransformGroups, d.transformGroups, index)) {
                    ImGui::TextUnformatted(groupLine(*g).c_str());
                }
                ImGui::Unindent();
                ImGui::Text("%s matrix:", which);
                if (index < d.worldTransforms.size()) matrixRows(d.worldTransforms[index]);
            };
            matrix("Min", call.minModelMatrix);
            matrix("Max", call.maxModelMatrix);
            ImGui::Unindent();
            ImGui::TreePop();
        }
        ImGui::Separator();
    } else if (ImGui::TreeNode("Triangle contents")) {
        // Positions decide how far the loop runs. Texture coordinates and colors are looked up
        // separately, and zeros are shown where their lists are shorter.
        for (uint64_t m = call.rectIndexStart; m < call.rectIndexStart + positions && m < w.rectPositions.size(); m++) {
            const auto& p = w.rectPositions[m];
            const std::array<float, 2> tc = m < w.rectTexcoords.size() ? w.rectTexcoords[m] : std::array<float, 2>{};
            const std::array<float, 4> c = m < w.rectColors.size() ? w.rectColors[m] : std::array<float, 4>{};
            ImGui::Text("#%u: POS %0.3f %0.3f %0.3f %0.3f TC %0.3f %0.3f COL %0.3f %0.3f %0.3f %0.3f", uint32_t(m),
                        p[0], p[1], p[2], p[3], tc[0], tc[1], c[0], c[1], c[2], c[3]);
        }
        ImGui::TreePop();
    }

    std::string scratch;
    for (uint32_t k = 0; k < call.loadCount; k++) {
        // loadIndex is the call's start in the frame-wide list, so the sum is the operation's
        // frame-wide position. With loadIndex 40, the third operation is entry 42 but is labelled
        // #2. The sum is 64-bit so it cannot wrap past the bounds check.
        const uint64_t global = uint64_t(call.loadIndex) + k;
        if (global >= w.loadOperations.size()) break;
        const LoadOperation& op = w.loadOperations[global];
        ImGui::PushID(int(k));
        // selectedLoad is a frame-wide position, not the number within the call. A selection
        // without a load stores -1, which matches no operation.
        reveal(f.state, int64_t(global) == f.state.selectedLoad, true);
        if (ImGui::TreeNode("Load operation", "Load operation #%d:", int(k))) {
            ImGui::Indent();
            ImGui::TextUnformatted("Texture");
            ImGui::Indent();
            ImGui::Text("Address: 0x%08X", op.texture.address);
            labelled("Color format:", pixelFormatName(op.texture.fmt, scratch));
            labelled("Pixel size:", pixelSizeName(op.texture.siz, scratch));
            ImGui::Text("Width: %u", op.texture.width);
            ImGui::Unindent();
            ImGui::TextUnformatted("Tile");
            ImGui::Indent();
            drawTileFields(op.tile);
            ImGui::Unindent();
            ImGui::TextUnformatted("Operation");
            ImGui::Indent();
            if (op.type == LoadOperation::TLUT || op.type == LoadOperation::Tile || op.type == LoadOperation::Block) {
                labelled("Type:",
                         op.type == LoadOperation::TLUT ? "TLUT" : (op.type == LoadOperation::Tile ? "Tile" : "Block"));
                ImGui::Text("Tile #%u", op.operationTile);
                ImGui::Text("Upper left S %u (%0.2f)", op.uls, op.uls / 4.0f);
                ImGui::Text("Upper left T %u (%0.2f)", op.ult, op.ult / 4.0f);
                ImGui::Text("Lower right S %u (%0.2f)", op.lrs, op.lrs / 4.0f);
                // For a block load the last field carries DXT and not a coordinate, so it is
                // printed raw and not divided by 4.
                if (op.type == LoadOperation::Block) {
                    ImGui::Text("DXT %u", op.lrt);
                } else {
                    ImGui::Text("Lower right T %u (%0.2f)", op.lrt, op.lrt / 4.0f);
                }
            } else {
                ImGui::TextUnformatted("Type:");
            }
            ImGui::Unindent();
            ImGui::Unindent();
            ImGui::TreePop();
        }
        ImGui::PopID();
    }

    // A null tiles pointer means the call's range did not fit the list, and then no tile nodes are
    // drawn.
    for (uint32_t k = 0; tiles != nullptr && k < call.tileCount; k++) {
        const DrawCallTile& tile = tiles[k];
        const uint64_t global = uint64_t(call.tileIndex) + k;
        ImGui::PushID(int(k));
        reveal(f.state, int64_t(global) == f.state.selectedTile, true);
        if (ImGui::TreeNode("Texture tile", "Texture tile #%d:", int(k))) {
            ImGui::Indent();
            drawTileFields(tile.tile);
            ImGui::Text("Sample Width %u", tile.sampleWidth);
            ImGui::Text("Sample Height %u", tile.sampleHeight);
            const FixedRect& b = tile.texcoordBounds;
            // A rectangle whose lower right lies before its upper left holds no bounds, so the two
            // lines are left out.
            if (b.lrx >= b.ulx && b.lry >= b.uly) {
                ImGui::Text("Min Texcoord: %d %d", b.ulx, b.uly);
                ImGui::Text("Max Texcoord: %d %d", b.lrx, b.lry);
            }
            // The tile's hash has two uses. For a tile that uses a tile copy it is the id to look
            // up in the framebuffer manager; otherwise it identifies the texture whose replacement
            // panel is shown. The copy's node is skipped when the manager is null or does not know
            // the id.
            if (tile.usesTileCopy != 0) {
                const FramebufferTileCopy* copy =
                    f.framebufferManager != nullptr ? f.framebufferManager->findTileCopy(tile.hash) : nullptr;
                if (copy != nullptr &&
                    ImGui::TreeNode("Tile Copy", "Tile Copy ID %llu", static_cast<unsigned long long>(copy->id))) {
                    ImGui::Indent();
                    ImGui::Text("Address %u / 0x%X", copy->address, copy->address);
                    ImGui::Text("Left %u", copy->left);
                    ImGui::Text("Top %u", copy->top);
                    ImGui::Text("Width %u", copy->width);
                    ImGui::Text("Height %u", copy->height);
                    ImGui::Unindent();
                    ImGui::TreePop();
                }
            } else if (f.textures != nullptr) {
                // Two fields of otherModeH decide this: bits 12 and 13 must not be zero, and bits
                // 20 and 21 must not hold 2. With 0x00002000 the fields are 2 and 0, so the panel
                // gets 2; with 0x00202000 they are 2 and 2, so it gets 0.
                const bool filtered = bits(call.otherModeH, 12, 2) != 0 && bits(call.otherModeH, 20, 2) != 2;
                f.textures->drawReplacementPanel(tile.hash, filtered ? 2 : 0);
            }
            // The button is tested first so that it is drawn even without texture controls; a
            // click then has no effect.
            if (ImGui::Button("Dump TMEM") && f.textures != nullptr) {
                std::vector<uint8_t> bytes;
                // The save dialog appears only when the texture's bytes could be fetched.
                if (f.textures->textureTMEM(tile.hash, bytes)) {
                    saveThroughDialog(filterOf("BIN Files", "bin"), std::string(bytes.begin(), bytes.end()), false);
                }
            }
            ImGui::Unindent();
            ImGui::TreePop();
        }
        ImGui::PopID();
    }

    drawRenderStateNodes(call);

    // The same fill word reads differently depending on the color image's pixel size, so the
    // pair's image is needed to show it.
    const std::array<float, 4> fill = fillColorShown(call.fillColor, pair.colorImage.siz);
    auto color4 = [](const char* label, const std::array<float, 4>& c) {
        ImGui::Text("%s: %f %f %f %f", label, c[0], c[1], c[2], c[3]);
    };
    color4("Prim color", call.primColor);
    ImGui::Text("Prim LOD (Frac/Min): %f %f", call.primLOD[0], call.primLOD[1]);
    ImGui::Text("Prim depth (Z/DZ): %f %f", call.primDepth[0], call.primDepth[1]);
    color4("Env color", call.envColor);
    color4("Fog color", call.fogColor);
    color4("Fill color", fill);
    color4("Blend color", call.blendColor);
    ImGui::Text("Convert K: %d %d %d %d %d %d", call.convertK[0], call.convertK[1], call.convertK[2], call.convertK[3],
                call.convertK[4], call.convertK[5]);
    ImGui::Text("Key center: %f %f %f", call.keyCenter[0], call.keyCenter[1], call.keyCenter[2]);
    ImGui::Text("Key scale: %f %f %f", call.keyScale[0], call.keyScale[1], call.keyScale[2]);
    ImGui::Text("Scissor: %d %d %d %d", call.scissor.ulx, call.scissor.uly, call.scissor.lrx, call.scissor.lry);
    ImGui::Text("Scissor Mode: %u", call.scissorMode);

    // Both buttons are submitted before either result is tested. Joining them in one condition
    // would leave out the second button during the frame in which the first is clicked.
    const bool pixel = ImGui::Button("Dump Pixel Shader");
    ImGui::SameLine();
    const bool vertex = ImGui::Button("Dump Vertex Shader");
    if (pixel || vertex) {
        // Shader text is generated only on a click, not on each frame the call is open.
        const RasterShaderText text = RasterShader::generateShaderText(call.shaderKey);
        saveThroughDialog(filterOf("HLSL", "hlsl"), pixel ? text.pixelShader : text.vertexShader, true);
    }
}

void drawOperation(const FramebufferOperation& op) {
    // The scratch strings can be reused within a case because labelled prints each name before the
    // next lookup overwrites it.
    std::string a, b;
    switch (op.type) {
    case FramebufferOperation::WriteChanges:
        ImGui::TextUnformatted("WriteChanges");
        ImGui::Text("Address: 0x%08X", op.address);
        ImGui::Text("Tile ID: %llu", static_cast<unsigned long long>(op.pooledTextureId));
        break;
    case FramebufferOperation::TileCopy:
        ImGui::TextUnformatted("CreateTileCopy");
        ImGui::Text("Address (Operation): 0x%08X", op.address);
        ImGui::Text("Tile ID: %llu", static_cast<unsigned long long>(op.tileCopyId));
        ImGui::Text("Address (Tile): 0x%08X", op.tile.address);
        ImGui::Text("Left: %u", op.tile.left);
        ImGui::Text("Top: %u", op.tile.top);
        ImGui::Text("Right: %u", op.tile.right);
        ImGui::Text("Bottom: %u", op.tile.bottom);
        labelled("Pixel Size:", pixelSizeName(op.tile.siz, a));
        labelled("Pixel Format:", pixelFormatName(op.tile.fmt, b));
        break;
    case FramebufferOperation::ReinterpretTile:
        ImGui::TextUnformatted("ReinterpretTile");
        ImGui::Text("Source Tile ID: %llu", static_cast<unsigned long long>(op.sourceId));
        labelled("Source Pixel Size:", pixelSizeName(op.sourceSiz, a));
        labelled("Source Pixel Format:", pixelFormatName(op.sourceFmt, b));
        ImGui::Text("Destination Tile ID: %llu", static_cast<unsigned long long>(op.destinationId));
        labelled("Destination Pixel Size:", pixelSizeName(op.destinationSiz, a));
        labelled("Destination Pixel Format:", pixelFormatName(op.destinationFmt, b));
        ImGui::Text("UL Scale S: %d", op.flag);
        ImGui::Text("UL Scale T: %d", op.secondFlag);
        ImGui::Text("Texel Shift: %u %u", uint32_t(op.coordinateAdjustment[0]), uint32_t(op.coordinateAdjustment[1]));
        ImGui::Text("Texel Mask: 0x%X 0x%X", uint32_t(op.coordinateAdjustment[2]),
                    uint32_t(op.coordinateAdjustment[3]));
        ImGui::Text("TLUT Hash: 0x%016llx", static_cast<unsigned long long>(op.tlutHash));
        break;
    default: ImGui::TextUnformatted("Unknown"); break;
    }
}

// Draws one projection and, when open, its calls. The parameter pairOpened is true when the parent
// pair lies on the path of a pending selection, not merely when its header is open. Hovering works
// downwards: a hovered pair or projection header colors the calls below it.
void drawProjectionHeader(PanelFrame& f, uint32_t pairIndex, bool pairOpened, bool pairHovered, FramebufferPair& pair,
                          uint32_t j) {
    Projection& projection = pair.projections[j];
    InspectorState& s = f.state;
    const DrawData& d = f.workload.drawData;
    ImGui::PushID(int(j));
    // Each level requires its parent to be on the selected path. Without that, projection 2 would
    // open in each open pair when just one pair's projection 2 was selected.
    const bool forced = s.selectionPending && pairOpened && j == s.selectedProjection;
    reveal(s, forced, false);
    const bool open = ImGui::CollapsingHeader(projectionName(f.workload, pairIndex, j).c_str());
    const bool hovered = pairHovered || ImGui::IsItemHovered();
    // A closed header has no call loop to apply the color, so the projection is painted here. When
    // it is open, the loop below paints each call.
    if (!open && hovered) paintProjection(projection);
    if (open) {
        ImGui::Indent();
        const FixedRect& sc = projection.scissor;
        ImGui::Text("Scissor: %d %d %d %d", sc.ulx, sc.uly, sc.lrx, sc.lry);
        ImGui::Separator();
        // This one index selects the viewport, clip ratios, matrices and matrix group. Each list
        // is checked on its own, since their lengths may differ.
        const uint32_t t = projection.transformIndex;
        if (projection.type == 1 || projection.type == 2) {
            if (t < d.rspViewports.size() && t < d.rspClipRatios.size()) {
                const RSPViewport& vp = d.rspViewports[t];
                const std::array<int16_t, 4>& ratio = d.rspClipRatios[t];
                // Works out the clip rectangle in quarter pixels as translate minus ratio times
                // scale, times 4. With translate 160, scale 160 and ratios 1 and -1, the edges are
                // 0 and 1280, which is 320 pixels. Depending on the signs either edge may come
                // first, so the smaller and larger are sorted out when printing.
                const int32_t x0 = int32_t(std::lround(4.0f * (vp.translate[0] - ratio[0] * vp.scale[0])));
                const int32_t y0 = int32_t(std::lround(4.0f * (vp.translate[1] - ratio[1] * vp.scale[1])));
                const int32_t x1 = int32_t(std::lround(4.0f * (vp.translate[0] - ratio[2] * vp.scale[0])));
                const int32_t y1 = int32_t(std::lround(4.0f * (vp.translate[1] - ratio[3] * vp.scale[1])));
                ImGui::Separator();
                ImGui::Text("Viewport Scale: %f %f %f", vp.scale[0], vp.scale[1], vp.scale[2]);
                ImGui::Text("Viewport Translate: %f %f %f", vp.translate[0], vp.translate[1], vp.translate[2]);
                ImGui::Text("Viewport Clip Ratios: %d %d %d %d", ratio[0], ratio[1], ratio[2], ratio[3]);
                ImGui::Text("Viewport Rect: %d %d %d %d", std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                            std::max(y0, y1));
            }
            ImGui::Separator();
            ImGui::TextUnformatted("Matrix group:");
            ImGui::Indent();
            if (const TransformGroup* g = groupOf(d.projTransformGroups, d.transformGroups, t))
                ImGui::TextUnformatted(groupLine(*g).c_str());
            ImGui::Unindent();
            auto matrix = [&](const char* label, const std::vector<float4x4>& list) {
                ImGui::TextUnformatted(label);
                if (t < list.size()) matrixRows(list[t]);
                ImGui::Separator();
            };
            matrix("View (estimate):", d.viewTransforms);
            matrix("Projection (estimate):", d.projTransforms);
            matrix("Merged projection (RSP):", d.viewProjTransforms);
            ImGui::Separator();
        }
        for (uint32_t k = 0; k < callCountOf(projection); k++) {
            DrawCall& call = projection.drawCalls[k];
            ImGui::PushID(int(k));
            // Only the selected call asks to scroll; pair and projection headers pass false, so
            // the view ends up at the call or at the load or tile opened inside it.
            reveal(s, forced && k == s.selectedCall, true);
            const bool callOpen = ImGui::CollapsingHeader(format("Call #%u", k).c_str());
            // IsItemHovered refers to the last item submitted, so it must be asked before the
            // call's details add more widgets.
            if (hovered || ImGui::IsItemHovered()) call.highlightColor = HighlightColor::Hover;
            if (callOpen) {
                ImGui::Indent();
                drawCallDetails(f, pair, projection, call);
                ImGui::Unindent();
            }
            ImGui::PopID();
        }
        ImGui::Unindent();
    }
    ImGui::PopID();
}

// Draws the tree from pairs down to calls. It expects updateHighlights to have run already,
// because hover colors are written over the ones assigned there. The index pushed as an id keeps
// equal labels in different pairs apart.
void drawPairTree(PanelFrame& f) {
    InspectorState& s = f.state;
    std::string a, b;
    for (uint32_t i = 0; i < f.workload.framebufferPairs.size(); i++) {
        FramebufferPair& pair = f.workload.framebufferPairs[i];
        ImGui::PushID(int(i));
        const bool forced = s.selectionPending && i == s.selectedPair;
        // While a selection is pending this closes the other pairs as well, so only the chosen
        // path is left open.
        reveal(s, forced, false);
        const bool open = ImGui::CollapsingHeader(framebufferPairName(i).c_str());
        const bool hovered = ImGui::IsItemHovered();
        if (!open && hovered) paintPair(pair);
        if (open) {
            ImGui::Indent();
            ImGui::Text("Display List Address: 0x%08X", pair.displayListAddress);
            ImGui::Text("Display List Counter: %llu", static_cast<unsigned long long>(pair.displayListCount));
            labelled("Flush Reason:", flushReasonText(pair.flushReason));
            ImGui::Separator();
            ImGui::TextUnformatted("Color:");
            ImGui::Indent();
            ImGui::Text("Address: %u / 0x%X", pair.colorImage.address, pair.colorImage.address);
            labelled("Color format:", pixelFormatName(pair.colorImage.fmt, a));
            labelled("Pixel size:", pixelSizeName(pair.colorImage.siz, b));
            ImGui::Text("Width: %u", pair.colorImage.width);
            ImGui::Unindent();
            ImGui::TextUnformatted("Depth:");
            ImGui::Indent();
            ImGui::Text("Address: %u / 0x%X", pair.depthAddress, pair.depthAddress);
            ImGui::Text("Read: %d", int(pair.depthRead));
            ImGui::Text("Write: %d", int(pair.depthWrite));
            ImGui::Unindent();
            const FixedRect& c = pair.drawColorRect;
            const FixedRect& z = pair.drawDepthRect;
            ImGui::Text("Draw Color Area: %d %d %d %d", c.ulx, c.uly, c.lrx, c.lry);
            ImGui::Text("Draw Depth Area: %d %d %d %d", z.ulx, z.uly, z.lrx, z.lry);
            ImGui::Unindent();
            ImGui::Separator();
            // The pair records the operations that run before its draws; nothing runs after them.
            if (!pair.framebufferOperations.empty()) {
                ImGui::PushID(0);
                if (ImGui::TreeNode("Framebuffer Operations(Start)")) {
                    ImGui::Indent();
                    for (size_t n = 0; n < pair.framebufferOperations.size(); n++) {
                        ImGui::PushID(int(n));
                        if (ImGui::TreeNode("Operation", "Operation #%zu", n)) {
                            ImGui::Indent();
                            ImGui::SameLine();
                            drawOperation(pair.framebufferOperations[n]);
                            ImGui::Unindent();
                            ImGui::TreePop();
                        }
                        ImGui::PopID();
                    }
                    ImGui::Unindent();
                    ImGui::TreePop();
                }
                ImGui::PopID();
            }
            ImGui::Indent();
            // Passes on whether this pair is on the selected path and whether its header is
            // hovered, so that both can reach the calls.
            for (uint32_t j = 0; j < projectionCountOf(pair); j++) drawProjectionHeader(f, i, forced, hovered, pair, j);
            ImGui::Unindent();
        }
        ImGui::PopID();
    }
}

// Draws the lists that belong to the whole frame. Where a list may be empty, that is tested before
// the header call, so an empty list leaves no header behind.
void drawStateLists(PanelFrame& f, const VI& vi) {
    Workload& w = f.workload;
    const DrawData& d = w.drawData;
    if (ImGui::CollapsingHeader("VI")) {
        ImGui::Indent();
        inspector_text::drawLines(viLines(vi));
        ImGui::Unindent();
    }
    if (!w.messages.empty() && ImGui::CollapsingHeader("Warnings")) {
        ImGui::Indent();
        for (size_t n = 0; n < w.messages.size(); n++) {
            ImGui::PushID(int(n));
            // The pair tree is drawn after this list, so a selection made by the click can be
            // revealed within the same frame.
            if (ImGui::Selectable(w.messages[n].text.c_str())) f.state.selectFromWarning(w, w.messages[n]);
            ImGui::PopID();
        }
        ImGui::Unindent();
    }
    // The display list records 2-D background commands as groups of calls with their texture.
    if (!w.drawCallGroups.empty()) {
        // Colors the calls of one group. The group's pair and projection are checked first, and
        // the call range is cut at the projection's end. The end is computed in 64 bits so that a
        // large count cannot wrap.
        auto paint = [&](const DrawCallGroup& g) {
            if (g.firstPair >= w.framebufferPairs.size()) return;
            FramebufferPair& pair = w.framebufferPairs[g.firstPair];
            if (g.firstProjection >= projectionCountOf(pair)) return;
            Projection& p = pair.projections[g.firstProjection];
            for (uint64_t k = g.firstCall; k < uint64_t(g.firstCall) + g.count && k < callCountOf(p); k++) {
                p.drawCalls[k].highlightColor = HighlightColor::Hover;
            }
        };
        const bool open = ImGui::CollapsingHeader("S2D Commands");
        // Asked directly after the header and outside the open branch, so hovering the title
        // colors the calls of the listed groups even while it is closed.
        if (ImGui::IsItemHovered()) {
            for (const DrawCallGroup& g : w.drawCallGroups) paint(g);
        }
        if (open) {
            ImGui::Indent();
            for (size_t n = 0; n < w.drawCallGroups.size(); n++) {
                ImGui::PushID(int(n));
                const bool commandOpen = ImGui::CollapsingHeader(format("Command #%zu", n).c_str());
                if (ImGui::IsItemHovered()) paint(w.drawCallGroups[n]);
                if (commandOpen && f.textures != nullptr) {
                    ImGui::Indent();
                    // A group's id is passed as the texture hash, with the same second argument
                    // that a filtered tile uses in drawCallDetails.
                    f.textures->drawReplacementPanel(w.drawCallGroups[n].id, 2);
                    ImGui::Unindent();
                }
                ImGui::PopID();
            }
            ImGui::Unindent();
        }
    }
    if (!d.rspFogs.empty() && ImGui::CollapsingHeader("Fog")) {
        ImGui::Indent();
        for (size_t n = 0; n < d.rspFogs.size(); n++)
            ImGui::Text("Fog #%zu: Mul %f Offset %f", n, d.rspFogs[n].mul, d.rspFogs[n].offset);
        ImGui::Unindent();
    }
    if (!d.rspLights.empty() && ImGui::CollapsingHeader("Lights")) {
        ImGui::Indent();
        for (size_t n = 0; n < d.rspLights.size(); n++) {
            const RSPLight& l = d.rspLights[n];
            ImGui::Text("Light #%zu: DirPos %f %f %f COL %f %f %f COLC %f %f %f KC %u KL %u KQ %u", n, l.posDir[0],
                        l.posDir[1], l.posDir[2], l.col[0], l.col[1], l.col[2], l.colc[0], l.colc[1], l.colc[2], l.kc,
                        l.kl, l.kq);
        }
        ImGui::Unindent();
    }
    if (!d.rspLookAts.empty() && ImGui::CollapsingHeader("LookAt")) {
        ImGui::Indent();
        for (size_t n = 0; n < d.rspLookAts.size(); n++) {
            const RSPLookAt& l = d.rspLookAts[n];
            ImGui::Text("LookAt #%zu: X %f %f %f Y %f %f %f", n, l.x[0], l.x[1], l.x[2], l.y[0], l.y[1], l.y[2]);
        }
        ImGui::Unindent();
    }
    if (!d.modifyPos.empty() && ImGui::CollapsingHeader("Modify")) {
        ImGui::Indent();
        for (const auto& m : d.modifyPos) {
            // The first word packs two things: its lowest bit tells Z from XY and the rest is the
            // number shown. A first word of 13 prints Modify Z and #6.
            ImGui::TextUnformatted((m[0] & 1) != 0 ? "Modify Z" : "Modify XY");
            ImGui::SameLine();
            ImGui::Text("#%u: %u (Raw value)", m[0] >> 1, m[1]);
        }
        ImGui::Unindent();
    }
}

} // namespace

// Builds the key used for a new draw call mod. The tiles pointer must be the start of the frame's
// whole list, since call.tileIndex is added here, and the caller must have checked that range.
// Null is allowed and leaves the key as fromDrawCall made it.
DrawCallKey drawCallModKey(const DrawCall& call, const DrawCallTile* tiles) {
    DrawCallKey key = DrawCallKey::fromDrawCall(call, tiles);
    // Unlike the frame's own keys, a framebuffer tile's copy id counts here.
    for (uint32_t i = 0; tiles != nullptr && i < std::min<uint32_t>(call.tileCount, 8); i++) {
        const DrawCallTile& tile = tiles[call.tileIndex + i];
        // At most 8 hashes are replaced, and a tile with hash 0 keeps the entry that fromDrawCall
        // chose.
        if (tile.hash != 0) key.tmemHashes[i] = tile.hash;
    }
    return key;
}

std::string framebufferPairName(uint32_t index) { return "Framebuffers #" + std::to_string(index); }

// An index out of range leaves the type at 0, and types of 5 or more share the same name, so a
// label is returned in each case. Type 2 at index 4 gives Orthographic #4; a missing projection 7
// gives Unknown #7.
std::string projectionName(const Workload& workload, uint32_t pair, uint32_t index) {
    static const char* const names[5] = {"Unknown", "Perspective", "Orthographic", "Rectangle", "Triangle"};
    uint32_t type = 0;
    if (pair < workload.framebufferPairs.size() && index < projectionCountOf(workload.framebufferPairs[pair])) {
        type = workload.framebufferPairs[pair].projections[index].type;
    }
    return std::string(type < 5 ? names[type] : "Unknown") + " #" + std::to_string(index);
}

// A value without a case is written into scratch and returned from there, so 5 gives Unknown (5).
// The pointer is good until scratch changes or is destroyed. pixelSizeName follows the same rule.
const char* pixelFormatName(uint32_t fmt, std::string& scratch) {
    switch (fmt) {
    case 0: return "G_IM_FMT_RGBA";
    case 2: return "G_IM_FMT_CI";
    case 3: return "G_IM_FMT_IA";
    case 4: return "G_IM_FMT_I";
    default: scratch = format("Unknown (%d)", int(fmt)); return scratch.c_str();
    }
}

const char* pixelSizeName(uint32_t siz, std::string& scratch) {
    static const char* const names[4] = {"G_IM_SIZ_4b", "G_IM_SIZ_8b", "G_IM_SIZ_16b", "G_IM_SIZ_32b"};
    if (siz < 4) return names[siz];
    scratch = format("Unknown (%d)", int(siz));
    return scratch.c_str();
}

const char* flushReasonText(uint32_t reason) {
    switch (reason) {
    case 1: return "The next framebuffer pair samples from this color image.";
    case 2: return "The next framebuffer pair samples from this depth image.";
    case 3: return "The color image was changed.";
    case 4: return "The depth image was changed.";
    case 5: return "All display lists were processed.";
    default: return "No valid reason provided.";
    }
}

// Counts the frame's statistics and assigns each call its color for this frame. It must run before
// the lists and the tree, which paint hover colors on top. Sampler view takes precedence over
// transform group view when both are switched on.
FrameStatistics updateHighlights(InspectorState& s, Workload& w) {
    FrameStatistics stats;
    stats.pairs = uint32_t(w.framebufferPairs.size());
    const DrawData& d = w.drawData;
    // With three pairs, of which just the first has a RAM flag pending, two synchronizations are
    // counted: one for that pair and one for the last. A viewFramebuffer of -1 matches no pair and
    // leaves the stored address unchanged.
    for (uint32_t i = 0; i < w.framebufferPairs.size(); i++) {
        const FramebufferPair& pair = w.framebufferPairs[i];
        if (int64_t(i) == s.viewFramebuffer) {
            s.viewFramebufferAddress = s.viewDepthBuffer ? pair.depthAddress : pair.colorImage.address;
        }
        // A pair is drawn into RDRAM before the next reads it when it needs it, and always at the end.
        if (i + 1 == w.framebufferPairs.size() || pair.colorRAMPending || pair.depthRAMPending)
            stats.synchronizations++;
    }
    forEachCall(w, [&](uint32_t i, uint32_t j, uint32_t k, FramebufferPair&, Projection& projection, DrawCall& call) {
        stats.triangles += call.triangleCount;
        stats.drawCalls++;
        // The popup has already given this call the hover color, so it is left alone. The return
        // comes after the counting, so the call is still part of the statistics.
        if (s.hoverActive && i == s.hoveredPair && j == s.hoveredProjection && k == s.hoveredCall) return;
        uint32_t color = 0;
        if (s.viewNativeSamplers) {
            if (call.tileCount == 0) {
                color = HighlightColor::NoTiles;
            } else {
                // Counts the call's tiles found in tileParams and those whose element 15 is not
                // zero. Three tiles with two such entries give SomeNative; three of three give
                // AllNative and none of three gives NoneNative.
                uint32_t native = 0, known = 0;
                for (uint64_t t = call.tileIndex;
                     t < uint64_t(call.tileIndex) + call.tileCount && t < w.tileParams.size(); t++) {
                    known++;
                    native += w.tileParams[t][15] != 0 ? 1 : 0;
                }
                color = native == known ? HighlightColor::AllNative
                                        : (native == 0 ? HighlightColor::NoneNative : HighlightColor::SomeNative);
            }
        } else if ((projection.type == 1 || projection.type == 2) && s.viewTransformGroups) {
            // The call's lowest model matrix stands for the whole call, even if it uses several. A
            // call whose matrix has no group keeps color 0.
            if (const TransformGroup* g = groupOf(d.worldTransformGroups, d.transformGroups, call.minModelMatrix)) {
                if (g->id == 0xFFFFFFFFu) {
                    // This id is shared by many unrelated matrices, so the matrix index is the
                    // seed and different matrices can be told apart. For other ids the id itself
                    // is the seed, so calls in the same group share one color.
                    color = randomColor(call.minModelMatrix, true);
                } else if (g->id == 0) {
                    color = HighlightColor::GroupZero;
                } else {
                    color = randomColor(g->id, false);
                }
            }
        }
        // Written even when it is 0, which clears a color left from an earlier pass once a view is
        // switched off or the mouse has moved away.
        call.highlightColor = color;
    });
    return stats;
}

// Size codes 1 and 3 use all 32 bits as four byte channels. The others use the low 16 bits as a
// 5551 color, so 0xFFFF0001 with size 2 is read as 0x0001 and the upper half is ignored.
std::array<float, 4> fillColorShown(uint32_t fillColor, uint8_t siz) {
    if (siz != 1 && siz != 3) return rgba5551ToFloat4(uint16_t(fillColor));
    // An 8-bit image holds the word as four pixels of a byte each, in the order of the colour's bytes.
    return rgba8ToFloat4(fillColor);
}

// Turns the registers into text lines in display order, with fields indented one level under their
// register's title. The names for type and anti-aliasing mode are picked by two-bit fields, so
// four-entry tables cover each possible value.
std::vector<std::string> viLines(const VI& vi) {
    static const char* const types[4] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
    static const char* const aaModes[4] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY", "Unknown"};
    std::vector<std::string> l;
    const uint32_t st = vi.status;
    l.push_back("Status:");
    l.push_back(indented(1, format("Type: %s", types[bits(st, 0, 2)])));
    l.push_back(indented(1, format("Gamma Dither Enable: %u", bits(st, 2, 1))));
    l.push_back(indented(1, format("Gamma Correction Enable: %u", bits(st, 3, 1))));
    l.push_back(indented(1, format("Divot Enable: %u", bits(st, 4, 1))));
    l.push_back(indented(1, format("V Bus Clock Enable: %u", bits(st, 5, 1))));
    l.push_back(indented(1, format("Serrate: %u", bits(st, 6, 1))));
    l.push_back(indented(1, format("Test Mode: %u", bits(st, 7, 1))));
    l.push_back(indented(1, format("Anti-Aliasing Mode: %s", aaModes[bits(st, 8, 2)])));
    l.push_back(indented(1, format("Reserved: %u", bits(st, 10, 1))));
    l.push_back(indented(1, format("Diagnostics: %u", bits(st, 11, 1))));
    l.push_back(indented(1, format("Pixel Advance: %u", bits(st, 12, 4))));
    l.push_back(indented(1, format("Dither Filter: %u", bits(st, 16, 1))));
    l.push_back(format("Origin: %u / 0x%X", vi.origin, vi.origin));
    l.push_back(format("Width: %u", vi.width));
    l.push_back(format("Intr: %u", vi.intr));
    l.push_back(format("V Current Line: %u", vi.current));
    // Both burst registers have the same field layout, so one helper splits them and only the
    // title differs.
    auto burst = [&](const char* title, uint32_t r) {
        l.push_back(title);
        l.push_back(indented(1, format("H Sync Width: %u", bits(r, 0, 8))));
        l.push_back(indented(1, format("Color Width: %u", bits(r, 8, 8))));
        l.push_back(indented(1, format("V Sync Width: %u", bits(r, 16, 4))));
        l.push_back(indented(1, format("Color Start: %u", bits(r, 20, 10))));
    };
    burst("Burst:", vi.burst);
    l.push_back(format("V Sync: %u", vi.vSync));
    l.push_back("H Sync:");
    l.push_back(indented(1, format("H Sync: %u", bits(vi.hSync, 0, 12))));
    l.push_back(indented(1, format("Leap: %u", bits(vi.hSync, 16, 5))));
    l.push_back("Leap:");
    l.push_back(indented(1, format("Leap A: %u", bits(vi.leap, 16, 12))));
    l.push_back(indented(1, format("Leap B: %u", bits(vi.leap, 0, 12))));
    l.push_back("H Region:");
    // Start sits in the upper half of the register and end in the lower, ten bits each. A value of
    // 0x006C02EC gives start 108 and end 748. The vertical register is split the same way.
    l.push_back(indented(1, format("H Start: %u", bits(vi.hStart, 16, 10))));
    l.push_back(indented(1, format("H End: %u", bits(vi.hStart, 0, 10))));
    l.push_back("V Region:");
    l.push_back(indented(1, format("V Start: %u", bits(vi.vStart, 16, 10))));
    l.push_back(indented(1, format("V End: %u", bits(vi.vStart, 0, 10))));
    burst("V Burst:", vi.vBurst);
    auto transform = [&](const char* title, const char* axis, uint32_t r) {
        l.push_back(title);
        // The register holds the step in 1024ths and the line shows its inverse: a field of 512
        // prints 2.0 and 1024 prints 1.0. The division is in floating point, so a field of 0
        // prints as infinity and does not trap.
        l.push_back(indented(1, format("%s Scale: %f", axis, 1024.0f / float(bits(r, 0, 12)))));
        // The offset is shown directly in 1024ths, not inverted: a field of 256 prints 0.25.
        l.push_back(indented(1, format("%s Offset: %f", axis, float(bits(r, 16, 12)) / 1024.0f)));
    };
    transform("X Transform:", "X", vi.xScale);
    transform("Y Transform:", "Y", vi.yScale);
    return l;
}

// Draws the tab and then acts on its one request. The editor is opened after drawDebugger has
// closed its child window, so it does not open inside the panel. With a null editor the request is
// dropped.
void drawDebuggerTab(InspectorState& state, const VI& vi, Workload& workload, FramebufferManager* framebufferManager,
                     InspectorTextureControls* textures, DrawCallLibraryEditor* editor) {
    DrawCallKey key;
    bool createMod = false;
    state.drawDebugger(vi, workload, framebufferManager, textures, key, createMod);
    if (createMod && editor != nullptr) editor->openWithKey(key);
}

// Lists the calls found under the mouse. The hover fields are reset on each call, so they are set
// only while an entry is under the mouse, and updateHighlights uses them to keep that call's
// color. Returns whether a selection is waiting to be revealed by the tree.
bool InspectorState::drawCallIndicesPopup(Workload& workload) {
    hoveredPair = hoveredProjection = hoveredCall = 0;
    hoverActive = false;
    if (!ImGui::BeginPopup(CallPopupId)) {
        // The popup is not open, so the paths gathered for it are dropped. EndPopup must not be
        // called on this way out, since BeginPopup returned false.
        callIndices.clear();
        return selectionPending;
    }
    for (const CallPath& entry : callIndices) {
        // The entries are stored indices, and the workload passed in may have fewer pairs,
        // projections or calls, so each level is checked before it is used.
        if (entry.pair >= workload.framebufferPairs.size()) continue;
        FramebufferPair& pair = workload.framebufferPairs[entry.pair];
        if (entry.projection >= projectionCountOf(pair)) continue;
        Projection& projection = pair.projections[entry.projection];
        if (entry.call >= callCountOf(projection)) continue;
        const std::string label = framebufferPairName(entry.pair) + " - " +
                                  projectionName(workload, entry.pair, entry.projection) + " - Call #" +
                                  std::to_string(entry.call);
        const bool clicked = ImGui::Selectable(label.c_str());
        if (ImGui::IsItemHovered()) {
            projection.drawCalls[entry.call].highlightColor = HighlightColor::Hover;
            hoveredPair = entry.pair;
            hoveredProjection = entry.projection;
            hoveredCall = entry.call;
            hoverActive = true;
        }
        if (clicked) {
            // Selects the call alone; the two -1 values mean no particular tile or load.
            select(entry, -1, -1);
            ImGui::CloseCurrentPopup();
            // Leaves the loop but not the function, so EndPopup below still matches BeginPopup.
            break;
        }
    }
    ImGui::EndPopup();
    return selectionPending;
}

// Draws the whole panel in an order that matters: controls first, then updateHighlights with the
// fresh settings, then the lists and the tree, which read the selection and paint hover colors.
// The pending selection is cleared last.
void InspectorState::drawDebugger(const VI& vi, Workload& workload, FramebufferManager* framebufferManager,
                                  InspectorTextureControls* textures, DrawCallKey& key, bool& createMod) {
    // Comes before the lists and the tree, both of which may draw replacement panels in this
    // frame.
    if (textures != nullptr) textures->beginPanelFrame();
    createMod = false;
    PanelFrame f{*this, workload, framebufferManager, textures, key, createMod};
    // The return value can be ignored because ImGui requires EndChild after BeginChild whatever it
    // returned.
    ImGui::BeginChild("##debugger", ImVec2(0, 0), false, 0);
    // The button and the key are joined in one condition, so both arriving in one frame toggle the
    // pause once, not twice.
    if (ImGui::Button(paused ? "Resume (F4)" : "Pause (F4)") || ImGui::IsKeyPressed(SDL_SCANCODE_F4, true)) {
        paused = !paused;
    }
    const int32_t pairCount = int32_t(workload.framebufferPairs.size());
    ImGui::SliderInt("View Framebuffer", &viewFramebuffer, -1, pairCount - 1, "%d");
    // The number of pairs can shrink between frames while the slider's value stays. A stored 7
    // with 5 pairs becomes 4, and with no pairs it becomes -1, which means no framebuffer is
    // viewed.
    viewFramebuffer = std::min(viewFramebuffer, pairCount - 1);
    ImGui::SameLine();
    ImGui::BeginDisabled(viewFramebuffer < 0);
    ImGui::Checkbox("View Depth Buffer", &viewDepthBuffer);
    ImGui::EndDisabled();
    // The slider below needs the number of calls before updateHighlights can run, because that
    // function depends on the checkboxes drawn after the slider. The calls are therefore counted
    // separately here.
    FrameStatistics counted;
    forEachCall(workload,
                [&](uint32_t, uint32_t, uint32_t, FramebufferPair&, Projection&, DrawCall&) { counted.drawCalls++; });
    ImGui::SliderInt("View Draw Call", &viewDrawCall, -1, int32_t(counted.drawCalls), "%d");
    // The upper limit is the count itself, not the last index, so with 20 calls the values run
    // from -1 to 20.
    viewDrawCall = std::min(viewDrawCall, int32_t(counted.drawCalls));
    ImGui::SliderFloat("Interpolation Weight", &interpolationWeight, 0.0f, 1.0f, "%.3f");
    ImGui::Checkbox("View Transform Groups", &viewTransformGroups);
    ImGui::Checkbox("View Native Samplers", &viewNativeSamplers);
    ImGui::Separator();

    const FrameStatistics stats = updateHighlights(*this, workload);
    ImGui::TextUnformatted("Frame stats");
    ImGui::Text("Draw calls: %u", stats.drawCalls);
    ImGui::Text("Triangles: %u", stats.triangles);
    ImGui::Text("Framebuffer Pairs: %u", stats.pairs);
    ImGui::Text("RDRAM Synchronizations: %u", stats.synchronizations);
    ImGui::Separator();

    // Checkbox returns true only in the frame it is clicked, so the camera is taken from a
    // projection when the option is turned on and is not reset while it stays on.
    if (ImGui::Checkbox("Free Camera Enabled", &freeCamera.enabled) && freeCamera.enabled) {
        for (uint32_t i = 0; i < workload.framebufferPairs.size(); i++) {
            const FramebufferPair& pair = workload.framebufferPairs[i];
            for (uint32_t j = 0; j < projectionCountOf(pair); j++) {
                if (pair.projections[j].type == 1) {
                    setCameraFromProjection(workload, i, j);
                    // Ends the search within this pair; the outer loop goes on to the next pair,
                    // so each pair with a type 1 projection calls setCameraFromProjection, in pair
                    // order.
                    break;
                }
            }
        }
    }

    drawStateLists(f, vi);
    ImGui::Separator();
    drawPairTree(f);
    ImGui::EndChild();
    // Cleared only after the tree has been drawn, so that each level could react to it. If it
    // stayed set, reveal would force the nodes open or closed each frame and the user could not
    // change them.
    selectionPending = false;
}

} // namespace Prism
