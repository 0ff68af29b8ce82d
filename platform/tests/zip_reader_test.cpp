/*
 * Builds small archives with libzip in a temporary folder, then checks what platform::ZipReader
 * makes of them when opened from a file or from bytes in memory. For damaged input a test writes a
 * valid archive, loads its bytes, patches them in place and opens the result, so the damage is
 * limited to the patched fields. The fixture owns the folder, and each test begins with a fresh
 * one. The last test needs no archive: it runs a table of entry names through the name check.
 */
#include "platform/zip_reader.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

class ZipReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folders;
        // within one process TearDown clears the folder before the next test.
        dir_ = fs::temp_directory_path() / ("zip_reader_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Entries go in by the order of the vector, and an existing file of that name is replaced.
    // With store set the data lies in the archive byte for byte; otherwise libzip's default
    // compression applies.
    fs::path write_zip(const std::string& file, const Entries& entries, bool store = false) {
        fs::path path = dir_ / file;
        int err = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(z, nullptr);
        for (const auto& [name, data] : entries) {
            // The last argument, 0, leaves the buffer with the caller and libzip does not copy it,
            // so entries must stay alive and unchanged until zip_close.
            zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
            zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW);
            EXPECT_GE(idx, 0) << name;
            if (store) zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_STORE, 0);
        }
        // libzip reads the sources, compresses them and writes the file here, so errors in the
        // data or on disk show up at this call and not at zip_file_add.
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }
    static std::vector<uint8_t> slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

// Overwrites the uncompressed-size field of the first entry's local and central headers.
void set_recorded_size(std::vector<uint8_t>& zip, uint32_t size) {
    // Zip fields are little-endian: 8000 is 0x1F40 and is written as 40 1F 00 00.
    auto put = [&](size_t at) {
        for (int i = 0; i < 4; ++i) zip[at + i] = uint8_t(size >> (8 * i));
    };
    // Both copies of the size get the same value, so the headers agree with each other and
    // disagree just with the data. The scan does not stop at a match; callers pass archives with a
    // single entry.
    for (size_t i = 0; i + 4 <= zip.size(); ++i) {
        if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4) put(i + 22);
        if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2) put(i + 24);
    }
}

TEST_F(ZipReaderTest, ReadsEntriesByExactName) {
    fs::path p = write_zip("a.zip", {{"mod.json", "{}"}, {"dir/thumb.png", "PNG"}});
    platform::ZipReader::OpenStatus st;
    auto r = platform::ZipReader::open_file(p, st);
    ASSERT_EQ(st, platform::ZipReader::OpenStatus::Ok);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->contains("mod.json"));
    EXPECT_FALSE(r->contains("Mod.json"));
    EXPECT_FALSE(r->contains("thumb.png"));
    EXPECT_TRUE(r->contains("dir/thumb.png"));
    // The name has 10 bytes with a NUL after "mod.json". Passed on as a C string it would be cut
    // there and match the real entry.
    EXPECT_FALSE(r->contains(std::string("mod.json\0x", 10)));

    // The leftover 'x' shows that read replaces the vector's content instead of appending to it.
    std::vector<char> out{'x'};
    EXPECT_EQ(r->read("dir/thumb.png", out, 1024), platform::ZipReader::ReadStatus::Ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), "PNG");
    // out still holds "PNG" from the read before, so the empty vector proves that a failed read
    // clears it.
    EXPECT_EQ(r->read("nothing", out, 1024), platform::ZipReader::ReadStatus::Missing);
    EXPECT_TRUE(out.empty());
    // The entry has two bytes and the limit is one.
    EXPECT_EQ(r->read("mod.json", out, 1), platform::ZipReader::ReadStatus::TooLarge);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(r->entry_names(), (std::vector<std::string>{"mod.json", "dir/thumb.png"}));
}

