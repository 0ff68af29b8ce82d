// Painting: element geometry (backgrounds, borders with radius, text, images), its cache,
// the paint order (stacking, clipping, transforms, opacity) and the draw through the interface.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Rml/Log.h"
#include "Rml/RenderInterface.h"
#include "Rml/Transform.h"
#include "paint.h"

namespace Rml {

// Called at the very end of PaintEngine::Render, after the scissor region and the transform have
// been reset.
void debugger_render(Context& context, RenderInterface* ri); // debugger.cpp

namespace paint {
namespace {

// ---------------------------------------------------------------- resources per interface

struct Resources {
    RenderInterface* ri = nullptr;
    struct Tex {
        TextureHandle handle = 0;
        Vector2i size;
        // A failed load is stored too, with ok false, so the file is tried and the warning logged
        // once and not on every build.
        bool ok = false;
    };
    std::unordered_map<String, Tex> images;
    // Keyed by source and pixel size, since an SVG is rasterised for the exact size at which it is
    // shown.
    std::map<std::tuple<String, int, int>, Tex> svgs;
    struct Page {
        TextureHandle handle = 0;
        // The atlas page version that was last uploaded to this interface; atlas_texture compares
        // it with the page's current one.
        uint32_t version = 0;
        bool made = false;
    };
    std::vector<Page> pages;
    uint64_t epoch = 1; // bumped when a texture is released: cached pieces must look again
};

// Never destroyed: interfaces that are static objects forget themselves during exit.
std::map<RenderInterface*, std::shared_ptr<Resources>>& registry() {
    // Allocated on first use and deliberately never deleted, so that calls made during exit still
    // find a valid map.
    static auto* r = new std::map<RenderInterface*, std::shared_ptr<Resources>>;
    return *r;
}

// Makes the entry on first use. The shared pointer is returned by value, so a caller's copy stays
// alive even if the interface is forgotten meanwhile.
std::shared_ptr<Resources> resources(RenderInterface* ri) {
    auto& r = registry()[ri];
    if (!r) {
        r = std::make_shared<Resources>();
        r->ri = ri;
    }
    return r;
}

// ---------------------------------------------------------------- glyph atlas

constexpr int kPage = 512;
constexpr int kSubpixels = 4; // pen positions per pixel a glyph is rasterised for

// Filled in shelves: x and y are the next free place and row is the height of the tallest glyph on
// the current shelf. Both start at 1 to leave an empty pixel at the page's edge.
struct AtlasPage {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(size_t(kPage) * kPage * 4, 0);
    int x = 1, y = 1, row = 0;
    // Starts above the 0 of a page not yet uploaded, and goes up with each glyph added.
    uint32_t version = 1;
};

struct GlyphKey {
    const void* face;
    int size64;
    uint16_t weight;
    uint8_t style;
    uint32_t glyph;
    bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const {
        size_t h = std::hash<const void*>()(k.face);
        h = h * 1000003u ^ size_t(k.size64);
        h = h * 1000003u ^ (size_t(k.weight) << 8 | k.style);
        return h * 1000003u ^ k.glyph;
    }
};

// One atlas serves all interfaces; each of them uploads its own copies of the pages.
struct Atlas {
    std::vector<AtlasPage> pages;
    std::unordered_map<GlyphKey, AtlasGlyph, GlyphKeyHash> glyphs;
};
Atlas& atlas() {
    static Atlas a;
    return a;
}

} // namespace

// Looks the glyph up or rasterises it into the last page. The returned reference points into the
// index, which a later call may clear, so it should be used before the next glyph is asked for.
const AtlasGlyph& atlas_glyph(font::FaceHandle face, float size, uint16_t weight, Style::FontStyle style,
                              uint32_t glyph, int subpixel) {
    Atlas& a = atlas();
    // Style and pen position share a byte: the style in the low four bits, the quarter pixel (0 to
    // 3) above it.
    GlyphKey key{face, int(std::lround(size * 64)), weight, uint8_t(uint8_t(style) | subpixel << 4), glyph};
    auto it = a.glyphs.find(key);
    if (it != a.glyphs.end()) return it->second;
    AtlasGlyph g;
    font::GlyphBitmap bm;
    // Glyphs without pixels, such as a space, and those too large for a page do not get valid set.
    // They are indexed all the same, so they are not rasterised again for each use.
    if (size > 0 && size < 512 && font::rasterise(face, size, weight, style, glyph, bm, float(subpixel) / kSubpixels) &&
        bm.width > 0 && bm.height > 0 && bm.width < kPage - 2 && bm.height < kPage - 2) {
        if (a.pages.empty()) a.pages.emplace_back();
        AtlasPage* p = &a.pages.back();
        // Starts a new shelf when the glyph and its one-pixel gap do not fit. Example: at x 500 a
        // glyph 12 wide needs 513 of 512 columns, so it goes to x 1, below the tallest glyph of
        // the old shelf.
        if (p->x + bm.width + 1 > kPage) p->x = 1, p->y += p->row + 1, p->row = 0;
        if (p->y + bm.height + 1 > kPage) {
            a.pages.emplace_back();
            // Growing the vector may move the pages, so the pointer has to be taken again.
            p = &a.pages.back();
        }
        g.page = uint16_t(a.pages.size() - 1);
        g.x = uint16_t(p->x), g.y = uint16_t(p->y);
        g.width = uint16_t(bm.width), g.height = uint16_t(bm.height);
        g.left = int16_t(bm.left), g.top = int16_t(bm.top);
        g.valid = true;
        for (int yy = 0; yy < bm.height; ++yy)
            for (int xx = 0; xx < bm.width; ++xx) {
                uint8_t* d = &p->rgba[(size_t(p->y + yy) * kPage + size_t(p->x + xx)) * 4];
                // White with the coverage as alpha, so the vertex colour alone gives the text its
                // colour.
                d[0] = d[1] = d[2] = 255;
                d[3] = bm.coverage[size_t(yy) * size_t(bm.width) + size_t(xx)];
            }
        // The gap of one pixel keeps a neighbour's edge out of the glyph when the texture is
        // sampled with filtering.
        p->x += bm.width + 1;
        p->row = std::max(p->row, bm.height);
        // Tells atlas_texture that each interface's copy of this page is out of date.
        ++p->version;
    }
    // Cleared before the insertion below, so the reference handed back is always to a live entry.
    if (a.glyphs.size() > 50000) a.glyphs.clear(); // bound the index; pages stay
    return a.glyphs.emplace(key, g).first->second;
}

// Returns this interface's texture for a page, uploading the whole page again if glyphs were added
// since. The handle can change with that, which is why cached pieces store the page number and ask
// here at each draw.
TextureHandle atlas_texture(RenderInterface* ri, uint32_t page) {
    Atlas& a = atlas();
    if (page >= a.pages.size()) return 0;
    auto res = resources(ri);
    if (res->pages.size() <= page) res->pages.resize(page + 1);
    auto& p = res->pages[page];
    if (!p.made || p.version != a.pages[page].version) {
        if (p.made && p.handle) ri->ReleaseTexture(p.handle);
        p.handle = 0;
        ri->GenerateTexture(p.handle, a.pages[page].rgba.data(), {kPage, kPage});
        // Set whatever the upload returned, so a failed one is tried again only when the page
        // changes and not at every draw.
        p.made = true;
        p.version = a.pages[page].version;
    }
    return p.handle;
}

// Appends one quad per visible glyph and returns the width of the run. When out is empty, the
// first glyph decides page; when it is not, page must already name the page its quads use.
float text_run(const ComputedValues& cv, std::string_view str, Vector2f origin, Colourb colour, GeometryBuilder& out,
               uint32_t& page) {
    const auto& t = cv.text;
    font::FaceHandle face = font::find_face(t.font_family, t.font_weight, t.font_style);
    static thread_local std::vector<font::ShapedGlyph> glyphs;
    float advance = font::shape(face, t.font_size, t.font_weight, t.font_style, str, t.letter_spacing, glyphs);
    // The width is known from shaping even without a face, so layout still gets a number while
    // nothing is drawn.
    if (!face) return advance;
    // Baselines sit on whole pixels; only the horizontal pen keeps a fraction.
    float base_x = origin.x, base_y = std::round(origin.y);
    constexpr float inv = 1.f / float(kPage);
    for (auto& g : glyphs) {
        // Pens at quarter pixels, as browsers place glyphs with subpixel positioning.
        float pen = base_x + g.x;
        float whole = std::floor(pen);
        // Pen 10.3 gives 0.3 * 4 = 1.2, so the picture made for a quarter pixel is placed at 10.
        // Pen 10.9 gives 3.6, which rounds to 4 and so becomes position 0 at pixel 11.
        int sub = int(std::lround((pen - whole) * kSubpixels));
        if (sub == kSubpixels) sub = 0, whole += 1;
        const AtlasGlyph& ag = atlas_glyph(face, t.font_size, t.font_weight, t.font_style, g.index, sub);
        if (!ag.valid) continue;
        if (out.empty()) page = ag.page;
        if (ag.page != page) continue; // a run over two pages: rare with large pages; the rest waits a frame
        // The pen is whole here and the bitmap's offsets are integers, so each texel falls on one
        // pixel; the fraction is already in the glyph's picture.
        float x = whole + float(ag.left);
        float y = std::round(base_y + g.y) - float(ag.top);
        out.quad({x, y}, {float(ag.width), float(ag.height)}, colour, {float(ag.x) * inv, float(ag.y) * inv},
                 {float(ag.x + ag.width) * inv, float(ag.y + ag.height) * inv});
    }
    return advance;
}

// ---------------------------------------------------------------- images

bool image_texture(RenderInterface* ri, const String& source, TextureHandle& handle, Vector2i& size) {
    // Loads on first use and afterwards answers from the map, failures included. The handle is
    // meaningful only when the result is true.
    auto res = resources(ri);
    auto it = res->images.find(source);
    if (it == res->images.end()) {
        Resources::Tex t;
        t.ok = ri->LoadTexture(t.handle, t.size, source);
        if (!t.ok) Log::Message(Log::Type::Warning, "image '" + source + "' could not be loaded");
        it = res->images.emplace(source, t).first;
    }
    handle = it->second.handle, size = it->second.size;
    return it->second.ok;
}

bool svg_texture(RenderInterface* ri, const String& source, Vector2i size, TextureHandle& handle) {
    auto res = resources(ri);
    auto key = std::make_tuple(source, size.x, size.y);
    auto it = res->svgs.find(key);
    if (it == res->svgs.end()) {
        Resources::Tex t;
        std::vector<uint8_t> bytes;
        Image img;
        // Files above 8 MiB are not read. An unreadable file and a picture that cannot be
        // rasterised end in the same warning.
        if (ReadFileBytes(source, bytes, 8u << 20) && RasteriseSvg(bytes.data(), bytes.size(), size, img))
            t.ok = ri->GenerateTexture(t.handle, img.rgba.data(), img.size);
        else
            Log::Message(Log::Type::Warning, "SVG '" + source + "' could not be loaded");
        t.size = size;
        // One size per source is kept: an icon that is resized drops its old picture.
        for (auto o = res->svgs.begin(); o != res->svgs.end();)
            if (std::get<0>(o->first) == source) {
                if (o->second.ok) ri->ReleaseTexture(o->second.handle);
                o = res->svgs.erase(o);
            } else
                ++o;
        it = res->svgs.emplace(key, t).first;
    }
    handle = it->second.handle;
    return it->second.ok;
}

// Drops the records without calling the interface, which may be going away itself.
// ElementPaint::release later finds it missing from the registry and leaves it alone too.
void forget_interface(RenderInterface* ri) { registry().erase(ri); }

// Counts live textures only: failed loads and atlas pages without a handle add nothing.
size_t texture_count() {
    size_t n = 0;
    for (const auto& [ri, res] : registry()) {
        for (const auto& [source, t] : res->images) n += t.ok;
        for (const auto& [key, t] : res->svgs) n += t.ok;
        for (const Resources::Page& p : res->pages) n += p.made && p.handle != 0;
    }
    return n;
}

// Hands every texture back through the interface that made it, then empties the registry, so the
// next use starts with nothing loaded.
void release_all_resources() {
    for (const auto& [ri, res] : registry()) {
        for (const auto& [source, t] : res->images)
            if (t.ok) ri->ReleaseTexture(t.handle);
        for (const auto& [key, t] : res->svgs)
            if (t.ok) ri->ReleaseTexture(t.handle);
        for (const Resources::Page& p : res->pages)
            if (p.made && p.handle != 0) ri->ReleaseTexture(p.handle);
    }
    registry().clear();
    // Glyphs are keyed by face: the faces go too, so the atlas starts again.
    atlas() = Atlas();
}

// ---------------------------------------------------------------- shapes

namespace {

// A rectangle with elliptic corners: its edges, and the corner radii across and down
// (top-left, top-right, bottom-right, bottom-left). Each corner is drawn as browsers rasterise
// it: the quarter ellipse as chords between points at equal angles, as few (a power of two) as
// keep the curve within a quarter pixel of them.
struct RoundedRect {
    static constexpr int kMaxChords = 32;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // A corner is curved only if both its radii are above zero; otherwise it is treated as square.
    float rx[4] = {0, 0, 0, 0}, ry[4] = {0, 0, 0, 0};
    int chords[4] = {1, 1, 1, 1};
    // Corner i's chord ends, from its straight side edge (k 0) to its top or bottom edge: depth
    // into the corner from that edge, and inset from the side.
    float depth[4][kMaxChords + 1] = {}, in[4][kMaxChords + 1] = {};
    // Must be called before the queries below, as it fills the chord tables they read.
    void set(Vector2f top_left, Vector2f bottom_right, const float across[4], const float down[4]) {
        x0 = top_left.x, y0 = top_left.y, x1 = bottom_right.x, y1 = bottom_right.y;
        for (int i = 0; i < 4; ++i) rx[i] = across[i], ry[i] = down[i];
        for (int i = 0; i < 4; ++i) {
            const float r = std::max(rx[i], ry[i]);
            // A chord over a quarter circle's nth part leaves the curve by at most r * (1 - cos(45
            // degrees / n)). For r 8 that is 2.34 with one chord, 0.61 with two and 0.15 with
            // four, so four are used.
            int n = 1;
            while (n < kMaxChords && r * (1 - std::cos(1.5707963f / float(2 * n))) > 0.25f) n *= 2;
            chords[i] = n;
            for (int k = 0; k <= n; ++k) {
                const float t = 1.5707963f * float(k) / float(n);
                depth[i][k] = ry[i] * (1 - std::sin(t)), in[i][k] = rx[i] * (1 - std::cos(t));
            }
            // The last point is set exactly, because the sine and cosine of a rounded right angle
            // need not be 1 and 0; inset relies on the table ending at depth 0.
            depth[i][n] = 0, in[i][n] = rx[i];
        }
    }
    bool rounded() const {
        for (int i = 0; i < 4; ++i)
            if (rx[i] > 0 && ry[i] > 0) return true;
        return false;
    }
    // How far in from the side corner i's curve runs at depth d into the corner.
    float inset(int i, float d) const {
        // Below the corner, and at a square one, the side is straight.
        if (rx[i] <= 0 || ry[i] <= 0 || d >= ry[i]) return 0;
        const float* dep = depth[i];
        int lo = 0, hi = chords[i]; // dep[lo] >= d >= dep[hi]
        // Halves the range until one chord is left. The depths fall as the index grows, so the
        // deeper end stays at lo.
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            (dep[mid] >= d ? lo : hi) = mid;
        }
        // Interpolates along the chord. At depth 0 with radius 8 the search ends on the last chord
        // and gives the full inset of 8; a chord without depth gives its far end.
        const float span = dep[lo] - dep[hi];
        return span > 0 ? in[i][lo] + (in[i][hi] - in[i][lo]) * (dep[lo] - d) / span : in[i][hi];
    }
    // The shape's left and right edges at height y (y0 <= y <= y1).
    float left(float y) const { return x0 + std::max(inset(0, y - y0), inset(3, y1 - y)); }
    // Takes the larger inset of the two corners on this side; away from a corner its inset is 0.
    float right(float y) const { return x1 - std::max(inset(1, y - y0), inset(2, y1 - y)); }
    // Where the corners' curves end across: between these the edges are straight.
    float straight_left() const { return x0 + std::max(rx[0], rx[3]); }
    float straight_right() const { return x1 - std::max(rx[1], rx[2]); }
};

// Points with the same index on outer and inner belong together, which lets aa_ring join them
// directly. The two shapes describe the same edges for the coverage path.
struct Contours {
    std::vector<Vector2f> outer, inner;
    std::vector<uint8_t> side; // side of the segment from point i to i + 1
    RoundedRect outer_shape, inner_shape;
};

// The border box snapped to device pixels as browsers do: edges at the nearest pixel boundary
// of the absolute position (frac + local), so the size can differ from the layout's by a pixel.
Rectanglef snapped(Vector2f frac, Vector2f local, Vector2f size) {
    // Both edges are rounded, not the size. With frac 0.4 and width 10.2 the edges are 0.4 and
    // 10.6, giving 0 and 11, so the box is 11 wide; neighbours that share an edge also share the
    // pixel boundary.
    float x0 = std::round(frac.x + local.x), y0 = std::round(frac.y + local.y);
    float x1 = std::round(frac.x + local.x + size.x), y1 = std::round(frac.y + local.y + size.y);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// Outer (border box) and inner (padding box) contours, clockwise from the top-left corner,
// with the same number of points so that the ring between them can be stitched.
void contours(const Box& b, const ComputedValues::Paint& paint, Vector2f frac, Contours& c) {
    Rectanglef snap = snapped(frac, {0, 0}, b.GetSize(BoxArea::Border));
    float W = snap.size.x, H = snap.size.y;
    const Vector2f o = snap.position;
    // Corner radii across (x) and down (y); a percentage is of the box's width and height.
    float rx[4], ry[4];
    for (int i = 0; i < 4; ++i) {
        // Half of a 100 by 40 box is 50 across and 20 down, so a percentage can give an elliptic
        // corner where a length gives a circular one.
        float r = std::max(0.f, paint.border_radius[i]), pct = paint.border_radius_percent[i] / 100.f;
        rx[i] = r + pct * W, ry[i] = r + pct * H;
    }
    // Radii that would overlap are all scaled down by the same factor.
    float f = 1;
    // Two radii of 15 on a side of 20 need 30, so f becomes 2/3 and both end as 10. The smallest
    // factor of the four sides is applied to all corners, which keeps their proportions.
    auto limit = [&](float len, float a, float bb) {
        if (a + bb > len && a + bb > 0) f = std::min(f, len / (a + bb));
    };
    limit(W, rx[0], rx[1]), limit(W, rx[3], rx[2]), limit(H, ry[0], ry[3]), limit(H, ry[1], ry[2]);
    for (int i = 0; i < 4; ++i) rx[i] *= f, ry[i] *= f;
    // Borders are stored as top, right, bottom, left, the same numbering as the sides in side and
    // border_color.
    const float bt = b.border[0], br = b.border[1], bb = b.border[2], bl = b.border[3];
    struct Corner {
        Vector2f oc; // outer centre
        float irx, iry;
        Vector2f ic;
        // Start angle in degrees. With y pointing down, growing angles run clockwise on the
        // screen: the top-left corner goes from 180, its left end, to 270, its top end.
        float a0;
        uint8_t first, second;
    };
    // The inner radius is what is left of the outer one after the border's width, so a border as
    // wide as the radius makes the inner corner square.
    float irx[4] = {std::max(0.f, rx[0] - bl), std::max(0.f, rx[1] - br), std::max(0.f, rx[2] - br),
                    std::max(0.f, rx[3] - bl)};
    float iry[4] = {std::max(0.f, ry[0] - bt), std::max(0.f, ry[1] - bt), std::max(0.f, ry[2] - bb),
                    std::max(0.f, ry[3] - bb)};
    c.outer_shape.set({o.x, o.y}, {o.x + W, o.y + H}, rx, ry);
    // The max keeps the inner box from turning inside out when the borders together are wider than
    // the box.
    c.inner_shape.set({o.x + bl, o.y + bt}, {o.x + std::max(bl, W - br), o.y + std::max(bt, H - bb)}, irx, iry);
    Corner k[4] = {
        {{rx[0], ry[0]}, irx[0], iry[0], {bl + irx[0], bt + iry[0]}, 180, 3, 0},
        {{W - rx[1], ry[1]}, irx[1], iry[1], {W - br - irx[1], bt + iry[1]}, 270, 0, 1},
        {{W - rx[2], H - ry[2]}, irx[2], iry[2], {W - br - irx[2], H - bb - iry[2]}, 0, 1, 2},
        {{rx[3], H - ry[3]}, irx[3], iry[3], {bl + irx[3], H - bb - iry[3]}, 90, 2, 3},
    };
    c.outer.clear(), c.inner.clear(), c.side.clear();
    for (int i = 0; i < 4; ++i) {
        float r = std::max(rx[i], ry[i]);
        // A square corner gives one point, a curved one between 5 and 65. The count depends on the
        // outer radii alone, and the inner contour uses the same count even where its corner is
        // square.
        int n = r > 0 ? std::clamp(int(r) * 2, 4, 64) : 0;
        for (int j = 0; j <= n; ++j) {
            float a = (k[i].a0 + (n ? 90.f * float(j) / float(n) : 0.f)) * 3.14159265f / 180.f;
            float ca = std::cos(a), sa = std::sin(a);
            c.outer.push_back({o.x + k[i].oc.x + rx[i] * ca, o.y + k[i].oc.y + ry[i] * sa});
            c.inner.push_back({o.x + k[i].ic.x + k[i].irx * ca, o.y + k[i].ic.y + k[i].iry * sa});
            // The first half of a corner takes the colour of the side before it, the rest that of
            // the side after it. The last point also starts the straight edge to the next corner,
            // so a square corner's only point belongs to the second side.
            c.side.push_back(j < n / 2 ? k[i].first : k[i].second);
        }
    }
}

// Outward miter normals (half a pixel long on each edge) of a closed clockwise contour; repeated
// points take the normal of the corner they sit on.
void miter_normals(const std::vector<Vector2f>& pts, std::vector<Vector2f>& out) {
    // Each result moves both edges at the point outward by one unit when added to it; callers
    // halve it to reach half a pixel out or in.
    size_t n = pts.size();
    out.assign(n, {0, 0});
    auto same = [](Vector2f a, Vector2f b) { return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f; };
    for (size_t i = 0; i < n; ++i) {
        // p and q become the nearest points before and after i that lie elsewhere, so repeated
        // points do not give an edge without a direction.
        size_t p = i, q = i;
        for (size_t k = 1; k < n && same(pts[p], pts[i]); ++k) p = (i + n - k) % n;
        for (size_t k = 1; k < n && same(pts[q], pts[i]); ++k) q = (i + k) % n;
        auto normal = [](Vector2f d) {
            float l = std::sqrt(d.x * d.x + d.y * d.y);
            // For a clockwise contour with y down this points outward: the top edge runs along (1,
            // 0) and gets (0, -1), which is up.
            return l > 0 ? Vector2f{d.y / l, -d.x / l} : Vector2f{0, 0};
        };
        Vector2f n1 = normal(pts[i] - pts[p]), n2 = normal(pts[q] - pts[i]);
        Vector2f m = n1 + n2;
        float l = std::sqrt(m.x * m.x + m.y * m.y);
        // The two edges fold back on each other and their normals cancel, so there is no middle
        // direction and the first normal is used.
        if (l < 1e-6f) {
            out[i] = n1;
            continue;
        }
        m = {m.x / l, m.y / l};
        // Dividing by the cosine of the half angle makes the corner move far enough for both
        // edges: at a right angle it is 0.707, giving a vector of length 1.414. The floor of 0.25
        // stops sharp corners from shooting out further than 4.
        float cosh = std::max(0.25f, m.x * n1.x + m.y * n1.y);
        out[i] = {m.x / cosh, m.y / cosh};
    }
}

// The ring between the outer and inner contours, each side in its colour, with coverage ramps
// at both edges.
void aa_ring(GeometryBuilder& g, const Contours& c, const Colourb side[4]) {
    static thread_local std::vector<Vector2f> no, ni;
    miter_normals(c.outer, no);
    miter_normals(c.inner, ni);
    size_t n = c.outer.size();
    for (size_t i = 0; i < n; ++i) {
        Colourb col = side[c.side[i]];
        // Sides without width arrive with alpha 0, so they add no triangles.
        if (col.alpha == 0) continue;
        // Same colour with alpha 0, so that across a ramp only the alpha changes.
        Colourb clear = col;
        clear.alpha = 0;
        size_t j = (i + 1) % n;
        auto h = [](Vector2f v) { return Vector2f{v.x * 0.5f, v.y * 0.5f}; };
        Vector2f op[2] = {c.outer[i] + h(no[i]), c.outer[j] + h(no[j])};
        Vector2f om[2] = {c.outer[i] - h(no[i]), c.outer[j] - h(no[j])};
        Vector2f ip[2] = {c.inner[i] + h(ni[i]), c.inner[j] + h(ni[j])};
        Vector2f im[2] = {c.inner[i] - h(ni[i]), c.inner[j] - h(ni[j])};
        // One quad between two edges, each edge with its own colour. Texture coordinates are
        // unused here and stay zero.
        auto strip = [&](const Vector2f a[2], Colourb ca, const Vector2f b[2], Colourb cb) {
            int base = int(g.vertices.size());
            g.vertices.push_back({a[0], ca, {0, 0}});
            g.vertices.push_back({a[1], ca, {0, 0}});
            g.vertices.push_back({b[1], cb, {0, 0}});
            g.vertices.push_back({b[0], cb, {0, 0}});
            for (int k : {0, 1, 2, 0, 2, 3}) g.indices.push_back(base + k);
        };
        // Three strips from outside to inside: a one-pixel ramp centred on the outer contour, the
        // solid body, and a ramp centred on the inner contour.
        strip(op, clear, om, col);
        strip(om, col, ip, col);
        strip(ip, col, im, clear);
    }
}

// The columns of row py the shape touches at all, [touch0, touch1), and covers whole, [full0,
// full1); lmax and rmin: the left edge's rightmost and the right edge's leftmost place in the row.
struct RowSpan {
    int touch0 = 0, touch1 = 0, full0 = 0, full1 = 0;
    float lmax = 0, rmin = 0;
};
RowSpan row_span(const RoundedRect& s, int py) {
    RowSpan r;
    // The part of the pixel row that lies within the shape's height; without any, the span stays
    // empty with all columns 0.
    const float ya = std::max(float(py), s.y0), yb = std::min(float(py + 1), s.y1);
    if (yb <= ya || s.x1 <= s.x0) return r;
    // Each edge runs monotonically within a corner: its extremes are at the row's ends or where
    // a corner ends.
    float lmin = std::min(s.left(ya), s.left(yb)), lmax = std::max(s.left(ya), s.left(yb));
    float rmin = std::min(s.right(ya), s.right(yb)), rmax = std::max(s.right(ya), s.right(yb));
    // A corner that ends inside the row can put an extreme between its two ends, so the edges are
    // measured at those heights as well.
    for (float y : {s.y0 + s.ry[0], s.y1 - s.ry[3], s.y0 + s.ry[1], s.y1 - s.ry[2]})
        if (y > ya && y < yb) {
            lmin = std::min(lmin, s.left(y)), lmax = std::max(lmax, s.left(y));
            rmin = std::min(rmin, s.right(y)), rmax = std::max(rmax, s.right(y));
        }
    r.touch0 = int(std::floor(lmin)), r.touch1 = int(std::ceil(rmax));
    r.lmax = lmax, r.rmin = rmin;
    // Only a row covered over its full height can have whole pixels. An equal full0 and full1
    // stands for none.
    if (ya == float(py) && yb == float(py + 1)) {
        r.full0 = int(std::ceil(lmax)), r.full1 = int(std::floor(rmin));
        if (r.full1 < r.full0) r.full0 = r.full1 = r.touch0;
    } else {
        r.full0 = r.full1 = r.touch0;
    }
    return r;
}

// The share of a pixel inside the shape: its area, summed over thin strips of its row, the
// edges' places in the strips found once a row (when a pixel of it first needs them).
struct RowCoverage {
    // Each strip is measured at its middle height, where the edges are taken as vertical.
    static constexpr int kStrips = 16;
    const RoundedRect* s = nullptr;
    RowSpan span;
    int py = 0;
    float ya = 0, yb = 0;
    // The arrays l and r hold this row's values only while this is true; start resets it, so rows
    // whose pixels are all whole never pay for the sampling.
    bool sampled = false;
    float l[kStrips], r[kStrips];
    void start(const RoundedRect& shape, int row) {
        s = &shape, py = row, span = row_span(shape, row), sampled = false;
        ya = std::max(float(row), shape.y0), yb = std::min(float(row + 1), shape.y1);
    }
    // Returns the covered area of pixel px in the current row, from 0 to 1.
    float at(int px) {
        if (yb <= ya) return 0;
        // An edge that stays out of the pixel over the row is left out.
        const bool by_left = float(px)<span.lmax, by_right = float(px + 1)> span.rmin;
        // No edge crosses this pixel, so its area is just the height of the row inside the shape,
        // 1 for a full row.
        if (!by_left && !by_right) return yb - ya;
        const float h = (yb - ya) / kStrips;
        if (!sampled) {
            for (int k = 0; k < kStrips; ++k) {
                const float y = ya + (float(k) + 0.5f) * h;
                l[k] = s->left(y), r[k] = s->right(y);
            }
            sampled = true;
        }
        const float x0 = float(px), x1 = float(px + 1);
        float sum = 0;
        // An edge down the middle of a pixel adds 0.5 in each of the 16 strips; times the strip
        // height of 1/16 that is an area of 0.5.
        for (int k = 0; k < kStrips; ++k) sum += std::clamp(std::min(r[k], x1) - std::max(l[k], x0), 0.f, 1.f);
        return sum * h;
    }
};

// A rectangle of pixels alike: the share of their area inside (0..255) and the border side
// whose colour they take.
struct CoverRun {
    // Half-open: the columns x0 to x1 - 1 and the rows y0 to y1 - 1.
    int x0, x1, y0, y1;
    uint8_t cover, side;
};

// Runs of a row, merged with the same runs of the rows above.
struct RunRows {
    std::vector<CoverRun>* out = nullptr;
    // open holds runs from the rows above that may still grow, row the runs of the current one,
    // and next becomes the new open. Each is sorted by x0, which the matching in end_row needs.
    std::vector<CoverRun> open, row, next;
    // Must be called from left to right within a row. A run that touches the last one and looks
    // the same extends it; empty ones are dropped.
    void add(int x0, int x1, uint8_t cover, uint8_t side) {
        if (cover == 0 || x1 <= x0) return;
        if (!row.empty() && row.back().x1 == x0 && row.back().cover == cover && row.back().side == side)
            row.back().x1 = x1;
        else
            row.push_back({x0, x1, 0, 0, cover, side});
    }
    // Ends the row y. A run that does not continue is sent out with y as its exclusive end, so it
    // covers the rows up to y - 1.
    void end_row(int y) {
        next.clear();
        size_t i = 0;
        for (CoverRun& r : row) {
            while (i < open.size() && open[i].x0 < r.x0) emit(open[i++], y);
            const CoverRun* a = i < open.size() ? &open[i] : nullptr;
            // Only an exact match continues downwards. The older run is kept, with the y0 of its
            // first row, so equal rows grow into one rectangle.
            if (a && a->x0 == r.x0 && a->x1 == r.x1 && a->cover == r.cover && a->side == r.side) {
                next.push_back(open[i++]);
            } else {
                r.y0 = y;
                next.push_back(r);
            }
        }
        while (i < open.size()) emit(open[i++], y);
        open.swap(next);
        row.clear();
    }
    void emit(CoverRun r, int y_end) {
        r.y1 = y_end;
        out->push_back(r);
    }
};

// The shape less the hole (when given) at the browser's anti-aliasing: each pixel at the share of
// its area inside, whole pixels merged into runs. side(x, y): the border side of the pixel whose
// top left is (x, y); uniform: one colour everywhere (side 0).
template <typename SideAt>
void coverage_runs(const RoundedRect& s, const RoundedRect* hole, bool uniform, SideAt side,
                   std::vector<CoverRun>& out) {
    // Reused between calls to save allocations; leftovers of the last shape are cleared just
    // below.
    static thread_local RunRows rows;
    static thread_local RowCoverage outer_row, hole_row;
    rows.out = &out;
    rows.open.clear(), rows.row.clear();
    const int y_begin = int(std::floor(s.y0)), y_end = int(std::ceil(s.y1));
    // Columns where neither edge curves: the coverage there depends on the row alone.
    float l = s.straight_left(), r = s.straight_right();
    // With a hole, columns count as flat only where the hole's edge does not curve either and its
    // box spans them.
    if (hole) l = std::max({l, hole->x0, hole->straight_left()}), r = std::min({r, hole->x1, hole->straight_right()});
    // The range is empty when the corners meet in the middle; then each partly covered pixel is
    // measured by itself.
    const int flat0 = int(std::ceil(l)), flat1 = std::max(flat0, int(std::floor(r)));
    for (int y = y_begin; y < y_end; ++y) {
        outer_row.start(s, y);
        if (hole) hole_row.start(*hole, y);
        const RowSpan& o = outer_row.span;
        // An empty span when there is no hole, so the tests against h below are false for all
        // columns.
        const RowSpan h = hole ? hole_row.span : RowSpan{};
        auto side_of = [&](int x) { return uniform ? uint8_t(0) : uint8_t(side(x, y)); };
        auto partial = [&](int x) {
            // The area of the shape minus that of the hole, rounded to 0..255: half a pixel gives
            // 0.5 * 255 + 0.5 = 128.
            float a = outer_row.at(x);
            if (hole && x >= h.touch0 && x < h.touch1) a -= hole_row.at(x);
            return uint8_t(std::clamp(a * 255 + 0.5f, 0.f, 255.f));
        };
        // Pieces of the row: where the coverage is found pixel by pixel, whole, or none; between
        // the corners (and inside the border's inner edges) every pixel is like the next.
        int x = o.touch0;
        while (x < o.touch1) {
            // Wholly inside the hole nothing is drawn, so the row jumps to its far side.
            if (x >= h.full0 && x < h.full1) {
                x = h.full1;
                continue;
            }
            if (x >= flat0 && x < flat1) {
                // Flat columns are measured once and the value stands for all of them. The run
                // stops where the hole begins to cover whole pixels, which the test above then
                // skips.
                int end = flat1;
                if (hole && h.full1 > h.full0 && h.full0 > x) end = std::min(end, h.full0);
                rows.add(x, end, partial(x), side_of(x));
                x = end;
                continue;
            }
            const bool whole = x >= o.full0 && x < o.full1 && !(x >= h.touch0 && x < h.touch1);
            // Only with one colour can a stretch of whole pixels be taken at once, up to the hole
            // or the flat part; otherwise the side may change from pixel to pixel.
            if (whole && uniform) {
                int end = o.full1;
                if (h.touch1 > h.touch0 && h.touch0 > x) end = std::min(end, h.touch0);
                if (flat1 > flat0 && flat0 > x) end = std::min(end, flat0);
                rows.add(x, end, 255, 0);
                x = end;
                continue;
            }
            // What is left goes pixel by pixel; add joins neighbours that turn out alike.
            rows.add(x, x + 1, whole ? uint8_t(255) : partial(x), side_of(x));
            ++x;
        }
        rows.end_row(y);
    }
    // Runs that reach the last row are still open and end at the bottom of the shape.
    for (const CoverRun& run : rows.open) rows.emit(run, y_end);
    rows.open.clear();
}

// The runs of a shape (and hole), kept for the last shapes asked for: boxes of one size and
// radius (rows of a list, buttons) share them.
struct CoverCache {
    struct Entry {
        // The coordinates and radii of the shape and its hole, with a mark for the kind in front.
        // Colours are not part of it, so a box that changes colour reuses its runs.
        std::vector<float> key;
        std::vector<CoverRun> runs;
    };
    std::vector<Entry> entries;
    // The entry to be filled next; the oldest is overwritten in turn once there are 16.
    size_t next = 0;
    static void put(std::vector<float>& k, const RoundedRect& s) {
        k.insert(k.end(), {s.x0, s.y0, s.x1, s.y1});
        k.insert(k.end(), s.rx, s.rx + 4);
        k.insert(k.end(), s.ry, s.ry + 4);
    }
    template <typename SideAt>
    const std::vector<CoverRun>& runs(const RoundedRect& s, const RoundedRect* hole, bool uniform, SideAt side) {
        static thread_local std::vector<float> key;
        key.clear();
        // Tells a filled shape, a ring of one colour and a ring with four sides apart, since the
        // same outlines give different runs in each case.
        key.push_back(hole ? (uniform ? 1.f : 2.f) : 0.f);
        put(key, s);
        if (hole) put(key, *hole);
        for (Entry& e : entries)
            if (e.key == key) return e.runs;
        // While the list grows, next is the index of the entry just added, as both go up together.
        if (entries.size() < 16) entries.emplace_back();
        Entry& e = entries[next];
        next = (next + 1) % 16;
        e.key = key;
        e.runs.clear();
        coverage_runs(s, hole, uniform, side, e.runs);
        // The reference holds until the next call, which may overwrite this entry or move the
        // list, so the runs have to be used at once.
        return e.runs;
    }
};

// side_colour is indexed by the run's side. For uniform runs that is 0, so a pointer to a single
// colour is enough.
void emit_runs(GeometryBuilder& g, const std::vector<CoverRun>& runs, const Colourb* side_colour) {
    for (const CoverRun& r : runs) {
        Colourb c = side_colour[r.side];
        // The colour's alpha scaled by the coverage and rounded: 200 at a coverage of 128 gives
        // (25600 + 127) / 255 = 100.
        c.alpha = uint8_t((unsigned(c.alpha) * r.cover + 127) / 255);
        if (c.alpha == 0) continue;
        g.quad({float(r.x0), float(r.y0)}, {float(r.x1 - r.x0), float(r.y1 - r.y0)}, c);
    }
}

CoverCache& cover_cache() {
    static thread_local CoverCache cache;
    return cache;
}

// A rounded shape filled with one colour at the browser's anti-aliasing.
void coverage_fill(GeometryBuilder& g, const RoundedRect& s, Colourb colour) {
    emit_runs(g, cover_cache().runs(s, nullptr, true, [](int, int) { return 0; }), &colour);
}

// Whether the element is drawn through a transform (its own or an ancestor's): its pixels are
// not the screen's, and edges keep their ramps.
bool transformed(const Element* e) {
    for (; e; e = e->GetParentNode())
        if (e->GetComputedValues().paint.transform) return true;
    return false;
}

// The ring of a rounded border, each side in its colour (corners split on the line from the
// outer to the inner corner), at the browser's anti-aliasing.
void coverage_ring(GeometryBuilder& g, const Contours& c, const Colourb side[4]) {
    const RoundedRect &o = c.outer_shape, &in = c.inner_shape;
    // One colour when every side with a width has it.
    const bool wide[4] = {in.y0 > o.y0, in.x1 < o.x1, in.y1<o.y1, in.x0> o.x0};
    bool uniform = true;
    Colourb one{0, 0, 0, 0};
    bool first = true;
    // Sides without width have no pixels and are left out, so a box with only a top border still
    // counts as having one colour.
    for (int i = 0; i < 4; ++i) {
        if (!wide[i]) continue;
        if (first) one = side[i], first = false;
        uniform = uniform && side[i] == one;
    }
    const float mx = (o.x0 + o.x1) / 2, my = (o.y0 + o.y1) / 2;
    auto side_at = [&](int x, int y) {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        // The corner quadrant, its outer and inner corner points, and the sides that meet there.
        const bool l = px < mx, t = py < my;
        const float ox = l ? o.x0 : o.x1, oy = t ? o.y0 : o.y1, ix = l ? in.x0 : in.x1, iy = t ? in.y0 : in.y1;
        // Beyond the line from the outer to the inner corner, towards the horizontal side.
        const float cross = std::fabs(px - ox) * std::fabs(iy - oy) - std::fabs(py - oy) * std::fabs(ix - ox);
        return cross >= 0 ? (t ? 0 : 2) : (l ? 3 : 1);
    };
    // The side function depends only on the two shapes, which are both in the cache key, so stored
    // runs stay right for it.
    emit_runs(g, cover_cache().runs(o, &in, uniform, side_at), uniform ? &one : side);
}

} // namespace

bool has_rounded_clip(const Element* e) {
    const ComputedValues& cv = e->GetComputedValues();
    // Without clipping on either axis there is nothing to cut, however round the corners are.
    if (cv.layout.overflow_x == Style::Overflow::Visible && cv.layout.overflow_y == Style::Overflow::Visible)
        return false;
    const Box& b = e->GetBox();
    const float* r = cv.paint.border_radius;
    // A percentage counts as rounded at once, without working out its size against the borders.
    for (float pct : cv.paint.border_radius_percent)
        if (pct > 0) return true;
    // The padding box has a curved corner only where the radius reaches beyond the border. Where
    // it does not, the rectangle of the scissor region is enough.
    return r[0] > b.border[0] || r[0] > b.border[3] || r[1] > b.border[0] || r[1] > b.border[1] || r[2] > b.border[2] ||
           r[2] > b.border[1] || r[3] > b.border[2] || r[3] > b.border[3];
}

// Builds the padding box as an opaque white shape for PopLayer. frac is the part of a pixel by
// which the element is off the whole position the shape is drawn at.
void clip_shape(const Element* e, Vector2f frac, GeometryBuilder& out) {
    static thread_local Contours c;
    contours(e->GetBox(), e->GetComputedValues().paint, frac, c);
    if (c.inner_shape.rounded() && !transformed(e))
        coverage_fill(out, c.inner_shape, {255, 255, 255, 255});
    else
        out.aa_polygon(c.inner, {255, 255, 255, 255});
}

// Turns one element into compiled pieces, placed relative to its whole-pixel position with the
// fraction frac built in. out.ri must be set before the call, as releasing the pieces depends on
// it.
void build_element(RenderInterface* ri, Element* e, float opacity, Vector2f frac, ElementPaint& out) {
    out.release();
    const ComputedValues& cv = e->GetComputedValues();
    // Builders are kept between elements so that painting a document allocates little.
    static thread_local GeometryBuilder plain, texture, run, control_text;
    static thread_local std::vector<std::pair<uint32_t, GeometryBuilder>> text;
    // How many builders in text are in use for this element; those beyond it are kept for their
    // memory only.
    static thread_local size_t text_used;
    static thread_local Contours c;
    plain.clear(), texture.clear();
    text_used = 0;
    // One builder per atlas page, because a piece is drawn with one texture. The reference can be
    // lost when a further page is asked for, so callers use it straight away.
    auto text_builder = [&](uint32_t page) -> GeometryBuilder& {
        for (size_t i = 0; i < text_used; ++i)
            if (text[i].first == page) return text[i].second;
        if (text.size() <= text_used) text.emplace_back(page, GeometryBuilder());
        text[text_used].first = page;
        text[text_used].second.clear();
        return text[text_used++].second;
    };
    TextureHandle tex = 0;

    if (e->IsTextNode()) {
        Colourb colour = fade(cv.paint.color, opacity);
        for (auto& f : e->GetTextFragments()) {
            run.clear();
            uint32_t page = 0;
            // Glyphs are placed from the baseline, so its distance from the fragment's top is
            // added.
            Vector2f origin{frac.x + f.position.x, frac.y + f.position.y + f.baseline};
            text_run(cv, f.text, origin, colour, run, page);
            if (!run.empty()) {
                GeometryBuilder& dst = text_builder(page);
                // The run's indices count from its own first vertex and are shifted by what the
                // builder already holds.
                int base = int(dst.vertices.size());
                dst.vertices.insert(dst.vertices.end(), run.vertices.begin(), run.vertices.end());
                for (int i : run.indices) dst.indices.push_back(base + i);
            }
            auto deco = cv.paint.text_decoration;
            if (deco != Style::TextDecoration::None) {
                // One pixel for about every 14 of font size, and at least one: size 28 gives a
                // line of 2.
                float th = std::max(1.f, std::round(cv.text.font_size / 14.f));
                // An underline lies one thickness below the baseline, an overline at the
                // fragment's top, and the remaining kind 0.3 of the font size above the baseline.
                float y = deco == Style::TextDecoration::Underline  ? origin.y + th
                          : deco == Style::TextDecoration::Overline ? frac.y + f.position.y
                                                                    : origin.y - cv.text.font_size * 0.3f;
                float x0 = std::round(frac.x + f.position.x), x1 = std::round(frac.x + f.position.x + f.width);
                plain.quad({x0, std::round(y)}, {x1 - x0, th}, colour);
            }
        }
    } else {
        const Box& b = e->GetBox();
        contours(b, cv.paint, frac, c);
        // The background reaches under the border (background-clip: border-box).
        Colourb bg = fade(cv.paint.background_color, opacity);
        // Curved edges at the share of each pixel's area inside, as browsers draw them; straight
        // ones sit on pixel edges, where the ramps give the same.
        const bool by_area = c.outer_shape.rounded() && !transformed(e);
        // Drawn before the border and into the same builder, so the border covers it where they
        // overlap.
        if (bg.alpha > 0) {
            if (by_area)
                coverage_fill(plain, c.outer_shape, bg);
            else
                plain.aa_polygon(c.outer, bg);
        }
        bool any_border = false;
        Colourb side_colour[4];
        for (int i = 0; i < 4; ++i) {
            // A side without width is made transparent whatever its colour, so it neither counts
            // in any_border nor is drawn.
            side_colour[i] = b.border[i] > 0 ? fade(cv.paint.border_color[i], opacity) : Colourb(0, 0, 0, 0);
            any_border |= side_colour[i].alpha > 0;
        }
        if (any_border) {
            if (by_area)
                coverage_ring(plain, c, side_colour);
            else
                aa_ring(plain, c, side_colour);
        }
        const String& tag = e->GetTagName();
        if (tag == "img" || tag == "svg") {
            const String* src = e->GetAttribute("src");
            Vector2f cpos = b.GetPosition(BoxArea::Content), csize = b.content;
            // The SVG is rasterised at the content box rounded to whole pixels; a box that rounds
            // to nothing is not loaded at all.
            int w = int(std::lround(csize.x)), h = int(std::lround(csize.y));
            if (src && !src->empty() && w > 0 && h > 0) {
                Vector2i isize;
                bool ok = tag == "img" ? image_texture(ri, *src, tex, isize)
                                       : svg_texture(ri, SvgSourcePath(e, *src), {w, h}, tex);
                // Snapped like the border box, so the picture's edges fall on pixel boundaries.
                Rectanglef r = snapped(frac, cpos, csize);
                if (ok) texture.quad(r.position, r.size, fade(cv.paint.image_color, opacity));
            }
        }
        uint32_t page = 0;
        control_text.clear();
        Vector2f text_origin;
        // build_control works in the element's own coordinates. Only the vertices it adds behind
        // this point are moved by frac; the earlier ones already contain it.
        size_t before = plain.vertices.size();
        build_control(e, opacity, plain, control_text, page, text_origin);
        for (size_t i = before; i < plain.vertices.size(); ++i)
            plain.vertices[i].position = plain.vertices[i].position + frac;
        // Control text is moved by whole pixels only, so its glyph quads are not pushed off the
        // pixel grid by the fraction.
        text_origin = text_origin + Vector2f{std::round(frac.x), std::round(frac.y)};
        if (!control_text.empty()) {
            GeometryBuilder& dst = text_builder(page);
            int base = int(dst.vertices.size());
            for (auto v : control_text.vertices) {
                v.position = v.position + text_origin;
                dst.vertices.push_back(v);
            }
            for (int i : control_text.indices) dst.indices.push_back(base + i);
        }
    }
    auto compile = [&](GeometryBuilder& g, PieceTexture kind, uintptr_t t) {
        // An empty builder makes no piece, so an element with nothing to show ends with an empty
        // list and is passed over when drawing.
        if (g.empty()) return;
        ElementPaint::Piece p;
        // The compiled geometry belongs to out from here on and is given back by
        // ElementPaint::release.
        p.geometry =
            ri->CompileGeometry(g.vertices.data(), int(g.vertices.size()), g.indices.data(), int(g.indices.size()));
        p.kind = kind, p.texture = t;
        out.pieces.push_back(p);
    };
    // The order of the pieces is the order of drawing: background and border, then the picture,
    // then text on top. For text the last argument is an atlas page number, not a texture handle.
    compile(plain, PieceTexture::None, 0);
    compile(texture, PieceTexture::Texture, tex);
    for (size_t i = 0; i < text_used; ++i) compile(text[i].second, PieceTexture::Atlas, text[i].first);
}

// ---------------------------------------------------------------- order

Matrix4f element_transform(const Element* e, Vector2f pos, float dp) {
    const auto& cv = e->GetComputedValues();
    Vector2f size = e->GetBox().GetSize(BoxArea::Border);
    // Percentages refer to the border box, so 50% is its middle.
    auto len = [&](const LengthValue& v, float base) { return v.IsPercent() ? v.value * base / 100.f : v.value; };
    Vector2f origin =
        pos + Vector2f{len(cv.paint.transform_origin[0], size.x), len(cv.paint.transform_origin[1], size.y)};
    // base is what a percentage refers to. Angles come out in radians: 90 degrees give 90 *
    // 3.14159 / 180 = 1.5708.
    auto num = [&](const NumericValue& v, float base) {
        switch (v.unit) {
        case Unit::PERCENT: return v.number * base / 100.f;
        case Unit::DP: return v.number * dp;
        case Unit::EM: return v.number * cv.text.font_size;
        case Unit::REM: return v.number * 16.f;
        case Unit::RAD: return v.number;
        case Unit::DEG: return v.number * 3.14159265f / 180.f;
        default: return v.number;
        }
    };
    Matrix4f m = Matrix4f::Translate(origin.x, origin.y);
    if (cv.paint.transform)
        for (auto& p : cv.paint.transform->GetPrimitives()) {
            std::visit(
                [&](auto&& v) {
                    using T = std::decay_t<decltype(v)>;
                    using namespace Transforms;
                    // Each primitive is multiplied on the right, so the last one in the list acts
                    // first on a point, as in CSS.
                    if constexpr (std::is_same_v<T, TranslateX>)
                        m = m * Matrix4f::Translate(num(v.x, size.x), 0);
                    else if constexpr (std::is_same_v<T, TranslateY>)
                        m = m * Matrix4f::Translate(0, num(v.y, size.y));
                    else if constexpr (std::is_same_v<T, Translate2D>)
                        m = m * Matrix4f::Translate(num(v.x, size.x), num(v.y, size.y));
                    else if constexpr (std::is_same_v<T, ScaleX>)
                        m = m * Matrix4f::Scale(v.x, 1);
                    else if constexpr (std::is_same_v<T, ScaleY>)
                        m = m * Matrix4f::Scale(1, v.y);
                    else if constexpr (std::is_same_v<T, Scale2D>)
                        m = m * Matrix4f::Scale(v.x, v.y);
                    else
                        m = m * Matrix4f::Rotate(num(v.angle, 0));
                },
                p);
        }
    return m * Matrix4f::Translate(-origin.x, -origin.y);
}

namespace {

Rectanglef intersect(const Rectanglef& a, const Rectanglef& b) {
    float l = std::max(a.Left(), b.Left()), t = std::max(a.Top(), b.Top());
    float r = std::min(a.Right(), b.Right()), bo = std::min(a.Bottom(), b.Bottom());
    // Rectangles that do not meet give a size of zero and not a negative one, so such a clip shows
    // nothing.
    return {{l, t}, {std::max(0.f, r - l), std::max(0.f, bo - t)}};
}

// The upright box around the four transformed corners. A scissor region cannot be turned, so a
// rotated clip is widened to this box.
Rectanglef bounds(const Matrix4f& m, const Rectanglef& r) {
    Vector2f p[4] = {m.Apply(r.position), m.Apply({r.Right(), r.Top()}), m.Apply({r.Right(), r.Bottom()}),
                     m.Apply({r.Left(), r.Bottom()})};
    float l = p[0].x, t = p[0].y, rr = l, b = t;
    for (auto& q : p) l = std::min(l, q.x), t = std::min(t, q.y), rr = std::max(rr, q.x), b = std::max(b, q.y);
    return {{l, t}, {rr - l, b - t}};
}

} // namespace

int scrollbar_count(const Element* e); // scroll.cpp: bars shown on a scroll container (bit 0 vertical, 1 horizontal)

// Stacking (CSS 2.1 Appendix E): positioned boxes with an integer z-index, and boxes with an
// opacity below 1 or a transform, are stacking contexts. A context paints itself, then its
// negative z-index descendants, its flow, the positioned ones of z-index auto or 0 and other
// contexts in tree order, then its positive ones; a positioned box of z-index auto paints as a
// context would, except that the positioned boxes and contexts inside it join the real one.
struct OrderBuilder {
    Order& o;
    float dp;

