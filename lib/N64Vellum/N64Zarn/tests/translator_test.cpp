// The translator's calls, recorded: delay slots, likely branches, calls and their return labels,
// tail calls, relocations and the failure messages; and what the C++ generator refuses.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>
#include <string>
#include <vector>

#include "n64zarn/cxx_generator.hpp"
#include "n64zarn/mips_decoder.hpp"
#include "n64zarn/translator.hpp"

using namespace N64Zarn;

namespace {

// Writes one short line per generator call.
class Recorder final : public Generator {
public:
    // One entry per generator call, in call order. Operation and comparison numbers are the
    // enumerators' integer values, so reordering those enums changes the expected strings.
    std::vector<std::string> calls;
    // When false, comment() still reports success but records nothing. Most tests turn it off so
    // that disassembly lines do not come between the calls they compare.
    bool comments = true;

    // Ends each call with a newline, which lets a test search for several calls in a row, such as
    // "event 3\ngoto after_0\n", and so check that nothing came between them.
    std::string joined() const {
        std::string out;
        for (const auto& c : calls) out += c + "\n";
        return out;
    }

    // rt is printed as it stands in the instruction and may be a source or the destination: addiu
    // a0,a0,1 gives rt=4, while addu t0,t0,t1 gives rt=9. The reloc part is kind, section and
    // offset, all 0 without a relocation.
    bool gen_binary_op(const BinaryRule& r, const OperandFields& f) override {
        return add(fmt::format("binary {} rt={} reloc={}/{}/{}", int(r.op), f.rt, f.reloc_kind, f.reloc_section,
                               f.reloc_offset));
    }
    bool gen_unary_op(const UnaryRule& r, const OperandFields&) override {
        return add(fmt::format("unary {}", int(r.op)));
    }
    bool gen_store(const StoreRule& r, const OperandFields&) override {
        return add(fmt::format("store {}", int(r.op)));
    }
    bool begin_function(const std::string& n, size_t i) override { return add(fmt::format("begin {} {}", n, i)); }
    bool end_function() override { return add("end"); }
    bool call_by_lookup(uint32_t v) override { return add(fmt::format("lookup {:08X}", v)); }
    bool call_by_register(int32_t r) override { return add(fmt::format("call_reg {}", r)); }
    bool keep_jump_register(int32_t r) override { return add(fmt::format("keep_reg {}", r)); }
    bool call_reference_symbol(const ModSymbolContext&, uint16_t s, size_t i, uint32_t o) override {
        return add(fmt::format("ref {} {} {}", s, i, o));
    }
    bool call_local_function(const ModSymbolContext&, size_t i) override { return add(fmt::format("local {}", i)); }
    bool call_named_function(const std::string& n) override { return add("named " + n); }
    bool goto_label(const std::string& l) override { return add("goto " + l); }
    bool place_label(const std::string& l) override { return add("label " + l); }
    bool declare_jump_table_addend(const SwitchTable&, int32_t r) override { return add(fmt::format("addend {}", r)); }
    bool open_branch(const BranchRule& r, const OperandFields&) override {
        return add(fmt::format("if {}", int(r.comparison)));
    }
    bool close_branch() override { return add("endif"); }
    bool open_switch(const ModSymbolContext&, const SwitchTable& t, int32_t r) override {
        return add(fmt::format("switch {:08X} {}", t.table_vram, r));
    }
    bool switch_case(int32_t i, const std::string& l) override { return add(fmt::format("case {} {}", i, l)); }
    bool switch_default_error(uint32_t j, uint32_t t) override {
        return add(fmt::format("default {:08X} {:08X}", j, t));
    }
    bool close_switch() override { return add("endswitch"); }
    bool return_from_function(const ModSymbolContext&, size_t) override { return add("return"); }
    bool check_float_mode(int32_t r) override { return add(fmt::format("fr {}", r)); }
    bool check_nan(int32_t r, bool d) override { return add(fmt::format("nan {} {}", r, d)); }
    bool read_cop0_status(int32_t r) override { return add(fmt::format("mfc0 {}", r)); }
    bool write_cop0_status(int32_t r) override { return add(fmt::format("mtc0 {}", r)); }
    bool read_fpu_control(int32_t r) override { return add(fmt::format("cfc1 {}", r)); }
    bool write_fpu_control(int32_t r) override { return add(fmt::format("ctc1 {}", r)); }
    bool multiply_divide(uint32_t, int32_t rs, int32_t rt) override { return add(fmt::format("muldiv {} {}", rs, rt)); }
    bool syscall(uint32_t v) override { return add(fmt::format("syscall {:08X}", v)); }
    bool break_trap(uint32_t v) override { return add(fmt::format("break {:08X}", v)); }
    bool pause_self_loop() override { return add("idle"); }
    bool trigger_event(size_t e) override { return add(fmt::format("event {}", e)); }
    bool comment(const std::string& t) override { return comments ? add("# " + t) : true; }

private:
    // Reports success each time, so with this generator a failed translation comes from the
    // translator's own checks.
    bool add(std::string s) {
        calls.push_back(std::move(s));
        return true;
    }
};

// Function words are kept in the byte order of the file, which is big-endian, as a little-endian
// host loads them: 0x03E00008 becomes 0x0800E003.
uint32_t file_order(uint32_t word) { return __builtin_bswap32(word); }

constexpr uint32_t kBase = 0x80000000;
constexpr uint32_t NOP = 0x00000000;
constexpr uint32_t JR_RA = 0x03E00008;

// One section at 0x80000000 holding the given functions back to back.
struct Mod {
    ModSymbolContext ctx;
    // Lays the functions out in order: with a first function of 6 words, f1 starts at 0x80000018.
    // extra_size lengthens the section beyond the last function, which gives addresses that belong
    // to the section but have no function.
    explicit Mod(const std::vector<std::vector<uint32_t>>& functions, uint32_t extra_size = 0) {
        Section s;
        s.vram = kBase;
        uint32_t at = 0;
        for (size_t i = 0; i < functions.size(); ++i) {
            FunctionRecord f;
            f.vram = kBase + at;
            f.rom = at;
            f.name = fmt::format("f{}", i);
            for (uint32_t w : functions[i]) {
                f.words.push_back(file_order(w));
                // Most significant byte first, so ctx.binary and the swapped words describe the
                // same bytes. JumpTableBecomesASwitch needs this copy, since its table is no
                // longer among the function's words.
                for (int b = 3; b >= 0; --b) ctx.binary.push_back(uint8_t(w >> (8 * b)));
            }
            at += 4 * uint32_t(functions[i].size());
            // ctx.functions starts empty and gains one record per round, so i is the position the
            // record is about to take.
            ctx.functions_by_vram[f.vram].push_back(i);
            ctx.functions.push_back(std::move(f));
        }
        s.size = at + extra_size;
        ctx.sections.push_back(std::move(s));
    }
};

struct Result {
    bool ok;
    std::string calls, err, out;
};

// Translates one function with a fresh recorder and returns the calls with both output streams.
// Without statics, a local empty list is passed, which suits tests that create no static
// functions.
Result translate(const ModSymbolContext& ctx, size_t index, bool comments = false,
                 std::vector<std::vector<uint32_t>>* statics = nullptr) {
    Recorder r;
    r.comments = comments;
    std::ostringstream text;
    std::vector<std::vector<uint32_t>> none;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    bool ok = translate_function(r, ctx, index, text, StaticFunctionLists(statics ? *statics : none), true);
    // Both captures must be ended before the next call, because GoogleTest allows only one per
    // stream.
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {ok, r.joined(), err, out};
}

} // namespace

