// The function registry over small synthetic section tables shaped like the program's own:
// entry stub, main segment, and two overlays sharing 0x80088000.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace {

using zarn_test::run_in_child;

// Each Id gives a separate function, so comparing pointers tells which table entry was found.
// Writing Id to the result also keeps the bodies different.
template <uint32_t Id>
void fn(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, Id);
}

// The entry stub is 0x50 bytes long, so the main segment follows it directly in ROM, at 0x1050,
// just as 0x80000450 follows 0x80000400 in memory.
constexpr uint32_t kEntryRom = 0x1000, kMainRom = 0x1050, kFrontRom = 0xF1AF80, kMatchRom = 0xF6D170;
constexpr uint32_t kOverlayVram = 0x80088000;

// Entries hold a function, its offset in the section and its size. Main's offset 0x105E0 plus
// 0x80000450 gives 0x80010A30, which matches the Id of that function. The last main entry has size
// 0 and must still be registered.
FuncEntry g_entry_funcs[] = {{fn<0x400>, 0x0, 0x50}};
FuncEntry g_main_funcs[] = {{fn<0x450>, 0x0, 0x20}, {fn<0x10A30>, 0x105E0, 0x80}, {fn<0x1E000>, 0x1DBB0, 0}};
// Front end: 0x80088000, 0x80088100, 0x800B8000 (the last one only the front end has).
FuncEntry g_front_funcs[] = {{fn<0xA000>, 0x0, 0x40}, {fn<0xA100>, 0x100, 0x40}, {fn<0xA300>, 0x30000, 0x40}};
// Match: 0x80088000, 0x80088200, 0x800D8000.
FuncEntry g_match_funcs[] = {{fn<0xB000>, 0x0, 0x40}, {fn<0xB200>, 0x200, 0x40}, {fn<0xB500>, 0x50000, 0x40}};

// Deliberately not in ROM order: the registry sorts it.
std::vector<SectionTableEntry> program_like_table() {
    // The fields are ROM address, memory address, size, functions with their count, relocations
    // with their count, and an index that equals the position after sorting by ROM address.
    return {
        {kMatchRom, kOverlayVram, 0x60360, g_match_funcs, 3, nullptr, 0, 3},
        {kMainRom, 0x80000450, 0x2A2F0, g_main_funcs, 3, nullptr, 0, 1},
        {kFrontRom, kOverlayVram, 0x3A2C0, g_front_funcs, 3, nullptr, 0, 2},
        {kEntryRom, 0x80000400, 0x50, g_entry_funcs, 1, nullptr, 0, 0},
    };
}

// Whether get_function knows the address, asked in a child since an unknown one ends the process.
bool is_registered(uint32_t vram) {
    // Returning from get_function lets the child end with 0, while an unknown address makes it
    // exit with 1. Since each query costs a child process, tests with thousands of addresses query
    // only a few this way.
    auto outcome = run_in_child([vram] { (void)get_function(vram); });
    return outcome.exited && outcome.exit_code == 0;
}

// Gives every test a registry freshly built from the program-like table, with nothing registered
// yet. Tests call boot() when they need the entry and main functions in place.
class Registry : public testing::Test {
protected:
    void SetUp() override { use_table(program_like_table()); }
    // Detaches the registry from the table before the table is destroyed along with the fixture.
    void TearDown() override {
        zarn::register_overlays({}, 0);
        zarn::reset_function_registry();
    }
    // The order counts: the table must be in its final place before it is registered, and the
    // reset that follows sorts it and fills the address slots.
    void use_table(std::vector<SectionTableEntry> t) {
        table = std::move(t);
        zarn::register_overlays(table, table.size());
        zarn::reset_function_registry();
    }
    // Copies ROM 0x1000 to 0x100FFF to 0x80000400. Entry and main land on their own addresses, and
    // both overlays lie beyond the range.
    void boot() { zarn::register_sections_in_range(0x1000, 0x80000400, 0x100000); }

