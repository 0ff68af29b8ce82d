// Stand-ins at the game addresses of front-end routines not translated yet, each answering
// neutrally: nothing drawn, nothing read from or written to a save medium, the camera idle.
// Each names the work that replaces it.
#include <cstdio>

#include "menu_state.hpp"
#include "save.hpp"
#include "../shared.hpp"
#include "screen_logic.hpp"
#include "standins.hpp"
#include "requests.hpp"

namespace frontend {

namespace {

void nothing(uint8_t*, RegisterContext*) {}

// Routines the screen logic calls whose work is not built yet: each logs once and answers "stay".
void told(const char* name) {
    // Host-side only: which stand-ins have said so, to keep the log short.
    static const char* seen[64];
    for (const char*& n : seen) {
        if (n == name) return;
        if (n == nullptr) {
            n = name;
            std::fprintf(stderr, "[krv] front end: %s is a stand-in still\n", name);
            return;
        }
    }
}
template <const char* Name>
void logged(uint8_t*, RegisterContext* ctx) { told(Name); set_result_u32(ctx, 0); }
constexpr char kEditStore[] = "roster_edit_store", kEditDefaults[] = "roster_edit_defaults";
constexpr char kEditEnter[] = "roster_edit_enter";


} // namespace

const StandIn kStandIns[] = {
    // the empty completion routine after a save
    {0x800B6078, nothing, "save_nop"},
    // part ten (custom entries, roster edit)
    {0x800B1C94, logged<kEditStore>, "roster_edit_store"},
    {0x800B1BC0, logged<kEditDefaults>, "roster_edit_defaults"},
    // part ten (the roster edit screen's entry)
    {0x800B19AC, logged<kEditEnter>, "roster_edit_enter"},
};
const size_t kStandInCount = sizeof kStandIns / sizeof kStandIns[0];

} // namespace frontend