    // An element painted later than the tree order reaches it, with what it would have been given.
    struct Deferred {
        Element* e;
        Vector2f pos;
        // Indices into the order's clips and transforms, with -1 for none.
        int clip, transform;
        float opacity, z;
    };
    struct Stacking {
        std::vector<Deferred> negative, positive, zero;
    };
    // Where deferred elements go: the real context's lists, and the tree-order list of the nearest
    // positioned box (or context) around them.
    struct Into {
        Stacking* context;
        std::vector<Deferred>* zero;
    };

    static bool positioned(const ComputedValues& cv) { return cv.layout.position != Style::Position::Static; }
    static bool forms_context(const ComputedValues& cv) {
        // z-index alone does nothing for a box that is not positioned, while opacity and transform
        // form a context for any box.
        return (positioned(cv) && !cv.paint.z_index_auto) || cv.paint.opacity < 1 || cv.paint.transform;
    }

    // Appends the items of e and its subtree in the order they are to be painted. clip, transform
    // and opacity are what the ancestors passed down; into is a copy, so changes to it reach only
    // this subtree.
    void visit(Element* e, Vector2f pos, int clip, int transform, float opacity, Into into) {
        const ComputedValues& cv = e->GetComputedValues();
        // Drops the whole subtree. An ordinary element with hidden visibility is treated
        // differently: it is listed but not drawn, and its children are still visited.
        if (cv.layout.display == Style::Display::None) return;
        if (dynamic_cast<ElementDocument*>(e) && cv.paint.visibility != Style::Visibility::Visible) return;
        // A text node takes no opacity, transform or context of its own here; it is drawn with
        // what its parent passes down.
        float own = e->IsTextNode() ? 1.f : cv.paint.opacity;
        float op = opacity * own;
        // With layers the group is drawn whole and blended once at its opacity.
        bool group = layers && own < 1 && op > 0;
        size_t group_start = o.items.size();
        // Opens the group's layer, matched by the item of layer 2 at the end. Its region is not
        // known until the subtree has been listed, so it is filled in there.
        if (group) o.items.push_back({e, pos, clip, -1, own, true, false, -1, 1, {}});
        if (cv.paint.transform && !e->IsTextNode()) {
            Matrix4f m = element_transform(e, pos, dp);
            // Stored matrices are complete: they already contain those of the ancestors, so
            // drawing and hit tests need just one.
            if (transform >= 0) m = o.transforms[size_t(transform)] * m;
            o.transforms.push_back(m);
            transform = int(o.transforms.size() - 1);
        }
        bool visible = cv.paint.visibility == Style::Visibility::Visible;
        // With layers the opacity is left to the group and the item is drawn in full; without them
        // the product of all opacities goes into each item. Hits do not depend on opacity, so a
        // fully transparent element can still be hit, and text leaves hits to its parent.
        Item it{e,
                pos,
                clip,
                transform,
                layers ? 1.f : op,
                visible && op > 0,
                visible && !e->IsTextNode() && cv.paint.pointer_events != Style::PointerEvents::None,
                -1,
                0,
                {}};
        o.items.push_back(it);
        // The element itself and its scroll bars keep the clip from outside; only the children get
        // the narrower one made below.
        int own_clip = clip;
        bool rounded = false;
        if (cv.layout.overflow_x != Style::Overflow::Visible || cv.layout.overflow_y != Style::Overflow::Visible) {
            const Box& b = e->GetBox();
            // Children are cut at the padding box, inside the border. The rectangle is taken to
            // screen coordinates and then narrowed by the ancestors' clip, so each stored clip is
            // complete by itself.
            Rectanglef r{pos + b.GetPosition(BoxArea::Padding), b.GetSize(BoxArea::Padding)};
            if (transform >= 0) r = bounds(o.transforms[size_t(transform)], r);
            if (clip >= 0) r = intersect(o.clips[size_t(clip)], r);
            o.clips.push_back(r);
            clip = int(o.clips.size() - 1);
            // Children are cut to the rounded padding box through a layer and its shape.
            rounded = layers && op > 0 && has_rounded_clip(e);
            // Opens the layer that the item of layer 3 closes with the rounded shape.
            if (rounded) o.items.push_back({e, pos, own_clip, transform, 1, true, false, -1, 1, r});
        }
        // into.context is null only for what build_order passes in, so each document is a stacking
        // context of its own.
        const bool context = !e->IsTextNode() && (!into.context || forms_context(cv));
        const bool own_zero = context || (!e->IsTextNode() && positioned(cv));
        Stacking local;
        if (context) into.context = &local;
        if (own_zero) into.zero = &local.zero;
        // Everything from here on is painted above the element itself; negative z-index items are
        // later moved to this place.
        const size_t below_flow = o.items.size();
        Vector2f child_base = pos - Vector2f{e->GetScrollLeft(), e->GetScrollTop()};
        int n = e->GetNumChildren(true);
        for (int i = 0; i < n; ++i) {
            Element* c = e->GetChild(i);
            const auto& ccv = c->GetComputedValues();
            const Vector2f at = child_base + PaintEngine::Offset(c);
            // Boxes in the normal flow are listed at once, the others set aside until the flow is
            // done.
            if (c->IsTextNode() || (!positioned(ccv) && !forms_context(ccv))) {
                visit(c, at, clip, transform, op, into);
                continue;
            }
            // A context that is not positioned, for example one made by opacity, counts as z-index
            // 0.
            const float z = positioned(ccv) && !ccv.paint.z_index_auto ? ccv.paint.z_index : 0;
            // Non-zero values go to the real context; 0 and auto go to the nearest positioned box
            // or context, which keeps them in tree order with it.
            auto& list = z < 0 ? into.context->negative : z > 0 ? into.context->positive : *into.zero;
            list.push_back({c, at, clip, transform, op, z});
        }
        // This has to come before the negative and positive lists are used: a box of z-index auto
        // in here can still add descendants to them.
        if (own_zero)
            for (size_t i = 0; i < local.zero.size(); ++i) paint_deferred(local.zero[i], into);
        if (context) {
            auto by_z = [](const Deferred& a, const Deferred& b) { return a.z < b.z; };
            if (!local.negative.empty()) {
                // The sort is stable, so boxes of equal z-index keep their tree order.
                std::stable_sort(local.negative.begin(), local.negative.end(), by_z);
                const size_t after_flow = o.items.size();
                for (auto& d : local.negative) paint_deferred(d, into);
                // The negative ones were listed last and now move below the flow: self, a, b, neg
                // becomes self, neg, a, b. Groups still open began before below_flow, so the
                // indices they hold stay right.
                std::rotate(o.items.begin() + ptrdiff_t(below_flow), o.items.begin() + ptrdiff_t(after_flow),
                            o.items.end());
            }
            std::stable_sort(local.positive.begin(), local.positive.end(), by_z);
            for (auto& d : local.positive) paint_deferred(d, into);
        }
        // Closes the rounded layer after all children but before the scroll bars, which are
        // therefore not cut by it.
        if (rounded) o.items.push_back({e, pos, own_clip, transform, 1, true, false, -1, 3, {}});
        int bars = scrollbar_count(e);
        for (int8_t bar = 0; bar < 2; ++bar)
            if (bars & (1 << bar))
                o.items.push_back({e, pos, own_clip, transform, layers ? 1.f : op, visible, visible, bar, 0, {}});
        if (group) {
            Rectanglef region = group_region(group_start, it.clip);
            // Reached by index, since the list may have been reallocated while the subtree was
            // added.
            o.items[group_start].region = region;
            o.items.push_back({e, pos, it.clip, -1, own, true, false, -1, 2, region});
        }
    }
    // Uses the position, clip, transform and opacity from the moment the tree order reached the
    // element, not those of the place where it is painted.
    void paint_deferred(const Deferred& d, Into into) { visit(d.e, d.pos, d.clip, d.transform, d.opacity, into); }

