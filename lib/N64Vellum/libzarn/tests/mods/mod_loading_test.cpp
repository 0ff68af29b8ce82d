// Code mods built from real MIPS code: loaded into RDRAM, translated, linked to the game, their
// events and hooks run; broken mods are refused and leave nothing behind.
#include "zarn/cart.hpp"
#include "zarn/game.hpp"
#include "zarn/mods/mod_load.hpp"
#include "zarn/mods/mod_loading.hpp"

#include "zarn/mod_runtime.hpp"
#include "zarn/mods/hooks.hpp"
#include "zarn/mods/install.hpp"
#include "zarn/mods/mod_code.hpp"
#include "zarn/mods/mod_faults.hpp"
#include "zarn/registry.hpp"

#include "n64zarn/context.hpp"
#include "platform/code_patch.hpp"
#include "zarn_test/bps_builder.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/memory_mod_files.hpp"
#include "zarn_test/rdram_harness.hpp"
#include "zarn_test/zip_writer.hpp"

#include "zarn_test/mips_corpus.hpp"
#include "zarn_test/mips_mod_builder.hpp"

#include "n64zarn/symbol_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace {

using namespace zarn::mods;
using zarn::take_rom_image;
using zarn::Version;
using zarn_test::build_mips_mod;
using zarn_test::BuiltMod;
using zarn_test::MipsModSpec;

constexpr uint32_t kGameRom = 0x1000, kGameVram = 0x80100000, kTrace = 0x80400000, kLoadAt = 0x81000000;

// Files held in memory, as a zip or folder would give them.
using MemoryFiles = zarn_test::MemoryModFiles;

const char* kGameSource = R"(
#define TRACE ((volatile int*)0x80400000)
int game_scale(int x) { TRACE[1] = TRACE[1] * 10 + 2; return x * 3 + 1; }
int game_other(int x) { return x - 1; }
)";

// The translated forms of the game's functions, as the game's build would have made them.
__attribute__((noinline)) void game_other_host(uint8_t*, RegisterContext* ctx) {
    ctx->r[reg::v0] = int64_t(int32_t(uint32_t(ctx->r[reg::a0]) - 1));
    asm volatile("" ::: "memory");
}
__attribute__((noinline)) void game_scale_host(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t trace = rdram_read_s32(rdram, kTrace + 4);
    rdram_write_u32(rdram, kTrace + 4, uint32_t(trace * 10 + 2));
    ctx->r[reg::v0] = int64_t(int32_t(uint32_t(ctx->r[reg::a0]) * 3 + 1));
}

const char* kModSource = R"(
#define TRACE ((volatile int*)0x80400000)
extern void on_ping(int v);
extern int zarnhook_get_return_s32(void);
__attribute__((noinline)) int mod_add(int a, int b) { return a + b + 100; }
int mod_twice(int a) { return mod_add(a, a) * 2; }
void mod_fire(int v) { on_ping(v + 1); }
void mod_ping_handler(int v) { TRACE[0] = v * 10; }
void mod_before(int x) { TRACE[1] = TRACE[1] * 10 + 1; TRACE[3] = x; }
void mod_after(int x) { TRACE[1] = TRACE[1] * 10 + 3; TRACE[2] = zarnhook_get_return_s32(); }
int (*const mod_table[2])(int, int) = { 0, mod_add };
)";

class ModLoading : public testing::Test {
protected:
    void SetUp() override {
        MipsModSpec game;
        game.source = kGameSource;
        game_code = build_mips_mod(game, kGameVram);
        game_funcs = {{game_scale_host, game_code.function_vram.at("game_scale") - kGameVram,
                       game_code.function_size.at("game_scale")},
                      {game_other_host, game_code.function_vram.at("game_other") - kGameVram,
                       game_code.function_size.at("game_other")}};
        table = {{kGameRom, kGameVram, uint32_t(game_code.binary.size()), game_funcs.data(), 2, nullptr, 0, 0}};
        zarn::register_overlays(table, table.size());
        zarn::reset_function_registry();
        zarn::register_sections_in_range(kGameRom, kGameVram, uint32_t(game_code.binary.size()));
        code_image.assign(kGameRom, 0);
        code_image.insert(code_image.end(), game_code.binary.begin(), game_code.binary.end());
        register_hook_return_exports();
        clear_hook_slots();
        clear_event_callbacks();
        std::memcpy(saved_entry, reinterpret_cast<const void*>(&game_scale_host), sizeof saved_entry);
        std::memcpy(saved_other, reinterpret_cast<const void*>(&game_other_host), sizeof saved_other);
    }
    void TearDown() override {
        platform::write_code_bytes(reinterpret_cast<void*>(&game_scale_host), saved_entry, sizeof saved_entry);
        platform::write_code_bytes(reinterpret_cast<void*>(&game_other_host), saved_other, sizeof saved_other);
        clear_hook_slots();
        clear_event_callbacks();
        zarn::register_overlays({}, 0);
        zarn::reset_function_registry();
    }

    void load_and_run_good_mod(bool offline);
    void run_hostile_mod(bool offline);
    void load_and_link(size_t mod, const BuiltMod& built, bool offline, std::string& folder, uint32_t& used,
                       const char* level = "-O0");

    MipsModSpec good_spec() const {
        MipsModSpec spec;
        spec.source = kModSource;
        spec.exports = {"mod_add"};
        spec.events = {"on_ping"};
        spec.imports = {{"zarnhook_get_return_s32", "*"}};
        spec.callbacks = {{"mod_ping_handler", ".", "on_ping"}};
        const uint32_t vram = kGameVram;
        spec.hooks = {{"mod_before", kGameRom, vram, 0}, {"mod_after", kGameRom, vram, 1}};
        return spec;
    }

