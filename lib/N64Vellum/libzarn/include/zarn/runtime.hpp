// The runtime's entry, the game state machine (start / quit) and game-thread entry.
#pragma once

#include <cstdint>
#include <string>

#include "n64os/callbacks.hpp"
#include "zarn/version.hpp"

namespace zarn {

// Runs the program until it quits: window, mods, RDRAM, the "Game Start Thread", then the
// event pump on the calling thread; joins everything and releases RDRAM before returning.
void start(const Version& project_version, n64os::WindowHandle& window, const n64os::RspCallbacks& rsp,
           const n64os::renderer::RendererCallbacks& renderer, const n64os::AudioCallbacks& audio,
           const n64os::InputCallbacks& input, const n64os::GfxCallbacks& gfx, const n64os::EventsCallbacks& events,
           const n64os::ErrorCallbacks& error, const n64os::ThreadsCallbacks& threads);

// After `start` returned: whether a thread was left running (a game thread caught in a loop that
// makes no OS call cannot be stopped; the UI may sit in a modal dialog). The process must then
// end without running static destructors under it.
bool game_code_left_running();

void start_game(const std::string& game_id, const std::string& game_mode);
bool is_game_started();
void quit_game();
// Throws std::bad_optional_access when no game is current.
std::string running_game_id();
uint32_t running_save_type();
bool save_type_has_sram();

// Runs one game thread's entry function on the calling host thread.
void run_thread_entry(uint8_t* rdram, uint32_t entry_vram, uint32_t initial_sp, uint32_t argument);

// The game state values.
enum GameState : int32_t { GameIdle = 0, GameStart = 1, GameQuit = 2 };
int32_t game_state();

} // namespace zarn
