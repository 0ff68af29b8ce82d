// Stand-ins of the framebuffer and draw-execution side, the texture and shader caches: render
// targets are real GPU images, framebuffers and pools keep their bookkeeping, and the fake
// framebuffer renderer draws fill rectangles as clears.
#include "prism/standins_app.hpp"

#include "prism/buffer_uploader.hpp"
#include "prism/workload.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Prism {

using namespace facet;

namespace {

// Describes a plain texture with one mip level and one layer. Flags and multisampling stay at
// their defaults, so render targets must add them before creating the texture, while uploaded
// images use the description as it is.
RenderTextureDesc texture2D(uint32_t width, uint32_t height, RenderFormat format) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = format;
    return desc;
}

} // namespace

ShaderCache::ShaderCache(uint32_t compileThreads_, uint32_t uberShaderThreads_)
    : compileThreads(compileThreads_), uberShaderThreads(uberShaderThreads_) {}
void ShaderCache::setup(RenderDevice*, RenderShaderFormat, ShaderLibrary*, const RenderMultisampling&) {}

RenderMultisampling createMultisampling(uint32_t sampleCount, bool sampleLocations) {
    RenderMultisampling m;
    m.sampleCount = sampleCount;
    // Sample locations need more than one sample, so a request for them with a count of 1 comes
    // out as disabled.
    m.sampleLocationsEnabled = sampleLocations && sampleCount > 1;
    return m;
}

TextureCache::TextureCache(RenderWorker*, RenderWorker*, uint32_t, ShaderLibrary*) {}

void TextureCache::setTexturePoolLimit(uint64_t bytes) {
    std::lock_guard lock(mutex);
    texturePoolLimit = bytes;
}

RenderTarget::RenderTarget(uint32_t address_, uint32_t usage_, const RenderMultisampling& multisampling_, bool usesHDR_)
    : address(address_), usage(usage_), multisampling(multisampling_), usesHDR(usesHDR_) {}

// Makes sure the target is at least the given size, and returns true when a new texture was made,
// whose contents then have to be drawn again. Targets grow and don't shrink: with 640 by 480 in
// place, asking for 320 by 600 creates 640 by 600, and asking for 320 by 240 changes nothing.
bool RenderTarget::resize(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    // A zero size becomes 1, as a texture can't have an empty dimension.
    newWidth = std::clamp(newWidth, 1u, MaximumSize);
    newHeight = std::clamp(newHeight, 1u, MaximumSize);
    if (texture != nullptr && newWidth <= width && newHeight <= height) {
        return false;
    }
    newWidth = std::max(newWidth, width);
    newHeight = std::max(newHeight, height);
    // The framebuffer refers to the texture, so it goes first. The clear methods build it again on
    // their next use.
    framebuffer.reset();
    texture.reset();
    RenderTextureDesc desc = texture2D(newWidth, newHeight, RenderFormat::UNKNOWN);
    desc.multisampling = multisampling;
    // A sample count left at zero stands for no multisampling, which the texture description
    // expresses as 1.
    if (desc.multisampling.sampleCount == 0) {
        desc.multisampling.sampleCount = 1;
    }
    // Usage 2 is a depth target, and every other value gets a colour format.
    if (usage == 2) {
        desc.format = depthBufferFormat();
        desc.flags = RenderTextureFlag::DEPTH_TARGET;
    } else {
        desc.format = colorBufferFormat(usesHDR);
        desc.flags = RenderTextureFlag::RENDER_TARGET;
    }
    texture = worker->device->createTexture(desc);
    width = newWidth;
    height = newHeight;
    // The new texture has no known layout yet. Keeping the old value could make transition skip
    // the first barrier.
    layout = RenderTextureLayout::UNKNOWN;
    return true;
}

// Records a barrier when the tracked layout differs from the wanted one. The layout is updated at
// recording time, so command lists have to run in the order they were recorded. The stages include
// both graphics and copy because targets are drawn to and copied.
void RenderTarget::transition(RenderCommandList* list, RenderTextureLayout target) {
    if (texture == nullptr || layout == target) {
        return;
    }
    RenderTextureBarrier barrier{texture.get(), target};
    list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    layout = target;
}

