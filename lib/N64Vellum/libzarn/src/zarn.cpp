// The runtime's start, the "Game Start Thread" and the game state machine.
#include "zarn/runtime.hpp"

#include "n64os/error.hpp"
#include "n64os/events.hpp"
#include "n64os/runtime.hpp"
#include "n64os/thread_end.hpp"
#include "n64os/threads.hpp"
#include "n64os/time.hpp"
#include "n64os/vi.hpp"
#include "zarn/abi.hpp"
#include "zarn/cart.hpp"
#include "zarn/game.hpp"
#include "zarn/input.hpp"
#include "zarn/mod_runtime.hpp"
#include "zarn/mods/mod_faults.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn/rsp.hpp"
#include "zarn/save.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zarn {

namespace {

constexpr uint32_t kBootRomOffset = 0x1000;
constexpr uint32_t kBootLength = 0x100000;
constexpr uint32_t kCartPhysicalBase = 0x10000000;
constexpr uint32_t kBootPatchVram = 0x80801000;
constexpr uint32_t kModCodeVram = 0x81000000;

std::atomic<int32_t> g_game_state{GameIdle};
std::mutex g_current_game_mutex;
std::optional<std::string> g_current_game;
std::string g_game_mode;
std::atomic<uint32_t> g_save_type{0};
std::atomic<bool> g_game_code_left_running{false};
// How the shutdown waits for the Game Start Thread and the event threads: until they end, on a busy
// machine seconds after the quit, but a quit must end the program promptly whatever they do. The
// Game Start Thread may be caught in game code without OS calls: it is left once it has had 400 ms
// of processor time. The event threads only finish what they do (a frame, the renderer's end, a
// file written); their UI may sit in a modal file dialog: they are left once the process has been
// idle for 5 s.
constexpr n64os::EndWaitLimits kGameStartEnd{400, 2000, 60000};
constexpr n64os::EndWaitLimits kEventThreadsEnd{-1, 5000, 60000};

// Runs `work` on a thread of its own and waits for it to finish, while the threads `watched`
// names are on their way; a thread that has not finished is left behind. True when it finished.
bool finish_within(std::function<void()> work, const std::function<std::vector<int32_t>()>& watched,
                   const n64os::EndWaitLimits& limits) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([work = std::move(work), done] {
        work();
        done->store(true);
    });
    n64os::wait_for_threads_to_end([&done] { return done->load(); }, watched, limits);
    if (!done->load()) {
        worker.detach();
        return false;
    }
    worker.join();
    return true;
}

void write_boot_os_globals(uint8_t* rdram) {
    rdram_write_u32(rdram, 0x80000300, 1);          // TV type NTSC
    rdram_write_u32(rdram, 0x80000308, 0xB0000000); // cartridge ROM base
    rdram_write_u32(rdram, 0x8000030C, 0);          // cold reset
    rdram_write_u32(rdram, 0x80000318, 0x800000);   // 8 MiB
}

void back_to_idle() {
    g_game_state.store(GameIdle);
    g_game_state.notify_all();
}

