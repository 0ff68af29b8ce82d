// The option groups behind the configuration modal, its tab list, the one-time loading of every
// group and "controls.json", and the modal itself.
#include "zarnui/config.hpp"

#include "zarnui/controls_page.hpp"
#include "zarnui/icon_button.hpp"
#include "zarnui/modal.hpp"
#include "zarnui/options_page.hpp"
#include "zarnui/prompt.hpp"
#include "zarnui/ui_frame.hpp"

#include "zarn/config/config.hpp"
#include "zarn/game.hpp"
#include "zarn/runtime.hpp"
#include "zarninput/zarninput.hpp"

#include "platform/files.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace zarnui::config {

namespace detail {
// Set on entry of the matching create function (config_options.cpp).
bool general_created = false;
bool graphics_created = false;
bool sound_created = false;
} // namespace detail

namespace {

// One option group under the id that find_config() compares. The config is held by value, so its
// address is that of the deque element.
struct RegistryEntry {
    std::string id;
    zarn::config::Config config;
};

// What register_tab() collects until init_modal() hands each entry to the modal. The list is read
// there and nowhere else, so a tab registered later does not appear.
struct TabDefinition {
    std::string name;
    std::string id;
    std::function<void(ContextId, Element*)> builder;
    std::function<bool(TabCloseContext)> can_close;
    std::function<void(TabCloseContext)> on_close;
};

// A deque keeps the configs in place as groups are added.
std::deque<RegistryEntry> registry;
std::vector<TabDefinition> tab_definitions;
// Set by finalize() once every group has been read; init_modal() refuses to run before it, and
// write_missing_settings_files() does nothing.
bool loaded = false;
TabbedModal* config_modal = nullptr;

// Returns the first match in order of registration, or null. Code that needs the group to exist
// goes through get_config(), which throws instead.
zarn::config::Config* find_config(const std::string& id) {
    for (RegistryEntry& entry : registry)
        if (entry.id == id) return &entry.config;
    return nullptr;
}

TabbedModal& modal_or_throw() {
    if (config_modal == nullptr) throw std::runtime_error("Config modal has not been initialized.");
    return *config_modal;
}

std::filesystem::path controls_path() { return zarn::get_data_folder() / "controls.json"; }

std::mutex unsaved_mutex;
std::set<std::filesystem::path> unsaved; // files whose saves fail, the user told

// The end of a save of `file`: a failure is told once until the file is written again. Where the
// start said that nothing can be written to the data folder, the line is enough.
bool report_save(bool saved, const std::filesystem::path& file) {
    std::lock_guard lock(unsaved_mutex);
    if (saved) {
        unsaved.erase(file);
        return true;
    }
    // The second member is false when the path is already in the set, so a repeated failure of the
    // same file ends here without a line or a notice.
    if (!unsaved.insert(file).second) return false;
    const std::string why = platform::last_write_error();
    std::fprintf(stderr, "[config] %s could not be saved: %s\n", file.c_str(), why.c_str());
    if (platform::data_folder_read_only().empty())
        queue_ui_notice({"Settings could not be saved",
                         "\"" + file.filename().string() + "\" could not be saved (" + why +
                             "). The changes apply until the program ends; the next start goes back to the settings "
                             "saved before."});
    return false;
}

void save_controls() { report_save(zarninput::save_controls(controls_path()), controls_path()); }

} // namespace

// The file's path is the key under which a failure is remembered, so one failing group does not
// silence the message for another.
bool save_config(zarn::config::Config& config) {
    return report_save(config.save_config(), config.get_config_file_path());
}