void RenderTarget::clearColor(RenderWorker* worker) {
    if (texture == nullptr) {
        return;
    }
    if (framebuffer == nullptr) {
        // The description takes a pointer to an array of attachments, so this local must stay
        // alive until createFramebuffer has returned.
        const RenderTexture* attachment = texture.get();
        RenderFramebufferDesc desc;
        desc.colorAttachments = &attachment;
        desc.colorAttachmentsCount = 1;
        framebuffer = worker->device->createFramebuffer(desc);
    }
    // The layout must be right before the framebuffer is bound and cleared, so the transition is
    // recorded first.
    transition(worker->commandList.get(), RenderTextureLayout::COLOR_WRITE);
    worker->commandList->setFramebuffer(framebuffer.get());
    worker->commandList->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    resolvePending = true;
}

// Works as clearColor does, but attaches the texture as depth and clears it to 1.0. It builds its
// framebuffer in the same field, and resolvePending is left as it was.
void RenderTarget::clearDepth(RenderWorker* worker) {
    if (texture == nullptr) {
        return;
    }
    if (framebuffer == nullptr) {
        RenderFramebufferDesc desc;
        desc.depthAttachment = texture.get();
        framebuffer = worker->device->createFramebuffer(desc);
    }
    transition(worker->commandList.get(), RenderTextureLayout::DEPTH_WRITE);
    worker->commandList->setFramebuffer(framebuffer.get());
    worker->commandList->clearDepth(true, false, 1.0f, 0);
}

// Copies a rectangle to the same place in this target. Coordinates are unscaled and multiplied by
// this target's resolutionScale, not the source's. Both targets must have textures and the same
// usage; otherwise nothing is recorded.
void RenderTarget::copyFromTarget(RenderWorker* worker, RenderTarget* source, int32_t left, int32_t top, int32_t w, int32_t h,
                                  const ShaderLibrary*) {
    if (source == nullptr || source->texture == nullptr || texture == nullptr || source->usage != usage || w <= 0 || h <= 0) {
        return;
    }
    RenderCommandList* list = worker->commandList.get();
    // Both transitions are recorded before the rectangle is checked, so the layouts change even if
    // clamping leaves nothing to copy.
    source->transition(list, RenderTextureLayout::COPY_SOURCE);
    transition(list, RenderTextureLayout::COPY_DEST);
    // Each edge is scaled and rounded by itself, so neighbouring rectangles share an edge without
    // a gap. At scale 2, left 10 and width 20 give 20 to 60. Edges are limited to the smaller of
    // the two textures, and the right and bottom can't fall below the left and top, which keeps
    // the clamp ranges valid.
    const int32_t l = std::clamp(static_cast<int32_t>(lroundf(left * resolutionScale[0])), 0, static_cast<int32_t>(std::min(width, source->width)));
    const int32_t t = std::clamp(static_cast<int32_t>(lroundf(top * resolutionScale[1])), 0, static_cast<int32_t>(std::min(height, source->height)));
    const int32_t r = std::clamp(static_cast<int32_t>(lroundf((left + w) * resolutionScale[0])), l, static_cast<int32_t>(std::min(width, source->width)));
    const int32_t b = std::clamp(static_cast<int32_t>(lroundf((top + h) * resolutionScale[1])), t, static_cast<int32_t>(std::min(height, source->height)));
    if (r <= l || b <= t) {
        return;
    }
    RenderTextureCopyLocation dst, src;
    dst.texture = texture.get();
    dst.type = RenderTextureCopyType::SUBRESOURCE;
    dst.subresource = {0, 0};
    src.texture = source->texture.get();
    src.type = RenderTextureCopyType::SUBRESOURCE;
    src.subresource = {0, 0};
    const RenderBox box{l, t, 0, r, b, 1};
    list->copyTextureRegion(dst, src, static_cast<uint32_t>(l), static_cast<uint32_t>(t), 0, &box);
}

