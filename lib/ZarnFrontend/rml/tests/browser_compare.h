// The painting documents in browser/ against the browser's pictures of them (taken once by
// browser_shots.py): figures per document, outside text and inside text regions apart, since
// glyph rasterisation differs between engines far more than shapes do.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Rml/Core.h"
#include "Rml/Element.h"
#include "Rml/RenderInterface.h"

namespace rmltest {

inline std::string browser_dir() {
    const char* s = std::getenv("ZARN_SOURCE_DIR");
    return std::string(s ? s : ".") + "/lib/ZarnFrontend/rml/tests/browser/";
}

// The documents compared pixel by pixel ("labels" has a test of its own: glyph rows per line).
inline const std::vector<std::string>& browser_documents() {
    static const std::vector<std::string> names = {"opacity", "borders",  "radii",  "overflow",
                                                   "text",    "stacking", "rounded"};
    return names;
}

// The share of pixels outside text a document's picture must match. Curved edges are the
// browser's rasteriser's own (chords, coverage sums): drawn by area, a document of rounded
// boxes only (rounded) reaches 99.1 %, where one-pixel ramps across the curves gave 98.7.
inline double browser_outside_minimum(const std::string& name) { return name == "rounded" ? 99.0 : 99.5; }

constexpr int kBrowserWidth = 640, kBrowserHeight = 480;
constexpr int kLevels = 8; // a pixel matches when no channel is further off than this

struct BrowserFigures {
    size_t outside = 0, outside_ok = 0, text = 0, text_ok = 0;
    double outside_percent() const { return outside ? 100.0 * double(outside_ok) / double(outside) : 100.0; }
    double text_percent() const { return text ? 100.0 * double(text_ok) / double(text) : 100.0; }
};

// Pixels within a pixel of any line of text the layout placed.
inline std::vector<uint8_t> text_mask(Rml::Element* root, int width, int height) {
    std::vector<uint8_t> mask(size_t(width) * size_t(height), 0);
    std::vector<Rml::Element*> stack{root};
    while (!stack.empty()) {
        Rml::Element* e = stack.back();
        stack.pop_back();
        for (int i = 0; i < e->GetNumChildren(true); ++i) stack.push_back(e->GetChild(i));
        if (!e->IsTextNode()) continue;
        Rml::Vector2f at = e->GetAbsoluteOffset(Rml::BoxArea::Border);
        float line = e->GetComputedValues().text.line_height;
        for (auto& f : e->GetTextFragments()) {
            int x0 = std::max(0, int(at.x + f.position.x) - 1), y0 = std::max(0, int(at.y + f.position.y) - 1);
            int x1 = std::min(width, int(at.x + f.position.x + f.width) + 2);
            int y1 = std::min(height, int(at.y + f.position.y + line) + 2);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) mask[size_t(y) * size_t(width) + size_t(x)] = 1;
        }
    }
    return mask;
}

inline bool load_browser_picture(const std::string& name, Rml::Image& out) {
    std::vector<uint8_t> bytes;
    return Rml::ReadFileBytes(browser_dir() + name + ".png", bytes) &&
           Rml::DecodeImage(bytes.data(), bytes.size(), out);
}

// ours: RGBA rows of the same size as the picture.
inline BrowserFigures compare_with_browser(const std::vector<uint8_t>& ours, const Rml::Image& browser,
                                           const std::vector<uint8_t>& mask) {
    BrowserFigures f;
    size_t n = size_t(browser.size.x) * size_t(browser.size.y);
    for (size_t i = 0; i < n && i * 4 + 3 < ours.size(); ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(ours[i * 4 + c]) - int(browser.rgba[i * 4 + c])));
        bool ok = d <= kLevels;
        if (mask[i])
            ++f.text, f.text_ok += ok;
        else
            ++f.outside, f.outside_ok += ok;
    }
    return f;
}

inline std::string browser_document(const std::string& name) {
    std::vector<uint8_t> bytes;
    Rml::ReadFileBytes(browser_dir() + name + ".rml", bytes);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace rmltest
