// Text images found again: a text drawn every frame costs one search of the 128-record table
// (its length and hash worked out, then the records compared), here with the table full and the
// text in its last record; and the first drawing of a 24-character line.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "main/game/core.hpp"
#include "section_funcs.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"

namespace {

using namespace game;
namespace ti = game::text_image;

// Below the game heap, which the images take their buffers from.
constexpr uint32_t kTexts = 0x80100000, kImages = 0x80180000, kSmallFont = 0x80190000;

struct Rig {
    uint8_t* rdram = zarn::reserve_rdram();
    RegisterContext ctx{};
    Rig() {
        if (rdram == nullptr) std::abort();
        // Routines call one another through the registry, as after a game start.
        for (const FuncEntry& e : translated::main_section_funcs())
            if (e.size != 0) zarn::register_function_at(translated::kMainVram + e.offset, e.func);
        const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz";
        for (uint32_t i = 0; i < chars.size(); ++i)
            rdram_write_u8(rdram, game::data::char_table0 + i, uint8_t(chars[i]));
        // Glyphs 7 pixels wide with a diagonal of ink.
        for (uint32_t g = 0; g < chars.size(); ++g) {
            rdram_write_u8(rdram, kSmallFont + 30 * g + 1, 0x07);
            for (uint32_t r = 0; r < 14; ++r)
                rdram_write_u16(rdram, kSmallFont + 30 * g + 2 + 2 * r, uint16_t(~(0x8000u >> (r % 7))));
        }
        rdram_write_u32(rdram, game::data::small_font_ptr, kSmallFont);
        rdram_write_u32(rdram, game::data::text_image_table_ptr, kImages);
        rdram_write_u32(rdram, game::data::text_cache_ptr, 0);
    }
    uint32_t call(const Routine& routine, std::initializer_list<uint32_t> args) {
        set_gpr_u32(&ctx, reg::sp, 0x807FFF00u);
        return ::call(rdram, &ctx, routine, args);
    }
    void put(uint32_t at, const std::string& s) {
        for (uint32_t i = 0; i < s.size(); ++i) rdram_write_u8(rdram, at + i, uint8_t(s[i]));
        rdram_write_u8(rdram, at + uint32_t(s.size()), 0);
    }
    void clear_table() {
        for (uint32_t r = 0; r < 128; ++r) {
            const uint32_t rec = kImages + ti::kBytes * r;
            if (rdram_read_u32(rdram, rec) != 0) call(text_image_free, {rec});
            for (uint32_t i = 0; i < ti::kBytes; ++i) rdram_write_u8(rdram, rec + i, 0);
        }
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

const std::string kLine = "Korvalis Ring Champions";

void BM_FoundInAFullTable(benchmark::State& state) {
    Rig& r = rig();
    r.clear_table();
    for (uint32_t i = 0; i < 128; ++i) {
        r.put(kTexts + 64 * i, kLine);
        if (r.call(text_image_get, {kTexts + 64 * i, 0}) == 0) std::abort();
    }
    const uint32_t last = kTexts + 64 * 127;
    for (auto _ : state) benchmark::DoNotOptimize(r.call(text_image_get, {last, 0}));
}
BENCHMARK(BM_FoundInAFullTable);

void BM_FirstDrawingOfALine(benchmark::State& state) {
    Rig& r = rig();
    r.clear_table();
    r.put(kTexts, kLine);
    for (auto _ : state) {
        const uint32_t rec = r.call(text_image_get, {kTexts, uint32_t(state.range(0))});
        if (rec == 0) std::abort();
        r.call(text_image_free, {rec});
    }
}
BENCHMARK(BM_FirstDrawingOfALine)->Arg(0)->Arg(0x1 | 0x4 | 0x8);

} // namespace

BENCHMARK_MAIN();
