// The ring ropes: four side nodes of three ropes each, bent into a tent shape by their rope
// records; scripted movements and body-part contacts set the records, and every frame the ropes
// swing back towards rest and their vertices follow.
#include <bit>
#include <cmath>
#include <cstdio>

#include "../sdk/sdk.hpp"
#include "core.hpp"

using namespace game;
namespace sn = game::scene_node;
namespace rr = game::render_rec;

namespace {

// A side has 7 columns of 3 ropes with 4 corners each: 84 vertices of 16 bytes, or 1344. The list
// buffer is larger than the 12 eight-byte commands that rope_dl_build writes.
constexpr uint32_t kVertexBytes = 1344, kListBytes = 512;
// How far a side's ropes rest from the ring centre. fx_init places the side nodes at this
// distance, and rope_contact_apply subtracts it to turn a world coordinate into a displacement, so
// both must use the same value.
constexpr float kRopeDistance = 230.0f;

// rope_rec fields.
namespace rope {
// position is where along the side the tent peaks; vertical and outward are the peak's current
// displacement from rest. Each step is added once a frame, and frames counts down to the end of
// the phase, when the displacement should have met its target.
constexpr uint32_t kind = 0x00, frames = 0x02, position = 0x04, vertical = 0x08, outward = 0x0C, vertical_target = 0x14,
                   outward_target = 0x18, vertical_step = 0x20, outward_step = 0x24;
constexpr uint32_t kBytes = 40;
} // namespace rope

// Sides and record sides are 0..3 and ropes 0..2 here: the routines refuse any other.
uint32_t side_node(uint32_t n) { return data::rope_side_nodes + sn::kBytes * n; }
// n is the record side, which record_side looks up from a logical side. Three 40-byte records make
// the stride of 120, so side 2, rope 1 lies 280 bytes in.
uint32_t rope_rec(uint32_t n, uint32_t k) { return data::rope_rec + 120 * n + rope::kBytes * k; }
// s is the logical side here. Each entry is two halfwords, the slot and then the contact code.
uint32_t contact(uint32_t s, uint32_t k) { return data::rope_contact + 12 * s + 4 * k; }
// The record side of logical side s (0..3) from the game's table, refused with one line when the
// table names no side.
bool record_side(const uint8_t* rdram, const char* routine, int32_t s, uint32_t& n) {
    // The side is checked before it indexes the table, and the table's answer before it indexes
    // any record. On false n is left unset, so callers must return at once.
    if (!index_ok(routine, "side", s, 4)) return false;
    const uint8_t v = rdram_read_u8(rdram, data::rope_record_sides + uint32_t(s));
    if (!index_ok(routine, "record side", v, 4)) return false;
    n = v;
    return true;
}
// Columns run from -224 to 220 in steps of 74.
int32_t column_x(uint32_t c) { return 74 * int32_t(c) - 224; }
// Keeps the peak at least 44 units from the rope ends at -224 and 224, so the divisions in
// rope_vertices_update stay well away from zero.
float clamp180(float p) { return p < -180.0f ? -180.0f : p > 180.0f ? 180.0f : p; }
uint32_t f32_arg(float v) { return f32_bits(v); }

// Outward comes before vertical, matching rope_set_motion's argument order, whereas the rope lists
// in rope_move give vertical first.
void set_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t rec, int32_t kind, int32_t frames, float p,
                float outward, float vertical) {
    call(rdram, ctx, rope_set_motion,
         {rec, uint32_t(kind), uint32_t(frames), f32_arg(p), f32_arg(outward), f32_arg(vertical)});
}

// One direction of a rope's swing for fx_update: the displacement steps, and at the end of a
// phase the target turns back smaller, or the direction comes to rest below the threshold.
// Returns true when this direction came to rest.
bool swing(uint8_t* rdram, uint32_t disp, uint32_t target, uint32_t step, int32_t left, double rebound, double factor,
           double threshold) {
    // A zero step marks a direction at rest. It reports false, so true is returned only on the
    // frame in which the direction stops.
    if (rdram_read_f32(rdram, step) == 0.0f) return false;
    // The step is added before the end of the phase is tested, so the last frame of a phase still
    // moves the rope.
    const float d = rdram_read_f32(rdram, disp) + rdram_read_f32(rdram, step);
    rdram_write_f32(rdram, disp, d);
    if (left > 0) return false;
    // The target changes sides and is scaled: with a rebound of 0.5, a target of 10 becomes -5,
    // then 2.5, until it drops below the threshold.
    const float t = float(-double(rdram_read_f32(rdram, target)) * rebound);
    rdram_write_f32(rdram, target, t);
    if (std::fabs(double(t)) < threshold) {
        rdram_write_f32(rdram, disp, 0.0f);
        rdram_write_f32(rdram, target, 0.0f);
        rdram_write_f32(rdram, step, 0.0f);
        return true;
    }
    // The next phase lands on its target only if factor times the phase length is 1; fx_update
    // sets that length, so the factor and the frame counts must be changed together.
    rdram_write_f32(rdram, step, float(double(t - d) * factor));
    return false;
}

} // namespace

