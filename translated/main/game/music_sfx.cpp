// Music and sound effects: the compact-sequence player of the music and the sound player of the
// effect instrument, the master, music and effect volumes, the stereo/mono switch, the 12-byte
// sound handles game code starts effects through, and thread 11, which retires the sound-player
// entries of released handles once they have stopped.
#include <cstdio>

#include "../sdk/sdk.hpp"
#include "core.hpp"
#include "sound.hpp"

using namespace game;
using namespace game::sound;

namespace game::sound {
// Carves a block out of the audio heap. music_player_init reads a 0 result as no room left.
uint32_t audio_heap_take(uint8_t* rdram, RegisterContext* ctx, uint32_t bytes);
}

namespace {

// Both limits apply to the stored master volume: 30000 becomes 25600, 4096 stays as it is, and
// 4095 or less, negatives included, becomes 0.
constexpr int16_t kMasterMax = 25600, kMasterFloor = 4095;
constexpr uint8_t kCentre = 64;
// Marks a handle that holds no sound and a node that holds no id. It is negative, so the command
// thread would not list it as a sound to retire.
constexpr int16_t kNoId = -1;

// The first bank of a bank file (0 when the file has none).
uint32_t first_bank(const uint8_t* rdram, uint32_t file_word) {
    // file_word is the address of the word that points at the file, hence two reads: the file's
    // address, then the first entry of its bank array, which follows two 16-bit header fields.
    const uint32_t file = rd32(rdram, file_word);
    return file != 0 ? rd32(rdram, file + 4) : 0;
}

// The music bank's percussion instrument and the number of its sounds whose pans are kept (the
// room for saved pans holds 32).
uint32_t percussion(const uint8_t* rdram, uint32_t& count) {
    const uint32_t bank = first_bank(rdram, data::music_bank_ptr);
    const uint32_t p = bank != 0 ? rd32(rdram, bank + 0x08) : 0;
    const int16_t n = p != 0 ? rdram_read_s16(rdram, p + 0x0E) : 0;
    // Saving and restoring pans both use this clamped count, so they cover the same sounds. A
    // count of 40 gives 32, and a negative one gives 0.
    count = n < 0 ? 0 : uint32_t(n) < kSavedPanCount ? uint32_t(n) : kSavedPanCount;
    // p is 0 when there is no bank or no percussion instrument. The count is then 0 too, so a
    // caller that loops up to it does not read through p.
    return p;
}
uint32_t percussion_sound(const uint8_t* rdram, uint32_t p, uint32_t i) { return rd32(rdram, p + 0x10 + 4 * i); }

int16_t handle_id(const uint8_t* rdram, uint32_t h) { return rdram_read_s16(rdram, h + handle::id); }
// The library's volume, pitch, pan, play, stop and state calls take no id and act on the player's
// current sound, so one must be selected before any of them.
void select_sound(uint8_t* rdram, RegisterContext* ctx, int16_t id) {
    call(rdram, ctx, sdk::aud_sndp_set_sound, {data::sfx_player, uint32_t(int32_t(id))});
}

} // namespace

// (volume) -> the stored value
void game::audio_set_master_volume::body(uint8_t* rdram, RegisterContext* ctx) {
    // Only the low 16 bits count, taken as signed, so 0x8000 arrives as a negative number and is
    // stored as 0.
    int16_t v = int16_t(gpr_u32(ctx, reg::a0));
    if (v > kMasterMax)
        v = kMasterMax;
    else if (v <= kMasterFloor)
        v = 0;
    rdram_write_u16(rdram, data::master_volume, uint16_t(v));
    StackFrame frame(ctx, 0x18);
    // Music follows the new master at once. Effects do not: a handle copies the master in
    // sound_handle_init and keeps that copy as its own volume.
    call(rdram, ctx, music_apply_volume);
    // Set after the call, since the called routine may overwrite the result register.
    set_result_u32(ctx, uint32_t(int32_t(v)));
}

