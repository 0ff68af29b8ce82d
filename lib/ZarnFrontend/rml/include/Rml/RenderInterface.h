// What the toolkit draws with: geometry (triangle lists of coloured, textured vertices),
// textures, scissor regions and transforms, handed to an interface the host implements.
#pragma once

#include "Rml/Context.h"

namespace Rml {

// 20 bytes: position, straight-alpha colour, texture coordinate.
struct Vertex {
    Vector2f position;
    Colourb colour;
    Vector2f tex_coord;
};
static_assert(sizeof(Vertex) == 20, "the vertex layout is part of the interface");

using TextureHandle = uintptr_t;
using CompiledGeometryHandle = uintptr_t;

struct Rectanglei {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rectanglei&) const = default;
};

// 4x4 matrix, column-major (m[column * 4 + row]); applied as clip = M * v.
struct Matrix4f {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static Matrix4f Identity() { return {}; }
    static Matrix4f Translate(float x, float y);
    static Matrix4f Scale(float x, float y);
    static Matrix4f Rotate(float radians);
    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }
    Matrix4f operator*(const Matrix4f& o) const;
    Vector2f Apply(Vector2f p) const; // (x, y, 0, 1) transformed, divided by w
    bool Invert(Matrix4f& out) const; // false when singular
    bool IsIdentity() const;
    bool operator==(const Matrix4f&) const = default;
};

// The interface the toolkit renders through. Geometry is compiled once and rendered each
// frame with a translation and a texture (0: untextured).
class RenderInterface {
public:
    virtual ~RenderInterface() = default;
    virtual CompiledGeometryHandle CompileGeometry(const Vertex* vertices, int num_vertices, const int* indices,
                                                   int num_indices) = 0;
    virtual void RenderGeometry(CompiledGeometryHandle geometry, Vector2f translation, TextureHandle texture) = 0;
    virtual void ReleaseGeometry(CompiledGeometryHandle geometry) = 0;
    virtual void EnableScissorRegion(bool enable) = 0;
    virtual void SetScissorRegion(Rectanglei region) = 0;
    // Loads an image by source name; false when it cannot be loaded.
    virtual bool LoadTexture(TextureHandle& texture, Vector2i& dimensions, const String& source) = 0;
    // Makes a texture from tightly packed 8-bit RGBA rows (straight alpha).
    virtual bool GenerateTexture(TextureHandle& texture, const uint8_t* rgba, Vector2i dimensions) = 0;
    virtual void ReleaseTexture(TextureHandle texture) = 0;
    // Transform applied after translation; null = identity.
    virtual void SetTransform(const Matrix4f* transform) = 0;

    // Layers, for group opacity and rounded clipping. PushLayer starts drawing into a new,
    // transparent layer (region: the target pixels the group may touch; the rest may be
    // dropped); false when the interface has none, and the toolkit then fades each element on
    // its own and clips to rectangles. PopLayer ends the top layer and blends it (it holds
    // premultiplied colour) into the one under it where the shape covers, scaled by the
    // shape's vertex alpha: the shape is drawn like any geometry (translation, transform,
    // scissor), and at each pixel it covers it takes the layer's pixel at that same place.
    virtual bool SupportsLayers() const { return false; }
    virtual bool PushLayer(Rectanglei region);
    virtual void PopLayer(CompiledGeometryHandle shape, Vector2f translation);
};

// The older, per-frame form of the interface: every piece of geometry arrives with its
// vertices each time it is drawn unless CompileGeometry is overridden. GetAdaptedInterface
// turns it into a RenderInterface for the toolkit.
class RenderInterfaceCompatibility {
public:
    RenderInterfaceCompatibility();
    virtual ~RenderInterfaceCompatibility();
    RenderInterfaceCompatibility(const RenderInterfaceCompatibility&) = delete;
    RenderInterfaceCompatibility& operator=(const RenderInterfaceCompatibility&) = delete;

    virtual void RenderGeometry(Vertex* vertices, int num_vertices, int* indices, int num_indices,
                                TextureHandle texture, const Vector2f& translation) = 0;
    virtual CompiledGeometryHandle CompileGeometry(Vertex* vertices, int num_vertices, int* indices, int num_indices,
                                                   TextureHandle texture);
    virtual void RenderCompiledGeometry(CompiledGeometryHandle geometry, const Vector2f& translation);
    virtual void ReleaseCompiledGeometry(CompiledGeometryHandle geometry);
    virtual void EnableScissorRegion(bool enable) = 0;
    virtual void SetScissorRegion(int x, int y, int width, int height) = 0;
    virtual bool LoadTexture(TextureHandle& texture, Vector2i& dimensions, const String& source);
    virtual bool GenerateTexture(TextureHandle& texture, const uint8_t* rgba, const Vector2i& dimensions);
    virtual void ReleaseTexture(TextureHandle texture);
    virtual void SetTransform(const Matrix4f* transform);
    // Layers as RenderInterface has them, the shape given with its vertices; none by default.
    virtual bool SupportsLayers() const { return false; }
    virtual bool PushLayer(Rectanglei region);
    virtual void PopLayer(Vertex* vertices, int num_vertices, int* indices, int num_indices,
                          const Vector2f& translation);

    RenderInterface* GetAdaptedInterface();

private:
    std::unique_ptr<RenderInterface> adapted_;
};

// The interface contexts render through unless they were given one of their own.
void SetRenderInterface(RenderInterface* render_interface); // not owned
RenderInterface* GetRenderInterface();

// Releases the texture loaded for an image source in every render interface; true when one was.
bool ReleaseTexture(const String& source);
// Forgets every texture and geometry the toolkit made through this interface (before it goes).
void ReleaseRenderResources(RenderInterface* render_interface);

// Image decoding used by the toolkit and the reference painter: PNG (and the other formats
// stb_image knows) and SVG (rasterised at the given size, or its own when 0).
struct Image {
    Vector2i size;
    std::vector<uint8_t> rgba; // straight alpha, rows top to bottom
};
bool DecodeImage(const uint8_t* data, size_t size, Image& out);
bool RasteriseSvg(const uint8_t* data, size_t size, Vector2i target_size, Image& out);
bool ReadFileBytes(const String& path, std::vector<uint8_t>& out, size_t max_size = 64u << 20);
// The picture's own size in pixels (PNG and the rest from the header, SVG from its width and
// height or view box), remembered per file; false when it has none or cannot be read.
bool ImageSize(const String& path, Vector2f& size);
class Element;
// An svg element's source as a path to read: a relative one is taken from the folder of the owner
// document's source URL, so documents can name their icons from their own folder.
String SvgSourcePath(const Element* element, const String& src);

} // namespace Rml
