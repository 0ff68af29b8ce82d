// The layer manager: the set of layouts on screen. Callers ask for a layout every frame it is to
// stay; each request starts or refreshes an entry of the active-layout table and raises its ramp,
// and the frame pass draws the entries and lowers their ramps, so a layout fades in while asked
// for and fades out and is released once the requests stop. Single items live in a pool of
// one-item lists (instances).
#include <cstdio>

#include "../fe.hpp"
#include "../layers.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace game;

namespace {

constexpr uint32_t kMarkerBit = 0x10000000u;
constexpr uint32_t kMarkerLayer = 241;

uint32_t table(const uint8_t* rdram) { return rdram_read_u32(rdram, data::layout_active_table); }

// The ramp's rise of one request under show flags s.
int32_t ramp_rise(const uint8_t* rdram, uint32_t s) {
    if (s & kShowSlow) return 16;
    if (s & kShowFast) return 32;
    return int32_t(uint32_t(32) * uint32_t(rdram_read_s32(rdram, data::fe_frame_step)));
}

int32_t activate(uint8_t* rdram, uint32_t list, uint32_t s) {
    const uint32_t t = table(rdram);
    if (t == 0) return 0; // no table (its allocation failed): nothing can be shown
    s &= 0xFFFF;
    for (uint32_t i = 0; i < kActiveEntries; ++i) {
        const uint32_t e = t + active::kBytes * i;
        if (rdram_read_u32(rdram, e + active::list) != list || rdram_read_u16(rdram, e + active::show) != s) continue;
        int32_t r = rdram_read_s16(rdram, e + active::ramp);
        r = (s & kShowInstant) ? 255 : r + ramp_rise(rdram, s);
        if (r >= 255) r = 255;
        rdram_write_u16(rdram, e + active::ramp, uint16_t(r));
        rdram_write_u32(rdram, e + active::asked, 1);
        return -1;
    }
    for (uint32_t i = 0; i < kActiveEntries; ++i) {
        const uint32_t e = t + active::kBytes * i;
        if (rdram_read_u32(rdram, e + active::list) != 0) continue;
        rdram_write_u32(rdram, e + active::list, list);
        rdram_write_u16(rdram, e + active::show, uint16_t(s));
        rdram_write_u32(rdram, e + active::asked, 1);
        rdram_write_u16(rdram, e + active::ramp, uint16_t((s & kShowInstant) ? 255 : ramp_rise(rdram, s)));
        return -1;
    }
    return 0;
}

uint32_t instance_at(uint32_t i) { return data::layout_instances + instance::kBytes * i; }

void place(uint8_t* rdram, uint32_t in, uint32_t x, uint32_t y) {
    rdram_write_u16(rdram, in + instance::x, uint16_t(x));
    rdram_write_u16(rdram, in + instance::y, uint16_t(y));
}

// The first free instance taken for (w, f) at (x, y), or 0.
uint32_t take_free(uint8_t* rdram, uint32_t w, uint32_t x, uint32_t y, uint32_t f) {
    for (uint32_t i = 0; i < kInstanceCount; ++i) {
        const uint32_t in = instance_at(i);
        if (rdram_read_u32(rdram, in + instance::word) != 0) continue;
        rdram_write_u32(rdram, in + instance::word, w);
        rdram_write_u32(rdram, in + instance::flags, f);
        place(rdram, in, x, y);
        return in;
    }
    return 0;
}

uint32_t show_item(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t x, uint32_t y, uint32_t f, uint32_t s) {
    if ((w >> 28) == 0) w |= kMarkerBit;
    const uint32_t finder = (s & kShowByWord) ? layout_instance_by_item : layout_instance_by_item_param;
    const uint32_t in = call(rdram, ctx, finder, {w, x, y, f});
    if (in == 0) return 0;
    return uint32_t(activate(rdram, in, s));
}

} // namespace

