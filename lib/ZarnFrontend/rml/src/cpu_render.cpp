// The CPU reference painter.
#include "Rml/CpuRenderInterface.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace Rml {

// Paints triangle lists in software into an RGBA byte buffer, or into the top of a stack of layers
// while one is open. Geometry and textures are stored under handles from one shared counter.
// RenderGeometry places each triangle in target pixels, Triangle colours it, and Rasterise decides
// which pixels it covers. PopLayer uses the same rasteriser to blend a finished layer through a
// shape into the surface beneath, so pushes and pops have to nest. Scissor and transform are state
// that applies to whatever is drawn or popped next.
CpuRenderInterface::CpuRenderInterface(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)), pixels_(size_t(width_) * size_t(height_) * 4, 0) {}

// Runs while the geometry and texture tables still exist, so releases that come back into this
// object can still be carried out.
CpuRenderInterface::~CpuRenderInterface() { ReleaseRenderResources(this); }

// Fills the base image only; open layers, the scissor and the transform play no part.
void CpuRenderInterface::Clear(Colourb c) {
    for (size_t i = 0; i < pixels_.size(); i += 4)
        pixels_[i] = c.red, pixels_[i + 1] = c.green, pixels_[i + 2] = c.blue, pixels_[i + 3] = c.alpha;
}

Colourb CpuRenderInterface::GetPixel(int x, int y) const {
    // Transparent black marks a position outside the image; a default Colourb would be opaque.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

bool CpuRenderInterface::SavePng(const String& path) const {
    return stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4) != 0;
}

CompiledGeometryHandle CpuRenderInterface::CompileGeometry(const Vertex* v, int nv, const int* idx, int ni) {
    Geometry g;
    g.vertices.assign(v, v + std::max(0, nv));
    // Leftover indices that do not make a full triangle are dropped, and so is a triangle with any
    // index out of range. With 7 indices only the first 6 are looked at. Drawing relies on this,
    // as it indexes the vertices without a check.
    for (int i = 0; i + 2 < ni; i += 3)
        if (idx[i] >= 0 && idx[i + 1] >= 0 && idx[i + 2] >= 0 && idx[i] < nv && idx[i + 1] < nv && idx[i + 2] < nv)
            g.indices.insert(g.indices.end(), idx + i, idx + i + 3);
    uintptr_t h = next_++;
    geometries_.emplace(h, std::move(g));
    return h;
}

void CpuRenderInterface::ReleaseGeometry(CompiledGeometryHandle h) { geometries_.erase(h); }

bool CpuRenderInterface::LoadTexture(TextureHandle& t, Vector2i& dims, const String& source) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(source, bytes)) return false;
    Image img;
    // The suffix test is case-sensitive and needs a name in front of it. The size {0, 0} passed
    // below asks for the SVG's own size.
    bool svg = source.size() > 4 && source.compare(source.size() - 4, 4, ".svg") == 0;
    if (!(svg ? RasteriseSvg(bytes.data(), bytes.size(), {0, 0}, img) : DecodeImage(bytes.data(), bytes.size(), img)))
        return false;
    // The outputs are written only after decoding succeeded, so a failed load leaves the caller's
    // values as they were.
    dims = img.size;
    t = next_++;
    textures_.emplace(t, std::move(img));
    return true;
}

bool CpuRenderInterface::GenerateTexture(TextureHandle& t, const uint8_t* rgba, Vector2i d) {
    // An empty image is refused because sample() clamps to size - 1, which needs at least one
    // texel each way.
    if (!rgba || d.x <= 0 || d.y <= 0) return false;
    Image img;
    img.size = d;
    img.rgba.assign(rgba, rgba + size_t(d.x) * size_t(d.y) * 4);
    t = next_++;
    textures_.emplace(t, std::move(img));
    return true;
}

void CpuRenderInterface::ReleaseTexture(TextureHandle t) { textures_.erase(t); }

// The matrix is copied, so the caller's need not stay alive. It remains in force until the next
// call.
void CpuRenderInterface::SetTransform(const Matrix4f* m) {
    has_transform_ = m != nullptr;
    transform_ = m ? *m : Matrix4f();
}

// The result points into the pixel storage of the current target; fetch it again after a push or
// pop.
CpuRenderInterface::Surface CpuRenderInterface::surface() {
    if (layers_.empty()) return {pixels_.data(), {0, 0, width_, height_}};
    return {layers_.back().rgba.data(), layers_.back().region};
}

bool CpuRenderInterface::PushLayer(Rectanglei r) {
    // Cuts the region to the image. On a 100 wide target, x = -10 with width 50 becomes x = 0 with
    // width 40. A region wholly outside becomes an empty layer that is still pushed, so the
    // matching PopLayer finds it.
    int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    int x1 = std::min(width_, r.x + std::max(0, r.width)), y1 = std::min(height_, r.y + std::max(0, r.height));
    Layer l;
    l.region = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    l.rgba.assign(size_t(l.region.width) * size_t(l.region.height) * 4, 0);
    layers_.push_back(std::move(l));
    return true;
}

