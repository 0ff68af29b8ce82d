// The program's run: prepares the process, registers the game and its code, configures input and
// the UI, then runs the runtime until the program quits.
#include "program.hpp"

#include "diagnostics.hpp"
#include "host_callbacks.hpp"

#include "n64os/error.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "translated/sections.hpp"
#include "zarn/game.hpp"
#include "zarn/registry.hpp"
#include "zarn/runtime.hpp"
#include "zarninput/zarninput.hpp"
#include "zarnui/banner.hpp"
#include "zarnui/input_services.hpp"
#include "zarnui/launcher.hpp"
#include "zarnui/mod_menu.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"
#include "zarnui/zarnui.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

extern const unsigned char krv_thumbnail_png[];
extern const unsigned long long krv_thumbnail_png_size;
extern const unsigned char krv_logo_png[];
extern const unsigned long long krv_logo_png_size;

// Option identifiers shared with the configuration screens.
const char* const gyro_sensitivity_option_id = "gyro_sensitivity";
const char* const mouse_sensitivity_option_id = "mouse_sensitivity";
const char* const joystick_deadzone_option_id = "joystick_deadzone";
const char* const background_input_mode_option_id = "background_input_mode";
const char* const texture_pack_enabled_option_id = "_zarn_texture_pack_enabled";

namespace {

constexpr const char* kProgramName = "Korvalis 64: Zarnforged";
constexpr const char8_t* kProgramId = u8"Krv64Zarnforged";
constexpr const char* kLogFile = "Krv64Zarnforged.log";
constexpr const char* kLockFile = "Krv64Zarnforged.lock";
constexpr const char* kControllerDb = "zarncontrollerdb.txt";
constexpr const char* kGameId = "krv.krv64.jp";
constexpr const char* kAutobootDefaultRom = "krv64.z64";
constexpr const char* kLogoSource = "?/game/krv.krv64.jp/logo";
constexpr const char* kUiFont = "InterVariable.ttf";
// Debian's copy of the same face, for a program started without its assets folder.
constexpr const char* kSystemUiFont = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

std::vector<zarn::GameEntry> g_game_entries;
uint64_t g_rom_digest = 0;
void (*g_on_init)(uint8_t*, RegisterContext*) = nullptr;
std::atomic<bool> g_back_to_launcher{false};

// Nothing of the game can be drawn: said once, in the window, with the way back to the launcher
// (the program starts again; a running game cannot leave otherwise). A banner, not a prompt: the
// game keeps its keys.
void tell_unknown_microcode() {
    std::fprintf(stderr, "[hsk] the game's graphics microcode is not in the renderer's list: told in the window\n");
    zarnui::open_banner("This game's graphics cannot be drawn",
                        "Its graphics microcode is not one the renderer knows, so the window stays black.\n"
                        "Click the button to go back to the launcher, or press Escape for the menu.",
                        "Back to the Launcher", [] {
                            g_back_to_launcher = true;
                            zarn::quit_game();
                        });
}

// Starts the program again in this process, on its launcher (never autobooting).
void restart_on_launcher(char** argv) {
    std::fprintf(stderr, "[hsk] back to the launcher: starting again\n");
    unsetenv("HSK_AUTOBOOT");
    std::fflush(nullptr);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "[hsk] could not start again: %s\n", std::strerror(errno));
}
SDL_Window* g_window = nullptr;

// SIGTERM and SIGINT come from outside the window (a session ending, a terminal): no one is there
// to answer the quit question, so they end the program directly. The handler only sets the flag;
// the main thread's loop acts on it.
std::atomic<int> g_quit_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// When the first quit signal came (monotonic nanoseconds), 0 before it.
std::atomic<long long> g_first_quit_signal_ns{0};
static_assert(std::atomic<long long>::is_always_lock_free);

// A session's end, timeout(1) and service managers signal the program and then its whole process
// group: a repeated signal soon after the first is the same request, and the final save is still
// being written. Only one after this time means the program is stuck (a call that does not return).
constexpr long long kQuitGraceSeconds = 10;