TEST(Translator, EmptyBodyIsBeginAndEnd) {
    // The words would normally give a "binary 0" line and a return. With comments on, even a
    // disassembly line would show that the body had been looked at.
    Mod m({{0x24840001, JR_RA, NOP}});
    m.ctx.functions[0].emit_empty_body = true;
    auto r = translate(m.ctx, 0, true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.calls, "begin f0 0\nend\n");
}

TEST(Translator, BranchCarriesItsDelaySlotAndTheSlotRunsAgainInPlace) {
    // beq a0,a1,+2; nop; addiu a0,a0,1; jr ra; nop
    Mod m({{0x10850002, NOP, 0x24840001, JR_RA, NOP}});
    auto r = translate(m.ctx, 0, true);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.calls, "begin f0 0\n"
                       "# 0x80000000: beq\t$4,$5,L_8000000C\n"
                       "if 22\n"
                       "# 0x80000004: nop\n"
                       "goto L_8000000C\n"
                       "endif\n"
                       "# 0x80000004: nop\n"
                       "# 0x80000008: addiu\t$4,$4,1\n"
                       "binary 0 rt=4 reloc=0/0/0\n"
                       "label L_8000000C\n"
                       "# 0x8000000C: jr\t$31\n"
                       "# 0x80000010: nop\n"
                       "return\n"
                       "# 0x80000010: nop\n"
                       "end\n");
}

