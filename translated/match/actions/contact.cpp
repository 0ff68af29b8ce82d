// Keeping wrestlers apart and inside their space: the push out of every wrestler a moving one
// overlaps (a fixed radius around a standing one, an ellipse around a lying one), the box of
// chosen body points kept inside the rectangle of its area with partners, a planned curve and a
// point carried along, the clamps handlers call, and two probes that test a move without making it.
#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

constexpr uint32_t kAreaBoundBytes = 16, kAreaCount = 11;
namespace bounds {
constexpr uint32_t greatest_z = 0x0, greatest_x = 0x4, least_z = 0x8, least_x = 0xC;
}
constexpr uint32_t kListEntryBytes = 12, kListEntries = 4;
// The level bits: the ring has one area, the apron and the floor one per ring side.
constexpr uint16_t kAllDirections = 0x0F00;
constexpr float kNoPush = -1.0f;
constexpr float kBoxMargin = 30.0f;
constexpr double kLyingReach = 50.0;
constexpr uint32_t kMotionFrameMark = 0x0F;

void add_xz(uint8_t* rdram, uint32_t p, float x, float z) {
    rdram_write_f32(rdram, p, rd_f(rdram, p) + x);
    rdram_write_f32(rdram, p + 8, rd_f(rdram, p + 8) + z);
}
uint32_t keep_in_area(uint8_t* rdram, RegisterContext* ctx, std::initializer_list<uint32_t> args) {
    return call_in_own_frame(rdram, ctx, wrestler_keep_in_area, args);
}

} // namespace

// (wrestler, direction bits, excluded slot, mode 0 test / 1 back /
// 2 apart) -> slot of the first wrestler in contact, or -1
void wrestler_separate_from_others::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint16_t dir = uint16_t(gpr_u32(ctx, reg::a1));
    const int8_t excluded = int8_t(gpr_u32(ctx, reg::a2));
    const int32_t mode = arg_s16(ctx, reg::a3);
    if (dir == 0) dir = kAllDirections;
    StackFrame frame = StackFrame::with_records(ctx, kListEntryBytes * kListEntries + 16);
    const uint32_t list = frame.at(0), v = frame.at(kListEntryBytes * kListEntries);
    // Only wrestlers sharing a posture bit are listed; every distance is measured before any push.
    call(rdram, ctx, wrestler_list_nearby,
         {w, w + wr::centre, list, 0, 0, rd32(rdram, w + wr::flags_low) & kLowPostures});
    int32_t first = -1;
    for (uint32_t i = 0; i < kListEntries; ++i) {
        const uint32_t e = list + kListEntryBytes * i;
        const int8_t slot = rdram_read_s8(rdram, e);
        if (slot == -1 || slot == excluded) continue;
        if (!index_ok("wrestler_separate_from_others", "listed slot", slot, 4)) continue;
        const uint32_t o = wrestler(uint32_t(slot));
        const float dist = rd_f(rdram, e + 4);
        const int32_t angle = rdram_read_s32(rdram, e + 8);
        float push = kNoPush;
        if (rd32(rdram, o + wr::flags_low) & kLowLying) {
            call(rdram, ctx, vec_ellipse_radius, {o + wr::position, w + wr::centre, rd32(rdram, o + wr::facing)});
            const double reach = double(fpr_f32(ctx, 0)) + kLyingReach;
            if (reach >= double(dist)) push = float(reach - double(dist));
        } else if (double(dist) <= read_f64(rdram, data::contact_distance)) {
            push = float(read_f64(rdram, data::contact_radius) - double(dist));
        }
        if (push == kNoPush) continue;
        if (mode == 1 || mode == 2) {
            const int32_t away = mode == 2 ? angle : rdram_read_s32(rdram, w + wr::facing);
            const int32_t back = int32_t(call(rdram, ctx, angle_add, {uint32_t(away), 2048}));
            call(rdram, ctx, vec_from_angle, {uint32_t(back), fbits(push), v});
            const float divisor = mode == 2 ? 4.0f : 2.0f;
            const float x = (dir & 0x0300) ? rd_f(rdram, v) / divisor : 0.0f;
            const float z = (dir & 0x0C00) ? rd_f(rdram, v + 8) / divisor : 0.0f;
            move_wrestler_xz(rdram, ctx, w, x, z);
        }
        if (first == -1) first = slot;
    }
    set_result_u32(ctx, uint32_t(first));
}

