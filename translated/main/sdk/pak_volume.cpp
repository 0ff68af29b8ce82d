// The Controller Pak volume: the identity record with its backups and rebuild, bank selection,
// and the inode pages with their mirrors. Every block goes through the pak block routines.
#include "sdk.hpp"

#include <utility>
#include <vector>

using namespace sdk;

namespace {

// Block numbers count 32-byte blocks and these all lie in bank 0, so the active bank must be 0
// before they are used.
constexpr uint32_t kIdBlock = 1, kLabelBlock = 7;
// Searched in this order by id_from_backup; the first copy whose checksums hold wins.
constexpr uint32_t kBackupBlocks[3] = {3, 4, 6};
constexpr uint32_t kAllIdBlocks[4] = {1, 3, 4, 6};
// With 62 banks fill_geometry puts the first data page at 2 * 62 + 3 = 127, the last page of bank
// 0. One bank more would leave no data page there.
constexpr uint32_t kMaxBanks = 62;

// kPakIdFatal doubles as a signal: read_id answers it with a rebuild, while open_pak hands it to
// the caller. The plain 2 used throughout means the pak's identity is not the one the handle
// remembers.
constexpr uint32_t kPakInconsistent = 3, kPakIdFatal = 10, kPakNoDevice = 11;

// A view of one open volume. The state itself lives in RDRAM at `handle`, which is why methods
// that change the pak or the handle are still const and why two Pak objects on one handle see the
// same bank.
struct Pak {
    uint8_t* rdram;
    RegisterContext* ctx;
    uint32_t handle;

    // Queue and channel are read from the handle on each transfer, so both words must be stored
    // there before the first read or write.
    uint32_t queue() const { return rdram_read_u32(rdram, handle + kPfsQueue); }
    uint32_t channel() const { return rdram_read_u32(rdram, handle + kPfsChannel); }
    uint32_t read(uint32_t block, uint32_t buffer) const {
        return pak_block_read(rdram, ctx, queue(), channel(), block, buffer);
    }
    // Writes to the four identity blocks pass `force` as 1; the label, tables, directory, bank and
    // data writes pass 0.
    uint32_t write(uint32_t block, uint32_t data, uint32_t force) const {
        return pak_block_write(rdram, ctx, queue(), channel(), block, data, force);
    }
    uint8_t active_bank() const { return rdram_read_u8(rdram, handle + kPfsActiveBank); }
    // Changes the handle's byte alone. The pak switches when select_bank sends that byte, so the
    // two calls belong together; otherwise later transfers reach the old bank.
    void set_active_bank(uint8_t b) const { rdram_write_u8(rdram, handle + kPfsActiveBank, b); }
};

// Sum of the bytes modulo 65536. The inode check narrows it further to its low byte.
uint32_t byte_sum(const uint8_t* rdram, uint32_t at, uint32_t count) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) total += rdram_read_u8(rdram, at + i);
    return total & 0xFFFF;
}

// Sums the 14 halfwords in bytes 0 to 27, and their complements, modulo 65536. As h and its
// complement add up to 0xFFFF, the two results always add up to 0xFFF2: a record of zeros gives 0
// and 0xFFF2, so a blank block does not pass as valid.
void id_checksum(uint8_t* rdram, uint32_t record, uint32_t sum_at, uint32_t inverted_at) {
    uint32_t sum = 0, inverted = 0;
    for (uint32_t i = 0; i < 28; i += 2) {
        const uint32_t h = rdram_read_u16(rdram, record + i);
        sum = (sum + h) & 0xFFFF;
        inverted = (inverted + (h ^ 0xFFFF)) & 0xFFFF;
    }
    rdram_write_u16(rdram, sum_at, uint16_t(sum));
    rdram_write_u16(rdram, inverted_at, uint16_t(inverted));
}

// Recomputes both sums into scratch and compares them with the ones stored at offsets 28 and 30.
// The record itself is not changed.
bool id_valid(uint8_t* rdram, RegisterContext* ctx, uint32_t record) {
    auto sums = StackFrame::with_records(ctx, 4);
    id_checksum(rdram, record, sums.at(0), sums.at(2));
    return rdram_read_u16(rdram, record + 28) == rdram_read_u16(rdram, sums.at(0)) &&
           rdram_read_u16(rdram, record + 30) == rdram_read_u16(rdram, sums.at(2));
}

// Fills a whole block with the handle's bank number and writes it to the bank block. The caller
// sets the number first with set_active_bank.
uint32_t select_bank(const Pak& pak) {
    auto buffer = StackFrame::with_records(pak.ctx, 32);
    for (uint32_t i = 0; i < 32; ++i) rdram_write_u8(pak.rdram, buffer.at(i), pak.active_bank());
    return pak.write(kPakBankBlock, buffer.at(), 0);
}

// Bank 0 before the identity, label, inode pages or directory.
uint32_t to_bank0(const Pak& pak) {
    // Trusts the handle's byte and skips the transfer when it already says 0. A handle whose byte
    // may not match the pak must be brought in step first, as the opening routines do.
    if (pak.active_bank() == 0) return 0;
    pak.set_active_bank(0);
    return select_bank(pak);
}

void copy32(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 32; ++i) rdram_write_u8(rdram, to + i, rdram_read_u8(rdram, from + i));
}

bool equal32(const uint8_t* rdram, uint32_t a, uint32_t b) {
    for (uint32_t i = 0; i < 32; ++i) {
        if (rdram_read_u8(rdram, a + i) != rdram_read_u8(rdram, b + i)) return false;
    }
    return true;
}

// Restores the identity from the first valid backup and copies it over the other three identity
// blocks. On success `buffer` holds the valid record; on kPakIdFatal it holds the last backup
// read, block 6. A failed transfer ends the search at once, without trying the next backup.
uint32_t id_from_backup(const Pak& pak, uint32_t buffer) {
    if (uint32_t r = to_bank0(pak)) return r;
    int found = -1;
    for (int i = 0; i < 3 && found < 0; ++i) {
        if (uint32_t r = pak.read(kBackupBlocks[i], buffer)) return r;
        if (id_valid(pak.rdram, pak.ctx, buffer)) found = int(kBackupBlocks[i]);
    }
    if (found < 0) return kPakIdFatal;
    for (uint32_t block : kAllIdBlocks) {
        // The block the record came from is already right and is left alone.
        if (block == uint32_t(found)) continue;
        if (uint32_t r = pak.write(block, buffer, 1)) return r;
    }
    return 0;
}

// Builds a new identity in `fresh`, keeping bytes 8 to 23, the device bits above bit 0 and byte 27
// of `bad`, and counts the banks by writing test patterns to the pak. `bad` and `fresh` may be the
// same buffer, since each kept field is read before its own offset is overwritten.
uint32_t id_rebuild(const Pak& pak, uint32_t bad, uint32_t fresh) {
    uint8_t* rdram = pak.rdram;
    if (uint32_t r = to_bank0(pak)) return r;
    rdram_write_u32(rdram, fresh, 0xFFFFFFFF);
    call(rdram, pak.ctx, os::osGetCount, {});
    // id_changed compares the whole record, so a different count here also sets the rebuilt
    // identity apart from an older copy in a handle.
    rdram_write_u32(rdram, fresh + 4, gpr_u32(pak.ctx, reg::v0));
    for (uint32_t i = 8; i < 24; ++i) rdram_write_u8(rdram, fresh + i, rdram_read_u8(rdram, bad + i));

    // `a` holds the pattern written, `b` what the pak gives back.
    auto a = StackFrame::with_records(pak.ctx, 32);
    auto b = StackFrame::with_records(pak.ctx, 32);
    uint32_t banks = 0;
    // Tries banks upward from 0 until one does not hold its pattern or turns out to be bank 0
    // again. On a one-bank pak, bank 0 passes and `banks` becomes 1; the pattern for bank 1 then
    // lands in bank 0, whose first byte reads 0x81 instead of 0x80, and the loop ends with a count
    // of 1.
    for (;;) {
        pak.set_active_bank(uint8_t(banks));
        if (uint32_t r = select_bank(pak)) return r;
        if (uint32_t r = pak.read(0, a.at())) return r;
        // The first byte names the bank, so a later look at bank 0 shows whether another bank
        // wrote over it. The high bit keeps the mark for bank 0 nonzero.
        rdram_write_u8(rdram, a.at(0), uint8_t(banks | 0x80));
        // Inverting the old contents makes these 31 bytes differ from what was there, so a write
        // that had no effect shows up in the comparison. The pattern stays on the pak afterwards;
        // block 0 belongs to page 0, which is_data_page never accepts as file data.
        for (uint32_t i = 1; i < 32; ++i) rdram_write_u8(rdram, a.at(i), uint8_t(~rdram_read_u8(rdram, a.at(i))));
        if (uint32_t r = pak.write(0, a.at(), 0)) return r;
        if (uint32_t r = pak.read(0, b.at())) return r;
        if (!equal32(rdram, a.at(), b.at())) break;
        if (banks > 0) {
            // Goes back to bank 0 to see whether its mark survived. The next round sets its own
            // bank, so nothing needs to be restored here.
            pak.set_active_bank(0);
            if (uint32_t r = select_bank(pak)) return r;
            if (uint32_t r = pak.read(0, a.at())) return r;
            if (rdram_read_u8(rdram, a.at(0)) != 0x80) break; // bank `banks` is bank 0 again
        }
        if (++banks == kMaxBanks) break;
    }
    // The loop can end with any bank selected, and the identity blocks must be written in bank 0.
    pak.set_active_bank(0);
    if (uint32_t r = select_bank(pak)) return r;

    // Bit 0 of the device halfword says that at least one bank answered. read_id and open_pak test
    // it and report kPakNoDevice when it is still clear after a rebuild.
    const uint16_t device = uint16_t((rdram_read_u16(rdram, bad + 24) & 0xFFFE) | (banks > 0 ? 1 : 0));
    rdram_write_u16(rdram, fresh + 24, device);
    rdram_write_u8(rdram, fresh + 26, uint8_t(banks));
    rdram_write_u8(rdram, fresh + 27, rdram_read_u8(rdram, bad + 27));
    // The sums cover bytes 0 to 27, so this has to follow the device, bank count and version
    // writes.
    id_checksum(rdram, fresh, fresh + 28, fresh + 30);
    for (uint32_t block : kAllIdBlocks) {
        if (uint32_t r = pak.write(block, fresh, 1)) return r;
    }
    // Reads the main copy back, because a pak that does not keep the record cannot be used even if
    // the writes reported success.
    if (uint32_t r = pak.read(kIdBlock, a.at())) return r;
    return equal32(rdram, a.at(), fresh) ? 0 : kPakIdFatal;
}

