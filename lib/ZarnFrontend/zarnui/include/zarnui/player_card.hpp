// One player slot: on the controls page a large card with the player's device, the choice of its
// input profile and "Edit Profile"; in the player assignment a small card that follows the slot
// from free through waiting to taken.
#pragma once

#include "zarnui/elements.hpp"
#include "zarnui/select.hpp"

#include <functional>

namespace zarnui {

class PlayerCard : public Element {
public:
    PlayerCard(ResourceId id, Element* parent, int player, bool assignment_mode);
    ~PlayerCard() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "PlayerCard"; }
    // Per-frame refresh in the assignment modal.
    void update();
    void update_device_icon();
    void add_multiplayer_pill();

    // icon states
    enum IconState : int { Hidden = 0, Keyboard = 1, Controller = 2, FreeSlot = 3, NextSlot = 4 };

    Element* frame = nullptr;
    Svg* icon = nullptr;
    PillButton* multiplayer_pill = nullptr;
    Select* profile_select = nullptr;
    Button* edit_profile_button = nullptr;
    int player;
    bool assignment_mode;
    int icon_state = Hidden;
    bool was_next = false;
    bool focus_edit_requested = false;
    bool instant_scroll = false;
    std::function<void(int player, int profile)> on_profile_selected;
    std::function<void(int player)> on_edit_profile;
};

} // namespace zarnui
