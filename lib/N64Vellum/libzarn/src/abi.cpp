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

void load_arguments(uint8_t* rdram, RegisterContext* ctx, std::initializer_list<uint32_t> args) {
    unsigned i = 0;
    const uint32_t sp = gpr_u32(ctx, reg::sp);
    for (uint32_t value : args) {
        if (i < 4)
            set_gpr_u32(ctx, reg::a0 + i, value);
        else
            rdram_write_u32(rdram, sp + 0x10u + 4u * (i - 4u), value);
        ++i;
    }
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

void call_game(uint8_t* rdram, RegisterContext* ctx, TranslatedFunc func, std::initializer_list<uint32_t> args) {
    load_arguments(rdram, ctx, args);
    func(rdram, ctx);
}

void call_game_at(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, std::initializer_list<uint32_t> args) {
    TranslatedFunc func = get_function(vram);
    load_arguments(rdram, ctx, args);
    func(rdram, ctx);
}
