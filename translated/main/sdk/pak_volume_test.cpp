// The Controller Pak volume against a small pak of the test's own: a one-bank 32 KiB image
// answering the PIF's pak commands in place, with the CRC-8 of the joybus format.
#include <algorithm>
#include <array>

#include "../../frontend/data.hpp"
#include "../../tests/fake_pak.hpp"
#include "../../tests/sdk_fixture.hpp"

namespace {

using namespace sdk_test;

// Buffers at 0x804xxxxx are scratch RAM above every datum of the game.
constexpr uint32_t kHandle = frontend::data::save_pfs, kBuf = 0x80400000, kBuf2 = 0x80400100;

// Global because the raw SI hook is a plain function with no user pointer. The fixture's
// constructor replaces it before each test.
FakePak g_pak;

// Direction 1 sends a block: the fake runs its commands at once and leaves the replies in the same
// RDRAM block. A read back then has nothing to copy, and both directions report success with 0.
void fake_pif(uint8_t* rdram, RegisterContext* ctx) {
    if (gpr_u32(ctx, reg::a0) == 1) g_pak.execute(rdram, gpr_u32(ctx, reg::a1));
    set_result_u32(ctx, 0);
}
// Stands in for the queue calls. The fake pak answers during the transfer itself, so osRecvMesg
// may return at once; a real blocking receive would wait for a message that nothing here sends.
void quiet(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
// A fixed counter makes a rebuilt identity predictable: its bytes 4..7 come out as 12 34 56 78.
void count(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x12345678); }

class PakVolume : public SdkTest {
protected:
    PakVolume() {
        // The object is replaced before it is formatted, so neither contents nor the write count
        // carry over from the test before.
        g_pak = FakePak{};
        g_pak.format();
        sdk::set_si_raw_dma(fake_pif);
        // Tests that call pak_read_id without pak_init need the queue and channel in place, since
        // that routine is given nothing but the handle.
        h.write_u32(kHandle + 0x04, game::data::si_queue);
        h.write_u32(kHandle + 0x08, 0);
    }
    // Null puts the runtime's own transfer back, so later tests don't reach this fake.
    ~PakVolume() override { sdk::set_si_raw_dma(nullptr); }
    // Returns a copy, so a block saved before a test damages the pak still holds the good bytes
    // afterwards.
    std::vector<uint8_t> pak_block(uint32_t b) { return {g_pak.block(b), g_pak.block(b) + 32}; }

    FakeAt create_{os::osCreateMesgQueue, quiet};
    FakeAt send_{os::osSendMesg, quiet};
    FakeAt recv_{os::osRecvMesg, quiet};
    FakeAt count_{os::osGetCount, count};
};

TEST_F(PakVolume, AFreshPakReadsWithTheOneBankLayout) {
    h.call(sdk::pak_read_id, {kHandle});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_u8(kHandle + 0x64), 1);
    // Page 0 holds the identity, page 1 the inode table (block 8 is byte 256), page 2 its mirror,
    // and pages 3 and 4 the directory, 16 entries of 32 bytes from block 24. Data therefore starts
    // at page 5.
    EXPECT_EQ(h.read_u32(kHandle + 0x60), 5u);
    EXPECT_EQ(h.read_u32(kHandle + 0x54), 8u);
    EXPECT_EQ(h.read_u32(kHandle + 0x58), 16u);
    EXPECT_EQ(h.read_u32(kHandle + 0x5C), 24u);
    EXPECT_EQ(h.read_u32(kHandle + 0x50), 16u);
    EXPECT_EQ(h.read_block(kHandle + 0x0C, 32), pak_block(1));
    // Reading an intact identity must not touch the pak.
    EXPECT_EQ(g_pak.writes, 0);

    h.call(sdk::pak_id_changed, {kHandle});
    EXPECT_EQ(h.v0(), 0u);
    g_pak.block(1)[8] ^= 1; // another pak with another serial
    // The checksums were not adjusted to the new serial, yet the answer must be 2, a different
    // pak, and not 10, the code for an identity with no valid copy.
    h.call(sdk::pak_id_changed, {kHandle});
    EXPECT_EQ(h.v0(), 2u);
}