void write_missing_settings_files() {
    // Before finalize() the values in memory have not been read from the files yet, so writing
    // them out would put defaults in place of settings.
    if (!loaded || !platform::data_folder_read_only().empty()) return;
    for (RegistryEntry& entry : registry) {
        zarn::config::Config& config = entry.config;
        const std::filesystem::path path = config.get_config_file_path();
        if (platform::path_entry(path)) continue;
        // The applied values only: a group's changes waiting for Apply stay waiting. Told after the
        // write, which may have made the folder again (and the log in it).
        if (report_save(config.write_config_file(config.build_json()), path))
            std::fprintf(stderr, "[config] %s was missing: written again from the settings in use\n", path.c_str());
    }
    // The controls are not in the registry and need their own check. The order of the two
    // conditions matters: the write is tried only when the file is absent, and the line is printed
    // only when the write succeeded.
    if (!platform::path_entry(controls_path()) &&
        report_save(zarninput::save_controls(controls_path()), controls_path()))
        std::fprintf(stderr, "[config] %s was missing: written again from the controls in use\n",
                     controls_path().c_str());
}

void write_settings_after_folder_remade() {
    static uint64_t seen = 0;
    const uint64_t remakes = platform::data_folder_remakes();
    if (remakes == seen) return;
    // Recorded before the write, so each change of the counter leads to one attempt. A count that
    // goes from 0 to 2 between two calls gives a single pass.
    seen = remakes;
    write_missing_settings_files();
}

void register_tab(const std::string& name, const std::string& id, std::function<void(ContextId, Element*)> builder,
                  std::function<bool(TabCloseContext)> can_close, std::function<void(TabCloseContext)> on_close) {
    tab_definitions.push_back({name, id, std::move(builder), std::move(can_close), std::move(on_close)});
}

// Adds an option group and the tab that shows it. The tab's callbacks capture the id and look the
// group up when they run, so they hold no pointer into the registry. The caller adds the options
// to the returned config before finalize() reads the file.
zarn::config::Config& create_config_tab(const std::string& name, const std::string& id, bool requires_confirmation) {
    registry.push_back({id, zarn::config::Config(name, id, requires_confirmation)});
    register_tab(
        name, id,
        [id](ContextId context, Element* parent) {
            zarn::config::Config* config = find_config(id);
            if (config == nullptr)
                throw std::runtime_error("No config with ID '" + id + "' has been added to the config modal.");
            create_options_page(context, parent, config, true);
        },
        [id, name](TabCloseContext why) {
            zarn::config::Config& config = get_config(id);
            // True lets the tab be left at once: the group has no Apply step, or nothing is
            // pending.
            if (!config.requires_confirmation || !config.has_unapplied_changes()) return true;
            // Worked out now because the prompt's buttons run after this callback has returned.
            // When the modal was being closed, either answer goes on to close it; when only the
            // tab was being left, the answer settles the changes and nothing more.
            const bool closing = why == TabCloseContext::CloseModal;
            open_prompt(
                name + " options have unapplied changes.", "Would you like to apply or discard the changes?", "Apply",
                "Discard",
                [id, closing] {
                    save_config(get_config(id));
                    if (closing) modal_or_throw().close();
                },
                [id, closing] {
                    get_config(id).discard_changes();
                    if (closing) modal_or_throw().close();
                },
                ButtonStyle::Success, ButtonStyle::Danger, 1);
            // Refuses for now, so that the pending changes are still there when the prompt is
            // answered.
            return false;
        },
        [id](TabCloseContext) {
            zarn::config::Config& config = get_config(id);
            // Groups without an Apply step are written every time their tab is left.
            if (!config.requires_confirmation) save_config(config);
        });
    // Adding to the end of a deque leaves references to its elements valid, so the caller can keep
    // this one while more groups are created. It ends when reset_for_tests() clears the registry.
    return registry.back().config;
}

// Adds no registry entry, since the bindings are kept by zarninput and not in a Config. With no
// can_close check the tab can be left at any time, and leaving it writes the controls.
void create_controls_tab(const std::string& name) {
    register_tab(
        name, "controls",
        [](ContextId context, Element* parent) { context.create_element<ConfigPageControls>(parent); }, nullptr,
        [](TabCloseContext) { save_controls(); });
}

