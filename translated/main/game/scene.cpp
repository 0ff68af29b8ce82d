// Scene nodes and the render list: node set-up, render records from the pool, world and view
// matrices, depth keys and sorting, point lighting into vertex alpha, the camera matrix and the
// matrix product the whole game uses.
#include <cmath>
#include <cstdio>

#include "../sdk/sdk.hpp"
#include "core.hpp"

using namespace game;

namespace {

// Matrices are sixteen floats stored row by row, with points as row vectors, so the translation is
// in row 3.
float get(const uint8_t* rdram, uint32_t m, unsigned i, unsigned j) {
    return rdram_read_f32(rdram, m + 16 * i + 4 * j);
}

struct Vec3 {
    float x, y, z;
};

// gu_mtx_xfm_f of (x, y, z, 1) by m; the results go through a local record on the stack.
Vec3 transform(uint8_t* rdram, RegisterContext* ctx, uint32_t m, Vec3 p) {
    // The results sit at 0x20, above the space that seven word arguments take up, so passing the
    // arguments cannot overlap them.
    StackFrame frame(ctx, 0x30);
    const uint32_t out = frame.at(0x20);
    call(rdram, ctx, sdk::gu_mtx_xfm_f, {m, f32_bits(p.x), f32_bits(p.y), f32_bits(p.z), out, out + 4, out + 8});
    return {rdram_read_f32(rdram, out), rdram_read_f32(rdram, out + 4), rdram_read_f32(rdram, out + 8)};
}

// Works on a stack copy that gu_normalize overwrites in place, so the caller's vector is
// unchanged.
Vec3 normalize(uint8_t* rdram, RegisterContext* ctx, Vec3 v) {
    StackFrame frame(ctx, 0x20);
    const uint32_t at = frame.at(0x10);
    rdram_write_f32(rdram, at, v.x);
    rdram_write_f32(rdram, at + 4, v.y);
    rdram_write_f32(rdram, at + 8, v.z);
    call(rdram, ctx, sdk::gu_normalize, {at, at + 4, at + 8});
    return {rdram_read_f32(rdram, at), rdram_read_f32(rdram, at + 4), rdram_read_f32(rdram, at + 8)};
}

Vec3 read_vec(const uint8_t* rdram, uint32_t at) {
    return {rdram_read_f32(rdram, at), rdram_read_f32(rdram, at + 4), rdram_read_f32(rdram, at + 8)};
}

float key_of(const uint8_t* rdram, uint32_t index) {
    return rdram_read_f32(rdram, rdram_read_u32(rdram, data::render_list + 4 * index) + render_rec::key);
}

// Only the pointers in the list change places. The records stay where they are, so links and
// owners remain valid.
void swap_entries(uint8_t* rdram, uint32_t i, uint32_t j) {
    const uint32_t a = rdram_read_u32(rdram, data::render_list + 4 * i),
                   b = rdram_read_u32(rdram, data::render_list + 4 * j);
    rdram_write_u32(rdram, data::render_list + 4 * i, b);
    rdram_write_u32(rdram, data::render_list + 4 * j, a);
}

// A record from the pool, owned by node.
uint32_t new_record_of(uint8_t* rdram, RegisterContext* ctx, uint32_t node) {
    // The owner must be written after the allocation, which sets that field to 0.
    call(rdram, ctx, render_rec_alloc);
    const uint32_t rec = result(ctx);
    rdram_write_u32(rdram, rec + render_rec::owner, node);
    return rec;
}

} // namespace

// (A, B, R): R = A x B, each element stored as soon as it is formed.
void game::math_mtx_mul::body(uint8_t* rdram, RegisterContext* ctx) {
    // The result must not overlap A or B, because elements stored early would be read again as
    // input for later ones.
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1), r = gpr_u32(ctx, reg::a2);
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            // Adding 0.0f turns a negative zero into a positive one. The sums are kept in this
            // order because regrouping float additions can change the last bit.
            float sum = get(rdram, a, i, 0) * get(rdram, b, 0, j) + 0.0f;
            sum = sum + get(rdram, a, i, 1) * get(rdram, b, 1, j);
            sum = sum + get(rdram, a, i, 2) * get(rdram, b, 2, j);
            sum = sum + get(rdram, a, i, 3) * get(rdram, b, 3, j);
            rdram_write_f32(rdram, r + 16 * i + 4 * j, sum);
        }
    }
}

