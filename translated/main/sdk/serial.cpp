// The game's serial-interface layer: controller queries and reads, Controller Pak block I/O with
// its CRCs, and the Rumble Pak motor. Command blocks are built in RDRAM and handed to the runtime's
// raw SI transfer; every transaction runs under the SI access lock.
#include "sdk.hpp"

#include "zarn/si.hpp"

#include <array>

using namespace sdk;

namespace {

// Which kind of block was sent last, kept in si_last_command. The controller start routines resend
// their block only when the kind differs. 0xFE equals none of the kinds, so it forces a resend.
constexpr uint8_t kLastStatus = 0, kLastRead = 1, kLastPakRead = 2, kLastPakWrite = 3, kLastNone = 0xFE;
// One pad byte, 38 bytes of lengths, command, address, data and CRC, and one spare byte at index
// 39.
constexpr uint32_t kEntryBytes = 40;

// Host copies of an entry's bytes, as the routines keep them in their stack records.
using Entry = std::array<uint8_t, kEntryBytes>;
// A pak read or write entry: a 0xFF pad byte, the entry proper (its reply is the 32 data bytes and
// their CRC), one byte more.
namespace pak_entry {
// Worked out, the offsets are 1, 2, 3, 4, 6 and 38. The CRC sits at 38 for both directions: a read
// returns it after 32 data bytes, a write returns it alone after its 35 sent bytes.
constexpr uint32_t lead = 0, tx_length = 1 + pif_entry::tx_length, rx_length = 1 + pif_entry::rx_length,
                   command = 1 + pif_entry::command, address = 1 + pif_entry::reply, payload = address + 2,
                   crc = payload + 32;
} // namespace pak_entry

// Moves the top two bits down to 8 and 4: a receive length of 0x83 gives 8, no response, and 0x03
// gives 0.
uint32_t channel_error(uint8_t receive_length) { return (receive_length & 0xC0u) >> 4; }

// One status reply into an os_cont_status record; the result is the channel's error code.
uint32_t status_reply(uint8_t* rdram, uint32_t entry, uint32_t record) {
    const uint32_t error = channel_error(rdram_read_u8(rdram, entry + pif_entry::rx_length));
    rdram_write_u8(rdram, record + os_cont_status::errno_, uint8_t(error));
    // After an error only the error byte is written; type and status keep what the record held, so
    // readers must look at the error first.
    if (error == 0) {
        rdram_write_u16(rdram, record + os_cont_status::type,
                        uint16_t((rdram_read_u8(rdram, entry + pif_entry::type_high) << 8) |
                                 rdram_read_u8(rdram, entry + pif_entry::type_low)));
        rdram_write_u8(rdram, record + os_cont_status::status, rdram_read_u8(rdram, entry + pif_entry::status));
    }
    return error;
}

// A controller channel is 0..3; any other is refused with one line, never masked into another.
bool channel_ok(const char* routine, uint32_t channel) { return index_ok(routine, "channel", int32_t(channel), 4); }
// The same condition has two codes. The block routines and motor_init return 1, while motor_switch
// passes on the raw channel error 8.
constexpr uint32_t kPakNoPak = 1;   // the pak routines' result for a channel that does not answer
constexpr uint32_t kNoResponse = 8; // the channel error code of the same

// Where si_transfer sends its raw transfers, so replacing this one pointer reroutes the whole
// layer.
TranslatedFunc g_si_raw_dma = zarn::si_raw_dma;

// A raw SI transfer of a 64-byte block; the result is the transfer's.
uint32_t si_transfer(uint8_t* rdram, RegisterContext* ctx, uint32_t direction, uint32_t block) {
    set_gpr_u32(ctx, reg::a0, direction);
    set_gpr_u32(ctx, reg::a1, block);
    g_si_raw_dma(rdram, ctx);
    return gpr_u32(ctx, reg::v0);
}

// Waits for the message that marks a finished transfer and discards it, as the message address is
// 0. Each transfer needs one receive before the next starts, or a later wait would take an old
// message.
void receive(uint8_t* rdram, RegisterContext* ctx, uint32_t queue) { call(rdram, ctx, os::osRecvMesg, {queue, 0, 1}); }

// Takes the lock by receiving the queue's only message, so it is not recursive: a second get
// before the release would block for good.
void get_access(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, si_get_access); }
void release_access(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, si_release_access); }

