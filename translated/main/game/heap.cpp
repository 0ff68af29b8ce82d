// The game heap: a first-fit free list over 0x801EC000..0x803FFFFF in 16-byte units, each block
// behind a 16-byte header; set up by the first allocation.
#include "../sdk/sdk.hpp"
#include "core.hpp"

using namespace game;

namespace {
// heap_block header.
constexpr uint32_t kNext = 0x00, kUnits = 0x04, kReserved = 0x08, kTagWord = 0x0C;
// The rover's value while no block is free (the last free block was handed out whole). A free
// list of one block points at itself, so that block would otherwise be handed out again; 0 means
// "not set up" and would clear the arena.
constexpr uint32_t kNoFreeBlock = 1;

uint32_t next_of(const uint8_t* rdram, uint32_t b) { return rdram_read_u32(rdram, b + kNext); }
uint32_t units_of(const uint8_t* rdram, uint32_t b) { return rdram_read_u32(rdram, b + kUnits); }
} // namespace

// (size in bytes) -> address or 0
void game::heap_alloc::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t size = gpr_u32(ctx, reg::a0);
    if (rdram_read_u32(rdram, data::heap_rover) == 0) {
        call(rdram, ctx, sdk::os_bzero, {data::heap_arena, data::heap_arena.size});
        rdram_write_u32(rdram, data::heap_arena + kNext, data::heap_arena);
        rdram_write_u32(rdram, data::heap_arena + kUnits, kHeapUnits);
        rdram_write_u32(rdram, data::heap_rover, data::heap_arena);
        rdram_write_u32(rdram, data::heap_live_count, 0);
    }
    // Counted wide: a size near 4 GiB would wrap to a tiny block in 32 bits.
    const uint64_t wanted = ((uint64_t(size) + 15) >> 4) + 1;
    if (wanted > kHeapUnits || rdram_read_u32(rdram, data::heap_rover) == kNoFreeBlock) {
        set_result_u32(ctx, 0);
        return;
    }
    const uint32_t units = uint32_t(wanted);

    uint32_t prev = rdram_read_u32(rdram, data::heap_rover);
    uint32_t cur;
    for (;;) {
        cur = next_of(rdram, prev);
        if (units_of(rdram, cur) > units - 1) break;
        if (cur == rdram_read_u32(rdram, data::heap_rover)) {
            set_result_u32(ctx, 0);
            return;
        }
        prev = cur;
    }

    uint32_t block;
    const uint32_t have = units_of(rdram, cur);
    if (have == units) {
        if (prev == cur) {
            // The only free block goes whole: the list is empty now.
            prev = kNoFreeBlock;
        } else {
            rdram_write_u32(rdram, prev + kNext, next_of(rdram, cur));
        }
        block = cur;
    } else {
        rdram_write_u32(rdram, cur + kUnits, have - units);
        block = cur + 16 * (have - units);
        rdram_write_u32(rdram, block + kUnits, units);
    }
    rdram_write_u32(rdram, block + kTagWord, kHeapTag);
    rdram_write_u32(rdram, block + kReserved, 0);
    rdram_write_u32(rdram, data::heap_rover, prev);
    rdram_write_u32(rdram, data::heap_live_count, rdram_read_u32(rdram, data::heap_live_count) + 1);
    set_result_u32(ctx, block + 16);
}

// (address from heap_alloc, or 0)
void game::heap_free::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t address = gpr_u32(ctx, reg::a0);
    if (address == 0) return;
    const uint32_t bp = address - 16;
    rdram_write_u32(rdram, bp + kTagWord, 0);
    rdram_write_u32(rdram, bp + kReserved, 0);

    uint32_t q = rdram_read_u32(rdram, data::heap_rover);
    if (q == kNoFreeBlock) {
        rdram_write_u32(rdram, bp + kNext, bp);
        rdram_write_u32(rdram, data::heap_rover, bp);
        rdram_write_u32(rdram, data::heap_live_count, rdram_read_u32(rdram, data::heap_live_count) - 1);
        return;
    }
    for (;;) {
        const uint32_t n = next_of(rdram, q);
        if (bp > q && bp < n) break;
        if (q >= n && (bp > q || bp < n)) break;
        q = n;
    }

    const uint32_t n = next_of(rdram, q);
    if (bp + 16 * units_of(rdram, bp) == n) {
        rdram_write_u32(rdram, bp + kUnits, units_of(rdram, bp) + units_of(rdram, n));
        if (n == q) {
            // The only free block lay just above: it is part of this one now and must leave the
            // list, or it would be handed out a second time.
            rdram_write_u32(rdram, bp + kNext, bp);
            rdram_write_u32(rdram, data::heap_rover, bp);
            rdram_write_u32(rdram, data::heap_live_count, rdram_read_u32(rdram, data::heap_live_count) - 1);
            return;
        }
        rdram_write_u32(rdram, bp + kNext, next_of(rdram, n));
    } else {
        rdram_write_u32(rdram, bp + kNext, n);
    }
    if (q + 16 * units_of(rdram, q) == bp) {
        rdram_write_u32(rdram, q + kUnits, units_of(rdram, q) + units_of(rdram, bp));
        rdram_write_u32(rdram, q + kNext, next_of(rdram, bp));
    } else {
        rdram_write_u32(rdram, q + kNext, bp);
    }
    rdram_write_u32(rdram, data::heap_rover, q);
    rdram_write_u32(rdram, data::heap_live_count, rdram_read_u32(rdram, data::heap_live_count) - 1);
}

namespace game {
bool heap_is_block(const uint8_t* rdram, uint32_t address) {
    if (address < data::heap_arena + 16 || address >= data::heap_arena + data::heap_arena.size) return false;
    const uint32_t bp = address - 16;
    if (rdram_read_u32(rdram, bp + kTagWord) != kHeapTag) return false;
    const uint32_t units = units_of(rdram, bp);
    return units != 0 && units <= kHeapUnits;
}

uint32_t heap_block_bytes(const uint8_t* rdram, uint32_t address) {
    return heap_is_block(rdram, address) ? 16 * (units_of(rdram, address - 16) - 1) : 0;
}
} // namespace game