TEST(Translator, LikelyBranchesSkipTheirSlotWithNumberedLabels) {
    // beql a0,a1,+3; addiu; bnel a0,r0,+1; addiu; jr ra; nop
    Mod m({{0x50850003, 0x24840001, 0x54800001, 0x24840002, JR_RA, NOP}});
    auto r = translate(m.ctx, 0);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.calls, "begin f0 0\n"
                       "if 22\nbinary 0 rt=4 reloc=0/0/0\ngoto L_80000010\nendif\n"
                       "goto skip_0\nbinary 0 rt=4 reloc=0/0/0\nlabel skip_0\n"
                       "if 23\nbinary 0 rt=4 reloc=0/0/0\ngoto L_80000010\nendif\n"
                       "goto skip_1\nbinary 0 rt=4 reloc=0/0/0\nlabel skip_1\n"
                       "label L_80000010\nreturn\n"
                       "end\n");
}

TEST(Translator, CallsReturnToTheLabelAfterTheirDelaySlot) {
    // f0: jal f1; addiu a0,a0,1; bgezal a0,f1; nop; jr ra; nop.  f1: jr ra; nop
    Mod m({{0x0C000006, 0x24840001, 0x04910003, NOP, JR_RA, NOP}, {JR_RA, NOP}});
    auto r = translate(m.ctx, 0);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.calls, "begin f0 0\n"
                       "binary 0 rt=4 reloc=0/0/0\nlocal 1\ngoto after_0\n"
                       "binary 0 rt=4 reloc=0/0/0\nlabel after_0\n"
                       "if 27\nlocal 1\ngoto after_1\nendif\n"
                       "label after_1\n"
                       "return\n"
                       "end\n");
}

TEST(Translator, AJumpRegisterIsKeptBeforeADelaySlotThatWritesIt) {
    // jalr or jr through t0 (8) with a slot that writes t0 or another register; then jr ra; nop.
    struct Case {
        // The hardware reads the jump register before the delay slot runs, but the generated code
        // runs the slot before the call. keep_reg is expected only if the slot writes t0; the
        // store merely reads it, so no copy is needed.
        const char* what;
        uint32_t jump, slot;
        const char* calls;
    } cases[] = {
        {"jalr, slot moves t1 into t0", 0x0100F809, 0x01204025,
         "keep_reg 8\nbinary 13 rt=0 reloc=0/0/0\ncall_reg 8\ngoto after_0\n"},
        {"jalr, slot loads t0", 0x0100F809, 0x8C880000,
         "keep_reg 8\nbinary 35 rt=8 reloc=0/0/0\ncall_reg 8\ngoto after_0\n"},
        {"jalr, slot writes t1", 0x0100F809, 0x25290001, "binary 0 rt=9 reloc=0/0/0\ncall_reg 8\ngoto after_0\n"},
        {"jr, slot adds to t0", 0x01000008, 0x25080004, "keep_reg 8\nbinary 0 rt=8 reloc=0/0/0\ncall_reg 8\nreturn\n"},
        {"jr, slot stores t0", 0x01000008, 0xAC880000, "store 3\ncall_reg 8\nreturn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mod m({{c.jump, c.slot, JR_RA, NOP}});
        auto r = translate(m.ctx, 0);
        ASSERT_TRUE(r.ok) << r.err;
        // Only the start is compared. The slot's copy in place and the final jr ra follow and do
        // not matter here.
        EXPECT_TRUE(r.calls.starts_with(std::string("begin f0 0\n") + c.calls)) << r.calls;
    }
}

TEST(Translator, JumpsOutOfTheFunction) {
    // j to itself; j to f1 (a tail call); j past everything (no function there)
    Mod self({{0x08000000, NOP}});
    auto r = translate(self.ctx, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.calls, "begin f0 0\nlabel L_80000000\nidle\nend\n"); // the slot is not translated there

    // Field 2 is byte 8, the start of f1. A jump has no return address of its own, so the local
    // call is followed by a return.
    Mod tail({{0x08000002, 0x24840001}, {JR_RA, NOP}});
    r = translate(tail.ctx, 0);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.calls, "begin f0 0\nbinary 0 rt=4 reloc=0/0/0\nlocal 1\nreturn\nbinary 0 rt=4 reloc=0/0/0\nend\n");
    EXPECT_EQ(r.out, "[Info] Tail call in f0 to 0x80000008\n");

    // Field 0x100 is byte 0x400, beyond this 8-byte section, and no function is recorded there.
    Mod lost({{0x08000100, NOP}});
    r = translate(lost.ctx, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err,
              "Unhandled branch in f0 at 0x80000000 to 0x80000400\nError in recompiling f0, clearing output file\n");
}

