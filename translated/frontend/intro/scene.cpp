// The front end's own 3-D scene: the stage (a group of models that turns slowly, tilted and at half
// size, or stands still in the intro's second stage), a fixed model at the origin, and 48 blobs
// that rise from the edges of a square around the stage, grow, fade and always face the camera.
#include "../menu_state.hpp"
#include "../scene_intro.hpp"

#include "../../shared.hpp"

namespace frontend {

using namespace game;

float sdk_sinf(uint8_t* rdram, RegisterContext* ctx, float radians) {
    // The SDK routine takes its angle in floating-point register 12 and returns the result in
    // register 0, so both are handled directly instead of through the argument list.
    set_fpr_f32(ctx, 12, radians);
    call(rdram, ctx, sdk::gu_sinf, {});
    return fpr_f32(ctx, 0);
}
float sdk_cosf(uint8_t* rdram, RegisterContext* ctx, float radians) {
    set_fpr_f32(ctx, 12, radians);
    call(rdram, ctx, sdk::gu_cosf, {});
    return fpr_f32(ctx, 0);
}

namespace {

constexpr uint32_t kNodeKindStage = 6, kNodeKindFixed = 0;

void init_node(uint8_t* rdram, RegisterContext* ctx, uint32_t node, uint32_t kind) {
    call_in_own_frame(rdram, ctx, game::node_init, {node, kind, 0, 0, 0});
}

// gu_position_f into m: angles in degrees, a uniform scale, a translation.
void position(uint8_t* rdram, RegisterContext* ctx, uint32_t m, float roll, float pitch, float heading, float scale,
              float x, float y, float z) {
    // With a pointer as first argument, the MIPS calling convention passes the floats that follow
    // as ordinary words, so their bits are handed over unchanged.
    call_in_own_frame(rdram, ctx, sdk::gu_position_f,
                      {m, f32_bits(roll), f32_bits(pitch), f32_bits(heading), f32_bits(scale), f32_bits(x), f32_bits(y),
                       f32_bits(z)});
}

// The point (x, y, z) transformed by the matrix m.
struct Point {
    float x, y, z;
};
Point transform(uint8_t* rdram, RegisterContext* ctx, uint32_t m, float x, float y, float z) {
    // The SDK writes its three results through pointers, so they need RDRAM space. The frame
    // provides it, and the values are read back before it is released.
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t out = frame.at(0);
    call(rdram, ctx, sdk::gu_mtx_xfm_f, {m, f32_bits(x), f32_bits(y), f32_bits(z), out, out + 4, out + 8});
    return {rdram_read_f32(rdram, out), rdram_read_f32(rdram, out + 4), rdram_read_f32(rdram, out + 8)};
}

// 4 + (r rem 3) for a draw r of the SDK generator, taken as signed: 2..6.
int32_t blob_speed(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t r = int32_t(call_in_own_frame(rdram, ctx, sdk::gu_random, {}));
    // The remainder takes the sign of the draw: 5 leaves 2 and gives speed 6, while -5 leaves -2
    // and gives speed 2.
    return 4 + int32_t(mips_div(r, 3).rem);
}

void set_render_hidden(uint8_t* rdram, uint32_t node, bool hidden) {
    // The flag is bit 0x80 in the first word of the node's render record; the other bits are kept.
    // A node without a record is left alone.
    const uint32_t rec = rdram_read_u32(rdram, node + scene_node::first_rec);
    if (rec == 0) return;
    const uint32_t w = rdram_read_u32(rdram, rec);
    rdram_write_u32(rdram, rec, hidden ? (w | 0x80u) : (w & ~0x80u));
}

// Fills one 16-byte N64 vertex. The point lies in the z = 0 plane with zero texture coordinates,
// and it is white, so only position and alpha vary.
void write_vertex(uint8_t* rdram, uint32_t v, int16_t x, int16_t y, uint8_t alpha) {
    rdram_write_u16(rdram, v + 0x00, uint16_t(x));
    rdram_write_u16(rdram, v + 0x02, uint16_t(y));
    rdram_write_u16(rdram, v + 0x04, 0);
    rdram_write_u16(rdram, v + 0x06, 0);
    rdram_write_u16(rdram, v + 0x08, 0);
    rdram_write_u16(rdram, v + 0x0A, 0);
    rdram_write_u8(rdram, v + 0x0C, 255);
    rdram_write_u8(rdram, v + 0x0D, 255);
    rdram_write_u8(rdram, v + 0x0E, 255);
    rdram_write_u8(rdram, v + 0x0F, alpha);
}

} // namespace

// (fe_scene, fe_scene_root) -> the last stage node
void scene_stage_build::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t scene = gpr_u32(ctx, reg::a0), root = gpr_u32(ctx, reg::a1);
    StackFrame frame = StackFrame::with_records(ctx, 64);
    const uint32_t m = frame.at(0);
    init_node(rdram, ctx, root, kNodeKindStage);
    // The tree is root, then scene, then a chain of part nodes lying directly after scene in
    // memory. Links are written after a node's initialisation, and the caller's array must have
    // room for scene and up to 13 parts.
    rdram_write_u32(rdram, root + scene_node::child, scene);
    init_node(rdram, ctx, scene, kNodeKindStage);
    rdram_write_u32(rdram, scene + scene_node::parent, root);
    rdram_write_u32(rdram, scene + scene_node::child, scene + scene_node::kBytes);
    const auto build = [&](uint32_t node, uint32_t vertices, uint32_t count, uint32_t dl) {
        init_node(rdram, ctx, node, kNodeKindStage);
        rdram_write_u32(rdram, node + scene_node::vertices, vertices);
        rdram_write_u32(rdram, node + scene_node::display_list, dl);
        call(rdram, ctx, game::render_item_attach, {node, count});
        call(rdram, ctx, game::render_list_add, {node});
        rdram_write_u32(rdram, node + scene_node::parent, scene);
    };
    uint32_t node = scene + scene_node::kBytes;
    if (rdram_read_s32(rdram, game::data::fe_phase) != 0) {
        const double step = read_f64(rdram, data::group_angle_step);
        for (int32_t g = 0; g < 4; ++g) {
            // The four groups stand at -1, 0, 1 and 2 angle steps. Their parts differ only in the
            // first display list, where groups 1 and 3 share one.
            call(rdram, ctx, sdk::gu_rotate_rpy_f,
                 {m, f32_bits(0.0f), f32_bits(float(step * double(g - 1))), f32_bits(0.0f)});
            const uint32_t first_dl = g == 0   ? data::scene_group_first_dl_0
                                      : g == 2 ? data::scene_group_first_dl_2
                                               : data::scene_group_first_dl_odd;
            const struct {
                uint32_t vertices, count, dl;
            } parts[3] = {{data::scene_group_first_vtx, 8, first_dl},
                          {data::scene_group_second_vtx, 12, data::scene_group_second_dl},
                          {data::scene_group_third_vtx, 5, data::scene_group_third_dl}};
            for (const auto& p : parts) {
                build(node, p.vertices, p.count, p.dl);
                // Every part links to the node after it, including the twelfth, whose link leads
                // to the last model built below the loop.
                rdram_write_u32(rdram, node + scene_node::sibling, node + scene_node::kBytes);
                call(rdram, ctx, sdk::os_bcopy, {m, node + scene_node::local, 64});
                node += scene_node::kBytes;
            }
        }
    }
    // Outside the branch above node has not moved, so this model is then the only one and sits
    // right behind scene, where the child link already points.
    build(node, data::scene_last_vtx, 8, data::scene_last_dl);
    set_result_u32(ctx, node);
}