// (unused, B, A): camera = A x B.
void game::cam_matrix_set::body(uint8_t* rdram, RegisterContext* ctx) {
    // The operands arrive in reverse: the third argument is the left factor and the second the
    // right one.
    const uint32_t b = gpr_u32(ctx, reg::a1), a = gpr_u32(ctx, reg::a2);
    call(rdram, ctx, math_mtx_mul, {a, b, data::camera_matrix});
}

// (request, value)
void game::frame_set_persp_norm::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u16(rdram, gpr_u32(ctx, reg::a0) + frame_req::persp_norm, uint16_t(gpr_u32(ctx, reg::a1)));
}

// (node, kind, x, y, z): the vertex count for the centre (+0x1B) is left as it was.
void game::node_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = arg_u32(rdram, ctx, 0);
    const uint8_t kind = uint8_t(arg_u32(rdram, ctx, 1));
    const uint32_t x = arg_u32(rdram, ctx, 2), y = arg_u32(rdram, ctx, 3), z = arg_u32(rdram, ctx, 4);
    // Only forgets the pointers and frees nothing. A node that still has a buffer or list must
    // have it released before it is set up again.
    for (uint32_t off : {scene_node::parent, scene_node::child, scene_node::sibling, scene_node::vertices,
                         scene_node::display_list, scene_node::first_rec})
        rdram_write_u32(rdram, node + off, 0);
    rdram_write_u8(rdram, node + scene_node::no_view_update, 0);
    rdram_write_u8(rdram, node + scene_node::lit, 0);
    rdram_write_u8(rdram, node + scene_node::kind, kind);
    // Only the local matrix gets the position. World and view remain identity until
    // node_update_world and render_list_sort fill them in.
    call(rdram, ctx, sdk::gu_translate_f, {node + scene_node::local, x, y, z});
    call(rdram, ctx, sdk::gu_mtx_ident_f, {node + scene_node::world});
    call(rdram, ctx, sdk::gu_mtx_ident_f, {node + scene_node::view});
}

// (node): its first record, once.
void game::render_list_add::body(uint8_t* rdram, RegisterContext* ctx) {
    // The node needs its first record before this call, because render_list_sort reads through
    // every listed pointer. Further records of the chain are not listed themselves.
    const uint32_t rec = rdram_read_u32(rdram, gpr_u32(ctx, reg::a0) + scene_node::first_rec);
    const uint32_t count = uint16_t(rdram_read_u16(rdram, data::render_list_count));
    for (uint32_t i = 0; i < count; ++i)
        if (rdram_read_u32(rdram, data::render_list + 4 * i) == rec) return;
    // The game never lists more records than the pool holds; past that nothing beyond the list
    // is written.
    if (count >= kRenderListCapacity) {
        std::fprintf(stderr, "[krv][scene] render list full (%u entries), record 0x%08X not listed\n", count, rec);
        return;
    }
    rdram_write_u32(rdram, data::render_list + 4 * count, rec);
    rdram_write_u16(rdram, data::render_list_count, uint16_t(count + 1));
}

// (node, centre vertex count)
void game::render_item_attach::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0);
    const uint8_t n = uint8_t(gpr_u32(ctx, reg::a1));
    // A node that already has a record keeps it, so attaching again takes nothing more from the
    // pool.
    if (rdram_read_u32(rdram, node + scene_node::first_rec) == 0) {
        call(rdram, ctx, render_rec_alloc);
        rdram_write_u32(rdram, node + scene_node::first_rec, result(ctx));
    }
    // The count has to be stored before render_recs_centre runs, which reads it from the node. The
    // node's vertices must be set by then too.
    rdram_write_u8(rdram, node + scene_node::centre_count, n);
    const uint32_t rec = rdram_read_u32(rdram, node + scene_node::first_rec);
    // Cuts the chain after the first record, so any records appended earlier no longer belong to
    // the node's list.
    rdram_write_u32(rdram, rec + render_rec::next, 0);
    rdram_write_u32(rdram, rec + render_rec::owner, node);
    rdram_write_u32(rdram, rec + render_rec::display_list, rdram_read_u32(rdram, node + scene_node::display_list));
    call(rdram, ctx, render_recs_centre, {node});
}

