// The texture cache: its upload thread, stream workers and the small members the display-list
// side calls every frame.
#include "textures/texture_cache.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/platform.hpp"
#include "prism/descriptor_sets.hpp"
#include "prism/render_worker.hpp"
#include "prism/shader_library.hpp"
#include "textures/texture.hpp"

namespace Prism {

namespace {

// Turns queued TMEM bytes into GPU textures on one upload thread, while stream workers read
// replacement pictures from packs. Each upload pass copies on the copy queue, decodes on the
// direct queue, waits for the fence and only then publishes to the texture map. Missing pictures
// become stream requests, whose results come back to the upload thread through a queue. Separate
// mutexes guard the map, the upload queues and the stream requests; where two are held, the map's
// is taken first. Evicted textures wait on a list until no deletion hold is left.
std::atomic<uint64_t> tmemTextureCounter{0};
std::atomic<uint64_t> rgbaTextureCounter{0};

void sleepOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

} // namespace

namespace {

// A pack of many bad files gets a few lines, not one per file.
std::atomic<uint32_t> packReadComplaints{0};
constexpr uint32_t PackReadComplaintsShown = 20;

// The atomic counter gives each caller its own number, whichever thread it is on. Numbers 0 to 19
// print their file, number 20 prints the closing note, and later ones stay silent.
void complainAboutPackFile(const std::string& path, const std::string& what) {
    const uint32_t n = packReadComplaints.fetch_add(1, std::memory_order_relaxed);
    if (n < PackReadComplaintsShown) {
        std::fprintf(stderr, "[prism][pack] %s %s\n", path.c_str(), what.c_str());
    } else if (n == PackReadComplaintsShown) {
        std::fprintf(stderr, "[prism][pack] further unreadable pack files are not listed\n");
    }
}

} // namespace

// Returns true only when the whole file is in bytes. An empty or missing size is refused without a
// message, and the early refusals leave bytes as they were, so a caller that reuses the vector
// must check the result.
bool TextureCache::readPackFile(FileSystem& fileSystem, const std::string& path, std::vector<uint8_t>& bytes,
                                uint64_t limit) {
    const size_t size = fileSystem.getSize(path);
    if (size == 0) return false;
    // A caller can lower the limit but not raise it above the fixed maximum.
    limit = std::min(limit, ReplacementFileMaxSize);
    if (size > limit) {
        complainAboutPackFile(path, "is " + std::to_string(size) + " bytes, over the limit of " +
                                        std::to_string(limit) + " bytes for one pack file; not loaded");
        return false;
    }
    // The size came from the pack: memory may still run out for it, which refuses the file only.
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        complainAboutPackFile(path, "is " + std::to_string(size) + " bytes, more than the memory left; not loaded");
        bytes = {};
        return false;
    }
    if (fileSystem.load(path, bytes.data(), size)) return true;
    complainAboutPackFile(path,
                          "could not be read: its bytes are missing (the pack changed or was cut short) or do not "
                          "match its size or checksum");
    bytes.clear();
    return false;
}

// The command list, fence, semaphore and pool must exist before the threads start, since the
// upload loop uses them without further checks.
TextureCache::TextureCache(RenderWorker* directWorker_, RenderWorker* copyWorker_, uint32_t streamThreadCount,
                           ShaderLibrary* shaderLibrary_)
    : shaderLibrary(shaderLibrary_), directWorker(directWorker_), copyWorker(copyWorker_) {
    textureMap.replacementMapEnabled = true;
    loaderCommandList = copyWorker->commandQueue->createCommandList();
    loaderFence = copyWorker->device->createCommandFence();
    copyToDirectSemaphore = directWorker->device->createCommandSemaphore();
    facet::RenderPoolDesc poolDesc;
    poolDesc.heapType = facet::RenderHeapType::UPLOAD;
    poolDesc.useLinearAlgorithm = true;
    poolDesc.allowOnlyBuffers = true;
    uploadPool = directWorker->device->createPool(poolDesc);

    // Set before the thread starts; otherwise the loop could see false and end at once.
    uploadThreadRunning = true;
    uploadThread = std::make_unique<std::thread>(&TextureCache::uploadLoop, this);
    // Workers count as busy until they first reach their wait, where each takes one off. With four
    // threads the count starts at 4 and reaches 0 only when all four are waiting, so a wait for
    // idle cannot succeed before they have started.
    busyStreamWorkers = int32_t(streamThreadCount);
    for (uint32_t i = 0; i < streamThreadCount; ++i) streamThreads.push_back(std::make_unique<StreamThread>(this));
}

