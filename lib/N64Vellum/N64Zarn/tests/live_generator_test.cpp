// The live generator: single instructions run on a small RDRAM image (including the 64-bit forms
// qemu-mips cannot run), calls, hooks, events, switches and the refusals that keep a mod's code
// from being generated; and the FPU modes in both generators' code.
#include <gtest/gtest.h>

#include "run_command.hpp"

#include <dlfcn.h>
#include <fmt/format.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "n64zarn/cxx_generator.hpp"
#include "n64zarn/live_generator.hpp"
#include "n64zarn/mips_decoder.hpp"
#include "n64zarn/translator.hpp"
#include "zarn/abi.hpp"

#include "../src/conversions.inl"

using namespace N64Zarn;

namespace {

constexpr uint32_t JR_RA = 0x03E00008, NOP = 0;

struct Mod {
    ModSymbolContext ctx;
    explicit Mod(const std::vector<std::vector<uint32_t>>& functions) {
        Section s;
        s.vram = 0x80000000;
        uint32_t at = 0;
        for (size_t i = 0; i < functions.size(); ++i) {
            FunctionRecord f;
            f.vram = s.vram + at;
            f.rom = at;
            f.name = "f" + std::to_string(i);
            for (uint32_t w : functions[i]) {
                f.words.push_back(__builtin_bswap32(w));
                for (int b = 3; b >= 0; --b) ctx.binary.push_back(uint8_t(w >> (8 * b)));
            }
            at += 4 * uint32_t(functions[i].size());
            ctx.functions_by_vram[f.vram].push_back(i);
            ctx.functions.push_back(std::move(f));
        }
        s.size = at;
        ctx.sections.push_back(s);
    }
};

LiveGeneratorResult generate(const ModSymbolContext& ctx, const LiveGeneratorParams& params = {}) {
    mips::configure_decoder(mips::mod_decoder_config());
    LiveGenerator gen(ctx.functions.size(), params);
    std::ostringstream text;
    std::vector<std::vector<uint32_t>> statics(1);
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < ctx.functions.size(); ++i)
        if (!translate_function(gen, ctx, i, text, StaticFunctionLists(statics), true)) break;
    testing::internal::GetCapturedStdout();
    LiveGeneratorResult r;
    gen.finish(r);
    return r;
}

struct Machine {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(1 << 20);
    RegisterContext ctx{};
    Machine() { ctx.odd_fpr_base = reinterpret_cast<uint8_t*>(&ctx.f[0]) + 4; }
    void run(HostFunction f) { f(rdram.data(), &ctx); }
};

uint64_t sx(uint32_t v) { return uint64_t(int64_t(int32_t(v))); }

} // namespace

TEST(LiveEmission, InstructionResults) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<uint32_t> words; // followed by jr ra; nop
        uint64_t a0, a1, v0_in;
        float f12, f14;
        int reg;
        uint64_t expect;
    } cases[] = {
        {"addu wraps to a sign-extended word", {0x00851021}, 0x7FFFFFFF, 1, 0, 0, 0, 2, 0xFFFFFFFF80000000},
        {"addu to r0 writes nothing", {0x00850021}, 5, 6, 0, 0, 0, 0, 0},
        {"sllv by 33 shifts by 1", {0x00A41004}, 1, 33, 0, 0, 0, 2, 2},
        {"dsllv by 65 shifts by 1", {0x00A41014}, 1, 65, 0, 0, 0, 2, 2},
        {"sra of a negative word", {0x00041103}, 0xFFFFFFFF80000000, 0, 0, 0, 0, 2, 0xFFFFFFFFF8000000},
        {"dsrl32", {0x0004113E}, 0x1234567800000000, 0, 0, 0, 0, 2, 0x01234567},
        {"daddu", {0x0085102D}, 0x7FFFFFFFFFFFFFFF, 1, 0, 0, 0, 2, 0x8000000000000000},
        {"lb reads host byte 0x403", {0x80820000}, sx(0x80000400), 0, 0, 0, 0, 2, sx(0xFFFFFF80)},
        {"ld of bytes 01..08", {0xDC820008}, sx(0x80000400), 0, 0, 0, 0, 2, 0x0102030405060708},
        // lwc1 of a negative word into f12 leaves f13, the other half of the pair, alone.
        {"lb-word lwc1 writes 32 bits", {0xC48C0000, 0x44026800}, sx(0x80000400), 0, 0, 0, 0, 2, 0},
        {"lb-word lwc1 loads the word", {0xC48C0000, 0x44026000}, sx(0x80000400), 0, 0, 0, 0, 2, sx(0x80223344)},
        {"lwl with k = 1 keeps the low byte", {0x88820001}, sx(0x80000400), 0, 0xAABBCCDD, 0, 0, 2, 0x223344DD},
        {"lwr with k = 3 takes the whole word", {0x98820003}, sx(0x80000400), 0, 0xAABBCCDD, 0, 0, 2, 0x11223344},
        {"div 7 by 0: LO", {0x0085001A, 0x00001012}, 7, 0, 0, 0, 0, 2, ~uint64_t(0)},
        {"div 7 by 0: HI", {0x0085001A, 0x00001010}, 7, 0, 0, 0, 0, 2, 7},
        {"div -7 by 0: LO", {0x0085001A, 0x00001012}, sx(-7u), 0, 0, 0, 0, 2, 1},
        {"ddiv INT64_MIN by -1: LO",
         {0x0085001E, 0x00001012},
         0x8000000000000000,
         ~uint64_t(0),
         0,
         0,
         0,
         2,
         0x8000000000000000},
        {"ddiv INT64_MIN by -1: HI", {0x0085001E, 0x00001010}, 0x8000000000000000, ~uint64_t(0), 9, 0, 0, 2, 0},
        {"dmultu: HI", {0x0085001D, 0x00001010}, ~uint64_t(0), ~uint64_t(0), 0, 0, 0, 2, ~uint64_t(1)},
        {"cvt.w.s toward zero", {0x44C4F800, 0x46006024, 0x44020000}, 1, 0, 0, 2.7f, 0, 2, 2},
        {"cfc1 reads the mode", {0x44C4F800, 0x4443F800}, 1, 0, 0, 0, 0, 3, 1},
        {"round.w.s of 2.5 is even", {0x44C4F800, 0x4600600C, 0x44020000}, 2, 0, 0, 2.5f, 0, 2, 2},
        {"c.un.s holds for a NaN", {0x24020001, 0x460E6031, 0x45010002, NOP, 0x24020002}, 0, 0, 0, nan, nan, 2, 1},
        {"c.eq.s holds", {0x24020001, 0x460C6032, 0x45010002, NOP, 0x24020002}, 0, 0, 0, 1.0f, 0, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> words = c.words;
        words.push_back(JR_RA);
        words.push_back(NOP);
        Mod m({words});
        LiveGeneratorResult r = generate(m.ctx);
        ASSERT_TRUE(r.good);
        Machine mc;
        const uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
        for (int i = 0; i < 8; ++i) mc.rdram[(0x408 + i) ^ 3] = bytes[i];
        const uint8_t word[4] = {0x11, 0x22, 0x33, 0x44};
        for (int i = 0; i < 4; ++i) mc.rdram[(0x400 + i) ^ 3] = word[i];
        if (std::string(c.what).starts_with("lb")) mc.rdram[0x403] = 0x80; // game byte 0x80000400
        mc.ctx.r[4] = c.a0;
        mc.ctx.r[5] = c.a1;
        mc.ctx.r[2] = c.v0_in;
        std::memcpy(&mc.ctx.f[12], &c.f12, 4);
        std::memcpy(&mc.ctx.f[14], &c.f14, 4);
        mc.run(r.functions[0]);
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(mc.ctx.r[c.reg], c.expect);
        EXPECT_EQ(mc.ctx.r[0], 0u);
    }
}