// The handle's copy of the identity record and the volume geometry it gives.
void fill_geometry(const Pak& pak, uint32_t record) {
    uint8_t* rdram = pak.rdram;
    // id_changed later compares the pak against this copy, so it must be the record that is now on
    // the pak.
    copy32(rdram, pak.handle + kPfsId, record);
    const uint32_t banks = rdram_read_u8(rdram, record + 26);
    rdram_write_u32(rdram, pak.handle + kPfsVersion, rdram_read_u8(rdram, record + 27));
    rdram_write_u8(rdram, pak.handle + kPfsBanks, uint8_t(banks));
    // Page 0 holds the identity and label blocks, then come one inode page per bank, one mirror
    // page per bank and two directory pages. With one bank the inode table starts at block 8, the
    // mirror at 16, the directory at 24, and data begins at page 5, which is block 40.
    rdram_write_u32(rdram, pak.handle + kPfsFirstData, 2 * banks + 3);
    // Sixteen entries of one block each, which fill the two directory pages.
    rdram_write_u32(rdram, pak.handle + kPfsDirSize, 16);
    rdram_write_u32(rdram, pak.handle + kPfsInodeTable, 8);
    rdram_write_u32(rdram, pak.handle + kPfsMirrorTable, 8 * banks + 8);
    rdram_write_u32(rdram, pak.handle + kPfsDirTable, 16 * banks + 8);
}

// Loads the identity, repairing it if need be, then fills the handle's geometry and label. The
// order is main copy, backups, rebuild; this path can therefore write to the pak although it is
// asked to read.
uint32_t read_id(const Pak& pak) {
    uint8_t* rdram = pak.rdram;
    if (uint32_t r = to_bank0(pak)) return r;
    auto first = StackFrame::with_records(pak.ctx, 32);
    auto second = StackFrame::with_records(pak.ctx, 32);
    uint32_t record = first.at();
    if (uint32_t r = pak.read(kIdBlock, record)) return r;
    if (!id_valid(rdram, pak.ctx, record)) {
        const uint32_t r = id_from_backup(pak, record);
        // Without a valid backup the record is built anew. Other errors come from the transfers
        // and are passed on.
        if (r == kPakIdFatal) {
            if (uint32_t rb = id_rebuild(pak, record, second.at())) return rb;
            record = second.at();
        } else if (r != 0) {
            return r;
        }
    }
    // A record with good checksums still gets a rebuild when bit 0 of its device halfword is
    // clear, since only the bank test can set it. After a rebuild above, `record` is already
    // `second`, and id_rebuild can work in place.
    if ((rdram_read_u16(rdram, record + 24) & 1) == 0) {
        if (uint32_t rb = id_rebuild(pak, record, second.at())) return rb;
        record = second.at();
        if ((rdram_read_u16(rdram, record + 24) & 1) == 0) return kPakNoDevice;
    }
    fill_geometry(pak, record);
    return pak.read(kLabelBlock, pak.handle + kPfsLabel);
}

// Answers 0 if the pak still carries the handle's identity, 2 if it carries another, or the error
// of the read. It also leaves bank 0 selected on success, which the directory reads that follow it
// rely on.
uint32_t id_changed(const Pak& pak) {
    if (uint32_t r = to_bank0(pak)) return r;
    auto buffer = StackFrame::with_records(pak.ctx, 32);
    uint32_t r = pak.read(kIdBlock, buffer.at());
    // A read may itself answer 2. One retry lets a 2 that does not repeat pass, so the comparison
    // below decides.
    if (r == 2) r = pak.read(kIdBlock, buffer.at());
    if (r != 0) return r;
    return equal32(pak.rdram, buffer.at(), pak.handle + kPfsId) ? 0 : 2;
}

// Transfers one bank's inode page: 128 halfword links, with a checksum in byte 1. A `write` of 1
// stores the buffer to both tables; other values read. Reading is not passive: a good primary page
// is copied over its mirror, and a page recovered from the mirror is copied over the primary.
uint32_t inode_read_write(const Pak& pak, uint32_t buffer, uint32_t write, uint32_t bank) {
    uint8_t* rdram = pak.rdram;
    // Callers reach this through registers as well, so the bank is cut to a byte before it scales
    // a block number.
    bank &= 0xFF;
    // Both tables lie in bank 0, whatever bank the page describes.
    if (uint32_t r = to_bank0(pak)) return r;
    // The checksum covers only links to data pages. With one bank, bank 0 starts at entry 5 and
    // sums 246 bytes from offset 10; in other banks it starts at entry 1 and sums 254 bytes from
    // offset 2. Entry 0 holds the checksum and is thus outside the sum.
    const uint32_t first = bank != 0 ? 1 : rdram_read_u32(rdram, pak.handle + kPfsFirstData);
    const uint32_t primary = rdram_read_u32(rdram, pak.handle + kPfsInodeTable) + 8 * bank;
    const uint32_t mirror = rdram_read_u32(rdram, pak.handle + kPfsMirrorTable) + 8 * bank;
    // A first page past the table (a damaged handle) checks nothing rather than counting backwards.
    const uint32_t checked = first < 128 ? 256 - 2 * first : 0;
    auto check = [&] { return uint8_t(byte_sum(rdram, buffer + 2 * first, checked)); };
    auto write_page = [&](uint32_t table) -> uint32_t {
        for (uint32_t j = 0; j < 8; ++j) {
            if (uint32_t r = pak.write(table + j, buffer + 32 * j, 0)) return r;
        }
        return 0;
    };
    if (write == 1) {
        // Must come before the transfer, since block 0 of the page carries this byte. Callers can
        // change links freely and need not keep the checksum up to date.
        rdram_write_u8(rdram, buffer + 1, check());
        // Primary and mirror are written block by block in turn, so an error part way leaves them
        // differing by one block at most in what was newly written.
        for (uint32_t j = 0; j < 8; ++j) {
            if (uint32_t r = pak.write(primary + j, buffer + 32 * j, 0)) return r;
            if (uint32_t r = pak.write(mirror + j, buffer + 32 * j, 0)) return r;
        }
        return 0;
    }
    for (uint32_t j = 0; j < 8; ++j) {
        if (uint32_t r = pak.read(primary + j, buffer + 32 * j)) return r;
    }
    const uint8_t s = check();
    if (s == rdram_read_u8(rdram, buffer + 1)) {
        write_page(mirror);
        return 0;
    }
    for (uint32_t j = 0; j < 8; ++j) pak.read(mirror + j, buffer + 32 * j);
    if (rdram_read_u8(rdram, buffer + 1) != s) return kPakInconsistent;
    write_page(primary);
    return 0;
}

// ---- opening and the consistency check ----

constexpr uint32_t kEndOfFile = 0x0001, kFreePage = 0x0003;
// One check cache takes 513 bytes: an inode page, the number of the bank it belongs to, and a
// 256-byte map of links between banks. check_ref_map prepares it and check_ref_count uses it.
constexpr uint32_t kCachePage = 0, kCacheBank = 256, kCacheMap = 257;
// Higher than any real bank, which ends at 61, so the first comparison with it misses and forces a
// page to be loaded.
constexpr uint32_t kNoBank = 255;

uint32_t first_data_page(const Pak& pak) { return rdram_read_u32(pak.rdram, pak.handle + kPfsFirstData); }
uint32_t bank_count(const Pak& pak) { return rdram_read_u8(pak.rdram, pak.handle + kPfsBanks); }
// In bank 0 the entries below the first data page stand for the system area; in the others only
// entry 0 is set apart.
uint32_t first_entry(const Pak& pak, uint32_t bank) { return bank != 0 ? 1 : first_data_page(pak); }

