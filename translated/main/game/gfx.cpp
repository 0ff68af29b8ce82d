// The graphics thread and its frame hand-shake with the overlays, and the frame's display lists:
// the render list collected into a draw list per matrix slot, cut into runs of one microcode, each
// run one display list in one of four task buffers and one graphics task for the scheduler.
#include <cmath>
#include <cstdio>

#include "../sdk/sdk.hpp"
#include "core.hpp"

using namespace game;

namespace {

// ---- graphics words ----
constexpr int32_t kGfxPriority = 99;
constexpr uint32_t kGfxThreadId = 3;
constexpr uint32_t kNoticeCount = 16;
constexpr uint32_t kSetupTableRom = 0x4AC60;

// The output block is 8 bytes longer than the 0x10000 offset that gfx_build_task hands over as its
// end.
constexpr uint32_t kRspStackBytes = 0x400, kYieldBytes = 0xC00, kOutputBytes = 0x10008, kOutputSizeAt = 0x10000;
// One task buffer holds commands up to 0x4000, then the sc_task, then at 0x4058 the message the
// scheduler sends back when the task is done. Moving one offset means checking the others and the
// total size.
constexpr uint32_t kTaskBufferBytes = 0x4078, kDlBytes = 0x4000, kTaskAt = 0x4000, kDoneMsgAt = 0x4058;
constexpr uint32_t kTaskBufferCount = 4;
constexpr uint32_t kPoolBytes = 0x17000;
constexpr uint16_t kNoticeRetrace = 1, kNoticeTaskDone = 2, kNoticePreNmi = 4;
// Equal to the number of task buffers, which are used in rotation. A higher limit would let a new
// run overwrite a buffer whose task is still unfinished.
constexpr uint32_t kMaxInFlight = 4;

// os_vi_mode words patched for the 480-pixel framebuffer.
constexpr uint32_t kViWidth = 0x08, kViXScale = 0x20, kViOrigin0 = 0x28, kViOrigin1 = 0x3C;
constexpr uint32_t kFramebufferWidth = 480;
constexpr uint32_t kViOnlyMask = 0x00080401;
constexpr uint32_t kSpecialFeatures = 0x6A;

// ---- display lists ----
constexpr uint32_t kDrawListSlotBytes = 0x800;
// Indexed by a record's microcode flag, as is the data table below; the two must keep the same
// order.
constexpr uint32_t kUcodeText[2] = {data::gfx_ucode0_text, data::gfx_ucode1_text};
constexpr uint32_t kUcodeData[2] = {data::gfx_ucode0_data, data::gfx_ucode1_data};
constexpr uint32_t kUcodeTextBytes = 0x1000, kUcodeDataBytes = 0x800;
constexpr uint32_t kFlagsLastTask = 0x63, kFlagsTask = 0x03;
// The end of a list takes at most 23 commands; a run stops adding commands before it.
constexpr uint32_t kEndReserve = 23 * 8;

// The OSTask inside the sc_task.
namespace os_task {
constexpr uint32_t type = 0x00, flags = 0x04, boot = 0x08, boot_size = 0x0C, ucode = 0x10, ucode_size = 0x14,
                   ucode_data = 0x18, ucode_data_size = 0x1C, dram_stack = 0x20, dram_stack_size = 0x24,
                   output_buff = 0x28, output_buff_size = 0x2C, data_ptr = 0x30, data_size = 0x34, yield_data = 0x38,
                   yield_data_size = 0x3C;
}

// The call goes through the shared register context, so a routine has to copy its own arguments
// out of the registers before using this.
uint32_t virt_to_phys(uint8_t* rdram, RegisterContext* ctx, uint32_t a) {
    call(rdram, ctx, os::osVirtualToPhysical, {a});
    return result(ctx);
}

// The mask keeps the index inside the four-entry table. Header, run and task each look the buffer
// up again, so the index must not move until the task is submitted.
uint32_t current_task_buffer(const uint8_t* rdram) {
    return rd32(rdram, data::task_buffers + 4 * uint32_t(rdram_read_u16(rdram, data::task_buffer_index) & 3));
}
int32_t draw_count(const uint8_t* rdram) { return rdram_read_s16(rdram, data::draw_count); }
// Each matrix slot has its own list of 0x800 bytes, room for 512 record pointers.
uint32_t draw_entry(const uint8_t* rdram, uint32_t slot, uint32_t i) {
    return rd32(rdram, data::draw_list + kDrawListSlotBytes * slot + 4 * i);
}

// Fill mode, black fill of rows 0..239 in 16-row rectangles, then a pipe sync.
void emit_clear(uint8_t* rdram, uint32_t& cursor) {
    emit(rdram, cursor, 0xBA001402, 0x00300000);
    emit(rdram, cursor, 0xB900031D, 0);
    emit(rdram, cursor, 0xF7000000, 0x00010001);
    // Coordinates carry two fraction bits and the lower right corner is inclusive. k = 0 covers
    // rows 0 to 15 and k = 14 rows 224 to 239; the 0x77C in the command is column 479 times 4.
    for (uint32_t k = 0; k < 15; ++k) emit(rdram, cursor, 0xF677C000 + ((16 * k + 15) << 2), (16 * k) << 2);
    emit(rdram, cursor, kPipeSync, 0);
}

void emit_colour_image(uint8_t* rdram, uint32_t& cursor, uint32_t framebuffer) {
    emit(rdram, cursor, 0xFF1001DF, phys(framebuffer));
}

// One notice from the scheduler or a task reply: the sc_msg's type halfword.
uint16_t receive_notice(uint8_t* rdram, RegisterContext* ctx, uint32_t local) {
    call(rdram, ctx, os::osRecvMesg, {data::gfx_notice_queue, local, uint32_t(os::kBlock)});
    return rdram_read_u16(rdram, rd32(rdram, local));
}

void on_pre_nmi(uint8_t* rdram, RegisterContext* ctx, uint16_t& in_flight) {
    // Lifts the count past kMaxInFlight so that gfx_thread starts no further runs. With 2 tasks
    // out it becomes 34, and their completions only bring it back to 32.
    in_flight = uint16_t(in_flight + 32);
    set_fpr_f32(ctx, 12, 1.0f);
    call(rdram, ctx, sdk::os_vi_set_yscale);
    wr32(rdram, data::pre_nmi_seen, 1);
}

void request_and_wait(uint8_t* rdram, RegisterContext* ctx, uint32_t request) {
    // The request word is stored before the wake-up message, because the message itself carries
    // nothing and the thread reads the word once woken. There is one such word and one reply
    // queue, so callers must take turns.
    wr32(rdram, data::pending_frame_request, request);
    call(rdram, ctx, os::osSendMesg, {data::gfx_request_queue, 0, uint32_t(os::kBlock)});
    call(rdram, ctx, os::osRecvMesg, {data::gfx_reply_queue, 0, uint32_t(os::kBlock)});
}

} // namespace

