/*
 * Feeds the BPS patch reader with patches that a builder assembles action by action, and checks
 * its result code, its output and what it leaves behind on failure. Hand-written bytes cover
 * malformed headers and footers, random action sequences are compared with a simple byte-wise
 * model, and a separate group covers the checksums. Applying a patch and judging its footer are
 * two steps: the check takes the source, the patch and the output that the first step produced.
 */
#include "zarn/mods/bps.hpp"
#include "zarn_test/bps_builder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace {

using zarn::mods::apply_bps_patch;
using zarn::mods::bps_patch_check_failure;
using Bytes = std::vector<uint8_t>;

using PatchBuilder = zarn_test::BpsPatchBuilder;
const auto put_varint = zarn_test::put_bps_number;

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

TEST(BpsPatch, Cases) {
    const Bytes src = text("abcdefgh");
    // Expected codes: 0 means applied, 1 a malformed patch or one beyond the limits, 2 a source of
    // another size than the patch declares. The output is compared only for 0.
    struct Case {
        const char* what;
        Bytes patch;
        int result;
        std::string output;
    };
    Bytes declared_huge = PatchBuilder(8, uint64_t(zarn::mods::kMaxBpsTargetSize) + 1).source_read(8).done();
    Bytes overflow{'B', 'P', 'S', '1'};
    // The high bit marks a number's last byte, so eleven 0x7F bytes carry on for 77 bits before
    // 0x80 ends them.
    overflow.insert(overflow.end(), 11, 0x7F); // a varint that does not fit in 64 bits
    overflow.push_back(0x80);
    overflow.insert(overflow.end(), 20, 0);
    Bytes bad_magic = PatchBuilder(8, 8).source_read(8).done();
    bad_magic[3] = '2';
    Bytes trunc_varint = text("BPS1");
    // 0x08 lacks the end bit, so the reader looks for another byte and finds none.
    trunc_varint.push_back(0x08);

    // A source read takes the bytes at the current output position, so after seven target bytes a
    // read of two would need source bytes 7 and 8, one past the end. A source copy has its own
    // position, moved by a signed step and then by the length: +6 gives "gh" and leaves it at 8,
    // -8 gives "ab" and leaves it at 2, +2 gives "ef". A target copy may overlap its own output,
    // which is how "abc" and a copy of five bytes become "abcabcab".
    const Case cases[] = {
        {"magic only", text("BPS1"), 1, ""},
        {"wrong magic", bad_magic, 1, ""},
        {"varint past the end", trunc_varint, 1, ""},
        {"varint overflow", overflow, 1, ""},
        {"no actions", PatchBuilder(8, 0).done(), 0, ""},
        {"no actions, metadata skipped", PatchBuilder(8, 0, "<xml/>").done(), 0, ""},
        {"source size one short", PatchBuilder(7, 8).source_read(7).done(), 2, ""},
        {"source size one long", PatchBuilder(9, 8).source_read(8).done(), 2, ""},
        {"copy of the source", PatchBuilder(8, 8).source_read(8).done(), 0, "abcdefgh"},
        {"declared target size ignored", PatchBuilder(8, 100).source_read(3).done(), 0, "abc"},
        {"footer crcs not checked", PatchBuilder(8, 3).source_read(3).done(0xEE), 0, "abc"},
        {"target read", PatchBuilder(8, 5).source_read(2).target_read("XYZ").done(), 0, "abXYZ"},
        {"source read past the source", PatchBuilder(8, 9).source_read(9).done(), 1, ""},
        {"source read after target data", PatchBuilder(8, 9).target_read("1234567").source_read(2).done(), 1, ""},
        {"source copy back and forth", PatchBuilder(8, 6).source_copy(2, 6).source_copy(2, -8).source_copy(2, 2).done(),
         0, "ghabef"},
        {"source copy before the start", PatchBuilder(8, 2).source_copy(2, -1).done(), 1, ""},
        {"source copy past the end", PatchBuilder(8, 2).source_copy(2, 7).done(), 1, ""},
        {"target copy repeats one byte", PatchBuilder(8, 5).target_read("z").target_copy(4, 0).done(), 0, "zzzzz"},
        {"target copy repeats a run", PatchBuilder(8, 8).target_read("abc").target_copy(5, 0).done(), 0, "abcabcab"},
        {"target copy with nothing written", PatchBuilder(8, 1).target_copy(1, 0).done(), 1, ""},
        {"target copy at the output's end", PatchBuilder(8, 2).target_read("a").target_copy(1, 1).done(), 1, ""},
        {"target copy before the start", PatchBuilder(8, 2).target_read("a").target_copy(1, -1).done(), 1, ""},
        {"declared target size above the cap", declared_huge, 1, ""},
        {"output above the cap",
         PatchBuilder(8, 1).target_read("a").target_copy(zarn::mods::kMaxBpsTargetSize, 0).done(), 1, ""},
    };
    for (const auto& c : cases) {
        // Recognizable earlier content shows whether a refused patch leaves the target as it was.
        Bytes target = text("untouched");
        int r = apply_bps_patch(src, c.patch, target);
        EXPECT_EQ(r, c.result) << c.what;
        if (c.result == 0)
            EXPECT_EQ(std::string(target.begin(), target.end()), c.output) << c.what;
        else
            EXPECT_EQ(target, text("untouched")) << c.what;
    }
}

