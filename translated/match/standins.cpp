// Stand-ins, at their game addresses, for the match routines of modules not translated yet: what
// the action system calls of the action states, the movement and the action implementations.
// Their few records lie past the match's own, below the framebuffers; the overlay's load clears
// what lies in its bss.
#include <cstdio>

#include "hud.hpp"
#include "props.hpp"

namespace match {

namespace {


// One host routine per address for the stand-ins with nothing to do yet.
template <uint32_t Vram>
void nothing(uint8_t*, RegisterContext*) {}

} // namespace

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
        // What the match flow calls of the CPU's behaviours (issue 114).
        {nothing<0x800E1344>, 0x800E1344, 4},          // ai_beh_choose: the CPU sends no buttons
    };
    return funcs;
}
} // namespace translated
