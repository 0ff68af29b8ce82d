// Audio start-up and the audio manager thread: the audio heap, the synthesizer and both banks,
// three output frames and two command lists, and thread 2, which at every retrace hands the last
// finished frame to the audio interface and submits the next frame's audio task. The synthesizer
// fetches sample bytes through a cache of 24 ROM blocks kept in RAM.
#include <cstdio>

#include "../sdk/sdk.hpp"
#include "core.hpp"
#include "sound.hpp"

using namespace game;
using namespace game::sound;

namespace {

// The first two arrive as the halfword a message points to: a retrace notice drives the manager's
// work and a pre-reset notice starts the fade. kMsgTaskDone is stamped into each audio_info record
// by audio_init.
constexpr uint32_t kMsgTaskDone = 2, kMsgRetraceNotice = 1, kMsgPreReset = 4;
// On this system the larger number wins, so the manager runs ahead of the sound command thread
// whenever both are ready.
constexpr int32_t kMgrPriority = 100, kCmdPriority = 6;
constexpr uint32_t kMgrId = 2, kCmdId = 11;
constexpr int32_t kFadeStepVolume = 1024;

// OSTask fields.
namespace task {
// Byte offsets of sixteen 32-bit words. audio_build_task writes all of them for each submitted
// task, because the record is used again every third frame and would otherwise keep old values.
constexpr uint32_t type = 0x00, flags = 0x04, boot = 0x08, boot_size = 0x0C, ucode = 0x10, ucode_size = 0x14,
                   ucode_data = 0x18, ucode_data_size = 0x1C, dram_stack = 0x20, dram_stack_size = 0x24, output = 0x28,
                   output_size = 0x2C, data_ptr = 0x30, data_size = 0x34, yield = 0x38, yield_size = 0x3C;
}

// Address of the bookkeeping record of block i; the sample bytes themselves lie where its ram
// field points.
uint32_t buffer_at(uint32_t i) { return data::audio_dma_buffers + dma_buffer::kBytes * i; }

uint32_t physical(uint8_t* rdram, RegisterContext* ctx, uint32_t vaddr) {
    call(rdram, ctx, os::osVirtualToPhysical, {vaddr});
    return result(ctx);
}

} // namespace

namespace game::sound {
// One block of the audio heap (count 1).
uint32_t audio_heap_take(uint8_t* rdram, RegisterContext* ctx, uint32_t bytes) {
    // Under the MIPS O32 convention a fifth argument lies on the stack at 0x10, so this call needs
    // a frame of its own.
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, sdk::aud_heap_alloc, {0, 0, data::audio_heap, 1, bytes});
    return result(ctx);
}
} // namespace game::sound