// (parent of the blobs, unused)
void scene_blobs_build::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t parent = gpr_u32(ctx, reg::a0);
    init_node(rdram, ctx, data::scene_fixed_node, kNodeKindFixed);
    rdram_write_u32(rdram, data::scene_fixed_node + scene_node::vertices, data::scene_fixed_vtx);
    rdram_write_u32(rdram, data::scene_fixed_node + scene_node::display_list, data::scene_fixed_dl);
    call(rdram, ctx, game::render_item_attach, {data::scene_fixed_node, 5});
    call(rdram, ctx, game::render_list_add, {data::scene_fixed_node});
    // Vertex 0 is the opaque centre of the blob shape. It never changes, so it is written once
    // into both vertex blocks, while the update rewrites the rim around it.
    for (uint32_t b = 0; b < 2; ++b) write_vertex(rdram, data::scene_blob_vtx + kBlobBlockBytes * b, 0, 0, 255);
    for (uint32_t i = 0; i < kBlobCount; ++i) {
        const uint32_t n = blob_node(i);
        init_node(rdram, ctx, n, kNodeKindStage);
        rdram_write_u32(rdram, n + scene_node::vertices, data::scene_fixed_vtx);
        rdram_write_u32(rdram, n + scene_node::display_list, data::scene_blob_tris);
        call(rdram, ctx, game::render_item_attach, {n, 1});
        call(rdram, ctx, game::render_list_add, {n});
        rdram_write_u32(rdram, n + scene_node::parent, parent);
        if (i < kBlobCount - 1) rdram_write_u32(rdram, n + scene_node::sibling, blob_node(i + 1));
        for (uint32_t b = 0; b < 2; ++b) {
            // Each node carries two display lists, 0x40 bytes apart, one per vertex block, so a
            // frame can be prepared without touching the list of the frame before. The ten words
            // take 40 bytes.
            const uint32_t dl = n + 0xE0 + 0x40 * b;
            const uint32_t block =
                call_in_own_frame(rdram, ctx, os::osVirtualToPhysical, {data::scene_blob_vtx + kBlobBlockBytes * b});
            // The display processor needs physical addresses, hence the conversion and the mask.
            // The fourth word stays 0 here; the update writes the blob's colour and alpha there
            // every frame.
            const uint32_t words[10] = {kPipeSync,  0,     kSetPrim,   0,
                                        0x04001C6F, block, 0x06000000, data::scene_blob_tris & 0x1FFFFFFFu,
                                        kEndDl,     0};
            for (uint32_t w = 0; w < 10; ++w) rdram_write_u32(rdram, dl + 4 * w, words[w]);
        }
    }
    for (uint32_t i = 0; i < kBlobCount; ++i) {
        const uint32_t r = blob_rec_at(i);
        // Neighbouring blobs start at 0, 100, 200 and 300 of a 400-unit run, so they do not rise
        // together.
        rdram_write_u32(rdram, r + blob_rec::progress, (i & 3) * 100);
        rdram_write_u32(rdram, r + blob_rec::speed, uint32_t(blob_speed(rdram, ctx)));
        // Twelve blobs stand on each side, 41 units apart. The offset of 42 starts the count near
        // the middle of the z = 250 side: blob 0 has side 3 and k = 6, so x = -4. Blob 6 reaches j
        // = 48 and begins side 0 at the corner (250, 250).
        const int32_t j = int32_t(i) + 42, side = (j / 12) & 3, k = j % 12;
        float x = 0, z = 0;
        switch (side) {
        case 0: x = 250.0f, z = float(250 - 41 * k); break;
        case 1: z = -250.0f, x = float(250 - 41 * k); break;
        case 2: x = -250.0f, z = float(41 * k - 250); break;
        default: z = 250.0f, x = float(41 * k - 250); break;
        }
        rdram_write_f32(rdram, r + blob_rec::x, x);
        rdram_write_f32(rdram, r + blob_rec::z, z);
    }
}

