// The renderer context's graphics task: each task names its microcode and starts from a reset RSP.
// The display-list side runs without a device, over a microcode database of our own digests.
#include "zarnui/prism_context.hpp"
#include "zarnui/zarnui.hpp"

#include "zarn_test/child_process.hpp"

#include "prism/application.hpp"
#include "prism/dl/gbi.hpp"
#include "prism/dl/interpreter.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zarnui::renderer {
namespace {

constexpr uint32_t kRdramSize = 0x100000;
// Microcode segments (text, data) of two versions, and a display list for each.
constexpr uint32_t kTextA = 0x10000, kDataA = 0x20000, kTextB = 0x30000, kDataB = 0x40000;
constexpr uint32_t kListA = 0x50000, kListB = 0x50100;
constexpr uint32_t kSegmentLength = 0x100;

class PrismContextTask : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t x = 0x2545F491;
        for (uint32_t a = kTextA; a < kDataB + kSegmentLength; ++a) {
            x = x * 1103515245u + 12345u;
            rdram[a] = uint8_t(x >> 16);
        }
        text = {{kSegmentLength, digest(kTextA), {&f3dex}}, {kSegmentLength, digest(kTextB), {&f3dex2}}};
        data = {{kSegmentLength, digest(kDataA), {&f3dex}}, {kSegmentLength, digest(kDataB), {&f3dex2}}};
        database = {text, data};

        Prism::Application::Core core;
        core.rdram = rdram.data();
        core.miInterruptRegister = &mi;
        Prism::ApplicationConfiguration config;
        config.useDefaultAppDataPath = false;
        config.useConfigurationFile = false;
        auto app = std::make_unique<Prism::Application>(core, config);
        app->interpreter = std::make_unique<Prism::Interpreter>();
        app->state = std::make_unique<Prism::State>(rdram.data(), &mi, nullptr, kRdramSize);
        app->interpreter->setState(app->state.get());
        app->setMicrocodeDatabase(&database);
        context = std::make_unique<PrismContext>(rdram.data(), std::move(app));

        // List A (F3DEX): segment 6 set by a move-word, then the end. List B (F3DEX2): the end.
        word(kListA, 0xBC001806);
        word(kListA + 4, 0x00123400);
        word(kListA + 8, 0xB8000000);
        word(kListB, 0xDF000000);
    }

    uint64_t digest(uint32_t at) { return XXH3_64bits(rdram.data() + at, kSegmentLength); }
    void word(uint32_t at, uint32_t value) { std::memcpy(&rdram[at], &value, 4); }

    // A graphics task as the runtime hands it over: 16 host-order words, KSEG0 addresses.
    std::string send(uint32_t ucode, uint32_t ucode_data, uint32_t list) {
        uint32_t task[16] = {};
        task[0] = 1;
        task[0x10 / 4] = 0x80000000u | ucode;
        task[0x18 / 4] = 0x80000000u | ucode_data;
        task[0x30 / 4] = 0x80000000u | list;
        ::testing::internal::CaptureStderr();
        context->send_dl(reinterpret_cast<const n64os::OSTask*>(task));
        return ::testing::internal::GetCapturedStderr();
    }

    Prism::Interpreter& interpreter() { return *context->app->interpreter; }
    Prism::RSP& rsp() { return *context->app->state->rsp; }

    std::vector<uint8_t> rdram = std::vector<uint8_t>(kRdramSize, 0);
    uint32_t mi = 0;
    Prism::GBIInfo f3dex{"Test F3DEX", Prism::GBIUCode::F3DEX, {}, 0};
    Prism::GBIInfo f3dex2{"Test F3DEX2", Prism::GBIUCode::F3DEX2, {}, 0};
    std::vector<Prism::GBIHashGroup> text, data;
    Prism::GBIDatabase database;
    std::unique_ptr<PrismContext> context;
};

