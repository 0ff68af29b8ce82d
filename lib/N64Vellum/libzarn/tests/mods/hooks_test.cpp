/*
 * Tests the tables that connect mod code to hook slots and events. Functions are registered for a
 * slot or event under a mod's index, sorted by the mods' order positions, and run when the slot or
 * event is triggered; a table must be sized before anything is added to it. Callees get their own
 * copy of the register context, and hooks can ask for the return values that were in the registers
 * at the trigger. The tables are global, so the fixture clears them before and after each test.
 */
#include "zarn/mod_runtime.hpp"
#include "zarn/mods/hooks.hpp"
#include "zarn/mods/mod_context.hpp"
#include "zarn/registry.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace zarn::mods;
using zarn::ModExportFunc;

std::vector<std::string> g_calls;
std::vector<uint64_t> g_seen_a0;

// Each hook records itself and the a0 it was handed, then scribbles over the context.
template <char Name>
void recording_hook(uint8_t*, RegisterContext* ctx) {
    g_calls.push_back(std::string(1, Name));
    g_seen_a0.push_back(ctx->r[reg::a0]);
    // These changes must stay in this hook's own context; if contexts were shared, the next hook
    // would record 0xDEAD instead of the trigger's a0.
    ctx->r[reg::a0] = 0xDEAD;
    ctx->r[reg::v0] = 0xBEEF;
}

class HookTables : public testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_seen_a0.clear();
        clear_hook_slots();
        clear_event_callbacks();
        // Opened mods 0, 1, 2 at order positions 2, 0 and none.
        context.mod_order_positions = {2, 0, -1};
    }
    void TearDown() override {
        clear_hook_slots();
        clear_event_callbacks();
    }
    ModContext context{std::chrono::milliseconds(1)};
    uint8_t rdram[16] = {};
};