// A reference has the bank in its high byte and the page in its low byte. The end mark 0x0001 and
// the free mark 0x0003 fail the first test, as data starts at page 5 or later; 0x0105 fails the
// second on a one-bank pak.
bool is_data_page(const Pak& pak, uint32_t ref) {
    const uint32_t index = ref & 0xFF;
    return ref >= first_data_page(pak) && (ref >> 8) < bank_count(pak) && index >= 1 && index <= 127;
}

uint32_t entry_of(const uint8_t* rdram, uint32_t page, uint32_t n) { return rdram_read_u16(rdram, page + 2 * n); }

// Lets the volume check go on with a page whose checksum could not be confirmed, while transfer
// errors still stop it.
bool ok_or_inconsistent(uint32_t r) { return r == 0 || r == kPakInconsistent; }

// Notes which banks hold links into other banks, so that check_ref_count need not load every inode
// page for every file page. A map byte stands for four neighbouring pages, and its bits for the
// banks that link there.
uint32_t check_ref_map(const Pak& pak, uint32_t cache) {
    uint8_t* rdram = pak.rdram;
    for (uint32_t i = 0; i < 256; ++i) rdram_write_u8(rdram, cache + kCacheMap + i, 0);
    // Marks the cached page as empty; check_ref_count loads it on first use.
    rdram_write_u8(rdram, cache + kCacheBank, uint8_t(kNoBank));
    auto page = StackFrame::with_records(pak.ctx, 256);
    for (uint32_t b = 0; b < bank_count(pak); ++b) {
        const uint32_t r = inode_read_write(pak, page.at(), 0, b);
        if (!ok_or_inconsistent(r)) return r;
        for (uint32_t j = first_entry(pak, b); j < 128; ++j) {
            const uint32_t v = entry_of(rdram, page.at(), j);
            // End and free marks lie below the first data page. Links within a bank are left out
            // because check_ref_count always scans the page's own bank.
            if (v < first_data_page(pak) || (v >> 8) == b) continue;
            // If bank 2 links to 0x0125, the byte is 1 * 32 + 37 / 4 = 41 and bit 2 is set in it.
            // Banks eight apart share bits, so the map may name a bank without such a link but
            // does not drop one that has it.
            const uint32_t at = cache + kCacheMap + ((v >> 8) & 7) * 32 + (v & 0xFF) / 4;
            rdram_write_u8(rdram, at, uint8_t(rdram_read_u8(rdram, at) | (1u << (b & 7))));
        }
    }
    return 0;
}

// Counts the links that point at `ref`, stopping at two because more makes no difference to the
// caller. Values above 2 are errors from the inode read. Needs a cache filled by check_ref_map.
uint32_t check_ref_count(const Pak& pak, uint32_t ref, uint32_t cache) {
    uint8_t* rdram = pak.rdram;
    uint32_t hits = 0;
    const uint32_t group = (ref & 0xFF) / 4 + ((ref >> 8) & 7) * 32;
    for (uint32_t b = 0; b < bank_count(pak); ++b) {
        // The map only narrows the search; the scan below compares the full reference.
        if (b != (ref >> 8) && (rdram_read_u8(rdram, cache + kCacheMap + group) & (1u << (b & 7))) == 0) continue;
        if (rdram_read_u8(rdram, cache + kCacheBank) != b) {
            const uint32_t r = inode_read_write(pak, cache + kCachePage, 0, b);
            if (!ok_or_inconsistent(r)) return r;
            // Recorded after the load succeeded, so a failed read does not leave the cache
            // claiming this bank.
            rdram_write_u8(rdram, cache + kCacheBank, uint8_t(b));
        }
        for (uint32_t j = first_entry(pak, b); j < 128 && hits < 2; ++j) {
            if (entry_of(rdram, cache + kCachePage, j) == ref) hits++;
        }
        if (hits > 1) return 2;
    }
    return hits;
}

// Checks and repairs the volume in two passes. The first clears directory entries with half an
// identity or a broken chain; the second rebuilds the inode pages from the files that are left, so
// pages no surviving file reaches become free.
uint32_t check_volume(const Pak& pak) {
    uint8_t* rdram = pak.rdram;
    uint32_t r = id_changed(pak);
    // With another pak inserted the handle's geometry is out of date and has to be loaded before
    // any table is touched.
    if (r == 2) r = read_id(pak);
    if (r != 0) return r;
    auto cache = StackFrame::with_records(pak.ctx, 513);
    auto entry = StackFrame::with_records(pak.ctx, 32);
    auto read_page = StackFrame::with_records(pak.ctx, 256);
    auto rebuilt = StackFrame::with_records(pak.ctx, 256);
    if ((r = check_ref_map(pak, cache.at())) != 0) return r;

    const uint32_t dir_size = rdram_read_u32(rdram, pak.handle + kPfsDirSize);
    const uint32_t dir_table = rdram_read_u32(rdram, pak.handle + kPfsDirTable);
    const uint32_t first = first_data_page(pak);
    uint32_t fixed = 0;
    for (uint32_t n = 0; n < dir_size; ++n) {
        if ((r = pak.read(dir_table + n, entry.at())) != 0) return r;
        const bool game = rdram_read_u32(rdram, entry.at(0)) != 0;
        const bool company = rdram_read_u16(rdram, entry.at(4)) != 0;
        // An entry is in use when both codes are nonzero and free when both are zero; one without
        // the other is damage.
        bool broken = game != company;
        if (game && company) {
            uint32_t next = rdram_read_u16(rdram, entry.at(6));
            uint32_t bank = kNoBank;
            uint32_t cl = 0;
            int32_t cc = 0;
            // The first page of a chain must have no link to it and each later page exactly one.
            // Two files sharing a page give it two links, and a chain leading back to its own
            // start gives the start one; both stop the walk.
            while (is_data_page(pak, next)) {
                // The page is reloaded only when the chain changes banks.
                if ((next >> 8) != bank) {
                    bank = next >> 8;
                    r = inode_read_write(pak, read_page.at(), 0, bank);
                    if (!ok_or_inconsistent(r)) return r;
                }
                const uint32_t refs = check_ref_count(pak, next, cache.at());
                // Counts end at 2, so this is an error code and not a damaged chain.
                if (refs > 2) return refs;
                // `cl` is the expected count: 0 for the first page, 1 afterwards.
                cc = int32_t(refs) - int32_t(cl);
                if (cc != 0) break;
                cl = 1;
                next = entry_of(rdram, read_page.at(), next & 0xFF);
            }
            // A sound chain finishes on the end mark. Ending on a free page or a reference outside
            // the data area also makes the entry broken.
            broken = cc != 0 || next != kEndOfFile;
        }
        if (broken) {
            // Clears the codes, start page, status and sum, which turns the entry into a free one
            // for file_find. Its name and extension bytes stay.
            rdram_write_u32(rdram, entry.at(0), 0);
            rdram_write_u16(rdram, entry.at(4), 0);
            rdram_write_u16(rdram, entry.at(6), 0);
            rdram_write_u8(rdram, entry.at(8), 0);
            rdram_write_u16(rdram, entry.at(10), 0);
            if ((r = to_bank0(pak)) != 0) return r;
            if ((r = pak.write(dir_table + n, entry.at(), 0)) != 0) return r;
            fixed++;
        }
    }

    // For each file, the page its chain has reached; 0 marks an entry without a usable chain.
    uint32_t keep[16] = {};
    for (uint32_t n = 0; n < dir_size && n < 16; ++n) {
        if ((r = pak.read(dir_table + n, entry.at())) != 0) return r;
        const uint32_t start = rdram_read_u16(rdram, entry.at(6));
        const bool used = rdram_read_u32(rdram, entry.at(0)) != 0 && rdram_read_u16(rdram, entry.at(4)) != 0;
        keep[n] = used && start >= first ? start : 0;
    }
    for (uint32_t b = 0; b < bank_count(pak); ++b) {
        r = inode_read_write(pak, read_page.at(), 0, b);
        if (!ok_or_inconsistent(r)) return r;
        const uint32_t from = first_entry(pak, b);
        for (uint32_t e = 0; e < 128; ++e) {
            // The entries below the first data entry are carried over, and the rest start as free
            // until a file claims them.
            rdram_write_u16(rdram, rebuilt.at(2 * e),
                            uint16_t(e < from ? entry_of(rdram, read_page.at(), e) : kFreePage));
        }
        for (uint32_t n = 0; n < dir_size && n < 16; ++n) {
            // Chains that survived the first pass cannot loop; the bound only guards a pak that
            // changed in between.
            for (int steps = 0; (keep[n] >> 8) == b && keep[n] >= first && steps < 128; ++steps) {
                const uint32_t p = keep[n] & 0xFF;
                if (p > 127) break;
                const uint32_t link = entry_of(rdram, read_page.at(), p);
                rdram_write_u16(rdram, rebuilt.at(2 * p), uint16_t(link));
                keep[n] = link;
            }
        }
        // Passing 1 renews the checksum and writes both tables.
        if ((r = inode_read_write(pak, rebuilt.at(), 1, b)) != 0) return r;
    }
    const uint32_t status = rdram_read_u32(rdram, pak.handle + kPfsStatus);
    // Bit 1 of the status tells whether this check had to clear a directory entry. The opened bit
    // is kept.
    rdram_write_u32(rdram, pak.handle + kPfsStatus, fixed != 0 ? (status | 2) : (status & ~2u));
    return 0;
}