// (side node): x, texture coordinates and colours of the 84 vertices
void game::rope_vertices_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t buf = rdram_read_u32(rdram, gpr_u32(ctx, reg::a0) + sn::vertices);
    if (buf == 0) return;
    // The vertex order is column, then rope, then corner. rope_vertices_update, the triangles in
    // rope_dl_build and the 192-byte offsets in rope_side_build all depend on it.
    for (uint32_t c = 0; c < 7; ++c)
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t v = buf + 16 * (12 * c + 4 * k + i);
                const int32_t x = column_x(c);
                call(rdram, ctx, sdk::gu_random);
                // Drawn anew for each vertex, so the texture is slightly uneven along the rope.
                // The remainder keeps the sign of the random number.
                const int32_t r = result_s32(ctx) % 8;
                const uint8_t grey = rdram_read_u8(rdram, data::rope_cross_grey + i);
                rdram_write_u16(rdram, v + 0, uint16_t(x));
                // Texture coordinates are fixed point with five fraction bits, hence the factor
                // 32. Adding 224 makes column 0 start at 0 before the random shift.
                rdram_write_u16(rdram, v + 8, uint16_t((x + r + 224) * 32));
                rdram_write_u16(rdram, v + 10, uint16_t(rdram_read_u8(rdram, data::rope_cross_texture + i) * 32));
                rdram_write_u8(rdram, v + 12, grey);
                rdram_write_u8(rdram, v + 13, grey);
                rdram_write_u8(rdram, v + 14, grey);
                rdram_write_u8(rdram, v + 15, 255);
            }
}

// (vertex buffer, side): y and z of the tent-shaped ropes
void game::rope_vertices_update::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!index_ok(game::rope_vertices_update.name, "side", gpr_s32(ctx, reg::a1), 4)) return;
    const uint32_t buf = gpr_u32(ctx, reg::a0), n = gpr_u32(ctx, reg::a1);
    // fx_update passes the node's pointer without testing it, so a null buffer has to be caught
    // here.
    if (buf == 0) return;
    // Each side's 40-byte block holds six render record pointers, then from 0x18 seven signed
    // halfwords with the outward offset of each column.
    const uint32_t items = data::rope_items_rec + 40 * n;
    for (uint32_t c = 0; c < 7; ++c) {
        const int32_t x = column_x(c);
        float z2 = 0.0f;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t rec = rope_rec(n, k);
            const float p = rdram_read_f32(rdram, rec + rope::position);
            // The weight rises from 0 at -224 to 1 at the peak and falls towards 0 at 224. With
            // the peak at 0, column 1 (x = -150) gets 74 / 224, about 0.33, so a vertical
            // displacement of -10 lowers it by about 3.3. A column exactly at the peak takes the
            // second branch and gets 1.
            const float w = float(x) < p ? float(x + 224) / (p + 224.0f) : float(224 - x) / (224.0f - p);
            const float y = float(rdram_read_u8(rdram, data::rope_rest_heights + k)) +
                            rdram_read_f32(rdram, rec + rope::vertical) * w;
            const float z = rdram_read_f32(rdram, rec + rope::outward) * w;
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t v = buf + 16 * (12 * c + 4 * k + i);
                // The corner offsets are signed bytes; without the cast, negative ones would be
                // read as 128 to 255.
                const float oy = float(int8_t(rdram_read_u8(rdram, data::rope_cross_vertical + i)));
                const float oz = float(int8_t(rdram_read_u8(rdram, data::rope_cross_outward + i)));
                rdram_write_u16(rdram, v + 2, uint16_t(mips_trunc_w(oy + y)));
                rdram_write_u16(rdram, v + 4, uint16_t(mips_trunc_w(oz + z)));
            }
            // After the loop this holds the value of rope 2, the last one, and that alone is
            // stored for the column.
            z2 = z;
        }
        rdram_write_u16(rdram, items + 0x18 + 2 * c, uint16_t(mips_trunc_w(z2)));
    }
    // Record p spans columns p and p + 1 and takes the larger of their two offsets as its centre's
    // z. Records are missing when the side could not be built.
    for (uint32_t p = 0; p < 6; ++p) {
        const uint32_t rec = rdram_read_u32(rdram, items + 4 * p);
        if (rec == 0) continue;
        const int16_t a = rdram_read_s16(rdram, items + 0x18 + 2 * p),
                      b = rdram_read_s16(rdram, items + 0x18 + 2 * p + 2);
        rdram_write_f32(rdram, rec + rr::centre + 8, float(a > b ? a : b));
    }
}

