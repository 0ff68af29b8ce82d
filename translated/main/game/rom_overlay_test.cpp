// The ROM copy's DMA requests, overlay loading and running, and the SRAM handle.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../../tests/core_fixture.hpp"
#include "zarn/cart.hpp"
#include "zarn_test/match_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace {

using translated::kOverlayVram;

using namespace game;
using core_test::hex;

// Each test gets a fresh fixture, so the synthetic ROM image is installed before any copy runs.
// The routines work on the harness's memory, while the fakes record the OS calls as text, which
// the tests match by prefix and in order.
class RomCopy : public testing::Test {
protected:
    RomCopy() { zarn::take_rom_image(zarn_test::SyntheticCart().native()); }
    zarn_test::RdramHarness h;
    core_test::Fakes fakes;
};

TEST_F(RomCopy, SplitsTransfersIntoRequestsOfAtMost0x2000Bytes) {
    struct Case {
        int32_t size;
        std::vector<std::string> requests;
    };
    // The sizes sit on either side of one full request. 0x2001 leaves one byte over, so a second
    // request starts 0x2000 further on in both ROM (4AD00 to 4CD00) and RAM. Zero and negative
    // sizes must send nothing, because the size is signed.
    const Case cases[] = {
        {0x2000, {"dma(4AD00,80300000,2000)"}},
        {0x2001, {"dma(4AD00,80300000,2000)", "dma(4CD00,80302000,1)"}},
        {0x4000, {"dma(4AD00,80300000,2000)", "dma(4CD00,80302000,2000)"}},
        {1, {"dma(4AD00,80300000,1)"}},
        {0, {}},
        {-5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Calls recorded for the previous size would otherwise be counted against this one.
        fakes.clear();
        h.call(rom_copy, {0x4AD00u, 0x80300000u, c.size});
        EXPECT_EQ(fakes.calls_of("dma("), c.requests);
        // One blocking receive on the reply queue per request, none for an empty copy.
        EXPECT_EQ(fakes.calls_of("osRecvMesg").size(), c.requests.size());
        // The first receive can only be looked at when there was a request; indexing an empty list
        // is undefined.
        if (!c.requests.empty()) {
            EXPECT_EQ(fakes.calls_of("osRecvMesg")[0], "osRecvMesg(8004E2B0,0,1)");
            EXPECT_EQ(h.read_u32(game::data::rom_io_mesg + 4), game::data::dma_reply_queue);
        }
        EXPECT_EQ(h.sp(), h.call_sp());
    }
    // The bytes arrive as the game sees them.
    h.call(rom_copy, {0x4AD00u, 0x80300001u, 10});
    // The destination address is odd, so the ten bytes straddle word boundaries and an error in
    // byte order would scramble the text.
    const std::string text(reinterpret_cast<const char*>(zarn_test::SyntheticCart().files()[0].contents.data()), 10);
    const auto got = h.read_block(0x80300001, 10);
    EXPECT_EQ(std::string(got.begin(), got.end()), text);
}

TEST_F(RomCopy, RetriesTheDmaUntilItIsAccepted) {
    // The post-decrement answers -1 while the count is 2 and then 1, and 0 on the third call.
    // Three starts and a single receive show that a refused request is sent again without waiting
    // for a message.
    int refusals = 2;
    fakes.at(os::osEPiStartDma, "osEPiStartDma", 3,
             [&](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, refusals-- > 0 ? uint32_t(-1) : 0); });
    h.call(rom_copy, {0x100u, 0x80300000u, 8});
    EXPECT_EQ(fakes.calls_of("osEPiStartDma").size(), 3u);
    EXPECT_EQ(fakes.calls_of("osRecvMesg").size(), 1u);
}

