// The filter heads, the main and auxiliary buses, the output filter that saves the frame, and the
// library's small shared routines.
#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
constexpr uint32_t kTypeSave = 3, kTypeAuxBus = 6, kTypeMainBus = 7;

void filter_init(uint8_t* rdram, uint32_t f, uint32_t pull, uint32_t param, uint32_t type) {
    rdram_write_u32(rdram, f + filter::kSource, 0);
    rdram_write_u32(rdram, f + filter::kPull, pull);
    rdram_write_u32(rdram, f + filter::kParam, param);
    rdram_write_u16(rdram, f + filter::kInp, 0);
    rdram_write_u16(rdram, f + filter::kOutp, 0);
    rdram_write_u32(rdram, f + filter::kType, type);
}

void bus_init(uint8_t* rdram, RegisterContext* ctx, uint32_t pull, uint32_t param, uint32_t type) {
    const uint32_t bus = arg_u32(rdram, ctx, 0);
    filter_init(rdram, bus, pull, param, type);
    rdram_write_u32(rdram, bus + filter::kSourceCount, 0);
    rdram_write_u32(rdram, bus + filter::kSourceMax, arg_u32(rdram, ctx, 2));
    rdram_write_u32(rdram, bus + filter::kSources, arg_u32(rdram, ctx, 1));
}

// The add-source operation of both buses. The game never adds more than it sized the array for,
// and nothing here checks the maximum.
void bus_param(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bus = arg_u32(rdram, ctx, 0);
    if (arg_u32(rdram, ctx, 1) == kOpAddSource) {
        const int32_t count = rdram_read_s32(rdram, bus + filter::kSourceCount);
        rdram_write_u32(rdram, rdram_read_u32(rdram, bus + filter::kSources) + 4u * uint32_t(count),
                        arg_u32(rdram, ctx, 2));
        rdram_write_u32(rdram, bus + filter::kSourceCount, uint32_t(count + 1));
    }
    set_result_u32(ctx, 0);
}

struct PullArgs {
    uint32_t filter, outp, n, t, list;
};

PullArgs pull_args(const uint8_t* rdram, const RegisterContext* ctx) {
    return {arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2), arg_u32(rdram, ctx, 3),
            arg_u32(rdram, ctx, 4)};
}

// Pulls a source through its pull routine and answers the list position after its commands.
uint32_t pull_source(uint8_t* rdram, RegisterContext* ctx, uint32_t source, const PullArgs& a, uint32_t list) {
    auto frame = StackFrame::with_records(ctx, 0); // our own frame, so the fifth argument does not land on ours
    call(rdram, ctx, rdram_read_u32(rdram, source + filter::kPull), {source, a.outp, a.n, a.t, list});
    return gpr_u32(ctx, reg::v0);
}

uint32_t pull_each_source(uint8_t* rdram, RegisterContext* ctx, const PullArgs& a, uint32_t list, bool mix) {
    const uint32_t bytes = a.n * 2u;
    for (int32_t i = 0; i < rdram_read_s32(rdram, a.filter + filter::kSourceCount); ++i) {
        const uint32_t source =
            rdram_read_u32(rdram, rdram_read_u32(rdram, a.filter + filter::kSources) + 4u * uint32_t(i));
        list = pull_source(rdram, ctx, source, a, list);
        if (!mix) continue;
        list = emit(rdram, list, set_buffer(0, 0, 0, bytes));
        list = emit(rdram, list, mixer(0x7FFF, kDmemAuxL, kDmemMainL));
        list = emit(rdram, list, mixer(0x7FFF, kDmemAuxR, kDmemMainR));
    }
    return list;
}
} // namespace

void sdk::aud_filter_new::body(uint8_t* rdram, RegisterContext* ctx) {
    filter_init(rdram, arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2), arg_u32(rdram, ctx, 3));
}

