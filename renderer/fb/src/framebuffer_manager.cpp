/*
 * Keeps one framebuffer record per RDRAM start address and notices when the memory beneath it no
 * longer matches the last stored hash. checkRAM drives the path towards the GPU: it snapshots the
 * memory, finds changed records, converts their pixels into pooled textures, then queues a write
 * operation or drops the record. The way back has two halves, copyRenderTargetToRAM recording an
 * encode and copyReadbackToRAM later copying the result into RDRAM, matched purely by the order of
 * the calls. Both directions share a record's swappedBytes as scratch space. Record pointers stay
 * valid as the map grows, but not past a discard.
 */
#include "prism/fb/framebuffer_manager.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cmath>

#include "prism/render_worker.hpp"
#include "prism/shader_library.hpp"

namespace Prism {

namespace {

// Adding 3 and clearing the low two bits moves up to the next multiple of 4: 5 becomes 8, while 8
// stays 8.
uint32_t roundUp4(uint32_t v) { return (v + 3u) & ~3u; }

// Whether [address, address + size) lies inside RDRAM.
bool inRDRAM(uint32_t address, uint64_t size, uint32_t rdramSize) { return uint64_t(address) + size <= rdramSize; }

} // namespace

uint32_t scaledSize(uint32_t n, float scale) {
    const double r = std::round(double(n) * double(scale));
    // The negated comparison also catches NaN, which would make the integer cast undefined.
    if (!(r >= 1.0)) return 1;
    return r >= 16384.0 ? 16384 : uint32_t(r);
}

// Same rounding as scaledSize, but 0 is a valid result because a position may lie on the edge.
uint32_t scaledPosition(uint32_t n, float scale) {
    const double r = std::round(double(n) * double(scale));
    if (!(r >= 0.0)) return 0;
    return r >= 16384.0 ? 16384 : uint32_t(r);
}

// FNV-1a over the four address bytes, lowest first, so addresses that differ in a few bits still
// spread over the buckets.
size_t FramebufferManager::AddressHash::operator()(uint32_t address) const {
    uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < 4; ++i) {
        h ^= (address >> (8 * i)) & 0xFF;
        h *= 0x100000001B3ull;
    }
    return size_t(h);
}

// The strict comparison gives ties to the lowest index: counts 2, 5, 5, 1 yield 1, and all zeros
// yield 0.
uint32_t Framebuffer::bestDitherPattern() const {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 4; ++i) {
        if (ditherPatternCounts[i] > ditherPatternCounts[best]) best = i;
    }
    return best;
}

uint32_t Framebuffer::copyRAMToTexture(RenderWorker* worker, PooledTexture* pooledTexture, const uint8_t* rdramBytes,
                                       uint32_t available, uint32_t rowCount, uint8_t fmt, bool force,
                                       const ShaderLibrary* shaderLibrary, bool imagePixels) {
    // The scratch buffer is sized in whole words and only grows, so repeated conversions reuse it.
    const uint32_t n = rowCount * imageRowBytes(width);
    const uint32_t padded = roundUp4(n);
    if (swappedBytes.size() < padded) swappedBytes.resize(padded, 0);
    swapFromHostWords(swappedBytes.data(), rdramBytes, n, available);
    return ramConverter.convert(worker, pooledTexture, width, rowCount, siz, fmt, swappedBytes.data(), force,
                                shaderLibrary, imagePixels);
}

// A non-null result is still marked in use, so the caller must release it or leave it to the
// pool's reset.
PooledTexture* Framebuffer::copyRAMToPooledTexture(RenderWorker* worker, TexturePool& texturePool, uint32_t usage,
                                                   uint8_t fmt, const uint8_t* bytes, uint32_t available,
                                                   uint32_t rowCount, const ShaderLibrary* shaderLibrary,
                                                   bool imagePixels) {
    PooledTexture* pooled = texturePool.useTexture(worker, usage == 2, width, rowCount, shaderLibrary->usesHDR);
    if (pooled == nullptr) return nullptr;
    // A forced conversion counts every pixel, so zero means nothing was converted and the texture
    // goes straight back to the pool.
    if (copyRAMToTexture(worker, pooled, bytes, available, rowCount, fmt, true, shaderLibrary, imagePixels) == 0) {
        texturePool.release(pooled->id);
        return nullptr;
    }
    return pooled;
}

PooledTexture* Framebuffer::copyStoredRAMToTexture(RenderWorker* worker, const RAMSnapshotStore& snapshotStore,
                                                   TexturePool& texturePool, uint32_t usage, uint8_t fmt,
                                                   int32_t pairIndex, uint32_t rowStart, uint32_t rowCount,
                                                   const ShaderLibrary* shaderLibrary, bool imagePixels) {
    const uint32_t rowBytes = imageRowBytes(width);
    // Guards the division by rowBytes below.
    if (rowBytes == 0) return nullptr;
    // The address must match the start of a stored entry exactly; an entry that merely contains
    // this row is not found.
    const RAMSnapshotStore::Entry* entry = snapshotStore.find(pairIndex, addressStart + rowStart * rowBytes);
    if (entry == nullptr) return nullptr;
    // Only the rows the snapshot holds.
    rowCount = std::min(rowCount, entry->size / rowBytes);
    if (rowCount == 0) return nullptr;
    return copyRAMToPooledTexture(worker, texturePool, usage, fmt, snapshotStore.data(*entry), entry->size, rowCount,
                                  shaderLibrary, imagePixels);
}