// The order matters: the audio heap comes first because the blocks, banks, frames and lists are
// all taken from it, and the two threads start last because they use the queues, records and
// cartridge handle prepared before them.
void game::audio_init::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, sdk::aud_heap_init, {data::audio_heap, data::audio_heap_arena, data::audio_heap_arena.size});

    wr32(rdram, data::audio_config + 0x00, 44);
    wr32(rdram, data::audio_config + 0x04, 36);
    wr32(rdram, data::audio_config + 0x08, 128);
    wr32(rdram, data::audio_config + 0x10, audio_dma_new);
    wr32(rdram, data::audio_config + 0x14, data::audio_heap);
    // The call returns the rate the hardware really reaches, which can differ from the requested
    // one. The synthesizer and the frame sizes below must both use that value.
    call(rdram, ctx, os::osAiSetFrequency, {kRequestedRate});
    const int32_t rate = result_s32(ctx);
    wr32(rdram, data::audio_config + 0x18, uint32_t(rate));
    rdram_write_u8(rdram, data::audio_config + 0x1C, 1);

    // Samples per retrace, rounded up to a whole number and then to a multiple of 16. At a rate of
    // 32000, 533.33 becomes 534 and then 544, so the minimum is 528 and the maximum 720.
    const float f = float(rate) / 60.0f;
    int32_t n = int32_t(f);
    if (float(n) < f) ++n;
    if (n % 16 != 0) n = (n & ~15) + 16;
    wr32(rdram, data::audio_frame_size, uint32_t(n));
    wr32(rdram, data::audio_min_frame, uint32_t(n - 16));
    wr32(rdram, data::audio_max_frame, uint32_t(n + 176));

    call(rdram, ctx, sdk::aud_init, {data::audio_globals, data::audio_config});

    rdram_write_u8(rdram, data::audio_dma_state + dma_state::initialised, 0);
    // Block 0 starts the chain, so its links must be clear before the loop hangs block 1 behind
    // it. audio_dma_new later only points the free list at this block and relies on the chain made
    // here.
    wr32(rdram, buffer_at(0) + dma_buffer::next, 0);
    wr32(rdram, buffer_at(0) + dma_buffer::prev, 0);
    // Each pass links the next block behind this one, so the loop stops one short of the end and
    // the last block gets its memory after it.
    for (uint32_t i = 0; i + 1 < kDmaBufferCount; ++i) {
        call(rdram, ctx, sdk::aud_link, {buffer_at(i + 1), buffer_at(i)});
        wr32(rdram, buffer_at(i) + dma_buffer::ram, audio_heap_take(rdram, ctx, kDmaBlockBytes));
    }
    wr32(rdram, buffer_at(kDmaBufferCount - 1) + dma_buffer::ram, audio_heap_take(rdram, ctx, kDmaBlockBytes));

    const uint32_t music_bank = audio_heap_take(rdram, ctx, kMusicBankBytes);
    // Only the bank's description is copied to RAM, and it must be there before aud_bank_file_new
    // works on it. The samples stay in ROM at the wave address and come in through
    // audio_dma_callback.
    call(rdram, ctx, rom_copy, {kMusicBankRom, music_bank, kMusicBankBytes});
    wr32(rdram, data::music_bank_ptr, music_bank);
    call(rdram, ctx, sdk::aud_bank_file_new, {music_bank, kMusicWaveRom});

    wr32(rdram, data::stereo, 1);
    call(rdram, ctx, audio_save_percussion_pans);

    const uint32_t sfx_bank = audio_heap_take(rdram, ctx, kSfxBankBytes);
    call(rdram, ctx, rom_copy, {kSfxBankRom, sfx_bank, kSfxBankBytes});
    wr32(rdram, data::sfx_bank_ptr, sfx_bank);
    call(rdram, ctx, sdk::aud_bank_file_new, {sfx_bank, kSfxWaveRom});

    call(rdram, ctx, music_player_init);
    call(rdram, ctx, sound_player_init);

    // A sample pair takes 4 bytes. Sizing by the maximum frame leaves room for the largest count
    // audio_build_task reaches, with nothing left to play: 720 pairs need 2880 bytes.
    const uint32_t out_bytes = 4 * rd32(rdram, data::audio_max_frame);
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t rec = audio_heap_take(rdram, ctx, info::kBytes);
        wr32(rdram, data::audio_infos + 4 * k, rec);
        rdram_write_u16(rdram, rec + info::msg_type, kMsgTaskDone);
        // The task's reply message is the address of msg_type, and the manager reads the record's
        // address from the word 4 bytes further on. The self field must therefore stay right
        // behind the type.
        wr32(rdram, rec + info::self, rec);
        wr32(rdram, rec + info::buffer, audio_heap_take(rdram, ctx, out_bytes));
    }
    for (uint32_t k = 0; k < 2; ++k)
        wr32(rdram, data::audio_cmd_lists + 4 * k, audio_heap_take(rdram, ctx, kListBytes));

    call(rdram, ctx, os::osCreateMesgQueue, {data::audio_reply_queue, data::audio_reply_buffer, 8});
    call(rdram, ctx, os::osCreateMesgQueue, {data::audio_dma_queue, data::audio_dma_buffer, 16});
    call(rdram, ctx, os::osCartRomInit);
    wr32(rdram, data::audio_cart_handle, result(ctx));

    // The stack is given by its end because it grows downwards.
    call(rdram, ctx, os::osCreateThread,
         {data::audio_mgr_os_thread, kMgrId, game::audio_mgr_thread, 0, data::audio_mgr_stack.end(),
          uint32_t(kMgrPriority)});
    call(rdram, ctx, os::osStartThread, {data::audio_mgr_os_thread});
    call(rdram, ctx, os::osCreateThread,
         {data::sound_cmd_os_thread, kCmdId, game::sound_cmd_thread, 0, data::sound_cmd_stack.end(),
          uint32_t(kCmdPriority)});
    call(rdram, ctx, os::osStartThread, {data::sound_cmd_os_thread});
}

