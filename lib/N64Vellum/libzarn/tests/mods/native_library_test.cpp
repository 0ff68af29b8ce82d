// Native mod libraries: shared objects built here with the host compiler, opened through the
// code handle and as a manifest's extra libraries.
#include "zarn/mods/mod_code.hpp"
#include "zarn/mods/mod_context.hpp"
#include "zarn/mods/mod_loading.hpp"
#include "zarn/registry.hpp"

#include "n64zarn/context.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>

namespace {

using namespace zarn::mods;
namespace fs = std::filesystem;

// The library side of the contract; -D switches leave parts out or change the version.
const char* kLibrarySource = R"(
#include <cstdint>
struct RegisterContext;
using Func = void (*)(uint8_t*, RegisterContext*);
extern "C" {
#ifndef NO_VERSION
int32_t zarn_api_version = VERSION;
#endif
Func imported_funcs[2];
Func reference_symbol_funcs[2];
uint32_t base_event_index = 0xFFFF;
void* zarn_trigger_event;
void* get_function;
void* cop0_status_write;
void* cop0_status_read;
void* switch_error;
void* do_break;
uint32_t* reference_section_addresses;
#ifndef NO_SECTIONS
uint32_t section_addresses[2];
#endif
int calls = 0;
void mod_func_0(uint8_t*, RegisterContext*) { calls += 1; }
void named_fn(uint8_t*, RegisterContext*) { calls += 10; }
void mod_func_2(uint8_t*, RegisterContext*) { calls += 100; }
void init(uint8_t*, RegisterContext*) {}
}
)";

// Writes the library source to a private folder and compiles variants of it on demand, so each
// test loads real shared objects with chosen parts missing.
class NativeLibrary : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zarn_native_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "lib.cpp") << kLibrarySource;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The defines replace the default as a whole, so a caller that passes its own must repeat
    // -DVERSION unless it sets -DNO_VERSION. A failed compile is recorded, and the path is still
    // returned.
    fs::path build(const std::string& name, const std::string& defines = "-DVERSION=1") {
        const fs::path out = dir / name;
        const std::string command = std::string(ZARN_HOST_CXX) + " -shared -fPIC -O1 " + defines + " " +
                                    (dir / "lib.cpp").string() + " -o " + out.string();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }

    // Three functions; the second is named, so it is looked up by its name.
    static N64Zarn::ModSymbolContext symbols() {
        // Functions 0 and 2 stay unnamed and are therefore looked up as mod_func_0 and mod_func_2.
        N64Zarn::ModSymbolContext ctx;
        ctx.sections.resize(1);
        ctx.functions.resize(3);
        ctx.functions[1].name = "named_fn";
        return ctx;
    }

    fs::path dir;
};

TEST_F(NativeLibrary, CodeHandleBindsTheLibrary) {
    const fs::path path = build("x.offline.so");
    const auto ctx = symbols();
    // The argument becomes the base event index, replacing the 0xFFFF that the library starts
    // with.
    ModCodeRuntimeInfo info = runtime_code_info(9);
    DynamicLibraryCodeHandle handle(path, ctx, info);
    ASSERT_TRUE(handle.good());
    EXPECT_EQ(handle.get_api_version(), 1);
    EXPECT_EQ(handle.get_base_event_index(), 9u);

    // The handle wrote the runtime's entry points into the library's variables.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    // dlsym returns the address of the variable, hence the extra dereference to reach the stored
    // pointer.
    EXPECT_EQ(*static_cast<void**>(dlsym(lib, "zarn_trigger_event")), reinterpret_cast<void*>(info.trigger_event));
    EXPECT_EQ(*static_cast<void**>(dlsym(lib, "do_break")), reinterpret_cast<void*>(info.do_break));
    EXPECT_EQ(*static_cast<uint32_t**>(dlsym(lib, "reference_section_addresses")), info.reference_section_addresses);
    handle.set_local_section_address(1, 0x81000400);
    EXPECT_EQ(static_cast<uint32_t*>(dlsym(lib, "section_addresses"))[1], 0x81000400u);
    auto* imports = static_cast<TranslatedFunc*>(dlsym(lib, "imported_funcs"));
    // "init" merely serves as a function with the right signature whose address is easy to
    // compare.
    handle.set_imported_function(1, FunctionHandle{reinterpret_cast<TranslatedFunc>(dlsym(lib, "init"))});
    EXPECT_EQ(reinterpret_cast<void*>(imports[1]), dlsym(lib, "init"));

    for (size_t i = 0; i < 3; ++i) call_function(handle.get_function_handle(i), nullptr, nullptr);
    // The functions add 1, 10 and 100, so 111 means that each index reached its own function
    // exactly once.
    EXPECT_EQ(*static_cast<int*>(dlsym(lib, "calls")), 111);
    dlclose(lib);

    // References: only jumps marked as base-game references with a real section take an entry.
    N64Zarn::ModSymbolContext refs = symbols();
    // The first entry targets the event section, the second has another type, and the third lacks
    // the reference mark. The fourth differs from the third only in that mark and is the one that
    // must be resolved.
    refs.sections[0].relocs = {{0, 0, 0, N64Zarn::kSectionEvent, 4, true},
                               {4, 0x10, 0, 0, 5, true},
                               {8, 0x3F0, 0, 26, 4, false},
                               {12, 0x3F0, 0, 26, 4, true}};
    std::string error;
    EXPECT_EQ(handle.populate_reference_symbols(refs, error), CodeModLoadError::InvalidReferenceSymbol);
    // The section is printed in hexadecimal, so 26 appears as 1a.
    EXPECT_EQ(error, "section: 1a func offset: 0x3f0");
}

