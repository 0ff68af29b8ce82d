/*
 * Holds the list of opened mods and decides which of them are on, in what order, and when that is
 * written to disk. scan_mod_folder empties the list and fills it again from files, folders and
 * embedded mods; load_mods_config then restores the stored order and enabled set. Mods are
 * referred to by their index in opened_mods, which lasts only until the next scan. Changes to
 * order, enabling and game mode are made under mods_mutex and then queued for a writer thread.
 * Content types tie the files in a mod to callbacks run when it is switched or reordered.
 */
#include "zarn/mods/mod_context.hpp"

#include "zarn/game.hpp"
#include "zarn/mods/install.hpp"
#include "zarn/mods/mod_code.hpp"
#include "zarn/mods/mod_list.hpp"
#include "zarn/mods/mod_open.hpp"

#include "platform/files.hpp"

#include <n64zarn/context.hpp>
#include <nlohmann/json.hpp>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include <algorithm>
#include <cstdio>

namespace zarn::mods {

namespace fs = std::filesystem;

class ModConfigQueue {
public:
    moodycamel::BlockingConcurrentQueue<ModConfigQueueEntry> queue;
};

OpenedMod::OpenedMod() : symbol_context(std::make_unique<N64Zarn::ModSymbolContext>()) {}
OpenedMod::OpenedMod(OpenedMod&&) noexcept = default;
OpenedMod& OpenedMod::operator=(OpenedMod&&) noexcept = default;
// Native libraries go first, then the code that may point into them.
OpenedMod::~OpenedMod() {
    native_libraries.clear();
    code_handle.reset();
}

// Compares numerically part by part and ignores the suffix: 1.2.0 against 1.10.0 gives -1, because
// 2 is less than 10. Parts are read as signed, so 0xFFFFFFFF becomes -1 and sorts below 0.
int compare_versions(const Version& a, const Version& b) {
    const int32_t x[3] = {int32_t(a.major), int32_t(a.minor), int32_t(a.patch)};
    const int32_t y[3] = {int32_t(b.major), int32_t(b.minor), int32_t(b.patch)};
    for (int i = 0; i < 3; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

namespace {

// This all-ones version marks an incompatibility that covers every version. It needs its own test
// because compare_versions would take it for -1.-1.-1, lower than any ordinary version, and such
// mods would not match.
bool is_every_version(const Version& v) {
    return v.major == 0xFFFFFFFFu && v.minor == 0xFFFFFFFFu && v.patch == 0xFFFFFFFFu && v.suffix.empty();
}

} // namespace

ModContext::ModContext(std::chrono::milliseconds write_delay_)
    : config_queue(std::make_unique<ModConfigQueue>()), write_delay(write_delay_) {
    // A content type's id is its position in content_types, so the id is read just before the type
    // is added.
    code_content_type = content_types.size();
    add_content_type({"mod_syms.bin", false, &ModContext::add_loaded_code_mod, {}, {}});
    patch_content_type = content_types.size();
    add_content_type({"patch.bps", false, {}, {}, {}});
    register_container_type("zmod", {}, true);
    // A texture pack needs no manifest: it is listed under its file name and switched on and off
    // in the renderer while a game runs.
    texture_pack_content_type = content_types.size();
    // Marked as switchable at run time, unlike the two types above, so a mod made up only of this
    // type can be toggled while a game runs. The switch callback may be unset, hence the checks.
    add_content_type({"prism.json",
                      true,
                      [](ModContext& c, OpenedMod& mod) {
                          if (c.texture_pack_switch) c.texture_pack_switch(mod.manifest.mod_id, true);
                      },
                      [](ModContext& c, OpenedMod& mod) {
                          if (c.texture_pack_switch) c.texture_pack_switch(mod.manifest.mod_id, false);
                      },
                      {}});
    register_container_type("ptz", {texture_pack_content_type}, false);
}

ModContext::~ModContext() {
    // The thread exists only if something was requested. It works on this object, so it has to end
    // before the members go.
    if (!config_thread.joinable()) return;
    config_queue->queue.enqueue(ModConfigQueueEntry{ModConfigQueueEnd{}});
    config_thread.join();
}

void ModContext::push_config_request(ModConfigQueueEntry request) {
    // The writer starts with the first request, not with the process: the context is built during
    // static initialisation, and a thread then would make every program that links it (tests that
    // fork among them) multi-threaded before main.
    std::call_once(config_thread_started,
                   [this] { config_thread = std::thread([this] { mod_config_thread(*this); }); });
    // Set before the request is queued: the writer clears the flag when it handles the request,
    // and the other order could leave it set with nothing waiting.
    if (request.index() == 1 || request.index() == 3) save_pending = true;
    config_queue->queue.enqueue(std::move(request));
}

void ModContext::register_game(const std::string& mod_game_id) {
    registered_games.emplace(mod_game_id, registered_games.size());
}

// The leading dot is added so that the key equals what path::extension() returns: "zmod" is stored
// as ".zmod". A name with a dot of its own is refused because extension() yields only the last
// part and could not match it. Registering an extension twice returns false and keeps the first.
bool ModContext::register_container_type(const std::string& extension, const std::vector<size_t>& content_type_ids,
                                         bool requires_manifest) {
    for (size_t id : content_type_ids)
        if (id >= content_types.size()) return false;
    if (extension.find('.') != std::string::npos) return false;
    return container_types.emplace("." + extension, ModContainerType{content_type_ids, requires_manifest}).second;
}

void ModContext::add_content_type(ModContentType type) { content_types.push_back(std::move(type)); }

void ModContext::add_opened_mod(ModManifest&& manifest, std::unique_ptr<zarn::config::Config> config,
                                std::vector<size_t> game_indices, std::vector<size_t> content_type_ids,
                                std::vector<char> thumbnail) {
    std::lock_guard lock(mods_mutex);
    const size_t index = opened_mods.size();
    // The manifest is read for both keys before it is moved into the mod below. The path key is
    // the bare file name, which is what get_mod_id_from_path expects.
    opened_mods_by_id.emplace(manifest.mod_id, index);
    opened_mods_by_path.emplace(manifest.mod_root_path.filename().string(), index);
    OpenedMod mod;
    mod.manifest = std::move(manifest);
    mod.config = config ? std::move(config) : std::make_unique<zarn::config::Config>();
    mod.game_indices = std::move(game_indices);
    mod.content_type_ids = std::move(content_type_ids);
    mod.thumbnail = std::move(thumbnail);
    mod.runtime_toggleable = true;
    for (size_t id : mod.content_type_ids)
        if (id >= content_types.size() || !content_types[id].runtime_toggleable) mod.runtime_toggleable = false;
    opened_mods.push_back(std::move(mod));
    // A new mod goes to the end of the order. mod_order_positions is not updated here, so
    // get_mod_order_position answers -1 for it until the order is rebuilt.
    mod_order.push_back(index);
}

void ModContext::close_mods() {
    std::lock_guard lock(mods_mutex);
    opened_mods_by_id.clear();
    opened_mods_by_path.clear();
    // In list order, as the mods were opened.
    for (auto& mod : opened_mods) mod = OpenedMod();
    opened_mods.clear();
    mod_order.clear();
    mod_order_positions.clear();
    opened_mod_ids.clear();
    enabled_mods.clear();
    auto_enabled_mods.clear();
}

std::vector<ModOpenErrorDetails> ModContext::scan_mod_folder(const fs::path& mods_folder) {
    // A change still waiting in the writer's queue would be lost when the list is read back
    // after the scan; write it now.
    if (save_pending.exchange(false)) write_mods_json_now();
    close_mods();

    // An install killed between its two renames leaves the mod missing: put back first.
    recover_interrupted_installs(mods_folder);
    std::vector<ModOpenErrorDetails> errors;
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(mods_folder, fs::directory_options::skip_permission_denied, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    // A folder that cannot be opened gives no entries and no message. Only a listing that broke
    // off after some entries is reported, and those entries are still used.
    if (ec && !entries.empty()) std::printf("Stopped listing the mods folder: %s\n", ec.message().c_str());
    // The file system's order is arbitrary; sorted by name, "the first of two mods with one
    // id wins" and the order of new mods are the same on every run.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });

    for (const auto& entry : entries) {
        const fs::path& path = entry.path();
        // An install that is under way, or one a process that ended left (the next install clears it).
        if (is_staged_install_name(path.filename().string())) {
            std::printf("Skipping staged install %s\n", path.filename().c_str());
            continue;
        }
        // What an install kept aside (the user's folder or file at a mod's name) is no mod.
        if (platform::is_kept_name(path.filename().string())) {
            std::printf("Skipping kept-aside %s\n", path.filename().c_str());
            continue;
        }
        std::error_code sec;
        fs::file_status st = fs::status(path, sec);
        // A dangling link counts as not found rather than as an error, and ends up in the non-mod
        // branch below.
        if (sec && sec != std::errc::no_such_file_or_directory) {
            // One entry that cannot be examined is reported; the other mods still open.
            errors.emplace_back(path, ModOpenError::FileError, sec.message());
            continue;
        }
        std::string error_text;
        ModOpenError r;
        if (fs::is_regular_file(st)) {
            auto container = container_types.find(path.extension().string());
            if (container == container_types.end()) {
                std::printf("Skipping non-mod %s%s\n", path.stem().c_str(), path.extension().c_str());
                continue;
            }
            std::printf("Opening mod %s\n", path.stem().c_str());
            r = open_mod_folder(*this, path, error_text, container->second.content_type_ids,
                                container->second.requires_manifest);
        } else if (fs::is_directory(st)) {
            std::printf("Opening mod %s\n", path.stem().c_str());
            // A folder with "prism.json" at its root is a texture pack, "mod.json" or not.
            std::error_code pec;
            const bool texture_pack = fs::is_regular_file(path / "prism.json", pec);
            r = open_mod_folder(*this, path, error_text, {}, !texture_pack);
        } else {
            std::printf("Skipping non-mod %s%s\n", path.stem().c_str(), path.extension().c_str());
            continue;
        }
        if (r != ModOpenError::Good) errors.emplace_back(path, r, error_text);
    }

    // Embedded mods come last so that a mod with the same id in the mods folder takes their place.
    for (const auto& [id, bytes] : embedded_mods) {
        if (opened_mods_by_id.count(id) != 0) continue;
        std::string error_text;
        ModOpenError r = open_mod_zip(*this, bytes, error_text, {}, true);
        if (r != ModOpenError::Good) errors.emplace_back(id, r, error_text);
    }
    return errors;
}

// ---- the stored list, enabling and order ----

void ModContext::rebuild_order_positions() {
    // Turns mod_order round: an order of 1, 2, 0 gives the positions 2, 0, 1. Mods that are not in
    // the order keep -1.
    mod_order_positions.assign(opened_mods.size(), -1);
    for (size_t p = 0; p < mod_order.size(); ++p)
        if (mod_order[p] < mod_order_positions.size()) mod_order_positions[mod_order[p]] = int64_t(p);
}

void ModContext::load_mods_config() {
    std::vector<std::string> to_enable;
    {
        std::lock_guard lock(mods_mutex);
        std::set<std::string> stored_enabled;
        std::vector<std::string> stored_order;
        read_mods_json(mods_json_path, latest_game_mode, stored_enabled, stored_order);

        const size_t n = opened_mods.size();
        std::vector<size_t> key(n);
        std::vector<bool> listed(n, false);
        for (size_t i = 0; i < n; ++i) key[i] = i;
        for (size_t i = 0; i < stored_order.size(); ++i) {
            auto found = opened_mods_by_id.find(stored_order[i]);
            if (found == opened_mods_by_id.end()) continue;
            // Listed mods get keys from n upwards and the others keep their own index below n, so
            // new mods sort ahead of the stored ones. With mods A, B, C and a stored order of C, A
            // the keys are 4, 1, 3, and the result is B, C, A.
            key[found->second] = n + i;
            listed[found->second] = true;
        }
        mod_order.resize(n);
        for (size_t i = 0; i < n; ++i) mod_order[i] = i;
        std::sort(mod_order.begin(), mod_order.end(), [&](size_t a, size_t b) { return key[a] < key[b]; });
        rebuild_order_positions();

        for (size_t i = 0; i < n; ++i) {
            const auto& m = opened_mods[i].manifest;
            // The manifest's default applies only to a mod the stored order does not know. A
            // listed mod that is missing from the enabled set is taken as switched off and stays
            // off.
            if (stored_enabled.count(m.mod_id) != 0 || (m.enabled_by_default && !listed[i]))
                to_enable.push_back(m.mod_id);
        }
    }
    // Done outside the block above because enable_mod takes mods_mutex itself. No save is asked
    // for while restoring.
    for (const auto& id : to_enable) enable_mod(id, true, false);
}

// The pointer leads into the opened_mods vector, so adding a mod or rescanning can invalidate it.
const OpenedMod* ModContext::find_opened(const std::string& mod_id) const {
    auto it = opened_mods_by_id.find(mod_id);
    return it == opened_mods_by_id.end() ? nullptr : &opened_mods[it->second];
}

void ModContext::call_content_callbacks(OpenedMod& mod, bool enabled) {
    for (size_t id : mod.content_type_ids) {
        if (id >= content_types.size()) continue;
        const auto& callback = enabled ? content_types[id].on_enabled : content_types[id].on_disabled;
        if (callback) callback(*this, mod);
    }
}

// Walks the required dependencies of start, direct and indirect: if A needs B and B needs C, into
// gains B and C. into also serves as the visited set, which ends dependency cycles and skips what
// an earlier walk added. Optional and incompatible dependencies are passed over. An id is entered
// even when no such mod is open; the walk just goes no further from it. enable_mod calls this with
// mods_mutex held.
void ModContext::walk_required_mods(const std::string& start, std::set<std::string>& into, bool call_enabled) {
    std::vector<std::string> stack{start};
    while (!stack.empty()) {
        const std::string id = std::move(stack.back());
        stack.pop_back();
        auto found = opened_mods_by_id.find(id);
        if (found == opened_mods_by_id.end()) continue;
        // Copied: the callbacks below may not change the list, but keep the walk independent of it.
        const std::vector<ModDependency> deps = opened_mods[found->second].manifest.dependencies;
        for (const auto& dep : deps) {
            if (dep.optional || into.count(dep.mod_id) != 0 || is_mod_incompatible(dep.mod_id, dep.version)) continue;
            into.insert(dep.mod_id);
            stack.push_back(dep.mod_id);
            if (call_enabled && active_game != -1) {
                auto dep_mod = opened_mods_by_id.find(dep.mod_id);
                if (dep_mod != opened_mods_by_id.end()) call_content_callbacks(opened_mods[dep_mod->second], true);
            }
        }
    }
}

// While a game runs, only switchable mods that belong to that game can be changed. A request that
// is refused returns before the save at the end, so it leaves nothing queued. Content callbacks
// run with mods_mutex held.
void ModContext::enable_mod(const std::string& mod_id, bool enabled, bool trigger_save) {
    {
        std::lock_guard lock(mods_mutex);
        auto found = opened_mods_by_id.find(mod_id);
        if (found == opened_mods_by_id.end()) return;
        OpenedMod& mod = opened_mods[found->second];
        const bool game_runs = active_game != -1;
        if (game_runs && !mod.runtime_toggleable) return;
        if (game_runs &&
            std::find(mod.game_indices.begin(), mod.game_indices.end(), size_t(active_game)) == mod.game_indices.end())
            return;
        if (is_mod_incompatible(mod_id, mod.manifest.version)) return;

        if (enabled) {
            const bool inserted = enabled_mods.insert(mod_id).second;
            if (inserted && game_runs) call_content_callbacks(mod, true);
            if (inserted) walk_required_mods(mod_id, auto_enabled_mods, true);
        } else if (enabled_mods.erase(mod_id) != 0) {
            if (game_runs) call_content_callbacks(mod, false);
            // A dependency may still be needed by another mod, so the set is rebuilt from the mods
            // left rather than trimmed. If A and B both need C, disabling A still finds C through
            // B; disabling B as well leaves the set empty, and C gets its disabled callback if a
            // game runs.
            std::set<std::string> rebuilt;
            for (const auto& id : enabled_mods) walk_required_mods(id, rebuilt, false);
            if (game_runs) {
                for (const auto& id : auto_enabled_mods) {
                    if (rebuilt.count(id) != 0) continue;
                    auto gone = opened_mods_by_id.find(id);
                    if (gone != opened_mods_by_id.end()) call_content_callbacks(opened_mods[gone->second], false);
                }
            }
            auto_enabled_mods = std::move(rebuilt);
        }
    }
    if (trigger_save) push_config_request(ModConfigQueueSave{});
}

bool ModContext::is_active(const std::string& mod_id) const {
    return enabled_mods.count(mod_id) != 0 || auto_enabled_mods.count(mod_id) != 0;
}

bool ModContext::is_mod_enabled(const std::string& mod_id) const { return enabled_mods.count(mod_id) != 0; }

bool ModContext::is_mod_auto_enabled(const std::string& mod_id) const { return auto_enabled_mods.count(mod_id) != 0; }

// The bound is inclusive: an entry up to 1.2.0 covers 1.1.9 and 1.2.0, but not 1.2.1.
bool ModContext::is_mod_incompatible(const std::string& mod_id, const Version& version) const {
    auto it = mod_incompatibilities.find(mod_id);
    if (it == mod_incompatibilities.end() || it->second.reason == ModIncompatibilityReason::None) return false;
    if (is_every_version(it->second.up_to_version)) return true;
    return compare_versions(version, it->second.up_to_version) <= 0;
}

ModIncompatibilityReason ModContext::get_mod_incompatibility_reason(const std::string& mod_id) const {
    auto it = mod_incompatibilities.find(mod_id);
    return it == mod_incompatibilities.end() ? ModIncompatibilityReason::None : it->second.reason;
}

int ModContext::get_dependency_status(size_t mod_index, const std::string& dependency_id) const {
    if (mod_index >= opened_mods.size()) return 1;
    const auto& manifest = opened_mods[mod_index].manifest;
    auto dep = manifest.dependencies_by_id.find(dependency_id);
    if (dep == manifest.dependencies_by_id.end() || dep->second >= manifest.dependencies.size()) return 1;
    auto loaded = loaded_mods_by_id.find(dependency_id);
    if (loaded == loaded_mods_by_id.end() || loaded->second >= opened_mods.size()) return 2;
    const Version& have = opened_mods[loaded->second].manifest.version;
    return compare_versions(have, manifest.dependencies[dep->second].version) < 0 ? 3 : 0;
}

// -2 stands for every game and comes from an empty id; -1 is an unknown game, for which
// mod_counts_for_game accepts no mod. The two must stay distinct, or a mistyped id would list
// everything.
int64_t ModContext::game_filter(const std::string& mod_game_id) const {
    if (mod_game_id.empty()) return -2;
    auto it = registered_games.find(mod_game_id);
    return it == registered_games.end() ? -1 : int64_t(it->second);
}

bool ModContext::mod_counts_for_game(size_t mod_index, int64_t game) const {
    if (game == -2) return true;
    if (game < 0 || mod_index >= opened_mods.size()) return false;
    const auto& g = opened_mods[mod_index].game_indices;
    return std::find(g.begin(), g.end(), size_t(game)) != g.end();
}

ModDetails ModContext::details_of(const OpenedMod& mod) const {
    const auto& m = mod.manifest;
    ModDetails d;
    d.mod_id = m.mod_id;
    d.display_name = m.display_name;
    d.description = m.description;
    d.short_description = m.short_description;
    d.version = m.version;
    d.authors = m.authors;
    d.dependencies = m.dependencies;
    d.runtime_toggleable = mod.runtime_toggleable;
    d.enabled_by_default = m.enabled_by_default;
    d.custom_gamemode = m.custom_gamemode;
    return d;
}

std::vector<ModDetails> ModContext::get_mod_details(const std::string& mod_game_id) const {
    std::vector<ModDetails> out;
    const int64_t game = game_filter(mod_game_id);
    for (size_t index : mod_order)
        if (index < opened_mods.size() && mod_counts_for_game(index, game))
            out.push_back(details_of(opened_mods[index]));
    return out;
}

std::optional<ModDetails> ModContext::get_details_for_mod(const std::string& mod_id) const {
    const OpenedMod* mod = find_opened(mod_id);
    if (!mod) return std::nullopt;
    return details_of(*mod);
}

size_t ModContext::count_custom_gamemode_mods(const std::string& mod_game_id, bool include_inactive) const {
    const int64_t game = game_filter(mod_game_id);
    size_t count = 0;
    for (size_t i = 0; i < opened_mods.size(); ++i) {
        const auto& m = opened_mods[i].manifest;
        if (m.custom_gamemode && mod_counts_for_game(i, game) && (include_inactive || is_active(m.mod_id))) ++count;
    }
    return count;
}

void ModContext::set_mod_index(const std::string& mod_game_id, const std::string& mod_id, uint64_t index) {
    std::vector<size_t> moved_types;
    {
        std::lock_guard lock(mods_mutex);
        auto found = opened_mods_by_id.find(mod_id);
        if (found == opened_mods_by_id.end()) return;
        const size_t moved = found->second;
        const int64_t game = game_filter(mod_game_id);

        bool inserted = false, removed = false;
        uint64_t counted = 0;
        size_t j = 0;
        // One pass both inserts the new entry and erases the old, whichever comes first. Among
        // three mods A, B, C of one game, moving C to 0 inserts it ahead of A and then erases the
        // old C at the end, giving C, A, B. Moving A to 2 erases it first and runs out of entries
        // before an insertion, so it is appended after the loop: B, C, A.
        while (j < mod_order.size() && !(inserted && removed)) {
            const size_t entry = mod_order[j];
            if (!mod_counts_for_game(entry, game)) {
                if (entry == moved && !removed) {
                    mod_order.erase(mod_order.begin() + ptrdiff_t(j));
                    removed = true;
                } else {
                    ++j;
                }
                continue;
            }
            if (!inserted && counted == index) {
                mod_order.insert(mod_order.begin() + ptrdiff_t(j), moved);
                inserted = true;
            } else if (entry == moved && !removed) {
                mod_order.erase(mod_order.begin() + ptrdiff_t(j));
                removed = true;
            }
            ++counted;
            ++j;
        }
        if (!inserted) mod_order.push_back(moved);
        rebuild_order_positions();
        moved_types = opened_mods[moved].content_type_ids;
    }
    // Run after the lock is released, unlike the callbacks in enable_mod, from the copy of the
    // type ids taken under it.
    for (size_t id : moved_types)
        if (id < content_types.size() && content_types[id].on_reordered) content_types[id].on_reordered(*this);
    push_config_request(ModConfigQueueSave{});
}

// Refuses a mod that needs a newer version than this one and names that version in error_text. The
// enabled callbacks run only after that check, so a refusal leaves nothing for undo_mod_load to
// take back.
ModLoadError ModContext::start_mod_load(OpenedMod& mod, std::string& error_text) {
    mod.section_load_addresses.clear();
    if (compare_versions(get_project_version(), mod.manifest.minimum_zarn_version) < 0) {
        error_text = version_to_string(mod.manifest.minimum_zarn_version);
        return ModLoadError::RequiresNewerVersion;
    }
    call_content_callbacks(mod, true);
    return ModLoadError::Good;
}

void ModContext::undo_mod_load(OpenedMod& mod) { call_content_callbacks(mod, false); }

// Registered as the enabled callback of the code content type. The mod has to be in
// loaded_mods_by_id before start_mod_load runs, or it is left out of loaded_code_mods.
void ModContext::add_loaded_code_mod(ModContext& context, OpenedMod& mod) {
    auto it = context.loaded_mods_by_id.find(mod.manifest.mod_id);
    if (it != context.loaded_mods_by_id.end()) context.loaded_code_mods.push_back(it->second);
}

// 1 is the one version accepted and -1 means none was given, which leaves error_text alone. Other
// values are printed as unsigned, so -2 would read 4294967294.
CodeModLoadError validate_mod_api_version(int32_t api_version, std::string& error_text) {
    if (api_version == 1) return CodeModLoadError::Good;
    if (api_version == -1) return CodeModLoadError::NoSpecifiedApiVersion;
    error_text = std::to_string(uint32_t(api_version));
    return CodeModLoadError::UnsupportedApiVersion;
}

// ---- game mode, paths and look-ups ----

void ModContext::set_latest_game_mode(const std::string& game_mode) {
    {
        std::lock_guard lock(mods_mutex);
        latest_game_mode = game_mode;
    }
    // The request carries no name: the writer reads latest_game_mode when it writes, so of several
    // quick changes the last one is stored.
    push_config_request(ModConfigSetLatestGamemode{});
}

std::string ModContext::get_latest_game_mode() {
    std::lock_guard lock(mods_mutex);
    return latest_game_mode;
}

void ModContext::set_mods_json_path(const fs::path& path) { mods_json_path = path; }
void ModContext::set_mod_config_folder(const fs::path& path) { mod_config_folder = path; }

const zarn::config::ConfigSchema& ModContext::get_mod_config_schema(const std::string& mod_id) const {
    const OpenedMod* mod = find_opened(mod_id);
    return mod ? mod->config->get_config_schema() : empty_config_schema;
}

zarn::config::Config* ModContext::get_mod_config(const std::string& mod_id) {
    auto it = opened_mods_by_id.find(mod_id);
    return it == opened_mods_by_id.end() ? nullptr : opened_mods[it->second].config.get();
}

const std::vector<char>& ModContext::get_mod_thumbnail(const std::string& mod_id) const {
    const OpenedMod* mod = find_opened(mod_id);
    return mod ? mod->thumbnail : empty_bytes;
}

zarn::config::ConfigValue ModContext::get_mod_config_value(uint64_t mod_index, const std::string& option_id) {
    if (mod_index >= opened_mods.size() || !opened_mods[mod_index].config) return {};
    // Keeps the read from overlapping with the writer thread, which builds the stored document
    // under the same mutex.
    std::lock_guard lock(config_storage_mutex);
    return opened_mods[mod_index].config->get_option_value(option_id);
}

// Looks for a bare file name as given; a path with folders in it finds nothing.
std::string ModContext::get_mod_id_from_path(const fs::path& file_name) const {
    auto it = opened_mods_by_path.find(file_name.string());
    return it == opened_mods_by_path.end() ? std::string() : opened_mods[it->second].manifest.mod_id;
}

fs::path ModContext::get_mod_path(const std::string& mod_id) const {
    const OpenedMod* mod = find_opened(mod_id);
    return mod ? mod->manifest.mod_root_path : fs::path();
}

int64_t ModContext::get_mod_order_index(const std::string& mod_id) const {
    auto it = opened_mods_by_id.find(mod_id);
    return it == opened_mods_by_id.end() ? -1 : get_mod_order_position(it->second);
}

int64_t ModContext::get_mod_order_position(size_t mod_index) const {
    return mod_index < mod_order_positions.size() ? mod_order_positions[mod_index] : -1;
}

std::string ModContext::get_mod_id(size_t mod_index) const {
    return mod_index < opened_mods.size() ? opened_mods[mod_index].manifest.mod_id : std::string();
}

std::string ModContext::get_mod_display_name(size_t mod_index) const {
    return mod_index < opened_mods.size() ? opened_mods[mod_index].manifest.display_name : std::string();
}

fs::path ModContext::get_mod_file_path(size_t mod_index) const {
    return mod_index < opened_mods.size() ? opened_mods[mod_index].manifest.mod_root_path : fs::path();
}

Version ModContext::get_mod_version(size_t mod_index) const {
    return mod_index < opened_mods.size() ? opened_mods[mod_index].manifest.version : Version();
}

// Gives the dependency's name and the import's own name. An import whose dependency index is out
// of range still returns its name, with an empty dependency.
std::pair<std::string, std::string> ModContext::get_mod_import_names(size_t mod_index, size_t import_index) const {
    if (mod_index >= opened_mods.size()) return {};
    if (!opened_mods[mod_index].symbol_context) return {};
    const auto& symbols = *opened_mods[mod_index].symbol_context;
    if (import_index >= symbols.imports.size()) return {};
    const auto& import = symbols.imports[import_index];
    std::string dependency =
        import.dependency_index < symbols.dependencies.size() ? symbols.dependencies[import.dependency_index] : "";
    return {dependency, import.name};
}

// ---- the writer thread ----

void ModContext::write_mods_json_now() {
    // Taken before the snapshot and held through the write, so that two callers cannot store their
    // snapshots in the wrong order. mods_mutex is held only for copying, which keeps the disk
    // write from blocking its other users.
    std::lock_guard file_lock(list_file_mutex);
    std::set<std::string> enabled;
    std::vector<std::string> order;
    std::string mode;
    {
        std::lock_guard lock(mods_mutex);
        enabled = enabled_mods;
        for (size_t index : mod_order)
            if (index < opened_mods.size()) order.push_back(opened_mods[index].manifest.mod_id);
        mode = latest_game_mode;
    }
    // Until the mod folders are set up there is no place for the list.
    if (!mods_json_path.empty() && !write_mods_json(mods_json_path, mode, enabled, order))
        std::fprintf(stderr, "[mods] %s could not be saved: %s\n", mods_json_path.c_str(),
                     platform::last_write_error().c_str());
}

void mod_config_thread(ModContext& context) {
    std::set<std::string> pending_mods;
    bool write_list = false;
    bool running = true;
    auto handle = [&](ModConfigQueueEntry& request) {
        // The numbers are positions in the ModConfigQueueEntry variant, and push_config_request
        // tests the same ones; reordering its alternatives means changing both places.
        switch (request.index()) {
        case 0: pending_mods.insert(std::get<ModConfigQueueSaveMod>(request).mod_id); break;
        case 1:
        case 3: write_list = true; break;
        default: running = false; break;
        }
    };
    auto& queue = context.config_queue->queue;
    while (running) {
        ModConfigQueueEntry request;
        // Sleeps until something is asked for, then keeps gathering until write_delay passes
        // without a new request. Each arrival restarts that wait, so a burst of toggles ends in
        // one write.
        queue.wait_dequeue(request);
        handle(request);
        while (running && queue.wait_dequeue_timed(request, context.write_delay)) handle(request);
        if (!running) break;

        if (!pending_mods.empty()) {
            // Documents are built under the locks; the files are written after, to paths
            // taken then, so a rescan meanwhile cannot pull a store away from under the write.
            std::vector<std::pair<fs::path, nlohmann::json>> documents;
            {
                // mods_mutex is taken before config_storage_mutex; code that needs both must keep
                // this order to avoid a deadlock. A mod closed since its request was made is
                // skipped.
                std::lock_guard lock(context.mods_mutex);
                for (const auto& id : pending_mods) {
                    auto it = context.opened_mods_by_id.find(id);
                    if (it == context.opened_mods_by_id.end()) continue;
                    std::lock_guard storage(context.config_storage_mutex);
                    const auto& config = *context.opened_mods[it->second].config;
                    documents.emplace_back(config.get_config_file_path(), config.build_json());
                }
            }
            for (const auto& [path, document] : documents) zarn::config::write_json_document(path, document);
            pending_mods.clear();
        }
        if (write_list) {
            write_list = false;
            // Cleared before the write: a change queued while the file is being written sets the
            // flag again, and clearing it afterwards would lose that mark, which scan_mod_folder
            // relies on.
            context.save_pending = false;
            context.write_mods_json_now();
        }
    }
}

// All or nothing: one element that is not a string empties out and fails the whole array, so
// callers do not see half a list. An empty array is valid.
bool json_to_string_vector(const nlohmann::json& value, std::vector<std::string>& out) {
    out.clear();
    if (!value.is_array()) return false;
    out.reserve(value.size());
    for (const auto& e : value) {
        if (!e.is_string()) {
            out.clear();
            return false;
        }
        out.push_back(e.get<std::string>());
    }
    return true;
}

} // namespace zarn::mods