TEST_F(RomCopy, OverlayLoadCopiesItsRomRangeAndClearsItsBss) {
    // In order: ROM start and end, RAM address, then the bounds of text, data and bss. The 0x3000
    // ROM bytes are 0x2000 of text and 0x1000 of data; the 0x40 bytes of bss follow them in RAM
    // only.
    const uint32_t desc[9] = {0xF1AF80,   0xF1AF80 + 0x3000, kOverlayVram, kOverlayVram, 0x8008A000,
                              0x8008A000, 0x8008B000,        0x8008B000,   0x8008B040};
    // The fill runs 16 bytes past the bss end, so the byte at 0x8008B040 shows whether clearing
    // stops in time.
    h.fill(0x8008B000, 0x50, 0xAB);
    h.call(overlay_load, {desc[0], desc[1], desc[2], desc[3], desc[4], desc[5], desc[6], desc[7], desc[8]});
    // The third entry comes from rom_copy, which invalidates its whole 0x3000-byte destination
    // itself.
    EXPECT_EQ(fakes.calls_of("osInval"),
              (std::vector<std::string>{"osInvalICache(80088000,2000)", "osInvalDCache(8008A000,1000)",
                                        "osInvalDCache(80088000,3000)"}));
    EXPECT_EQ(fakes.calls_of("dma(").front(), "dma(F1AF80,80088000,2000)");
    EXPECT_EQ(fakes.calls_of("dma(").size(), 2u);
    EXPECT_EQ(h.read_u32(kOverlayVram), zarn_test::SyntheticCart::kFrontendMark);
    EXPECT_EQ(h.read_u8(0x8008B000), 0);
    EXPECT_EQ(h.read_u8(0x8008B03F), 0);
    EXPECT_EQ(h.read_u8(0x8008B040), 0xAB);

    // An empty bss range clears nothing.
    h.fill(0x8008B000, 4, 0xAB);
    // Bss start and end are equal, so the length is 0. The reloaded image ends at 0x8008AFFF and
    // cannot overwrite the marker either.
    h.call(overlay_load, {desc[0], desc[1], desc[2], desc[3], desc[4], desc[5], desc[6], 0x8008B000u, 0x8008B000u});
    EXPECT_EQ(h.read_u8(0x8008B000), 0xAB);
}

TEST_F(RomCopy, OverlayRunCallsTheLoadedEntryWithTheFirstFourWords) {
    std::vector<uint32_t> seen;
    // The fake sits at the overlay's load address and reads four arguments, so it shows that the
    // registers still hold words 1 to 4 when the entry is called.
    fakes.at(kOverlayVram, "entry", 4);
    h.call(overlay_run, {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u});
    EXPECT_EQ(fakes.calls_of("entry"), std::vector<std::string>{"entry(1,2,3,4)"});
    EXPECT_EQ(h.sp(), h.call_sp());
}

TEST_F(RomCopy, SramHandleIsBuiltAndLinkedOnce) {
    h.write_u32(sdk::data::pi_handle_list, 0x80123450);
    // The transfer area starts out dirty, so the zeros checked at its first and last byte must
    // come from the routine.
    h.fill(game::data::sram_handle + 0x14, 96, 0x5C);
    // The second pass must take the early return. Linking again would store the list head, by then
    // the handle itself, as its own next pointer.
    for (int i = 0; i < 2; ++i) {
        h.call(sram_handle_init);
        EXPECT_EQ(h.v0(), game::data::sram_handle);
    }
    EXPECT_EQ(h.read_u32(sdk::data::pi_handle_list), game::data::sram_handle);
    EXPECT_EQ(h.read_u32(game::data::sram_handle), 0x80123450u);
    EXPECT_EQ(h.read_u32(game::data::sram_handle + 0x0C), 0xA8000000u);
    // Bytes 4 to 9 are in memory order: type, latency, page size, release, pulse, domain. This
    // differs from the order in which the routine writes them.
    EXPECT_EQ(h.read_block(game::data::sram_handle + 4, 6), (std::vector<uint8_t>{3, 5, 13, 2, 12, 1}));
    EXPECT_EQ(h.read_u8(game::data::sram_handle + 0x14), 0);
    EXPECT_EQ(h.read_u8(game::data::sram_handle + 0x14 + 95), 0);
    EXPECT_EQ(fakes.calls_of("osDisableInt").size(), 1u);
    // The value restored must be the one osDisableInt returned, not a constant.
    EXPECT_EQ(fakes.calls_of("osRestoreInt"), std::vector<std::string>{"osRestoreInt(77)"});
}

