// The asset archive: the offset table read into the heap at start-up, the table of uncompressed
// sizes built from it, and files copied (and LZSS-decoded) to a caller's buffer. A file whose
// table entries or stream are damaged is refused with a log line and nothing is written.
#include <cstdio>

#include "core.hpp"
#include "n64os/threads.hpp"
#include "translated/asset_archive.hpp"
#include "zarn/cart.hpp"
#include "zarn/rdram.hpp"

using namespace game;
namespace ar = translated::archive;

namespace {

// The size header, big-endian, read byte by byte: the stream may lie at any address.
uint32_t read_size_header(const uint8_t* rdram, uint32_t src) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < ar::kPackedHeaderBytes; ++i) v = v << 8 | rdram_read_u8(rdram, src + i);
    return v;
}

uint32_t table_entry(const uint8_t* rdram, uint32_t i) {
    return rdram_read_u32(rdram, rdram_read_u32(rdram, data::asset_offsets_ptr) + 4 * i);
}

// Decodes a stream whose size header is at src; the output is refused unless the header agrees
// with the size the caller's buffer was made for.
bool decode_checked(uint8_t* rdram, uint32_t src, uint32_t src_len, uint32_t dst, uint32_t expected_size,
                    uint32_t file) {
    const uint32_t size = read_size_header(rdram, src);
    if (size != expected_size) {
        std::fprintf(stderr, "[krv][asset] file %u refused: its size header 0x%X differs from the table's 0x%X\n", file,
                     size, expected_size);
        return false;
    }
    if (!zarn::rdram_range_valid(dst, size)) {
        std::fprintf(stderr, "[krv][asset] file %u refused: 0x%X bytes at 0x%08X lie outside RDRAM\n", file, size, dst);
        return false;
    }
    const translated::lzss::Result r = translated::lzss::decode_rdram(rdram, src + ar::kPackedHeaderBytes,
                                                                      src_len - ar::kPackedHeaderBytes, dst, size);
    if (r.status != translated::lzss::Status::Ok) {
        std::fprintf(stderr, "[krv][asset] file %u: stream damaged after 0x%zX of 0x%X bytes: %s\n", file, r.written,
                     size, translated::lzss::status_text(r.status));
        return false;
    }
    return true;
}

} // namespace

void game::asset_table_init::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, heap_alloc, {ar::kTableBytes});
    const uint32_t table = result(ctx);
    rdram_write_u32(rdram, data::asset_offsets_ptr, table);
    call(rdram, ctx, rom_copy, {ar::kTableRom, table, ar::kTableBytes});

    call(rdram, ctx, heap_alloc, {ar::kSizeTableBytes});
    const uint32_t sizes = result(ctx);
    rdram_write_u32(rdram, data::asset_sizes_ptr, sizes);
    call(rdram, ctx, heap_alloc, {4});
    const uint32_t scratch = result(ctx);

    for (uint32_t i = 0; i < ar::kFileCount; ++i) {
        const ar::FileSpan f = ar::locate(table_entry(rdram, i), table_entry(rdram, i + 1));
        uint32_t size;
        if (f.compressed) {
            // A header the runtime refuses to read leaves 0, not the previous file's size.
            rdram_write_u32(rdram, scratch, 0);
            call(rdram, ctx, rom_copy, {f.start, scratch, 4});
            size = rdram_read_u32(rdram, scratch);
        } else if (f.end < f.start) {
            std::fprintf(stderr, "[krv][asset] file %u: its end lies before its start; size 0\n", i + 1);
            size = 0;
        } else {
            size = f.end - f.start;
        }
        rdram_write_u32(rdram, sizes + 4 * i, size);
    }
    call(rdram, ctx, heap_free, {scratch});
}

