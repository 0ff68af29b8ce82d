// Register context set-up, COP0 status access, the traps of translated code and the call helpers.
#include "zarn/abi.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

// Traps end the process at once: game threads may still be running, so static destructors
// (joinable threads among them) must not run under their feet.
[[noreturn]] void exit_after_trap() {
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

void init_register_context(RegisterContext* ctx) {
    std::memset(ctx, 0, sizeof(*ctx));
    set_fr_mode(ctx, false);
}

void set_fr_mode(RegisterContext* ctx, bool fr) {
    // FR = 0: odd register n is the upper half of even slot n - 1; FR = 1: its own slot.
    ctx->odd_fpr_base = reinterpret_cast<uint8_t*>(ctx) + offsetof(RegisterContext, f) + (fr ? 8u : 4u);
    ctx->fr_mode = fr ? 1 : 0;
}

void cop0_status_write(RegisterContext* ctx, uint32_t value) {
    uint32_t changed = value ^ ctx->status;
    if (changed & kStatusFR) {
        set_fr_mode(ctx, (value & kStatusFR) != 0);
        changed &= ~kStatusFR;
    }
    if (changed != 0) {
        std::printf("Unhandled status register bits changed: 0x%08X\n", changed);
        exit_after_trap();
    }
    ctx->status = value;
}

uint32_t cop0_status_read(const RegisterContext* ctx) { return ctx->status; }

void switch_error(const char* func, uint32_t vram, uint32_t jtbl) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", func ? func : "(null)", vram,
                jtbl);
    exit_after_trap();
}

void do_break(uint32_t vram) {
    std::printf("Encountered break at original vram 0x%08X\n", vram);
    exit_after_trap();
}

namespace zarn::detail {
#ifdef NDEBUG
bool g_frame_checks = false;
#else
bool g_frame_checks = true;
#endif
constinit thread_local OpenFrame t_open_frame;
} // namespace zarn::detail

void zarn::set_frame_checks(bool on) {
    detail::g_frame_checks = on;
    detail::t_open_frame = {};
}

// One line naming the call and the innermost open frame, then the end.
void zarn::detail::frame_check_failed(const RegisterContext* ctx, size_t count, const Routine* target) {
    const zarn::OpenFrame& f = zarn::detail::t_open_frame;
    const uint32_t sp = gpr_u32(ctx, reg::sp), needed = 0x10u + 4u * uint32_t(count - 4);
    char what[96] = "a routine";
    if (target != nullptr) std::snprintf(what, sizeof what, "%s (0x%08X)", target->name, target->vram);
    std::fprintf(stderr,
                 "call of %s with %zu arguments outside an open stack frame of %u bytes at sp 0x%08X "
                 "(innermost open frame: %u bytes at 0x%08X)\n",
                 what, count, needed, sp, f.ctx == ctx ? f.bytes : 0u, f.ctx == ctx ? f.sp : 0u);
    std::fflush(stderr);
    std::abort();
}
