// Save part reads and writes: a range below the body's end is battery memory (behind its
// header), one at or above it is the save file on the Controller Pak, found again before each
// access. Every pak access runs with the serial interface reserved.
#include <cstdio>

#include "../save.hpp"

namespace frontend {

using namespace save;

namespace {

// Moves ranges of the save buffer to and from storage. save_write_range and save_read_range do the
// transfers; the part, span and custom entry routines work out a range and hand it to them.
// save_status carries the outcome from one step to the next: a pak read goes ahead only while it
// is 0, so a successful file search has to come first. Writes of parts and spans pass through
// write_locked, which holds the serial interface around the transfer.
constexpr uint32_t kRead = 0, kWrite = 1;

// The pak file holds what follows the body in the buffer, so buffer offset kBodyBytes is file
// offset 0. An offset below that would wrap in the unsigned subtraction; both range routines deal
// with body ranges before they come here.
int32_t pak_transfer(uint8_t* rdram, RegisterContext* ctx, uint32_t direction, uint32_t offset, uint32_t count,
                     uint32_t b) {
    return int32_t(call_in_own_frame(rdram, ctx, sdk::pak_file_read_write,
                                     {data::save_pfs, rdram_read_u32(rdram, data::save_file_no), direction,
                                      offset - kBodyBytes, count, b + offset}));
}

int32_t find(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t r = int32_t(call(rdram, ctx, pak_find_save_file, {}));
    set_status(rdram, r);
    return r;
}

void refuse(uint8_t* rdram, RegisterContext* ctx, int32_t code) {
    set_status(rdram, code);
    set_result_u32(ctx, uint32_t(code));
}

// A range routine's guard: the buffer exists and the range lies in it.
uint32_t range_buffer(const uint8_t* rdram, uint32_t offset, uint32_t count, const char* routine) {
    const uint32_t b = buffer_or_log(rdram, routine);
    return b != 0 && range_ok(offset, count, routine) ? b : 0;
}

// A part's range written under the reservation.
int32_t write_locked(uint8_t* rdram, RegisterContext* ctx, uint32_t offset, uint32_t count) {
    lock_si(rdram, ctx);
    const int32_t r = int32_t(call(rdram, ctx, save_write_range, {offset, count}));
    // The result replaces save_status for battery ranges too, so a battery write that succeeds
    // clears an earlier pak error.
    set_status(rdram, r);
    unlock_si(rdram, ctx);
    return r;
}

// The part argument, 0..41; another is refused with its code in save_status and v0.
bool part_arg(uint8_t* rdram, RegisterContext* ctx, const char* routine, uint32_t& part) {
    if (index_arg(ctx, reg::a0, routine, "part", kParts, part)) return true;
    refuse(rdram, ctx, kRangeRefused);
    return false;
}

bool custom_arg(RegisterContext* ctx, const char* routine, uint32_t& k) {
    return index_arg(ctx, reg::a0, routine, "custom entry", kCustomSlots, k);
}

} // namespace

// (offset, count)
void save_write_range::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t offset = gpr_u32(ctx, reg::a0), count = gpr_u32(ctx, reg::a1);
    // With writes switched off the call answers 0 before it looks at its range: the caller sees
    // success though nothing was stored.
    if (rdram_read_u32(rdram, game::data::save_writes_off) != 0) {
        set_result_u32(ctx, 0);
        return;
    }
    const uint32_t b = range_buffer(rdram, offset, count, "save_write_range");
    if (b == 0) {
        // range_buffer gives 0 both for a missing buffer and for a bad range; asking for the
        // buffer again tells which code to return.
        set_result_u32(ctx, uint32_t(buffer(rdram) == 0 ? kNoMemory : kRangeRefused));
        return;
    }
    if (offset < kBodyBytes) {
        // The check words of the body parts are renewed in the buffer before the copy, so those
        // inside the range reach the battery memory matching their data.
        call(rdram, ctx, save_update_checks, {uint32_t(-1)});
        call(rdram, ctx, save_sram_transfer, {kHeaderBytes + offset, b + offset, count, 1});
        set_result_u32(ctx, 0);
        return;
    }
    // The pak is checked until one check succeeds. A failure leaves pak_ready at 0, so the next
    // write checks again.
    if (rdram_read_u8(rdram, game::data::pak_ready) == 0) {
        const int32_t r = int32_t(call(rdram, ctx, pak_check, {}));
        set_status(rdram, r);
        if (r != 0) {
            set_result_u32(ctx, uint32_t(r));
            return;
        }
        rdram_write_u8(rdram, game::data::pak_ready, 1);
    }
    // A failed search is tried once more; a first success skips the second call. After two
    // failures save_status holds the second code.
    if (find(rdram, ctx) != 0 && find(rdram, ctx) != 0) {
        set_result_u32(ctx, uint32_t(status(rdram)));
        return;
    }
    set_status(rdram, pak_transfer(rdram, ctx, kWrite, offset, count, b));
    set_result_u32(ctx, uint32_t(status(rdram)));
}