TEST(Translator, CallTargetsByResolution) {
    // A jal into the middle of the own section is a static function, listed for section 0.
    Mod m({{0x0C000010, NOP, JR_RA, NOP}}, 0x100);
    // One list per section; this module has one section.
    std::vector<std::vector<uint32_t>> statics(1);
    auto r = translate(m.ctx, 0, false, &statics);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_NE(r.calls.find("named static_0_80000040\ngoto after_0\n"), std::string::npos) << r.calls;
    EXPECT_EQ(statics[0], std::vector<uint32_t>{0x80000040});

    // Two candidates in other sections that stay put: the lookup, with the ambiguity line.
    Mod amb({{0x0C000100, NOP, JR_RA, NOP}});
    // Sections 1 and 2 share an address range and each has a function at 0x80000400. The vram map
    // then holds two indices for one address, which leaves the translator nothing to choose by.
    for (uint16_t s : {1, 2}) {
        Section sec;
        sec.vram = 0x80000400;
        sec.size = 0x10;
        amb.ctx.sections.push_back(sec);
        FunctionRecord f;
        f.vram = 0x80000400;
        f.section_index = s;
        f.words = {file_order(JR_RA), 0};
        amb.ctx.functions_by_vram[f.vram].push_back(amb.ctx.functions.size());
        amb.ctx.functions.push_back(f);
    }
    r = translate(amb.ctx, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.calls.find("lookup 80000400\n"), std::string::npos);
    EXPECT_EQ(r.err, "[Info] Ambiguous jal target 0x80000400 in function f0, falling back to function lookup\n");
    // The result is the same lookup, but now by request, so the ambiguity line must not appear.
    amb.ctx.always_call_by_lookup = true;
    r = translate(amb.ctx, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.calls.find("lookup 80000400\n"), std::string::npos);
    EXPECT_EQ(r.err, "");

    // Nothing at the target.
    Mod none({{0x0C000100, NOP}});
    r = translate(none.ctx, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, "No function found for jal target: 0x80000400\nError in recompiling f0, clearing output file\n");
}

TEST(Translator, RelocatedCalls) {
    // jal with a relocation into an import, an event, and a high-half relocation into an import.
    struct Case {
        uint8_t type;
        uint16_t section;
        // The calls to find, or null when the translation must fail. The 65533 in the first row is
        // kSectionImport printed as a number, and 3 is the symbol index set below.
        const char* expect;
        bool ok;
    } cases[] = {
        {4, kSectionImport, "ref 65533 3 0\ngoto after_0\n", true},
        {4, kSectionEvent, "event 3\ngoto after_0\n", true},
        {5, kSectionImport, nullptr, false},
    };
    for (const auto& c : cases) {
        // The jal field is 0, which would mean f0 itself. The relocation has to take precedence
        // over it.
        Mod m({{0x0C000000, NOP, JR_RA, NOP}});
        RelocRecord rel;
        // The relocation is matched by address, here that of the jal, the first instruction of the
        // section.
        rel.address = kBase;
        rel.type = c.type;
        rel.target_section = c.section;
        rel.symbol_index = 3;
        rel.reference_symbol = true;
        m.ctx.sections[0].relocs.push_back(rel);
        auto r = translate(m.ctx, 0);
        EXPECT_EQ(r.ok, c.ok) << int(c.type);
        if (c.expect) {
            EXPECT_NE(r.calls.find(c.expect), std::string::npos) << r.calls;
        } else {
            EXPECT_EQ(
                r.err,
                "Unsupported reloc type 5 on jal instruction in f0\nError in recompiling f0, clearing output file\n");
        }
    }
}

