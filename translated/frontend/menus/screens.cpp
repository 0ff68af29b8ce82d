// The menus' live records: one screen record per screen definition and one element record per
// element definition, taken in order from the element pool, their scene nodes linked into the
// menu tree, and the table of initial values applied over them.
#include <cstdio>

#include "../fe.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace game;

namespace {

// Opens its own stack frame for the node_init call, because its caller, menu_screens_init, opens
// none; menu_build_screens has a frame already and calls node_init directly.
void node_init_at_origin(uint8_t* rdram, RegisterContext* ctx, uint32_t node, uint32_t kind) {
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, game::node_init, {node, kind, 0, 0, 0});
}

// Sets bit 0x80 in the first word of the node's first record and keeps the other bits. A node with
// no record is left alone, so the call has an effect only once the record exists.
void hide_render_item(uint8_t* rdram, uint32_t node) {
    const uint32_t rec = rdram_read_u32(rdram, node + scene_node::first_rec);
    if (rec != 0) rdram_write_u32(rdram, rec, rdram_read_u32(rdram, rec) | 0x80);
}

// The unit is the low four bits of the definition's byte, reached through the element's def
// pointer, so that pointer must be stored before this is called.
uint32_t element_unit(const uint8_t* rdram, uint32_t element) {
    return rdram_read_u8(rdram, rdram_read_u32(rdram, element + element_rec::def) + element_def::unit) & 0xF;
}

// The fix-up table has room for this many entries before the screen definitions begin.
constexpr uint32_t kFixupRoom = (data::screen_def - data::element_value_fixups) / fixup::kBytes;

// Runs after every screen is built, since it relies on each screen's elements pointer and each
// element's def pointer. It stops at the entry whose screen is kFixupEnd, or after kFixupRoom
// entries with a message.
void apply_fixups(uint8_t* rdram) {
    const uint32_t pool_end = rdram_read_u32(rdram, data::menu_element_pool) + element_rec::kBytes * kPoolCapacity;
    for (uint32_t i = 0; i < kFixupRoom; ++i) {
        const uint32_t f = data::element_value_fixups + fixup::kBytes * i;
        const uint32_t screen = rdram_read_u16(rdram, f + fixup::screen);
        if (screen == kFixupEnd) return;
        const uint32_t index = rdram_read_u16(rdram, f + fixup::element);
        const int8_t value = rdram_read_s8(rdram, f + fixup::value);
        // This is the count the definition asks for, not the number actually built. The screen
        // number is tested first so that a bad one never indexes the definitions or the records.
        const uint32_t count = screen < kScreenCount ? screen_def_element_count(rdram, screen_def_at(screen)) : 0;
        const uint32_t el = screen < kScreenCount ? rdram_read_u32(rdram, screen_at(screen) + screen_rec::elements) +
                                                        element_rec::kBytes * index
                                                  : 0;
        // The index test alone is not enough: when the pool ran out, a screen can have fewer
        // elements than its definition counts, and the address test then rejects records past the
        // pool's end. A bad entry is skipped and the rest of the table still applies.
        if (screen >= kScreenCount || index >= count || el + element_rec::kBytes > pool_end) {
            std::fprintf(stderr,
                         "[krv][menu] initial value %u names screen %u element %u, which does not exist; skipped\n", i,
                         screen, index);
            continue;
        }
        // The three copies of the value are kept equal, as menu_build_screens leaves them, so the
        // fix-up fully replaces the initial value from the definition.
        for (uint32_t off : {element_rec::requested, element_rec::shown, element_rec::target})
            rdram_write_u8(rdram, el + off, uint8_t(value));
        const uint32_t unit = element_unit(rdram, el);
        // A value of 3 becomes 384 for unit 5, 3 for unit 6 and 192 for the others. This mapping
        // is not the one in elem_scale_value, which also treats units 1 and 7 to 9 specially, so
        // the two cannot be swapped.
        const int32_t shown = unit == 5 ? value * 128 : unit == 6 ? value : value * 64;
        rdram_write_u16(rdram, el + element_rec::value, uint16_t(shown));
    }
    std::fprintf(stderr, "[krv][menu] the initial-value table has no end entry; read up to the screen definitions\n");
}

} // namespace

