// Symbol files from a small writer of our own, good and damaged.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "n64zarn/symbol_file.hpp"

using namespace N64Zarn;

namespace {

struct Name {
    // A byte range in the string data. No terminator is stored, so the size alone ends a name: in
    // full_mod "core_mod" is {0, 8} and "get_thing" follows directly as {8, 9}.
    uint32_t start, size;
};

// Writes the documented little-endian layout from plain tables.
struct SymsWriter {
    struct Func {
        uint32_t offset, size;
    };
    struct Reloc {
        // The offset is relative to the section, not to the file. What value means depends on
        // target: an offset inside a section, or the index of an import or event.
        uint32_t offset;
        uint8_t type;
        uint32_t value, target;
    };
    struct Sec {
        uint32_t flags = 0, rom = 0, vram = 0x80000000, size = 0, bss = 0;
        std::vector<Func> funcs;
        std::vector<Reloc> relocs;
    };
    // Names run together here without padding. bytes() pads its own copy, so ranges handed out by
    // name() stay valid when more names are added.
    std::string pool;
    std::vector<Sec> sections;
    std::vector<Name> deps;
    // In imports and dep_events the words are name start, name size and the index of the owning
    // dependency.
    std::vector<std::array<uint32_t, 3>> imports, dep_events, exports; // exports: func, start, size
    // In both tables the second word is the ROM address of a base-game section and the third a
    // vram address.
    std::vector<std::array<uint32_t, 4>> replacements, hooks;
    // Index of a dependency event, then index of the function to call. Function indices count
    // across sections, so the last function of full_mod is 4.
    std::vector<std::array<uint32_t, 2>> callbacks;
    std::vector<Name> events;
    uint32_t version = 1;
    // Negative means "write the real padded size". The type is wider than the 32-bit field so that
    // any value the field can hold is still available as an override.
    int64_t string_size_override = -1;

    // Appends the text and returns its range. Equal texts are not merged: a test that wants two
    // records sharing one range has to reuse the returned Name, as full_mod does with its
    // dependencies and events.
    Name name(const std::string& s) {
        Name n{static_cast<uint32_t>(pool.size()), static_cast<uint32_t>(s.size())};
        pool += s;
        return n;
    }

    // The header is 52 bytes: 8 of magic, 4 of version, nine counts and the string data size.
    // Strings, sections and the remaining tables follow in the order of the counts. Tests that
    // patch or cut bytes rely on these positions, so a change of layout here has to be carried
    // over to their offsets.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        auto u32 = [&out](uint32_t v) {
            // Low byte first whatever the host is: 0x80000001 is written as 01 00 00 80.
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        // Padding brings the length to a multiple of 4, which the parser demands. The names of
        // full_mod take 43 bytes and become 44, the total quoted in the expected messages.
        std::string strings = pool;
        while (strings.size() % 4) strings.push_back('\0');
        for (char c : std::string("N64ZSYMS")) out.push_back(static_cast<uint8_t>(c));
        u32(version);
        for (size_t c : {sections.size(), deps.size(), imports.size(), dep_events.size(), replacements.size(),
                         exports.size(), callbacks.size(), events.size(), hooks.size()})
            u32(static_cast<uint32_t>(c));
        // The override changes only this field. The strings are still written in full, so the
        // stated size and the actual bytes disagree on purpose.
        u32(string_size_override >= 0 ? static_cast<uint32_t>(string_size_override) : uint32_t(strings.size()));
        out.insert(out.end(), strings.begin(), strings.end());
        for (const auto& s : sections) {
            // Seven words, 28 bytes, with the function count at byte 20 and the relocation count
            // at byte 24. The functions and relocations of a section come right after its own
            // header, before the next section's header.
            for (uint32_t v :
                 {s.flags, s.rom, s.vram, s.size, s.bss, uint32_t(s.funcs.size()), uint32_t(s.relocs.size())})
                u32(v);
            for (const auto& f : s.funcs) u32(f.offset), u32(f.size);
            for (const auto& r : s.relocs) {
                u32(r.offset);
                out.push_back(r.type);
                // Fills the record up to 16 bytes after the one-byte type. The filler is not zero,
                // so a reader that took the type as a wider number would not get the 4 expected in
                // FullModFillsEveryTable.
                out.insert(out.end(), 3, 0xEE);
                u32(r.value);
                u32(r.target);
            }
        }
        // The first word of a dependency record is a filler value that no test expects back; only
        // the name range after it matters.
        for (const auto& d : deps) u32(0xDEADBEEF), u32(d.start), u32(d.size);
        for (const auto& e : imports) u32(e[0]), u32(e[1]), u32(e[2]);
        for (const auto& e : dep_events) u32(e[0]), u32(e[1]), u32(e[2]);
        for (const auto& e : replacements) u32(e[0]), u32(e[1]), u32(e[2]), u32(e[3]);
        for (const auto& e : exports) u32(e[0]), u32(e[1]), u32(e[2]);
        for (const auto& e : callbacks) u32(e[0]), u32(e[1]);
        for (const auto& e : events) u32(e.start), u32(e.size);
        for (const auto& e : hooks) u32(e[0]), u32(e[1]), u32(e[2]), u32(e[3]);
        return out;
    }
};

