// The game's side of the serial interface: one controller read always in flight, collected at the
// start of the next pass into the per-port records both overlays read; status refreshes; Rumble
// Pak probing and the motors driven from per-port request flags; and lending the SI to the
// Controller Pak code.
#include "../sdk/sdk.hpp"
#include "core.hpp"
#include "zarn/si.hpp"

using namespace game;

namespace {

constexpr uint32_t kSiQueue = 0x800590E0;
constexpr uint32_t kSiQueueBuffer = 0x800590F8;
constexpr uint32_t kStatus = 0x80059100;   // os_cont_status[4]
constexpr uint32_t kPads = 0x80059110;     // os_cont_pad[4], the last read
constexpr uint32_t kPrevPads = 0x80059128; // the read before it
constexpr uint32_t kPadsBytes = 24;
constexpr uint32_t kMotorHandles = 0x80059140;
constexpr uint32_t kMotorHandleBytes = 104;
constexpr uint32_t kActiveMask = 0x800592E0;
constexpr uint32_t kRequestedMask = 0x800592E1;
constexpr uint32_t kSiBorrowed = 0x800592E2;
constexpr uint32_t kRumbleMask = 0x800592E3;
constexpr uint32_t kMotorRequest = 0x800592E4;
constexpr uint32_t kReprobe = 0x800592E8;
constexpr uint32_t kMotorCounter = 0x800592EC;
constexpr uint32_t kProbeStep = 0x8002DF40;
constexpr uint32_t kPreNmiSeen = 0x8002DE5C;

constexpr uint32_t kEventSi = 5;
constexpr uint16_t kAccessorySlot = 0x0004;
constexpr int32_t kMotorBusy = 4;

uint32_t handle(uint32_t port) { return kMotorHandles + kMotorHandleBytes * port; }
int8_t counter(const uint8_t* rdram, uint32_t p) { return rdram_read_s8(rdram, kMotorCounter + p); }
void set_counter(uint8_t* rdram, uint32_t p, int8_t v) { rdram_write_u8(rdram, kMotorCounter + p, uint8_t(v)); }
bool has_rumble(const uint8_t* rdram, uint32_t p) { return (rdram_read_u8(rdram, kRumbleMask) >> p) & 1; }

void receive_si(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, os::osRecvMesg, {kSiQueue, 0, uint32_t(os::kBlock)});
}

int32_t motor_init(uint8_t* rdram, RegisterContext* ctx, uint32_t p) {
    call(rdram, ctx, sdk::os_motor_init, {kSiQueue, handle(p), p});
    return result_s32(ctx);
}

int32_t motor_stop(uint8_t* rdram, RegisterContext* ctx, uint32_t p) {
    call(rdram, ctx, sdk::os_motor_stop, {handle(p)});
    return result_s32(ctx);
}

void refresh_status(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, sdk::os_cont_start_query, {kSiQueue});
    receive_si(rdram, ctx);
    call(rdram, ctx, sdk::os_cont_get_query, {kStatus});
}

// One pass of the stop sequence: counts -1, -2, -3 and returns to idle; a busy answer repeats.
void stop_sequence_step(uint8_t* rdram, RegisterContext* ctx, uint32_t p, bool counted_on_busy) {
    if (rdram_read_u8(rdram, kReprobe + p) == 1) {
        motor_init(rdram, ctx, p);
    }
    const int32_t v = motor_stop(rdram, ctx, p);
    if (v == kMotorBusy && !counted_on_busy) {
        return;
    }
    const int8_t c = int8_t(counter(rdram, p) - 1);
    set_counter(rdram, p, c);
    if (c <= -4) {
        rdram_write_u8(rdram, kReprobe + p, 0);
        set_counter(rdram, p, 0);
    }
}

void rumble_service(uint8_t* rdram, RegisterContext* ctx) {
    if (rdram_read_u32(rdram, kPreNmiSeen) != 0) {
        call(rdram, ctx, rumble_reset_all, {1});
    }
    for (uint32_t p = 0; p < 4; ++p) {
        const int8_t request = rdram_read_s8(rdram, kMotorRequest + p);
        const int8_t c = counter(rdram, p);
        if (has_rumble(rdram, p)) {
            if (request != 0 && c >= 0) {
                if (c == 0) {
                    call(rdram, ctx, sdk::os_motor_start, {handle(p)});
                    set_counter(rdram, p, 1);
                } else {
                    set_counter(rdram, p, int8_t(uint8_t(c) + 1)); // 127 wraps to -128: the stop sequence follows
                }
            } else if (c < 0) {
                stop_sequence_step(rdram, ctx, p, false);
            }
        } else if (c < 0 && rdram_read_u8(rdram, kReprobe + p) == 1) {
            // No pak known: the stop is sent anyway and counted whatever it answers.
            stop_sequence_step(rdram, ctx, p, true);
        }
    }
}

} // namespace