    // Adds an opened, loaded mod holding the two files (either may be left out).
    size_t add_mod(const std::string& id, const BuiltMod* built, const std::string& file_name = "") {
        OpenedMod mod;
        mod.manifest.mod_id = id;
        mod.manifest.mod_root_path = "/nonexistent/mods/" + (file_name.empty() ? id + ".zmod" : file_name);
        auto files = std::make_unique<MemoryFiles>();
        if (built) {
            files->files["mod_syms.bin"].assign(built->syms.begin(), built->syms.end());
            files->files["mod_binary.bin"].assign(built->binary.begin(), built->binary.end());
        }
        mod.manifest.file_handle = std::move(files);
        context.opened_mods.push_back(std::move(mod));
        const size_t index = context.opened_mods.size() - 1;
        context.loaded_mods_by_id[id] = index;
        context.mod_order_positions.push_back(int64_t(index));
        return index;
    }
    MemoryFiles& files_of(size_t index) {
        return static_cast<MemoryFiles&>(*context.opened_mods[index].manifest.file_handle);
    }

    // Linking and the base-game hook step, as a game start runs them after loading.
    void link_and_hook(const std::vector<size_t>& code_mods) {
        for (size_t index : code_mods) {
            std::string detail;
            ASSERT_EQ(link_mod(context, context.opened_mods[index], index, {}, detail), CodeModLoadError::Good)
                << detail;
        }
        std::vector<BaseHookEntry> hooks;
        for (const auto& [key, slot] : context.hook_slots) {
            set_hook_slot_return_flag(slot, key.at_return);
            hooks.push_back({key.section_rom, key.vram, key.at_return, slot});
        }
        auto failures = regenerate_hooked_functions(context, hooks, zarn::get_sections_by_rom(), {}, code_image);
        ASSERT_TRUE(failures.empty()) << failures[0].detail;
        sort_hooks(context);
        sort_event_callbacks(context);
    }

    uint32_t placed(size_t mod, const std::string& name, const BuiltMod& built) {
        const OpenedMod& m = context.opened_mods[mod];
        const uint16_t text = built.text_section;
        return built.function_vram.at(name) - m.symbol_context->sections[text].vram + m.section_load_addresses[text];
    }

    zarn_test::RdramHarness h;
    ModContext context{std::chrono::milliseconds(5)};
    BuiltMod game_code;
    std::vector<FuncEntry> game_funcs;
    std::vector<SectionTableEntry> table;
    std::vector<uint8_t> code_image;
    uint8_t saved_entry[16];
    uint8_t saved_other[16];
};

// A mod translated to C++ and built as the offline library beside `zmod`; by default without
// optimisation, which builds fastest (the results are what the tests check).
void build_offline_library(const BuiltMod& built, const std::filesystem::path& zmod, const char* level = "-O0") {
    std::filesystem::path library = zmod;
    library.replace_extension(kNativeLibraryExtension);
    std::string log;
    ASSERT_TRUE(zarn_test::build_offline_mod_library(built, library, std::string(ZARN_HOST_CXX) + " " + level,
                                                     ZARN_ABI_INCLUDE, log))
        << log;
}

// The opened mod's code loaded live, or from its translated C++ built (at `level`) as the offline
// library "<id>.offline.zmod" in a new folder (`folder`), then linked and hooked.
void ModLoading::load_and_link(size_t mod, const BuiltMod& built, bool offline, std::string& folder, uint32_t& used,
                               const char* level) {
    if (offline) {
        char made[] = "/tmp/zarn_offline_XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        folder = made;
        const std::filesystem::path zmod =
            std::filesystem::path(folder) / (context.opened_mods[mod].manifest.mod_id + ".offline.zmod");
        build_offline_library(built, zmod, level);
        if (HasFatalFailure()) return;
        context.opened_mods[mod].manifest.mod_root_path = zmod;
    }
    std::vector<size_t> code_mods{mod};
    auto failures = load_code_mods(context, h.rdram(), zarn::get_sections_by_rom(), code_mods, kLoadAt, true, used);
    ASSERT_TRUE(failures.empty()) << failures[0].detail;
    ASSERT_EQ(code_mods, std::vector<size_t>{mod});
    link_and_hook(code_mods);
}

// The good mod loaded live, or from its translated C++ built as an offline library (its import
// from the runtime, its event, callback, hooks and data table then go through the library's
// variables), then run.
void ModLoading::load_and_run_good_mod(bool offline) {
    const BuiltMod built = build_mips_mod(good_spec());
    const size_t mod = add_mod("good", &built);
    std::string folder;
    uint32_t used = 0;
    load_and_link(mod, built, offline, folder, used);
    if (HasFatalFailure()) return;
    OpenedMod& m = context.opened_mods[mod];
    EXPECT_EQ(dynamic_cast<DynamicLibraryCodeHandle*>(m.code_handle.get()) != nullptr, offline);

    // Sections placed from the load address on, .text first, with a 1024-byte gap after each.
    ASSERT_EQ(m.section_load_addresses.size(), 2u);
    EXPECT_EQ(m.section_load_addresses[0], kLoadAt);
    const uint32_t text_size = m.symbol_context->sections[0].size;
    EXPECT_EQ(m.section_load_addresses[1], ((kLoadAt + text_size + 15) & ~15u) + 1024);
    EXPECT_EQ(used, ((m.section_load_addresses[1] + m.symbol_context->sections[1].size + 15) & ~15u) + 1024 - kLoadAt);
    // The code is in RDRAM in game byte order, and the table's data word now holds mod_add's placed vram.
    EXPECT_EQ(h.read_u32(kLoadAt), zarn_test::detail::get_be32(built.binary, 0));
    EXPECT_EQ(h.read_u32(m.section_load_addresses[1] + 4), placed(mod, "mod_add", built));

    // Every function is registered at its placed vram; a local call works.
    for (const auto& [name, index] : built.function_index)
        EXPECT_EQ(zarn::find_function(placed(mod, name, built)),
                  std::get<TranslatedFunc>(m.code_handle->get_function_handle(index)))
            << name;
    h.call_at(placed(mod, "mod_twice", built), {5});
    EXPECT_EQ(h.v0_s32(), 220);
    ASSERT_TRUE(get_export_function(m, "mod_add").has_value());
    EXPECT_FALSE(get_export_function(m, "mod_twice").has_value());
    EXPECT_EQ(get_global_event_index(m, "on_ping"), 0u);

    // The mod raises its event; its handler runs with the raiser's argument.
    h.call_at(placed(mod, "mod_fire", built), {4});
    EXPECT_EQ(h.read_s32(kTrace), 50);

    // The game function, called through the runtime's lookup, now runs the entry hook, its own
    // body and the return hook, which sees the result; the caller still gets the result.
    h.call_at(kGameVram, {7});
    EXPECT_EQ(h.v0_s32(), 22);
    EXPECT_EQ(h.read_s32(kTrace + 4), 123);
    EXPECT_EQ(h.read_s32(kTrace + 8), 22);
    EXPECT_EQ(h.read_s32(kTrace + 12), 7);
    if (!folder.empty()) std::filesystem::remove_all(folder);
}

