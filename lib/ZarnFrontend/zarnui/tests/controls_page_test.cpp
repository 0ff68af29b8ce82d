// The controls tab, its player cards and the player assignment: two virtual pads assigned through
// the modal and a button rebound on the page survive a restart of the program (controls.json),
// then the page's single-player and multiplayer layouts and the assignment's footer states.
#include "zarnui/controls_page.hpp"

#include "synthetic_input.hpp"

#include "zarnui/assign_players_modal.hpp"
#include "zarnui/config.hpp"
#include "zarnui/modal.hpp"
#include "zarnui/prompt.hpp"

#include "zarn/game.hpp"
#include "zarninput/devices.hpp"
#include "zarninput/ui_services.hpp"
#include "zarninput/zarninput.hpp"

#include <SDL2/SDL.h>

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
    explicit Pad(uint16_t product) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = 0x2E8A;
        desc.product_id = product;
        desc.name = product == 1 ? "Pad One" : "Pad Two";
        index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0) controller = SDL_GameControllerOpen(index);
        if (controller != nullptr) instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    }
    ~Pad() {
        if (controller == nullptr) return;
        SDL_GameControllerClose(controller);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    }
    // The events the main thread hands the input library.
    void plug_in() const {
        SDL_Event e{};
        e.type = SDL_CONTROLLERDEVICEADDED;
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
        e.type = SDL_CONTROLLERBUTTONUP;
        e.cbutton.state = SDL_RELEASED;
        zarninput::handle_event(e);
    }
    int profile() const { return zarninput::get_controller_profile_index(controller); }
    SDL_GameController* controller = nullptr;
    int instance = -1;
    int index = -1;
};

const InputField kButtonY{uint32_t(zarninput::InputType::ControllerButton), SDL_CONTROLLER_BUTTON_Y};

class ControlsTab : public SyntheticInputTest {
protected:
    void SetUp() override {
        SyntheticInputTest::SetUp();
        context.close();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        const char* restart = std::getenv("ZARNUI_RESTART_DIR");
        dir = restart != nullptr ? fs::path(restart) : fs::temp_directory_path() / ("zarnui-controls-" + std::to_string(::getpid()));
        if (restart == nullptr) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        zarn::register_data_folder(dir);
        config::reset_for_tests();
        zarninput::UiServices services;
        services.close_assign_players_modal = close_assign_players_modal;
        services.refresh_controls_page = [] {
            if (ConfigPageControls* page = ConfigPageControls::current()) page->request_render();
        };
        zarninput::set_ui_services(services);
        // No players are committed: an assignment with nobody in it, confirmed.
        zarninput::start_player_assignment();
        zarninput::finish_player_assignment();
        zarninput::handle_event(SDL_Event{});
    }
    void TearDown() override {
        SyntheticInputTest::TearDown();
        zarninput::set_ui_services({});
        zarninput::set_single_player_mode(false);
        config::reset_for_tests();
        zarn::register_data_folder({});
        if (std::getenv("ZARNUI_RESTART_DIR") == nullptr) fs::remove_all(dir);
    }
    // The program's start: the tabs, their files and controls.json, then the screens.
    void start_program(bool single_player, size_t max_players) {
        zarninput::set_player_count_limits(2, max_players);
        zarninput::set_single_player_mode(single_player);
        config::create_general_tab({true, false, false}, "General");
        config::create_graphics_tab("Graphics");
        config::create_controls_tab("Controls");
        config::create_sound_tab("Sound");
        config::finalize();
        init_prompt_elements();
        init_assign_players_modal();
        config::init_modal();
    }
    ConfigPageControls* open_controls() {
        config::select_config_tab("controls");
        config::open_config_modal();
        frame({});
        frame({});
        const auto& children = config::get_config_modal()->body->get_children();
        return children.empty() ? nullptr : dynamic_cast<ConfigPageControls*>(children.front());
    }
    fs::path dir;
};

// Run in a second process by the test below: the program starting again over the same data folder.
TEST_F(ControlsTab, DISABLED_RestartPhase) {
    if (std::getenv("ZARNUI_RESTART_DIR") == nullptr) GTEST_SKIP() << "run by AssignmentAndRebindingSurviveARestart";
    Pad one(1), two(2);
    ASSERT_NE(one.controller, nullptr);
    start_program(false, 4);
    // controls.json knows both pads before they are plugged in again.
    ASSERT_GE(zarninput::find_known_controller(zarninput::get_controller_identity(one.controller)), 0);
    ASSERT_GE(zarninput::find_known_controller(zarninput::get_controller_identity(two.controller)), 0);
    ASSERT_NE(one.profile(), two.profile());
    EXPECT_EQ(zarninput::get_input_binding(one.profile(), GameInput::A, 0), kButtonY) << "the rebinding";
    EXPECT_NE(zarninput::get_input_binding(two.profile(), GameInput::A, 0), kButtonY) << "only that pad's profile";
    // Plugged in again in the order they were assigned, each player gets its pad's own profile.
    two.plug_in();
    one.plug_in();
    EXPECT_EQ(zarninput::get_player_slot(0, false)->controller, two.controller);
    EXPECT_EQ(zarninput::get_player_slot(1, false)->controller, one.controller);
    EXPECT_EQ(zarninput::get_player_profile_index(1, InputDevice::Controller), one.profile());
    EXPECT_EQ(zarninput::get_player_profile_index(0, InputDevice::Controller), two.profile());
    ConfigPageControls* page = open_controls();
    ASSERT_NE(page, nullptr);
    page->player_cards[1]->edit_profile_button->handle_event({EventType::Click, EventClick{}});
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
    click(page->player_cards[1]->edit_profile_button);
    frame({});
    ASSERT_TRUE(page->editing);
    EXPECT_EQ(page->profile_index, one.profile());
    ASSERT_EQ(page->rows.size(), 24u);
    BindingButton* a = page->rows[GameInput::A]->binding_buttons[0];
    click(a);
    EXPECT_TRUE(zarninput::is_scanning_binding());
    EXPECT_TRUE(a->recording);
    one.press(SDL_CONTROLLER_BUTTON_Y);
    EXPECT_FALSE(zarninput::is_scanning_binding());
    frame({});
    EXPECT_FALSE(a->recording);
    EXPECT_EQ(a->binding_text, kButtonY.to_string());
    EXPECT_EQ(zarninput::get_input_binding(one.profile(), GameInput::A, 0), kButtonY);

    // Closing the modal writes controls.json; then the program starts again.
    EXPECT_TRUE(config::get_config_modal()->close());
    ASSERT_TRUE(fs::exists(dir / "controls.json"));
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command = "ZARNUI_RESTART_DIR='" + dir.string() + "' '" + self +
                                "' --gtest_filter=ControlsTab.DISABLED_RestartPhase --gtest_also_run_disabled_tests > '" + (dir / "restart.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream log_file(dir / "restart.log");
    const std::string log((std::istreambuf_iterator<char>(log_file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("[  PASSED  ] 1 test."), std::string::npos) << "the restarted program ran its check:\n" << log;
}

} // namespace
} // namespace zarnui::test