// ROM address of a base-game section to its section index. A relocation against 0x20000 must
// therefore come out with target section 3, while 0x3000 is left out so that one of the damaged
// files can name an unknown section.
const BaseSectionLookup kBase = {{0x1000, 0}, {0x20000, 3}};

struct Parsed {
    SymbolFileResult result;
    std::string output;
    ModSymbolContext ctx;
};

// Runs the parser on a fresh context and keeps what it printed. The default binary is 64 zero
// bytes, enough for tests that have no code to read. An empty syms vector may hand over a null
// pointer with size 0, which MagicAndVersion does.
Parsed parse(const std::vector<uint8_t>& syms, const std::vector<uint8_t>& binary = std::vector<uint8_t>(64)) {
    Parsed p;
    // GoogleTest allows one stdout capture at a time, so the matching GetCapturedStdout has to run
    // before parse() is called again.
    testing::internal::CaptureStdout();
    p.result = parse_mod_symbols(syms.data(), syms.size(), binary.data(), binary.size(), kBase, p.ctx);
    p.output = testing::internal::GetCapturedStdout();
    return p;
}

// Checked for a file without records and also after refusals, where the parser must not leave a
// half-filled context behind. A table takes part only if it is listed here.
bool empty(const ModSymbolContext& c) {
    return c.sections.empty() && c.functions.empty() && c.dependencies.empty() && c.events.empty() &&
           c.symbols_by_name.empty() && c.functions_by_vram.empty();
}

// Two sections (2 and 3 functions), every table filled.
SymsWriter full_mod() {
    SymsWriter w;
    SymsWriter::Sec a;
    a.rom = 0;
    a.vram = 0x80800000;
    a.size = 16;
    a.funcs = {{0, 8}, {8, 8}};
    // One relocation for each form of target: 0x80000001 is local section 1 (high bit plus index),
    // 0xFFFFFFFE an import, 0xFFFFFFFD an event, and 0x20000 the ROM address of a base-game
    // section. For the import, value 5 is the symbol index; for the local and base-game sections,
    // value is an offset.
    a.relocs = {{4, 5, 0x10, 0x80000001}, {8, 4, 5, 0xFFFFFFFE}, {12, 2, 1, 0xFFFFFFFD}, {0, 6, 0x44, 0x20000}};
    SymsWriter::Sec b;
    // Bit 1 is the fixed address and bit 2 globally loaded. The parser accepts them together but
    // refuses either one alone.
    b.flags = 3;
    b.rom = 16;
    b.vram = 0x80900000;
    b.size = 16;
    b.bss = 32;
    // The last function covers bytes 8 to 16 of a section that starts at ROM 16, so the code ends
    // at byte 32 and needs exactly 8 words of binary.
    b.funcs = {{0, 4}, {4, 4}, {8, 8}};
    w.sections = {a, b};
    Name core = w.name("core_mod");
    w.deps = {core, core}; // one dependency recorded
    Name imp = w.name("get_thing");
    w.imports = {{imp.start, imp.size, 0}};
    Name ev = w.name("on_tick");
    w.dep_events = {{ev.start, ev.size, 0}, {ev.start, ev.size, 0}};
    w.replacements = {{1, 0x1000, 0x80001234, 1}};
    Name ex = w.name("exported_fn");
    // Function 3 is the second function of section 1, because the two functions of section 0 are
    // numbered first.
    w.exports = {{3, ex.start, ex.size}};
    w.callbacks = {{0, 4}};
    Name mine = w.name("my_event");
    w.events = {mine, mine};
    w.hooks = {{2, 0x20000, 0x80005678, 1}};
    return w;
}