TEST_F(NativeLibrary, IncompleteLibrariesAreNotGood) {
    const auto ctx = symbols();
    ModCodeRuntimeInfo info = runtime_code_info(3);
    {
        // Every function is there but not "section_addresses": nothing is written.
        const fs::path path = build("nosec.so", "-DVERSION=1 -DNO_SECTIONS");
        DynamicLibraryCodeHandle handle(path, ctx, info);
        EXPECT_FALSE(handle.good());
        // Succeeds only because the handle keeps the library loaded even though it is not good.
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(lib, nullptr);
        // Still the initial value from the library source, so the check for missing symbols comes
        // before the first write.
        EXPECT_EQ(*static_cast<uint32_t*>(dlsym(lib, "base_event_index")), 0xFFFFu);
        EXPECT_EQ(*static_cast<void**>(dlsym(lib, "do_break")), nullptr);
        dlclose(lib);
    }
    {
        // Function 12 has no name, so it is looked up as mod_func_12, which the library lacks.
        N64Zarn::ModSymbolContext many;
        many.functions.resize(13);
        many.functions[1].name = "named_fn";
        // Functions 3 to 12 borrow an existing name, and the next line clears the last one again,
        // so mod_func_12 is the only symbol that cannot be found.
        for (size_t i = 3; i < 13; ++i) many.functions[i].name = "init";
        many.functions[12].name.clear();
        DynamicLibraryCodeHandle handle(build("short.so"), many, info);
        EXPECT_FALSE(handle.good());
    }
    DynamicLibraryCodeHandle missing(dir / "absent.so", ctx, info);
    EXPECT_FALSE(missing.good());
    // A library without the version variable still opens and reports -1, which leaves the refusal
    // to the caller.
    EXPECT_EQ(open_native_library(build("nover.so", "-DNO_VERSION"))->api_version, -1);
}