// Takes over the source's scale and copies the whole area that both textures share.
void RenderTarget::resolveFromTarget(RenderWorker* worker, RenderTarget* source, const ShaderLibrary* library) {
    if (source == nullptr) {
        return;
    }
    resolutionScale[0] = source->resolutionScale[0];
    resolutionScale[1] = source->resolutionScale[1];
    const float saved[2] = {resolutionScale[0], resolutionScale[1]};
    // The sizes passed below are already in texels, so scaling is switched off for the copy. With
    // a scale of 0.5 left in place, 800 texels would be cut to 400. The saved scale is put back
    // afterwards.
    resolutionScale[0] = resolutionScale[1] = 1.0f;
    copyFromTarget(worker, source, 0, 0, static_cast<int32_t>(std::min(width, source->width)), static_cast<int32_t>(std::min(height, source->height)),
                   library);
    resolutionScale[0] = saved[0];
    resolutionScale[1] = saved[1];
}

// Adjusts a scale so that the scaled width is even. For a width of 320 and a scale of 1.003 the
// width rounds to 321, is raised to 322, and the result is 322 / 320 = 1.00625. A zero width
// returns the scale unchanged, which avoids dividing by zero.
float RenderTarget::evenWidthScale(uint32_t w, float scale) {
    if (w == 0) {
        return scale;
    }
    const long scaled = std::clamp(lroundf(scale * static_cast<float>(w)), 1L, static_cast<long>(MaximumSize));
    return static_cast<float>(scaled + (scaled & 1)) / static_cast<float>(w);
}

// Scales both dimensions, keeping each between 1 and MaximumSize, and works out how far the extra
// width on one side is from a multiple of the vertical scale.
RenderTarget::Size RenderTarget::computeSize(uint32_t w, uint32_t h, const float scale[2]) {
    auto scaled = [](uint32_t v, float s) {
        return static_cast<uint32_t>(std::clamp(lroundf(static_cast<float>(v) * s), 1L, static_cast<long>(MaximumSize)));
    };
    Size size;
    size.width = scaled(w, scale[0]);
    size.height = scaled(h, scale[1]);
    // This is the width the target would have if it were scaled by the vertical factor in both
    // directions. Half of its distance from the real width is the margin on one side.
    const int32_t wy = static_cast<int32_t>(scaled(w, scale[1]));
    const int32_t g = std::max(1, static_cast<int32_t>(lroundf(scale[1])));
    const int32_t diff = std::abs(wy - static_cast<int32_t>(size.width)) / 2;
    // For a width of 320 and scales 2.67 and 2, the widths are 854 and 640, the margin is 107 and
    // g is 2, so the result is 1. The outer remainder turns g itself into 0 when the margin is
    // already a multiple.
    size.misalignX = (g - diff % g) % g;
    return size;
}

// An override wins over a target stored under the same key, and is returned even when create is
// set. Otherwise the target is looked up, and made on demand if create allows it. The manager owns
// the targets it makes, and a new one has no texture until resize is called.
RenderTarget* RenderTargetManager::get(const RenderTargetKey& key, bool create) {
    if (auto o = overrides.find(key); o != overrides.end()) {
        return o->second;
    }
    auto it = targets.find(key);
    if (it != targets.end()) {
        return it->second.get();
    }
    if (!create) {
        return nullptr;
    }
    auto target = std::make_unique<RenderTarget>(key.address, key.usage, multisampling, usesHDR);
    RenderTarget* raw = target.get();
    targets.emplace(key, std::move(target));
    return raw;
}

// Marks every entry as free while keeping its texture. uploadFromRDRAM may then take any of them,
// so textures handed out earlier must no longer be in use.
void TexturePool::resetUsage() {
    for (auto& [id, entry] : entries) {
        entry.inUse = false;
    }
}

void TexturePool::release(uint64_t id) {
    if (auto it = entries.find(id); it != entries.end()) {
        it->second.inUse = false;
    }
}