    // Sorted in place by the reset, so it must outlive the registration, and tests can read the
    // sorted order from it.
    std::vector<SectionTableEntry> table;
};

using RegistryDeathTest = Registry;

TEST_F(Registry, ResetSortsTheTableByRomAndSeedsTheAddressSlots) {
    ASSERT_EQ(zarn::get_sections_by_rom().size(), 4u);
    const uint32_t roms[] = {kEntryRom, kMainRom, kFrontRom, kMatchRom};
    for (uint16_t pos = 0; pos < 4; ++pos) {
        EXPECT_EQ(table[pos].rom_addr, roms[pos]);
        EXPECT_EQ(zarn::get_sections_by_rom().at(roms[pos]), pos);
    }
    EXPECT_EQ(zarn::get_section_vram(0), 0x80000400u);
    EXPECT_EQ(zarn::get_section_vram(3), kOverlayVram);
    auto slots = zarn::section_addresses();
    ASSERT_EQ(slots.size(), 4u);
    // Slots are signed 32-bit values, so addresses from 0x80000000 up are negative. Both overlays
    // carry the same address, as they share one memory area.
    EXPECT_EQ(
        std::vector<int32_t>(slots.begin(), slots.end()),
        (std::vector<int32_t>{int32_t(0x80000400), int32_t(0x80000450), int32_t(kOverlayVram), int32_t(kOverlayVram)}));
}

// Covers the three ways in: a range copy, an overlay switch and a direct registration by address.
TEST_F(Registry, ResetForgetsEverythingRegistered) {
    boot();
    zarn::switch_overlay_on_dma(kFrontRom, kOverlayVram);
    zarn::register_function_at(0x80700000, fn<1>);
    zarn::reset_function_registry();
    for (uint32_t vram : {0x80000400u, kOverlayVram, 0x80700000u})
        EXPECT_FALSE(is_registered(vram)) << std::hex << vram;
}

// One copy from ROM to memory, with the sections that must be registered after it.
struct RangeCase {
    const char* name;
    uint32_t rom_start, load_addr, length;
    bool entry, main, front, match;
};
// Makes GoogleTest print the case name instead of the raw bytes of the struct.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class RegistryRange : public Registry, public testing::WithParamInterface<RangeCase> {};

// A section counts only if it lies completely inside the copied range and lands on the address it
// was built for. Each probe address belongs to one section alone: 0x800B8000 exists just in the
// front end and 0x800D8000 just in the match overlay.
TEST_P(RegistryRange, RegistersTheSectionsCopiedToTheirOwnAddress) {
    const RangeCase& c = GetParam();
    zarn::register_sections_in_range(c.rom_start, c.load_addr, c.length);
    EXPECT_EQ(is_registered(0x80000400), c.entry);
    EXPECT_EQ(is_registered(0x80010A30), c.main);
    EXPECT_EQ(is_registered(0x800B8000), c.front);
    EXPECT_EQ(is_registered(0x800D8000), c.match);
}

