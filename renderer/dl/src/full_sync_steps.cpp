// Steps of the full sync that finish a frame's records on the CPU: the texture-tile checks, the
// lights the draw calls had in force, the material defaults and the light estimate, and the
// submission log.
#include "prism/dl/draw_call.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/submission_log.hpp"
#include "prism/dl/texture_resolution.hpp"
#include "prism/dl/workload.hpp"
#include "prism/render_configuration.hpp"
#include "prism/user_configuration.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Prism {

namespace {

// The texels one axis of a tile can sample: from the draw's texture-coordinate bounds, then
// limited by the clamp and the mask as the RDP wraps them.
struct SampledRange {
    int64_t min = INT32_MIN;
    int64_t max = INT32_MAX;
};

SampledRange sampledRange(bool boundsValid, int32_t lo, int32_t hi, uint8_t shift, uint16_t ul, uint16_t lr,
                          uint8_t mask, uint8_t cm) {
    SampledRange r;
    if (boundsValid) {
        const double scale = tileShiftScale(shift);
        r.min = int64_t(clampToInt(double(lo) * scale)) - (ul >> 2);
        r.max = int64_t(ceilToInt(double(hi) * scale)) - (ul >> 2);
    }
    if ((cm & 2) != 0 || mask == 0) {
        r.min = std::max<int64_t>(r.min, 0);
        r.max = std::min<int64_t>(r.max, (int64_t(lr) - int64_t(ul) + 3) >> 2);
    }
    if (mask != 0) {
        const int64_t m = int64_t(1) << std::min<uint8_t>(mask, 15);
        r.max = r.min < 0 ? m : std::min(r.max, m);
    }
    return r;
}

uint16_t sampleSize(int64_t texels) { return uint16_t(std::clamp<int64_t>(texels, 1, UINT16_MAX)); }

void setWord(std::array<uint8_t, 108>& block, uint32_t word, uint32_t value) {
    std::memcpy(block.data() + word * 4, &value, 4);
}

void setFloat(std::array<uint8_t, 108>& block, uint32_t word, float value) {
    setWord(block, word, std::bit_cast<uint32_t>(value));
}

} // namespace

bool State::developerMode() const {
    return deviceContext.userConfig != nullptr && deviceContext.userConfig->developerMode;
}

void State::addTileMessage(Workload& w, std::string text, uint32_t tileIndex) {
    WorkloadMessage m;
    m.type = WorkloadMessage::TextureTile;
    m.text = std::move(text);
    m.indices[0] = tileIndex;
    w.messages.push_back(std::move(m));
}

// A tile copy is kept only when what the draw samples lies inside the copy; a tile that may read
// past TMEM is narrowed to what it samples, and what stays slow is reported.
void State::checkTextureTiles(bool developer) {
    Workload& w = workload();
    for (uint32_t i = 0; i < uint32_t(w.drawCallTiles.size()); ++i) {
        DrawCallTile& t = w.drawCallTiles[i];
        if (t.valid == 0) continue;
        const TileDescriptor& d = t.tile;
        const bool clampS = (d.cms & 2) != 0 || d.masks == 0, clampT = (d.cmt & 2) != 0 || d.maskt == 0;
        auto report = [&](const char* what) {
            if (developer) addTileMessage(w, "Texture tile #" + std::to_string(i) + ": " + what, i);
        };
        if (clampS && d.lrs < d.uls) {
            report(
                "The tile uses horizontal clamp, but the left coordinate is a higher value than the right coordinate. "
                "Only one column of pixels can be used.");
        }
        if (clampT && d.lrt < d.ult) {
            report("The tile uses vertical clamp, but the top coordinate is a higher value than the bottom coordinate. "
                   "Only one row of pixels can be used.");
        }
        if (t.usesTileCopy == 0 && t.rawTMEM == 0) continue;
        const FixedRect& b = t.texcoordBounds;
        const SampledRange s = sampledRange(b.ulx <= b.lrx, b.ulx, b.lrx, d.shifts, d.uls, d.lrs, d.masks, d.cms);
        const SampledRange u = sampledRange(b.uly <= b.lry, b.uly, b.lry, d.shiftt, d.ult, d.lrt, d.maskt, d.cmt);
        if (t.usesTileCopy != 0) {
            if (s.max <= t.copyWidth && u.max <= t.copyHeight)
                t.rawTMEM = 0;
            else
                t.usesTileCopy = 0;
        }
        if (t.rawTMEM == 0) continue;
        if (t.sampleWidth > 4096 || t.sampleHeight > 4096) {
            t.sampleWidth = sampleSize(s.max);
            t.sampleHeight = sampleSize(u.max);
            t.rawTMEM = samplesBeyondTMEM(d, t.sampleWidth, t.sampleHeight) ? 1 : 0;
        }
        if (t.rawTMEM != 0) {
            report("The tile can sample more bytes than what TMEM can hold due to using a big mask or big clamp "
                   "coordinates. Unable to provide a fast path for texture sampling.");
        }
    }
}

