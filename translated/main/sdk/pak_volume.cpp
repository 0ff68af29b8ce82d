// The Controller Pak volume: the identity record with its backups and rebuild, bank selection,
// and the inode pages with their mirrors. Every block goes through the pak block routines.
#include "sdk.hpp"

using namespace sdk;

namespace {

// os_pfs fields
constexpr uint32_t kPfsStatus = 0x00, kPfsQueue = 0x04, kPfsChannel = 0x08, kPfsId = 0x0C, kPfsLabel = 0x2C;
constexpr uint32_t kPfsVersion = 0x4C, kPfsDirSize = 0x50, kPfsInodeTable = 0x54, kPfsMirrorTable = 0x58;
constexpr uint32_t kPfsDirTable = 0x5C, kPfsFirstData = 0x60, kPfsBanks = 0x64, kPfsActiveBank = 0x65;

constexpr uint32_t kBankSelectBlock = 0x400;
constexpr uint32_t kIdBlock = 1, kLabelBlock = 7;
constexpr uint32_t kBackupBlocks[3] = {3, 4, 6};
constexpr uint32_t kAllIdBlocks[4] = {1, 3, 4, 6};
constexpr uint32_t kMaxBanks = 62;

constexpr uint32_t kPakInconsistent = 3, kPakIdFatal = 10, kPakNoDevice = 11;

struct Pak {
    uint8_t* rdram;
    RegisterContext* ctx;
    uint32_t handle;

    uint32_t queue() const { return rdram_read_u32(rdram, handle + kPfsQueue); }
    uint32_t channel() const { return rdram_read_u32(rdram, handle + kPfsChannel); }
    uint32_t read(uint32_t block, uint32_t buffer) const {
        return pak_block_read(rdram, ctx, queue(), channel(), block, buffer);
    }
    uint32_t write(uint32_t block, uint32_t data, uint32_t force) const {
        return pak_block_write(rdram, ctx, queue(), channel(), block, data, force);
    }
    uint8_t active_bank() const { return rdram_read_u8(rdram, handle + kPfsActiveBank); }
    void set_active_bank(uint8_t b) const { rdram_write_u8(rdram, handle + kPfsActiveBank, b); }
};

uint32_t byte_sum(const uint8_t* rdram, uint32_t at, uint32_t count) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) total += rdram_read_u8(rdram, at + i);
    return total & 0xFFFF;
}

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

bool id_valid(uint8_t* rdram, RegisterContext* ctx, uint32_t record) {
    StackScratch sums(ctx, 4);
    id_checksum(rdram, record, sums.at(0), sums.at(2));
    return rdram_read_u16(rdram, record + 28) == rdram_read_u16(rdram, sums.at(0)) &&
           rdram_read_u16(rdram, record + 30) == rdram_read_u16(rdram, sums.at(2));
}

uint32_t select_bank(const Pak& pak) {
    StackScratch buffer(pak.ctx, 32);
    for (uint32_t i = 0; i < 32; ++i) rdram_write_u8(pak.rdram, buffer.at(i), pak.active_bank());
    return pak.write(kBankSelectBlock, buffer.at(), 0);
}

