// The screen update's decisions: instant presents, blank VIs, "Present Early" mode and the full
// sync's early present, the paused replay, the inspector's settings that travel with workloads
// and presents, and the sampled log line.
#include "prism/dl/state.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/frame_handover.hpp"
#include "prism/inspector_state.hpp"
#include "prism/present_queue.hpp"
#include "prism/render_configuration.hpp"
#include "prism/workload_queue.hpp"
#include "scanning_vi.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace Prism;

namespace {

// The VI showing the image at `address`: its origin is one line in.
VI shownVI(uint32_t address, uint32_t status = 0x3202) {
    return scanningVI(address + ((status & 3) == 3 ? 1280 : (status & 3) == 2 ? 640 : 0), status);
}

// Queues without threads, a State handing over through the hand-over, and every present consumed
// at once so the ring never fills.
struct Rig {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000, 0);
    uint32_t mi = 0;
    State state{rdram.data(), &mi, nullptr, uint32_t(rdram.size())};
    WorkloadQueue workloads;
    PresentQueue presents;
    EnhancementConfiguration enhancement;
    FrameHandOver handOver;

    Rig() {
        handOver.workloadQueue = &workloads;
        handOver.presentQueue = &presents;
        handOver.enhancementConfig = &enhancement;
        handOver.state = &state;
        state.handOver = [this](State& s) { handOver.submit(s); };
    }
    bool update(const VI& vi, bool instant = false) {
        const bool pushed = handOver.updateScreen(vi, rdram.data(), uint32_t(rdram.size()), instant);
        consumeAll();
        return pushed;
    }
    void consumeAll() {
        std::lock_guard lock(presents.cursorMutex);
        presents.releaseCursor = presents.writeCursor;
    }
    const Present& lastPresent() const { return presents.presents[presents.lastPresentIndex()]; }
    // A drawn pair at an address: one fill rectangle (a fill is an image candidate).
    void drawPair(uint32_t address) {
        Workload& w = state.workload();
        w.addFramebufferPair(address, 0, 2, 320, 0);
        DrawCall call;
        call.otherModeH = 3u << 20;
        w.currentFramebufferPair().addProjection(0, 3);
        w.currentFramebufferPair().addDrawCall(call);
    }
};

} // namespace

TEST(ScreenUpdate, InstantAlwaysPresentsAndBlankImagesCopyNothing) {
    struct Row {
        const char* name;
        uint32_t status;
        bool instant;
        bool pushedAgain; // a second call with the same VI
        size_t imageBytes;
    } rows[] = {
        {"16-bit, repeated", 0x3202, false, false, 320u * 240u * 2u},
        {"16-bit, instant", 0x3202, true, true, 320u * 240u * 2u},
        {"32-bit image", 0x3203, false, false, 320u * 240u * 4u},
        {"blank, repeated", 0x3200, false, false, 0},
        {"blank, instant", 0x3200, true, true, 0},
    };
    for (const Row& row : rows) {
        Rig rig;
        EXPECT_TRUE(rig.update(shownVI(0x100000, row.status), row.instant)) << row.name;
        EXPECT_EQ(rig.update(shownVI(0x100000, row.status), row.instant), row.pushedAgain) << row.name;
        EXPECT_EQ(rig.lastPresent().rdramImage.size(), row.imageBytes) << row.name;
        EXPECT_EQ(rig.lastPresent().presentId, rig.handOver.presentCounter) << row.name;
    }
}

TEST(ScreenUpdate, PresentEarlyLeavesPresentingToTheFullSync) {
    Rig rig;
    rig.enhancement.presentationMode = EnhancementConfiguration::PresentationMode::PresentEarly;
    // VI updates keep the bookkeeping but present nothing.
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(rig.update(shownVI(i / 2 % 2 == 0 ? 0x100000 : 0x200000)));
    }
    EXPECT_EQ(rig.handOver.presentCounter, 0u);
    EXPECT_EQ(rig.handOver.history.gameRate(), 30u);

    // A frame whose last drawn pair is what the VI shows is presented before the full sync returns.
    rig.drawPair(0x100000);
    rig.drawPair(0x200000);
    rig.state.fullSync();
    EXPECT_EQ(rig.handOver.presentCounter, 1u);
    EXPECT_EQ(rig.lastPresent().vi.fbAddress(), 0x200000u);
    EXPECT_EQ(rig.lastPresent().workloadId, 1u);
    rig.consumeAll();

    // A frame the VI does not show, and one drawn while the present flag asks for immediate
    // presents, present nothing early.
    rig.drawPair(0x300000);
    rig.state.fullSync();
    EXPECT_EQ(rig.handOver.presentCounter, 1u);
    {
        std::lock_guard lock(rig.workloads.ringMutex);
        rig.workloads.releaseCursor = rig.workloads.writeCursor; // the workload thread caught up
    }
    rig.presents.presentFlags = 1;
    rig.drawPair(0x200000);
    rig.state.fullSync();
    EXPECT_EQ(rig.handOver.presentCounter, 1u);
    // Then VI updates present again.
    EXPECT_TRUE(rig.update(shownVI(0x100000)));
}

