#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarn_test/text_font.hpp"

namespace zarn_test {

namespace {

constexpr uint32_t kElementModels = 0x800D11C0, kScreenDefs = 0x800D41A8, kStringTable = 0x800C9900;
constexpr uint32_t kDefs = 0x800D5000, kVertices = 0x800D5600, kLists = 0x800D6A00, kStrings = 0x800CF400;

// Commands of the lists.
constexpr uint32_t kPipeSync = 0xE7000000, kEnd = 0xB8000000, kNoCulling = 0xB6000000;
constexpr uint32_t kFill0 = 0xFC51FEA3, kFill1 = 0x44FE773B, kTexel0 = 0xFC5196A3, kTexel1 = 0x112CFE7F;
constexpr uint32_t kShade0 = 0xFCFFFFFF, kShade1 = 0xFFFE793C;

// Bytes by game address, written out as one block per run.
struct Bytes {
    std::map<uint32_t, uint8_t> at;
    void u8(uint32_t a, uint8_t v) { at[a] = v; }
    void u16(uint32_t a, uint16_t v) { u8(a, uint8_t(v >> 8)), u8(a + 1, uint8_t(v)); }
    void u32(uint32_t a, uint32_t v) { u16(a, uint16_t(v >> 16)), u16(a + 2, uint16_t(v)); }
    void f64(uint32_t a, double d) {
        uint64_t b;
        std::memcpy(&b, &d, 8);
        u32(a, uint32_t(b >> 32)), u32(a + 4, uint32_t(b));
    }
    void str(uint32_t a, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) u8(a + uint32_t(i), uint8_t(s[i]));
        u8(a + uint32_t(s.size()), 0);
    }
    std::vector<OverlayBlock> blocks() const {
        std::vector<OverlayBlock> out;
        for (const auto& [a, v] : at) {
            if (out.empty() || out.back().vram + out.back().bytes.size() != a) out.push_back({a, {}});
            out.back().bytes.push_back(v);
        }
        return out;
    }
};

// The texts of the strings the kinds name, by id.
const std::map<uint32_t, std::string>& element_strings() {
    static const std::map<uint32_t, std::string> strings = {
        {596, "LIGHT"}, {597, "MIDDLE"}, {598, "HEAVY"}, {599, "GIANT"},     {601, "WEIGHT"},
        {602, "LEVEL"}, {603, "ROUND"},  {604, "START"}, {605, "RULES"},     {606, "TIME"},
        {607, "BACK"},  {638, "ROPES"},  {720, "EMPTY"}, {721, "NEW ENTRY"}, {725, "FREE"},
    };
    return strings;
}

struct Vertex {
    int16_t x, y;
    int16_t s, t;
    uint32_t rgba;
};

// A model quad from (x0, y0) to (x1, y1) (y grows down the screen), slots top-left, top-right,
// bottom-left, bottom-right, showing texels 0..s x 0..t; colours of the top and the bottom row.
std::vector<Vertex> quad(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t s, int16_t t,
                         uint32_t top = 0xFFFFFFFF, uint32_t bottom = 0xFFFFFFFF) {
    return {{x0, y0, 0, 0, top},
            {x1, y0, int16_t(s * 32), 0, top},
            {x0, y1, 0, int16_t(t * 32), bottom},
            {x1, y1, int16_t(s * 32), int16_t(t * 32), bottom}};
}
// The same for a text the text library writes mirrored (numbers): texel s at the left edge, 0 at
// the right.
std::vector<Vertex> mirrored_quad(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t s, int16_t t,
                                  uint32_t top = 0xFFFFFFFF, uint32_t bottom = 0xFFFFFFFF) {
    std::vector<Vertex> q = quad(x0, y0, x1, y1, s, t, top, bottom);
    std::swap(q[0].s, q[1].s), std::swap(q[2].s, q[3].s);
    return q;
}
std::vector<Vertex>& operator+=(std::vector<Vertex>& a, const std::vector<Vertex>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// G_TRI2 of two triangles, slots doubled.
std::vector<uint32_t> tri2(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
    return {0xB1000000u | (2 * a) << 16 | (2 * b) << 8 | 2 * c, (2 * d) << 16 | (2 * e) << 8 | 2 * f};
}
std::vector<uint32_t> quad_tris(uint32_t k) {
    return tri2(4 * k + 1, 4 * k + 3, 4 * k + 2, 4 * k + 1, 4 * k + 2, 4 * k);
}
std::vector<uint32_t>& operator+=(std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Builder {
public:
    Builder() = default;
    Builder(uint32_t vertices, uint32_t lists) : vertex_at(vertices), list_at(lists) {}
    // Model n: its vertices placed after the last model's, its list ended by the texel combine the
    // menus' texts are drawn with (unless `tail` is false) and G_ENDDL; `loaded` vertices.
    void model(uint32_t n, const std::vector<Vertex>& vertices, std::vector<uint32_t> list, uint16_t loaded,
               bool tail = true) {
        const uint32_t m = kElementModels + 16 * n;
        if (tail) list += {kPipeSync, 0, kTexel0, kTexel1};
        list += {kEnd, 0};
        b.u32(m + 0x00, list_at);
        b.u32(m + 0x04, vertex_at);
        b.u16(m + 0x08, loaded);
        for (uint32_t i = 0; i < list.size(); ++i) b.u32(list_at + 4 * i, list[i]);
        list_at += 4 * uint32_t(list.size());
        for (const Vertex& v : vertices) {
            b.u16(vertex_at + 0x00, uint16_t(v.x));
            b.u16(vertex_at + 0x02, uint16_t(v.y));
            b.u16(vertex_at + 0x08, uint16_t(v.s));
            b.u16(vertex_at + 0x0A, uint16_t(v.t));
            b.u32(vertex_at + 0x0C, v.rgba);
            vertex_at += 16;
        }
        if (vertices.empty()) vertex_at += 16; // a model without vertices still names a place
    }
    uint32_t vertices_end() const { return vertex_at; }
    uint32_t lists_end() const { return list_at; }
    Bytes b;

private:
    uint32_t vertex_at = kVertices, list_at = kLists;
};

} // namespace

std::string frontend_element_string(uint32_t id) {
    const auto it = element_strings().find(id);
    return it == element_strings().end() ? std::string() : it->second;
}

std::vector<OverlayBlock> frontend_element_data() {
    Builder m;
    Bytes& b = m.b;
    const std::vector<uint32_t> none;
    // Model 3: a label's plate, blue to dark blue.
    m.model(3, quad(-51, -8, 44, 8, 0, 0, 0x4060D0FF, 0x102050FF), none, 4);
    // Model 4: a caption of 48 x 14 texels.
    m.model(4, quad(-30, -7, 30, 7, 48, 14, 0x806020FF, 0x402010FF), none, 4);
    // Model 5: a value row of four quads: label, number, separator, maximum.
    {
        std::vector<Vertex> v = quad(-56, -7, -14, 7, 56, 14, 0x3A6A3AFF, 0x1A3A1AFF);
        v += mirrored_quad(-10, -7, 10, 7, 28, 14), v += quad(12, -7, 26, 7, 20, 14),
            v += mirrored_quad(28, -7, 52, 7, 32, 14);
        m.model(5, v, none, 16);
    }
    // Model 22: a value row in the large font: label and number, 28 rows high.
    {
        std::vector<Vertex> v = quad(-56, -10, -14, 10, 48, 28, 0x3A6A3AFF, 0x1A3A1AFF);
        v += mirrored_quad(-10, -10, 30, 10, 48, 28);
        m.model(22, v, none, 8);
    }
    // Model 23: an indexed string's quad 1, 64 mirrored texels wide (quad 0 unused).
    {
        std::vector<Vertex> v = quad(0, 0, 0, 0, 0, 0);
        v += mirrored_quad(-24, -7, 24, 7, 64, 14, 0x5A3A6AFF, 0x2A1A3AFF);
        m.model(23, v, none, 8);
    }
    // Model 24: a weight row: label, number and a class label of 48 texels.
    {
        std::vector<Vertex> v = quad(-56, -7, -14, 7, 56, 14, 0x3A6A3AFF, 0x1A3A1AFF);
        v += mirrored_quad(-10, -7, 10, 7, 28, 14), v += quad(12, -7, 48, 7, 48, 14);
        m.model(24, v, none, 12);
    }
    // Model 6: a button, light above, dark below.
    m.model(6, quad(-40, -8, 40, 8, 64, 14, 0xC0C0C0FF, 0x505050FF), none, 4);
    // Model 7: the frame pair's two 64 x 64 frames side by side; the second quad's slots run right
    // to left, so that its triangles turn the way of the first's (the pair culls front faces).
    {
        std::vector<Vertex> v = quad(-30, -12, -6, 12, 64, 64), second = quad(6, -12, 30, 12, 64, 64);
        std::swap(second[0], second[1]), std::swap(second[2], second[3]);
        v += second;
        m.model(7, v, none, 8);
    }
    // Model 8: a 32 x 16 picture (quad 0, drawn by the list) and its badge (quad 2).
    {
        std::vector<Vertex> v = quad(-24, -8, 24, 8, 32, 16);
        v += quad(0, 0, 0, 0, 0, 0), v += quad(28, -10, 44, -2, 32, 16);
        std::vector<uint32_t> list = {kPipeSync, 0, kTexel0, kTexel1};
        list += quad_tris(0);
        m.model(8, v, list, 12);
    }
    // Model 10: the strip's 16 cells, green to yellow, and its number plate at +0x400.
    {
        std::vector<Vertex> v;
        for (int16_t i = 0; i < 16; ++i) {
            const uint32_t c = uint32_t(0x20 + 0x0E * i) << 24 | 0xA000FF;
            v += quad(int16_t(7 * i - 56), -5, int16_t(7 * i - 50), 5, 0, 0, c, c & 0x7F7F7FFF);
        }
        v += mirrored_quad(60, -7, 76, 7, 16, 14);
        m.model(10, v, none, 4);
    }
    // Model 11: the meter's eight segments, green to red.
    {
        std::vector<Vertex> v;
        for (int16_t i = 0; i < 8; ++i) {
            const uint32_t c = uint32_t(0x30 + 0x1A * i) << 24 | uint32_t(0xF0 - 0x1C * i) << 16 | 0x20FF;
            v += quad(int16_t(11 * i - 44), -6, int16_t(11 * i - 35), 6, 0, 0, c, c);
        }
        m.model(11, v, none, 32);
    }
    // Model 12: a badge element's own quad (its list draws nothing of it).
    m.model(12, quad(-4, -4, 4, 4, 0, 0), none, 4);
    // Model 13: the pie: no vertices of its own, a fan over the 31 it loads.
    {
        std::vector<uint32_t> list = {kPipeSync, 0, kNoCulling, 0x00003000, kShade0, kShade1};
        for (uint32_t i = 1; i < 30; i += 2) list += tri2(0, i, i + 1, 0, i + 1, i + 2 > 30 ? 30 : i + 2);
        m.model(13, {}, list, 0);
    }
    // Model 14: the grid text's mesh (seven edges of 256 texels across, 14 rows apart) and its
    // backing quad, dark blue.
    {
        std::vector<Vertex> v;
        for (int16_t k = 0; k < 7; ++k) {
            const int16_t y = int16_t(-6 + 14 * k), t = int16_t(14 * k * 32);
            v.push_back({-43, y, 0, t, 0xFFFFFFFF});
            v.push_back({149, y, 256 * 32, t, 0xFFFFFFFF});
        }
        v += quad(-47, -10, 153, 82, 0, 0, 0x203070FF, 0x101838FF);
        m.model(14, v, none, 18);
    }
    // Model 15: the league's two single cells, icon texels 0..31.
    {
        std::vector<Vertex> v = quad(-16, -7, -2, 7, 31, 31, 0x404040FF, 0xFFFFFFFF);
        v += quad(2, -7, 16, 7, 31, 31, 0xFFFFFFFF, 0x404040FF);
        m.model(15, v, none, 8);
    }
    // Model 16: the league grid: the cells are its own.
    m.model(16, {}, none, 0);
    // Model 17: a number on quad 1 (quad 0 is the same place).
    {
        std::vector<Vertex> v = mirrored_quad(0, -6, 18, 6, 24, 14, 0x6060A0FF, 0x303050FF);
        v += mirrored_quad(0, -6, 18, 6, 24, 14, 0x6060A0FF, 0x303050FF);
        m.model(17, v, none, 8);
    }
    // Model 18: a bracket match: the bars of its two legs and the growing piece over the 22
    // slots the legs load.
    {
        std::vector<uint32_t> list = {kPipeSync, 0, kNoCulling, 0x00003000, kShade0, kShade1};
        list += tri2(0, 1, 2, 1, 2, 3), list += tri2(1, 3, 4, 5, 6, 8), list += tri2(5, 8, 7, 9, 10, 11);
        list += tri2(10, 12, 13, 10, 13, 11), list += tri2(14, 16, 17, 14, 17, 15),
            list += tri2(18, 19, 21, 18, 21, 20);
        m.model(18, {}, list, 0);
    }
    // Model 19: the slot badge: a plate and a tab over it, recoloured in the slot's pad colour.
    {
        std::vector<Vertex> v = quad(-26, -8, 26, 8, 0, 0);
        v += quad(-8, -13, 8, -8, 0, 0);
        std::vector<uint32_t> list = {kPipeSync, 0, kFill0, kFill1};
        list += quad_tris(0), list += quad_tris(1);
        m.model(19, v, list, 8, false); // the badge's squares follow in the fill combine
    }
    // Model 20: the champion line over its nine slots.
    {
        std::vector<uint32_t> list = {kPipeSync, 0, kNoCulling, 0x00003000, kShade0, kShade1};
        list += tri2(0, 1, 2, 1, 2, 3), list += tri2(1, 3, 4, 5, 6, 8), list += tri2(5, 8, 7, 5, 8, 7);
        m.model(20, {}, list, 0);
    }
    // Model 21: a match line over the four slots it loads.
    {
        std::vector<uint32_t> list = {kPipeSync, 0, kNoCulling, 0x00003000, kShade0, kShade1};
        list += tri2(0, 1, 2, 1, 3, 2);
        m.model(21, {}, list, 0);
    }

    // The strings, and their ids in the string table.
    uint32_t at = kStrings;
    for (const auto& [id, s] : element_strings()) {
        b.u32(kStringTable + 4 * id, at);
        b.str(at, s);
        at += uint32_t(s.size() + 1);
    }
    // Label tables: the string labels (0x60..0x63), the value panels (0x67), the values of a
    // maximum (0x73) with their maxima, the button labels (0x72); the pictures of kind 0x54.
    b.u16(0x800C64F8, 605), b.u16(0x800C64FA, 606);
    for (uint32_t v = 0; v < 6; ++v) b.u16(0x800D44F0 + 2 * v, uint16_t(v == 4 ? 601 : 602));
    for (uint32_t v = 0; v < 12; ++v) b.u8(0x800D44FC + v, uint8_t(9 + v));
    b.u16(0x800D4508, 603);
    b.u16(0x800D4544, 604), b.u16(0x800D4546, 607);
    b.u16(0x800D45D4, 63), b.u16(0x800D45D6, uint16_t(kFrontendPictureImage));
    // Unit factors by the settings byte: 30 leaves a value as it is.
    const uint16_t factors[10] = {30, 45, 60, 15, 30, 30, 30, 30, 30, 30};
    for (uint32_t i = 0; i < 10; ++i) b.u16(0x800D4604 + 2 * i, factors[i]);
    // The badge's squares and the pad colours.
    const uint8_t squares[8][3] = {{255, 64, 64},  {255, 160, 32}, {255, 240, 32}, {96, 224, 64},
                                   {32, 200, 200}, {64, 96, 255},  {160, 64, 255}, {240, 240, 240}};
    for (uint32_t i = 0; i < 8; ++i)
        for (uint32_t c = 0; c < 3; ++c) b.u8(0x800D4618 + 3 * i + c, squares[i][c]);
    const uint8_t pads[5][3] = {{128, 128, 128}, {220, 40, 40}, {40, 80, 220}, {230, 200, 30}, {40, 180, 60}};
    for (uint32_t p = 0; p < 5; ++p)
        for (uint32_t c = 0; c < 3; ++c) b.u8(0x800D4630 + 3 * p + c, pads[p][c]);
    // The pie: the categories' colours (entry 6 the empty chart's), the category of each sector,
    // the angle scale (degrees to radians), its overlay list (nothing of its own).
    const uint8_t colours[7][3] = {{230, 60, 50},  {240, 170, 40},  {60, 190, 80}, {50, 130, 230},
                                   {170, 80, 210}, {220, 220, 220}, {90, 90, 90}};
    for (uint32_t i = 0; i < 7; ++i)
        for (uint32_t c = 0; c < 3; ++c) b.u8(0x800D44C0 + 3 * i + c, colours[i][c]);
    for (uint32_t k = 0; k < 8; ++k) b.u8(0x800D4C8C + k, uint8_t(k < 6 ? k : 6));
    b.f64(0x800D9678, 180.0);
    b.f64(0x800D9680, 3.14159265358979323846);
    b.u32(0x800D4758, kPipeSync), b.u32(0x800D475C, 0), b.u32(0x800D4760, kEnd), b.u32(0x800D4764, 0);
    b.u32(0x800D48B0, 0); // the grid text's colour cycle
    // The value of a maximum: its label's list (quad 0) and the separator.
    const std::vector<uint32_t> of_max = [] {
        std::vector<uint32_t> l = quad_tris(0);
        l += {kEnd, 0};
        return l;
    }();
    for (uint32_t i = 0; i < of_max.size(); ++i) b.u32(0x800CE650 + 4 * i, of_max[i]);
    b.str(0x800D9670, "OF");
    return b.blocks();
}

std::vector<OverlayBlock> frontend_showcase_screens() {
    Bytes b;
    struct El {
        int16_t x, y;
        uint16_t code;
        uint8_t model;
        uint16_t flags = 0xF0; // no wrap, value 15
        int16_t action = 0;
        uint16_t scale = 1024;
    };
    uint32_t next = kDefs;
    const auto screen = [&](uint32_t n, const std::vector<El>& els, uint8_t current) {
        const uint32_t d = kScreenDefs + 12 * n;
        b.u32(d + 0x00, next);
        b.u8(d + 0x04, 0); // header graphic 0: at the origin, unturned
        b.u8(d + 0x05, uint8_t(els.size()));
        b.u16(d + 0x06, uint16_t(n));
        b.u8(d + 0x08, current);
        b.u8(d + 0x09, 0);
        b.u16(d + 0x0A, 0);
        for (uint32_t j = 0; j < els.size(); ++j) {
            const El& e = els[j];
            const uint32_t a = next + 22 * j;
            b.u16(a + 0x00, uint16_t(e.x)), b.u16(a + 0x02, uint16_t(e.y)), b.u16(a + 0x04, e.scale);
            b.u8(a + 0x06, uint8_t(j)), b.u8(a + 0x07, uint8_t(j)), b.u8(a + 0x08, uint8_t(j)),
                b.u8(a + 0x09, uint8_t(j));
            b.u16(a + 0x0A, e.code), b.u16(a + 0x0C, uint16_t(300 + j)), b.u8(a + 0x0E, e.model), b.u8(a + 0x0F, 0);
            b.u16(a + 0x10, 0xFFFF), b.u16(a + 0x12, uint16_t(e.action)), b.u16(a + 0x14, e.flags);
        }
        next += 22 * uint32_t(els.size());
    };
    // The options screen: two columns of the label, name, number, picture, strip and value kinds,
    // eight rows 22 units apart.
    const auto row = [](int r) { return int16_t(-77 + 22 * r); };
    screen(kFrontendOptionsScreen,
           {
               {-62, row(0), 0x5900, 3},        // the working entry's first name on its plate
               {62, row(0), 0x6000, 4},         // label string 0, template coordinates
               {-62, row(1), 0x6301, 4},        // label string 1 on a quad sized to it
               {62, row(1), 0x0500, 7, 0x2A},   // frame pair, value 2 of 2..10
               {-62, row(2), 0x5A04, 17},       // the number 5
               {62, row(2), 0x5400, 8},         // picture 0 (its badge from the second parameter)
               {-50, row(3), 0x5C00, 10, 0x5F}, // strip, cell 5
               {62, row(3), 0x7601, 23},        // indexed string 1 on quad 1
               {-62, row(4), 0x6704, 24},       // weight panel with its class
               {62, row(4), 0x6700, 22, 0x7F},  // level panel, in the large font
               {-62, row(5), 0x7200, 6},        // button label
               {62, row(5), 0x7300, 5},         // value of a maximum
               {-62, row(6), 0x7810, 6},        // the working custom entry's button
               {62, row(6), 0x7800, 6},         // a stored entry's button
               {-62, row(7), 0x5000, 3},        // a database record's name on its plate
               {62, row(7), 0x4101, 12},        // slot 1's character name, wide
           },
           0);
    // The league screen: the results grid, the entrants' points, a meter, a slot badge, the pie,
    // the grid text; elements 34 and 35 are the pairing's single cells.
    {
        std::vector<El> els = {
            {-108, -70, 0x1000, 16},
            {-70, 10, 0x4800, 11, 0x085F},        // meter, 5 of 8, always translucent
            {-70, 40, 0x4201, 12},                // slot 1's badge
            {60, -40, 0x7000, 13, 0x08F0},        // pie, always translucent
            {30, 30, 0x7C80, 14, 0x08F0, 0, 512}, // grid text of the code table, half size, translucent
        };
        for (int16_t i = 0; i < 5; ++i) els.push_back({-34, int16_t(-70 + 14 * i), uint16_t(0x1300 + i), 17});
        while (els.size() < 34) els.push_back({0, 0, 0x4000, 12});
        els.push_back({-86, 76, 0x1001, 15});
        els.push_back({-46, 76, 0x1002, 15});
        screen(15, els, 0);
    }
    // The tournament screen: the seven matches of eight entrants, the champion line and two
    // match lines; the current element (the second match's) has the bracket's action.
    {
        std::vector<El> els;
        for (uint16_t r = 0; r < 8; ++r)
            els.push_back({-40, -8, uint16_t(0x3300 + r), uint8_t(r < 7 ? 18 : 20), 0xF0, int16_t(0x42A), 1536});
        els.push_back({80, 40, 0x2300, 21});
        els.push_back({80, 40, 0x2301, 21});
        screen(16, els, 1);
    }
    return b.blocks();
}

namespace {

// A 4-bit image in the front end's asset format (header, 16-colour palette, texels) of w x h
// texels, the palette's colours and each texel's index from the rule.
template <class F>
std::vector<uint8_t> ci4_image(uint16_t w, uint16_t h, const std::vector<uint16_t>& palette, F index) {
    std::vector<uint8_t> f(0x10 + 32 + size_t(w) * h / 2, 0);
    f[4] = uint8_t(w >> 8), f[5] = uint8_t(w), f[6] = uint8_t(h >> 8), f[7] = uint8_t(h), f[8] = 4, f[11] = 16;
    for (size_t i = 0; i < palette.size() && i < 16; ++i)
        f[0x10 + 2 * i] = uint8_t(palette[i] >> 8), f[0x11 + 2 * i] = uint8_t(palette[i]);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t& b = f[0x30 + (y * w + x) / 2];
            b = uint8_t(b | (x % 2 ? index(x, y) & 15 : (index(x, y) & 15) << 4));
        }
    return f;
}
constexpr uint16_t rgba(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 11 | g << 6 | b << 1 | 1); }

} // namespace

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> frontend_element_files() {
    // The frame strip: frame k a field of colour k + 1 with k + 1 white bars across it.
    const std::vector<uint16_t> frames = {
        0, rgba(31, 31, 31), rgba(28, 6, 6), rgba(6, 24, 8), rgba(6, 10, 28), rgba(28, 24, 4)};
    std::vector<uint8_t> strip = ci4_image(64, 256, frames, [](uint32_t x, uint32_t y) {
        const uint32_t k = y / 64, row = y % 64;
        const bool bar = x >= 8 && x < 56 && row % 12 >= 4 && row % 12 < 8 && row / 12 <= k;
        return uint8_t(bar ? 1 : 2 + k);
    });
    // The league icons by band: 0 none (a dot), 1 won (a green disc), 2 lost (a red cross), 3 a
    // draw (a yellow bar), 4 the diagonal (a grey square).
    const std::vector<uint16_t> icons = {
        0, rgba(20, 20, 20), rgba(6, 28, 8), rgba(30, 6, 6), rgba(30, 28, 6), rgba(16, 16, 18)};
    std::vector<uint8_t> bands = ci4_image(32, 160, icons, [](uint32_t x, uint32_t y) {
        const int32_t k = int32_t(y / 32), dx = 2 * int32_t(x) - 31, dy = 2 * int32_t(y % 32) - 31;
        switch (k) {
        case 0: return uint8_t(dx * dx + dy * dy < 64 ? 1 : 0);
        case 1: return uint8_t(dx * dx + dy * dy < 500 ? 2 : 0);
        case 2: return uint8_t(std::abs(dx - dy) < 6 || std::abs(dx + dy) < 6 ? 3 : 0);
        case 3: return uint8_t(std::abs(dy) < 6 && std::abs(dx) < 24 ? 4 : 0);
        default: return uint8_t(std::abs(dx) < 22 && std::abs(dy) < 22 ? 5 : 0);
        }
    });
    return {
        {86, std::move(strip)},
        {88, std::move(bands)},
        {124, frontend_image_file({32, 16, 4, false})}, // the picture's badge
        {kFrontendPictureImage, frontend_image_file({32, 16, 4, false})},
        {128, frontend_image_file({32, 32, 4, false})}, // the pie's overlay
    };
}

