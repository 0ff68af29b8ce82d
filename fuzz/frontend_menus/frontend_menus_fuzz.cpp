// The input as the front end's screen and element definitions, element models and initial-value
// table, then a script of 100 menu frames in which the screen logic's part (current screen and
// element, requested values, swap pairs, element flags, the leave word) comes from the input.
// The menus are built and run; every frame each element's display list must be one the
// microcode can read (vertex slots, triangle indices, addresses in RDRAM, its end inside this
// frame's half), and nothing may be written outside the menus' buffers, records and the stack.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "../frontend_fuzz.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kDefs = 0x800D2400, kDefsRoom = 0x1D00; // up to the header graphics
constexpr uint32_t kVertices = 0x800D3C00;
constexpr uint32_t kFrames = 100;
constexpr uint32_t kModelDl = 0x800D9FF0; // an element model's list of our own: its end

void set_up_once() {
    frontend_fuzz::register_menus();
    zarn::register_function_at(game::text_width_of_prefix, fe_setup::answers_zero); // of the name-entry field
    zarn::register_function_at(game::db_id_of_number, fe_setup::answers_zero);      // of the character rows
}

using Input = game_fuzz::InputReader;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (set_up_once(), true);
    (void)once;
    uint8_t* rdram = game_fuzz::fresh_rdram();
    if (rdram == nullptr) return 0;
    RegisterContext ctx = game_fuzz::fresh_context();
    Input in{data, size};
    frontend_fuzz::start(rdram);

    // Screens: counts, header numbers, current element, scroll; their definitions follow each
    // other in the input's element area, one screen may point anywhere.
    uint32_t next = kDefs;
    for (uint32_t n = 0; n < kScreenCount; ++n) {
        const uint32_t d = screen_def_at(n);
        const uint8_t count = in.u8();
        rdram_write_u32(rdram, d + screen_def::elements, next);
        rdram_write_u8(rdram, d + screen_def::header, uint8_t(in.u8() % 5));
        rdram_write_u8(rdram, d + screen_def::count, count);
        rdram_write_u8(rdram, d + screen_def::current, in.u8());
        rdram_write_u8(rdram, d + screen_def::scroll, in.u8());
        next += element_def::kBytes * count;
    }
    const uint8_t wild = in.u8();
    if (wild < kScreenCount) rdram_write_u32(rdram, screen_def_at(wild) + screen_def::elements, in.u32());
    for (uint32_t i = 0; i < (frontend::data::screen_def - frontend::data::element_value_fixups); ++i)
        rdram_write_u8(rdram, frontend::data::element_value_fixups + i, in.u8());
    for (uint32_t m = 0; m < 8; ++m) {
        const uint32_t at = frontend::data::element_model_rec + element_model::kBytes * m;
        const uint32_t where = in.u32();
        rdram_write_u32(rdram, at + element_model::vertices,
                        (where & 0x80000000u) ? where : kVertices + (where & 0x3F0));
        // The model's own list: ours, or a word that names no list in RDRAM.
        rdram_write_u32(rdram, at, (where & 1) ? (where >> 1) & 0x7FFFFFFFu : kModelDl);
        rdram_write_u16(rdram, at + element_model::count, uint16_t(in.u8() % 40));
        for (uint32_t off : {element_model::x, element_model::y, element_model::z})
            rdram_write_u16(rdram, at + off, in.u16());
    }
    const uint32_t defs_bytes = uint32_t(std::min<size_t>(in.u16() % kDefsRoom, in.n));
    for (uint32_t i = 0; i < defs_bytes; ++i) rdram_write_u8(rdram, kDefs + i, in.u8());
    rdram_write_u32(rdram, kModelDl, 0xB8000000u), rdram_write_u32(rdram, kModelDl + 4, 0);

    frontend_fuzz::menu_init(rdram, &ctx);

    for (uint32_t f = 0; f < kFrames; ++f) {
        // The screen logic's part of this frame.
        const uint8_t op = in.u8();
        const int16_t id = int16_t(op % 40); // 36..39 are not screens
        rdram_write_u16(rdram, game::data::menu_screen_id, uint16_t(id));
        if (op & 0x40)
            rdram_write_u32(rdram, game::data::fe_exit_word,
                            in.u8() % 4 == 0 ? uint32_t(-int32_t(in.u8())) : in.u16() % 2200);
        if (id < int16_t(kScreenCount) && (op & 0x80)) {
            const uint32_t s = screen_at(uint32_t(id));
            rdram_write_u16(rdram, s + screen_rec::current, uint16_t(int16_t(in.u8()) - 2));
            rdram_write_u16(rdram, s + screen_rec::header, uint16_t(in.u8() % 6));
            const uint32_t count = screen_def_element_count(rdram, rdram_read_u32(rdram, s + screen_rec::def));
            const uint32_t first = rdram_read_u32(rdram, s + screen_rec::elements);
            const uint32_t pool = rdram_read_u32(rdram, frontend::data::menu_element_pool);
            const uint32_t j = in.u8();
            const uint32_t el = first + element_rec::kBytes * j;
            if (j < count && el + element_rec::kBytes <= pool + element_rec::kBytes * kPoolCapacity) {
                rdram_write_u8(rdram, el + element_rec::requested, in.u8());
                rdram_write_u16(rdram, el + element_rec::flags,
                                uint16_t((rdram_read_u16(rdram, el + element_rec::flags) & 0xFF00) | in.u8()));
                rdram_write_u16(rdram, el + element_rec::code, in.u16());
                rdram_write_u32(rdram, frontend::data::menu_side_choice, uint32_t(int32_t(int8_t(in.u8()))));
                rdram_write_u32(rdram, frontend::data::menu_side_confirm, uint32_t(int32_t(int8_t(in.u8()))));
            }
        }
        game_fuzz::run(rdram, &ctx, menu_phase_frame, {});
        frontend_fuzz::check_element_lists(rdram);
        frontend_fuzz::check_guards(rdram);
    }
    game_fuzz::run(rdram, &ctx, menu_phase_release, {});
    return 0;
}
