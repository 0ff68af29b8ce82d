// The front functions over the process's mod context.
#include "zarn/mods/mods.hpp"

#include "zarn/game.hpp"

#include <n64zarn/mips_decoder.hpp>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zarn::mods {

namespace fs = std::filesystem;

namespace {

// Set by the first mod_context() call and cleared by the exit handler; other code goes through
// mod_context().
ModContext* g_context = nullptr;
// The process that built the context, compared at exit to tell it from a forked child.
pid_t g_context_pid = 0;

} // namespace

// Guards the context for the front functions below. It is a plain mutex, so a thread that already
// holds it must not call a function that takes it again.
std::mutex& mod_context_mutex() {
    // Outlives static destruction: detached threads may still take it at exit.
    static std::mutex* m = new std::mutex;
    return *m;
}

// Builds the context on the first call and returns the same one afterwards; initialisation of the
// function's static makes that first call thread-safe. The object is on the heap, not a static
// itself, so that the exit handler can decide whether it is destroyed.
ModContext& mod_context() {
    static ModContext* context = [] {
        g_context = new ModContext();
        g_context_pid = ::getpid();
        // Exit handlers are inherited across fork, so this also runs in a child that exits
        // normally. There the pid differs and the delete is skipped.
        std::atexit([] {
            // A forked child has no writer thread to join; it leaves the context alone.
            if (::getpid() == g_context_pid) delete g_context;
            g_context = nullptr;
        });
        return g_context;
    }();
    return *context;
}

namespace {
// Built during static initialisation, so its writer thread exists before the program's main.
[[maybe_unused]] const bool g_context_built = (mod_context(), true);
} // namespace

// Prepares the decoder settings, the folders and the paths that the context uses. It belongs
// before scan_mods_folder, which reads the mods folder made here.
void initialize_mod_folders() {
    N64Zarn::mips::configure_decoder(N64Zarn::mips::mod_decoder_config());
    const fs::path data = get_data_folder();
    // A folder that cannot be made (a read-only data folder) leaves the program without mods or
    // their settings, not without a start.
    for (const char* folder : {"mods", "mod_config"}) {
        // A fresh error code for each folder, so a failure on one does not stop the other. A
        // folder that already exists is not an error.
        std::error_code ec;
        fs::create_directories(data / folder, ec);
        if (ec)
            std::fprintf(stderr, "[mods] the folder %s cannot be made: %s\n", (data / folder).c_str(),
                         ec.message().c_str());
    }
    ModContext& c = mod_context();
    // The paths are set even when a folder could not be made.
    c.set_mods_json_path(data / "mods.json");
    c.set_mod_config_folder(data / "mod_config");
}

// Scans the mods folder, prints one line for each mod that could not be opened, and then loads the
// saved mod settings. The settings come last so that the scan has already opened the mods.
void scan_mods_folder() {
    std::vector<ModOpenErrorDetails> errors;
    {
        // The inner block limits the lock to the scan. The errors are copied out and printed after
        // it is released, so slow output does not keep other threads waiting.
        std::lock_guard lock(mod_context_mutex());
        errors = mod_context().scan_mod_folder(get_mods_folder_path());
    }
    for (const auto& e : errors)
        std::printf("Error opening mod %s: %s (%s)\n", e.mod_path.c_str(), mod_open_error_text(e.error).c_str(),
                    e.error_param.c_str());
    mod_context().load_mods_config();
}

void add_mod_game_id(const std::string& mod_game_id) { mod_context().register_game(mod_game_id); }

void store_game_mode(const std::string& game_mode) { mod_context().set_latest_game_mode(game_mode); }

// Expands to a lock and a return, so it has to be the only statement of a function. The call is
// evaluated, and a result returned by value is made, before the lock is released. It also fits
// void functions, since returning a void expression is allowed there.
#define ZARN_FORWARD(call)                                                                                             \
    std::lock_guard lock(mod_context_mutex());                                                                         \
    return mod_context().call

