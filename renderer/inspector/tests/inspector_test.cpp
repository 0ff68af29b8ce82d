// What the inspector's GUI layer takes of the window's keys: only what a focused text field wants.
#include "prism/inspector.hpp"
#include "prism/user_configuration.hpp"
#include "zarn_test/test_video.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>

using namespace Prism;

namespace {

class InspectorInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') {
            GTEST_SKIP() << "no display";
        }
        ASSERT_EQ(zarn_test::initTestVideo(), 0) << SDL_GetError();
        window = SDL_CreateWindow("inspector", 0, 0, 320, 240, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // Without the Vulkan backend the layer still frames the GUI and takes input.
        inspector = std::make_unique<Inspector>(nullptr, nullptr,
                                                static_cast<uint32_t>(UserConfiguration::GraphicsAPI::D3D12), window);
        ImGui::GetIO().IniFilename = nullptr;
    }

    void TearDown() override {
        inspector.reset();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    // One GUI frame with a window at the top left, optionally holding a focused text field.
    void frame(bool focusedText) {
        inspector->newFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(100, 100));
        ImGui::Begin("panel");
        if (focusedText) {
            ImGui::SetKeyboardFocusHere();
            ImGui::InputText("name", text, sizeof(text));
        }
        ImGui::End();
        inspector->endFrame();
    }

    static SDL_Event key(uint32_t type) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = SDL_SCANCODE_A;
        e.key.keysym.sym = SDLK_a;
        return e;
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<Inspector> inspector;
    char text[32] = {};
};

} // namespace

TEST_F(InspectorInputTest, KeysReachTheGameUnlessATextFieldHasTheKeyboard) {
    frame(false);
    frame(false);
    SDL_Event down = key(SDL_KEYDOWN), up = key(SDL_KEYUP);
    EXPECT_FALSE(inspector->handleSdlEvent(&down));
    EXPECT_FALSE(inspector->handleSdlEvent(&up));

    for (int i = 0; i < 3; i++) frame(true);
    ASSERT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
    EXPECT_TRUE(inspector->handleSdlEvent(&down));
    EXPECT_TRUE(inspector->handleSdlEvent(&up));

    // Events the layer has no use for are never taken.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(inspector->handleSdlEvent(&quit));
}

TEST(InspectorWithoutWindow, TakesNoEvents) {
    // A layer made for no window has no SDL backend to feed; events pass to the game.
    Inspector inspector(nullptr, nullptr, static_cast<uint32_t>(UserConfiguration::GraphicsAPI::D3D12), nullptr);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    EXPECT_FALSE(inspector.handleSdlEvent(&e));
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F4;
    EXPECT_FALSE(inspector.handleSdlEvent(&e));
    EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_F4]);
}