// MainCutShort ends 0x50 bytes before the end of main, because the stub uses up the first 0x50 of
// the length. In BothOverlays the match section lies 0x521F0 after the front end and would land at
// 0x800DA1F0, not at 0x80088000. In NearTopOfRom start plus length exceeds 32 bits, and wrapped
// arithmetic must not make a low section match.
INSTANTIATE_TEST_SUITE_P(
    Sections, RegistryRange,
    testing::Values(RangeCase{"GameStartCopy", 0x1000, 0x80000400, 0x100000, true, true, false, false},
                    RangeCase{"EntryStubOnly", 0x1000, 0x80000400, 0x50, true, false, false, false},
                    RangeCase{"MainCutShort", 0x1000, 0x80000400, 0x2A2F0, true, false, false, false},
                    RangeCase{"FromMain", 0x1050, 0x80000450, 0x100000, false, true, false, false},
                    RangeCase{"OtherLoadAddress", 0x1000, 0x80100000, 0x100000, false, false, false, false},
                    RangeCase{"ZeroLength", 0x1000, 0x80000400, 0, false, false, false, false},
                    // Both overlays copied together: only the front end lands where it was built for.
                    RangeCase{"BothOverlays", kFrontRom, kOverlayVram, 0x100000, false, false, true, false},
                    RangeCase{"NearTopOfRom", 0xFFFFF000, 0x80000400, 0xFFFFFFFF, false, false, false, false}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// 0x8001E000 is the entry of size 0, so a missing size does not keep a function out.
TEST_F(Registry, GameStartRegistersEntryAndMainWithTheirFunctions) {
    boot();
    EXPECT_EQ(get_function(0x80000400), fn<0x400>);
    EXPECT_EQ(get_function(0x80000450), fn<0x450>);
    EXPECT_EQ(get_function(0x80010A30), fn<0x10A30>);
    EXPECT_EQ(get_function(0x8001E000), fn<0x1E000>);
    // The program's own table has no boot-resident overlay: nothing printed, nothing added.
    testing::internal::CaptureStderr();
    zarn::register_boot_resident_overlays(0x1000, 0x80000400, 0x100000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(is_registered(kOverlayVram));
}

// The overlays overlap in memory but not in all function addresses. Replacing just the shared
// 0x80088000 would leave 0x80088100 and 0x800B8000 pointing at front-end code that has been
// overwritten, so the switch has to remove them.
TEST_F(RegistryDeathTest, OverlaySwitchDropsTheOtherOverlaysFunctions) {
    boot();
    const uint32_t switches = zarn::overlay_switch_count();
    ASSERT_TRUE(zarn::switch_overlay_on_dma(kFrontRom, kOverlayVram));
    EXPECT_EQ(get_function(0x80088100), fn<0xA100>);
    EXPECT_EQ(get_function(0x800B8000), fn<0xA300>);

    ASSERT_TRUE(zarn::switch_overlay_on_dma(kMatchRom, kOverlayVram));
    EXPECT_EQ(zarn::overlay_switch_count(), switches + 2);
    EXPECT_EQ(get_function(kOverlayVram), fn<0xB000>);
    EXPECT_EQ(get_function(0x80088200), fn<0xB200>);
    EXPECT_EQ(get_function(0x800D8000), fn<0xB500>);
    EXPECT_EQ(get_function(0x80010A30), fn<0x10A30>); // the main segment stays
    EXPECT_EXIT(get_function(0x80088100), testing::ExitedWithCode(1), "^Failed to find function at 0x80088100\n$");
    EXPECT_EXIT(get_function(0x800B8000), testing::ExitedWithCode(1), "^Failed to find function at 0x800B8000\n$");
}

// The two streams are compared whole, so an additional line on either one fails the test.
TEST_F(Registry, UnknownAddressPrintsToStderrOnlyAndExitsOne) {
    auto outcome = run_in_child([] { (void)get_function(0x8012ABCD); });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.err, "Failed to find function at 0x8012ABCD\n");
    EXPECT_EQ(outcome.out, "");
}

TEST_F(Registry, SwitchingBackAndForthAndRepeatingADmaReRegisters) {
    boot();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(zarn::switch_overlay_on_dma(kFrontRom, kOverlayVram));
        EXPECT_EQ(get_function(kOverlayVram), fn<0xA000>);
        ASSERT_TRUE(zarn::switch_overlay_on_dma(kMatchRom, kOverlayVram));
        EXPECT_EQ(get_function(kOverlayVram), fn<0xB000>);
    }
    // A patched function is restored by a second copy of its section.
    zarn::register_function_at(0x80088200, fn<7>);
    // The overlay is already the current one, yet the repeated copy returns true and registers its
    // functions anew.
    ASSERT_TRUE(zarn::switch_overlay_on_dma(kMatchRom, kOverlayVram));
    EXPECT_EQ(get_function(0x80088200), fn<0xB200>);
    EXPECT_EQ(zarn::section_addresses()[3], int32_t(kOverlayVram));
    EXPECT_FALSE(is_registered(0x80088100));
}

// A DMA that must not be taken for an overlay switch.
struct DmaCase {
    const char* name;
    uint32_t rom, dest;
};
void PrintTo(const DmaCase& c, std::ostream* os) { *os << c.name; }

class RegistryIgnoredDma : public Registry, public testing::WithParamInterface<DmaCase> {};

// A switch needs both the ROM start of an overlay and its exact load address. With the front end
// in place beforehand, the test shows that an ignored copy neither removes its functions nor adds
// those of the match overlay.
TEST_P(RegistryIgnoredDma, ChangesNothing) {
    boot();
    ASSERT_TRUE(zarn::switch_overlay_on_dma(kFrontRom, kOverlayVram));
    const uint32_t switches = zarn::overlay_switch_count();
    EXPECT_FALSE(zarn::switch_overlay_on_dma(GetParam().rom, GetParam().dest));
    EXPECT_EQ(zarn::overlay_switch_count(), switches) << "an ignored DMA is no switch";
    EXPECT_EQ(get_function(0x80088100), fn<0xA100>);
    EXPECT_EQ(get_function(0x800B8000), fn<0xA300>);
    EXPECT_FALSE(is_registered(0x80088200));
    EXPECT_FALSE(is_registered(GetParam().dest));
}

// Overlays may arrive in chunks, and a later chunk starts at neither address.
// LaterChunkAtOverlayStart aims at 0x80088200, where the match overlay has a function, so a lookup
// by destination alone would be caught.
INSTANTIATE_TEST_SUITE_P(Dma, RegistryIgnoredDma,
                         testing::Values(DmaCase{"MatchToOtherDestination", kMatchRom, 0x80100000},
                                         DmaCase{"MatchOneWordOff", kMatchRom, kOverlayVram + 4},
                                         DmaCase{"LaterChunkOfMatch", kMatchRom + 0x8000, kOverlayVram + 0x8000},
                                         DmaCase{"LaterChunkAtOverlayStart", kMatchRom + 0x8000, kOverlayVram + 0x200},
                                         DmaCase{"DataOffset", 0x00123450, 0x80200000}),
                         [](const testing::TestParamInfo<DmaCase>& info) { return std::string(info.param.name); });

// The same refusal with no overlay loaded, so the emptiness of the area does not make a wrong
// destination acceptable.
TEST_F(Registry, DmaToAnotherDestinationRegistersNothingOnAnEmptyOverlayArea) {
    boot();
    EXPECT_FALSE(zarn::switch_overlay_on_dma(kMatchRom, 0x80100000));
    EXPECT_FALSE(is_registered(kOverlayVram));
    EXPECT_FALSE(is_registered(0x80100000));
}

// The three added sections lie inside the copied ROM range but are built for other addresses. The
// last two cover 0x80500000 to 0x805000FF and 0x80500080 to 0x8050017F; since they overlap,
// neither is registered.
TEST_F(Registry, BootResidentOverlaysAreRegisteredUnlessTheyClash) {
    // Static, because the table keeps pointers to these arrays until TearDown, when locals of the
    // test body are already gone.
    static FuncEntry resident[] = {{fn<0x4000>, 0x10, 0}};
    static FuncEntry clash_a[] = {{fn<0x5000>, 0x0, 0}};
    static FuncEntry clash_b[] = {{fn<0x5080>, 0x0, 0}};
    auto t = program_like_table();
    t.push_back({0x2000, 0x80400000, 0x100, resident, 1, nullptr, 0, 4});
    t.push_back({0x3000, 0x80500000, 0x100, clash_a, 1, nullptr, 0, 5});
    t.push_back({0x3100, 0x80500080, 0x100, clash_b, 1, nullptr, 0, 6});
    use_table(std::move(t));
    ASSERT_EQ(zarn::section_addresses().size(), 7u);

    testing::internal::CaptureStderr();
    zarn::register_boot_resident_overlays(0x1000, 0x80000400, 0x100000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[hsk][ovl] boot-resident overlay rom=0x002000 registered at 0x80400000\n");
    EXPECT_EQ(get_function(0x80400010), fn<0x4000>);
    EXPECT_FALSE(is_registered(0x80500000));
    EXPECT_FALSE(is_registered(0x80500080));
    EXPECT_FALSE(is_registered(0x80000400)); // built for its copy address: not a candidate
}

// Queries read the section table, so they work without boot(). The offset must be the start of a
// function: 0x105E4 lies inside the one at 0x105E0 and finds nothing. Positions are those after
// sorting, and 4 is the first one out of range.
TEST_F(Registry, SectionFunctionQueries) {
    struct Query {
        uint16_t position;
        uint32_t offset;
        TranslatedFunc expected;
    };
    const Query queries[] = {
        {0, 0x0, fn<0x400>}, {1, 0x105E0, fn<0x10A30>}, {1, 0x105E4, nullptr},         {3, 0x200, fn<0xB200>},
        {2, 0x200, nullptr}, {4, 0x0, nullptr},         {0xFFFE, 0x8F000010, nullptr}, {0xFFFE, 0x80000400, nullptr},
    };
    for (const Query& q : queries) {
        EXPECT_EQ(zarn::get_section_function(q.position, q.offset), q.expected)
            << "position " << q.position << " offset " << std::hex << q.offset;
        FuncEntry e{};
        EXPECT_EQ(zarn::get_section_function_entry(q.position, q.offset, &e), q.expected != nullptr);
        if (q.expected) {
            EXPECT_EQ(e.func, q.expected);
            EXPECT_EQ(e.offset, q.offset);
        }
    }
    // The loop compares function and offset; this adds the size, which is copied from the table as
    // well.
    FuncEntry e{};
    ASSERT_TRUE(zarn::get_section_function_entry(1, 0x105E0, &e));
    EXPECT_EQ(e.size, 0x80u);
}

// The section is 0x100 bytes long, so 0x100 is the first offset outside it. Two entries exist at
// or after that point and must stay hidden from all three lookups.
TEST_F(Registry, OffsetsAtOrBeyondTheSectionSizeFindNothing) {
    // An entry past the end is never looked at.
    static FuncEntry odd[] = {{fn<1>, 0x10, 0}, {fn<2>, 0x100, 0}, {fn<3>, 0x180, 0}};
    use_table({{0x2000, 0x80400000, 0x100, odd, 3, nullptr, 0, 0}});
    EXPECT_EQ(zarn::get_section_function(0, 0x10), fn<1>);
    EXPECT_EQ(zarn::get_section_function(0, 0x100), nullptr);
    EXPECT_EQ(zarn::get_section_function(0, 0x180), nullptr);
    EXPECT_EQ(zarn::get_function_by_rom(0x2000, 0x80400100), nullptr);
    FuncEntry e{};
    EXPECT_FALSE(zarn::get_section_function_entry(0, 0x100, &e));
}

// The offset is the address minus the section's own base: 0x80088200 - 0x80088000 = 0x200. Naming
// the ROM start decides between the overlays that share that address, and neither has to be
// loaded.
TEST_F(Registry, FunctionByRomUsesTheSectionsOwnAddress) {
    EXPECT_EQ(zarn::get_function_by_rom(kMatchRom, 0x80088200), fn<0xB200>);
    EXPECT_EQ(zarn::get_function_by_rom(kFrontRom, 0x80088100), fn<0xA100>);
    EXPECT_EQ(zarn::get_function_by_rom(kFrontRom, 0x80088200), nullptr);
    // The subtraction would be negative here and must not wrap into a valid offset.
    EXPECT_EQ(zarn::get_function_by_rom(kFrontRom, 0x80000400), nullptr); // below the section
    EXPECT_EQ(zarn::get_function_by_rom(0xF1AF84, 0x80088000), nullptr);  // not a section's ROM offset
}

TEST_F(Registry, RelocationListsAndOutOfRangePositions) {
    static RelocEntry relocs[] = {{0x10, 4, 1, 0x20}, {0x14, 5, 1, 0x24}};
    auto t = program_like_table();
    // Element 0 is the match section before sorting. It ends up at position 3, and its relocations
    // have to move with it.
    t[0].relocs = relocs;
    t[0].num_relocs = 2;
    use_table(std::move(t));
    auto [list, count] = zarn::get_section_relocs(3); // the match section
    EXPECT_EQ(list, relocs);
    EXPECT_EQ(count, 2u);
    // A section without relocations and a position outside the table give the same empty answer.
    EXPECT_EQ(zarn::get_section_relocs(0), (std::pair<const RelocEntry*, size_t>{nullptr, 0}));
    EXPECT_EQ(zarn::get_section_relocs(4), (std::pair<const RelocEntry*, size_t>{nullptr, 0}));
    EXPECT_EQ(zarn::get_section_relocs(0xFFFF), (std::pair<const RelocEntry*, size_t>{nullptr, 0}));
}

TEST_F(Registry, RegisterFunctionAtInsertsAndReplaces) {
    boot();
    zarn::register_function_at(0x80700000, fn<1>);
    EXPECT_EQ(get_function(0x80700000), fn<1>);
    zarn::register_function_at(0x80000450, fn<2>); // a mod patch over a game function
    EXPECT_EQ(get_function(0x80000450), fn<2>);
    // Registering null removes the entry, so a later lookup fails as for an unknown address.
    zarn::register_function_at(0x80700000, nullptr);
    EXPECT_FALSE(is_registered(0x80700000));
}

// The plain exports return different numbers, so their bodies differ and a pointer comparison can
// tell them apart.
void export_a(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); }
void export_b(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 2); }
void indexed_a(uint8_t*, RegisterContext* ctx, uint64_t i) { set_result_u32(ctx, uint32_t(i)); }
void indexed_b(uint8_t*, RegisterContext*, uint64_t) {}