void close_mods() { ZARN_FORWARD(close_mods()); }
// The third argument of the context's enable_mod is fixed to true here, so callers of this front
// function cannot choose it.
void enable_mod(const std::string& mod_id, bool enabled) { ZARN_FORWARD(enable_mod(mod_id, enabled, true)); }
bool is_mod_enabled(const std::string& mod_id) { ZARN_FORWARD(is_mod_enabled(mod_id)); }
bool is_mod_auto_enabled(const std::string& mod_id) { ZARN_FORWARD(is_mod_auto_enabled(mod_id)); }
bool is_mod_incompatible(const std::string& mod_id, const Version& version) {
    ZARN_FORWARD(is_mod_incompatible(mod_id, version));
}
ModIncompatibilityReason get_mod_incompatibility_reason(const std::string& mod_id) {
    ZARN_FORWARD(get_mod_incompatibility_reason(mod_id));
}
const zarn::config::ConfigSchema& get_mod_config_schema(const std::string& mod_id) {
    ZARN_FORWARD(get_mod_config_schema(mod_id));
}
zarn::config::Config* get_mod_config(const std::string& mod_id) { ZARN_FORWARD(get_mod_config(mod_id)); }
const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) { ZARN_FORWARD(get_mod_thumbnail(mod_id)); }
zarn::config::ConfigValue get_mod_config_value(uint64_t mod_index, const std::string& option_id) {
    ZARN_FORWARD(get_mod_config_value(mod_index, option_id));
}
void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, uint64_t index) {
    ZARN_FORWARD(set_mod_index(mod_game_id, mod_id, index));
}
std::string get_latest_game_mode() { ZARN_FORWARD(get_latest_game_mode()); }
std::string get_mod_id_from_path(const fs::path& file_name) { ZARN_FORWARD(get_mod_id_from_path(file_name)); }
fs::path get_mod_path(const std::string& mod_id) { ZARN_FORWARD(get_mod_path(mod_id)); }
// Written out because the macro returns its expression, and an assignment to a std::function
// yields a reference, which a void function cannot return. The callback is replaced under the
// lock.
void set_texture_pack_switch(std::function<void(const std::string&, bool)> on_switch) {
    std::lock_guard lock(mod_context_mutex());
    mod_context().texture_pack_switch = std::move(on_switch);
}
int64_t get_mod_order_index(const std::string& mod_id) { ZARN_FORWARD(get_mod_order_index(mod_id)); }
std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) { ZARN_FORWARD(get_details_for_mod(mod_id)); }
std::vector<ModDetails> get_mod_details(const std::string& mod_game_id) { ZARN_FORWARD(get_mod_details(mod_game_id)); }
size_t count_custom_gamemode_mods(const std::string& mod_game_id, bool include_inactive) {
    ZARN_FORWARD(count_custom_gamemode_mods(mod_game_id, include_inactive));
}
// From here on most lookups take the mod's index instead of its id.
std::string get_mod_display_name(size_t mod_index) { ZARN_FORWARD(get_mod_display_name(mod_index)); }
std::string get_mod_id(size_t mod_index) { ZARN_FORWARD(get_mod_id(mod_index)); }
fs::path get_mod_file_path(size_t mod_index) { ZARN_FORWARD(get_mod_file_path(mod_index)); }
Version get_mod_version(size_t mod_index) { ZARN_FORWARD(get_mod_version(mod_index)); }
std::pair<std::string, std::string> get_mod_import_names(size_t mod_index, size_t import_index) {
    ZARN_FORWARD(get_mod_import_names(mod_index, import_index));
}
int get_dependency_status(size_t mod_index, const std::string& dependency_id) {
    ZARN_FORWARD(get_dependency_status(mod_index, dependency_id));
}

#undef ZARN_FORWARD

// Must name the same folder that initialize_mod_folders creates. It does not touch the context and
// takes no lock.
fs::path get_mods_folder_path() { return get_data_folder() / "mods"; }

// The default branch also covers values outside the named reasons, so the caller gets a printable
// sentence in each case.
std::string mod_incompatibility_text(ModIncompatibilityReason reason) {
    switch (reason) {
    case ModIncompatibilityReason::Integrated: return "This mod has already been integrated into the game";
    case ModIncompatibilityReason::UpdateRequired:
        return "This version of the mod is known to cause issues. Please update it";
    case ModIncompatibilityReason::Uninstall: return "This mod is known to cause issues. Please uninstall it";
    default: return "Reason is unknown";
    }
}

} // namespace zarn::mods