void game::audio_get_master_volume::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(int32_t(rdram_read_s16(rdram, data::master_volume))));
}

void game::music_player_init::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    // Sequence player limits: 24 voices, 128 events and, below, 16 channels, all allocated from
    // the audio heap.
    wr32(rdram, data::seq_config + 0x00, 24);
    wr32(rdram, data::seq_config + 0x04, 128);
    rdram_write_u8(rdram, data::seq_config + 0x08, 16);
    wr32(rdram, data::seq_config + 0x0C, data::audio_heap);
    // These three words are the oscillator callbacks. With zeros there, the player runs no tremolo
    // or vibrato.
    for (uint32_t o : {0x10u, 0x14u, 0x18u}) wr32(rdram, data::seq_config + o, 0);
    call(rdram, ctx, sdk::aud_cseqp_new, {data::music_player, data::seq_config});
    // A bank file the library refused has no banks; the player then gets none and plays nothing.
    const uint32_t bank = first_bank(rdram, data::music_bank_ptr);
    if (bank != 0) call(rdram, ctx, sdk::aud_cseqp_set_bank, {data::music_player, bank});

    // The table's size is known only from its own header, so the 4-byte header is loaded first for
    // the count and the whole table is then loaded into a second block.
    const uint32_t head = audio_heap_take(rdram, ctx, 4);
    // Points at the header for now, so that music_play still finds a count to read if the full
    // table gets no room.
    wr32(rdram, data::seq_table_ptr, head);
    call(rdram, ctx, rom_copy, {kSeqTableRom, head, 4});
    const int16_t n = rdram_read_s16(rdram, head + 2);
    // Four header bytes plus eight per sequence, an offset and a length: 10 sequences take 84
    // bytes.
    const uint32_t bytes = uint32_t(n < 0 ? 0 : n) * 8 + 4;
    const uint32_t table = audio_heap_take(rdram, ctx, bytes);
    if (table == 0) {
        // The cartridge's count does not fit the audio heap: no sequence can be started.
        std::fprintf(stderr, "[krv][audio] sequence table of %d entries does not fit; music stays off\n", n);
        // With a count of 0, music_play turns down every index.
        rdram_write_u16(rdram, head + 2, 0);
    } else {
        wr32(rdram, data::seq_table_ptr, table);
        call(rdram, ctx, rom_copy, {kSeqTableRom, table, bytes});
        // The copy from ROM brought the negative count back. It has to be 0 before the library
        // walks the entries by it.
        if (n < 0) rdram_write_u16(rdram, table + 2, 0);
        // Turns each entry's offset into a ROM address by adding the table's base, which is why
        // music_play can hand the entry's first word straight to rom_copy.
        call(rdram, ctx, sdk::aud_seq_file_new, {table, kSeqTableRom});
    }
    // The one buffer is reused for each sequence. A 0 here is stored as it is, and music_play
    // checks for it before copying.
    wr32(rdram, data::seq_buffer_ptr, audio_heap_take(rdram, ctx, kSeqBufferBytes));
}