// Plain and indexed exports are kept apart, so a name registered as one kind is not found as the
// other. The names carry a test prefix because exports survive a reset and stay for later tests in
// the process.
TEST_F(Registry, ModExportsKeepTheFirstFunctionOfAName) {
    zarn::register_mod_export("registry_test_export", export_a);
    zarn::register_mod_export("registry_test_export", export_b);
    EXPECT_EQ(zarn::find_mod_export("registry_test_export"), export_a);
    EXPECT_EQ(zarn::find_mod_export("registry_test_missing"), nullptr);
    EXPECT_EQ(zarn::find_mod_export_with_index("registry_test_export"), nullptr);

    zarn::register_mod_export_with_index("registry_test_indexed", indexed_a);
    zarn::register_mod_export_with_index("registry_test_indexed", indexed_b);
    EXPECT_EQ(zarn::find_mod_export_with_index("registry_test_indexed"), indexed_a);
    EXPECT_EQ(zarn::find_mod_export("registry_test_indexed"), nullptr);

    // Exports outlive a game start's reset.
    zarn::reset_function_registry();
    EXPECT_EQ(zarn::find_mod_export("registry_test_export"), export_a);
}

// With no base events or reference sections, indexes come back as -1, addresses as 0xFFFFFFFF, and
// lists and maps as empty.
TEST_F(Registry, NoBaseEventsReferenceSectionsOrPatchData) {
    for (const char* name : {"", "on_init", "registry_test_event"}) EXPECT_EQ(zarn::find_base_event_index(name), -1);
    EXPECT_EQ(zarn::get_base_event_count(), 0u);

    EXPECT_EQ(zarn::get_reference_section_vram(0), 0xFFFFFFFFu);
    EXPECT_EQ(zarn::get_reference_section_rom(0), 0xFFFFFFFFu);
    EXPECT_EQ(zarn::get_reference_section_function_entry(0, 0), nullptr);
    FuncEntry e{};
    EXPECT_FALSE(zarn::find_reference_function_entry(0, 0, &e));
    EXPECT_TRUE(zarn::get_reference_sections_by_rom().empty());
    EXPECT_TRUE(zarn::build_function_location_map().empty());

    EXPECT_TRUE(zarn::get_boot_patch_bytes().empty());
    zarn_test::RdramHarness h;
    // A marker at the target shows that copying an empty patch writes nothing there.
    h.write_u32(0x80801000, 0x12345678);
    zarn::copy_boot_patch_bytes(h.rdram(), 0x80801000);
    EXPECT_EQ(h.read_u32(0x80801000), 0x12345678u);
}