// libzip gives "a\0b" as "a b": the name is listed as stored, and the masked one finds nothing.
TEST_F(ZipReaderTest, NamesWithANulByteAreListedAsStored) {
    // libzip takes names as C strings and can't write a NUL, so an underscore holds its place.
    // Swapping one byte for another keeps the lengths and offsets in the archive valid.
    auto bytes = slurp(write_zip("nul.zip", {{"a_b.zmod", "nul"}, {"a b.txt", "space"}}));
    const std::string name = "a_b.zmod";
    // The name is stored in the local header and again in the central directory, so the search
    // goes on after the first match.
    for (size_t i = 0; i + name.size() <= bytes.size(); ++i)
        if (std::equal(name.begin(), name.end(), bytes.begin() + long(i))) bytes[i + 1] = 0;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // open_file reads it.
    std::ofstream(dir_ / "nul.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    platform::ZipReader::OpenStatus st;
    std::vector<std::unique_ptr<platform::ZipReader>> readers;
    readers.push_back(platform::ZipReader::open_memory(bytes, st));
    readers.push_back(platform::ZipReader::open_file(dir_ / "nul.zip", st));
    for (const auto& r : readers) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->entry_names(), (std::vector<std::string>{std::string("a\0b.zmod", 8), "a b.txt"}));
        std::vector<char> out;
        EXPECT_FALSE(r->contains("a b.zmod"));
        EXPECT_EQ(r->read("a b.zmod", out, 100), platform::ZipReader::ReadStatus::Missing);
        EXPECT_EQ(r->read("a b.txt", out, 100), platform::ZipReader::ReadStatus::Ok);
        EXPECT_FALSE(r->recorded_size("a b.zmod"));
        EXPECT_EQ(r->recorded_size("a b.txt"), 5u);
    }
}

TEST_F(ZipReaderTest, OpenFailuresAreToldApart) {
    platform::ZipReader::OpenStatus st;
    EXPECT_EQ(platform::ZipReader::open_file(dir_ / "missing.zip", st), nullptr);
    EXPECT_EQ(st, platform::ZipReader::OpenStatus::FileError);

    fs::path junk = dir_ / "junk.zip";
    std::ofstream(junk) << "this is not a zip archive at all";
    EXPECT_EQ(platform::ZipReader::open_file(junk, st), nullptr);
    EXPECT_EQ(st, platform::ZipReader::OpenStatus::InvalidZip);

    // A file that exists but has no bytes counts as a bad archive, not as a file error.
    std::ofstream(dir_ / "empty.zip").close();
    EXPECT_EQ(platform::ZipReader::open_file(dir_ / "empty.zip", st), nullptr);
    EXPECT_EQ(st, platform::ZipReader::OpenStatus::InvalidZip);

    EXPECT_EQ(platform::ZipReader::open_memory({}, st), nullptr);
    EXPECT_EQ(st, platform::ZipReader::OpenStatus::InvalidZip);
}

