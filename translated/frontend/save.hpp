// The front end's save record: the save buffer and its numbered parts, the battery memory that
// holds its body, the Controller Pak file that holds the rest, and the blocks packed into it.
// Addresses of its routines, working words, the game's tables it reads and the live values it
// mirrors, with the packers the defaults and the block operations share.
#pragma once

#include <cstdint>
#include <span>

#include "fe.hpp"
#include "menu_state.hpp"

namespace frontend {

namespace save {

// ---- the record ----
constexpr uint32_t kBufferBytes = 0x8000;
constexpr uint32_t kBodyBytes = 22288;  // buffer offsets below this are battery memory
constexpr uint32_t kHeaderBytes = 32;   // battery memory offset of the body
constexpr uint32_t kSramBytes = 0x8000; // the cartridge's battery memory
constexpr uint32_t kPakFileBytes = 10496;
constexpr uint32_t kTempBytes = 256;
constexpr uint32_t kParts = 42;
constexpr uint32_t kBodyParts = 6; // parts 0..5: battery memory, with check words
constexpr uint32_t kPakHeadPart = 6, kFirstCustomPart = 22, kCustomSlots = 15;
constexpr uint32_t kCustomHeadsRead = 40, kCustomHeadsReset = 41;
constexpr uint8_t kHeaderPattern[4] = {0x19, 0x97, 0x10, 0x21};

// Body blocks (buffer offsets).
constexpr uint32_t kOptions = 0, kDbSeries = 0x60, kLeague = 0x140, kTournament = 0x220, kCharRecords = 640,
                   kRosterEdits = 1472;
constexpr uint32_t kCharRecordBytes = 800;
constexpr uint32_t kPakHead = 22288, kCustomSlot0 = 22544, kCustomEntry0 = 22552, kCustomSlotBytes = 672;
constexpr uint32_t kCustomHeadBytes = 96;
inline constexpr uint32_t custom_entry_offset(uint32_t k) { return kCustomEntry0 + kCustomSlotBytes * k; }
inline constexpr uint32_t custom_slot_offset(uint32_t k) { return kCustomSlot0 + kCustomSlotBytes * k; }

// Options block fields.
constexpr uint32_t kOptWonMask = 0, kOptUnlocks = 4, kOptLastSettings = 8, kOptButtonMaps = 10, kOptWord = 82;
constexpr uint32_t kButtonMapSlots = 12, kButtonMapSlotBytes = 6, kLiveButtonMapSlot = 8;
// The settings set of a stored league and tournament (behind their flags words).
constexpr uint32_t kLeagueSettings = 0x144, kTournamentSettings = 0x224;

// Roster edits: 100 numbers x 4 variants x 52 bytes.
constexpr uint32_t kRosterNumbers = 100, kRosterVariants = 4, kRosterSlotBytes = 52;
constexpr uint32_t kRosterTailStart = 20800, kRosterTailBytes = 1504;
inline constexpr uint32_t roster_slot_offset(uint32_t n, uint32_t k) {
    return kRosterEdits + kRosterVariants * kRosterSlotBytes * n + kRosterSlotBytes * k;
}

// ---- working words (overlay memory unless said) ----
constexpr uint32_t kPfsBytes = 104;
namespace io_mesg {
constexpr uint32_t priority = 0x02, reply_queue = 0x04, dram_addr = 0x08, dev_addr = 0x0C, size = 0x10;
}

// ---- the game's tables (ROM data) ----
namespace part_desc {
constexpr uint32_t offset = 0, size = 2, check_length = 4, medium = 6;
constexpr uint32_t kBytes = 8;
} // namespace part_desc
// (the settings presets are the menu state's data::settings_presets, 12 bytes each, ten of them settings)
constexpr uint32_t kSettingsBytes = 10;
constexpr uint32_t kOptionBytes = 7;
// The save file's identity: our maker code and the game code "NKRJ".
constexpr uint32_t kCompanyCode = 0x4B56, kGameCode = 0x4E4B524A;

// ---- pak directory rows ----
namespace pak_row {
constexpr uint32_t size = 0, game = 4, company = 8, extension = 10, name = 14, text = 32;
constexpr uint32_t kTextBytes = 48, kBytes = 80;
} // namespace pak_row

// ---- result codes ----
constexpr int32_t kPakExchanged = 2, kPakNoFile = 5, kPakIdDamaged = 10, kRumblePak = 64;
// Our own: no room on the heap for the save module's blocks, and a range the part table names
// outside the buffer. Neither names a message page, so the panels finish at once.
constexpr int32_t kNoMemory = 12, kRangeRefused = 13;

// ---- live values the blocks mirror ----
constexpr uint32_t kButtonMapBytes = 8;

// The save buffer's address (0 until it exists).
inline uint32_t buffer(const uint8_t* rdram) { return rdram_read_u32(rdram, data::save_buffer); }
// The buffer's address, or 0 with one line naming the routine when there is none.
uint32_t buffer_or_log(const uint8_t* rdram, const char* routine);

struct PartDesc {
    uint32_t offset, size, check_length, medium;
};
PartDesc part_desc_of(const uint8_t* rdram, uint32_t part);
// Whether [offset, offset + count) lies inside the buffer (and, for a battery memory range, the
// battery memory's body window); otherwise one line naming the routine.
bool range_ok(uint32_t offset, uint32_t count, const char* routine);

// ---- packers (bit 0 is the least significant) ----
uint16_t pack_settings(const uint8_t* rdram, uint32_t bytes);
void unpack_settings(uint8_t* rdram, uint16_t set, uint32_t bytes);
uint16_t pack_options(const uint8_t* rdram, uint32_t bytes);
void unpack_options(uint8_t* rdram, uint16_t word, uint32_t bytes);
// A button map's bytes 0..6 into slot halfwords +0 and +2 (+4 untouched), and back.
void pack_buttonmap(uint8_t* rdram, uint32_t map, uint32_t slot_at);
void unpack_buttonmap(uint8_t* rdram, uint32_t slot_at, uint32_t map);
// The editable fields of a database entry into its roster edits slot.
void store_roster_slot(uint8_t* rdram, RegisterContext* ctx, uint32_t entry, uint32_t slot_at);

// Keeps the battery memory's file aside before a record that cannot be read is replaced; false
// when no copy could be made. The runtime's file service by default; tests put their own.
using KeepAside = bool (*)(const char* reason);
void set_keep_aside(KeepAside keep);
bool keep_aside(const char* reason);

// Calls with the serial interface reserved against the controller reads.
uint32_t lock_si(uint8_t* rdram, RegisterContext* ctx);
void unlock_si(uint8_t* rdram, RegisterContext* ctx);

inline int32_t status(const uint8_t* rdram) { return rdram_read_s32(rdram, data::save_status); }
inline void set_status(uint8_t* rdram, int32_t s) { rdram_write_u32(rdram, data::save_status, uint32_t(s)); }

} // namespace save

} // namespace frontend
