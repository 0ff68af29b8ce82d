// The texture-pack action queue and its application.
#include "zarnui/texture_packs.hpp"

#include "zarnui/ui_state.hpp"

#include <concurrentqueue/concurrentqueue.h>

#include <algorithm>

namespace zarnui::renderer {

namespace {

// Queues texture-pack changes and applies them in one batch. The queue accepts actions from
// several threads; apply_texture_pack_actions drains it, updates the two id sets and reloads the
// target once from the result, however many actions were waiting. is_texture_pack_option decides
// whether a mod's config option can act as the switch for its pack.
moodycamel::ConcurrentQueue<TexturePackAction>& action_queue() {
    // Built on first use; 1024 is the initial capacity, and enqueue allocates more when needed.
    static moodycamel::ConcurrentQueue<TexturePackAction> queue(1024);
    return queue;
}

// The ending must read on from "but the config option", as it completes the sentence.
void report_bad_option(const zarn::config::ConfigOption& option, const char* ending) {
    const std::string text = "Mod has the special config option id for enabling an HD texture pack (\"" + option.id +
                             "\"), but the config option " + ending;
    message_box(text.c_str());
}

} // namespace

void queue_texture_pack_action(TexturePackAction action) { action_queue().enqueue(std::move(action)); }

void secondary_enable_texture_pack(const std::string& mod_id) {
    queue_texture_pack_action(TexturePackSecondaryEnableAction{mod_id});
}

void secondary_disable_texture_pack(const std::string& mod_id) {
    queue_texture_pack_action(TexturePackSecondaryDisableAction{mod_id});
}

bool is_texture_pack_option(const zarn::config::ConfigOption& option, bool report_errors) {
    using zarn::config::ConfigOptionType;
    if (option.id != kTexturePackOptionId) return false;
    if (option.type == ConfigOptionType::Bool) return true;
    if (option.type == ConfigOptionType::Enum) {
        const auto* data = std::get_if<zarn::config::EnumOptionData>(&option.type_data);
        // An enum needs exactly two values to serve as an on/off switch. Missing enum data is
        // rejected with the same message.
        if (data != nullptr && data->options.size() == 2) return true;
        if (report_errors) report_bad_option(option, "doesn't have exactly 2 values.");
        return false;
    }
    if (report_errors) report_bad_option(option, "is not an enum.");
    return false;
}

// Returns true if any action was dequeued, even if the sets end up as they were or target is null.
bool apply_texture_pack_actions(TexturePackSets& sets, TexturePackTarget* target,
                                std::filesystem::path (*mod_path)(const std::string& mod_id)) {
    bool any = false;
    TexturePackAction action;
    while (action_queue().try_dequeue(action)) {
        any = true;
        std::visit(
            [&sets](auto& a) {
                using A = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<A, TexturePackEnableAction>) sets.enabled_texture_packs.insert(a.mod_id);
                if constexpr (std::is_same_v<A, TexturePackDisableAction>) sets.enabled_texture_packs.erase(a.mod_id);
                // This set holds the ids that are switched off, so enabling erases and disabling
                // inserts.
                if constexpr (std::is_same_v<A, TexturePackSecondaryEnableAction>)
                    sets.disabled_secondary_texture_packs.erase(a.mod_id);
                if constexpr (std::is_same_v<A, TexturePackSecondaryDisableAction>)
                    sets.disabled_secondary_texture_packs.insert(a.mod_id);
            },
            action);
    }
    if (!any) return false;
    std::vector<std::string> in_use;
    // A pack must be enabled and not switched off secondarily: with a and b enabled and b in the
    // disabled set, a alone is loaded.
    for (const std::string& id : sets.enabled_texture_packs)
        if (sets.disabled_secondary_texture_packs.count(id) == 0) in_use.push_back(id);
    // Sorting makes the load order independent of the set's iteration order.
    std::sort(in_use.begin(), in_use.end());
    std::vector<TexturePackSource> sources;
    for (const std::string& id : in_use)
        sources.push_back({mod_path != nullptr ? mod_path(id) : std::filesystem::path{}, ""});
    if (target != nullptr) {
        if (sources.empty())
            target->clear_replacements();
        else
            target->load_replacements(sources);
    }
    return true;
}

} // namespace zarnui::renderer
