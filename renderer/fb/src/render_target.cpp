/*
 * Manages the colour and depth textures that rendering draws into, and the passes that move pixels
 * between them. A RenderTarget starts without textures; setupColor, setupDepth or resize create
 * them, and framebuffers and descriptor sets are built on first use and dropped with the textures.
 * Drawing into a target sets needsResolve, and resolveTarget later refreshes the single-sample
 * copy that downsampling and RAM encoding read. RenderTargetManager finds targets by key, with
 * overrides taking precedence. FramebufferStorageCache pairs colour and depth targets into
 * framebuffers and uses each target's textureRevision to notice replaced textures.
 */
#include "prism/fb/render_target.hpp"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "prism/fb/ram_conversion.hpp"
#include "prism/render_params.hpp"
#include "prism/render_worker.hpp"
#include "prism/shader_library.hpp"
#include "texture_desc.hpp"

namespace Prism {

using namespace facet;

namespace {

// Upper limit for either side of a scaled target, applied by clampSize.
constexpr uint32_t MaxSize = 16384;

// Rounds to a size from 1 to MaxSize: 1.4 gives 1, 2.5 gives 3, 20000 gives 16384. The negated
// test also sends NaN to 1, before the integer conversion, which would be undefined for it.
uint32_t clampSize(double v) {
    const double r = std::round(v); // halves away from zero
    if (!(r >= 2.0)) return 1;
    return r >= MaxSize ? MaxSize : uint32_t(r);
}

// Shared by all caches in the process, so the log limit in FramebufferStorageCache::get applies to
// them together.
std::atomic<uint32_t> staleStorageHits{0};

void textureBarriers(RenderCommandList* list, uint32_t stages, std::initializer_list<RenderTextureBarrier> barriers) {
    list->barriers(stages, nullptr, 0, barriers.begin(), uint32_t(barriers.size()));
}

RenderViewport viewport(float x, float y, float w, float h) {
    RenderViewport v;
    v.x = x;
    v.y = y;
    v.width = w;
    v.height = h;
    v.minDepth = 0.0f;
    v.maxDepth = 1.0f;
    return v;
}

// Depth memory, if given, becomes the second colour attachment, and counts just when there is a
// first one. The descriptor points into a local array, so it is good for this call alone.
std::unique_ptr<RenderFramebuffer> makeFramebuffer(RenderDevice* device, const RenderTexture* color,
                                                   const RenderTexture* depth, bool depthReadOnly = false,
                                                   bool colorRead = false, const RenderTexture* depthMemory = nullptr) {
    RenderFramebufferDesc desc;
    const RenderTexture* colors[] = {color, depthMemory};
    desc.colorAttachmentRead = colorRead && color != nullptr;
    desc.colorAttachments = color != nullptr ? colors : nullptr;
    desc.colorAttachmentsCount = color == nullptr ? 0 : (depthMemory != nullptr ? 2 : 1);
    desc.depthAttachment = depth;
    desc.depthAttachmentReadOnly = depthReadOnly;
    return device->createFramebuffer(desc);
}

// A null texture gives a null view, so callers can create both in a row and test for failure
// afterwards.
std::unique_ptr<RenderTextureView> makeView(RenderTexture* texture, RenderFormat format) {
    if (texture == nullptr) return nullptr;
    RenderTextureViewDesc desc;
    desc.format = format;
    desc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    return texture->createTextureView(desc);
}

} // namespace

// Hashes the raw bytes of the key, including any padding. Two keys match just when all their bytes
// do, so a key must be fully initialised before use.
uint64_t RenderTargetKey::hash() const { return XXH3_64bits(this, sizeof(*this)); }

RenderTarget::RenderTarget(uint32_t address, uint32_t usage, const RenderMultisampling& multisampling, bool usesHDR)
    : multisampling(multisampling), address(address), usage(usage), usesHDR(usesHDR) {}

RenderTarget::~RenderTarget() { releaseTextures(); }

// Descriptor sets and framebuffers go first, then the views, then the textures they refer to. The
// objects built on first use test for null, so clearing them here is what makes them pick up new
// textures.
void RenderTarget::releaseTextures() {
    targetCopyDescriptorSet.reset();
    tileCopyDescriptorSet.reset();
    resolveDescriptorSet.reset();
    downsampleDescriptorSet.reset();
    readDescriptorSet.reset();
    textureFramebuffer.reset();
    resolvedTextureFramebuffer.reset();
    dummyTexture.reset();
    downsampledTexture.reset();
    textureView.reset();
    resolvedTextureView.reset();
    texture.reset();
    resolvedTexture.reset();
}

// Gives the clamped scaled size, and the offset that brings half of the extra width up to a
// multiple of the rounded vertical scale. For width 320 and scales 3.5 and 3, the scaled width is
// 1120 against a reference of 960; half the difference is 80, 80 modulo 3 is 2, and misalignment
// becomes 1.
void RenderTarget::computeScaledSize(uint32_t width, uint32_t height, const std::array<float, 2>& scale,
                                     uint32_t& scaledWidth, uint32_t& scaledHeight, int32_t& misalignment) {
    scaledWidth = clampSize(double(width) * double(scale[0]));
    scaledHeight = clampSize(double(height) * double(scale[1]));
    const int32_t reference = int32_t(clampSize(double(width) * double(scale[1])));
    // At least 1, since a vertical scale below one half rounds to 0 and would divide by zero in
    // the modulo below.
    const int32_t step = std::max(int32_t(std::round(scale[1])), 1);
    const int32_t half = std::abs(reference - int32_t(scaledWidth)) / 2;
    // The outer modulo turns a full step into 0 when half is already a multiple.
    misalignment = (step - (half % step)) % step;
}

// Adjusts the horizontal scale so that the scaled width comes out even. Width 321 at scale 1 gives
// 321, raised to 322, so the scale becomes 322/321. The vertical scale is unchanged, and width 0
// returns early to avoid the division.
std::array<float, 2> RenderTarget::computeFixedResolutionScale(uint32_t width, const std::array<float, 2>& scale) {
    if (width == 0) return scale;
    const uint32_t b = clampSize(double(scale[0]) * double(width));
    return {float(double(b + (b & 1)) / double(width)), scale[1]};
}

// Replaces the target's textures; nothing of the old content is carried over. Failure leaves
// texture null, which the drawing methods test for.
void RenderTarget::createTexture(RenderWorker* worker, uint32_t w, uint32_t h, bool depth) {
    releaseTextures();
    width = int32_t(w);
    height = int32_t(h);
    downsampledTextureMultiplier = 0;

    RenderClearValue clear;
    RenderTextureDesc desc = texture2D(w, h, RenderFormat::UNKNOWN, RenderTextureFlag::NONE);
    desc.multisampling = multisampling;
    desc.committed = true;
    // Points at a local whose fields are filled in below, so it must outlive both createTexture
    // calls. The values equal those used by clearColor and clearDepth.
    desc.optimizedClearValue = &clear;
    if (depth) {
        format = depthBufferFormat();
        clear.format = format;
        clear.depthStencil.depth = 1.0f;
        clear.depthStencil.stencil = 0;
        desc.flags = RenderTextureFlag::DEPTH_TARGET;
    } else {
        format = colorBufferFormat(usesHDR);
        clear.format = format;
        clear.color = RenderColor{0.0f, 0.0f, 0.0f, 1.0f};
        desc.flags = RenderTextureFlag::RENDER_TARGET;
    }
    desc.format = format;
    texture = worker->device->createTexture(desc);
    textureView = makeView(texture.get(), format);
    if (texture != nullptr) {
        texture->setName(std::string(depth ? "Render Target Depth #" : "Render Target Color #") +
                         std::to_string(address));
    }
    // The target keeps its address when its texture changes, so this number is how
    // FramebufferStorageCache sees that its framebuffers are out of date.
    ++textureRevision;

    // Shaders with a plain texture input cannot read a multisampled image, so colour gets a
    // single-sample twin from the same description. Depth gets none.
    if (!depth && multisampling.sampleCount >= 2) {
        desc.multisampling = RenderMultisampling();
        resolvedTexture = worker->device->createTexture(desc);
        resolvedTextureView = makeView(resolvedTexture.get(), format);
        if (resolvedTexture != nullptr) {
            resolvedTexture->setName("Render Target Color Resolved #" + std::to_string(address));
        }
    }
}

void RenderTarget::setupColor(RenderWorker* worker, uint32_t w, uint32_t h) { createTexture(worker, w, h, false); }

void RenderTarget::setupDepth(RenderWorker* worker, uint32_t w, uint32_t h) { createTexture(worker, w, h, true); }

// Grows but never shrinks, each side on its own: a 640x480 target asked for 320x720 becomes
// 640x720. True means the textures were replaced and their content is gone, so the caller has to
// redraw or clear.
bool RenderTarget::resize(RenderWorker* worker, uint32_t w, uint32_t h) {
    const uint32_t cw = uint32_t(width), ch = uint32_t(height);
    if (w <= cw && h <= ch) return false;
    const uint32_t nw = std::max(cw, w), nh = std::max(ch, h);
    if (usage == UsageDepth) {
        setupDepth(worker, nw, nh);
    } else {
        setupColor(worker, nw, nh);
    }
    return true;
}

// Colour attachment that accompanies a depth texture in its framebuffer. It takes the target's
// size and sample count, because attachments of one framebuffer must agree, and releaseTextures
// drops it so that it follows a resize.
void RenderTarget::setupDummy(RenderWorker* worker) {
    if (dummyTexture != nullptr) return;
    RenderTextureDesc desc = texture2D(uint32_t(std::max(width, 1)), uint32_t(std::max(height, 1)),
                                       colorBufferFormat(usesHDR), RenderTextureFlag::RENDER_TARGET);
    desc.multisampling = multisampling;
    desc.committed = true;
    dummyTexture = worker->device->createTexture(desc);
    if (dummyTexture != nullptr) dummyTexture->setName("Render Target Dummy");
}

// Builds the framebuffer on first use. For depth it also attaches the dummy, so callers drawing to
// depth must include the dummy in their barriers. Returns null while there is no texture.
RenderFramebuffer* RenderTarget::getTextureFramebuffer(RenderWorker* worker) {
    if (textureFramebuffer == nullptr && texture != nullptr) {
        if (usage == UsageDepth || format == depthBufferFormat()) {
            setupDummy(worker);
            textureFramebuffer = makeFramebuffer(worker->device, dummyTexture.get(), texture.get());
        } else {
            textureFramebuffer = makeFramebuffer(worker->device, texture.get(), nullptr);
        }
    }
    return textureFramebuffer.get();
}

// Converts between colour and depth by drawing the source into the given rectangle. If both
// targets are of the same kind, it returns without drawing.
void RenderTarget::copyFromTarget(RenderWorker* worker, RenderTarget* source, int32_t x, int32_t y, int32_t w,
                                  int32_t h, const ShaderLibrary* library) {
    if (source == nullptr || source->texture == nullptr || texture == nullptr) return;
    RenderCommandList* list = worker->commandList.get();
    const bool sourceMultisampled = source->multisampling.sampleCount > 1;
    const FixedPipeline* pipeline = nullptr;
    const bool toColor = format == colorBufferFormat(usesHDR) && source->format == depthBufferFormat();
    const bool toDepth = format == depthBufferFormat() && source->format == colorBufferFormat(usesHDR);
    if (toColor) {
        pipeline = sourceMultisampled ? &library->targetCopyDepthToColorMS : &library->targetCopyDepthToColor;
    } else if (toDepth) {
        // The barrier list further down names the dummy, so it must exist by then.
        setupDummy(worker);
        pipeline = sourceMultisampled ? &library->targetCopyColorToDepthMS : &library->targetCopyColorToDepth;
    } else {
        return;
    }
    if (pipeline->pipeline == nullptr) return;
    // Kept on the source because it describes the source's texture; the source's own
    // releaseTextures then discards it when that texture is replaced.
    if (source->targetCopyDescriptorSet == nullptr) {
        source->targetCopyDescriptorSet = std::make_unique<TargetCopyDescriptorSet>(worker->device);
        source->targetCopyDescriptorSet->get()->setTexture(source->targetCopyDescriptorSet->gInput,
                                                           source->texture.get(), RenderTextureLayout::SHADER_READ,
                                                           source->textureView.get());
    }
    RenderFramebuffer* framebuffer = getTextureFramebuffer(worker);
    if (toColor) {
        textureBarriers(list, RenderBarrierStage::GRAPHICS,
                        {{texture.get(), RenderTextureLayout::COLOR_WRITE},
                         {source->texture.get(), RenderTextureLayout::SHADER_READ}});
    } else {
        textureBarriers(list, RenderBarrierStage::GRAPHICS,
                        {{texture.get(), RenderTextureLayout::DEPTH_WRITE},
                         {source->texture.get(), RenderTextureLayout::SHADER_READ},
                         {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE}});
    }
    list->setFramebuffer(framebuffer);
    const RenderViewport v = viewport(float(x), float(y), float(w), float(h));
    list->setViewports(&v, 1);
    const RenderRect scissor{x, y, x + w, y + h};
    list->setScissors(&scissor, 1);
    list->setPipeline(pipeline->pipeline.get());
    list->setGraphicsPipelineLayout(pipeline->layout.get());
    list->setGraphicsDescriptorSet(source->targetCopyDescriptorSet->get(), 0);
    const uint32_t hdr = usesHDR ? 1 : 0;
    list->setGraphicsPushConstants(0, &hdr);
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    // One triangle without vertex buffers; the vertex shader has to derive the positions from the
    // vertex index, and viewport and scissor limit it to the rectangle.
    list->drawInstanced(3, 1, 0, 0);
    // The resolved copy, if there is one, no longer matches the texture.
    needsResolve = true;
}

// Draws the pixels decoded by RAMTextureConverter::convert into this target. Here w, h and
// rowStart are in unscaled image pixels, and resolutionScale maps them to the target.
void RenderTarget::copyFromTexture(RenderWorker* worker, const PooledTexture* changes, uint32_t w, uint32_t h,
                                   uint32_t rowStart, const ShaderLibrary* library) {
    if (changes == nullptr || texture == nullptr) return;
    RenderCommandList* list = worker->commandList.get();
    const bool depth = format == depthBufferFormat();
    const FixedPipeline& pipeline = depth ? library->fbChangesDrawDepth : library->fbChangesDrawColor;
    if (pipeline.pipeline == nullptr) return;
    RenderFramebuffer* framebuffer = getTextureFramebuffer(worker);

    std::vector<RenderTextureBarrier> barriers;
    barriers.push_back({texture.get(), depth ? RenderTextureLayout::DEPTH_WRITE : RenderTextureLayout::COLOR_WRITE});
    if (changes->colorTexture != nullptr)
        barriers.push_back({changes->colorTexture.get(), RenderTextureLayout::SHADER_READ});
    if (changes->booleanTexture != nullptr) {
        barriers.push_back({changes->booleanTexture.get(), RenderTextureLayout::SHADER_READ});
    }
    if (depth) barriers.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));

    // The N64 image fitted uniformly into the target.
    const float sx = resolutionScale[0], sy = resolutionScale[1];
    float x, y, vw, vh;
    // The smaller scale is used on both axes to keep the shape, and the image is centred along the
    // other. A 320x240 image at scales 2 and 3 becomes 640x480, and y is 360 - 240 = 120. With
    // rowStart 10, y moves down 30 to 150.
    if (sx <= sy) {
        x = 0.0f;
        vw = float(w) * sx;
        vh = float(h) * sx;
        y = (float(h) * sy / 2.0f + float(rowStart) * sy) - vh / 2.0f;
    } else {
        // The mirrored case: at scales 3 and 2 the same image is 640 wide, and x is 480 - 320 =
        // 160.
        vw = float(w) * sy;
        x = float(w) * sx / 2.0f - vw / 2.0f;
        vh = float(h) * sy;
        y = float(rowStart) * sy;
    }
    list->setFramebuffer(framebuffer);
    const RenderViewport v = viewport(x, y, vw, vh);
    list->setViewports(&v, 1);
    // Rounded outwards, so pixels the viewport covers partly are not cut off.
    const RenderRect scissor{int32_t(std::floor(x)), int32_t(std::floor(y)), int32_t(std::ceil(x + vw)),
                             int32_t(std::ceil(y + vh))};
    list->setScissors(&scissor, 1);
    list->setPipeline(pipeline.pipeline.get());
    list->setGraphicsPipelineLayout(pipeline.layout.get());
    // The real image size is passed along because pooled textures are rounded up to multiples of
    // 32 and cannot supply it.
    const uint32_t resolution[2] = {w, h};
    list->setGraphicsPushConstants(0, resolution);
    list->setGraphicsDescriptorSet(changes->drawSet->get(), 0);
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    list->drawInstanced(3, 1, 0, 0);
    needsResolve = true;
}