// (sequence index) -> the index, or -1 when there is no such sequence
void game::music_play::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t i = gpr_s32(ctx, reg::a0);
    const uint32_t table = rd32(rdram, data::seq_table_ptr);
    const int16_t n = rdram_read_s16(rdram, table + 2);
    if (i < 0 || i >= n) {
        set_result_u32(ctx, uint32_t(-1));
        return;
    }
    if (first_bank(rdram, data::music_bank_ptr) == 0) {
        std::fprintf(stderr, "[krv][audio] no music bank; sequence %d not played\n", i);
        set_result_u32(ctx, uint32_t(-1));
        return;
    }
    // Recorded before the length check, so it also holds the index of a sequence that is then
    // refused for its size.
    wr32(rdram, data::last_sequence, uint32_t(i));
    const uint32_t entry = table + 4 + 8 * uint32_t(i);
    const uint32_t rom = rd32(rdram, entry);
    int32_t length = rdram_read_s32(rdram, entry + 4);
    // Cartridge transfers work in 2-byte units, so an odd length is rounded up: 1001 becomes 1002.
    // The size check comes after this and so sees the length really copied.
    if (length & 1) ++length;
    const uint32_t buffer = rd32(rdram, data::seq_buffer_ptr);
    if (length <= 0 || uint32_t(length) > kSeqBufferBytes || buffer == 0) {
        // A sequence longer than its buffer would overwrite the audio heap after it.
        std::fprintf(stderr, "[krv][audio] sequence %d of %d bytes does not fit its buffer; not played\n", i, length);
        set_result_u32(ctx, uint32_t(-1));
        return;
    }
    StackFrame frame(ctx, 0x20);
    // The order matters: the data must be in the buffer before the library parses its header, the
    // sequence must be attached before play, and the volume is set first so that the opening notes
    // sound at the right level.
    call(rdram, ctx, rom_copy, {rom, buffer, uint32_t(length)});
    call(rdram, ctx, sdk::aud_cseq_new, {data::music_sequence, buffer});
    call(rdram, ctx, sdk::aud_cseqp_set_seq, {data::music_player, data::music_sequence});
    call(rdram, ctx, music_apply_volume);
    call(rdram, ctx, sdk::aud_cseqp_play, {data::music_player});
    set_result_u32(ctx, uint32_t(i));
}

void game::music_stop::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, sdk::aud_cseqp_get_state, {data::music_player});
    // Only a playing sequence is stopped; one that is stopped or already stopping is left alone.
    if (result(ctx) == 1) call(rdram, ctx, sdk::aud_cseqp_stop, {data::music_player});
}

// -> 0 stopped, 1 playing, 2 stopping
void game::music_get_state::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x18);
    // The library's answer stays in the result register and becomes this routine's own result.
    call(rdram, ctx, sdk::aud_cseqp_get_state, {data::music_player});
}

// (level)
void game::music_set_volume::body(uint8_t* rdram, RegisterContext* ctx) {
    // The low byte is taken as signed, so 0 to 127 are accepted and 200, read as -56, leaves the
    // level unchanged.
    const int8_t level = int8_t(gpr_u32(ctx, reg::a0));
    if (level < 0) return;
    rdram_write_u8(rdram, data::music_level, uint8_t(level));
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, music_apply_volume);
}

void game::music_get_volume::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(int32_t(rdram_read_s8(rdram, data::music_level))));
}

void game::music_apply_volume::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t level = rdram_read_s8(rdram, data::music_level);
    // Clearing the sign bits keeps the master within 0 to 32767. With a level of at most 127 the
    // product below stays under 4.2 million, well inside 32 bits.
    const int32_t master = rdram_read_s16(rdram, data::master_volume) & 0x7FFF;
    // The product is scaled in double precision and then truncated towards zero, so fractions are
    // dropped rather than rounded.
    const int32_t v = mips_trunc_w(double(level * master) * read_f64(rdram, data::music_volume_scale));
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, sdk::aud_cseqp_set_vol, {data::music_player, uint32_t(int32_t(int16_t(v)))});
}

void game::sound_player_init::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x18);
    // The sound player gets room for 20 sounds and 128 events.
    wr32(rdram, data::snd_config + 0x00, 20);
    wr32(rdram, data::snd_config + 0x04, 128);
    wr32(rdram, data::snd_config + 0x08, data::audio_heap);
    call(rdram, ctx, sdk::aud_sndp_new, {data::sfx_player, data::snd_config});
    const uint32_t bank = first_bank(rdram, data::sfx_bank_ptr);
    // The word at +0x0C is the bank's first ordinary instrument; the percussion one sits just
    // before it at +0x08. Each effect is one sound of this instrument.
    const uint32_t inst = bank != 0 ? rd32(rdram, bank + 0x0C) : 0;
    wr32(rdram, data::sfx_instrument, inst);
    // Without an instrument no effect can be allocated.
    wr32(rdram, data::sfx_count, inst != 0 ? uint32_t(int32_t(rdram_read_s16(rdram, inst + 0x0E))) : 0);
    // Each node is on one of two lists: active ones hold ids waiting to be retired, free ones hold
    // none. At the start all are chained in array order on the free list, the last ending it with
    // 0.
    wr32(rdram, data::sound_active_nodes, 0);
    wr32(rdram, data::sound_free_nodes, data::sound_nodes);
    for (uint32_t k = 0; k < kNodeCount; ++k)
        wr32(rdram, data::sound_nodes + node::kBytes * k + node::next,
             k + 1 < kNodeCount ? data::sound_nodes + node::kBytes * (k + 1) : 0);
}