// ---- many functions: the lookup table keeps every entry through repeated switches ----

template <size_t... I>
constexpr std::array<TranslatedFunc, sizeof...(I)> make_funcs(std::index_sequence<I...>) {
    // Expands to sixteen different functions, fn<0x100> to fn<0x10F>, without listing them.
    return {fn<uint32_t(0x100 + I)>...};
}
constexpr auto kFuncs = make_funcs(std::make_index_sequence<16>{});

// Eight switches each drop 3000 functions and add 3000 while the main section stays. A lookup
// table that loses track of entries after many removals would fail to find some of them.
TEST_F(Registry, ThousandsOfFunctionsSurviveRepeatedOverlaySwitches) {
    constexpr size_t kCount = 3000;
    // Static vectors keep their content when a test is repeated in one process, hence the
    // clearing. Their data() is taken only after the last push_back, since growth would move the
    // entries.
    static std::vector<FuncEntry> main_funcs, front_funcs, match_funcs;
    main_funcs.clear();
    front_funcs.clear();
    match_funcs.clear();
    for (size_t i = 0; i < kCount; ++i) {
        main_funcs.push_back({kFuncs[i % 16], uint32_t(4 * i), 4});
        // Front-end functions sit at multiples of 8 and match functions 4 bytes later, so the two
        // sets share no address. The shifts of 3 and 7 also give both overlays a different
        // function for the same i.
        front_funcs.push_back({kFuncs[(i + 3) % 16], uint32_t(8 * i), 4});     // 0x80088000 + 8i
        match_funcs.push_back({kFuncs[(i + 7) % 16], uint32_t(8 * i + 4), 4}); // 0x80088004 + 8i
    }
    use_table({
        {kEntryRom, 0x80000400, 0x10000, main_funcs.data(), kCount, nullptr, 0, 0},
        {kFrontRom, kOverlayVram, 0x10000, front_funcs.data(), kCount, nullptr, 0, 1},
        {kMatchRom, kOverlayVram, 0x10000, match_funcs.data(), kCount, nullptr, 0, 2},
    });
    zarn::register_sections_in_range(0x1000, 0x80000400, 0x100000);
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(zarn::switch_overlay_on_dma(kFrontRom, kOverlayVram));
        ASSERT_TRUE(zarn::switch_overlay_on_dma(kMatchRom, kOverlayVram));
    }
    // Checked in a child: a lost entry ends the process instead of failing one expectation.
    auto outcome = run_in_child([&] {
        // Exit codes 2 and 3 mean a wrong function in main or in the match overlay, while a
        // missing one ends with 1 inside get_function, so the code shows what went wrong.
        for (size_t i = 0; i < kCount; ++i) {
            if (get_function(0x80000400 + uint32_t(4 * i)) != main_funcs[i].func) std::_Exit(2);
            if (get_function(kOverlayVram + uint32_t(8 * i + 4)) != match_funcs[i].func) std::_Exit(3);
        }
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    // A sample of front-end addresses from the start, middle and end, as each check starts a child
    // process.
    for (size_t i : {size_t(0), size_t(1), kCount / 2, kCount - 1})
        EXPECT_FALSE(is_registered(kOverlayVram + uint32_t(8 * i))) << i;
}

} // namespace