// -> record
void game::render_rec_alloc::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t count = uint16_t(rdram_read_u16(rdram, data::render_rec_pool_count));
    // The game takes at most the pool's 512 records; should more be asked for, the last one is
    // handed out again rather than memory past the pool.
    if (count >= kRecPoolCapacity) {
        static bool told = false;
        told_once(told, "[krv][scene] render-record pool exhausted; the last record is reused\n");
        // When the count is 512 this picks index 511, and the store further down writes 512 again.
        // The count therefore stays at the limit however often this happens.
        count = kRecPoolCapacity - 1;
    }
    const uint32_t rec = rdram_read_u32(rdram, data::render_rec_pool_ptr) + render_rec::kBytes * count;
    // Clears what a previous user of the slot left behind. The centre, view centre and key are not
    // reset and hold old values until they are computed.
    for (uint32_t off :
         {render_rec::ucode, render_rec::owner, render_rec::next, render_rec::vertices, render_rec::display_list})
        rdram_write_u32(rdram, rec + off, 0);
    rdram_write_u16(rdram, rec + render_rec::vertex_count, 0);
    rdram_write_u16(rdram, rec + render_rec::vertex_index, 0);
    rdram_write_f32(rdram, rec + render_rec::bias, 0.0f);
    rdram_write_u16(rdram, data::render_rec_pool_count, uint16_t(count + 1));
    set_result_u32(ctx, rec);
}

// (node) -> record linked at the end of the node's chain
void game::render_rec_append::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0);
    const uint32_t rec = new_record_of(rdram, ctx, node);
    uint32_t last = rdram_read_u32(rdram, node + scene_node::first_rec);
    if (last == 0) {
        // The game never appends to a node without a first record; make it the first.
        rdram_write_u32(rdram, node + scene_node::first_rec, rec);
    } else {
        // Also stops in front of the new record itself. An exhausted pool can hand out a record
        // that is already in this chain, and linking it to itself would make every later walk
        // endless.
        for (uint32_t n; (n = rdram_read_u32(rdram, last + render_rec::next)) != 0 && n != rec;) last = n;
        if (last != rec) rdram_write_u32(rdram, last + render_rec::next, rec);
    }
    set_result_u32(ctx, rec);
}

// (node) -> record made the node's first
void game::render_rec_prepend::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0);
    const uint32_t rec = new_record_of(rdram, ctx, node);
    // The old first record must be linked behind the new one before the node's pointer is
    // replaced, or the rest of the chain would be lost. An empty chain gives a next of 0.
    rdram_write_u32(rdram, rec + render_rec::next, rdram_read_u32(rdram, node + scene_node::first_rec));
    rdram_write_u32(rdram, node + scene_node::first_rec, rec);
    set_result_u32(ctx, rec);
}

// (node)
void game::render_recs_centre::body(uint8_t* rdram, RegisterContext* ctx) {
    // The mean comes from the owner's vertices and not the record's own, so all records with the
    // same owner get the same centre.
    const uint32_t node = gpr_u32(ctx, reg::a0);
    for (uint32_t rec = rdram_read_u32(rdram, node + scene_node::first_rec); rec != 0;
         rec = rdram_read_u32(rdram, rec + render_rec::next))
        call(rdram, ctx, render_rec_centroid, {rec});
}

// (record): the mean of the owner's first n vertices, truncated.
void game::render_rec_centroid::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    const uint32_t node = rdram_read_u32(rdram, rec + render_rec::owner);
    const uint32_t verts = rdram_read_u32(rdram, node + scene_node::vertices);
    // Without vertices the centre keeps its earlier value.
    if (verts == 0) return;
    // The count is a signed byte, so at most 127 vertices can take part.
    const int32_t n = rdram_read_s8(rdram, node + scene_node::centre_count);
    int64_t sum[3] = {0, 0, 0};
    for (int32_t v = 0; v < n; ++v)
        for (unsigned c = 0; c < 3; ++c) sum[c] += rdram_read_s16(rdram, verts + 16u * uint32_t(v) + 2 * c);
    for (unsigned c = 0; c < 3; ++c) {
        // A count of 0 skips the division and gives a centre of 0. The integer division cuts
        // towards zero: -5 and -2 sum to -7, and the mean is -3.
        const int64_t mean = n != 0 ? sum[c] / n : sum[c];
        rdram_write_f32(rdram, rec + render_rec::centre + 4 * c, float(mean));
    }
}

// (root, light position, gain, base)
void game::node_light_vertices::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t root = gpr_u32(ctx, reg::a0), light = gpr_u32(ctx, reg::a1);
    // The light goes into shared memory because node_light_tree takes only a node and reads these
    // values again at each level. Gain and base are kept as bytes, 0 to 255.
    for (uint32_t c = 0; c < 3; ++c)
        rdram_write_f32(rdram, data::light_pos + 4 * c, rdram_read_f32(rdram, light + 4 * c));
    rdram_write_u8(rdram, data::light_gain, uint8_t(gpr_u32(ctx, reg::a2)));
    rdram_write_u8(rdram, data::light_base, uint8_t(gpr_u32(ctx, reg::a3)));
    call(rdram, ctx, node_light_tree, {root});
}

