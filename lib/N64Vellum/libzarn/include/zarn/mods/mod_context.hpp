// The mod system's central object: the content and container kinds it knows, the games that
// accept mods, the mods opened by the last scan of the mods folder with their display order,
// which of them are enabled, what was loaded into a running game, and the writer thread that
// keeps "mods.json" up to date. One exists per process (see mods.hpp); tests make their own.
#pragma once

#include "zarn/config/config.hpp"
#include "zarn/mods/manifest.hpp"
#include "zarn/mods/mod_errors.hpp"
#include "zarn/version.hpp"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace N64Zarn {
struct ModSymbolContext;
struct BoundCallStub;
} // namespace N64Zarn

namespace zarn::mods {

class ModContext;
struct OpenedMod;
class ModCodeHandle;
class DynamicLibrary;

using ModDependency = Dependency;

struct ModContentType {
    std::string file_name; // a mod carries the type when its container holds this file
    bool runtime_toggleable = false;
    std::function<void(ModContext&, OpenedMod&)> on_enabled;
    std::function<void(ModContext&, OpenedMod&)> on_disabled;
    std::function<void(ModContext&)> on_reordered;
};

struct ModContainerType {
    std::vector<size_t> content_type_ids; // empty: every registered type
    bool requires_manifest = true;
};

enum class ModIncompatibilityReason : uint32_t { None = 0, Integrated = 1, UpdateRequired = 2, Uninstall = 3 };

struct ModIncompatibility {
    ModIncompatibilityReason reason = ModIncompatibilityReason::None;
    Version up_to_version; // -1.-1.-1 with no suffix covers every version
};

struct OpenedMod {
    OpenedMod();
    OpenedMod(OpenedMod&&) noexcept;
    OpenedMod& operator=(OpenedMod&&) noexcept;
    ~OpenedMod();

    ModManifest manifest;
    // Held by pointer so the store the UI and mod code point at never moves.
    std::unique_ptr<zarn::config::Config> config;
    std::unique_ptr<ModCodeHandle> code_handle;
    std::unique_ptr<N64Zarn::ModSymbolContext> symbol_context;
    std::vector<uint32_t> section_load_addresses;
    std::vector<size_t> content_type_ids;
    std::vector<char> thumbnail;
    std::unordered_map<std::string, size_t> exports_by_name;
    std::unordered_map<std::string, void*> native_library_exports;
    std::unordered_map<std::string, size_t> events_by_name;
    std::vector<std::unique_ptr<DynamicLibrary>> native_libraries;
    std::vector<size_t> game_indices;
    bool runtime_toggleable = true;
};
// The name the opener and the loader use for the same record.
using ModHandle = OpenedMod;

// One mod described for the UI, by value.
struct ModDetails {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<ModDependency> dependencies;
    bool runtime_toggleable = false;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
};

// Requests for the writer thread, in this alternative order.
struct ModConfigQueueSaveMod {
    std::string mod_id;
};
struct ModConfigQueueSave {};
struct ModConfigQueueEnd {};
struct ModConfigSetLatestGamemode {};
using ModConfigQueueEntry =
    std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd, ModConfigSetLatestGamemode>;

class ModConfigQueue;

// What a hook slot serves: the hooked function (its section's ROM address and its vram) and
// whether the slot runs at the function's return.
struct HookSlotKey {
    uint32_t section_rom = 0;
    uint32_t vram = 0;
    bool at_return = false;
    auto operator<=>(const HookSlotKey&) const = default;
};

class ModContext {
public:
    // Registers "mod_syms.bin" (code), "patch.bps" (ROM patch), the ".zmod" container, and
    // starts the writer thread. `write_delay` is the quiet time after which requests are written.
    explicit ModContext(std::chrono::milliseconds write_delay = std::chrono::milliseconds(1000));
    ~ModContext();
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    // Registration.
    void register_game(const std::string& mod_game_id);
    bool register_container_type(const std::string& extension, const std::vector<size_t>& content_type_ids,
                                 bool requires_manifest);
    void add_content_type(ModContentType type);

    // Opened mods.
    void add_opened_mod(ModManifest&& manifest, std::unique_ptr<zarn::config::Config> config,
                        std::vector<size_t> game_indices, std::vector<size_t> content_type_ids,
                        std::vector<char> thumbnail);
    void close_mods();
    // Forgets the opened mods, opens every container in the folder and the embedded mods; one
    // entry per failure, in the order they happened.
    std::vector<ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& mods_folder);