namespace {

// Twice the signed area of a, b, p. With y pointing down, (0,0), (4,0), (0,4) gives +16, and the
// reverse order gives -16.
float edge(Vector2f a, Vector2f b, Vector2f p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Top-left rule for a clockwise (in y-down space, positive area) triangle: pixels exactly on
// a shared edge belong to one triangle only.
bool top_left(Vector2f a, Vector2f b) { return (a.y == b.y && b.x < a.x) || b.y < a.y; }

void sample(const Image& img, float u, float v, float out[4]) {
    // Texel centres lie at half positions. For a width of 4, u = 0.5 gives x = 1.5, an even mix of
    // texels 1 and 2.
    float x = u * float(img.size.x) - 0.5f, y = v * float(img.size.y) - 0.5f;
    // Needs floor, not a plain cast: at u = 0, x is -0.5 and must give x0 = -1 with fx = 0.5,
    // where a cast would give 0 and a negative weight. texel() then clamps -1 to the edge texel.
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    auto texel = [&](int tx, int ty, int c) {
        tx = std::clamp(tx, 0, img.size.x - 1), ty = std::clamp(ty, 0, img.size.y - 1);
        return float(img.rgba[(size_t(ty) * size_t(img.size.x) + size_t(tx)) * 4 + size_t(c)]) / 255.f;
    };
    for (int c = 0; c < 4; ++c) {
        float a = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
        float b = texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
        out[c] = a * (1 - fy) + b * fy;
    }
}

float channel(const Vertex* q, int k) {
    return float(k == 0 ? q->colour.red : k == 1 ? q->colour.green : k == 2 ? q->colour.blue : q->colour.alpha);
}

} // namespace

// Calls shade(x, y, barycentric weights, order) for every pixel centre inside the triangle.
template <class Shade>
void CpuRenderInterface::Rasterise(const Vector2f p_in[3], Rectanglei bounds, Shade&& shade) {
    Vector2f p[3] = {p_in[0], p_in[1], p_in[2]};
    int order[3] = {0, 1, 2};
    float area = edge(p[0], p[1], p[2]);
    // A triangle without area covers nothing, and the weights below are divided by the area.
    if (area == 0 || !std::isfinite(area)) return;
    // Both windings are drawn: swapping two corners makes the area positive, as the inside test
    // expects. order remembers the swap so that the weights go back to the caller's corners.
    if (area < 0) std::swap(p[1], p[2]), std::swap(order[1], order[2]), area = -area;
    int x0 = bounds.x, y0 = bounds.y, x1 = bounds.x + bounds.width, y1 = bounds.y + bounds.height;
    if (scissor_on_) {
        x0 = std::max(x0, scissor_.x), y0 = std::max(y0, scissor_.y);
        x1 = std::min(x1, scissor_.x + scissor_.width), y1 = std::min(y1, scissor_.y + scissor_.height);
    }
    float minx = std::min({p[0].x, p[1].x, p[2].x}), maxx = std::max({p[0].x, p[1].x, p[2].x});
    float miny = std::min({p[0].y, p[1].y, p[2].y}), maxy = std::max({p[0].y, p[1].y, p[2].y});
    // x1 and y1 are exclusive, hence the + 1 after rounding up. If nothing is left after clipping,
    // the loops do not run.
    x0 = std::max(x0, int(std::floor(minx))), x1 = std::min(x1, int(std::ceil(maxx)) + 1);
    y0 = std::max(y0, int(std::floor(miny))), y1 = std::min(y1, int(std::ceil(maxy)) + 1);
    // Two triangles of the same winding walk their shared edge in opposite directions, so exactly
    // one of them claims the pixels on it. Without this, a blended seam would be painted twice or
    // left open.
    bool tl[3] = {top_left(p[1], p[2]), top_left(p[2], p[0]), top_left(p[0], p[1])};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Vector2f c{float(x) + 0.5f, float(y) + 0.5f};
            // w[k] belongs to the edge opposite corner k. The three add up to area, so after the
            // division the weights add up to 1.
            float w[3] = {edge(p[1], p[2], c), edge(p[2], p[0], c), edge(p[0], p[1], c)};
            bool in = true;
            for (int k = 0; k < 3; ++k) in &= w[k] > 0 || (w[k] == 0 && tl[k]);
            if (!in) continue;
            float b[3];
            for (int k = 0; k < 3; ++k) b[order[k]] = w[k] / area;
            shade(x, y, b);
        }
}