TEST_F(PakVolume, ADamagedIdentityComesBackFromTheFirstValidCopy) {
    const auto good = pak_block(1);
    // Byte 28 belongs to the stored checksum and byte 0 to the summed data, so the two broken
    // copies fail for different reasons. Block 4 is then the first valid one.
    g_pak.block(1)[28] ^= 0xFF;
    g_pak.block(3)[0] ^= 0x01;
    h.call(sdk::pak_id_from_backup, {kHandle, kBuf});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_block(kBuf, 32), good);
    for (uint32_t b : {1u, 3u, 4u, 6u}) EXPECT_EQ(pak_block(b), good) << b;
    // Block 4 is the source and is not written again. Block 6 is rewritten even though it was
    // good.
    EXPECT_EQ(g_pak.writes, 3) << "blocks 1, 3 and 6";
}

TEST_F(PakVolume, NoValidCopyIsRebuiltByTheProbe) {
    // Byte 30 lies behind the 28 summed bytes, so the check fails while the serial stays intact.
    // That lets the test see that the repair keeps it.
    for (uint32_t b : {1u, 3u, 4u, 6u}) g_pak.block(b)[30] ^= 0x55;
    h.call(sdk::pak_id_from_backup, {kHandle, kBuf});
    EXPECT_EQ(h.v0(), 10u);

    h.call(sdk::pak_repair_id, {kHandle});
    EXPECT_EQ(h.v0(), 0u);
    const auto id = pak_block(1);
    // Four 0xFF bytes, then the faked osGetCount value with its high byte first.
    EXPECT_EQ(std::vector<uint8_t>(id.begin(), id.begin() + 8),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(id[8], 'D') << "the serial (+8..+23) is kept";
    EXPECT_EQ(id[26], 1) << "bank 1 aliases bank 0: one bank";
    EXPECT_EQ(id[25] & 1, 1);
    for (uint32_t b : {3u, 4u, 6u}) EXPECT_EQ(pak_block(b), id) << b;
    EXPECT_EQ(g_pak.block(0)[0], 0x81) << "the probe's last pattern";
    // The probe switches banks, so the handle has to end on bank 0 again or later block accesses
    // would go to the wrong one.
    EXPECT_EQ(h.read_u8(kHandle + 0x65), 0);
    EXPECT_EQ(h.read_u8(kHandle + 0x64), 1);
}

TEST_F(PakVolume, InodePagesFallBackToTheirMirror) {
    h.call(sdk::pak_read_id, {kHandle});
    // The inode routine finds its tables through the handle, so nothing below means anything
    // unless this call filled it in.
    ASSERT_EQ(h.v0(), 0u);

    // The primary's check byte is wrong but its entries equal the mirror's: the mirror wins.
    g_pak.mem[256 + 1] = 0x00;
    h.call(sdk::pak_inode_read_write, {kHandle, kBuf, 0u, 0u});
    EXPECT_EQ(h.v0(), 0u);
    // The check byte is the low byte of the sum over entries 5..127. On a fresh pak these are 123
    // free entries of 3: 123 * 3 = 369 = 0x171, which leaves 0x71.
    EXPECT_EQ(h.read_u8(kBuf + 1), 0x71);
    EXPECT_EQ(g_pak.mem[256 + 1], 0x71) << "primary rewritten";

    // Damaged entries with an intact mirror: the check over the primary fails against both.
    g_pak.mem[256 + 2 * 40 + 1] = 0x01;
    h.call(sdk::pak_inode_read_write, {kHandle, kBuf, 0u, 0u});
    // Entry 40 went from 3 to 1, so the bytes now sum to 0x6F while both stored check bytes say
    // 0x71.
    EXPECT_EQ(h.v0(), 3u);

    // A write sets the check byte and both copies.
    g_pak.format();
    // Loads the buffer from the newly formatted pak; the failed read above is no basis for a
    // write.
    h.call(sdk::pak_inode_read_write, {kHandle, kBuf, 0u, 0u});
    h.write_u16(kBuf + 2 * 5, 0x0001);
    h.call(sdk::pak_inode_read_write, {kHandle, kBuf, 1u, 0u});
    EXPECT_EQ(h.v0(), 0u);
    // Entry 5 changes from free (3) to end mark (1), so the check byte drops from 0x71 to 0x6F.
    EXPECT_EQ(g_pak.mem[256 + 1], uint8_t(0x71 - 0x03 + 0x01));
    EXPECT_TRUE(std::equal(g_pak.mem.begin() + 256, g_pak.mem.begin() + 512, g_pak.mem.begin() + 512));
}

TEST_F(PakVolume, SumsAndBankSelection) {
    h.fill(kBuf, 32, 0);
    h.call(sdk::pak_id_checksum, {kBuf, kBuf2, kBuf2 + 2});
    EXPECT_EQ(h.read_u16(kBuf2), 0x0000);
    // The sum runs over 14 halfwords, the 28 bytes ahead of the checksum fields. Zero data gives
    // 0, and the inverted sum is 14 * 0xFFFF = 0xDFFF2, cut to 0xFFF2.
    EXPECT_EQ(h.read_u16(kBuf2 + 2), 0xFFF2);
    h.fill(kBuf, 300, 0xFF);
    h.call(sdk::pak_byte_sum, {kBuf, 300u});
    // 300 * 255 = 76500 = 0x12AD4, so the expected result is 0x2AD4: the sum wraps at 16 bits.
    EXPECT_EQ(h.v0(), (300u * 255u) & 0xFFFF);

    // A handle left on another bank goes back to bank 0 before it reads the identity.
    h.write_u8(kHandle + 0x65, 3);
    h.call(sdk::pak_read_id, {kHandle});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_u8(kHandle + 0x65), 0);
}