void sdk::aud_main_bus_new::body(uint8_t* rdram, RegisterContext* ctx) {
    bus_init(rdram, ctx, sdk::aud_main_bus_pull, sdk::aud_main_bus_param, kTypeMainBus);
}

void sdk::aud_aux_bus_new::body(uint8_t* rdram, RegisterContext* ctx) {
    bus_init(rdram, ctx, sdk::aud_aux_bus_pull, sdk::aud_aux_bus_param, kTypeAuxBus);
}

void sdk::aud_save_new::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t f = arg_u32(rdram, ctx, 0);
    filter_init(rdram, f, sdk::aud_save_pull, sdk::aud_save_param, kTypeSave);
    rdram_write_u32(rdram, f + filter::kDram, 0);
    rdram_write_u32(rdram, f + filter::kFirst, 1);
}

void sdk::aud_main_bus_param::body(uint8_t* rdram, RegisterContext* ctx) { bus_param(rdram, ctx); }

void sdk::aud_aux_bus_param::body(uint8_t* rdram, RegisterContext* ctx) { bus_param(rdram, ctx); }

void sdk::aud_save_param::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t f = arg_u32(rdram, ctx, 0);
    const uint32_t value = arg_u32(rdram, ctx, 2);
    switch (arg_u32(rdram, ctx, 1)) {
    case kOpSetSource: rdram_write_u32(rdram, f + filter::kSource, value); break;
    case kOpSetDram: rdram_write_u32(rdram, f + filter::kDram, value); break;
    default: break;
    }
    set_result_u32(ctx, 0);
}

// Clears the main buffers, then adds each source's aux buffers into them.
void sdk::aud_main_bus_pull::body(uint8_t* rdram, RegisterContext* ctx) {
    const PullArgs a = pull_args(rdram, ctx);
    uint32_t list = emit(rdram, a.list, clear_buffer(kDmemMainL, a.n * 2u));
    list = emit(rdram, list, clear_buffer(kDmemMainR, a.n * 2u));
    set_result_u32(ctx, pull_each_source(rdram, ctx, a, list, true));
}

// The envelope mixers add into the cleared aux buffers themselves.
void sdk::aud_aux_bus_pull::body(uint8_t* rdram, RegisterContext* ctx) {
    const PullArgs a = pull_args(rdram, ctx);
    uint32_t list = emit(rdram, a.list, clear_buffer(kDmemAuxL, a.n * 2u));
    list = emit(rdram, list, clear_buffer(kDmemAuxR, a.n * 2u));
    set_result_u32(ctx, pull_each_source(rdram, ctx, a, list, false));
}

// Interleaves the main bus and saves it at the output address the frame set.
void sdk::aud_save_pull::body(uint8_t* rdram, RegisterContext* ctx) {
    const PullArgs a = pull_args(rdram, ctx);
    const uint32_t dram = rdram_read_u32(rdram, a.filter + filter::kDram);
    uint32_t list = pull_source(rdram, ctx, rdram_read_u32(rdram, a.filter + filter::kSource), a, a.list);
    list = emit(rdram, list, set_buffer(0, 0, 0, a.n * 2u));
    list = emit(rdram, list, interleave(kDmemMainL, kDmemMainR));
    list = emit(rdram, list, set_buffer(0, 0, 0, a.n * 4u));
    list = emit(rdram, list, save_buffer(dram));
    set_result_u32(ctx, list);
}

void sdk::aud_syn_set_priority::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u16(rdram, arg_u32(rdram, ctx, 1) + kVoicePriority, uint16_t(arg_u32(rdram, ctx, 2)));
}

// Forwards, byte by byte, so overlapping areas copy as the game expects.
void sdk::aud_copy::body(uint8_t* rdram, RegisterContext* ctx) {
    copy_bytes(rdram, arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1), arg_s32(rdram, ctx, 2));
}

// Nothing calls it, and the audio interface is the runtime's; its buffer
// queue is never full here.
void sdk::aud_ai_device_busy::body(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