void CpuRenderInterface::RenderGeometry(CompiledGeometryHandle h, Vector2f translation, TextureHandle texture) {
    auto it = geometries_.find(h);
    if (it == geometries_.end()) return;
    const Image* tex = nullptr;
    if (texture) {
        auto t = textures_.find(texture);
        if (t == textures_.end()) return; // a released texture draws nothing
        tex = &t->second;
    }
    // Counts geometries drawn, not triangles; calls with an unknown geometry or texture have
    // already returned.
    ++draws_;
    const Geometry& g = it->second;
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3) {
        const Vertex* v[3];
        Vector2f p[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = &g.vertices[size_t(g.indices[i + size_t(k)])];
            // Translation comes first, so the transform acts on the moved position.
            p[k] = v[k]->position + translation;
            if (has_transform_) p[k] = transform_.Apply(p[k]);
        }
        Triangle(v, p, tex);
    }
}

void CpuRenderInterface::Triangle(const Vertex* vv[3], const Vector2f p[3], const Image* tex) {
    Surface s = surface();
    // Passing the surface's region as bounds is what keeps the pixel index below inside its
    // buffer.
    Rasterise(p, s.region, [&](int x, int y, const float b[3]) {
        float src[4];
        for (int k = 0; k < 4; ++k)
            src[k] = (channel(vv[0], k) * b[0] + channel(vv[1], k) * b[1] + channel(vv[2], k) * b[2]) / 255.f;
        if (tex) {
            float u = vv[0]->tex_coord.x * b[0] + vv[1]->tex_coord.x * b[1] + vv[2]->tex_coord.x * b[2];
            float t = vv[0]->tex_coord.y * b[0] + vv[1]->tex_coord.y * b[1] + vv[2]->tex_coord.y * b[2];
            float smp[4];
            sample(*tex, u, t, smp);
            for (int k = 0; k < 4; ++k) src[k] *= smp[k];
        }
        uint8_t* d = &s.pixels[(size_t(y - s.region.y) * size_t(s.region.width) + size_t(x - s.region.x)) * 4];
        float a = src[3];
        // The source has straight alpha and is multiplied by it here, so what builds up on a
        // transparent surface is premultiplied: white at alpha 128 over empty pixels stores 128 in
        // all four bytes.
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t(std::lround(std::clamp(src[k] * a + d[k] / 255.f * (1 - a), 0.f, 1.f) * 255));
        d[3] = uint8_t(std::lround(std::clamp(a + d[3] / 255.f * (1 - a), 0.f, 1.f) * 255));
    });
}

void CpuRenderInterface::PopLayer(CompiledGeometryHandle h, Vector2f translation) {
    if (layers_.empty()) return;
    // Taken off the stack before surface() is called, so that surface() returns the target
    // underneath. If the shape is unknown, the layer's content is dropped.
    Layer top = std::move(layers_.back());
    layers_.pop_back();
    auto it = geometries_.find(h);
    if (it == geometries_.end()) return;
    const Geometry& g = it->second;
    Surface s = surface();
    // Only where the layer has pixels can the shape change anything.
    int x0 = std::max(s.region.x, top.region.x), y0 = std::max(s.region.y, top.region.y);
    int x1 = std::min(s.region.x + s.region.width, top.region.x + top.region.width);
    int y1 = std::min(s.region.y + s.region.height, top.region.y + top.region.height);
    Rectanglei bounds{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3) {
        const Vertex* v[3];
        Vector2f p[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = &g.vertices[size_t(g.indices[i + size_t(k)])];
            p[k] = v[k]->position + translation;
            if (has_transform_) p[k] = transform_.Apply(p[k]);
        }
        Rasterise(p, bounds, [&](int x, int y, const float b[3]) {
            // Only the alpha of the shape's vertices matters, as the strength of the layer at this
            // pixel; their colours are ignored.
            float k = (channel(v[0], 3) * b[0] + channel(v[1], 3) * b[1] + channel(v[2], 3) * b[2]) / 255.f;
            const uint8_t* l =
                &top.rgba[(size_t(y - top.region.y) * size_t(top.region.width) + size_t(x - top.region.x)) * 4];
            uint8_t* d = &s.pixels[(size_t(y - s.region.y) * size_t(s.region.width) + size_t(x - s.region.x)) * 4];
            // The layer is already premultiplied, so its colour is scaled by k alone and not by
            // its alpha again. A layer pixel with red and alpha 128, green 0, at k = 0.5 over
            // opaque white gives a = 0.25, red 255 and green 191.
            float a = float(l[3]) / 255.f * k;
            for (int c = 0; c < 4; ++c)
                d[c] =
                    uint8_t(std::lround(std::clamp(float(l[c]) / 255.f * k + d[c] / 255.f * (1 - a), 0.f, 1.f) * 255));
        });
    }
}

} // namespace Rml