// Files laid out by hand in the fake pak: directory entries at block 24 + n, inode page at 256
// (mirror at 512), both with their check byte.
class PakCheck : public PakVolume {
protected:
    // Writes one big-endian entry to the table and its mirror but leaves the check bytes stale;
    // seal has to follow the last link.
    void link(uint32_t page, uint16_t value) {
        for (uint32_t base : {256u, 512u}) {
            g_pak.mem[base + 2 * page] = uint8_t(value >> 8);
            g_pak.mem[base + 2 * page + 1] = uint8_t(value);
        }
    }
    // Sums entries 5..127 modulo 256 and skips the first five, which include the check byte
    // itself. It reads the first copy only, which is enough because link keeps both equal.
    void seal() {
        uint32_t sum = 0;
        for (uint32_t i = 2 * 5; i < 256; ++i) sum += g_pak.mem[256 + i];
        g_pak.mem[256 + 1] = g_pak.mem[512 + 1] = uint8_t(sum);
    }
    // Links consecutive pages and closes the last with the end mark 1: chain(5, 3) writes 5->6,
    // 6->7, 7->1. A count of 0 writes nothing.
    void chain(uint32_t first, uint32_t count) {
        for (uint32_t p = first; p < first + count; ++p) link(p, uint16_t(p + 1 == first + count ? 1 : p + 1));
    }
    // Codes and start page are stored high byte first. Byte 8 is set to 2, the bit a file carries
    // once it has been written, and the name stops at 16 bytes without a terminator.
    void entry(uint32_t n, uint32_t game, uint16_t company, uint16_t start, const char* name) {
        uint8_t* e = g_pak.block(24 + n);
        std::fill(e, e + 32, 0);
        e[0] = uint8_t(game >> 24), e[1] = uint8_t(game >> 16), e[2] = uint8_t(game >> 8), e[3] = uint8_t(game);
        e[4] = uint8_t(company >> 8), e[5] = uint8_t(company);
        e[6] = uint8_t(start >> 8), e[7] = uint8_t(start);
        e[8] = 2;
        for (int i = 0; name[i] && i < 16; ++i) e[16 + i] = uint8_t(name[i]);
    }
    uint16_t inode(uint32_t page) const {
        return uint16_t(g_pak.mem[256 + 2 * page] << 8 | g_pak.mem[256 + 2 * page + 1]);
    }
    // Runs the full opening with its consistency check. Tests that lay out files must call seal
    // first, or the inode page itself would fail its check.
    void open(uint32_t want = 0) {
        h.call(sdk::pak_init, {uint32_t(game::data::si_queue), kHandle, 0u});
        EXPECT_EQ(h.v0(), want);
    }
    // The handle's first word: bit 0 is set once the pak is open, bit 1 when the opening repaired
    // entries.
    uint32_t status() { return h.read_u32(kHandle); }
};

