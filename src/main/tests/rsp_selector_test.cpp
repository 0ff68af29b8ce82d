// The microcode selector and the logging wrapper, each scenario in a child process (the selector
// reads HSK_AUDIO_LOG once and its counters live for the process).
#include <gtest/gtest.h>

#include <string>

#include "audio_fixture.hpp"
#include "host_callbacks.hpp"
#include "zarn_test/child_process.hpp"

namespace {

using namespace rsp_test;

// Runs a list through the task runner with the program's selector in place.
bool run_selected(Rig& rig, const std::vector<Cmd>& list) {
    // The caller must have installed the selector first, since the microcode is picked inside
    // run_rsp_task. A command takes 8 bytes, so the task's size is 8 times the list's length.
    rig.write_list(list);
    rig.write_task(0x80000000u | kListAddr, int32_t(8 * list.size()));
    return zarn::run_rsp_task(rig.rdram, rig.task());
}

TEST(RspSelector, UnknownTypesRunTheNoOpAndAudioTasksTheMicrocode) {
    auto run = zarn_test::run_in_child([] {
        // Has to come before the first selector call: the variable is read once, and an inherited
        // value would turn the list logging on.
        unsetenv("HSK_AUDIO_LOG");
        Rig rig;
        zarn::set_rsp_ucode_selector({krv::get_rsp_microcode});
        for (uint32_t type : {1u, 7u}) {
            rig.write_task(0x80000000u | kListAddr, 8, type);
            // A copy of the whole memory, so that a write anywhere by the no-op shows in the
            // comparison.
            std::vector<uint8_t> before = rig.mem;
            bool ok = zarn::run_rsp_task(rig.rdram, rig.task());
            std::printf("type %u ok=%d rdram_same=%d\n", type, ok, before == rig.mem);
        }
        // Without a type argument the task is an audio one, which the selector answers with the
        // plain microcode while logging is off.
        rig.write_task(0x80000000u | kListAddr, 8);
        std::printf("audio=%d\n", krv::get_rsp_microcode(rig.task()) == rsp::krv64_audio_ucode);
        for (int i = 0; i < 3; ++i) run_selected(rig, {set_buffer(0, 0, 5)});
        // The lists' last argument, read back from DMEM: three runs still leave 5, as each sets
        // the value anew.
        std::printf("count=%d\n", Rig::dmem16(0x364));
    });
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.out, "type 1 ok=1 rdram_same=1\ntype 7 ok=1 rdram_same=1\naudio=1\ncount=5\n");
    EXPECT_NE(run.err.find("[rsp] task type=7 ucode=0x80001000 ucode_data=0x80100000 ucode_size=0x1000\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("[rsp] unknown task type=1 \u2014 running no-op ucode\n"), std::string::npos);
    // Six tasks reach the selector (two unknown, one direct call, three lists), yet only four are
    // announced. The "unknown task" line does not match this text.
    EXPECT_EQ(zarn_test::count_of(run.err, "[rsp] task type="), 4u);
    EXPECT_EQ(zarn_test::count_of(run.err, "[rsp][aud]"), 0u);
}

TEST(RspSelector, HskAudioLogDefinedAsZeroLogsListsAndAHistogram) {
    auto run = zarn_test::run_in_child([] {
        // Being defined is what counts, so even "0" selects the logging wrapper.
        setenv("HSK_AUDIO_LOG", "0", 1);
        Rig rig;
        // The audio library's globals the report reads.
        rig.put32(0x000604C8, 2);          // voices
        rig.put32(0x000604D0, 0x80200000); // voice records
        rig.put32(0x00200000, 1);          // record 0: flag 1, active
        rig.put32(0x00200004, 5);
        // Records are 344 bytes apart. This one's second word is not written, so the report has
        // flag=2 but act=1.
        rig.put32(0x00200000 + 344, 3); // record 1: flag 1, idle
        // Two hops: this pointer leads to 0x80210000, whose word is the alhead 0x80220000, and the
        // handler lies 8 bytes into that.
        rig.put32(0x00036F54, 0x80210000);
        rig.put32(0x00210000, 0x80220000); // alhead
        rig.put32(0x00220008, 0xABCD);     // handler
        // This word and the next share no bits and are reported together: 0x00F0 and 0x0F00 give
        // 00000FF0.
        rig.put32(0x00104DB0 + 8, 0x00F0);
        rig.put32(0x00104DB0 + 12, 0x0F00);
        zarn::set_rsp_ucode_selector({krv::get_rsp_microcode});
        rig.write_task(0x80000000u | kListAddr, 8 * 41);
        std::printf("logged=%d\n", krv::get_rsp_microcode(rig.task()) == krv::logged_audio_ucode);
        std::vector<Cmd> list(40, cmd(NOOP, 0, 0));
        list.push_back(set_buffer(0, 0, 9)); // 41 commands: only 40 are dumped
        int failures = 0;
        for (int i = 0; i < 256; ++i) failures += !run_selected(rig, list);
        std::printf("failures=%d\n", failures);
    });
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.out, "logged=1\nfailures=0\n");
    EXPECT_EQ(zarn_test::count_of(
                  run.err,
                  "[rsp][aud] data_ptr=0x80102000 data_size=0x148 yield_data_ptr=0x00000000 output_buff=0x00000000\n"),
              8u)
        << run.err;
    // Of 256 runs, eight print the task line and two dump their list, giving 2 x 40 = 80 no-op
    // lines.
    EXPECT_EQ(zarn_test::count_of(run.err, "[rsp][acmd] list @0x80102000 size=0x148:\n"), 2u);
    EXPECT_EQ(zarn_test::count_of(run.err, "  00 000000 00000000\n"), 80u);
    EXPECT_EQ(zarn_test::count_of(run.err, "  08 000000 00000009\n"), 0u);
    // The histogram counts whole lists, beyond the dump's 40 commands: 256 x 40 = 10240 no-ops and
    // 256 of command 08.
    EXPECT_NE(run.err.find("[rsp][acmd-histo] 00:10240 08:256 | in104DB0=00000FF0 in105850=00000000 in106610=00000000\n"
                           "[voice] qw=0 qr=0 handles=0 track=0 hmus=00000000 voices=2 act=1 flag=2 alhead=80220000 "
                           "handler=0000ABCD\n"),
              std::string::npos)
        << run.err;
}

} // namespace