// (node): the node, its siblings and their descendants.
void game::node_light_tree::body(uint8_t* rdram, RegisterContext* ctx) {
    const Vec3 light = read_vec(rdram, data::light_pos);
    const float gain = rdram_read_u8(rdram, data::light_gain), base = rdram_read_u8(rdram, data::light_base);
    // Siblings are handled by the loop and children by recursion, so the depth of the calls
    // follows the depth of the tree only. The siblings of the starting node are lit too.
    for (uint32_t h = gpr_u32(ctx, reg::a0); h != 0; h = rdram_read_u32(rdram, h + scene_node::sibling)) {
        const uint32_t first = rdram_read_u32(rdram, h + scene_node::first_rec);
        // A node that is unlit or has no record is passed over, but its children are still
        // visited.
        if (first != 0 && rdram_read_u8(rdram, h + scene_node::lit) != 0) {
            const Vec3 c = transform(rdram, ctx, h + scene_node::world, read_vec(rdram, first + render_rec::centre));
            // The direction to the light is worked out once, from the first record's centre, and
            // shared by every vertex of the node. World matrices must be up to date by now.
            const Vec3 d = normalize(rdram, ctx, {light.x - c.x, light.y - c.y, light.z - c.z});
            for (uint32_t u = first; u != 0; u = rdram_read_u32(rdram, u + render_rec::next)) {
                const uint32_t world = rdram_read_u32(rdram, u + render_rec::owner) + scene_node::world;
                // The origin's position in the world is subtracted from each transformed normal.
                // That removes the translation, which would otherwise bend the normal's direction.
                const Vec3 o = transform(rdram, ctx, world, {0.0f, 0.0f, 0.0f});
                const int32_t count = rdram_read_s16(rdram, u + render_rec::vertex_count);
                const uint32_t verts = rdram_read_u32(rdram, u + render_rec::vertices);
                for (int32_t v = 0; v < count; ++v) {
                    const uint32_t vtx = verts + 16u * uint32_t(v);
                    // The normal is three signed bytes at 0x0C. Only the byte after it, the alpha,
                    // is written, so lighting can be repeated without losing the normal.
                    const Vec3 nb = {float(rdram_read_s8(rdram, vtx + 0x0C)), float(rdram_read_s8(rdram, vtx + 0x0D)),
                                     float(rdram_read_s8(rdram, vtx + 0x0E))};
                    const Vec3 t = transform(rdram, ctx, world, nb);
                    const Vec3 n = normalize(rdram, ctx, {t.x - o.x, t.y - o.y, t.z - o.z});
                    const float dot = (n.y * d.y + n.x * d.x) + n.z * d.z;
                    // Vertices turned away from the light, or edge-on to it, get the base value
                    // alone.
                    uint8_t alpha = uint8_t(base);
                    if (dot > 0.0f) {
                        // With gain 200 and base 100, a dot of 0.5 gives 200, while a dot of 1
                        // gives 300 and is limited to 255. Gain and base cannot be negative, so no
                        // lower limit is needed.
                        const int32_t value = int32_t(std::nearbyint(dot * gain + base));
                        alpha = value < 256 ? uint8_t(value) : 255;
                    }
                    rdram_write_u8(rdram, vtx + 0x0F, alpha);
                }
            }
        }
        const uint32_t child = rdram_read_u32(rdram, h + scene_node::child);
        if (child != 0) call(rdram, ctx, game::node_light_tree, {child});
    }
}

// (node): world = local x parent's world, down the tree.
void game::node_update_world::body(uint8_t* rdram, RegisterContext* ctx) {
    // A node's world matrix is finished before its children are visited, since they multiply by
    // it. When starting inside a tree, the parent's world matrix must already be current.
    for (uint32_t h = gpr_u32(ctx, reg::a0); h != 0; h = rdram_read_u32(rdram, h + scene_node::sibling)) {
        const uint32_t parent = rdram_read_u32(rdram, h + scene_node::parent);
        // The result goes to a third matrix, as math_mtx_mul needs. Without a parent the local
        // matrix is copied as it is, all 64 bytes.
        if (parent != 0)
            call(rdram, ctx, math_mtx_mul, {h + scene_node::local, parent + scene_node::world, h + scene_node::world});
        else
            call(rdram, ctx, sdk::os_bcopy, {h + scene_node::local, h + scene_node::world, 64});
        const uint32_t child = rdram_read_u32(rdram, h + scene_node::child);
        if (child != 0) call(rdram, ctx, game::node_update_world, {child});
    }
}