// Converts an RDRAM image to RGBA8 in an upload buffer and records its copy into a pooled texture.
// The texture is returned in the COPY_SOURCE layout and belongs to the pool; unsupported pixel
// sizes and empty input give null. The copy is only recorded here, so the result is filled once
// the command list has run.
RenderTexture* Framebuffer::uploadFromRDRAM(RenderWorker* worker, TexturePool* pool, const uint8_t* bytes, size_t byteCount, uint32_t rows,
                                            const ShaderLibrary*) {
    const uint32_t bytesPerPixel = siz == 3 ? 4 : (siz == 2 ? 2 : 0);
    if (bytesPerPixel == 0 || width == 0 || rows == 0 || bytes == nullptr) {
        return nullptr;
    }
    // Limits the rows to those the data fully covers: 100000 bytes at 320 pixels of 2 bytes give
    // 156 rows of 640 bytes. The remainder of a row is left out.
    rows = static_cast<uint32_t>(std::min<size_t>(rows, byteCount / (static_cast<size_t>(width) * bytesPerPixel)));
    if (rows == 0) {
        return nullptr;
    }
    // One pooled texture of this size, kept while it fits.
    TexturePool::Entry* entry = nullptr;
    for (auto& [id, e] : pool->entries) {
        if (!e.inUse) {
            entry = &e;
            break;
        }
    }
    if (entry == nullptr) {
        entry = &pool->entries[pool->nextId++];
    }
    entry->inUse = true;
    // The assignment drops the entry's earlier texture, so an entry may be marked free only when
    // the GPU has finished with it.
    entry->texture = worker->device->createTexture(texture2D(width, rows, RenderFormat::R8G8B8A8_UNORM));
    // Rows in the buffer are padded to 256 bytes, an alignment some graphics APIs demand for
    // buffer to texture copies. A width of 300 needs 1200 bytes and gets 1280.
    const uint32_t rowPitch = (width * 4 + 255) / 256 * 256;
    RenderBufferDesc bufferDesc;
    bufferDesc.size = static_cast<uint64_t>(rowPitch) * rows;
    bufferDesc.heapType = RenderHeapType::UPLOAD;
    // Releases the buffers of the previous upload. The new buffer is kept in this member because
    // the GPU reads it after this method has returned, so the next call must wait until that copy
    // has run.
    uploads.clear();
    uploads.push_back(worker->device->createBuffer(bufferDesc));
    uint8_t* out = static_cast<uint8_t*>(uploads.back()->map());
    // RDRAM is held as host-order words: byte i of the image is at i ^ 3.
    auto byteAt = [&](size_t i) { return bytes[i ^ 3]; };
    for (uint32_t y = 0; y < rows; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const size_t i = (static_cast<size_t>(y) * width + x) * bytesPerPixel;
            uint8_t* px = out + static_cast<size_t>(y) * rowPitch + x * 4;
            if (bytesPerPixel == 4) {
                px[0] = byteAt(i);
                px[1] = byteAt(i + 1);
                px[2] = byteAt(i + 2);
                px[3] = 255;
            } else {
                // Five bits each of red, green and blue, with the lowest bit ignored, as the
                // output is opaque. A channel value of 16 becomes 16 * 255 / 31 = 131, and 31
                // becomes 255.
                const uint16_t v = static_cast<uint16_t>((byteAt(i) << 8) | byteAt(i + 1));
                px[0] = static_cast<uint8_t>(((v >> 11) & 31) * 255 / 31);
                px[1] = static_cast<uint8_t>(((v >> 6) & 31) * 255 / 31);
                px[2] = static_cast<uint8_t>(((v >> 1) & 31) * 255 / 31);
                px[3] = 255;
            }
        }
    }
    uploads.back()->unmap();
    RenderCommandList* list = worker->commandList.get();
    RenderTextureBarrier toCopy{entry->texture.get(), RenderTextureLayout::COPY_DEST};
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    RenderTextureCopyLocation dst, src;
    dst.texture = entry->texture.get();
    dst.type = RenderTextureCopyType::SUBRESOURCE;
    dst.subresource = {0, 0};
    src.buffer = uploads.back().get();
    src.type = RenderTextureCopyType::PLACED_FOOTPRINT;
    // The footprint takes its row length in texels, not bytes, so a pitch of 1280 bytes is passed
    // as 320.
    src.placedFootprint = {RenderFormat::R8G8B8A8_UNORM, width, rows, 1, rowPitch / 4, 0};
    list->copyTextureRegion(dst, src);
    RenderTextureBarrier toSource{entry->texture.get(), RenderTextureLayout::COPY_SOURCE};
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toSource, 1);
    return entry->texture.get();
}