// ---- the looks of the one-on-one's screens ----

namespace {

constexpr uint32_t kChoiceVertices = 0x800D7600, kChoiceVerticesEnd = 0x800D8150, kChoiceLists = kFrontendSetupDefsEnd,
                   kChoiceListsEnd = 0x800D3C00, kChoiceStrings = 0x800CF460, kChoiceStringsEnd = 0x800CF800;
constexpr uint32_t kButtonLabels = 0x800D4544, kLabelStrings = 0x800C64F8, kPairRows = 0x800D43CC,
                   kMaxLabels = 0x800D4508, kGroupPictureIds = 0x800C6340;
// The first ids of our texts and the first entries of the tables that name them. The texts' ids
// lie past every id the game's code draws by number (the questions' lines start at 360), so that
// no page of the game shows one of them.
constexpr uint32_t kChoiceStringId = 0x400, kFirstButton = 2, kFirstValue = 0x40;
// Labels by width: up to 4, 7, 10, 14 and 20 characters.
constexpr uint32_t kLabelChars[] = {4, 7, 10, 14, 20};
constexpr uint8_t kButtonModels = 30, kCaptionModels = 35, kDigitsModel = 40, kArrowModel = 41, kValueModel = 42,
                  kGroupPictureModel = 44, kQuietModel = 45, kModePictureModel = 46;

// The labels of the screens, in table order.
const std::vector<std::string>& choice_labels() {
    static const std::vector<std::string> labels = {
        "ONE ON ONE",
        "BACK",
        "CHOOSE A MODE",
        "HUMANS ON EACH SIDE",
        "SIDE 1",
        "SIDE 2",
        "OK",
        "CHOOSE A WRESTLER",
        "PREV",
        "NEXT",
        "MATCH RULES",
        "TIME",
        "ARENA",
        "RULE 1",
        "RULE 2",
        "RULE 3",
        "RULE 4",
        "RULE 5",
        "RULE 6",
        "RULE 7",
        "RULE 8",
        "START",
        "WHO PLAYS",
        "A: PLAY",
        "HUMANS",
        "SLOT 1",
        "SLOT 2",
        "SLOT 3",
        "SLOT 4",
    };
    return labels;
}
// The names of setting k's values, each as wide as the value quad shows (8 characters).
std::vector<std::string> setting_values(uint32_t k) {
    std::vector<std::string> v;
    for (uint32_t i = 0; i < kFrontendSettingLimits[k]; ++i) {
        std::string name = k == 0 ? std::to_string(i == 0   ? 5
                                                   : i == 1 ? 10
                                                   : i == 2 ? 30
                                                            : 60) +
                                        " MIN"
                           : k == 1 ? (i == 0 ? std::string("RANDOM") : "ARENA " + std::to_string(i))
                           : i == 0 ? "OFF"
                           : i == 1 ? "ON"
                                    : "MODE " + std::to_string(i);
        const size_t pad = name.size() < 8 ? 8 - name.size() : 0;
        v.push_back(std::string(pad / 2, ' ') + name + std::string(pad - pad / 2, ' '));
    }
    return v;
}

// A 64 x 64 frame of 4-bit texels: the digit d (none when negative) in cells of 6 texels on a
// field (index 1) inside a rim (index 3); the digit's ink is index 2.
uint8_t framed_digit(int d, uint32_t x, uint32_t row) {
    if (x < 2 || x >= 62 || row < 2 || row >= 62) return 3;
    const int col = (int(x) - 17) / 6, r = (int(row) - 11) / 6;
    const bool in = d >= 0 && x >= 17 && row >= 11 && font_ink(char('0' + d), col, r);
    return uint8_t(in ? 2 : 1);
}

// A 64-texel frame strip of 4-bit texels: frame f + 1 shows the digit f, frame 0 is blank.
std::vector<uint8_t> digit_strip(uint32_t digits) {
    const std::vector<uint16_t> palette = {0, rgba(4, 6, 14), rgba(31, 31, 31), rgba(10, 14, 28)};
    return ci4_image(64, uint16_t(64 * (digits + 1)), palette,
                     [](uint32_t x, uint32_t y) { return framed_digit(int(y / 64) - 1, x, y % 64); });
}

// Group g's picture: its number in white on a field of its own colour inside a light rim.
std::vector<uint8_t> group_picture(uint32_t g) {
    const uint8_t fields[8][3] = {{24, 6, 6},  {6, 18, 6},  {6, 8, 24},  {22, 16, 2},
                                  {4, 18, 20}, {18, 6, 22}, {14, 10, 6}, {10, 10, 12}};
    const uint8_t* f = fields[(g - 1) % 8];
    const std::vector<uint16_t> palette = {0, rgba(f[0], f[1], f[2]), rgba(31, 31, 31), rgba(28, 28, 24)};
    return ci4_image(64, 64, palette, [g](uint32_t x, uint32_t y) { return framed_digit(int(g), x, y); });
}

} // namespace