// (full-sort flag): view data and depth keys, then a full insertion sort or one
// exchange pass into descending key order.
void game::render_list_sort::body(uint8_t* rdram, RegisterContext* ctx) {
    // Only the low 16 bits of the flag count.
    const bool full = uint16_t(gpr_u32(ctx, reg::a0)) != 0;
    const uint32_t count = uint16_t(rdram_read_u16(rdram, data::render_list_count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = rdram_read_u32(rdram, data::render_list + 4 * i);
        const uint32_t owner = rdram_read_u32(rdram, rec + render_rec::owner);
        // One unit of bias weighs as much as one unit of view depth. With bias 1 and a view centre
        // of (3, 4, -2), the key is 1024 - 2048 + 5 = -1019.
        float key = rdram_read_f32(rdram, rec + render_rec::bias) * 1024.0f;
        // An owner with this flag set keeps its view matrix, and its record is ordered by the bias
        // alone.
        if (rdram_read_u8(rdram, owner + scene_node::no_view_update) == 0) {
            // Uses the world and camera matrices as they stand, so node_update_world and
            // cam_matrix_set must have run for the frame before the sort.
            call(rdram, ctx, math_mtx_mul, {owner + scene_node::world, data::camera_matrix, owner + scene_node::view});
            const Vec3 c = read_vec(rdram, rec + render_rec::centre);
            StackFrame frame(ctx, 0x20);
            const uint32_t out = rec + render_rec::view_centre;
            call(rdram, ctx, sdk::gu_mtx_xfm_f,
                 {owner + scene_node::view, f32_bits(c.x), f32_bits(c.y), f32_bits(c.z), out, out + 4, out + 8});
            const Vec3 v = read_vec(rdram, out);
            key = key + v.z * 1024.0f;
            key = std::sqrt(v.x * v.x + v.y * v.y) + key;
        }
        rdram_write_f32(rdram, rec + render_rec::key, key);
    }
    // The keys are already stored at this point, even for a single record. Only the ordering is
    // skipped.
    if (count < 2) return;
    if (full) {
        // The comparison is strict, so records with equal keys keep their order and do not change
        // places from frame to frame.
        for (uint32_t i = 1; i < count; ++i)
            for (uint32_t j = i; j > 0 && key_of(rdram, j) > key_of(rdram, j - 1); --j) swap_entries(rdram, j, j - 1);
    } else {
        // One pass may leave the list partly sorted: keys 1, 2, 3 become 2, 3, 1, and the next
        // call gives 3, 2, 1. A small key can travel to the end at once, but a large one moves up
        // only one place.
        for (uint32_t i = 1; i < count; ++i)
            if (key_of(rdram, i) > key_of(rdram, i - 1)) swap_entries(rdram, i, i - 1);
    }
}

// (P, Q): P lies left of Q on the screen.
void game::cam_screen_x_less::body(uint8_t* rdram, RegisterContext* ctx) {
    // Only screen x and depth are formed from the camera matrix. Dividing by depth + 1000 draws
    // far points inwards: x 100 at depth 0 gives 0.1, while x 150 at depth 1000 gives 0.075 and so
    // lies further left.
    const auto screen_x = [&](uint32_t p) {
        const Vec3 v = read_vec(rdram, p);
        const uint32_t m = data::camera_matrix;
        const float x =
            ((v.x * get(rdram, m, 0, 0) + v.y * get(rdram, m, 1, 0)) + v.z * get(rdram, m, 2, 0)) + get(rdram, m, 3, 0);
        const float z =
            ((v.x * get(rdram, m, 0, 2) + v.y * get(rdram, m, 1, 2)) + v.z * get(rdram, m, 2, 2)) + get(rdram, m, 3, 2);
        return x / (z + 1000.0f);
    };
    // Points at the same screen x give 0 in either order.
    set_result_u32(ctx, screen_x(gpr_u32(ctx, reg::a0)) < screen_x(gpr_u32(ctx, reg::a1)) ? 1 : 0);
}

// (n)
void game::fx_corner_value::body(uint8_t* rdram, RegisterContext* ctx) {
    // The mask keeps the index within the four entries: 5 reads entry 1, and -1 reads entry 3.
    set_result_u32(ctx, rdram_read_u32(rdram, data::ring_edge_values + 4 * (gpr_u32(ctx, reg::a0) & 3)));
}
