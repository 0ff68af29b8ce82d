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

namespace engine {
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
}  // namespace engine

// Font faces and text measurement (FreeType for faces, HarfBuzz for shaping).
namespace font {
struct Metrics {
    float ascent = 0, descent = 0;  // positive, px
    float line_gap = 0;             // the font's own extra leading: line-height normal adds it
};
using FaceHandle = const void*;
FaceHandle find_face(const String& family, uint16_t weight, Style::FontStyle style);
Metrics metrics(FaceHandle face, float size);
// Advance width of UTF-8 text in px, letter spacing added after every cluster.
float measure(FaceHandle face, float size, uint16_t weight, Style::FontStyle style, std::string_view text,
              float letter_spacing);
}  // namespace font

}  // namespace Rml