void layout_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = call(rdram, ctx, game::heap_alloc, {kActiveEntries * active::kBytes});
    rdram_write_u32(rdram, data::layout_active_table, t);
    if (t == 0) std::fprintf(stderr, "[krv][layers] no memory for the active-layout table; no layout is shown\n");
    for (uint32_t i = 0; t != 0 && i < kActiveEntries; ++i)
        rdram_write_u32(rdram, t + active::kBytes * i + active::list, 0);
    {
        StackFrame frame(ctx, 0x20 + 0x10);
        const uint32_t info = frame.at(0x20);
        call(rdram, ctx, game::asset_info, {info, kTextFile});
        const uint32_t size = rdram_read_u32(rdram, info + 8);
        const uint32_t block = call(rdram, ctx, game::heap_alloc, {size});
        rdram_write_u32(rdram, data::text_file, block);
        rdram_write_u32(rdram, data::text_file_bytes, block == 0 ? 0 : size);
        if (block != 0)
            call(rdram, ctx, game::asset_load, {info, kTextFile, block});
        else
            std::fprintf(stderr, "[krv][layers] no memory for the text file (%u bytes); its texts read empty\n", size);
    }
    for (uint32_t i = 0; i < kInstanceCount; ++i) {
        const uint32_t in = instance_at(i);
        rdram_write_u32(rdram, in + instance::items, in + instance::word);
        rdram_write_u32(rdram, in + instance::count, 1);
        rdram_write_u32(rdram, in + instance::word, 0);
        rdram_write_u32(rdram, in + instance::flags, 0);
    }
    rdram_write_u32(rdram, data::overlay_alpha_a, 0);
    rdram_write_u32(rdram, data::caption_text, data::empty_string);
    rdram_write_u32(rdram, data::caption_alpha, 0);
    rdram_write_u32(rdram, data::screen_flash, 0);
    rdram_write_u32(rdram, data::overlay_alpha_b, 0);
}

void layout_shutdown::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, game::heap_free, {rdram_read_u32(rdram, data::layout_active_table)});
    call(rdram, ctx, game::heap_free, {rdram_read_u32(rdram, data::text_file)});
}

// (list, show flags) -> -1 started or refreshed, 0 table full
void layout_activate::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(activate(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1))));
}

// (active entry)
void layout_release::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a0);
    const uint32_t list = rdram_read_u32(rdram, e + active::list);
    const uint32_t first = rdram_read_u32(rdram, list + layout_list::items),
                   count = rdram_read_u32(rdram, list + layout_list::count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t item = first + layout_entry::kBytes * i;
        if (!zarn::rdram_range_valid(item, layout_entry::kBytes)) break;
        if ((rdram_read_u32(rdram, item + layout_entry::word) & 0xF0000000u) == 0) continue;
        rdram_write_u32(rdram, item + layout_entry::flags, 0);
        rdram_write_u32(rdram, item + layout_entry::word, 0);
    }
    rdram_write_u32(rdram, e + active::list, 0);
    rdram_write_u16(rdram, e + active::ramp, 0);
}

// (layer record): the entry marker's item at the layer's first item
void layout_show_marker_member::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = gpr_u32(ctx, reg::a0);
    const int32_t code = int32_t(call(rdram, ctx, menu_entry_marker_code, {uint32_t(-1), uint32_t(-1)}));
    const uint32_t n = uint32_t(code < 0 ? -int64_t(code) : code);
    const uint32_t item = rdram_read_u32(rdram, record + layout_list::items);
    if (!zarn::rdram_range_valid(item, layout_entry::kBytes)) {
        std::fprintf(stderr, "[krv][layers] the entry marker's layer has no item in RDRAM (%08X); not shown\n", item);
        return;
    }
    const uint32_t x = uint32_t(int32_t(rdram_read_s16(rdram, item + layout_entry::x)));
    const uint32_t y = uint32_t(int32_t(rdram_read_s16(rdram, item + layout_entry::y)));
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, layout_show_item,
         {(n + 309) | kMarkerBit, x, y, rdram_read_u32(rdram, item + layout_entry::flags), 0});
}