// (wrestler, vector) -> the first slot in contact were it moved by the vector
void wrestler_probe_contact::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), v = gpr_u32(ctx, reg::a1);
    const float x = rd_f(rdram, v), z = rd_f(rdram, v + 8);
    move_wrestler_xz(rdram, ctx, w, x, z);
    const int32_t slot = int32_t(call(rdram, ctx, wrestler_separate_from_others, {w, 0, uint32_t(-1), 0}));
    move_wrestler_xz(rdram, ctx, w, -x, -z);
    set_result_u32(ctx, uint32_t(slot));
}

// (wrestler, part mask, vector) -> the area bits were it moved by the vector
void wrestler_probe_area::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), mask = gpr_u32(ctx, reg::a1), v = gpr_u32(ctx, reg::a2);
    const float x = rd_f(rdram, v), z = rd_f(rdram, v + 8);
    move_wrestler_xz(rdram, ctx, w, x, z);
    const uint32_t bits = keep_in_area(rdram, ctx, {w, 0, 0, fbits(1.0f), 0, 0, 0, 0, mask, 0});
    move_wrestler_xz(rdram, ctx, w, -x, -z);
    set_result_u32(ctx, bits);
}

// (wrestler, divisor, direction bits, mask)
void wrestler_clamp_to_area::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, keep_in_area(rdram, ctx,
                                     {w, 0, 0, gpr_u32(ctx, reg::a1), 0, 0, 0, gpr_u32(ctx, reg::a2) & 0xFFFF,
                                      gpr_u32(ctx, reg::a3), 1}));
}

// (wrestler, partner, divisor, mask)
void wrestler_clamp_to_area_pair::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1);
    set_result_u32(ctx,
                   keep_in_area(rdram, ctx, {w, p, 0, gpr_u32(ctx, reg::a2), 0, 0, 0, 0, gpr_u32(ctx, reg::a3), 1}));
}

// (wrestler, partner, divisor, direction bits, mask)
void wrestler_clamp_to_area_pair_dir::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1), mask = arg_u32(rdram, ctx, 4);
    set_result_u32(
        ctx,
        keep_in_area(rdram, ctx, {w, p, 0, gpr_u32(ctx, reg::a2), 0, 0, 0, gpr_u32(ctx, reg::a3) & 0xFFFF, mask, 1}));
}

// (wrestler, partner 1, partner 2, divisor, direction bits, mask):
// the partners follow only up to the motion's frame mark
void wrestler_clamp_to_area_in_motion::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint32_t dir = arg_u32(rdram, ctx, 4) & 0xFFFF, mask = arg_u32(rdram, ctx, 5);
    set_result_u32(ctx, keep_in_area(rdram, ctx,
                                     {w, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2), gpr_u32(ctx, reg::a3),
                                      w + wr::motion_state, 0, 0, dir, mask, 1}));
}

// (wrestler, partner 1, partner 2, divisor, point, mask)
void wrestler_clamp_to_area_with_point::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint32_t point = arg_u32(rdram, ctx, 4), mask = arg_u32(rdram, ctx, 5);
    set_result_u32(ctx, keep_in_area(rdram, ctx,
                                     {w, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2), gpr_u32(ctx, reg::a3), 0, 0,
                                      point, 0, mask, 1}));
}

// (wrestler, partner, divisor, curve point set, mask)
void wrestler_clamp_to_area_with_curve::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), mask = arg_u32(rdram, ctx, 4);
    set_result_u32(ctx, keep_in_area(rdram, ctx,
                                     {w, gpr_u32(ctx, reg::a1), 0, gpr_u32(ctx, reg::a2), 0, gpr_u32(ctx, reg::a3), 0,
                                      0, mask, 1}));
}

