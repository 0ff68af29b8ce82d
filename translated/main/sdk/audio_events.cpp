// The players' event queues: a pool of fixed-size items on a free list and a pending list kept in
// due-time order by relative delays in microseconds.
#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
// aud_evtq
constexpr uint32_t kFreeHead = 0x00;
constexpr uint32_t kPendingHead = 0x08;
constexpr uint32_t kEventCount = 0x10;
// aud_evtq_item
constexpr uint32_t kDelta = 0x08;
constexpr uint32_t kEvent = 0x0C;
constexpr uint32_t kItemSize = 28;
constexpr int32_t kEventSize = 16;
constexpr int32_t kEndMarker = 0x7FFFFFFF;

// The game brackets every list change with the interrupt mask; the runtime's mask does nothing,
// but the calls stay so a fake can see them.
class Masked {
public:
    Masked(uint8_t* rdram, RegisterContext* ctx) : rdram_(rdram), ctx_(ctx) {
        call(rdram, ctx, os::osSetIntMask, {1});
        saved_ = gpr_u32(ctx, reg::v0);
    }
    ~Masked() { call(rdram_, ctx_, os::osSetIntMask, {saved_}); }
    Masked(const Masked&) = delete;
    Masked& operator=(const Masked&) = delete;

private:
    uint8_t* rdram_;
    RegisterContext* ctx_;
    uint32_t saved_ = 0;
};

int32_t delta(const uint8_t* rdram, uint32_t item) { return rdram_read_s32(rdram, item + kDelta); }
void set_delta(uint8_t* rdram, uint32_t item, int32_t d) { rdram_write_u32(rdram, item + kDelta, uint32_t(d)); }

void release(uint8_t* rdram, uint32_t q, uint32_t item) {
    unlink(rdram, item);
    link_after(rdram, item, q + kFreeHead);
}
} // namespace

// (queue, items, count)
void sdk::aud_evtq_new::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = arg_u32(rdram, ctx, 0);
    const uint32_t items = arg_u32(rdram, ctx, 1);
    const int32_t count = arg_s32(rdram, ctx, 2);
    rdram_write_u32(rdram, q + kEventCount, 0);
    for (uint32_t off : {kFreeHead, kFreeHead + 4, kPendingHead, kPendingHead + 4}) rdram_write_u32(rdram, q + off, 0);
    for (int32_t i = 0; i < count; ++i) link_after(rdram, items + uint32_t(i) * kItemSize, q + kFreeHead);
}

// (queue, event, delay): a full pool drops the event, as the game does.
void sdk::aud_evtq_post_event::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = arg_u32(rdram, ctx, 0);
    const uint32_t event = arg_u32(rdram, ctx, 1);
    int32_t remaining = arg_s32(rdram, ctx, 2);
    Masked mask(rdram, ctx);
    const uint32_t item = rdram_read_u32(rdram, q + kFreeHead);
    if (item == 0) return;
    unlink(rdram, item);
    copy_bytes(rdram, event, item + kEvent, kEventSize);
    const bool at_end = remaining == kEndMarker;
    for (uint32_t node = q + kPendingHead;;) {
        const uint32_t next = rdram_read_u32(rdram, node);
        if (next == 0) {
            set_delta(rdram, item, at_end ? 0 : remaining);
            link_after(rdram, item, node);
            return;
        }
        if (remaining < delta(rdram, next)) {
            set_delta(rdram, item, remaining);
            set_delta(rdram, next, int32_t(uint32_t(delta(rdram, next)) - uint32_t(remaining)));
            link_after(rdram, item, node);
            return;
        }
        remaining = int32_t(uint32_t(remaining) - uint32_t(delta(rdram, next)));
        node = next;
    }
}

// (queue, event): the delta of the taken event, or type -1 and 0 when empty.
void sdk::aud_evtq_next_event::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = arg_u32(rdram, ctx, 0);
    const uint32_t event = arg_u32(rdram, ctx, 1);
    int32_t result = 0;
    {
        Masked mask(rdram, ctx);
        const uint32_t item = rdram_read_u32(rdram, q + kPendingHead);
        if (item == 0) {
            rdram_write_u16(rdram, event, 0xFFFF);
        } else {
            unlink(rdram, item);
            copy_bytes(rdram, item + kEvent, event, kEventSize);
            link_after(rdram, item, q + kFreeHead);
            result = delta(rdram, item);
        }
    }
    set_result_u32(ctx, uint32_t(result));
}

// (queue, type): removed items hand their delay on, so the rest keep their times.
void sdk::aud_evtq_flush_type::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = arg_u32(rdram, ctx, 0);
    const int16_t type = int16_t(arg_u32(rdram, ctx, 1));
    Masked mask(rdram, ctx);
    for (uint32_t item = rdram_read_u32(rdram, q + kPendingHead); item != 0;) {
        const uint32_t next = rdram_read_u32(rdram, item);
        if (rdram_read_s16(rdram, item + kEvent) == type) evtq::drop(rdram, q, item);
        item = next;
    }
}

void sdk::aud_evtq_flush::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = arg_u32(rdram, ctx, 0);
    Masked mask(rdram, ctx);
    for (uint32_t item; (item = rdram_read_u32(rdram, q + kPendingHead)) != 0;) release(rdram, q, item);
}
