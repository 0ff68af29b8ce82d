/*
 * Moves images between N64-style RAM bytes and GPU textures with compute shaders. On the way in,
 * convert uploads the bytes to a staging buffer and decodes them into a pooled pair of textures,
 * one holding values and one marking changed pixels, comparing with the previous staging buffer
 * where it can. On the way out, encode writes a render target's rows into the newest staging
 * buffer and records a copy to a readback buffer. Once the caller has executed the list and
 * waited, readBack fetches those rows in the order they were encoded. resetFrame then keeps the
 * newest staging set as the next comparison base.
 */
#include "prism/fb/ram_conversion.hpp"

#include <algorithm>
#include <cstring>

#include "prism/fb/render_target.hpp"
#include "prism/render_worker.hpp"
#include "prism/shader_library.hpp"
#include "texture_desc.hpp"

namespace Prism {

using namespace facet;

namespace {

// Rounds up to a multiple of 32: 1 gives 32, 32 stays 32, 33 gives 64. Zero stays zero, which
// useTexture relies on to reject empty sizes.
uint32_t roundUp32(uint32_t v) { return (v + 31u) & ~31u; }

// Picks the element type through which a shader sees the pixel bytes. Just the low two bits of siz
// count; codes 0 and 1 both read single bytes, so a pixel smaller than a byte has to be unpacked
// by the shader.
RenderFormat pixelWordFormat(uint32_t siz) {
    switch (siz & 3) {
    case 2: return RenderFormat::R16_UINT;
    case 3: return RenderFormat::R32_UINT;
    default: return RenderFormat::R8_UINT;
    }
}

std::unique_ptr<RenderTexture> storageTexture(RenderDevice* device, uint32_t width, uint32_t height,
                                              RenderFormat format) {
    return device->createTexture(
        texture2D(width, height, format, RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
}

std::unique_ptr<RenderBuffer> makeBuffer(RenderDevice* device, uint64_t size, RenderHeapType heap, uint32_t flags) {
    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = heap;
    desc.flags = flags;
    return device->createBuffer(desc);
}

void bufferBarrier(RenderCommandList* list, uint32_t stages, RenderBuffer* buffer, uint32_t access) {
    RenderBufferBarrier barrier{buffer, access};
    list->barriers(stages, &barrier, 1, nullptr, 0);
}

// Staging buffers are read through a formatted view in convert and written through one in encode,
// so the same flags must allow both directions.
constexpr uint32_t StagingFlags =
    RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED | RenderBufferFlag::UNORDERED_ACCESS;

// (Re)creates a staging set's GPU buffer; its views, descriptor set and upload buffer go with it.
void recreateStagingBuffer(RenderDevice* device, RAMStagingSet& set, uint32_t size) {
    // The descriptor set and views refer to the old buffer, so they go before the assignment below
    // frees it. The stored siz tags can stay, because users test the view for null first. Capacity
    // is recorded even if creation fails, hence the separate null checks on the buffer in convert
    // and encode.
    set.descriptorSet.reset();
    set.newInputView.reset();
    set.currentInputView.reset();
    set.outputView.reset();
    set.uploadBuffer.reset();
    set.buffer = makeBuffer(device, size, RenderHeapType::DEFAULT, StagingFlags);
    set.capacity = size;
}

} // namespace

// Reverses the byte order inside each 32-bit word. The output is written in whole words, so dst
// needs room for n rounded up to 4: n = 6 writes 8 bytes. Reads from src stop at available, and
// bytes beyond it become zero.
void swapFromHostWords(uint8_t* dst, const uint8_t* src, uint32_t n, uint32_t available) {
    const uint32_t words = (n + 3) / 4;
    for (uint32_t w = 0; w < words; ++w) {
        const uint32_t base = w * 4;
        if (base + 4 <= available) {
            uint32_t v;
            std::memcpy(&v, src + base, 4);
            v = __builtin_bswap32(v);
            std::memcpy(dst + base, &v, 4);
        } else {
            // The source ends inside this word, so it is copied byte by byte in mirrored order.
            // With available = 6 and base = 4, dst[4] and dst[5] would come from bytes 7 and 6 and
            // become 0, while dst[6] and dst[7] take src[5] and src[4].
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t from = base + (i ^ 3);
                dst[base + i] = from < available ? src[from] : 0;
            }
        }
    }
}

// The reverse direction, but exact to n bytes: bytes of the last word that n does not reach keep
// their old content in dst, so neighbouring data survives a partial write.
void swapToHostWords(uint8_t* dst, const uint8_t* src, uint32_t n) {
    const uint32_t whole = n / 4;
    for (uint32_t w = 0; w < whole; ++w) {
        uint32_t v;
        std::memcpy(&v, src + w * 4, 4);
        v = __builtin_bswap32(v);
        std::memcpy(dst + w * 4, &v, 4);
    }
    // Trailing bytes land at mirrored places in their word. For n = 6, src[4] goes to dst[7] and
    // src[5] to dst[6], so dst must span the whole last word although just two of its bytes
    // change.
    for (uint32_t i = whole * 4; i < n; ++i) {
        dst[(i & ~3u) | ((i & 3u) ^ 3u)] = src[i];
    }
}

// Hands out a free entry of the same kind and rounded size, or builds a new one. The texture may
// be larger than requested, so users must carry the real image size themselves. Returns null for a
// zero width or height. The pool keeps ownership; the entry stays taken until release or
// resetUsage.
PooledTexture* TexturePool::useTexture(RenderWorker* worker, bool isDepth, uint32_t width, uint32_t height,
                                       bool highPrecision) {
    const uint32_t w = roundUp32(width), h = roundUp32(height);
    if (w == 0 || h == 0) return nullptr;
    const Kind kind{isDepth, w, h};
    if (auto it = freeByKind.find(kind); it != freeByKind.end() && !it->second.empty()) {
        const uint64_t id = *it->second.begin();
        it->second.erase(it->second.begin());
        PooledTexture* entry = textures.at(id).get();
        entry->inUse = true;
        used.insert(id);
        return entry;
    }
    auto entry = std::make_unique<PooledTexture>();
    entry->id = nextId++;
    entry->isDepth = isDepth;
    entry->width = w;
    entry->height = h;
    RenderDevice* device = worker->device;
    // Depth entries keep their values in colorTexture too, as 32-bit floats, so later code handles
    // both kinds through the same member.
    const RenderFormat colorFormat = isDepth ? RenderFormat::R32_FLOAT : RenderTarget::colorBufferFormat(highPrecision);
    entry->colorTexture = storageTexture(device, w, h, colorFormat);
    entry->booleanTexture = storageTexture(device, w, h, RenderFormat::R8_UINT);
    entry->drawSet = std::make_unique<FbChangesDrawDescriptorSet>(device);
    entry->outputSet = std::make_unique<FbChangesOutputDescriptorSet>(device);
    // The entry has a single value texture, so the colour and depth slots both point at it. The
    // layout matches the one convert leaves the textures in.
    if (RenderDescriptorSet* set = entry->drawSet->get()) {
        set->setTexture(entry->drawSet->gColor, entry->colorTexture.get(), RenderTextureLayout::SHADER_READ);
        set->setTexture(entry->drawSet->gDepth, entry->colorTexture.get(), RenderTextureLayout::SHADER_READ);
        set->setTexture(entry->drawSet->gBoolean, entry->booleanTexture.get(), RenderTextureLayout::SHADER_READ);
    }
    // The same images seen as shader outputs. GENERAL matches the barrier convert records before
    // its dispatch.
    if (RenderDescriptorSet* set = entry->outputSet->get()) {
        set->setTexture(entry->outputSet->gOutputChangeColor, entry->colorTexture.get(), RenderTextureLayout::GENERAL);
        set->setTexture(entry->outputSet->gOutputChangeDepth, entry->colorTexture.get(), RenderTextureLayout::GENERAL);
        set->setTexture(entry->outputSet->gOutputChangeBoolean, entry->booleanTexture.get(),
                        RenderTextureLayout::GENERAL);
    }
    entry->inUse = true;
    // Taken before the move below empties entry; the object itself stays where it is on the heap,
    // so the pointer remains good.
    PooledTexture* result = entry.get();
    used.insert(result->id);
    textures.emplace(result->id, std::move(entry));
    return result;
}

PooledTexture* TexturePool::get(uint64_t id) {
    auto it = textures.find(id);
    return it != textures.end() ? it->second.get() : nullptr;
}

const PooledTexture* TexturePool::get(uint64_t id) const {
    auto it = textures.find(id);
    return it != textures.end() ? it->second.get() : nullptr;
}

// Leaves the used set alone, so that resetUsage can call this while iterating over it. Callers
// have to remove the id from used themselves.
void TexturePool::makeFree(PooledTexture& entry) {
    entry.inUse = false;
    freeByKind[Kind{entry.isDepth, entry.width, entry.height}].insert(entry.id);
}

// Unknown ids and entries already free are ignored, so a repeated release has no effect.
void TexturePool::release(uint64_t id) {
    PooledTexture* entry = get(id);
    if (entry == nullptr || !entry->inUse) return;
    used.erase(id);
    makeFree(*entry);
}

void TexturePool::resetUsage() {
    for (uint64_t id : used) makeFree(*textures.at(id));
    used.clear();
}

// Copies the bytes onto the end of one shared block and records their offset, not a pointer, since
// growing the block can move it. Growth adds half as much again: a first append of 100 bytes
// reserves 150.
void RAMSnapshotStore::append(int32_t pairIndex, uint32_t address, const uint8_t* data, uint32_t size) {
    const uint64_t needed = uint64_t(used) + size;
    if (bytes.size() < needed) bytes.resize(size_t(needed + needed / 2), 0);
    if (size > 0) std::memcpy(bytes.data() + used, data, size);
    entries.push_back({pairIndex, address, used, size});
    used += size;
}

// Searches from the newest entry back for an exact start address whose pairIndex is not later than
// the one asked for. With entries appended for pairs 1 and 4 at the same address, asking for pair
// 3 skips 4 and returns 1. Returns null if none qualifies.
const RAMSnapshotStore::Entry* RAMSnapshotStore::find(int32_t pairIndex, uint32_t address) const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->address == address && it->pairIndex <= pairIndex) return &*it;
    }
    return nullptr;
}