// Each byte holds its own offset (modulo 256), so a word read from the wrong place shows where it
// came from.
std::vector<uint8_t> binary_words(size_t n) {
    std::vector<uint8_t> b(n * 4);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);
    return b;
}

} // namespace

TEST(SymbolFile, EmptyFileOfCountsOnly) {
    SymsWriter w;
    auto p = parse(w.bytes());
    EXPECT_EQ(p.result, SymbolFileResult::ok);
    EXPECT_TRUE(empty(p.ctx));
    EXPECT_TRUE(p.output.empty());
    // The 52-byte file is complete, and one more byte after the last table is enough to have it
    // refused, without a message.
    auto longer = w.bytes();
    longer.push_back(0);
    p = parse(longer);
    EXPECT_EQ(p.result, SymbolFileResult::malformed);
    EXPECT_TRUE(p.output.empty());
}

TEST(SymbolFile, FullModFillsEveryTable) {
    auto p = parse(full_mod().bytes(), binary_words(8));
    ASSERT_EQ(p.result, SymbolFileResult::ok) << p.output;
    const auto& c = p.ctx;
    ASSERT_EQ(c.sections.size(), 2u);
    EXPECT_EQ(c.sections[1].name, "mod_section_1");
    EXPECT_TRUE(c.sections[1].fixed_address && c.sections[1].globally_loaded && c.sections[1].moves_at_load);
    EXPECT_EQ(c.sections[1].bss_size, 32u);
    ASSERT_EQ(c.functions.size(), 5u);
    EXPECT_EQ(c.functions[2].vram, 0x80900000u);
    EXPECT_EQ(c.functions[2].rom, 16u);
    EXPECT_EQ(c.functions[4].section_index, 1);
    EXPECT_EQ(c.functions[4].vram, 0x80900008u);
    ASSERT_EQ(c.functions[4].words.size(), 2u);
    // The function starts at ROM 16 + 8 = 24, where the bytes are 18 19 1A 1B. Read as a
    // little-endian word without swapping, they give this value.
    EXPECT_EQ(c.functions[4].words[0], 0x1B1A1918u); // file byte order, unchanged
    EXPECT_EQ(c.functions_by_vram.at(0x80900004u), std::vector<size_t>{3});
    EXPECT_EQ(c.functions[3].name, "exported_fn");
    EXPECT_TRUE(c.functions[0].name.empty());
    EXPECT_EQ(c.exported_funcs, std::vector<size_t>{3});

    const auto& r = c.sections[0].relocs;
    ASSERT_EQ(r.size(), 4u);
    // Section vram plus record offset: 0x80800000 + 4.
    EXPECT_EQ(r[0].address, 0x80800004u);
    EXPECT_EQ(r[0].target_section, 1);
    EXPECT_EQ(r[0].target_section_offset, 0x10u);
    EXPECT_FALSE(r[0].reference_symbol);
    EXPECT_EQ(r[1].target_section, kSectionImport);
    EXPECT_EQ(r[1].symbol_index, 5u);
    // The record's value was used up as the symbol index, so no offset remains.
    EXPECT_EQ(r[1].target_section_offset, 0u);
    EXPECT_TRUE(r[1].reference_symbol);
    EXPECT_EQ(r[1].type, 4);
    EXPECT_EQ(r[2].target_section, kSectionEvent);
    EXPECT_EQ(r[3].target_section, 3); // base-game section at ROM 0x20000
    EXPECT_EQ(r[3].target_section_offset, 0x44u);
    EXPECT_TRUE(r[3].reference_symbol);

    EXPECT_EQ(c.dependencies, std::vector<std::string>{"core_mod"});
    ASSERT_EQ(c.imports.size(), 1u);
    EXPECT_EQ(c.imports[0].name, "get_thing");
    // The outer index is the dependency, the inner value the position in imports.
    EXPECT_EQ(c.imports_by_name[0].at("get_thing"), 0u);
    EXPECT_EQ(c.dependency_events.size(), 1u); // the repeated name reuses its index
    EXPECT_EQ(c.dependency_events_by_name[0].at("on_tick"), 0u);
    ASSERT_EQ(c.replacements.size(), 1u);
    EXPECT_EQ(c.replacements[0].vram, 0x80001234u);
    ASSERT_EQ(c.callbacks.size(), 1u);
    EXPECT_EQ(c.callbacks[0].function_index, 4u);
    ASSERT_EQ(c.events.size(), 2u);
    EXPECT_EQ(c.symbols_by_name.at("my_event").section_index, kSectionEvent);
    EXPECT_EQ(c.symbols_by_name.at("my_event").index, 1u); // the later event wins
    ASSERT_EQ(c.hooks.size(), 1u);
    EXPECT_EQ(c.hooks[0].section_vrom, 0x20000u);
}

