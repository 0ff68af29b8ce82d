// Instrument bank and sequence bank files: offsets turned into game addresses in place. Shared
// records carry their own fixed-up flags, so a sound used by two instruments is offset once.
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "audio.hpp"
#include "sdk.hpp"
#include "translated/audio_bank.hpp"

using namespace sdk;

namespace translated::audio_bank {
namespace {
// Record sizes as the library reads them.
constexpr uint32_t kBankHead = 0x0C, kInstHead = 0x10, kSoundSize = 0x10, kEnvelopeSize = 0x0E, kKeymapSize = 6;
constexpr uint32_t kWaveSize = 0x14, kAdpcmLoopSize = 0x2C, kRawLoopSize = 0x0C, kBookHead = 8;

// One walk over the file: first read-only to check every reference (visited sets stand in for
// the flags), then for real with the flags. The second walk re-checks each step, since records
// that overlap could change a count the first walk read.
class Walker {
public:
    Walker(uint8_t* rdram, uint32_t file, uint32_t length, uint32_t table, bool apply)
        : rdram_(rdram), file_(file), length_(length), table_(table), apply_(apply) {}

    const char* bank_file() {
        const int32_t banks = s16(file_ + 2);
        if (!fits(2, 4 + 4 * int64_t(banks < 0 ? 0 : banks))) return "bank count past the end";
        for (int32_t i = 0; i < s16(file_ + 2); ++i) {
            const uint32_t slot = file_ + 4 + 4u * uint32_t(i);
            const uint32_t off = u32(slot);
            if (off == 0) continue;
            if (!fits(off, kBankHead)) return "bank outside the file";
            if (apply_) put32(slot, file_ + off);
            if (const char* why = bank(file_ + off)) return why;
        }
        return nullptr;
    }

private:
    const char* bank(uint32_t b) {
        if (!first_visit(b + 2, banks_)) return nullptr;
        const int32_t count = s16(b);
        if (!fits(b - file_, kBankHead + 4 * int64_t(count < 0 ? 0 : count))) return "instrument count past the end";
        if (const uint32_t perc = u32(b + 8); perc != 0) {
            if (!fits(perc, kInstHead)) return "percussion instrument outside the file";
            if (apply_) put32(b + 8, file_ + perc);
            if (const char* why = instrument(file_ + perc)) return why;
        }
        for (int32_t j = 0; j < s16(b); ++j) {
            const uint32_t slot = b + kBankHead + 4u * uint32_t(j);
            const uint32_t off = u32(slot);
            if (off == 0) continue; // an empty program
            if (!fits(off, kInstHead)) return "instrument outside the file";
            if (apply_) put32(slot, file_ + off);
            if (const char* why = instrument(file_ + off)) return why;
        }
        return nullptr;
    }

    const char* instrument(uint32_t inst) {
        if (!first_visit(inst + 3, insts_)) return nullptr;
        const int32_t count = s16(inst + 0x0E);
        if (!fits(inst - file_, kInstHead + 4 * int64_t(count < 0 ? 0 : count))) return "sound count past the end";
        for (int32_t k = 0; k < s16(inst + 0x0E); ++k) {
            const uint32_t slot = inst + kInstHead + 4u * uint32_t(k);
            const uint32_t off = u32(slot);
            if (!fits(off, kSoundSize)) return "sound outside the file";
            if (apply_) put32(slot, file_ + off);
            if (const char* why = sound(file_ + off)) return why;
        }
        return nullptr;
    }

    const char* sound(uint32_t s) {
        if (!first_visit(s + 0x0E, sounds_)) return nullptr;
        const uint32_t env = u32(s), keymap = u32(s + 4), wave = u32(s + 8);
        if (!fits(env, kEnvelopeSize)) return "envelope outside the file";
        if (!fits(keymap, kKeymapSize)) return "key map outside the file";
        if (!fits(wave, kWaveSize)) return "wave table outside the file";
        if (apply_) {
            put32(s, file_ + env);
            put32(s + 4, file_ + keymap);
            put32(s + 8, file_ + wave);
        }
        return wavetable(file_ + wave);
    }

    const char* wavetable(uint32_t w) {
        if (!first_visit(w + 9, waves_)) return nullptr;
        const uint8_t type = rdram_read_u8(rdram_, w + 8);
        const uint32_t loop = u32(w + 0x0C);
        if (type == 0) {
            const uint32_t book = u32(w + 0x10);
            if (!fits(book, kBookHead)) return "codebook outside the file";
            const int32_t order = rdram_read_s32(rdram_, file_ + book);
            const int32_t predictors = rdram_read_s32(rdram_, file_ + book + 4);
            // Each factor below 2^31 keeps the entry count below 2^62; more than a 32-bit file can
            // hold is refused before the byte size is formed, so that cannot overflow either.
            const int64_t entries = int64_t(order) * predictors;
            if (order < 0 || predictors < 0 || entries > int64_t(UINT32_MAX) || !fits(book, kBookHead + 16 * entries))
                return "codebook larger than the file";
            if (loop != 0 && !fits(loop, kAdpcmLoopSize)) return "loop outside the file";
            if (apply_) {
                put32(w + 0x10, file_ + book);
                if (loop != 0) put32(w + 0x0C, file_ + loop);
            }
        } else if (type == 1) {
            if (loop != 0 && !fits(loop, kRawLoopSize)) return "loop outside the file";
            if (apply_ && loop != 0) put32(w + 0x0C, file_ + loop);
        }
        // Sample data lies in the ROM, behind the DMA callback; only its base is added.
        if (apply_) put32(w, table_ + u32(w));
        return nullptr;
    }