// Stops the producers before their consumer: stream workers push into the upload queues, so they
// are joined first and the upload thread after them. GPU objects go last, when no thread can use
// them.
TextureCache::~TextureCache() {
    // Dropping the waiting requests means only the files already being read have to finish.
    waitForStreamIdle(true);
    streamThreads.clear();
    {
        // The flag changes under the mutex so that the upload thread cannot test it, miss the
        // notification and then sleep for good.
        std::lock_guard lock(uploadQueueMutex);
        uploadThreadRunning = false;
    }
    uploadQueueChanged.notify_all();
    uploadThread->join();
    uploadThread.reset();
    decodeDescriptorSets.clear();
    uploadBuffers.clear();
    loadBuffers.clear();
    // Results that arrived after the last pass were never given to the map, so this queue is their
    // only owner.
    for (StreamResult& result : streamResultQueue) delete result.texture;
    streamResultQueue.clear();
    // The upload buffers came from this pool and are released before it.
    uploadPool.reset();
    copyToDirectSemaphore.reset();
    loaderFence.reset();
    loaderCommandList.reset();
}

// Copies the bytes into the queue entry, so the caller may reuse its buffer on return. With null
// or no bytes the upload is still queued, and it ends as a texture one texel wide with nothing
// copied into it.
void TextureCache::queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, int32_t byteCount,
                                      uint32_t width, uint32_t height, uint32_t tlut, const TileDescriptor& loadTile,
                                      bool decodeTMEM) {
    TextureUpload upload;
    upload.hash = hash;
    upload.creationFrame = creationFrame;
    upload.width = width;
    upload.height = height;
    upload.tlut = tlut;
    upload.loadTile = loadTile;
    upload.decodeTMEM = decodeTMEM;
    // The TMEM image is 4096 bytes; a longer or negative count from a caller is cut, not trusted.
    if (bytes != nullptr && byteCount > 0) {
        upload.bytes.assign(bytes, bytes + std::min<int32_t>(byteCount, int32_t(RDP::kTMEMSize)));
    }
    {
        std::lock_guard lock(uploadQueueMutex);
        uploadQueue.push_back(std::move(upload));
    }
    uploadQueueChanged.notify_all();
}

// Entries stay in the queue until their pass has published them, so an empty queue means that the
// queued textures have been through the map, not merely that they were picked up. Replacement
// checks and stream results are not waited for.
void TextureCache::waitForUploadQueue() {
    std::unique_lock lock(uploadQueueMutex);
    uploadQueueFinished.wait(lock, [&] { return uploadQueue.empty(); });
}

bool TextureCache::useTexture(uint64_t hash, uint64_t submissionFrame, uint32_t& slot, float2& scale,
                              std::array<float, 3>& dimensions, bool& hasReplacement, bool& hasMipmaps,
                              bool& halfShift) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.use(hash, submissionFrame, slot, scale, dimensions, hasReplacement, hasMipmaps, halfShift);
}

bool TextureCache::useTexture(uint64_t hash, uint64_t submissionFrame, uint32_t& slot) {
    float2 scale;
    std::array<float, 3> dimensions;
    bool hasReplacement, hasMipmaps, halfShift;
    return useTexture(hash, submissionFrame, slot, scale, dimensions, hasReplacement, hasMipmaps, halfShift);
}

// The pointer is used after the lock is gone. A deletion hold taken beforehand keeps the texture
// alive if it is evicted in the meantime.
Texture* TextureCache::getTexture(uint32_t slot) {
    std::lock_guard lock(textureMapMutex);
    return slot < textureMap.textures.size() ? textureMap.textures[slot] : nullptr;
}

