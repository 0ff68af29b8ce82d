/*
 * Counts and measures what the present loop does and writes it to stderr, CSV logs and BMP
 * captures, as chosen by environment variables. Measuring an image takes two steps: recordReadback
 * records a copy into a readback buffer, and finishReadback maps that buffer once the caller has
 * submitted the commands and waited for them. Both steps share the buffer, its size and the
 * running image index. One instance is made on first use; its mutex guards creation and
 * replacement, while the methods themselves take no lock.
 */
#include "prism/present_diagnostics.hpp"

#include "prism/support.hpp"

#include "facet/render_interface.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Prism {

namespace {

// The fallback applies only when the variable is unset. A value that does not begin with a number
// comes back from atoi as 0.
int32_t integerVariable(const char* name, int32_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? static_cast<int32_t>(std::atoi(value)) : fallback;
}

// Milliseconds since the steady clock's start, through whole microseconds.
double nowMilliseconds() { return static_cast<double>(steadyNanoseconds() / 1000) / 1000.0; }

// Stores the low byte first, as BMP requires, whatever the byte order of the machine. The vector
// must already reach past the last byte written.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Opens on first use and keeps the handle through the reference. After a failed open the handle
// stays null, so the caller must check the result and the next call tries again.
std::FILE* openLog(std::FILE*& file, const char* name) {
    if (file == nullptr) {
        file = std::fopen(name, "w");
    }
    return file;
}

std::mutex instanceMutex;
std::unique_ptr<PresentDiagnostics> instance;

} // namespace

// For lum and log it is enough that the variable exists, so even "0" turns them on. The numbers
// keep the struct's defaults when unset.
PresentDiagnosticsSettings PresentDiagnosticsSettings::fromEnvironment() {
    PresentDiagnosticsSettings s;
    s.lum = std::getenv("HSK_PRESENT_LUM") != nullptr;
    s.log = std::getenv("HSK_PRESENT_LOG") != nullptr;
    s.bmpStart = integerVariable("HSK_BMP_START", s.bmpStart);
    s.bmpCount = integerVariable("HSK_BMP_COUNT", s.bmpCount);
    s.lumEnd = integerVariable("HSK_LUM_END", s.lumEnd);
    return s;
}

// Writes a 14-byte file header, a 40-byte info header and the rows without padding, which 32-bit
// pixels do not need. The pitch is in pixels and must be at least the width.
std::vector<uint8_t> encodePresentBmp(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t rowPitchPixels) {
    const uint32_t imageBytes = width * height * 4;
    // Filling with zeros also sets the header fields not written below, among them the compression
    // field, where zero means uncompressed.
    std::vector<uint8_t> out(54 + static_cast<size_t>(imageBytes), 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, 54 + imageBytes);
    put32(out, 10, 54);
    put32(out, 14, 40);
    put32(out, 18, width);
    // A negative height marks the rows as stored from the top down, so they can be copied in
    // order: 240 lines are stored as -240.
    put32(out, 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));
    put16(out, 26, 1);
    put16(out, 28, 32);
    put32(out, 34, imageBytes);
    for (uint32_t r = 0; r < height; r++) {
        std::memcpy(out.data() + 54 + static_cast<size_t>(r) * width * 4,
                    pixels + static_cast<size_t>(r) * rowPitchPixels * 4, static_cast<size_t>(width) * 4);
    }
    return out;
}