// (layer number, show flags) -> -1 handled, 0 refused or table full
void layout_show_layer::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t n = gpr_s32(ctx, reg::a0);
    const uint32_t s = gpr_u32(ctx, reg::a1);
    if (n < 0 || n == int32_t(kRefusedLayer) || n >= int32_t(kLayerNumbers)) {
        set_result_u32(ctx, 0);
        return;
    }
    if (n < int32_t(kLayers)) {
        set_result_u32(ctx, uint32_t(activate(rdram, layer_record(uint32_t(n)), s)));
        return;
    }
    // A group: its members until a negative one. A member that names no layer is skipped, and a
    // list that never ends stops after as many members as the table has entries.
    const uint32_t members = rdram_read_u32(rdram, layer_group(uint32_t(n)));
    for (uint32_t k = 0;; ++k) {
        const uint32_t a = members + 2 * k;
        if (!zarn::rdram_range_valid(a, 2)) {
            std::fprintf(stderr, "[krv][layers] group %d: its list at %08X leaves RDRAM; the rest is left out\n", n,
                         members);
            break;
        }
        const int32_t m = rdram_read_s16(rdram, a);
        if (m < 0) break;
        if (k == kActiveEntries) {
            static bool told = false;
            told_once(told, "[krv][layers] group %d: no end after %u members; the rest is left out\n", n,
                      kActiveEntries);
            break;
        }
        if (m == int32_t(kMarkerLayer)) {
            call(rdram, ctx, layout_show_marker_member, {layer_record(kMarkerLayer)});
        } else if (m < int32_t(kRefusedLayer)) {
            activate(rdram, layer_record(uint32_t(m)), s);
        } else {
            static bool told = false;
            told_once(told, "[krv][layers] group %d: member %d names no layer; skipped\n", n, m);
        }
    }
    set_result_u32(ctx, uint32_t(-1));
}

// (item word, x, y, item flags) -> instance or 0
void layout_instance_by_item_param::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), x = gpr_u32(ctx, reg::a1), y = gpr_u32(ctx, reg::a2),
                   f = gpr_u32(ctx, reg::a3);
    for (uint32_t i = 0; i < kInstanceCount; ++i) {
        const uint32_t in = instance_at(i);
        if (rdram_read_u32(rdram, in + instance::word) == w && rdram_read_u32(rdram, in + instance::flags) == f) {
            place(rdram, in, x, y);
            set_result_u32(ctx, in);
            return;
        }
    }
    set_result_u32(ctx, take_free(rdram, w, x, y, f));
}

// (item word, x, y, item flags) -> instance or 0
void layout_instance_by_item::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), x = gpr_u32(ctx, reg::a1), y = gpr_u32(ctx, reg::a2),
                   f = gpr_u32(ctx, reg::a3);
    for (uint32_t i = 0; i < kInstanceCount; ++i) {
        const uint32_t in = instance_at(i);
        if (rdram_read_u32(rdram, in + instance::word) == w) {
            rdram_write_u32(rdram, in + instance::flags, f);
            place(rdram, in, x, y);
            set_result_u32(ctx, in);
            return;
        }
    }
    set_result_u32(ctx, take_free(rdram, w, x, y, f));
}

// (item word, x, y, item flags; show flags) -> -1 shown, 0 no room
void layout_show_item::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, show_item(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                                  gpr_u32(ctx, reg::a3), arg_u32(rdram, ctx, 4)));
}

namespace {
// The entries below pass their five arguments on to layout_show_item.
void show_with_word(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    const uint32_t s = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, layout_show_item, {w, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2), gpr_u32(ctx, reg::a3), s});
}
} // namespace

// (item word, x, y, item flags; show flags)
void layout_show::body(uint8_t* rdram, RegisterContext* ctx) { show_with_word(rdram, ctx, gpr_u32(ctx, reg::a0)); }

// (picture number, x, y, item flags; show flags)
void layout_show_picture::body(uint8_t* rdram, RegisterContext* ctx) {
    show_with_word(rdram, ctx, (gpr_u32(ctx, reg::a0) & 0xFFF) | 0x08000000u);
}

// (value, x, y, item flags; show flags)
void layout_show_number::body(uint8_t* rdram, RegisterContext* ctx) {
    show_with_word(rdram, ctx, (gpr_u32(ctx, reg::a0) & 0x0FFFFFFFu) | 0xC0000000u);
}

// (word, 400, 40) -> 0
void layout_stub::body(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

} // namespace frontend
