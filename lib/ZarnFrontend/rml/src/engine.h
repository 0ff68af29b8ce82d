// Internal entry points of the style, layout, markup and font parts.
#pragma once

#include "Rml/Context.h"

namespace Rml {

struct StyleEngine {
    // Rematches and recomputes what is dirty; returns the number of elements recomputed.
    static uint32_t Update(Context& context);
};

struct LayoutEngine {
    // Lays out what is dirty; returns the number of elements laid out.
    static uint32_t Update(Context& context);
};

struct InputEngine {
    // After style and layout: makes scroll bars for scroll containers that need them and
    // keeps scroll positions in range. True when elements were made.
    static bool AfterUpdate(Context& context);
    // Whether the element can take focus and is in the tab order.
    static bool IsTabStop(const Element* e);
    static bool IsFocusable(const Element* e);
    struct Hover;
};

namespace engine {
// Elements with behaviour of their own (form controls); null for plain tags.
ElementPtr instance_builtin(const String& tag);
void notify_document_load(ElementDocument* document);
void notify_document_unload(ElementDocument* document);

struct MarkupError {
    int line;
    String message;
};
// Parses markup and appends the nodes to parent. Errors are reported with source and line.
std::vector<MarkupError> parse_markup(const String& rml, Element* parent, const String& source_name);
// Parses a whole document: style blocks go to the returned text, body content into the document.
std::vector<MarkupError> parse_document(const String& rml, ElementDocument* document, const String& source_name,
                                        String& style_text, int& style_line);
} // namespace engine

// Font faces and text measurement (FreeType for faces, HarfBuzz for shaping).
namespace font {
struct Metrics {
    float ascent = 0, descent = 0; // positive, px
    float line_gap = 0;            // the font's own extra leading: line-height normal adds it
    float x_height = 0;            // px, unrounded: vertical-align middle centres on half of it
};
using FaceHandle = const void*;
FaceHandle find_face(const String& family, uint16_t weight, Style::FontStyle style);
Metrics metrics(FaceHandle face, float size);
// Advance width of UTF-8 text in px, letter spacing added after every cluster.
float measure(FaceHandle face, float size, uint16_t weight, Style::FontStyle style, std::string_view text,
              float letter_spacing);
// Shaped glyphs of UTF-8 text: glyph index, byte offset of its cluster, pen position in px
// (y down) from the start of the text on the baseline. Returns the advance.
struct ShapedGlyph {
    uint32_t index, cluster;
    float x, y;
};
float shape(FaceHandle face, float size, uint16_t weight, Style::FontStyle style, std::string_view text,
            float letter_spacing, std::vector<ShapedGlyph>& out);
// One glyph's 8-bit coverage; left/top place it from the pen position (top is up).
struct GlyphBitmap {
    int width = 0, height = 0, left = 0, top = 0;
    std::vector<uint8_t> coverage;
};
// shift: the pen's fraction of a pixel to the right (subpixel positioning), 0 to 1.
bool rasterise(FaceHandle face, float size, uint16_t weight, Style::FontStyle style, uint32_t glyph, GlyphBitmap& out,
               float shift = 0);
size_t face_count();
// Changes whenever a face is loaded or the faces are released: measurements kept from before may differ.
uint32_t generation();
// Unloads every face (and FreeType with them); handles found before are invalid afterwards.
void release_faces();
} // namespace font

namespace paint {
// Textures made through render interfaces that the toolkit still holds.
size_t texture_count();
// Releases those textures through their interfaces, forgets the interfaces and the glyph atlas.
void release_all_resources();
} // namespace paint

} // namespace Rml
