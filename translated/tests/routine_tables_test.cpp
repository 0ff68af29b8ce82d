// The sections' function tables, made from their routine lists: the sizes the mod system
// regenerates a hooked routine from must cover the routine and nothing after it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "../frontend/routines.hpp"
#include "../match/routines.hpp"
#include "translated/sections.hpp"
#include "zarn/mods/mod_loading.hpp"
#include "zarn/mods/patch_symbols.hpp"
#include "zarn/registry.hpp"

namespace {

constexpr uint32_t kFrontendRom = 0xF1AF80, kMatchRom = 0xF6D170;

// Entries in ascending order, distinct, each at least two instructions and ending at or before the
// next routine (the last one inside the section's code); runtime entries (size 0) only in the main
// segment.
void expect_sound_table(const SectionTableEntry& s, bool runtime_entries_allowed) {
    ASSERT_GT(s.num_funcs, 0u);
    std::set<TranslatedFunc> hosts;
    for (size_t i = 0; i < s.num_funcs; ++i) {
        const FuncEntry& f = s.funcs[i];
        const uint32_t at = s.ram_addr + f.offset;
        EXPECT_NE(f.func, nullptr) << std::hex << at;
        EXPECT_EQ(f.offset % 4, 0u) << std::hex << at;
        // One runtime function may serve several OS entries.
        if (f.size == 0 && runtime_entries_allowed) continue;
        EXPECT_TRUE(hosts.insert(f.func).second) << std::hex << at;
        EXPECT_GE(f.size, 8u) << std::hex << at;
        EXPECT_EQ(f.size % 4, 0u) << std::hex << at;
        const uint32_t limit = i + 1 < s.num_funcs ? s.funcs[i + 1].offset : s.size;
        EXPECT_LT(f.offset, limit) << std::hex << at;
        EXPECT_LE(f.offset + f.size, limit) << std::hex << at << " reaches past 0x" << s.ram_addr + limit;
    }
}

TEST(RoutineTables, EachSectionIsAscendingAndNoEntryReachesTheNext) {
    const auto table = translated::section_table();
    ASSERT_EQ(table.size(), 4u);
    expect_sound_table(table[0], false);
    expect_sound_table(table[1], true);
    expect_sound_table(table[2], false);
    expect_sound_table(table[3], false);
    // The overlays' sizes run to the next routine: together they fill the code from the first.
    for (size_t s : {2, 3}) {
        uint32_t covered = 0;
        for (size_t i = 0; i < table[s].num_funcs; ++i) covered += table[s].funcs[i].size;
        EXPECT_EQ(covered, table[s].size - table[s].funcs[0].offset) << s;
    }
}

// Every name of a list gives its own address, and the table holds the named routine there.
template <typename Check> void for_each_routine(const SectionTableEntry& s, Check check) {
    std::map<uint32_t, const FuncEntry*> by_vram;
    for (size_t i = 0; i < s.num_funcs; ++i) by_vram[s.ram_addr + s.funcs[i].offset] = &s.funcs[i];
    check(by_vram);
}

TEST(RoutineTables, EveryNameResolvesToItsAddress) {
    const auto table = translated::section_table();
    std::set<std::string> names;
    size_t listed = 0;
    for_each_routine(table[2], [&](const std::map<uint32_t, const FuncEntry*>& by_vram) {
#define ROUTINE(addr, name, bytes)                                                                                  \
    ++listed;                                                                                                      \
    EXPECT_TRUE(names.insert(#name).second) << #name;                                                              \
    EXPECT_EQ(frontend::at::name, 0x##addr##u) << #name;                                                           \
    ASSERT_TRUE(by_vram.count(frontend::at::name)) << #name;                                                       \
    EXPECT_EQ(by_vram.at(frontend::at::name)->func, frontend::name) << #name;                                      \
    EXPECT_EQ(by_vram.at(frontend::at::name)->size, uint32_t(bytes)) << #name;
#include "../frontend/routines.inc"
#undef ROUTINE
    });
    EXPECT_EQ(listed, table[2].num_funcs);
    names.clear();
    listed = 0;
    for_each_routine(table[3], [&](const std::map<uint32_t, const FuncEntry*>& by_vram) {
#define ROUTINE(addr, name, bytes)                                                                                  \
    ++listed;                                                                                                      \
    EXPECT_TRUE(names.insert(#name).second) << #name;                                                              \
    EXPECT_EQ(match::fn::name, 0x##addr##u) << #name;                                                              \
    ASSERT_TRUE(by_vram.count(match::fn::name)) << #name;                                                          \
    EXPECT_EQ(by_vram.at(match::fn::name)->func, match::name) << #name;                                            \
    EXPECT_EQ(by_vram.at(match::fn::name)->size, uint32_t(bytes)) << #name;
#define FORWARD(addr, name, size, target) ROUTINE(addr, name, size)
#include "../match/routines.inc"
#undef FORWARD
#undef ROUTINE
    });
    EXPECT_EQ(listed, table[3].num_funcs);
}

// A mod hooking a routine has it translated again from its MIPS words: all of them, not one, and
// none of the next routine's.
TEST(RoutineTables, AHookedOverlayRoutineIsRegeneratedWhole) {
    const auto table = translated::section_table();
    zarn::register_overlays(table, translated::kTotalSectionCount);
    zarn::reset_function_registry();
    struct Case {
        uint32_t rom, vram, next;
        size_t words;
    };
    // save_custom_entry (up to save_custom_entry_name) and hud_draw_text_image (up to
    // mtext_fill_rect): both were listed as one instruction.
    const Case cases[] = {{kFrontendRom, 0x800B9434, 0x800B9474, 16}, {kMatchRom, 0x80091088, 0x80091340, 174}};
    for (const Case& c : cases) {
        ASSERT_EQ((c.next - c.vram) / 4, c.words);
        std::vector<zarn::mods::BaseHookEntry> hooks{{c.rom, c.vram, false, 0}, {c.rom, c.vram, true, 1}};
        zarn::mods::HookRegenContext regen;
        const auto failures = zarn::mods::build_hook_context(hooks, zarn::get_sections_by_rom(), {}, regen);
        ASSERT_TRUE(failures.empty()) << failures[0].detail;
        ASSERT_EQ(regen.functions.size(), 1u);
        EXPECT_EQ(regen.functions[0].section_offset, c.vram - 0x80088000u);
        EXPECT_EQ(regen.functions[0].size / 4, c.words) << std::hex << c.vram;
        // The words handed to the translator: the routine's own, read from the cartridge image.
        std::vector<uint8_t> image(c.rom + (c.next - 0x80088000u) + 64, 0);
        for (size_t w = 0; w < c.words + 16; ++w) image[c.rom + (c.vram - 0x80088000u) + 4 * w] = uint8_t(w + 1);
        const auto symbols = zarn::mods::build_patch_symbol_context(regen, image.data(), image.size());
        ASSERT_EQ(symbols.functions.size(), 1u);
        ASSERT_EQ(symbols.functions[0].words.size(), c.words);
        EXPECT_EQ(symbols.functions[0].vram, c.vram);
        EXPECT_EQ(symbols.functions[0].words.back() & 0xFF, uint32_t(c.words));
    }
    zarn::register_overlays({}, 0);
    zarn::reset_function_registry();
}

} // namespace