void on_quit_signal(int signal_number, siginfo_t* info, void*) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long now_ns = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
    long long first = 0;
    if (g_first_quit_signal_ns.compare_exchange_strong(first, now_ns)) {
        g_quit_signal.store(signal_number);
        return;
    }
    // Ctrl-C typed again in a terminal (the kernel's signal, not a process's) while the first is
    // still unanswered: the user wants out now.
    const bool typed = signal_number == SIGINT && info != nullptr && info->si_code == SI_KERNEL;
    const bool unanswered = g_quit_signal.exchange(signal_number) != 0;
    if ((typed && unanswered) || now_ns - first >= kQuitGraceSeconds * 1000000000LL) _exit(128 + signal_number);
}

void install_quit_signal_handlers() {
    // SDL would turn the signals into the window's quit event, which asks first while a game runs.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_sigaction = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call of the main thread returns EINTR, so its loop sees the flag.
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

[[noreturn]] void exit_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    n64os::fatal_exit("src/main/main", __LINE__, "exit_error", 1);
}

// ---- gfx callbacks ----

n64os::GfxCallbacks::gfx_data_t create_gfx() {
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) < 0)
        exit_error("Failed to initialize SDL2: %s\n", SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    std::printf("SDL Video Driver: %s\n", driver ? driver : "(none)");
    return nullptr;
}

n64os::WindowHandle create_window(n64os::GfxCallbacks::gfx_data_t) {
    std::fprintf(stderr, "[hsk] create_window\n");
    g_window =
        SDL_CreateWindow(kProgramName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 960, SDL_WINDOW_RESIZABLE);
    if (!g_window) exit_error("Failed to create window: %s\n", SDL_GetError());
    // On this platform the renderer makes its surface from the SDL window itself.
    return {g_window, uint32_t(platform::current_thread_id())};
}

struct VirtualPads {
    bool initialised = false;
    std::vector<SDL_Joystick*> pads;
};
VirtualPads g_vpads;

void update_virtual_pads() {
    if (!g_vpads.initialised) {
        g_vpads.initialised = true;
        long long count = platform::env_integer("HSK_VPADS").value_or(0);
        if (count < 0) count = 0;
        if (count > 4) count = 4;
        for (int i = 0; i < count; ++i) {
            int dev = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
            if (dev < 0) continue;
            SDL_Joystick* joy = SDL_JoystickOpen(dev);
            std::fprintf(stderr, "[hsk] virtual pad %d attached (dev=%d joy=%p)\n", i + 1, dev,
                         static_cast<void*>(joy));
            if (joy) g_vpads.pads.push_back(joy);
        }
    }
    if (g_vpads.pads.empty()) return;
    uint64_t ticks = SDL_GetTicks64();
    for (size_t i = 0; i < g_vpads.pads.size(); ++i) {
        bool pressed = (ticks + 250 * i) % 2000 < 500;
        SDL_JoystickSetVirtualButton(g_vpads.pads[i], int(i), pressed ? SDL_PRESSED : SDL_RELEASED);
    }
}

void update_gfx(n64os::GfxCallbacks::gfx_data_t) {
    if (const int signal_number = g_quit_signal.exchange(0); signal_number != 0) {
        std::fprintf(stderr,
                     "[hsk] signal %d: quitting after the final save (the same signal again within %lld s waits "
                     "for it; one later ends the program at once)\n",
                     signal_number, kQuitGraceSeconds);
        zarn::quit_game();
        return;
    }
    update_virtual_pads();
    // SDL turns closing the window into a quit event; before the game starts the input library
    // quits the runtime itself, while it runs the quit question is asked.
    zarninput::poll_events();
}

// ---- other callbacks ----

n64os::ConnectedDeviceInfo get_connected_device_info(int controller) { return {1, controller == 0 ? 1u : 0u}; }

std::string get_game_thread_name(const void*) { return "game"; }