// (ignored): the graphics set-up once, and on every call an empty scene.
void game::game_init::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    // The flag has to start out nonzero; it is cleared here so that threads, queues and heap
    // blocks are set up a single time.
    if (rdram_read_u16(rdram, data::gfx_first_call) != 0) {
        rdram_write_u16(rdram, data::gfx_first_call, 0);
        wr32(rdram, data::gfx_setup_table_ptr, data::gfx_setup_table);
        call(rdram, ctx, rom_copy, {kSetupTableRom, data::gfx_setup_table, data::gfx_setup_table.size});

        // The queue has to exist before the scheduler is told to post notices to it.
        call(rdram, ctx, os::osCreateMesgQueue, {data::gfx_notice_queue, data::gfx_notice_buffer, kNoticeCount});
        call(rdram, ctx, game_sched_add_client, {data::gfx_client, data::gfx_notice_queue});

        call(rdram, ctx, os::osCreateThread,
             {data::gfx_os_thread, kGfxThreadId, gfx_thread, 0, data::gfx_stack.end(), uint32_t(kGfxPriority)});
        // Both hand-shake queues are created before the thread starts, since its first act is to
        // block on the request queue.
        call(rdram, ctx, os::osCreateMesgQueue, {data::gfx_request_queue, data::gfx_request_buffer, 1});
        call(rdram, ctx, os::osCreateMesgQueue, {data::gfx_reply_queue, data::gfx_reply_buffer, 1});
        call(rdram, ctx, os::osStartThread, {data::gfx_os_thread});

        const auto alloc = [&](uint32_t bytes) {
            call(rdram, ctx, heap_alloc, {bytes});
            return result(ctx);
        };
        wr32(rdram, data::rsp_stack_ptr, alloc(kRspStackBytes));
        wr32(rdram, data::yield_buffer_ptr, alloc(kYieldBytes));
        wr32(rdram, data::output_buffer_ptr, alloc(kOutputBytes));

        const uint32_t mode = rd32(rdram, data::tv_type) == 1 ? data::vi_mode_ntsc : data::vi_mode_other;
        // The mode is patched in a copy, which leaves the table it came from unchanged.
        call(rdram, ctx, sdk::os_bcopy, {mode, data::game_vi_mode, kViModeSize});
        // Interrupts are narrowed while the mode words are half patched, and the previous mask is
        // put back afterwards.
        call(rdram, ctx, os::osSetIntMask, {kViOnlyMask});
        const uint32_t saved = result(ctx);
        wr32(rdram, data::game_vi_mode + kViWidth, kFramebufferWidth);
        // The horizontal scale has 10 fraction bits: 480 / 640 x 1024 = 768, or 0x300. The origins
        // below are one line of 480 two-byte pixels, 960 bytes.
        wr32(rdram, data::game_vi_mode + kViXScale, 0x300);
        wr32(rdram, data::game_vi_mode + kViOrigin0, kFramebufferWidth * 2);
        wr32(rdram, data::game_vi_mode + kViOrigin1, kFramebufferWidth * 2);
        call(rdram, ctx, os::osSetIntMask, {saved});
        call(rdram, ctx, os::osViSetMode, {data::game_vi_mode});
        call(rdram, ctx, os::osViSetSpecialFeature, {kSpecialFeatures});
        call(rdram, ctx, os::osViBlack, {1});

        // Sets the parts of a task that stay the same for its lifetime: the completion message and
        // where it is sent. gfx_build_task fills in the rest on each use and relies on these being
        // left alone.
        for (uint32_t i = 0; i < kTaskBufferCount; ++i) {
            const uint32_t buffer = alloc(kTaskBufferBytes);
            wr32(rdram, data::task_buffers + 4 * i, buffer);
            rdram_write_u16(rdram, buffer + kDoneMsgAt, kNoticeTaskDone);
            wr32(rdram, buffer + kTaskAt + sc_task::reply_queue, data::gfx_notice_queue);
            wr32(rdram, buffer + kTaskAt + sc_task::reply_msg, buffer + kDoneMsgAt);
        }
        wr32(rdram, data::render_rec_pool_ptr, alloc(kPoolBytes));
    }
    // Zeroing the counts is enough to empty the scene; the old pointers stay in the lists but are
    // no longer reached.
    rdram_write_u16(rdram, data::render_list_count, 0);
    rdram_write_u16(rdram, data::render_rec_pool_count, 0);
    rdram_write_u16(rdram, data::draw_count, 0);
}

