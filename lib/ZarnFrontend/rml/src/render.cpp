// The render interface plumbing: matrices, the adapter for the per-frame interface, the
// global interface, and image decoding (stb_image for PNG, librsvg for SVG).
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "Rml/ElementDocument.h"
#include "Rml/Log.h"
#include "Rml/RenderInterface.h"
#include "paint.h"

namespace Rml {

// ---------------------------------------------------------------- matrices

Matrix4f Matrix4f::Translate(float x, float y) {
    // A default Matrix4f is the identity, which is what IsIdentity compares against, so only the
    // entries that differ need setting. Offsets go in column 3, where Apply reads them.
    Matrix4f r;
    r.at(0, 3) = x, r.at(1, 3) = y;
    return r;
}

Matrix4f Matrix4f::Scale(float x, float y) {
    Matrix4f r;
    r.at(0, 0) = x, r.at(1, 1) = y;
    return r;
}

// The angle is in radians, and a positive one turns +x towards +y: a quarter turn takes (1, 0) to
// (0, 1).
Matrix4f Matrix4f::Rotate(float a) {
    Matrix4f r;
    float c = std::cos(a), s = std::sin(a);
    r.at(0, 0) = c, r.at(0, 1) = -s, r.at(1, 0) = s, r.at(1, 1) = c;
    return r;
}

// The right operand acts on a point first. Translate(10, 0) * Scale(2, 2) takes (1, 1) to (2, 2)
// and then to (12, 2); swapping the operands would give (22, 2).
Matrix4f Matrix4f::operator*(const Matrix4f& o) const {
    Matrix4f r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float v = 0;
            for (int k = 0; k < 4; ++k) v += at(i, k) * o.at(k, j);
            r.at(i, j) = v;
        }
    return r;
}

// Treats p as (x, y, 0, 1), so column 2 is never read and the z row is not computed.
Vector2f Matrix4f::Apply(Vector2f p) const {
    float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 3);
    float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 3);
    float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 3);
    // Affine matrices give w = 1 and need no division. A w of 0 has no finite image, so the
    // undivided values are returned instead of dividing by zero.
    if (w != 0 && w != 1) x /= w, y /= w;
    return {x, y};
}

bool Matrix4f::IsIdentity() const { return *this == Matrix4f(); }

