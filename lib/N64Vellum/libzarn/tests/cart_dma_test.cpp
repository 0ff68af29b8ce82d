// Cartridge DMA through the game's entries: ROM reads with their range checks and completion
// messages, the overlay switch on an overlay's first chunk, and SRAM transfers into the save image.
#include "zarn/cart.hpp"

#include "n64os/mesg.hpp"
#include "zarn/game.hpp"
#include "zarn/registry.hpp"
#include "zarn/save.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/rdram_harness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using zarn_test::RdramHarness;

// Three empty functions whose only use is their address: the one that get_function returns tells
// which section is mapped.
void main_fn(uint8_t*, RegisterContext*) {}
void front_fn(uint8_t*, RegisterContext*) {}
void match_fn(uint8_t*, RegisterContext*) {}

// The front and match sections are loaded from different ROM offsets to the same kOverlayVram, so
// mapping one must replace the other.
constexpr uint32_t kMainRom = 0x1000, kFrontRom = 0x20000, kMatchRom = 0x30000;
constexpr uint32_t kOverlayVram = 0x80088000;
constexpr uint32_t kRomSize = 0x40000;
// The queue, its buffer and the request block sit at fixed game addresses, far enough apart not to
// overlap: the buffer takes 8 messages of 4 bytes.
constexpr uint32_t kQueue = 0x80200000, kQueueBuf = 0x80200100, kRequest = 0x80200200;
constexpr uint32_t kSramHandle = 0x80200300, kLowHandle = 0x80200380;

// The section table points at these arrays, so they have static lifetime and outlast the fixtures
// that register them.
FuncEntry g_main_funcs[] = {{main_fn, 0, 0x40}};
FuncEntry g_front_funcs[] = {{front_fn, 0, 0x40}};
FuncEntry g_match_funcs[] = {{match_fn, 0, 0x40}};

// The byte depends on the offset in two ways. Multiplying by 7 tells neighbouring bytes apart but
// repeats every 256 bytes, and the shifted term moves the pattern on every 512: offset 0x100 gives
// 0x00 and offset 0x200 gives 0x01. A copy from a nearby wrong block is noticed that way.
uint8_t rom_byte(uint32_t offset) { return uint8_t(offset * 7 + (offset >> 9)); }