TEST(BpsPatch, ADeclaredTargetCostsNoMemoryBeyondTheInputs) {
    // A tiny patch may declare any target size; it must be refused above the largest cartridge
    // and never make the reader set aside the declared size before the actions produce it.
    const Bytes src = text("abcdefgh");
    Bytes target;
    EXPECT_EQ(apply_bps_patch(src, PatchBuilder(8, uint64_t(256) << 20).source_read(1).done(), target), 1);
    EXPECT_EQ(apply_bps_patch(src, PatchBuilder(8, (uint64_t(64) << 20) + 1).source_read(1).done(), target), 1);

    const Bytes at_cap = PatchBuilder(8, uint64_t(64) << 20).source_read(8).done();
    ASSERT_LE(at_cap.size(), 30u);
    ASSERT_EQ(apply_bps_patch(src, at_cap, target), 0);
    EXPECT_EQ(target, src);
    EXPECT_LT(target.capacity(), size_t(1) << 20) << "the declared 64 MiB were reserved";

    // A run repeated up to the cap is real output and still allowed.
    const Bytes run = PatchBuilder(8, uint64_t(64) << 20).target_read("z").target_copy((64u << 20) - 1, 0).done();
    ASSERT_EQ(apply_bps_patch(src, run, target), 0);
    EXPECT_EQ(target.size(), size_t(64) << 20);
    EXPECT_EQ(target.back(), 'z');
}

TEST(BpsPatch, ActionsMustEndWhereTheFooterBegins) {
    const Bytes src = text("abcdefgh");
    // Target data running into the footer pushes the read offset past it.
    Bytes p = PatchBuilder(8, 4).done();
    Bytes into_footer(p.begin(), p.end() - 12);
    // The low two bits hold the action and the rest the length minus one: 13 << 2 | 1 = 0x35, or
    // 0xB5 with the end bit. The reader takes the last 12 of the 14 x bytes for the footer, which
    // leaves only two for a read of 14.
    into_footer.push_back(((14 - 1) << 2) | 1 | 0x80); // TargetRead of 14 bytes, one-byte varint
    into_footer.insert(into_footer.end(), 14, 'x');
    Bytes target;
    EXPECT_EQ(apply_bps_patch(src, into_footer, target), 1);

    // Fewer than 12 bytes after the header.
    Bytes tiny = text("BPS1");
    // The three numbers are source size, target size and metadata size.
    put_varint(tiny, 8);
    put_varint(tiny, 0);
    put_varint(tiny, 0);
    tiny.push_back(0);
    EXPECT_EQ(apply_bps_patch(src, tiny, target), 1);
    // Metadata that runs to the end leaves no room for the actions.
    Bytes meta = text("BPS1");
    put_varint(meta, 8);
    put_varint(meta, 0);
    put_varint(meta, 12);
    meta.insert(meta.end(), 12, 0);
    EXPECT_EQ(apply_bps_patch(src, meta, target), 1);
}

// Plain byte-by-byte application of a well-formed patch, to check the fast paths against.
Bytes reference_apply(const Bytes& src, const std::vector<std::array<int64_t, 3>>& actions, const Bytes& data) {
    Bytes out;
    // Positions of the source copy and the target copy. They persist across actions, and each step
    // is relative to where the previous copy of that kind ended.
    int64_t so = 0, to = 0;
    size_t di = 0;
    for (auto [kind, len, delta] : actions) {
        for (int64_t i = 0; i < len; ++i) {
            switch (kind) {
            case 0: out.push_back(src[out.size()]); break;
            case 1: out.push_back(data[di++]); break;
            case 2:
                if (i == 0) so += delta;
                out.push_back(src[size_t(so++)]);
                break;
            default:
                if (i == 0) to += delta;
                // Copying one byte at a time lets a run read bytes it has just written, which a
                // single block copy would not reproduce.
                out.push_back(out[size_t(to++)]);
                break;
            }
        }
    }
    return out;
}

