// Hooked game functions described as a symbol context.
#include "zarn/mods/patch_symbols.hpp"

#include "n64zarn/context.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace zarn::mods;

TEST(PatchSymbols, SectionsFunctionsAndRelocations) {
    constexpr uint32_t A = 0x80200000, R = 0x100, A2 = 0x80300000, R2 = 0x400;
    HookRegenContext patch;
    patch.sections = {{R, A, 3, 0, 0, true}, {R2, A2, 5, 2, 2, false}, {R2, A2, 6, 4, 2, false}};
    patch.functions = {{0x40, 0x30}, {0x100, 0x22}, {0x10, 8}, {0x10, 4}};
    patch.relocations = {{0x44, 0xFFFC, 7, 0x104}, {0x108, 0x12345, 0x20, 0x205}};
    std::vector<uint8_t> bytes(0x500);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);

    const N64Zarn::ModSymbolContext ctx = build_patch_symbol_context(patch, bytes.data(), bytes.size());
    EXPECT_EQ(ctx.binary, bytes);
    ASSERT_EQ(ctx.sections.size(), 3u);
    ASSERT_EQ(ctx.functions.size(), 4u);

    const N64Zarn::Section& s0 = ctx.sections[0];
    EXPECT_EQ(s0.name, "patch_section_0");
    EXPECT_EQ(s0.vram, A);
    EXPECT_EQ(s0.rom_addr, R);
    EXPECT_EQ(s0.size, 0u);
    EXPECT_EQ(s0.bss_section_index, 0);
    EXPECT_TRUE(s0.executable && s0.moves_at_load && !s0.has_mips32_relocs && !s0.fixed_address);
    EXPECT_EQ(s0.function_addrs, (std::vector<size_t>{0, 1}));
    EXPECT_FALSE(ctx.sections[1].moves_at_load);

    const N64Zarn::FunctionRecord& f0 = ctx.functions[0];
    EXPECT_EQ(f0.name, "patch_function_0");
    EXPECT_EQ(f0.vram, A + 0x40);
    EXPECT_EQ(f0.rom, R + 0x40);
    ASSERT_EQ(f0.words.size(), 12u);
    uint32_t first;
    std::memcpy(&first, &bytes[R + 0x40], 4);
    EXPECT_EQ(f0.words[0], first);                        // as the bytes stand
    EXPECT_EQ(ctx.functions[1].words.size(), 8u);         // 0x22 bytes: whole words only
    EXPECT_EQ(ctx.functions[2].name, "patch_function_2"); // the global index
    EXPECT_EQ(ctx.functions[2].section_index, 1);

    // Both functions at A2 + 0x10, in order; the second section has no relocations, the last none either.
    EXPECT_EQ(ctx.functions_by_vram.at(A2 + 0x10), (std::vector<size_t>{2, 3}));
    EXPECT_TRUE(ctx.sections[1].relocs.empty());
    EXPECT_TRUE(ctx.sections[2].relocs.empty());

    ASSERT_EQ(s0.relocs.size(), 2u);
    EXPECT_EQ(s0.relocs[0].address, A + 0x44);
    EXPECT_EQ(s0.relocs[0].target_section, N64Zarn::kSectionEvent);
    EXPECT_EQ(s0.relocs[0].symbol_index, 7u); // an event: the offset doubles as its index
    EXPECT_EQ(s0.relocs[0].type, 4);
    EXPECT_EQ(s0.relocs[1].target_section, 0x2345); // low 16 bits
    EXPECT_EQ(s0.relocs[1].symbol_index, 0u);
    EXPECT_EQ(s0.relocs[1].target_section_offset, 0x20u);
    EXPECT_EQ(s0.relocs[1].type, 5); // low byte
    EXPECT_TRUE(s0.relocs[0].reference_symbol && s0.relocs[1].reference_symbol);
}

TEST(PatchSymbols, RunsPastTheListsStayInside) {
    // A section claiming functions past the list, and code past the bytes, read nothing outside.
    HookRegenContext patch;
    patch.sections = {{0, 0x80000000, 0, 0, 0, false}, {0x10, 0x80001000, 1, 9, 9, false}};
    patch.functions = {{0, 8}, {0x0C, 8}};
    std::vector<uint8_t> bytes(16, 0xAB);
    const auto ctx = build_patch_symbol_context(patch, bytes.data(), bytes.size());
    EXPECT_EQ(ctx.sections[0].function_addrs.size(), 2u);
    EXPECT_TRUE(ctx.sections[1].function_addrs.empty());
    EXPECT_EQ(ctx.functions[1].words, (std::vector<uint32_t>{0xABABABABu, 0u}));
}

} // namespace