// Returns the undecoded TMEM texture, not the decoded picture. The lookup and the slot read share
// one lock, so the slot cannot be reassigned between them, as it could between separate calls to
// useTexture and getTexture.
facet::RenderTexture* TextureCache::usePalette(uint64_t tlutHash, uint64_t textureCacheFrame) {
    float2 scale;
    std::array<float, 3> dimensions;
    bool hasReplacement, hasMipmaps, halfShift;
    uint32_t slot = 0;
    std::lock_guard lock(textureMapMutex);
    if (!textureMap.use(tlutHash, textureCacheFrame, slot, scale, dimensions, hasReplacement, hasMipmaps, halfShift)) {
        return nullptr;
    }
    const Texture* texture = slot < textureMap.textures.size() ? textureMap.textures[slot] : nullptr;
    return texture != nullptr ? texture->tmem.get() : nullptr;
}

bool TextureCache::evictTextures(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.evict(submissionFrame, evictedHashes);
}

// Holds are counted, so several workloads can overlap and the evicted textures are freed only when
// the last one releases. Each hold needs its own release.
void TextureCache::holdDeletions() {
    std::lock_guard lock(textureMapMutex);
    ++deletionHolds;
}

void TextureCache::releaseDeletions() {
    std::lock_guard lock(textureMapMutex);
    // A release without a hold does not take the count below zero, but it still frees what is
    // waiting.
    if (deletionHolds > 0) --deletionHolds;
    if (deletionHolds == 0) deleteEvictedTextures();
}

// The caller must hold textureMapMutex and have seen the hold count at zero.
void TextureCache::deleteEvictedTextures() {
    for (Texture* texture : textureMap.evictedTextures) delete texture;
    textureMap.evictedTextures.clear();
}

uint64_t TextureCache::getAverageStreamLoadTime() {
    std::lock_guard lock(streamStatsMutex);
    // The total and the count change together under this mutex, so a total above zero implies a
    // count above zero. Loads of 300 and 501 microseconds give 801 / 2 = 400, rounded down.
    return streamLoadTimeTotal == 0 ? 0 : streamLoadTimeTotal / streamLoadCount;
}

// Polls until every worker sits in its wait. A worker queues its result before it stops counting
// as busy, so finished pictures are then in streamResultQueue, though the upload thread may not
// have taken them yet.
void TextureCache::waitForStreamIdle(bool clearRequests) {
    if (clearRequests) {
        std::lock_guard lock(streamRequestMutex);
        streamRequests = {};
    }
    for (;;) {
        {
            // The lock is dropped before each sleep, because workers need it to change the count.
            std::lock_guard lock(streamRequestMutex);
            if (busyStreamWorkers <= 0) return;
        }
        sleepOneMillisecond();
    }
}