// Averages the three colour bytes of every eighth pixel in every eighth row, leaving the fourth
// byte out. An image of 320 by 240 gives 40 * 30 samples, or 3600 values. An empty image returns 0
// instead of dividing by zero.
double sampledMeanChannel(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t rowPitchPixels) {
    uint64_t sum = 0;
    uint64_t count = 0;
    for (uint32_t y = 0; y < height; y += 8) {
        for (uint32_t x = 0; x < width; x += 8) {
            const uint8_t* p = pixels + (static_cast<size_t>(y) * rowPitchPixels + x) * 4;
            sum += static_cast<uint64_t>(p[0]) + p[1] + p[2];
            count += 3;
        }
    }
    return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

// A start index of 239 lets the first call be measured at once, provided lumEnd lies above it.
PresentDiagnostics::PresentDiagnostics(const PresentDiagnosticsSettings& settings, uint32_t firstLumIndex)
    : settings_(settings), lumIndex_(firstLumIndex) {}

PresentDiagnostics::~PresentDiagnostics() {
    for (std::FILE* f : {ringLog_, lumLog_}) {
        if (f != nullptr) {
            std::fclose(f);
        }
    }
}

void PresentDiagnostics::ringEntryTaken(uint32_t index, uint32_t writeCursor, bool morePending) {
    // The switch is tested first, so no log file is created while measuring is off.
    if (!settings_.lum || openLog(ringLog_, "hsk_pring_log.csv") == nullptr) {
        return;
    }
    std::fprintf(ringLog_, "%.1f,proc,%d,%d,%d\n", nowMilliseconds(), static_cast<int>(index),
                 static_cast<int>(writeCursor), morePending ? 1 : 0);
    std::fflush(ringLog_);
}

void PresentDiagnostics::framebufferOperation(uint32_t type, uint32_t address) {
    // Prints operations 0 to 39 and then each 60th: 60, 120 and so on. The address is shown for
    // type 1 alone and is 0 for other types.
    if (settings_.log && (fbopCounter_ < 40 || fbopCounter_ % 60 == 0)) {
        std::fprintf(stderr, "[hsk][fbop#%d] type=%d addr=0x%X\n", static_cast<int>(fbopCounter_),
                     static_cast<int>(type), type == 1 ? address : 0u);
    }
    fbopCounter_++;
}

void PresentDiagnostics::blit(uint32_t address, uint32_t width, uint32_t siz, bool empty, uint32_t interpolated) {
    const uint32_t n = blitCounter_++;
    // Lines carry the count including this call, so they are numbered 1, 62, 123.
    if (settings_.log && n % 61 == 0) {
        std::fprintf(stderr, "[hsk][blit#%d] addr=0x%X w=%d siz=%d empty=%d interp=%d\n", static_cast<int>(n + 1),
                     address, static_cast<int>(width), static_cast<int>(siz), empty ? 1 : 0,
                     static_cast<int>(interpolated));
    }
}

void PresentDiagnostics::scratchPresent(uint32_t viAddress) {
    const uint32_t n = scratchCounter_++;
    if (settings_.log && n % 30 == 0) {
        std::fprintf(stderr, "[hsk][scratch-present#%d] fbAddr=0x%X (fb lookup MISSED)\n", static_cast<int>(n + 1),
                     viAddress);
    }
}

void PresentDiagnostics::presentLoop(uint32_t framesToPresent, uint32_t count, uint32_t available, const void* target,
                                     bool swapChainValid) {
    const uint32_t n = loopCounter_++;
    if (n % 60 == 0 && settings_.log) {
        std::fprintf(stderr,
                     "[hsk][present-loop#%d] framesToPresent=%d counters.count=%u avail=%u target=%p swapValid=%d\n",
                     static_cast<int>(n + 1), static_cast<int>(framesToPresent), count, available, target,
                     swapChainValid ? 1 : 0);
    }
}

void PresentDiagnostics::acquired(bool noSourceTexture, uint32_t kind, double acquireMilliseconds) {
    if (noSourceTexture) {
        black_++;
    }
    // The mask keeps the index inside the four counters.
    kindCounts_[kind & 3]++;
    acquireTotal_ += acquireMilliseconds;
    acquireMax_ = std::max(acquireMax_, acquireMilliseconds);
    presents_++;
    // Totals gather over 60 presents. Below that the method returns early, so the division further
    // down never meets a zero.
    if (presents_ < 60) {
        return;
    }
    if (settings_.log) {
        std::fprintf(stderr,
                     "[hsk][present] last %d presents: black=%d | notvis=%d ok=%d empty=%d scratch=%d | acquire "
                     "avg=%.1fms max=%.1fms\n",
                     static_cast<int>(presents_), static_cast<int>(black_), static_cast<int>(kindCounts_[0]),
                     static_cast<int>(kindCounts_[2]), static_cast<int>(kindCounts_[1]),
                     static_cast<int>(kindCounts_[3]), acquireTotal_ / presents_, acquireMax_);
    }
    // Cleared even when logging is off, so each report covers one window only.
    black_ = 0;
    presents_ = 0;
    std::fill(std::begin(kindCounts_), std::end(kindCounts_), 0u);
    acquireTotal_ = 0.0;
    acquireMax_ = 0.0;
}

// Returns true only if a copy was recorded. The caller must then submit the list, wait for it and
// call finishReadback.
bool PresentDiagnostics::recordReadback(facet::RenderDevice* device, facet::RenderCommandList* list,
                                        facet::RenderTexture* image, uint32_t width, uint32_t height) {
    if (!settings_.lum) {
        return false;
    }
    // Advances on each call while lum is on, including calls that measure nothing, so the index
    // follows the presents and not the measurements.
    const uint32_t n = lumIndex_++;
    // Measures from index 239 up to, but not including, lumEnd.
    if (n < 239 || static_cast<int64_t>(n) >= settings_.lumEnd || width == 0 || height == 0) {
        return false;
    }
    // Rounds the row up to a multiple of 64 pixels: 1366 becomes 1408, while 1280 stays as it is.
    const uint32_t pitch = (width + 63) & ~63u;
    // The buffer is reused until the size changes. Replacing it requires that no submitted copy
    // still writes to the old one, which holds when the caller waits after each submission.
    if (readbackBuffer_ == nullptr || width != readbackWidth_ || height != readbackHeight_) {
        facet::RenderBufferDesc desc;
        desc.size = static_cast<uint64_t>(height) * pitch * 4;
        desc.heapType = facet::RenderHeapType::READBACK;
        readbackBuffer_ = device->createBuffer(desc);
        readbackWidth_ = width;
        readbackHeight_ = height;
        rowPitch_ = pitch;
    }
    // The image stays in the copy layout afterwards; the caller has to move it to the layout it
    // needs next.
    facet::RenderTextureBarrier toCopy{image, facet::RenderTextureLayout::COPY_SOURCE};
    list->barriers(facet::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    facet::RenderTextureCopyLocation dst;
    dst.buffer = readbackBuffer_.get();
    dst.type = facet::RenderTextureCopyType::PLACED_FOOTPRINT;
    // Blue comes first in this format, as in a 32-bit BMP, so encodePresentBmp can copy rows
    // unchanged.
    dst.placedFootprint = {facet::RenderFormat::B8G8R8A8_UNORM, width, height, 1, rowPitch_, 0};
    facet::RenderTextureCopyLocation src;
    src.texture = image;
    src.type = facet::RenderTextureCopyType::SUBRESOURCE;
    src.subresource = {0, 0};
    list->copyTextureRegion(dst, src);
    return true;
}

void PresentDiagnostics::finishReadback(uint32_t viAddress, uint32_t scannedAddress) {
    if (readbackBuffer_ == nullptr) {
        return;
    }
    const uint8_t* pixels = static_cast<const uint8_t*>(readbackBuffer_->map());
    if (pixels == nullptr) {
        return;
    }
    const double mean = sampledMeanChannel(pixels, readbackWidth_, readbackHeight_, rowPitch_);
    if (openLog(lumLog_, "hsk_present_lum.csv") != nullptr) {
        std::fprintf(lumLog_, "%d,%.1f,0x%X,0x%X,%.2f\n", static_cast<int>(lumIndex_), nowMilliseconds(), viAddress,
                     scannedAddress, mean);
        std::fflush(lumLog_);
    }
    // The index has already moved past the measured image, so the one recorded at 239 is logged
    // and named as 240. The end of the range is added in 64 bits so that large settings cannot
    // overflow.
    const int64_t index = lumIndex_;
    if (index >= settings_.bmpStart && index < static_cast<int64_t>(settings_.bmpStart) + settings_.bmpCount) {
        char name[64];
        std::snprintf(name, sizeof(name), "hsk_present_%04d.bmp", static_cast<int>(index));
        if (std::FILE* f = std::fopen(name, "wb"); f != nullptr) {
            const std::vector<uint8_t> bmp = encodePresentBmp(pixels, readbackWidth_, readbackHeight_, rowPitch_);
            std::fwrite(bmp.data(), 1, bmp.size(), f);
            std::fclose(f);
        }
    }
    readbackBuffer_->unmap();
}

// Has to run while the device still exists, because the buffer came from it. The next measurement
// makes a new one.
void PresentDiagnostics::releaseReadback() {
    readbackBuffer_.reset();
    readbackWidth_ = 0;
    readbackHeight_ = 0;
}

// The reference stays good until resetPresentDiagnostics replaces the instance.
PresentDiagnostics& presentDiagnostics() {
    std::lock_guard lock(instanceMutex);
    if (instance == nullptr) {
        instance = std::make_unique<PresentDiagnostics>(PresentDiagnosticsSettings::fromEnvironment());
    }
    return *instance;
}

// Destroys the current instance, which closes its logs. References obtained earlier must not be
// used afterwards.
void resetPresentDiagnostics(const PresentDiagnosticsSettings& settings, uint32_t firstLumIndex) {
    std::lock_guard lock(instanceMutex);
    instance = std::make_unique<PresentDiagnostics>(settings, firstLumIndex);
}

} // namespace Prism