// Asks for the pak's state while holding the serial bus.
uint32_t probe_channel(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel) {
    call(rdram, ctx, si_get_access);
    set_gpr_u32(ctx, reg::a0, queue);
    set_gpr_u32(ctx, reg::a1, channel);
    call(rdram, ctx, pak_get_status);
    // Taken before the release call, which may overwrite v0.
    const uint32_t r = gpr_u32(ctx, reg::v0);
    call(rdram, ctx, si_release_access);
    return r;
}

// Opens a volume: probe, bank 0, identity, geometry, label, then the full check. Unlike read_id it
// gives up with kPakIdFatal when no backup is valid, and rebuilds only when a valid record has its
// device bit clear.
uint32_t open_pak(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t handle, uint32_t channel) {
    if (uint32_t r = probe_channel(rdram, ctx, queue, channel)) return r;
    const Pak pak{rdram, ctx, handle};
    // Must precede the first transfer, since Pak takes queue and channel from the handle.
    rdram_write_u32(rdram, handle + kPfsQueue, queue);
    rdram_write_u32(rdram, handle + kPfsChannel, channel);
    rdram_write_u32(rdram, handle + kPfsStatus, 0);
    pak.set_active_bank(0);
    // The handle is new and its bank byte says nothing about the pak, so the bank is sent outright
    // instead of through to_bank0.
    if (uint32_t r = select_bank(pak)) return r;
    auto first = StackFrame::with_records(ctx, 32);
    auto second = StackFrame::with_records(ctx, 32);
    uint32_t record = first.at();
    if (uint32_t r = pak.read(kIdBlock, record)) return r;
    if (!id_valid(rdram, ctx, record)) {
        if (uint32_t r = id_from_backup(pak, record)) return r;
    }
    if ((rdram_read_u16(rdram, record + 24) & 1) == 0) {
        if (uint32_t r = id_rebuild(pak, record, second.at())) return r;
        record = second.at();
        if ((rdram_read_u16(rdram, record + 24) & 1) == 0) return kPakNoDevice;
    }
    fill_geometry(pak, record);
    if (uint32_t r = pak.read(kLabelBlock, handle + kPfsLabel)) return r;
    const uint32_t result = check_volume(pak);
    // The volume counts as opened whatever check_volume answered, and OR keeps the repair bit it
    // may have set.
    rdram_write_u32(rdram, handle + kPfsStatus, rdram_read_u32(rdram, handle + kPfsStatus) | 1);
    return result;
}

// ---- files ----

constexpr uint32_t kPakInvalid = 5, kPakBadData = 6, kPakDataFull = 7, kPakDirFull = 8, kPakFileExists = 9;

// Bit 0 of the status, set at the end of opening; most file routines refuse to work without it.
bool opened(const Pak& pak) { return (rdram_read_u32(pak.rdram, pak.handle + kPfsStatus) & 1) != 0; }
uint32_t dir_block(const Pak& pak, uint32_t n) { return rdram_read_u32(pak.rdram, pak.handle + kPfsDirTable) + n; }
uint32_t dir_size(const Pak& pak) { return rdram_read_u32(pak.rdram, pak.handle + kPfsDirSize); }
void set_entry(uint8_t* rdram, uint32_t page, uint32_t n, uint32_t v) {
    rdram_write_u16(rdram, page + 2 * n, uint16_t(v));
}

// Result and file number.
std::pair<uint32_t, int32_t> file_find(const Pak& pak, uint32_t company, uint32_t game, uint32_t name, uint32_t ext) {
    uint8_t* rdram = pak.rdram;
    // Besides detecting a swap, this call selects bank 0 for the directory reads.
    if (id_changed(pak) == 2) return {2, -1};
    auto entry = StackFrame::with_records(pak.ctx, 32);
    // An entry is 32 bytes: game code at 0, company at 4, start page at 6, status at 8, a reserved
    // byte at 9, data sum at 10, extension at 12 and name at 16.
    for (uint32_t n = 0; n < dir_size(pak); ++n) {
        if (uint32_t r = pak.read(dir_block(pak, n), entry.at())) return {r, -1};
        if (rdram_read_u16(rdram, entry.at(4)) != (company & 0xFFFF) || rdram_read_u32(rdram, entry.at(0)) != game)
            continue;
        bool match = true;
        // A name of 0 matches on the codes alone, and the extension counts only along with a name.
        // Searching with all arguments 0 therefore finds the first free entry.
        if (name != 0) {
            for (uint32_t i = 0; i < 16 && match; ++i)
                match = rdram_read_u8(rdram, name + i) == rdram_read_u8(rdram, entry.at(16 + i));
            if (match && ext != 0) {
                for (uint32_t i = 0; i < 4 && match; ++i)
                    match = rdram_read_u8(rdram, ext + i) == rdram_read_u8(rdram, entry.at(12 + i));
            }
        }
        if (match) return {0, int32_t(n)};
    }
    // Nothing found is kPakInvalid with number -1; transfer errors also give -1, so callers must
    // look at the code.
    return {kPakInvalid, -1};
}

// Counts free marks in all banks, at 256 bytes a page. `bytes` is written only on success.
uint32_t free_blocks(const Pak& pak, int32_t* bytes) {
    if (!opened(pak)) return kPakInvalid;
    if (id_changed(pak) == 2) return 2;
    auto page = StackFrame::with_records(pak.ctx, 256);
    uint32_t count = 0;
    for (uint32_t b = 0; b < bank_count(pak); ++b) {
        if (uint32_t r = inode_read_write(pak, page.at(), 0, b)) return r;
        for (uint32_t j = first_entry(pak, b); j < 128; ++j) count += entry_of(pak.rdram, page.at(), j) == kFreePage;
    }
    *bytes = int32_t(count * 256);
    return 0;
}

// Writes the 32 bytes at `block` over all eight blocks of a page, then returns to bank 0. If a
// write fails the handle still names `bank`, so the next to_bank0 knows it has to switch.
uint32_t clear_page(const Pak& pak, uint32_t page, uint32_t block, uint32_t bank) {
    pak.set_active_bank(uint8_t(bank));
    if (uint32_t r = select_bank(pak)) return r;
    for (uint32_t i = 0; i < 8; ++i) {
        if (uint32_t r = pak.write(8 * page + i, block, 0)) return r;
    }
    pak.set_active_bank(0);
    return select_bank(pak);
}

// What alloc_pages got from one bank. `first` is -1 when the bank had no free page, and the other
// two then keep their former values. `last` is nonzero when more pages are needed: it is the page
// whose link the caller must still set.
struct Alloc {
    int32_t first = -1;
    int32_t taken = 0;
    int32_t last = 0;
};

// Chains up to `wanted` free pages inside one bank; `wanted` must be at least 1, as the first free
// page is taken without asking. With pages 5, 6 and 9 free, wanting 2 links 5 to 6 and ends the
// chain there. Only the inode page in memory changes, so the caller must write it.
uint32_t alloc_pages(const Pak& pak, uint32_t inode, int32_t wanted, uint32_t bank, Alloc& out) {
    uint8_t* rdram = pak.rdram;
    uint32_t j = first_entry(pak, bank);
    while (j < 128 && entry_of(rdram, inode, j) != kFreePage) ++j;
    if (j >= 128) {
        out.first = -1;
        return 0;
    }
    auto zero = StackFrame::with_records(pak.ctx, 32);
    for (uint32_t i = 0; i < 32; ++i) rdram_write_u8(rdram, zero.at(i), 0);
    out.first = int32_t(j);
    out.taken = 1;
    uint32_t prev = j++;
    while (out.taken < wanted && j < 128) {
        if (entry_of(rdram, inode, j) == kFreePage) {
            set_entry(rdram, inode, prev, (bank << 8) | j);
            if (uint32_t r = clear_page(pak, prev, zero.at(), bank)) return r;
            prev = j;
            out.taken++;
        }
        ++j;
    }
    // The bank ran out. Wanting 4 of the pages 5, 6 and 9 gives `taken` 3 and `last` 9, and entry
    // 9 keeps its free mark until the caller links it to the next bank.
    if (j >= 128 && out.taken < wanted) {
        out.last = int32_t(prev);
        return 0;
    }
    // The request is met: end the chain, and let `last` 0 say there is nothing to link.
    set_entry(rdram, inode, prev, kEndOfFile);
    out.last = 0;
    return clear_page(pak, prev, zero.at(), bank);
}