TEST_F(ModLoading, GccModLoadsAndItsEventHandlerAndHooksRun) { load_and_run_good_mod(false); }

TEST_F(ModLoading, OfflineLibraryFromTheCxxGeneratorLoadsAndRuns) { load_and_run_good_mod(true); }

// An event raised by a function that does not touch the stack pointer, called by one with a frame:
// the handler, run by the runtime, makes its own frame below the one it is given, which must be the
// caller's current one (the C++ path passes $29 among the mod's functions in a host register; were
// the context's left as it was, the handler's frame would lie over the caller's locals).
const char* kFramedSource = R"(
#define TRACE ((volatile int*)0x80400000)
extern void on_deep(int v);
void mod_deep_handler(int v) {
    volatile int buf[8];
    for (int i = 0; i < 8; ++i) buf[i] = v + i;
    TRACE[5] = buf[7];
}
__attribute__((noinline)) void mod_raise(int v) { on_deep(v); }
int mod_framed(int v) {
    volatile int keep[8];
    for (int i = 0; i < 8; ++i) keep[i] = v * (i + 1);
    mod_raise(v + 1);
    int sum = 0;
    for (int i = 0; i < 8; ++i) sum += keep[i];
    return sum;
}
)";

TEST_F(ModLoading, AnEventHandlersFrameLiesBelowItsRaisersOnBothPaths) {
    MipsModSpec spec;
    spec.source = kFramedSource;
    spec.events = {"on_deep"};
    spec.callbacks = {{"mod_deep_handler", ".", "on_deep"}};
    const BuiltMod built = build_mips_mod(spec);
    for (bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "live");
        const size_t mod = add_mod(offline ? "framed_offline" : "framed_live", &built);
        std::string folder;
        uint32_t used = 0;
        load_and_link(mod, built, offline, folder, used);
        if (HasFatalFailure()) return;
        h.call_at(placed(mod, "mod_framed", built), {5});
        EXPECT_EQ(h.v0_s32(), 5 * 36);
        EXPECT_EQ(h.read_s32(kTrace + 20), 5 + 1 + 7);
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
}

// A mod of two C files that each keep a static function of one name, exported by a mod tool that
// names every function: one image with two functions "op_max". Each keeps its own code, whether
// reached by its address (through the registry, as the game and other mods reach it) or from its
// own file, live and from the translated C++ built at -O2 (the cross compiler's level too).
TEST_F(ModLoading, TwoStaticFunctionsOfOneNameEachRunTheirOwnCodeOnBothPaths) {
    const std::string plain = R"(
__attribute__((noinline)) static int op_max(int x, int y) { return x > y ? x : y; }
int max_plain(int x, int y) { return op_max(x, y) + 1000; }
)";
    const std::string doubled = R"(
__attribute__((noinline)) static int op_max(int x, int y) { return (x > y ? x : y) * 2; }
int max_doubled(int x, int y) { return op_max(x, y) + 2000; }
)";
    // Linked into one object, as a mod's build links its files.
    char made[] = "/tmp/zarn_statics_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::filesystem::path dir = made;
    std::ofstream(dir / "plain.o", std::ios::binary) << zarn_test::compile_mips_object(plain);
    std::ofstream(dir / "doubled.o", std::ios::binary) << zarn_test::compile_mips_object(doubled);
    const std::string link = "mips-linux-gnu-ld -r " + (dir / "plain.o").string() + " " + (dir / "doubled.o").string() +
                             " -o " + (dir / "mod.o").string();
    ASSERT_EQ(std::system(link.c_str()), 0) << link;
    MipsModSpec spec;
    spec.export_every_function = true;
    const BuiltMod built =
        zarn_test::build_mips_mod_from_object(spec, zarn_test::read_whole((dir / "mod.o").string()), 0x80E00000, {});
    std::filesystem::remove_all(dir);
    std::multiset<std::string> names;
    for (const auto& [name, vram] : built.functions) names.insert(name);
    ASSERT_EQ(names, (std::multiset<std::string>{"max_doubled", "max_plain", "op_max", "op_max"}));

    for (bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "translated C++" : "live");
        const size_t mod = add_mod(offline ? "statics_offline" : "statics_live", &built);
        std::string folder;
        uint32_t used = 0;
        load_and_link(mod, built, offline, folder, used, "-O2");
        if (HasFatalFailure()) return;
        const OpenedMod& m = context.opened_mods[mod];
        const uint16_t text = built.text_section;
        std::multimap<std::string, int32_t> results;
        for (const auto& [name, vram] : built.functions) {
            h.call_at(vram - m.symbol_context->sections[text].vram + m.section_load_addresses[text], {5, 9});
            results.emplace(name, h.v0_s32());
        }
        EXPECT_EQ(results, (std::multimap<std::string, int32_t>{
                               {"max_doubled", 2018}, {"max_plain", 1009}, {"op_max", 9}, {"op_max", 18}}));
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
}