std::unique_ptr<n64os::renderer::RendererContext> create_render_context(uint8_t* rdram, n64os::WindowHandle window,
                                                                        bool developer_mode) {
    krv::diagnostics::publish_rdram_base(rdram);
    std::fprintf(stderr, "[hsk] create_render_context (Prism)...\n");
    try {
        auto ctx = zarnui::renderer::create_prism_context(rdram, window, 0, developer_mode);
        std::fprintf(stderr, "[hsk] create_render_context done (ctx=%p)\n", static_cast<void*>(ctx.get()));
        return ctx;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[hsk] render context EXCEPTION: %s\n", e.what());
        throw;
    } catch (...) {
        std::fprintf(stderr, "[hsk] render context UNKNOWN exception\n");
        throw;
    }
}

// ---- start-up steps ----

// Every later step keeps its files here, so without it the program cannot run.
std::filesystem::path make_app_folder() {
    std::filesystem::path folder;
    try {
        folder = zarnui::get_app_folder_path();
    } catch (const std::filesystem::filesystem_error& e) {
        const std::string text = "Cannot tell where the program's data folder is: \"portable.txt\" in the current "
                                 "folder cannot be looked for (" +
                                 e.code().message() + ").";
        platform::show_message_box(kProgramName, text);
        exit_error("%s\n", text.c_str());
    }
    if (folder.empty()) {
        const char* text = "Cannot find a folder for the program's data: neither XDG_DATA_HOME nor HOME is set, "
                           "and the user account has no home folder.";
        platform::show_message_box(kProgramName, text);
        exit_error("%s\n", text);
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        const std::string text = "Cannot create the program's data folder " + folder.string() + ": " + ec.message();
        platform::show_message_box(kProgramName, text);
        exit_error("%s\n", text.c_str());
    }
    return folder;
}

// One program at a time on a data folder: two would write over each other's files. False when
// another one holds it (this one then ends). A folder that cannot be written is used without
// saving anything, and the user is told so in the window.
bool take_data_folder(const std::filesystem::path& folder) {
    const platform::DataFolderLock lock = platform::lock_data_folder(folder, kLockFile);
    if (lock.access == platform::DataFolderAccess::InUse) {
        const std::string text = std::string(kProgramName) + " is already running with the data folder " +
                                 folder.string() + ". Only one can use it at a time, so this one ends.";
        std::fprintf(stderr, "[hsk] %s\n", text.c_str());
        platform::show_message_box(kProgramName, text);
        return false;
    }
    if (lock.access == platform::DataFolderAccess::ReadOnly) {
        const std::string text = "The data folder " + folder.string() + " cannot be written (" + lock.error +
                                 "). The program runs, but the settings, controls, mods and game saves of this run "
                                 "are not kept after it ends.";
        std::fprintf(stderr, "[hsk] %s\n", text.c_str());
        zarnui::queue_ui_notice({"Settings and saves cannot be kept", text});
    }
    return true;
}

// Mesa keeps its shader cache below MESA_SHADER_CACHE_DIR, else below XDG_CACHE_HOME as it is
// (a relative one leads into the working folder, which the program ignores): unless the user
// chose its place, the driver gets the program's own cache folder.
void use_own_cache_folder_for_driver() {
    if (platform::env_string("MESA_SHADER_CACHE_DIR")) return;
    std::filesystem::path folder;
    try {
        folder = zarnui::get_cache_folder_path();
    } catch (const std::filesystem::filesystem_error&) {}
    if (!folder.empty()) setenv("MESA_SHADER_CACHE_DIR", folder.c_str(), 1);
}