// (a0 unused): thread 2's body
void game::audio_mgr_thread::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x28);
    // The scheduler's client record lives in this thread's own frame, which stays valid because
    // the loop below never returns.
    const uint32_t client = frame.at(0x18), slot = frame.at(0x20);
    call(rdram, ctx, os::osCreateMesgQueue, {data::audio_frame_queue, data::audio_frame_buffer, 8});
    call(rdram, ctx, game_sched_add_client, {client, data::audio_frame_queue});
    bool fading = false, stopped = false;
    for (;;) {
        call(rdram, ctx, os::osRecvMesg, {data::audio_frame_queue, slot, uint32_t(os::kBlock)});
        // The slot receives a pointer, and the message type is the halfword it points to.
        const uint16_t type = rdram_read_u16(rdram, rd32(rdram, slot));
        if (type == kMsgPreReset) {
            // This only sets a flag; the volume itself falls on the retraces that follow, one step
            // on each.
            fading = true;
            continue;
        }
        if (type != kMsgRetraceNotice) continue;
        if (fading) {
            call(rdram, ctx, audio_get_master_volume);
            const int32_t master = result_s32(ctx);
            if (master != 0) {
                // The fade ends when the volume reads exactly 0. From 3072 the retraces see 3072,
                // 2048, 1024 and 0, and the fourth one stops the output.
                call(rdram, ctx, audio_set_master_volume, {uint32_t(master - kFadeStepVolume)});
            } else {
                stopped = true;
            }
        }
        // Once stopped, the thread hands over no more frames and builds no tasks, but it keeps
        // receiving so that its queue does not fill up.
        if (stopped) continue;
        const uint32_t pending = rd32(rdram, data::pending_audio_info);
        if (pending != 0) {
            const uint32_t bytes = uint32_t(rdram_read_s16(rdram, pending + info::count)) * 4;
            // A non-zero result means the audio interface did not take the buffer, so the same
            // frame is offered until it does.
            do {
                call(rdram, ctx, os::osAiSetNextBuffer, {rd32(rdram, pending + info::buffer), bytes});
            } while (result(ctx) != 0);
            // Cleared so that the frame is not played twice when the next command list turns out
            // empty.
            wr32(rdram, data::pending_audio_info, 0);
        }
        // The three records take turns, so a new frame is not built in the buffer just handed
        // over. The record is picked before audio_build_task, which advances the counter through
        // audio_dma_age.
        const uint32_t rec = rd32(rdram, data::audio_infos + 4 * (rd32(rdram, data::audio_frame_counter) % 3));
        call(rdram, ctx, audio_build_task, {rec});
        if (result(ctx) == 1) {
            // Waits until the task is finished. The frame is only noted as pending here and goes
            // to the audio interface at the next retrace.
            call(rdram, ctx, os::osRecvMesg, {data::audio_reply_queue, slot, uint32_t(os::kBlock)});
            const uint32_t done = rd32(rdram, rd32(rdram, slot) + 4);
            call(rdram, ctx, audio_frame_done, {done});
            wr32(rdram, data::pending_audio_info, done);
        }
    }
}