// An archive of an offline mod and its native library, as a mod's author ships it: both are
// installed, and the mod's code loads from the library installed beside it.
TEST_F(ModLoading, AnArchiveWithAnOfflineModAndItsLibraryInstallsBothAndTheCodeLoads) {
    char made[] = "/tmp/zarn_offline_install_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::filesystem::path dir = made;
    zarn::register_data_folder(dir / "data");
    const BuiltMod built = build_mips_mod(good_spec());
    build_offline_library(built, dir / "good.offline.zmod");
    if (HasFatalFailure()) return;
    const std::string manifest = R"({"game_id":"krv64","id":"good","display_name":"Good","version":"1.0.0",)"
                                 R"("authors":["me"],"minimum_zarn_version":"0.0.0"})";
    const std::string zmod =
        zarn_test::zip_text({{"mod.json", manifest},
                             {"mod_syms.bin", std::string(built.syms.begin(), built.syms.end())},
                             {"mod_binary.bin", std::string(built.binary.begin(), built.binary.end())}});
    ASSERT_TRUE(zarn_test::write_zip(
        dir / "good.zip",
        {{"good.offline.zmod", zmod}, {"good.offline.so", zarn_test::read_whole((dir / "good.offline.so").string())}}));
    InstallResult result;
    install_mods({dir / "good.zip"}, {}, result);
    EXPECT_TRUE(result.messages.empty()) << result.messages[0];
    const std::filesystem::path mods = dir / "data" / "mods";
    ASSERT_EQ(result.pending.size(), 1u);
    EXPECT_EQ(result.pending[0].extra_files, std::vector<std::filesystem::path>{mods / "good.offline.so"});
    std::vector<std::string> errors;
    commit_pending_installs(result, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(zarn_test::read_whole((mods / "good.offline.zmod").string()), zmod);
    EXPECT_EQ(zarn_test::read_whole((mods / "good.offline.so").string()),
              zarn_test::read_whole((dir / "good.offline.so").string()));

    const size_t mod = add_mod("good", &built);
    context.opened_mods[mod].manifest.mod_root_path = mods / "good.offline.zmod";
    std::vector<size_t> code_mods{mod};
    uint32_t used = 0;
    auto failures = load_code_mods(context, h.rdram(), zarn::get_sections_by_rom(), code_mods, kLoadAt, true, used);
    ASSERT_TRUE(failures.empty()) << failures[0].detail;
    link_and_hook(code_mods);
    EXPECT_NE(dynamic_cast<DynamicLibraryCodeHandle*>(context.opened_mods[mod].code_handle.get()), nullptr);
    h.call_at(placed(mod, "mod_twice", built), {5});
    EXPECT_EQ(h.v0_s32(), 220);
    zarn::register_data_folder({});
    std::filesystem::remove_all(dir);
}

// Hostile code: a call to an address without code, a recursion without end, stores outside the
// console's memory (the PIF's RAM, an address below KSEG0). Each ends the program with status 1
// and a message naming the mod and the address, never by a signal; an access past the console's
// 8 MiB lands in the runtime's RDRAM, where mods keep their code and heap.
const char* kHostileSource = R"(
typedef void (*Fn)(void);
void bad_call(void) { ((Fn)0x807F0000)(); }
__attribute__((noinline)) int bad_recurse(int n) { volatile int pad[8]; pad[n & 7] = n; return bad_recurse(n + 1) + pad[0]; }
void bad_store_pif(void) { *(volatile int*)0xBFC007F0 = 1; }
int bad_load_low(void) { return *(volatile int*)0x00000010; }
int far_store(void) { *(volatile int*)0x80900000 = 7; return *(volatile int*)0x80900000; }
)";

void ModLoading::run_hostile_mod(bool offline) {
    MipsModSpec spec;
    spec.source = kHostileSource;
    const BuiltMod built = build_mips_mod(spec);
    const size_t mod = add_mod("hostile", &built);
    context.opened_mods[mod].manifest.display_name = "Hostile Mod";
    std::string folder;
    uint32_t used = 0;
    load_and_link(mod, built, offline, folder, used);
    if (HasFatalFailure()) return;
    const struct {
        const char* function;
        const char* message;
        const char* or_message = nullptr;
    } cases[] = {
        {"bad_call", "The mod \"Hostile Mod\" stopped the game: it called 0x807F0000, where there is no code.\n"},
        // Whichever runs out first: the host's stack, or the game's, which leaves memory at its bottom.
        {"bad_recurse", "The mod \"Hostile Mod\" stopped the game: it ran out of stack",
         "The mod \"Hostile Mod\" stopped the game: it wrote to 0x7FFFFF"},
        {"bad_store_pif",
         "The mod \"Hostile Mod\" stopped the game: it wrote to 0xBFC007F0, outside the console's memory.\n"},
        {"bad_load_low",
         "The mod \"Hostile Mod\" stopped the game: it read from 0x00000010, outside the console's memory.\n"},
    };
    for (const auto& c : cases) {
        const uint32_t at = placed(mod, c.function, built);
        const zarn_test::ChildOutcome r = zarn_test::run_in_child([&] {
            install_fault_reports(h.rdram());
            h.call_at(at);
        });
        EXPECT_TRUE(r.exited) << c.function << " ended by signal " << r.term_signal << "\n" << r.err;
        EXPECT_EQ(r.exit_code, 1) << c.function;
        const bool either = c.or_message != nullptr && r.err.find(c.or_message) != std::string::npos;
        EXPECT_TRUE(r.err.find(c.message) != std::string::npos || either) << c.function << ":\n" << r.err;
    }
    h.call_at(placed(mod, "far_store", built));
    EXPECT_EQ(h.v0_s32(), 7);
    EXPECT_EQ(h.read_u32(0x80900000), 7u);
    if (!folder.empty()) std::filesystem::remove_all(folder);
}