// (display-list buffer): both faces drawn in shade colour, two ribbons per rope
void game::rope_dl_build::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t p = gpr_u32(ctx, reg::a0);
    // This command stores each vertex index doubled, so vertex 14 is written as 28.
    const auto tri2 = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
        emit(rdram, p, 0xB1000000u | (2 * a) << 16 | (2 * b) << 8 | 2 * c, (2 * d) << 16 | (2 * e) << 8 | 2 * f);
    };
    // Mode bits outlive the list. Of the two cleared here, 0x2000 is set again before the list
    // ends.
    emit(rdram, p, 0xB6000000, 0x00003000);
    emit(rdram, p, 0xB900031D, 0x0F0A4000);
    emit(rdram, p, 0xFCFFFFFF, 0xFFFE793C);
    // Vertices 0 to 11 are one column and 12 to 23 the next, so adding 12 to an index crosses the
    // segment. For rope 1 the first ribbon is the triangles 6, 7, 18 and 7, 18, 19. Indices are
    // relative to a record's own vertices, so one list serves all six segments.
    for (uint32_t j = 0; j < 3; ++j) {
        tri2(4 * j + 2, 4 * j + 3, 4 * j + 14, 4 * j + 3, 4 * j + 14, 4 * j + 15);
        tri2(4 * j, 4 * j + 1, 4 * j + 12, 4 * j + 1, 4 * j + 12, 4 * j + 13);
    }
    emit(rdram, p, kPipeSync, 0);
    emit(rdram, p, 0xB7000000, 0x00002000);
    emit(rdram, p, kEndDl, 0);
}

// (side): buffers, display list and one render record per column pair
void game::rope_side_build::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!index_ok(game::rope_side_build.name, "side", gpr_s32(ctx, reg::a0), 4)) return;
    const uint32_t n = gpr_u32(ctx, reg::a0), node = side_node(n);
    const uint32_t vtx = heap_take(rdram, ctx, kVertexBytes);
    // The second buffer is only requested once the first was obtained, so a zero list covers both
    // failures and only vtx may need freeing.
    const uint32_t list = vtx != 0 ? heap_take(rdram, ctx, kListBytes) : 0;
    if (list == 0) {
        // Without its buffers the side draws nothing; nothing is written through address 0.
        std::fprintf(stderr, "[krv][rope] side %u not built: the heap has no room\n", n);
        if (vtx != 0) call(rdram, ctx, heap_free, {vtx});
        return;
    }
    rdram_write_u32(rdram, node + sn::vertices, vtx);
    rdram_write_u32(rdram, node + sn::display_list, list);
    call(rdram, ctx, rope_dl_build, {list});
    for (uint32_t p = 0; p < 6; ++p) {
        // Cleared before each attach and read back afterwards, so every pass works on the record
        // it has just obtained. In the end the node names only the last one; rope_items_rec keeps
        // all six for rope_vertices_update.
        rdram_write_u32(rdram, node + sn::first_rec, 0);
        call(rdram, ctx, render_item_attach, {node, 0});
        call(rdram, ctx, render_list_add, {node});
        const uint32_t rec = rdram_read_u32(rdram, node + sn::first_rec);
        rdram_write_u32(rdram, rec + rr::ucode, 1);
        rdram_write_u16(rdram, rec + rr::vertex_count, 24);
        rdram_write_u16(rdram, rec + rr::vertex_index, 0);
        rdram_write_f32(rdram, rec + rr::centre + 4, 180.0f);
        // One column is 12 vertices of 16 bytes, 192 in all. Neighbouring records share a column,
        // and the last one, 960 + 24 * 16, ends exactly at the buffer's 1344 bytes.
        rdram_write_u32(rdram, rec + rr::vertices, vtx + 192 * p);
        // Midway between the segment's two columns: for p = 0, (-224 + -150) / 2 = -187.
        rdram_write_f32(rdram, rec + rr::centre, float(74 * int32_t(p) - 187));
        rdram_write_u32(rdram, data::rope_items_rec + 40 * n + 4 * p, rec);
    }
    call(rdram, ctx, rope_vertices_init, {node});
    // Comes after the records are stored, because it also fills in the z of their centres.
    call(rdram, ctx, rope_vertices_update, {vtx, n});
}