    // The screen rectangle the items of a group can touch, a little grown for edge ramps and
    // glyphs that overhang their boxes.
    Rectanglef group_region(size_t start, int clip) const {
        float l = 1e30f, t = 1e30f, r = -1e30f, b = -1e30f;
        // Starts behind the item that opened the group. Items that open or close layers have no
        // extent of their own, and those not drawn are left out.
        for (size_t i = start + 1; i < o.items.size(); ++i) {
            const Item& it = o.items[i];
            if (it.layer || !it.draw) continue;
            const Element* e = it.e;
            Rectanglef box;
            if (e->IsTextNode()) {
                float gl = 1e30f, gt = 1e30f, gr = -1e30f, gb = -1e30f;
                // Half the font size on each side makes room for glyphs that reach beyond their
                // fragment. A text without fragments is passed over.
                float pad = e->GetComputedValues().text.font_size * 0.5f;
                for (auto& f : e->GetTextFragments()) {
                    gl = std::min(gl, f.position.x - pad), gr = std::max(gr, f.position.x + f.width + pad);
                    gt = std::min(gt, f.position.y - pad);
                    gb = std::max(gb, f.position.y + e->GetComputedValues().text.line_height + pad);
                }
                if (gl > gr) continue;
                box = {it.position + Vector2f{gl, gt}, {gr - gl, gb - gt}};
            } else {
                box = {it.position, e->GetBox().GetSize(BoxArea::Border)};
            }
            // Two pixels more on each side, hence four on the size. It is done before the
            // transform, so the margin is scaled and turned with the box.
            box = {box.position - Vector2f{2, 2}, box.size + Vector2f{4, 4}};
            if (it.transform >= 0) box = bounds(o.transforms[size_t(it.transform)], box);
            if (it.clip >= 0) box = intersect(o.clips[size_t(it.clip)], box);
            if (box.size.x <= 0 || box.size.y <= 0) continue;
            l = std::min(l, box.Left()), t = std::min(t, box.Top());
            r = std::max(r, box.Right()), b = std::max(b, box.Bottom());
        }
        // Nothing visible was found: the empty region makes Render open a layer without size and
        // close it without a shape.
        if (l > r) return {};
        Rectanglef region{{l, t}, {r - l, b - t}};
        return clip >= 0 ? intersect(o.clips[size_t(clip)], region) : region;
    }
    // Whether the interface can draw into layers. Without them opacity is multiplied into each
    // item and rounded clips fall back to their rectangle.
    bool layers = false;
};

void build_order(const Context& ctx, Order& o, bool layers) {
    o.items.clear(), o.clips.clear(), o.transforms.clear();
    OrderBuilder b{o, ctx.GetDensityIndependentPixelRatio()};
    b.layers = layers;
    Element* root = ctx.GetRootElement();
    for (int i = 0; i < root->GetNumChildren(); ++i) {
        Element* d = root->GetChild(i);
        // Documents are listed in the root's child order, so a later one is painted over the
        // earlier ones. Each starts without clip or transform.
        b.visit(d, PaintEngine::Offset(d), -1, -1, 1.f, {nullptr, nullptr});
    }
}

// Scroll bars are drawn (and hit) by scroll.cpp.
void build_scrollbar(Element* e, int bar, float opacity, GeometryBuilder& out);
Element* hit_scrollbar(Element* e, int bar, Vector2f local_point);

} // namespace paint

// ---------------------------------------------------------------- cache

ElementPaint::~ElementPaint() { release(); }

void ElementPaint::release() {
    // Asks the registry first, because after forget_interface the pointer may no longer lead to a
    // live object. The list is emptied in either case.
    if (ri && paint::registry().count(ri))
        for (auto& p : pieces)
            if (p.geometry) ri->ReleaseGeometry(p.geometry);
    pieces.clear();
}

namespace {

// Compares the numbers exactly: the smallest change of layout counts as a different box and leads
// to a rebuild.
bool same_box(const Box& a, const Box& b) {
    if (!(a.content == b.content)) return false;
    for (int i = 0; i < 4; ++i)
        if (a.margin[i] != b.margin[i] || a.border[i] != b.border[i] || a.padding[i] != b.padding[i]) return false;
    return true;
}

bool same_fragments(const std::vector<TextFragment>& a, const std::vector<TextFragment>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i].position == b[i].position) || a[i].width != b[i].width || a[i].baseline != b[i].baseline ||
            a[i].text != b[i].text)
            return false;
    return true;
}

} // namespace