// (a, b)
void game::gfx_request_init::body(uint8_t* rdram, RegisterContext* ctx) {
    wr32(rdram, data::pending_frame_request, 0);
    // Both request records start with clearing on, so the last task of a frame also blanks the
    // framebuffer of the next one.
    rdram_write_u16(rdram, gpr_u32(ctx, reg::a0) + frame_req::clear, 1);
    rdram_write_u16(rdram, gpr_u32(ctx, reg::a1) + frame_req::clear, 1);
}

// (request): returns once the graphics thread has collected the frame.
void game::gfx_frame_request::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x18);
    // The reply comes before the display lists are built, and building still reads the request's
    // fields. The record must therefore stay in place and unchanged after this returns.
    request_and_wait(rdram, ctx, gpr_u32(ctx, reg::a0));
}

// Returns once every graphics task submitted so far has completed.
void game::gfx_wait_idle::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x18);
    // A zero request asks for idling. The thread takes requests one at a time, so it reaches this
    // one after it has finished with the frame before.
    request_and_wait(rdram, ctx, 0);
}

void game::gfx_finish::body(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, gfx_wait_idle); }

// Frames and idle requests, for ever.
void game::gfx_thread::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const uint32_t notice = frame.at(0x18);
    // Kept across frames, because a frame can end while some of its tasks are still running.
    uint16_t in_flight = 0;
    for (;;) {
        call(rdram, ctx, os::osRecvMesg, {data::gfx_request_queue, 0, uint32_t(os::kBlock)});
        const uint32_t request = rd32(rdram, data::pending_frame_request);
        if (request != 0) {
            // Three framebuffers in a ring: with index 2 this frame draws to 2, the next
            // framebuffer is 0, and 0 is stored for the following frame.
            const uint32_t f = rdram_read_u16(rdram, data::framebuffer_ring_index) % 3;
            const uint32_t n = (f + 1) % 3;
            wr32(rdram, request + frame_req::framebuffer, rd32(rdram, data::framebuffer_ring + 4 * f));
            wr32(rdram, request + frame_req::next_framebuffer, rd32(rdram, data::framebuffer_ring + 4 * n));
            rdram_write_u16(rdram, data::framebuffer_ring_index, uint16_t(n));
            const uint32_t slot = rdram_read_u16(rdram, data::matrix_slot) & 1;
            // Collection has to finish before the reply, since the caller is then free to change
            // the scene.
            call(rdram, ctx, frame_collect, {slot});
            call(rdram, ctx, os::osSendMesg, {data::gfx_reply_queue, 0, uint32_t(os::kBlock)});
            // The word is read again after the reply. If it has been zeroed by now, the frame is
            // dropped without building a list or switching the matrix slot.
            if (rd32(rdram, data::pending_frame_request) == 0) continue;

            uint16_t retraces = 0;
            int32_t next = 0;
            // The graphics hardware reads memory and not the CPU cache, so matrices written during
            // collection have to be flushed before the first task. The command lists come later
            // and are flushed by gfx_build_task.
            call(rdram, ctx, os::osWritebackDCacheAll);
            do {
                // Builds as many runs as there are free buffers, then waits for a notice. A frame
                // of five runs submits four at first and the fifth after a completion.
                while (next < draw_count(rdram) && in_flight < kMaxInFlight) {
                    call(rdram, ctx, gfx_build_run, {request, slot, uint32_t(next)});
                    next = result_s32(ctx);
                    ++in_flight;
                }
                switch (receive_notice(rdram, ctx, notice)) {
                // Two retrace notices are needed before a frame may end, however little there was
                // to draw; an empty frame waits for them too.
                case kNoticeRetrace: ++retraces; break;
                case kNoticeTaskDone: --in_flight; break;
                case kNoticePreNmi: on_pre_nmi(rdram, ctx, in_flight); break;
                default: break;
                }
            } while (next < draw_count(rdram) || retraces < 2);
            // The next frame writes its matrices into the other slot, because tasks still running
            // may be reading this one.
            rdram_write_u16(rdram, data::matrix_slot, uint16_t(rdram_read_u16(rdram, data::matrix_slot) ^ 1));
        } else {
            // Retrace notices are taken and ignored here; only completions lower the count. With
            // nothing in flight the reply goes out at once.
            while (in_flight > 0) {
                switch (receive_notice(rdram, ctx, notice)) {
                case kNoticeTaskDone: --in_flight; break;
                case kNoticePreNmi: on_pre_nmi(rdram, ctx, in_flight); break;
                default: break;
                }
            }
            call(rdram, ctx, os::osSendMesg, {data::gfx_reply_queue, 0, uint32_t(os::kBlock)});
        }
    }
}

