#include "zarn_test/match_model_data.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "zarn_test/main_data.hpp"
#include "zarn_test/model_assets.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace zarn_test {

namespace {

using namespace match_models;

struct Point {
    int x, y, z;
};

// A model of boxes and flat quads in world units, stored in the asset's signed bytes with a scale
// and an offset of its own; every face has both windings (the triangle list culls back faces).
class Shape {
public:
    explicit Shape(int scale) : scale_(scale) {}

    Shape& box(Point lo, Point hi, Rgb c) {
        const size_t first = points_.size();
        for (int i = 0; i < 8; ++i) add({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}, c);
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        for (const auto& f : faces) face(first, f[0], f[1], f[2], f[3]);
        return *this;
    }
    // A quad of four corners in order round its edge.
    Shape& quad(Point a, Point b, Point c, Point d, Rgb colour) {
        const size_t first = points_.size();
        for (const Point& p : {a, b, c, d}) add(p, colour);
        face(first, 0, 1, 2, 3);
        return *this;
    }

    std::vector<uint8_t> bytes() const {
        ModelAsset m;
        m.scale_minus_one = uint8_t(scale_ - 1);
        int lo[3] = {1 << 20, 1 << 20, 1 << 20}, hi[3] = {-(1 << 20), -(1 << 20), -(1 << 20)};
        for (const Point& p : points_) {
            const int v[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
        }
        // The offset (units of 16, before the scale) puts the stored coordinates round 0.
        int8_t off[3];
        for (int a = 0; a < 3; ++a) off[a] = int8_t(std::lround(double(lo[a] + hi[a]) / 2.0 / scale_ / 16.0));
        m.ox = off[0], m.oy = off[1], m.oz = off[2];
        for (size_t i = 0; i < points_.size(); ++i) {
            const int v[3] = {points_[i].x, points_[i].y, points_[i].z};
            AssetVertex a;
            int8_t* out[3] = {&a.x, &a.y, &a.z};
            for (int k = 0; k < 3; ++k) {
                if (v[k] % scale_ != 0) throw std::logic_error("a model coordinate off its scale");
                const int stored = v[k] / scale_ - 16 * off[k];
                if (stored < -128 || stored > 127) throw std::logic_error("a model coordinate outside a byte");
                *out[k] = int8_t(stored);
            }
            a.colour = colours_[i];
            m.vertices.push_back(a);
        }
        if (m.vertices.size() > 127 || triangles_.size() > 127)
            throw std::logic_error("a model too large for its counts");
        m.triangles = triangles_;
        return m.bytes();
    }

private:
    void add(Point p, Rgb c) {
        points_.push_back(p);
        colours_.push_back(c);
    }
    void face(size_t first, int a, int b, int c, int d) {
        const auto t = [&](int i, int j, int k) {
            triangles_.push_back({uint8_t(first + size_t(i)), uint8_t(first + size_t(j)), uint8_t(first + size_t(k))});
        };
        t(a, b, c), t(a, c, d), t(a, c, b), t(a, d, c);
    }

    int scale_;
    std::vector<Point> points_;
    std::vector<Rgb> colours_;
    std::vector<std::array<uint8_t, 3>> triangles_;
};

// The arena's files (the overlay data's tables name them): base group models 930..934, the post
// group's first model 950, the corner piece 874.
constexpr uint32_t kBaseFloor = 930, kBaseApron = 931, kBaseMat = 932, kBaseSquare = 933, kPostModel = 950,
                   kCornerPiece = 874;

// Body parts 1..22 (20 none) in the body's frame, its origin at the waist's joint, the feet
// the motions' waist height (match_motions::kPelvisHeight, 96) below it, facing -z (the world is
// drawn mirrored in x); `own` takes the wrestler's colour, else the fixed one. Each part
// turns about its joint (the joint table below); the head's model is made upside down about its
// joint, as the playback turns the head half round z. Parts 21 and 22 ride on the hands.
struct Part {
    Point lo, hi;
    bool own;
    Rgb fixed;
};
constexpr Rgb kPad = {250, 250, 250};
const Part kParts[23] = {
    {{0, 0, 0}, {0, 0, 0}, false, {}},              // 0: the root
    {{-18, -8, -10}, {18, 10, 10}, true, {}},       // 1: waist
    {{-20, 14, -12}, {20, 50, 12}, true, {}},       // 2: chest
    {{-16, -20, -11}, {16, -8, 11}, true, {}},      // 3: trunks
    {{-5, 50, -5}, {5, 54, 5}, false, kSkin},       // 4: neck
    {{-10, 32, -10}, {10, 54, 10}, false, kSkin},   // 5: head (upside down about y 54)
    {{-38, 18, -7}, {-24, 50, 7}, false, kSkin},    // 6: left upper arm
    {{-38, -14, -6}, {-24, 12, 6}, false, kSkin},   // 7: left forearm
    {{-38, -28, -5}, {-26, -18, 5}, false, kSkin},  // 8: left hand
    {{-16, -54, -8}, {-3, -22, 8}, true, {}},       // 9: left thigh
    {{-16, -86, -7}, {-3, -58, 7}, true, {}},       // 10: left shin
    {{-18, -96, -12}, {-2, -88, 8}, false, kBoots}, // 11: left boot
    {{-16, -58, -9}, {-3, -54, 9}, false, kPad},    // 12: left knee pad
    {{24, 18, -7}, {38, 50, 7}, false, kSkin},      // 13: right upper arm
    {{24, -14, -6}, {38, 12, 6}, false, kSkin},     // 14: right forearm
    {{26, -28, -5}, {38, -18, 5}, false, kSkin},    // 15: right hand
    {{3, -54, -8}, {16, -22, 8}, true, {}},         // 16: right thigh
    {{3, -86, -7}, {16, -58, 7}, true, {}},         // 17: right shin
    {{2, -96, -12}, {18, -88, 8}, false, kBoots},   // 18: right boot
    {{3, -58, -9}, {16, -54, 9}, false, kPad},      // 19: right knee pad
    {{0, 0, 0}, {0, 0, 0}, false, {}},              // 20: none
    {{-40, -18, -8}, {-22, -14, 8}, true, {}},      // 21: left wristband
    {{22, -18, -8}, {40, -14, 8}, true, {}},        // 22: right wristband
};
// The skeleton of parts 1..19: each part's joint in the body's frame and the part it hangs from
// (0: none, the waist, whose place comes from the keyframes); every parent comes before its
// children in part order.
constexpr Joint kJoints[20] = {{0, 0, 0},     {0, 0, 0},     {0, 12, 1},    {0, 0, 1},     {0, 50, 2},
                               {0, 54, 4},    {-31, 48, 2},  {-31, 16, 6},  {-31, -14, 7}, {-9, -20, 1},
                               {-9, -56, 9},  {-9, -86, 10}, {-9, -56, 10}, {31, 48, 2},   {31, 16, 13},
                               {31, -14, 14}, {9, -20, 1},   {9, -56, 16},  {9, -86, 17},  {9, -56, 17}};
constexpr uint32_t kJointOffsets = 0x8002DF70, kPartOrder = 0x8002DF99, kPartParents = 0x8002DFAC;
// The body-type model array's element of each part: parts 1..17 take p - 1, parts 18 and 19
// elements 19 and 20 (17 and 18 are parts 21 and 22's own).
constexpr int8_t source_of(uint32_t p) { return int8_t(p <= 17 ? p - 1 : p + 1); }
constexpr uint32_t kElements = 21;
uint32_t part_of_element(uint32_t n) { return n == 17 ? 21 : n == 18 ? 22 : n <= 16 ? n + 1 : n - 1; }

// Main-segment tables of the game core (their addresses are the game's) and ours.
constexpr uint32_t kGroupKinds = 0x8002F448, kScaleFactors = 0x8002F194, kPoolB = 0x800362C0, kPoolC = 0x800320F0;
constexpr uint32_t kBodyModelArrays = 0x8002F0E4, kPartSources = 0x8002EA14, kOptionLists = 0x80030E44,
                   kPresetTable = 0x8003EE58;
constexpr uint32_t kCrossVertical = 0x8003EEA8, kCrossOutward = 0x8003EEAC, kCrossGrey = 0x8003EEB4,
                   kRecordSides = 0x8003EEB8, kRestHeights = 0x8003EEBC, kSideAngle = 0x80040388;
constexpr uint32_t kRosterGroup = 2, kScaleIndex = 1;
// The front end's grids list roster group 1 (zarn_test/frontend_data.hpp): its two members are
// these two wrestlers as well, so that a match set up in the menus fights them.
constexpr uint32_t kMenuRosterGroup = 1;
// Ours, in room the game's tables leave free: kinds, look arrays, model arrays, the option list,
// set and record, the presets, then the look records (0x60 bytes each: their texture pairs are
// read up to the highest part source, 20, at +0x54, all zero).
constexpr uint32_t kKinds = 0x80034400, kLookArrays = 0x80034410, kModelArrays = 0x80034440, kOptionList = 0x800344C0,
                   kOptionSet = 0x800344D0, kOptionRec = 0x800344E0, kPresets = 0x80034500, kPresetRec = 0x80034510,
                   kLookRecs = 0x80034540, kLookBytes = 0x60;
constexpr uint32_t kFirstPartFile = 3001, kFilesPerWrestler = 30;
// The character records of the two (the database's group 2: its list of record words, then the
// records of 32 bytes), with their names after them: the name shown, then in braces the one the
// results list.
constexpr uint32_t kDbGroup2 = 0x80048C9C + 16 * kRosterGroup, kDbList = 0x80034600, kDbRecords = 0x80034610,
                   kDbRecordBytes = 32, kDbNames = 0x80034650;
constexpr const char* kNames[2] = {"RED{THE RED ONE}", "GREEN{THE GREEN ONE}"};

struct Wrestler {
    uint16_t kind;
    uint32_t pool;
    uint8_t body_type;
    Rgb colour;
};
constexpr Wrestler kWrestlers[2] = {{15, kPoolB, 1, kRed}, {29, kPoolC, 2, kGreen}};

void put(SyntheticCart& cart, uint32_t file, const Shape& s) { cart.file(file - 1, CartFile::plain(s.bytes())); }

void add_ring(SyntheticCart& cart) {
    const int m = kMatHalf, h = kRingHeight, f = kFloorHalf;
    put(cart, kBaseFloor, Shape(4).quad({-f, 0, -f}, {f, 0, -f}, {f, 0, f}, {-f, 0, f}, kFloor));
    Shape apron(2);
    const Point corners[4] = {{-m, 0, -m}, {m, 0, -m}, {m, 0, m}, {-m, 0, m}};
    for (int i = 0; i < 4; ++i) {
        const Point a = corners[i], b = corners[(i + 1) % 4];
        apron.quad(a, b, {b.x, h, b.z}, {a.x, h, a.z}, kApron);
    }
    put(cart, kBaseApron, apron);
    put(cart, kBaseMat, Shape(2).quad({-m, h, -m}, {m, h, -m}, {m, h, m}, {-m, h, m}, kMat));
    put(cart, kBaseSquare,
        Shape(2).quad({-60, h + 2, -60}, {60, h + 2, -60}, {60, h + 2, 60}, {-60, h + 2, 60}, kMatSquare));
    // The post at the post node's corner (the four post nodes turn it round). It belongs in the
    // post group, which the frame draws first, before the ring and the wrestlers: the game sets
    // no depth test, so draw order alone hides one surface behind another. The corner piece is
    // drawn after the wrestlers and has nothing to draw: a post there covered any wrestler
    // standing in front of a far corner.
    put(cart, kPostModel, Shape(2).box({m - 12, h, m - 12}, {m, h + 120, m}, kPost));
    put(cart, kCornerPiece, Shape(2));
}

void add_ropes(MainData& d) {
    // Each rope is two ribbons: vertices 0 and 1 above and below its line, 2 and 3 before and
    // behind it, all of one grey; the four sides a quarter turn apart, each its own record side.
    const int8_t vertical[4] = {kRopeHalf, -kRopeHalf, 0, 0}, outward[4] = {0, 0, kRopeHalf, -kRopeHalf};
    for (uint32_t i = 0; i < 4; ++i) {
        d.u8(kCrossVertical + i, uint8_t(vertical[i]));
        d.u8(kCrossOutward + i, uint8_t(outward[i]));
        d.u8(kCrossGrey + i, kRopeGrey);
        d.u8(kRecordSides + i, uint8_t(i));
    }
    for (uint32_t k = 0; k < 3; ++k) d.u8(kRestHeights + k, kRopeHeights[k]);
    d.f64(kSideAngle, 90.0);
}

void add_skeleton(MainData& d) {
    for (uint32_t k = 1; k <= 19; ++k) {
        d.u8(kJointOffsets + 2 * k, uint8_t(kJoints[k].x));
        d.u8(kJointOffsets + 2 * k + 1, uint8_t(kJoints[k].y));
        d.u8(kPartParents + k, uint8_t(kJoints[k].parent));
        d.u8(kPartOrder + k - 1, uint8_t(k));
    }
}

void add_names(MainData& d) {
    d.u32(kDbGroup2, kDbList);
    d.u32(kDbGroup2 + 4, 2);
    uint32_t name = kDbNames;
    for (uint32_t w = 0; w < 2; ++w) {
        const uint32_t r = kDbRecords + kDbRecordBytes * w;
        d.u32(kDbList + 4 * w, r);
        d.u16(r + 2, uint16_t(w == 0 ? kRedSelection : kGreenSelection));
        d.u8(r + 4, uint8_t(w + 1)); // roster numbers 1 and 2
        d.u32(r + 8, name);
        for (const char* c = kNames[w]; *c != 0; ++c) d.u8(name++, uint8_t(*c));
        d.u8(name++, 0);
    }
}

void add_wrestlers(SyntheticCart& cart, MainData& d) {
    for (const uint32_t g : {kRosterGroup, kMenuRosterGroup}) {
        d.u32(kGroupKinds + 4 * g, kKinds);
        d.u32(kOptionLists + 4 * g, kOptionList);
        d.u32(kPresetTable + 4 * g, kPresets);
    }
    d.f32(kScaleFactors + 4 * kScaleIndex, 1.0f);
    d.u32(kOptionSet, kOptionRec);
    for (uint32_t p = 1; p <= 19; ++p) d.u8(kPartSources + p, uint8_t(source_of(p)));
    for (uint32_t w = 0; w < 2; ++w) {
        const Wrestler& x = kWrestlers[w];
        const uint32_t look_array = kLookArrays + 8 * w, look = kLookRecs + kLookBytes * w,
                       models = kModelArrays + 0x40 * w;
        d.u16(kKinds + 2 * w, uint16_t(kScaleIndex << 12 | x.kind));
        // Variant 0 of the kind's pool: the look record, which is texture set 0 as well (its pairs
        // name no textures: the parts keep their vertex colours).
        d.u32(x.pool, look_array);
        d.u32(look_array, look);
        d.u16(look, x.body_type);
        d.u32(kBodyModelArrays + 4 * x.body_type, models);
        d.u32(kOptionList + 4 * w, kOptionSet);
        d.u32(kPresets + 4 * w, kPresetRec);
        for (uint32_t n = 0; n < kElements; ++n) {
            const uint32_t file = kFirstPartFile + kFilesPerWrestler * w + n;
            d.u16(models + 2 * n, uint16_t(file));
            const Part& part = kParts[part_of_element(n)];
            put(cart, file, Shape(1).box(part.lo, part.hi, part.own ? x.colour : part.fixed));
        }
    }
}

} // namespace

namespace match_models {
PartBox part_box(uint32_t part) {
    const Part& p = kParts[part < 23 ? part : 0];
    return {{p.lo.x, p.lo.y, p.lo.z}, {p.hi.x, p.hi.y, p.hi.z}};
}
Joint joint(uint32_t part) { return kJoints[part < 20 ? part : 0]; }
} // namespace match_models

void add_match_models(SyntheticCart& cart) {
    MainData d;
    add_ring(cart);
    add_ropes(d);
    add_wrestlers(cart, d);
    add_skeleton(d);
    add_names(d);
    d.apply(cart);
}

} // namespace zarn_test