// Truncation toward zero; a NaN or a value whose truncation is out of range gives the most
// negative word.
TEST(LiveEmission, TruncationsOutOfRange) {
    const double nan = std::nan("");
    struct Case {
        uint32_t convert; // trunc.w.{s,d} $f0, $f12
        bool single;
        double in;
        uint64_t expect;
    } cases[] = {
        {0x4620600D, false, -2.9, sx(-2u)},
        {0x4620600D, false, 2147483647.9, 0x7FFFFFFF},
        {0x4620600D, false, -2147483648.9, sx(0x80000000)},
        {0x4620600D, false, 2147483648.0, sx(0x80000000)},
        {0x4620600D, false, -2147483649.0, sx(0x80000000)},
        {0x4620600D, false, nan, sx(0x80000000)},
        {0x4600600D, true, 1e10, sx(0x80000000)},
        {0x4600600D, true, 3.75, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{:08X} {}", c.convert, c.in));
        Mod m({{c.convert, 0x44020000 /* mfc1 $2, $f0 */, JR_RA, NOP}});
        LiveGeneratorResult r = generate(m.ctx);
        ASSERT_TRUE(r.good);
        Machine mc;
        const float in32 = float(c.in);
        if (c.single)
            std::memcpy(&mc.ctx.f[12], &in32, 4);
        else
            std::memcpy(&mc.ctx.f[12], &c.in, 8);
        mc.run(r.functions[0]);
        EXPECT_EQ(mc.ctx.r[2], c.expect);
    }
}

// The shared truncations the C++ output carries: toward zero, and the most negative value for a
// NaN or a value whose truncation does not fit.
TEST(SharedConversions, TruncationsOutOfRange) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    const struct {
        double in;
        uint32_t w;
        uint64_t l;
    } cases[] = {
        {-2.9, 0xFFFFFFFEu, ~uint64_t(1)},
        {-0.0, 0, 0},
        {0.999, 0, 0},
        {2147483647.9, 0x7FFFFFFFu, 2147483647},
        {-2147483648.9, 0x80000000u, uint64_t(-2147483648ll)},
        {2147483648.0, 0x80000000u, 2147483648ull},
        {-2147483649.0, 0x80000000u, uint64_t(-2147483649ll)},
        {9223372036854774784.0, 0x80000000u, 9223372036854774784ull}, // the last double below 2^63
        {9223372036854775808.0, 0x80000000u, 0x8000000000000000ull},
        {-9223372036854775808.0, 0x80000000u, 0x8000000000000000ull},
        {-9223372036854777856.0, 0x80000000u, 0x8000000000000000ull}, // the next double below -2^63
        {inf, 0x80000000u, 0x8000000000000000ull},
        {-inf, 0x80000000u, 0x8000000000000000ull},
        {nan, 0x80000000u, 0x8000000000000000ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}", c.in));
        EXPECT_EQ(zcg::trunc_w(c.in), c.w);
        EXPECT_EQ(zcg::trunc_l(c.in), c.l);
    }
}

