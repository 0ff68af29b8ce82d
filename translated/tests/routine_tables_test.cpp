// The sections' function tables, made from their routine lists: the sizes the mod system
// regenerates a hooked routine from must cover the routine and nothing after it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "../frontend/routines.hpp"
#include "../main/routines.hpp"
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

// Every line of a list gives a handle with its address and its name, and the table holds the
// handle's routine there with the listed size.
class NameCheck {
public:
    explicit NameCheck(const SectionTableEntry& s) : section_(s) {
        for (size_t i = 0; i < s.num_funcs; ++i) by_vram_[s.ram_addr + s.funcs[i].offset] = &s.funcs[i];
    }
    void operator()(const char* name, uint32_t listed, const Routine& routine, uint32_t bytes) {
        ++listed_;
        EXPECT_TRUE(names_.insert(name).second) << name;
        EXPECT_EQ(routine.vram, listed) << name;
        EXPECT_STREQ(routine.name, name);
        const auto it = by_vram_.find(routine.vram);
        ASSERT_NE(it, by_vram_.end()) << name;
        EXPECT_EQ(it->second->func, routine.func) << name;
        EXPECT_EQ(it->second->size, bytes) << name;
    }
    // Every translated entry of the table is listed once.
    void expect_all_listed() const {
        size_t translated = 0;
        for (size_t i = 0; i < section_.num_funcs; ++i) translated += section_.funcs[i].size != 0;
        EXPECT_EQ(listed_, translated);
    }

private:
    const SectionTableEntry& section_;
    std::map<uint32_t, const FuncEntry*> by_vram_;
    std::set<std::string> names_;
    size_t listed_ = 0;
};

TEST(RoutineTables, EveryNameResolvesToItsAddress) {
    const auto table = translated::section_table();
    NameCheck main(table[1]), fe(table[2]), mt(table[3]);
#define GAME(addr, name, bytes) main(#name, 0x##addr##u, game::name, bytes);
#define SDK(addr, name, bytes) main(#name, 0x##addr##u, sdk::name, bytes);
#include "../main/routines.inc"
#undef SDK
#undef GAME
#define ROUTINE(addr, name, bytes) fe(#name, 0x##addr##u, frontend::name, bytes);
#include "../frontend/routines.inc"
#undef ROUTINE
#define ROUTINE(addr, name, bytes) mt(#name, 0x##addr##u, match::name, bytes);
#define FORWARD(addr, name, bytes, target) ROUTINE(addr, name, bytes)
#include "../match/routines.inc"
#undef FORWARD
#undef ROUTINE
    main.expect_all_listed();
    fe.expect_all_listed();
    mt.expect_all_listed();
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
    const Case cases[] = {{kFrontendRom, frontend::save_custom_entry, frontend::save_custom_entry_name, 16},
                          {kMatchRom, match::hud_draw_text_image, match::mtext_fill_rect, 174}};
    for (const Case& c : cases) {
        ASSERT_EQ((c.next - c.vram) / 4, c.words);
        std::vector<zarn::mods::BaseHookEntry> hooks{{c.rom, c.vram, false, 0}, {c.rom, c.vram, true, 1}};
        zarn::mods::HookRegenContext regen;
        const auto failures = zarn::mods::build_hook_context(hooks, zarn::get_sections_by_rom(), {}, regen);
        ASSERT_TRUE(failures.empty()) << failures[0].detail;
        ASSERT_EQ(regen.functions.size(), 1u);
        EXPECT_EQ(regen.functions[0].section_offset, c.vram - translated::kOverlayVram);
        EXPECT_EQ(regen.functions[0].size / 4, c.words) << std::hex << c.vram;
        // The words handed to the translator: the routine's own, read from the cartridge image.
        std::vector<uint8_t> image(c.rom + (c.next - translated::kOverlayVram) + 64, 0);
        for (size_t w = 0; w < c.words + 16; ++w)
            image[c.rom + (c.vram - translated::kOverlayVram) + 4 * w] = uint8_t(w + 1);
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