TEST_F(ZipReaderTest, ReadsFromMemory) {
    auto bytes = slurp(write_zip("m.zip", {{"a", "hello"}}));
    platform::ZipReader::OpenStatus st;
    auto r = platform::ZipReader::open_memory(bytes, st);
    ASSERT_TRUE(r);
    std::vector<char> out;
    EXPECT_EQ(r->read("a", out, 100), platform::ZipReader::ReadStatus::Ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
}

TEST_F(ZipReaderTest, RecordedSizeThatLiesIsRefused) {
    const std::string data(4000, 'z');
    struct Case {
        const char* what;
        uint32_t recorded;
        bool store;
        platform::ZipReader::ReadStatus expected;
    };
    // The entry really has 4000 bytes. The huge size is over the read limit of 1048576 and is
    // refused for that; 10 and 8000 are below the limit, so the mismatch with the data has to be
    // noticed.
    const Case cases[] = {
        {"huge, deflated", 0xFFFFFFF0u, false, platform::ZipReader::ReadStatus::TooLarge},
        {"too small, deflated", 10, false, platform::ZipReader::ReadStatus::Corrupt},
        {"too large, deflated", 8000, false, platform::ZipReader::ReadStatus::Corrupt},
        {"too small, stored", 10, true, platform::ZipReader::ReadStatus::Corrupt},
        {"too large, stored", 8000, true, platform::ZipReader::ReadStatus::Corrupt},
    };
    for (const auto& c : cases) {
        auto bytes = slurp(write_zip("lie.zip", {{"big.bin", data}}, c.store));
        set_recorded_size(bytes, c.recorded);
        platform::ZipReader::OpenStatus st;
        auto r = platform::ZipReader::open_memory(bytes, st);
        if (!r) {
            // Refusing the whole archive is as good as refusing the entry.
            EXPECT_EQ(st, platform::ZipReader::OpenStatus::InvalidZip) << c.what;
            continue;
        }
        std::vector<char> out;
        EXPECT_EQ(r->read("big.bin", out, 1u << 20), c.expected) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

// Streaming hands the entry over in pieces at their offsets; a lying size, damaged data or a
// write that falls short ends it with false.
TEST_F(ZipReaderTest, StreamedEntriesArriveInPiecesOrFail) {
    // The generator has a fixed seed, so each run gets the same bytes. Its top bits look random
    // and hardly compress, which keeps the deflated entry large too.
    std::string data(200000, '\0');
    uint32_t x = 5;
    for (char& c : data) c = char((x = x * 1103515245u + 12345u) >> 24);
    struct Sink {
        std::string got;
        size_t pieces = 0, limit = SIZE_MAX;
        static size_t write(void* opaque, uint64_t offset, const void* bytes, size_t count) {
            auto& s = *static_cast<Sink*>(opaque);
            // The offset must equal the bytes received so far, which rules out gaps, overlaps and
            // reordering. With limit 1 the second call returns 0, a short write.
            if (offset != s.got.size() || ++s.pieces > s.limit) return 0;
            s.got.append(static_cast<const char*>(bytes), count);
            return count;
        }
    };
    platform::ZipReader::OpenStatus st;
    for (bool store : {false, true}) {
        const auto bytes = slurp(write_zip("stream.zip", {{"a.bin", data}}, store));
        auto r = platform::ZipReader::open_memory(bytes, st);
        ASSERT_NE(r, nullptr);
        Sink whole;
        EXPECT_TRUE(r->extract("a.bin", Sink::write, &whole));
        EXPECT_EQ(whole.got, data);
        EXPECT_GT(whole.pieces, 1u);
        Sink short_write;
        short_write.limit = 1;
        EXPECT_FALSE(r->extract("a.bin", Sink::write, &short_write));
        // Call one is accepted and call two refused; a count of 2 means no third call followed.
        EXPECT_EQ(short_write.pieces, 2u) << "nothing is written after a short write";
        Sink missing;
        EXPECT_FALSE(r->extract("b.bin", Sink::write, &missing));
        for (uint32_t recorded : {10u, 300000u}) {
            auto lying = bytes;
            set_recorded_size(lying, recorded);
            Sink sink;
            auto l = platform::ZipReader::open_memory(lying, st);
            // Opening may refuse the archive or extracting may fail. The sink's content isn't
            // checked, since pieces can arrive before the mismatch is found.
            EXPECT_TRUE(l == nullptr || !l->extract("a.bin", Sink::write, &sink)) << recorded;
        }
    }
    // A flipped byte in stored data fails the checksum at the end.
    auto damaged = slurp(write_zip("stream.zip", {{"a.bin", data}}, true));
    // A local header has 30 fixed bytes, then the 5 of "a.bin", so this flips one bit near the
    // middle of the data. The size stays right and just the checksum can tell.
    damaged[30 + 5 + 100000] ^= 1;
    auto r = platform::ZipReader::open_memory(damaged, st);
    ASSERT_NE(r, nullptr);
    Sink sink;
    EXPECT_FALSE(r->extract("a.bin", Sink::write, &sink));
}

TEST(ZipEntryName, OnlyPlainRelativeNamesAreSafe) {
    struct Case {
        std::string name;
        bool safe;
    };
    // Dots count by whole path component: ".." is refused, "a..b.zmod" is fine. One trailing slash
    // is allowed for a folder, while an empty component inside, as in "a//b", is not.
    const Case cases[] = {
        {"a.zmod", true},
        {"sub/a.zmod", true},
        {"sub/", true},
        {"../x.zmod", false},
        {"/a.zmod", false},
        {"..\\x.zmod", false},
        {"sub/../../x", false},
        {"./a", false},
        {"a/./b", false},
        {"c:evil", false},
        {"", false},
        {"a//b", false},
        {std::string("a\0b", 3), false},
        {"..", false},
        {"a..b.zmod", true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::zip_entry_name_is_safe(c.name), c.safe) << c.name;
}

} // namespace