// Kept in the context between frames, so the order's lists keep their memory when build_order
// clears them.
struct PaintState : paint::Order {};

bool PaintEngine::Render(Context& ctx) {
    RenderInterface* ri = ctx.GetRenderInterface();
    if (!ri) return false;
    auto res = paint::resources(ri);
    if (!ctx.paint_) ctx.paint_ = std::make_shared<PaintState>();
    paint::Order& o = *ctx.paint_;
    paint::build_order(ctx, o, ri->SupportsLayers());
    // Neither an index nor the -1 for none, so the first call of set_state always sets both.
    int clip = -2, transform = -2;
    auto set_state = [&](int c, int t) {
        if (c != clip) {
            if (c < 0)
                ri->EnableScissorRegion(false);
            else {
                const Rectanglef& r = o.clips[size_t(c)];
                // Rounded outwards, so pixels partly inside the clip are still drawn.
                int x0 = int(std::floor(r.Left())), y0 = int(std::floor(r.Top()));
                int x1 = int(std::ceil(r.Right())), y1 = int(std::ceil(r.Bottom()));
                ri->EnableScissorRegion(true);
                ri->SetScissorRegion({x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)});
            }
            clip = c;
        }
        if (t != transform) {
            // The pointer leads into the order's list, which does not change while the items are
            // drawn.
            ri->SetTransform(t < 0 ? nullptr : &o.transforms[size_t(t)]);
            transform = t;
        }
    };
    GeometryBuilder bar;
    // Splits a position: geometry is drawn from the whole pixel, and the rest between 0 and 1 is
    // built into the vertices.
    auto pixel = [](Vector2f p) { return Vector2f{std::floor(p.x), std::floor(p.y)}; };
    auto composite = [&](const GeometryBuilder& shape, Vector2f translation) {
        // An empty shape is passed as handle 0, but the layer is still popped so that pushes and
        // pops stay in balance. The geometry serves once and is released straight away.
        CompiledGeometryHandle g = shape.empty()
                                       ? 0
                                       : ri->CompileGeometry(shape.vertices.data(), int(shape.vertices.size()),
                                                             shape.indices.data(), int(shape.indices.size()));
        ri->PopLayer(g, translation);
        if (g) ri->ReleaseGeometry(g);
    };
    for (auto& it : o.items) {
        if (!it.draw) continue;
        Element* e = it.e;
        if (it.layer == 1) {
            const Rectanglef& r = it.region;
            int x0 = int(std::floor(r.Left())), y0 = int(std::floor(r.Top()));
            int x1 = int(std::ceil(r.Right())), y1 = int(std::ceil(r.Bottom()));
            ri->PushLayer({x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)});
            continue;
        }
        if (it.layer == 2) {
            // The group's pixels at its opacity, over the screen rectangle it was given.
            set_state(-1, -1);
            bar.clear();
            const Rectanglef& region = it.region;
            if (region.size.x > 0 && region.size.y > 0) {
                Vector2f p0 = pixel(region.position), p1{std::ceil(region.Right()), std::ceil(region.Bottom())};
                bar.quad(p0, p1 - p0, paint::fade({255, 255, 255, 255}, it.opacity));
            }
            composite(bar, {0, 0});
            continue;
        }
        if (it.layer == 3) {
            set_state(it.clip, it.transform);
            bar.clear();
            Vector2f base = pixel(it.position);
            paint::clip_shape(e, it.position - base, bar);
            composite(bar, base);
            continue;
        }
        if (it.scrollbar >= 0) {
            // Scroll bars are compiled for each frame and not cached with the element.
            bar.clear();
            paint::build_scrollbar(e, it.scrollbar, it.opacity, bar);
            if (bar.empty()) continue;
            set_state(it.clip, it.transform);
            CompiledGeometryHandle g = ri->CompileGeometry(bar.vertices.data(), int(bar.vertices.size()),
                                                           bar.indices.data(), int(bar.indices.size()));
            ri->RenderGeometry(g, it.position, 0);
            ri->ReleaseGeometry(g);
            continue;
        }
        if (!e->paint_) e->paint_ = std::make_shared<ElementPaint>();
        ElementPaint& p = *e->paint_;
        // ReleaseTexture raises the epoch, which changes the key of each element on this
        // interface, so pieces holding a released texture are built again.
        uint64_t key = paint::control_key(e) ^ (res->epoch * 0x9E3779B97F4A7C15ull);
        Vector2f base = pixel(it.position), frac = it.position - base;
        // The position counts only through its fraction: a box moved from 10.25 to 42.25 keeps its
        // geometry and is merely drawn at another place.
        bool valid = p.ri == ri && p.style_version == e->style_version_ && p.opacity == it.opacity && p.key == key &&
                     p.frac == frac && same_box(p.box, e->box_) &&
                     (!e->IsTextNode() || same_fragments(p.fragments, e->fragments_));
        if (!valid) {
            // Old pieces go back to the interface that made them, so this must come before ri is
            // replaced; the new one must be set before build_element, which releases through it.
            p.release();
            p.ri = ri;
            paint::build_element(ri, e, it.opacity, frac, p);
            p.frac = frac;
            p.style_version = e->style_version_;
            p.opacity = it.opacity;
            p.key = key;
            p.box = e->box_;
            if (e->IsTextNode()) p.fragments = e->fragments_;
        }
        // Leaves scissor and transform alone for an element with nothing to draw.
        if (p.pieces.empty()) continue;
        set_state(it.clip, it.transform);
        for (auto& piece : p.pieces) {
            // The atlas page is looked up at each draw, because glyphs added since the piece was
            // built may have replaced its texture.
            TextureHandle t = piece.kind == PieceTexture::None    ? 0
                              : piece.kind == PieceTexture::Atlas ? paint::atlas_texture(ri, uint32_t(piece.texture))
                                                                  : TextureHandle(piece.texture);
            ri->RenderGeometry(piece.geometry, base, t);
        }
    }
    // Leaves the interface without scissor or transform, for the debugger and for whatever is
    // drawn next.
    set_state(-1, -1);
    debugger_render(ctx, ri);
    return true;
}

