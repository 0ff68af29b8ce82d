// The SDK routines of the main segment (their handles are in ../routines.hpp) and the few helpers
// they share.
#pragma once

#include <bit>
#include <cstdint>

#include "../../shared.hpp"
#include "../data.hpp"
#include "../routines.hpp"

namespace sdk {

// os_cont_pad: one channel's read, 6 bytes (the buttons as the PIF sends them, the stick, the
// channel's error code).
namespace os_cont_pad {
constexpr uint32_t button = 0x0, stick_x = 0x2, stick_y = 0x3, errno_ = 0x4;
constexpr uint32_t kBytes = 6;
} // namespace os_cont_pad
// os_cont_status: one channel's status reply, 4 bytes.
namespace os_cont_status {
constexpr uint32_t type = 0x0, status = 0x2, errno_ = 0x3;
constexpr uint32_t kBytes = 4;
} // namespace os_cont_status
// A PIF command entry from its transmit length on: the lengths (the receive length's top two bits
// come back as the channel's error), the command, then the reply. A status reply gives the type's
// low byte first, then its high byte and the status; a read gives the buttons and the stick.
namespace pif_entry {
constexpr uint32_t tx_length = 0x0, rx_length = 0x1, command = 0x2, reply = 0x3;
constexpr uint32_t type_low = reply, type_high = reply + 1, status = reply + 2;
constexpr uint32_t button = reply, stick_x = reply + 2, stick_y = reply + 3;
} // namespace pif_entry
// The controller block's entries: 8 bytes a channel, a 0xFF pad byte before each entry proper.
constexpr uint32_t kContEntryBytes = 8, kContEntryLead = 1;
inline uint32_t cont_entry(uint32_t block, uint32_t channel) {
    return block + kContEntryBytes * channel + kContEntryLead;
}
// A PIF block's control word (its last), set to 1 to have the PIF run the block's commands.
constexpr uint32_t kPifControlWord = 0x3C;
// os_pfs: a pak's handle (the Rumble Pak's motor handle uses its first fields and the bank byte).
constexpr uint32_t kPfsStatus = 0x00, kPfsQueue = 0x04, kPfsChannel = 0x08, kPfsId = 0x0C, kPfsLabel = 0x2C;
constexpr uint32_t kPfsVersion = 0x4C, kPfsDirSize = 0x50, kPfsInodeTable = 0x54, kPfsMirrorTable = 0x58;
constexpr uint32_t kPfsDirTable = 0x5C, kPfsFirstData = 0x60, kPfsBanks = 0x64, kPfsActiveBank = 0x65;
// Pak blocks (32 bytes each) an accessory answers at: pak address 0x8000 selects a Controller Pak's
// bank (a Rumble Pak answers there too), 0xC000 drives a Rumble Pak's motor.
constexpr uint32_t kPakBankBlock = 0x400, kPakMotorBlock = 0x600;
// One controller entry per channel in use from the block's start, the end marker after them, and
// the control word set.
void pack_channel_entries(uint8_t* rdram, uint32_t block, const uint8_t (&entry)[kContEntryBytes]);

// The raw SI transfer the serial routines use: the runtime's, or a scripted device in tests
// (null restores the runtime's).
void set_si_raw_dma(TranslatedFunc transfer);
uint32_t si_block_transfer(uint8_t* rdram, RegisterContext* ctx, uint32_t direction, uint32_t block);
// The status replies of the controller channels in a block (8-byte entries from its start) into
// os_cont_status records, and the pattern of the channels that answered.
void collect_status_replies(uint8_t* rdram, uint32_t block, uint32_t pattern_at, uint32_t status);

// One pak block through the SI, as pak_ram_read and pak_ram_write do it (result codes 0, 1, 2, 4).
uint32_t pak_block_read(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel, uint32_t block,
                        uint32_t buffer);
uint32_t pak_block_write(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel, uint32_t block,
                         uint32_t data, uint32_t force);

} // namespace sdk