// (fe_scene, fe_scene_root, frame number)
void scene_pose_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t scene = gpr_u32(ctx, reg::a0), root = gpr_u32(ctx, reg::a1);
    const int32_t n = gpr_s32(ctx, reg::a2);
    if (rdram_read_s32(rdram, data::fe_intro_stage) == 0) {
        // The tilt belongs to the root and the turn to its child, so the stage spins about an axis
        // whose lean stays fixed.
        position(rdram, ctx, root + scene_node::local, -5.0f, 0.0f, 0.0f, 1.0f, 0, 0, 0);
        // The frame number wraps at 1024, exactly one full turn, so there is no jump: frame 256
        // gives 90 degrees.
        position(rdram, ctx, scene + scene_node::local, 0.0f, float(double(n & 0x3FF) * 180.0 / 512.0), 0.0f, 0.5f, 0,
                 0, 0);
    } else {
        position(rdram, ctx, root + scene_node::local, 0.0f, 0.0f, 0.0f, 1.0f, 0, 0, 0);
        position(rdram, ctx, scene + scene_node::local, 0.0f, 180.0f, 0.0f, 1.0f, 0, 0, 0);
    }
}

// (stage flag)
void scene_blobs_update::body(uint8_t* rdram, RegisterContext* ctx) {
    if (gpr_u32(ctx, reg::a0) != 0) {
        // The return comes before the clock and the progress move, so the blobs later carry on
        // from where they were.
        for (uint32_t i = 0; i < kBlobCount; ++i) set_render_hidden(rdram, blob_node(i), true);
        return;
    }
    const int32_t clock = rdram_read_s32(rdram, data::scene_blob_clock) + 1;
    rdram_write_u32(rdram, data::scene_blob_clock, uint32_t(clock));
    const uint32_t b = rdram_read_u32(rdram, data::scene_blob_buf) & 1;
    const uint32_t block = data::scene_blob_vtx + kBlobBlockBytes * b;
    const double rim_factor = read_f64(rdram, data::rim_factor), rim_divisor = read_f64(rdram, data::rim_divisor);
    for (int32_t k = 1; k <= 6; ++k) {
        // The rim points are 72 apart on a circle of 360, and the clock turns them by one each
        // frame. With the clock at 0 they are 72, 144, 216, 288, 0 and 72 again: the sixth repeats
        // the first to close the shape.
        const int32_t d = int32_t(mips_div(int32_t(uint32_t(72 * k) + uint32_t(clock)), 360).rem);
        const float a = float(double(d) * rim_factor / rim_divisor);
        const float s = sdk_sinf(rdram, ctx, a), c = sdk_cosf(rdram, ctx, a);
        // The rim is an ellipse reaching 160 units sideways and 64 up and down. Its alpha of 0
        // makes the blob fade out from its opaque centre.
        write_vertex(rdram, block + 16 * uint32_t(k), int16_t(mips_trunc_w(-(s * 32.0f * 5.0f))),
                     int16_t(mips_trunc_w(-(c * 32.0f * 2.0f))), 0);
    }
    const bool leaving = rdram_read_s32(rdram, game::data::fe_exit_word) != 0;
    const double spread = read_f64(rdram, data::blob_spread);
    StackFrame frame = StackFrame::with_records(ctx, 64 + 24);
    const uint32_t m = frame.at(0), cam = frame.at(64);
    for (uint32_t i = 0; i < kBlobCount; ++i) {
        const RdramRecord r{rdram, blob_rec_at(i)};
        int32_t progress = int32_t(uint32_t(r.s32(blob_rec::progress)) + uint32_t(r.s32(blob_rec::speed)));
        if (progress >= 400) {
            // Normally a finished blob starts again with the excess kept, so 403 becomes 3, and
            // draws a new speed. Once the front end is leaving it stays at 400, where its alpha
            // works out as 0, and the blobs vanish one by one.
            if (!leaving) {
                progress -= 400;
                r.set32(blob_rec::speed, uint32_t(blob_speed(rdram, ctx)));
            } else {
                progress = 400;
            }
        }
        r.set32(blob_rec::progress, uint32_t(progress));
        position(rdram, ctx, m, 0.0f, float(double(i) * spread / 48.0), 0.0f, 1.0f, r.f32(blob_rec::x), 0.0f,
                 r.f32(blob_rec::z));
        // The matrix places the blob's path on the square and turns it by the blob's index. Along
        // that path it moves outward by its progress and rises up to 64: at progress 200 it is 32
        // up and 200 out.
        const Point p =
            transform(rdram, ctx, m, 0.0f, float(int32_t(mips_div(progress * 64, 400).quot)), float(progress));
        position(rdram, ctx, blob_node(i) + scene_node::local, 0, 0, 0, 1.0f, p.x, p.y, p.z);
    }
    // This must come before the loop below, which reads each blob's position from its world matrix
    // and then overwrites that matrix with one turned to the camera. A later update would undo the
    // turning.
    call(rdram, ctx, game::node_update_world, {blob_node(0)});
    call(rdram, ctx, anim_get_camera, {cam, cam + 4, cam + 8, cam + 12, cam + 16, cam + 20});
    const float roll = rdram_read_f32(rdram, cam + 12), pitch = rdram_read_f32(rdram, cam + 16),
                heading = rdram_read_f32(rdram, cam + 20);
    const double fade = read_f64(rdram, data::blob_fade);
    for (uint32_t i = 0; i < kBlobCount; ++i) {
        const uint32_t n = blob_node(i);
        set_render_hidden(rdram, n, false);
        const int32_t progress = rdram_read_s32(rdram, blob_rec_at(i) + blob_rec::progress);
        // The size runs from 0.5 to 2.0 over the 400 units. Alpha stays at 255 until the size
        // passes 1.0, near progress 133, and then falls evenly to 0: at progress 200 the size is
        // 1.25 and alpha is three quarters of the fade value.
        const float s = float(0.5 + 1.5 * double(progress) / 400.0);
        const int32_t alpha = s <= 1.0f ? 255 : mips_trunc_w(fade * (1.0 - (double(s) - 1.0)));
        const uint32_t dl = n + 0xE0 + 0x40 * b;
        // Only the list belonging to this frame's buffer gets the new colour, and the node is then
        // pointed at that list.
        rdram_write_u32(rdram, dl + 12, 0xFFFFFF00u | (uint32_t(alpha) & 0xFF));
        rdram_write_u32(rdram, n + scene_node::display_list, dl);
        const Point w = transform(rdram, ctx, n + scene_node::world, 0, 0, 0);
        position(rdram, ctx, n + scene_node::world, roll, pitch, heading, s * 0.5f, w.x, w.y, w.z);
    }
    // The next frame fills the other vertex block and the other set of lists. The flip comes last
    // because both loops depend on the same b.
    rdram_write_u32(rdram, data::scene_blob_buf, b ^ 1);
}

} // namespace frontend