// Bank 0 before the identity, label, inode pages or directory.
uint32_t to_bank0(const Pak& pak) {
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

uint32_t id_from_backup(const Pak& pak, uint32_t buffer) {
    if (uint32_t r = to_bank0(pak)) return r;
    int found = -1;
    for (int i = 0; i < 3 && found < 0; ++i) {
        if (uint32_t r = pak.read(kBackupBlocks[i], buffer)) return r;
        if (id_valid(pak.rdram, pak.ctx, buffer)) found = int(kBackupBlocks[i]);
    }
    if (found < 0) return kPakIdFatal;
    for (uint32_t block : kAllIdBlocks) {
        if (block == uint32_t(found)) continue;
        if (uint32_t r = pak.write(block, buffer, 1)) return r;
    }
    return 0;
}

uint32_t id_rebuild(const Pak& pak, uint32_t bad, uint32_t fresh) {
    uint8_t* rdram = pak.rdram;
    if (uint32_t r = to_bank0(pak)) return r;
    rdram_write_u32(rdram, fresh, 0xFFFFFFFF);
    call_game_at(rdram, pak.ctx, kOsGetCount, {});
    rdram_write_u32(rdram, fresh + 4, gpr_u32(pak.ctx, reg::v0));
    for (uint32_t i = 8; i < 24; ++i) rdram_write_u8(rdram, fresh + i, rdram_read_u8(rdram, bad + i));

    StackScratch a(pak.ctx, 32), b(pak.ctx, 32);
    uint32_t banks = 0;
    for (;;) {
        pak.set_active_bank(uint8_t(banks));
        if (uint32_t r = select_bank(pak)) return r;
        if (uint32_t r = pak.read(0, a.at())) return r;
        rdram_write_u8(rdram, a.at(0), uint8_t(banks | 0x80));
        for (uint32_t i = 1; i < 32; ++i) rdram_write_u8(rdram, a.at(i), uint8_t(~rdram_read_u8(rdram, a.at(i))));
        if (uint32_t r = pak.write(0, a.at(), 0)) return r;
        if (uint32_t r = pak.read(0, b.at())) return r;
        if (!equal32(rdram, a.at(), b.at())) break;
        if (banks > 0) {
            pak.set_active_bank(0);
            if (uint32_t r = select_bank(pak)) return r;
            if (uint32_t r = pak.read(0, a.at())) return r;
            if (rdram_read_u8(rdram, a.at(0)) != 0x80) break; // bank `banks` is bank 0 again
        }
        if (++banks == kMaxBanks) break;
    }
    pak.set_active_bank(0);
    if (uint32_t r = select_bank(pak)) return r;

    const uint16_t device = uint16_t((rdram_read_u16(rdram, bad + 24) & 0xFFFE) | (banks > 0 ? 1 : 0));
    rdram_write_u16(rdram, fresh + 24, device);
    rdram_write_u8(rdram, fresh + 26, uint8_t(banks));
    rdram_write_u8(rdram, fresh + 27, rdram_read_u8(rdram, bad + 27));
    id_checksum(rdram, fresh, fresh + 28, fresh + 30);
    for (uint32_t block : kAllIdBlocks) {
        if (uint32_t r = pak.write(block, fresh, 1)) return r;
    }
    if (uint32_t r = pak.read(kIdBlock, a.at())) return r;
    return equal32(rdram, a.at(), fresh) ? 0 : kPakIdFatal;
}

uint32_t read_id(const Pak& pak) {
    uint8_t* rdram = pak.rdram;
    if (uint32_t r = to_bank0(pak)) return r;
    StackScratch first(pak.ctx, 32), second(pak.ctx, 32);
    uint32_t record = first.at();
    if (uint32_t r = pak.read(kIdBlock, record)) return r;
    if (!id_valid(rdram, pak.ctx, record)) {
        const uint32_t r = id_from_backup(pak, record);
        if (r == kPakIdFatal) {
            if (uint32_t rb = id_rebuild(pak, record, second.at())) return rb;
            record = second.at();
        } else if (r != 0) {
            return r;
        }
    }
    if ((rdram_read_u16(rdram, record + 24) & 1) == 0) {
        if (uint32_t rb = id_rebuild(pak, record, second.at())) return rb;
        record = second.at();
        if ((rdram_read_u16(rdram, record + 24) & 1) == 0) return kPakNoDevice;
    }
    copy32(rdram, pak.handle + kPfsId, record);
    const uint32_t banks = rdram_read_u8(rdram, record + 26);
    rdram_write_u32(rdram, pak.handle + kPfsVersion, rdram_read_u8(rdram, record + 27));
    rdram_write_u8(rdram, pak.handle + kPfsBanks, uint8_t(banks));
    rdram_write_u32(rdram, pak.handle + kPfsFirstData, 2 * banks + 3);
    rdram_write_u32(rdram, pak.handle + kPfsDirSize, 16);
    rdram_write_u32(rdram, pak.handle + kPfsInodeTable, 8);
    rdram_write_u32(rdram, pak.handle + kPfsMirrorTable, 8 * banks + 8);
    rdram_write_u32(rdram, pak.handle + kPfsDirTable, 16 * banks + 8);
    return pak.read(kLabelBlock, pak.handle + kPfsLabel);
}

uint32_t id_changed(const Pak& pak) {
    if (uint32_t r = to_bank0(pak)) return r;
    StackScratch buffer(pak.ctx, 32);
    uint32_t r = pak.read(kIdBlock, buffer.at());
    if (r == 2) r = pak.read(kIdBlock, buffer.at());
    if (r != 0) return r;
    return equal32(pak.rdram, buffer.at(), pak.handle + kPfsId) ? 0 : 2;
}

uint32_t inode_read_write(const Pak& pak, uint32_t buffer, uint32_t write, uint32_t bank) {
    uint8_t* rdram = pak.rdram;
    bank &= 0xFF;
    if (uint32_t r = to_bank0(pak)) return r;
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
        rdram_write_u8(rdram, buffer + 1, check());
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
constexpr uint32_t kCachePage = 0, kCacheBank = 256, kCacheMap = 257;
constexpr uint32_t kNoBank = 255;

uint32_t first_data_page(const Pak& pak) { return rdram_read_u32(pak.rdram, pak.handle + kPfsFirstData); }
uint32_t bank_count(const Pak& pak) { return rdram_read_u8(pak.rdram, pak.handle + kPfsBanks); }
uint32_t first_entry(const Pak& pak, uint32_t bank) { return bank != 0 ? 1 : first_data_page(pak); }

bool is_data_page(const Pak& pak, uint32_t ref) {
    const uint32_t index = ref & 0xFF;
    return ref >= first_data_page(pak) && (ref >> 8) < bank_count(pak) && index >= 1 && index <= 127;
}

uint32_t entry_of(const uint8_t* rdram, uint32_t page, uint32_t n) { return rdram_read_u16(rdram, page + 2 * n); }

bool ok_or_inconsistent(uint32_t r) { return r == 0 || r == kPakInconsistent; }

uint32_t check_ref_map(const Pak& pak, uint32_t cache) {
    uint8_t* rdram = pak.rdram;
    for (uint32_t i = 0; i < 256; ++i) rdram_write_u8(rdram, cache + kCacheMap + i, 0);
    rdram_write_u8(rdram, cache + kCacheBank, uint8_t(kNoBank));
    StackScratch page(pak.ctx, 256);
    for (uint32_t b = 0; b < bank_count(pak); ++b) {
        const uint32_t r = inode_read_write(pak, page.at(), 0, b);
        if (!ok_or_inconsistent(r)) return r;
        for (uint32_t j = first_entry(pak, b); j < 128; ++j) {
            const uint32_t v = entry_of(rdram, page.at(), j);
            if (v < first_data_page(pak) || (v >> 8) == b) continue;
            const uint32_t at = cache + kCacheMap + ((v >> 8) & 7) * 32 + (v & 0xFF) / 4;
            rdram_write_u8(rdram, at, uint8_t(rdram_read_u8(rdram, at) | (1u << (b & 7))));
        }
    }
    return 0;
}

uint32_t check_ref_count(const Pak& pak, uint32_t ref, uint32_t cache) {
    uint8_t* rdram = pak.rdram;
    uint32_t hits = 0;
    const uint32_t group = (ref & 0xFF) / 4 + ((ref >> 8) & 7) * 32;
    for (uint32_t b = 0; b < bank_count(pak); ++b) {
        if (b != (ref >> 8) && (rdram_read_u8(rdram, cache + kCacheMap + group) & (1u << (b & 7))) == 0) continue;
        if (rdram_read_u8(rdram, cache + kCacheBank) != b) {
            const uint32_t r = inode_read_write(pak, cache + kCachePage, 0, b);
            if (!ok_or_inconsistent(r)) return r;
            rdram_write_u8(rdram, cache + kCacheBank, uint8_t(b));
        }
        for (uint32_t j = first_entry(pak, b); j < 128 && hits < 2; ++j) {
            if (entry_of(rdram, cache + kCachePage, j) == ref) hits++;
        }
        if (hits > 1) return 2;
    }
    return hits;
}

uint32_t check_volume(const Pak& pak) {
    uint8_t* rdram = pak.rdram;
    uint32_t r = id_changed(pak);
    if (r == 2) r = read_id(pak);
    if (r != 0) return r;
    StackScratch cache(pak.ctx, 513), entry(pak.ctx, 32), read_page(pak.ctx, 256), rebuilt(pak.ctx, 256);
    if ((r = check_ref_map(pak, cache.at())) != 0) return r;

    const uint32_t dir_size = rdram_read_u32(rdram, pak.handle + kPfsDirSize);
    const uint32_t dir_table = rdram_read_u32(rdram, pak.handle + kPfsDirTable);
    const uint32_t first = first_data_page(pak);
    uint32_t fixed = 0;
    for (uint32_t n = 0; n < dir_size; ++n) {
        if ((r = pak.read(dir_table + n, entry.at())) != 0) return r;
        const bool game = rdram_read_u32(rdram, entry.at(0)) != 0;
        const bool company = rdram_read_u16(rdram, entry.at(4)) != 0;
        bool broken = game != company;
        if (game && company) {
            uint32_t next = rdram_read_u16(rdram, entry.at(6));
            uint32_t bank = kNoBank;
            uint32_t cl = 0;
            int32_t cc = 0;
            while (is_data_page(pak, next)) {
                if ((next >> 8) != bank) {
                    bank = next >> 8;
                    r = inode_read_write(pak, read_page.at(), 0, bank);
                    if (!ok_or_inconsistent(r)) return r;
                }
                const uint32_t refs = check_ref_count(pak, next, cache.at());
                if (refs > 2) return refs;
                cc = int32_t(refs) - int32_t(cl);
                if (cc != 0) break;
                cl = 1;
                next = entry_of(rdram, read_page.at(), next & 0xFF);
            }
            broken = cc != 0 || next != kEndOfFile;
        }
        if (broken) {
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
            rdram_write_u16(rdram, rebuilt.at(2 * e), uint16_t(e < from ? entry_of(rdram, read_page.at(), e) : kFreePage));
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
        if ((r = inode_read_write(pak, rebuilt.at(), 1, b)) != 0) return r;
    }
    const uint32_t status = rdram_read_u32(rdram, pak.handle + kPfsStatus);
    rdram_write_u32(rdram, pak.handle + kPfsStatus, fixed != 0 ? (status | 2) : (status & ~2u));
    return 0;
}

uint32_t probe_channel(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel) {
    func_800242A0(rdram, ctx); // si_get_access
    set_gpr_u32(ctx, reg::a0, queue);
    set_gpr_u32(ctx, reg::a1, channel);
    func_80024B50(rdram, ctx); // pak_get_status
    const uint32_t r = gpr_u32(ctx, reg::v0);
    func_800242E4(rdram, ctx); // si_release_access
    return r;
}

uint32_t open_pak(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t handle, uint32_t channel) {
    if (uint32_t r = probe_channel(rdram, ctx, queue, channel)) return r;
    const Pak pak{rdram, ctx, handle};
    rdram_write_u32(rdram, handle + kPfsQueue, queue);
    rdram_write_u32(rdram, handle + kPfsChannel, channel);
    rdram_write_u32(rdram, handle + kPfsStatus, 0);
    pak.set_active_bank(0);
    if (uint32_t r = select_bank(pak)) return r;
    StackScratch first(ctx, 32), second(ctx, 32);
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
    copy32(rdram, handle + kPfsId, record);
    const uint32_t banks = rdram_read_u8(rdram, record + 26);
    rdram_write_u32(rdram, handle + kPfsVersion, rdram_read_u8(rdram, record + 27));
    rdram_write_u8(rdram, handle + kPfsBanks, uint8_t(banks));
    rdram_write_u32(rdram, handle + kPfsFirstData, 2 * banks + 3);
    rdram_write_u32(rdram, handle + kPfsDirSize, 16);
    rdram_write_u32(rdram, handle + kPfsInodeTable, 8);
    rdram_write_u32(rdram, handle + kPfsMirrorTable, 8 * banks + 8);
    rdram_write_u32(rdram, handle + kPfsDirTable, 16 * banks + 8);
    if (uint32_t r = pak.read(kLabelBlock, handle + kPfsLabel)) return r;
    const uint32_t result = check_volume(pak);
    rdram_write_u32(rdram, handle + kPfsStatus, rdram_read_u32(rdram, handle + kPfsStatus) | 1);
    return result;
}

// ---- the dormant multi-channel status routines ----

constexpr uint32_t kPakBlock = 0x8006FE40;
constexpr uint32_t kLastCommand = 0x8006FBB0;
constexpr uint32_t kChannelCount = 0x8006FBB1;

void pack_status_requests(uint8_t* rdram, uint8_t command) {
    rdram_write_u8(rdram, kLastCommand, command);
    rdram_write_u32(rdram, kPakBlock + 60, 1);
    const uint32_t channels = rdram_read_u8(rdram, kChannelCount);
    uint32_t at = kPakBlock;
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint8_t b : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x03), command, uint8_t(0xFF), uint8_t(0xFF),
                          uint8_t(0xFF), uint8_t(0xFF)}) {
            rdram_write_u8(rdram, at++, b);
        }
    }
    rdram_write_u8(rdram, at, 0xFE);
}

