// The asset archive on the synthetic cartridge: the tables, file locations, loading plain and
// packed files, and damaged entries refused without touching the destination.
#include <gtest/gtest.h>

#include "../../tests/core_fixture.hpp"
#include "translated/asset_archive.hpp"
#include "zarn/cart.hpp"
#include "zarn_test/lzss_encoder.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace {

using namespace game;
using zarn_test::CartFile;
using zarn_test::SyntheticCart;

constexpr uint32_t kRec = 0x80300000, kDst = 0x80310000;

class Assets : public testing::Test {
protected:
    void boot(const SyntheticCart& cart) {
        zarn::take_rom_image(cart.native());
        h.call(asset_table_init);
    }
    uint32_t size_of(uint32_t n) const { return h.read_u32(h.read_u32(game::data::asset_sizes_ptr) + 4 * (n - 1)); }
    std::vector<uint32_t> info(uint32_t n) {
        h.call(asset_info, {kRec, n});
        return h.read_words(kRec, 4);
    }
    // Loads file n over a filled destination; the archive's log lines of the call.
    std::string load(uint32_t n, size_t fill) {
        h.fill(kDst, fill, 0xDD);
        testing::internal::CaptureStderr();
        h.call(asset_load, {kRec, n, kDst});
        return archive_lines(testing::internal::GetCapturedStderr());
    }
    static std::string archive_lines(const std::string& log) { return core_test::game_lines(log); }
    zarn_test::RdramHarness h;
    core_test::Fakes fakes;
};

TEST_F(Assets, TablesAndFilesOfTheCartridge) {
    const SyntheticCart cart;
    boot(cart);
    EXPECT_EQ(fakes.calls_of("dma(").front(),
              "dma(C7B578," + core_test::hex(h.read_u32(game::data::asset_offsets_ptr)) + ",2000)");
    // Only the tables stay allocated.
    EXPECT_EQ(h.read_u32(game::data::heap_live_count), 2u);
    const auto& files = cart.files();
    for (uint32_t n = 1; n <= files.size(); ++n) {
        SCOPED_TRACE(n);
        const CartFile& f = files[n - 1];
        EXPECT_EQ(size_of(n), f.contents.size());
        const uint32_t start = 0x4AD00 + (cart.laid_out_entry(n - 1) & ~1u);
        const uint32_t end = 0x4AD00 + (cart.laid_out_entry(n) & ~1u);
        EXPECT_EQ(info(n),
                  (std::vector<uint32_t>{start, end, uint32_t(f.contents.size()), f.compressed ? end - start : 0}));
        EXPECT_EQ(load(n, f.contents.size() + 8), "");
        EXPECT_EQ(h.read_block(kDst, f.contents.size()), f.contents);
        EXPECT_EQ(h.read_u8(kDst + uint32_t(f.contents.size())), 0xDD) << "written past the file";
        EXPECT_EQ(h.read_words(kRec, 4), info(n));
    }
    // A plain file copies exactly end - start bytes; its record's packed length is 0.
    EXPECT_EQ(info(1)[3], 0u);
    EXPECT_EQ(info(1)[1] - info(1)[0], files[0].contents.size());
    // The last file's end is the table's last entry; empty files lie there.
    const auto last = info(9357);
    EXPECT_EQ(last[0], last[1]);
    EXPECT_EQ(last[1], 0x4AD00 + cart.laid_out_entry(9357));
    EXPECT_EQ(h.read_u32(game::data::heap_live_count), 2u) << "asset_load keeps no buffer";
}

TEST_F(Assets, DamagedEntriesAreRefusedWithALogLine) {
    const std::vector<uint8_t> data(500, 'k');
    std::vector<uint8_t> cut = zarn_test::lzss_pack(data);
    cut.resize(cut.size() - 3);
    std::vector<uint8_t> lying = zarn_test::lzss_pack(data);
    lying[2] = 0x03; // header says 0x3F4 bytes: the stream ends first
    SyntheticCart cart;
    cart.files({CartFile::plain({1, 2, 3, 4}), CartFile::raw_packed(cut), CartFile::raw_packed(lying),
                CartFile::plain({9, 9, 9, 9}), CartFile::plain({5, 5, 5, 5}), CartFile::plain({6, 6, 6, 6})});
    // File n lies between entries n - 1 and n. File 4 ends before it starts, file 5 reaches past
    // the ROM (and file 6 then ends before it starts), file 7 is packed and 2 bytes long.
    cart.table_entry(4, cart.laid_out_entry(3) - 0x10);
    cart.table_entry(5, SyntheticCart::kRomSize);
    cart.table_entry(6, cart.laid_out_entry(5) | 1);
    cart.table_entry(7, cart.laid_out_entry(5) + 2);
    testing::internal::CaptureStderr();
    boot(cart);
    const std::string init_log = archive_lines(testing::internal::GetCapturedStderr());
    EXPECT_NE(init_log.find("[krv][asset] file 4: its end lies before its start; size 0"), std::string::npos)
        << init_log;
    EXPECT_EQ(size_of(4), 0u);

    struct Case {
        uint32_t n;
        std::string log;
    };
    const Case cases[] = {
        {2, "[krv][asset] file 2: stream damaged after 0x"},
        {3, "[krv][asset] file 3: stream damaged after 0x"},
        {5, "[krv][asset] file 5 refused: it reaches past the end of the ROM"},
        {6, "[krv][asset] file 6 refused: its end lies before its start"},
        {7, "[krv][asset] file 7 refused: it is too short for its size header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const uint32_t size = size_of(c.n);
        const std::string log = load(c.n, 0x200);
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        // Nothing past the size the caller's buffer was made for.
        if (size < 0x200) {
            EXPECT_EQ(h.read_u8(kDst + size), 0xDD);
        }
        EXPECT_EQ(h.read_words(kRec, 4), info(c.n));
    }
    EXPECT_EQ(load(1, 8), "");
    EXPECT_EQ(h.read_u32(game::data::heap_live_count), 2u) << "refused loads free their buffer";
}

} // namespace