// The elimination runs on a copy in double, and out is written only at the end. A singular matrix
// therefore leaves out as it was, and out may be the matrix being inverted.
bool Matrix4f::Invert(Matrix4f& out) const {
    // Gauss-Jordan with partial pivoting on [M | I].
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? at(i, j) : (j - 4 == i ? 1 : 0);
    for (int c = 0; c < 4; ++c) {
        int p = c;
        // Taking the largest entry left in the column as pivot keeps the division below from
        // magnifying rounding errors.
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // No usable pivot means the matrix is singular: Scale(0, 1) stops here at column 0.
        if (std::fabs(a[p][c]) < 1e-12) return false;
        if (p != c)
            for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
        double d = a[c][c];
        for (int j = 0; j < 8; ++j) a[c][j] /= d;
        // Clears the column in the rows above the pivot as well as below, so no back substitution
        // is needed afterwards.
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            double f = a[r][c];
            if (f != 0)
                for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    // The left half is now the identity, and the same row steps have turned the right half into
    // the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.at(i, j) = float(a[i][j + 4]);
    return true;
}

// ---------------------------------------------------------------- the adapter

namespace {

// Presents a legacy interface as a RenderInterface. Geometry handles given out here are pointers
// to the adapter's own Geometry; texture handles are the legacy interface's and pass through
// unchanged.
class AdaptedInterface final : public RenderInterface {
public:
    explicit AdaptedInterface(RenderInterfaceCompatibility& legacy) : legacy_(legacy) {}

    // Keeps its own copy of the arrays because the legacy compile call wants the texture, which is
    // known only when the geometry is first drawn. The uncompiled path and PopLayer read the same
    // arrays.
    struct Geometry {
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        CompiledGeometryHandle compiled = 0; // the legacy interface's own, for `texture`
        TextureHandle texture = 0;
        // Tells "not compiled yet" from "compiling gave 0", so an interface that does not compile
        // is asked once per texture and not on every draw.
        bool tried = false;
    };

    // The caller owns the returned handle and must hand it to ReleaseGeometry, which deletes it.
    // Nothing reaches the legacy interface yet.
    CompiledGeometryHandle CompileGeometry(const Vertex* v, int nv, const int* idx, int ni) override {
        auto* g = new Geometry;
        // A negative count is taken as an empty array.
        g->vertices.assign(v, v + std::max(nv, 0));
        g->indices.assign(idx, idx + std::max(ni, 0));
        return reinterpret_cast<CompiledGeometryHandle>(g);
    }
    void RenderGeometry(CompiledGeometryHandle h, Vector2f translation, TextureHandle texture) override {
        auto* g = reinterpret_cast<Geometry*>(h);
        if (!g || g->indices.empty()) return;
        // The legacy form binds its texture when compiling: recompile when it changes.
        if (g->tried && g->texture != texture) {
            // The old handle has to go back before it is overwritten, or nothing could release it
            // any more.
            if (g->compiled) legacy_.ReleaseCompiledGeometry(g->compiled);
            g->compiled = 0, g->tried = false;
        }
        if (!g->tried) {
            g->tried = true;
            g->texture = texture;
            g->compiled = legacy_.CompileGeometry(g->vertices.data(), int(g->vertices.size()), g->indices.data(),
                                                  int(g->indices.size()), texture);
        }
        // A handle of 0 means the legacy interface keeps no compiled form, so the stored arrays
        // are sent again on each draw.
        if (g->compiled)
            legacy_.RenderCompiledGeometry(g->compiled, translation);
        else
            legacy_.RenderGeometry(g->vertices.data(), int(g->vertices.size()), g->indices.data(),
                                   int(g->indices.size()), texture, translation);
    }
    void ReleaseGeometry(CompiledGeometryHandle h) override {
        auto* g = reinterpret_cast<Geometry*>(h);
        if (!g) return;
        if (g->compiled) legacy_.ReleaseCompiledGeometry(g->compiled);
        delete g;
    }
    void EnableScissorRegion(bool enable) override { legacy_.EnableScissorRegion(enable); }
    void SetScissorRegion(Rectanglei r) override { legacy_.SetScissorRegion(r.x, r.y, r.width, r.height); }
    bool LoadTexture(TextureHandle& t, Vector2i& d, const String& s) override { return legacy_.LoadTexture(t, d, s); }
    bool GenerateTexture(TextureHandle& t, const uint8_t* p, Vector2i d) override {
        return legacy_.GenerateTexture(t, p, d);
    }
    void ReleaseTexture(TextureHandle t) override { legacy_.ReleaseTexture(t); }
    void SetTransform(const Matrix4f* m) override { legacy_.SetTransform(m); }
    bool SupportsLayers() const override { return legacy_.SupportsLayers(); }
    bool PushLayer(Rectanglei region) override { return legacy_.PushLayer(region); }
    // A layer is closed even without geometry, in which case the legacy call gets null arrays and
    // zero counts. Otherwise it gets the raw arrays, never the compiled handle.
    void PopLayer(CompiledGeometryHandle h, Vector2f translation) override {
        auto* g = reinterpret_cast<Geometry*>(h);
        if (!g) {
            legacy_.PopLayer(nullptr, 0, nullptr, 0, translation);
            return;
        }
        legacy_.PopLayer(g->vertices.data(), int(g->vertices.size()), g->indices.data(), int(g->indices.size()),
                         translation);
    }

private:
    RenderInterfaceCompatibility& legacy_;
};

// Being a function-local static, the pointer is initialised on first use, whatever the order of
// static constructors elsewhere. Returning a reference lets the setter and the destructor below
// assign through it.
RenderInterface*& global_interface() {
    static RenderInterface* ri = nullptr;
    return ri;
}

} // namespace

// The object is still under construction here, which is fine because the adapter only stores the
// reference and calls nothing on it.
RenderInterfaceCompatibility::RenderInterfaceCompatibility() : adapted_(new AdaptedInterface(*this)) {}
// Runs while adapted_ is still alive: the painter drops what it holds for the adapter, and the
// global pointer is cleared if it names this one. Without that, both could keep a pointer to a
// deleted adapter.
RenderInterfaceCompatibility::~RenderInterfaceCompatibility() {
    paint::forget_interface(adapted_.get());
    if (global_interface() == adapted_.get()) global_interface() = nullptr;
}
// The defaults make these features optional. Returning 0 here sends the adapter to the uncompiled
// RenderGeometry path, so the two empty functions below are not reached with a real handle unless
// compiling is overridden.
CompiledGeometryHandle RenderInterfaceCompatibility::CompileGeometry(Vertex*, int, int*, int, TextureHandle) {
    return 0;
}
void RenderInterfaceCompatibility::RenderCompiledGeometry(CompiledGeometryHandle, const Vector2f&) {}
void RenderInterfaceCompatibility::ReleaseCompiledGeometry(CompiledGeometryHandle) {}
bool RenderInterfaceCompatibility::LoadTexture(TextureHandle&, Vector2i&, const String&) { return false; }
bool RenderInterfaceCompatibility::GenerateTexture(TextureHandle&, const uint8_t*, const Vector2i&) { return false; }
void RenderInterfaceCompatibility::ReleaseTexture(TextureHandle) {}
void RenderInterfaceCompatibility::SetTransform(const Matrix4f*) {}
bool RenderInterfaceCompatibility::PushLayer(Rectanglei) { return false; }
void RenderInterfaceCompatibility::PopLayer(Vertex*, int, int*, int, const Vector2f&) {}
bool RenderInterface::PushLayer(Rectanglei) { return false; }
void RenderInterface::PopLayer(CompiledGeometryHandle, Vector2f) {}
RenderInterface* RenderInterfaceCompatibility::GetAdaptedInterface() { return adapted_.get(); }

// Stores the bare pointer without taking ownership, so the interface must outlive its use or be
// replaced first.
void SetRenderInterface(RenderInterface* ri) { global_interface() = ri; }
RenderInterface* GetRenderInterface() { return global_interface(); }

void ReleaseRenderResources(RenderInterface* ri) { paint::forget_interface(ri); }

// ---------------------------------------------------------------- images

bool ReadFileBytes(const String& path, std::vector<uint8_t>& out, size_t max_size) {
    // Cleared first and again on failure, so a false result always comes with an empty out. An
    // empty file is a success with no bytes, which callers must check for themselves.
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    // The limit is tested before out is resized, so an oversized file costs no memory. The last
    // seek rewinds for the read.
    ok = ok && size >= 0 && size_t(size) <= max_size && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(size_t(size));
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

bool DecodeImage(const uint8_t* data, size_t size, Image& out) {
    out = {};
    // stb_image takes the length as an int, so a larger buffer is refused before the cast could
    // change its value.
    if (!data || size == 0 || size > size_t(INT32_MAX)) return false;
    int w = 0, h = 0, n = 0;
    // Reads only the header, giving the dimensions before any pixel memory is allocated.
    if (!stbi_info_from_memory(data, int(size), &w, &h, &n)) return false;
    // Bound the allocation: a small file can claim a picture of gigabytes.
    constexpr size_t kMaxSide = 16384, kMaxPixels = size_t(4096) * 4096;
    // Both limits apply: 16384 x 1024 is exactly 4096 * 4096 pixels and passes, while 16384 x 1025
    // does not. Widening to size_t keeps the product from overflowing an int.
    if (w <= 0 || h <= 0 || size_t(w) > kMaxSide || size_t(h) > kMaxSide || size_t(w) * size_t(h) > kMaxPixels) {
        if (w > 0 && h > 0)
            Log::Message(Log::Type::Warning, "an image of " + std::to_string(w) + " x " + std::to_string(h) +
                                                 " pixels is larger than the " + std::to_string(kMaxPixels) +
                                                 " pixels an image may have; not decoded");
        return false;
    }
    // The final 4 asks for RGBA whatever the file holds; n still reports the file's own channel
    // count.
    uint8_t* px = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
    if (!px) return false;
    out.size = {w, h};
    out.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
    stbi_image_free(px);
    return true;
}

// A target side of zero or less is taken from the document's own size, each side separately.
bool RasteriseSvg(const uint8_t* data, size_t size, Vector2i target, Image& out) {
    out = {};
    if (!data || size == 0) return false;
    GError* error = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(data, gsize(size), &error);
    if (!h) {
        if (error) g_error_free(error);
        return false;
    }
    double iw = 0, ih = 0;
    // A document without a usable size in pixels falls back to the logical rectangle of the whole
    // drawing, which is what the null id asks for.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &iw, &ih) || iw <= 0 || ih <= 0) {
        RsvgRectangle ink{}, logical{};
        if (rsvg_handle_get_geometry_for_element(h, nullptr, &ink, &logical, nullptr))
            iw = logical.width, ih = logical.height;
    }
    int w = target.x > 0 ? target.x : int(std::ceil(iw));
    int hgt = target.y > 0 ? target.y : int(std::ceil(ih));
    // Also catches a document whose size could not be found. The handle must be released on this
    // early exit too.
    if (w <= 0 || hgt <= 0 || w > 4096 || hgt > 4096) {
        g_object_unref(h);
        return false;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, hgt);
    cairo_t* cr = cairo_create(s);
    RsvgRectangle viewport{0, 0, double(w), double(hgt)};
    bool ok = rsvg_handle_render_document(h, cr, &viewport, &error);
    if (error) g_error_free(error);
    // Cairo may still hold pending drawing; the flush is required before the pixels are read
    // directly.
    cairo_surface_flush(s);
    if (ok) {
        out.size = {w, hgt};
        out.rgba.resize(size_t(w) * size_t(hgt) * 4);
        const uint8_t* src = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w; ++x) {
                // Cairo holds premultiplied native-endian ARGB words.
                uint32_t p;
                // Rows are found by the stride, which cairo may make wider than w * 4. Copying
                // into a word and shifting gives the same channels on either byte order.
                std::memcpy(&p, src + ptrdiff_t(y) * stride + x * 4, 4);
                uint8_t a = uint8_t(p >> 24), r = uint8_t(p >> 16), g = uint8_t(p >> 8), b = uint8_t(p);
                uint8_t* d = &out.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
                // Undoes the premultiplication, rounding to nearest: c = 64 with a = 128 gives
                // (16320 + 64) / 128 = 128. Alpha 0 would divide by zero and has no colour to
                // recover, so it yields 0.
                auto un = [a](uint8_t c) { return a ? uint8_t(std::min(255, (c * 255 + a / 2) / a)) : uint8_t(0); };
                d[0] = un(r), d[1] = un(g), d[2] = un(b), d[3] = a;
            }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    g_object_unref(h);
    return ok;
}

String SvgSourcePath(const Element* element, const String& src) {
    // Absolute paths, and anything with a colon such as a drive letter or a scheme, are used as
    // they stand.
    if (src.empty() || src.front() == '/' || src.front() == '\\' || src.find(':') != String::npos) return src;
    const ElementDocument* doc = element ? element->GetOwnerDocument() : nullptr;
    if (!doc) return src;
    const String& url = doc->GetSourceURL();
    size_t slash = url.find_last_of("/\\");
    // Replaces the file name of the document's URL and keeps the slash: "ui/menu.rml" with "a.svg"
    // gives "ui/a.svg".
    return slash == String::npos ? src : url.substr(0, slash + 1) + src;
}

// Remembers the answer per path, failures included, so a missing image is not read from disk again
// on each call. A file that changes later keeps its old size until the cache is cleared.
bool ImageSize(const String& path, Vector2f& size) {
    static std::mutex lock;
    static std::map<String, Vector2f> known; // {-1, -1}: unreadable
    // Held through the file read as well, so two threads asking for the same path do not both load
    // it.
    std::lock_guard<std::mutex> hold(lock);
    auto it = known.find(path);
    if (it == known.end()) {
        Vector2f s{-1, -1};
        std::vector<uint8_t> bytes;
        int w = 0, h = 0, n = 0;
        if (ReadFileBytes(path, bytes, 8u << 20) && !bytes.empty()) {
            // Raster formats are tried first; only what stb_image does not recognise is parsed as
            // SVG.
            if (stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n) && w > 0 && h > 0) {
                s = {float(w), float(h)};
            } else if (RsvgHandle* r = rsvg_handle_new_from_data(bytes.data(), gsize(bytes.size()), nullptr)) {
                double iw = 0, ih = 0;
                RsvgRectangle ink{}, logical{};
                if (rsvg_handle_get_intrinsic_size_in_pixels(r, &iw, &ih) && iw > 0 && ih > 0)
                    s = {float(iw), float(ih)};
                else if (rsvg_handle_get_geometry_for_element(r, nullptr, &ink, &logical, nullptr) &&
                         logical.width > 0 && logical.height > 0)
                    s = {float(logical.width), float(logical.height)};
                g_object_unref(r);
            }
        }
        // Must come before the insertion, since clearing afterwards would invalidate the iterator
        // used below.
        if (known.size() > 4096) known.clear(); // bound the memory a document full of names can take
        it = known.emplace(path, s).first;
    }
    // For an unreadable image the caller receives {-1, -1} along with false.
    size = it->second;
    return size.x > 0 && size.y > 0;
}

} // namespace Rml