TEST_F(ModLoading, HostileLiveCodeEndsWithAMessageNamingTheMod) { run_hostile_mod(false); }

TEST_F(ModLoading, HostileOfflineCodeEndsWithAMessageNamingTheMod) { run_hostile_mod(true); }

struct BrokenMod {
    const char* what;
    std::string expected; // the reported detail
    std::function<void(MipsModSpec&)> change_spec;
    std::function<void(BuiltMod&)> change_files;
    std::string file_name;
    bool symbols_only = false; // the binary file is left out
};

TEST_F(ModLoading, BrokenModsAreReportedAndLeaveNothingBehind) {
    const char* kDelaySlotJump = R"(
__asm__(".globl bad_fn\n.type bad_fn,@function\n.set noreorder\nbad_fn:\n j 1f\n j 1f\n1:\n jr $ra\n nop\n"
        ".set reorder\n.size bad_fn, .-bad_fn\n");
void mod_before(int x) { (void)x; }
void mod_after(int x) { (void)x; }
)";
    const std::vector<BrokenMod> rows = {
        {"damaged symbol file", "Failed to parse mod symbol file", nullptr, [](BuiltMod& b) { b.syms[0] = 'X'; }, "",
         false},
        {"symbols without binary", "Mod has a symbol file but no binary file", nullptr, nullptr, "", true},
        {"function outside its section", "Failed to parse mod symbol file", nullptr,
         [](BuiltMod& b) {
             // Section 0's size word: the section now ends before its functions do.
             uint32_t pool;
             std::memcpy(&pool, &b.syms[48], 4);
             const uint32_t four = 4;
             std::memcpy(&b.syms[52 + pool + 12], &four, 4);
         },
         "", false},
        {"dependency not in the manifest", "Dependency is present in mod symbols but not in the manifest",
         [](MipsModSpec& s) {
             s.imports["helper"] = "other_mod";
             s.source += "extern int helper(void); int call_helper(void) { return helper(); }\n";
         },
         nullptr, "", false},
        {"code that does not translate", "Failed to recompile mod",
         [&](MipsModSpec& s) {
             s.source = kDelaySlotJump;
             s.exports.clear();
             s.events.clear();
             s.imports.clear();
             s.callbacks.clear();
         },
         nullptr, "", false},
        {"offline mod without its library", "Failed to load offline mod library:/nonexistent/mods/broken.offline.so",
         [](MipsModSpec& s) { s.hooks.clear(); }, nullptr, "broken.offline.zmod", false},
    };
    const BuiltMod good = build_mips_mod(good_spec());
    for (const BrokenMod& row : rows) {
        SCOPED_TRACE(row.what);
        context.opened_mods.clear();
        context.loaded_mods_by_id.clear();
        context.mod_order_positions.clear();
        context.hook_slots.clear();
        context.next_event_index = 0;
        clear_hook_slots();
        clear_event_callbacks();

        MipsModSpec spec = good_spec();
        if (row.change_spec) row.change_spec(spec);
        // The broken mod hooks another function vram too, so its slots would show if kept.
        spec.hooks.push_back({"mod_before", kGameRom, kGameVram + 0x40, 0});
        BuiltMod broken = build_mips_mod(spec, 0x80F00000);
        if (row.change_files) row.change_files(broken);
        const size_t a = add_mod("first", &good);
        const size_t b = add_mod("broken", &broken, row.file_name);
        if (row.symbols_only) files_of(b).files.erase("mod_binary.bin");
        const size_t c = add_mod("third", &good);
        (void)c;

        std::vector<size_t> code_mods{a, b, 2};
        uint32_t used = 0;
        auto failures = load_code_mods(context, h.rdram(), zarn::get_sections_by_rom(), code_mods, kLoadAt, true, used);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].mod_id, "broken");
        EXPECT_EQ(failures[0].error, uint32_t(ModLoadError::FailedToLoadCode));
        EXPECT_EQ(failures[0].detail, row.expected);

        // The others loaded as if the broken one had never been listed.
        EXPECT_EQ(code_mods, (std::vector<size_t>{a, 2}));
        const OpenedMod& broken_mod = context.opened_mods[b];
        EXPECT_FALSE(broken_mod.code_handle);
        EXPECT_FALSE(broken_mod.symbol_context);
        EXPECT_TRUE(broken_mod.section_load_addresses.empty() && broken_mod.exports_by_name.empty());
        // Where the broken mod's functions were placed in a failed round, only the third mod's are now.
        std::set<TranslatedFunc> third;
        for (size_t i = 0; i < good.function_index.size(); ++i)
            third.insert(std::get<TranslatedFunc>(context.opened_mods[2].code_handle->get_function_handle(i)));
        for (const auto& [name, vram] : broken.function_vram) {
            TranslatedFunc f = zarn::find_function(vram - 0x80F00000 + kLoadAt + used / 2);
            EXPECT_TRUE(f == nullptr || third.contains(f)) << name;
        }
        EXPECT_EQ(context.hook_slots.size(), 2u); // the good mods' entry and return slots
        EXPECT_FALSE(context.hook_slots.contains(HookSlotKey{kGameRom, kGameVram + 0x40, false}));
        EXPECT_EQ(context.next_event_index, 2u);
        EXPECT_EQ(hook_slot_count(), 2u);
        EXPECT_EQ(event_count(), 2u);
        EXPECT_EQ(context.opened_mods[2].section_load_addresses[0], kLoadAt + used / 2);
        EXPECT_EQ(context.opened_mods[2].code_handle->get_base_event_index(), 1u);
        h.call_at(placed(2, "mod_twice", good), {1});
        EXPECT_EQ(h.v0_s32(), 204);
    }
}