void pack_controller_block(uint8_t* rdram, const uint8_t (&entry)[kContEntryBytes]) {
    // Clears the 15 words below the control word, so no entry of a higher channel stays behind
    // when the channel count has gone down. pack_channel_entries then sets the control word.
    for (uint32_t i = 0; i < kPifControlWord; i += 4) rdram_write_u32(rdram, data::cont_pif_block + i, 0);
    pack_channel_entries(rdram, data::cont_pif_block, entry);
}

void pack_status_request(uint8_t* rdram, uint8_t command) {
    // Pad byte, send 1, receive 3, the command, then 0xFF as room for the three reply bytes and
    // one filler to reach 8.
    const uint8_t entry[kContEntryBytes] = {0xFF, 0x01, 0x03, command, 0xFF, 0xFF, 0xFF, 0xFF};
    pack_controller_block(rdram, entry);
}

void pack_read_request(uint8_t* rdram) {
    // Sends one byte, command 1, and receives four: two of buttons and two of stick. With the pad
    // byte that fills the 8 exactly.
    const uint8_t entry[kContEntryBytes] = {0xFF, 0x01, 0x04, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    pack_controller_block(rdram, entry);
}

// Both start routines: the block is rebuilt and written only when the last one was of another kind.
uint32_t start_controller_transfer(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint8_t kind) {
    get_access(rdram, ctx);
    // The PIF keeps the last block it was sent, so repeated polls of one kind can skip the write.
    // Pak and motor transfers store another kind here, which brings the controller block back on
    // the next poll.
    if (rdram_read_u8(rdram, data::si_last_command) != kind) {
        if (kind == kLastStatus) {
            pack_status_request(rdram, 0);
        } else {
            pack_read_request(rdram);
        }
        si_transfer(rdram, ctx, 1, data::cont_pif_block);
        // The write must be finished before the read back is started.
        receive(rdram, ctx, queue);
    }
    // The completion of this read is not received here. Its message stays for the caller, who
    // waits on the queue before collecting the replies.
    const uint32_t result = si_transfer(rdram, ctx, 0, data::cont_pif_block);
    rdram_write_u8(rdram, data::si_last_command, kind);
    release_access(rdram, ctx);
    return result;
}

// ---- pak blocks ----

uint8_t address_crc(uint32_t block) {
    // A 5-bit CRC with polynomial 0x15 over the 11 address bits, high bit first, then five zero
    // bits to flush it. For block 1 the bit enters in round 10, reaches 0x10 in round 14 and
    // becomes 0x20 ^ 0x15 = 0x35 in round 15, masked to 0x15.
    uint32_t crc = 0;
    uint32_t a = block & 0xFFFF;
    for (int i = 0; i < 16; ++i) {
        const uint32_t x = (crc & 0x10) ? 0x15 : 0;
        crc = ((crc << 1) | ((a >> 10) & 1)) & 0xFF;
        // Shifting up brings the next lower bit to position 10; after 11 rounds zeros follow by
        // themselves.
        a = (a << 1) & 0xFFFF;
        crc ^= x;
    }
    return uint8_t(crc & 0x1F);
}

// CRC-8 with polynomial 0x85, high bit first. The extra 33rd round feeds eight zero bits so that
// the last data byte passes fully through. 32 zero bytes give 0x00 and 32 bytes of 0x01 give 0xEB,
// the two values motor_switch compares with.
uint8_t data_crc(const uint8_t* bytes) {
    uint32_t crc = 0;
    for (int i = 0; i <= 32; ++i) {
        for (int j = 7; j >= 0; --j) {
            const uint32_t x = (crc & 0x80) ? 0x85 : 0;
            crc = (crc << 1) & 0xFF;
            if (i < 32) crc |= (bytes[i] >> j) & 1;
            crc ^= x;
        }
    }
    return uint8_t(crc);
}

std::array<uint8_t, 32> read_bytes32(const uint8_t* rdram, uint32_t vram) {
    std::array<uint8_t, 32> b{};
    for (uint32_t i = 0; i < 32; ++i) b[i] = rdram_read_u8(rdram, vram + i);
    return b;
}

// The 40-byte write or read entry for a block; byte 39 keeps what the scratch record held.
Entry make_pak_entry(bool write, uint32_t block, const uint8_t* data) {
    Entry e{};
    e[pak_entry::lead] = 0xFF;
    // A write sends 0x23 = 35 bytes (command, two of address, 32 of data) and receives the CRC
    // alone. A read sends 3 and receives 0x21 = 33, the data and its CRC.
    e[pak_entry::tx_length] = write ? 0x23 : 0x03;
    e[pak_entry::rx_length] = write ? 0x01 : 0x21;
    e[pak_entry::command] = write ? 0x03 : 0x02;
    // The block number times 32 leaves the low five bits free for the address CRC. Block 0x400
    // becomes 0x8000 with CRC 1, sent as 0x80 0x01.
    const uint32_t field = ((block << 5) | address_crc(block)) & 0xFFFF;
    e[pak_entry::address] = uint8_t(field >> 8);
    e[pak_entry::address + 1] = uint8_t(field);
    // A read never touches data, so its callers may pass null.
    for (uint32_t i = 0; i < 32; ++i) e[pak_entry::payload + i] = write ? data[i] : 0xFF;
    e[pak_entry::crc] = 0xFF;
    return e;
}

// Zero bytes for the lower channels, the entry, the end byte.
void store_entry(uint8_t* rdram, uint32_t block_addr, uint32_t channel, const Entry& e, size_t length) {
    uint32_t at = block_addr;
    // To the PIF a zero byte means "skip this channel", so the number of zeros in front selects
    // the channel.
    for (uint32_t c = 0; c < channel; ++c) rdram_write_u8(rdram, at++, 0);
    for (size_t i = 0; i < length; ++i, ++at) {
        // Position 39 is stepped over but not written, so the end byte still lands at channel +
        // 40. For channel 3 that is 43, well below the control word at 0x3C.
        if (i == kEntryBytes - 1) continue; // never set by the packers
        rdram_write_u8(rdram, at, e[i]);
    }
    rdram_write_u8(rdram, at, 0xFE);
}

void pack_pak_request(uint8_t* rdram, uint32_t channel, bool write, uint32_t block, const uint8_t* data) {
    // Set on each request, because a read back replaces the whole block, control word included.
    rdram_write_u32(rdram, data::pak_pif_block + kPifControlWord, 1);
    store_entry(rdram, data::pak_pif_block, channel, make_pak_entry(write, block, data), kEntryBytes);
}

// Skips the one zero byte per lower channel that store_entry put in front, so the pak_entry
// offsets fit the result directly.
Entry read_entry(const uint8_t* rdram, uint32_t block_addr, uint32_t channel) {
    Entry e{};
    for (uint32_t i = 0; i < kEntryBytes; ++i) e[i] = rdram_read_u8(rdram, block_addr + channel + i);
    return e;
}

void pack_pak_status_request(uint8_t* rdram, uint32_t channel) {
    rdram_write_u8(rdram, data::si_last_command, kLastStatus);
    rdram_write_u32(rdram, data::pak_pif_block + kPifControlWord, 1);
    uint32_t at = data::pak_pif_block;
    for (uint32_t c = 0; c < channel; ++c) rdram_write_u8(rdram, at++, 0);
    // Send 1, receive 3, command 0, three bytes of room for the reply, and the end byte.
    for (uint8_t b : {0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFE}) rdram_write_u8(rdram, at++, b);
}

// Error byte, type and status of one channel's probe reply, into an os_cont_status record.
void pak_status_reply(uint8_t* rdram, uint32_t channel, uint32_t record) {
    // The probe's block has no pad bytes: the entry starts after one zero byte per channel before it.
    const uint32_t entry = data::pak_pif_block + channel;
    status_reply(rdram, entry, record);
}

// Asks the channel for its status and turns it into a pak result: 0 ready, 1 no pak, 2 pak
// changed, 4 address CRC error. It does not take the lock itself, because pak_passes calls it with
// the lock held and a second get would block.
uint32_t probe_status(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel) {
    if (!channel_ok(pak_get_status.name, channel)) return kPakNoPak;
    pack_pak_status_request(rdram, channel);
    si_transfer(rdram, ctx, 1, data::pak_pif_block);
    receive(rdram, ctx, queue);
    const uint32_t transfer = si_transfer(rdram, ctx, 0, data::pak_pif_block);
    receive(rdram, ctx, queue);
    // The scratch record lives in a frame of its own.
    const StackFrame frame(ctx, 0x20);
    const uint32_t record = frame.at();
    pak_status_reply(rdram, channel, record);
    if (rdram_read_u8(rdram, record + 3) != 0) return 1;
    const uint8_t status = rdram_read_u8(rdram, record + 2);
    // The order decides when several bits are set: status 7 is reported as 2, a newly inserted
    // pak, before the CRC bit is looked at. Bit 0 means a pak is present, so with it clear the
    // answer is 1.
    if ((status & 3) == 3) return 2;
    if ((status & 1) == 0) return 1;
    if (status & 4) return 4;
    return transfer;
}

// The passes shared by block read and write: read back, check, probe on a mismatch.
uint32_t pak_passes(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel, bool write,
                    const std::array<uint8_t, 32>& data, uint32_t buffer) {
    uint32_t result = 0;
    // Only a result of 4 goes round again. The counter is tested after each pass at 2, 1, 0 and
    // -1, so there are at most four passes.
    for (int retries = 2;; --retries) {
        si_transfer(rdram, ctx, 0, data::pak_pif_block);
        receive(rdram, ctx, queue);
        const Entry e = read_entry(rdram, data::pak_pif_block, channel);
        result = channel_error(e[pak_entry::rx_length]) != 0 ? 1 : 0;
        if (result == 0) {
            // On a write the accessory answers with the CRC of what it received, so it is compared
            // with the data sent. On a read the CRC is taken over the returned payload.
            const uint8_t crc = write ? data_crc(data.data()) : data_crc(e.data() + pak_entry::payload);
            if (crc == e[pak_entry::crc]) {
                if (!write) {
                    // The caller's buffer is filled only after the CRC matched; on a failure it
                    // keeps its old contents.
                    for (uint32_t i = 0; i < 32; ++i) rdram_write_u8(rdram, buffer + i, e[pak_entry::payload + i]);
                }
            } else {
                // A wrong CRC may also mean that the pak was pulled or swapped. A result from the
                // probe ends the loop, even a 4; only a probe of 0 turns into a 4 that is tried
                // again.
                result = probe_status(rdram, ctx, queue, channel);
                if (result != 0) break;
                result = 4;
            }
        }
        if (result != 4 || retries < 0) break;
    }
    return result;
}

uint32_t ram_write(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel, uint32_t block,
                   uint32_t data_addr, uint32_t force) {
    if (!channel_ok(pak_ram_write.name, channel)) return kPakNoPak;
    block &= 0xFFFF;
    // Blocks 1..6 hold the identity and its copies. A write to them without force set to 1 is
    // dropped and still reports 0, so the caller can't tell from the result. This comes before the
    // lock is taken, so nothing needs releasing.
    if (force != 1 && block >= 1 && block <= 6) return 0;
    get_access(rdram, ctx);
    // Records that the PIF no longer holds the controller block, so the next controller start
    // sends it again.
    rdram_write_u8(rdram, data::si_last_command, kLastPakWrite);
    // A host copy of the data, taken once, serves both the request and the CRC check of the reply.
    const auto data = read_bytes32(rdram, data_addr);
    pack_pak_request(rdram, channel, true, block, data.data());
    si_transfer(rdram, ctx, 1, data::pak_pif_block);
    receive(rdram, ctx, queue);
    // The buffer is 0 because a write returns no payload to store.
    const uint32_t result = pak_passes(rdram, ctx, queue, channel, true, data, 0);
    release_access(rdram, ctx);
    return result;
}

// The same sequence as ram_write, without the protected range: the identity blocks may be read
// freely. A refused channel returns before the lock is taken, and later results pass through the
// release.
uint32_t ram_read(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel, uint32_t block,
                  uint32_t buffer) {
    if (!channel_ok(pak_ram_read.name, channel)) return kPakNoPak;
    block &= 0xFFFF;
    get_access(rdram, ctx);
    rdram_write_u8(rdram, data::si_last_command, kLastPakRead);
    pack_pak_request(rdram, channel, false, block, nullptr);
    si_transfer(rdram, ctx, 1, data::pak_pif_block);
    receive(rdram, ctx, queue);
    const uint32_t result = pak_passes(rdram, ctx, queue, channel, false, {}, buffer);
    release_access(rdram, ctx);
    return result;
}

// ---- Rumble Pak motor ----

void build_motor_block(uint8_t* rdram, uint32_t channel, uint32_t block, uint32_t data_addr, uint32_t dest) {
    // Builds a complete 64-byte block in dest, ready to be sent as it is. It only writes memory;
    // nothing is transferred and no lock is needed for the SI.
    for (uint32_t i = 0; i < kPifControlWord; i += 4) rdram_write_u32(rdram, dest + i, 0);
    rdram_write_u32(rdram, dest + kPifControlWord, 1);
    const auto data = read_bytes32(rdram, data_addr);
    store_entry(rdram, dest, channel, make_pak_entry(true, block & 0xFFFF, data.data()), kEntryBytes);
}

// Needs a handle that motor_init has accepted, since it sends the blocks prepared there and builds
// nothing itself. The result is the raw channel error, or 4 when the reply's CRC is wrong.
uint32_t motor_switch(uint8_t* rdram, RegisterContext* ctx, uint32_t handle, bool on) {
    const uint32_t queue = rdram_read_u32(rdram, handle + kPfsQueue);
    const uint32_t channel = rdram_read_u32(rdram, handle + kPfsChannel);
    if (!channel_ok(on ? os_motor_start.name : os_motor_stop.name, channel)) return kNoResponse;
    get_access(rdram, ctx);
    rdram_write_u8(rdram, data::si_last_command, kLastPakWrite);
    // Each channel has its own prepared 64-byte block, so channel 2 uses the one at offset 128.
    si_transfer(rdram, ctx, 1, (on ? data::motor_on_blocks : data::motor_off_blocks) + 64 * channel);
    receive(rdram, ctx, queue);
    // The reply goes to the shared pak block and not over the prepared one, which must stay intact
    // for the next switch.
    si_transfer(rdram, ctx, 0, data::pak_pif_block);
    receive(rdram, ctx, queue);
    const Entry e = read_entry(rdram, data::pak_pif_block, channel);
    uint32_t result = channel_error(e[pak_entry::rx_length]);
    // The accessory returns the CRC of the 32 bytes it received: 0xEB for all 0x01, 0x00 for all
    // zero.
    if (result == 0 && e[pak_entry::crc] != (on ? 0xEB : 0x00)) result = 4;
    release_access(rdram, ctx);
    return result;
}

// Tells a Rumble Pak from other accessories by writing 0x80 to pak address 0x8000 and reading it
// back, then prepares the channel's two motor blocks. Handle fields are stored before the test, so
// they are changed even when it fails.
uint32_t motor_init(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t handle, uint32_t channel) {
    if (!channel_ok(os_motor_init.name, channel)) return kPakNoPak;
    rdram_write_u32(rdram, handle + kPfsQueue, queue);
    rdram_write_u32(rdram, handle + kPfsChannel, channel);
    rdram_write_u32(rdram, handle + kPfsStatus, 0);
    rdram_write_u8(rdram, handle + kPfsActiveBank, 0x80);
    // The scratch buffer at the top of a frame whose lower half keeps the probe's own scratch
    // records off it.
    const StackFrame frame(ctx, 0x80);
    const uint32_t buffer = frame.at(0x40);
    for (uint32_t i = 0; i < 32; ++i) rdram_write_u8(rdram, buffer + i, 0x80);
    uint32_t result = ram_write(rdram, ctx, queue, channel, kPakBankBlock, buffer, 0);
    // Result 2 reports a newly inserted pak, so the write gets one second chance; a further 2 is
    // returned to the caller.
    if (result == 2) result = ram_write(rdram, ctx, queue, channel, kPakBankBlock, buffer, 0);
    if (result == 0) {
        result = ram_read(rdram, ctx, queue, channel, kPakBankBlock, buffer);
        // A pak change between the write and the read back is reported as a failed transfer.
        if (result == 2) result = 4;
    }
    if (result != 0) return result;
    // An accessory that does not echo 0x80 in the last byte is no Rumble Pak; the result is 11 and
    // no motor block is built.
    if (rdram_read_u8(rdram, buffer + 31) != 0x80) return 11;
    for (uint32_t i = 0; i < 32; ++i) {
        rdram_write_u8(rdram, data::motor_on_data + i, 0x01);
        rdram_write_u8(rdram, data::motor_off_data + i, 0x00);
    }
    // The on and off blocks differ only in their 32 data bytes. Building both here leaves
    // motor_switch with nothing but the sending.
    build_motor_block(rdram, channel, kPakMotorBlock, data::motor_on_data, data::motor_on_blocks + 64 * channel);
    build_motor_block(rdram, channel, kPakMotorBlock, data::motor_off_data, data::motor_off_blocks + 64 * channel);
    return 0;
}

} // namespace