TEST(ScreenUpdate, WhilePausedTheLastWorkloadAndPresentRunAgain) {
    Rig rig;
    rig.drawPair(0x100000);
    rig.state.fullSync();
    EXPECT_TRUE(rig.update(shownVI(0x100000)));
    const uint32_t lastWorkload = rig.workloads.lastWorkloadIndex();
    const uint32_t lastPresent = rig.presents.lastPresentIndex();

    rig.state.inspectorPaused = true;
    EXPECT_FALSE(rig.update(shownVI(0x200000))); // nothing new is pushed
    EXPECT_EQ(rig.handOver.workloadCounter, 2u);
    EXPECT_EQ(rig.handOver.presentCounter, 2u);
    const Workload& w = rig.workloads.workloads[lastWorkload];
    EXPECT_EQ(w.workloadId, 2u);
    EXPECT_EQ(w.presentId, 1u);
    EXPECT_EQ(w.repeat, 1);
    const Present& p = rig.presents.presents[lastPresent];
    EXPECT_EQ(p.presentId, 2u);
    EXPECT_EQ(p.workloadId, 2u);
    EXPECT_EQ(p.repeat, 1);
    EXPECT_EQ(rig.workloads.readCursor, lastWorkload);
    EXPECT_EQ(rig.presents.readCursor, lastPresent);
    EXPECT_EQ(rig.presents.writeCursor, (lastPresent + 1) % 4);
    // The VI seen while paused was not taken in: after the pause it counts as a change.
    rig.state.inspectorPaused = false;
    EXPECT_TRUE(rig.update(shownVI(0x200000)));
}

TEST(ScreenUpdate, TheLogLineNamesTheFramebufferAndTheViFields) {
    const VI vi = shownVI(0x100000, 0x3242); // serrate on
    EXPECT_EQ(presentLogLine(vi, nullptr),
              "[hsk][present] visible=1 fbAddr=0x100000 fbFound=0 fbW=-1 viW=320 siz=-1/2 serrate=1 origin=0x100280 "
              "h=108..748 v=37..511 xs=0x200/0x0 ys=0x400/0x0\n");
    Framebuffer fb;
    fb.width = 320;
    fb.siz = 2;
    EXPECT_NE(presentLogLine(vi, &fb).find("fbFound=1 fbW=320 viW=320 siz=2/2"), std::string::npos);
}

TEST(ScreenUpdate, TheInspectorsSettingsTravelWithEachWorkloadAndItsPresents) {
    Rig rig;
    InspectorState inspector;
    rig.handOver.inspector = &inspector;
    inspector.viewDepthBuffer = true;
    inspector.viewFramebuffer = 1;
    inspector.viewFramebufferAddress = 0x200000;
    inspector.viewDrawCall = 3;
    inspector.interpolationWeight = 0.25f;
    inspector.freeCamera.enabled = true;
    inspector.freeCamera.targetIndex = 2;
    inspector.freeCamera.view.m[3][1] = 4.0f;
    inspector.freeCamera.invView.m[3][1] = -4.0f;
    inspector.freeCamera.proj.m[2][3] = -1.0f;
    inspector.freeCamera.nearPlane = 10.0f;
    inspector.freeCamera.farPlane = 500.0f;
    inspector.freeCamera.fovRadians = 1.0f;
    rig.drawPair(0x100000);
    rig.state.fullSync();
    const Workload& handed = rig.workloads.workloads[rig.workloads.lastWorkloadIndex()];
    EXPECT_EQ(handed.inspectorView, (InspectorView{true, 1, 0x200000, 3, 0.25f}));
    EXPECT_EQ(handed.freeCamera, static_cast<const FreeCameraSettings&>(inspector.freeCamera));
    EXPECT_EQ(handed.repeat, 0);

    // The present shows what the workload was given, not what the inspector says meanwhile.
    inspector.viewFramebuffer = -1;
    EXPECT_TRUE(rig.update(shownVI(0x100000)));
    EXPECT_EQ(rig.lastPresent().useOverride, 1);
    EXPECT_EQ(rig.lastPresent().overrideAddress, 0x200000u);

    // A replay takes the settings of the moment, its present too.
    rig.state.inspectorPaused = true;
    inspector.viewFramebuffer = 0;
    inspector.viewFramebufferAddress = 0x100000;
    inspector.viewDrawCall = 7;
    inspector.freeCamera.enabled = false;
    const uint32_t replayed = rig.workloads.lastWorkloadIndex();
    rig.update(shownVI(0x100000));
    EXPECT_EQ(rig.workloads.workloads[replayed].inspectorView, (InspectorView{true, 0, 0x100000, 7, 0.25f}));
    EXPECT_FALSE(rig.workloads.workloads[replayed].freeCamera.enabled);
    EXPECT_EQ(rig.workloads.workloads[replayed].repeat, 1);
    EXPECT_EQ(rig.lastPresent().overrideAddress, 0x100000u);
    EXPECT_EQ(rig.lastPresent().useOverride, 1);

    // Back to the VI's image with the next frame.
    rig.state.inspectorPaused = false;
    inspector.viewFramebuffer = -1;
    {
        std::lock_guard lock(rig.workloads.ringMutex);
        rig.workloads.releaseCursor = rig.workloads.writeCursor;
    }
    rig.drawPair(0x100000);
    rig.state.fullSync();
    EXPECT_TRUE(rig.update(shownVI(0x200000)));
    EXPECT_EQ(rig.lastPresent().useOverride, 0);
}