// A game address is the low word of base + offset, whatever the upper half of the 64-bit base
// register holds: the access lands at that word's place in RDRAM, never past the reservation.
TEST(LiveEmission, AnAddressIsItsLowWord) {
    // lw v0,0(a0); lbu v1,1(a0); sw v0,4(a0); sb v1,11(a0)
    Mod m({{0x8C820000, 0x90830001, 0xAC820004, 0xA083000B, JR_RA, NOP}});
    LiveGeneratorResult r = generate(m.ctx);
    ASSERT_TRUE(r.good);
    Machine mc;
    const uint8_t word[4] = {0x11, 0x22, 0x33, 0x44};
    for (int i = 0; i < 4; ++i) mc.rdram[(0x400 + i) ^ 3] = word[i];
    mc.ctx.r[4] = 0x0000000180000400;
    mc.run(r.functions[0]);
    EXPECT_EQ(mc.ctx.r[2], 0x11223344u);
    EXPECT_EQ(mc.ctx.r[3], 0x22u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mc.rdram[(0x404 + i) ^ 3], word[i]);
    EXPECT_EQ(mc.rdram[0x40B ^ 3], 0x22);
}

namespace {
std::vector<size_t> g_hooks;
std::vector<uint32_t> g_events;
int g_import_calls = 0;
std::string g_switch_error;
void record_hook(uint8_t*, RegisterContext*, size_t slot) { g_hooks.push_back(slot); }
void record_event(uint8_t*, RegisterContext*, uint32_t e) { g_events.push_back(e); }
void count_import(uint8_t*, RegisterContext* ctx) {
    ++g_import_calls;
    ctx->r[2] += 1;
}
void record_switch(const char* name, uint32_t vram, uint32_t table) {
    g_switch_error = std::string(name) + fmt::format(" {:08X} {:08X}", vram, table);
}
} // namespace

TEST(LiveGenerator, HooksEventsAndImportSlots) {
    // f0: jal <import 5>; nop; jal <import 5>; nop; jal <event 2>; nop; jr ra; nop
    Mod m({{0x0C000000, NOP, 0x0C000000, NOP, 0x0C000000, NOP, JR_RA, NOP}});
    for (uint32_t at : {0u, 8u, 16u}) {
        RelocRecord rel;
        rel.address = 0x80000000 + at;
        rel.type = 4;
        rel.target_section = at == 16 ? kSectionEvent : kSectionImport;
        rel.symbol_index = at == 16 ? 2 : 5;
        rel.reference_symbol = true;
        m.ctx.sections[0].relocs.push_back(rel);
    }
    LiveGeneratorParams p;
    p.base_event_index = 10;
    p.trigger_event = record_event;
    p.run_hook = record_hook;
    p.entry_hooks[0] = 7;
    p.return_hooks[0] = 9;
    LiveGeneratorResult r = generate(m.ctx, p);
    ASSERT_TRUE(r.good);
    EXPECT_EQ(r.import_calls.count(5), 2u);
    r.set_import_target(5, reinterpret_cast<const void*>(&count_import));
    g_hooks.clear();
    g_events.clear();
    g_import_calls = 0;
    Machine mc;
    mc.run(r.functions[0]);
    EXPECT_EQ(g_import_calls, 2);
    EXPECT_EQ(mc.ctx.r[2], 2u);
    EXPECT_EQ(g_events, std::vector<uint32_t>{12});
    EXPECT_EQ(g_hooks, (std::vector<size_t>{7, 9}));

    // The code is read-execute, never writable.
    std::ifstream maps("/proc/self/maps");
    const auto code = reinterpret_cast<uintptr_t>(r.code_start);
    std::string perms;
    for (std::string line; std::getline(maps, line);) {
        uintptr_t lo = 0, hi = 0;
        char p4[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, p4) == 3 && code >= lo && code < hi) perms = p4;
    }
    EXPECT_EQ(perms.substr(0, 3), "r-x");
}

namespace {
std::vector<uint64_t> g_seen; // v0 and a0 as each hook and the syscall found them
void held_hook(uint8_t*, RegisterContext* ctx, size_t slot) {
    g_seen.insert(g_seen.end(), {ctx->r[2], ctx->r[4]});
    if (slot == 7)
        ctx->r[4] = 5;
    else
        ctx->r[2] += 100;
}
void held_syscall(uint8_t*, RegisterContext* ctx, uint32_t) {
    g_seen.insert(g_seen.end(), {ctx->r[2], ctx->r[4]});
    ctx->r[2] *= 10;
    ctx->r[4] = 1000;
}
} // namespace

