// The toolkit's geometry drawn through the render interface on the renderer's device, over the
// game's picture, inside the renderer's present step. Images other threads want shown arrive
// as named encoded files and become textures when the toolkit asks for them by name.
#pragma once

#include <Rml/RenderInterface.h>

#include <concurrentqueue/concurrentqueue.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "facet/render_interface.hpp"

namespace zarnui {

struct ImageFromBytes {
    std::string name;
    std::vector<char> bytes;
};

class RmlRenderInterface_Prism_impl : public Rml::RenderInterfaceCompatibility {
public:
    RmlRenderInterface_Prism_impl(facet::RenderInterface* render_interface, facet::RenderDevice* render_device);
    ~RmlRenderInterface_Prism_impl() override;

    void RenderGeometry(Rml::Vertex* vertices, int num_vertices, int* indices, int num_indices,
                        Rml::TextureHandle texture, const Rml::Vector2f& translation) override;
    void EnableScissorRegion(bool enable) override;
    void SetScissorRegion(int x, int y, int width, int height) override;
    bool LoadTexture(Rml::TextureHandle& texture, Rml::Vector2i& dimensions, const Rml::String& source) override;
    bool GenerateTexture(Rml::TextureHandle& texture, const uint8_t* rgba, const Rml::Vector2i& dimensions) override;
    void ReleaseTexture(Rml::TextureHandle texture) override;
    void SetTransform(const Rml::Matrix4f* transform) override;
    // Layers need the frame's target to come back to, and a single-sampled one.
    bool SupportsLayers() const override;
    bool PushLayer(Rml::Rectanglei region) override;
    void PopLayer(Rml::Vertex* vertices, int num_vertices, int* indices, int num_indices,
                  const Rml::Vector2f& translation) override;

    // framebuffer: the target the caller set, given so that layers can return to it.
    void start(facet::RenderCommandList* command_list, int width, int height,
               facet::RenderFramebuffer* framebuffer = nullptr);
    void end(facet::RenderCommandList* command_list, facet::RenderFramebuffer* framebuffer);
    // Any thread: the bytes are decoded on the render side when the name is first drawn.
    void queue_image_from_bytes(const std::string& name, const std::vector<char>& bytes);

    uint32_t sample_count() const { return multisampling.sampleCount; }
    size_t live_textures() const { return textures.size(); }
    uint64_t vertex_buffer_size() const { return vertex_buffer.size; }

private:
    struct DynamicBuffer {
        std::unique_ptr<facet::RenderBuffer> buffer;
        uint32_t size = 0;
        uint32_t used = 0;
        uint8_t* mapped = nullptr;
        uint32_t usage = 0;
    };
    struct TextureEntry {
        std::unique_ptr<facet::RenderTexture> texture;
        std::unique_ptr<facet::RenderDescriptorSet> set;
        bool transitioned = false;
    };

    struct Layer {
        std::unique_ptr<facet::RenderTexture> texture;
        std::unique_ptr<facet::RenderFramebuffer> framebuffer;
        std::unique_ptr<facet::RenderDescriptorSet> set;
    };

    void make_buffer(DynamicBuffer& buffer, uint32_t size, bool map);
    void draw(Rml::Vertex* vertices, int num_vertices, int* indices, int num_indices, facet::RenderDescriptorSet* set,
              const Rml::Vector2f& translation);
    void bind_pipeline();
    void resize_buffer(DynamicBuffer& buffer, uint32_t size, bool map);
    bool create_texture(Rml::TextureHandle handle, const uint8_t* rgba, uint32_t width, uint32_t height);
    void add_texture(Rml::TextureHandle handle, std::unique_ptr<facet::RenderTexture> texture);
    void submit_copy();
    void update_mvp();

    facet::RenderInterface* interface = nullptr;
    facet::RenderDevice* device = nullptr;
    int32_t scissor_x = 0, scissor_y = 0, scissor_width = 0, scissor_height = 0;
    int32_t target_width = 0, target_height = 0;
    facet::RenderMultisampling multisampling;
    float projection[16], transform[16], mvp[16];
    std::unordered_map<uint64_t, TextureEntry> textures;
    uint64_t next_texture_handle = 2;
    DynamicBuffer vertex_buffer, index_buffer;
    std::unique_ptr<facet::RenderShader> vertex_shader, pixel_shader;
    std::unique_ptr<facet::RenderSampler> sampler;
    std::unique_ptr<facet::RenderDescriptorSet> sampler_set;
    facet::RenderDescriptorRange texture_range;
    facet::RenderDescriptorSetDesc texture_set_desc;
    uint32_t texture_descriptor_index = 0;
    std::unique_ptr<facet::RenderPipelineLayout> pipeline_layout;
    std::unique_ptr<facet::RenderPipeline> pipeline, pipeline_ms;
    std::unique_ptr<facet::RenderShader> layer_shader;
    std::unique_ptr<facet::RenderPipeline> layer_pipeline; // premultiplied blend of a layer
    facet::RenderFramebuffer* frame_target = nullptr;      // the caller's, from start
    std::vector<Layer> layers;                             // by depth, kept between frames
    size_t layer_depth = 0;
    std::list<Layer> stale_layers;
    std::unique_ptr<facet::RenderTexture> screen_texture_ms, screen_texture;
    std::unique_ptr<facet::RenderFramebuffer> screen_framebuffer;
    std::unique_ptr<facet::RenderDescriptorSet> screen_descriptor_set;
    std::unique_ptr<facet::RenderBuffer> screen_vertex_buffer;
    uint32_t screen_vertex_buffer_size = 0;
    std::unique_ptr<facet::RenderCommandQueue> copy_queue;
    std::unique_ptr<facet::RenderCommandList> copy_list;
    std::unique_ptr<facet::RenderBuffer> copy_buffer;
    uint64_t copy_buffer_size = 0;
    std::unique_ptr<facet::RenderCommandFence> copy_fence;
    facet::RenderInputSlot vertex_slot;
    facet::RenderCommandList* list = nullptr;
    bool scissor_enabled = false;
    std::list<std::unique_ptr<facet::RenderBuffer>> stale_buffers;
    // Textures released while a frame records draws that may use them; freed at the next start.
    std::list<TextureEntry> stale_textures;
    moodycamel::ConcurrentQueue<ImageFromBytes> image_queue{1024};
    std::unordered_map<std::string, ImageFromBytes> images;
};

// The owner the UI state keeps: empty until init.
class RmlRenderInterface_Prism {
public:
    RmlRenderInterface_Prism();
    ~RmlRenderInterface_Prism();
    void init(facet::RenderInterface* render_interface, facet::RenderDevice* render_device);
    Rml::RenderInterface* get_rml_interface();
    void start(facet::RenderCommandList* command_list, int width, int height,
               facet::RenderFramebuffer* framebuffer = nullptr);
    void end(facet::RenderCommandList* command_list, facet::RenderFramebuffer* framebuffer);
    void reset();
    RmlRenderInterface_Prism_impl* get_impl() { return impl.get(); }

private:
    std::unique_ptr<RmlRenderInterface_Prism_impl> impl;
};

} // namespace zarnui