// The controller database beside the program, read like every file at start: opened without
// blocking and taken only when it is a regular file (a FIFO there would hold the start for good).
void load_controller_mappings() {
    constexpr uint64_t kMaxDatabaseBytes = 16u << 20;
    std::error_code ec;
    std::filesystem::path db = std::filesystem::absolute(zarnui::get_program_path() / kControllerDb, ec);
    if (ec) db = zarnui::get_program_path() / kControllerDb;
    const platform::FileContents file = platform::read_file_capped(db, kMaxDatabaseBytes + 1);
    std::string refused;
    if (file.status == platform::ReadStatus::Missing) {
        std::fprintf(stderr, "[hsk] no controller mapping file at %s: SDL's own controller mappings are used\n",
                     db.c_str());
        return;
    }
    if (file.status == platform::ReadStatus::Unreadable)
        refused = "could not be read (" + file.error + ")";
    else if (file.size > kMaxDatabaseBytes)
        refused = "is larger than " + std::to_string(kMaxDatabaseBytes >> 20) + " MiB and was not read";
    if (!refused.empty()) {
        const std::string text =
            "\"" + db.filename().string() + "\" " + refused + "; SDL's own controller mappings are used.";
        std::fprintf(stderr, "[hsk] %s (%s)\n", text.c_str(), db.c_str());
        zarnui::queue_ui_notice({"A file could not be read", text});
        return;
    }
    if (file.bytes.empty()) {
        std::fprintf(stderr, "[hsk] the controller mapping file %s is empty: SDL's own controller mappings are used\n",
                     db.c_str());
        return;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(file.bytes.data(), int(file.bytes.size()));
    // A file that is there but that SDL cannot take: its own words, as for any other failure.
    if (rw == nullptr || SDL_GameControllerAddMappingsFromRW(rw, 1) < 0)
        std::fprintf(stderr, "Failed to load controller mappings: %s\n", SDL_GetError());
}

zarn::GameEntry make_game_entry() {
    zarn::GameEntry e;
    e.rom_hash = g_rom_digest;
    e.internal_name = "KORVALIS 64 INTERNAL";
    e.display_name = "Korvalis 64";
    e.game_id = kGameId;
    e.mod_game_id = "krv64";
    e.save_type = 3;
    e.thumbnail = {krv_thumbnail_png, size_t(krv_thumbnail_png_size)};
    e.is_enabled = true;
    e.entrypoint_address = int64_t(int32_t(0x80000400u));
    e.entrypoint = func_80000400;
    e.on_init = g_on_init;
    return e;
}

void build_launcher_content(zarnui::LauncherMenu* menu) {
    static const std::string logo_source = kLogoSource;
    menu->remove_default_title();
    zarnui::queue_image_from_bytes(logo_source, std::vector<char>(krv_logo_png, krv_logo_png + krv_logo_png_size));

    zarnui::ContextId context = zarnui::get_current_context();
    auto* logo = context.create_element<zarnui::Image>(context.get_root_element(), logo_source);
    logo->set_position(zarnui::Position::Absolute);
    logo->set_top(25.0f, zarnui::Unit::Percent);
    logo->set_left(50.0f, zarnui::Unit::Percent);
    logo->set_translate_2d(-50.0f, -50.0f, zarnui::Unit::Percent);
    logo->set_width(520.0f, zarnui::Unit::Dp);
    logo->set_height(520.0f * 334.0f / 1200.0f, zarnui::Unit::Dp);

    const zarn::GameEntry& game = g_game_entries.front();
    zarnui::GameOptionsMenu* options =
        menu->init_game_options_menu(game.game_id, game.mod_game_id, game.display_name, game.thumbnail, 1);
    options->add_start_game_or_load_rom_option("Load ROM", "Start Game");
    options->add_setup_controls_option("Controls");
    options->add_settings_option("Settings");
    options->add_exit_option("Exit");
}

void autoboot_or_launcher() {
    std::optional<std::string> autoboot = platform::env_string("HSK_AUTOBOOT");
    if (!autoboot) {
        zarnui::register_launcher_init_callback(build_launcher_content);
        return;
    }
    std::filesystem::path rom = (autoboot->empty() || *autoboot == "1") ? kAutobootDefaultRom : *autoboot;
    zarn::RomValidationError err = zarn::select_rom(rom, kGameId);
    if (err != zarn::RomValidationError::Good) {
        std::fprintf(stderr, "HSK_AUTOBOOT ROM validation failed (err=%d) for %s.\n", int(err), rom.c_str());
        n64os::fatal_exit("src/main/main", __LINE__, "exit_error", 1);
    }
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        zarn::start_game(kGameId, "");
    }).detach();
}

} // namespace