// The registers a function's loops use most live in host registers inside it: every hook and
// helper still finds them in the context and what it changes there is what the code goes on with.
TEST(LiveGenerator, HeldRegistersMeetEveryCallInTheContext) {
    // addu v0,a0,a0; loop: addiu a0,a0,-1; addu v0,v0,a0; bne a0,zero,loop; addu v0,v0,v0;
    // syscall (the handler's, then the return); jr ra; nop
    Mod m({{0x00841021, 0x2484FFFF, 0x00441021, 0x1480FFFD, 0x00421021, 0x0000000C, JR_RA, NOP}});
    LiveGeneratorParams p;
    p.run_hook = held_hook;
    p.syscall_handler = held_syscall;
    p.entry_hooks[0] = 7;
    p.return_hooks[0] = 9;
    LiveGeneratorResult r = generate(m.ctx, p);
    ASSERT_TRUE(r.good);
    g_seen.clear();
    Machine mc;
    mc.ctx.r[4] = 1;
    mc.run(r.functions[0]);
    EXPECT_EQ(g_seen, (std::vector<uint64_t>{0, 1, 516, 0, 5160, 1000}));
    EXPECT_EQ(mc.ctx.r[2], 5260u);
    EXPECT_EQ(mc.ctx.r[4], 1000u);

    // A call, after the loop, to a function of the mod that changes a held register.
    // f0: loop: addiu a0,a0,-1; addu v0,v0,v0; bne a0,zero,loop; addu v0,v0,a0;
    //     jal f1; nop; addu v0,v0,v0; jr ra; nop
    // f1: addiu v0,v0,1; jr ra; nop
    Mod calls({{0x2484FFFF, 0x00421021, 0x1480FFFD, 0x00441021, 0x0C000009, NOP, 0x00421021, JR_RA, NOP},
               {0x24420001, JR_RA, NOP}});
    r = generate(calls.ctx);
    ASSERT_TRUE(r.good);
    Machine mc2;
    mc2.ctx.r[4] = 2;
    mc2.ctx.r[2] = 1;
    mc2.run(r.functions[0]);
    EXPECT_EQ(mc2.ctx.r[2], 14u);
    EXPECT_EQ(mc2.ctx.r[4], 0u);
}

TEST(LiveGenerator, SwitchDispatchesAndReportsAnIndexOutOfRange) {
    // lui t0,0x8000; addu t0,t0,a0; lw t0,0x40(t0); jr t0; nop;
    // cases at 0x14, 0x1C, 0x24, 0x2C set v0 to 1..4 and return. The table sits at 0x80000040.
    std::vector<uint32_t> words = {0x3C088000, 0x01044021, 0x8D080040, 0x01000008, NOP};
    for (uint32_t k = 1; k <= 4; ++k) {
        words.push_back(JR_RA);
        words.push_back(0x24020000 + k); // addiu v0,zero,k in the delay slot
    }
    words.resize(16, NOP);
    Mod m({words});
    for (uint32_t k = 0; k < 4; ++k) {
        uint32_t target = 0x80000014 + 8 * k;
        for (int b = 3; b >= 0; --b) m.ctx.binary.push_back(uint8_t(target >> (8 * b)));
    }
    m.ctx.sections[0].size += 16; // the table is part of the section
    LiveGeneratorParams p;
    p.switch_error = record_switch;
    LiveGeneratorResult r = generate(m.ctx, p);
    ASSERT_TRUE(r.good);
    for (uint32_t k = 0; k < 4; ++k) {
        Machine mc;
        mc.ctx.r[4] = 4 * k;
        mc.run(r.functions[0]);
        EXPECT_EQ(mc.ctx.r[2], k + 1);
    }
    for (uint64_t bad : {16u, 2u}) { // past the table, and between two entries
        Machine mc;
        mc.ctx.r[4] = bad;
        g_switch_error.clear();
        mc.run(r.functions[0]);
        EXPECT_EQ(g_switch_error, "f0 8000000C 80000040");
    }
}

namespace {

std::vector<uint32_t> g_lookups;
HostFunction g_own = nullptr, g_foreign = nullptr;
HostFunction lookup(uint32_t vram) {
    g_lookups.push_back(vram);
    return vram == 0x90000000 ? g_foreign : g_own;
}
void foreign_a(uint8_t*, RegisterContext* c) { c->r[2] += 100; }
void foreign_b(uint8_t*, RegisterContext* c) { c->r[2] += 1000; }

} // namespace

TEST(LiveGenerator, IndirectCallsRememberOnlyTheModsOwnFunctions) {
    // f0: jalr a0; nop; jr ra; nop. f1 at 0x80000010: jr ra; addiu v0,v0,1.
    Mod m({{0x0080F809, NOP, JR_RA, NOP}, {JR_RA, 0x24420001}});
    LiveGeneratorParams p;
    p.get_function = lookup;
    LiveGeneratorResult r = generate(m.ctx, p);
    ASSERT_TRUE(r.good);
    g_own = r.functions[1];
    g_lookups.clear();
    Machine mc;
    mc.ctx.r[4] = sx(0x80000010);
    mc.run(r.functions[0]);
    mc.run(r.functions[0]);
    EXPECT_EQ(mc.ctx.r[2], 2u);
    EXPECT_EQ(g_lookups, std::vector<uint32_t>{0x80000010}); // its own function is looked up once
    // A function outside the mod is looked up on every call: what lies at a vram may change.
    mc.ctx.r[4] = sx(0x90000000);
    g_foreign = foreign_a;
    mc.run(r.functions[0]);
    g_foreign = foreign_b;
    mc.run(r.functions[0]);
    EXPECT_EQ(mc.ctx.r[2], 1102u);
    EXPECT_EQ(g_lookups.size(), 3u);
}