TEST(Translator, CoprocessorRegistersAndUnhandledInstructions) {
    struct Case {
        uint32_t word;
        // The first line expected on stderr, or null if the word must translate.
        const char* err;
    } cases[] = {
        {0x40024800, "Unhandled cop0 register in mfc0: 9\n"},      // mfc0 v0,$9
        {0x40826000, nullptr},                                     // mtc0 v0,$12
        {0x44420000, "Invalid FP control register for cfc1: 0\n"}, // cfc1 v0,$0
        {0x44C2F800, nullptr},                                     // ctc1 v0,$31
        {0x0000000F, "Unhandled instruction: sync\n"},
        {0x00A40034, "Unhandled instruction: teq\n"},
        {0x46000009, "Unhandled instruction: trunc.l.s\n"},
    };
    for (const auto& c : cases) {
        Mod m({{c.word, JR_RA, NOP}});
        auto r = translate(m.ctx, 0);
        // The same test covers both outcomes: a row without a message has to succeed, a row with
        // one has to fail.
        EXPECT_EQ(r.ok, c.err == nullptr) << std::hex << c.word;
        if (c.err) {
            EXPECT_EQ(r.err, std::string(c.err) + "Error in recompiling f0, clearing output file\n");
        }
    }
}

TEST(Translator, IndirectJumpIsATailCallThroughTheRegister) {
    // No table load comes before the jump, so it is not taken for a switch. The register call is
    // followed by a return, and the slot shows up once before the call and once in place.
    Mod m({{0x03200008, 0x24840001}}); // jr t9; addiu a0,a0,1
    auto r = translate(m.ctx, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.calls, "begin f0 0\nbinary 0 rt=4 reloc=0/0/0\ncall_reg 25\nreturn\nbinary 0 rt=4 reloc=0/0/0\nend\n");
    EXPECT_EQ(r.out, "[Info] Indirect tail call in f0\n");
}

TEST(Translator, JumpTableBecomesASwitchAndItsLoadAnAddress) {
    // lui t0,0x8000; addu t0,t0,t1; lw t0,0x20(t0) (with a low-half relocation); jr t0; nop;
    // two cases; then the table of two entries at 0x80000020.
    Mod m({{0x3C088000, 0x01094021, 0x8D080020, 0x01000008, NOP, 0x24840001, JR_RA, NOP, 0x80000014, 0x80000018}});
    // Drops the table from the function, which would otherwise have its entries translated as
    // instructions.
    m.ctx.functions[0].words.resize(8);
    Section& s = m.ctx.sections[0];
    s.moves_at_load = true;
    RelocRecord lo;
    // The address of the lw. Type 6 is the low half, and with the target offset 0x20 it leads to
    // the table at 0x80000020.
    lo.address = 0x80000008;
    lo.type = 6;
    lo.target_section = 0;
    lo.target_section_offset = 0x20;
    s.relocs.push_back(lo);
    auto r = translate(m.ctx, 0, true);
    ASSERT_TRUE(r.ok) << r.err;
    // Register 9 (t1) holds the scaled index. It is announced at the addu, before the add itself,
    // because that is where it is merged into the table address.
    EXPECT_NE(r.calls.find("# 0x80000004: addu\t$8,$8,$9\naddend 9\nbinary 0 rt=9"), std::string::npos) << r.calls;
    // A plain lw is recorded as "binary 35", as in the delay slot test above. Here it is operation
    // 0, the same as addiu: the register receives the address of the entry, not its contents, and
    // the relocation stays attached.
    EXPECT_NE(r.calls.find("# 0x80000008: lw\t$8,32($8)\nbinary 0 rt=8 reloc=6/0/32\n"), std::string::npos) << r.calls;
    // The default line carries the address of the jr, 0x8000000C, and that of the table.
    EXPECT_NE(r.calls.find("switch 80000020 8\ncase 0 L_80000014\ncase 1 L_80000018\ndefault 8000000C 80000020\n"
                           "endswitch\n"),
              std::string::npos)
        << r.calls;
}