RAMTextureConverter::~RAMTextureConverter() = default;

// Returns the number of changed pixels: width times height for a full conversion, the shader's
// count for a comparison, and 0 when there is nothing to do or a buffer is lacking. A comparison
// submits the worker's command list and waits, so the list must be recording and everything
// recorded earlier runs then.
uint32_t RAMTextureConverter::convert(RenderWorker* worker, PooledTexture* pooled, uint32_t width, uint32_t height,
                                      uint32_t siz, uint32_t fmt, const uint8_t* bytes, bool force,
                                      const ShaderLibrary* library, bool imagePixels) {
    const uint32_t n = height * imageRowBytes(width, siz);
    if (pooled == nullptr || n == 0) return 0;
    RenderDevice* device = worker->device;
    RenderCommandList* list = worker->commandList.get();
    if (countBuffer == nullptr) {
        countBuffer = makeBuffer(device, 4, RenderHeapType::DEFAULT,
                                 RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
        countReadback = makeBuffer(device, 4, RenderHeapType::READBACK, 0);
        countClearSet = std::make_unique<FbChangesClearDescriptorSet>(device);
        countClearSet->get()->setBuffer(countClearSet->gOutputCount, countBuffer.get());
    }

    // resetFrame keeps one set in use, so the count is zero just until the first convert or
    // encode; there is nothing to compare with before that.
    bool full = force || stagingSetsUsed == 0;
    // An earlier image shorter than this one cannot be compared pixel by pixel: the shader would
    // read past its buffer, so the conversion is full.
    if (!full) {
        const RAMStagingSet& previous = *stagingSets[stagingSetsUsed - 1];
        if (previous.buffer == nullptr || previous.capacity < n) full = true;
    }
    while (stagingSets.size() <= stagingSetsUsed) stagingSets.push_back(std::make_unique<RAMStagingSet>());
    RAMStagingSet& set = *stagingSets[stagingSetsUsed];
    ++stagingSetsUsed;
    if (set.capacity < n || set.buffer == nullptr) recreateStagingBuffer(device, set, n);
    // Sized to the set's capacity rather than n, so a later, larger image that still fits the GPU
    // buffer also fits here.
    if (set.uploadBuffer == nullptr) set.uploadBuffer = makeBuffer(device, set.capacity, RenderHeapType::UPLOAD, 0);
    if (set.buffer == nullptr || set.uploadBuffer == nullptr) return 0;

    // The view's element type depends on siz, so a reused buffer needs a new view when the pixel
    // size changes.
    if (set.newInputView == nullptr || set.newInputSiz != siz) {
        set.newInputView = set.buffer->createBufferFormattedView(pixelWordFormat(siz));
        set.newInputSiz = siz;
    }
    if (set.descriptorSet == nullptr) set.descriptorSet = std::make_unique<FbChangesInputDescriptorSet>(device);
    RenderDescriptorSet* inputSet = set.descriptorSet->get();
    inputSet->setBuffer(set.descriptorSet->gNewInput, set.buffer.get(), 0, nullptr, set.newInputView.get());
    inputSet->setBuffer(set.descriptorSet->gOutputCount, countBuffer.get());
    if (!full) {
        // The counter has already moved past the current set, so the previous image sits at used
        // minus 2.
        RAMStagingSet& previous = *stagingSets[stagingSetsUsed - 2];
        const RenderBufferFormattedView* view = nullptr;
        if (previous.newInputView != nullptr && previous.newInputSiz == siz) {
            view = previous.newInputView.get();
        } else {
            // The previous bytes must be read with this image's pixel size. A second view is made
            // for that, because newInputView is still referenced by the previous set's own
            // descriptor set.
            if (previous.currentInputView == nullptr || previous.currentInputSiz != siz) {
                previous.currentInputView = previous.buffer->createBufferFormattedView(pixelWordFormat(siz));
                previous.currentInputSiz = siz;
            }
            view = previous.currentInputView.get();
        }
        inputSet->setBuffer(set.descriptorSet->gCurInput, previous.buffer.get(), 0, nullptr, view);
    }

    // The CPU writes now while the GPU copy runs later. Each call in a frame takes its own set, so
    // an upload still waiting in the list is not overwritten.
    std::memcpy(set.uploadBuffer->map(), bytes, n);
    set.uploadBuffer->unmap();

    const FixedPipeline& pipeline = full ? library->fbChangesNoCompare : library->fbChangesCompare;
    if (!full) {
        // The count must be zero before the compare shader adds to it; the barrier after the clear
        // orders the two dispatches. A full run skips this because its count is not read.
        bufferBarrier(list, RenderBarrierStage::COMPUTE, countBuffer.get(), RenderBufferAccess::WRITE);
        list->setPipeline(library->fbChangesClear.pipeline.get());
        list->setComputePipelineLayout(library->fbChangesClear.layout.get());
        list->setComputeDescriptorSet(countClearSet->get(), 0);
        list->dispatch(1, 1, 1);
        bufferBarrier(list, RenderBarrierStage::COMPUTE, countBuffer.get(), RenderBufferAccess::WRITE);
    }
    bufferBarrier(list, RenderBarrierStage::COPY, set.buffer.get(), RenderBufferAccess::WRITE);
    list->copyBufferRegion({set.buffer.get(), 0}, {set.uploadBuffer.get(), 0}, n);
    bufferBarrier(list, RenderBarrierStage::COMPUTE, set.buffer.get(), RenderBufferAccess::READ);

    FbCommonCB cb;
    cb.resolution[0] = width;
    cb.resolution[1] = height;
    cb.fmt = fmt;
    cb.siz = siz;
    // The decode has no dither; bit 8 of its field keeps 16-bit pixels as the blender reads them.
    cb.ditherPattern = imagePixels ? 0x100u : 0u;
    cb.usesHDR = library->usesHDR ? 1 : 0;
    {
        RenderBufferBarrier countWrite{countBuffer.get(), RenderBufferAccess::WRITE};
        RenderTextureBarrier textures[2] = {{pooled->colorTexture.get(), RenderTextureLayout::GENERAL},
                                            {pooled->booleanTexture.get(), RenderTextureLayout::GENERAL}};
        list->barriers(RenderBarrierStage::COMPUTE, &countWrite, 1, textures, 2);
    }
    list->setPipeline(pipeline.pipeline.get());
    list->setComputePipelineLayout(pipeline.layout.get());
    list->setComputePushConstants(0, &cb);
    list->setComputeDescriptorSet(inputSet, 0);
    list->setComputeDescriptorSet(pooled->outputSet->get(), 1);
    // Rounds up so that a partial block at the edge is still dispatched: a width of 20 needs 3
    // groups.
    list->dispatch((width + 7) / 8, (height + 7) / 8, 1);
    {
        RenderTextureBarrier textures[2] = {{pooled->colorTexture.get(), RenderTextureLayout::SHADER_READ},
                                            {pooled->booleanTexture.get(), RenderTextureLayout::SHADER_READ}};
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE | RenderBarrierStage::COPY, nullptr,
                       0, textures, 2);
    }
    if (full) return width * height;

    // The count is needed on the CPU at once, so the list is ended, executed and waited for before
    // the map. It restarts empty, and later commands must bind their own state again.
    bufferBarrier(list, RenderBarrierStage::COPY, countBuffer.get(), RenderBufferAccess::READ);
    bufferBarrier(list, RenderBarrierStage::COPY, countReadback.get(), RenderBufferAccess::WRITE);
    list->copyBufferRegion({countReadback.get(), 0}, {countBuffer.get(), 0}, 4);
    list->end();
    worker->execute();
    worker->wait();
    list->begin();
    uint32_t count = 0;
    std::memcpy(&count, countReadback->map(), 4);
    countReadback->unmap();
    return count;
}

