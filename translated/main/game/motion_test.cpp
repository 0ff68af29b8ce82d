// Motion data: part records decoded by the format, header words and fields, the streaming of a
// motion into its slot's buffer (256 bytes waited for, then 128 a frame), the still-pose
// position, and damaged motions refused without reading outside their data.
#include <regex>

#include "../../tests/motion_fixture.hpp"

namespace {

using namespace motion_test;
using core_test::hex;
using zarn_test::CartFile;

constexpr uint32_t kA = kMotionFirst, kB = kMotionFirst + 1;

// Each of the 19 parts gets an 8-byte absolute record, so a keyframe takes 152 bytes. Part i has x
// = base + i, which makes keyframes and parts distinguishable by value.
Keyframe all_absolute(int base) {
    Keyframe k;
    for (int i = 0; i < 19; ++i) k.push_back({uint32_t(i), 0, 0, Part::Absolute, {base + i, 2 * i, -i}});
    return k;
}

TEST(MotionDecode, PartRecordsByTheFormat) {
    zarn_test::RdramHarness h;
    h.plant_rodata({{game::data::motion_angle_step, kAngleStep}});
    // A step record is 7 bytes long, so the record after it can start at an odd address and the
    // decoder must not assume aligned words.
    constexpr uint32_t kAt = 0x80200001, kRot = 0x80200100, kPos = 0x80200110; // an odd address on purpose
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        float rot[3];
        float pos[3];  // expected position (the preset 7, 7, 7 where none follows)
        float last[3]; // the last absolute position afterwards (preset 10, 20, 30)
        uint32_t length;
    };
    // Angles are compared exactly, so the expected ones are built from the step already rounded to
    // float.
    const float k = float(kAngleStep);
    // The first word holds three 10-bit angles, x lowest, under two flag bits: 0x3FF00801 gives 1,
    // 2 and 1023. Flags 10 add a word of sign-and-magnitude coordinates: in 0x81C96405 the low 11
    // bits, 0x405, are -5, the next 11 are 300 and the top 10, 0x207, are -7. Flags 11 add three
    // bytes in half units: 0x81 is -0.5 and 0x02 is +1, so 10, 20, 30 becomes 9.5, 21, 30.
    const Row rows[] = {
        {"zero word", {0, 0, 0, 0}, {0, 0, 0}, {7, 7, 7}, {10, 20, 30}, 4},
        {"angle fields", {0x3F, 0xF0, 0x08, 0x01}, {k, 2 * k, 1023 * k}, {7, 7, 7}, {10, 20, 30}, 4},
        {"absolute, x sign", {0x80, 0, 0, 0, 0x00, 0x00, 0x04, 0x01}, {0, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, 8},
        {"absolute, every field", {0x80, 0, 0, 0, 0x81, 0xC9, 0x64, 0x05}, {0, 0, 0}, {-5, 300, -7}, {-5, 300, -7}, 8},
        {"absolute, y sign", {0x80, 0, 0, 0, 0x00, 0x20, 0x18, 0x00}, {0, 0, 0}, {0, -3, 0}, {0, -3, 0}, 8},
        {"step from the last absolute", {0xC0, 0, 0, 0, 0x81, 0x02, 0x00}, {0, 0, 0}, {9.5f, 21, 30}, {10, 20, 30}, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        h.write_block(kAt, r.bytes);
        // Both presets are written again for each row because an absolute row changes them. A
        // surviving preset shows that a rotation-only record wrote no position, or that a step
        // left its base alone.
        h.write_floats(kPos, std::vector<float>{7, 7, 7});
        h.write_floats(game::data::last_absolute_pos, std::vector<float>{10, 20, 30});
        h.call(motion_decode_part, {kAt, kRot, kPos});
        EXPECT_EQ(h.v0(), kAt + r.length);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(h.read_f32(kRot + 4 * c), r.rot[c]) << c;
            EXPECT_EQ(h.read_f32(kPos + 4 * c), r.pos[c]) << c;
            EXPECT_EQ(h.read_f32(game::data::last_absolute_pos + 4 * c), r.last[c]) << c;
        }
    }
}

class Motion : public MotionTest {};

TEST_F(Motion, HeaderWordsAndFields) {
    Header hd;
    hd.bytes = {0xA3, 0x80, 0x42, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0xEE, 0xFF};
    boot({{kA, CartFile::plain(motion_file(5, {{}, {}, {}}, 100, 17))}}, {{kA, hd}});
    h.call(motion_frame_count, {kA});
    EXPECT_EQ(h.v0_s32(), 5);
    h.call(motion_turn, {kA});
    EXPECT_EQ(h.f0(), 25.0f);
    h.call(motion_end_pose, {kA});
    EXPECT_EQ(h.v0(), 17u);
    h.call(motion_event_list, {kA});
    // kA is the first motion, so its record starts at the pointer and its event pairs follow the
    // 16 header bytes.
    EXPECT_EQ(h.v0(), h.read_u32(game::data::motion_headers_ptr) + 16);

    // The fill exposes what motion_start leaves alone: everything for an index below the motions,
    // and the 24th byte for a valid one.
    h.fill(kState, 24, 0x55);
    h.call(motion_start, {kState, int32_t(kMotionFirst - 1)});
    EXPECT_EQ(h.read_u8(kState), 0x55) << "indexes below the motions are ignored";
    h.call(motion_start, {kState, kA});
    // The turn given as 100 is stored here as 0x0190, or 400, while motion_turn returns it as
    // 25.0. Header byte 0x42 moves behind the run 3 to 13.
    const std::vector<uint8_t> want = {0, 0, 0x01, 0x90, 5,  1,  3,  17,   3,   4,    5,    6,
                                       7, 8, 9,    10,   11, 12, 13, 0x42, 0xA, 0xEE, 0xFF, 0x55};
    EXPECT_EQ(h.read_block(kState, 24), want);

    // Every slot set up; the offset matrices translate by the negated joint offsets.
    for (int32_t s = 0; s < 4; ++s) {
        EXPECT_NE(h.read_u32(game::data::motion_buffers + 4 * uint32_t(s)), 0u);
        EXPECT_EQ(h.read_s16(motion_slot_at(s) + motion_slot::playing), -1);
        EXPECT_EQ(h.read_u8(motion_slot_at(s) + motion_slot::fresh), 1);
        EXPECT_EQ(s8(game::data::effect_rope + 8 * uint32_t(s) + 3), -1);
    }
    // A matrix takes 64 bytes and its translation begins at byte 48.
    EXPECT_EQ(h.read_f32(game::data::offset_matrices + 64 * 7 + 48), -7.0f);
    EXPECT_EQ(h.read_f32(game::data::offset_matrices + 64 * 7 + 52), 7.0f);
    EXPECT_EQ(h.read_u16(game::data::motion_sounds_on), 1);

    const uint32_t live = h.read_u32(game::data::heap_live_count);
    h.call(motion_term);
    // Six matches the four slot buffers plus the two header blocks whose pointers are null
    // afterwards.
    EXPECT_EQ(h.read_u32(game::data::heap_live_count), live - 6);
    EXPECT_EQ(h.read_u32(game::data::motion_headers_ptr), 0u);
    EXPECT_EQ(h.read_u32(game::data::motion_header_words_ptr), 0u);
}

TEST_F(Motion, StreamsTheFirst256BytesThen128AFrame) {
    // 3 keyframes of 19 absolute records: 456 bytes after the word; a short motion of 152.
    boot({{kA, CartFile::plain(motion_file(5, {all_absolute(0), all_absolute(50), all_absolute(100)}))},
          {kB, CartFile::plain(motion_file(2, {{}, {}}))}});
    h.call(asset_info, {kRec, kA});
    const uint32_t rom = h.read_u32(kRec) + 4, buf = buffer();

    update(kA, 0);
    EXPECT_EQ(dmas(), (std::vector<std::string>{"dma(" + hex(rom) + "," + hex(buf) + ",100)"}));
    EXPECT_EQ(slot_word(motion_slot::read), buf + 152) << "keyframe 0 consumed";
    std::vector<std::string> seen;
    for (int f = 1; f <= 4; ++f) {
        fakes.clear();
        update(kA, f);
        seen.push_back(dmas().empty() ? "-" : dmas()[0]);
    }
    // The 456 bytes arrive as 256, 128 and 72 (0x48), which leaves nothing to request on frames 3
    // and 4.
    EXPECT_EQ(seen, (std::vector<std::string>{"dma(" + hex(rom + 0x100) + "," + hex(buf + 0x100) + ",80)",
                                              "dma(" + hex(rom + 0x180) + "," + hex(buf + 0x180) + ",48)", "-", "-"}));
    EXPECT_EQ(slot_word(motion_slot::remaining), 0u);

    // A file shorter than 260 bytes comes whole with the first read.
    fakes.clear();
    // Two keyframes of 19 rotation-only records of 4 bytes make 152 bytes, the 0x98 expected
    // below.
    update(kB, 0);
    update(kB, 1);
    ASSERT_EQ(dmas().size(), 1u);
    EXPECT_NE(dmas()[0].find(",98)"), std::string::npos) << dmas()[0];

    // The still pose: all remaining bytes in one read, then the frame by the fixed stride, a
    // frame past the count lowered to it.
    fakes.clear();
    // Frame 9 becomes 5, the motion's count, and the read position ends two strides of 98 bytes
    // in, at 196. The second transfer is the rest: 456 - 256 = 200, or 0xC8.
    h.call(motion_slot_set_frame, {kSlot, kA, 9});
    EXPECT_EQ(dmas(), (std::vector<std::string>{"dma(" + hex(rom) + "," + hex(buf) + ",100)",
                                                "dma(" + hex(rom + 0x100) + "," + hex(buf + 0x100) + ",C8)"}));
    EXPECT_EQ(slot_word(motion_slot::read), buf + 98 * 2);
    EXPECT_EQ(slot_half(motion_slot::playing), int16_t(kA));
    EXPECT_EQ(slot_half(motion_slot::last_frame), -1);
}

// Damaged motions: each is refused with a line, the slot never reads past its data, and the
// cartridge is never asked for bytes past the stream buffer.
TEST_F(Motion, DamagedMotionsAreRefused) {
    std::vector<uint8_t> oversized = motion_file(2, {{}, {}});
    // The data exceeds the buffer by 0x40 bytes, hence 0x68C0 against 0x6880 in the expected line.
    oversized.resize(4 + kMotionBufferBytes + 0x40, 0);
    Keyframe short_key = {{1, 0, 0, Part::Absolute, {1, 1, 1}}};
    std::vector<uint8_t> cut = motion_file(3, {all_absolute(0), short_key});
    // This keeps the header word, the whole first keyframe and 8 bytes of the second. There part
    // 0's 4-byte word fits, but part 1's 8-byte record would end at byte 12.
    cut.resize(4 + 152 + 8);
    struct Row {
        const char* what;
        CartFile file;
        uint32_t motion;
        int32_t still_frame; // -1: play frames 0..3 instead
        const char* line;
    };
    // A keyframe covers two frames and needs at least 19 * 4 = 76 bytes, so 20 frames need 20 / 2
    // + 1 = 11 keyframes, 836 or 0x344 bytes. Still frame 10 lies five strides of 98 in, at 490,
    // beyond the 456 bytes of its six keyframes. The checks below pick the fifth row by index, so
    // a row added before it means changing them.
    const Row rows[] = {
        {"frame count beyond the file", CartFile::plain(motion_file(20, {{}, {}})), kA, -1,
         "motion 4935 refused: 20 frames need at least 0x344 bytes of keyframes, its file holds 0x98"},
        {"no header word", CartFile::plain({1, 2}), kA, -1,
         "motion 4935 refused: its file of 2 bytes has no header word"},
        {"packed file", CartFile::packed(motion_file(2, {{}, {}})), kA, -1, "motion 4935 refused: its file is packed"},
        {"index past the motions", CartFile::plain({}), kMotionFirst + kMotionCount, -1,
         "stream: 9358 is not a motion"},
        {"keyframe past the data", CartFile::plain(cut), kA, -1,
         "slot 1 motion 4935: keyframe at +0x98 runs past its 0xA0 bytes; the pose is held"},
        {"still frame past the data", CartFile::plain(motion_file(10, std::vector<Keyframe>(6))), kA, 10,
         "slot 1 motion 4935: frame 10 lies past its data; the pose is held"},
        {"larger than the buffer", CartFile::plain(oversized), kA, 0,
         "motion 4935: its 0x68C0 bytes exceed the stream buffer; 0x6880 are read"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        boot({{kA, r.file}});
        const std::string lines = log_of([&] {
            if (r.still_frame >= 0) {
                h.call(motion_slot_set_frame, {kSlot, r.motion, r.still_frame});
            } else {
                for (int f = 0; f < 4; ++f) update(r.motion, f);
            }
        });
        EXPECT_NE(lines.find(r.line), std::string::npos) << lines;
        const uint32_t buf = buffer(), read = slot_word(motion_slot::read);
        EXPECT_GE(read, buf);
        // The end itself is allowed, since a slot that has consumed everything points one past its
        // last byte.
        EXPECT_LE(read, buf + kMotionBufferBytes);
        uint32_t total = 0;
        const std::regex dma(R"(dma\(([0-9A-F]+),([0-9A-F]+),([0-9A-F]+)\))");
        for (const std::string& d : dmas()) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(d, m, dma));
            const uint32_t ram = uint32_t(std::stoul(m[2], nullptr, 16)), n = uint32_t(std::stoul(m[3], nullptr, 16));
            EXPECT_GE(ram, buf);
            EXPECT_LE(ram + n, buf + kMotionBufferBytes);
            total += n;
        }
        EXPECT_LE(total, kMotionBufferBytes);
        if (r.line == rows[4].line) {
            EXPECT_EQ(read, buf + 0xA0);
            // Part 18 of the first keyframe has x = 0 + 18 and is found at index 19, one above its
            // part number.
            EXPECT_EQ(pos(19, 0), 18.0f) << "frame 0's keyframe holds";
        }
        if (r.still_frame < 0 && r.line != rows[4].line) {
            EXPECT_EQ(pos(1, 0), 0.0f) << "nothing decoded";
        }
    }
}

} // namespace