// The framebuffer is bound before the clear, because the clear works on the bound attachment 0. It
// covers the whole texture.
void RenderTarget::clearColor(RenderWorker* worker) {
    if (texture == nullptr) return;
    RenderCommandList* list = worker->commandList.get();
    RenderFramebuffer* framebuffer = getTextureFramebuffer(worker);
    textureBarriers(list, RenderBarrierStage::GRAPHICS, {{texture.get(), RenderTextureLayout::COLOR_WRITE}});
    list->setFramebuffer(framebuffer);
    list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    needsResolve = true;
}

void RenderTarget::clearDepth(RenderWorker* worker) {
    if (texture == nullptr) return;
    RenderCommandList* list = worker->commandList.get();
    setupDummy(worker);
    RenderFramebuffer* framebuffer = getTextureFramebuffer(worker);
    textureBarriers(
        list, RenderBarrierStage::GRAPHICS,
        {{texture.get(), RenderTextureLayout::DEPTH_WRITE}, {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE}});
    list->setFramebuffer(framebuffer);
    // Clears depth to 1.0 and leaves stencil alone, the same depth value given as the optimized
    // clear in createTexture.
    list->clearDepth(true, false, 1.0f, 0);
    needsResolve = true;
}

// Brings the single-sample copy up to date, and does nothing if no drawing has happened since the
// last resolve. Targets without a resolved texture also return at once with the flag still set, so
// it says nothing about them.
void RenderTarget::resolveTarget(RenderWorker* worker, const ShaderLibrary* library) {
    if (!needsResolve || resolvedTexture == nullptr) return;
    RenderCommandList* list = worker->commandList.get();
    if (library->usesHardwareResolve) {
        textureBarriers(list, RenderBarrierStage::COPY,
                        {{texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                         {resolvedTexture.get(), RenderTextureLayout::RESOLVE_DEST}});
        list->resolveTexture(resolvedTexture.get(), texture.get());
    } else {
        textureBarriers(list, RenderBarrierStage::GRAPHICS,
                        {{texture.get(), RenderTextureLayout::SHADER_READ},
                         {resolvedTexture.get(), RenderTextureLayout::COLOR_WRITE}});
        if (resolveDescriptorSet == nullptr) {
            resolveDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
            resolveDescriptorSet->get()->setTexture(resolveDescriptorSet->gInput, texture.get(),
                                                    RenderTextureLayout::SHADER_READ, textureView.get());
        }
        // This target has a resolved texture here, so drawResolve renders into that and not into
        // the multisampled texture being read.
        drawResolve(worker, resolveDescriptorSet->get(), 0, 0, width, height, library);
    }
    needsResolve = false;
}

// Resolves source into this target over the area both have: the smaller width and the smaller
// height, from the top left corner.
void RenderTarget::resolveFromTarget(RenderWorker* worker, RenderTarget* source, const ShaderLibrary* library) {
    if (source == nullptr || source->texture == nullptr || texture == nullptr) return;
    RenderCommandList* list = worker->commandList.get();
    const int32_t w = std::min(width, source->width);
    const int32_t h = std::min(height, source->height);
    // The interface reports no region-resolve capability here, so the hardware path is not taken
    // for regions; the shader resolve serves every device.
    const bool hardware = false;
    if (hardware && library->usesHardwareResolve) {
        textureBarriers(list, RenderBarrierStage::COPY,
                        {{source->texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                         {texture.get(), RenderTextureLayout::RESOLVE_DEST}});
        const RenderRect rect{0, 0, w, h};
        list->resolveTextureRegion(texture.get(), 0, 0, source->texture.get(), &rect, RenderResolveMode::AVERAGE);
    } else {
        textureBarriers(list, RenderBarrierStage::GRAPHICS,
                        {{source->texture.get(), RenderTextureLayout::SHADER_READ},
                         {texture.get(), RenderTextureLayout::COLOR_WRITE}});
        if (source->resolveDescriptorSet == nullptr) {
            source->resolveDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
            source->resolveDescriptorSet->get()->setTexture(source->resolveDescriptorSet->gInput, source->texture.get(),
                                                            RenderTextureLayout::SHADER_READ,
                                                            source->textureView.get());
        }
        drawResolve(worker, source->resolveDescriptorSet->get(), 0, 0, w, h, library);
    }
    // The pixels now follow the source's scaling, so the values needed to interpret them have to
    // come along.
    resolutionScale = source->resolutionScale;
    downsampleMultiplier = source->downsampleMultiplier;
    misalignment = source->misalignment;
    downsampleMisalignment = source->downsampleMisalignment;
}

// Draws with the resolve shader into the resolved texture if this target has one, otherwise into
// its main texture. The caller must already have put input and output in the right layouts. The
// rectangle goes out both as viewport and as push constants.
void RenderTarget::drawResolve(RenderWorker* worker, RenderDescriptorSet* set, int32_t x, int32_t y, int32_t w,
                               int32_t h, const ShaderLibrary* library) {
    if (library->resolve.pipeline == nullptr) return;
    RenderCommandList* list = worker->commandList.get();
    RenderFramebuffer* framebuffer = nullptr;
    if (resolvedTexture != nullptr) {
        if (resolvedTextureFramebuffer == nullptr) {
            resolvedTextureFramebuffer = makeFramebuffer(worker->device, resolvedTexture.get(), nullptr);
        }
        framebuffer = resolvedTextureFramebuffer.get();
    } else {
        framebuffer = getTextureFramebuffer(worker);
    }
    list->setFramebuffer(framebuffer);
    list->setPipeline(library->resolve.pipeline.get());
    list->setGraphicsPipelineLayout(library->resolve.layout.get());
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    const RenderViewport v = viewport(float(x), float(y), float(w), float(h));
    list->setViewports(&v, 1);
    const RenderRect scissor{x, y, x + w, y + h};
    list->setScissors(&scissor, 1);
    list->setGraphicsDescriptorSet(set, 0);
    const float cb[4] = {float(x), float(y), float(w), float(h)};
    list->setGraphicsPushConstants(0, cb);
    list->drawInstanced(3, 1, 0, 0);
}

// Shrinks the resolved image by downsampleMultiplier with a box filter into downsampledTexture.
// The resolve comes first, since the filter reads the single-sample image.
void RenderTarget::downsample(RenderWorker* worker, const ShaderLibrary* library) {
    if (texture == nullptr) return;
    resolveTarget(worker, library);
    // The output size depends on the multiplier, so a change discards the texture. A resize needs
    // no test here, as releaseTextures has already dropped it.
    if (downsampledTextureMultiplier != downsampleMultiplier) downsampledTexture.reset();
    const int32_t d = std::max(downsampleMultiplier, 1);
    // Each side stays at least 1: with d = 4, 1280 gives 320, while 3 would divide to 0 and gives
    // 1 instead.
    const uint32_t dw = width < d ? 1 : uint32_t(width / d);
    const uint32_t dh = height < d ? 1 : uint32_t(height / d);
    if (downsampledTexture == nullptr) {
        downsampledTexture = worker->device->createTexture(texture2D(
            dw, dh, colorBufferFormat(usesHDR), RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
        if (downsampledTexture != nullptr) downsampledTexture->setName("Render Target Downsampled");
        // Stores the unclamped multiplier, because that is what the test above compares; storing d
        // would force a rebuild on every call for a multiplier of 0.
        downsampledTextureMultiplier = downsampleMultiplier;
    }
    if (downsampledTexture == nullptr || library->boxFilter.pipeline == nullptr) return;
    if (downsampleDescriptorSet == nullptr) {
        downsampleDescriptorSet = std::make_unique<BoxFilterDescriptorSet>(worker->device);
    }
    RenderCommandList* list = worker->commandList.get();
    // Bound again on each call, since the output texture may have been recreated while the
    // descriptor set was kept.
    downsampleDescriptorSet->get()->setTexture(downsampleDescriptorSet->gInput, getResolvedTexture(),
                                               RenderTextureLayout::SHADER_READ, getResolvedTextureView());
    downsampleDescriptorSet->get()->setTexture(downsampleDescriptorSet->gOutput, downsampledTexture.get(),
                                               RenderTextureLayout::GENERAL);
    textureBarriers(list, RenderBarrierStage::COMPUTE,
                    {{getResolvedTexture(), RenderTextureLayout::SHADER_READ},
                     {downsampledTexture.get(), RenderTextureLayout::GENERAL}});
    list->setPipeline(library->boxFilter.pipeline.get());
    list->setComputePipelineLayout(library->boxFilter.layout.get());
    const int32_t cb[6] = {width, height, d, d, downsampleMisalignment, 0};
    list->setComputePushConstants(0, cb);
    list->setComputeDescriptorSet(downsampleDescriptorSet->get(), 0);
    // Groups are counted on the output size and rounded up: 1280 wide with d = 4 is 320 pixels, or
    // 40 groups.
    list->dispatch(width < d ? 1 : (uint32_t(width / d) + 7) / 8, height < d ? 1 : (uint32_t(height / d) + 7) / 8, 1);
}

// Looks for an override first unless told otherwise, then finds or creates the target. The maps
// hold the hash and not the key, so the digest alone identifies a target. A new target has no
// textures until it is set up or resized.
RenderTarget* RenderTargetManager::get(const RenderTargetKey& key, bool ignoreOverrides) {
    const uint64_t digest = key.hash();
    if (!ignoreOverrides) {
        auto it = overrides.find(digest);
        if (it != overrides.end()) return it->second;
    }
    std::unique_ptr<RenderTarget>& slot = targets[digest];
    if (slot == nullptr) slot = std::make_unique<RenderTarget>(key.address, key.usage, multisampling, usesHDR);
    return slot.get();
}

// Stores a plain pointer without taking ownership, so the override must be removed before the
// target is destroyed. A second call for the same key replaces the first.
void RenderTargetManager::setOverride(const RenderTargetKey& key, RenderTarget* target) {
    overrides[key.hash()] = target;
}

void RenderTargetManager::removeOverride(const RenderTargetKey& key) { overrides.erase(key.hash()); }

uint32_t FramebufferStorageCache::staleHits() { return staleStorageHits.load(); }

// Returns the framebuffers for a description, building them at first use and again when a target
// or its texture has changed. The texture and not just the target pointer matters, because
// createTexture replaces it inside the same target.
FramebufferStorage& FramebufferStorageCache::get(const FramebufferStorageDescription& description,
                                                 RenderTarget* colorTarget, RenderTarget* depthTarget) {
    const uint64_t digest = XXH3_64bits(&description, sizeof(description));
    std::unique_ptr<FramebufferStorage>& slot = storages[digest];
    if (slot == nullptr) slot = std::make_unique<FramebufferStorage>();
    FramebufferStorage& s = *slot;
    const uint64_t colorRevision = colorTarget != nullptr ? colorTarget->textureRevision : 0;
    const uint64_t depthRevision = depthTarget != nullptr ? depthTarget->textureRevision : 0;
    // An entry with neither target set counts as new and skips the stale report, so one requested
    // without any target is rebuilt at each call.
    if (s.colorTarget != nullptr || s.depthTarget != nullptr) {
        if (s.colorTarget == colorTarget && s.depthTarget == depthTarget && s.colorRevision == colorRevision &&
            s.depthRevision == depthRevision) {
            return s;
        }
        const uint32_t hit = ++staleStorageHits;
        // Only the first 20 hits are printed, while the counter keeps running for staleHits.
        if (hit <= 20) {
            std::fprintf(stderr, "[hsk][fbcache] STALE framebuffer storage detected - rebuilding (hit #%d)\n",
                         int(hit));
        }
    }
    s.description = description;
    s.colorTarget = colorTarget;
    s.depthTarget = depthTarget;
    s.colorRevision = colorRevision;
    s.depthRevision = depthRevision;
    const RenderTexture* color = colorTarget != nullptr ? colorTarget->texture.get() : nullptr;
    const RenderTexture* depth = depthTarget != nullptr ? depthTarget->texture.get() : nullptr;
    // Framebuffers are dropped before the depth memory they have attached.
    s.framebuffer.reset();
    s.readOnlyDepthFramebuffer.reset();
    s.depthMemory.reset();
    s.depthMemoryRows.reset();
    // The raster passes' framebuffers, which their pipelines may read where they draw.
    const bool read = colorTarget != nullptr && RasterShader::readsTarget(colorTarget->multisampling);
    // Depth memory is an extra colour attachment matching the colour target's size. It is made
    // just when the shaders read their target, the device calls for it and a colour texture
    // exists.
    if (read && RasterShader::keepsDepthMemory(device, colorTarget->multisampling) && color != nullptr) {
        RenderTextureDesc desc =
            texture2D(uint32_t(std::max(colorTarget->width, 1)), uint32_t(std::max(colorTarget->height, 1)),
                      RasterShader::DepthMemoryFormat, RenderTextureFlag::RENDER_TARGET);
        desc.committed = true;
        s.depthMemory = device->createTexture(desc);
        if (s.depthMemory != nullptr) s.depthMemory->setName("Render Target Depth Memory");
        RenderBufferDesc rows;
        // Four bytes per pixel, so 640x480 takes 1,228,800 bytes; the cast makes the product
        // 64-bit.
        rows.size = uint64_t(desc.width) * desc.height * 4;
        rows.heapType = RenderHeapType::DEFAULT;
        s.depthMemoryRows = device->createBuffer(rows);
        // Texture and buffer are kept as a pair. Without the buffer the texture is dropped too,
        // and the framebuffers below get a single colour attachment.
        if (s.depthMemoryRows == nullptr) s.depthMemory.reset();
    }
    s.framebuffer = makeFramebuffer(device, color, depth, false, read, s.depthMemory.get());
    if (depth != nullptr)
        s.readOnlyDepthFramebuffer = makeFramebuffer(device, color, depth, true, read, s.depthMemory.get());
    return s;
}

// Entries hold plain target pointers and framebuffers built on their textures, so this must run
// before a target is destroyed. Either role counts as a match, and erase supplies the next
// iterator because the erased one is no longer valid.
void FramebufferStorageCache::removeTarget(const RenderTarget* target) {
    for (auto it = storages.begin(); it != storages.end();) {
        if (it->second->colorTarget == target || it->second->depthTarget == target) {
            it = storages.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace Prism