// The array is accepted whole or not at all: if any part lies outside RDRAM the result is 0, not a
// shortened count. A count of 0 passes without looking at the pointer.
uint32_t screen_def_element_count(const uint8_t* rdram, uint32_t def) {
    const uint32_t count = rdram_read_u8(rdram, def + screen_def::count);
    const uint32_t defs = rdram_read_u32(rdram, def + screen_def::elements);
    return count == 0 || zarn::rdram_range_valid(defs, uint64_t(element_def::kBytes) * count) ? count : 0;
}

// A model with no vertices counts as valid whatever its pointer holds.
bool element_model_vertices_valid(const uint8_t* rdram, uint32_t model) {
    const uint32_t n = rdram_read_u16(rdram, model + element_model::count);
    return n == 0 ||
           zarn::rdram_range_valid(rdram_read_u32(rdram, model + element_model::vertices), uint64_t(kVertexBytes) * n);
}

void menu_screens_init::body(uint8_t* rdram, RegisterContext* ctx) {
    // menu_build_screens takes elements from this count onward and only ever raises it, so it must
    // be zero here for the pool to be filled from its start.
    rdram_write_u16(rdram, data::menu_element_count, 0);
    call(rdram, ctx, menu_build_screens, {});
    node_init_at_origin(rdram, ctx, data::menu_root_node, 0);
    // The root has one child link; everything else hangs on sibling links, in the order header,
    // frame, screen 0, screen 1 and so on.
    rdram_write_u32(rdram, data::menu_root_node + scene_node::child, data::menu_header_node);
    const uint32_t nodes[2] = {data::menu_header_node, data::menu_frame_node}, kinds[2] = {3, 69};
    // The frame's sibling is screen 0's node, which joins the two fixed nodes to the chain of
    // screens completed in the loop further down.
    const uint32_t siblings[2] = {data::menu_frame_node, screen_at(0) + screen_rec::node};
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t node = nodes[i];
        node_init_at_origin(rdram, ctx, node, kinds[i]);
        // The links are written after the node is initialized, so nothing node_init stores can
        // replace them.
        rdram_write_u32(rdram, node + scene_node::sibling, siblings[i]);
        rdram_write_u32(rdram, node + scene_node::parent, data::menu_root_node);
        rdram_write_u32(rdram, node + scene_node::vertices, data::default_vtx);
        rdram_write_u32(rdram, node + scene_node::display_list, data::default_dl);
        // The second argument is a vertex count, as in menu_build_screens, where the model's count
        // is passed.
        call(rdram, ctx, game::render_item_attach, {node, 6});
        call(rdram, ctx, game::render_list_add, {node});
    }
    // The screen nodes were initialized in menu_build_screens, so only their links are set here.
    // The last screen gets no sibling from this loop and ends the chain with what node_init left.
    for (uint32_t n = 0; n < kScreenCount; ++n) {
        const uint32_t node = screen_at(n) + screen_rec::node;
        rdram_write_u32(rdram, node + scene_node::parent, data::menu_root_node);
        if (n + 1 < kScreenCount)
            rdram_write_u32(rdram, node + scene_node::sibling, screen_at(n + 1) + screen_rec::node);
    }
    // The build gave every screen header 5; this puts the definition's own header back into screen
    // 0.
    call(rdram, ctx, menu_reset_screen_fields, {});
}