// (side node)
void game::rope_side_free::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0);
    heap_release_word(rdram, ctx, node + sn::vertices);
    heap_release_word(rdram, ctx, node + sn::display_list);
}

// (rope record, kind, frames, position, outward target, vertical target): the
// movement starts half-way to its targets and reaches them in `frames` frames
void game::rope_set_motion::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = arg_u32(rdram, ctx, 0);
    const int16_t kind = int16_t(arg_u32(rdram, ctx, 1)), frames = int16_t(arg_u32(rdram, ctx, 2));
    const float p = arg_f32_bits(rdram, ctx, 3), tz = arg_f32_bits(rdram, ctx, 4), ty = arg_f32_bits(rdram, ctx, 5);
    // With a vertical target of -10 over 6 frames the rope starts at -5 and moves by -5 / 6 a
    // frame, reaching -10 on the sixth update.
    const float dy = float(double(ty) * 0.5), dz = float(double(tz) * 0.5);
    rdram_write_f32(rdram, rec + rope::position, p);
    rdram_write_f32(rdram, rec + rope::vertical, dy);
    rdram_write_f32(rdram, rec + rope::outward, dz);
    rdram_write_f32(rdram, rec + rope::vertical_target, ty);
    rdram_write_f32(rdram, rec + rope::outward_target, tz);
    // Zero frames would divide by zero. The zero step makes the swing ignore this direction, so
    // the rope stays where it was put.
    rdram_write_f32(rdram, rec + rope::vertical_step, frames != 0 ? (ty - dy) / float(frames) : 0.0f);
    rdram_write_f32(rdram, rec + rope::outward_step, frames != 0 ? (tz - dz) / float(frames) : 0.0f);
    rdram_write_u16(rdram, rec + rope::kind, uint16_t(kind));
    rdram_write_u16(rdram, rec + rope::frames, uint16_t(frames));
}

// Every contacted rope pressed to its body part
void game::rope_contacts_update::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t k = 0; k < 3; ++k) {
            const int32_t slot = rdram_read_s16(rdram, contact(s, k)), code = rdram_read_s16(rdram, contact(s, k) + 2);
            // rope_contact_set stores no slot past 3.
            if (slot < 0 || slot > 3 || code == 0) continue;
            // The code indexes a byte table of bone numbers; the result is the address of that
            // bone's world centre in the slot's pose.
            const auto bone = [&](int32_t c) {
                return pose_at(slot, rdram_read_u8(rdram, data::contact_bones + uint32_t(c))) + bone_rec::world_centre;
            };
            double x, y, z;
            // A code with both low bits set stands for two bones, and the point is midway between
            // them: 3 uses codes 2 and 1, 7 uses 6 and 5.
            if ((code & 3) == 3) {
                const uint32_t b1 = bone(code & ~1), b2 = bone(code & ~2);
                x = (double(rdram_read_f32(rdram, b1)) + rdram_read_f32(rdram, b2)) * 0.5;
                z = (double(rdram_read_f32(rdram, b1 + 8)) + rdram_read_f32(rdram, b2 + 8)) * 0.5;
                y = ((double(rdram_read_f32(rdram, b1 + 4)) - 2.0) + (double(rdram_read_f32(rdram, b2 + 4)) - 2.0)) *
                    0.5;
            } else {
                const uint32_t b = bone(code);
                x = rdram_read_f32(rdram, b);
                z = rdram_read_f32(rdram, b + 8);
                y = double(rdram_read_f32(rdram, b + 4)) - 2.0;
            }
            const float fx = float(x), fz = float(z);
            float along = fx, out = fz;
            // Turns world x and z into a distance along the side and one outwards, so that out is
            // positive away from the ring centre on each side: +z, +x, -z and -x for sides 0 to 3.
            switch (s) {
            case 1: along = fz, out = fx; break;
            case 2: out = -fz; break;
            case 3: along = fz, out = -fx; break;
            default: break;
            }
            // Repeated every frame while the contact lasts, which overwrites any movement in the
            // rope's record. When it ends, the last targets and steps remain and the rope swings
            // free.
            call(rdram, ctx, rope_contact_apply, {s, k, 0, 6, f32_arg(along), f32_arg(out), f32_arg(float(y))});
        }
}

