// Not a check: the whole program over the synthetic cartridge for a person to play with the
// keyboard. The program's own build accepts one ROM digest and knows only the console's
// microcodes, and the cartridge's microcode segments are words of our own, so the cartridge runs
// through the tests' program instead. By hand, on a display:
//   cd build && ./src/main/main_tests --gtest_also_run_disabled_tests --gtest_filter='ByHand.*'
// The launcher comes up; "Load ROM" takes the cartridge (the file dialog answers with it), then
// "Start Game". ZARN_BY_HAND_DIR names the folder kept for the cartridge and the program's data
// (default: krv-by-hand in the temporary folder); ZARN_BY_HAND_AUDIO=file sends the sound to SDL's
// disk driver (signed 16-bit stereo at 22047 Hz). The program's messages go to log.txt in that
// folder. It ends when the program ends (or at the program tests' watchdog: 26 minutes, or 4
// without the game's progress, as in the launcher).
#include "cartridge_program.hpp"

#include "../../../translated/frontend/fe.hpp"
#include "../../../translated/match/presentation.hpp"

#include "zarn_test/frontend_data.hpp"
#include "zarn_test/main_data.hpp"
#include "zarn_test/match_data.hpp"
#include "zarn_test/match_model_data.hpp"
#include "zarn_test/match_motion_data.hpp"
#include "zarn_test/text_font.hpp"
#include "zarnui/program_config.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Every two seconds a line of where the game stands, for the person at the keys.
void tell_where_the_game_is() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const uint8_t* rdram = cartridge_program::g_game_rdram;
        if (rdram == nullptr) continue;
        const bool match =
            rdram_read_u32(rdram, zarn_test::SyntheticCart::kOverlayVram) == zarn_test::SyntheticCart::kMatchMark;
        const int screen = rdram_read_s16(rdram, game::data::menu_screen_id);
        const int current =
            screen >= 0 && screen < 40
                ? rdram_read_s16(rdram, frontend::screen_at(uint32_t(screen)) + frontend::screen_rec::current)
                : -1;
        std::string where;
        if (match) {
            where = "match phase " + std::to_string(rdram_read_u8(rdram, match::data::match_phase));
            for (uint32_t s = 0; s < 2; ++s) {
                const uint32_t w = match::wrestler(s);
                char one[96];
                std::snprintf(one, sizeof one, ", wrestler %u action %d health %d at (%.0f, %.0f)", s,
                              rdram_read_s16(rdram, w + match::wrestler_rec::action),
                              rdram_read_s16(rdram, w + match::wrestler_rec::health),
                              double(rdram_read_f32(rdram, w + match::wrestler_rec::centre)),
                              double(rdram_read_f32(rdram, w + match::wrestler_rec::centre + 8)));
                where += one;
            }
        } else {
            where = "front end phase " + std::to_string(rdram_read_s32(rdram, game::data::fe_phase)) + ", screen " +
                    std::to_string(screen) + ", current " + std::to_string(current) + ", request " +
                    std::to_string(rdram_read_s32(rdram, frontend::data::request_code));
        }
        std::fprintf(stderr, "[by hand] %llu pad reads, %s\n", (unsigned long long)held_keys::g_reads.load(),
                     where.c_str());
    }
}

TEST(ByHand, DISABLED_TheWholeCartridgeForAPlayer) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    const char* dir = std::getenv("ZARN_BY_HAND_DIR");
    const fs::path root = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "krv-by-hand";
    fs::create_directories(root / "data");
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    zarn_test::add_sound_banks(cart);
    zarn_test::add_match_motions(cart);
    zarn_test::add_match_models(cart);
    zarn_test::add_text_font(cart);
    cartridge_program::add_microcodes(cart);
    const fs::path rom = cartridge_program::write_rom(cart, root);
    std::fprintf(stderr, "[by hand] cartridge %s, digest 0x%016llX\n", rom.c_str(), (unsigned long long)cart.digest());
    const zarn_test::ChildOutcome run = cartridge_program::run_program_over(
        root, rom, cart.digest(), nullptr, tell_where_the_game_is, [](krv::ProgramOptions&) {
            unsetenv("HSK_AUTOBOOT");
            unsetenv("VK_INSTANCE_LAYERS"); // as a player runs it
            const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")).parent_path(),
                           image = folder / "synthetic.z64";
            // The program's messages as they come, in log.txt beside the cartridge.
            const int log = open((folder / "log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) dup2(log, STDERR_FILENO), dup2(log, STDOUT_FILENO);
            zarnui::file_dialog::set_backend([image](bool) { return zarnui::file_dialog::Answer{true, {image}}; });
            if (const char* audio = std::getenv("ZARN_BY_HAND_AUDIO")) {
                setenv("SDL_AUDIODRIVER", "disk", 1);
                setenv("SDL_DISKAUDIOFILE", audio, 1);
            }
        });
    std::fprintf(stderr, "%s", run.err.substr(run.err.size() > 4000 ? run.err.size() - 4000 : 0).c_str());
    std::fprintf(stderr, "[by hand] the program ended: %s %d\n", run.exited ? "status" : "signal",
                 run.exited ? run.exit_code : run.term_signal);
}

} // namespace