// -> the free list's head, emptied
void game::sound_node_take::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n = rd32(rdram, data::sound_free_nodes);
    if (n != 0) {
        // The head moves on before the node's own link is cleared; the other way round, the rest
        // of the free list would be lost. An empty list gives 0.
        wr32(rdram, data::sound_free_nodes, rd32(rdram, n + node::next));
        wr32(rdram, n + node::next, 0);
        rdram_write_u16(rdram, n + node::id, uint16_t(kNoId));
    }
    set_result_u32(ctx, n);
}

// (sound id)
void game::sound_node_push::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t id = int16_t(gpr_u32(ctx, reg::a0));
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, sound_node_take);
    const uint32_t n = result(ctx);
    if (n == 0) return; // more ids than nodes: at most 20 are ever pending
    rdram_write_u16(rdram, n + node::id, uint16_t(id));
    // New ids go in at the head, so the sweep in the command thread looks at the newest first.
    wr32(rdram, n + node::next, rd32(rdram, data::sound_active_nodes));
    wr32(rdram, data::sound_active_nodes, n);
}

// (node) -> its former next
void game::sound_node_release::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n = gpr_u32(ctx, reg::a0);
    // Read first because the node's link is overwritten when it joins the free list. The caller
    // needs this value to go on with its walk.
    const uint32_t next = rd32(rdram, n + node::next);
    if (rd32(rdram, data::sound_active_nodes) == n) {
        wr32(rdram, data::sound_active_nodes, next);
    } else {
        // The list is singly linked, so the predecessor has to be searched for. In A, B, C,
        // releasing B makes A point at C. The node must be on the active list, since it goes to
        // the free list whether or not a predecessor is found.
        for (uint32_t p = rd32(rdram, data::sound_active_nodes); p != 0; p = rd32(rdram, p + node::next))
            if (rd32(rdram, p + node::next) == n) {
                wr32(rdram, p + node::next, next);
                break;
            }
    }
    rdram_write_u16(rdram, n + node::id, uint16_t(kNoId));
    wr32(rdram, n + node::next, rd32(rdram, data::sound_free_nodes));
    wr32(rdram, data::sound_free_nodes, n);
    set_result_u32(ctx, next);
}

// (a0 unused): thread 11's body
void game::sound_cmd_thread::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const uint32_t slot = frame.at(0x18);
    // The thread creates its own queue, so it must have run this far before sound_free_request
    // sends anything.
    call(rdram, ctx, os::osCreateMesgQueue, {data::sound_cmd_queue, data::sound_cmd_buffer, kCmdMessages});
    for (;;) {
        // The thread sleeps until a message comes, and each message causes one sweep of all
        // pending ids.
        call(rdram, ctx, os::osRecvMesg, {data::sound_cmd_queue, slot, uint32_t(os::kBlock)});
        const int32_t m = rdram_read_s32(rdram, slot);
        // A negative message adds no id but still runs the sweep.
        if (m >= 0) call(rdram, ctx, sound_node_push, {uint32_t(m)});
        uint32_t n = rd32(rdram, data::sound_active_nodes);
        while (n != 0) {
            const int16_t id = rdram_read_s16(rdram, n + node::id);
            select_sound(rdram, ctx, id);
            call(rdram, ctx, sdk::aud_sndp_get_state, {data::sfx_player});
            // A sound that is still active is only told to stop and stays listed. If id 5 is
            // playing when it is released, this sweep stops it, and a later message's sweep finds
            // state 0 and frees it.
            if (result(ctx) != 0) {
                call(rdram, ctx, sdk::aud_sndp_stop, {data::sfx_player});
                n = rd32(rdram, n + node::next);
            } else {
                // The library requires a sound to be stopped before its entry is deallocated, so
                // this is reached only in state 0.
                call(rdram, ctx, sdk::aud_sndp_deallocate, {data::sfx_player, uint32_t(int32_t(id))});
                call(rdram, ctx, sound_node_release, {n});
                // The released node's link now leads into the free list, so the walk goes on from
                // the returned successor.
                n = result(ctx);
            }
        }
    }
}