// Runs one pass per wake-up: take the queues, enter streamed pictures, record copies, resolve
// replacement checks, submit both queues, wait, publish. The vectors live outside the loop to
// reuse their memory, so each must be empty again when a pass ends.
void TextureCache::uploadLoop() {
    platform::set_current_thread_name("Prism Texture");
    std::vector<TextureUpload> batch;
    std::vector<ReplacementResolvedPath> checks;
    std::vector<StreamResult> results;
    std::vector<std::pair<uint64_t, Texture*>> newTextures;
    // A replacement decided during the pass but applied only after the fence, so the map never
    // offers a picture whose GPU work is still running.
    struct Assignment {
        uint64_t hash;
        Texture* texture;
        ReplacementShift shift;
        bool referenced;
    };
    std::vector<Assignment> assignments;
    std::vector<facet::RenderTextureBarrier> copyBarriers, decodeBarriers, finalBarriers;
    std::vector<Texture*> evicted;
    uint64_t generation = 0;

    while (uploadThreadRunning) {
        {
            std::unique_lock lock(uploadQueueMutex);
            uploadQueueChanged.wait(lock, [&] {
                return !uploadThreadRunning || !uploadQueue.empty() || !replacementCheckQueue.empty() ||
                       !streamResultQueue.empty();
            });
            if (!uploadThreadRunning) break;
            // The batch is copied, not moved out, because waitForUploadQueue takes an empty queue
            // to mean finished work. The entries are erased at the end of the pass.
            batch = uploadQueue;
            checks.insert(checks.end(), replacementCheckQueue.begin(), replacementCheckQueue.end());
            results.insert(results.end(), streamResultQueue.begin(), streamResultQueue.end());
            replacementCheckQueue.clear();
            streamResultQueue.clear();
            // Read under the same lock as the queues, so a later difference shows that the packs
            // changed after this work was taken.
            generation = packGeneration;
        }

        // Checks and pictures taken before the packs were cleared name packs that are gone.
        auto dropStale = [&] {
            if (generation == packGeneration) return false;
            for (StreamResult& result : results) delete result.texture;
            results.clear();
            checks.clear();
            return true;
        };

        // The pass holds deletions like a workload does: a pack clear on another thread may put
        // textures this pass records barriers for on the deletion list before its GPU work is done.
        {
            std::lock_guard lock(textureMapMutex);
            ++deletionHolds;
        }
        // Must be called under textureMapMutex, exactly once on each way out of the pass.
        auto releaseHold = [&] {
            if (--deletionHolds == 0) deleteEvictedTextures();
        };

        if (!results.empty()) {
            std::lock_guard lock(textureMapMutex);
            if (!dropStale()) {
                ReplacementMap& map = textureMap.replacementMap;
                for (StreamResult& result : results) {
                    map.addLoadedTexture(result.texture, result.packIndex, result.relativePath, !result.preload,
                                         &evicted);
                    // addLoadedTexture returns before counting a picture that cannot be evicted,
                    // so its bytes are added here. They go into both totals, as a preloaded
                    // picture counts as permanently in use.
                    if (result.preload) {
                        map.usedTextureBytes += result.texture->memorySize;
                        map.cachedTextureBytes += result.texture->memorySize;
                    }
                    // A later result in this loop may evict this picture again. The barrier stays
                    // valid, because the deletion hold keeps the texture alive until the pass is
                    // over.
                    finalBarriers.push_back({result.texture->texture.get(), facet::RenderTextureLayout::SHADER_READ});
                    if (result.packIndex < map.pendingPaths.size()) {
                        auto& pending = map.pendingPaths[result.packIndex];
                        // Several texture hashes may be waiting for the same path. All of them
                        // become checks again, and these now normally find the picture loaded.
                        auto [first, last] = pending.equal_range(result.relativePath);
                        for (auto it = first; it != last; ++it) checks.push_back(it->second);
                        pending.erase(first, last);
                    }
                }
                textureMap.evictedTextures.insert(textureMap.evictedTextures.end(), evicted.begin(), evicted.end());
                evicted.clear();
            }
            results.clear();
        }

        // This happens, for example, when stale results were the only work. The batch is empty, so
        // the upload queue needs no trimming, but the hold must still be given back.
        if (batch.empty() && checks.empty() && finalBarriers.empty()) {
            std::lock_guard lock(textureMapMutex);
            releaseHold();
            continue;
        }

        {
            std::lock_guard lock(uploadPoolMutex);
            // One buffer per batch position, kept for later passes. Reuse works because each pass
            // waits for its fence, and the size suffices because queued bytes are cut to the TMEM
            // size.
            while (uploadBuffers.size() < batch.size()) {
                facet::RenderBufferDesc desc;
                desc.size = RDP::kTMEMSize;
                desc.heapType = facet::RenderHeapType::UPLOAD;
                uploadBuffers.push_back(uploadPool->createBuffer(desc));
            }
        }
        while (decodeDescriptorSets.size() < batch.size()) {
            decodeDescriptorSets.push_back(std::make_unique<TextureDecodeDescriptorSet>(directWorker->device));
        }

        facet::RenderCommandList* copyList = copyWorker->commandList.get();
        copyList->begin();
        // Adds exactly one entry to newTextures per upload, in order, so batch[i], newTextures[i],
        // uploadBuffers[i] and decodeDescriptorSets[i] belong together in the loops below.
        for (size_t i = 0; i < batch.size(); ++i) {
            const TextureUpload& upload = batch[i];
            auto* texture = new Texture();
            texture->creationFrame = upload.creationFrame;
            texture->width = upload.width;
            texture->height = upload.height;
            texture->tlut = upload.tlut;
            texture->loadTile = upload.loadTile;
            texture->decodeTMEM = upload.decodeTMEM;
            texture->bytesTMEM = upload.bytes;
            texture->format = facet::RenderFormat::R8_UINT;
            facet::RenderTextureDesc desc;
            desc.dimension = facet::RenderTextureDimension::TEXTURE_1D;
            // An upload without bytes still needs a texture of valid size, so the width is at
            // least 1.
            desc.width = std::max<uint32_t>(uint32_t(upload.bytes.size()), 1);
            desc.height = 1;
            desc.depth = 1;
            desc.mipLevels = 1;
            desc.arraySize = 1;
            desc.format = facet::RenderFormat::R8_UINT;
            texture->tmem = copyWorker->device->createTexture(desc);
            texture->tmem->setName("Texture Cache TMEM #" + std::to_string(tmemTextureCounter++));
            if (!upload.bytes.empty()) {
                void* mapped = uploadBuffers[i]->map();
                std::memcpy(mapped, upload.bytes.data(), upload.bytes.size());
                uploadBuffers[i]->unmap();
            }
            newTextures.emplace_back(upload.hash, texture);
            copyBarriers.push_back({texture->tmem.get(), facet::RenderTextureLayout::COPY_DEST});
        }
        if (!copyBarriers.empty()) {
            copyList->barriers(facet::RenderBarrierStage::COPY, nullptr, 0, copyBarriers.data(),
                               uint32_t(copyBarriers.size()));
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            const TextureUpload& upload = batch[i];
            Texture* texture = newTextures[i].second;
            if (!upload.bytes.empty()) {
                const uint32_t size = uint32_t(upload.bytes.size());
                facet::RenderTextureCopyLocation dst, src;
                dst.texture = texture->tmem.get();
                dst.type = facet::RenderTextureCopyType::SUBRESOURCE;
                dst.subresource.index = 0;
                dst.subresource.arrayIndex = 0;
                src.buffer = uploadBuffers[i].get();
                src.type = facet::RenderTextureCopyType::PLACED_FOOTPRINT;
                // The bytes lie as a single row: 4096 bytes are 4096 one-byte texels, with a row
                // length of 4096 and offset 0.
                src.placedFootprint = {facet::RenderFormat::R8_UINT, size, 1, 1, size, 0};
                copyList->copyTextureRegion(dst, src);
            }
            // Recorded for undecoded uploads too, because palettes are read straight from the TMEM
            // texture. The barrier runs on the direct queue, after the copy.
            decodeBarriers.push_back({texture->tmem.get(), facet::RenderTextureLayout::SHADER_READ});
            if (upload.decodeTMEM) {
                texture->format = facet::RenderFormat::R8G8B8A8_UNORM;
                facet::RenderTextureDesc desc;
                desc.dimension = facet::RenderTextureDimension::TEXTURE_2D;
                desc.width = std::max<uint32_t>(upload.width, 1);
                desc.height = std::max<uint32_t>(upload.height, 1);
                desc.depth = 1;
                desc.mipLevels = 1;
                desc.arraySize = 1;
                desc.format = facet::RenderFormat::R8G8B8A8_UNORM;
                // The compute shader writes this texture, so it needs storage access and the
                // GENERAL layout until the dispatch is done.
                desc.flags = facet::RenderTextureFlag::STORAGE | facet::RenderTextureFlag::UNORDERED_ACCESS;
                texture->texture = directWorker->device->createTexture(desc);
                texture->texture->setName("Texture Cache RGBA32 #" + std::to_string(rgbaTextureCounter++));
                TextureDecodeDescriptorSet& set = *decodeDescriptorSets[i];
                set.get()->setTexture(set.TMEM, texture->tmem.get(), facet::RenderTextureLayout::SHADER_READ);
                set.get()->setTexture(set.RGBA32, texture->texture.get(), facet::RenderTextureLayout::GENERAL);
                decodeBarriers.push_back({texture->texture.get(), facet::RenderTextureLayout::GENERAL});
            }
            // Taken anew for each upload and released at the end of the iteration, so other
            // threads can reach the map in between. If the packs changed, the check is skipped
            // here and made again after publishing.
            std::lock_guard lock(textureMapMutex);
            if (!dropStale()) {
                checkReplacement(textureMap.replacementMap, upload.hash, uint16_t(upload.width),
                                 uint16_t(upload.height), upload.tlut, upload.loadTile, upload.bytes, upload.decodeTMEM,
                                 checks, 0);
            }
        }

        if (!checks.empty()) {
            std::lock_guard lock(textureMapMutex);
            if (!dropStale()) {
                ReplacementMap& map = textureMap.replacementMap;
                for (const ReplacementResolvedPath& check : checks) {
                    if (check.packIndex >= map.fileSystems.size()) continue;
                    Texture* real = map.getLoadedTexture(check.packIndex, check.relativePath);
                    Texture* assigned = real;
                    // A streamed picture that is not loaded yet may be stood in for by its low-mip
                    // version, while the full one is requested.
                    if (real == nullptr && check.operation == ReplacementOperation::Stream) {
                        Texture* provisional = nullptr;
                        auto lowMip = map.lowMipCacheTextures.find(check.relativePath);
                        if (lowMip != map.lowMipCacheTextures.end()) {
                            provisional = lowMip->second.texture.get();
                            // The low-mip texture is moved to its readable layout once, on first
                            // use. The flag may be set before the barrier runs, since the
                            // assignment is published only after the fence.
                            if (!lowMip->second.readyForSampling) {
                                finalBarriers.push_back(
                                    {provisional->texture.get(), facet::RenderTextureLayout::SHADER_READ});
                                lowMip->second.readyForSampling = true;
                            }
                        }
                        // The insert succeeds only for the first check of a path, so ten textures
                        // sharing one picture cause one file read. Each of them is still added to
                        // pendingPaths below.
                        if (map.requestedPaths[check.packIndex].insert(check.relativePath).second) {
                            {
                                std::lock_guard requestLock(streamRequestMutex);
                                streamRequests.push_back({check.packIndex, check.relativePath, false});
                            }
                            streamRequestChanged.notify_all();
                        }
                        // Remembered even when a low-mip picture is assigned, so that the arrival
                        // of the full picture brings this check back and replaces it.
                        map.pendingPaths[check.packIndex].emplace(check.relativePath, check);
                        if (provisional == nullptr) continue;
                        // Operations other than Stream read and load the picture on this thread,
                        // within the current pass.
                        assigned = provisional;
                    } else if (real == nullptr) {
                        std::vector<uint8_t> bytes;
                        if (!readPackFile(*map.fileSystems[check.packIndex], check.relativePath, bytes,
                                          packFileLimit.load()))
                            continue;
                        // The buffer feeds a copy recorded in this pass, so it has to live until
                        // the fence; loadBuffers is cleared after that.
                        loadBuffers.emplace_back();
                        real = loadTextureFromBytes(copyWorker->device, copyList, bytes, loadBuffers.back());
                        if (real == nullptr) continue;
                        // No early budget here: a picture assigned earlier in this pass holds no
                        // reference until the batch is published.
                        map.addLoadedTexture(real, check.packIndex, check.relativePath, true);
                        finalBarriers.push_back({real->texture.get(), facet::RenderTextureLayout::SHADER_READ});
                        assigned = real;
                    }
                    const bool referenced = check.operation != ReplacementOperation::Preload && assigned == real;
                    assignments.push_back({check.hash, assigned, check.shift, referenced});
                }
                textureMap.evictedTextures.insert(textureMap.evictedTextures.end(), evicted.begin(), evicted.end());
                evicted.clear();
            }
            checks.clear();
        }

        copyList->end();
        facet::RenderCommandList* lists[] = {copyList};
        facet::RenderCommandSemaphore* semaphores[] = {copyToDirectSemaphore.get()};
        // Submitted even when nothing was recorded, because the direct queue's submission waits
        // for this semaphore.
        copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, semaphores, 1, nullptr);

        facet::RenderCommandList* directList = directWorker->commandList.get();
        directList->begin();
        if (!decodeBarriers.empty()) {
            directList->barriers(facet::RenderBarrierStage::GRAPHICS | facet::RenderBarrierStage::COMPUTE, nullptr, 0,
                                 decodeBarriers.data(), uint32_t(decodeBarriers.size()));
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            const TextureUpload& upload = batch[i];
            if (!upload.decodeTMEM || shaderLibrary == nullptr) continue;
            Texture* texture = newTextures[i].second;
            TextureDecodeCB cb;
            cb.Resolution[0] = upload.width;
            cb.Resolution[1] = upload.height;
            cb.fmt = upload.loadTile.fmt;
            cb.siz = upload.loadTile.siz;
            // The tile gives its TMEM position and line length in 64-bit words, while the shader
            // gets bytes: a line of 4 becomes a stride of 32.
            cb.address = uint32_t(upload.loadTile.tmem) * 8;
            cb.stride = uint32_t(upload.loadTile.line) * 8;
            cb.tlut = upload.tlut;
            cb.palette = upload.loadTile.palette;
            directList->setPipeline(shaderLibrary->textureDecode.pipeline.get());
            directList->setComputePipelineLayout(shaderLibrary->textureDecode.layout.get());
            directList->setComputePushConstants(0, &cb);
            directList->setComputeDescriptorSet(decodeDescriptorSets[i]->get(), 0);
            // Rounds up to whole groups of 8, so a width of 33 gives (33 + 7) / 8 = 5 groups and
            // the last column is covered, while 32 gives 4.
            directList->dispatch((upload.width + 7) / 8, (upload.height + 7) / 8, 1);
            finalBarriers.push_back({texture->texture.get(), facet::RenderTextureLayout::SHADER_READ});
        }
        if (!finalBarriers.empty()) {
            directList->barriers(facet::RenderBarrierStage::GRAPHICS | facet::RenderBarrierStage::COMPUTE, nullptr, 0,
                                 finalBarriers.data(), uint32_t(finalBarriers.size()));
        }
        directList->end();
        facet::RenderCommandList* directLists[] = {directList};
        directWorker->commandQueue->executeCommandLists(directLists, 1, semaphores, 1, nullptr, 0,
                                                        directWorker->commandFence.get());
        // Everything after this relies on the GPU being done: staging buffers and descriptor sets
        // are reused, load buffers are freed, and the textures are published.
        directWorker->commandQueue->waitForCommandFence(directWorker->commandFence.get());
        loadBuffers.clear();

        {
            std::lock_guard lock(textureMapMutex);
            for (auto& [hash, texture] : newTextures) {
                // The same hash twice (queued again before its eviction was seen) keeps the first.
                if (textureMap.hashMap.count(hash) != 0) {
                    textureMap.evictedTextures.push_back(texture);
                    continue;
                }
                textureMap.add(hash, texture->creationFrame, texture);
            }
            // Pictures of packs cleared meanwhile are already on the deletion list. The packs'
            // refresh did not see this batch's textures yet, so they are checked again here.
            if (generation == packGeneration) {
                // Runs after the additions above, so a hash uploaded in this very pass is already
                // in the map.
                for (const Assignment& a : assignments) {
                    textureMap.replace(a.hash, a.texture, a.shift == ReplacementShift::Half, a.referenced);
                }
            } else if (!batch.empty()) {
                {
                    // Nested inside the map lock, in the order used throughout. The new checks are
                    // taken up by the next pass of this loop.
                    std::lock_guard queueLock(uploadQueueMutex);
                    for (const TextureUpload& upload : batch) {
                        checkReplacement(textureMap.replacementMap, upload.hash, uint16_t(upload.width),
                                         uint16_t(upload.height), upload.tlut, upload.loadTile, upload.bytes,
                                         upload.decodeTMEM, replacementCheckQueue, 0);
                    }
                }
                uploadQueueChanged.notify_all();
            }
            // The byte budget is applied only now, when the assignments have been made, so
            // pictures that gained a reference are off the unused list.
            textureMap.replacementMap.evict(evicted);
            textureMap.evictedTextures.insert(textureMap.evictedTextures.end(), evicted.begin(), evicted.end());
            evicted.clear();
            releaseHold();
        }

        {
            std::lock_guard lock(uploadQueueMutex);
            // New uploads are appended behind the batch, so the front entries are exactly the ones
            // handled. With a batch of 3 and 2 added meanwhile, the first 3 of 5 go and 2 remain
            // for the next pass.
            uploadQueue.erase(uploadQueue.begin(), uploadQueue.begin() + ptrdiff_t(batch.size()));
        }
        batch.clear();
        newTextures.clear();
        assignments.clear();
        copyBarriers.clear();
        decodeBarriers.clear();
        finalBarriers.clear();
        uploadQueueFinished.notify_all();
    }
}