// Has to run after the groups have been created and before init_modal(): a group added later would
// not be read from its file, and a second call throws.
void finalize() {
    if (loaded) throw std::runtime_error("Configurations have already been loaded.");
    // A missing or damaged file leaves the defaults in force; the results are not needed here.
    for (RegistryEntry& entry : registry) entry.config.load_config();
    zarninput::load_controls(controls_path());
    loaded = true;
}

// Builds the modal from the registered tabs, then adds the quit and close buttons to the right of
// its header. Runs once, after finalize(); either mistake throws.
void init_modal() {
    if (!loaded)
        throw std::runtime_error("Configurations have not been loaded. Call zarnui::config::finalize() first.");
    if (config_modal != nullptr) throw std::runtime_error("Config modal has already been initialized.");
    // Assigned before the tabs are added, so that a tab callback which reaches modal_or_throw()
    // during the setup finds the modal.
    config_modal = TabbedModal::create(ModalType::Normal);
    ContextId context = config_modal->context;
    context.open();
    for (const TabDefinition& tab : tab_definitions)
        config_modal->add_tab(tab.name, tab.id, tab.builder, tab.can_close, tab.on_close);
    config_modal->set_active_tab(0);
    auto* quit =
        context.create_element<IconButton>(config_modal->header->right, "icons/Quit.svg", ButtonStyle::Basic, 56);
    quit->add_pressed_callback([] {
        // A running game asks before quitting; without one there is nothing to lose and the
        // program ends at once.
        if (zarn::is_game_started())
            open_quit_game_prompt();
        else
            zarn::quit_game();
    });
    auto* close =
        context.create_element<IconButton>(config_modal->header->right, "icons/X.svg", ButtonStyle::Basic, 56);
    close->add_pressed_callback([] { modal_or_throw().close(); });
    context.close();
}

// The reference points into the registry, so changes made through it are seen by every other user
// of the group. An unknown id throws.
zarn::config::Config& get_config(const std::string& id) {
    if (zarn::config::Config* config = find_config(id)) return *config;
    throw std::runtime_error("Could not find config with ID '" + id + "'.");
}

ContextId get_config_modal_context() { return modal_or_throw().context; }

void select_config_tab(const std::string& id) {
    if (config_modal == nullptr)
        throw std::runtime_error("No tab with ID '" + id + "' has been added to the config modal.");
    config_modal->set_active_tab_by_id(id);
}

namespace {
// Runs `step` with the modal's own context open (opening focuses the active tab, closing leaves
// it), then gives the context that was open before back.
template <typename Step>
void in_modal_context(TabbedModal& modal, Step step) {
    const ContextId previous = try_close_current_context();
    modal.context.open();
    step();
    modal.context.close();
    if (previous.id != ContextId{}.id) previous.open();
}
} // namespace

void open_config_modal() {
    TabbedModal& modal = modal_or_throw();
    in_modal_context(modal, [&] { modal.open(); });
}

void close_config_modal_if_open() {
    // Does nothing before init_modal() or when the modal is closed already, unlike
    // open_config_modal(), which throws when there is no modal.
    if (config_modal == nullptr || !config_modal->is_open) return;
    in_modal_context(*config_modal, [] { config_modal->close(); });
}

TabbedModal* get_config_modal() { return &modal_or_throw(); }

Element* create_options_page(ContextId context, Element* parent, zarn::config::Config* config,
                             bool markup_descriptions) {
    return context.create_element<ConfigPageOptionsMenu>(parent, config, markup_descriptions);
}

// Puts the module back to the state before the first create call, so the sequence of create,
// finalize() and init_modal() can run again. Config references handed out earlier end here, and
// the modal is only forgotten, not destroyed.
void reset_for_tests() {
    registry.clear();
    tab_definitions.clear();
    loaded = false;
    config_modal = nullptr;
    detail::general_created = detail::graphics_created = detail::sound_created = false;
}

} // namespace zarnui::config
