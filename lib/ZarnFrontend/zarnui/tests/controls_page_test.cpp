// The controls tab, its player cards and the player assignment: two virtual pads assigned through
// the modal and a button rebound on the page survive a restart of the program (controls.json),
// then the page's single-player and multiplayer layouts and the assignment's footer states.
#include "zarnui/controls_page.hpp"

#include "settings_startup.hpp"
#include "synthetic_input.hpp"

#include "zarnui/assign_players_modal.hpp"
#include "zarnui/config.hpp"
#include "zarnui/input_services.hpp"
#include "zarnui/modal.hpp"
#include "zarnui/prompt.hpp"

#include "zarn/game.hpp"
#include "zarninput/devices.hpp"
#include "zarninput/zarninput.hpp"

#include <SDL2/SDL.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace zarnui::test {
namespace {

namespace fs = std::filesystem;
using zarninput::GameInput;
using zarninput::InputDevice;
using zarninput::InputField;

// An SDL virtual game controller; the product id tells two of them apart.
struct Pad {
    // Attaches the joystick, opens it as a controller and keeps its instance id. If a step fails,
    // controller stays null, so the tests assert on it before using the pad. The instance id is
    // kept beside the index because SDL may renumber device indices as joysticks come and go,
    // while an instance id stays with its device.
    explicit Pad(uint16_t product) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = 0x2E8A;
        desc.product_id = product;
        desc.name = product == 1 ? "Pad One" : product == 2 ? "Pad Two" : "Pad Three";
        index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0) controller = SDL_GameControllerOpen(index);
        if (controller != nullptr) instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    }
    ~Pad() {
        if (controller == nullptr) return;
        SDL_GameControllerClose(controller);
        // Detaching needs a device index, and the one from the constructor may have shifted since,
        // so the current index is looked up by instance id. Instance ids are unique, so at most
        // one joystick matches.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    }
    // The events the main thread hands the input library.
    void plug_in() const {
        SDL_Event e{};
        e.type = SDL_CONTROLLERDEVICEADDED;
        // SDL identifies the device by index in an added event but by instance id in button
        // events, which is why press uses the other field.
        e.cdevice.which = index;
        zarninput::handle_event(e);
    }
    void press(int button) const {
        SDL_Event e{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.which = instance;
        e.cbutton.button = uint8_t(button);
        e.cbutton.state = SDL_PRESSED;
        zarninput::handle_event(e);
        // The release follows at once, so no button stays held for the next assignment or binding
        // scan.
        e.type = SDL_CONTROLLERBUTTONUP;
        e.cbutton.state = SDL_RELEASED;
        zarninput::handle_event(e);
    }
    // Asks the library each time, since a pad can gain a profile during a test. The result is
    // negative while the pad has none.
    int profile() const { return zarninput::get_controller_profile_index(controller); }
    SDL_GameController* controller = nullptr;
    int instance = -1;
    int index = -1;
};

// The binding the tests record or set by hand. An InputField pairs an input type with an id, and
// the pair {0, 0} stands for an empty slot.
const InputField kButtonY{uint32_t(zarninput::InputType::ControllerButton), SDL_CONTROLLER_BUTTON_Y};

// An element's event, sent with its context open as the frame sends it.
void send(ContextId context, Element* e, const Event& event) {
    // The event goes straight to the element, so where it lies on the screen plays no part; tests
    // that use click() on a page element scroll it into view first. Callers leave the context
    // closed, because this opens and closes it itself.
    context.open();
    e->handle_event(event);
    context.close();
}
const Event kClick{EventType::Click, EventClick{}};

class ControlsTab : public SyntheticInputTest {
protected:
    // The base fixture's context is closed first, since the screens and send() open contexts of
    // their own. The data folder is registered before start_program loads any file, and the UI
    // services are installed before clear_players, whose last event lets the input library act on
    // them.
    void SetUp() override {
        SyntheticInputTest::SetUp();
        context.close();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        const char* restart = std::getenv("ZARNUI_RESTART_DIR");
        // The process id keeps test processes running at the same time out of each other's
        // folders. A restarted process gets its parent's folder instead and must not empty it,
        // because the controls.json in it is what it checks.
        dir = restart != nullptr ? fs::path(restart)
                                 : fs::temp_directory_path() / ("zarnui-controls-" + std::to_string(::getpid()));
        if (restart == nullptr) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        zarn::register_data_folder(dir);
        config::reset_for_tests();
        zarninput::set_ui_services(input_services());
        clear_players();
    }
    // No players are committed: an assignment with nobody in it, confirmed.
    static void clear_players() {
        // The library keeps its players for the life of the process, so those of an earlier test
        // would otherwise carry over. The empty event at the end gives the library the turn in
        // which it finishes its UI work, such as closing the assignment modal.
        zarninput::start_player_assignment();
        zarninput::finish_player_assignment();
        zarninput::handle_event(SDL_Event{});
    }
    // Players are cleared while the UI services are still installed, and the folder is
    // unregistered before it is deleted. The restarted process leaves the folder in place: its
    // parent still has to read restart.log from it and deletes it in its own TearDown.
    void TearDown() override {
        SyntheticInputTest::TearDown();
        clear_players();
        zarninput::set_ui_services({});
        zarninput::set_single_player_mode(false);
        config::reset_for_tests();
        zarn::register_data_folder({});
        if (std::getenv("ZARNUI_RESTART_DIR") == nullptr) fs::remove_all(dir);
    }
    // The program's start: the tabs, their files and controls.json, then the screens.
    void start_program(bool single_player, size_t max_players) {
        // Limits and mode are set before the tabs and screens are built from them. The minimum is
        // 2 throughout, so one assigned player leaves Confirm disabled; max_players decides how
        // many player cards appear.
        zarninput::set_player_count_limits(2, max_players);
        zarninput::set_single_player_mode(single_player);
        create_and_load_program_tabs();
        build_settings_screens();
    }
    ConfigPageControls* open_controls() {
        config::select_config_tab("controls");
        config::open_config_modal();
        frame({});
        frame({});
        const auto& children = config::get_config_modal()->body->get_children();
        // The page is expected as the first child of the modal's body. An empty body or a child of
        // another type gives null, which callers assert against.
        return children.empty() ? nullptr : dynamic_cast<ConfigPageControls*>(children.front());
    }
    fs::path dir;
};

// Run in a second process by the test below: the program starting again over the same data folder.
TEST_F(ControlsTab, DISABLED_RestartPhase) {
    // The flag that enables disabled tests would also run this one directly, without a folder
    // prepared by the parent, so it skips itself then.
    if (std::getenv("ZARNUI_RESTART_DIR") == nullptr) GTEST_SKIP() << "run by AssignmentAndRebindingSurviveARestart";
    // Virtual joysticks belong to the process that attached them, so the pads are made again here.
    // The same product ids as in the parent let the library recognise them from controls.json.
    Pad one(1), two(2);
    ASSERT_NE(one.controller, nullptr);
    start_program(false, 4);
    // controls.json knows both pads before they are plugged in again.
    ASSERT_GE(zarninput::find_known_controller(zarninput::get_controller_identity(one.controller)), 0);
    ASSERT_GE(zarninput::find_known_controller(zarninput::get_controller_identity(two.controller)), 0);
    // With one shared profile the next two checks would contradict each other, as one expects Y on
    // "A" and the other rules it out.
    ASSERT_NE(one.profile(), two.profile());
    EXPECT_EQ(zarninput::get_input_binding(one.profile(), GameInput::A, 0), kButtonY) << "the rebinding";
    EXPECT_NE(zarninput::get_input_binding(two.profile(), GameInput::A, 0), kButtonY) << "only that pad's profile";
    // Plugged in again in the order they were assigned, each player gets its pad's own profile.
    two.plug_in();
    one.plug_in();
    // No assignment runs in this process: the pads fill the player slots in the order they were
    // plugged in, so pad two is player 1 again.
    EXPECT_EQ(zarninput::get_player_slot(0, false)->controller, two.controller);
    EXPECT_EQ(zarninput::get_player_slot(1, false)->controller, one.controller);
    EXPECT_EQ(zarninput::get_player_profile_index(1, InputDevice::Controller), one.profile());
    EXPECT_EQ(zarninput::get_player_profile_index(0, InputDevice::Controller), two.profile());
    ConfigPageControls* page = open_controls();
    ASSERT_NE(page, nullptr);
    send(config::get_config_modal_context(), page->player_cards[1]->edit_profile_button, kClick);
    frame({});
    ASSERT_FALSE(page->rows.empty());
    EXPECT_EQ(page->rows[GameInput::A]->shown[0], kButtonY) << "the page shows it";
}

TEST_F(ControlsTab, AssignmentAndRebindingSurviveARestart) {
    Pad one(1), two(2);
    ASSERT_NE(one.controller, nullptr) << SDL_GetError();
    ASSERT_NE(two.controller, nullptr) << SDL_GetError();
    start_program(false, 4);
    ConfigPageControls* page = open_controls();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->player_cards.size(), 4u);
    ASSERT_NE(page->assign_players_button, nullptr);
    EXPECT_FALSE(page->player_cards[0]->edit_profile_button->is_enabled()) << "nobody assigned yet";

    // "Assign players": too few players, so an assignment starts and the modal opens.
    frame({mouse_motion(3, 3)});
    click(page->assign_players_button);
    ASSERT_TRUE(zarninput::is_assigning_players());
    AssignPlayersModal* modal = get_assign_players_modal();
    ASSERT_TRUE(modal->open);
    frame({});
    EXPECT_EQ(modal->player_cards.size(), 4u);
    EXPECT_EQ(modal->player_cards[0]->icon_state, PlayerCard::NextSlot);
    EXPECT_FALSE(modal->confirm_button->is_enabled());

    // The pads are plugged in during the assignment and join in the order they press a button.
    one.plug_in();
    two.plug_in();
    // Pad two presses first and so becomes player 1, although pad one was plugged in first. During
    // an assignment the button presses set the order, not the plugging in.
    two.press(SDL_CONTROLLER_BUTTON_A);
    frame({});
    EXPECT_EQ(modal->player_cards[0]->icon_state, PlayerCard::Controller);
    EXPECT_EQ(modal->player_cards[1]->icon_state, PlayerCard::NextSlot);
    EXPECT_FALSE(modal->confirm_button->is_enabled()) << "one of two";
    one.press(SDL_CONTROLLER_BUTTON_A);
    frame({});
    EXPECT_EQ(modal->player_cards[1]->icon_state, PlayerCard::Controller);
    ASSERT_TRUE(modal->confirm_button->is_enabled());
    click(modal->confirm_button);
    EXPECT_FALSE(zarninput::is_assigning_players());
    EXPECT_EQ(zarninput::get_player_slot(0, false)->controller, two.controller);
    EXPECT_EQ(zarninput::get_player_slot(1, false)->controller, one.controller);
    EXPECT_EQ(zarninput::get_player_profile_index(1, InputDevice::Controller), one.profile());

    // The input library's next event closes the modal and re-renders the page.
    zarninput::handle_event(SDL_Event{});
    EXPECT_FALSE(modal->open);
    frame({});
    ASSERT_EQ(page->player_cards.size(), 4u);
    EXPECT_TRUE(page->player_cards[1]->edit_profile_button->is_enabled());

    // Player 2 edits its profile and records pad one's Y for "A".
    page->player_cards[1]->edit_profile_button->scroll_into_view(false);
    // Lets the scroll take effect before the click is aimed at the button.
    frame({});
    click(page->player_cards[1]->edit_profile_button);
    frame({});
    ASSERT_TRUE(page->editing);
    EXPECT_EQ(page->profile_index, one.profile());
    ASSERT_EQ(page->rows.size(), 24u);
    // Rows are indexed by the input's enum value and binding buttons by slot, so this is the first
    // slot of "A".
    BindingButton* a = page->rows[GameInput::A]->binding_buttons[0];
    a->scroll_into_view(false);
    frame({});
    click(a);
    EXPECT_TRUE(zarninput::is_scanning_binding());
    EXPECT_TRUE(a->recording);
    one.press(SDL_CONTROLLER_BUTTON_Y);
    // The scan ends inside the press itself, while the button's own state and text are checked
    // after the next frame.
    EXPECT_FALSE(zarninput::is_scanning_binding());
    frame({});
    EXPECT_FALSE(a->recording);
    EXPECT_EQ(a->binding_text, kButtonY.to_string());
    EXPECT_EQ(zarninput::get_input_binding(one.profile(), GameInput::A, 0), kButtonY);

    // Closing the modal writes controls.json; then the program starts again.
    EXPECT_TRUE(config::get_config_modal()->close());
    ASSERT_TRUE(fs::exists(dir / "controls.json"));
    // The link gives this test program's full path, so the same binary can be started again
    // whatever the working directory is.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Leaks are this process's to report; the child would only repeat the system D-Bus
    // library's allocation that SDL's joystick start leaves behind.
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 ZARNUI_RESTART_DIR='" + dir.string() + "' '" + self +
        "' --gtest_filter=ControlsTab.DISABLED_RestartPhase --gtest_also_run_disabled_tests > '" +
        (dir / "restart.log").string() + "' 2>&1";
    // Blocks until the restarted process has ended, so its log is complete when it is read below.
    // The environment variable in the command is what makes SetUp keep the folder and RestartPhase
    // run.
    const int status = std::system(command.c_str());
    std::ifstream log_file(dir / "restart.log");
    const std::string log((std::istreambuf_iterator<char>(log_file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << log;
    // The exit status alone isn't enough: a filter that matches no test, for instance after a
    // rename, or a skipped test also ends with status 0. Both of those report 0 tests passed, so
    // the line with 1 test proves that the check ran.
    EXPECT_NE(log.find("[  PASSED  ] 1 test."), std::string::npos) << "the restarted program ran its check:\n" << log;
}

float length_of(Element* e, Rml::PropertyId id) {
    // Reads what the element itself sets, not an inherited or computed value. The result is -1
    // when nothing is set, which keeps "not set" apart from a length of 0.
    const Rml::Property* p = e->get_base()->GetLocalProperty(id);
    return p != nullptr ? p->GetFloat() : -1.0f;
}

InputField default_binding(InputDevice device, GameInput input, size_t slot) {
    const std::vector<InputField>& d = zarninput::get_default_mapping(device, input);
    // A slot beyond the default list gives {0, 0}, the same value as a cleared slot, so a slot
    // without a default compares equal after a reset.
    return slot < d.size() ? d[slot] : InputField{0, 0};
}

// Commits `keyboards` keyboard players through an assignment.
void commit_keyboard_players(int keyboards) {
    // This goes to the input library directly, without the modal. The minimum of two players holds
    // back the modal's Confirm button but not finish_player_assignment, so one keyboard player can
    // be committed too.
    zarninput::start_player_assignment();
    for (int i = 0; i < keyboards; ++i) zarninput::assign_keyboard_player();
    zarninput::finish_player_assignment();
    zarninput::handle_event(SDL_Event{});
}

TEST_F(ControlsTab, SinglePlayerShowsTheToggledDevicesProfile) {
    start_program(true, 4);
    ConfigPageControls* page = open_controls();
    ASSERT_NE(page, nullptr);
    const ContextId modal = config::get_config_modal_context();
    EXPECT_EQ(page->header->get_display(), Display::None) << "no header in single-player mode";
    EXPECT_EQ(page->footer->get_display(), Display::Flex);
    ASSERT_NE(page->device_toggle, nullptr);
    ASSERT_EQ(page->rows.size(), 24u);
    ASSERT_EQ(page->wrappers.size(), 2u);
    for (GameInputRow* row : page->rows) {
        auto* trailing = dynamic_cast<IconButton*>(row->trailing_button);
        ASSERT_NE(trailing, nullptr);
        // These two menu inputs carry a warning-styled trailing button; the other 22 rows have the
        // danger-styled one that clears the row.
        const bool reset = row->input == GameInput::TOGGLE_MENU || row->input == GameInput::ACCEPT_MENU;
        EXPECT_EQ(trailing->style, reset ? ButtonStyle::Warning : ButtonStyle::Danger) << row->get_id();
    }
    EXPECT_EQ(page->rows[18]->get_parent(), page->wrappers[1]) << "menu inputs have their own group";
    EXPECT_EQ(page->profile_index, zarninput::get_sp_controller_profile_index());
    struct View {
        bool keyboard;
        Display menu;
        float first_top, first_bottom, menu_bottom;
    };
    // A copy, not a reference: if the page rebuilt its rows, the new pointers would differ from
    // these.
    const std::vector<GameInputRow*> rows = page->rows;
    // Controller, keyboard, then controller again, so the way back is checked too; the first view
    // needs no click. Hiding the menu group moves the 8 of bottom margin from the second wrapper
    // to the first, which leaves the visible list with the same margin at its end.
    for (const View& v : {View{false, Display::Block, 8, 0, 8}, View{true, Display::None, 8, 8, 0},
                          View{false, Display::Block, 8, 0, 8}}) {
        if (page->keyboard_view != v.keyboard) send(modal, page->device_toggle, kClick);
        EXPECT_EQ(page->keyboard_view, v.keyboard);
        EXPECT_EQ(page->profile_index, v.keyboard ? zarninput::get_sp_keyboard_profile_index()
                                                  : zarninput::get_sp_controller_profile_index());
        EXPECT_EQ(page->wrappers[1]->get_display(), v.menu);
        EXPECT_EQ(length_of(page->wrappers[0], Rml::PropertyId::MarginTop), v.first_top);
        EXPECT_EQ(length_of(page->wrappers[0], Rml::PropertyId::MarginBottom), v.first_bottom);
        EXPECT_EQ(length_of(page->wrappers[1], Rml::PropertyId::MarginBottom), v.menu_bottom);
        EXPECT_EQ(page->rows, rows) << "the rows stay; only their bindings change";
    }

    // Clearing empties both slots; "Reset to defaults" resets the toggled device's profile.
    const int pad = zarninput::get_sp_controller_profile_index();
    // This changes the profile behind the page's back, so the page is told to refresh its
    // bindings, with its context open, before the text is compared.
    zarninput::set_input_binding(pad, GameInput::B, 0, kButtonY);
    modal.open();
    page->refresh_bindings();
    modal.close();
    EXPECT_EQ(page->rows[GameInput::B]->binding_buttons[0]->binding_text, kButtonY.to_string());
    send(modal, page->rows[GameInput::B]->trailing_button, kClick);
    EXPECT_EQ(zarninput::get_input_binding(pad, GameInput::B, 0), (InputField{0, 0}));
    EXPECT_EQ(page->rows[GameInput::B]->binding_buttons[0]->binding_text, "") << "a cleared slot shows empty";
    // Gives the reset something to undo in a slot the page has not been told about, so the row's
    // value checked below must come from the reset's own refresh.
    zarninput::set_input_binding(pad, GameInput::Z, 1, kButtonY);
    auto* reset = dynamic_cast<Button*>(page->footer->right->get_children().front());
    ASSERT_NE(reset, nullptr);
    send(modal, reset, kClick);
    EXPECT_EQ(zarninput::get_input_binding(pad, GameInput::Z, 1),
              default_binding(InputDevice::Controller, GameInput::Z, 1));
    EXPECT_EQ(page->rows[GameInput::Z]->shown[1], default_binding(InputDevice::Controller, GameInput::Z, 1));
}

TEST_F(ControlsTab, PlayerCardRowsKeepTheirColumns) {
    struct Case {
        size_t players;
        size_t rows;
        size_t last_row_children;
        size_t spacers;
    };
    // A row holds up to four cards. Once there is more than one row, spacers fill the last one so
    // that its cards stay under the columns above: 5 players give 4 + 1, so the second row has one
    // card and 3 spacers, and 7 give 4 + 3 with 1 spacer. A single row is not filled up, so 2
    // players give 2 children.
    const Case cases[] = {{2, 1, 2, 0}, {4, 1, 4, 0}, {5, 2, 4, 3}, {7, 2, 4, 1}, {8, 2, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        // The player limit is applied when the program starts, so each case takes the fixture down
        // and sets it up again. The calls stay paired: the framework's SetUp is matched by the
        // first TearDown here, and the last SetUp by the framework's TearDown.
        TearDown();
        SetUp();
        start_program(false, c.players);
        ConfigPageControls* page = open_controls();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->player_cards.size(), c.players);
        EXPECT_EQ(page->body->right->get_display(), Display::None);
        EXPECT_EQ(page->footer->get_display(), Display::None);
        const auto& rows = page->body->left->get_children();
        ASSERT_EQ(rows.size(), c.rows);
        const auto& last = rows.back()->get_children();
        EXPECT_EQ(last.size(), c.last_row_children);
        size_t spacers = 0;
        // A spacer is recognised as a child that isn't a card but is 256 wide.
        for (Element* e : last)
            if (dynamic_cast<PlayerCard*>(e) == nullptr && length_of(e, Rml::PropertyId::Width) == 256.0f) ++spacers;
        EXPECT_EQ(spacers, c.spacers);
        EXPECT_EQ(length_of(rows.back(), Rml::PropertyId::MarginBottom), 0.0f);
        if (rows.size() > 1) {
            // A negative bottom margin pulls the second row up by 64; the last row has none below
            // it to pull.
            EXPECT_EQ(length_of(rows.front(), Rml::PropertyId::MarginBottom), -64.0f);
        }
    }
}

// With nobody assigned the page says what to do first; once a player is in, the hint goes.
TEST_F(ControlsTab, AHintWhileNoPlayerIsAssigned) {
    start_program(false, 4);
    ConfigPageControls* page = open_controls();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->assign_hint, nullptr);
    EXPECT_EQ(page->assign_hint->get_display(), Display::Block);
    update(config::get_config_modal_context());
    EXPECT_EQ(page->assign_hint->get_base()->GetInnerRML(),
              "No players are assigned yet. Choose &quot;Assign players&quot;, then press a button on each "
              "controller, or a key on the keyboard.");
    // The hint wraps beside the button; the button's own label keeps to one line.
    ASSERT_NE(page->assign_players_button, nullptr);
    Rml::Element* label = page->assign_players_button->label->get_base();
    // The limit lies between one and two lines of text. With a font size of 20 px it is 36 px: one
    // line of 24 px stays under it, while two lines of 48 px go over.
    EXPECT_LT(label->GetBox().GetSize(Rml::BoxArea::Content).y, 1.8f * label->GetComputedValues().font_size());
    Rml::Element* hint = page->assign_hint->get_base();
    EXPECT_GT(hint->GetBox().GetSize(Rml::BoxArea::Content).y, 1.8f * hint->GetComputedValues().font_size())
        << "the hint takes the lines it needs";
    commit_keyboard_players(1);
    // The request only marks the page; the frame after it does the rendering.
    page->request_render();
    frame({});
    EXPECT_EQ(page->assign_hint->get_display(), Display::None);
}

TEST_F(ControlsTab, EditingAPlayersProfileAndGoingBack) {
    start_program(false, 4);
    commit_keyboard_players(1);
    ConfigPageControls* page = open_controls();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->player_cards.size(), 4u);
    // A keyboard player gets a profile of its own; the options start with it.
    const int own = zarninput::find_keyboard_player_profile(0);
    ASSERT_GE(own, 0);
    EXPECT_EQ(zarninput::get_input_profile_name(own), "Keyboard (Player 1)");
    Select* select = page->player_cards[0]->profile_select;
    ASSERT_GE(select->options.size(), 2u);
    EXPECT_EQ(select->options[0].value, std::to_string(own));
    EXPECT_EQ(select->options[1].value, std::to_string(zarninput::get_sp_keyboard_profile_index()));
    EXPECT_FALSE(page->player_cards[1]->edit_profile_button->is_enabled()) << "an unassigned player";
    // Calls the card's callback directly, because the disabled button would not lead there. This
    // checks that the page itself turns down a player without a device.
    page->player_cards[1]->on_edit_profile(1);
    EXPECT_FALSE(page->editing) << "editing an unassigned player changes nothing";
    // Choosing an option changes the player's profile at once, before any editing; the page opened
    // next must therefore name the shared keyboard profile and not the player's own.
    page->player_cards[0]->on_profile_selected(0, zarninput::get_sp_keyboard_profile_index());
    EXPECT_EQ(zarninput::get_player_profile_index(0, InputDevice::Keyboard),
              zarninput::get_sp_keyboard_profile_index());

    send(config::get_config_modal_context(), page->player_cards[0]->edit_profile_button, kClick);
    frame({});
    ASSERT_TRUE(page->editing);
    ASSERT_NE(page->editing_label, nullptr);
    EXPECT_EQ(page->editing_text, "Editing: Keyboard (SP)");
    EXPECT_EQ(page->wrappers[1]->get_display(), Display::None) << "a keyboard player's menu inputs are hidden";
    ContextId modal = config::get_config_modal_context();
    modal.open();
    EXPECT_EQ(modal.get_focused_element(), page->rows.front()->binding_buttons.front()) << "the first binding";
    modal.close();
    ASSERT_NE(page->go_back_button, nullptr);
    send(modal, page->go_back_button, kClick);
    frame({});
    // Focus is checked after a second frame, once the cards are back on the page.
    frame({});
    EXPECT_FALSE(page->editing);
    EXPECT_EQ(page->go_back_button->get_display(), Display::None);
    EXPECT_EQ(page->assign_players_button->get_display(), Display::Flex);
    modal.open();
    EXPECT_EQ(modal.get_focused_element(), page->player_cards[0]->edit_profile_button) << "focus returns to the card";
    modal.close();
}

// "Reset to defaults" on the first keyboard player's own profile gives it the keyboard's keys
// again (it used to clear every binding and save the empty profile to controls.json).
TEST_F(ControlsTab, ResettingTheFirstKeyboardPlayerKeepsItsKeysInControlsJson) {
    start_program(false, 4);
    commit_keyboard_players(1);
    ConfigPageControls* page = open_controls();
    ASSERT_NE(page, nullptr);
    const int own = zarninput::find_keyboard_player_profile(0);
    ASSERT_GE(own, 0);
    // The expected keys are written out instead of being read from the default mapping, so an
    // empty default would fail the test and not pass by matching itself.
    const InputField space{uint32_t(zarninput::InputType::Keyboard), SDL_SCANCODE_SPACE};
    const InputField w{uint32_t(zarninput::InputType::Keyboard), SDL_SCANCODE_W};
    EXPECT_EQ(zarninput::get_input_binding(own, GameInput::Y_AXIS_POS, 0), w) << "the stick keys too";
    const InputField k5{uint32_t(zarninput::InputType::Keyboard), SDL_SCANCODE_5};
    zarninput::set_input_binding(own, GameInput::A, 0, k5);
    auto saved_a = [&] {
        // The file is opened anew on each call, since closing the modal rewrites it. The profile
        // is found by its key, not by its position, and -1, which is no key's scancode, means it
        // isn't in the file.
        std::ifstream in(dir / "controls.json");
        const nlohmann::json doc = nlohmann::json::parse(in);
        for (const auto& profile : doc["profiles"])
            if (profile["key"] == "keyboard_mp_player_0") return profile["mappings"]["A"][0]["input_id"].get<int>();
        return -1;
    };
    ASSERT_TRUE(config::get_config_modal()->close());
    EXPECT_EQ(saved_a(), SDL_SCANCODE_5) << "before: the user's own key";

    // The page is fetched again after the modal was closed, so no pointer from before the closing
    // is used.
    page = open_controls();
    ASSERT_NE(page, nullptr);
    send(config::get_config_modal_context(), page->player_cards[0]->edit_profile_button, kClick);
    frame({});
    ASSERT_TRUE(page->editing);
    // Makes sure that the reset below acts on the player's own profile and not on the shared
    // keyboard one.
    ASSERT_EQ(page->profile_index, own);
    auto* reset = dynamic_cast<Button*>(page->footer->right->get_children().front());
    ASSERT_NE(reset, nullptr);
    send(config::get_config_modal_context(), reset, kClick);
    EXPECT_EQ(zarninput::get_input_binding(own, GameInput::A, 0), space);
    EXPECT_EQ(zarninput::get_input_binding(own, GameInput::START, 0),
              (InputField{uint32_t(zarninput::InputType::Keyboard), SDL_SCANCODE_RETURN}));
    EXPECT_EQ(zarninput::get_input_binding(own, GameInput::Y_AXIS_POS, 0), w);
    // The reset changes the profile in memory; closing the modal is what writes it to the file
    // read next.
    ASSERT_TRUE(config::get_config_modal()->close());
    EXPECT_EQ(saved_a(), SDL_SCANCODE_SPACE) << "after: the keyboard's default, not an empty slot";
}

TEST_F(ControlsTab, AssignmentCardsAreaByPlayerCount) {
    struct Case {
        size_t players;
        size_t rows;
        size_t spacers;
        float max_height, card_padding_top;
    };
    // Rows again hold four cards: 13 players give 4 + 4 + 4 + 1, so the fourth row has 3 spacers.
    // That many rows also get a lower maximum height and a top padding of 20 on the cards, while
    // -1 means that the card sets no top padding of its own.
    const Case cases[] = {{4, 1, 0, 1080, -1}, {5, 2, 3, 1080, -1}, {13, 4, 3, 528, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        TearDown();
        SetUp();
        start_program(false, c.players);
        zarninput::start_player_assignment();
        open_assign_players_modal();
        AssignPlayersModal* modal = get_assign_players_modal();
        const auto& rows = modal->cards_area->get_children();
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows.back()->get_id(), "PlayerCardRowWrapper" + std::to_string(c.rows - 1));
        size_t spacers = 0;
        // The comparison adds 1 for each child that isn't a card.
        for (Element* e : rows.back()->get_children()) spacers += dynamic_cast<PlayerCard*>(e) == nullptr;
        EXPECT_EQ(spacers, c.spacers);
        EXPECT_EQ(length_of(modal->cards_area, Rml::PropertyId::MaxHeight), c.max_height);
        EXPECT_EQ(length_of(modal->player_cards[0], Rml::PropertyId::PaddingTop), c.card_padding_top);
        // Ends the running assignment before the next case takes the fixture down.
        zarninput::cancel_player_assignment();
    }
}

TEST_F(ControlsTab, AssignmentFooterFollowsTheAssignment) {
    start_program(false, 4);
    const ContextId context = get_assign_players_modal_context();
    AssignPlayersModal* modal = get_assign_players_modal();
    // Opens the context just for the query and closes it again, so send() and back() can be called
    // in between.
    auto focused = [&] {
        context.open();
        Element* e = context.get_focused_element();
        context.close();
        return e;
    };
    auto back = [&] {
        context.open();
        // Back is given to the modal itself, so the result doesn't depend on which button has the
        // focus.
        modal->handle_event({EventType::MenuAction, EventMenuAction{MenuAction::Back}});
        context.close();
    };
    auto shown = [](Element* e) { return e->get_display() != Display::None; };

    // Too few players: an assignment runs, nothing in the footer is usable, Back is ignored.
    zarninput::start_player_assignment();
    open_assign_players_modal();
    frame({});
    EXPECT_FALSE(shown(modal->keep_button));
    EXPECT_FALSE(modal->retry_button->is_enabled());
    EXPECT_EQ(modal->retry_button->label->get_base()->GetInnerRML(), "Retry");
    EXPECT_TRUE(shown(modal->confirm_button));
    EXPECT_FALSE(modal->confirm_button->is_enabled());
    // With no usable button in the footer, the focus rests on this element instead.
    EXPECT_EQ(focused(), modal->focus_sink);
    back();
    EXPECT_TRUE(zarninput::is_assigning_players()) << "Back is ignored below the minimum";

    // The keyboard joins; the next card offers a further keyboard player.
    zarninput::assign_keyboard_player();
    frame({});
    EXPECT_EQ(modal->player_cards[0]->icon_state, PlayerCard::Keyboard);
    EXPECT_EQ(modal->player_cards[0]->multiplayer_pill, nullptr);
    ASSERT_NE(modal->player_cards[1]->multiplayer_pill, nullptr);
    // The click adds a second keyboard player, which reaches the minimum of 2: the pill moves on
    // to the third card and Confirm becomes usable.
    send(context, modal->player_cards[1]->multiplayer_pill, kClick);
    frame({});
    EXPECT_EQ(modal->player_cards[1]->multiplayer_pill, nullptr) << "gone once the card is taken";
    EXPECT_NE(modal->player_cards[2]->multiplayer_pill, nullptr);
    EXPECT_TRUE(modal->confirm_button->is_enabled());
    EXPECT_TRUE(modal->retry_button->is_enabled());

    // Retry empties the table.
    send(context, modal->retry_button, kClick);
    frame({});
    EXPECT_TRUE(zarninput::is_assigning_players());
    EXPECT_FALSE(modal->confirm_button->is_enabled());
    EXPECT_EQ(modal->player_cards[0]->icon_state, PlayerCard::NextSlot);

    // Escape stops the assignment but leaves the modal open: its way out is offered again.
    zarninput::handle_event(key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(zarninput::is_assigning_players());
    frame({});
    frame({});
    EXPECT_TRUE(modal->open);
    EXPECT_TRUE(modal->retry_button->is_enabled());
    EXPECT_EQ(modal->retry_button->label->get_base()->GetInnerRML(), "Reassign");
    EXPECT_FALSE(shown(modal->confirm_button));
    EXPECT_EQ(focused(), modal->retry_button) << "nobody is committed, so Keep players is not offered";
    send(context, modal->retry_button, kClick);
    EXPECT_TRUE(zarninput::is_assigning_players());
    // Unlike Escape above, which left the modal open, cancelling through the library closes it, at
    // the library's next event.
    zarninput::cancel_player_assignment();
    zarninput::handle_event(SDL_Event{});
    EXPECT_FALSE(modal->open) << "the input library closes it";

    // Enough players committed: no assignment, "Keep players" focused, "Reassign" offered.
    commit_keyboard_players(2);
    // Two players meet the minimum, so opening the modal doesn't start an assignment by itself.
    open_assign_players_modal();
    frame({});
    frame({}); // the buttons' new looks are computed before they can take focus
    EXPECT_FALSE(zarninput::is_assigning_players());
    EXPECT_TRUE(shown(modal->keep_button));
    EXPECT_TRUE(modal->keep_button->is_enabled());
    EXPECT_FALSE(shown(modal->confirm_button));
    EXPECT_EQ(modal->retry_button->label->get_base()->GetInnerRML(), "Reassign");
    EXPECT_EQ(focused(), modal->keep_button);
    context.open();
    // Moves the focus away from Keep players, so that the first Back has somewhere to return it
    // from.
    modal->retry_button->focus();
    context.close();
    back();
    EXPECT_EQ(focused(), modal->keep_button) << "a first Back focuses Keep players";
    back();
    zarninput::handle_event(SDL_Event{});
    EXPECT_FALSE(modal->open) << "a second Back abandons";
    // Abandoning gives up the modal, not the players: the second one still has its keyboard.
    EXPECT_EQ(zarninput::get_player_device(1, false), InputDevice::Keyboard) << "the committed players stay";
}

TEST_F(ControlsTab, ACardOfAPadWithoutAProfileOffersTheSinglePlayerProfileFirst) {
    Pad pad(3); // a pad no other test has made a profile for
    ASSERT_NE(pad.controller, nullptr);
    start_program(true, 4);
    pad.plug_in(); // single-player mode: the pad waits for a profile of its own
    zarninput::start_player_assignment();
    pad.press(SDL_CONTROLLER_BUTTON_A);
    zarninput::finish_player_assignment();
    ASSERT_EQ(zarninput::get_player_device(0, false), InputDevice::Controller);
    // The case under test: the pad has a player slot but no profile, so the card must offer
    // another one first.
    ASSERT_LT(pad.profile(), 0);
    // The card is built alone in a context of its own, without the settings page; the context
    // stays open while the card is created and read.
    ContextId c = create_context();
    c.open();
    auto* card = c.create_element<PlayerCard>(c.get_root_element(), 0, false);
    ASSERT_FALSE(card->profile_select->options.empty());
    EXPECT_EQ(card->profile_select->options[0].value, std::to_string(zarninput::get_sp_controller_profile_index()));
    EXPECT_EQ(card->icon_state, PlayerCard::Controller);
    EXPECT_TRUE(card->edit_profile_button->is_enabled());
    c.close();
}

} // namespace
} // namespace zarnui::test