// Only records GPU work. The pixels reach RDRAM through a later copyReadbackToRAM with the same
// rows, once that work has completed.
void Framebuffer::copyRenderTargetToRAM(RenderWorker* worker, RenderTarget* renderTarget, uint32_t w, uint32_t rowStart,
                                        uint32_t rowEnd, uint8_t fmt, uint32_t ditherRandomSeed,
                                        const ShaderLibrary* shaderLibrary) {
    ramConverter.encode(worker, renderTarget, w, rowStart, rowEnd, siz, fmt, bestDitherPattern(), ditherRandomSeed,
                        shaderLibrary);
}

bool Framebuffer::copyReadbackToRAM(uint8_t* rdram, uint32_t rdramSize, uint32_t w, uint32_t rowStart,
                                    uint32_t rowEnd) {
    if (rowEnd <= rowStart) return false;
    const uint32_t rowBytes = imageRowBytes(w);
    const uint64_t n = uint64_t(rowEnd - rowStart) * rowBytes;
    // Computed in 64 bits so a high start address plus the row offset cannot wrap back into RDRAM.
    const uint64_t address = uint64_t(addressStart) + uint64_t(rowStart) * rowBytes;
    if (swappedBytes.size() < n) swappedBytes.resize(size_t(n), 0);
    // The set is consumed even when its rows are skipped, so later sets stay in order.
    if (!ramConverter.readBack(rowStart, rowEnd, w, siz, swappedBytes.data())) return false;
    // Testing the address first makes the narrowing cast lossless.
    if (address > rdramSize || !inRDRAM(uint32_t(address), n, rdramSize)) return false;
    swapToHostWords(rdram + address, swappedBytes.data(), uint32_t(n));
    return true;
}

FramebufferManager::FramebufferManager() = default;

// Releasing in the body fixes the order as written here, instead of the reverse order of the
// member declarations.
FramebufferManager::~FramebufferManager() {
    texturePool = TexturePool();
    regions.clear();
    reinterpretSets.clear();
    dummyPaletteTexture.reset();
    reinterpretations.clear();
    tileCopies.clear();
    framebuffers.clear();
}

Framebuffer* FramebufferManager::get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    std::unique_ptr<Framebuffer>& slot = framebuffers[address];
    if (slot == nullptr) slot = std::make_unique<Framebuffer>();
    Framebuffer& fb = *slot;
    // Both flags compare against the previous call's values, so they must be set before the fields
    // are overwritten.
    fb.widthChanged = width != fb.width;
    fb.sizChanged = siz != fb.siz;
    // A new layout restarts the height. With the same layout the height only grows until
    // resetTracking: requests for 200, 240 and 100 rows leave 240.
    if (fb.widthChanged || fb.sizChanged) {
        fb.maxHeight = height;
        fb.loadedHeight = 0;
    } else {
        fb.maxHeight = std::max(fb.maxHeight, height);
        height = fb.maxHeight;
    }
    fb.height = height;
    fb.siz = siz;
    fb.width = width;
    fb.addressStart = address;
    // Uses the grown height, and comes after siz is stored because imageRowBytes is handed only
    // the width. The end saturates instead of wrapping.
    const uint64_t end = uint64_t(address) + uint64_t(fb.imageRowBytes(width)) * height;
    fb.addressEnd = end > UINT32_MAX ? UINT32_MAX : uint32_t(end);
    return &fb;
}

Framebuffer* FramebufferManager::find(uint32_t address) {
    auto it = framebuffers.find(address);
    return it != framebuffers.end() ? it->second.get() : nullptr;
}

Framebuffer* FramebufferManager::findMostRecent(uint32_t start, uint32_t end) {
    Framebuffer* best = nullptr;
    for (auto& [address, fb] : framebuffers) {
        // On equal stamps the record visited later wins, which depends on the map's iteration
        // order.
        if (fb->overlaps(start, end) && (best == nullptr || fb->modificationStamp >= best->modificationStamp)) {
            best = fb.get();
        }
    }
    return best;
}

// With maxHeight at zero, the next get takes its height as requested, and updateRAMHashes skips
// the record until then.
void FramebufferManager::resetTracking() {
    for (auto& [address, fb] : framebuffers) {
        fb->maxHeight = 0;
        for (uint32_t& c : fb->ditherPatternCounts) c = 0;
    }
}

void FramebufferManager::markOverwritten(const Framebuffer* except, uint32_t start, uint32_t end) {
    for (auto& [address, fb] : framebuffers) {
        if (fb.get() != except && fb->overlaps(start, end)) fb->overwritten = true;
    }
}