// Encodes rows rowStart up to but not including rowEnd and records their copy to a readback
// buffer. Nothing is on the CPU until the caller has executed the list and waited; then one
// readBack per encode collects the rows.
void RAMTextureConverter::encode(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart,
                                 uint32_t rowEnd, uint32_t siz, uint32_t fmt, uint32_t ditherPattern,
                                 uint32_t ditherRandomSeed, const ShaderLibrary* library) {
    if (target == nullptr || target->isEmpty() || rowEnd <= rowStart) return;
    RenderDevice* device = worker->device;
    RenderCommandList* list = worker->commandList.get();
    target->resolveTarget(worker, library);
    if (target->readDescriptorSet == nullptr) {
        target->readDescriptorSet = std::make_unique<FbWriteInputDescriptorSet>(device);
        target->readDescriptorSet->get()->setTexture(target->readDescriptorSet->gInput, target->getResolvedTexture(),
                                                     RenderTextureLayout::SHADER_READ,
                                                     target->getResolvedTextureView());
    }
    FbCommonCB cb;
    cb.offset[1] = rowStart;
    cb.resolution[0] = width;
    cb.resolution[1] = rowEnd - rowStart;
    cb.fmt = fmt;
    cb.siz = siz;
    cb.ditherPattern = ditherPattern;
    cb.ditherRandomSeed = ditherRandomSeed;
    cb.usesHDR = library->usesHDR ? 1 : 0;
    const FixedPipeline* pipeline = &library->fbWriteColor;
    // createTexture makes no resolved texture for depth, so multisampled depth needs a pipeline
    // that reads samples directly.
    if (fmt == 5) pipeline = target->multisampling.sampleCount >= 2 ? &library->fbWriteDepthMS : &library->fbWriteDepth;

    // Writing into the newest set makes the next convert compare against what the GPU itself
    // produced.
    if (stagingSetsUsed == 0) {
        if (stagingSets.empty()) stagingSets.push_back(std::make_unique<RAMStagingSet>());
        stagingSetsUsed = 1;
    }
    while (readbackSets.size() <= readbackSetsUsed) readbackSets.push_back(std::make_unique<RAMReadbackSet>());
    RAMReadbackSet& readback = *readbackSets[readbackSetsUsed];
    ++readbackSetsUsed;
    const uint32_t rowBytes = imageRowBytes(width, siz);
    // Sized from row 0, since rows keep their absolute place in the buffer. With 640-byte rows,
    // rows 10 to 20 start at byte 6400 and need 12800 bytes.
    const uint32_t n = rowEnd * rowBytes;
    RAMStagingSet* staging = stagingSets[stagingSetsUsed - 1].get();
    RAMStagingSet* old = nullptr;
    if (staging->capacity < n) {
        // The old buffer's content is still needed, so growth moves on to the next set instead of
        // recreating this one.
        if (staging->buffer != nullptr) {
            old = staging;
            if (stagingSets.size() <= stagingSetsUsed) stagingSets.push_back(std::make_unique<RAMStagingSet>());
            ++stagingSetsUsed;
            staging = stagingSets[stagingSetsUsed - 1].get();
        }
        if (staging->capacity < n) recreateStagingBuffer(device, *staging, n);
    }
    if (staging->buffer == nullptr) return;
    if (staging->outputView == nullptr || staging->outputSiz != siz) {
        staging->outputView = staging->buffer->createBufferFormattedView(pixelWordFormat(siz));
        staging->outputSiz = siz;
    }
    if (readback.capacity < n || readback.buffer == nullptr) {
        readback.buffer = makeBuffer(device, n, RenderHeapType::READBACK, 0);
        readback.capacity = n;
    }
    if (readback.descriptorSet == nullptr)
        readback.descriptorSet = std::make_unique<FbWriteOutputDescriptorSet>(device);
    readback.descriptorSet->get()->setBuffer(readback.descriptorSet->gOutput, staging->buffer.get(), 0, nullptr,
                                             staging->outputView.get());
    // Carries over the rows this call does not write, so later comparisons still see them. It
    // fits, because old->capacity is below n and the new set holds at least n.
    if (old != nullptr) {
        RenderBufferBarrier barriers[2] = {{old->buffer.get(), RenderBufferAccess::READ},
                                           {staging->buffer.get(), RenderBufferAccess::WRITE}};
        list->barriers(RenderBarrierStage::COPY, barriers, 2, nullptr, 0);
        list->copyBufferRegion({staging->buffer.get(), 0}, {old->buffer.get(), 0}, old->capacity);
    }
    {
        RenderBufferBarrier write{staging->buffer.get(), RenderBufferAccess::WRITE};
        RenderTextureBarrier read{target->getResolvedTexture(), RenderTextureLayout::SHADER_READ};
        list->barriers(RenderBarrierStage::COMPUTE, &write, 1, &read, 1);
    }
    list->setPipeline(pipeline->pipeline.get());
    list->setComputePipelineLayout(pipeline->layout.get());
    list->setComputePushConstants(0, &cb);
    list->setComputeDescriptorSet(readback.descriptorSet->get(), 0);
    list->setComputeDescriptorSet(target->readDescriptorSet->get(), 1);
    list->dispatch((width + 7) / 8, (rowEnd - rowStart + 7) / 8, 1);
    {
        RenderBufferBarrier barriers[2] = {{staging->buffer.get(), RenderBufferAccess::READ},
                                           {readback.buffer.get(), RenderBufferAccess::WRITE}};
        list->barriers(RenderBarrierStage::COPY, barriers, 2, nullptr, 0);
    }
    const uint64_t offset = uint64_t(rowStart) * rowBytes;
    list->copyBufferRegion({readback.buffer.get(), offset}, {staging->buffer.get(), offset},
                           uint64_t(rowEnd - rowStart) * rowBytes);
}

