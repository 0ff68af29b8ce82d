// Texture-pack actions: the UI queues them, the renderer context applies them on the graphics
// thread before each display list, and a reload of the texture cache's packs follows once per
// batch. Also the recognition of a mod's texture-pack switch option.
#pragma once

#include "zarn/config/config.hpp"

#include <filesystem>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace zarnui::renderer {

struct TexturePackEnableAction {
    std::string mod_id;
};
struct TexturePackDisableAction {
    std::string mod_id;
};
struct TexturePackSecondaryEnableAction {
    std::string mod_id;
};
struct TexturePackSecondaryDisableAction {
    std::string mod_id;
};
struct TexturePackUpdateAction {};
using TexturePackAction =
    std::variant<TexturePackEnableAction, TexturePackDisableAction, TexturePackSecondaryEnableAction,
                 TexturePackSecondaryDisableAction, TexturePackUpdateAction>;

// The option id a mod's configuration uses for its pack switch.
inline constexpr const char* kTexturePackOptionId = "_zarn_texture_pack_enabled";

void queue_texture_pack_action(TexturePackAction action);
void secondary_enable_texture_pack(const std::string& mod_id);
void secondary_disable_texture_pack(const std::string& mod_id);
// A Bool option, or an Enum of exactly two values, with the special id; other shapes of that id
// are reported in the error box when asked.
bool is_texture_pack_option(const zarn::config::ConfigOption& option, bool report_errors);

// A pack to load: a mod's file, read from its root.
struct TexturePackSource {
    std::filesystem::path path;
    std::string archive_root;
};

// What the packs are applied to: the renderer's texture cache.
class TexturePackTarget {
public:
    virtual ~TexturePackTarget() = default;
    // Replaces the loaded packs with these, in this order.
    virtual void load_replacements(const std::vector<TexturePackSource>& sources) = 0;
    virtual void clear_replacements() = 0;
};

// The two sets of the renderer context.
struct TexturePackSets {
    std::unordered_set<std::string> enabled_texture_packs;
    std::unordered_set<std::string> disabled_secondary_texture_packs;
};

// Drains the queue into the sets; when anything arrived, reloads the packs in use (enabled and
// not secondary-disabled, by ascending id) on the target, or clears them when none is. The mod
// file of each id comes from `mod_path`. False when the queue was empty.
bool apply_texture_pack_actions(TexturePackSets& sets, TexturePackTarget* target,
                                std::filesystem::path (*mod_path)(const std::string& mod_id));

} // namespace zarnui::renderer