TEST_F(HookTables, HooksRunInModOrderOnTheTriggersContext) {
    resize_hook_slots(2);
    // The positions put B first (0), then A (2), and C last because -1 means it has none. Slot 1
    // is flagged as a return slot, which runs the same hooks in reverse: C, A, B.
    set_hook_slot_return_flag(1, true);
    for (size_t slot : {0u, 1u}) {
        add_hook(slot, 2, recording_hook<'C'>);
        add_hook(slot, 0, recording_hook<'A'>);
        add_hook(slot, 1, recording_hook<'B'>);
    }
    sort_hooks(context);

    RegisterContext ctx{};
    ctx.r[reg::a0] = 7;
    run_hook(rdram, &ctx, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(g_seen_a0, (std::vector<uint64_t>{7, 7, 7}));
    EXPECT_EQ(ctx.r[reg::a0], 7u);
    EXPECT_EQ(ctx.r[reg::v0], 0u);

    g_calls.clear();
    run_hook(rdram, &ctx, 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C", "A", "B"}));

    // An empty slot changes nothing; shrinking drops the hooks past the new count.
    resize_hook_slots(1);
    resize_hook_slots(2);
    g_calls.clear();
    run_hook(rdram, &ctx, 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(hook_slot_count(), 2u);
}

TEST_F(HookTables, ReturnGettersReadTheSavedContext) {
    zarn::mods::register_hook_return_exports();
    struct Row {
        const char* name;
        uint64_t v0, v1, f0, f1;
        uint64_t want_v0, want_v1, want_f0, want_f1;
    };
    // Fills the registers before a getter runs, so a want column with this value says that the
    // getter must leave that register alone.
    const uint64_t junk = 0x1111111122222222ull;
    // 32-bit results are sign-extended to the full register, the unsigned one too: 0xF0000001
    // becomes 0xFFFFFFFFF0000001. Narrower types are cut down first, so 0x1280 gives 0x80 as u8
    // and 0xFFFFFFFFFFFFFF80 as s8. A 64-bit integer takes both v0 and v1. The float getter
    // replaces only the low half of f0, the double getter the low halves of f0 and f1; the upper
    // 0x11111111 stays.
    const Row rows[] = {
        {"zarnhook_get_return_s32", 0xFFFFFFFF80000000ull, 0, 0, 0, 0xFFFFFFFF80000000ull, junk, junk, junk},
        {"zarnhook_get_return_u32", 0x00000000F0000001ull, 0, 0, 0, 0xFFFFFFFFF0000001ull, junk, junk, junk},
        {"zarnhook_get_return_ptr", 0x80001234ull, 0, 0, 0, 0xFFFFFFFF80001234ull, junk, junk, junk},
        {"zarnhook_get_return_s16", 0x12348000ull, 0, 0, 0, 0xFFFFFFFFFFFF8000ull, junk, junk, junk},
        {"zarnhook_get_return_u16", 0x12348000ull, 0, 0, 0, 0x8000ull, junk, junk, junk},
        {"zarnhook_get_return_s8", 0x1280ull, 0, 0, 0, 0xFFFFFFFFFFFFFF80ull, junk, junk, junk},
        {"zarnhook_get_return_u8", 0x1280ull, 0, 0, 0, 0x80ull, junk, junk, junk},
        {"zarnhook_get_return_s64", 0x7FFFFFFFull, 0x80000000ull, 0, 0, 0x7FFFFFFFull, 0xFFFFFFFF80000000ull, junk,
         junk},
        {"zarnhook_get_return_u64", 0xFFFFFFFFull, 1, 0, 0, 0xFFFFFFFFFFFFFFFFull, 1, junk, junk},
        {"zarnhook_get_return_float", 0, 0, 0xAAAAAAAA3F800000ull, 0, junk, junk, 0x111111113F800000ull, junk},
        {"zarnhook_get_return_double", 0, 0, 0x55555555ull, 0x3FF00000ull, junk, junk, 0x1111111155555555ull,
         0x111111113FF00000ull},
    };
    // Static because a lambda converted to a plain function pointer cannot capture, but it can
    // still reach statics.
    static RegisterContext out{};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModExportFunc getter = zarn::find_mod_export(row.name);
        ASSERT_NE(getter, nullptr);
        // Outside any hook the getters see the all-zero bottom context.
        RegisterContext outside{};
        outside.r[reg::v0] = outside.r[reg::v1] = outside.f[0] = outside.f[1] = junk;
        getter(rdram, &outside);
        if (row.want_v0 != junk) {
            EXPECT_EQ(outside.r[reg::v0], 0u);
        }
        if (row.want_f0 != junk) {
            EXPECT_EQ(outside.f[0] & 0xFFFFFFFFu, 0u);
        }

        // Start each row from an empty table, or the hooks of earlier rows would run too.
        clear_hook_slots();
        resize_hook_slots(1);
        set_hook_slot_return_flag(0, true);
        static ModExportFunc active = nullptr;
        active = getter;
        add_hook(
            0, 0, +[](uint8_t* ram, RegisterContext*) {
                out = RegisterContext{};
                out.r[reg::v0] = out.r[reg::v1] = out.f[0] = out.f[1] = 0x1111111122222222ull;
                active(ram, &out);
            });
        RegisterContext ctx{};
        ctx.r[reg::v0] = row.v0;
        ctx.r[reg::v1] = row.v1;
        ctx.f[0] = row.f0;
        ctx.f[1] = row.f1;
        run_hook(rdram, &ctx, 0);
        EXPECT_EQ(out.r[reg::v0], row.want_v0);
        EXPECT_EQ(out.r[reg::v1], row.want_v1);
        EXPECT_EQ(out.f[0], row.want_f0);
        EXPECT_EQ(out.f[1], row.want_f1);
    }
}

// The outer hook triggers slot 1 from inside; after that returns, the outer hook's getter must
// again see the outer trigger's v0.
uint64_t g_nested_result = 0;
void inner_hook(uint8_t*, RegisterContext* ctx) { ctx->r[reg::v0] = 99; }
void outer_hook(uint8_t* rdram, RegisterContext* ctx) {
    // Different values keep the contexts apart: 42 from the outer trigger, 5 from the inner one
    // and 99 written by the inner hook. Only 42 may come back.
    RegisterContext inner{};
    inner.r[reg::v0] = 5;
    run_hook(rdram, &inner, 1);
    RegisterContext out{};
    zarn::find_mod_export("zarnhook_get_return_u8")(rdram, &out);
    g_nested_result = out.r[reg::v0];
    // Goes to the hook's own copy, so the trigger's v0 must still be 42 afterwards.
    ctx->r[reg::v0] = 1234;
}

TEST_F(HookTables, NestedTriggersRestoreTheOuterSavedContext) {
    zarn::mods::register_hook_return_exports();
    resize_hook_slots(2);
    add_hook(0, 0, outer_hook);
    add_hook(1, 0, inner_hook);
    RegisterContext ctx{};
    ctx.r[reg::v0] = 42;
    run_hook(rdram, &ctx, 0);
    EXPECT_EQ(g_nested_result, 42u);
    EXPECT_EQ(ctx.r[reg::v0], 42u);
}

TEST_F(HookTables, SlotNumbersPastTheCountAreRefusedAtRegistration) {
    // Registration past the count throws, which a caller can handle, while triggering past the
    // count ends the process, as the death test shows.
    resize_hook_slots(1);
    EXPECT_THROW(add_hook(1, 0, recording_hook<'X'>), std::out_of_range);
    EXPECT_THROW(set_hook_slot_return_flag(1, true), std::out_of_range);
    resize_event_callbacks(1);
    EXPECT_THROW(register_event_callback(1, 0, recording_hook<'X'>), std::out_of_range);
}

TEST_F(HookTables, EventCallbacksRunInModOrderFromTheRaisersContext) {
    resize_event_callbacks(3);
    // C is registered before B, so the expected order B, A, C cannot come from registration alone:
    // position 0, then 2, then the mod without one.
    register_event_callback(2, 0, recording_hook<'A'>); // position 2
    register_event_callback(2, 2, recording_hook<'C'>); // no position
    register_event_callback(2, 1, recording_hook<'B'>); // position 0
    sort_event_callbacks(context);
    RegisterContext ctx{};
    ctx.r[reg::a0] = 3;
    zarn_trigger_event(rdram, &ctx, 2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(g_seen_a0, (std::vector<uint64_t>{3, 3, 3}));
    EXPECT_EQ(ctx.r[reg::a0], 3u);
    EXPECT_EQ(ctx.r[reg::v0], 0u);
    g_calls.clear();
    zarn_trigger_event(rdram, &ctx, 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(event_count(), 3u);
}

class HookTablesDeath : public HookTables {
protected:
    void SetUp() override {
        // The threadsafe style starts the test program anew for each death check and runs it up to
        // the statement, instead of only forking a process that may have threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        HookTables::SetUp();
    }
};

std::string read_all(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string text;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

TEST_F(HookTablesDeath, OutOfRangeIndicesPrintAndEndTheProcess) {
    resize_hook_slots(2);
    resize_event_callbacks(4);
    RegisterContext ctx{};
    // The death check matches only standard error, so the child sends its standard output to a
    // file that the parent reads afterwards. Exit code 9 marks a failed redirect and cannot be
    // mistaken for the expected 1.
    const std::string out = testing::TempDir() + "hooks_death_stdout.txt";
    EXPECT_EXIT(
        {
            if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(9);
            run_hook(rdram, &ctx, 2);
        },
        testing::ExitedWithCode(1), "hook slot out of bounds");
    EXPECT_EQ(read_all(out), "Hook slot 2 triggered, but only 2 hook slots have been registered!\n");
    EXPECT_EXIT(
        {
            if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(9);
            zarn_trigger_event(rdram, &ctx, 4);
        },
        testing::ExitedWithCode(1), "event index out of bounds");
    EXPECT_EQ(read_all(out), "Event 4 triggered, but only 4 events have been registered!\n");
    // One below the count runs normally.
    run_hook(rdram, &ctx, 1);
    zarn_trigger_event(rdram, &ctx, 3);
    std::remove(out.c_str());
}

} // namespace