TEST(LiveGenerator, RefusalsLeaveNoCode) {
    ModSymbolContext ctx;
    auto finish = [](LiveGenerator& g) {
        LiveGeneratorResult r;
        g.finish(r);
        return r.good;
    };
    { // a call to a function that was never begun
        LiveGenerator g(4, {});
        g.begin_function("f0", 0);
        g.call_local_function(ctx, 3);
        g.return_from_function(ctx, 0);
        g.end_function();
        EXPECT_FALSE(finish(g));
    }
    { // a goto whose label never comes
        LiveGenerator g(1, {});
        g.begin_function("f0", 0);
        g.goto_label("L_80000010");
        g.return_from_function(ctx, 0);
        g.end_function();
        EXPECT_FALSE(finish(g));
    }
    BranchRule beq{
        BinaryKind::Eq, {UnaryKind::Copy, UnaryKind::Copy}, {OperandKind::Rs, OperandKind::Rt}, false, false};
    { // close without open; open twice
        LiveGenerator g(1, {});
        g.begin_function("f0", 0);
        EXPECT_FALSE(g.close_branch());
        EXPECT_FALSE(finish(g));
        LiveGenerator h(1, {});
        h.begin_function("f0", 0);
        EXPECT_TRUE(h.open_branch(beq, {}));
        EXPECT_FALSE(h.open_branch(beq, {}));
    }
    { // no syscall handler, a call by name, a spare kind
        LiveGenerator g(1, {});
        g.begin_function("f0", 0);
        EXPECT_FALSE(g.syscall(0x80000000));
        LiveGenerator h(1, {});
        EXPECT_FALSE(h.call_named_function("static_0_80000040"));
        LiveGenerator k(1, {});
        k.begin_function("f0", 0);
        BinaryRule spare{
            BinaryKind::SpareBinary, OperandKind::Rd, {}, {OperandKind::Rs, OperandKind::Rt}, false, false};
        EXPECT_FALSE(k.gen_binary_op(spare, {1, 2, 3}));
    }
    { // a mod whose translation stopped before a called function: no code
        Mod m({{0x0C000004, NOP, JR_RA, NOP}, {0x0000000F, JR_RA, NOP}}); // f1 holds sync
        testing::internal::CaptureStderr();
        LiveGeneratorResult r = generate(m.ctx);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(r.good);
        EXPECT_EQ(r.code_start, nullptr);
    }
}

TEST(LiveGenerator, BoundCallStubPassesItsValue) {
    static size_t seen = 0;
    BoundCallStub stub([](uint8_t*, RegisterContext*, size_t v) { seen = v; }, 0x1234);
    Machine mc;
    mc.run(stub.entry);
    EXPECT_EQ(seen, 0x1234u);
}

