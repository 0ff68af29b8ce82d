// A reference painter: the render interface implemented on the CPU into an RGBA image, so
// documents can be drawn and compared without a GPU. It blends as the UI's GPU pipeline does
// (colour: source x source alpha + destination x (1 - source alpha); alpha: source +
// destination x (1 - source alpha)), samples textures bilinearly with clamping, and samples
// each pixel once at its centre. Layers are kept as premultiplied RGBA over their region.
#pragma once

#include "Rml/RenderInterface.h"

namespace Rml {

class CpuRenderInterface : public RenderInterface {
public:
    CpuRenderInterface(int width, int height);
    ~CpuRenderInterface() override;

    void Clear(Colourb colour = Colourb(0, 0, 0, 0));
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    const std::vector<uint8_t>& GetPixels() const { return pixels_; } // RGBA rows, top first
    Colourb GetPixel(int x, int y) const;
    bool SavePng(const String& path) const;
    size_t GetNumTextures() const { return textures_.size(); }
    size_t GetNumGeometries() const { return geometries_.size(); }
    uint64_t GetDrawCount() const { return draws_; }

    CompiledGeometryHandle CompileGeometry(const Vertex* vertices, int num_vertices, const int* indices,
                                           int num_indices) override;
    void RenderGeometry(CompiledGeometryHandle geometry, Vector2f translation, TextureHandle texture) override;
    void ReleaseGeometry(CompiledGeometryHandle geometry) override;
    void EnableScissorRegion(bool enable) override { scissor_on_ = enable; }
    void SetScissorRegion(Rectanglei region) override { scissor_ = region; }
    // Sources are file paths: PNG (and other stb_image formats) or SVG (at its own size).
    bool LoadTexture(TextureHandle& texture, Vector2i& dimensions, const String& source) override;
    bool GenerateTexture(TextureHandle& texture, const uint8_t* rgba, Vector2i dimensions) override;
    void ReleaseTexture(TextureHandle texture) override;
    void SetTransform(const Matrix4f* transform) override;
    bool SupportsLayers() const override { return true; }
    bool PushLayer(Rectanglei region) override;
    void PopLayer(CompiledGeometryHandle shape, Vector2f translation) override;
    size_t GetLayerDepth() const { return layers_.size(); }

private:
    struct Layer {
        Rectanglei region; // clipped to the target
        std::vector<uint8_t> rgba;
    };
    // Pixels drawing goes to now: the top layer, else the target.
    struct Surface {
        uint8_t* pixels;
        Rectanglei region;
    };
    Surface surface();
    template <class Shade>
    void Rasterise(const Vector2f p[3], Rectanglei bounds, Shade&& shade);
    struct Geometry {
        std::vector<Vertex> vertices;
        std::vector<int> indices;
    };
    void Triangle(const Vertex* v[3], const Vector2f p[3], const Image* tex);
    int width_, height_;
    std::vector<uint8_t> pixels_;
    std::map<uintptr_t, Geometry> geometries_;
    std::map<uintptr_t, Image> textures_;
    uintptr_t next_ = 1;
    bool scissor_on_ = false;
    Rectanglei scissor_;
    Matrix4f transform_;
    bool has_transform_ = false;
    uint64_t draws_ = 0;
    std::vector<Layer> layers_;
};

} // namespace Rml