// (record to fill, file number in the low 16 bits)
void game::asset_info::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    const uint32_t n = gpr_u32(ctx, reg::a1) & 0xFFFFu;
    if (n == 0 || n > ar::kFileCount) {
        std::fprintf(stderr, "[krv][asset] file %u is not in the archive: the thread stops\n", n);
        n64os::idle_forever(rdram);
    }
    const ar::FileSpan f = ar::locate(table_entry(rdram, n - 1), table_entry(rdram, n));
    rdram_write_u32(rdram, rec + asset_rec::start, f.start);
    rdram_write_u32(rdram, rec + asset_rec::end, f.end);
    rdram_write_u32(rdram, rec + asset_rec::size,
                    rdram_read_u32(rdram, rdram_read_u32(rdram, data::asset_sizes_ptr) + 4 * (n - 1)));
    rdram_write_u32(rdram, rec + asset_rec::packed_len, f.compressed ? f.end - f.start : 0);
}

// (record to fill, file number, destination)
void game::asset_load::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    const uint32_t n = gpr_u32(ctx, reg::a1);
    const uint32_t dst = gpr_u32(ctx, reg::a2);
    StackFrame frame(ctx, 0x28);
    const uint32_t local = frame.at(0x10);
    call(rdram, ctx, asset_info, {local, n});
    const uint32_t file = n & 0xFFFFu;
    const uint32_t start = rdram_read_u32(rdram, local + asset_rec::start);
    const uint32_t size = rdram_read_u32(rdram, local + asset_rec::size);
    const int32_t packed = rdram_read_s32(rdram, local + asset_rec::packed_len);

    const ar::FileSpan span{start, rdram_read_u32(rdram, local + asset_rec::end), packed > 0};
    if (const char* why = ar::check(span, zarn::rom_image().size())) {
        std::fprintf(stderr, "[krv][asset] file %u refused: %s (ROM 0x%X..0x%X)\n", file, why, span.start, span.end);
    } else if (packed <= 0) {
        call(rdram, ctx, rom_copy, {start, dst, size});
    } else {
        call(rdram, ctx, heap_alloc, {uint32_t(packed)});
        const uint32_t buf = result(ctx);
        if (buf == 0) {
            std::fprintf(stderr, "[krv][asset] file %u refused: the heap cannot hold its 0x%X packed bytes\n", file,
                         uint32_t(packed));
        } else {
            call(rdram, ctx, rom_copy, {start, buf, uint32_t(packed)});
            decode_checked(rdram, buf, uint32_t(packed), dst, size, file);
            call(rdram, ctx, heap_free, {buf});
        }
    }
    for (uint32_t off = 0; off < asset_rec::kBytes; off += 4)
        rdram_write_u32(rdram, rec + off, rdram_read_u32(rdram, local + off));
}

// (stream with its size header, destination)
void game::lzss_decode::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t src = gpr_u32(ctx, reg::a0);
    const uint32_t dst = gpr_u32(ctx, reg::a1);
    if (!zarn::rdram_range_valid(src, ar::kPackedHeaderBytes)) {
        std::fprintf(stderr, "[krv][lzss] stream at 0x%08X lies outside RDRAM\n", src);
        return;
    }
    const uint32_t size = read_size_header(rdram, src);
    if (!zarn::rdram_range_valid(dst, size)) {
        std::fprintf(stderr, "[krv][lzss] refused: 0x%X bytes at 0x%08X lie outside RDRAM\n", size, dst);
        return;
    }
    // No length comes with the stream: it may run to the end of RDRAM, no further.
    const uint32_t stream = src + ar::kPackedHeaderBytes;
    const uint32_t avail = zarn::kRdramAccessibleSize - (stream - 0x80000000u);
    const translated::lzss::Result r = translated::lzss::decode_rdram(rdram, stream, avail, dst, size);
    if (r.status != translated::lzss::Status::Ok)
        std::fprintf(stderr, "[krv][lzss] stream at 0x%08X damaged after 0x%zX of 0x%X bytes: %s\n", src, r.written,
                     size, translated::lzss::status_text(r.status));
}