// (wrestler, partner 1, partner 2, divisor, motion state, curve point set,
// point, direction bits, part mask, apply) -> the limits passed; with apply the wrestler is moved
// back inside and the others carried along
void wrestler_keep_in_area::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), p1 = gpr_u32(ctx, reg::a1), p2 = gpr_u32(ctx, reg::a2);
    const float divisor = bits_f32(gpr_u32(ctx, reg::a3));
    const uint32_t motion_state = arg_u32(rdram, ctx, 4), curve = arg_u32(rdram, ctx, 5),
                   point = arg_u32(rdram, ctx, 6);
    uint16_t dir = uint16_t(arg_u32(rdram, ctx, 7));
    const uint32_t mask = arg_u32(rdram, ctx, 8);
    const int16_t apply = int16_t(arg_u32(rdram, ctx, 9));
    const uint32_t flags = rd32(rdram, w + wr::flags_low);

    // The box around the chosen points; on the apron only the root, without extent.
    float half_w = 0.0f, half_d = 0.0f, cx, cz;
    if ((flags & kLowRing) || !(flags & kLowApron)) {
        float min_x = rd_f(rdram, w + wr::centre), max_x = min_x;
        float min_z = rd_f(rdram, w + wr::centre + 8), max_z = min_z;
        if (mask & 0x2u) min_x -= kBoxMargin, max_x += kBoxMargin, min_z -= kBoxMargin, max_z += kBoxMargin;
        for (uint32_t i = 2; i < 20; ++i) {
            if ((mask & (1u << i)) == 0) continue;
            const float x = rd_f(rdram, w + 0x50 + 16 * i), z = rd_f(rdram, w + 0x50 + 16 * i + 8);
            if (x < min_x) min_x = x;
            if (x > max_x) max_x = x;
            if (z < min_z) min_z = z;
            if (z > max_z) max_z = z;
        }
        half_w = float(double(max_x - min_x) / 2.0);
        half_d = float(double(max_z - min_z) / 2.0);
        cx = min_x + half_w;
        cz = min_z + half_d;
    } else {
        cx = rd_f(rdram, w + wr::position);
        cz = rd_f(rdram, w + wr::position + 8);
    }

    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t centre = frame.at(0);
    rdram_write_f32(rdram, centre, cx);
    rdram_write_f32(rdram, centre + 4, 0.0f);
    rdram_write_f32(rdram, centre + 8, cz);
    int32_t area = 0;
    if (!(flags & kLowRing)) {
        const int32_t side = int32_t(call(rdram, ctx, vec_ring_side, {w + wr::centre})) & 3;
        area = ((flags & kLowApron) ? 7 : 3) + side;
    }
    static_assert(kAreaCount == 11);
    const uint32_t t = data::area_bounds + kAreaBoundBytes * uint32_t(area);
    const float z_high = rd_f(rdram, t + bounds::greatest_z) - half_d,
                x_high = rd_f(rdram, t + bounds::greatest_x) - half_w;
    const float z_low = rd_f(rdram, t + bounds::least_z) + half_d, x_low = rd_f(rdram, t + bounds::least_x) + half_w;

    uint32_t bits = 0;
    float px = 0.0f, pz = 0.0f;
    for (int pass = 0; pass < 2; ++pass) {
        bits = 0, px = 0.0f, pz = 0.0f;
        if (x_low > cx) px = x_low - cx, bits |= 0x0200;
        if (x_high < cx) px = x_high - cx, bits |= 0x0100;
        if (z_high < cz) pz = z_high - cz, bits |= 0x0800;
        if (z_low > cz) pz = z_low - cz, bits |= 0x0400;
        if (area < 3 || area > 6) break;
        const uint32_t n = rd32(rdram, data::area_continuation_masks - 4 * 3 + 4u * uint32_t(area));
        if ((bits & n) == 0) {
            bits <<= 16;
            break;
        }
        bits = (bits & ~n) << 16;
        const int32_t s = (int32_t(call(rdram, ctx, vec_ring_side, {centre})) & 3) + 3;
        if (s == area) {
            bits |= n;
            break;
        }
        // Past a limit into the neighbouring side's area: its continuation decides, with the
        // limits already taken.
        area = s;
    }

    if (apply != 0) {
        if (dir == 0) dir = kAllDirections;
        const uint32_t m = uint32_t(dir) | uint32_t(dir) << 16;
        px = (bits & m & 0x03000300u) ? px / divisor : 0.0f;
        pz = (bits & m & 0x0C000C00u) ? pz / divisor : 0.0f;
        move_wrestler_xz(rdram, ctx, w, px, pz);
        bool partners = true;
        if (motion_state != 0) {
            const int32_t k = rdram_read_u8(rdram, motion_state + kMotionFrameMark);
            if (k != 0 && k < rdram_read_s16(rdram, w + wr::frame)) partners = false;
        }
        if (partners) {
            if (p1 != 0) move_wrestler_xz(rdram, ctx, p1, px, pz);
            if (p2 != 0) move_wrestler_xz(rdram, ctx, p2, px, pz);
        }
        if (curve != 0)
            for (uint32_t i = 0; i < 3; ++i) add_xz(rdram, curve + 16 * i, px, pz);
        if (point != 0) add_xz(rdram, point, px, pz);
    }
    set_result_u32(ctx, bits);
}

} // namespace match
