// Shared test fixtures: a fresh input state per test and SDL virtual controllers.
#pragma once

#include "state.hpp"
#include "zarninput/zarninput.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace zarninput {
// googletest finds PrintTo by argument-dependent lookup, so it sits in the library's namespace and
// not in the test one. A failed comparison then shows type and id instead of raw bytes.
inline void PrintTo(const InputField& f, std::ostream* os) { *os << "{" << f.input_type << ", " << f.input_id << "}"; }
} // namespace zarninput

namespace zarninput::test {

// Every test starts from the state before the program's entry ran.
class InputTest : public ::testing::Test {
protected:
    // Resetting on both sides means a test inherits nothing and also leaves nothing behind for
    // tests that don't use this fixture.
    void SetUp() override { detail::reset_input_state(); }
    void TearDown() override { detail::reset_input_state(); }

    // The two built-in profiles as the loading of the controls file makes them without a file.
    static void make_builtin_profiles() {
        // The indices returned here feed the calls below, so both profiles must be added before
        // they are reset or given to player 0, who gets one per device kind.
        int kb = add_input_profile("keyboard_sp", "Keyboard (SP)", InputDevice::Keyboard, false);
        int pad = add_input_profile("controller_sp", "Controller (SP)", InputDevice::Controller, false);
        detail::profiles().sp_keyboard = kb;
        detail::profiles().sp_controller = pad;
        reset_profile_bindings(kb, InputDevice::Keyboard);
        reset_profile_bindings(pad, InputDevice::Controller);
        set_player_profile_index(0, pad, InputDevice::Controller);
        set_player_profile_index(0, kb, InputDevice::Keyboard);
    }

    // Writes straight into the committed table, without going through any assignment of players.
    // Slots from count onwards keep their old content; an empty vector just sets count to 0.
    static void commit_players(const std::vector<PlayerSlot>& slots) {
        auto& table = detail::devices().committed;
        for (size_t i = 0; i < slots.size(); ++i) table.slots[i] = slots[i];
        table.count = slots.size();
    }
};

inline void ensure_sdl() {
    // The static makes SDL_Init run once per process, while its result is checked again on each
    // call. ASSERT_TRUE needs a function returning void, and a failure leaves this function, not
    // the test that called it.
    static const bool ok = SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    ASSERT_TRUE(ok) << SDL_GetError();
}

// An SDL virtual joystick with a game-controller layout, opened as a game controller.
class VirtualPad {
public:
    // Nothing is thrown on failure: if attaching or opening fails, get() stays null and
    // instance_id() stays -1. Tests therefore assert get() before they use the pad.
    explicit VirtualPad(uint16_t vendor = 0x045E, uint16_t product = 0x028E, const char* name = "Virtual Pad") {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        // SDL hands this pointer back to the rumble callback, which as a plain C function can't
        // capture the pad. The object must stay at its address while attached, hence the deleted
        // copies below.
        desc.userdata = this;
        desc.Rumble = [](void* self, Uint16 low, Uint16 high) {
            auto* pad = static_cast<VirtualPad*>(self);
            // Recorded before the answer is chosen, so refused rumbles appear in the list too.
            pad->rumbles_.push_back({low, high});
            return pad->refuse_rumble_ ? -1 : 0;
        };
        int index = SDL_JoystickAttachVirtualEx(&desc);
        device_index_ = index;
        if (index >= 0) {
            controller_ = SDL_GameControllerOpen(index);
            if (controller_) instance_id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
        }
    }
    ~VirtualPad() {
        if (!controller_) return;
        SDL_GameControllerClose(controller_);
        // The index from the constructor may be stale by now: with two pads at 0 and 1, detaching
        // the first moves the second to 0. The instance id doesn't change, so the current index is
        // looked up by it.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == instance_id_) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
    }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    SDL_GameController* get() const { return controller_; }
    int instance_id() const { return instance_id_; }
    int device_index() const { return device_index_; } // as attached; later attaches and detaches move it

    // Sets a button or an axis and lets SDL's controller layer see it.
    void button(int b, bool down) {
        SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(controller_), b, down ? SDL_PRESSED : SDL_RELEASED);
        // SDL holds back virtual values until the next update; without this call a read straight
        // afterwards would still give the old state.
        SDL_GameControllerUpdate();
    }
    void axis(int a, int16_t value) {
        SDL_JoystickSetVirtualAxis(SDL_GameControllerGetJoystick(controller_), a, value);
        SDL_GameControllerUpdate();
    }

    struct Rumble {
        uint16_t low;
        uint16_t high;
    };
    const std::vector<Rumble>& rumbles() const { return rumbles_; }
    // Lasts for the rest of the pad's life: the callback returns -1 from then on.
    void refuse_rumble() { refuse_rumble_ = true; }

private:
    SDL_GameController* controller_ = nullptr;
    int instance_id_ = -1;
    int device_index_ = -1;
    std::vector<Rumble> rumbles_;
    bool refuse_rumble_ = false;
};

inline InputField key(int scancode) { return {uint32_t(InputType::Keyboard), scancode}; }
inline InputField button(int b) { return {uint32_t(InputType::ControllerButton), b}; }
// The id is passed on unchanged. Positive and negative ids are different inputs, and 0 is not an
// axis, as the binding text cases expect.
inline InputField axis(int a) { return {uint32_t(InputType::ControllerAxis), a}; }

} // namespace zarninput::test