// Gives other SDK code a direct call with plain arguments; the lock and the protection of blocks
// 1..6 apply as in ram_write.
uint32_t sdk::pak_block_write(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel, uint32_t block,
                              uint32_t data, uint32_t force) {
    return ram_write(rdram, ctx, queue, channel, block, data, force);
}
uint32_t sdk::pak_block_read(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel, uint32_t block,
                             uint32_t buffer) {
    return ram_read(rdram, ctx, queue, channel, block, buffer);
}

// The bare transfer: it neither takes the lock nor waits for completion, so both are up to the
// caller.
uint32_t sdk::si_block_transfer(uint8_t* rdram, RegisterContext* ctx, uint32_t direction, uint32_t block) {
    return si_transfer(rdram, ctx, direction, block);
}

void sdk::collect_status_replies(uint8_t* rdram, uint32_t block, uint32_t pattern_at, uint32_t status) {
    uint8_t pattern = 0;
    const uint32_t channels = rdram_read_u8(rdram, data::si_channel_count);
    for (uint32_t i = 0; i < channels; ++i) {
        if (status_reply(rdram, cont_entry(block, i), status + os_cont_status::kBytes * i) == 0) {
            // Bit i stands for channel i: answers from channels 0 and 2 alone give 0x05. A channel
            // with an error still gets its error byte in its record.
            pattern = uint8_t(pattern | (1u << i));
        }
    }
    rdram_write_u8(rdram, pattern_at, pattern);
}