// Finds the topmost element at a point by building the paint order afresh and walking it
// backwards, so what is painted last is asked first.
Element* PaintEngine::Hit(const Context& ctx, Vector2f point, const Element* ignore) {
    static thread_local paint::Order o;
    paint::build_order(ctx, o);
    for (size_t i = o.items.size(); i-- > 0;) {
        const auto& it = o.items[i];
        if (!it.hit) continue;
        // Leaves out the given element with all its descendants, so what lies beneath it can be
        // found.
        if (ignore) {
            bool under = false;
            for (const Element* a = it.e; a; a = a->GetParentNode())
                if (a == ignore) under = true;
            if (under) continue;
        }
        // Clips are in screen coordinates, so the point is tested before it is taken back through
        // the transform.
        if (it.clip >= 0) {
            const Rectanglef& c = o.clips[size_t(it.clip)];
            if (point.x < c.Left() || point.x >= c.Right() || point.y < c.Top() || point.y >= c.Bottom()) continue;
        }
        Vector2f p = point;
        if (it.transform >= 0) {
            Matrix4f inv;
            // A matrix without an inverse, such as a scale of 0, leaves no area to hit.
            if (!o.transforms[size_t(it.transform)].Invert(inv)) continue;
            p = inv.Apply(point);
        }
        Vector2f local = p - it.position;
        if (it.scrollbar >= 0) {
            // A point that misses the bar goes on to the items painted beneath it.
            if (Element* hit = paint::hit_scrollbar(it.e, it.scrollbar, local)) return hit;
            continue;
        }
        Vector2f size = it.e->GetBox().GetSize(BoxArea::Border);
        // The border box counts as a plain rectangle, half-open at the right and bottom, so
        // neighbours sharing an edge never both match.
        if (local.x >= 0 && local.y >= 0 && local.x < size.x && local.y < size.y) return it.e;
    }
    return nullptr;
}