TEST_F(PrismContextTask, EachTaskSelectsItsMicrocodeAndStartsFromAResetRsp) {
    EXPECT_EQ(interpreter().hleGBI, nullptr);
    std::string err = send(kTextA, kDataA, kListA);
    ASSERT_NE(interpreter().hleGBI, nullptr) << err;
    EXPECT_EQ(interpreter().hleGBI->ucode, Prism::GBIUCode::F3DEX);
    EXPECT_NE(err.find("name='Test F3DEX' enum=6 (text=0x10000 data=0x20000)"), std::string::npos) << err;
    EXPECT_EQ(rsp().projectionFlag, 1u); // the F3D family's constants
    EXPECT_EQ(rsp().segments[6], 0x00123400u) << "list A ran under F3DEX";
    EXPECT_EQ(mi & 1u, 1u) << "the SP interrupt";

    // State left by task A, then task B under the other microcode: its list touches nothing, so
    // what it finds is the reset state.
    rsp().modelMatrixStackSize = 5;
    rsp().projectionIndex = 3;
    err = send(kTextB, kDataB, kListB);
    ASSERT_NE(interpreter().hleGBI, nullptr) << err;
    EXPECT_EQ(interpreter().hleGBI->ucode, Prism::GBIUCode::F3DEX2);
    EXPECT_NE(err.find("name='Test F3DEX2' enum=7"), std::string::npos) << err;
    EXPECT_EQ(rsp().projectionFlag, 4u); // the F3DEX2 family's constants
    EXPECT_EQ(rsp().segments[6], 0u);
    EXPECT_EQ(rsp().modelMatrixStackSize, 1);
    EXPECT_EQ(rsp().projectionIndex, -1);

    // Back to A: the same record, found again, and the list decoded with its table once more.
    err = send(kTextA, kDataA, kListA);
    EXPECT_EQ(interpreter().hleGBI->ucode, Prism::GBIUCode::F3DEX);
    EXPECT_EQ(rsp().segments[6], 0x00123400u);
    // The same addresses again are not looked up a second time.
    err = send(kTextA, kDataA, kListA);
    EXPECT_EQ(err.find("matched ucode"), std::string::npos) << err;
}

TEST_F(PrismContextTask, AnUnknownMicrocodeInterpretsNothing) {
    const std::string err = send(kTextA, kDataB, kListA);
    EXPECT_EQ(interpreter().hleGBI, nullptr);
    EXPECT_NE(err.find("Unable to find a GBI that is shared between the text and data segment"), std::string::npos)
        << err;
    EXPECT_EQ(rsp().segments[6], 0u) << "list A was not interpreted";
    EXPECT_EQ(mi & 1u, 1u) << "the task still ends with the SP interrupt";
}

// A game that alternates an unknown microcode with a known one: the unknown one is looked up and
// reported once and the program told once; its lists draw nothing and its tasks still end; the
// known one's lists are still drawn each time.
TEST_F(PrismContextTask, AnUnknownMicrocodeIsReportedAndToldOnceAcrossAlternatingTasks) {
    static int told = 0;
    told = 0;
    set_unknown_microcode_handler([] { ++told; });
    std::string err;
    for (int round = 0; round < 3; ++round) {
        mi = 0;
        err += send(kTextA, kDataB, kListA);
        EXPECT_EQ(interpreter().hleGBI, nullptr);
        EXPECT_EQ(rsp().segments[6], 0u) << "round " << round << ": the unknown task's list interprets nothing";
        EXPECT_EQ(mi & 1u, 1u) << "round " << round << ": its task ends";
        err += send(kTextA, kDataA, kListA);
        ASSERT_NE(interpreter().hleGBI, nullptr) << err;
        EXPECT_EQ(rsp().segments[6], 0x00123400u) << "round " << round << ": the known task's list is drawn";
    }
    set_unknown_microcode_handler(nullptr);
    EXPECT_EQ(zarn_test::count_of(err, "Unable to find a GBI that is shared"), 1u) << err;
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace zarnui::renderer