void menu_build_screens::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const uint32_t pool = rdram_read_u32(rdram, data::menu_element_pool);
    // Each later screen with elements meets the full pool again, so the flag is shared across the
    // loop to report it once.
    bool told_full = false;
    for (uint32_t n = 0; n < kScreenCount; ++n) {
        const uint32_t s = screen_at(n), d = screen_def_at(n);
        rdram_write_u32(rdram, s + screen_rec::def, d);
        rdram_write_u16(rdram, s + screen_rec::header, 5);
        rdram_write_u16(rdram, s + screen_rec::current, rdram_read_u8(rdram, d + screen_def::current));
        rdram_write_u16(rdram, s + screen_rec::depth, 0);
        // The byte is signed and must be widened before it is stored: 0xFF becomes -1, stored as
        // 0xFFFF, not 255.
        rdram_write_u16(rdram, s + screen_rec::scroll, uint16_t(int16_t(rdram_read_s8(rdram, d + screen_def::scroll))));
        rdram_write_u16(rdram, s + screen_rec::y, 0);
        rdram_write_u16(rdram, s + screen_rec::x, 0);
        // Elements are taken in order, so a screen's elements lie side by side and element i is at
        // first + element_rec::kBytes * i. Links and fix-ups depend on this.
        const uint32_t first = pool + element_rec::kBytes * rdram_read_u16(rdram, data::menu_element_count);
        rdram_write_u32(rdram, s + screen_rec::elements, first);
        const uint32_t snode = s + screen_rec::node;
        call(rdram, ctx, game::node_init, {snode, 6, 0, 0, 0});
        rdram_write_u32(rdram, snode + scene_node::child, first + element_rec::node);
        // The header byte of the definition picks the graphic, not the 5 just stored in the screen
        // record.
        const uint32_t hg =
            data::header_graphic_rec + header_graphic::kBytes * rdram_read_u8(rdram, d + screen_def::header);
        // Signed halfwords become floats, passed as raw bits because call takes 32-bit words.
        const auto hf = [&](uint32_t off) { return f32_bits(float(rdram_read_s16(rdram, hg + off))); };
        call(rdram, ctx, sdk::gu_position_f,
             {snode + scene_node::local, hf(header_graphic::roll), hf(header_graphic::pitch),
              hf(header_graphic::heading), f32_bits(1.0f), hf(header_graphic::x), hf(header_graphic::y),
              hf(header_graphic::z)});

        const uint32_t count = screen_def_element_count(rdram, d);
        const uint32_t defs = rdram_read_u32(rdram, d + screen_def::elements);
        // The two counts differ only when the range check refused the array.
        if (count != rdram_read_u8(rdram, d + screen_def::count))
            std::fprintf(stderr,
                         "[krv][menu] screen %u's element definitions at %08X lie outside RDRAM; it gets none\n", n,
                         defs);
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t built = rdram_read_u16(rdram, data::menu_element_count);
            // Leaves only this screen's element loop. Later screens still get their record, node
            // and header position, but no elements.
            if (pool == 0 || built >= kPoolCapacity) {
                told_once(told_full,
                          "[krv][menu] the element pool holds %u elements; screen %u and later get no more\n",
                          kPoolCapacity, n);
                break;
            }
            const uint32_t e = defs + element_def::kBytes * j;
            const uint32_t m =
                data::element_model_rec + element_model::kBytes * rdram_read_u8(rdram, e + element_def::model);
            const uint32_t el = pool + element_rec::kBytes * built;
            const uint16_t flags = rdram_read_u16(rdram, e + element_def::flags);
            // Bits 4 to 7 of the definition's flags are the initial value, 0 to 15. With flags
            // 0x0135 it is 3, and the record's flags further down become 0x3500: the low byte
            // moves up and the old high byte is dropped.
            const uint8_t initial = uint8_t((flags >> 4) & 0xF);
            rdram_write_u16(rdram, el + element_rec::motion, 0);
            rdram_write_u8(rdram, el + element_rec::motion_speed, 0);
            rdram_write_f32(rdram, el + element_rec::x, float(rdram_read_s16(rdram, e + element_def::x)));
            rdram_write_f32(rdram, el + element_rec::y, float(rdram_read_s16(rdram, e + element_def::y)));
            rdram_write_u16(rdram, el + element_rec::value_speed, 0);
            rdram_write_u8(rdram, el + element_rec::alpha_speed, 0);
            rdram_write_u16(rdram, el + element_rec::level, 255);
            rdram_write_u8(rdram, el + element_rec::level_speed, 0);
            rdram_write_u32(rdram, el + element_rec::def, e);
            rdram_write_u16(rdram, el + element_rec::value, 0);
            rdram_write_u8(rdram, el + element_rec::alpha, 0);
            // The scale is a fixed-point number with 1024 as 1.0, so 512 gives 0.5.
            rdram_write_f32(rdram, el + element_rec::scale,
                            float(rdram_read_u16(rdram, e + element_def::scale)) / 1024.0f);
            rdram_write_u16(rdram, el + element_rec::code, rdram_read_u16(rdram, e + element_def::code));
            // Only the value bytes take the initial value; the scaled counter stays 0 unless a
            // fix-up entry sets it.
            for (uint32_t off : {element_rec::requested, element_rec::shown, element_rec::target})
                rdram_write_u8(rdram, el + off, initial);
            rdram_write_u16(rdram, el + element_rec::layer, rdram_read_u16(rdram, e + element_def::layer));
            rdram_write_u16(rdram, el + element_rec::flags, uint16_t(flags << 8));
            const int16_t link = rdram_read_s16(rdram, e + element_def::link);
            uint32_t linked = 0;
            // The link is an index within the same screen. Its address is worked out from first,
            // so it may name an element later in the list. -1 means no link; other values out of
            // range are reported and stored as 0.
            if (link >= 0 && uint32_t(link) < count) {
                linked = first + element_rec::kBytes * uint32_t(link);
            } else if (link != -1) {
                std::fprintf(stderr, "[krv][menu] screen %u element %u links element %d of %u; no link\n", n, j, link,
                             count);
            }
            rdram_write_u32(rdram, el + element_rec::linked, linked);
            const uint32_t node = el + element_rec::node;
            call(rdram, ctx, game::node_init, {node, 3, 0, 0, 0});
            // A model whose vertices lie outside RDRAM gives the node none (it is never drawn).
            const bool vertices_valid = element_model_vertices_valid(rdram, m);
            rdram_write_u32(rdram, node + scene_node::display_list, data::default_dl);
            rdram_write_u32(rdram, node + scene_node::vertices,
                            vertices_valid ? rdram_read_u32(rdram, m + element_model::vertices) : 0);
            call(rdram, ctx, game::render_item_attach,
                 {node, vertices_valid ? rdram_read_u16(rdram, m + element_model::count) : 0u});
            call(rdram, ctx, game::render_list_add, {node});
            // Done after the attach, because it acts on the record the node has by then.
            hide_render_item(rdram, node);
            rdram_write_u32(rdram, node + scene_node::parent, snode);
            // The node sits at the same offset in each record, so one record back is the previous
            // element's node. The first element needs no such link, as the screen node's child
            // points to it.
            if (j > 0) rdram_write_u32(rdram, node - element_rec::kBytes + scene_node::sibling, node);
            // Raised only once the element is complete; the next element and the next screen both
            // start from it.
            rdram_write_u16(rdram, data::menu_element_count, uint16_t(built + 1));
        }
    }
    // Without a pool nothing was built, and the fix-ups would write to addresses counted from
    // zero.
    if (pool != 0) apply_fixups(rdram);
}

// Only screen 0 takes the header from its definition; the others return to 5, the value
// menu_build_screens gives them.
void menu_reset_screen_fields::body(uint8_t* rdram, RegisterContext*) {
    rdram_write_u16(rdram, screen_at(0) + screen_rec::header,
                    rdram_read_u8(rdram, screen_def_at(0) + screen_def::header));
    for (uint32_t n = 1; n < kScreenCount; ++n) rdram_write_u16(rdram, screen_at(n) + screen_rec::header, 5);
}

// (element, value) -> value in the element's unit
void elem_scale_value::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t v = gpr_s32(ctx, reg::a1);
    const uint32_t unit = element_unit(rdram, gpr_u32(ctx, reg::a0));
    int32_t out = v * 64;
    // For v = -3, units 6 to 9 give -3, units 1 and 5 give -384 and the rest -192.
    if (unit >= 6 && unit <= 9)
        out = v;
    else if (unit == 1 || unit == 5)
        out = v * 128;
    set_result_u32(ctx, uint32_t(out));
}

} // namespace frontend
