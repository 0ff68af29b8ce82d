// Stand-in for the display-list side's framebuffer manager until it exists: the records that
// closing a framebuffer pair updates, and the TMEM match of a sampled tile (never a match yet).
// Everything is inline so that nothing here can clash with the real manager's symbols.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>

namespace Prism {

struct Framebuffer {
    uint32_t addressStart = 0;
    uint32_t addressEnd = 0;
    uint8_t siz = 0;
    uint8_t format = 0;
    uint16_t width = 0;
    uint32_t height = 0;
    uint32_t ramBytes = 0;
    uint32_t ramChangedBytes = 0;
    uint64_t modificationStamp = 0;
    bool widthChanged = false, sizChanged = false, overwritten = false;
    uint32_t ditherPatternCounts[4] = {};

    uint32_t imageRowBytes(uint32_t w) const { return (w << siz) >> 1; }
    bool overlaps(uint32_t start, uint32_t end) const { return start < addressEnd && addressStart < end; }
    void clearChangeFlags() { widthChanged = sizChanged = overwritten = false; }
    void addDitherPatternCounts(const uint32_t counts[4]) {
        for (int i = 0; i < 4; ++i) ditherPatternCounts[i] += counts[i];
    }
};

struct FramebufferTMEMMatch {
    uint16_t width = 0, height = 0;
    bool drawnThisFrame = false;
    bool reinterpret = false;
    uint8_t siz = 0, fmt = 0;
    uint64_t tileCopyId = 0;
};

class FramebufferManager {
public:
    Framebuffer& get(uint32_t address, uint8_t siz, uint16_t width, uint32_t height) {
        auto [it, created] = framebuffers.try_emplace(address);
        Framebuffer& fb = it->second;
        if (!created) {
            fb.widthChanged = fb.widthChanged || fb.width != width;
            fb.sizChanged = fb.sizChanged || fb.siz != siz;
        }
        fb.addressStart = address;
        fb.width = width;
        fb.siz = siz;
        fb.height = std::max(fb.height, height);
        fb.addressEnd = address + fb.imageRowBytes(width) * fb.height;
        return fb;
    }
    Framebuffer* find(uint32_t address) {
        auto it = framebuffers.find(address);
        return it == framebuffers.end() ? nullptr : &it->second;
    }
    uint64_t nextModificationStamp() { return ++stamp; }
    void markOverwritten(const Framebuffer* except, uint32_t start, uint32_t end) {
        for (auto& [address, fb] : framebuffers) {
            if (&fb != except && fb.overlaps(start, end)) fb.overwritten = true;
        }
    }
    FramebufferTMEMMatch findTMEMRegion(uint32_t, uint32_t, uint32_t, uint32_t) const { return {}; }

    std::map<uint32_t, Framebuffer> framebuffers;
    uint64_t stamp = 0;
};

} // namespace Prism