void sdk::pack_channel_entries(uint8_t* rdram, uint32_t block, const uint8_t (&entry)[kContEntryBytes]) {
    rdram_write_u32(rdram, block + kPifControlWord, 1);
    const uint32_t channels = rdram_read_u8(rdram, data::si_channel_count);
    uint32_t at = block;
    for (uint32_t c = 0; c < channels; ++c, at += kContEntryBytes) {
        for (uint32_t b = 0; b < kContEntryBytes; ++b) rdram_write_u8(rdram, at + b, entry[b]);
    }
    // The end byte follows the last entry, at offset 32 with four channels and 8 with one.
    rdram_write_u8(rdram, at, 0xFE);
}

void sdk::set_si_raw_dma(TranslatedFunc transfer) { g_si_raw_dma = transfer ? transfer : zarn::si_raw_dma; }

// ---- controllers ----

void sdk::os_cont_set_ch::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t requested = gpr_u32(ctx, reg::a0) & 0xFF;
    get_access(rdram, ctx);
    // Only the low byte of the request counts, and more than four is cut to four; 0x104 therefore
    // selects 4.
    rdram_write_u8(rdram, data::si_channel_count, uint8_t(requested <= 4 ? requested : 4));
    // The controller block was built for the old channel count, so the next start must rebuild it.
    rdram_write_u8(rdram, data::si_last_command, kLastNone);
    release_access(rdram, ctx);
    set_result_u32(ctx, 0);
}