FrontendLabel frontend_choice_label(const std::string& text, bool button) {
    const auto& labels = choice_labels();
    const auto it = std::find(labels.begin(), labels.end(), text);
    if (it == labels.end()) std::abort(); // every label of the screens is in the table
    size_t w = 0;
    while (w + 1 < std::size(kLabelChars) && text.size() > kLabelChars[w]) ++w;
    return {uint16_t(0x7200 | (kFirstButton + uint32_t(it - labels.begin()))),
            uint8_t((button ? kButtonModels : kCaptionModels) + w)};
}

FrontendChoiceModels frontend_choice_models() {
    return {kDigitsModel, kArrowModel, kValueModel, kGroupPictureModel, kQuietModel, kModePictureModel};
}

std::vector<OverlayBlock> frontend_choice_looks() {
    Builder m(kChoiceVertices, kChoiceLists);
    Bytes& b = m.b;
    const std::vector<uint32_t> none;
    // Labels by width, 16 units high (their texts are fitted to the whole quad): buttons steel
    // blue, captions dark teal.
    for (uint32_t w = 0; w < std::size(kLabelChars); ++w) {
        const int16_t half = int16_t(3 * kLabelChars[w] + 4);
        m.model(kButtonModels + w, quad(int16_t(-half), -8, half, 8, 0, 0, 0x6080C0FF, 0x203060FF), none, 4);
        m.model(kCaptionModels + w, quad(int16_t(-half), -8, half, 8, 0, 0, 0x207070FF, 0x103030FF), none, 4);
    }
    // Digits: the frame pair's two quads in one place, the second's slots right to left so that
    // both turn the same way.
    {
        std::vector<Vertex> v = quad(-14, -14, 14, 14, 64, 64), second = v;
        std::swap(second[0], second[1]), std::swap(second[2], second[3]);
        v += second;
        m.model(kDigitsModel, v, none, 8);
    }
    // The cursor's marker: a yellow wedge pointing right, drawn in its vertex colours; it stands
    // left of the element it marks (the screen puts it at that element's place).
    {
        const uint32_t c = 0xFFE040FF;
        std::vector<Vertex> v = {{-34, -7, 0, 0, c}, {-22, 0, 0, 0, c}, {-34, 7, 0, 0, c}, {-22, 0, 0, 0, c}};
        std::vector<uint32_t> list = {kPipeSync, 0, kFill0, kFill1};
        list += quad_tris(0);
        m.model(kArrowModel, v, list, 4);
    }
    // A setting's value: its name on quad 0 (drawn here) and the other value's on quad 1 (slots
    // 4..7, right to left), 8 characters of the small font.
    {
        std::vector<Vertex> v = quad(-28, -7, 28, 7, 48, 14, 0x806020FF, 0x402010FF), second = v;
        std::swap(second[0], second[1]), std::swap(second[2], second[3]);
        v += second;
        m.model(kValueModel, v, quad_tris(0), 8);
    }
    // The group's picture: the kind loads the 18 vertices after the first (unused) and prepares
    // the picture; the list loads its 64 x 64 texels and draws them on eight strips, 40 x 40 units.
    {
        std::vector<Vertex> v = {{0, 0, 0, 0, 0xFFFFFFFF}};
        for (int16_t k = 0; k <= 8; ++k) {
            const int16_t y = int16_t(-20 + 5 * k), t = int16_t(8 * 32 * k);
            v.push_back({-20, y, 0, t, 0xFFFFFFFF});
            v.push_back({20, y, 64 * 32, t, 0xFFFFFFFF});
        }
        std::vector<uint32_t> list = {kPipeSync,  0, 0xBA000E02, 0x00008000, kTexel0,   kTexel1,
                                      0xE6000000, 0, 0xF3000000, 0x073FF200, kPipeSync, 0,
                                      0xF5400800, 0, 0xF2000000, 0x000FC0FC};
        for (uint32_t k = 0; k < 8; ++k) list += tri2(2 * k + 1, 2 * k + 3, 2 * k + 2, 2 * k + 1, 2 * k + 2, 2 * k);
        m.model(kGroupPictureModel, v, list, 19);
    }
    for (uint32_t g = 1; g <= 8; ++g) b.u16(kGroupPictureIds + 2 * g, uint16_t(kFrontendGroupPictures + g - 1));
    // A quad that draws nothing of itself.
    m.model(kQuietModel, quad(-8, -8, 8, 8, 0, 0), none, 4, false);
    // The mode picture: two bands of the band image, 64 x 32 texels, in the texture's colours.
    {
        std::vector<uint32_t> list = {kPipeSync, 0, kTexel0, kTexel1};
        list += quad_tris(0);
        m.model(kModePictureModel, quad(-32, -16, 32, 16, 64, 32), list, 4);
    }
    // The texts: the labels, then every setting's values; their ids from kChoiceStringId.
    uint32_t at = kChoiceStrings, id = kChoiceStringId;
    const auto text = [&](const std::string& t) {
        b.u32(kStringTable + 4 * id, at);
        b.str(at, t);
        at += uint32_t(t.size() + 1);
        return id++;
    };
    for (uint32_t i = 0; i < choice_labels().size(); ++i)
        b.u16(kButtonLabels + 2 * (kFirstButton + i), uint16_t(text(choice_labels()[i])));
    uint32_t entry = kFirstValue;
    for (uint32_t k = 0; k < 10; ++k) {
        b.u32(kPairRows + 8 * k, entry);
        for (const std::string& v : setting_values(k)) b.u16(kLabelStrings + 2 * entry++, uint16_t(text(v)));
    }
    // The slots' level: "LEVEL n OF 8" (the levels run 1..8).
    b.u16(kMaxLabels + 2, 602), b.u8(0x800D44FC + 1, 8);
    // (the places of our own are large enough)
    if (at > kChoiceStringsEnd || m.vertices_end() > kChoiceVerticesEnd || m.lists_end() > kChoiceListsEnd)
        std::abort();
    return b.blocks();
}