// The directional lights of the call and then its ambient one; lights marked as point lights are
// left out when the microcode and the geometry mode light points.
void State::accumulateLights(LightAccumulator& accumulator) {
    const uint32_t count = uint32_t(std::clamp(rsp->lightCount, 0, RSP::kLightCount - 1));
    const bool skipMarked =
        rsp->gbi != nullptr && rsp->gbi->pointLighting != 0 && (rsp->geometryMode() & G_POINT_LIGHTING) != 0;
    addDirectionalLights(accumulator, rsp->lights, count, skipMarked);
    addAmbientLight(accumulator, rsp->lights, count);
}

void State::applyMaterialsAndLights() {
    Workload& w = workload();
    w.lights.insert(w.lights.end(), enabledLightPresets.begin(), enabledLightPresets.end());
    const float materialValue = lightEstimateMaterial ? lightEstimateMaterialValue : 0.0f;
    for (FramebufferPair& pair : w.framebufferPairs) {
        for (uint32_t p = 0; p < pair.projectionCount && p < pair.projections.size(); ++p) {
            Projection& projection = pair.projections[p];
            for (DrawCall& call : projection.drawCalls) {
                std::array<uint8_t, 108>& m = call.material;
                static constexpr float defaults[20] = {0,    0, 1, 0, 1, 0, 0, 0, 0.5f, 0.5f,
                                                       0.5f, 5, 1, 1, 0, 0, 1, 0, 0,    0};
                setFloat(m, 0, materialValue);
                for (uint32_t word = 1; word <= 20; ++word) setFloat(m, word, defaults[word - 1]);
                setWord(m, 21, 0xFFFFFFFFu);
                for (uint32_t word = 22; word <= 25; ++word) setWord(m, word, 0);
                if (((call.otherModeL >> 10) & 3) == 3) {
                    setFloat(m, 15, 0.02f);
                    setFloat(m, 16, 0.02f);
                } else if ((call.otherModeL & 0x30) == 0) {
                    for (uint32_t word = 18; word <= 20; ++word) setFloat(m, word, 1.0f);
                    setWord(m, 21, 0);
                }
                if (applyDrawCallPresets) {
                    const DrawCallTile* tiles =
                        size_t(call.tileIndex) + call.tileCount <= w.drawCallTiles.size() && call.tileCount != 0
                            ? &w.drawCallTiles[call.tileIndex]
                            : nullptr;
                    applyDrawCallPresets(call, tiles);
                }
                w.materials.push_back(m);
            }
            if (projection.type == ProjectionPerspective && lightEstimateEnabled) {
                projection.lights.push_back(
                    estimateLight(projection.lightAccumulator, lightEstimateIntensity, lightEstimateDistance));
            }
        }
    }
}

bool State::rendersToRAM() const {
    if (extRenderToRAM <= 1) return extRenderToRAM == 1;
    return deviceContext.emulatorConfig != nullptr && deviceContext.emulatorConfig->renderToRAM;
}

void State::renderFramebufferPairs(uint32_t upTo) {
    if (immediateRendering != nullptr) immediateRendering->renderFramebufferPairs(*this, upTo);
}

void State::resizeTargets(bool resizeListed) {
    if (immediateRendering != nullptr) immediateRendering->resizeTargets(*this, resizeListed);
}

// The frame's pairs rendered on this thread. A pair that samples what an earlier pair drew needs
// that pair rendered first; copying on the CPU needs every earlier pair in RDRAM.
void State::renderPairsNow() {
    Workload& w = workload();
    immediateRendering->prepare(*this);
    resizeTargets(true);
    immediateRendering->beginRecording(*this, true);
    const bool copyWithGPU = this->copyWithGPU();
    const uint32_t count = uint32_t(w.framebufferPairs.size());
    uint32_t loadCursor = 0, tileCursor = 0;
    resolvedTileCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        FramebufferPair& pair = w.framebufferPairs[i];
        if (!copyWithGPU) pair.renderEarlierFirst = i > 0;
        if (pair.renderEarlierFirst) {
            if (textureRequests != nullptr) textureRequests->waitForUploadQueue();
            renderFramebufferPairs(i);
            immediateRendering->beginRecording(*this, false);
        }
        // The pair's textures are resolved once what it samples is rendered; a rendering before
        // that must not take the pair's tiles, whose hashes are not known yet.
        resolveTextures(w, i, loadCursor, tileCursor);
        resolvedTileCount = std::max(resolvedTileCount, tileCursor);
    }
    if (textureRequests != nullptr) textureRequests->waitForUploadQueue();
    renderFramebufferPairs(count);
}

void State::writeSubmissionLog() {
    static const bool on = std::getenv("HSK_PRESENT_LUM") != nullptr;
    if (!on) return;
    static SubmissionLog log("hsk_submit_log.csv");
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    log.write(workload(), double(us) / 1000.0);
}

SubmissionLog::~SubmissionLog() {
    if (file != nullptr) std::fclose(file);
}

bool SubmissionLog::write(const Workload& workload, double milliseconds) {
    if (file == nullptr) file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    for (size_t i = 0; i < workload.framebufferPairs.size(); ++i) {
        std::fprintf(file, "%.1f,0x%X,%u\n", milliseconds, workload.framebufferPairs[i].colorImage.address,
                     uint32_t(i));
    }
    std::fflush(file);
    return true;
}

} // namespace Prism