void sdk::os_cont_start_query::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, start_controller_transfer(rdram, ctx, gpr_u32(ctx, reg::a0), kLastStatus));
}

// The pattern goes to a scratch byte in a frame of its own.
void sdk::os_cont_get_query::body(uint8_t* rdram, RegisterContext* ctx) {
    // Reads whatever the controller block holds now, so the caller must first have received the
    // message of os_cont_start_query.
    const StackFrame frame(ctx, 0x8);
    collect_status_replies(rdram, data::cont_pif_block, frame.at(), gpr_u32(ctx, reg::a0));
}

void sdk::os_cont_start_read_data::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, start_controller_transfer(rdram, ctx, gpr_u32(ctx, reg::a0), kLastRead));
}

void sdk::os_cont_get_read_data::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pads = gpr_u32(ctx, reg::a0);
    const uint32_t channels = rdram_read_u8(rdram, data::si_channel_count);
    for (uint32_t i = 0; i < channels; ++i) {
        const uint32_t entry = cont_entry(data::cont_pif_block, i);
        const uint32_t record = pads + os_cont_pad::kBytes * i;
        const uint32_t error = channel_error(rdram_read_u8(rdram, entry + pif_entry::rx_length));
        rdram_write_u8(rdram, record + os_cont_pad::errno_, uint8_t(error));
        // A channel with an error keeps the buttons and stick of its last good read, so callers
        // have to test the error byte before using them.
        if (error == 0) {
            // The buttons' two bytes in the PIF's order, which is the record's.
            rdram_write_u8(rdram, record + os_cont_pad::button, rdram_read_u8(rdram, entry + pif_entry::button));
            rdram_write_u8(rdram, record + os_cont_pad::button + 1,
                           rdram_read_u8(rdram, entry + pif_entry::button + 1));
            rdram_write_u8(rdram, record + os_cont_pad::stick_x, rdram_read_u8(rdram, entry + pif_entry::stick_x));
            rdram_write_u8(rdram, record + os_cont_pad::stick_y, rdram_read_u8(rdram, entry + pif_entry::stick_y));
        }
    }
}

