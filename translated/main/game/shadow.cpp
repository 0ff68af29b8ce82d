// Floor shadows: one flat piece under each body part, laid every frame on the ring or the
// arena floor beneath the part's bone, stretched along the bone's floor projection.
#include <cmath>

#include "../sdk/sdk.hpp"
#include "core.hpp"

using namespace game;
namespace sn = game::scene_node;
namespace mr = game::model_rec;

namespace {

// Pieces are numbered from 1 to 19. Node 0 of a set is their parent, so each set takes 20 nodes
// and 20 model records.
constexpr uint32_t kPieces = 19;

uint32_t node_at(uint32_t n0, uint32_t p) { return n0 + sn::kBytes * p; }
uint32_t bone_at(uint32_t slot, uint32_t p) { return data::pose_rec + kPoseStride * slot + kBoneStride * p; }

} // namespace

// (N0, R0)
void game::wrestler_shadow_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n0 = gpr_u32(ctx, reg::a0), r0 = gpr_u32(ctx, reg::a1);
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, node_init_empty, {n0, r0, 4, 0, 0, 0});
    // The parent points at piece 1, and each piece names the next as its sibling, which forms the
    // chain.
    rdram_write_u32(rdram, n0 + sn::child, node_at(n0, 1));
    for (uint32_t p = 1; p <= kPieces; ++p) {
        const uint32_t np = node_at(n0, p), rp = r0 + mr::kBytes * p;
        call(rdram, ctx, node_init_empty, {np, rp, 4, 0, 0, 0});
        call(rdram, ctx, node_create_from_asset, {np, rp, kShadowModelFile, n0, 0, node_at(n0, p + 1)});
        call(rdram, ctx, texture_load, {rp, kShadowTextureFile, kShadowPaletteFile});
        call(rdram, ctx, texture_build_list_translucent, {rp});
        // A model the archive refused leaves the node without a record to bias.
        if (const uint32_t rec = rdram_read_u32(rdram, np + sn::first_rec); rec != 0)
            rdram_write_f32(rdram, rec + render_rec::bias, 100.0f);
        // Kind 128 stays on a mode 0 piece, since placement skips it before copying a kind from
        // the body.
        if (rdram_read_u8(rdram, data::shadow_modes + p) == 0) rdram_write_u8(rdram, np + sn::kind, 128);
    }
    // The loop gave piece 19 a sibling at index 20, past the end of this set. The chain must be
    // cut after the loop, or a walk would run on into foreign memory.
    rdram_write_u32(rdram, node_at(n0, kPieces) + sn::sibling, 0);
}

// (N0, R0)
void game::wrestler_shadow_release::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n0 = gpr_u32(ctx, reg::a0), r0 = gpr_u32(ctx, reg::a1);
    // Starts at 0, unlike the loop in init, because the parent has a model record as well.
    for (uint32_t p = 0; p <= kPieces; ++p) call(rdram, ctx, node_release_model, {node_at(n0, p), r0 + mr::kBytes * p});
}

// (slot, ring height, floor height)
void game::wrestler_update::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!index_ok(game::wrestler_update.name, "slot", gpr_s32(ctx, reg::a0), 4)) return;
    const uint32_t slot = gpr_u32(ctx, reg::a0);
    // Both heights are float bits in integer registers. They pass through unchanged and are
    // decoded in wrestler_shadow_place.
    const uint32_t ring = gpr_u32(ctx, reg::a1), floor = gpr_u32(ctx, reg::a2);
    const uint32_t n0 = data::shadow_nodes + kSlotNodeStride * slot;
    // Placement writes the local matrices that the world update then reads, so the reverse order
    // would leave the world matrices a frame behind.
    call(rdram, ctx, wrestler_shadow_place, {n0, slot, ring, floor});
    call(rdram, ctx, node_update_world, {n0});
}

// (f12 a, f14 b)
void game::math_near_zero_2d::body(uint8_t* rdram, RegisterContext* ctx) {
    const double k = read_f64(rdram, data::near_zero_half_size);
    const double a = std::fabs(double(fpr_f32(ctx, 12))), b = std::fabs(double(fpr_f32(ctx, 14)));
    // Both comparisons are strict: with a half-size of 200, 199.9 is inside and 200 is outside. A
    // NaN gives 0.
    set_result_u32(ctx, (k > a && k > b) ? 1 : 0);
}