// (sound id)
void game::sound_free_request::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t id = int16_t(gpr_u32(ctx, reg::a0));
    StackFrame frame(ctx, 0x18);
    // The caller waits here while the queue is full, so no release request is dropped.
    call(rdram, ctx, os::osSendMesg, {data::sound_cmd_queue, uint32_t(int32_t(id)), uint32_t(os::kBlock)});
}

// (handle)
void game::sound_handle_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t h = gpr_u32(ctx, reg::a0);
    // An id already in the handle is overwritten without being released, so this is for new or
    // already released handles.
    rdram_write_u16(rdram, h + handle::id, uint16_t(kNoId));
    rdram_write_u16(rdram, h + handle::volume, rdram_read_u16(rdram, data::master_volume));
    rdram_write_f32(rdram, h + handle::pitch, 0.5f);
    rdram_write_u8(rdram, h + handle::pan, kCentre);
    rdram_write_u8(rdram, h + handle::fx_mix, 0);
}

// (handle, effect index)
void game::sound_handle_alloc::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t h = gpr_u32(ctx, reg::a0);
    const int32_t e = gpr_s32(ctx, reg::a1);
    // A handle that still holds a sound is left as it is, so it must be released before it can
    // take another effect. With no instrument the count is 0 and every index is refused.
    if (e < 0 || e >= rdram_read_s32(rdram, data::sfx_count) || handle_id(rdram, h) != kNoId) return;
    const uint32_t sound = rd32(rdram, rd32(rdram, data::sfx_instrument) + 0x10 + 4 * uint32_t(e));
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, sdk::aud_sndp_allocate, {data::sfx_player, sound});
    // The library returns -1 when it has no free entry. That equals kNoId, so the handle simply
    // stays empty and later calls on it do nothing.
    rdram_write_u16(rdram, h + handle::id, uint16_t(result(ctx)));
}

// (handle)
void game::sound_handle_release::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t h = gpr_u32(ctx, reg::a0);
    const int16_t id = handle_id(rdram, h);
    if (id == kNoId) return;
    StackFrame frame(ctx, 0x18);
    // The sound may still be playing, so its entry is not freed here. The id passes to thread 11,
    // and the handle is emptied and can be allocated again at once.
    call(rdram, ctx, sound_free_request, {uint32_t(int32_t(id))});
    rdram_write_u16(rdram, h + handle::id, uint16_t(kNoId));
}