// Only builds the block in RDRAM and sends nothing. The command is the caller's choice here, while
// os_cont_start_query uses 0.
void sdk::cont_pack_status_request::body(uint8_t* rdram, RegisterContext* ctx) {
    pack_status_request(rdram, uint8_t(gpr_u32(ctx, reg::a0)));
}
void sdk::cont_pack_read_request::body(uint8_t* rdram, RegisterContext*) { pack_read_request(rdram); }
void sdk::cont_get_status_replies::body(uint8_t* rdram, RegisterContext* ctx) {
    collect_status_replies(rdram, data::cont_pif_block, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1));
}

// ---- SI access lock ----

void sdk::si_create_access_queue::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, data::si_access_created, 1);
    call(rdram, ctx, os::osCreateMesgQueue, {data::si_access_queue, data::si_access_buffer, 1});
    // The queue holds one message, and that message is the lock: present means free. Without this
    // first send the first get would wait forever.
    call(rdram, ctx, os::osSendMesg, {data::si_access_queue, 0, 0});
}

void sdk::si_get_access::body(uint8_t* rdram, RegisterContext* ctx) {
    // The queue is created on first use, so no caller has to set the lock up beforehand.
    if (rdram_read_u32(rdram, data::si_access_created) == 0) call(rdram, ctx, si_create_access_queue);
    call(rdram, ctx, os::osRecvMesg, {data::si_access_queue, 0, 1});
}