TEST(SymbolFile, NameEndingAtTheStringDataEndIsAccepted) {
    SymsWriter w = full_mod();
    w.events[1] = {36, 8}; // 36 + 8 = 44, the padded string data size
    auto p = parse(w.bytes(), binary_words(8));
    ASSERT_EQ(p.result, SymbolFileResult::ok) << p.output;
    EXPECT_EQ(p.ctx.events[1].name, std::string("y_event") + '\0');
}

TEST(SymbolFile, CodeBounds) {
    // The last function ends at byte 32.
    EXPECT_EQ(parse(full_mod().bytes(), binary_words(8)).result, SymbolFileResult::ok);
    // 7 words are 28 bytes, 4 short of the end of the last function.
    auto p = parse(full_mod().bytes(), binary_words(7));
    EXPECT_EQ(p.result, SymbolFileResult::code_out_of_bounds);
    EXPECT_TRUE(empty(p.ctx));
    // A file offset near 4 GiB must not wrap around the binary's length.
    SymsWriter w;
    SymsWriter::Sec s;
    // In 32 bits 0xFFFFFFF0 + 0x20 is 0x10, which would look as if it lay inside the 32-byte
    // binary. The sum has to be compared in a wider type.
    s.rom = 0xFFFFFFF0;
    s.funcs = {{0, 0x20}};
    w.sections = {s};
    EXPECT_EQ(parse(w.bytes(), binary_words(8)).result, SymbolFileResult::code_out_of_bounds);
}

TEST(SymbolFile, MagicAndVersion) {
    auto good = SymsWriter{}.bytes();
    EXPECT_EQ(parse({}).result, SymbolFileResult::bad_magic);
    // One byte short of magic plus version counts as bad magic, not as malformed.
    EXPECT_EQ(parse(std::vector<uint8_t>(good.begin(), good.begin() + 11)).result, SymbolFileResult::bad_magic);
    auto bad = good;
    bad[3] = 'X';
    EXPECT_EQ(parse(bad).result, SymbolFileResult::bad_magic);
    SymsWriter v;
    v.version = 2;
    EXPECT_EQ(parse(v.bytes()).result, SymbolFileResult::bad_version);
    // Twelve bytes pass the magic check; the tables then need the whole header.
    auto p = parse(std::vector<uint8_t>(good.begin(), good.begin() + 12));
    EXPECT_EQ(p.result, SymbolFileResult::malformed);
    EXPECT_TRUE(p.output.empty());
}