class CartDma : public testing::Test {
protected:
    void SetUp() override {
        // Kept in a member, so the table stays alive until TearDown registers an empty one in its
        // place.
        table_ = {
            {kMainRom, 0x80000400, 0x1000, g_main_funcs, 1, nullptr, 0, 0},
            {kFrontRom, kOverlayVram, 0x8000, g_front_funcs, 1, nullptr, 0, 1},
            {kMatchRom, kOverlayVram, 0x8000, g_match_funcs, 1, nullptr, 0, 2},
        };
        zarn::register_overlays(table_, table_.size());
        // Emptied before the sections are registered, so that entries from an earlier test can't
        // answer a lookup and the new ones are not lost.
        zarn::reset_function_registry();
        zarn::register_sections_in_range(0x1000, 0x80000400, 0x100000);

        std::vector<uint8_t> rom(kRomSize);
        for (uint32_t i = 0; i < kRomSize; ++i) rom[i] = rom_byte(i);
        zarn::take_rom_image(std::move(rom));

        // The handle is made by the same entry the game calls, and its RDRAM address comes back in
        // v0.
        h.call(zarn::os_cart_rom_init);
        cart_handle_ = h.v0();
        // A device address is added to the handle's base and the segment bits are dropped.
        // 0xA8000000 thus leads to physical 0x08000000, the SRAM window, while the low handle with
        // device address 0x04000000 leads to physical 0x04000000, below it.
        h.write_u32(kSramHandle + zarn::os_pi_handle::base, 0xA8000000);
        h.write_u32(kLowHandle + zarn::os_pi_handle::base, 0xA0000000);

        // The process id keeps test processes that run at the same time out of each other's
        // folders; the removal after it clears what an earlier process with that id may have left.
        dir_ = fs::temp_directory_path() / ("zarn_cart_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        zarn::register_data_folder(dir_);
    }
    void TearDown() override {
        // Joined first, because the writer thread creates files in the folder that is deleted at
        // the end.
        zarn::save_writer_join();
        zarn::register_overlays({}, 0);
        zarn::reset_function_registry();
        zarn::take_rom_image({});
        fs::remove_all(dir_);
    }

    // One transfer through osEPiStartDma; returns the completions that reached the queue.
    int dma(uint32_t handle, uint32_t dev_addr, uint32_t dram, uint32_t size, uint32_t direction = 0) {
        // Created anew for each transfer, so valid_count starts at zero and counts only this
        // transfer's completions.
        n64os::osCreateMesgQueue(h.rdram(), kQueue, kQueueBuf, 8);
        // Fills the buffer with ones, so a message of 0 found later was really delivered and is
        // not untouched memory.
        h.fill(kQueueBuf, 32, 0xFF);
        h.write_u32(kRequest + zarn::os_io_mesg::reply_queue, kQueue);
        h.write_u32(kRequest + zarn::os_io_mesg::dram_addr, dram);
        h.write_u32(kRequest + zarn::os_io_mesg::dev_addr, dev_addr);
        h.write_u32(kRequest + zarn::os_io_mesg::size, size);
        h.call(zarn::os_epi_start_dma, {handle, kRequest, direction});
        EXPECT_EQ(h.v0(), 0u);
        // The completion arrives as an external message. Without this step it would not yet be in
        // the game's queue and the count would be 0.
        n64os::dequeue_external_messages(h.rdram());
        const int32_t count = h.read_s32(kQueue + n64os::os_mesg_queue::valid_count);
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(h.read_u32(kQueueBuf + 4 * uint32_t(i)), 0u) << "message 0";
        return count;
    }

    std::vector<SectionTableEntry> table_;
    RdramHarness h;
    uint32_t cart_handle_ = 0;
    fs::path dir_;
};

TEST_F(CartDma, TransfersCopyOrRefuseAndAlwaysComplete) {
    // The rows run in order against one registry: after "match first chunk" the match section
    // stays mapped, and the later rows expect that. An out-of-range read is refused as a whole,
    // not shortened: 0x3FFE0 + 0x21 ends one byte past 0x40000, and none of its bytes are copied.
    // A remap needs both the start of a section and its own address, so a later chunk or another
    // destination copies without one.
    struct Row {
        const char* what;
        bool low_handle; // a handle whose base points below the SRAM window
        uint32_t dev, dram, size;
        bool copies;
        TranslatedFunc overlay_after; // the function at 0x80088000 afterwards, null = none checked
        const char* log;              // a line the transfer prints, "" = none checked
    } rows[] = {
        {"plain read", false, 0x100, 0x80100000, 0x40, true, nullptr, "[hsk][rom_read#"},
        {"last byte is the ROM's last", false, kRomSize - 0x20, 0x80100000, 0x20, true, nullptr, ""},
        {"one byte past the ROM end", false, kRomSize - 0x20, 0x80100000, 0x21, false, nullptr, "<<< OUT OF RANGE"},
        {"starting past the ROM end", false, kRomSize + 0x1000, 0x80100000, 0x10, false, nullptr,
         "refusing out-of-range read"},
        {"size zero", false, 0x200, 0x80100000, 0, true, nullptr, ""},
        {"front end first chunk", false, kFrontRom, kOverlayVram, 0x2000, true, front_fn,
         "[hsk][ovl] map overlay rom=0x020000 -> 0x80088000"},
        {"front end later chunk", false, kFrontRom + 0x2000, kOverlayVram + 0x2000, 0x2000, true, front_fn, ""},
        {"match first chunk", false, kMatchRom, kOverlayVram, 0x2000, true, match_fn,
         "[hsk][ovl] map overlay rom=0x030000 -> 0x80088000"},
        {"match section to another address", false, kMatchRom, 0x80100000, 0x100, true, match_fn, ""},
        {"destination outside RDRAM", false, 0x100, 0xA0000000, 0x40, false, match_fn, "outside RDRAM"},
        {"below the SRAM window", true, 0x04000000, 0x80100000, 0x40, false, match_fn,
         "[WARN] PI DMA read from unknown region, phys address 0x04000000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The destination outside RDRAM is left out, since the harness itself would fault on it.
        // The extra 4 bytes hold the marker that is checked behind the transfer.
        if (r.dram != 0xA0000000) h.fill(r.dram, r.size + 4, 0xCD);
        testing::internal::CaptureStderr();
        const int completions = dma(r.low_handle ? kLowHandle : cart_handle_, r.dev, r.dram, r.size);
        const std::string err = testing::internal::GetCapturedStderr();
        // A refused transfer completes too; a game thread waiting on the reply queue would
        // otherwise never wake.
        EXPECT_EQ(completions, 1);
        if (r.dram != 0xA0000000) {
            // Reads one byte more than was asked for, so an overrun by a single byte is seen.
            std::vector<uint8_t> got = h.read_block(r.dram, r.size + 1);
            for (uint32_t i = 0; i < r.size; ++i) {
                ASSERT_EQ(got[i], r.copies ? rom_byte(r.dev + i) : 0xCD) << "byte " << i;
            }
            EXPECT_EQ(got[r.size], 0xCD) << "nothing beyond the transfer";
        }
        if (r.overlay_after) {
            EXPECT_EQ(get_function(kOverlayVram), r.overlay_after);
        }
        if (*r.log) {
            EXPECT_NE(err.find(r.log), std::string::npos) << err;
        }
        // The rows that don't expect a mapping line must not print one, which catches a remap that
        // happens to leave the right function in place.
        if (std::string(r.log).find("map overlay") == std::string::npos) {
            EXPECT_EQ(err.find("map overlay"), std::string::npos) << err;
        }
    }
}

TEST_F(CartDma, OnlyTheFirstThirtyReadsAreLogged) {
    testing::internal::CaptureStderr();
    // Calls the read directly with physical address 0x10000100, which is ROM offset 0x100. The
    // numbers in the log start at 0, so 29 is the thirtieth and last one printed.
    for (int i = 0; i < 32; ++i) zarn::rom_read(h.rdram(), 0x80100000, 0x10000100, 4);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[hsk][rom_read#29]"), std::string::npos);
    EXPECT_EQ(err.find("[hsk][rom_read#30]"), std::string::npos);
}

TEST_F(CartDma, SramTransfersReachTheSaveImageAndItsFile) {
    zarn::save_start_for("cart_sram", 3);
    std::vector<uint8_t> data(32);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0xA0 + i);
    h.write_block(0x80310000, data);

    // Direction 1 goes from RDRAM to the save image and direction 0 comes back.
    EXPECT_EQ(dma(kSramHandle, 0x20, 0x80310000, 32, 1), 1);
    std::vector<uint8_t> image(32);
    EXPECT_EQ(zarn::save_image_read_bytes(image.data(), 0x20, 32), 32u);
    EXPECT_EQ(image, data);

    // Read back to a different address, so the bytes found there must have come from the save
    // image and not from the source block.
    EXPECT_EQ(dma(kSramHandle, 0x20, 0x80320000, 32, 0), 1);
    EXPECT_EQ(h.read_block(0x80320000, 32), data);

    // The writer was woken: the file appears without a quit.
    const fs::path file = zarn::save_file_path();
    // Polls for up to 400 * 5 ms = 2 seconds, because the file is written by another thread.
    for (int i = 0; i < 400 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 32768u);

    // A transfer reaching past the image is clipped to it.
    testing::internal::CaptureStderr();
    // The image is 0x8000 bytes long, so 32 bytes from 0x7FF0 would end at 0x8010: the first 16
    // are stored and the rest dropped. The transfer still completes once.
    EXPECT_EQ(dma(kSramHandle, 0x7FF0, 0x80310000, 32, 1), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("clipped"), std::string::npos);
    // Reading is clipped in the same way and returns the 16 bytes that exist; the second half of
    // the buffer keeps its old content and is not compared.
    EXPECT_EQ(zarn::save_image_read_bytes(image.data(), 0x7FF0, 32), 16u);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 16, image.begin()));

    // Waits for the writer, so the file read next also holds the second transfer.
    zarn::save_writer_join();
    std::vector<uint8_t> saved = zarn::read_whole_file(file);
    ASSERT_EQ(saved.size(), 32768u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), saved.begin() + 0x20));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 16, saved.begin() + 0x7FF0));
}

TEST_F(CartDma, SramWithoutAnSramSaveTypeEndsTheProcess) {
    // Needs a child process, because the transfer ends the process with status 1 instead of
    // returning an error to the game.
    auto outcome = zarn_test::run_in_child([&] {
        zarn::save_start_for("no_sram", 4);
        dma(kSramHandle, 0x20, 0x80310000, 32, 0);
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.err.find("Attempted to use SRAM saving with other save type"), std::string::npos) << outcome.err;
}

TEST_F(CartDma, RomWriteIsAnError) {
    // Direction 1 towards the cartridge's ROM range throws, unlike the refused reads above, which
    // only log and complete.
    EXPECT_THROW(zarn::do_dma(h.rdram(), kQueue, 0x80100000, 0x10000000, 4, 1), std::runtime_error);
}

} // namespace
