// Jump tables: hand-made sequences through track_instruction, and switches compiled by
// mips-linux-gnu-gcc scanned out of the linked image.
#include <gtest/gtest.h>

#include "run_command.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "n64zarn/scan.hpp"

using namespace N64Zarn;
using mips::Instruction;

namespace {

constexpr int t0 = 8, t1 = 9;

struct Tracker {
    FunctionFacts facts;
    TrackedReg regs[32] = {};
    std::vector<TrackedReg> stack;
    uint32_t vram = 0x80000100;
    bool step(uint32_t word) {
        bool ok = track_instruction(Instruction(word, vram, mips::mod_decoder_config()), facts, regs, stack, false);
        vram += 4;
        return ok;
    }
};

} // namespace

TEST(ScanTrack, LuiAdduLwJrRecordsATable) {
    Tracker t;
    t.step(0x3C088010); // lui t0,0x8010
    t.step(0x01094021); // addu t0,t0,t1
    t.step(0x8D081230); // lw t0,0x1230(t0)
    t.step(0x01000008); // jr t0
    ASSERT_EQ(t.facts.switch_tables.size(), 1u);
    const auto& s = t.facts.switch_tables[0];
    EXPECT_EQ(s.table_vram, 0x80101230u);
    EXPECT_EQ(s.index_reg, uint32_t(t1));
    EXPECT_EQ(s.add_vram, 0x80000104u);
    EXPECT_EQ(s.load_vram, 0x80000108u);
    EXPECT_EQ(s.jump_vram, 0x8000010Cu);
    EXPECT_FALSE(s.got_entry_offset.has_value());
}

TEST(ScanTrack, AddiuFormAndOffsetAfterAddiu) {
    Tracker t;
    for (uint32_t w : {0x3C088010u, 0x25081230u /* addiu t0,t0,0x1230 */, 0x01094021u, 0x8D080000u, 0x01000008u})
        t.step(w);
    ASSERT_EQ(t.facts.switch_tables.size(), 1u);
    EXPECT_EQ(t.facts.switch_tables[0].table_vram, 0x80101230u);

    Tracker u; // a second offset on top of the addiu gives no table
    for (uint32_t w : {0x3C088010u, 0x25081230u, 0x01094021u, 0x8D080004u, 0x01000008u}) u.step(w);
    EXPECT_TRUE(u.facts.switch_tables.empty());
}

TEST(ScanTrack, MovesCopyRecordsAndOtherWritesClearThem) {
    Tracker t;
    t.step(0x3C098010); // lui t1,0x8010
    t.step(0x01205021); // addu t2,t1,zero: a move
    EXPECT_TRUE(t.regs[10].has_hi);
    EXPECT_EQ(t.regs[10].hi_value, 0x80100000u);
    t.step(0x01205825); // or t3,t1,zero
    EXPECT_TRUE(t.regs[11].has_hi);
    t.step(0x01696025); // or t4,t3,t1: both nonzero
    EXPECT_FALSE(t.regs[12].has_hi);
    t.step(0x00095880); // sll t3,t1,2 writes rd
    EXPECT_FALSE(t.regs[11].has_hi);
    t.step(0x03e00008); // jr ra
    t.step(0x01200008); // jr t1 without a load
    EXPECT_TRUE(t.facts.switch_tables.empty());
}