// (audio_info) -> 1 when a task was submitted, 0 for an empty command list
void game::audio_build_task::body(uint8_t* rdram, RegisterContext* ctx) {
    // Read before the first call, since calls reuse the argument registers.
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x28);
    const uint32_t length_word = frame.at(0x20);
    // Must come before aud_audio_frame: it advances the frame counter that audio_dma_callback
    // stamps on blocks and resets the count of transfers started.
    call(rdram, ctx, audio_dma_age);
    const uint32_t out = physical(rdram, ctx, rd32(rdram, rec + info::buffer));
    call(rdram, ctx, os::osAiGetLength);
    const int32_t left = int32_t(result(ctx) / 4);

    // The more samples still wait to be played, the fewer are made. With a frame size of 544 and
    // nothing left the count is 720; with 200 left, 520 is cut to 512 and then raised to the
    // minimum of 528.
    const int32_t count = (rd32(rdram, data::audio_frame_size) - left + 176) & 0xFFF0;
    rdram_write_u16(rdram, rec + info::count, uint16_t(count));
    const int32_t min = rd32(rdram, data::audio_min_frame);
    if (uint32_t(int32_t(int16_t(count))) < uint32_t(min)) rdram_write_u16(rdram, rec + info::count, uint16_t(min));

    const uint32_t list = rd32(rdram, data::audio_cmd_lists + 4 * rd32(rdram, data::audio_cmd_list_index));
    wr32(rdram, length_word, 0);
    call(rdram, ctx, sdk::aud_audio_frame,
         {list, length_word, out, uint32_t(int32_t(rdram_read_s16(rdram, rec + info::count)))});
    const uint32_t end = result(ctx);
    // With no commands nothing is submitted and the list index stays, so the next frame builds in
    // the same list. The manager must not wait for a reply in this case.
    if (rd32(rdram, length_word) == 0) {
        set_result_u32(ctx, 0);
        return;
    }

    const uint32_t sc = rec + info::task, t = sc + sc_task::task;
    wr32(rdram, sc + sc_task::next, 0);
    wr32(rdram, sc + sc_task::flags, kNeedsRsp);
    wr32(rdram, sc + sc_task::reply_queue, data::audio_reply_queue);
    wr32(rdram, sc + sc_task::reply_msg, rec + info::msg_type);
    wr32(rdram, t + task::type, kTaskAudio);
    wr32(rdram, t + task::flags, 0);
    wr32(rdram, t + task::boot, data::rsp_boot);
    wr32(rdram, t + task::boot_size, data::rsp_boot.size);
    wr32(rdram, t + task::ucode, data::audio_ucode_text);
    wr32(rdram, t + task::ucode_size, kUcodeBytes);
    wr32(rdram, t + task::ucode_data, data::audio_ucode_data);
    wr32(rdram, t + task::ucode_data_size, kUcodeDataBytes);
    for (uint32_t w :
         {task::dram_stack, task::dram_stack_size, task::output, task::output_size, task::yield, task::yield_size})
        wr32(rdram, t + w, 0);
    wr32(rdram, t + task::data_ptr, list);
    // aud_audio_frame returns the address just past the last command, and commands are 8 bytes
    // long, so the difference is the list's size in bytes.
    wr32(rdram, t + task::data_size, (end - list) & ~7u);

    call(rdram, ctx, sched_submit_task, {sc});
    // The next frame is built in the other list, leaving the submitted one untouched.
    wr32(rdram, data::audio_cmd_list_index, rd32(rdram, data::audio_cmd_list_index) ^ 1);
    set_result_u32(ctx, 1);
}

// (audio_info)
void game::audio_frame_done::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, os::osAiGetLength);
}

// (ROM address, length, state) -> physical address of the data
void game::audio_dma_callback::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0);
    const int32_t length = gpr_s32(ctx, reg::a1);
    StackFrame frame(ctx, 0x20);
    const uint32_t frame_now = rd32(rdram, data::audio_frame_counter);

    uint32_t passed = 0;
    // The used list is sorted by ROM address, so the search can stop at the first block that
    // starts beyond the request. passed ends up as the last block starting at or before it, which
    // is where a new block belongs.
    for (uint32_t b = rd32(rdram, data::audio_dma_state + dma_state::used);
         b != 0 && a >= rd32(rdram, b + dma_buffer::rom); b = rd32(rdram, b + dma_buffer::next)) {
        const uint32_t start = rd32(rdram, b + dma_buffer::rom);
        // A hit needs the whole range inside one block. If blocks were 0x400 bytes, one at 0x1000
        // would serve 0x100 bytes at 0x1010, but not at 0x1380, where the range ends at 0x1480.
        if (int32_t(a + uint32_t(length)) <= int32_t(start + kDmaBlockBytes)) {
            // The stamp keeps a block that is still being used from being released by
            // audio_dma_age.
            wr32(rdram, b + dma_buffer::last_frame, frame_now);
            set_result_u32(ctx, physical(rdram, ctx, rd32(rdram, b + dma_buffer::ram) + (a - start)));
            return;
        }
        passed = b;
    }

    uint32_t b = rd32(rdram, data::audio_dma_state + dma_state::free);
    if (b == 0) {
        // Every block is in use: the one used longest ago makes room (its data may still be read
        // by this frame's list, which then plays the new block's bytes; nothing else is touched).
        uint32_t oldest = 0;
        for (uint32_t u = rd32(rdram, data::audio_dma_state + dma_state::used); u != 0;
             u = rd32(rdram, u + dma_buffer::next))
            if (oldest == 0 || rd32(rdram, u + dma_buffer::last_frame) < rd32(rdram, oldest + dma_buffer::last_frame))
                oldest = u;
        b = oldest;
        // The block about to be moved cannot mark its own new place, so its predecessor does. If
        // it was the head, that is 0 and the block goes to the front again.
        if (passed == b) passed = rd32(rdram, b + dma_buffer::prev);
        // The head is kept outside the chain, so it has to be moved on before the block is
        // unlinked.
        if (rd32(rdram, data::audio_dma_state + dma_state::used) == b)
            wr32(rdram, data::audio_dma_state + dma_state::used, rd32(rdram, b + dma_buffer::next));
    } else {
        wr32(rdram, data::audio_dma_state + dma_state::free, rd32(rdram, b + dma_buffer::next));
    }
    call(rdram, ctx, sdk::aud_unlink, {b});
    if (passed != 0) {
        call(rdram, ctx, sdk::aud_link, {b, passed});
    } else {
        // aud_link needs a block to link behind, so an insertion at the front is written out by
        // hand.
        const uint32_t first = rd32(rdram, data::audio_dma_state + dma_state::used);
        wr32(rdram, b + dma_buffer::next, first);
        wr32(rdram, b + dma_buffer::prev, 0);
        if (first != 0) wr32(rdram, first + dma_buffer::prev, b);
        wr32(rdram, data::audio_dma_state + dma_state::used, b);
    }

    // Cartridge transfers need an even ROM address. A request for 0x1235 loads from 0x1234, and
    // the returned address is moved up by 1 to match.
    const uint32_t odd = a & 1, start = a - odd;
    wr32(rdram, b + dma_buffer::rom, start);
    wr32(rdram, b + dma_buffer::last_frame, frame_now);

    // A seventeenth miss in one frame reuses the first request: the runtime's transfers are
    // finished when they are started, so the record is free again.
    const uint32_t n = rd32(rdram, data::audio_dma_started);
    const uint32_t req = data::audio_dma_requests + kIoMesgBytes * (n % kDmaRequestCount);
    wr32(rdram, req + io_mesg::reply_queue, data::audio_dma_queue);
    rdram_write_u8(rdram, req + io_mesg::priority, 0);
    wr32(rdram, req + io_mesg::dram_addr, rd32(rdram, b + dma_buffer::ram));
    wr32(rdram, req + io_mesg::dev_addr, start);
    wr32(rdram, req + io_mesg::size, kDmaBlockBytes);
    wr32(rdram, data::audio_dma_started, n + 1);
    call(rdram, ctx, os::osEPiStartDma, {rd32(rdram, data::audio_cart_handle), req, 0});

    set_result_u32(ctx, physical(rdram, ctx, rd32(rdram, b + dma_buffer::ram)) + odd);
}