// Each kind of damage: the file, and the message printed (empty = refused silently).
TEST(SymbolFile, DamagedFilesAreRefusedWithTheirMessage) {
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> make;
        std::string message;
    };
    // Builds a damaged copy of full_mod. The change is captured by value because the returned
    // callable is stored in the table and runs after this call has ended.
    auto with = [](std::function<void(SymsWriter&)> change) {
        return [change] {
            SymsWriter w = full_mod();
            change(w);
            return w.bytes();
        };
    };
    // Cuts bytes off the end of the file, where the hooks come last and the events before them.
    // Cutting 1 leaves 15 of the 16 hook bytes; cutting 16 + 9 removes the hook and 9 of the 16
    // event bytes, and the events are reported first.
    auto truncated = [](size_t cut) {
        return [cut] {
            auto b = full_mod().bytes();
            b.resize(b.size() - cut);
            return b;
        };
    };
    std::vector<Case> cases = {
        {"string size", with([](SymsWriter& w) { w.string_size_override = 6; }),
         "String data size of 6 is not a multiple of 4\n"},
        {"string data past end", with([](SymsWriter& w) { w.string_size_override = 0x10000; }), ""},
        {"fixed only", with([](SymsWriter& w) { w.sections[0].flags = 1; }),
         "Fixed address sections that aren't globally loaded aren't currently supported\n"},
        {"global only", with([](SymsWriter& w) { w.sections[0].flags = 2; }),
         "A globally loaded section must have a fixed address\n"},
        {"section header cut",
         [] {
             SymsWriter w;
             w.sections.resize(1);
             auto b = w.bytes();
             // Leaves 79 bytes: the 52-byte file header and 27 of the 28 bytes of the section
             // header.
             b.resize(b.size() - 1);
             return b;
         },
         ""},
        {"function offset", with([](SymsWriter& w) { w.sections[1].funcs[1].offset = 6; }),
         "Function 1 in section 1 file offset is not a multiple of 4\n"},
        {"function size", with([](SymsWriter& w) { w.sections[0].funcs[0].size = 6; }),
         "Function 0 in section 0 size is not a multiple of 4\n"},
        {"base section", with([](SymsWriter& w) { w.sections[0].relocs[3].target = 0x3000; }),
         "Reloc 3 in section 0 has a target section vrom (00003000) that doesn't match any original section\n"},
        {"local section", with([](SymsWriter& w) { w.sections[0].relocs[0].target = 0x80000002; }),
         "Reloc 0 in section 0 references local section 2, but only 2 exist\n"},
        {"dependency name", with([](SymsWriter& w) { w.deps[1].size = 0x1000; }),
         "Dependency 1 has a name start of 0 and size of 4096, which extend beyond the string data's total size of "
         "44\n"},
        {"name wraps", with([](SymsWriter& w) {
             // The 32-bit sum of start and size is 0x10, below 44, so a check that wrapped would
             // accept this range.
             w.deps[0] = {0xFFFFFFF0, 0x20};
         }),
         "Dependency 0 has a name start of 4294967280 and size of 32, which extend beyond the string data's total "
         "size of 44\n"},
        {"import name", with([](SymsWriter& w) { w.imports[0][0] = 45; }),
         "Import 0 has a name start of 45 and size of 9, which extend beyond the string data's total size of 44\n"},
        {"import dependency", with([](SymsWriter& w) { w.imports[0][2] = 2; }),
         "Import 0 belongs to dependency 2, but only 2 dependencies were specified\n"},
        {"import of merged dependency", with([](SymsWriter& w) { w.imports[0][2] = 1; }),
         "Import 0 belongs to dependency 1, but only 1 distinct dependencies exist\n"},
        {"dependency event name", with([](SymsWriter& w) { w.dep_events[1][1] = 100; }),
         "Dependency event 1 has a name start of 17 and size of 100, which extend beyond the string data's total "
         "size of 44\n"},
        {"export function", with([](SymsWriter& w) { w.exports[0][0] = 5; }),
         "Export 0 has a function index of 5, but the symbol file only has 5 functions\n"},
        {"export name", with([](SymsWriter& w) { w.exports[0][2] = 40; }),
         "Export 0 has a name start of 24 and size of 40, which extend beyond the string data's total size of 44\n"},
        {"exported twice", with([](SymsWriter& w) {
             // The second export gets a valid name of its own, so the repeated function index is
             // the only thing left to refuse.
             Name other = w.name("again");
             w.exports.push_back({3, other.start, other.size});
         }),
         "Function 3 is exported twice (exported_fn and again)\n"},
        {"callback event", with([](SymsWriter& w) { w.callbacks[0][0] = 2; }),
         "Callback 0 is connected to dependency event 2, but only 2 dependency events were specified\n"},
        {"callback of merged event", with([](SymsWriter& w) { w.callbacks[0][0] = 1; }),
         "Callback 0 is connected to dependency event 1, but only 1 distinct dependency events exist\n"},
        {"callback function", with([](SymsWriter& w) { w.callbacks[0][1] = 9; }),
         "Callback 0 uses function 9, but only 5 functions were specified\n"},
        {"event name", with([](SymsWriter& w) { w.events[1].start = 37; }),
         "Event 1 has a name start of 37 and size of 8, which extend beyond the string data's total size of 44\n"},
        {"hooks cut", truncated(1), "Failed to read hooks (count: 1)\n"},
        {"events cut", truncated(16 + 9), "Failed to read events (count: 2)\n"},
    };
    for (const auto& c : cases) {
        // Eight words hold all the code of full_mod, which rules out code_out_of_bounds as the
        // reason for a refusal.
        auto p = parse(c.make(), binary_words(8));
        EXPECT_EQ(p.result, SymbolFileResult::malformed) << c.what;
        EXPECT_EQ(p.output, c.message) << c.what;
        EXPECT_TRUE(empty(p.ctx)) << c.what;
    }
}