// Creates a file: checks first, then pages, and the directory entry last. If it stops before that
// entry is written, no file refers to the new pages, and the rebuild in check_volume frees them.
uint32_t file_allocate(const Pak& pak, uint32_t company, uint32_t game, uint32_t name, uint32_t ext, int32_t size,
                       int32_t* file) {
    uint8_t* rdram = pak.rdram;
    company &= 0xFFFF;
    if (company == 0 || game == 0) return kPakInvalid;
    // Rounds up to whole pages: 1 and 256 bytes take one page, 257 take two.
    int32_t pages = (size + 255) / 256;
    if (!opened(pak)) return kPakInvalid;
    if (id_changed(pak) == 2) return 2;
    auto [found, number] = file_find(pak, company, game, name, ext);
    // kPakInvalid is the wanted answer here, as it means no such file exists yet.
    if (found != 0 && found != kPakInvalid) return found;
    if (number != -1) return kPakFileExists;
    int32_t free_bytes = 0;
    if (uint32_t r = free_blocks(pak, &free_bytes)) return r;
    // Free space comes in multiples of 256, so comparing it with the byte size gives the same
    // answer as comparing pages.
    if (free_bytes < size) return kPakDataFull;
    if (pages == 0) return kPakInvalid;
    auto [free_found, free_entry] = file_find(pak, 0, 0, 0, 0);
    if (free_found != 0 && free_found != kPakInvalid) return free_found;
    if (free_entry == -1) return kPakDirFull;

    auto inode = StackFrame::with_records(pak.ctx, 256);
    auto saved = StackFrame::with_records(pak.ctx, 256);
    uint32_t start = 0;
    bool have_segment = false;
    uint32_t old_last = 0, old_bank = 0;
    Alloc a;
    uint32_t b = 0;
    // An inode page is held back in `saved` until the next bank's first page is known. If bank 0
    // runs out at page 127 and bank 1 starts at page 1, entry 127 of the saved page becomes 0x0101
    // before it is written.
    for (; b < bank_count(pak); ++b) {
        if (uint32_t r = inode_read_write(pak, inode.at(), 0, b)) return r;
        if (uint32_t r = alloc_pages(pak, inode.at(), pages, b, a)) return r;
        if (a.first == -1) continue;
        if (have_segment) {
            set_entry(rdram, saved.at(), old_last, (b << 8) | uint32_t(a.first));
            if (uint32_t r = inode_read_write(pak, saved.at(), 1, old_bank)) return r;
        } else {
            start = (b << 8) | uint32_t(a.first);
            have_segment = true;
        }
        for (uint32_t i = 0; i < 256; ++i) rdram_write_u8(rdram, saved.at(i), rdram_read_u8(rdram, inode.at(i)));
        old_last = uint32_t(a.last);
        old_bank = b;
        if (a.taken < pages) {
            pages -= a.taken;
        } else {
            pages = 0;
            break;
        }
    }
    // The free count promised enough pages, so running out here means the tables disagree.
    if (pages > 0 || a.first == -1) return kPakInconsistent;
    // On the bank that completes the file `old_last` is 0, so this lands in entry 0. The checksum
    // does not cover that entry, and inode_read_write puts the checksum in its low byte.
    set_entry(rdram, saved.at(), old_last, (b << 8) | uint32_t(a.first));
    if (uint32_t r = inode_read_write(pak, saved.at(), 1, old_bank)) return r;

    auto entry = StackFrame::with_records(pak.ctx, 32);
    rdram_write_u32(rdram, entry.at(0), game);
    rdram_write_u16(rdram, entry.at(4), uint16_t(company));
    rdram_write_u16(rdram, entry.at(6), uint16_t(start));
    // No status bit yet: file_read_write refuses to read a file until something has been written
    // to it.
    rdram_write_u8(rdram, entry.at(8), 0);
    rdram_write_u8(rdram, entry.at(9), 0);
    rdram_write_u16(rdram, entry.at(10), 0);
    // In a search, 0 stands for no name or extension; here both addresses are read without that
    // test, so the caller must supply them.
    for (uint32_t i = 0; i < 4; ++i) rdram_write_u8(rdram, entry.at(12 + i), rdram_read_u8(rdram, ext + i));
    for (uint32_t i = 0; i < 16; ++i) rdram_write_u8(rdram, entry.at(16 + i), rdram_read_u8(rdram, name + i));
    *file = free_entry;
    return pak.write(dir_block(pak, uint32_t(free_entry)), entry.at(), 0);
}

// Adds the page's 256 bytes to the halfword at `sum_at` rather than replacing it, so a caller can
// total several pages and must clear it first.
uint32_t page_sum(const Pak& pak, uint32_t page, uint32_t sum_at, uint32_t bank) {
    uint8_t* rdram = pak.rdram;
    pak.set_active_bank(uint8_t(bank));
    if (uint32_t r = select_bank(pak)) return r;
    auto block = StackFrame::with_records(pak.ctx, 32);
    for (uint32_t i = 0; i < 8; ++i) {
        if (uint32_t r = pak.read(8 * page + i, block.at())) {
            // Tries to go back to bank 0, but reports the read error, not the outcome of this
            // switch.
            pak.set_active_bank(0);
            select_bank(pak);
            return r;
        }
        rdram_write_u16(rdram, sum_at, uint16_t(rdram_read_u16(rdram, sum_at) + byte_sum(rdram, block.at(), 32)));
    }
    pak.set_active_bank(0);
    return select_bank(pak);
}

// Frees the part of a chain that lies in one bank and adds its bytes to the sum. The link that
// leaves the bank, or the end mark, goes to `link_at`. The freed entries are changed in memory
// only; the caller writes the inode page.
uint32_t release_pages(const Pak& pak, uint32_t inode, uint32_t start, uint32_t sum_at, uint32_t bank, uint32_t link_at,
                       uint32_t flag) {
    uint8_t* rdram = pak.rdram;
    start &= 0xFF;
    uint32_t next = entry_of(rdram, inode, start);
    const uint32_t ref_bank = next == kEndOfFile ? bank : next >> 8;
    const uint32_t offset = ref_bank != 0 ? 1 : first_data_page(pak);
    if (start < offset && next != kEndOfFile) return kPakInconsistent;
    rdram_write_u16(rdram, link_at, uint16_t(next));
    // `next` was taken before this, or the rest of the chain would be lost. With another flag the
    // starting page keeps its link and only the pages after it are freed.
    if (flag == 1) set_entry(rdram, inode, start, kFreePage);
    if (uint32_t r = page_sum(pak, start, sum_at, bank)) return r;
    if (next == kEndOfFile) return 0;
    // A chain cannot hold more pages than a bank has; the bound stops a looped one.
    for (int steps = 0; is_data_page(pak, next) && (next >> 8) == bank && steps < 128; ++steps) {
        const uint32_t old = next & 0xFF;
        // The link is read before its entry is marked free, for the same reason.
        next = entry_of(rdram, inode, old);
        set_entry(rdram, inode, old, kFreePage);
        if (uint32_t r = page_sum(pak, old, sum_at, bank)) return r;
    }
    rdram_write_u16(rdram, link_at, uint16_t(next));
    return 0;
}

// Frees a chain from `page` on, bank by bank, adding the pages' bytes to the sum; `page` is left on
// the link that ended the walk. Each pass frees at least the page it starts from, so a pak's worth
// of passes is the most.
uint32_t release_chain(const Pak& pak, uint32_t& page, uint32_t inode, uint32_t sum_at, uint32_t link_at) {
    for (int passes = 0; (page >> 8) < bank_count(pak) && passes < 128 * 62; ++passes) {
        const uint32_t bank = page >> 8;
        // Read afresh on each pass, as a chain may return to a bank that an earlier pass has
        // changed.
        if (uint32_t r = inode_read_write(pak, inode, 0, bank)) return r;
        if (uint32_t r = release_pages(pak, inode, page & 0xFF, sum_at, bank, link_at, 1)) return r;
        // Stored before moving on, because `inode` is reused for the next bank.
        if (uint32_t r = inode_read_write(pak, inode, 1, bank)) return r;
        const uint32_t link = rdram_read_u16(pak.rdram, link_at);
        // At the end mark `page` keeps the start of the last stretch, which is in a real bank. A
        // link to a bank the pak lacks is stored in `page` and ends the loop, and file_delete
        // tells the cases apart by that.
        if (link == kEndOfFile) break;
        page = link;
    }
    return 0;
}

// Frees the chain first and clears the directory entry afterwards. If it stops in between, the
// entry starts on a free page, which check_volume recognises as broken and clears.
uint32_t file_delete(const Pak& pak, uint32_t company, uint32_t game, uint32_t name, uint32_t ext) {
    uint8_t* rdram = pak.rdram;
    company &= 0xFFFF;
    if (company == 0 || game == 0 || !opened(pak)) return kPakInvalid;
    if (id_changed(pak) == 2) return 2;
    if (uint32_t r = to_bank0(pak)) return r;
    auto [found, file] = file_find(pak, company, game, name, ext);
    if (found != 0) return found;
    auto entry = StackFrame::with_records(pak.ctx, 32);
    auto inode = StackFrame::with_records(pak.ctx, 256);
    auto words = StackFrame::with_records(pak.ctx, 4);
    if (uint32_t r = pak.read(dir_block(pak, uint32_t(file)), entry.at())) return r;
    uint32_t page = rdram_read_u16(rdram, entry.at(6));
    // release_pages needs somewhere to add up the data; deleting makes no use of the total.
    rdram_write_u16(rdram, words.at(0), 0); // data sum
    if (uint32_t r = release_chain(pak, page, inode.at(), words.at(0), words.at(2))) return r;
    if ((page >> 8) >= bank_count(pak)) return kPakInconsistent;
    const uint8_t reserved = rdram_read_u8(rdram, entry.at(9));
    for (uint32_t i = 0; i < 32; ++i) rdram_write_u8(rdram, entry.at(i), 0);
    // The reserved byte at offset 9 outlives the file.
    rdram_write_u8(rdram, entry.at(9), reserved);
    return pak.write(dir_block(pak, uint32_t(file)), entry.at(), 0);
}