    // The record's flag byte decides in the real walk; the check walk keeps its own set and
    // honours flags already set in the file, as the real walk will.
    bool first_visit(uint32_t flag, std::unordered_set<uint32_t>& seen) {
        if (rdram_read_u8(rdram_, flag) != 0) return false;
        if (apply_) {
            put8(flag, 1);
            return true;
        }
        return seen.insert(flag).second;
    }

public:
    // Undoes every write of the real walk, for a file refused half-way (overlapping records).
    void undo() {
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) rdram_write_u8(rdram_, it->first, it->second);
        undo_.clear();
    }

private:
    void put32(uint32_t at, uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i) put8(at + i, uint8_t(v >> (24 - 8 * i)));
    }
    void put8(uint32_t at, uint8_t v) {
        undo_.emplace_back(at, rdram_read_u8(rdram_, at));
        rdram_write_u8(rdram_, at, v);
    }

    bool fits(uint64_t off, int64_t bytes) const { return bytes >= 0 && off + uint64_t(bytes) <= length_; }
    uint32_t u32(uint32_t at) const { return rdram_read_u32(rdram_, at); }
    int32_t s16(uint32_t at) const { return rdram_read_s16(rdram_, at); }

    uint8_t* rdram_;
    uint32_t file_, length_, table_;
    bool apply_;
    std::unordered_set<uint32_t> banks_, insts_, sounds_, waves_;
    std::vector<std::pair<uint32_t, uint8_t>> undo_;
};
} // namespace

const char* fix_up(uint8_t* rdram, uint32_t file, uint32_t length, uint32_t table) {
    if (length < 4) return "shorter than its header";
    if (uint16_t(rdram_read_u16(rdram, file)) != kRevision) return "not revision B1";
    if (const char* why = Walker(rdram, file, length, table, false).bank_file()) return why;
    Walker apply(rdram, file, length, table, true);
    const char* why = apply.bank_file();
    if (why != nullptr) apply.undo();
    return why;
}

} // namespace translated::audio_bank

// (file, table). The game passes no length: a bank file may reach to the end of the console's memory.
void sdk::aud_bank_file_new::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t file = arg_u32(rdram, ctx, 0);
    if (file - audio::kRdramStart >= audio::kRdramEnd - audio::kRdramStart) {
        std::fprintf(stderr, "[krv][audio] bank file at 0x%08X refused: outside memory\n", file);
        return;
    }
    if (const char* why = translated::audio_bank::fix_up(rdram, file, audio::kRdramEnd - file, arg_u32(rdram, ctx, 1)))
        std::fprintf(stderr, "[krv][audio] bank file at 0x%08X refused: %s\n", file, why);
}

// (inst, file, -, table): only aud_bank_file_new calls it, which does this
// itself; kept for its address, without the checks (no length reaches it).
void sdk::aud_bank_patch_inst::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t inst = arg_u32(rdram, ctx, 0), file = arg_u32(rdram, ctx, 1), table = arg_u32(rdram, ctx, 3);
    if (rdram_read_u8(rdram, inst + 3) != 0) return;
    rdram_write_u8(rdram, inst + 3, 1);
    for (int32_t k = 0; k < rdram_read_s16(rdram, inst + 0x0E); ++k) {
        const uint32_t slot = inst + 0x10 + 4u * uint32_t(k);
        const uint32_t s = rdram_read_u32(rdram, slot) + file;
        rdram_write_u32(rdram, slot, s);
        if (rdram_read_u8(rdram, s + 0x0E) != 0) continue;
        rdram_write_u8(rdram, s + 0x0E, 1);
        for (uint32_t f : {0u, 4u, 8u}) rdram_write_u32(rdram, s + f, rdram_read_u32(rdram, s + f) + file);
        const uint32_t w = rdram_read_u32(rdram, s + 8);
        if (rdram_read_u8(rdram, w + 9) != 0) continue;
        rdram_write_u8(rdram, w + 9, 1);
        rdram_write_u32(rdram, w, rdram_read_u32(rdram, w) + table);
        const uint8_t type = rdram_read_u8(rdram, w + 8);
        if (type == 0) rdram_write_u32(rdram, w + 0x10, rdram_read_u32(rdram, w + 0x10) + file);
        if ((type == 0 || type == 1) && rdram_read_u32(rdram, w + 0x0C) != 0)
            rdram_write_u32(rdram, w + 0x0C, rdram_read_u32(rdram, w + 0x0C) + file);
    }
}

// (file, base): entry offsets only; the lengths stay.
void sdk::aud_seq_file_new::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t file = arg_u32(rdram, ctx, 0), base = arg_u32(rdram, ctx, 1);
    for (int32_t i = 0; i < rdram_read_s16(rdram, file + 2); ++i) {
        const uint32_t entry = file + 4 + 8u * uint32_t(i);
        rdram_write_u32(rdram, entry, rdram_read_u32(rdram, entry) + base);
    }
}