namespace krv {

zarn::Version program_version() { return zarn::Version{0, 1, 0, ""}; }

int run_program(int argc, char** argv, const ProgramOptions& options) {
    g_rom_digest = options.rom_digest;
    g_on_init = options.on_init;
    zarnui::renderer::set_microcode_database(options.microcode_database);
    zarnui::renderer::set_unknown_microcode_handler(tell_unknown_microcode);
    bool show_console = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--show-console") show_console = true;

    zarnui::programconfig::set_program_name(kProgramName);
    zarnui::programconfig::set_program_id(kProgramId);
    use_own_cache_folder_for_driver();

    // Started without any output streams, everything goes to the log file, once the data folder
    // is ours: a second program on it must end before it touches any of its files.
    const bool to_log_file = !show_console && platform::stdio_absent();
    const std::filesystem::path data_folder = make_app_folder();
    if (!take_data_folder(data_folder)) return 1;
    if (to_log_file) platform::redirect_stdio_to_file(data_folder / kLogFile);
    platform::make_stdio_unbuffered();

    std::fprintf(stderr, "[hsk] main start\n");
    if (g_rom_digest == 0)
        std::fprintf(stderr, "[hsk] this build was made without a ROM digest, so it accepts no ROM image: %s\n",
                     zarnui::kRomDigestAdvice);
    krv::install_crash_handlers();
    krv::arm_renderdoc_capture();

    // There is no Direct3D 12 here to prime; the lines stay for log comparisons.
    std::fprintf(stderr, "[hsk] priming DXGI + D3D12 on main thread...\n");
    std::fprintf(stderr, "[hsk] priming done\n");

    install_quit_signal_handlers();
    // The audio driver is left to the environment: Linux has no "wasapi".
    SDL_SetMainReady();
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    krv::reset_audio(32000);

    load_controller_mappings();

    g_game_entries.push_back(make_game_entry());
    zarn::register_game(g_game_entries.front());

    zarn::register_data_folder(data_folder);

    zarn::register_overlays(translated::section_table(), translated::kTotalSectionCount);

    zarnui::set_game_started_query(zarn::is_game_started);
    std::error_code font_error;
    const bool own_font = std::filesystem::exists(zarnui::get_asset_path(kUiFont), font_error);
    zarnui::register_primary_font(own_font ? kUiFont : kSystemUiFont, "Inter Variable");

    krv::set_input_defaults();

    zarnui::config::create_general_tab({true, false, false}, "General");
    zarnui::config::create_graphics_tab("Graphics");
    zarnui::config::create_controls_tab("Controls");
    zarnui::config::create_sound_tab("Sound");
    zarnui::create_mods_tab("Mods");
    zarnui::config::finalize();
    // What the input library asks of the UI: event routing, the general options and the screens.
    zarninput::set_ui_services(zarnui::input_services());

    autoboot_or_launcher();
    krv::start_diagnostic_threads();

    std::fprintf(stderr, "[hsk] calling zarn::start...\n");
    n64os::WindowHandle window{nullptr, 0xFFFFFFFFu};
    n64os::InputCallbacks input = krv::input_callbacks();
    input.get_connected_device_info = get_connected_device_info;
    zarn::start(program_version(), window, n64os::RspCallbacks{krv::get_rsp_microcode},
                n64os::renderer::RendererCallbacks{create_render_context, nullptr}, krv::audio_callbacks(), input,
                n64os::GfxCallbacks{create_gfx, create_window, update_gfx},
                n64os::EventsCallbacks{krv::vi_callback, nullptr}, n64os::ErrorCallbacks{zarnui::message_box},
                n64os::ThreadsCallbacks{get_game_thread_name});
    std::fprintf(stderr, "[hsk] zarn::start returned\n");
    if (g_back_to_launcher) {
        if (options.back_to_launcher != nullptr)
            options.back_to_launcher();
        else
            restart_on_launcher(argv);
    }
    if (zarn::game_code_left_running()) {
        // A thread still runs (a game thread over RDRAM, the UI in a modal dialog): the process's
        // static destructors must not run under it. Saves and settings are written by now.
        std::fprintf(stderr, "[hsk] ending with a thread still running\n");
        std::fflush(nullptr);
        std::_Exit(0);
    }

    // The renderer leaves its device, and the threads of its driver, to the process's end (see
    // the render context's shutdown): the window stays with them, and only the audio device is
    // closed, so the disk driver's file is whole. The caller ends the process without its static
    // destructors.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
}

} // namespace krv
