// The game mode menu inside the launcher: one row per game mode (the base game first, then each
// enabled mod that declares a mode), each starting the game in that mode, and "Go back".
#pragma once

#include "zarnui/elements.hpp"

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace zarnui {

class GameModeOption : public Element {
public:
    GameModeOption(ResourceId id, Element* parent, std::function<void(const std::string&)> on_select,
                   std::string mode_id, const std::string& name, const std::string& thumbnail_source);
    ~GameModeOption() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "GameModeOption"; }

    std::string mode_id;
    std::function<void(const std::string&)> on_select;
    Image* thumbnail_image = nullptr;
    Element* text_column = nullptr;
    Label* name_label = nullptr;
    Style hover_style;
    Style focus_style;
    bool instant_scroll = false;
};

class GameModeMenu : public Element {
public:
    GameModeMenu(ResourceId id, Element* parent);
    ~GameModeMenu() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "GameModeMenu"; }

    void open(const std::string& game_id, const std::string& display_name, std::span<const uint8_t> thumbnail);
    void make_options();
    void close();
    void start_game_mode();

    Element* body = nullptr;
    Element* option_list = nullptr;
    std::vector<GameModeOption*> options;
    bool rebuild_pending = false;
    int32_t scroll_countdown = 0;
    std::string game_id;
    std::string display_name;
    std::span<const uint8_t> thumbnail;
    std::string scroll_target_mode;
    std::set<std::string> thumbnail_sources;

private:
    void release_thumbnails();
};

} // namespace zarnui