// One start request; true when the thread is done.
bool game_start_step(uint8_t* rdram, RegisterContext* ctx) {
    int32_t state;
    while ((state = g_game_state.load()) == GameIdle) g_game_state.wait(GameIdle);
    if (state != GameStart) return true;

    std::string game_id;
    std::string game_mode;
    {
        std::lock_guard lock(g_current_game_mutex);
        game_id = g_current_game.value();
        game_mode = g_game_mode;
    }

    // Never boot without a ROM: report it and wait for the next start.
    const GameEntry* entry = find_game(game_id);
    if (!entry || !load_rom_for_game(game_id)) {
        n64os::show_error_message("Error opening stored ROM! Please restart this program.");
        back_to_idle();
        return false;
    }
    const uint32_t entry_vram = uint32_t(entry->entrypoint_address);

    reset_function_registry();
    register_sections_in_range(kBootRomOffset, entry_vram, kBootLength);
    register_boot_resident_overlays(kBootRomOffset, entry_vram, kBootLength);

    rom_read(rdram, entry_vram, kCartPhysicalBase + kBootRomOffset, kBootLength);
    copy_boot_patch_bytes(rdram, kBootPatchVram);

    set_fr_mode(ctx, false);
    write_boot_os_globals(rdram);

    if (entry->on_init) entry->on_init(rdram, ctx);

    uint32_t heap_vram = kModCodeVram;
    if (!entry->mod_game_id.empty()) {
        std::vector<mods::ModLoadErrorDetails> errors;
        uint32_t used = 0;
        std::string report;
        {
            std::lock_guard lock(mods::mod_context_mutex());
            errors = mods::load_enabled_mods(*entry, game_mode, rdram, kModCodeVram, used);
            if (!errors.empty()) {
                report = "Error loading mods:\n\n";
                for (const auto& e : errors) {
                    report += mods::find_mod_display_name(e.mod_id).value_or(e.mod_id);
                    report += ": ";
                    report += mods::mod_load_error_text(e.error);
                    if (!e.detail.empty()) report += " (" + e.detail + ")";
                    report += "\n";
                }
            }
        }
        if (!errors.empty()) {
            n64os::show_error_message(report);
            back_to_idle();
            return false;
        }
        heap_vram = kModCodeVram + used;
    }
    mods::init_mod_heap(rdram, heap_vram);

    g_save_type.store(entry->save_type);
    // The game read above, not the current one: a quit during the preparation clears that, and
    // asking for it then would throw and end the program.
    save_start_for(game_id, entry->save_type);

    // The game's first frame, and every one after it, draws with pipelines made before it.
    if (!n64os::wait_until_renderer_ready()) return true;
    try {
        entry->entrypoint(rdram, ctx);
    } catch (const n64os::thread_terminated&) {}
    return true;
}

void game_start_thread(uint8_t* rdram, n64os::WindowHandle window) {
    n64os::set_native_thread_name("Game Start Thread");
    try {
        n64os::runtime_init(rdram, window);
    } catch (const std::runtime_error& e) {
        // The cause was reported already (a renderer that cannot be set up); end with the
        // runtime's error exit rather than through std::terminate.
        std::fprintf(stderr, "%s\n", e.what());
        ZARN_FATAL_EXIT("game_start_thread", 1);
    }
    RegisterContext ctx{};
    init_register_context(&ctx);
    while (!game_start_step(rdram, &ctx)) {}
}

} // namespace

int32_t game_state() { return g_game_state.load(); }

bool game_code_left_running() { return g_game_code_left_running.load(); }

void start_game(const std::string& game_id, const std::string& game_mode) {
    // Lock order: current game, then mod context.
    std::lock_guard lock(g_current_game_mutex);
    g_game_mode = game_mode;
    g_current_game = game_id;
    g_game_state.store(GameStart);
    g_game_state.notify_all();
    std::lock_guard mods_lock(mods::mod_context_mutex());
    mods::store_game_mode(game_mode);
}

bool is_game_started() { return g_game_state.load() != GameIdle; }

void quit_game() {
    n64os::request_exit();
    int32_t expected = GameIdle;
    g_game_state.compare_exchange_strong(expected, GameQuit);
    g_game_state.notify_all();
    std::lock_guard lock(g_current_game_mutex);
    g_current_game.reset();
}

std::string running_game_id() {
    std::lock_guard lock(g_current_game_mutex);
    return g_current_game.value();
}

uint32_t running_save_type() { return g_save_type.load(); }

bool save_type_has_sram() {
    uint32_t t = g_save_type.load();
    return t == 3 || t == 5;
}

void run_thread_entry(uint8_t* rdram, uint32_t entry_vram, uint32_t initial_sp, uint32_t argument) {
    // A thread may start while a quit clears the current game: it then runs without the game's hook.
    std::string game_id;
    {
        std::lock_guard lock(g_current_game_mutex);
        game_id = g_current_game.value_or("");
    }
    const GameEntry* entry = game_id.empty() ? nullptr : find_game(game_id);
    RegisterContext ctx{};
    init_register_context(&ctx);
    set_gpr_u32(&ctx, reg::sp, initial_sp);
    set_gpr_u32(&ctx, reg::a0, argument);
    if (entry && entry->thread_hook) entry->thread_hook(rdram, &ctx);
    get_function(entry_vram)(rdram, &ctx);
}