void game::gfx_stub::body(uint8_t*, RegisterContext*) {}

// (slot): the render list in six passes by kind and microcode.
void game::frame_collect::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t slot = gpr_u32(ctx, reg::a0);
    const uint32_t count = uint16_t(rdram_read_u16(rdram, data::render_list_count));
    rdram_write_u16(rdram, data::draw_count, 0);
    for (uint32_t i = 0; i < count && i < kRenderListCapacity; ++i) {
        const uint32_t rec = rd32(rdram, data::render_list + 4 * i);
        rdram_write_u8(rdram, data::taken_flags + i, 0);
        uint8_t kind = rdram_read_u8(rdram, rd32(rdram, rec + render_rec::owner) + scene_node::kind);
        // Plain kinds drawn with microcode 1 are gathered under kind 5: a kind 3 record with that
        // microcode becomes 5. Kind 0 and kinds with the top bit set keep their value.
        if (kind != 0 && (kind & 0x80) == 0 && rd32(rdram, rec + render_rec::ucode) == 1) kind = 5;
        rdram_write_u8(rdram, data::pass_kinds + i, kind);
    }
    // The order of the passes is the drawing order. Neighbouring passes with the same microcode
    // join into one run, so these six give at most five runs. A record that fits no pass is not
    // drawn.
    static constexpr uint32_t kPasses[6][2] = {{0, 0}, {0, 1}, {6, 0}, {3, 0}, {5, 1}, {5, 0}};
    for (const auto& pass : kPasses) call(rdram, ctx, draw_list_collect, {slot, pass[0], pass[1]});
}