// Two mods through the whole loading sequence: "moda" imports an export of "modb" and hooks a
// game function, "modb" replaces another game function.
class ModLoadSequence : public ModLoading {
protected:
    void SetUp() override {
        ModLoading::SetUp();
        context.register_game("korv");
        game.mod_game_id = "korv";
        take_rom_image(std::vector<uint8_t>(code_image));
        a.source = R"(
#define TRACE ((volatile int*)0x80400000)
extern int b_double(int);
int a_call(int x) { return b_double(x) + 1; }
void a_before(int x) { TRACE[1] = TRACE[1] * 10 + 1; TRACE[3] = x; }
int a_other(int x) { return x + 2000; }
)";
        a.imports = {{"b_double", "modb"}};
        a.hooks = {{"a_before", kGameRom, kGameVram, 0}};
        b.source = "int b_double(int x) { return x * 2; }\nint b_other(int x) { return x + 1000; }\n";
        b.exports = {"b_double"};
        b.replacements = {{"b_other", kGameRom, game_code.function_vram.at("game_other"), 0}};
    }
    void TearDown() override {
        unload_mods(context);
        take_rom_image({});
        ModLoading::TearDown();
    }

    void add(const std::string& id, const BuiltMod& built, Version version, std::vector<Dependency> deps) {
        const size_t i = add_mod(id, &built);
        OpenedMod& m = context.opened_mods[i];
        m.manifest.display_name = id;
        m.manifest.version = version;
        for (size_t k = 0; k < deps.size(); ++k) m.manifest.dependencies_by_id.emplace(deps[k].mod_id, k);
        m.manifest.dependencies = std::move(deps);
        m.game_indices = {0};
        m.content_type_ids = {context.code_content_type};
        context.opened_mods_by_id[id] = i;
        context.mod_order.push_back(i);
        context.enabled_mods.insert(id);
        context.loaded_mods_by_id.clear();
    }

    // An enabled texture pack for the game; its switch is recorded in `pack_calls`.
    void add_pack() {
        const size_t i = add_mod("pack", nullptr);
        OpenedMod& m = context.opened_mods[i];
        m.game_indices = {0};
        m.content_type_ids = {context.texture_pack_content_type};
        context.opened_mods_by_id["pack"] = i;
        context.mod_order.push_back(i);
        context.enabled_mods.insert("pack");
        context.loaded_mods_by_id.clear();
        context.texture_pack_switch = [this](const std::string& id, bool on) {
            pack_calls.push_back((on ? "+" : "-") + id);
        };
    }

    std::vector<ModLoadErrorDetails> load(const MipsModSpec& spec_a, const MipsModSpec& spec_b, Version b_version,
                                          bool with_b = true) {
        built_a = build_mips_mod(spec_a, 0x80E00000);
        built_b = build_mips_mod(spec_b, 0x80F00000);
        add("moda", built_a, Version{}, {Dependency{"modb", Version{1, 0, 0, ""}, false}});
        if (with_b) add("modb", built_b, b_version, {});
        uint32_t used = 0;
        return load_mods(context, game, "", h.rdram(), kLoadAt, used);
    }

    void expect_game_as_built() {
        h.write_u32(kTrace + 4, 0);
        h.call_at(kGameVram, {7});
        EXPECT_EQ(h.v0_s32(), 22);
        EXPECT_EQ(h.read_s32(kTrace + 4), 2); // no hook ran
        h.call_at(game_code.function_vram.at("game_other"), {5});
        EXPECT_EQ(h.v0_s32(), 4);
        EXPECT_TRUE(context.patched_functions.empty() && context.redirected_functions.empty());
        EXPECT_EQ(hook_slot_count(), 0u);
        EXPECT_EQ(context.active_game, -1);
    }

    zarn::GameEntry game;
    MipsModSpec a, b;
    BuiltMod built_a, built_b;
    std::vector<std::string> pack_calls;
};