// (slot, code, side, rope): code 0 or slot -1 ends the contact
void game::rope_contact_set::body(uint8_t* rdram, RegisterContext* ctx) {
    // Sign-extending first turns a negative side or rope into a huge unsigned value, so the upper
    // bounds alone refuse it too.
    const uint32_t s = uint32_t(int16_t(gpr_u32(ctx, reg::a2))), k = uint32_t(int16_t(gpr_u32(ctx, reg::a3)));
    // Sides are 0..3 and ropes 0..2: anything else would write past the contact block. A slot
    // past 3 names no wrestler (a negative one ends the contact).
    if (s > 3 || k > 2) {
        std::fprintf(stderr, "[krv][rope] contact on side %d rope %d ignored\n", int32_t(s), int32_t(k));
        return;
    }
    if (arg_s16(ctx, reg::a0) > 3) {
        std::fprintf(stderr, "[krv][rope] contact of slot %d ignored\n", arg_s16(ctx, reg::a0));
        return;
    }
    // A negative slot is stored as it is and rope_contacts_update skips it, which is what ends the
    // contact.
    rdram_write_u16(rdram, contact(s, k), uint16_t(gpr_u32(ctx, reg::a0)));
    rdram_write_u16(rdram, contact(s, k) + 2, uint16_t(gpr_u32(ctx, reg::a1)));
}

// (side, rope, kind, frames, along, outward, height): the rope pressed to the
// point, with a rebound to follow when the contact ends
void game::rope_contact_apply::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = int16_t(arg_u32(rdram, ctx, 0));
    const uint32_t k = uint32_t(int16_t(arg_u32(rdram, ctx, 1)));
    const int16_t kind = int16_t(arg_u32(rdram, ctx, 2)), frames = int16_t(arg_u32(rdram, ctx, 3));
    float a = arg_f32_bits(rdram, ctx, 4);
    const float o = arg_f32_bits(rdram, ctx, 5), h = arg_f32_bits(rdram, ctx, 6);
    uint32_t n;
    if (!index_ok(game::rope_contact_apply.name, "rope", int32_t(k), 3) ||
        !record_side(rdram, game::rope_contact_apply.name, s, n))
        return;
    const uint32_t rec = rope_rec(n, k);
    // World values become offsets from rest: a point 250 units out gives 250 - 230 = 20 outwards.
    const float dy = h - float(rdram_read_u8(rdram, data::rope_rest_heights + k)), dz = o - kRopeDistance;
    // Record sides 0 and 1 run against the world axis, so the position is mirrored; rope_move does
    // the same.
    if (n <= 1) a = -a;
    rdram_write_f32(rdram, rec + rope::position, clamp180(a));
    rdram_write_f32(rdram, rec + rope::vertical, dy);
    rdram_write_f32(rdram, rec + rope::outward, dz);
    if (frames != 0) {
        // With a factor of 0.5, a rope pressed down by 12 gets the target 6 and the step 18 / 6 =
        // 3. fx_update adds that step in the same frame, so the rope is drawn at -9.
        const double f = read_f64(rdram, data::rope_contact_rebound);
        const float ty = float(-double(dy) * f), tz = float(-double(dz) * f);
        rdram_write_f32(rdram, rec + rope::vertical_target, ty);
        rdram_write_f32(rdram, rec + rope::outward_target, tz);
        rdram_write_f32(rdram, rec + rope::vertical_step, (ty - dy) / float(frames));
        rdram_write_f32(rdram, rec + rope::outward_step, (tz - dz) / float(frames));
    } else {
        // Without frames the old targets stay in the record but have no effect, since a zero step
        // keeps the rope still.
        rdram_write_f32(rdram, rec + rope::vertical_step, 0.0f);
        rdram_write_f32(rdram, rec + rope::outward_step, 0.0f);
    }
    rdram_write_u16(rdram, rec + rope::kind, uint16_t(kind));
    rdram_write_u16(rdram, rec + rope::frames, uint16_t(frames));
}