// (slot, kind, microcode flag): one pass.
void game::draw_list_collect::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t slot = gpr_u32(ctx, reg::a0), kind = gpr_u32(ctx, reg::a1), flag = gpr_u32(ctx, reg::a2);
    const uint32_t count = uint16_t(rdram_read_u16(rdram, data::render_list_count));
    for (uint32_t i = 0; i < count && i < kRenderListCapacity; ++i) {
        const uint32_t rec = rd32(rdram, data::render_list + 4 * i);
        // Masking with 0xBF ignores bit 0x40 of the kind, so 0x43 is collected in the pass for
        // kind 3.
        if (rdram_read_u8(rdram, data::taken_flags + i) != 0 || rd32(rdram, rec + render_rec::ucode) != flag ||
            (rdram_read_u8(rdram, data::pass_kinds + i) & 0xBF) != kind)
            continue;
        rdram_write_u8(rdram, data::taken_flags + i, 1);
        const int32_t n = draw_count(rdram);
        if (n < 0 || uint32_t(n) >= kRenderListCapacity) continue;
        // Stored before the view test but counted only at the end of the loop, so the next
        // accepted record overwrites one that was rejected.
        wr32(rdram, data::draw_list + kDrawListSlotBytes * slot + 4 * uint32_t(n), rec);
        if (flag == 1) {
            call(rdram, ctx, render_rec_in_view, {rec});
            if (result(ctx) == 0) continue;
        }
        for (uint32_t u = rec; u != 0; u = rd32(rdram, u + render_rec::next)) {
            const uint32_t owner = rd32(rdram, u + render_rec::owner);
            // For microcode 0 the owner's current display list replaces the record's, unless the
            // owner has none; then the record keeps its own.
            if (flag == 0) {
                const uint32_t dl = rd32(rdram, owner + scene_node::display_list);
                if (dl != 0) wr32(rdram, u + render_rec::display_list, dl);
            }
            // Each record of the chain gets its owner's view matrix in fixed point, 64 bytes per
            // slot. The copy in the other slot stays as the previous frame left it.
            call(rdram, ctx, sdk::gu_mtx_f2l, {owner + scene_node::view, u + render_rec::fixed_mtx + 64 * slot});
        }
        rdram_write_u16(rdram, data::draw_count, uint16_t(n + 1));
    }
}