// ---------------------------------------------------------------- builder

void GeometryBuilder::quad(Vector2f p, Vector2f s, Colourb c, Vector2f uv0, Vector2f uv1) {
    // Corners run clockwise from the top left, and both triangles share the diagonal from corner 0
    // to corner 2.
    int base = int(vertices.size());
    vertices.push_back({p, c, uv0});
    vertices.push_back({{p.x + s.x, p.y}, c, {uv1.x, uv0.y}});
    vertices.push_back({{p.x + s.x, p.y + s.y}, c, uv1});
    vertices.push_back({{p.x, p.y + s.y}, c, {uv0.x, uv1.y}});
    for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(base + k);
}

// Fans out from the mean of the points, so the outline has to be one that is fully visible from
// there, as convex ones are. Fewer than three points add nothing.
void GeometryBuilder::triangle_fan(const std::vector<Vector2f>& pts, Colourb c) {
    if (pts.size() < 3) return;
    Vector2f centre;
    for (auto& p : pts) centre = centre + p;
    centre = {centre.x / float(pts.size()), centre.y / float(pts.size())};
    int base = int(vertices.size());
    vertices.push_back({centre, c, {0, 0}});
    for (auto& p : pts) vertices.push_back({p, c, {0, 0}});
    int n = int(pts.size());
    for (int i = 0; i < n; ++i) {
        indices.push_back(base);
        indices.push_back(base + 1 + i);
        // The modulo joins the last point to the first and closes the outline.
        indices.push_back(base + 1 + (i + 1) % n);
    }
}