    // The stored mod list, enabling and order.
    void load_mods_config();
    void enable_mod(const std::string& mod_id, bool enabled, bool trigger_save);
    bool is_mod_enabled(const std::string& mod_id) const;
    bool is_mod_auto_enabled(const std::string& mod_id) const;
    bool is_mod_incompatible(const std::string& mod_id, const Version& version) const;
    ModIncompatibilityReason get_mod_incompatibility_reason(const std::string& mod_id) const;
    // 0 met, 1 not declared, 2 not loaded, 3 the loaded version is older than declared.
    int get_dependency_status(size_t mod_index, const std::string& dependency_id) const;
    std::vector<ModDetails> get_mod_details(const std::string& mod_game_id) const;
    std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) const;
    size_t count_custom_gamemode_mods(const std::string& mod_game_id, bool include_inactive) const;
    void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, uint64_t index);
    ModLoadError start_mod_load(OpenedMod& mod, std::string& error_text);
    // Switches off what a successful start_mod_load switched on (the on-disabled routine of each of
    // the mod's content types), for a load that gave up.
    void undo_mod_load(OpenedMod& mod);
    static void add_loaded_code_mod(ModContext& context, OpenedMod& mod);

    void set_latest_game_mode(const std::string& game_mode);
    std::string get_latest_game_mode();
    void set_mods_json_path(const std::filesystem::path& path);
    void set_mod_config_folder(const std::filesystem::path& path);

    // Look-ups by id (neutral answers for unknown ids) and by opened-mod index.
    const zarn::config::ConfigSchema& get_mod_config_schema(const std::string& mod_id) const;
    zarn::config::Config* get_mod_config(const std::string& mod_id);
    const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) const;
    zarn::config::ConfigValue get_mod_config_value(uint64_t mod_index, const std::string& option_id);
    std::string get_mod_id_from_path(const std::filesystem::path& file_name) const;
    std::filesystem::path get_mod_path(const std::string& mod_id) const;
    int64_t get_mod_order_index(const std::string& mod_id) const;
    int64_t get_mod_order_position(size_t mod_index) const;
    // These take an opened-mod index; an index out of range gives an empty answer.
    std::string get_mod_id(size_t mod_index) const;
    std::string get_mod_display_name(size_t mod_index) const;
    std::filesystem::path get_mod_file_path(size_t mod_index) const;
    Version get_mod_version(size_t mod_index) const;
    std::pair<std::string, std::string> get_mod_import_names(size_t mod_index, size_t import_index) const;

    void push_config_request(ModConfigQueueEntry request);

    std::vector<ModContentType> content_types;
    std::unordered_map<std::string, ModContainerType> container_types; // extension with its dot
    std::unordered_map<std::string, size_t> registered_games;
    std::map<std::string, std::span<const uint8_t>> embedded_mods; // bytes owned by the program
    std::vector<OpenedMod> opened_mods;
    std::unordered_map<std::string, size_t> opened_mods_by_id;
    std::unordered_map<std::string, size_t> opened_mods_by_path; // file name -> index
    std::vector<size_t> mod_order;
    std::vector<int64_t> mod_order_positions;
    mutable std::mutex mods_mutex;
    std::set<std::string> opened_mod_ids;
    std::set<std::string> enabled_mods;
    std::set<std::string> auto_enabled_mods;
    std::unordered_map<std::string, ModIncompatibility> mod_incompatibilities;
    std::unordered_map<uint64_t, std::pair<std::vector<uint8_t>, std::string>> patched_functions;
    std::unordered_map<std::string, size_t> loaded_mods_by_id;

private:
    std::unique_ptr<ModConfigQueue> config_queue;
    std::thread config_thread;
    std::once_flag config_thread_started;

public:
    std::filesystem::path mods_json_path;
    std::filesystem::path mod_config_folder;
    std::mutex config_storage_mutex;
    std::vector<size_t> loaded_code_mods;
    // The regenerated hooked game functions, and the same for the program's own patch functions.
    std::unique_ptr<ModCodeHandle> base_hook_code;
    std::unique_ptr<ModCodeHandle> patch_hook_code;
    // Host entries of hooked game functions redirected to base_hook_code, with the bytes they
    // held, so unloading can put them back before that code goes.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> redirected_functions;
    std::map<HookSlotKey, size_t> hook_slots;
    // Slots whose hooked function a mod replaces: the replacement carries their calls.
    std::vector<bool> replaced_hook_slots;
    // Shared pointers so this header needs no definition of the stub.
    std::vector<std::shared_ptr<N64Zarn::BoundCallStub>> bound_call_stubs;
    // What the stubs bound to indexed base-game exports point at; freed with the stubs.
    std::vector<std::shared_ptr<void>> bound_call_bindings;
    zarn::config::ConfigSchema empty_config_schema;
    std::vector<char> empty_bytes;
    uint64_t next_event_index = 0;
    size_t code_content_type = 0;
    size_t patch_content_type = 0;
    // Texture packs: a "prism.json" in a ".ptz" archive or a folder, with or without "mod.json".
    size_t texture_pack_content_type = 0;
    // Told when a texture pack mod becomes active (true) or inactive (false); set once by the
    // renderer's side before any game starts.
    std::function<void(const std::string& mod_id, bool enabled)> texture_pack_switch;
    int64_t active_game = -1;
    std::string latest_game_mode;

private:
    friend void mod_config_thread(ModContext& context);
    std::chrono::milliseconds write_delay;
    // A "mods.json" request is queued and its write has not yet copied the state.
    std::atomic<bool> save_pending{false};
    // The writer and a scan may both write the list; one at a time.
    std::mutex list_file_mutex;
    void write_mods_json_now();
    bool is_active(const std::string& mod_id) const;
    bool mod_counts_for_game(size_t mod_index, int64_t game_index) const;
    // The game index of `mod_game_id`: -2 for every game (empty id), -1 when unregistered.
    int64_t game_filter(const std::string& mod_game_id) const;
    void walk_required_mods(const std::string& start, std::set<std::string>& into, bool call_enabled);
    void rebuild_order_positions();
    void call_content_callbacks(OpenedMod& mod, bool enabled);
    ModDetails details_of(const OpenedMod& mod) const;
    const OpenedMod* find_opened(const std::string& mod_id) const;
};

// The writer thread's body: batches requests and writes once none came for the write delay.
void mod_config_thread(ModContext& context);

// Major, minor, patch compared as signed 32-bit numbers; the suffix is not compared.
int compare_versions(const Version& a, const Version& b);

// Clears `out`; true with every element when `value` is an array of strings only.
bool json_to_string_vector(const nlohmann::json& value, std::vector<std::string>& out);

// "code mod declares no API version" (-1), "unsupported" (anything but 1), or Good.
CodeModLoadError validate_mod_api_version(int32_t api_version, std::string& error_text);

} // namespace zarn::mods