TEST_F(ModLoadSequence, TwoModsLinkRunAndUnload) {
    auto failures = load(a, b, Version{1, 2, 0, ""});
    ASSERT_TRUE(failures.empty()) << failures[0].detail;
    EXPECT_EQ(context.active_game, 0);
    const size_t ia = context.opened_mods_by_id.at("moda");
    h.call_at(placed(ia, "a_call", built_a), {20});
    EXPECT_EQ(h.v0_s32(), 41);
    h.write_u32(kTrace + 4, 0);
    h.call_at(kGameVram, {7});
    EXPECT_EQ(h.v0_s32(), 22);
    EXPECT_EQ(h.read_s32(kTrace + 4), 12); // the hook, then the game's body
    EXPECT_EQ(h.read_s32(kTrace + 12), 7);
    h.call_at(game_code.function_vram.at("game_other"), {5});
    EXPECT_EQ(h.v0_s32(), 1005);
    // Both mods declared or were depended on, so neither can be toggled while the game runs.
    EXPECT_FALSE(context.opened_mods[ia].runtime_toggleable);
    EXPECT_FALSE(context.opened_mods[context.opened_mods_by_id.at("modb")].runtime_toggleable);

    // A second load while loaded does nothing.
    uint32_t used = 0;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(load_mods(context, game, "", h.rdram(), kLoadAt, used).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mods already loaded!\n");

    // Unloading puts the game's own code back before anything of the mods may go.
    unload_mods(context);
    expect_game_as_built();
    context.base_hook_code.reset();
    expect_game_as_built();
}

// A ROM patch is applied only when its checks hold; a damaged or mismatched one fails the load
// with the mod named and the reason, and the game keeps its ROM.
TEST_F(ModLoadSequence, RomPatchesAreCheckedBeforeTheyReplaceTheRom) {
    const std::vector<uint8_t> rom = code_image;
    std::vector<uint8_t> want = rom, other = rom;
    want[0] = 0x5A;
    other[1] ^= 0xFF; // another ROM of the same size
    const auto patch_for = [&](uint64_t declared) {
        return zarn_test::BpsPatchBuilder(rom.size(), declared).target_read("Z").source_copy(rom.size() - 1, 1);
    };
    std::vector<uint8_t> damaged = patch_for(rom.size()).done_with_checks(rom, want);
    // The byte the patch writes: still well-formed, but no longer the bytes its checksum covers.
    damaged[zarn_test::BpsPatchBuilder(rom.size(), rom.size()).target_read("Z").bytes().size() - 1] ^= 0x01;
    struct Case {
        const char* what;
        std::vector<uint8_t> patch;
        std::string failure;
    };
    const Case cases[] = {
        {"good", patch_for(rom.size()).done_with_checks(rom, want), ""},
        {"wrong checksums", patch_for(rom.size()).done(0xEE),
         "the patch file is damaged (its checksum does not match)"},
        {"damaged", damaged, "the patch file is damaged (its checksum does not match)"},
        {"for another ROM of the same size", patch_for(rom.size()).done_with_checks(other, want),
         "the patch was made for another ROM (the ROM's checksum does not match)"},
        {"shorter than declared", patch_for(rom.size() + 4).done_with_checks(rom, want),
         "the patch produced " + std::to_string(rom.size()) + " bytes where it declares " +
             std::to_string(rom.size() + 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        take_rom_image(std::vector<uint8_t>(rom));
        context.opened_mods.clear();
        context.opened_mods_by_id.clear();
        context.mod_order.clear();
        const size_t i = add_mod("patcher", nullptr);
        files_of(i).files["patch.bps"].assign(c.patch.begin(), c.patch.end());
        OpenedMod& m = context.opened_mods[i];
        m.game_indices = {0};
        m.content_type_ids = {context.patch_content_type};
        context.opened_mods_by_id["patcher"] = i;
        context.mod_order.push_back(i);
        context.enabled_mods.insert("patcher");
        context.loaded_mods_by_id.clear();
        uint32_t used = 0;
        const auto failures = load_mods(context, game, "", h.rdram(), kLoadAt, used);
        const auto image = zarn::rom_image();
        if (c.failure.empty()) {
            EXPECT_TRUE(failures.empty());
            EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), want);
        } else {
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].mod_id, "patcher");
            EXPECT_EQ(failures[0].error, uint32_t(ModLoadError::InvalidRomPatch));
            EXPECT_EQ(failures[0].detail, c.failure);
            EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), rom) << "the game keeps its ROM";
        }
        unload_mods(context);
    }
}

TEST_F(ModLoadSequence, LinkingFailuresAreReportedAndUndone) {
    struct Row {
        const char* what;
        std::function<void(MipsModSpec&, MipsModSpec&, Version&, bool&)> change;
        std::string mod_id;
        ModLoadError error;
        std::string detail;
    };
    const uint32_t other = game_code.function_vram.at("game_other");
    const std::vector<Row> rows = {
        {"missing export",
         [](MipsModSpec& a, MipsModSpec&, Version&, bool&) {
             a.imports["b_missing"] = "modb";
             a.source += "extern int b_missing(void); int a_missing(void) { return b_missing() + 1; }\n";
         },
         "moda", ModLoadError::FailedToLoadCode, "Imported function not found:modb:b_missing"},
        {"dependency too old",
         [](MipsModSpec&, MipsModSpec&, Version& v, bool&) {
             v = Version{0, 9, 0, ""};
         },
         "moda", ModLoadError::WrongDependencyVersion, "requires mod \"modb\" 1.0.0, got 0.9.0"},
        {"dependency absent", [](MipsModSpec&, MipsModSpec&, Version&, bool& with_b) { with_b = false; }, "moda",
         ModLoadError::MissingDependency, "modb"},
        {"two mods replace one function",
         [other](MipsModSpec& a, MipsModSpec&, Version&, bool&) {
             a.replacements = {{"a_other", kGameRom, other, 0}};
         },
         "modb", ModLoadError::FailedToLoadCode, "Conflicts with other mod:moda"},
        {"replaced function does not exist",
         [](MipsModSpec&, MipsModSpec& b, Version&, bool&) { b.replacements[0].vram = 0x80100400; }, "modb",
         ModLoadError::FailedToLoadCode, "Function to be replaced does not exist:section: 0x1000 func: 0x80100400"},
        {"hook on the middle of a function",
         [](MipsModSpec& a, MipsModSpec&, Version&, bool&) { a.hooks[0].vram = kGameVram + 4; }, "",
         ModLoadError::FailedToLoadCode, "Function to be hooked does not exist:section: 0x1000 func: 0x80100004"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        context.opened_mods.clear();
        context.opened_mods_by_id.clear();
        context.mod_order.clear();
        context.mod_order_positions.clear();
        context.enabled_mods.clear();
        MipsModSpec sa = a, sb = b;
        Version version{1, 2, 0, ""};
        bool with_b = true;
        row.change(sa, sb, version, with_b);
        // The load switches the pack on; giving up switches it off again.
        add_pack();
        pack_calls.clear();
        auto failures = load(sa, sb, version, with_b);
        EXPECT_EQ(pack_calls, (std::vector<std::string>{"+pack", "-pack"}));
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].mod_id, row.mod_id);
        EXPECT_EQ(failures[0].error, uint32_t(row.error));
        EXPECT_EQ(failures[0].detail, row.detail);
        expect_game_as_built();
        EXPECT_TRUE(context.loaded_mods_by_id.empty() && context.hook_slots.empty());
    }
}