Framebuffer* FramebufferManager::find(uint32_t address) const {
    auto it = framebuffers.find(address);
    return it == framebuffers.end() ? nullptr : it->second.get();
}

// Framebuffers are keyed by address alone. Pixel size and width follow the latest request, while
// the height keeps the largest one seen: 240 followed by 100 stays 240.
Framebuffer* FramebufferManager::get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    std::unique_ptr<Framebuffer>& fb = framebuffers[address];
    if (fb == nullptr) {
        fb = std::make_unique<Framebuffer>();
        fb->addressRDRAM = address;
    }
    fb->siz = siz;
    fb->width = width;
    fb->height = std::max(fb->height, height);
    return fb.get();
}

// Erasing destroys the framebuffers, so pointers obtained from find or get for these addresses
// become invalid. Unknown addresses are ignored.
void FramebufferManager::discardFramebuffers(const std::vector<uint32_t>& addresses) {
    for (uint32_t a : addresses) {
        framebuffers.erase(a);
    }
}

// Reuses the framebuffer under the key while both target pointers are unchanged, and builds it
// again otherwise. A target that is resized keeps its pointer but gets a new texture, so its
// entries must be dropped with removeTarget first.
RenderFramebuffer* FramebufferStorageCache::get(const Key& key, RenderTarget* color, RenderTarget* depth) {
    Entry& entry = entries[key];
    if (entry.framebuffer == nullptr || entry.color != color || entry.depth != depth) {
        entry.color = color;
        entry.depth = depth;
        const RenderTexture* attachment = color != nullptr ? color->texture.get() : nullptr;
        RenderFramebufferDesc desc;
        desc.colorAttachments = attachment != nullptr ? &attachment : nullptr;
        desc.colorAttachmentsCount = attachment != nullptr ? 1 : 0;
        desc.depthAttachment = depth != nullptr ? depth->texture.get() : nullptr;
        entry.framebuffer = device->createFramebuffer(desc);
    }
    return entry.framebuffer.get();
}

void FramebufferStorageCache::removeTarget(RenderTarget* target) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.color == target || it->second.depth == target) {
            // erase returns the next entry, so the iterator moves on here without an increment.
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

// Reserves output space by moving the write offsets on, one element for each world index. With 100
// indices the offsets grow by 1600, 800 and 1600 bytes.
void RSPProcessor::setup(RenderWorker*, Workload& workload, float, float) {
    const uint64_t n = workload.drawData.worldIndices.size();
    workload.outputBuffers[Workload::ScreenPos].writeOffset += n * 16;
    workload.outputBuffers[Workload::OutTc].writeOffset += n * 8;
    workload.outputBuffers[Workload::OutCol].writeOffset += n * 16;
}

void RSPWorldProcessor::setup(RenderWorker*, Workload& workload, float, float) {
    const uint64_t n = workload.drawData.worldIndices.size();
    // The loop includes both ends, so the enumerators from WorldPos to WorldVel must stay
    // contiguous and each have 16-byte elements.
    for (uint32_t i = Workload::WorldPos; i <= Workload::WorldVel; i++) {
        workload.outputBuffers[i].writeOffset += n * 16;
    }
}

// Runs in three passes over all uploaders, so every pre-copy barrier is recorded before the first
// copy, and the post-copy barriers follow the last one.
void FramebufferRenderer::recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders, RSPProcessor*, RSPWorldProcessor*) {
    for (BufferUploader* u : uploaders) {
        u->recordPreCopyBarriers(worker);
    }
    for (BufferUploader* u : uploaders) {
        u->recordCopies(worker);
    }
    for (BufferUploader* u : uploaders) {
        u->recordPostCopyBarriers(worker);
    }
}