// (kind, side, position): a scripted movement of one, two or three ropes
void game::rope_move::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t kind = int16_t(gpr_u32(ctx, reg::a0)), s = int16_t(gpr_u32(ctx, reg::a1));
    if (kind < 1 || kind > 11) return;
    uint32_t n;
    if (!record_side(rdram, game::rope_move.name, s, n)) return;
    float p = bits_f32(gpr_u32(ctx, reg::a2));
    // Mirroring before clamping is harmless because the limits are symmetric.
    if (n < 2) p = -p;
    p = clamp180(p);
    struct Rope {
        uint32_t k;
        float vertical, outward;
    };
    StackFrame frame(ctx, 0x20);
    // The movement's own number is stored as the record's kind unless as replaces it. fx_update
    // gives kind 7 special treatment, so the stored number matters.
    const auto move = [&](uint32_t side, std::initializer_list<Rope> ropes, int32_t frames, float at, int32_t as = -1) {
        for (const Rope& r : ropes)
            set_motion(rdram, ctx, rope_rec(side, r.k), as < 0 ? kind : as, frames, at, r.outward, r.vertical);
    };
    switch (kind) {
    case 1: move(n, {{2, -10, 0}}, 6, p); break;
    case 2: move(n, {{2, 10, 0}, {1, -10, 0}}, 12, p); break;
    case 3: move(n, {{0, 10, 0}}, 12, p); break;
    case 4: move(n, {{2, 15, 0}, {1, -15, 0}}, 10, p); break;
    case 5: move(n, {{1, 15, 0}, {0, -15, 0}}, 10, p); break;
    // Rope 2 starts 30 units out and moves 2.5 a frame to reach 60 on the twelfth.
    case 6: move(n, {{2, 0, 60}, {1, 0, 40}, {0, 0, 20}}, 12, p); break;
    case 7: move(n, {{2, -3, 65}, {1, -3, 40}, {0, 0, 20}}, 7, p); break;
    case 8: move(n, {{2, 10, 0}, {1, 10, 0}, {0, 10, 0}}, 6, p); break;
    case 9:
        // The caller's position is ignored: the ropes bend at the -220 end of this side and the
        // 220 end of the side before it, where side 0 wraps round to 3. These positions skip
        // clamp180, yet the smaller divisor is still 4.
        move(n, {{2, -5, 10}, {1, -5, 10}, {0, -5, 10}}, 4, -220.0f);
        move((n - 1) & 3u, {{2, -5, 10}, {1, -5, 10}, {0, -5, 10}}, 4, 220.0f);
        break;
    case 10:
        for (uint32_t side = 0; side < 4; ++side) move(side, {{2, 6, 0}, {1, 6, 0}, {0, 6, 0}}, 4, 0.0f);
        break;
    // Only 11 gets here. Zero targets and zero frames put all three ropes at rest, stored as kind
    // 0.
    default: move(n, {{2, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 0, 0.0f, 0); break;
    }
}

// The four sides built, their ropes at rest and their contacts ended
void game::fx_init::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x60);
    // The 64-byte matrix fills the frame from 0x20 up to its end at 0x60.
    const uint32_t rotation = frame.at(0x20);
    const double step = read_f64(rdram, data::rope_side_angle);
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t node = side_node(n);
        // The records must be at rest before rope_side_build, which computes the first vertices
        // from them.
        call(rdram, ctx, rope_move, {11, n, 0});
        call(rdram, ctx, node_init, {node, 4, 0, 0, f32_arg(kRopeDistance)});
        call(rdram, ctx, math_mtx_rotate_y, {rotation, f32_arg(float(double(n) * step))});
        // The node is first moved out and then turned about the ring centre, which spreads the
        // sides around the ring. Swapping the operands would turn each side on the spot instead.
        call(rdram, ctx, sdk::gu_mtx_cat_f, {node + sn::local, rotation, node + sn::local});
        call(rdram, ctx, rope_side_build, {n});
        call(rdram, ctx, node_update_world, {node});
        for (uint32_t k = 0; k < 3; ++k) {
            rdram_write_u16(rdram, contact(n, k), 0xFFFF);
            rdram_write_u16(rdram, contact(n, k) + 2, 0);
        }
    }
}

