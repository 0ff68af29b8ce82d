// Replaying the framebuffer operations the display-list side queued: a set-up pass that sizes
// render targets and tile-copy textures, and a run pass that records the writes of RDRAM changes,
// then every tile copy, then every reinterpretation.
#include <algorithm>
#include <cmath>

#include "prism/fb/framebuffer_manager.hpp"
#include "prism/fb/palette_source.hpp"
#include "prism/render_worker.hpp"
#include "prism/shader_library.hpp"
#include "texture_desc.hpp"

namespace Prism {

using namespace facet;

namespace {

// The pointers are borrowed from a tile copy and from its colour target. An entry is usable only
// within the run that filled it, while those objects keep their textures.
struct TileCopyDraw {
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
    RenderFramebuffer* framebuffer = nullptr;
    // Draws that read the same target share one set, which lets the draw loop skip needless binds.
    RenderDescriptorSet* descriptorSet = nullptr;
    // Holds the clipped tile's origin and size in target pixels. The size is also used as the
    // viewport and scissor of the draw.
    TextureCopyCB cb;
};

// One compute pass that turns the picture of one tile copy into another size or format. Each
// dispatch gets a set of its own, since both its source and its destination can differ from those
// of the one before.
struct ReinterpretDispatch {
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
    FbReinterpretCB cb;
    RenderDescriptorSet* descriptorSet = nullptr;
};

// One set per thread that runs operations, kept between runs.
struct OperationScratch {
    std::vector<TileCopyDraw> draws;
    // Colour targets whose resolved textures the draws read. Each is listed once, so it gets a
    // single barrier however many tiles come from it.
    std::vector<RenderTarget*> readTargets;
    std::vector<ReinterpretDispatch> dispatches;
    // Textures that have held nothing yet. They are discarded once, before the first draw or
    // dispatch that writes them.
    std::vector<RenderTexture*> firstUse;
    // Rebuilt before each batch of transitions. Nothing may rely on what an earlier batch left
    // here.
    std::vector<RenderTextureBarrier> barriers;