TEST(BpsPatch, RandomPatchesMatchPlainApplication) {
    std::mt19937 rng(12345);
    Bytes src(300);
    for (auto& b : src) b = uint8_t(rng());
    for (int round = 0; round < 300; ++round) {
        PatchBuilder pb(src.size(), 0);
        std::vector<std::array<int64_t, 3>> actions;
        Bytes data;
        // These mirror the reader's two copy positions and its output length, because a copy
        // action stores only a step from the previous position.
        int64_t so = 0, to = 0;
        size_t out_size = 0;
        for (int n = 0; n < 12; ++n) {
            int kind = int(rng() % 4);
            int64_t len = 1 + int64_t(rng() % 40);
            // A source read is chosen only while it stays inside the 300 source bytes. Otherwise
            // the choice falls through to a target read, as does a target copy before there is any
            // output.
            if (kind == 0 && out_size + size_t(len) <= src.size()) {
                pb.source_read(uint64_t(len));
                actions.push_back({0, len, 0});
            } else if (kind == 2) {
                // Start plus length stays below the source size: with a length of 40 the start is
                // at most 259, and the copy ends before 299.
                int64_t target_pos = int64_t(rng() % (src.size() - size_t(len)));
                pb.source_copy(uint64_t(len), target_pos - so);
                actions.push_back({2, len, target_pos - so});
                so = target_pos + len;
            } else if (kind == 3 && out_size > 0) {
                // The start need only lie in existing output; the length may run past it because
                // the copy produces the bytes it then reads.
                int64_t target_pos = int64_t(rng() % out_size);
                // Long runs over a short distance exercise the repeating copy.
                len = 1 + int64_t(rng() % 200);
                pb.target_copy(uint64_t(len), target_pos - to);
                actions.push_back({3, len, target_pos - to});
                to = target_pos + len;
            } else {
                std::string d;
                for (int64_t i = 0; i < len; ++i) d.push_back(char(rng()));
                pb.target_read(d);
                data.insert(data.end(), d.begin(), d.end());
                actions.push_back({1, len, 0});
            }
            out_size += size_t(len);
        }
        Bytes target;
        ASSERT_EQ(apply_bps_patch(src, pb.done(), target), 0) << round;
        ASSERT_EQ(target, reference_apply(src, actions, data)) << round;
    }
}

// A patch that applies is still refused when its footer disagrees: a damaged patch, one made for
// another ROM of the same size, or one whose actions give less than the size it declares.
TEST(BpsPatch, FooterChecksRefuseWhatTheActionsAloneWouldAccept) {
    const Bytes src = text("abcdefgh");
    const Bytes other = text("abcdefgX"); // another source of the same size
    const Bytes want = text("abXYZ");
    const PatchBuilder good = PatchBuilder(8, 5).source_read(2).target_read("XYZ");
    Bytes damaged = good.done_with_checks(src, want);
    // The footer takes the last 12 bytes, so size - 13 is the byte just before it. Z becomes [,
    // which spoils the output as well, yet the report names the patch: its own checksum is tested
    // before the output's.
    damaged[damaged.size() - 13] ^= 0x01; // the last data byte: still well-formed, its own CRC no longer matches
    struct Case {
        const char* what;
        Bytes patch;
        std::string failure;
    };
    // The last two rows carry true checksums for the patch and the source. One declares 6 bytes
    // and gets 5; the other keeps the length right with abXYW, so only the target checksum can
    // tell it apart.
    const Case cases[] = {
        {"true checks", good.done_with_checks(src, want), ""},
        {"metadata is allowed",
         PatchBuilder(8, 5, "<m/>").source_read(2).target_read("XYZ").done_with_checks(src, want), ""},
        {"zero footer", good.done(), "the patch file is damaged (its checksum does not match)"},
        {"damaged patch", damaged, "the patch file is damaged (its checksum does not match)"},
        {"made for another source", good.done_with_checks(other, want),
         "the patch was made for another ROM (the ROM's checksum does not match)"},
        {"output shorter than declared",
         PatchBuilder(8, 6).source_read(2).target_read("XYZ").done_with_checks(src, want),
         "the patch produced 5 bytes where it declares 6"},
        {"wrong target checksum", good.done_with_checks(src, text("abXYW")),
         "the patched ROM is not the one the patch declares (its checksum does not match)"},
    };
    for (const Case& c : cases) {
        Bytes target;
        // Applying must succeed in each case, since it does not look at the checksums; only the
        // second call judges them.
        ASSERT_EQ(apply_bps_patch(src, c.patch, target), 0) << c.what;
        EXPECT_EQ(bps_patch_check_failure(src, c.patch, target), c.failure) << c.what;
    }
    // The CRC-32 itself, against the published check value of "123456789".
    EXPECT_EQ(zarn::mods::bps_crc32(text("123456789")), 0xCBF43926u);
}

} // namespace
