// Stand-ins for routines of game modules not translated yet, at their game addresses, so the game
// boots and runs its overlay cycle: the entry of the front-end overlay.
#include <cstdio>

#include "main/game/core.hpp"
#include "section_funcs.hpp"

using namespace game;

namespace {

constexpr uint32_t kStandInFrames = 15;

// An overlay's main loop stand-in: it sets up the graphics as the overlays do, and draws
// kStandInFrames frames of one node without geometry (one task a frame, which only loads the
// node's matrix and clears), alternating its two frame requests; it finishes the graphics before
// it returns to the main thread. Its records lie at the start of the overlay's bss, as its
// descriptor gives it.
void run_overlay(uint8_t* rdram, RegisterContext* ctx, const char* name, uint32_t desc) {
    const uint32_t work = rd32(rdram, desc + overlay_desc::bss_start);
    std::fprintf(stderr, "[krv] %s overlay: entry stand-in draws %u frames\n", name, kStandInFrames);
    const uint32_t node = work, requests[2] = {work + 0x100, work + 0x110};
    StackFrame frame(ctx, 0x20);
    call_game(rdram, ctx, game_init, {480});
    call_game(rdram, ctx, gfx_request_init, {requests[0], requests[1]});
    call_game(rdram, ctx, node_init, {node, 0, 0, 0, 0});
    call_game(rdram, ctx, render_item_attach, {node, 0});
    call_game(rdram, ctx, render_list_add, {node});
    for (uint32_t f = 0; f < kStandInFrames; ++f) {
        call_game(rdram, ctx, node_update_world, {node});
        call_game(rdram, ctx, render_list_sort, {1});
        call_game(rdram, ctx, gfx_frame_request, {requests[f % 2]});
    }
    call_game_at(rdram, ctx, kGfxFinish, {});
    std::fprintf(stderr, "[krv] %s overlay: returns\n", name);
}

} // namespace

namespace frontend {
// The front end's entry.
void func_80088000(uint8_t* rdram, RegisterContext* ctx) { run_overlay(rdram, ctx, "front end", kOverlayDescFirst); }
} // namespace frontend

namespace translated {
// Every main-segment routine is translated now.
std::span<const GameFunc> main_standin_funcs() { return {}; }
std::span<FuncEntry> frontend_standin_funcs() {
    static FuncEntry funcs[] = {{frontend::func_80088000, 0x0, 0x4}};
    return funcs;
}
} // namespace translated
