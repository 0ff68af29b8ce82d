// Internal painting state: the per-element geometry cache, the paint order shared by
// rendering and hit-testing, and the geometry builder.
#pragma once

#include "Rml/RenderInterface.h"
#include "engine.h"

namespace Rml {

// Geometry under construction: vertices relative to the element's border-box origin.
struct GeometryBuilder {
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    bool empty() const { return indices.empty(); }
    void clear() { vertices.clear(), indices.clear(); }
    void quad(Vector2f pos, Vector2f size, Colourb c, Vector2f uv0 = {0, 0}, Vector2f uv1 = {1, 1});
    void triangle_fan(const std::vector<Vector2f>& points, Colourb c); // convex polygon
    // A convex clockwise polygon with a one-pixel coverage ramp across its edge.
    void aa_polygon(const std::vector<Vector2f>& points, Colourb c);
};

// What a piece of geometry is drawn with.
enum class PieceTexture : uint8_t { None, Atlas, Texture };

struct ElementPaint {
    RenderInterface* ri = nullptr;
    uint32_t style_version = ~0u;
    Box box;
    float opacity = -1;
    Vector2f frac{-1, -1}; // the fractional part of the position it was built for
    uint64_t key = 0;      // further state (form control value, image texture, ...)
    std::vector<TextFragment> fragments;
    struct Piece {
        CompiledGeometryHandle geometry = 0;
        PieceTexture kind = PieceTexture::None;
        uintptr_t texture = 0; // atlas page index or texture handle
    };
    std::vector<Piece> pieces;
    ~ElementPaint();
    void release();
};

namespace paint {

struct Item {
    Element* e;
    Vector2f position;   // absolute border-box position, before transforms
    int clip;            // index into Order::clips, -1 when unclipped
    int transform;       // index into Order::transforms, -1 for none
    float opacity;       // product of the element's and its ancestors' opacity
    bool draw;           // visible itself (children may differ)
    bool hit;            // takes pointer events
    int8_t scrollbar;    // -1: the element itself; 0 vertical, 1 horizontal bar of a scroll container
    uint8_t layer = 0;   // 0: draws; 1: starts a layer; 2: ends an opacity group; 3: ends a rounded clip
    Rectanglef region{}; // layer start: the screen pixels the group may touch
};

struct Order {
    std::vector<Item> items;
    std::vector<Rectanglef> clips;    // screen space
    std::vector<Matrix4f> transforms; // absolute layout space to screen space
};

// layers: group opacity and rounded clips go through the interface's layers; else each
// element is faded by its own and its ancestors' opacity.
void build_order(const Context& context, Order& out, bool layers = false);
Matrix4f element_transform(const Element* e, Vector2f position, float dp_ratio);
void forget_interface(RenderInterface* ri);
// Builds the geometry of one element into per-texture builders, snapped to device pixels for an
// element whose position has the fractional part frac (drawn at the whole part).
void build_element(RenderInterface* ri, Element* e, float opacity, Vector2f frac, ElementPaint& out);
// The padding-box shape of an element, anti-aliased, as a clip layer's composite shape.
void clip_shape(const Element* e, Vector2f frac, GeometryBuilder& out);
bool has_rounded_clip(const Element* e);

// Form controls and scroll bars add their own geometry and take part in the cache key.
uint64_t control_key(const Element* e);
void build_control(Element* e, float opacity, GeometryBuilder& plain, GeometryBuilder& text, uint32_t& text_page,
                   Vector2f& text_origin);
// Texture of an image source (loaded through the interface; cached); false when none.
bool image_texture(RenderInterface* ri, const String& source, TextureHandle& handle, Vector2i& size);
bool svg_texture(RenderInterface* ri, const String& source, Vector2i size, TextureHandle& handle);

// Glyph atlas: pages of white RGBA with coverage in alpha.
struct AtlasGlyph {
    uint16_t page = 0;
    int16_t left = 0, top = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;
    bool valid = false;
};
constexpr int kAtlasSize = 1024;
// subpixel: the pen's position in quarters of a pixel, 0 to 3.
const AtlasGlyph& atlas_glyph(font::FaceHandle face, float size, uint16_t weight, Style::FontStyle style,
                              uint32_t glyph, int subpixel = 0);
TextureHandle atlas_texture(RenderInterface* ri, uint32_t page);
// Appends the glyph quads of one run of text on a baseline; returns its advance. page is the
// atlas page of the quads (runs that span pages start a new builder: rare, pages are large).
float text_run(const ComputedValues& cv, std::string_view text, Vector2f origin_on_baseline, Colourb colour,
               GeometryBuilder& out, uint32_t& page);
// Multiplies a colour's alpha by an opacity.
inline Colourb fade(Colourb c, float opacity) {
    c.alpha = uint8_t(float(c.alpha) * opacity + 0.5f);
    return c;
}

} // namespace paint

struct PaintEngine {
    static bool Render(Context& context);
    static Element* Hit(const Context& context, Vector2f point, const Element* ignore);
    static Vector2f Offset(const Element* e) { return e->offset_; }
};

} // namespace Rml