void get_status_replies(uint8_t* rdram, uint32_t pattern_at, uint32_t status) {
    uint8_t pattern = 0;
    const uint32_t channels = rdram_read_u8(rdram, kChannelCount);
    for (uint32_t n = 0; n < channels; ++n) {
        const uint32_t entry = kPakBlock + 8 * n;
        const uint32_t error = (rdram_read_u8(rdram, entry + 2) & 0xC0u) >> 4;
        rdram_write_u8(rdram, status + 4 * n + 3, uint8_t(error));
        if (error == 0) {
            rdram_write_u16(rdram, status + 4 * n,
                            uint16_t(rdram_read_u8(rdram, entry + 5) * 256 + rdram_read_u8(rdram, entry + 4)));
            rdram_write_u8(rdram, status + 4 * n + 2, rdram_read_u8(rdram, entry + 6));
            pattern = uint8_t(pattern | (1u << n));
        }
    }
    rdram_write_u8(rdram, pattern_at, pattern);
}

} // namespace

// pak_init
void func_80018690(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, open_pak(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2)));
}
// pak_check
void func_80019310(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, check_volume({rdram, ctx, gpr_u32(ctx, reg::a0)})); }
// pak_check_ref_map
void func_800199D4(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, check_ref_map({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1)));
}
// pak_check_ref_count: the page reference is the upper half of its argument word.
void func_80019B88(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, check_ref_count({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1) >> 16, gpr_u32(ctx, reg::a2)));
}