// (address of the word that receives the state) -> the DMA callback
void game::audio_dma_new::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t state_word = gpr_u32(ctx, reg::a0);
    // The lists are set up once, while the flag is clear; later callers receive the same state and
    // so share one cache.
    if (rdram_read_u8(rdram, data::audio_dma_state + dma_state::initialised) == 0) {
        wr32(rdram, data::audio_dma_state + dma_state::used, 0);
        wr32(rdram, data::audio_dma_state + dma_state::free, data::audio_dma_buffers);
        rdram_write_u8(rdram, data::audio_dma_state + dma_state::initialised, 1);
    }
    wr32(rdram, state_word, data::audio_dma_state);
    set_result_u32(ctx, audio_dma_callback);
}

// Blocks unused for two whole frames go back to the free list
void game::audio_dma_age::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const uint32_t now = rd32(rdram, data::audio_frame_counter);
    uint32_t b = rd32(rdram, data::audio_dma_state + dma_state::used);
    while (b != 0) {
        // Read before the block moves, because linking it into the free list overwrites its next
        // field.
        const uint32_t next = rd32(rdram, b + dma_buffer::next);
        // With the counter at 10, the last build stamped its blocks 10 and the one before it 9. A
        // block stamped 8 was missed by both and is released, while one stamped 9 stays.
        if (rd32(rdram, b + dma_buffer::last_frame) + 1 < now) {
            if (rd32(rdram, data::audio_dma_state + dma_state::used) == b)
                wr32(rdram, data::audio_dma_state + dma_state::used, next);
            call(rdram, ctx, sdk::aud_unlink, {b});
            const uint32_t free = rd32(rdram, data::audio_dma_state + dma_state::free);
            if (free != 0) {
                // The block goes behind the free list's head, so the head changes only when the
                // list was empty.
                call(rdram, ctx, sdk::aud_link, {b, free});
            } else {
                wr32(rdram, data::audio_dma_state + dma_state::free, b);
                wr32(rdram, b + dma_buffer::next, 0);
                wr32(rdram, b + dma_buffer::prev, 0);
            }
        }
        b = next;
    }
    wr32(rdram, data::audio_dma_started, 0);
    // Blocks fetched or hit from here on carry the new number, and the manager's next retrace
    // moves to the next record.
    wr32(rdram, data::audio_frame_counter, now + 1);
}