TEST(SymbolFile, CountsPastTheEndAreRefusedWithoutAllocating) {
    // Each table count set to the largest value, one table at a time.
    const size_t count_offsets[] = {16, 20, 24, 28, 32, 36, 40, 44};
    const char* messages[] = {"dependencies", "imports", "dependency events", "replacements", "exports", "callbacks",
                              "events",       "hooks"};
    for (size_t i = 0; i < std::size(count_offsets); ++i) {
        auto b = SymsWriter{}.bytes();
        for (int k = 0; k < 4; ++k) b[count_offsets[i] + k] = 0xFF;
        auto p = parse(b);
        EXPECT_EQ(p.result, SymbolFileResult::malformed);
        EXPECT_EQ(p.output, std::string("Failed to read ") + messages[i] + " (count: 4294967295)\n");
    }
    SymsWriter w;
    w.sections.resize(1);
    auto b = w.bytes();
    // 52 skips the file header (there are no strings), and 20 is the function count in the section
    // header. All bits set is printed as -1 here, unlike the table counts above, which are printed
    // unsigned.
    for (int k = 0; k < 4; ++k) b[52 + 20 + k] = 0xFF;
    EXPECT_EQ(parse(b).output, "Failed to read funcs (count: -1)\n");
    // The function count goes back to 0 first; otherwise the parser would stop there again and not
    // reach the relocation count.
    for (int k = 0; k < 4; ++k) b[52 + 20 + k] = 0;
    for (int k = 0; k < 4; ++k) b[52 + 24 + k] = 0xFF;
    EXPECT_EQ(parse(b).output, "Failed to read relocs (count: -1)\n");
    auto many_sections = SymsWriter{}.bytes();
    for (int k = 0; k < 4; ++k) many_sections[12 + k] = 0xFF;
    EXPECT_EQ(parse(many_sections).result, SymbolFileResult::malformed);
}

TEST(SymbolFile, ContextMovesItsTables) {
    auto p = parse(full_mod().bytes(), binary_words(8));
    ModSymbolContext moved(std::move(p.ctx));
    EXPECT_EQ(moved.functions.size(), 5u);
    ModSymbolContext assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.sections.size(), 2u);
    // The flags are read after a move construction and a move assignment, so they have to come
    // through both along with the tables.
    EXPECT_TRUE(assigned.accept_symbol_offsets);
    EXPECT_FALSE(assigned.always_call_by_lookup);
}