TEST(Translator, BranchOutsideTheFunctionPlacesNoLabel) {
    // bne a0,r0 to before the function: warned, and no label lands at the first instruction (which
    // would turn the branch into a jump to the start) or holds back the next label.
    Mod m({{NOP, 0x1480FFFE, NOP, 0x10000001, NOP, JR_RA, NOP}});
    m.ctx.functions[0].vram = 0x80000004; // only words 1.. belong to it
    m.ctx.functions[0].rom = 4;
    // Removes the first word to match the new start; vram, rom and words have to move together.
    m.ctx.functions[0].words.erase(m.ctx.functions[0].words.begin());
    m.ctx.functions_by_vram.clear();
    auto r = translate(m.ctx, 0);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.err, "[Warn] Function f0 is branching outside of the function (to 0x80000000)\n");
    EXPECT_EQ(r.calls.find("label L_80000000"), std::string::npos) << r.calls;
    // The label inside the function must still be placed after the warning about the outside
    // target.
    EXPECT_NE(r.calls.find("goto L_80000014\nlabel L_80000014\nreturn"), std::string::npos) << r.calls;
}

TEST(Translator, JumpInADelaySlotIsRefused) {
    // Each slot is a branch with a slot of its own, so a translator that followed them would nest
    // up to 2000 levels deep. It has to stop at the first slot, the one at 0x80000004.
    std::vector<uint32_t> words(2000, 0x10000001); // b +1, each in the slot of the one before
    Mod m({words});
    auto r = translate(m.ctx, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err,
              "Jump or branch in the delay slot at 0x80000004 in f0\nError in recompiling f0, clearing output file\n");
}

// The C++ generator writes a whole offline library: each function is exported under its own name
// (any name the assembler takes as it is). A name the library's contract uses, and what the library
// has no runtime entry for (a syscall, a loop to itself), fail the generation.
TEST(CxxGenerator, ExportNamesAndWhatALibraryCannotHold) {
    // Sets up the decoder for mod code before anything is translated with it.
    mips::configure_decoder(mips::mod_decoder_config());
    const struct {
        const char* name;
        std::vector<uint32_t> words;
        bool ok;
    } rows[] = {
        {"helper.cold", {JR_RA, NOP}, true},
        {"", {JR_RA, NOP}, true},
        {"get_function", {JR_RA, NOP}, false},
        {"section_addresses", {JR_RA, NOP}, false},
        {"zarn_api_version", {JR_RA, NOP}, false},
        {"9lives", {JR_RA, NOP}, false},
        {"a b", {JR_RA, NOP}, false},
        {"calls_the_os", {0x0000000C /* syscall */, JR_RA, NOP}, false},
        {"spins", {0x08000000 /* j to itself */, NOP}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Mod m({row.words});
        m.ctx.functions[0].name = row.name;
        CxxGenerator gen(m.ctx);
        std::ostringstream text;
        std::vector<std::vector<uint32_t>> statics(1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool translated = translate_function(gen, m.ctx, 0, text, StaticFunctionLists(statics), true);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        // A refusal may show in either place: the translator returns false, or the generator has
        // noted a failure of its own. Both have to be looked at to call a library good.
        EXPECT_EQ(translated && !gen.failed(), row.ok);
        if (!row.ok) continue;
        // A function without a name is exported under its generated C++ name.
        const std::string exported = *row.name ? row.name : "mod_func_0";
        // The __asm__ label sets the linker symbol separately from the C++ identifier. That is how
        // helper.cold, which is not a valid identifier, can still be exported as written.
        EXPECT_NE(
            gen.source().find("void mod_func_0(uint8_t* rdram, RegisterContext* ctx) __asm__(\"" + exported + "\");"),
            std::string::npos);
    }
}
