// The UI's draws on the renderer's device: geometry streamed every frame through mapped upload
// buffers, textures uploaded on a copy queue of their own, and with 8 samples an off-screen
// target that is resolved and blended over the frame at the end.
#include "zarnui/render_interface.hpp"

#include "textures/texture.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

// Records the UI's triangles into the renderer's command list and keeps the textures, layers and
// buffers they need. A frame opens with start, which maps the streaming buffers and sets the
// projection; RenderGeometry and PopLayer then feed draw, and end unmaps the buffers and resolves
// the multisampled target if there is one. Between frames list is null and geometry is ignored.
// Objects that recorded commands may still refer to are parked in stale lists until a later start.
// Texture uploads use their own queue and wait for it to finish.
extern const unsigned char zarnui_ui_vert_spirv[];
extern const unsigned long long zarnui_ui_vert_spirv_size;
extern const unsigned char zarnui_ui_frag_spirv[];
extern const unsigned long long zarnui_ui_frag_spirv_size;
extern const unsigned char zarnui_ui_layer_frag_spirv[];
extern const unsigned long long zarnui_ui_layer_frag_spirv_size;

namespace zarnui {

namespace {

using namespace facet;

// Two position floats at byte 0, a packed colour at 8 and two texture coordinates at 12. Vertices
// are copied as raw bytes, so Rml::Vertex must have this same layout.
constexpr uint32_t kVertexSize = 20;

void identity(float* m) {
    // The diagonal of a 4x4 matrix sits at indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Column-major product a · b.
void multiply(const float* a, const float* b, float* out) {
    // Collected in a local array, so out may be the same matrix as a or b.
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    std::memcpy(out, r, sizeof r);
}

// Sent as raw bytes, so the order and size must agree with the push range in the pipeline layout:
// 64 bytes of matrix and 8 of translation make 72.
struct PushConstants {
    float transform[16];
    float translation[2];
};
static_assert(sizeof(PushConstants) == 72);

} // namespace

// Creates what does not depend on the frame's size; the multisampled target waits for start and
// the layers for the first PushLayer.
RmlRenderInterface_Prism_impl::RmlRenderInterface_Prism_impl(RenderInterface* render_interface,
                                                             RenderDevice* render_device)
    : interface(render_interface), device(render_device) {
    identity(projection);
    identity(transform);
    identity(mvp);

    // It is 8 samples or no multisampling at all. The choice is fixed here, and with 8 samples
    // SupportsLayers answers false.
    if (device->getSampleCountsSupported(RenderFormat::B8G8R8A8_UNORM) & RenderSampleCount::COUNT_8)
        multisampling.sampleCount = RenderSampleCount::COUNT_8;

    vertex_buffer.usage = RenderBufferFlag::VERTEX;
    index_buffer.usage = RenderBufferFlag::INDEX;
    // Room for 512 vertices (10240 bytes) and 1024 indices (4096 bytes) to begin with; draw
    // enlarges them on demand. They stay unmapped because start maps them and end unmaps them.
    make_buffer(vertex_buffer, 512 * kVertexSize, false);
    make_buffer(index_buffer, 1024 * 4, false);

    static const RenderInputElement input_elements[] = {
        {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
        {"COLOR", 0, 1, RenderFormat::R8G8B8A8_UNORM, 0, 8},
        {"TEXCOORD", 0, 2, RenderFormat::R32G32_FLOAT, 0, 12},
    };
    vertex_slot = RenderInputSlot{0, kVertexSize, RenderInputSlotClassification::PER_VERTEX_DATA};

    RenderSamplerDesc sampler_desc;
    sampler_desc.minFilter = RenderFilter::LINEAR;
    sampler_desc.magFilter = RenderFilter::LINEAR;
    sampler_desc.mipmapMode = RenderMipmapMode::LINEAR;
    sampler_desc.addressU = sampler_desc.addressV = sampler_desc.addressW = RenderTextureAddressMode::CLAMP;
    sampler_desc.mipLODBias = -0.5f;
    sampler_desc.maxAnisotropy = 16;
    sampler_desc.anisotropyEnabled = false;
    sampler_desc.comparisonEnabled = false;
    sampler_desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    sampler_desc.minLOD = 0.0f;
    sampler_desc.maxLOD = std::numeric_limits<float>::max();
    sampler_desc.shaderVisibility = RenderShaderVisibility::ALL;
    sampler = device->createSampler(sampler_desc);

    // Only the SPIR-V form exists here; other back ends have no UI shaders.
    const RenderShaderFormat format = interface->getCapabilities().shaderFormat;
    vertex_shader = device->createShader(zarnui_ui_vert_spirv, zarnui_ui_vert_spirv_size, "VSMain", format);
    pixel_shader = device->createShader(zarnui_ui_frag_spirv, zarnui_ui_frag_spirv_size, "PSMain", format);

    const RenderSampler* immutable[] = {sampler.get()};
    const RenderDescriptorRange sampler_range{RenderDescriptorRangeType::SAMPLER, 1, 1, immutable};
    RenderDescriptorSetDesc sampler_set_desc;
    sampler_set_desc.descriptorRanges = &sampler_range;
    sampler_set_desc.descriptorRangesCount = 1;
    sampler_set = device->createDescriptorSet(sampler_set_desc);
    texture_range = RenderDescriptorRange{RenderDescriptorRangeType::TEXTURE, 1, 2, nullptr};
    texture_set_desc.descriptorRanges = &texture_range;
    texture_set_desc.descriptorRangesCount = 1;
    texture_descriptor_index = 0;

    const RenderPushConstantRange push_range{0, 0, 0, sizeof(PushConstants), RenderShaderStageFlag::VERTEX};
    // The order gives the set numbers used when binding: the shared sampler is set 0, and the
    // texture, which changes from draw to draw, is set 1.
    const RenderDescriptorSetDesc set_descs[] = {sampler_set_desc, texture_set_desc};
    RenderPipelineLayoutDesc layout_desc;
    layout_desc.pushConstantRanges = &push_range;
    layout_desc.pushConstantRangesCount = 1;
    layout_desc.descriptorSetDescs = set_descs;
    layout_desc.descriptorSetDescsCount = 2;
    layout_desc.allowInputLayout = true;
    pipeline_layout = device->createPipelineLayout(layout_desc);

    RenderGraphicsPipelineDesc pipeline_desc;
    pipeline_desc.pipelineLayout = pipeline_layout.get();
    pipeline_desc.vertexShader = vertex_shader.get();
    pipeline_desc.pixelShader = pixel_shader.get();
    pipeline_desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    // The projection flips y and a transform may mirror, so triangles of both windings are drawn.
    // With depth off, the order of the calls alone decides what lies on top.
    pipeline_desc.cullMode = RenderCullMode::NONE;
    pipeline_desc.depthClipEnabled = false;
    pipeline_desc.depthEnabled = false;
    pipeline_desc.depthWriteEnabled = false;
    pipeline_desc.stencilEnabled = false;
    pipeline_desc.alphaToCoverageEnabled = false;
    pipeline_desc.renderTargetFormat[0] = RenderFormat::B8G8R8A8_UNORM;
    RenderBlendDesc& blend = pipeline_desc.renderTargetBlend[0];
    blend.blendEnabled = true;
    blend.srcBlend = RenderBlend::SRC_ALPHA;
    blend.dstBlend = RenderBlend::INV_SRC_ALPHA;
    blend.blendOp = RenderBlendOperation::ADD;
    // Alpha is not multiplied by itself: a pixel of alpha 0.5 over a cleared target must leave 0.5
    // there. With SRC_ALPHA it would leave 0.25, and a layer would let too much of the background
    // through.
    blend.srcBlendAlpha = RenderBlend::ONE;
    blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
    blend.blendOpAlpha = RenderBlendOperation::ADD;
    blend.renderTargetWriteMask = RenderColorWriteEnable::ALL;
    pipeline_desc.renderTargetCount = 1;
    pipeline_desc.logicOpEnabled = false;
    pipeline_desc.inputSlots = &vertex_slot;
    pipeline_desc.inputSlotsCount = 1;
    pipeline_desc.inputElements = input_elements;
    pipeline_desc.inputElementsCount = 3;
    pipeline = device->createGraphicsPipeline(pipeline_desc);

    // Layers hold premultiplied colour (drawn with the blend above over transparent black), so
    // they are blended in with one and one minus their alpha.
    layer_shader = device->createShader(zarnui_ui_layer_frag_spirv, zarnui_ui_layer_frag_spirv_size, "PSMain", format);
    {
        // Copied before the sample count is changed below, because layer textures have a single
        // sample.
        RenderGraphicsPipelineDesc layer_desc = pipeline_desc;
        layer_desc.pixelShader = layer_shader.get();
        layer_desc.renderTargetBlend[0].srcBlend = RenderBlend::ONE;
        layer_pipeline = device->createGraphicsPipeline(layer_desc);
    }

    if (multisampling.sampleCount > 1) {
        // Changed only now that the single-sample pipelines exist; end still needs one of them to
        // draw the resolved picture.
        pipeline_desc.multisampling = multisampling;
        pipeline_ms = device->createGraphicsPipeline(pipeline_desc);
        screen_descriptor_set = device->createDescriptorSet(texture_set_desc);
        struct ScreenVertex {
            float x, y;
            uint8_t c[4];
            float u, v;
        };
        static_assert(sizeof(ScreenVertex) == kVertexSize);
        // One oversized triangle covers the whole target without a diagonal seam. As x goes from
        // -1 to 3, u goes from 0 to 2, so u is exactly 1 at the right edge, where x is 1; v
        // likewise reaches 1 at the bottom, where y is -1.
        const ScreenVertex triangle[3] = {
            {-1, 1, {255, 255, 255, 255}, 0, 0},
            {-1, -3, {255, 255, 255, 255}, 0, 2},
            {3, 1, {255, 255, 255, 255}, 2, 0},
        };
        screen_vertex_buffer_size = sizeof triangle;
        RenderBufferDesc desc;
        desc.size = screen_vertex_buffer_size;
        desc.heapType = RenderHeapType::UPLOAD;
        desc.flags = RenderBufferFlag::VERTEX;
        screen_vertex_buffer = device->createBuffer(desc);
        std::memcpy(screen_vertex_buffer->map(), triangle, sizeof triangle);
        screen_vertex_buffer->unmap();
    }

    // A separate queue and list let a texture be uploaded in the middle of a frame without
    // touching the list being recorded.
    copy_queue = device->createCommandQueue(RenderCommandListType::COPY);
    copy_list = copy_queue->createCommandList();
    copy_fence = device->createCommandFence();
}

// Releases users before what they were made from: the framebuffer before its textures, the
// pipelines before their layout and shaders, the sampler set before the sampler. Nothing here
// waits for the graphics queue, so the last frame must have finished by now.
RmlRenderInterface_Prism_impl::~RmlRenderInterface_Prism_impl() {
    images.clear();
    ImageFromBytes drained;
    while (image_queue.try_dequeue(drained)) {}
    stale_buffers.clear();
    stale_textures.clear();
    stale_layers.clear();
    layers.clear();
    copy_fence.reset();
    copy_buffer.reset();
    copy_list.reset();
    copy_queue.reset();
    screen_vertex_buffer.reset();
    screen_descriptor_set.reset();
    screen_framebuffer.reset();
    screen_texture_ms.reset();
    screen_texture.reset();
    pipeline_ms.reset();
    layer_pipeline.reset();
    pipeline.reset();
    pipeline_layout.reset();
    sampler_set.reset();
    layer_shader.reset();
    pixel_shader.reset();
    vertex_shader.reset();
    sampler.reset();
    // Still mapped only when the object goes away between start and end.
    if (index_buffer.mapped != nullptr) index_buffer.buffer->unmap();
    if (vertex_buffer.mapped != nullptr) vertex_buffer.buffer->unmap();
    index_buffer.buffer.reset();
    vertex_buffer.buffer.reset();
    textures.clear();
}

// Overwrites the old buffer, which is then destroyed at once; a buffer that recorded draws may
// refer to has to go through resize_buffer.
void RmlRenderInterface_Prism_impl::make_buffer(DynamicBuffer& buffer, uint32_t size, bool map) {
    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = RenderHeapType::UPLOAD;
    desc.flags = buffer.usage;
    buffer.buffer = device->createBuffer(desc);
    buffer.size = size;
    buffer.used = 0;
    buffer.mapped = map ? static_cast<uint8_t*>(buffer.buffer->map()) : nullptr;
}

// The contents are not carried over. Draws already recorded keep pointing at the old buffer, which
// is why it is parked in stale_buffers until the next start, while the new one fills from offset
// 0.
void RmlRenderInterface_Prism_impl::resize_buffer(DynamicBuffer& buffer, uint32_t size, bool map) {
    if (buffer.mapped != nullptr) {
        buffer.buffer->unmap();
        buffer.mapped = nullptr;
    }
    stale_buffers.push_back(std::move(buffer.buffer));
    make_buffer(buffer, size, map);
}

// Applies the element's transform first and the projection second. Call it after changing either
// one, since draw sends only the product.
void RmlRenderInterface_Prism_impl::update_mvp() { multiply(projection, transform, mvp); }

// Width and height must not be zero, as the projection divides by them. With one sample the
// framebuffer is not bound here, only remembered for the way back from layers, so the caller must
// have bound it already.
void RmlRenderInterface_Prism_impl::start(RenderCommandList* command_list, int width, int height,
                                          RenderFramebuffer* framebuffer) {
    list = command_list;
    frame_target = framebuffer;
    layer_depth = 0;
    // Frees what an earlier resize parked. Layers of the old size are parked next and stay until
    // the following start instead of being destroyed on the spot.
    stale_layers.clear();
    if (width != target_width || height != target_height) {
        for (Layer& layer : layers) stale_layers.push_back(std::move(layer));
        layers.clear();
    }
    if (multisampling.sampleCount > 1) {
        if (width != target_width || height != target_height) {
            // Dropped first because it refers to the multisampled texture that is replaced below.
            screen_framebuffer.reset();
            RenderTextureDesc desc;
            desc.dimension = RenderTextureDimension::TEXTURE_2D;
            desc.width = uint32_t(width);
            desc.height = uint32_t(height);
            desc.depth = 1;
            desc.mipLevels = 1;
            desc.arraySize = 1;
            desc.format = RenderFormat::B8G8R8A8_UNORM;
            desc.flags = RenderTextureFlag::RENDER_TARGET;
            // The single-sample texture receives the resolve and is read in end; the multisampled
            // one created next is what the frame draws into.
            screen_texture = device->createTexture(desc);
            desc.multisampling = multisampling;
            screen_texture_ms = device->createTexture(desc);
            const RenderTexture* attachments[] = {screen_texture_ms.get()};
            RenderFramebufferDesc fb;
            fb.colorAttachments = attachments;
            fb.colorAttachmentsCount = 1;
            screen_framebuffer = device->createFramebuffer(fb);
            screen_descriptor_set->setTexture(0, screen_texture.get(), RenderTextureLayout::SHADER_READ);
        }
        list->setPipeline(pipeline_ms.get());
    } else {
        list->setPipeline(pipeline.get());
    }
    list->setGraphicsPipelineLayout(pipeline_layout.get());
    list->setGraphicsDescriptorSet(sampler_set.get(), 0);

    // Stored after both size checks above, which would otherwise miss the change.
    target_width = width;
    target_height = height;
    identity(projection);
    // Turns pixels counted from the top left into clip space: x becomes 2x / width - 1 and y
    // becomes 1 - 2y / height. At a width of 1280, x = 0 gives -1, 640 gives 0 and 1280 gives 1.
    projection[0] = 2.0f / float(width);
    projection[5] = -2.0f / float(height);
    projection[10] = 0.0001f;
    projection[12] = -1.0f;
    projection[13] = 1.0f;
    projection[14] = -0.0f;
    update_mvp();

    // Parked objects are freed and the streaming buffers are written from the beginning again, so
    // the graphics queue must be done with the previous frame before start is called.
    stale_buffers.clear();
    stale_textures.clear();
    for (DynamicBuffer* b : {&vertex_buffer, &index_buffer}) {
        b->used = 0;
        if (b->mapped == nullptr) b->mapped = static_cast<uint8_t*>(b->buffer->map());
    }

    if (multisampling.sampleCount > 1) {
        RenderTextureBarrier barrier{screen_texture_ms.get(), RenderTextureLayout::COLOR_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        list->setFramebuffer(screen_framebuffer.get());
        // Transparent black, so that pixels the UI does not touch leave the frame underneath as it
        // is.
        list->clearColor(0, RenderColor{0, 0, 0, 0});
    }
}

void RmlRenderInterface_Prism_impl::RenderGeometry(Rml::Vertex* vertices, int num_vertices, int* indices,
                                                   int num_indices, Rml::TextureHandle texture,
                                                   const Rml::Vector2f& translation) {
    if (list == nullptr || num_vertices <= 0 || num_indices <= 0) return;
    // Handles 0 and 1 are built in and made on first use: opaque white for geometry without a
    // texture, and transparent for images LoadTexture could not find.
    if (!textures.contains(texture)) {
        if (texture == 0) {
            static const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
            create_texture(0, white, 1, 1);
        } else if (texture == 1) {
            static const uint8_t clear[4] = {0, 0, 0, 0};
            create_texture(1, clear, 1, 1);
        } else {
            // A handle that was never handed out or was released: nothing sensible to draw.
            return;
        }
    }
    TextureEntry& entry = textures.at(texture);
    // An uploaded texture has not yet been put into the layout for reading. The first draw does
    // that on the frame's list, once per texture.
    if (!entry.transitioned) {
        RenderTextureBarrier barrier{entry.texture.get(), RenderTextureLayout::SHADER_READ};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        entry.transitioned = true;
    }
    draw(vertices, num_vertices, indices, num_indices, entry.set.get(), translation);
}

// Shared by RenderGeometry and PopLayer, which differ in the pipeline they leave bound and the set
// they pass. The mesh is appended to the streaming buffers, so the data of earlier draws in the
// frame stays untouched.
void RmlRenderInterface_Prism_impl::draw(Rml::Vertex* vertices, int num_vertices, int* indices, int num_indices,
                                         RenderDescriptorSet* set, const Rml::Vector2f& translation) {
    const uint32_t vertex_bytes = kVertexSize * uint32_t(num_vertices);
    const uint32_t index_bytes = 4 * uint32_t(num_indices);
    for (auto [buffer, bytes] : {std::pair{&vertex_buffer, vertex_bytes}, std::pair{&index_buffer, index_bytes}}) {
        // Grows to one and a half times the need. With 10000 of 10240 bytes used, 30 more vertices
        // need 10600 bytes, and the new buffer gets 15900.
        const uint32_t need = buffer->used + bytes;
        if (need > buffer->size) resize_buffer(*buffer, need + need / 2, true);
    }
    // Read after any growth, because a new buffer starts again at 0.
    const uint32_t vertex_offset = vertex_buffer.used;
    const uint32_t index_offset = index_buffer.used;
    std::memcpy(vertex_buffer.mapped + vertex_offset, vertices, vertex_bytes);
    std::memcpy(index_buffer.mapped + index_offset, indices, index_bytes);
    vertex_buffer.used += vertex_bytes;
    index_buffer.used += index_bytes;

    const RenderViewport viewport{0, 0, float(target_width), float(target_height), 0, 1};
    list->setViewports(&viewport, 1);
    RenderRect scissor{0, 0, target_width, target_height};
    // The rectangle takes right and bottom edges, not a width and height.
    if (scissor_enabled) scissor = {scissor_x, scissor_y, scissor_x + scissor_width, scissor_y + scissor_height};
    list->setScissors(&scissor, 1);

    // Both views begin at this mesh's own data, so its indices can count from 0 without a base
    // vertex.
    RenderIndexBufferView index_view;
    index_view.buffer = {index_buffer.buffer.get(), index_offset};
    index_view.size = index_bytes;
    index_view.format = RenderFormat::R32_UINT;
    list->setIndexBuffer(&index_view);
    RenderVertexBufferView vertex_view;
    vertex_view.buffer = {vertex_buffer.buffer.get(), vertex_offset};
    vertex_view.size = vertex_bytes;
    list->setVertexBuffers(0, &vertex_view, 1, &vertex_slot);

    list->setGraphicsDescriptorSet(set, 1);

    PushConstants constants;
    std::memcpy(constants.transform, mvp, sizeof mvp);
    constants.translation[0] = translation.x;
    constants.translation[1] = translation.y;
    list->setGraphicsPushConstants(0, &constants, 0, 0);
    list->drawIndexedInstanced(uint32_t(num_indices), 1, 0, 0, 0);
}

// Layer textures have one sample, so they do not go together with the multisampled target;
// frame_target is needed for returning from the outermost layer.
bool RmlRenderInterface_Prism_impl::SupportsLayers() const {
    return list != nullptr && frame_target != nullptr && multisampling.sampleCount == 1 && layer_pipeline != nullptr;
}

// Set 1 is left out because draw binds it for every mesh.
void RmlRenderInterface_Prism_impl::bind_pipeline() {
    list->setPipeline(pipeline.get());
    list->setGraphicsPipelineLayout(pipeline_layout.get());
    list->setGraphicsDescriptorSet(sampler_set.get(), 0);
}

// Sends the following draws to a texture as large as the frame, so projection and scissor stay
// valid unchanged. Textures are kept by nesting depth: two groups side by side share layers[0],
// and a nested one uses layers[1]. When it returns false no layer was opened, so no PopLayer may
// follow.
bool RmlRenderInterface_Prism_impl::PushLayer(Rml::Rectanglei region) {
    if (!SupportsLayers()) return false;
    if (layer_depth == layers.size()) {
        Layer layer;
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = uint32_t(target_width);
        desc.height = uint32_t(target_height);
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.arraySize = 1;
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        desc.flags = RenderTextureFlag::RENDER_TARGET;
        layer.texture = device->createTexture(desc);
        if (!layer.texture) return false;
        const RenderTexture* attachments[] = {layer.texture.get()};
        RenderFramebufferDesc fb;
        fb.colorAttachments = attachments;
        fb.colorAttachmentsCount = 1;
        layer.framebuffer = device->createFramebuffer(fb);
        layer.set = device->createDescriptorSet(texture_set_desc);
        layer.set->setTexture(texture_descriptor_index, layer.texture.get(), RenderTextureLayout::SHADER_READ);
        layers.push_back(std::move(layer));
    }
    // Taken after the push_back above, which may move the elements.
    Layer& layer = layers[layer_depth++];
    RenderTextureBarrier barrier{layer.texture.get(), RenderTextureLayout::COLOR_WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
    list->setFramebuffer(layer.framebuffer.get());
    // Only the group's pixels are blended back: clearing them (and a margin for edge ramps) is enough.
    const RenderRect clear{std::max(0, region.x - 2), std::max(0, region.y - 2),
                           std::min(target_width, region.x + region.width + 2),
                           std::min(target_height, region.y + region.height + 2)};
    // A region wholly outside the target leaves an empty rectangle, and the clear is skipped.
    if (clear.right > clear.left && clear.bottom > clear.top) list->clearColor(0, RenderColor{0, 0, 0, 0}, &clear, 1);
    bind_pipeline();
    return true;
}

// Closes the innermost layer and draws the given geometry, textured with it, into the layer below
// or the frame's target. Without geometry the layer's picture is dropped, but the target is still
// restored.
void RmlRenderInterface_Prism_impl::PopLayer(Rml::Vertex* vertices, int num_vertices, int* indices, int num_indices,
                                             const Rml::Vector2f& translation) {
    if (list == nullptr || layer_depth == 0) return;
    Layer& layer = layers[--layer_depth];
    // The texture is about to be read, so it has to leave the layout for writing and stop being
    // the render target before the draw.
    RenderTextureBarrier barrier{layer.texture.get(), RenderTextureLayout::SHADER_READ};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
    list->setFramebuffer(layer_depth > 0 ? layers[layer_depth - 1].framebuffer.get() : frame_target);
    if (vertices != nullptr && num_vertices > 0 && num_indices > 0) {
        list->setPipeline(layer_pipeline.get());
        list->setGraphicsPipelineLayout(pipeline_layout.get());
        list->setGraphicsDescriptorSet(sampler_set.get(), 0);
        draw(vertices, num_vertices, indices, num_indices, layer.set.get(), translation);
    }
    // Later RenderGeometry calls rely on the normal pipeline being bound, as draw does not bind
    // one.
    bind_pipeline();
}

void RmlRenderInterface_Prism_impl::end(RenderCommandList* command_list, RenderFramebuffer* framebuffer) {
    // Layers left open (a caller that did not pop them) are dropped; drawing returns to the target.
    if (layer_depth > 0 && command_list != nullptr && frame_target != nullptr)
        command_list->setFramebuffer(frame_target);
    layer_depth = 0;
    frame_target = nullptr;
    if (multisampling.sampleCount > 1 && command_list != nullptr) {
        // The resolve merges the samples of each pixel into screen_texture, which then changes
        // layout once more so that the shader can read it.
        RenderTextureBarrier resolve[] = {{screen_texture_ms.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                          {screen_texture.get(), RenderTextureLayout::RESOLVE_DEST}};
        command_list->barriers(RenderBarrierStage::COPY, nullptr, 0, resolve, 2);
        command_list->resolveTexture(screen_texture.get(), screen_texture_ms.get());
        RenderTextureBarrier read{screen_texture.get(), RenderTextureLayout::SHADER_READ};
        command_list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &read, 1);
        command_list->setFramebuffer(framebuffer);
        // The pipeline has to change along with the framebuffer: pipeline_ms was built for the
        // 8-sample target.
        command_list->setPipeline(pipeline.get());
        command_list->setGraphicsPipelineLayout(pipeline_layout.get());
        command_list->setGraphicsDescriptorSet(sampler_set.get(), 0);
        command_list->setGraphicsDescriptorSet(screen_descriptor_set.get(), 1);
        // A frame without geometry set no viewport yet.
        const RenderViewport viewport{0, 0, float(target_width), float(target_height), 0, 1};
        command_list->setViewports(&viewport, 1);
        const RenderRect scissor{0, 0, target_width, target_height};
        command_list->setScissors(&scissor, 1);
        RenderVertexBufferView view;
        view.buffer = {screen_vertex_buffer.get(), 0};
        view.size = screen_vertex_buffer_size;
        command_list->setVertexBuffers(0, &view, 1, &vertex_slot);
        // The triangle's corners are already in clip space, so they get an identity matrix and a
        // zero translation.
        PushConstants constants{};
        identity(constants.transform);
        command_list->setGraphicsPushConstants(0, &constants, 0, 0);
        command_list->drawInstanced(3, 1, 0, 0);
    }
    for (DynamicBuffer* b : {&vertex_buffer, &index_buffer}) {
        if (b->mapped != nullptr) {
            b->buffer->unmap();
            b->mapped = nullptr;
        }
    }
    // From here until the next start, geometry and layers are refused, and ReleaseTexture destroys
    // textures at once.
    list = nullptr;
}

void RmlRenderInterface_Prism_impl::EnableScissorRegion(bool enable) { scissor_enabled = enable; }

// Only stored here; draw reads the values for each mesh. They outlast the frame, since start does
// not reset them.
void RmlRenderInterface_Prism_impl::SetScissorRegion(int x, int y, int width, int height) {
    scissor_x = x;
    scissor_y = y;
    scissor_width = width;
    scissor_height = height;
}

// Null stands for no transform. The matrix holds for later draws, across frames too, because start
// resets only the projection.
void RmlRenderInterface_Prism_impl::SetTransform(const Rml::Matrix4f* matrix) {
    if (matrix != nullptr)
        std::memcpy(transform, matrix->m, sizeof transform);
    else
        identity(transform);
    update_mvp();
}

// Copies the encoded bytes and does no work on the device; decoding waits until LoadTexture is
// asked for this name.
void RmlRenderInterface_Prism_impl::queue_image_from_bytes(const std::string& name, const std::vector<char>& bytes) {
    image_queue.enqueue(ImageFromBytes{name, bytes});
}

// Blocks until the copy has run. That lets callers reuse copy_list and copy_buffer, or drop their
// upload buffer, as soon as it returns. The list must have been ended first.
void RmlRenderInterface_Prism_impl::submit_copy() {
    const RenderCommandList* lists[] = {copy_list.get()};
    copy_queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, copy_fence.get());
    copy_queue->waitForCommandFence(copy_fence.get());
}

void RmlRenderInterface_Prism_impl::add_texture(Rml::TextureHandle handle, std::unique_ptr<RenderTexture> texture) {
    TextureEntry entry;
    entry.set = device->createDescriptorSet(texture_set_desc);
    // Needs the raw pointer, so it comes before the texture is moved into the entry.
    entry.set->setTexture(texture_descriptor_index, texture.get(), RenderTextureLayout::SHADER_READ);
    entry.texture = std::move(texture);
    textures[handle] = std::move(entry);
}

// Takes in all waiting images and then looks the source up by name. The bytes stay in images
// afterwards, so the same source can be loaded again. An unknown name counts as success and gives
// the transparent 1x1 texture, handle 1.
bool RmlRenderInterface_Prism_impl::LoadTexture(Rml::TextureHandle& handle, Rml::Vector2i& dimensions,
                                                const Rml::String& source) {
    ImageFromBytes image;
    while (image_queue.try_dequeue(image)) {
        // The name is copied out because the image itself is moved in the next call. When the name
        // is already known, the earlier image stays.
        std::string key = image.name;
        images.try_emplace(std::move(key), std::move(image));
    }
    auto it = images.find(source);
    if (it == images.end()) {
        handle = 1;
        dimensions = {1, 1};
        return true;
    }
    // Has to live until submit_copy returns, because the recorded copy reads from it.
    std::unique_ptr<RenderBuffer> upload;
    copy_list->begin();
    const std::vector<uint8_t> bytes(it->second.bytes.begin(), it->second.bytes.end());
    std::unique_ptr<Prism::Texture> loaded(Prism::loadTextureFromBytes(device, copy_list.get(), bytes, upload));
    copy_list->end();
    submit_copy();
    upload.reset();
    if (!loaded) return false;
    handle = next_texture_handle++;
    dimensions = {int(loaded->width), int(loaded->height)};
    add_texture(handle, std::move(loaded->texture));
    return true;
}

// An empty picture is no error: it gets handle 0, the white texture.
bool RmlRenderInterface_Prism_impl::GenerateTexture(Rml::TextureHandle& handle, const uint8_t* rgba,
                                                    const Rml::Vector2i& dimensions) {
    if (dimensions.x <= 0 || dimensions.y <= 0) {
        handle = 0;
        return true;
    }
    handle = next_texture_handle++;
    return create_texture(handle, rgba, uint32_t(dimensions.x), uint32_t(dimensions.y));
}

// Expects rgba to hold width * height * 4 bytes without gaps between rows. It records on
// copy_list, so RenderGeometry can call it in the middle of a frame.
bool RmlRenderInterface_Prism_impl::create_texture(Rml::TextureHandle handle, const uint8_t* rgba, uint32_t width,
                                                   uint32_t height) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    std::unique_ptr<RenderTexture> texture = device->createTexture(desc);
    if (!texture) return false;

    // Rows in the upload buffer are rounded up to a multiple of 256 bytes: a width of 100 needs
    // 400 bytes and gets 512, while a width of 64 fits exactly in 256.
    const uint32_t pitch = (width * 4 + 255) / 256 * 256;
    const uint64_t need = uint64_t(pitch) * height;
    if (copy_buffer_size < need) {
        // Half as much again, so slightly larger textures later do not need a new buffer. The old
        // one can go immediately because submit_copy has waited for each upload that used it.
        copy_buffer_size = need * 3 / 2;
        copy_buffer.reset();
        RenderBufferDesc buffer_desc;
        buffer_desc.size = copy_buffer_size;
        buffer_desc.heapType = RenderHeapType::UPLOAD;
        copy_buffer = device->createBuffer(buffer_desc);
    }
    auto* mapped = static_cast<uint8_t*>(copy_buffer->map());
    if (pitch == width * 4) {
        std::memcpy(mapped, rgba, size_t(need));
    } else {
        // The source rows lie back to back while the buffer's rows start a pitch apart, so they
        // are copied one at a time.
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(mapped + size_t(row) * pitch, rgba + size_t(row) * width * 4, size_t(width) * 4);
    }
    copy_buffer->unmap();

    copy_list->begin();
    RenderTextureBarrier barrier{texture.get(), RenderTextureLayout::COPY_DEST};
    copy_list->barriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    // The footprint takes its row length in pixels, hence the division by 4: a pitch of 512 bytes
    // is 128 pixels.
    copy_list->copyTextureRegion(RenderTextureCopyLocation::subresourceOf(texture.get()),
                                 RenderTextureCopyLocation::footprint(copy_buffer.get(), RenderFormat::R8G8B8A8_UNORM,
                                                                      width, height, pitch / 4));
    copy_list->end();
    submit_copy();
    add_texture(handle, std::move(texture));
    return true;
}

// The built-in handles stay until the destructor, and unknown ones are ignored. During a frame the
// entry is parked, since draws already recorded may refer to its texture and set.
void RmlRenderInterface_Prism_impl::ReleaseTexture(Rml::TextureHandle handle) {
    if (handle == 0 || handle == 1) return;
    auto it = textures.find(handle);
    if (it == textures.end()) return;
    if (list != nullptr) stale_textures.push_back(std::move(it->second));
    textures.erase(it);
}

RmlRenderInterface_Prism::RmlRenderInterface_Prism() = default;
RmlRenderInterface_Prism::~RmlRenderInterface_Prism() = default;

void RmlRenderInterface_Prism::init(RenderInterface* render_interface, RenderDevice* render_device) {
    // Built completely before the old one is replaced, so if the constructor throws, the previous
    // implementation stays in place.
    auto fresh = std::make_unique<RmlRenderInterface_Prism_impl>(render_interface, render_device);
    impl = std::move(fresh);
}

// Null before init and after reset. The pointer belongs to the current implementation, so fetch it
// again after another init.
Rml::RenderInterface* RmlRenderInterface_Prism::get_rml_interface() {
    return impl ? impl->GetAdaptedInterface() : nullptr;
}

void RmlRenderInterface_Prism::start(RenderCommandList* command_list, int width, int height,
                                     RenderFramebuffer* framebuffer) {
    if (impl) impl->start(command_list, width, height, framebuffer);
}

void RmlRenderInterface_Prism::end(RenderCommandList* command_list, RenderFramebuffer* framebuffer) {
    if (impl) impl->end(command_list, framebuffer);
}

void RmlRenderInterface_Prism::reset() { impl.reset(); }

} // namespace zarnui
