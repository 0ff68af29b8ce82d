// The dialog in which devices take the player slots: one small card per slot while the input
// library runs an assignment, and "Confirm", "Retry"/"Reassign" and "Keep players".
#pragma once

#include "zarnui/player_card.hpp"

#include <vector>

namespace zarnui {

class AssignPlayersModal : public Element {
public:
    AssignPlayersModal(ResourceId id, Document* parent);
    ~AssignPlayersModal() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "AssignPlayersModal"; }
    void update_buttons();
    void rebuild_player_cards();
    void set_focus_sink_active(bool on);

    bool open = false;
    Element* cards_area = nullptr;
    Element* focus_sink = nullptr;
    std::vector<PlayerCard*> player_cards;
    Button* keep_button = nullptr;
    Button* retry_button = nullptr;
    Button* confirm_button = nullptr;
    // A button shown or enabled a moment ago takes focus only once its style is computed.
    Element* pending_focus = nullptr;
    // Whether an assignment ran at the last update: Escape ends one without closing the modal.
    bool was_assigning = false;
};

// Once, at UI start: the modal in a context of its own.
void init_assign_players_modal();
void open_assign_players_modal();
// The input library's close after a confirmation or an abandonment.
void close_assign_players_modal();
// Null before init_assign_players_modal.
AssignPlayersModal* get_assign_players_modal();
ContextId get_assign_players_modal_context();

} // namespace zarnui