void game::controller_init::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t i = 0; i < 4; ++i) {
        rdram_write_u32(rdram, kPadRecs + pad_rec::kBytes * i + pad_rec::status, kStatus + 4 * i);
    }
    StackFrame frame(ctx, 0x20);
    const uint32_t queue = frame.at(0x00), buffer = frame.at(0x18);
    call(rdram, ctx, os::osCreateMesgQueue, {queue, buffer, 1});
    call(rdram, ctx, os::osSetEventMesg, {kEventSi, queue, 1});
    call(rdram, ctx, os::osContInit, {queue, kActiveMask, kStatus});
    const uint32_t init_result = result(ctx);
    call(rdram, ctx, sdk::os_cont_set_ch, {4});
    call(rdram, ctx, os::osCreateMesgQueue, {kSiQueue, kSiQueueBuffer, 1});
    call(rdram, ctx, os::osSetEventMesg, {kEventSi, kSiQueue, 0});
    rdram_write_u8(rdram, kRumbleMask, 0);
    for (uint32_t p = 0; p < 4; ++p) {
        call(rdram, ctx, rumble_probe_port, {p});
        if (has_rumble(rdram, p)) {
            motor_stop(rdram, ctx, p);
        }
        rdram_write_u8(rdram, kMotorRequest + p, 0);
        rdram_write_u8(rdram, kReprobe + p, 0);
        set_counter(rdram, p, 0);
    }
    call(rdram, ctx, sdk::os_cont_start_read_data, {kSiQueue});
    rdram_write_u8(rdram, kSiBorrowed, 0);
    set_result_u32(ctx, init_result);
}

void game::controller_read::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t mode = int16_t(gpr_u32(ctx, reg::a0));
    if (rdram_read_u8(rdram, kSiBorrowed) == 1) {
        return;
    }
    receive_si(rdram, ctx);
    for (uint32_t i = 0; i < kPadsBytes; ++i) {
        rdram_write_u8(rdram, kPrevPads + i, rdram_read_u8(rdram, kPads + i));
    }
    call(rdram, ctx, sdk::os_cont_get_read_data, {kPads});
    rdram_write_u8(rdram, kActiveMask, rdram_read_u8(rdram, kRequestedMask));

    if (mode == 1 && rdram_read_u32(rdram, kPreNmiSeen) == 0) {
        refresh_status(rdram, ctx);
    } else {
        rumble_service(rdram, ctx);
        const uint8_t step = rdram_read_u8(rdram, kProbeStep);
        if (step < 4) {
            rdram_write_u8(rdram, kProbeStep, uint8_t(step + 1));
            call(rdram, ctx, rumble_probe_port, {step});
        } else {
            refresh_status(rdram, ctx);
            rdram_write_u8(rdram, kProbeStep, 0);
        }
    }
    call(rdram, ctx, sdk::os_cont_start_read_data, {kSiQueue});

    const uint8_t active = rdram_read_u8(rdram, kActiveMask);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t pad = kPads + 6 * i, prev = kPrevPads + 6 * i;
        const uint32_t rec = kPadRecs + pad_rec::kBytes * i;
        uint16_t held = 0, pressed = 0, released = 0;
        uint8_t x = 0, y = 0;
        if (rdram_read_u8(rdram, pad + 4) == 0 && ((active >> i) & 1) != 0) {
            held = rdram_read_u16(rdram, pad);
            const uint16_t before = rdram_read_u16(rdram, prev);
            pressed = uint16_t((held ^ before) & held);
            released = uint16_t((held ^ before) & before);
            x = rdram_read_u8(rdram, pad + 2);
            y = rdram_read_u8(rdram, pad + 3);
        }
        rdram_write_u16(rdram, rec + pad_rec::held, held);
        rdram_write_u16(rdram, rec + pad_rec::pressed, pressed);
        rdram_write_u16(rdram, rec + pad_rec::released, released);
        rdram_write_u8(rdram, rec + pad_rec::stick_x, x);
        rdram_write_u8(rdram, rec + pad_rec::stick_y, y);
    }
}

void game::controller_set_port_mask::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u8(rdram, kRequestedMask, uint8_t(gpr_u32(ctx, reg::a0)));
}

void game::controller_lock_si::body(uint8_t* rdram, RegisterContext* ctx) {
    receive_si(rdram, ctx);
    rdram_write_u8(rdram, kSiBorrowed, 1);
    set_result_u32(ctx, kSiQueue);
}

void game::controller_unlock_si::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, sdk::os_cont_start_read_data, {kSiQueue});
    rdram_write_u8(rdram, kSiBorrowed, 0);
}

void game::rumble_probe_port::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = gpr_u32(ctx, reg::a0);
    const uint8_t old = rdram_read_u8(rdram, kRumbleMask);
    rdram_write_u8(rdram, kRumbleMask, uint8_t(old & ~(1u << p)));
    const bool active = (rdram_read_u8(rdram, kActiveMask) >> p) & 1;
    if (!active || (rdram_read_u16(rdram, kStatus + 4 * p) & kAccessorySlot) == 0) {
        return;
    }
    if (motor_init(rdram, ctx, p) == 0) {
        // A pak found while its port wanted rumble starts stopped.
        if (((old >> p) & 1) == 0) {
            call(rdram, ctx, rumble_stop_port, {p});
        }
        rdram_write_u8(rdram, kRumbleMask, uint8_t(rdram_read_u8(rdram, kRumbleMask) | (1u << p)));
    }
}

void game::rumble_start_port::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = gpr_u32(ctx, reg::a0);
    if (rdram_read_u8(rdram, kMotorRequest + p) == 0) {
        rdram_write_u8(rdram, kMotorRequest + p, 1);
    }
}

void game::rumble_stop_port::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = gpr_u32(ctx, reg::a0);
    if (rdram_read_u8(rdram, kMotorRequest + p) == 1) {
        rdram_write_u8(rdram, kMotorRequest + p, 0);
        set_counter(rdram, p, -1);
    }
}

void game::rumble_reset_all::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint8_t reprobe = uint8_t(gpr_u32(ctx, reg::a0));
    for (uint32_t p = 0; p < 4; ++p) {
        rdram_write_u8(rdram, kMotorRequest + p, 0);
        rdram_write_u8(rdram, kReprobe + p, reprobe);
        set_counter(rdram, p, -1);
    }
}

void game::controller_stub::body(uint8_t*, RegisterContext*) {}
