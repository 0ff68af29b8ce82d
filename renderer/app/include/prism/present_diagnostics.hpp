// Developer diagnostics of the present path: rate-limited log lines, a CSV trace of the present
// ring and, with HSK_PRESENT_LUM, a read-back of presented images written as a luminance CSV and
// a few BMP files in the current directory. They watch the present path and change nothing in it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace facet {
struct RenderBuffer;
struct RenderCommandList;
struct RenderDevice;
struct RenderTexture;
} // namespace facet

namespace Prism {

struct PresentDiagnosticsSettings {
    bool lum = false; // HSK_PRESENT_LUM
    bool log = false; // HSK_PRESENT_LOG
    int32_t bmpStart = 600;
    int32_t bmpCount = 13;
    int32_t lumEnd = 1500;

    static PresentDiagnosticsSettings fromEnvironment();
};

// The 54-byte header and top-down rows of a 32-bit BMP, pixels in B, G, R, A order.
std::vector<uint8_t> encodePresentBmp(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t rowPitchPixels);

// The mean of the B, G and R bytes of every pixel whose column and row are multiples of 8.
double sampledMeanChannel(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t rowPitchPixels);

// Process-wide state of the diagnostics. Everything runs on the "Prism Present" thread.
class PresentDiagnostics {
public:
    explicit PresentDiagnostics(const PresentDiagnosticsSettings& settings, uint32_t firstLumIndex = 0);
    ~PresentDiagnostics();

    const PresentDiagnosticsSettings& settings() const { return settings_; }

    void ringEntryTaken(uint32_t index, uint32_t writeCursor, bool morePending);
    void framebufferOperation(uint32_t type, uint32_t address);
    void blit(uint32_t address, uint32_t width, uint32_t siz, bool empty, uint32_t interpolated);
    void scratchPresent(uint32_t viAddress);
    void presentLoop(uint32_t framesToPresent, uint32_t count, uint32_t available, const void* target,
                     bool swapChainValid);
    // kind: 0 not visible, 1 empty, 2 ok, 3 scratch.
    void acquired(bool noSourceTexture, uint32_t kind, double acquireMilliseconds);

    // Records the copy of the image into the read-back buffer when this present is measured;
    // returns whether it did, so finishReadback runs after the submission was waited for.
    bool recordReadback(facet::RenderDevice* device, facet::RenderCommandList* list, facet::RenderTexture* image,
                        uint32_t width, uint32_t height);
    void finishReadback(uint32_t viAddress, uint32_t scannedAddress);
    // The buffer belongs to the device and must go before it does.
    void releaseReadback();

    uint32_t lumIndex() const { return lumIndex_; }

private:
    PresentDiagnosticsSettings settings_;
    uint32_t fbopCounter_ = 0;
    uint32_t blitCounter_ = 0;
    uint32_t scratchCounter_ = 0;
    uint32_t loopCounter_ = 0;
    uint32_t lumIndex_ = 0;
    uint32_t black_ = 0;
    uint32_t kindCounts_[4] = {};
    uint32_t presents_ = 0;
    double acquireTotal_ = 0.0;
    double acquireMax_ = 0.0;
    std::unique_ptr<facet::RenderBuffer> readbackBuffer_;
    uint32_t readbackWidth_ = 0;
    uint32_t readbackHeight_ = 0;
    uint32_t rowPitch_ = 0;
    std::FILE* ringLog_ = nullptr;
    std::FILE* lumLog_ = nullptr;
};

// The one instance of the process, made from the environment on first use.
PresentDiagnostics& presentDiagnostics();
// Tests replace it with fresh counters and their own settings, optionally starting the present
// count later so a measured present comes sooner.
void resetPresentDiagnostics(const PresentDiagnosticsSettings& settings, uint32_t firstLumIndex = 0);

} // namespace Prism