// The mode pictures' bands (image 13): 48 bands of 16 rows, each one colour of six in turn
// inside a light rim, so that the rows a code names show which band it is.
std::vector<uint8_t> mode_bands() {
    const std::vector<uint16_t> palette = {0,
                                           rgba(28, 8, 8),
                                           rgba(8, 24, 8),
                                           rgba(8, 10, 28),
                                           rgba(28, 24, 6),
                                           rgba(6, 24, 26),
                                           rgba(24, 8, 26),
                                           rgba(30, 30, 30)};
    return ci4_image(64, 16 * 48, palette, [](uint32_t x, uint32_t y) {
        const uint32_t row = y % 16;
        if (x < 2 || x >= 62 || row < 2 || row >= 14) return uint8_t(7);
        return uint8_t(1 + (y / 16) % 6);
    });
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> frontend_choice_files() {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> files = {
        {23, digit_strip(5)}, {24, digit_strip(5)}, {13, mode_bands()}};
    for (uint32_t g = 1; g <= 8; ++g) files.push_back({kFrontendGroupPictures + g - 1, group_picture(g)});
    return files;
}

void add_frontend_element_data(SyntheticCart& cart) {
    for (const OverlayBlock& b : frontend_element_data()) cart.overlay_bytes(Overlay::Frontend, b.vram, b.bytes);
    for (const OverlayBlock& b : frontend_showcase_screens()) cart.overlay_bytes(Overlay::Frontend, b.vram, b.bytes);
    // Asset id n is archive file n - 1.
    for (auto& [id, bytes] : frontend_element_files()) cart.file(id - 1, CartFile::plain(std::move(bytes)));
}

} // namespace zarn_test