// (record) -> 1 when the view-space centre lies in the widened view volume
void game::render_rec_in_view::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    const float x = rdram_read_f32(rdram, rec + render_rec::view_centre);
    const float y = rdram_read_f32(rdram, rec + render_rec::view_centre + 4);
    // The 150 widens the volume towards the viewer, so a centre slightly behind the eye still
    // counts. With z = 100, w is 250: x = 300 gives 1.2 and is kept, x = 400 gives 1.6 and is not.
    const float w = rdram_read_f32(rdram, rec + render_rec::view_centre + 8) + 150.0f;
    bool visible = w > 0.0f;
    if (visible) {
        const float qx = x / w, qy = y / w;
        // Phrased as a negated test, so a NaN quotient counts as visible, whereas a NaN w has
        // already failed above.
        visible = !(std::fabs(double(qx)) > 1.5 || std::fabs(double(qy)) > 1.5);
    }
    set_result_u32(ctx, visible ? 1 : 0);
}

// (request, slot, first index) -> index after the run, its task submitted
void game::gfx_build_run::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t request = gpr_u32(ctx, reg::a0), slot = gpr_u32(ctx, reg::a1), start = gpr_u32(ctx, reg::a2);
    StackFrame frame(ctx, 0x20);
    // The cursor lives in a stack word in game memory because dl_emit_run takes its address and
    // moves it forward.
    const uint32_t cursor_word = frame.at(0x18);
    call(rdram, ctx, dl_frame_header, {request, start == 0 ? 1u : 0u});
    wr32(rdram, cursor_word, result(ctx));
    // The first record decides the microcode of the whole run; dl_emit_run stops at the first
    // record that differs.
    const uint32_t flag = rd32(rdram, draw_entry(rdram, slot, start) + render_rec::ucode);
    call(rdram, ctx, dl_emit_run, {cursor_word, slot, start});
    const int32_t next = result_s32(ctx);
    call(rdram, ctx, gfx_build_task, {request, rd32(rdram, cursor_word), next >= draw_count(rdram) ? 1u : 0u, flag});
    set_result_u32(ctx, uint32_t(next));
}

// (request, first-task flag) -> cursor after the header
void game::dl_frame_header::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t request = gpr_u32(ctx, reg::a0);
    const bool first = gpr_u32(ctx, reg::a1) != 0;
    uint32_t cursor = current_task_buffer(rdram);
    // Each run is a task of its own and sets up its state afresh. Segment 0 is based at 0 and
    // segment 1 at the set-up table, whose list at offset 0x10 is then called through segment 1.
    emit(rdram, cursor, 0xBC000006, 0);
    emit(rdram, cursor, 0xBC000406, virt_to_phys(rdram, ctx, rd32(rdram, data::gfx_setup_table_ptr)));
    emit(rdram, cursor, 0xBC00000E, rdram_read_u16(rdram, request + frame_req::persp_norm));
    emit(rdram, cursor, 0x06000000, 0x01000010);
    if (first) {
        emit_colour_image(rdram, cursor, rd32(rdram, request + frame_req::framebuffer));
        // Normally the previous frame's last task has already cleared this framebuffer. The flag
        // requests a clear here for a single frame.
        if (rdram_read_u16(rdram, data::clear_framebuffer_once) != 0) {
            rdram_write_u16(rdram, data::clear_framebuffer_once, 0);
            emit_clear(rdram, cursor);
        }
    }
    emit(rdram, cursor, 0xBB000001, 0xFFFFFFFF);
    // Clearing must come before setting, since the bits set by the next command are all among
    // those cleared here.
    emit(rdram, cursor, 0xB6000000, 0x001F3205);
    emit(rdram, cursor, 0xB7000000, 0x00002204);
    // Leaves the fill mode that a clear may have selected.
    emit(rdram, cursor, 0xBA001402, 0);
    emit(rdram, cursor, kSetEnv, 0x000000FF);
    emit(rdram, cursor, 0xBA000E02, 0x00008000);
    set_result_u32(ctx, cursor);
}