TEST_F(PakCheck, AFreshPakOpensCleanAndItsInodePageIsRewrittenUnchanged) {
    // Bytes 256..767 cover both copies of the inode page, so a change in either would show.
    const auto before = std::vector<uint8_t>(g_pak.mem.begin() + 256, g_pak.mem.begin() + 768);
    open();
    EXPECT_EQ(status(), 1u);
    EXPECT_EQ(h.read_u32(kHandle + 0x60), 5u);
    EXPECT_EQ(h.read_u32(kHandle + 0x5C), 24u);
    EXPECT_EQ(std::vector<uint8_t>(g_pak.mem.begin() + 256, g_pak.mem.begin() + 768), before);
}

TEST_F(PakCheck, GoodFilesStayAndBrokenOnesAreCleared) {
    chain(5, 41); // a good 41-page file
    chain(50, 3); // ends in a free page instead of the end mark
    link(52, 0x0003);
    // Builds 60->61->70 and 65->70->1. Each chain ends properly by itself; only the shared page
    // makes both files bad.
    chain(60, 2); // two files meeting in page 70
    link(61, 70);
    link(65, 70);
    link(70, 0x0001);
    link(100, 101); // used pages nobody reaches
    link(101, 0x0001);
    seal();
    entry(0, 0x4E4B5245, 0x3031, 5, "GOOD");
    entry(1, 0x4E4B5245, 0x3031, 50, "NOEND");
    entry(2, 0x4E4B5245, 0x3031, 60, "MEETA");
    entry(3, 0x4E4B5245, 0x3031, 65, "MEETB");
    // A game code of zero with a company code set is neither an empty entry nor a whole one. It
    // also starts at page 5, so clearing it must not free the good file's pages.
    entry(4, 0, 0x0001, 5, "HALF");
    open();
    EXPECT_EQ(status(), 1u | 2u) << "opened, and entries were repaired";

    EXPECT_EQ(g_pak.block(24)[0], 0x4E) << "the good file stays";
    for (uint32_t p = 5; p < 45; ++p) EXPECT_EQ(inode(p), p + 1) << p;
    EXPECT_EQ(inode(45), 1);
    for (uint32_t n : {1u, 2u, 3u, 4u}) {
        const uint8_t* e = g_pak.block(24 + n);
        // Codes, start page and flags in the first 12 bytes are zeroed; the name from byte 16 on
        // is left alone.
        EXPECT_TRUE(std::all_of(e, e + 12, [](uint8_t b) { return b == 0; })) << n;
        EXPECT_EQ(e[16] == 'N' || e[16] == 'M' || e[16] == 'H', true) << "the name is kept";
    }
    // Pages of cleared files and pages outside any file are both marked free with 3.
    for (uint32_t p : {50u, 51u, 52u, 60u, 61u, 65u, 70u, 100u, 101u}) EXPECT_EQ(inode(p), 3) << p;
    EXPECT_TRUE(std::equal(g_pak.mem.begin() + 256, g_pak.mem.begin() + 512, g_pak.mem.begin() + 512));

    // Opened again, nothing more is repaired.
    open();
    EXPECT_EQ(status(), 1u);
}

TEST_F(PakCheck, AStartPageThatAnotherPageLinksToBreaksTheEntry) {
    chain(20, 2);
    // A start page may have no predecessor. The chain 20->21->1 is sound in itself, so the link
    // from page 30 alone must break the entry.
    link(30, 20); // something points at the file's start
    link(31, 1);
    seal();
    entry(0, 0x4E4B5245, 0x3031, 20, "F");
    open();
    EXPECT_EQ(status(), 3u);
    EXPECT_EQ(g_pak.block(24)[0], 0);
}

TEST_F(PakCheck, NoValidIdentityRefusesTheOpening) {
    for (uint32_t b : {1u, 3u, 4u, 6u}) g_pak.block(b)[30] ^= 0x55;
    open(10);
    // A failed opening leaves the opened bit clear.
    EXPECT_EQ(status(), 0u);
}