// The running flag and the worker must be ready before the thread starts, since the loop uses both
// at once. Each thread has its own copy worker and so shares no command list with the others.
TextureCache::StreamThread::StreamThread(TextureCache* cache_) : cache(cache_) {
    running = true;
    worker = std::make_unique<RenderWorker>(cache->directWorker->device, "Prism Stream Worker",
                                            facet::RenderCommandListType::COPY);
    thread = std::make_unique<std::thread>(&StreamThread::loop, this);
}

// The flag is changed under the mutex of the wait, so the wake-up cannot be missed. The join lets
// a request in progress finish before its staging buffer and worker are released.
TextureCache::StreamThread::~StreamThread() {
    {
        std::lock_guard lock(cache->streamRequestMutex);
        running = false;
    }
    cache->streamRequestChanged.notify_all();
    thread->join();
    stagingBuffer.reset();
    thread.reset();
    worker.reset();
}

void TextureCache::StreamThread::loop() {
    platform::set_current_thread_name("Prism Stream");
    platform::set_current_thread_priority(2); // below normal: streaming must not hold up a frame
    std::vector<uint8_t> bytes;
    while (running) {
        StreamRequest request;
        bool taken = false;
        {
            std::unique_lock lock(cache->streamRequestMutex);
            // A worker counts as idle only inside this wait. Both changes happen under the lock
            // that waitForStreamIdle takes, and every continue below leads back here, which keeps
            // the count balanced.
            --cache->busyStreamWorkers;
            cache->streamRequestChanged.wait(lock, [&] { return !running || !cache->streamRequests.empty(); });
            ++cache->busyStreamWorkers;
            if (!cache->streamRequests.empty()) {
                // Requests are added at the back and taken from the back, so the newest is served
                // first: after A, B and C, the next free worker takes C.
                request = std::move(cache->streamRequests.back());
                cache->streamRequests.pop_back();
                taken = true;
            }
        }
        if (!taken || request.relativePath.empty()) continue;

        // The packs are replaced only while every worker is idle, so the pack list is stable here.
        const auto start = std::chrono::steady_clock::now();
        FileSystem* fileSystem = request.packIndex < cache->textureMap.replacementMap.fileSystems.size()
                                     ? cache->textureMap.replacementMap.fileSystems[request.packIndex].get()
                                     : nullptr;
        const bool read = fileSystem != nullptr &&
                          readPackFile(*fileSystem, request.relativePath, bytes, cache->packFileLimit.load());
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        {
            // The time covers only the file read, not the loading or the GPU copy, and failed
            // reads count as well.
            std::lock_guard lock(cache->streamStatsMutex);
            cache->streamLoadTimeTotal += uint64_t(elapsed);
            cache->streamLoadCount += 1;
        }
        // The path stays in requestedPaths, so later checks of the same picture do not queue the
        // failed file again.
        if (!read) continue;

        worker->commandList->begin();
        Texture* texture = loadTextureFromBytes(worker->device, worker->commandList.get(), bytes, stagingBuffer);
        // Ended before the result is checked, so that the next request can begin the list even
        // after a failure.
        worker->commandList->end();
        if (texture == nullptr) continue;
        worker->execute();
        // The copy must be finished before the picture is handed over and before stagingBuffer
        // serves the next request.
        worker->wait();
        {
            std::lock_guard lock(cache->uploadQueueMutex);
            // Ownership passes to the queue: the upload loop gives the picture to the map or
            // deletes it as stale, and the cache's destructor deletes what is left.
            cache->streamResultQueue.push_back({texture, request.packIndex, request.relativePath, request.preload});
        }
        cache->uploadQueueChanged.notify_all();
    }
}

} // namespace Prism