namespace {

// One function of a mod in both generators' code: the C++ source built into a library, and the
// live code.
struct BothForms {
    std::string dir;
    void* so = nullptr;
    LiveGeneratorResult live;
    TranslatedFunc fns[2] = {nullptr, nullptr}; // C++, live
    explicit BothForms(const std::vector<uint32_t>& words) : BothForms(Mod({words})) {}
    BothForms(Mod m, const LiveGeneratorParams& params = {}) {
        m.ctx.functions[0].name = "under_test";
        std::vector<std::vector<uint32_t>> statics(1);
        std::ostringstream text;
        char dir_template[] = "/tmp/n64zarn_both_XXXXXX";
        if (mkdtemp(dir_template) == nullptr) return;
        dir = dir_template;
        CxxGenerator cxx(m.ctx);
        if (!translate_function(cxx, m.ctx, 0, text, StaticFunctionLists(statics), true)) return;
        std::ofstream(dir + "/f.cpp") << cxx.source();
        const std::string log = run_command(
            fmt::format("{} -std=c++20 -O2 -fPIC -shared -ffp-contract=off -Wl,-z,defs -I{} {}/f.cpp -o {}/f.so 2>&1",
                        N64ZARN_HOST_CXX, N64ZARN_ABI_INCLUDE, dir, dir));
        if (!log.empty()) ADD_FAILURE() << log;
        so = dlopen((dir + "/f.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (so) fns[0] = reinterpret_cast<TranslatedFunc>(dlsym(so, "under_test"));
        live = generate(m.ctx, params);
        if (live.good) fns[1] = live.functions[0];
    }
    ~BothForms() {
        if (so) dlclose(so);
        if (!dir.empty()) run_command("rm -r " + dir);
    }
};

} // namespace

// A low half added to the register that holds its high half is the address, unless the register
// changed in between; also where a branch comes between them, or its delay slot changes it.
TEST(Relocations, LowHalfAddsToTheRegisterAsItIs) {
    constexpr uint32_t LUI_V0 = 0x3C020000, LW_V1 = 0x8C430000, ADDIU_V0_4 = 0x24420004, ADDIU_V0_8 = 0x24420008;
    constexpr uint32_t ADDIU_V1_1 = 0x24630001;
    const struct {
        const char* what;
        std::vector<uint32_t> words; // lui at 0 and lw at `low` carry the relocations
        uint32_t low;
        uint32_t expect; // v1: the word read (word k at the address + 4k is 0x1000 * (k + 1)), maybe plus 1
    } programs[] = {
        {"together", {LUI_V0, LW_V1, JR_RA, NOP}, 1, 0x1000},
        {"the register moved on between", {LUI_V0, ADDIU_V0_4, LW_V1, JR_RA, NOP}, 2, 0x2000},
        {"a branch not taken between",
         {LUI_V0, 0x10800003 /* beqz a0 */, NOP, LW_V1, ADDIU_V1_1, JR_RA, NOP},
         3,
         0x1001},
        {"the branch's delay slot moves it on",
         {LUI_V0, 0x10800002 /* beqz a0 */, ADDIU_V0_8, LW_V1, JR_RA, NOP},
         3,
         0x3000},
    };
    // The data section, placed where its address's low half is negative (the high half carries).
    constexpr uint32_t kData = 0x80018FF8;
    static uint32_t section_addresses[2] = {0x80000000, kData};
    mips::configure_decoder(mips::mod_decoder_config());
    for (const auto& program : programs) {
        SCOPED_TRACE(program.what);
        Mod m({program.words});
        Section data;
        data.vram = 0x80000100;
        data.size = 16;
        data.moves_at_load = true;
        m.ctx.sections.push_back(data);
        for (auto [at, type] : {std::pair{0u, uint8_t(5)}, std::pair{program.low, uint8_t(6)}}) {
            RelocRecord r;
            r.address = 0x80000000 + 4 * at;
            r.target_section = 1;
            r.type = type;
            m.ctx.sections[0].relocs.push_back(r);
        }
        LiveGeneratorParams params;
        params.local_section_addresses = section_addresses;
        BothForms both(std::move(m), params);
        ASSERT_NE(both.so, nullptr);
        void* table = dlsym(both.so, "section_addresses");
        ASSERT_NE(table, nullptr);
        std::memcpy(table, section_addresses, sizeof section_addresses);
        for (TranslatedFunc fn : both.fns) {
            ASSERT_NE(fn, nullptr);
            SCOPED_TRACE(fn == both.fns[0] ? "C++" : "live");
            Machine mc;
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t word = 0x1000u * (k + 1), at = kData - 0x80000000u + 4 * k;
                std::memcpy(&mc.rdram[at], &word, 4);
            }
            mc.ctx.r[4] = 1;
            mc.run(fn);
            EXPECT_EQ(mc.ctx.r[3], program.expect);
        }
    }
}

// An odd FPU register is the upper half of the even slot below it with FR = 0 and a slot of its
// own with FR = 1, wherever the context's pointer says, in both generators' code; also where the
// live code holds either slot in an xmm register (the moves name it often enough).
TEST(FpuModes, OddRegisterFollowsTheMode) {
    const auto mov_s = [](uint32_t k) { return 0x46000006u | k << 11 | k << 6; }; // mov.s $fk, $fk
    const struct {
        const char* what;
        uint32_t odd; // mtc1 $4 and mfc1 $2 with this odd register
        std::vector<uint32_t> before;
    } programs[] = {{"no slot held", 1, {}},
                    {"f0 held", 1, {mov_s(0), mov_s(0)}},
                    {"f1 held", 1, {mov_s(1), mov_s(1)}},
                    {"f2 held, f3 moved", 3, {mov_s(2), mov_s(2)}}};
    mips::configure_decoder(mips::mod_decoder_config());
    for (const auto& program : programs) {
        SCOPED_TRACE(program.what);
        const uint32_t n = program.odd;
        std::vector<uint32_t> words = program.before;
        words.push_back(0x44840000u | n << 11);
        words.push_back(0x44020000u | n << 11);
        words.push_back(JR_RA);
        words.push_back(NOP);
        BothForms both(words);
        for (TranslatedFunc fn : both.fns) {
            ASSERT_NE(fn, nullptr);
            for (bool fr : {false, true}) {
                SCOPED_TRACE(fmt::format("{} FR = {}", fn == both.fns[0] ? "C++" : "live", int(fr)));
                RegisterContext c{};
                set_fr_mode(&c, fr);
                c.f[n - 1] = 0x1111111122222222ull;
                c.f[n] = 0x3333333344444444ull;
                c.r[4] = uint64_t(int64_t(int32_t(0xCAFEF00Du)));
                fn(nullptr, &c);
                EXPECT_EQ(c.r[2], c.r[4]);
                EXPECT_EQ(c.f[n - 1], fr ? 0x1111111122222222ull : 0xCAFEF00D22222222ull);
                EXPECT_EQ(c.f[n], fr ? 0x33333333CAFEF00Dull : 0x3333333344444444ull);
            }
        }
    }
}

// An odd register read as a word after the slot that holds it was written as a single (a single
// is the low word of its own slot in either mode): with FR = 1 the word is that slot's, whichever
// copy of the slot the code was working on.
TEST(FpuModes, OddWordReadAfterASingleWrite) {
    mips::configure_decoder(mips::mod_decoder_config());
    // mov.s $f1, $f3; mfc1 $2, $f1
    BothForms both({0x46001846u, 0x44020800u, JR_RA, NOP});
    for (TranslatedFunc fn : both.fns) {
        ASSERT_NE(fn, nullptr);
        for (bool fr : {false, true}) {
            SCOPED_TRACE(fmt::format("{} FR = {}", fn == both.fns[0] ? "C++" : "live", int(fr)));
            RegisterContext c{};
            set_fr_mode(&c, fr);
            c.f[0] = 0xA0A0A0A0A1A1A1A1ull;
            c.f[1] = 0xB0B0B0B0B1B1B1B1ull;
            c.f[3] = 0xD0D0D0D0D1D1D1D1ull;
            fn(nullptr, &c);
            EXPECT_EQ(c.f[1], 0xB0B0B0B0D1D1D1D1ull);
            EXPECT_EQ(c.r[2], sx(fr ? 0xD1D1D1D1u : 0xA0A0A0A0u));
        }
    }
}

// Words moved into a slot and read as a double, and the reverse, with other work between them:
// a register changed after its word went in, another word going in, a word loaded from memory,
// two word stores read back as a doubleword. In both modes, both generators' code, and with the
// slots and registers in the context or held in host registers (moves that name them often enough).
TEST(FpuModes, WordsAndDoublesMeetWithWorkBetween) {
    const auto mtc1 = [](uint32_t rt, uint32_t fs) { return 0x44800000u | rt << 16 | fs << 11; };
    const auto mfc1 = [](uint32_t rt, uint32_t fs) { return 0x44000000u | rt << 16 | fs << 11; };
    const auto addiu = [](uint32_t rt, uint32_t rs, uint32_t imm) { return 0x24000000u | rs << 21 | rt << 16 | imm; };
    const auto cvt_d_w = [](uint32_t fd, uint32_t fs) { return 0x46800021u | fs << 11 | fd << 6; };
    const auto mem = [](uint32_t op, uint32_t rt, uint32_t off) { return op | 7u << 21 | rt << 16 | off; }; // off($a3)
    constexpr uint32_t SW = 0xAC000000, LWC1 = 0xC4000000, LDC1 = 0xD4000000, LD = 0xDC000000, DMTC1 = 0x44A00000;
    constexpr uint32_t A0 = 0xCAFEF00D, A1 = 0x12345678, LOADED = 0xFFFFFFF9; // the word at 0($a3)
    const auto bits = [](double d) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        return u;
    };
    const auto initial = [](int k) { return 0xA0A0A0A0B0B0B0B0ull + uint64_t(k); };
    const auto low = [](uint64_t slot, uint32_t w) { return (slot & 0xFFFFFFFF00000000ull) | w; };
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        std::function<void(const RegisterContext&, bool fr)> check;
    };
    const Case cases[] = {
        {"the low word's register changes before the high word goes in",
         {mtc1(4, 0), addiu(4, 4, 1), mtc1(5, 1)},
         [&](const RegisterContext& c, bool fr) {
             EXPECT_EQ(c.f[0], fr ? low(initial(0), A0) : uint64_t(A1) << 32 | A0);
             EXPECT_EQ(c.f[1], fr ? low(initial(1), A1) : initial(1));
             EXPECT_EQ(c.r[4], sx(A0 + 1));
         }},
        {"a word converted after its register changed",
         {mtc1(4, 0), addiu(4, 4, 1), cvt_d_w(2, 0)},
         [&](const RegisterContext& c, bool) {
             EXPECT_EQ(c.f[2], bits(double(int32_t(A0))));
             EXPECT_EQ(c.f[0], low(initial(0), A0));
         }},
        {"a word converted after other words went in",
         {mtc1(4, 0), mtc1(5, 5), mtc1(5, 4), cvt_d_w(2, 0)},
         [&](const RegisterContext& c, bool fr) {
             EXPECT_EQ(c.f[2], bits(double(int32_t(A0))));
             EXPECT_EQ(c.f[4], fr ? low(initial(4), A1) : uint64_t(A1) << 32 | A1);
             EXPECT_EQ(c.f[5], fr ? low(initial(5), A1) : initial(5));
         }},
        {"a word converted after a word went into an odd register",
         {mtc1(4, 0), mtc1(5, 5), cvt_d_w(2, 0)},
         [&](const RegisterContext& c, bool fr) {
             EXPECT_EQ(c.f[2], bits(double(int32_t(A0))));
             EXPECT_EQ(c.f[4], fr ? initial(4) : (initial(4) & 0xFFFFFFFFu) | uint64_t(A1) << 32);
         }},
        {"a word loaded, its address moved on, then converted",
         {mem(LWC1, 0, 0), addiu(7, 7, 4), cvt_d_w(2, 0)},
         [&](const RegisterContext& c, bool) { EXPECT_EQ(c.f[2], bits(-7.0)); }},
        {"two word stores read back as a doubleword",
         {mem(SW, 4, 8), mem(SW, 5, 12), mem(LDC1, 2, 8), mem(LD, 2, 8)},
         [&](const RegisterContext& c, bool) {
             EXPECT_EQ(c.f[2], uint64_t(A0) << 32 | A1);
             EXPECT_EQ(c.r[2], uint64_t(A0) << 32 | A1);
         }},
        {"a doubleword in, its words out",
         {DMTC1 | 6u << 16 | 0u << 11, mfc1(2, 0), mfc1(3, 1)},
         [&](const RegisterContext& c, bool fr) {
             EXPECT_EQ(c.f[0], 0x0123456789ABCDEFull);
             EXPECT_EQ(c.r[2], sx(0x89ABCDEFu));
             EXPECT_EQ(c.r[3], sx(fr ? uint32_t(initial(1)) : 0x01234567u));
         }},
    };
    const auto mov_s = [](uint32_t k) { return 0x46000006u | k << 11 | k << 6; }; // mov.s $fk, $fk
    mips::configure_decoder(mips::mod_decoder_config());
    for (const auto& t : cases) {
        for (bool held : {false, true}) {
            SCOPED_TRACE(fmt::format("{}{}", t.what, held ? ", registers held" : ""));
            std::vector<uint32_t> words;
            if (held) {
                for (uint32_t k : {0u, 2u, 4u}) words.insert(words.end(), {mov_s(k), mov_s(k)});
                for (uint32_t r : {4u, 5u, 7u})
                    words.insert(words.end(), 3, 0x00000025u | r << 21 | r << 11); // or $r, $r, $0
            }
            words.insert(words.end(), t.words.begin(), t.words.end());
            words.insert(words.end(), {JR_RA, NOP});
            BothForms both(words);
            for (TranslatedFunc fn : both.fns) {
                ASSERT_NE(fn, nullptr);
                for (bool fr : {false, true}) {
                    SCOPED_TRACE(fmt::format("{} FR = {}", fn == both.fns[0] ? "C++" : "live", int(fr)));
                    Machine mc;
                    RegisterContext& c = mc.ctx;
                    set_fr_mode(&c, fr);
                    for (int k = 0; k < 32; ++k) c.f[k] = initial(k);
                    c.r[4] = sx(A0);
                    c.r[5] = sx(A1);
                    c.r[6] = 0x0123456789ABCDEFull;
                    c.r[7] = sx(0x80000100u);
                    std::memcpy(&mc.rdram[0x100], &LOADED, 4);
                    mc.run(fn);
                    t.check(c, fr);
                }
            }
        }
    }
}