TEST(ScanTrack, StackSlots) {
    Tracker t;
    t.step(0x3C1F8010);              // lui ra,0x8010
    ASSERT_TRUE(t.step(0xAFBF0014)); // sw ra,0x14(sp)
    ASSERT_EQ(t.stack.size(), 6u);
    EXPECT_TRUE(t.stack[5].has_hi);
    ASSERT_TRUE(t.step(0x8FA80014)); // lw t0,0x14(sp)
    EXPECT_EQ(t.regs[t0].hi_value, 0x80100000u);

    struct Case {
        uint32_t word;
        const char* message;
    } cases[] = {
        {0xAFBF0012, "Invalid alignment on offset for sw to stack: 18\n"},
        {0xAFBFFFFC, "Negative offset for sw to stack: -4\n"},
        {0x8FA80012, "Invalid alignment on offset for lw from stack: 18\n"},
        {0x8FA8FFF8, "Negative offset for lw from stack: -8\n"},
    };
    for (const auto& c : cases) {
        Tracker k;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(k.step(c.word));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

namespace {

// One section at 0x80000000 holding the words; function 0 covers code_words of them.
ModSymbolContext image_context(const std::vector<uint32_t>& words, size_t code_words) {
    ModSymbolContext c;
    Section s;
    s.vram = 0x80000000;
    s.size = static_cast<uint32_t>(words.size() * 4);
    c.sections.push_back(s);
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8) c.binary.push_back(static_cast<uint8_t>(w >> shift));
    FunctionRecord f;
    f.vram = 0x80000000;
    f.words.assign(words.begin(), words.begin() + static_cast<long>(code_words));
    c.functions.push_back(f);
    return c;
}

std::vector<Instruction> decode(const FunctionRecord& f) {
    std::vector<Instruction> out;
    for (size_t i = 0; i < f.words.size(); ++i)
        out.emplace_back(f.words[i], f.vram + static_cast<uint32_t>(i * 4), mips::mod_decoder_config());
    return out;
}

bool scan(const ModSymbolContext& c, FunctionFacts& facts, std::string* output = nullptr) {
    testing::internal::CaptureStdout();
    bool ok = scan_function(c, c.functions[0], decode(c.functions[0]), facts);
    std::string text = testing::internal::GetCapturedStdout();
    if (output) *output = text;
    return ok;
}

} // namespace

TEST(ScanFunction, TablesEndAtTheFunctionOrTheNextTable) {
    // Code: two table jumps (tables at 0x80000020 and 0x8000002C), then the tables.
    std::vector<uint32_t> words = {
        0x3C088000, 0x01094021, 0x8D080020, 0x01000008, // table A
        0x3C0A8000, 0x01495021, 0x8D4A002C, 0x01400008, // table B
        0x80000004, 0x80000008, 0x8000000C,             // A: three entries, then B begins
        0x80000010, 0x80000014, 0x80001000,             // B: the third points past the function
    };
    auto c = image_context(words, 8);
    FunctionFacts facts;
    ASSERT_TRUE(scan(c, facts));
    ASSERT_EQ(facts.switch_tables.size(), 2u);
    EXPECT_EQ(facts.switch_tables[0].targets, (std::vector<uint32_t>{0x80000004, 0x80000008, 0x8000000C}));
    EXPECT_EQ(facts.switch_tables[1].targets, (std::vector<uint32_t>{0x80000010, 0x80000014}));
    EXPECT_EQ(facts.switch_tables[1].table_rom, 0x2Cu);
}

TEST(ScanFunction, TwoJumpsThroughOneTableFailToSize) {
    std::vector<uint32_t> words = {
        0x3C088000, 0x01094021, 0x8D080020, 0x01000008, // lw t0,0x20(t0)
        0x3C0A8000, 0x01495021, 0x8D4A0020, 0x01400008, // lw t2,0x20(t2): the same table
        0x80000004, 0x80000008, 0x8000000C,
    };
    auto c = image_context(words, 8);
    FunctionFacts facts;
    std::string out;
    EXPECT_FALSE(scan(c, facts, &out));
    EXPECT_EQ(out, "Failed to determine size of jump table at 0x80000020 for instruction at 0x8000000C\n");
}

// A table that no section holds bytes for is filled as the code runs (function pointers in a
// section's zero-filled part or on the heap): no switch, and nothing read for it.
TEST(ScanFunction, ATableOutsideEverySectionsBytesIsNoSwitch) {
    // lui t0,0x8000; addu t0,t0,t1; lw t0,<offset>(t0); jr t0; then words the table would reach.
    struct Case {
        const char* what;
        uint16_t offset;
        uint32_t section_size, bss_size; // of the one section (0: as many bytes as the image has)
    } cases[] = {
        {"past the image and the section", 0x7FF0, 0, 0},
        {"in the section's zero-filled part", 0x0014, 0x14, 0x10},
        {"past a section that ends before the image does", 0x0018, 0x14, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The words after the code read as entries inside the function if they were taken as a table.
        std::vector<uint32_t> words = {
            0x3C088000, 0x01094021, 0x8D080000u | k.offset, 0x01000008, 0x00000000, 0x80000010, 0x80000010, 0x80000010};
        auto c = image_context(words, 5);
        if (k.section_size) c.sections[0].size = k.section_size;
        c.sections[0].bss_size = k.bss_size;
        FunctionFacts facts;
        std::string out;
        EXPECT_TRUE(scan(c, facts, &out));
        EXPECT_TRUE(facts.switch_tables.empty());
        EXPECT_EQ(out, "");
    }
}

namespace {

// Code in section 0 at 0x80000000; its table in section 1, linked at 0x80001000 but stored right
// after the code in the file (as a mod's read-only data is), followed there by section 2.
ModSymbolContext two_section_context(bool with_relocs, uint32_t first_entry) {
    const std::vector<uint32_t> code = {
        0x3C088000, // lui t0,0x8000
        0x01094021, // addu t0,t0,t1
        0x8D081000, // lw t0,0x1000(t0)
        0x01000008, // jr t0
        0x00000000, // nop
        0x03E00008, // jr ra
        0x00000000, 0x00000000,
    };
    const std::vector<uint32_t> table = {first_entry, 0x80000014, 0x80000018};
    ModSymbolContext c;
    Section text, rodata, data;
    text.vram = 0x80000000;
    text.size = 4 * uint32_t(code.size());
    rodata.rom_addr = text.size;
    rodata.vram = 0x80001000;
    rodata.size = 4 * uint32_t(table.size());
    data.rom_addr = rodata.rom_addr + rodata.size;
    data.vram = 0x8000100C; // right after the table: its word must not count as an entry
    data.size = 4;
    if (with_relocs) {
        text.relocs.push_back({0x80000000, 0, 0, 1, 5, false});
        text.relocs.push_back({0x80000008, 0, 0, 1, 6, false});
    }
    c.sections = {text, rodata, data};
    for (const auto* words : {&code, &table})
        for (uint32_t w : *words)
            for (int shift = 24; shift >= 0; shift -= 8) c.binary.push_back(static_cast<uint8_t>(w >> shift));
    for (uint8_t b : {0x80, 0x00, 0x00, 0x1C}) c.binary.push_back(b); // section 2: a code address
    FunctionRecord f;
    f.vram = 0x80000000;
    f.words = code;
    c.functions.push_back(f);
    return c;
}

} // namespace

TEST(ScanFunction, ATableBelongsToTheSectionThatHoldsIt) {
    for (bool with_relocs : {true, false}) {
        SCOPED_TRACE(with_relocs ? "found from the relocations" : "found from the section ranges");
        auto c = two_section_context(with_relocs, 0x80000010);
        FunctionFacts facts;
        ASSERT_TRUE(scan(c, facts));
        ASSERT_EQ(facts.switch_tables.size(), 1u);
        const auto& t = facts.switch_tables[0];
        EXPECT_EQ(t.table_vram, 0x80001000u);
        EXPECT_EQ(t.section_index, 1u);
        EXPECT_EQ(t.table_rom, 0x20u); // read from where section 1 lies in the file
        EXPECT_EQ(t.targets, (std::vector<uint32_t>{0x80000010, 0x80000014, 0x80000018}));
        EXPECT_EQ(t.hi_vram, 0x80000000u);
        EXPECT_EQ(t.lo_vram, 0x80000008u);
    }
}

TEST(ScanFunction, ATableOfFunctionPointersIsNoSwitch) {
    // The first word points outside the function: a tail call through a table of functions.
    auto c = two_section_context(true, 0x80004000);
    FunctionFacts facts;
    std::string out;
    ASSERT_TRUE(scan(c, facts, &out));
    EXPECT_TRUE(facts.switch_tables.empty());
    EXPECT_EQ(out, "");
}

namespace {

std::string run(const std::string& command) { return run_command(command); }

// Compiles C source with the VR4300 flags, links it at 0x80000000 and returns the image of
// .text + .rodata with the functions' addresses and sizes.
struct Compiled {
    std::vector<uint8_t> image;
    std::map<std::string, std::pair<uint32_t, uint32_t>> functions; // name -> (vram, size)
};

Compiled compile(const std::string& source) {
    char dir[] = "/tmp/n64zarn_scan_XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    std::string d = dir;
    std::ofstream(d + "/sw.c") << source;
    const std::string flags =
        "-O2 -march=vr4300 -mabi=32 -mfp32 -mno-abicalls -fno-pic -G0 -mdivide-breaks -fno-math-errno "
        "-fno-tree-loop-distribute-patterns";
    run("mips-linux-gnu-gcc " + flags + " -c " + d + "/sw.c -o " + d +
        "/sw.o 2>&1 && mips-linux-gnu-ld -Ttext=0x80000000 "
        "-e 0x80000000 --no-warn-mismatch " +
        d + "/sw.o -o " + d +
        "/sw.elf 2>&1 && mips-linux-gnu-objcopy -O binary "
        "-j .text -j .rodata " +
        d + "/sw.elf " + d + "/sw.bin 2>&1");
    Compiled out;
    std::ifstream bin(d + "/sw.bin", std::ios::binary);
    out.image.assign(std::istreambuf_iterator<char>(bin), {});
    std::istringstream nm(run("mips-linux-gnu-nm -S " + d + "/sw.elf"));
    std::string addr, size, kind, name;
    for (std::string line; std::getline(nm, line);) {
        std::istringstream f(line);
        if (f >> addr >> size >> kind >> name && kind == "T")
            out.functions[name] = {static_cast<uint32_t>(std::stoull(addr, nullptr, 16)),
                                   static_cast<uint32_t>(std::stoul(size, nullptr, 16))};
    }
    run("rm -r " + d);
    return out;
}

FunctionRecord record_of(const Compiled& c, const std::string& name) {
    FunctionRecord f;
    auto [vram, size] = c.functions.at(name);
    f.vram = vram;
    f.rom = vram - 0x80000000;
    for (uint32_t off = 0; off < size; off += 4) {
        const uint8_t* p = c.image.data() + f.rom + off;
        f.words.push_back(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
    }
    return f;
}

} // namespace

TEST(ScanCompiled, SwitchesBuiltByGcc) {
    Compiled c = compile(R"(
int pick(int x, int y) {
  switch (x) {
    case 0: return y + 1;  case 1: return y * 3;  case 2: return y - 7;  case 3: return y ^ 0x55;
    case 4: return y << 2; case 5: return y | 9;  case 7: return 100;    default: return -1;
  }
}
extern void note(int);
void two(unsigned a, unsigned b) {
  switch (a) {
    case 10: note(1); break; case 11: note(7); break; case 12: note(3); break;
    case 13: note(9); break; case 14: note(4); break; case 15: note(2); break;
  }
  switch (b) {
    case 0: note(11); break; case 1: note(17); break; case 2: note(13); break; case 3: note(19); break;
    case 4: note(14); break; case 5: note(12); break; case 6: note(15); break; case 7: note(18); break;
    case 8: note(16); break;
  }
}
void note(int v) { *(volatile int*)0x80400000 = v; }
)");
    ASSERT_FALSE(c.image.empty()) << "mips-linux-gnu-gcc and binutils must be installed";
    ModSymbolContext ctx;
    Section s;
    s.vram = 0x80000000;
    ctx.sections.push_back(s);
    ctx.binary = c.image;

    struct Expect {
        const char* name;
        std::vector<size_t> sizes;
    } expects[] = {{"pick", {8}}, {"two", {6, 9}}};
    for (const auto& e : expects) {
        FunctionRecord f = record_of(c, e.name);
        FunctionFacts facts;
        testing::internal::CaptureStdout();
        bool ok = scan_function(ctx, f, decode(f), facts);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << e.name << ": " << out;
        ASSERT_EQ(facts.switch_tables.size(), e.sizes.size()) << e.name;
        for (size_t i = 0; i < e.sizes.size(); ++i) {
            const auto& t = facts.switch_tables[i];
            EXPECT_EQ(t.targets.size(), e.sizes[i]) << e.name << " table " << i;
            EXPECT_EQ(t.table_rom, t.table_vram - 0x80000000u);
            EXPECT_GE(t.table_vram, f.vram + 4 * f.words.size()); // tables live in .rodata
            for (uint32_t target : t.targets) {
                EXPECT_GE(target, f.vram);
                EXPECT_LT(target, f.vram + 4 * f.words.size());
            }
            // The recorded addresses are the addu, lw and jr of the sequence.
            auto at = [&f](uint32_t vram) { return Instruction(f.words[(vram - f.vram) / 4], vram); };
            EXPECT_EQ(at(t.add_vram).id(), mips::InstrId::addu);
            EXPECT_EQ(at(t.load_vram).id(), mips::InstrId::lw);
            EXPECT_EQ(at(t.jump_vram).id(), mips::InstrId::jr);
            EXPECT_LT(t.add_vram, t.load_vram);
            EXPECT_LT(t.load_vram, t.jump_vram);
        }
        if (e.sizes.size() == 2) {
            EXPECT_LT(facts.switch_tables[0].table_vram, facts.switch_tables[1].table_vram);
        }
    }
    // pick: the missing case 6 goes where the default goes, the others are distinct.
    FunctionRecord pick = record_of(c, "pick");
    FunctionFacts facts;
    testing::internal::CaptureStdout();
    scan_function(ctx, pick, decode(pick), facts);
    testing::internal::GetCapturedStdout();
    const auto& targets = facts.switch_tables.at(0).targets;
    EXPECT_EQ(std::set<uint32_t>(targets.begin(), targets.end()).size(), 8u);
}