// (address of the cursor word, slot, first index) -> index after the run
void game::dl_emit_run::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), slot = gpr_u32(ctx, reg::a1), start = gpr_u32(ctx, reg::a2);
    uint32_t cursor = rd32(rdram, cursor_word);
    // The game never fills a task buffer; a scene that would stops adding commands short of the
    // buffer's end, keeping room for the list's end and the task record behind it.
    const uint32_t limit = current_task_buffer(rdram) + kDlBytes - kEndReserve;
    // The reserve is one sync, one colour image, 19 commands of clearing, one full sync and the
    // end: 23 commands, 184 bytes. Adding a command to the end of the list means raising
    // kEndReserve as well.
    bool full = false;
    const auto put = [&](uint32_t w0, uint32_t w1) {
        if (cursor + 8 > limit) {
            told_once(full, "[krv][gfx] task buffer full: the rest of the run is not drawn\n");
            return;
        }
        emit(rdram, cursor, w0, w1);
    };
    // Chains are walked twice: first for matrices and vertices, then for display lists, so a list
    // can draw with vertices loaded by any record of its chain.
    const uint32_t flag = rd32(rdram, draw_entry(rdram, slot, start) + render_rec::ucode);
    static constexpr uint32_t kRowLoads[4] = {0x039E0010, 0x03980010, 0x039A0010, 0x039C0010};
    uint32_t i = start;
    for (; int32_t(i) < draw_count(rdram) && rd32(rdram, draw_entry(rdram, slot, i) + render_rec::ucode) == flag; ++i) {
        const uint32_t rec = draw_entry(rdram, slot, i);
        for (uint32_t u = rec; u != 0; u = rd32(rdram, u + render_rec::next)) {
            const uint32_t mtx = u + render_rec::fixed_mtx + 64 * slot;
            // Four loads of 16 bytes make up the 64-byte matrix of this slot. They come before the
            // vertices, which are transformed as they are loaded.
            for (uint32_t r = 0; r < 4; ++r) put(kRowLoads[r], phys(mtx + 16 * r));
            const uint32_t verts = rd32(rdram, u + render_rec::vertices);
            if (verts == 0) continue;
            uint32_t a = virt_to_phys(rdram, ctx, verts);
            uint32_t n = rdram_read_u16(rdram, u + render_rec::vertex_count);
            uint32_t v = rdram_read_u16(rdram, u + render_rec::vertex_index);
            const auto load = [&](uint32_t count) {
                // The command packs twice the first vertex index, the count shifted by 10 and the
                // byte length less one. For 32 vertices at index 0 the word is 0x040081FF.
                put(0x04000000 + (((2 * v) & 0xFF) << 16) + (((count << 10) + 16 * count - 1) & 0xFFFF), a);
            };
            // At most 32 vertices go into one command, at 16 bytes each. 70 are loaded as 32, 32
            // and 6; exactly 64 as 32 and 32, the second by the load after the loop.
            while (n > 32 && !full) {
                load(32);
                a += 512;
                v += 32;
                n -= 32;
            }
            load(n);
        }
        for (uint32_t u = rec; u != 0; u = rd32(rdram, u + render_rec::next)) {
            const uint32_t dl = rd32(rdram, u + render_rec::display_list);
            if (dl != 0) put(0x06000000, phys(dl));
        }
    }
    wr32(rdram, cursor_word, cursor);
    // The index moves past records whose commands no longer fitted, so the caller goes on to the
    // next run and does not retry them.
    set_result_u32(ctx, i);
}