// Steps the halfword at `page_at` to the following page, loading the inode page when its bank
// differs from the byte at `cached_bank_at`. The halfword changes even if the result is an error:
// kPakInvalid at the end of the file, kPakInconsistent for any other link that is not a data page.
uint32_t next_page(const Pak& pak, uint32_t cached_bank_at, uint32_t inode, uint32_t page_at) {
    uint8_t* rdram = pak.rdram;
    const uint32_t page = rdram_read_u16(rdram, page_at);
    if ((page >> 8) != rdram_read_u8(rdram, cached_bank_at)) {
        rdram_write_u8(rdram, cached_bank_at, uint8_t(page >> 8));
        if (uint32_t r = inode_read_write(pak, inode, 0, page >> 8)) return r;
    }
    const uint32_t next = entry_of(rdram, inode, page & 0xFF);
    rdram_write_u16(rdram, page_at, uint16_t(next));
    if (is_data_page(pak, next)) return 0;
    return next == kEndOfFile ? kPakInvalid : kPakInconsistent;
}

// Moves whole 32-byte blocks; a flag of 0 reads and others write. Offset and count must be
// multiples of 32 and the count positive. The length is not compared with the file beforehand, so
// a request running past the end fails with kPakInvalid after the earlier blocks have been moved.
uint32_t file_read_write(const Pak& pak, int32_t file, uint32_t flag, int32_t offset, int32_t count, uint32_t data) {
    uint8_t* rdram = pak.rdram;
    if (file < 0 || uint32_t(file) >= dir_size(pak) || count <= 0 || count % 32 != 0 || offset < 0 ||
        offset % 32 != 0 || !opened(pak)) {
        return kPakInvalid;
    }
    if (id_changed(pak) == 2) return 2;
    if (uint32_t r = to_bank0(pak)) return r;
    auto entry = StackFrame::with_records(pak.ctx, 32);
    auto inode = StackFrame::with_records(pak.ctx, 256);
    auto words = StackFrame::with_records(pak.ctx, 4);
    if (uint32_t r = pak.read(dir_block(pak, uint32_t(file)), entry.at())) return r;
    const uint32_t start = rdram_read_u16(rdram, entry.at(6));
    if (!is_data_page(pak, start)) return start == kEndOfFile ? kPakInvalid : kPakInconsistent;
    // Bit 1 of the entry's status records that the file has been written at least once.
    const bool written = (rdram_read_u8(rdram, entry.at(8)) & 2) != 0;
    if (flag == 0 && !written) return kPakBadData;
    // No inode page is loaded yet, so the first next_page reads one.
    rdram_write_u8(rdram, words.at(0), uint8_t(kNoBank));
    rdram_write_u16(rdram, words.at(2), uint16_t(start));
    uint32_t block = uint32_t(offset) / 32;
    // Skips whole pages. Offset 544 is block 17, which means two steps along the chain and block 1
    // of the third page.
    while (block >= 8) {
        if (uint32_t r = next_page(pak, words.at(0), inode.at(), words.at(2))) return r;
        block -= 8;
    }
    for (int32_t i = 0; i < count / 32; ++i, data += 32) {
        // The step is taken only when another block is due, so a transfer ending exactly at the
        // end of the file does not follow the end mark.
        if (block == 8) {
            if (uint32_t r = next_page(pak, words.at(0), inode.at(), words.at(2))) return r;
            block = 0;
        }
        const uint32_t page = rdram_read_u16(rdram, words.at(2));
        // Reading an inode page in next_page goes back to bank 0, so the bank is compared for each
        // block and not just when the page changes banks.
        if (pak.active_bank() != (page >> 8)) {
            pak.set_active_bank(uint8_t(page >> 8));
            if (uint32_t r = select_bank(pak)) return r;
        }
        // Blocks are numbered within the bank: block 1 of page 5 is 8 * 5 + 1 = 41.
        const uint32_t target = 8 * (page & 0xFF) + block;
        if (uint32_t r = flag != 0 ? pak.write(target, data, 0) : pak.read(target, data)) return r;
        ++block;
    }
    // The first write sets the bit in the directory entry, after all data has arrived. The
    // directory is in bank 0, while the data may have left another bank selected.
    if (flag == 1 && !written) {
        rdram_write_u8(rdram, entry.at(8), uint8_t(rdram_read_u8(rdram, entry.at(8)) | 2));
        pak.set_active_bank(0);
        if (uint32_t r = select_bank(pak)) return r;
        return pak.write(dir_block(pak, uint32_t(file)), entry.at(), 0);
    }
    return 0;
}

// Stores the directory's capacity at `max_at` and the number of entries with both codes set at
// `count_at`.
uint32_t file_count(const Pak& pak, uint32_t max_at, uint32_t count_at) {
    uint8_t* rdram = pak.rdram;
    if (!opened(pak)) return kPakInvalid;
    if (id_changed(pak) == 2) return 2;
    if (uint32_t r = to_bank0(pak)) return r;
    auto entry = StackFrame::with_records(pak.ctx, 32);
    int32_t files = 0;
    for (uint32_t n = 0; n < dir_size(pak); ++n) {
        if (uint32_t r = pak.read(dir_block(pak, n), entry.at())) return r;
        if (rdram_read_u16(rdram, entry.at(4)) != 0 && rdram_read_u32(rdram, entry.at(0)) != 0) ++files;
    }
    rdram_write_u32(rdram, max_at, dir_size(pak));
    rdram_write_u32(rdram, count_at, uint32_t(files));
    return 0;
}

// Fills the state record: size at 0, game at 4, company at 8, extension at 10 and name at 14. The
// size comes from walking the chain, so it is a multiple of 256 and not the byte count given when
// the file was made.
uint32_t file_state(const Pak& pak, int32_t file, uint32_t state) {
    uint8_t* rdram = pak.rdram;
    if (file < 0 || uint32_t(file) >= dir_size(pak) || !opened(pak)) return kPakInvalid;
    if (id_changed(pak) == 2) return 2;
    if (uint32_t r = to_bank0(pak)) return r;
    auto entry = StackFrame::with_records(pak.ctx, 32);
    auto inode = StackFrame::with_records(pak.ctx, 256);
    if (uint32_t r = pak.read(dir_block(pak, uint32_t(file)), entry.at())) return r;
    if (rdram_read_u16(rdram, entry.at(4)) == 0 || rdram_read_u32(rdram, entry.at(0)) == 0) return kPakInvalid;
    uint32_t page = rdram_read_u16(rdram, entry.at(6));
    // Catches a start that is itself the end mark, which would otherwise skip the loop and pass as
    // a file of no pages.
    if (page < first_data_page(pak)) return kPakInconsistent;
    uint32_t pages = 0, cached = kNoBank;
    // A pak holds at most 62 × 128 pages; a chain longer than that loops.
    while (is_data_page(pak, page) && pages <= 62 * 128) {
        if ((page >> 8) != cached) {
            cached = page >> 8;
            if (uint32_t r = inode_read_write(pak, inode.at(), 0, cached)) return r;
        }
        ++pages;
        page = entry_of(rdram, inode.at(), page & 0xFF);
    }
    if (page != kEndOfFile) return kPakInconsistent;
    rdram_write_u32(rdram, state, pages * 256);
    rdram_write_u32(rdram, state + 4, rdram_read_u32(rdram, entry.at(0)));
    rdram_write_u16(rdram, state + 8, rdram_read_u16(rdram, entry.at(4)));
    for (uint32_t i = 0; i < 4; ++i) rdram_write_u8(rdram, state + 10 + i, rdram_read_u8(rdram, entry.at(12 + i)));
    for (uint32_t i = 0; i < 16; ++i) rdram_write_u8(rdram, state + 14 + i, rdram_read_u8(rdram, entry.at(16 + i)));
    return 0;
}