void FramebufferRenderer::waitForUploaders(const std::vector<BufferUploader*>& uploaders) {
    for (BufferUploader* u : uploaders) {
        u->waitForPendingUploads();
    }
}

// Replays the fill rectangles of one pair as clears limited to a rectangle, and passes over other
// draw calls. An index out of range, a null framebuffer or a pair that just clears depth records
// nothing.
void FramebufferRenderer::recordFramebuffer(RenderWorker* worker, uint32_t index) {
    if (index >= framebuffers.size()) {
        return;
    }
    const Params& p = framebuffers[index].params;
    const FramebufferPair& pair = p.workload->fbPairs[p.pairIndex];
    if (p.framebuffer == nullptr || pair.clearDepthOnly != 0) {
        return;
    }
    RenderCommandList* list = worker->commandList.get();
    bool bound = false;
    uint32_t drawn = 0;
    for (uint32_t j = 0; j < pair.projectionCount; j++) {
        const Projection& projection = pair.projections[j];
        // The count runs across projections and includes calls that are skipped below, so a limit
        // of 5 means the first five calls in order, whatever their kind.
        for (uint32_t c = 0; c < projection.drawCallCount && drawn < p.drawCallLimit; c++, drawn++) {
            const DrawCall& call = projection.drawCalls[c];
            // The value 3 in bits 20 and 21 is the fill cycle, the same bits RDP::fillRect sets.
            if (projection.type != Projection::Rectangle || ((call.otherModeH >> 20) & 3) != 3 || call.rect.isEmpty()) {
                continue;
            }
            // Transitions and binding wait for the first fill, so a pair without one leaves the
            // target layouts alone.
            if (!bound) {
                if (p.colorTarget != nullptr) {
                    p.colorTarget->transition(list, RenderTextureLayout::COLOR_WRITE);
                }
                if (p.depthTarget != nullptr) {
                    p.depthTarget->transition(list, RenderTextureLayout::DEPTH_WRITE);
                }
                list->setFramebuffer(p.framebuffer);
                bound = true;
            }
            const FixedRect r = call.rect.scaled(p.resolutionScale[0], p.resolutionScale[1]);
            RenderRect rect{std::max(0, r.left(false)), std::max(0, r.top(false)), std::min(static_cast<int32_t>(p.targetWidth), r.right(true)),
                            std::min(static_cast<int32_t>(p.targetHeight), r.bottom(true))};
            // Clamping to the target can turn a rectangle that lies fully outside inside out or
            // make it empty, and such a clear is dropped.
            if (rect.right > rect.left && rect.bottom > rect.top) {
                list->clearColor(0, fillColorToRender(call.fillColor, pair.colorSize), &rect, 1);
            }
        }
    }
}

// A 32-bit target uses the whole value as RGBA. Other sizes use the low 16 bits as 5-5-5-1:
// 0xF801F801 gives 0xF801, which is full red with an alpha of 1.
RenderColor fillColorToRender(uint32_t fillColor, uint8_t colorSize) {
    if (colorSize == 3) {
        return {((fillColor >> 24) & 0xFF) / 255.0f, ((fillColor >> 16) & 0xFF) / 255.0f, ((fillColor >> 8) & 0xFF) / 255.0f,
                (fillColor & 0xFF) / 255.0f};
    }
    const uint32_t v = fillColor & 0xFFFF;
    return {((v >> 11) & 31) / 31.0f, ((v >> 6) & 31) / 31.0f, ((v >> 1) & 31) / 31.0f, (v & 1) != 0 ? 1.0f : 0.0f};
}

} // namespace Prism