// pak_open_and_check (no caller in the game)
void func_80018E50(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = gpr_u32(ctx, reg::a0), handle = gpr_u32(ctx, reg::a1), channel = gpr_u32(ctx, reg::a2);
    if (uint32_t r = probe_channel(rdram, ctx, queue, channel)) return set_result_u32(ctx, r);
    const Pak pak{rdram, ctx, handle};
    rdram_write_u32(rdram, handle + kPfsQueue, queue);
    rdram_write_u32(rdram, handle + kPfsChannel, channel);
    rdram_write_u32(rdram, handle + kPfsStatus, 0);
    pak.set_active_bank(uint8_t(kNoBank));
    if (uint32_t r = read_id(pak)) return set_result_u32(ctx, r);
    const uint32_t result = check_volume(pak);
    rdram_write_u32(rdram, handle + kPfsStatus, rdram_read_u32(rdram, handle + kPfsStatus) | 1);
    set_result_u32(ctx, result);
}

// pak_reformat (no caller in the game)
void func_80018F10(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t handle = gpr_u32(ctx, reg::a0), queue = gpr_u32(ctx, reg::a1), channel = gpr_u32(ctx, reg::a2);
    if (uint32_t r = probe_channel(rdram, ctx, queue, channel)) return set_result_u32(ctx, r);
    const Pak pak{rdram, ctx, handle};
    rdram_write_u32(rdram, handle + kPfsStatus, rdram_read_u32(rdram, handle + kPfsStatus) ^ 1);
    rdram_write_u32(rdram, handle + kPfsQueue, queue);
    rdram_write_u32(rdram, handle + kPfsChannel, channel);
    if (uint32_t r = read_id(pak)) return set_result_u32(ctx, r);
    if (uint32_t r = to_bank0(pak)) return set_result_u32(ctx, r);
    StackScratch page(ctx, 256);
    for (uint32_t i = 0; i < 32; ++i) rdram_write_u8(rdram, page.at(i), 0);
    const uint32_t dir_table = rdram_read_u32(rdram, handle + kPfsDirTable);
    for (uint32_t n = 0; n < rdram_read_u32(rdram, handle + kPfsDirSize); ++n) {
        if (uint32_t r = pak.write(dir_table + n, page.at(), 0)) return set_result_u32(ctx, r);
    }
    const uint32_t inode = rdram_read_u32(rdram, handle + kPfsInodeTable);
    const uint32_t mirror = rdram_read_u32(rdram, handle + kPfsMirrorTable);
    for (uint32_t b = 0; b < bank_count(pak); ++b) {
        const uint32_t from = first_entry(pak, b);
        for (uint32_t e = 0; e < 128; ++e) rdram_write_u16(rdram, page.at(2 * e), uint16_t(e < from ? 0 : kFreePage));
        rdram_write_u16(rdram, page.at(0), uint16_t(byte_sum(rdram, page.at(2 * from), 256 - 2 * from)));
        for (uint32_t j = 0; j < 8; ++j) {
            if (uint32_t r = pak.write(inode + 8 * b + j, page.at(32 * j), 0)) return set_result_u32(ctx, r);
            if (uint32_t r = pak.write(mirror + 8 * b + j, page.at(32 * j), 0)) return set_result_u32(ctx, r);
        }
    }
    set_result_u32(ctx, 0);
}

