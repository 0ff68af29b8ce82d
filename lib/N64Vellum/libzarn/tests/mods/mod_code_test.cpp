/*
 * Builds a small mod out of raw MIPS instruction words, lets the live code handle translate it
 * into host code, and calls the result with a register context. Hooks are plain functions placed
 * in numbered slots; they leave what they saw in globals, which the tests compare after the call.
 * The fixture configures the decoder, registers the hook exports and empties the slots, all of
 * which has to happen before a handle is built.
 */
#include "zarn/mod_runtime.hpp"
#include "zarn/mods/hooks.hpp"
#include "zarn/mods/mod_code.hpp"
#include "zarn/registry.hpp"

#include "n64zarn/context.hpp"
#include "n64zarn/mips_decoder.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace zarn::mods;

constexpr uint32_t JR_RA = 0x03E00008, NOP = 0;
// Computes v0 = a0 + 1, so the result shows which argument the function really saw.
constexpr uint32_t ADDIU_V0_A0_1 = 0x24820001;
// A jump in a delay slot, which the translator refuses.
constexpr uint32_t J_SELF = 0x08000000;

// Lays the functions end to end in one section and names them f0, f1 and so on. With a first
// function of three words, the second starts 12 bytes in, at 0x8100000C.
N64Zarn::ModSymbolContext make_context(const std::vector<std::vector<uint32_t>>& functions) {
    N64Zarn::ModSymbolContext ctx;
    N64Zarn::Section section;
    section.vram = 0x81000000;
    uint32_t at = 0;
    for (size_t i = 0; i < functions.size(); ++i) {
        N64Zarn::FunctionRecord f;
        f.vram = section.vram + at;
        f.rom = at;
        f.name = "f" + std::to_string(i);
        for (uint32_t w : functions[i]) {
            // Each word is stored twice: byte-swapped in the function record, and as bytes with
            // the highest first in the binary, so 0x03E00008 becomes 03 E0 00 08.
            f.words.push_back(__builtin_bswap32(w));
            for (int b = 3; b >= 0; --b) ctx.binary.push_back(uint8_t(w >> (8 * b)));
        }
        at += 4 * uint32_t(functions[i].size());
        ctx.functions_by_vram[f.vram].push_back(i);
        ctx.functions.push_back(std::move(f));
    }
    section.size = at;
    ctx.sections.push_back(section);
    return ctx;
}

std::vector<std::string> g_log;
uint64_t g_entry_a0 = 0, g_return_v0 = 0;

void entry_hook(uint8_t*, RegisterContext* ctx) {
    g_log.push_back("entry");
    g_entry_a0 = ctx->r[reg::a0];
    ctx->r[reg::a0] = 1000; // discarded: the function still sees its own argument
}
void return_hook(uint8_t* rdram, RegisterContext* ctx) {
    g_log.push_back("return");
    // The export puts the hooked function's return value into v0, where the next line picks it up.
    // Clearing v0 afterwards must not reach the caller.
    zarn::find_mod_export("zarnhook_get_return_s32")(rdram, ctx);
    g_return_v0 = ctx->r[reg::v0];
    ctx->r[reg::v0] = 0;
}

class LiveCodeHandle : public testing::Test {
protected:
    void SetUp() override {
        N64Zarn::mips::configure_decoder(N64Zarn::mips::mod_decoder_config());
        register_hook_return_exports();
        clear_hook_slots();
        g_log.clear();
        // The capture started here has to be ended in TearDown, since gtest allows just one at a
        // time.
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        testing::internal::GetCapturedStdout();
        clear_hook_slots();
    }
    std::vector<uint8_t> rdram = std::vector<uint8_t>(1 << 16);
};

TEST_F(LiveCodeHandle, HooksRunAroundTheGeneratedFunction) {
    N64Zarn::ModSymbolContext ctx = make_context({{ADDIU_V0_A0_1, JR_RA, NOP}, {JR_RA, NOP}});
    resize_hook_slots(2);
    set_hook_slot_return_flag(1, true);
    add_hook(0, 0, entry_hook);
    add_hook(1, 0, return_hook);
    // Function 0 gets slot 0 at its entry and slot 1 at its return; slot 1 was flagged as a return
    // slot beforehand.
    LiveZarnilerCodeHandle handle(ctx, runtime_code_info(7), {{0, 0}}, {{0, 1}}, {}, false);
    ASSERT_TRUE(handle.good());
    EXPECT_EQ(handle.get_api_version(), 1);
    EXPECT_EQ(handle.get_base_event_index(), 7u);
    std::string error;
    EXPECT_EQ(handle.populate_reference_symbols(ctx, error), CodeModLoadError::Good);

    RegisterContext regs{};
    regs.odd_fpr_base = reinterpret_cast<uint8_t*>(&regs.f[0]) + 4;
    regs.r[reg::a0] = 41;
    call_function(handle.get_function_handle(0), rdram.data(), &regs);
    EXPECT_EQ(g_log, (std::vector<std::string>{"entry", "return"}));
    EXPECT_EQ(g_entry_a0, 41u);
    EXPECT_EQ(g_return_v0, 42u);
    // Traced: a0 is 41, the entry hook's 1000 is thrown away, the function returns 42, and the
    // return hook's zero is thrown away too.
    EXPECT_EQ(regs.r[reg::v0], 42u);

    // The unhooked function runs no hook.
    g_log.clear();
    call_function(handle.get_function_handle(1), rdram.data(), &regs);
    EXPECT_TRUE(g_log.empty());
    EXPECT_THROW(handle.get_function_handle(2), std::out_of_range);
}

// One bad function among good ones is enough to make the whole handle unusable.
TEST_F(LiveCodeHandle, AFunctionThatFailsToTranslateMakesTheHandleNotGood) {
    N64Zarn::ModSymbolContext ctx = make_context({{JR_RA, NOP}, {JR_RA, J_SELF}, {ADDIU_V0_A0_1, JR_RA, NOP}});
    LiveZarnilerCodeHandle handle(ctx, runtime_code_info(0), {}, {}, {}, false);
    EXPECT_FALSE(handle.good());
}

// Section and offset are both printed in hex, but only the offset carries a 0x prefix: 26 gives
// 1a.
TEST(ReferenceSymbolText, IsLowerCaseHex) {
    EXPECT_EQ(reference_symbol_error_text(26, 0x3F0), "section: 1a func offset: 0x3f0");
    EXPECT_EQ(reference_symbol_error_text(0, 0), "section: 0 func offset: 0x0");
}

} // namespace
