// Full-screen dialogs in a UI context of their own: a dimming overlay, a centred box with a header
// and a body, and a bar of the menu inputs' prompts. The tabbed form puts a tab strip into the
// header, builds the current tab's content on demand and asks a tab before it is left.
#pragma once

#include "zarnui/config_page.hpp"
#include "zarnui/tabs.hpp"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarnui {

enum class ModalType : int { Normal = 0 };
enum class TabCloseContext : int { SwitchTab = 0, CloseModal = 1 };

// The game input a menu action is bound to; 24 (none) for an action without one.
int get_menu_action_input(MenuAction action);
// The input device (0 controller, 1 keyboard) and profile whose bindings work the menus now.
void prompt_source(int& device, int& profile);

class ModalOverlay : public Element {
public:
    ModalOverlay(ResourceId id, Element* parent);
    ~ModalOverlay() override = default;
    void process_event(const Event&) override {}
    std::string_view get_type_name() override { return "ModalOverlay"; }
    Element* owner = nullptr;
};

class Modal : public Element {
public:
    Modal(ResourceId id, Document* parent, ContextId context, ModalType type);
    ~Modal() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Modal"; }
    virtual void open();
    virtual bool close();
    void set_menu_action(MenuAction action, std::function<void()> callback, const std::string& label);
    void set_on_close_callback(std::function<void()> callback) { on_close = std::move(callback); }

    struct ActionEntry {
        std::function<void()> callback;
        std::string label;
    };

    bool is_open = false;
    Element* box = nullptr;
    ConfigHeaderFooter* header = nullptr;
    ModalOverlay* overlay = nullptr;
    Element* body = nullptr;
    Element* prompt_bar = nullptr;
    ModalType type;
    std::function<void()> on_close;
    std::unordered_map<MenuAction, ActionEntry> menu_actions;
    int prompt_device = 2;
    int prompt_profile = -1;
    // The menu bindings the bar was built from: a rebinding shows without a change of profile.
    std::vector<uint64_t> prompt_bindings;
    ContextId context;

    // Rebuilds the prompts from the current bindings of the menu inputs.
    void build_prompt_bar();
};

struct TabContext {
    virtual ~TabContext() = default;
    std::string name;
    std::string id;
    std::function<void(ContextId, Element*)> builder;
    std::function<bool(TabCloseContext)> can_close;
    std::function<void(TabCloseContext)> on_close;
};

class TabbedModal : public Modal {
public:
    TabbedModal(ResourceId id, Document* parent, ContextId context, ModalType type);
    ~TabbedModal() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "TabbedModal"; }
    void open() override;
    bool close() override;
    static TabbedModal* create(ModalType type);
    void add_tab(const std::string& name, const std::string& id, std::function<void(ContextId, Element*)> builder,
                 std::function<bool(TabCloseContext)> can_close = nullptr,
                 std::function<void(TabCloseContext)> on_close = nullptr);
    void set_active_tab(int index);
    void set_active_tab_by_id(const std::string& id);
    void set_tab_enabled(const std::string& id, bool enabled);

    std::vector<TabContext> tabs;
    TabSet* tab_set = nullptr;
    int rendered_tab = -1;
    int current_tab = -1;

protected:
    void initialize_tab(TabContext& tab);

private:
    bool valid(int index) const { return index >= 0 && index < int(tabs.size()); }
    // Asks the current tab to let go; false (and the strip put back) on a veto.
    bool leave_current(TabCloseContext why);
    int find_tab(const std::string& id) const;
    void step_tab(int step);
};

} // namespace zarnui