    // Emptying the vectors keeps their storage, so later runs on the same thread seldom need to
    // allocate.
    void clear() {
        draws.clear();
        readTargets.clear();
        dispatches.clear();
        firstUse.clear();
        barriers.clear();
    }
};

OperationScratch& scratch() {
    // Each thread has its own instance, so no lock is needed. A run must not start another run on
    // the same thread, because the inner one would clear the lists the outer one is still filling.
    thread_local OperationScratch s;
    return s;
}

void recordBarriers(RenderCommandList* list, uint32_t stages, const std::vector<RenderTextureBarrier>& barriers) {
    if (!barriers.empty()) list->barriers(stages, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
}

} // namespace

FramebufferOperation makeWriteChangesOperation(uint32_t address, uint64_t pooledTextureId) {
    FramebufferOperation op;
    op.type = FramebufferOperation::WriteChanges;
    op.address = address;
    op.pooledTextureId = pooledTextureId;
    return op;
}

// The address comes from the tile itself, so the set-up and run passes look up the same
// framebuffer that the tile's rectangle was measured against.
FramebufferOperation makeTileCopyOperation(uint64_t tileCopyId, const FramebufferTile& tile) {
    FramebufferOperation op;
    op.type = FramebufferOperation::TileCopy;
    op.address = tile.address;
    op.tileCopyId = tileCopyId;
    op.tile = tile;
    return op;
}

// Source and destination are named by tile-copy id alone. No framebuffer address is set, as both
// passes reach the pictures through the tile-copy slots.
FramebufferOperation makeReinterpretOperation(uint64_t sourceId, uint8_t sourceSiz, uint8_t sourceFmt,
                                              uint64_t destinationId, uint8_t destinationSiz, uint8_t destinationFmt,
                                              uint8_t flag, uint8_t secondFlag,
                                              const std::array<int32_t, 4>& coordinateAdjustment, uint64_t tlutHash,
                                              int32_t tlutMode) {
    FramebufferOperation op;
    op.type = FramebufferOperation::ReinterpretTile;
    op.sourceId = sourceId;
    op.sourceSiz = sourceSiz;
    op.sourceFmt = sourceFmt;
    op.destinationId = destinationId;
    op.destinationSiz = destinationSiz;
    op.destinationFmt = destinationFmt;
    op.flag = flag;
    op.secondFlag = secondFlag;
    op.coordinateAdjustment = coordinateAdjustment;
    op.tlutHash = tlutHash;
    op.tlutMode = tlutMode;
    return op;
}

// Fills in whatever the slot lacks and leaves an existing texture as it is, whatever its size.
// Callers must therefore drop a texture that is too small before they call this.
void FramebufferManager::createTileCopyTexture(RenderWorker* worker, FramebufferTileCopy& copy, bool highPrecision,
                                               bool withFramebuffer) {
    if (copy.texture == nullptr) {
        // Sizes round up to a multiple of 32, so 33 becomes 64 and 320 stays 320. Small changes in
        // tile size can then reuse the same texture, and the picture may fill only its top left
        // part.
        copy.textureWidth = (copy.width + 31u) & ~31u;
        copy.textureHeight = (copy.height + 31u) & ~31u;
        copy.texture = worker->device->createTexture(texture2D(
            copy.textureWidth, copy.textureHeight, RenderTarget::colorBufferFormat(highPrecision),
            RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
        // Tells the run pass to discard the texture before its first use. The flag stays false
        // when creation fails, and later steps test the texture for null.
        copy.textureIsNew = copy.texture != nullptr;
    }
    // Only tile copies, which are drawn, need a framebuffer. Reinterpretation results are written
    // by a compute shader and pass false here.
    if (withFramebuffer && copy.framebuffer == nullptr && copy.texture != nullptr) {
        const RenderTexture* color = copy.texture.get();
        RenderFramebufferDesc desc;
        // The description keeps the address of this local pointer, so the pointer has to live
        // until createFramebuffer returns.
        desc.colorAttachments = &color;
        desc.colorAttachmentsCount = 1;
        copy.framebuffer = worker->device->createFramebuffer(desc);
    }
}

// Prepares both ends of one tile copy: the slot that receives the picture, and the render targets
// it is read from. Nothing is drawn here. Targets that had to be resized are flagged on the copy,
// so that the run pass clears and refills them before reading.
void FramebufferManager::setupTileCopy(RenderWorker* worker, const FramebufferOperation& op,
                                       const std::array<float, 2>& scale, RenderTargetManager& manager,
                                       std::vector<RenderTarget*>& resizedTargets) {
    FramebufferTileCopy& copy = findOrCreateTileCopy(op.tileCopyId);
    Framebuffer* fb = find(op.address);
    if (fb == nullptr) {
        // The run pass skips a copy with this mark. A later set-up of the same slot that does find
        // its framebuffer clears the mark again.
        copy.invalid = true;
        return;
    }
    const FramebufferTile& tile = op.tile;
    // The comparison guards an unsigned subtraction. A tile whose right edge is not past its left
    // gives 0 instead of wrapping to a huge width.
    const uint32_t width = scaledSize(tile.right > tile.left ? tile.right - tile.left : 0, scale[0]);
    const uint32_t height = scaledSize(tile.bottom > tile.top ? tile.bottom - tile.top : 0, scale[1]);
    const uint32_t left = scaledPosition(tile.left, scale[0]);
    const uint32_t top = scaledPosition(tile.top, scale[1]);
    copy.id = op.tileCopyId;
    copy.address = op.address;
    copy.width = width;
    copy.height = height;
    copy.left = left;
    copy.top = top;
    copy.flag = 1;
    copy.coordinateAdjustment = {0, 0, -1, -1};
    // The tile's scaled position is kept so that a reinterpretation made from this copy can pass
    // it to its dithering.
    copy.ditherOffset = {left, top};
    copy.ditherPattern = tile.ditherPattern;
    // Slots are reused and the run pass only reads these two flags. A value left from an earlier
    // use would make it clear a target that still holds good pixels.
    copy.colorTargetRecreated = false;
    copy.depthTargetRecreated = false;
    copy.invalid = false;
    // Being too small in either direction forces a new texture, while a larger one is kept: a 64
    // by 64 texture still serves a 40 by 20 tile. The framebuffer goes first because it refers to
    // the texture.
    if (copy.texture != nullptr && (copy.textureWidth < width || copy.textureHeight < height)) {
        copy.framebuffer.reset();
        copy.texture.reset();
    }
    createTileCopyTexture(worker, copy, manager.highPrecisionColor(), true);

    uint32_t scaledWidth = 0, scaledHeight = 0;
    int32_t misalignment = 0;
    RenderTarget::computeScaledSize(fb->width, fb->height, scale, scaledWidth, scaledHeight, misalignment);
    // The run pass asks for its target by the same width, siz and usage. A change to this key has
    // to be made in both places, or the run would look at a target that was never sized.
    RenderTarget* color = manager.get({fb->addressStart, fb->width, fb->siz, RenderTarget::UsageColor});
    if (color->resize(worker, scaledWidth, scaledHeight)) {
        color->resolutionScale = scale;
        // The caller receives each target that resize reported as changed, in the order in which
        // the operations caused it.
        resizedTargets.push_back(color);
        copy.colorTargetRecreated = true;
    }
    // The depth target gets the same scaled size as the colour target, because the run pass may
    // copy drawn depth into colour using one rectangle for both.
    if (fb->usedAsDepth) {
        RenderTarget* depth = manager.get({fb->addressStart, fb->width, fb->siz, RenderTarget::UsageDepth});
        if (depth->resize(worker, scaledWidth, scaledHeight)) {
            depth->resolutionScale = scale;
            resizedTargets.push_back(depth);
            copy.depthTargetRecreated = true;
        }
    }
}

// Sizes the destination from the source slot's current width and height. The operation that sets
// up the source must come earlier in the list, or the sizes are those of the slot's previous use.
void FramebufferManager::setupReinterpret(RenderWorker* worker, const FramebufferOperation& op, bool highPrecision) {
    FramebufferTileCopy& source = findOrCreateTileCopy(op.sourceId);
    if (source.texture == nullptr) {
        source.invalid = true;
        return;
    }
    uint32_t width = source.width;
    uint32_t height = source.height;
    float sampleScale = 1.0f;
    // A larger destination pixel covers several source pixels, so the width shrinks. Going from
    // siz 2 to siz 3 with width 64 gives shift 1, width 32 and sampleScale 2.
    if (op.sourceSiz < op.destinationSiz) {
        const uint32_t shift = op.destinationSiz - op.sourceSiz;
        width >>= shift;
        sampleScale = float(1u << shift);
    } else if (op.sourceSiz > op.destinationSiz) {
        const uint32_t shift = op.sourceSiz - op.destinationSiz;
        // Smaller pixels widen the picture: siz 2 to siz 1 turns 64 into 128, with sampleScale
        // 0.5. The product is tested in 64 bits, and one that would not fit becomes UINT32_MAX,
        // which the clamp below brings down to 16384.
        width = shift >= 32 ? UINT32_MAX : (uint64_t(width) << shift > UINT32_MAX ? UINT32_MAX : width << shift);
        sampleScale = 1.0f / float(1u << shift);
    }
    // The lower bound matters for narrow tiles: a width of 1 shifted right by 1 is 0, and a
    // texture cannot have a zero side.
    width = std::clamp<uint32_t>(width, 1, 16384);
    height = std::clamp<uint32_t>(height, 1, 16384);

    // This may insert a new slot into the map. The source reference stays good because the map
    // holds the slots through unique_ptr, so the objects themselves do not move.
    FramebufferTileCopy& destination = findOrCreateTileCopy(op.destinationId);
    destination.id = op.destinationId;
    destination.flag = op.flag;
    destination.coordinateAdjustment = op.coordinateAdjustment;
    destination.width = width;
    destination.height = height;
    destination.sampleScale = sampleScale;
    destination.ditherOffset = source.ditherOffset;
    destination.ditherPattern = source.ditherPattern;
    source.invalid = false;
    // The same rule as for tile copies: a texture that is too small is dropped here, and a larger
    // one is kept and partly used.
    if (destination.texture != nullptr && (destination.textureWidth < width || destination.textureHeight < height)) {
        destination.framebuffer.reset();
        destination.texture.reset();
    }
    createTileCopyTexture(worker, destination, highPrecision, false);
}

// Works in list order, because a reinterpretation takes its size from a copy that an earlier
// operation has set up. Write-changes operations allocate nothing at this stage and are passed
// over.
void FramebufferManager::setupOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                                         const std::array<float, 2>& resolutionScale,
                                         RenderTargetManager& renderTargetManager,
                                         std::vector<RenderTarget*>& resizedTargets) {
    for (const FramebufferOperation& op : operations) {
        if (op.type == FramebufferOperation::ReinterpretTile) {
            setupReinterpret(worker, op, renderTargetManager.highPrecisionColor());
        } else if (op.type == FramebufferOperation::TileCopy) {
            setupTileCopy(worker, op, resolutionScale, renderTargetManager, resizedTargets);
        }
    }
}

// Made on first use and then kept. It fills the palette binding for reinterpretations that have no
// palette. The result is null if the texture could not be created.
RenderTexture* FramebufferManager::dummyPalette(RenderWorker* worker) {
    if (dummyPaletteTexture == nullptr) {
        dummyPaletteTexture = worker->device->createTexture(textureDescription(
            RenderTextureDimension::TEXTURE_1D, 4, 1, RenderFormat::R8_UINT, RenderTextureFlag::NONE));
        if (dummyPaletteTexture != nullptr) {
            // The layout change is recorded once, when the texture is made, since nothing here
            // writes to it afterwards. The worker's command list must be open for recording at
            // that point.
            RenderTextureBarrier barrier{dummyPaletteTexture.get(), RenderTextureLayout::SHADER_READ};
            worker->commandList->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &barrier, 1);
        }
    }
    return dummyPaletteTexture.get();
}

// The loop over the operations records RDRAM writes and target preparation at once, but only
// gathers the tile draws and the dispatches. These follow as two batches, which lets each batch
// share its barriers and pipeline, and finishes the tile pictures before a reinterpretation
// samples them.
void FramebufferManager::runOperations(RenderWorker* worker, TexturePool& pool, const RAMSnapshotStore* snapshotStore,
                                       const ShaderLibrary* library, PaletteSource* textureCache,
                                       const std::vector<FramebufferOperation>& operations,
                                       RenderTargetManager& manager, const std::array<float, 2>&, int32_t pairIndex,
                                       uint64_t textureCacheFrame, TexturePool* fillPool) {
    OperationScratch& s = scratch();
    s.clear();
    RenderCommandList* list = worker->commandList.get();

    // Fills a freshly grown target from the RDRAM bytes the display-list side saw.
    auto fillFromRAM = [&](Framebuffer& fb, RenderTarget* target, uint32_t usage) {
        // With no snapshots to read, the target simply keeps the cleared contents the caller gave
        // it.
        if (snapshotStore == nullptr) return;
        PooledTexture* pooled =
            fb.copyStoredRAMToTexture(worker, *snapshotStore, fillPool != nullptr ? *fillPool : pool, usage, fb.format,
                                      pairIndex, 0, fb.height, library);
        if (pooled != nullptr) target->copyFromTexture(worker, pooled, fb.width, fb.height, 0, library);
    };

    for (const FramebufferOperation& op : operations) {
        if (op.type == FramebufferOperation::WriteChanges) {
            Framebuffer* fb = find(op.address);
            // A drawUsage of 0 names neither a colour nor a depth target, so there is nowhere to
            // write the change.
            if (fb == nullptr || fb->drawUsage == 0) continue;
            PooledTexture* pooled = pool.get(op.pooledTextureId);
            // The change goes to the kind of target the framebuffer is currently drawn as, colour
            // or depth.
            RenderTarget* target = manager.get({op.address, fb->width, fb->siz, fb->drawUsage});
            if (pooled != nullptr && !target->isEmpty()) {
                target->copyFromTexture(worker, pooled, fb->width, fb->height, 0, library);
            }
        } else if (op.type == FramebufferOperation::TileCopy) {
            FramebufferTileCopy* copy = findTileCopy(op.tileCopyId);
            // Set-up leaves a copy invalid when its framebuffer was not found, and without a
            // texture when creation failed. Neither can be drawn to.
            if (copy == nullptr || copy->invalid || copy->texture == nullptr) continue;
            Framebuffer* fb = find(op.address);
            if (fb == nullptr) continue;
            RenderTarget* color = manager.get({op.address, fb->width, fb->siz, RenderTarget::UsageColor});
            if (color->isEmpty()) continue;
            // A resized target no longer holds the old pixels. It is cleared first because the
            // refill may find no snapshot or no pooled texture, and would then leave undefined
            // contents behind.
            if (copy->colorTargetRecreated) {
                color->clearColor(worker);
                fillFromRAM(*fb, color, RenderTarget::UsageColor);
            }
            // Tile copies sample the colour target. When the framebuffer was last drawn as depth,
            // its newest pixels are in the depth target and have to be brought over first, limited
            // to the rectangle that was drawn.
            if (fb->drawUsage == RenderTarget::UsageDepth) {
                RenderTarget* depth = manager.get({op.address, fb->width, fb->siz, RenderTarget::UsageDepth});
                if (!depth->isEmpty()) {
                    if (copy->depthTargetRecreated) {
                        depth->clearDepth(worker);
                        fillFromRAM(*fb, depth, RenderTarget::UsageDepth);
                    }
                    const int32_t left = fb->drawnRect.left(false), top = fb->drawnRect.top(false);
                    const int32_t right = fb->drawnRect.right(true), bottom = fb->drawnRect.bottom(true);
                    if (right > left && bottom > top) {
                        color->copyFromTarget(worker, depth, left, top, right - left, bottom - top, library);
                    }
                }
                // Forgets the depth use, so the next tile copy of this framebuffer does not bring
                // the same depth pixels over again.
                fb->resetDrawUsage();
            }
            // The draws read the resolved texture. This has to come after the refill and the depth
            // copy, or the tiles would miss those pixels.
            color->resolveTarget(worker, library);
            if (std::find(s.readTargets.begin(), s.readTargets.end(), color) == s.readTargets.end()) {
                s.readTargets.push_back(color);
            }
            if (copy->textureIsNew) {
                s.firstUse.push_back(copy->texture.get());
                // Cleared as soon as the texture is queued for its discard. A second discard later
                // on would throw away a finished picture.
                copy->textureIsNew = false;
            }
            // The set belongs to the target and is written once, when missing. Tiles from the same
            // target differ only in their push constants, so they can share it.
            if (color->tileCopyDescriptorSet == nullptr) {
                color->tileCopyDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
                color->tileCopyDescriptorSet->get()->setTexture(
                    color->tileCopyDescriptorSet->gInput, color->getResolvedTexture(), RenderTextureLayout::SHADER_READ,
                    color->getResolvedTextureView());
            }
            // Clips the tile to the target. With left 300, width 64 and a target 320 wide, right
            // becomes 320 and the draw covers 20 pixels.
            const uint32_t right = std::min<uint32_t>(copy->left + copy->width, uint32_t(color->width));
            const uint32_t bottom = std::min<uint32_t>(copy->top + copy->height, uint32_t(color->height));
            // A tile that lies wholly outside the target would give an empty or wrapped size, so
            // no draw is made for it.
            if (right <= copy->left || bottom <= copy->top) continue;
            TileCopyDraw draw;
            draw.source = color->getResolvedTexture();
            draw.destination = copy->texture.get();
            draw.framebuffer = copy->framebuffer.get();
            draw.descriptorSet = color->tileCopyDescriptorSet->get();
            draw.cb.uvScroll[0] = float(copy->left);
            draw.cb.uvScroll[1] = float(copy->top);
            draw.cb.uvScale[0] = float(right - copy->left);
            draw.cb.uvScale[1] = float(bottom - copy->top);
            s.draws.push_back(draw);
        } else if (op.type == FramebufferOperation::ReinterpretTile) {
            FramebufferTileCopy* source = findTileCopy(op.sourceId);
            if (source == nullptr || source->invalid || source->texture == nullptr) continue;
            FramebufferTileCopy* destination = findTileCopy(op.destinationId);
            if (destination == nullptr || destination->texture == nullptr) continue;
            ReinterpretDispatch dispatch;
            dispatch.source = source->texture.get();
            dispatch.destination = destination->texture.get();
            FbReinterpretCB& cb = dispatch.cb;
            // These sizes come from set-up and are never zero, because the width and height were
            // clamped to at least 1 there.
            cb.resolution[0] = destination->width;
            cb.resolution[1] = destination->height;
            cb.sampleScale = destination->sampleScale;
            cb.srcSiz = op.sourceSiz;
            cb.srcFmt = op.sourceFmt;
            cb.dstSiz = op.destinationSiz;
            cb.dstFmt = op.destinationFmt;
            // Zero is kept for the case without a palette, so the modes are moved up by one: mode
            // 0 is sent as 1.
            cb.tlutFormat = op.tlutHash != 0 ? uint32_t(op.tlutMode + 1) : 0;
            cb.ditherPattern = destination->ditherPattern;
            // Mixing the slot id with the modification counter gives different copies different
            // seeds, and changes the seed of one copy as the counter moves on.
            cb.ditherRandomSeed = uint32_t(destination->id) + uint32_t(modificationCounter);
            cb.ditherOffset[0] = destination->ditherOffset[0];
            cb.ditherOffset[1] = destination->ditherOffset[1];
            cb.usesHDR = library->usesHDR ? 1 : 0;
            if (destination->textureIsNew) {
                s.firstUse.push_back(destination->texture.get());
                destination->textureIsNew = false;
            }
            if (reinterpretSets.size() <= reinterpretSetIndex) reinterpretSets.resize(reinterpretSetIndex + 1);
            // The index moves on with each dispatch, so two dispatches in one run never share a
            // set. Rewriting a set already recorded in this list would change what the earlier
            // dispatch reads.
            std::unique_ptr<FbReinterpretDescriptorSet>& pooledSet = reinterpretSets[reinterpretSetIndex++];
            const bool fresh = pooledSet == nullptr;
            if (fresh) pooledSet = std::make_unique<FbReinterpretDescriptorSet>(worker->device);
            RenderDescriptorSet* set = pooledSet->get();
            // A pooled set may still point at the textures of an earlier run, so both pictures are
            // bound again each time.
            set->setTexture(pooledSet->gInputColor, source->texture.get(), RenderTextureLayout::SHADER_READ);
            set->setTexture(pooledSet->gOutput, destination->texture.get(), RenderTextureLayout::GENERAL);
            RenderTexture* palette = op.tlutHash == 0 ? dummyPalette(worker)
                                     : textureCache != nullptr
                                         ? textureCache->usePalette(op.tlutHash, textureCacheFrame)
                                         : nullptr;
            // An unknown palette leaves the set's binding as it was; a new set gets the dummy so that
            // it never holds nothing.
            if (palette == nullptr && fresh) palette = dummyPalette(worker);
            if (palette != nullptr) set->setTexture(pooledSet->gInputTLUT, palette, RenderTextureLayout::SHADER_READ);
            dispatch.descriptorSet = set;
            s.dispatches.push_back(dispatch);
        }
    }

    // Covers new tile-copy textures and new reinterpretation destinations together. The discard
    // must come before the draws and dispatches, since it leaves the contents undefined.
    if (!s.firstUse.empty()) {
        s.barriers.clear();
        for (RenderTexture* t : s.firstUse) s.barriers.push_back({t, RenderTextureLayout::COLOR_WRITE});
        recordBarriers(list, RenderBarrierStage::GRAPHICS, s.barriers);
        for (RenderTexture* t : s.firstUse) list->discardTexture(t);
    }

    // Without the pipeline the draws are dropped, and the destinations get none of the transitions
    // below.
    if (!s.draws.empty() && library->textureCopy.pipeline != nullptr) {
        s.barriers.clear();
        for (const TileCopyDraw& d : s.draws) s.barriers.push_back({d.destination, RenderTextureLayout::COLOR_WRITE});
        for (RenderTarget* t : s.readTargets)
            s.barriers.push_back({t->getResolvedTexture(), RenderTextureLayout::SHADER_READ});
        recordBarriers(list, RenderBarrierStage::GRAPHICS, s.barriers);
        list->setPipeline(library->textureCopy.pipeline.get());
        list->setGraphicsPipelineLayout(library->textureCopy.layout.get());
        // No vertex data is bound. The three vertices of each draw get their positions in the
        // vertex shader, from the vertex index.
        list->setVertexBuffers(0, nullptr, 0, nullptr);
        RenderDescriptorSet* bound = nullptr;
        for (const TileCopyDraw& d : s.draws) {
            list->setFramebuffer(d.framebuffer);
            RenderViewport viewport;
            viewport.width = d.cb.uvScale[0];
            viewport.height = d.cb.uvScale[1];
            list->setViewports(&viewport, 1);
            // The tile sits at the top left of its texture, which can be larger because of the
            // rounding to 32. The scissor keeps the draw inside the used part.
            const RenderRect scissor{0, 0, int32_t(std::lround(d.cb.uvScale[0])),
                                     int32_t(std::lround(d.cb.uvScale[1]))};
            list->setScissors(&scissor, 1);
            // Consecutive tiles from one target share a set, so it is bound only when it changes.
            if (d.descriptorSet != bound) {
                list->setGraphicsDescriptorSet(d.descriptorSet, 0);
                bound = d.descriptorSet;
            }
            list->setGraphicsPushConstants(0, &d.cb);
            list->drawInstanced(3, 1, 0, 0);
        }
        s.barriers.clear();
        // Compute is among the stages because the reinterpretations below may sample these
        // pictures in the same command list.
        for (const TileCopyDraw& d : s.draws) s.barriers.push_back({d.destination, RenderTextureLayout::SHADER_READ});
        recordBarriers(list, RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, s.barriers);
    }

    if (!s.dispatches.empty() && library->fbReinterpret.pipeline != nullptr) {
        s.barriers.clear();
        // The layout has to match the GENERAL layout with which the output was bound in the
        // descriptor set.
        for (const ReinterpretDispatch& d : s.dispatches)
            s.barriers.push_back({d.destination, RenderTextureLayout::GENERAL});
        recordBarriers(list, RenderBarrierStage::COMPUTE, s.barriers);
        list->setPipeline(library->fbReinterpret.pipeline.get());
        list->setComputePipelineLayout(library->fbReinterpret.layout.get());
        for (const ReinterpretDispatch& d : s.dispatches) {
            list->setComputeDescriptorSet(d.descriptorSet, 0);
            list->setComputePushConstants(0, &d.cb);
            // Rounds up to whole groups of 8 by 8. A width of 100 needs 13 groups, while plain
            // division would give 12 and leave the last 4 columns unwritten.
            list->dispatch((d.cb.resolution[0] + 7) / 8, (d.cb.resolution[1] + 7) / 8, 1);
        }
        s.barriers.clear();
        for (const ReinterpretDispatch& d : s.dispatches)
            s.barriers.push_back({d.destination, RenderTextureLayout::SHADER_READ});
        recordBarriers(list, RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, s.barriers);
    }
}

// Set-up has to come first, because the run pass only looks slots up and skips those that have no
// texture.
void FramebufferManager::setupAndRunOperations(RenderWorker* worker, TexturePool& pool,
                                               const RAMSnapshotStore* snapshotStore, const ShaderLibrary* library,
                                               PaletteSource* textureCache,
                                               const std::vector<FramebufferOperation>& operations,
                                               RenderTargetManager& manager, const std::array<float, 2>& scale,
                                               int32_t pairIndex, uint64_t textureCacheFrame,
                                               std::vector<RenderTarget*>& resizedTargets) {
    // Starts the pool of reinterpretation sets from the beginning again, so sets made in earlier
    // runs are rewritten instead of the pool growing each time.
    resetDescriptorSetIndex();
    setupOperations(worker, operations, scale, manager, resizedTargets);
    runOperations(worker, pool, snapshotStore, library, textureCache, operations, manager, scale, pairIndex,
                  textureCacheFrame);
}

} // namespace Prism