// (request, cursor, last-task flag, microcode flag): ends the list, fills the
// buffer's task and submits it.
void game::gfx_build_task::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t request = gpr_u32(ctx, reg::a0), last = gpr_u32(ctx, reg::a2), flag = gpr_u32(ctx, reg::a3);
    uint32_t cursor = gpr_u32(ctx, reg::a1);
    const uint32_t buffer = current_task_buffer(rdram), t = buffer + kTaskAt;
    // Only the frame's closing task does this: it switches to the next framebuffer and blanks it,
    // after a sync that lets drawing to the current one finish.
    if (last != 0) {
        emit(rdram, cursor, kPipeSync, 0);
        if (rdram_read_u16(rdram, request + frame_req::clear) != 0) {
            emit_colour_image(rdram, cursor, rd32(rdram, request + frame_req::next_framebuffer));
            emit_clear(rdram, cursor);
        }
    }
    emit(rdram, cursor, 0xE9000000, 0);
    emit(rdram, cursor, kEndDl, 0);
    // Covers just the bytes written, since this list was filled after the thread's general cache
    // flush.
    call(rdram, ctx, os::osWritebackDCache, {buffer, cursor - buffer});

    const uint32_t task = t + sc_task::task;
    const uint32_t code = flag == 0 ? 0 : 1;
    const uint32_t output = rd32(rdram, data::output_buffer_ptr);
    wr32(rdram, task + os_task::type, kTaskGfx);
    wr32(rdram, task + os_task::flags, 2);
    wr32(rdram, task + os_task::boot, data::rsp_boot);
    wr32(rdram, task + os_task::boot_size, data::rsp_boot.size);
    wr32(rdram, task + os_task::ucode, kUcodeText[code]);
    wr32(rdram, task + os_task::ucode_size, kUcodeTextBytes);
    wr32(rdram, task + os_task::ucode_data, kUcodeData[code]);
    wr32(rdram, task + os_task::ucode_data_size, kUcodeDataBytes);
    wr32(rdram, task + os_task::dram_stack, rd32(rdram, data::rsp_stack_ptr));
    wr32(rdram, task + os_task::dram_stack_size, kRspStackBytes);
    wr32(rdram, task + os_task::output_buff, output);
    // Despite its name this field receives the address where the output area ends, not a length.
    wr32(rdram, task + os_task::output_buff_size, output + kOutputSizeAt);
    wr32(rdram, task + os_task::data_ptr, buffer);
    wr32(rdram, task + os_task::data_size, (cursor - buffer) & ~7u);
    wr32(rdram, task + os_task::yield_data, rd32(rdram, data::yield_buffer_ptr));
    wr32(rdram, task + os_task::yield_data_size, kYieldBytes);

    wr32(rdram, t + sc_task::next, 0);
    // The closing task carries the extra bits 0x60; the frame's other tasks have only 0x03.
    wr32(rdram, t + sc_task::flags, last != 0 ? kFlagsLastTask : kFlagsTask);
    wr32(rdram, t + sc_task::framebuffer, rd32(rdram, request + frame_req::framebuffer));
    call(rdram, ctx, sched_submit_task, {t});
    // Moved on only after submission, so that every step of this run used the same buffer; after 3
    // comes 0.
    rdram_write_u16(rdram, data::task_buffer_index,
                    uint16_t((rdram_read_u16(rdram, data::task_buffer_index) + 1) % kTaskBufferCount));
}