// Grows or shrinks a file by whole pages. The start page never changes, since at least one page
// stays, so growing needs no directory write.
uint32_t file_resize(const Pak& pak, uint32_t company, uint32_t game, uint32_t name, uint32_t ext, int32_t size) {
    uint8_t* rdram = pak.rdram;
    company &= 0xFFFF;
    if (company == 0 || game == 0 || !opened(pak)) return kPakInvalid;
    if (id_changed(pak) == 2) return 2;
    const int32_t wanted = (size + 255) / 256;
    if (wanted <= 0) return kPakInvalid;
    auto [found, file] = file_find(pak, company, game, name, ext);
    if (found != 0) return found;
    auto entry = StackFrame::with_records(pak.ctx, 32);
    auto inode = StackFrame::with_records(pak.ctx, 256);
    auto other = StackFrame::with_records(pak.ctx, 256);
    auto words = StackFrame::with_records(pak.ctx, 4);
    if (uint32_t r = pak.read(dir_block(pak, uint32_t(file)), entry.at())) return r;

    // The chain as it stands.
    std::vector<uint32_t> chain;
    uint32_t page = rdram_read_u16(rdram, entry.at(6)), cached = kNoBank;
    // Collected in order so that the tail and the cut point can be found by position; the bound
    // stops a chain that loops.
    while (is_data_page(pak, page) && chain.size() <= 62 * 128) {
        if ((page >> 8) != cached) {
            cached = page >> 8;
            if (uint32_t r = inode_read_write(pak, inode.at(), 0, cached)) return r;
        }
        chain.push_back(page);
        page = entry_of(rdram, inode.at(), page & 0xFF);
    }
    if (page != kEndOfFile || chain.empty()) return kPakInconsistent;
    const int32_t old = int32_t(chain.size());
    // Same number of pages, nothing to do; `found` is 0 at this point.
    if (wanted == old) return found;

    if (wanted > old) {
        int32_t remaining = wanted - old;
        int32_t free_bytes = 0;
        if (uint32_t r = free_blocks(pak, &free_bytes)) return r;
        if (free_bytes < remaining * 256) return kPakDataFull;
        // The page whose link gets the next stretch of new pages: first the old tail, later the
        // last page taken from the previous bank.
        uint32_t link_from = chain.back();
        for (uint32_t b = 0; b < bank_count(pak) && remaining > 0; ++b) {
            if (uint32_t r = inode_read_write(pak, inode.at(), 0, b)) return r;
            Alloc a;
            if (uint32_t r = alloc_pages(pak, inode.at(), remaining, b, a)) return r;
            if (a.first == -1) continue;
            const uint32_t first = (b << 8) | uint32_t(a.first);
            if ((link_from >> 8) == b) {
                // With the tail in the same bank, its link must go into the buffer already changed
                // by alloc_pages. A separately loaded copy would be overwritten by the write
                // below.
                set_entry(rdram, inode.at(), link_from & 0xFF, first);
            } else {
                if (uint32_t r = inode_read_write(pak, other.at(), 0, link_from >> 8)) return r;
                set_entry(rdram, other.at(), link_from & 0xFF, first);
                if (uint32_t r = inode_read_write(pak, other.at(), 1, link_from >> 8)) return r;
            }
            if (uint32_t r = inode_read_write(pak, inode.at(), 1, b)) return r;
            remaining -= a.taken;
            // `last` is 0 once the request is met, but then nothing remains and the loop ends
            // before using it.
            link_from = (b << 8) | uint32_t(a.last);
        }
        return remaining > 0 ? kPakInconsistent : 0;
    }

    // Shrink: the new last page ends the file, the pages after it are released.
    const uint32_t last = chain[size_t(wanted - 1)];
    if (uint32_t r = inode_read_write(pak, inode.at(), 0, last >> 8)) return r;
    set_entry(rdram, inode.at(), last & 0xFF, kEndOfFile);
    // Has to be on the pak before release_chain runs, because that loads the inode pages again and
    // reuses this buffer.
    if (uint32_t r = inode_read_write(pak, inode.at(), 1, last >> 8)) return r;
    rdram_write_u16(rdram, words.at(0), 0);
    page = chain[size_t(wanted)];
    if (uint32_t r = release_chain(pak, page, inode.at(), words.at(0), words.at(2))) return r;
    const uint32_t stored = rdram_read_u16(rdram, entry.at(10));
    const uint32_t released = rdram_read_u16(rdram, words.at(0));
    rdram_write_u16(rdram, entry.at(10), uint16_t(stored > released ? stored - released : released - stored));
    // release_chain leaves the bank to its last transfer, and the directory is in bank 0.
    if (uint32_t r = to_bank0(pak)) return r;
    return pak.write(dir_block(pak, uint32_t(file)), entry.at(), 0);
}

// ---- the dormant multi-channel status routines ----

void pack_status_requests(uint8_t* rdram, uint8_t command) {
    rdram_write_u8(rdram, data::si_last_command, command);
    // The command is the one byte that varies; the other seven are fixed.
    const uint8_t entry[kContEntryBytes] = {0xFF, 0x01, 0x03, command, 0xFF, 0xFF, 0xFF, 0xFF};
    pack_channel_entries(rdram, data::pak_pif_block, entry);
}

} // namespace

void sdk::pak_init::body(uint8_t* rdram, RegisterContext* ctx) {
    // The routines from here on adapt the functions above to the console's calling convention:
    // arguments 0 to 3 come from a0 to a3, later ones through arg_u32 or arg_s32, and the result
    // code goes back through set_result_u32.
    set_result_u32(ctx, open_pak(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2)));
}
void sdk::pak_check::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, check_volume({rdram, ctx, gpr_u32(ctx, reg::a0)}));
}
void sdk::pak_check_ref_map::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, check_ref_map({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1)));
}
// The page reference is the upper half of its argument word.
void sdk::pak_check_ref_count::body(uint8_t* rdram, RegisterContext* ctx) {
    // An argument word of 0x01250000 gives the reference 0x0125, page 0x25 of bank 1.
    set_result_u32(
        ctx, check_ref_count({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1) >> 16, gpr_u32(ctx, reg::a2)));
}

// (no caller in the game)
void sdk::pak_open_and_check::body(uint8_t* rdram, RegisterContext* ctx) {
    // Copied out first, since probe_channel loads a0 and a1 with its own arguments.
    const uint32_t queue = gpr_u32(ctx, reg::a0), handle = gpr_u32(ctx, reg::a1), channel = gpr_u32(ctx, reg::a2);
    if (uint32_t r = probe_channel(rdram, ctx, queue, channel)) return set_result_u32(ctx, r);
    const Pak pak{rdram, ctx, handle};
    rdram_write_u32(rdram, handle + kPfsQueue, queue);
    rdram_write_u32(rdram, handle + kPfsChannel, channel);
    rdram_write_u32(rdram, handle + kPfsStatus, 0);
    // A bank number no pak has makes to_bank0, called by read_id, send bank 0 instead of trusting
    // the byte. Going through read_id also means that an identity without a valid backup is
    // rebuilt, where open_pak would fail.
    pak.set_active_bank(uint8_t(kNoBank));
    if (uint32_t r = read_id(pak)) return set_result_u32(ctx, r);
    const uint32_t result = check_volume(pak);
    rdram_write_u32(rdram, handle + kPfsStatus, rdram_read_u32(rdram, handle + kPfsStatus) | 1);
    set_result_u32(ctx, result);
}

// (no caller in the game)
void sdk::pak_reformat::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t handle = gpr_u32(ctx, reg::a0), queue = gpr_u32(ctx, reg::a1), channel = gpr_u32(ctx, reg::a2);
    if (uint32_t r = probe_channel(rdram, ctx, queue, channel)) return set_result_u32(ctx, r);
    const Pak pak{rdram, ctx, handle};
    rdram_write_u32(rdram, handle + kPfsStatus, rdram_read_u32(rdram, handle + kPfsStatus) ^ 1);
    rdram_write_u32(rdram, handle + kPfsQueue, queue);
    rdram_write_u32(rdram, handle + kPfsChannel, channel);
    if (uint32_t r = read_id(pak)) return set_result_u32(ctx, r);
    if (uint32_t r = to_bank0(pak)) return set_result_u32(ctx, r);
    auto page = StackFrame::with_records(ctx, 256);
    // One zeroed block serves to clear each directory entry; the buffer is filled again for the
    // inode pages.
    for (uint32_t i = 0; i < 32; ++i) rdram_write_u8(rdram, page.at(i), 0);
    const uint32_t dir_table = rdram_read_u32(rdram, handle + kPfsDirTable);
    for (uint32_t n = 0; n < rdram_read_u32(rdram, handle + kPfsDirSize); ++n) {
        if (uint32_t r = pak.write(dir_table + n, page.at(), 0)) return set_result_u32(ctx, r);
    }
    const uint32_t inode = rdram_read_u32(rdram, handle + kPfsInodeTable);
    const uint32_t mirror = rdram_read_u32(rdram, handle + kPfsMirrorTable);
    for (uint32_t b = 0; b < bank_count(pak); ++b) {
        const uint32_t from = first_entry(pak, b);
        // Entries of the system area become 0 and all data pages free. Data pages themselves are
        // not touched.
        for (uint32_t e = 0; e < 128; ++e) rdram_write_u16(rdram, page.at(2 * e), uint16_t(e < from ? 0 : kFreePage));
        // Done by hand because the page is written without inode_read_write. With one bank 123
        // free marks add up to 369, or 0x0171, which puts 0x71 in byte 1, where the read path
        // looks for it.
        rdram_write_u16(rdram, page.at(0), uint16_t(byte_sum(rdram, page.at(2 * from), 256 - 2 * from)));
        for (uint32_t j = 0; j < 8; ++j) {
            if (uint32_t r = pak.write(inode + 8 * b + j, page.at(32 * j), 0)) return set_result_u32(ctx, r);
            if (uint32_t r = pak.write(mirror + 8 * b + j, page.at(32 * j), 0)) return set_result_u32(ctx, r);
        }
    }
    set_result_u32(ctx, 0);
}

// ---- files ----