// One frame of every rope's swing, then the vertices of all four sides
void game::fx_update::body(uint8_t* rdram, RegisterContext* ctx) {
    // Contacts come first, so the swing below works on the pressed position and not on last
    // frame's.
    call(rdram, ctx, rope_contacts_update);
    const double threshold = read_f64(rdram, data::rope_rest_threshold), rebound = read_f64(rdram, data::rope_rebound),
                 factor = read_f64(rdram, data::rope_step_factor);
    for (uint32_t n = 0; n < 4; ++n) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t rec = rope_rec(n, k);
            // One countdown serves both directions, so they finish their phases on the same frame.
            const int32_t left = int16_t(rdram_read_s16(rdram, rec + rope::frames) - 1);
            rdram_write_u16(rdram, rec + rope::frames, uint16_t(left));
            // The kind is cleared only once both directions are at rest; each of the two tests
            // checks the other direction's step.
            if (swing(rdram, rec + rope::vertical, rec + rope::vertical_target, rec + rope::vertical_step, left,
                      rebound, factor, threshold) &&
                rdram_read_f32(rdram, rec + rope::outward_step) == 0.0f)
                rdram_write_u16(rdram, rec + rope::kind, 0);
            // Read after the vertical swing, which may just have cleared the kind.
            const bool seven = rdram_read_s16(rdram, rec + rope::kind) == 7;
            if (swing(rdram, rec + rope::outward, rec + rope::outward_target, rec + rope::outward_step, left,
                      seven ? read_f64(rdram, data::rope_outward_rebound7) : rebound,
                      seven ? read_f64(rdram, data::rope_outward_step7) : factor, threshold) &&
                rdram_read_f32(rdram, rec + rope::vertical_step) == 0.0f)
                rdram_write_u16(rdram, rec + rope::kind, 0);
            if (left < 1) {
                // Kind 7 starts with 7 frames towards 65 outwards. With a positive rebound the
                // target then turns negative and a 13-frame phase follows; when that one ends the
                // target is positive again and the kind becomes 6. The phase starting then still
                // lasts 13 frames, and later ones 6.
                if (rdram_read_s16(rdram, rec + rope::kind) == 7) {
                    rdram_write_u16(rdram, rec + rope::frames, 13);
                    if (rdram_read_f32(rdram, rec + rope::outward_target) > 0.0f)
                        rdram_write_u16(rdram, rec + rope::kind, 6);
                } else {
                    // Ropes at rest are reloaded as well, so their counter never runs on below
                    // zero.
                    rdram_write_u16(rdram, rec + rope::frames, 6);
                }
            }
        }
        call(rdram, ctx, rope_vertices_update, {rdram_read_u32(rdram, side_node(n) + sn::vertices), n});
    }
}

// The four sides' buffers freed
void game::fx_term::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t n = 0; n < 4; ++n) call(rdram, ctx, rope_side_free, {side_node(n)});
}

// For each ring edge, 5 when its second corner lies left of its first on
// screen, else 0
void game::fx_project_corners::body(uint8_t* rdram, RegisterContext* ctx) {
    // Corners are x and z pairs on the floor plane, y = 0, and each edge's order decides which
    // corner counts as the first.
    static constexpr float kEdges[4][2][2] = {
        {{280, -280}, {280, 280}}, {{280, 280}, {-280, 280}}, {{-280, -280}, {280, -280}}, {{-280, 280}, {-280, -280}}};
    StackFrame frame(ctx, 0x30);
    const uint32_t first = frame.at(0x10), second = frame.at(0x20);
    for (uint32_t e = 0; e < 4; ++e) {
        const float pts[2][3] = {{kEdges[e][0][0], 0.0f, kEdges[e][0][1]}, {kEdges[e][1][0], 0.0f, kEdges[e][1][1]}};
        for (uint32_t i = 0; i < 3; ++i) {
            rdram_write_f32(rdram, first + 4 * i, pts[0][i]);
            rdram_write_f32(rdram, second + 4 * i, pts[1][i]);
        }
        // The second corner is passed first, so a nonzero result means that it lies further left.
        call(rdram, ctx, cam_screen_x_less, {second, first});
        rdram_write_u32(rdram, data::ring_edge_values + 4 * e, result(ctx) != 0 ? 5 : 0);
    }
}