void sdk::si_release_access::body(uint8_t* rdram, RegisterContext* ctx) {
    // Puts the message back without blocking. It must pair with one earlier get.
    call(rdram, ctx, os::osSendMesg, {data::si_access_queue, 0, 0});
}

// ---- pak blocks ----

void sdk::pak_address_crc::body(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, address_crc(gpr_u32(ctx, reg::a0)));
}

void sdk::pak_data_crc::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, data_crc(read_bytes32(rdram, gpr_u32(ctx, reg::a0)).data()));
}

// The fifth argument is the caller's first stack word.
void sdk::pak_ram_write::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, ram_write(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                                  gpr_u32(ctx, reg::a3), arg_u32(rdram, ctx, 4)));
}

void sdk::pak_pack_write_request::body(uint8_t* rdram, RegisterContext* ctx) {
    // Packs the request without sending it. With a refused channel it leaves the block as it was.
    if (!channel_ok(sdk::pak_pack_write_request.name, gpr_u32(ctx, reg::a0))) return;
    const auto data = read_bytes32(rdram, gpr_u32(ctx, reg::a2));
    pack_pak_request(rdram, gpr_u32(ctx, reg::a0), true, gpr_u32(ctx, reg::a1) & 0xFFFF, data.data());
}

void sdk::pak_ram_read::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, ram_read(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                                 gpr_u32(ctx, reg::a3)));
}

