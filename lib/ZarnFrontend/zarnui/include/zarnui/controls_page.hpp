// The controls tab: for one input profile every game input with its two binding slots, recording,
// clearing and resetting bindings; in multiplayer mode first one card per player, from which a
// player's profile is chosen or opened for editing, and the player assignment.
#pragma once

#include "zarnui/binding_button.hpp"
#include "zarnui/config_page.hpp"
#include "zarnui/icon_button.hpp"
#include "zarnui/player_card.hpp"
#include "zarnui/toggle.hpp"

#include "zarninput/zarninput.hpp"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace zarnui {

// Everything a row needs to know about one game input. The field input starts at COUNT, so whoever
// fills a context has to set it before the context names an input.
struct GameInputContext {
    std::string name;
    std::string description;
    zarninput::GameInput input = zarninput::GameInput::COUNT;
    bool clearable = true;
};

class ScrollBuffer : public Element {
public:
    ScrollBuffer(ResourceId id, Element* parent, float margin);
    std::string_view get_type_name() override { return "ScrollBuffer"; }
};

class GameInputRow : public Element {
public:
    // on_clear serves two actions, clearing and resetting a binding, and its bool reset tells them
    // apart.
    GameInputRow(ResourceId id, Element* parent, const GameInputContext& context, std::function<void()> on_focus,
                 std::function<void(zarninput::GameInput, int)> on_bind,
                 std::function<void(zarninput::GameInput, bool reset)> on_clear);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "GameInputRow"; }
    void update_bindings(const std::vector<zarninput::InputField>& bindings);

    // The braces value-initialise both fields, so neither slot is read as garbage before the first
    // bindings arrive.
    std::array<zarninput::InputField, 2> shown{};
    std::vector<BindingButton*> binding_buttons;
    Element* trailing_button = nullptr;
    ScrollBuffer* scroll_buffer = nullptr;
    // No default here, unlike GameInputContext::input: the constructor has to set it before
    // anything reads it.
    zarninput::GameInput input;
    // A member rather than a local because Element::add_style takes a bare Style pointer: the
    // style has to live as long as the row that uses it.
    Style highlight_style;
    // Of the constructor's three callbacks only this one has a member in the row.
    std::function<void()> on_focus;
};

class GameInputRowsWrapper : public Element {
public:
    GameInputRowsWrapper(ResourceId id, Element* parent, const std::string& heading, bool menu_group);
    std::string_view get_type_name() override { return "GameInputRowsWrapper"; }
    bool menu_group;
};

class ConfigPageControls : public ConfigPage {
public:
    ConfigPageControls(ResourceId id, Element* parent);
    ~ConfigPageControls() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ConfigPageControls"; }
    // Draws nothing itself, it only counts. Three calls take requested_version from 4 to 7 while
    // rendered_version stays at 4, so one redraw that catches up to 7 settles all three.
    void request_render() { ++requested_version; }
    void build_input_groups();
    void refresh_bindings();
    // The page that exists, or null.
    static ConfigPageControls* current();

    struct InputGroup {
        std::string heading;
        std::vector<GameInputContext> inputs;
    };

    int rendered_version = 0;
    int requested_version = 0;
    int selected_player = 0;
    // Starts at -1, which is no valid index, so test it before indexing with it.
    int profile_index = -1;
    // Unsigned, while selected_player is an int: in a direct comparison a selected_player of -1
    // would turn into a huge value and not count as less than 1.
    size_t player_count = 1;
    bool multiplayer = false;
    bool editing = true;
    bool keyboard_view = false;
    bool awaiting_binding = false;
    bool awaited_menu_input = false;
    bool focus_first_binding = false;
    bool return_focus_to_card = false;
    InputGroup groups[2];
    // These lists and the widget pointers below own nothing. When the widgets they point to are
    // destroyed, they have to be emptied or refilled before the next use.
    std::vector<PlayerCard*> player_cards;
    std::vector<GameInputRowsWrapper*> wrappers;
    std::vector<GameInputRow*> rows;
    IconToggle* device_toggle = nullptr;
    Element* description = nullptr;
    Label* editing_label = nullptr;
    std::string editing_text;
    Label* assign_hint = nullptr; // what to do first while nobody is assigned
    Button* go_back_button = nullptr;
    Button* assign_players_button = nullptr;

private:
    void render_header();
    void render_body();
    void render_footer();
    void render_body_players();
    void render_control_mappings();
    zarninput::InputDevice edited_device() const;
};

} // namespace zarnui
