// Stand-ins, at their game addresses, for the match routines of modules not translated yet: the
// counter the HUD's panels show, and what the action system calls of the action states, the
// movement and the action implementations. Their few records lie past the match's own, below the
// framebuffers; the overlay's load clears what lies in its bss.
#include <cstdio>

#include "hud.hpp"
#include "props.hpp"

namespace match {

namespace {


// One host routine per address for the stand-ins with nothing to do yet.
template <uint32_t Vram>
void nothing(uint8_t*, RegisterContext*) {}

} // namespace

// wrestler_action70_hud_value (slot) -> -1: no counter to show until the action implementations
// land.
void func_800DBA74(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(-1)); }

// ---- stand-ins the action system calls ----
namespace {
namespace wr = wrestler_rec;
bool standin_slot(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& slot) {
    slot = rdram_read_u8(rdram, w + wr::slot);
    return index_ok(routine, "wrestler slot", int32_t(slot), 4);
}
void set_action(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t a) {
    call(rdram, ctx, fn::wrestler_set_action, {w, uint32_t(int32_t(a))});
}
// A routine not built yet that answers "not handled".
template <uint32_t Vram>
void branch_not_taken(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
} // namespace

// The action implementations that the forwarding handlers call (replaced by the action
// implementations, issues 104 to 113): the wrestler stands again from the next frame.
namespace {
template <uint32_t Vram>
void implementation_ends(uint8_t* rdram, RegisterContext* ctx) {
    set_action(rdram, ctx, rdram_read_u32(rdram, act_ctx::current), kActionNeutral);
}
} // namespace

} // namespace match

namespace translated {
std::span<const GameFunc> match_standin_funcs() {
    using namespace match;
    static const GameFunc funcs[] = {
        {func_800DBA74, 0x800DBA74, 4},
        {implementation_ends<0x800BA340>, 0x800BA340, 4}, // func_800BA340
        {implementation_ends<0x800BA614>, 0x800BA614, 4}, // func_800BA614
        {implementation_ends<0x800C823C>, 0x800C823C, 4}, // func_800C823C
        {implementation_ends<0x800C8B50>, 0x800C8B50, 4}, // func_800C8B50
        {implementation_ends<0x800CF438>, 0x800CF438, 4}, // func_800CF438
        {implementation_ends<0x800CFB04>, 0x800CFB04, 4}, // func_800CFB04
        {implementation_ends<0x800D679C>, 0x800D679C, 4}, // move_common_strike
        {implementation_ends<0x800DA020>, 0x800DA020, 4}, // func_800DA020
        {implementation_ends<0x800DAB3C>, 0x800DAB3C, 4}, // func_800DAB3C
        {implementation_ends<0x800DBB40>, 0x800DBB40, 4}, // func_800DBB40
        {implementation_ends<0x800DC1F0>, 0x800DC1F0, 4}, // func_800DC1F0
        {implementation_ends<0x800DC6AC>, 0x800DC6AC, 4}, // func_800DC6AC
        {implementation_ends<0x800DCBC8>, 0x800DCBC8, 4}, // func_800DCBC8
        // What the match flow calls of the CPU's behaviours (issue 114).
        {nothing<0x800E1344>, 0x800E1344, 4},          // ai_beh_choose: the CPU sends no buttons
    };
    return funcs;
}
} // namespace translated