TEST_F(NativeLibrary, ManifestLibrariesAndTheirFailures) {
    build("extra.so");
    // Compiled from the same source as extra.so, so both offer "init" and the last row can make
    // them clash.
    build("second.so");
    build("old.so", "-DVERSION=2");
    build("nover.so", "-DNO_VERSION");
    struct Row {
        std::vector<NativeLibraryManifest> libraries;
        CodeModLoadError expected;
        std::string error;
    };
    const std::vector<Row> rows = {
        {{{"extra", {"init", "named_fn"}}}, CodeModLoadError::Good, ""},
        {{{"absent", {}}}, CodeModLoadError::FailedToLoadNativeLibrary, "absent.so"},
        {{{"old", {}}}, CodeModLoadError::UnsupportedApiVersion, "old.so:2"},
        {{{"nover", {}}}, CodeModLoadError::NoSpecifiedApiVersion, "nover.so"},
        {{{"extra", {"init", "not_there"}}}, CodeModLoadError::NativeExportNotFound, "extra.so:not_there"},
        {{{"extra", {"init"}}, {"second", {"init"}}}, CodeModLoadError::DuplicateExport, "init"},
    };
    for (const Row& row : rows) {
        OpenedMod mod;
        // No such archive is created. Only its folder matters, because the libraries are looked
        // for beside it with ".so" added to their names.
        mod.manifest.mod_root_path = dir / "the_mod.zmod";
        CodeModLoadError result = CodeModLoadError::Good;
        std::string error;
        for (const auto& library : row.libraries) {
            result = load_native_library(mod, library, error);
            // Stops at the first failure so that the error text belongs to it. In the rows that
            // fail, the failing library is the last one, which is why the counts below agree.
            if (result != CodeModLoadError::Good) break;
        }
        EXPECT_EQ(result, row.expected) << row.error;
        EXPECT_EQ(error, row.error);
        // Failed libraries are kept with the mod as well; earlier exports stay reachable.
        EXPECT_EQ(mod.native_libraries.size(), row.libraries.size());
        // "init" comes before "not_there" in its list, so it is already registered when the
        // missing export ends the load.
        if (row.libraries[0].name == "extra") {
            EXPECT_TRUE(get_export_function(mod, "init").has_value());
        }
        // The library does contain this function, but the manifest does not list it, so it is not
        // an export.
        EXPECT_FALSE(get_export_function(mod, "mod_func_0").has_value());
    }
}

TEST_F(NativeLibrary, OfflineModsTakeTheirCodeFromTheLibraryBeside) {
    build("good.offline.so");
    build("old.offline.so", "-DVERSION=2");
    struct Row {
        const char* file;
        bool hooked;
        CodeModLoadError expected;
        std::string detail;
    };
    const std::vector<Row> rows = {
        {"good.offline.zmod", false, CodeModLoadError::Good, ""},
        {"old.offline.zmod", false, CodeModLoadError::UnsupportedApiVersion, "old.offline.so:2"},
        {"good.offline.zmod", true, CodeModLoadError::OfflineModHooked, ""},
    };
    for (const Row& row : rows) {
        ModContext context{std::chrono::milliseconds(5)};
        OpenedMod mod;
        // Only the last extension is swapped: good.offline.zmod leads to good.offline.so in the
        // same folder.
        mod.manifest.mod_root_path = dir / row.file;
        mod.symbol_context = std::make_unique<N64Zarn::ModSymbolContext>(symbols());
        mod.section_load_addresses = {0x81000000};
        mod.symbol_context->sections[0].vram = 0x80E00000;
        for (uint32_t i = 0; i < 3; ++i) {
            // The functions lie 8 bytes apart, two words each. Function 1 is at 0x80E00008 and,
            // with the section loaded at 0x81000000, ends up at 0x81000008.
            mod.symbol_context->functions[i].vram = 0x80E00000 + 8 * i;
            mod.symbol_context->functions[i].words.resize(2);
        }
        mod.symbol_context->replacements = {{2, 0x1000, 0x80001000, 0}};
        // Another mod hooks the function this one replaces.
        if (row.hooked) context.hook_slots[HookSlotKey{0x1000, 0x80001000, false}] = 0;
        // Runs parallel to hook_slots, so it is sized after the hook has been added.
        context.replaced_hook_slots.assign(context.hook_slots.size(), false);
        std::string detail;
        EXPECT_EQ(load_mod_code(context, mod, 4, detail), row.expected) << row.file;
        EXPECT_EQ(detail, row.detail);
        EXPECT_EQ(bool(mod.code_handle), row.expected == CodeModLoadError::Good);
        if (mod.code_handle) {
            EXPECT_EQ(mod.code_handle->get_base_event_index(), 4u);
            EXPECT_EQ(zarn::find_function(0x81000008),
                      std::get<TranslatedFunc>(mod.code_handle->get_function_handle(1)));
            discard_mod_code(mod);
            // The function lookup is not tied to this context or mod, so discarding the code has
            // to remove the entry or it would still be found in the next row.
            EXPECT_EQ(zarn::find_function(0x81000008), nullptr);
        }
    }
}

} // namespace
