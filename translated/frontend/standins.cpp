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
template <const char* Name>
void logged_stay(uint8_t* rdram, RegisterContext* ctx) {
    told(Name);
    set_result_u32(ctx, uint32_t(int32_t(rdram_read_s16(rdram, kScreenId))));
}
constexpr char kNameEdit[] = "roster_name_edit_open", kEditStore[] = "roster_edit_store",
               kEditDefaults[] = "roster_edit_defaults",
               kListSetup[] = "custom_list_setup",
               kListChoose[] = "custom_list_choose";
constexpr char kEditEnter[] = "roster_edit_enter";

// Per-screen routines of later work: each logs once; a screen routine answers "no next screen",
// the custom list's B goes back.
void answers_one(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); }
template <const char* Name>
void logged_none(uint8_t*, RegisterContext* ctx) { told(Name); set_result_u32(ctx, uint32_t(-1)); }
template <const char* Name>
void logged_back(uint8_t*, RegisterContext* ctx) { told(Name); set_result_u32(ctx, 0x200); }
constexpr char kListBack[] = "custom_list_back",
               kNameEntry[] = "name_entry_screen_frame";

// A custom entry's record (custom entries work): the working entry for a selector with bit 4,
// else the save's entry of that number, 0 while no save buffer is held.
constexpr uint32_t kCustomEntryWork = 0x80071CB0, kSaveBufferWord = 0x800E3F98;
void save_custom_entry(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sel = gpr_u32(ctx, reg::a0), buffer = rdram_read_u32(rdram, kSaveBufferWord);
    set_result_u32(ctx, (sel & 0x10) ? kCustomEntryWork : buffer == 0 ? 0 : buffer + 0x5818 + 672 * sel);
}

// A custom entry's two names (custom entries work): 16 and 17 the working entry's, swapped for the
// second; 0..14 the save's entries at +23 and +46; any other index no name.
template <uint32_t Second>
void custom_entry_name(uint8_t* rdram, RegisterContext* ctx) {
    constexpr uint32_t kFirst = 0x80071CE8, kSecond = 0x80071D0A;
    const uint32_t e = gpr_u32(ctx, reg::a0), buffer = rdram_read_u32(rdram, kSaveBufferWord);
    uint32_t name = 0;
    if (e == 16 || e == 17) name = (e == 16) != (Second != 0) ? kFirst : kSecond;
    else if (e < 15 && buffer != 0) name = buffer + 0x5818 + 672 * e + (Second ? 46 : 23);
    set_result_u32(ctx, name);
}
// A custom entry's type value: the working entry's u16 with bit 4, a saved entry's byte +69 below
// 15, else 0.
void custom_entry_byte(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a0), buffer = rdram_read_u32(rdram, kSaveBufferWord);
    uint32_t v = 0;
    if (e & 0x10) v = rdram_read_u16(rdram, 0x80071CD2);
    else if (e < 15 && buffer != 0) v = rdram_read_u8(rdram, buffer + 0x5818 + 672 * e + 69);
    set_result_u32(ctx, v);
}

// A custom entry loaded from or stored into the save ("Front end, screen logic and saves, part
// ten"): nothing loaded (the entry reads as empty), nothing stored (reported as no pak).
void custom_entry_not_loaded(uint8_t*, RegisterContext* ctx) {
    told("save_load_custom_entry");
    set_result_u32(ctx, uint32_t(-1));
}
void custom_entry_not_stored(uint8_t*, RegisterContext* ctx) {
    told("save_store_custom_entry");
    set_result_u32(ctx, 1);
}

} // namespace

const StandIn kStandIns[] = {
    // the empty completion routine after a save
    {0x800B6078, nothing, "save_nop"},
    // part ten (custom entries, roster edit)
    {0x800B1B18, logged_stay<kNameEdit>, "roster_name_edit_open"},
    {0x800B1C94, logged<kEditStore>, "roster_edit_store"},
    {0x800B1BC0, logged<kEditDefaults>, "roster_edit_defaults"},
    {0x800AED94, logged<kListSetup>, "custom_list_setup"},
    {0x800AEED4, logged_stay<kListChoose>, "custom_list_choose"},
    // custom entries: "Front end, screen logic and saves, part ten"
    {0x800B9434, save_custom_entry, "save_custom_entry"},
    // part ten (custom entry list, name entry)
    {0x800AF35C, logged_back<kListBack>, "custom_list_back"},
    {0x800AECB4, answers_one, "custom_entry_fits_mode"},
    {0x800B0208, logged_none<kNameEntry>, "name_entry_screen_frame"},
    {0x800B9474, custom_entry_name<0>, "save_custom_entry_name"},
    {0x800B94CC, custom_entry_name<1>, "save_custom_entry_name2"},
    {0x800B9524, custom_entry_byte, "save_custom_entry_byte"},
    // part ten (the roster edit screen's entry)
    {0x800B19AC, logged<kEditEnter>, "roster_edit_enter"},
    // part ten (custom entries loaded and stored)
    {0x800B90D0, custom_entry_not_loaded, "save_load_custom_entry"},
    {0x800B9290, custom_entry_not_stored, "save_store_custom_entry"},
};
const size_t kStandInCount = sizeof kStandIns / sizeof kStandIns[0];

} // namespace frontend