void sdk::pak_file_find::body(uint8_t* rdram, RegisterContext* ctx) {
    // Fetched before the search, whose calls reuse the registers and the stack.
    const uint32_t out = arg_u32(rdram, ctx, 5);
    auto [r, n] = file_find({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                            gpr_u32(ctx, reg::a3), arg_u32(rdram, ctx, 4));
    // A search that found nothing still stores -1; after other errors the caller's word is left as
    // it was.
    if (r == 0 || r == kPakInvalid) rdram_write_u32(rdram, out, uint32_t(n));
    set_result_u32(ctx, r);
}
void sdk::pak_file_allocate::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t out = arg_u32(rdram, ctx, 6);
    // Starts from the caller's own value, so a failed allocation stores back what was there.
    int32_t file = rdram_read_s32(rdram, out);
    const uint32_t r = file_allocate({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                                     gpr_u32(ctx, reg::a3), arg_u32(rdram, ctx, 4), arg_s32(rdram, ctx, 5), &file);
    rdram_write_u32(rdram, out, uint32_t(file));
    set_result_u32(ctx, r);
}
void sdk::pak_file_delete::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, file_delete({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                                    gpr_u32(ctx, reg::a3), arg_u32(rdram, ctx, 4)));
}
void sdk::pak_file_read_write::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx,
                   file_read_write({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_s32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                                   gpr_s32(ctx, reg::a3), arg_s32(rdram, ctx, 4), arg_u32(rdram, ctx, 5)));
}
void sdk::pak_free_blocks::body(uint8_t* rdram, RegisterContext* ctx) {
    int32_t bytes = 0;
    const uint32_t out = gpr_u32(ctx, reg::a1); // the calls below reuse the argument registers
    const uint32_t r = free_blocks({rdram, ctx, gpr_u32(ctx, reg::a0)}, &bytes);
    if (r == 0) rdram_write_u32(rdram, out, uint32_t(bytes));
    set_result_u32(ctx, r);
}
void sdk::pak_file_count::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, file_count({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2)));
}
void sdk::pak_file_state::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, file_state({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_s32(ctx, reg::a1), gpr_u32(ctx, reg::a2)));
}
void sdk::pak_alloc_pages::body(uint8_t* rdram, RegisterContext* ctx) {
    // The output addresses are collected first because alloc_pages makes calls that may reuse the
    // argument registers.
    const uint32_t first_at = gpr_u32(ctx, reg::a3), taken_at = arg_u32(rdram, ctx, 5),
                   last_at = arg_u32(rdram, ctx, 6);
    Alloc a;
    const uint32_t r = alloc_pages({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1), gpr_s32(ctx, reg::a2),
                                   arg_u32(rdram, ctx, 4) & 0xFF, a);
    rdram_write_u32(rdram, first_at, uint32_t(a.first));
    // A full bank reports only the -1; the other two words keep the caller's values.
    if (a.first != -1) {
        rdram_write_u32(rdram, taken_at, uint32_t(a.taken));
        rdram_write_u32(rdram, last_at, uint32_t(a.last));
    }
    set_result_u32(ctx, r);
}
void sdk::pak_clear_page::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, clear_page({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                                   gpr_u32(ctx, reg::a3)));
}
void sdk::pak_release_pages::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, release_pages({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                                      gpr_u32(ctx, reg::a3), arg_u32(rdram, ctx, 4), arg_u32(rdram, ctx, 5),
                                      arg_u32(rdram, ctx, 6)));
}
void sdk::pak_page_sum::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, page_sum({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                                 gpr_u32(ctx, reg::a3)));
}
void sdk::pak_next_page::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, next_page({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                                  gpr_u32(ctx, reg::a3)));
}
// (no caller in the game)
void sdk::pak_get_label::body(uint8_t* rdram, RegisterContext* ctx) {
    const Pak pak{rdram, ctx, gpr_u32(ctx, reg::a0)};
    const uint32_t buffer = gpr_u32(ctx, reg::a1);
    const uint32_t length_at = gpr_u32(ctx, reg::a2);
    // Checked ahead of the identity, so a missing buffer costs no transfer.
    if (buffer == 0) return set_result_u32(ctx, kPakInvalid);
    if (id_changed(pak) == 2) return set_result_u32(ctx, 2);
    uint32_t n = 0;
    for (; n < 32; ++n) {
        // The label comes from the handle's copy, loaded with the identity; the pak is contacted
        // only to see that it is the same one.
        const uint8_t b = rdram_read_u8(rdram, pak.handle + kPfsLabel + n);
        if (b == 0) break;
        rdram_write_u8(rdram, buffer + n, b);
    }
    // No terminating zero is added, so the caller needs this length, which is 32 for a full label.
    rdram_write_u32(rdram, length_at, n);
    set_result_u32(ctx, 0);
}
// (no caller in the game)
void sdk::pak_set_label::body(uint8_t* rdram, RegisterContext* ctx) {
    const Pak pak{rdram, ctx, gpr_u32(ctx, reg::a0)};
    const uint32_t label = gpr_u32(ctx, reg::a1);
    if (id_changed(pak) == 2) return set_result_u32(ctx, 2);
    // A label of 0 changes nothing in the handle, and the stored label is written to the pak
    // again.
    for (uint32_t n = 0; label != 0 && n < 32; ++n) {
        const uint8_t b = rdram_read_u8(rdram, label + n);
        if (b == 0) break;
        rdram_write_u8(rdram, pak.handle + kPfsLabel + n, b);
    }
    if (uint32_t r = to_bank0(pak)) return set_result_u32(ctx, r);
    set_result_u32(ctx, pak.write(kLabelBlock, pak.handle + kPfsLabel, 0));
}

// (no caller in the game)
void sdk::pak_file_resize::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, file_resize({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2),
                                    gpr_u32(ctx, reg::a3), arg_u32(rdram, ctx, 4), arg_s32(rdram, ctx, 5)));
}

void sdk::pak_repair_id::body(uint8_t* rdram, RegisterContext* ctx) {
    // Same work as pak_read_id, because read_id already repairs what it finds damaged.
    set_result_u32(ctx, read_id({rdram, ctx, gpr_u32(ctx, reg::a0)}));
}
void sdk::pak_read_id::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, read_id({rdram, ctx, gpr_u32(ctx, reg::a0)}));
}

void sdk::pak_id_changed::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, id_changed({rdram, ctx, gpr_u32(ctx, reg::a0)}));
}

void sdk::pak_select_bank::body(uint8_t* rdram, RegisterContext* ctx) {
    // Sends the bank number already stored in the handle; the caller chooses it there.
    set_result_u32(ctx, select_bank({rdram, ctx, gpr_u32(ctx, reg::a0)}));
}

void sdk::pak_inode_read_write::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, inode_read_write({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1),
                                         gpr_u32(ctx, reg::a2), gpr_u32(ctx, reg::a3)));
}

void sdk::pak_id_from_backup::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, id_from_backup({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1)));
}

void sdk::pak_id_rebuild::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, id_rebuild({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2)));
}

void sdk::pak_id_checksum::body(uint8_t* rdram, RegisterContext* ctx) {
    // The two sums go to the addresses given, which need not be inside the record.
    id_checksum(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2));
    set_result_u32(ctx, 0);
}

void sdk::pak_byte_sum::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, byte_sum(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)));
}

// (no caller in the game)
void sdk::pak_query_inserted::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = gpr_u32(ctx, reg::a0);
    const uint32_t pattern_at = gpr_u32(ctx, reg::a1);
    // Four bytes of status for each of four channels, and the reply pattern at offset 16.
    auto status = StackFrame::with_records(ctx, 16 + 4);
    // Held until the pattern is worked out, so other serial traffic cannot come between a request
    // and its reply.
    call(rdram, ctx, si_get_access);
    const uint32_t channels = rdram_read_u8(rdram, data::si_channel_count);
    for (int attempt = 0; attempt < 3; ++attempt) {
        pack_status_requests(rdram, 0);
        // First sends the request block, then fetches it back with the replies. Each transfer is
        // awaited on the queue before the next starts, as both use the same block.
        for (uint32_t direction : {1u, 0u}) {
            si_block_transfer(rdram, ctx, direction, data::pak_pif_block);
            call(rdram, ctx, os::osRecvMesg, {queue, 0, 1});
        }
        collect_status_replies(rdram, data::pak_pif_block, status.at(16), status.at());
        bool all_crc_errors = true;
        for (uint32_t n = 0; n < channels; ++n) {
            if ((rdram_read_u8(rdram, status.at(4 * n + 2)) & 4) == 0) all_crc_errors = false;
        }
        if (all_crc_errors) break;
    }
    uint8_t pattern = 0;
    for (uint32_t n = 0; n < channels; ++n) {
        // A channel counts when its error byte is 0 and bit 0 of its status is set. Paks on
        // channels 0 and 2 give the pattern 5.
        if (rdram_read_u8(rdram, status.at(4 * n + 3)) == 0 && (rdram_read_u8(rdram, status.at(4 * n + 2)) & 1)) {
            pattern = uint8_t(pattern | (1u << n));
        }
    }
    call(rdram, ctx, si_release_access);
    rdram_write_u8(rdram, pattern_at, pattern);
    set_result_u32(ctx, 0);
}

// pak_pack_status_requests, pak_get_status_replies (no caller in the game)
void sdk::pak_pack_status_requests::body(uint8_t* rdram, RegisterContext* ctx) {
    pack_status_requests(rdram, uint8_t(gpr_u32(ctx, reg::a0)));
}
void sdk::pak_get_status_replies::body(uint8_t* rdram, RegisterContext* ctx) {
    // Reads the same block that pack_status_requests fills, so the transfers have to run between
    // the two.
    collect_status_replies(rdram, data::pak_pif_block, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1));
}
