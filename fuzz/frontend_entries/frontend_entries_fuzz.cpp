// The input as the working custom entry, the save's fifteen custom entries, the statistics and
// name-entry words, the player lists and a few text images; every screen 0..35 holds seven
// elements of the kinds that draw them (result and statistics rows, the scroll bar, player cards,
// pad panels, name-entry fields, the two-names panel and entry cards), their codes, values and
// models from the input. Each screen is shown for 100 menu frames; every frame each element's
// display list must be one the microcode can read (vertex slots, triangle indices, addresses in
// RDRAM, its end inside this frame's half), and nothing may be written outside the menus' buffers,
// records and the stack.
#include <cstddef>
#include <cstdint>

#include "../frontend_fuzz.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kDefs = 0x800D2400, kVertices = 0x800D3A00; // up to the header graphics
constexpr uint32_t kSaveBuffer = 0x80380000, kSaveBytes = 0x8000, kSaveBufferWord = 0x800E3F98;
constexpr uint32_t kRecords = 0x80390000, kPixels = 0x80391000, kPixelBytes = 0x8000;
constexpr uint32_t kModelDl = 0x800D9FF0;
constexpr uint32_t kFrames = 100, kPerScreen = 7, kRecordCount = 4;
constexpr uint32_t kWorkingEntry = 0x80071CB0, kWorkingBytes = 0x80;
constexpr uint32_t kSavedEntries = 0x5818, kSavedEntryBytes = 672, kSavedCount = 15, kSavedUsed = 70;
// The kinds under test, and the content lists they call (an end each, as the game image has).
constexpr uint8_t kKinds[] = {0x71, 0x74, 0x75, 0x77, 0x79, 0x7D, 0x7E, 0x64, 0x65};
// (and the text palette's list of the main segment, which the text loads call).
constexpr uint32_t kContentLists[] = {0x800D47C8, 0x800D4810, 0x800D4848, 0x800D4880, 0x800D48B8, 0x80043F30};

uint32_t g_prefix = 0, g_record = 0;

void answers_prefix(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, g_prefix); }
void answers_record(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, g_record); }
void set_up_once() {
    frontend_fuzz::register_menus();
    // The text library answers the input's records.
    zarn::register_function_at(game::text_image_get, answers_record);
    zarn::register_function_at(game::text_width_of_prefix, answers_prefix);
    zarn::register_function_at(game::db_id_of_number, fe_setup::answers_zero);
}

using Input = game_fuzz::InputReader;

