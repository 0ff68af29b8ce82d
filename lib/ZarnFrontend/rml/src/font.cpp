// Font faces: loaded with FreeType (names, styles, variation axes), shaped with HarfBuzz.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "Rml/Core.h"
#include "Rml/Log.h"
#include "engine.h"
#include "text_util.h"

namespace Rml {

namespace {

// Looked up by string_view, so that measuring text needs no copy of it.
struct TextHash {
    using is_transparent = void;
    // Stored strings and looked-up views go through the same function, so equal text hashes
    // equally whichever type it comes in.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
// The map accepts a string_view as a key only if both the hash and this comparison declare
// is_transparent.
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// One face at one weight and slant, with its text caches. The caches hold font units, so all sizes
// and letter spacings share an entry.
struct Instance {
    hb_font_t* font = nullptr;
    std::unordered_map<String, std::pair<float, int>, TextHash, TextEqual> widths; // font units, clusters
    struct Glyph {
        uint32_t index, cluster;
        float x, y, advance; // font units
    };
    std::unordered_map<String, std::vector<Glyph>> shaped; // for painting
};

// A loaded font file, held by both libraries: HarfBuzz is set up at load time for metrics and
// shaping, FreeType only when rasterise first needs it.
struct Face {
    String path;
    FT_Face ft = nullptr;               // opened when a glyph is first drawn
    // There is a single FreeType face for all weights and sizes, so rasterise remembers its
    // present setting here and switches when a glyph needs another. -1 means not set yet.
    int ft_weight = -1, ft_italic = -1; // variation the FreeType face is set to
    float ft_size = -1;
    String family; // lower case
    bool italic = false;
    uint16_t weight = 400;
    bool fallback = false;
    bool has_wght = false, has_slnt = false, has_ital = false;
    float wght_min = 400, wght_max = 400, slnt_min = 0;
    float upem = 1000;
    float ascent = 0, descent = 0, line_gap = 0; // font units
    float x_height = 0;                          // font units
    hb_blob_t* blob = nullptr;
    hb_face_t* hb_face = nullptr;
    // Keyed by the weight in use and whether slant comes from an axis, as worked out in
    // instance().
    std::map<std::pair<int, bool>, Instance> instances;

    // The HarfBuzz calls accept null, which matters when loading gave up before blob or face was
    // made. FT_Done_Face needs the FreeType library to be alive still.
    ~Face() {
        if (ft) FT_Done_Face(ft);
        for (auto& [k, i] : instances) hb_font_destroy(i.font);
        hb_face_destroy(hb_face);
        hb_blob_destroy(blob);
    }