void start(const Version& project_version, n64os::WindowHandle& window, const n64os::RspCallbacks& rsp,
           const n64os::renderer::RendererCallbacks& renderer, const n64os::AudioCallbacks& audio,
           const n64os::InputCallbacks& input, const n64os::GfxCallbacks& gfx, const n64os::EventsCallbacks& events,
           const n64os::ErrorCallbacks& error, const n64os::ThreadsCallbacks& threads) {
    set_project_version(project_version);
    check_stored_roms();

    store_rsp_microcode_callback(rsp);
    n64os::set_thread_entry_runner(run_thread_entry);
    n64os::set_game_started_query(is_game_started);
    n64os::runtime_preinit(rsp_task_hooks(), renderer, audio, gfx, events, error, threads);
    set_input_callbacks(input);

    n64os::GfxCallbacks::gfx_data_t gfx_data = nullptr;
    if (gfx.create_gfx) gfx_data = gfx.create_gfx();
    if (window.window == nullptr && window.thread_id == 0xFFFFFFFFu && gfx.create_window)
        window = gfx.create_window(gfx_data);

    mods::initialize_mod_folders();
    mods::scan_mods_folder();

    uint8_t* rdram = reserve_rdram();
    if (!rdram) {
        n64os::show_error_message("Failed to allocate memory!");
        return;
    }

    // A fault of a mod's code is shown to the user, naming the mod.
    mods::install_fault_reports(rdram);
    mods::register_heap_exports();
    mods::register_config_exports();
    mods::register_hook_return_exports();

    // The "Game Start Thread" becomes the game's boot thread, which may never come back from
    // game code: its end is watched so the shutdown can leave it behind.
    auto game_thread_done = std::make_shared<std::atomic<bool>>(false);
    auto game_thread_id = std::make_shared<std::atomic<int32_t>>(0);
    std::thread game_thread([rdram, window, game_thread_done, game_thread_id] {
        game_thread_id->store(n64os::native_thread_id());
        game_start_thread(rdram, window);
        game_thread_done->store(true);
    });

    while (!n64os::exit_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (gfx.update_gfx) gfx.update_gfx(gfx_data);
    }

    n64os::signal_renderer_shutdown();
    const auto since_quit = [quit = std::chrono::steady_clock::now()] {
        return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit)
            .count();
    };
    n64os::wait_for_threads_to_end([&] { return game_thread_done->load(); },
                                   [&] { return std::vector<int32_t>{game_thread_id->load()}; }, kGameStartEnd);
    bool game_code_stopped = game_thread_done->load();
    if (game_code_stopped) {
        game_thread.join();
    } else {
        std::fprintf(stderr, "[zarn] the Game Start Thread has not ended; leaving it\n");
        game_thread.detach();
    }
    const long long game_start_ms = since_quit();
    if (!finish_within(n64os::join_event_threads, n64os::event_thread_ids, kEventThreadsEnd)) {
        std::fprintf(stderr, "[zarn] the event threads have not ended; leaving them\n");
        game_code_stopped = false;
    }
    const long long event_threads_ms = since_quit();
    game_code_stopped = n64os::join_cleanup_thread() && game_code_stopped;
    std::fprintf(stderr,
                 "[zarn] after the quit: the Game Start Thread %s at %lld ms, the event threads at %lld ms, the "
                 "game threads at %lld ms\n",
                 game_thread_done->load() ? "ended" : "left", game_start_ms, event_threads_ms, since_quit());
    n64os::join_timer_thread();
    save_writer_join();
    g_game_code_left_running.store(!game_code_stopped);

    // A game thread caught in a loop without OS calls cannot be stopped; it must not find its
    // memory gone, so RDRAM is left to the process's end.
    if (!game_code_stopped) {
        std::fprintf(stderr, "[zarn] RDRAM kept: a game thread is still running\n");
        return;
    }
    if (!release_rdram(rdram)) std::printf("Failed to free rdram");
}

} // namespace zarn