class PakFiles : public PakCheck {
protected:
    // Result slots are kOut plus 0, 4, 8, 12 and 16. kOut + 16 is the same address as kState, so a
    // file count overwrites a file state; check the state first.
    static constexpr uint32_t kName = 0x80401000, kExt = 0x80401020, kOut = 0x80401030, kState = 0x80401040;
    static constexpr uint32_t kCompany = 0x3031, kGame = 0x4E4B5245;
    // The base constructors have already formatted the pak, so the opening here sees a fresh one.
    PakFiles() {
        open();
        for (uint32_t i = 0; i < 16; ++i) h.write_u8(kName + i, uint8_t(i < 4 ? "SAVE"[i] : 0));
        for (uint32_t i = 0; i < 4; ++i) h.write_u8(kExt + i, 0);
    }
    // The new file's directory index is stored at kOut; the return value is only the result code.
    uint32_t allocate(int32_t size, uint32_t game = kGame) {
        h.call(sdk::pak_file_allocate, {kHandle, kCompany, game, kName, kExt, size, kOut});
        return h.v0();
    }
    // Uses the slot after kOut so that a file index stored there survives.
    int32_t free_bytes() {
        h.call(sdk::pak_free_blocks, {kHandle, kOut + 4});
        EXPECT_EQ(h.v0(), 0u);
        return h.read_s32(kOut + 4);
    }
    // Flag 0 reads and 1 writes; offset and count are in bytes.
    uint32_t transfer(int32_t file, uint32_t flag, int32_t offset, int32_t count, uint32_t data) {
        h.call(sdk::pak_file_read_write, {kHandle, file, flag, offset, count, data});
        return h.v0();
    }
};

TEST_F(PakFiles, ASaveFileIsCreatedWrittenReadDescribedAndDeleted) {
    // Pages 5..127 are free: 123 * 256 = 31488 bytes.
    EXPECT_EQ(free_bytes(), 31488);
    // 10496 bytes are exactly 41 pages, 5..45, which leaves 20992.
    ASSERT_EQ(allocate(10496), 0u);
    const int32_t file = h.read_s32(kOut);
    EXPECT_EQ(file, 0);
    for (uint32_t p = 5; p < 45; ++p) EXPECT_EQ(inode(p), p + 1) << p;
    EXPECT_EQ(inode(45), 1);
    EXPECT_EQ(inode(46), 3);
    EXPECT_EQ(free_bytes(), 20992);
    const uint8_t* e = g_pak.block(24);
    EXPECT_EQ(e[6] << 8 | e[7], 5);
    EXPECT_EQ(e[8], 0);
    EXPECT_EQ(e[16], 'S');
    // There is still room for a second file of this size, so the refusal can only come from the
    // matching codes and name.
    EXPECT_EQ(allocate(10496), 9u) << "exists";

    // Found by its codes alone, or not at all.
    h.call(sdk::pak_file_find, {kHandle, kCompany, kGame, 0u, 0u, kOut + 8});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_s32(kOut + 8), 0);
    h.call(sdk::pak_file_find, {kHandle, kCompany, kGame + 1, 0u, 0u, kOut + 8});
    EXPECT_EQ(h.v0(), 5u);
    // A failed search also overwrites the index, with -1.
    EXPECT_EQ(h.read_s32(kOut + 8), -1);

    // Never written: unreadable. Written: read back. Ranges must be whole blocks inside the file.
    EXPECT_EQ(transfer(file, 0, 0, 32, kBuf), 6u);
    for (uint32_t i = 0; i < 64; ++i) h.write_u8(kBuf + i, uint8_t(i * 7));
    EXPECT_EQ(transfer(file, 1, 10496 - 64, 64, kBuf), 0u);
    EXPECT_EQ(g_pak.block(24)[8] & 2, 2) << "marked written";
    h.fill(kBuf2, 64, 0);
    EXPECT_EQ(transfer(file, 0, 10496 - 64, 64, kBuf2), 0u);
    EXPECT_EQ(h.read_block(kBuf2, 64), h.read_block(kBuf, 64));
    // Offset 10432 is 40 * 256 + 192, so the data lands 40 links after page 5, in page 45 at byte
    // 192. The first two pattern bytes are 0 * 7 and 1 * 7.
    EXPECT_EQ(g_pak.mem[45 * 256 + 192], 0) << "the file's last page holds the data";
    EXPECT_EQ(g_pak.mem[45 * 256 + 193], 7);
    // The three refusals in turn: a start at the file's end, an offset that isn't a multiple of
    // 32, and a length that isn't.
    EXPECT_EQ(transfer(file, 0, 10496, 32, kBuf2), 5u);
    EXPECT_EQ(transfer(file, 0, 16, 32, kBuf2), 5u);
    EXPECT_EQ(transfer(file, 0, 0, 48, kBuf2), 5u);

    h.call(sdk::pak_file_state, {kHandle, file, kState});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_s32(kState), 10496);
    EXPECT_EQ(h.read_u32(kState + 4), kGame);
    EXPECT_EQ(h.read_u16(kState + 8), kCompany);
    EXPECT_EQ(h.read_u8(kState + 14), 'S');
    h.call(sdk::pak_file_state, {kHandle, 1, kState});
    EXPECT_EQ(h.v0(), 5u);

    h.call(sdk::pak_file_count, {kHandle, kOut + 12, kOut + 16});
    EXPECT_EQ(h.read_s32(kOut + 12), 16);
    EXPECT_EQ(h.read_s32(kOut + 16), 1);
    // Marks a byte that the deletion must leave as it is, while it clears the other 31, name
    // included.
    g_pak.block(24)[9] = 0x5A;
    h.call(sdk::pak_file_delete, {kHandle, kCompany, kGame, kName, kExt});
    EXPECT_EQ(h.v0(), 0u);
    for (uint32_t p = 5; p <= 45; ++p) EXPECT_EQ(inode(p), 3) << p;
    EXPECT_TRUE(std::equal(g_pak.mem.begin() + 256, g_pak.mem.begin() + 512, g_pak.mem.begin() + 512));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(g_pak.block(24)[i], i == 9 ? 0x5A : 0) << i;
    h.call(sdk::pak_file_count, {kHandle, kOut + 12, kOut + 16});
    EXPECT_EQ(h.read_s32(kOut + 16), 0);
    EXPECT_EQ(free_bytes(), 31488);
}