    // Finds or makes the instance for a request. The reference stays valid when others are added,
    // because a std::map does not move its nodes.
    Instance& instance(uint16_t w, bool want_italic) {
        // With an axis from 100 to 700, a request for 900 uses 700. A face without the axis has
        // one weight, so all requests share one instance instead of repeating its caches.
        int key_w = has_wght ? int(std::clamp(float(w), wght_min, wght_max)) : weight;
        // True only for an upright face that can slant through an axis. Otherwise an italic
        // request shares the ordinary instance.
        bool key_i = want_italic && !italic && (has_slnt || has_ital);
        auto it = instances.find({key_w, key_i});
        if (it != instances.end()) return it->second;
        Instance inst;
        inst.font = hb_font_create(hb_face);
        // A scale of one em in font units makes HarfBuzz report positions in font units; the
        // callers scale them to pixels.
        hb_font_set_scale(inst.font, int(upem), int(upem));
        std::vector<hb_variation_t> vars;
        if (has_wght) vars.push_back({HB_TAG('w', 'g', 'h', 't'), float(key_w)});
        // Negative slnt values lean to the right. The lean is limited to 10 degrees or to what the
        // axis offers: a minimum of -15 gives -10, a minimum of -8 gives -8.
        if (key_i && has_slnt) vars.push_back({HB_TAG('s', 'l', 'n', 't'), std::max(slnt_min, -10.f)});
        if (key_i && has_ital) vars.push_back({HB_TAG('i', 't', 'a', 'l'), 1.f});
        if (!vars.empty()) hb_font_set_variations(inst.font, vars.data(), unsigned(vars.size()));
        // The map now holds the font pointer and ~Face destroys it. Instance has no destructor of
        // its own, so the moved-from local frees nothing.
        return instances.emplace(std::make_pair(key_w, key_i), std::move(inst)).first->second;
    }
};

struct Registry {
    std::mutex mutex;
    FT_Library ft = nullptr;
    std::vector<std::unique_ptr<Face>> faces;
    // Made at the first shaping and used again for each run, so the results of one run are gone at
    // the next.
    hb_buffer_t* buffer = nullptr;
    bool warned_no_font = false;
    struct Lookup {
        String families;
        uint16_t weight;
        Style::FontStyle style;
        Face* face;
    };
    std::vector<Lookup> lookups; // recent answers of find_face; emptied when a face is loaded
    // Atomic so that generation() can read it without the mutex.
    std::atomic<uint32_t> generation{0};
    ~Registry() {
        faces.clear(); // their FreeType faces go before the library
        if (buffer) hb_buffer_destroy(buffer);
        if (ft) FT_Done_FreeType(ft);
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

// Opens the file twice: with FreeType for names, style flags and axes, then with HarfBuzz for the
// metrics. The face joins the registry only at the end, so a failure leaves the faces already
// loaded as they were.
bool LoadFontFace(const String& path, bool fallback_face, const String& family) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Runs at the first load, and again after release_faces has set the library to null.
    if (!r.ft && FT_Init_FreeType(&r.ft) != 0) {
        Log::Message(Log::Type::Error, "FreeType could not be initialised");
        return false;
    }
    FT_Face ft_face = nullptr;
    if (FT_New_Face(r.ft, path.c_str(), 0, &ft_face) != 0) {
        Log::Message(Log::Type::Error, "font face '" + path + "' could not be loaded");
        return false;
    }
    auto face = std::make_unique<Face>();
    face->path = path;
    // A family given by the caller replaces the font's own name. Lower case, because match_face
    // lowers the requested list and compares exactly.
    face->family = text::to_lower(family.empty() ? String(ft_face->family_name ? ft_face->family_name : "") : family);
    face->italic = (ft_face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    // The style flags tell only bold from not bold, so a face without a weight axis counts as 700
    // or 400.
    face->weight = (ft_face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    face->fallback = fallback_face;
    // Sizes are divided by this later, so a face that reports 0 gets 1000 instead.
    face->upem = ft_face->units_per_EM ? float(ft_face->units_per_EM) : 1000.f;
    FT_MM_Var* mm = nullptr;
    if (FT_HAS_MULTIPLE_MASTERS(ft_face) && FT_Get_MM_Var(ft_face, &mm) == 0) {
        for (FT_UInt i = 0; i < mm->num_axis; ++i) {
            const FT_Var_Axis& a = mm->axis[i];
            // Axis values are 16.16 fixed point: 26214400 / 65536 = 400.
            float lo = float(a.minimum) / 65536.f, hi = float(a.maximum) / 65536.f;
            if (a.tag == HB_TAG('w', 'g', 'h', 't')) face->has_wght = true, face->wght_min = lo, face->wght_max = hi;
            if (a.tag == HB_TAG('s', 'l', 'n', 't')) face->has_slnt = true, face->slnt_min = lo;
            if (a.tag == HB_TAG('i', 't', 'a', 'l')) face->has_ital = true;
        }
        FT_Done_MM_Var(r.ft, mm);
    }
    // Only the facts copied above are kept. rasterise opens the file again by its path, so the
    // file must stay where it is.
    FT_Done_Face(ft_face);

    face->blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (!face->blob) {
        Log::Message(Log::Type::Error, "font face '" + path + "' could not be read");
        return false;
    }
    face->hb_face = hb_face_create(face->blob, 0);
    hb_font_t* probe = hb_font_create(face->hb_face);
    hb_font_set_scale(probe, int(face->upem), int(face->upem));
    hb_font_extents_t ext{};
    hb_font_get_h_extents(probe, &ext);
    hb_position_t x_height = 0;
    // The font's own figure, else the height of its "x" glyph's outline.
    if (!hb_ot_metrics_get_position(probe, HB_OT_METRICS_TAG_X_HEIGHT, &x_height) || x_height <= 0) {
        hb_codepoint_t x = 0;
        hb_glyph_extents_t gx{};
        // The bearing is the top of the outline above the baseline. If the font has no "x" either,
        // the height stays 0.
        if (hb_font_get_nominal_glyph(probe, 'x', &x) && hb_font_get_glyph_extents(probe, x, &gx))
            x_height = gx.y_bearing;
    }
    hb_font_destroy(probe);
    face->x_height = std::max(0.f, float(x_height));
    face->ascent = float(ext.ascender);
    // HarfBuzz gives the descender as negative below the baseline; Metrics wants it positive.
    face->descent = float(-ext.descender);
    face->line_gap = std::max(0.f, float(ext.line_gap));
    r.faces.push_back(std::move(face));
    // The new face may suit an earlier request better than the remembered answer.
    r.lookups.clear();
    r.generation.fetch_add(1, std::memory_order_relaxed);
    return true;
}

static Face* match_face(Registry& r, const String& families, uint16_t weight, Style::FontStyle style);

// Shapes UTF-8 text with the instance into the registry's buffer; the arrays live until the next call.
static unsigned shape_run(Registry& r, Instance& inst, std::string_view str, hb_glyph_position_t*& pos,
                          hb_glyph_info_t*& info) {
    if (!r.buffer) r.buffer = hb_buffer_create();
    hb_buffer_t* b = r.buffer;
    hb_buffer_clear_contents(b);
    hb_buffer_add_utf8(b, str.data(), int(str.size()), 0, int(str.size()));
    // Takes script, direction and language from the text itself, once for the whole run. Clearing
    // the buffer dropped the earlier values, so this is needed each time.
    hb_buffer_guess_segment_properties(b);
    hb_shape(inst.font, b, nullptr, 0);
    unsigned n = 0;
    pos = hb_buffer_get_glyph_positions(b, &n);
    info = hb_buffer_get_glyph_infos(b, &n);
    return n;
}

font::FaceHandle font::find_face(const String& families, uint16_t weight, Style::FontStyle style) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A null handle is a valid answer: metrics and measure then estimate, shape gives no glyphs
    // and rasterise returns false.
    if (r.faces.empty()) return nullptr;
    for (auto& l : r.lookups)
        if (l.weight == weight && l.style == style && l.families == families) return l.face;
    Face* found = match_face(r, families, weight, style);
    // Drops the entry that was added first. A hit does not move an entry, so this is order of
    // arrival, not of use.
    if (r.lookups.size() >= 32) r.lookups.erase(r.lookups.begin());
    r.lookups.push_back({families, weight, style, found});
    return found;
}

static Face* match_face(Registry& r, const String& families, uint16_t weight, Style::FontStyle style) {
    bool italic = style == Style::FontStyle::Italic;
    // The first listed family that is loaded; else a fallback face; else the first face.
    size_t start = 0;
    String list = text::to_lower(families);
    // Runs one step past the end, so the last name is handled without a comma after it. For
    // "Inter, Serif" the names tried are inter and then serif.
    for (size_t i = 0; i <= list.size(); ++i) {
        if (i != list.size() && list[i] != ',') continue;
        std::string_view name = text::trim(std::string_view(list).substr(start, i - start));
        start = i + 1;
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'')) name = name.substr(1, name.size() - 2);
        Face* best = nullptr;
        int best_score = 1 << 30;
        for (auto& f : r.faces) {
            if (f->family != name) continue;
            // Distance from the wanted weight: 0 inside a variable face's range, otherwise the gap
            // to its nearer end. For 600, a fixed 700 face (100 away) beats a fixed 400 face (200
            // away).
            int dw = f->has_wght ? (weight < f->wght_min   ? int(f->wght_min - weight)
                                    : weight > f->wght_max ? int(weight - f->wght_max)
                                                           : 0)
                                 : std::abs(int(f->weight) - int(weight));
            // An upright face with a slant axis also serves italic requests, because instance()
            // can lean it.
            bool slant_ok = f->italic == italic || (italic && (f->has_slnt || f->has_ital));
            // For weights up to 1000 the wrong slant outweighs any gap in weight: for bold italic,
            // an italic 400 face scores 300 and an upright 700 face 5000. On a tie the face loaded
            // first wins.
            int score = dw + (slant_ok ? 0 : 5000);
            if (score < best_score) best = f.get(), best_score = score;
        }
        if (best) return best;
    }
    for (auto& f : r.faces)
        if (f->fallback) return f.get();
    // find_face has already returned when there are no faces, so front() exists here.
    return r.faces.front().get();
}

font::Metrics font::metrics(FaceHandle h, float size) {
    // Without a face the line is one em high: at 16 px the ascent is 12.8, the descent 3.2 and the
    // x height 8.
    if (!h) return {size * 0.8f, size * 0.2f, 0, size * 0.5f};
    auto* f = static_cast<const Face*>(h);
    // Whole pixels, as browsers round the primary font's metrics: 16 px Inter gives 16 + 4.
    auto px = [&](float units) { return std::floor(units * size / f->upem + 0.5f); };
    return {px(f->ascent), px(f->descent), px(f->line_gap), f->x_height * size / f->upem};
}

float font::measure(FaceHandle h, float size, uint16_t weight, Style::FontStyle style, std::string_view str,
                    float letter_spacing) {
    if (str.empty()) return 0;
    Registry& r = registry();
    if (!h) {
        if (!r.warned_no_font) {
            r.warned_no_font = true;
            Log::Message(Log::Type::Warning, "no font face loaded; text is measured at half an em per character");
        }
        int n = 0;
        // Bytes of the form 10xxxxxx continue a character, so this counts code points: a two-byte
        // letter counts once.
        for (char c : str)
            if ((uint8_t(c) & 0xC0) != 0x80) ++n;
        // Three characters at 16 px with 1 px spacing give 3 * (8 + 1) = 27.
        return n * (size * 0.5f + letter_spacing);
    }
    auto* f = const_cast<Face*>(static_cast<const Face*>(h));
    Instance& inst = f->instance(weight, style == Style::FontStyle::Italic);
    auto it = inst.widths.find(str);
    if (it == inst.widths.end()) {
        hb_glyph_position_t* pos = nullptr;
        hb_glyph_info_t* info = nullptr;
        unsigned n = shape_run(r, inst, str, pos, info);
        float w = 0;
        int clusters = 0;
        for (unsigned i = 0; i < n; ++i) {
            w += float(pos[i].x_advance);
            // Glyphs of one cluster stand together, so a letter with a separate accent glyph gets
            // letter spacing once, and so does a ligature.
            if (i == 0 || info[i].cluster != info[i - 1].cluster) ++clusters;
        }
        // Empties the whole cache rather than single entries. The iterator is set afresh by the
        // next line.
        if (inst.widths.size() > 20000) inst.widths.clear(); // bound the cache
        it = inst.widths.emplace(String(str), std::make_pair(w, clusters)).first;
    }
    // With 1000 units per em, 1500 units in 3 clusters at 16 px and 2 px spacing give 24 + 6 = 30.
    return it->second.first * size / f->upem + float(it->second.second) * letter_spacing;
}

// ---------------------------------------------------------------- glyphs for painting

float font::shape(FaceHandle h, float size, uint16_t weight, Style::FontStyle style, std::string_view str,
                  float letter_spacing, std::vector<ShapedGlyph>& out) {
    // Emptied before the early returns, so glyphs from an earlier call do not remain.
    out.clear();
    if (str.empty()) return 0;
    // Only a width can be given without a face; out stays empty.
    if (!h) return measure(h, size, weight, style, str, letter_spacing);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto* f = const_cast<Face*>(static_cast<const Face*>(h));
    Instance& inst = f->instance(weight, style == Style::FontStyle::Italic);
    // A cache apart from widths: painting needs each glyph, while layout asks only for totals.
    auto it = inst.shaped.find(String(str));
    if (it == inst.shaped.end()) {
        hb_glyph_position_t* pos = nullptr;
        hb_glyph_info_t* info = nullptr;
        unsigned n = shape_run(r, inst, str, pos, info);
        std::vector<Instance::Glyph> gs;
        gs.reserve(n);
        // After shaping, HarfBuzz's codepoint field holds the glyph index. The cluster is a byte
        // offset into this text, so it suits any later call with the same text.
        for (unsigned i = 0; i < n; ++i)
            gs.push_back({info[i].codepoint, info[i].cluster, float(pos[i].x_offset), float(pos[i].y_offset),
                          float(pos[i].x_advance)});
        if (inst.shaped.size() > 20000) inst.shaped.clear(); // bound the cache
        it = inst.shaped.emplace(String(str), std::move(gs)).first;
    }
    float scale = size / f->upem, x = 0;
    const auto& gs = it->second;
    out.reserve(gs.size());
    for (size_t i = 0; i < gs.size(); ++i) {
        // Spacing goes between clusters here and after the last one in the return, so text with
        // glyphs gets the same total as in measure. Two clusters of 10 px with 2 px spacing start
        // at 0 and 12 and return 24.
        if (i > 0 && gs[i].cluster != gs[i - 1].cluster) x += letter_spacing;
        // The offsets shift the drawn glyph but not the pen. Fonts count y upwards and the result
        // counts it downwards, hence the sign.
        out.push_back({gs[i].index, gs[i].cluster, x + gs[i].x * scale, -gs[i].y * scale});
        x += gs[i].advance * scale;
    }
    return x + letter_spacing;
}

bool font::rasterise(FaceHandle h, float size, uint16_t weight, Style::FontStyle style, uint32_t glyph,
                     GlyphBitmap& out, float shift) {
    if (!h) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto* f = const_cast<Face*>(static_cast<const Face*>(h));
    // Opened on first use and kept with the face. After a failure the pointer is null again, so
    // the next glyph tries once more.
    if (!f->ft) {
        if (FT_New_Face(r.ft, f->path.c_str(), 0, &f->ft) != 0) {
            f->ft = nullptr;
            return false;
        }
    }
    // Slant and weight follow the same rules as Face::instance, so the drawn outlines match the
    // advances that text was shaped with.
    bool italic = style == Style::FontStyle::Italic && !f->italic && (f->has_slnt || f->has_ital);
    int w = f->has_wght ? int(std::clamp(float(weight), f->wght_min, f->wght_max)) : f->weight;
    // Setting axes is needed only when this glyph wants another weight or slant than the last one
    // drawn from the face.
    if (FT_HAS_MULTIPLE_MASTERS(f->ft) && (w != f->ft_weight || int(italic) != f->ft_italic)) {
        FT_MM_Var* mm = nullptr;
        if (FT_Get_MM_Var(f->ft, &mm) == 0) {
            std::vector<FT_Fixed> coords(mm->num_axis);
            for (FT_UInt i = 0; i < mm->num_axis; ++i) {
                const FT_Var_Axis& a = mm->axis[i];
                // Axes other than weight and slant stay at the font's default.
                coords[i] = a.def;
                // Back to 16.16 fixed point: 400 becomes 400 * 65536.
                if (a.tag == HB_TAG('w', 'g', 'h', 't')) coords[i] = FT_Fixed(w) * 65536;
                if (italic && a.tag == HB_TAG('s', 'l', 'n', 't'))
                    coords[i] = FT_Fixed(std::max(f->slnt_min, -10.f) * 65536);
                if (italic && a.tag == HB_TAG('i', 't', 'a', 'l')) coords[i] = 65536;
            }
            FT_Set_Var_Design_Coordinates(f->ft, mm->num_axis, coords.data());
            FT_Done_MM_Var(r.ft, mm);
        }
        f->ft_weight = w, f->ft_italic = int(italic);
    }
    if (size != f->ft_size) {
        // The size is in 64ths of a point, and at 72 dpi a point is a pixel: 13.5 px gives 864.
        // ft_size is stored only on success, so a failed size is tried again.
        if (FT_Set_Char_Size(f->ft, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72) != 0) return false;
        f->ft_size = size;
    }
    // Light hinting (vertical only) as browsers use for greyscale text, placed at the pen's fraction.
    if (FT_Load_Glyph(f->ft, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return false;
    // The slot belongs to the face and the next glyph overwrites it, so the pixels are copied out
    // below while the lock is held.
    FT_GlyphSlot slot = f->ft->glyph;
    // The outline has to move before it is rendered. A shift of 0.25 moves it by 16 of 64 units.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && shift != 0)
        FT_Outline_Translate(&slot->outline, FT_Pos(std::lround(shift * 64)), 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) return false;
    const FT_Bitmap& bm = slot->bitmap;
    out.width = int(bm.width), out.height = int(bm.rows);
    out.left = slot->bitmap_left, out.top = slot->bitmap_top;
    // A glyph without ink, such as a space, has no area: coverage stays empty and the call still
    // succeeds.
    out.coverage.assign(size_t(out.width) * size_t(out.height), 0);
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return true; // nothing drawable (e.g. colour glyphs)
    // Copied row by row, because FreeType's rows may be padded (pitch) while coverage is packed
    // with exactly width bytes a row.
    for (int y = 0; y < out.height; ++y)
        std::copy_n(bm.buffer + ptrdiff_t(y) * bm.pitch, out.width, out.coverage.begin() + ptrdiff_t(y) * out.width);
    return true;
}

size_t font::face_count() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.faces.size();
}

uint32_t font::generation() { return registry().generation.load(std::memory_order_relaxed); }

// Returns the registry to its state before the first load, except that the generation goes on
// counting. A later LoadFontFace starts FreeType again.
void font::release_faces() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The remembered answers point at faces that are about to be destroyed.
    r.lookups.clear();
    // Tells holders of measurements that these no longer apply. Counting on, rather than back to
    // 0, keeps the new value different from the one they stored.
    r.generation.fetch_add(1, std::memory_order_relaxed);
    r.faces.clear(); // their FreeType faces go before the library
    if (r.buffer) hb_buffer_destroy(r.buffer);
    // Null makes shape_run create a new buffer when it is next needed.
    r.buffer = nullptr;
    if (r.ft) FT_Done_FreeType(r.ft);
    r.ft = nullptr;
    r.warned_no_font = false;
}

} // namespace Rml