// (N0, slot, ring height, floor height)
void game::wrestler_shadow_place::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!index_ok(game::wrestler_shadow_place.name, "slot", gpr_s32(ctx, reg::a1), 4)) return;
    const uint32_t n0 = gpr_u32(ctx, reg::a0), slot = gpr_u32(ctx, reg::a1);
    const float ring = bits_f32(gpr_u32(ctx, reg::a2)), floor = bits_f32(gpr_u32(ctx, reg::a3));
    StackFrame frame(ctx, 0xA0);
    // The slots fill the frame exactly: two floats at 0x18, then two 0x40-byte matrices at 0x20
    // and 0x60, ending at 0xA0.
    const uint32_t out = frame.at(0x18), scale = frame.at(0x20), turn = frame.at(0x60);
    const auto f = [&](uint32_t at) { return rdram_read_f32(rdram, at); };
    // The far end through the body node's world matrix, x negated into the pose's frame.
    const auto through_body = [&](uint32_t p, uint32_t b, uint32_t ox, uint32_t oy, uint32_t oz, float& fx, float& fz) {
        const uint32_t world = data::slot_model_rec + kSlotNodeStride * slot + sn::kBytes * p + sn::world;
        call(rdram, ctx, math_mtx_xform_xz,
             {world, f32_bits(f(b + ox)), f32_bits(f(b + oy)), f32_bits(f(b + oz)), out, out + 4});
        fx = -f(out);
        fz = f(out + 4);
    };
    // These live outside the loop because the default mode reads the values of the last piece
    // placed. Skipped pieces leave them unchanged.
    float dx = 0.0f, dz = 0.0f;
    for (uint32_t p = 1; p <= kPieces; ++p) {
        const uint8_t mode = rdram_read_u8(rdram, data::shadow_modes + p);
        if (mode == 0) continue;
        const uint32_t b = bone_at(slot, p);
        const float x = f(b + 0x54), y = f(b + 0x58), z = f(b + 0x5C);
        float fx = 0.0f, fz = 0.0f;
        switch (mode) {
        case 1: through_body(p, b, 0x30, 0x4C, 0x50, fx, fz); break;
        case 2: fx = f(b + 0x6C), fz = f(b + 0x74); break;
        case 3: through_body(p, b, 0x48, 0x4C, 0x38, fx, fz); break;
        case 4: fx = f(bone_at(slot, 3) + 0x6C), fz = f(bone_at(slot, 3) + 0x74); break;
        // The previous difference serves as the far point itself: after a dx of 80, a piece at x =
        // -10 gets a dx of 90.
        default: fx = dx, fz = dz; break;
        }
        dx = fx - x;
        dz = fz - z;

        set_fpr_f32(ctx, 12, dz);
        set_fpr_f32(ctx, 14, dx);
        call(rdram, ctx, math_atan2);
        const float angle = float(double(fpr_f32(ctx, 0)) * read_f64(rdram, data::shadow_angle_factor));

        const float length = std::sqrt(dx * dx + dz * dz);
        const uint32_t minimum = rdram_read_u8(rdram, data::shadow_minimums + p);
        // Only the low byte of the truncated length is kept, and the minimum applies afterwards:
        // 300.7 becomes 300, then 44, and a minimum of 50 raises it to 50.
        uint32_t wb =
            uint32_t(mips_trunc_w(double(length * rdram_read_f32(rdram, data::shadow_factors + 4 * p)))) & 0xFFu;
        if (wb < minimum) wb = minimum;

        set_fpr_f32(ctx, 12, x);
        set_fpr_f32(ctx, 14, z);
        call(rdram, ctx, math_near_zero_2d);
        // With the ring at 90, a bone inside the square at y = 70 still lands on the ring, while
        // 69.5 falls to the floor. Outside the square it is the floor at any height.
        const float h = (result(ctx) == 1 && y >= ring - 20.0f) ? ring : floor;

        const uint32_t np = node_at(n0, p);
        const uint32_t body = data::slot_model_rec + kSlotNodeStride * slot + sn::kBytes * p;
        rdram_write_u8(rdram, np + sn::kind, rdram_read_u8(rdram, body + sn::kind));
        // 64 is a scale of 1. Length goes along x and the minimum doubles as the width along z, so
        // a piece is never shorter than it is wide.
        call(rdram, ctx, sdk::gu_scale_f,
             {scale, f32_bits(float(wb) / 64.0f), f32_bits(1.0f), f32_bits(float(minimum) / 64.0f)});
        call(rdram, ctx, math_mtx_rotate_y, {turn, f32_bits(angle)});
        // Scaling comes first so that the stretch follows the piece's own axis and turns with it.
        call(rdram, ctx, math_mtx_mul, {scale, turn, np + sn::local});
        // The translation goes in last because the product has just overwritten the local matrix.
        // Negating x takes the pose's frame back to the scene's: 50 is placed at -50.
        call(rdram, ctx, math_mtx_set_translation, {np + sn::local, f32_bits(-x), f32_bits(h), f32_bits(z)});
    }
}