void words(uint8_t* rdram, Input& in, uint32_t at, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) rdram_write_u32(rdram, at + 4 * i, in.u32());
}
// A count or index word: mostly small, sometimes the values a division or an index trips over.
uint32_t list_word(Input& in) {
    const uint8_t k = in.u8();
    switch (k % 8) {
    case 0: return 0;
    case 1: return uint32_t(-6);
    case 2: return in.u32();
    default: return uint32_t(int32_t(int8_t(k)) / 8);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (set_up_once(), true);
    (void)once;
    uint8_t* rdram = game_fuzz::fresh_rdram();
    if (rdram == nullptr) return 0;
    RegisterContext ctx = game_fuzz::fresh_context();
    Input in{data, size};
    frontend_fuzz::start(rdram);

    // The working entry and the save's entries (type byte and both names, ended or not).
    for (uint32_t i = 0; i < kWorkingBytes; ++i) rdram_write_u8(rdram, kWorkingEntry + i, in.u8());
    if (in.u8() & 1) {
        rdram_write_u32(rdram, kSaveBufferWord, kSaveBuffer);
        for (uint32_t e = 0; e < kSavedCount; ++e)
            for (uint32_t i = 0; i < kSavedUsed; ++i)
                rdram_write_u8(rdram, kSaveBuffer + kSavedEntries + kSavedEntryBytes * e + i, in.u8());
    }
    game_fuzz::guard(rdram, kSaveBuffer + kSaveBytes);
    // Text images: the text library answers one of a few records of the input's sizes.
    for (uint32_t r = 0; r < kRecordCount; ++r) {
        const uint32_t at = kRecords + game::text_image::kBytes * r;
        rdram_write_u32(rdram, at + game::text_image::buffer, kPixels);
        rdram_write_u16(rdram, at + game::text_image::padded_width, uint16_t(2 * (1 + in.u8() % 64)));
        rdram_write_u16(rdram, at + game::text_image::height, uint16_t(1 + in.u8() % 32));
        rdram_write_u16(rdram, at + game::text_image::width, in.u16());
    }
    const uint8_t choice = in.u8();
    g_record = choice % 5 == 4 ? 0 : kRecords + game::text_image::kBytes * (choice % 5);

    // Screens: seven elements each, of the kinds under test.
    uint32_t next = kDefs;
    for (uint32_t n = 0; n < kScreenCount; ++n) {
        const uint32_t d = screen_def_at(n);
        rdram_write_u32(rdram, d + screen_def::elements, next);
        rdram_write_u8(rdram, d + screen_def::header, uint8_t(n % 4));
        rdram_write_u8(rdram, d + screen_def::count, uint8_t(kPerScreen));
        for (uint32_t j = 0; j < kPerScreen; ++j, next += element_def::kBytes) {
            rdram_write_u16(rdram, next + element_def::x, uint16_t(int16_t(-120 + 40 * int32_t(j))));
            rdram_write_u16(rdram, next + element_def::y, uint16_t(int16_t(int8_t(in.u8()))));
            rdram_write_u16(rdram, next + element_def::scale, 1024);
            rdram_write_u16(rdram, next + element_def::code, uint16_t(kKinds[in.u8() % sizeof kKinds] << 8 | in.u8()));
            rdram_write_u16(rdram, next + element_def::layer, uint16_t(40 + j));
            rdram_write_u8(rdram, next + element_def::model, uint8_t(in.u8() % 8));
            rdram_write_u16(rdram, next + element_def::link, 0xFFFF);
        }
    }
    rdram_write_u16(rdram, frontend::data::element_value_fixups + fixup::screen, uint16_t(kFixupEnd));
    // Models: every template slot loaded (the game's models carry what their kinds draw on), their
    // vertices anywhere in the table.
    for (uint32_t m = 0; m < 8; ++m) {
        const uint32_t at = frontend::data::element_model_rec + element_model::kBytes * m;
        rdram_write_u32(rdram, at, kModelDl);
        rdram_write_u32(rdram, at + element_model::vertices, kVertices + (in.u16() & 0x1F0));
        rdram_write_u16(rdram, at + element_model::count, 32);
    }
    // The farthest vertex a kind reads lies 0x200 bytes past its model's first.
    for (uint32_t i = 0; i < 0x400; i += 4) rdram_write_u32(rdram, kVertices + i, in.u32());
    rdram_write_u32(rdram, kModelDl, 0xB8000000u), rdram_write_u32(rdram, kModelDl + 4, 0);
    for (uint32_t list : kContentLists) rdram_write_u32(rdram, list, 0xB8000000u), rdram_write_u32(rdram, list + 4, 0);

    frontend_fuzz::menu_init(rdram, &ctx);

    for (uint32_t n = 0; n < kScreenCount; ++n) {
        // The screen logic's words for this screen: the list window, the name entry, the pads,
        // the rows' data and the player lists, the match type and result.
        rdram_write_u16(rdram, game::data::menu_screen_id, uint16_t(n));
        rdram_write_u32(rdram, 0x800E2C4C, list_word(in));
        rdram_write_u32(rdram, 0x800E2C48, list_word(in));
        for (uint32_t w = 0; w < 4; ++w) rdram_write_u32(rdram, 0x800E2C70 + 4 * w, list_word(in));
        rdram_write_u32(rdram, frontend::data::fe_pad_count, in.u8() % 6);
        rdram_write_u16(rdram, 0x80071168, in.u8());
        rdram_write_u32(rdram, 0x80072C84, in.u32());
        words(rdram, in, 0x800E2928, 64);
        words(rdram, in, 0x800E2AB8, 16);
        g_prefix = in.u32();
        const uint32_t first = rdram_read_u32(rdram, screen_at(n) + screen_rec::elements);
        for (uint32_t j = 0; j < kPerScreen && first != 0; ++j) {
            const uint32_t el = first + element_rec::kBytes * j;
            rdram_write_u16(rdram, el + element_rec::code, uint16_t(kKinds[in.u8() % sizeof kKinds] << 8 | in.u8()));
            rdram_write_u16(rdram, el + element_rec::param2, in.u16());
            rdram_write_u8(rdram, el + element_rec::requested, in.u8());
        }
        for (uint32_t f = 0; f < kFrames; ++f) {
            game_fuzz::run(rdram, &ctx, menu_phase_frame, {});
            frontend_fuzz::check_element_lists(rdram);
            frontend_fuzz::check_guards(rdram);
            game_fuzz::check_guard(rdram, kSaveBuffer + kSaveBytes);
        }
    }
    game_fuzz::run(rdram, &ctx, menu_phase_release, {});
    return 0;
}