// The corpus of ordinary C, built by the cross compiler and loaded as a mod the way a game start
// loads it, gives the results of the same C built natively, with its sections linked and placed
// in several ways and through both the live generator and translated C++.
TEST_F(ModLoadSequence, CorpusModMatchesNativeBuildInEveryPlacement) {
    struct Placement {
        const char* what;
        zarn_test::MipsModLayout layout;
        uint32_t link_vram;
        bool cxx; // also as translated C++ (a host compile each); one section is the live case only
    };
    const std::vector<Placement> placements = {
        {"one section, linked where it is placed", {false, true}, kLoadAt, false},
        {"sections linked together, placed apart by the loader's gap", {false, false}, 0x80E00000, true},
        {"read-only data before the code, placed apart", {true, false}, 0x80E00000, true},
    };
    char folder[] = "/tmp/zarn_corpus_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path dir = folder;
    MipsModSpec spec;
    spec.source = zarn_test::mips_corpus_source();
    const auto& calls = zarn_test::mips_corpus_calls();
    const std::string object = zarn_test::compile_mips_object(spec.source);
    for (const Placement& placement : placements) {
        const BuiltMod built =
            zarn_test::build_mips_mod_from_object(spec, object, placement.link_vram, placement.layout);
        for (bool live : {true, false}) {
            if (!live && !placement.cxx) continue;
            SCOPED_TRACE(std::string(placement.what) + (live ? ", live" : ", translated C++"));
            unload_mods(context);
            context.opened_mods.clear();
            context.opened_mods_by_id.clear();
            context.mod_order.clear();
            context.mod_order_positions.clear();
            context.enabled_mods.clear();
            add("corpus", built, Version{1, 0, 0, ""}, {});
            const size_t mod = context.opened_mods_by_id.at("corpus");
            if (!live) {
                const std::filesystem::path zmod = dir / "corpus.offline.zmod";
                build_offline_library(built, zmod);
                if (HasFatalFailure()) return;
                context.opened_mods[mod].manifest.mod_root_path = zmod;
            }
            uint32_t used = 0;
            auto failures = load_mods(context, game, "", h.rdram(), kLoadAt, used);
            ASSERT_TRUE(failures.empty()) << failures[0].detail;
            const OpenedMod& m = context.opened_mods[mod];
            // Apart: each section moved by its own distance from where it was linked.
            std::set<uint32_t> moves;
            for (size_t i = 0; i < m.section_load_addresses.size(); ++i)
                moves.insert(m.section_load_addresses[i] - m.symbol_context->sections[i].vram);
            EXPECT_EQ(moves.size(), placement.layout.one_section ? 1u : m.section_load_addresses.size());
            for (const zarn_test::CorpusCall& call : calls) {
                std::vector<zarn_test::Arg> args(call.args.begin(), call.args.end());
                switch (args.size()) {
                case 1: h.call_at(placed(mod, call.function, built), {args[0]}); break;
                case 2: h.call_at(placed(mod, call.function, built), {args[0], args[1]}); break;
                case 3: h.call_at(placed(mod, call.function, built), {args[0], args[1], args[2]}); break;
                default: FAIL() << call.function;
                }
                std::string in;
                for (int32_t a : call.args) in += " " + std::to_string(a);
                EXPECT_EQ(uint32_t(h.v0_s32()), call.native(call.args.data())) << call.function << in;
            }
        }
    }
    std::filesystem::remove_all(dir);
}

// The assembler lists a high half just before the low half of the same address, whatever the
// order of the instructions: here the lui of the far word comes first and its low half needs
// the carry of a negative offset, so pairing by instruction order would build a wrong address.
TEST_F(ModLoadSequence, HighHalvesPairWithTheLowHalfOfTheirAddress) {
    MipsModSpec spec;
    spec.source = R"(
__asm__(".data\nnear_word: .word 0x1111\n.space 0x8008\nfar_word: .word 0x2222\n"
        ".text\n.set noreorder\n.globl pair_fn\n.type pair_fn,@function\n.ent pair_fn\npair_fn:\n"
        " lui $t1, %hi(far_word)\n lui $t0, %hi(near_word)\n lw $v0, %lo(near_word)($t0)\n"
        " lw $t2, %lo(far_word)($t1)\n jr $ra\n addu $v0, $v0, $t2\n"
        ".end pair_fn\n.size pair_fn, .-pair_fn\n.set reorder\n");
)";
    const BuiltMod built = build_mips_mod(spec, 0x80E00000);
    // The translated code builds each half from its relocation's target: both of the far word's
    // halves name it at 0x800C into the data, the near word's at 0.
    N64Zarn::ModSymbolContext ctx;
    ASSERT_EQ(N64Zarn::parse_mod_symbols(built.syms.data(), built.syms.size(), built.binary.data(), built.binary.size(),
                                         zarn::get_sections_by_rom(), ctx),
              N64Zarn::SymbolFileResult::ok);
    std::vector<std::pair<uint8_t, uint32_t>> relocs;
    for (const N64Zarn::RelocRecord& r : ctx.sections[0].relocs)
        if (r.target_section == 1) relocs.emplace_back(r.type, r.target_section_offset);
    EXPECT_EQ(relocs, (std::vector<std::pair<uint8_t, uint32_t>>{{5, 0x800C}, {5, 0}, {6, 0}, {6, 0x800C}}));
    // The words as linked: the far word's high half takes the carry of its negative low half.
    const uint32_t far = ctx.sections[1].vram + 0x800C;
    EXPECT_EQ(zarn_test::detail::get_be32(built.binary, 0), 0x3C090000u | ((far + 0x8000) >> 16));
    EXPECT_EQ(zarn_test::detail::get_be32(built.binary, 12), 0x8D2A0000u | (far & 0xFFFF));
    add("pair", built, Version{1, 0, 0, ""}, {});
    uint32_t used = 0;
    auto failures = load_mods(context, game, "", h.rdram(), kLoadAt, used);
    ASSERT_TRUE(failures.empty()) << failures[0].detail;
    h.call_at(placed(context.opened_mods_by_id.at("pair"), "pair_fn", built), {});
    EXPECT_EQ(h.v0_s32(), 0x3333);
}

} // namespace