// (handle)
void game::sound_handle_apply::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t h = gpr_u32(ctx, reg::a0);
    const int16_t id = handle_id(rdram, h);
    if (id == kNoId) return;
    StackFrame frame(ctx, 0x18);
    select_sound(rdram, ctx, id);
    call(rdram, ctx, sdk::aud_sndp_set_priority,
         {data::sfx_player, uint32_t(int32_t(id)), rdram_read_u8(rdram, h + handle::priority)});
    call(rdram, ctx, sdk::aud_sndp_set_fx_mix, {data::sfx_player, rdram_read_u8(rdram, h + handle::fx_mix)});
    // The pitch is a float, passed on as its raw 32 bits without conversion.
    call(rdram, ctx, sdk::aud_sndp_set_pitch, {data::sfx_player, rd32(rdram, h + handle::pitch)});
    call(rdram, ctx, sdk::aud_sndp_set_pan, {data::sfx_player, rdram_read_u8(rdram, h + handle::pan)});
    // The effect level is read at each apply, so a change made by sfx_set_volume reaches a sound
    // the next time its handle is applied or played.
    const int32_t level = rdram_read_s8(rdram, data::sfx_level);
    const int32_t volume = rdram_read_s16(rdram, h + handle::volume) & 0x7FFF;
    const int32_t v = mips_trunc_w(double(level * volume) * read_f64(rdram, data::sfx_volume_scale));
    call(rdram, ctx, sdk::aud_sndp_set_vol, {data::sfx_player, uint32_t(int32_t(int16_t(v)))});
}

// (handle)
void game::sound_handle_play::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t h = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, sound_handle_apply, {h});
    // sound_handle_apply returns quietly for an empty handle, so the id is tested again. Otherwise
    // play would act on whichever sound was selected last. For a filled handle, apply has already
    // selected the right one.
    if (handle_id(rdram, h) != kNoId) call(rdram, ctx, sdk::aud_sndp_play, {data::sfx_player});
}

// (handle): the sound stops, the handle keeps its id and reads as silent
void game::sound_handle_stop::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t h = gpr_u32(ctx, reg::a0);
    const int16_t id = handle_id(rdram, h);
    if (id == kNoId) return;
    StackFrame frame(ctx, 0x18);
    select_sound(rdram, ctx, id);
    call(rdram, ctx, sdk::aud_sndp_stop, {data::sfx_player});
    // The zero stays in the handle, so playing it again is silent until a new volume is written to
    // it.
    rdram_write_u16(rdram, h + handle::volume, 0);
}

// (handle) -> the player's state of its sound, 0 for an empty handle
void game::sound_handle_state::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t h = gpr_u32(ctx, reg::a0);
    const int16_t id = handle_id(rdram, h);
    if (id == kNoId) {
        set_result_u32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x18);
    select_sound(rdram, ctx, id);
    call(rdram, ctx, sdk::aud_sndp_get_state, {data::sfx_player});
}

// (level)
void game::sfx_set_volume::body(uint8_t* rdram, RegisterContext* ctx) {
    const int8_t level = int8_t(gpr_u32(ctx, reg::a0));
    if (level >= 0) rdram_write_u8(rdram, data::sfx_level, uint8_t(level));
}

void game::sfx_get_volume::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(int32_t(rdram_read_s8(rdram, data::sfx_level))));
}

void game::audio_save_percussion_pans::body(uint8_t* rdram, RegisterContext*) {
    uint32_t count = 0;
    const uint32_t p = percussion(rdram, count);
    // The pans must be saved while the bank still has its own values; once mono has centred them,
    // this would store 64 for each.
    for (uint32_t i = 0; i < count; ++i)
        rdram_write_u8(rdram, data::saved_pans + i, rdram_read_u8(rdram, percussion_sound(rdram, p, i) + 0x0C));
}

// (flag): mono centres the percussion, stereo gives it back its own pans
void game::audio_set_stereo::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t s = int16_t(gpr_u32(ctx, reg::a0));
    // Nothing is rewritten when the flag is unchanged.
    if (int32_t(s) == rdram_read_s32(rdram, data::stereo)) return;
    uint32_t count = 0;
    const uint32_t p = percussion(rdram, count);
    wr32(rdram, data::stereo, uint32_t(int32_t(s)));
    // The pans are changed in the bank's own sound records, so both directions write the same
    // bytes: 64 for mono, the saved value for any other flag. Sounds past the first 32 keep their
    // pans in either mode.
    for (uint32_t i = 0; i < count; ++i)
        rdram_write_u8(rdram, percussion_sound(rdram, p, i) + 0x0C,
                       s == 0 ? kCentre : rdram_read_u8(rdram, data::saved_pans + i));
}