// The synthetic cartridge puts words of an overlay's image at the ROM place of their game address,
// a file at an archive index, and the overlays' extents into their descriptors; what would not fit
// is refused rather than laid over another part.
TEST(SyntheticCartridge, PlacesOverlayDataAndFilesWhereTheGameFindsThem) {
    using zarn_test::Overlay;
    using zarn_test::SyntheticCart;
    SyntheticCart cart;
    const uint8_t bytes[] = {1, 2, 3};
    // The three match bytes end exactly at 0x800EC2C0, where its data ends, so this is the last
    // address at which they fit.
    cart.overlay_word(Overlay::Frontend, 0x800D9520, 0x11223344).overlay_bytes(Overlay::Match, 0x800EC2BD, bytes);
    cart.file(132, zarn_test::CartFile::plain({9, 8, 7, 6}));
    cart.overlay_bss_end(Overlay::Frontend, 0x800F8000);
    const std::vector<uint8_t> rom = cart.native();
    const auto be32 = [&rom](uint32_t at) {
        return uint32_t(rom[at]) << 24 | rom[at + 1] << 16 | rom[at + 2] << 8 | rom[at + 3];
    };
    EXPECT_EQ(be32(0xF1AF80 + (0x800D9520 - kOverlayVram)), 0x11223344u);
    EXPECT_EQ(be32(0xF1AF80), SyntheticCart::kFrontendMark);
    EXPECT_EQ(be32(0xF6D170), SyntheticCart::kMatchMark) << "the front end's image ends where the match's starts";
    EXPECT_EQ(std::vector<uint8_t>(rom.begin() + 0xF6D170 + 0x642BD, rom.begin() + 0xF6D170 + 0x642C0),
              std::vector<uint8_t>(bytes, bytes + 3));
    // Descriptors: ROM start and end, RAM, text, data and bss ranges.
    const uint32_t front[9] = {0xF1AF80,   0xF6D170,   kOverlayVram, kOverlayVram, 0x800C22C0,
                               0x800C22C0, 0x800DA1F0, 0x800DA1F0,   0x800F8000};
    // The ROM length equals text plus data: 0xFD1430 - 0xF6D170 = 0x642C0, the same as 0x800EC2C0
    // - 0x80088000.
    const uint32_t match[9] = {0xF6D170,   0xFD1430,   kOverlayVram, kOverlayVram, 0x800E8360,
                               0x800E8360, 0x800EC2C0, 0x800EC2C0,   0x80100000};
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(be32(SyntheticCart::boot_rom_offset(game::data::overlay_desc_first) + 4 * i), front[i]) << i;
        EXPECT_EQ(be32(SyntheticCart::boot_rom_offset(game::data::overlay_desc_second) + 4 * i), match[i]) << i;
    }
    // File 132 follows the default files before it (the match's shared move file, archive file
    // 132, is the last of them); the default match data's finish names are the last file.
    ASSERT_EQ(cart.files().size(), 4894u);
    EXPECT_EQ(cart.files()[4894 - 1].contents, zarn_test::match_data::finish_names_file());
    // Files are packed back to back, so an entry is the previous entry plus that file's stored
    // size.
    EXPECT_EQ(cart.laid_out_entry(132), cart.laid_out_entry(131) + uint32_t(cart.files()[131].rom_bytes.size()));
    EXPECT_EQ(be32(SyntheticCart::kTableRom + 4 * 132), cart.laid_out_entry(132));
    EXPECT_EQ(be32(SyntheticCart::kDataBase + cart.laid_out_entry(132)), 0x09080706u);

    EXPECT_THROW(cart.overlay_word(Overlay::Frontend, 0x800DA1F0, 1), std::out_of_range) << "the bss has no ROM bytes";
    // One byte later than the placement accepted above, so the third byte would fall past the end
    // of the data.
    EXPECT_THROW(cart.overlay_bytes(Overlay::Match, 0x800EC2BE, bytes), std::out_of_range);
    EXPECT_THROW(cart.overlay_word(Overlay::Match, 0x80087FFC, 1), std::out_of_range);
    EXPECT_THROW(cart.overlay_bss_end(Overlay::Match, 0x80100004), std::out_of_range) << "past the framebuffers";
    // This end lies below the front end's bss start, 0x800DA1F0.
    EXPECT_THROW(cart.overlay_bss_end(Overlay::Frontend, 0x800DA000), std::out_of_range);
    EXPECT_THROW(cart.file(SyntheticCart::kFileCount, zarn_test::CartFile::plain({1})), std::out_of_range);
    // Bytes laid over the archive's offset table are refused when the image is built.
    cart.rom_bytes(SyntheticCart::kTableRom + 0x100, {1, 2, 3, 4});
    EXPECT_THROW(cart.native(), std::invalid_argument);
}

} // namespace