void sdk::pak_pack_read_request::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!channel_ok(sdk::pak_pack_read_request.name, gpr_u32(ctx, reg::a0))) return;
    pack_pak_request(rdram, gpr_u32(ctx, reg::a0), false, gpr_u32(ctx, reg::a1) & 0xFFFF, nullptr);
}

void sdk::pak_get_status::body(uint8_t* rdram, RegisterContext* ctx) {
    // Runs the probe without taking the lock, unlike pak_ram_read and pak_ram_write.
    set_result_u32(ctx, probe_status(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)));
}

void sdk::pak_pack_status_request::body(uint8_t* rdram, RegisterContext* ctx) {
    if (channel_ok(sdk::pak_pack_status_request.name, gpr_u32(ctx, reg::a0)))
        pack_pak_status_request(rdram, gpr_u32(ctx, reg::a0));
}

void sdk::pak_get_status_reply::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!channel_ok(sdk::pak_get_status_reply.name, gpr_u32(ctx, reg::a0))) return;
    // Decodes the reply already in the pak block; it starts no transfer, so the read back must be
    // complete.
    pak_status_reply(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1));
}

// ---- Rumble Pak motor ----

void sdk::os_motor_init::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, motor_init(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2)));
}
void sdk::os_motor_start::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, motor_switch(rdram, ctx, gpr_u32(ctx, reg::a0), true));
}
void sdk::os_motor_stop::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, motor_switch(rdram, ctx, gpr_u32(ctx, reg::a0), false));
}
void sdk::motor_build_block::body(uint8_t* rdram, RegisterContext* ctx) {
    // The channel is the number of zero bytes in front of the entry, so a large one would push the
    // entry past the end of the 64-byte block.
    if (!channel_ok(sdk::motor_build_block.name, gpr_u32(ctx, reg::a0))) return;
    build_motor_block(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                      gpr_u32(ctx, reg::a3));
}