// A 32-bit result with bit 31 set, in a held register, read as all 64 bits by the next
// instruction: a 64-bit shift, add or compare, a doubleword store, a branch, a syscall and the
// return each find it sign-extended. The registers are named often enough to be held.
TEST(LiveEmission, AWordResultIsSignExtendedForEveryWideReader) {
    const auto r3 = [](uint32_t op, uint32_t rd, uint32_t rs, uint32_t rt) {
        return op | rs << 21 | rt << 16 | rd << 11;
    };
    const auto imm = [](uint32_t op, uint32_t rt, uint32_t rs, uint32_t v) {
        return op | rs << 21 | rt << 16 | (v & 0xFFFF);
    };
    constexpr uint32_t ADDU = 0x21, SUBU = 0x23, DADDU = 0x2D, OR = 0x25, SLT = 0x2A, ADDIU = 0x24000000,
                       SD = 0xFC000000, LD = 0xDC000000, SYSCALL = 0x0000000C;
    constexpr uint32_t V0 = 2, V1 = 3, A0 = 4, A1 = 5, A2 = 6, A3 = 7;
    const uint64_t kMin = sx(0x80000000);
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        uint64_t a0, a1;
        uint64_t v1; // expected
    } cases[] = {
        {"addiu, then dsra32", {imm(ADDIU, V0, A0, 1), 0x0002183F}, 0x7FFFFFFF, 0, ~uint64_t(0)},
        {"addu, then daddu", {r3(ADDU, V0, A0, A1), r3(DADDU, V1, V0, A1)}, 0x7FFFFFFF, 1, kMin + 1},
        {"sll, then sd and ld", {0x00041040, imm(SD, V0, A2, 0), imm(LD, V1, A2, 0)}, 0x40000000, 0, kMin},
        {"subu, then slt against zero", {r3(SUBU, V0, A1, A0), r3(SLT, V1, V0, 0)}, 0x80000000, 0, 1},
        {"srl by 0, then beq against the extended word",
         {0x00041002, 0x10470002, imm(ADDIU, V1, 0, 1), imm(ADDIU, V1, 0, 2)},
         kMin,
         0,
         1},
        {"addiu, then or", {imm(ADDIU, V0, A0, 1), r3(OR, V1, V0, 0)}, 0x7FFFFFFF, 0, kMin},
        {"addu, then a syscall", {r3(ADDU, V0, A0, A1), SYSCALL, r3(OR, V1, 0, 0)}, 0x7FFFFFFF, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> words;
        for (uint32_t r : {V0, V1, A0, A1})
            for (int k = 0; k < 3; ++k) words.push_back(r3(OR, r, r, 0));
        words.insert(words.end(), c.words.begin(), c.words.end());
        words.insert(words.end(), {JR_RA, NOP});
        Mod m({words});
        LiveGeneratorParams p;
        p.syscall_handler = held_syscall;
        LiveGeneratorResult r = generate(m.ctx, p);
        ASSERT_TRUE(r.good);
        g_seen.clear();
        Machine mc;
        mc.ctx.r[A0] = c.a0;
        mc.ctx.r[A1] = c.a1;
        mc.ctx.r[A2] = sx(0x80000400);
        mc.ctx.r[A3] = kMin;
        mc.run(r.functions[0]);
        EXPECT_EQ(mc.ctx.r[V1], c.v1);
        if (std::string(c.what).ends_with("syscall")) {
            ASSERT_EQ(g_seen.size(), 2u);
            EXPECT_EQ(g_seen[0], kMin);
        } else {
            EXPECT_EQ(mc.ctx.r[V0], kMin | (mc.ctx.r[V0] & 1)); // the return's context
        }
    }
}
