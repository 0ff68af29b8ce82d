// The front end's menus run on RDRAM outside the test binary's rig (benchmarks, fuzz targets):
// every front-end routine at its address, the main segment's routines the menus build with
// registered for real, and the services around them answered plainly.
#pragma once

#include <cstdint>
#include <utility>

#include "../frontend/fe.hpp"
#include "../main/game/core.hpp"
#include "../main/sdk/sdk.hpp"
#include "../section_funcs.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace fe_setup {

inline void nothing(uint8_t*, RegisterContext*) {}
inline void answers_zero(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
// The runtime's address translation, as the SDK routine answers.
inline void virtual_to_physical(uint8_t*, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, a >= 0x80000000u && a < 0xC0000000u ? a & 0x1FFFFFFFu : a);
}

// Main-segment and SDK routines the menus build with (scene nodes, the render list, the SDK's
// matrices).
inline const Routine kMenuMainRoutines[] = {game::node_init, game::render_list_add, game::render_item_attach,
                                            game::node_update_world, sdk::gu_position_f};

// The main segment's translated routines at their addresses, as a game start leaves them (the
// runtime's OS entries aside), for runs outside the tests, which start with them.
inline void register_main() {
    for (const FuncEntry& f : translated::main_section_funcs())
        if (f.size != 0) zarn::register_function_at(translated::kMainVram + f.offset, f.func);
}

// Every front-end routine at its address.
inline void register_frontend() {
    for (const FuncEntry& f : translated::frontend_section_funcs())
        zarn::register_function_at(game::kOverlayVram + f.offset, f.func);
}

// The front end and the routines above registered, `heap_alloc` answering the main segment's
// allocator; freeing, the screen logic and the text images' sweep do nothing (register over
// them for more).
inline void register_menus(TranslatedFunc heap_alloc) {
    register_frontend();
    for (const Routine& r : kMenuMainRoutines) zarn_test::register_routine(r);
    zarn::register_function_at(game::heap_alloc, heap_alloc);
    zarn::register_function_at(game::heap_free, nothing);
    zarn::register_function_at(os::osVirtualToPhysical, virtual_to_physical);
    zarn::register_function_at(frontend::menu_screen_state_machine, nothing);
    zarn::register_function_at(game::text_image_sweep, nothing);
}

} // namespace fe_setup