TEST_F(PakFiles, SizesFullPaksAndFullDirectories) {
    EXPECT_EQ(allocate(0), 5u);
    // One byte more than the free space. The size 1 below takes a whole page.
    EXPECT_EQ(allocate(31489), 7u);
    EXPECT_EQ(allocate(1), 0u);
    EXPECT_EQ(free_bytes(), 31488 - 256);
    for (uint32_t g = 1; g < 16; ++g) EXPECT_EQ(allocate(1, kGame + g), 0u) << g;
    // Sixteen one-page files fill the directory while 107 pages are still free, so the code is 8
    // and not the 7 for lack of space.
    EXPECT_EQ(allocate(1, kGame + 16), 8u);

    // A chain that ends in a free page instead of the end mark.
    link(5, 0x0003);
    // With the check byte made right again, the error below comes from the chain and not from the
    // page check.
    seal();
    h.call(sdk::pak_file_state, {kHandle, 0, kState});
    EXPECT_EQ(h.v0(), 3u);
}

TEST_F(PakFiles, ResizeGrowsAndShrinksTheChain) {
    ASSERT_EQ(allocate(256 * 3), 0u);
    // Grows from pages 5..7 to 5..9: the old end mark in page 7 has to turn into a link to page 8.
    h.call(sdk::pak_file_resize, {kHandle, kCompany, kGame, kName, kExt, 256 * 5});
    EXPECT_EQ(h.v0(), 0u);
    for (uint32_t p = 5; p < 9; ++p) EXPECT_EQ(inode(p), p + 1) << p;
    EXPECT_EQ(inode(9), 1);
    h.call(sdk::pak_file_state, {kHandle, 0, kState});
    EXPECT_EQ(h.read_s32(kState), 256 * 5);

    // 200 bytes round up to one page, so page 5 becomes the end and 6..9 are freed.
    h.call(sdk::pak_file_resize, {kHandle, kCompany, kGame, kName, kExt, 200});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(inode(5), 1);
    for (uint32_t p = 6; p <= 9; ++p) EXPECT_EQ(inode(p), 3) << p;
    EXPECT_EQ(free_bytes(), 31488 - 256);
    h.call(sdk::pak_file_resize, {kHandle, kCompany, kGame, kName, kExt, 0});
    EXPECT_EQ(h.v0(), 5u);
    h.call(sdk::pak_file_resize, {kHandle, kCompany, kGame, kName, kExt, 40000});
    EXPECT_EQ(h.v0(), 7u);
}

} // namespace