// pak_repair_id, pak_read_id
void func_80018BF0(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, read_id({rdram, ctx, gpr_u32(ctx, reg::a0)})); }
void func_80025404(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, read_id({rdram, ctx, gpr_u32(ctx, reg::a0)})); }

// pak_id_changed
void func_80025660(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, id_changed({rdram, ctx, gpr_u32(ctx, reg::a0)})); }

// pak_select_bank
void func_80025A7C(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, select_bank({rdram, ctx, gpr_u32(ctx, reg::a0)})); }

// pak_inode_read_write
void func_8002575C(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, inode_read_write({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1),
                                         gpr_u32(ctx, reg::a2), gpr_u32(ctx, reg::a3)));
}

// pak_id_from_backup
void func_8002526C(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, id_from_backup({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1)));
}

// pak_id_rebuild
void func_80024E54(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, id_rebuild({rdram, ctx, gpr_u32(ctx, reg::a0)}, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2)));
}

// pak_id_checksum
void func_80024DEC(uint8_t* rdram, RegisterContext* ctx) {
    id_checksum(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2));
    set_result_u32(ctx, 0);
}

// pak_byte_sum
void func_80024D90(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, byte_sum(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)));
}

// pak_query_inserted (no caller in the game)
void func_8001B3B0(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = gpr_u32(ctx, reg::a0);
    const uint32_t pattern_at = gpr_u32(ctx, reg::a1);
    StackScratch status(ctx, 16 + 4);
    func_800242A0(rdram, ctx); // si_get_access
    const uint32_t channels = rdram_read_u8(rdram, kChannelCount);
    for (int attempt = 0; attempt < 3; ++attempt) {
        pack_status_requests(rdram, 0);
        for (uint32_t direction : {1u, 0u}) {
            si_block_transfer(rdram, ctx, direction, kPakBlock);
            call_game_at(rdram, ctx, kOsRecvMesg, {queue, 0, 1});
        }
        get_status_replies(rdram, status.at(16), status.at());
        bool all_crc_errors = true;
        for (uint32_t n = 0; n < channels; ++n) {
            if ((rdram_read_u8(rdram, status.at(4 * n + 2)) & 4) == 0) all_crc_errors = false;
        }
        if (all_crc_errors) break;
    }
    uint8_t pattern = 0;
    for (uint32_t n = 0; n < channels; ++n) {
        if (rdram_read_u8(rdram, status.at(4 * n + 3)) == 0 && (rdram_read_u8(rdram, status.at(4 * n + 2)) & 1)) {
            pattern = uint8_t(pattern | (1u << n));
        }
    }
    func_800242E4(rdram, ctx); // si_release_access
    rdram_write_u8(rdram, pattern_at, pattern);
    set_result_u32(ctx, 0);
}

// pak_pack_status_requests, pak_get_status_replies (no caller in the game)
void func_8001B550(uint8_t* rdram, RegisterContext* ctx) { pack_status_requests(rdram, uint8_t(gpr_u32(ctx, reg::a0))); }
void func_8001B620(uint8_t* rdram, RegisterContext* ctx) {
    get_status_replies(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1));
}