void FramebufferManager::updateRAMHashes(const uint8_t* rdram, uint32_t rdramSize) {
    for (auto& [address, fb] : framebuffers) {
        // Records not requested since resetTracking keep their old hash, so findChangedRAM still
        // reports changes made to their memory meanwhile.
        if (fb->maxHeight > 0 && fb->ramBytes > 0 && inRDRAM(fb->addressStart, fb->ramBytes, rdramSize)) {
            fb->ramHash = XXH3_64bits(rdram + fb->addressStart, fb->ramBytes);
        }
    }
}

// With store set, a change is reported once, since the new hash becomes the baseline; without it,
// the same change is found again on the next call.
void FramebufferManager::findChangedRAM(const uint8_t* rdram, uint32_t rdramSize, std::vector<Framebuffer*>& list,
                                        bool store) {
    list.clear();
    for (auto& [address, fb] : framebuffers) {
        // A framebuffer that covers no bytes yet (or lies outside RDRAM) has nothing to compare.
        if (fb->ramBytes == 0 || !inRDRAM(fb->addressStart, fb->ramBytes, rdramSize)) continue;
        const uint64_t digest = XXH3_64bits(rdram + fb->addressStart, fb->ramBytes);
        if (digest == fb->ramHash) continue;
        list.push_back(fb.get());
        if (store) fb->ramHash = digest;
    }
}

void FramebufferManager::storeRAM(RAMSnapshotStore& store, const uint8_t* rdram, uint32_t rdramSize,
                                  int32_t pairIndex) {
    for (auto& [address, fb] : framebuffers) {
        // Unlike the hash checks, a framebuffer running past the end of RDRAM is kept here, with
        // its snapshot clipped to what exists.
        if (fb->ramBytes == 0 || fb->addressStart >= rdramSize) continue;
        // Whole words, so a conversion of the trailing partial word finds all of it.
        const uint32_t size = std::min<uint64_t>(roundUp4(fb->ramBytes), uint64_t(rdramSize) - fb->addressStart);
        store.append(pairIndex, fb->addressStart, rdram + fb->addressStart, size);
    }
}

// The conversions compare with the previous image, so each one submits the worker's list and waits
// for it to obtain its count.
void FramebufferManager::uploadRAM(RenderWorker* worker, Framebuffer* const* list, size_t count, TexturePool& pool,
                                   const uint8_t* rdram, uint32_t rdramSize, bool checkDiscard,
                                   std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discards,
                                   const ShaderLibrary* shaderLibrary) {
    for (size_t i = 0; i < count; ++i) {
        Framebuffer* fb = list[i];
        const uint32_t n = fb->imageRowBytes(fb->width) * fb->height;
        if (n == 0 || !inRDRAM(fb->addressStart, n, rdramSize)) continue;
        const uint32_t available = std::min<uint64_t>(roundUp4(n), uint64_t(rdramSize) - fb->addressStart);
        PooledTexture* pooled = pool.useTexture(worker, fb->format == FramebufferFormatDepth, fb->width, fb->height,
                                                shaderLibrary->usesHDR);
        if (pooled == nullptr) continue;
        const uint32_t changed = fb->copyRAMToTexture(worker, pooled, rdram + fb->addressStart, available, fb->height,
                                                      fb->format, false, shaderLibrary);
        // Turns pixels into bytes: 1000 changed pixels at siz 2 add (1000 << 2) >> 1 = 2000. The
        // sum carries over between calls, so small changes add up.
        fb->ramChangedBytes += (changed << fb->siz) >> 1;
        // From a quarter of the tracked bytes on, the record is dropped rather than patched: with
        // 153600 bytes, the limit is 38400.
        if (checkDiscard && fb->ramChangedBytes >= fb->ramBytes / 4) {
            discards.push_back(fb->addressStart);
        } else {
            operations.push_back(makeWriteChangesOperation(fb->addressStart, pooled->id));
        }
    }
}

void FramebufferManager::discardFramebuffers(const std::vector<uint32_t>& addresses) {
    // Erasing destroys the record along with its converter and buffers; an address without a
    // record is ignored.
    for (uint32_t address : addresses) framebuffers.erase(address);
}

void FramebufferManager::checkRAM(RenderWorker* worker, RAMSnapshotStore& store, TexturePool& pool,
                                  const uint8_t* rdram, uint32_t rdramSize, int32_t pairIndex,
                                  std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discards,
                                  const ShaderLibrary* shaderLibrary) {
    // Snapshots cover unchanged framebuffers too, so copyStoredRAMToTexture can later find their
    // memory as it was at this pair.
    storeRAM(store, rdram, rdramSize, pairIndex);
    findChangedRAM(rdram, rdramSize, changedFramebuffers, true);
    if (!changedFramebuffers.empty()) {
        // The scope ends before the discard below destroys converters that the uploads used.
        RenderWorkerScope scope(worker);
        uploadRAM(worker, changedFramebuffers.data(), changedFramebuffers.size(), pool, rdram, rdramSize, true,
                  operations, discards, shaderLibrary);
    }
    // Addresses already in the list when the caller passes it are discarded as well, since nothing
    // here clears it first.
    discardFramebuffers(discards);
    // The list points at records the discard may just have deleted.
    changedFramebuffers.clear();
}

} // namespace Prism
