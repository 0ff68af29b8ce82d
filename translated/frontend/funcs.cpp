// The front-end overlay's functions, in ascending offset order (sizes are not known: 4 each).
#include <algorithm>
#include <vector>

#include "elem_rows.hpp"
#include "elements.hpp"
#include "fe.hpp"
#include "layers.hpp"
#include "menu_state.hpp"
#include "requests.hpp"
#include "save.hpp"
#include "screen_logic.hpp"
#include "scene_intro.hpp"
#include "slots.hpp"
#include "section_funcs.hpp"
#include "series_screens.hpp"
#include "series_steps.hpp"
#include "db_series.hpp"
#include "menu_screens.hpp"
#include "stats.hpp"
#include "custom_entries.hpp"

namespace translated {

std::span<FuncEntry> frontend_section_funcs() {
    static std::vector<FuncEntry> funcs = [] {
        using namespace frontend;
        const struct {
            TranslatedFunc func;
            uint32_t vram;
        } routines[] = {
            {func_80088000, 0x80088000}, {func_80088020, 0x80088020}, {func_800C0920, 0x800C0920},
            {func_800C2180, 0x800C2180}, {func_800C0B74, 0x800C0B74}, {func_800C1B18, 0x800C1B18},
            {func_800C1F50, 0x800C1F50}, {func_800C1E0C, 0x800C1E0C}, {func_800C1D5C, 0x800C1D5C},
            {func_800C1DB4, 0x800C1DB4}, {func_8009222C, 0x8009222C}, {func_8008F970, 0x8008F970},
            {func_800921C0, 0x800921C0}, {func_8009112C, 0x8009112C}, {func_800923E0, 0x800923E0},
            {func_80092448, 0x80092448}, {func_80092484, 0x80092484}, {func_80092380, 0x80092380},
            {func_80091178, 0x80091178}, {func_80090DD4, 0x80090DD4}, {func_80090ADC, 0x80090ADC},
            {func_800909C0, 0x800909C0}, {func_8009297C, 0x8009297C}, {func_800929A0, 0x800929A0},
            {func_800929A8, 0x800929A8}, {func_800B1D40, 0x800B1D40}, {func_800B27CC, 0x800B27CC},
            {func_800B46A0, 0x800B46A0}, {func_800B473C, 0x800B473C}, {func_800B4848, 0x800B4848},
            {func_800B4DAC, 0x800B4DAC}, {func_800B49CC, 0x800B49CC}, {func_800B4AD4, 0x800B4AD4},
            {func_800B4B0C, 0x800B4B0C}, {func_800B4CD0, 0x800B4CD0}, {func_800B4D14, 0x800B4D14},
            {func_800B4D58, 0x800B4D58}, {func_800B4DE8, 0x800B4DE8}, {func_800B4F60, 0x800B4F60},
            {func_800B4F90, 0x800B4F90}, {func_800B2900, 0x800B2900}, {func_800B2958, 0x800B2958},
            {func_800B299C, 0x800B299C}, {func_800B2A30, 0x800B2A30}, {func_800B2AC4, 0x800B2AC4},
            {func_800B2B50, 0x800B2B50}, {func_800B2BC0, 0x800B2BC0}, {func_800B2BF0, 0x800B2BF0},
            {func_800B2C58, 0x800B2C58}, {func_800B2CF8, 0x800B2CF8}, {func_80089208, 0x80089208},
            {func_8008984C, 0x8008984C}, {func_800B2DC4, 0x800B2DC4}, {func_800B31F0, 0x800B31F0},
            {func_800B3400, 0x800B3400}, {func_800B35F0, 0x800B35F0}, {func_800B3694, 0x800B3694},
            {func_800B372C, 0x800B372C}, {func_800B37D0, 0x800B37D0}, {func_800B382C, 0x800B382C},
            {func_800B38BC, 0x800B38BC}, {func_800B3944, 0x800B3944}, {func_800B39D8, 0x800B39D8},
            {func_800B3AB4, 0x800B3AB4}, {func_800B3B84, 0x800B3B84}, {func_800B3D0C, 0x800B3D0C},
            {func_800B3D30, 0x800B3D30}, {func_800B3E0C, 0x800B3E0C}, {func_800B3F0C, 0x800B3F0C},
            {func_800B414C, 0x800B414C}, {func_800B41C4, 0x800B41C4}, {func_800B4358, 0x800B4358},
            {func_800B4594, 0x800B4594},
            // menu state, competitions, roster screens, series saves
            {func_8009D7E4, 0x8009D7E4}, {func_8009C520, 0x8009C520}, {func_8009C690, 0x8009C690},
            {func_8009C6F8, 0x8009C6F8}, {func_8009CC08, 0x8009CC08}, {func_8009D518, 0x8009D518},
            {func_8009D540, 0x8009D540}, {func_8009D57C, 0x8009D57C}, {func_8009D7DC, 0x8009D7DC},
            {func_8009EDAC, 0x8009EDAC}, {func_8009CCB0, 0x8009CCB0}, {func_8009CCDC, 0x8009CCDC},
            {func_8009CDA4, 0x8009CDA4}, {func_8009F518, 0x8009F518}, {func_8009F540, 0x8009F540},
            {func_8009F570, 0x8009F570}, {func_8009F4B0, 0x8009F4B0}, {func_8009F658, 0x8009F658},
            {func_8009F66C, 0x8009F66C}, {func_8009F598, 0x8009F598}, {func_8009F5CC, 0x8009F5CC},
            {func_8009F6A4, 0x8009F6A4}, {func_8009F600, 0x8009F600}, {func_8009F62C, 0x8009F62C},
            {func_8009F218, 0x8009F218}, {func_8009F368, 0x8009F368}, {func_8009F404, 0x8009F404},
            {func_8009F718, 0x8009F718}, {func_8009F764, 0x8009F764}, {func_8009F7A0, 0x8009F7A0},
            {func_8009F72C, 0x8009F72C}, {func_8009F7DC, 0x8009F7DC}, {func_8009F7F0, 0x8009F7F0},
            {func_8009C724, 0x8009C724}, {func_8009EF70, 0x8009EF70}, {func_8009ED98, 0x8009ED98},
            {func_8009EF24, 0x8009EF24}, {func_8009EF48, 0x8009EF48}, {func_8009EF5C, 0x8009EF5C},
            {func_8009EE64, 0x8009EE64}, {func_8009EEF8, 0x8009EEF8}, {func_8009EEC0, 0x8009EEC0},
            {func_8009EF90, 0x8009EF90}, {func_8009EFD0, 0x8009EFD0}, {func_8009F184, 0x8009F184},
            {func_8009F06C, 0x8009F06C}, {func_8009C784, 0x8009C784}, {func_8009CA3C, 0x8009CA3C},
            {func_8009CB48, 0x8009CB48}, {func_8009E528, 0x8009E528}, {func_8009C860, 0x8009C860},
            {func_8009C93C, 0x8009C93C}, {func_8009E66C, 0x8009E66C}, {func_8009CE5C, 0x8009CE5C},
            {func_8009D0D0, 0x8009D0D0}, {func_8009D194, 0x8009D194}, {func_8009DB60, 0x8009DB60},
            {func_8009DEC4, 0x8009DEC4}, {func_8009DF38, 0x8009DF38}, {func_8009E0A0, 0x8009E0A0},
            {func_8008E928, 0x8008E928}, {func_8008E8B0, 0x8008E8B0}, {func_8008E8FC, 0x8008E8FC},
            {func_8008D4C4, 0x8008D4C4}, {func_8008CBC4, 0x8008CBC4}, {func_8008CC2C, 0x8008CC2C},
            {func_8008CCBC, 0x8008CCBC}, {func_8008CDC8, 0x8008CDC8}, {func_8008CE3C, 0x8008CE3C},
            {func_8008D13C, 0x8008D13C}, {func_8008D1B0, 0x8008D1B0}, {func_8008D2C0, 0x8008D2C0},
            {func_8008D338, 0x8008D338}, {func_8008D45C, 0x8008D45C}, {func_8008D4F0, 0x8008D4F0},
            {func_8008D7B4, 0x8008D7B4}, {func_8008DA5C, 0x8008DA5C}, {func_8008E0C8, 0x8008E0C8},
            {func_8008E128, 0x8008E128}, {func_8008E2A0, 0x8008E2A0}, {func_8008D810, 0x8008D810},
            {func_8008D91C, 0x8008D91C}, {func_8008D978, 0x8008D978}, {func_8008D9F0, 0x8008D9F0},
            {func_8008E300, 0x8008E300}, {func_8008E350, 0x8008E350}, {func_8008E394, 0x8008E394},
            {func_8008E4C0, 0x8008E4C0}, {func_8008E840, 0x8008E840}, {func_8008E888, 0x8008E888},
            {func_8008BFDC, 0x8008BFDC}, {func_80088F30, 0x80088F30}, {func_80089E50, 0x80089E50},
            {func_8008B3B8, 0x8008B3B8}, {func_8008B21C, 0x8008B21C}, {func_8008ABD0, 0x8008ABD0},
            {func_8008A894, 0x8008A894}, {func_8008AD5C, 0x8008AD5C}, {func_8008B080, 0x8008B080},
            {func_8008A71C, 0x8008A71C}, {func_8008A61C, 0x8008A61C}, {func_80089F3C, 0x80089F3C},
            {func_8008A08C, 0x8008A08C}, {func_8008A530, 0x8008A530}, {func_8008A2D8, 0x8008A2D8},
            // layer manager, 2-D frame pass, slot-name panel, element-draw dispatcher
            {func_8008C398, 0x8008C398}, {func_8008C4DC, 0x8008C4DC}, {func_8008C514, 0x8008C514},
            {func_8008C6FC, 0x8008C6FC}, {func_8008C75C, 0x8008C75C}, {func_8008C7BC, 0x8008C7BC},
            {func_8008C8A0, 0x8008C8A0}, {func_8008C9A8, 0x8008C9A8}, {func_8008CAA8, 0x8008CAA8},
            {func_8008CB1C, 0x8008CB1C}, {func_8008CB40, 0x8008CB40}, {func_8008CB74, 0x8008CB74},
            {func_8008CBB0, 0x8008CBB0}, {func_8008F0EC, 0x8008F0EC}, {func_8008F6F0, 0x8008F6F0},
            {func_8008F660, 0x8008F660}, {func_8008F6B0, 0x8008F6B0}, {func_8008F6D0, 0x8008F6D0},
            {func_8008904C, 0x8008904C}, {func_8008E93C, 0x8008E93C}, {func_8008EB60, 0x8008EB60},
            {func_8008EC0C, 0x8008EC0C}, {func_8008ED70, 0x8008ED70}, {func_8008EE90, 0x8008EE90},
            {func_8008F07C, 0x8008F07C}, {func_8008BC5C, 0x8008BC5C}, {func_8008BF64, 0x8008BF64},
            {func_8008BD98, 0x8008BD98}, {func_8008BADC, 0x8008BADC}, {func_8008B634, 0x8008B634},
            {func_8008FD90, 0x8008FD90},
            // 3-D scene, model slots, intro venue, intro
            {func_80088AE4, 0x80088AE4}, {func_80088090, 0x80088090}, {func_80088DE4, 0x80088DE4},
            {func_8008851C, 0x8008851C}, {func_800C0BCC, 0x800C0BCC}, {func_800C0DB4, 0x800C0DB4},
            {func_800C1518, 0x800C1518}, {func_800C1228, 0x800C1228}, {func_800C1174, 0x800C1174},
            {func_800C17E8, 0x800C17E8}, {func_800C18C0, 0x800C18C0}, {func_800C0E44, 0x800C0E44},
            {func_800BFE70, 0x800BFE70}, {func_800C0538, 0x800C0538}, {func_800C043C, 0x800C043C},
            {func_800C07DC, 0x800C07DC}, {func_800C045C, 0x800C045C}, {func_800C0864, 0x800C0864},
            {func_800BEAD4, 0x800BEAD4}, {func_800BE9D0, 0x800BE9D0}, {func_800BEC00, 0x800BEC00},
            {func_800BFE44, 0x800BFE44}, {func_800BFD08, 0x800BFD08}, {func_800BFBBC, 0x800BFBBC},
            {func_800BF5C0, 0x800BF5C0}, {func_800BF8A8, 0x800BF8A8}, {func_800BF0A8, 0x800BF0A8},
            {func_800BF188, 0x800BF188}, {func_800BEF7C, 0x800BEF7C}, {func_800BEF04, 0x800BEF04},
            {func_800BEC2C, 0x800BEC2C}, {func_800BF86C, 0x800BF86C}, {func_800BF848, 0x800BF848},
            {func_80094C18, 0x80094C18}, {func_80095038, 0x80095038}, {func_80095FDC, 0x80095FDC},
            {func_8009609C, 0x8009609C},
            {func_80092F14, 0x80092F14}, {func_80093388, 0x80093388}, {func_800930B0, 0x800930B0},
            {func_800931C0, 0x800931C0}, {func_80093118, 0x80093118}, {func_80093208, 0x80093208},
            {func_800986E8, 0x800986E8}, {func_8009B380, 0x8009B380}, {func_8009B42C, 0x8009B42C},
        };
        std::vector<FuncEntry> out;
        for (const auto& r : routines) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : save_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : element_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : screen_logic_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : slot_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : screen_work_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : row_element_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : series_screen_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : series_step_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : request_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : db_series_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : roster_grid_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : select_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : settings_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : buttonmap_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : stats_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        for (const RoutineAt& r : custom_entry_routines()) out.push_back({r.func, r.vram - game::kOverlayVram, 4});
        std::sort(out.begin(), out.end(), [](const FuncEntry& a, const FuncEntry& b) { return a.offset < b.offset; });
        return out;
    }();
    return funcs;
}

} // namespace translated