// Fills the outline drawn in by half a pixel, then adds a ramp one pixel wide that fades out half
// a pixel beyond it. An edge on a pixel boundary stays sharp, as the pixel centres on either side
// lie at the ends of the ramp.
void GeometryBuilder::aa_polygon(const std::vector<Vector2f>& pts, Colourb c) {
    if (pts.size() < 3) return;
    static thread_local std::vector<Vector2f> normals, inner;
    paint::miter_normals(pts, normals);
    size_t n = pts.size();
    inner.resize(n);
    for (size_t i = 0; i < n; ++i) inner[i] = pts[i] - Vector2f{normals[i].x * 0.5f, normals[i].y * 0.5f};
    triangle_fan(inner, c);
    Colourb clear = c;
    clear.alpha = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        int base = int(vertices.size());
        vertices.push_back({pts[i] + Vector2f{normals[i].x * 0.5f, normals[i].y * 0.5f}, clear, {0, 0}});
        vertices.push_back({pts[j] + Vector2f{normals[j].x * 0.5f, normals[j].y * 0.5f}, clear, {0, 0}});
        vertices.push_back({inner[j], c, {0, 0}});
        vertices.push_back({inner[i], c, {0, 0}});
        for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(base + k);
    }
}

bool Context::Render() { return PaintEngine::Render(*this); }

RenderInterface* Context::GetRenderInterface() const {
    // The context's own interface goes before the global one, which may also be null; Render then
    // returns false.
    return render_interface_ ? render_interface_ : Rml::GetRenderInterface();
}

Element* Context::GetElementAtPoint(Vector2f point, const Element* ignore) const {
    return PaintEngine::Hit(*this, point, ignore);
}

// Drops an image from all interfaces, so the next build loads it afresh. Returns true only if a
// loaded texture was released.
bool ReleaseTexture(const String& source) {
    bool released = false;
    for (auto& [ri, res] : paint::registry()) {
        auto it = res->images.find(source);
        if (it != res->images.end()) {
            if (it->second.ok) ri->ReleaseTexture(it->second.handle), released = true;
            // A remembered failure is removed as well, which lets a missing image be tried again.
            res->images.erase(it);
            ++res->epoch;
        }
    }
    return released;
}

} // namespace Rml