// Takes readback sets in encode order, so calls must match the encodes one for one, with the same
// rows, width and siz. A set is consumed even if the size check then fails. False means
// destination was not written.
bool RAMTextureConverter::readBack(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint32_t siz,
                                   uint8_t* destination) {
    if (readbackSetsRead >= readbackSetsUsed) return false;
    RAMReadbackSet& set = *readbackSets[readbackSetsRead];
    ++readbackSetsRead;
    const uint32_t rowBytes = imageRowBytes(width, siz);
    const uint64_t offset = uint64_t(rowStart) * rowBytes;
    const uint64_t n = uint64_t(rowEnd - rowStart) * rowBytes;
    if (set.buffer == nullptr || offset + n > set.capacity) return false;
    const uint8_t* mapped = static_cast<const uint8_t*>(set.buffer->map());
    std::memcpy(destination, mapped + offset, n);
    set.buffer->unmap();
    return true;
}

// Moves the newest staging set to slot 0 so that the next frame compares against it: with 3 in
// use, slots 2 and 0 swap and the count becomes 1. Buffers are kept for reuse. Readbacks not yet
// collected are given up.
void RAMTextureConverter::resetFrame() {
    if (stagingSetsUsed > 1) {
        std::swap(stagingSets[stagingSetsUsed - 1], stagingSets[0]);
        stagingSetsUsed = 1;
    }
    readbackSetsUsed = 0;
    readbackSetsRead = 0;
}

} // namespace Prism