// (offset, count): a pak range only while save_status is 0.
void save_read_range::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t offset = gpr_u32(ctx, reg::a0), count = gpr_u32(ctx, reg::a1);
    const uint32_t b = range_buffer(rdram, offset, count, "save_read_range");
    if (b == 0) {
        set_result_u32(ctx, uint32_t(buffer(rdram) == 0 ? kNoMemory : kRangeRefused));
        return;
    }
    if (offset < kBodyBytes) {
        call(rdram, ctx, save_sram_transfer, {kHeaderBytes + offset, b + offset, count, 0});
        set_result_u32(ctx, 0);
        return;
    }
    // No search happens here: the caller has to have found the file. An older error in save_status
    // is returned as it stands, without a read.
    if (status(rdram) == 0) set_status(rdram, pak_transfer(rdram, ctx, kRead, offset, count, b));
    set_result_u32(ctx, uint32_t(status(rdram)));
}

// (part)
void save_read_part::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t part;
    if (!part_arg(rdram, ctx, "save_read_part", part)) return;
    const PartDesc d = part_desc_of(rdram, part);
    // Medium 0 is read straight away, without the reservation or the file search.
    if (d.medium == 0) {
        // 0 unless the range was refused.
        set_result_u32(ctx, call(rdram, ctx, save_read_range, {d.offset, d.size}));
        return;
    }
    const bool heads = part == kCustomHeadsRead || part == kCustomHeadsReset;
    // A refusal inside save_read_range reaches only its return value, while this routine returns
    // save_status, which the search has just set to 0. Checking the range first keeps a refused
    // read from looking like a success.
    if (!heads && !range_ok(d.offset, d.size, "save_read_part")) return refuse(rdram, ctx, kRangeRefused);
    lock_si(rdram, ctx);
    // The search and the read share one reservation, and the search leaves the 0 in save_status
    // that both read routines require.
    if (find(rdram, ctx) == 0) {
        if (heads)
            call(rdram, ctx, save_custom_heads, {part == kCustomHeadsRead ? 0u : 1u});
        else
            call(rdram, ctx, save_read_range, {d.offset, d.size});
    }
    unlock_si(rdram, ctx);
    set_result_u32(ctx, uint32_t(status(rdram)));
}

// (part)
void save_write_part::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t part;
    if (!part_arg(rdram, ctx, "save_write_part", part)) return;
    const PartDesc d = part_desc_of(rdram, part);
    // The part's medium is not consulted: save_write_range picks the destination from the offset
    // alone.
    set_result_u32(ctx, uint32_t(write_locked(rdram, ctx, d.offset, d.size)));
}

// (offset, count)
void save_write_span::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(write_locked(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1))));
}

void save_pak_probe::body(uint8_t* rdram, RegisterContext* ctx) {
    lock_si(rdram, ctx);
    // The outcome also stays in save_status, where the next pak read tests it.
    const int32_t r = find(rdram, ctx);
    unlock_si(rdram, ctx);
    set_result_u32(ctx, uint32_t(r));
}

// (0 read the fifteen heads, else reset their fields in the buffer)
void save_custom_heads::body(uint8_t* rdram, RegisterContext* ctx) {
    if (status(rdram) != 0) {
        set_result_u32(ctx, uint32_t(status(rdram)));
        return;
    }
    const uint32_t b = buffer_or_log(rdram, "save_custom_heads");
    if (b == 0) {
        set_result_u32(ctx, uint32_t(kNoMemory));
        return;
    }
    if (gpr_u32(ctx, reg::a0) == 0) {
        // The status test in the loop condition stops at the first head that fails, so later reads
        // cannot hide its code.
        for (uint32_t k = 0; k < kCustomSlots && status(rdram) == 0; ++k)
            call(rdram, ctx, save_read_range, {custom_slot_offset(k), kCustomHeadBytes});
    } else {
        // The search result is wanted for save_status alone; the fields below are reset whether or
        // not the file was found, and the code is returned at the end.
        find(rdram, ctx);
        for (uint32_t k = 0; k < kCustomSlots; ++k) {
            const uint32_t e = b + custom_entry_offset(k);
            for (uint32_t i = 0; i < 3; ++i)
                rdram_write_u8(rdram, e + i, rdram_read_u8(rdram, data::placeholder_name + i));
            rdram_write_u8(rdram, e + 69, 0);
        }
    }
    set_result_u32(ctx, uint32_t(status(rdram)));
}

// (k): the entry emptied in the buffer and its part written.
void custom_entry_erase::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t k;
    const uint32_t b = buffer_or_log(rdram, "custom_entry_erase");
    // k is filled in only when the buffer exists, and the refusal code is chosen by the same test.
    if (b == 0 || !custom_arg(ctx, "custom_entry_erase", k))
        return refuse(rdram, ctx, b == 0 ? kNoMemory : kRangeRefused);
    call(rdram, ctx, custom_entry_clear, {b + custom_entry_offset(k)});
    // Custom entries are consecutive parts, so entry k is part kFirstCustomPart + k. The
    // reservation is taken inside the write.
    const int32_t r = int32_t(call(rdram, ctx, save_write_part, {kFirstCustomPart + k}));
    set_status(rdram, r);
    set_result_u32(ctx, uint32_t(r));
}

// The buffer only.
void custom_entries_clear_all::body(uint8_t* rdram, RegisterContext* ctx) {
    // Nothing is stored here; the emptied entries reach the pak when their parts are written.
    const uint32_t b = buffer_or_log(rdram, "custom_entries_clear_all");
    if (b == 0) return;
    for (uint32_t k = 0; k < kCustomSlots; ++k) call(rdram, ctx, custom_entry_clear, {b + custom_entry_offset(k)});
}

} // namespace frontend
