/*
 * Runs the render side of a four-slot ring of workloads. The worker thread takes a slot, refreshes
 * its parameters from the shared configuration, matches the workload with the previous game frame
 * and renders one or more frames, with in-between frames when the target rate exceeds the game's.
 * Present counters tell the presenting side how many interpolated frames are ready, and a slot is
 * released once its work is done. A second thread can submit tiny idle jobs. setup must come
 * before use, and requestStop before joinThreads.
 */
#include "prism/workload_queue.hpp"

#include "prism/application.hpp"
#include "prism/present_queue.hpp"
#include "prism/shader_library.hpp"

#include "platform/platform.hpp"
#include "ring_cursors.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace Prism {

namespace {

// The steady clock does not jump when the system time is set, which the pacing differences depend
// on.
int64_t steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool noInterpolation() {
    // The environment is read on the first call and the answer kept, so a later change of the
    // variable has no effect.
    static const bool set = platform::env_defined("HSK_NO_INTERP");
    return set;
}

} // namespace

// Decides how many frames to render for one workload. Each workload adds T to accumulated and each
// frame uses up G, so the remainder carries over. With G 30 and T 50 the counts run 1, 2, 2: five
// frames for three game frames. G must not be 0 when interpolating, and T must exceed G for the
// result to be at least 1.
uint32_t InterpolationState::plan(bool interpolating, uint32_t G, uint32_t T) {
    if (interpolating) {
        if (G != lastGameRate || T != lastTargetRate) {
            accumulated = used = 0;
            lastGameRate = G;
            lastTargetRate = T;
        }
        accumulated += T;
        uint32_t frames = static_cast<uint32_t>((accumulated - used) / G);
        // After a wait for the presenting side one frame is dropped, and its share is counted as
        // used so that later weights do not lag. With a single frame planned the flag stays set
        // for a later workload.
        if (frames >= 2 && caughtUp) {
            used += G;
            frames -= 1;
            caughtUp = false;
        }
        return frames;
    }
    // Starting from zero keeps old remainders out of the next interpolated stretch. With T at 0
    // the state is left alone.
    if (T != 0) {
        accumulated = used = 0;
        lastGameRate = G;
        lastTargetRate = T;
    }
    return 1;
}

// Gives the span between two game frames that the next rendered frame covers: where the preceding
// one stood and where this one stands. With G 20 and T 60 the three frames get 0 to 1/3, 1/3 to
// 2/3 and 2/3 to 1.
void InterpolationState::weights(uint32_t G, uint32_t T, float& previousWeight, float& currentWeight) const {
    // The signed casts matter, as the sum can be below zero. With G 30 and T 50, the second
    // workload starts at 30 - 100 + 50 = -20, which is clamped to a previous weight of 0, while
    // the current weight is 10/50 = 0.2.
    const double base =
        static_cast<double>(static_cast<int64_t>(used) - static_cast<int64_t>(accumulated) + static_cast<int64_t>(T));
    previousWeight = static_cast<float>(std::clamp(base / T, 0.0, 1.0));
    currentWeight = static_cast<float>(std::clamp((base + G) / T, 0.0, 1.0));
}

WorkloadQueue::WorkloadQueue() {
    for (Workload& w : workloads) {
        w.reset();
    }
}

void WorkloadQueue::requestStop() {
    running.exchange(false);
    // A waiter holds its mutex from testing the condition until it sleeps. Taking each mutex once
    // after clearing running means a waiter either sees the new value or is already asleep when
    // the notify comes. Without this a wake-up could be lost and the join would hang.
    for (std::mutex* m : {&ringMutex, &idleMutex, &processedMutex}) {
        std::lock_guard lock(*m);
    }
    ringCondition.notify_all();
    idleCondition.notify_all();
    processedCondition.notify_all();
    if (ext.sharedResources != nullptr) {
        { std::lock_guard lock(ext.sharedResources->countersMutex); }
        ext.sharedResources->countersCondition.notify_all();
    }
}

void WorkloadQueue::joinThreads() {
    if (workloadThread.joinable()) {
        workloadThread.join();
    }
    if (idleThread.joinable()) {
        idleThread.join();
    }
    { std::lock_guard lock(processedMutex); }
    processedCondition.notify_all();
}

// The threads are stopped first because they use everything released below. Borrowed draw buffers
// go back to their record before either owner is destroyed.
WorkloadQueue::~WorkloadQueue() {
    requestStop();
    joinThreads();
    returnDrawBuffers();
    queryPool.reset();
    depthTarget.reset();
    texturePool = TexturePool();
    worldProcessor.reset();
    rspProcessor.reset();
    framebufferStorage.reset();
    framebufferRenderer.reset();
    velocityUploader.reset();
    tileUploader.reset();
    drawUploader.reset();
    processOutputs.reset();
    drawBuffers.reset();
    for (int i = 3; i >= 0; i--) {
        workloads[i] = Workload();
    }
}

void WorkloadQueue::setup(const External& external) {
    // The rest of setup and both threads read ext, so it is filled in first.
    ext = external;
    rspProcessor = std::make_unique<RSPProcessor>(ext.device);
    worldProcessor = std::make_unique<RSPWorldProcessor>(ext.device);
    viewProjectionProcessor.setup(ext.device);
    worldTransformProcessor.setup(ext.device);
    tileProcessor.setup(ext.device);
    lookAtProcessor.setup(ext.device);
    // Drawing needs the shader library; without one (tests of the ring and pacing) nothing is drawn.
    if (ext.shaderLibrary != nullptr) {
        framebufferRenderer = std::make_unique<FramebufferRenderer>(ext.workloadGraphicsWorker, ext.shaderLibrary);
    }
    framebufferStorage = std::make_unique<FramebufferStorageCache>(ext.device);
    drawBuffers = std::make_unique<DrawBuffers>();
    processOutputs = std::make_unique<ProcessOutputs>();
    drawUploader = std::make_unique<BufferUploader>(ext.device);
    tileUploader = std::make_unique<BufferUploader>(ext.device);
    velocityUploader = std::make_unique<BufferUploader>(ext.device);
    queryPool = ext.device->createQueryPool(2);
    // Must be set before the threads start, since their loops end at once when it is false. The
    // threads come last because they use the objects created above.
    running.exchange(true);
    workloadThread = std::thread(&WorkloadQueue::workloadThreadLoop, this);
    idleThread = std::thread(&WorkloadQueue::idleThreadLoop, this);
}

// Undoes lendDrawBuffers by swapping the two sets back. Does nothing but clear the two pointers
// when no buffers are lent, so it can be called at any point of the cycle.
void WorkloadQueue::returnDrawBuffers() {
    // A record whose contents were replaced meanwhile no longer holds the stand-in; the borrowed
    // buffers then stay here.
    if (lentRecord != nullptr && lentStandIn != nullptr && lentRecord->drawBuffers.get() == lentStandIn &&
        lentStandIn->standsIn) {
        lentStandIn->standsIn = false;
        DrawBuffers* standIn = lentRecord->drawBuffers.release();
        lentRecord->drawBuffers.reset(drawBuffers.release(), [](DrawBuffers* b) { delete b; });
        drawBuffers.reset(standIn);
    }
    lentRecord = nullptr;
    lentStandIn = nullptr;
}

void WorkloadQueue::lendDrawBuffers(Workload& workload) {
    if (lentRecord == &workload && workload.drawBuffers.get() == lentStandIn && lentStandIn != nullptr &&
        lentStandIn->standsIn) {
        return;
    }
    returnDrawBuffers();
    if (drawBuffers == nullptr) {
        drawBuffers = std::make_unique<DrawBuffers>();
    }
    if (workload.drawBuffers == nullptr) {
        workload.drawBuffers.reset(new DrawBuffers(), [](DrawBuffers* b) { delete b; });
    }
    DrawBuffers* borrowed = workload.drawBuffers.release();
    workload.drawBuffers.reset(drawBuffers.release(), [](DrawBuffers* b) { delete b; });
    drawBuffers.reset(borrowed);
    lentRecord = &workload;
    lentStandIn = workload.drawBuffers.get();
    lentStandIn->standsIn = true;
}

void WorkloadQueue::advanceToNextWorkload() {
    advanceWriteCursor(ringMutex, ringCondition, writeCursor, releaseCursor);
}

void WorkloadQueue::repeatLastWorkload() {
    {
        std::lock_guard lock(ringMutex);
        // Stepping the read cursor back makes it differ from the write cursor, which is what the
        // worker waits for. The workload should carry a nonzero repeat, or processWorkload would
        // advance the release cursor for the same slot again.
        readCursor = lastWorkloadIndex();
    }
    ringCondition.notify_all();
}

// Also returns when the queue stops, so a return alone does not prove that the workload was
// processed. The comparison expects ids that increase.
void WorkloadQueue::waitForWorkloadId(uint64_t id) {
    std::unique_lock lock(processedMutex);
    processedCondition.wait(lock, [&] { return processedWorkloadId >= id || !running.load(); });
}

// processWorkload holds this mutex from start to end, so taking it waits for the workload in
// progress. Workloads still queued in the ring are not waited for.
void WorkloadQueue::waitForIdle() { std::lock_guard lock(processingMutex); }

// Takes no lock itself, so the worker must not be processing a workload while this runs.
void WorkloadQueue::releaseTargets() {
    if (framebufferStorage != nullptr) {
        framebufferStorage->reset();
    }
    depthTarget.reset();
    if (framebufferRenderer != nullptr) {
        framebufferRenderer->destroyDummyTextures();
    }
}

// Turns the shared configuration into the parameters of one workload, and drops size-dependent
// targets when the size or a related setting changed. configurationMutex is held almost
// throughout, and the counters, list and idle mutexes are taken inside it. Other code that needs
// two of these must keep that order.
void WorkloadQueue::updateParams(const uint32_t viewSize[4], WorkloadParams& params) {
    SharedResources* shared = ext.sharedResources;
    bool sizeChanged = false;
    bool configChanged = false;
    bool sizeDependent = false;
    bool idleWork = false;
    {
        std::lock_guard lock(shared->configurationMutex);
        const UserConfiguration& c = shared->userConfig;
        sizeChanged = shared->swapChainSizeChanged;
        // The flag is consumed here, and the local copy carries it to the size-dependent work
        // below.
        shared->swapChainSizeChanged = false;
        const uint32_t w = shared->swapChainWidth;
        const uint32_t h = shared->swapChainHeight;
        const float native = 4.0f / 3.0f;
        params.nativeAspect = native;
        switch (c.aspectRatio) {
        case UserConfiguration::AspectRatio::Manual: params.targetAspect = static_cast<float>(c.aspectTarget); break;
        case UserConfiguration::AspectRatio::Expand:
            // Widens to the window but never narrows below 4:3. A 1920x1080 window gives 1.78, a
            // square one stays at 1.33, and a height of 0 falls back to 4:3 instead of dividing.
            params.targetAspect = h == 0 ? native : std::max(native, static_cast<float>(w) / static_cast<float>(h));
            break;
        default: params.targetAspect = native; break;
        }
        params.extendedAspectFraction = 0.0f;
        if (c.extAspectRatio == UserConfiguration::AspectRatio::Expand) {
            params.extendedAspectFraction = 1.0f;
        } else if (c.extAspectRatio == UserConfiguration::AspectRatio::Manual && w != 0 && h != 0) {
            const float g = static_cast<float>(c.extAspectTarget) - native;
            const float d = params.targetAspect - native;
            // The share of the widening that the extended aspect may use, at most 1. With a target
            // of 2.33 and an extended target of 1.78 it is 0.44/1.0 = 0.44. If either is no wider
            // than 4:3 it is 0, which also keeps the divisor above zero.
            params.extendedAspectFraction = (g > 0.0f && d > 0.0f) ? std::min(1.0f, g / d) : 0.0f;
        }
        float scale = 1.0f;
        if (c.resolution == UserConfiguration::Resolution::Manual) {
            scale = static_cast<float>(c.resolutionMultiplier);
        } else if (c.resolution == UserConfiguration::Resolution::WindowIntegerScale) {
            uint32_t v = viewSize[1] == 0 ? 240 : viewSize[1];
            v = std::max(v, 60u);
            // Rounds up to a whole multiple, so the picture is at least as tall as the window:
            // 1080 over 240 lines gives (1080 + 239) / 240 = 5. A zero view height counts as 240,
            // and a very small one is raised to 60 to limit the scale.
            scale = h != 0 ? static_cast<float>(std::max(1u, (h + v - 1) / v)) : 1.0f;
        }
        params.aspectRatioScale = params.targetAspect / params.nativeAspect;
        // The horizontal scale alone carries the widening. At 16:9 with a scale of 5 this gives
        // about 6.67 across and 5 down.
        params.resolutionScale[0] = params.aspectRatioScale * scale;
        params.resolutionScale[1] = scale;
        params.downsampleMultiplier = c.downsampleMultiplier;
        shared->resolutionScale[0] = params.resolutionScale[0];
        shared->resolutionScale[1] = params.resolutionScale[1];
        const uint32_t display = shared->displayRefreshRate;
        if (c.refreshRate == UserConfiguration::RefreshRate::Manual) {
            params.targetRate = static_cast<uint32_t>(std::max(0, c.refreshRateTarget));
            // A display rate of 0 does not cap the request. Otherwise a target of 120 on a 60 Hz
            // display becomes 60.
            if (display != 0 && display < params.targetRate) {
                params.targetRate = display;
            }
        } else if (c.refreshRate == UserConfiguration::RefreshRate::Display) {
            params.targetRate = display;
        } else {
            // Zero turns off both matching and interpolation in processWorkload.
            params.targetRate = 0;
        }
        shared->targetRate = params.targetRate;
        params.postBlendNoise = shared->emulatorConfig.postBlendNoise ? 1 : 0;
        params.postBlendNoiseNegative = shared->emulatorConfig.postBlendNoiseNegative ? 1 : 0;
        sizeDependent = sizeChanged || shared->sizeDependentConfigChanged;
        configChanged = shared->userConfigChanged;
        // The idle work keeps a GPU's clocks up between frames; on a device that is the CPU
        // (a software rasteriser) it would only burn a core every millisecond.
        idleWork = c.idleWorkActive &&
                   !(ext.device != nullptr && ext.device->getDescription().type == facet::RenderDeviceType::CPU);

        // The targets about to be destroyed may still be waiting to be shown, so the presenting
        // side has to catch up first. configurationMutex stays held during this wait, so whoever
        // raises presented must be able to do so without it.
        if (sizeDependent) {
            {
                std::unique_lock countersLock(shared->countersMutex);
                PresentCounters& counters = shared->presentCounters[shared->presentCountersIndex];
                shared->countersCondition.wait(
                    countersLock, [&] { return counters.presented >= counters.available || !running.load(); });
            }
            std::lock_guard listLock(shared->listMutex);
            framebufferStorage->reset();
            shared->renderTargetManager->destroyAll();
            shared->framebufferManager->clearTileCopies();
            shared->sizeDependentConfigChanged = false;
            shared->interpolationTargets.clear();
        }
        if (configChanged) {
            {
                // Changing the flag under idleMutex keeps the idle thread from missing it between
                // its test and its sleep.
                std::lock_guard idleLock(idleMutex);
                idleWorkActive = idleWork;
            }
            idleCondition.notify_all();
        }
    }
}

void WorkloadQueue::workloadThreadLoop() {
    setCurrentThreadName("Prism Workload");
    // Lives across workloads, so values that updateParams does not set carry over.
    WorkloadParams params;
    while (running.load()) {
        uint32_t index = 0;
        {
            std::unique_lock lock(ringMutex);
            ringCondition.wait(lock, [&] { return readCursor != writeCursor || !running.load(); });
            // Stopping wins over pending work: workloads still in the ring are left unprocessed.
            if (!running.load()) {
                break;
            }
            index = readCursor;
            // The slot is taken here but not yet free. releaseCursor moves after processing, so
            // the gap between the two cursors marks the workload in progress.
            readCursor = (readCursor + 1) & 3;
        }
        processWorkload(index, params);
    }
}

// Takes one workload from waiting for its present to releasing its slot. The order of the main
// steps matters: parameters before the frame plan, matching before rendering, counters before the
// first frame is announced, and buffers returned before the slot is released.
void WorkloadQueue::processWorkload(uint32_t index, WorkloadParams& params) {
    std::lock_guard processingLock(processingMutex);
    Workload& workload = workloads[index];
    SharedResources* shared = ext.sharedResources;
    frameSettings[index & 3].setFreeCamera(workload.freeCamera);

    ext.presentQueue->waitForPresentId(workload.presentId);
    // The wait may have ended because of a stop. Leaving here, before the draw buffers are lent,
    // means there is nothing to hand back.
    if (!running.load()) {
        return;
    }
    const auto pacingClock = [this] {
        return pacingClockOverride != nullptr ? pacingClockOverride() : steadyMicroseconds();
    };
    const int64_t clockStart = pacingClock();
    workloadTimer.start();
    // The matching's velocity uploads go into this workload's draw buffers.
    lendDrawBuffers(workload);
    updateParams(workload.viewSize, params);

    // Game frames.
    GameFrame* current = &gameFrames[gameFrameIndices[1]];
    // A repeat of the workload already in the current game frame keeps both frames in place, so
    // the previous one stays a real predecessor. Otherwise the two indices swap roles, as from {0,
    // 1} to {1, 0}, and the old current frame becomes the previous one.
    const bool keep = workload.repeat == 1 && (current->workloads.empty() || current->workloads.front() == index);
    if (!keep) {
        gameFrameIndices[0] = gameFrameIndices[1];
        gameFrameIndices[1] = 1 - gameFrameIndices[1];
    }
    current = &gameFrames[gameFrameIndices[1]];
    GameFrame* previous = &gameFrames[gameFrameIndices[0]];
    current->reset(this, {index});

    // The VI target: the newest image candidate whose framebuffer the present step showed.
    bool haveViTarget = false;
    RenderTargetKey viTarget;
    uint32_t viTargetPair = UINT32_MAX;
    {
        std::lock_guard lock(shared->listMutex);
        shared->colorImageAddresses.clear();
        shared->colorImageAddressSet.clear();
        std::vector<uint32_t> seen;
        // Runs from the newest pair to the oldest. The index is signed so that an empty list
        // starts at -1 and ends at once.
        for (int32_t p = static_cast<int32_t>(workload.framebufferPairs.size()) - 1; p >= 0; p--) {
            const FramebufferPair& pair = workload.framebufferPairs[p];
            const uint32_t colorAddress = pair.colorImage.address;
            if (pair.drawColorRect.isEmpty()) {
                continue;
            }
            if (shared->colorImageAddressSet.count(colorAddress) != 0) {
                continue;
            }
            const bool candidate = pair.isImageCandidate();
            if (candidate) {
                shared->colorImageAddresses.push_back(colorAddress);
            }
            // Non-candidates are recorded too. The newest non-empty pair thus decides for its
            // address, and an older pair with the same address cannot become the target.
            shared->colorImageAddressSet.insert(colorAddress);
            if (candidate && !haveViTarget) {
                if (shared->interpolatedAddresses.count(colorAddress) != 0) {
                    haveViTarget = true;
                    viTarget = {colorAddress, pair.colorImage.width, pair.colorImage.siz, 1};
                    viTargetPair = static_cast<uint32_t>(p);
                }
            }
        }
    }

    GameFrame::MatchResult matching;
    if (params.targetRate != 0) {
        matchTimer.clear();
        matchTimer.start();
        // The draw data went up at the full sync; the velocities the matching writes go up on their own.
        matching = current->matchPrevious(ext.workloadGraphicsWorker, this, previous,
                                          ext.workloadGraphicsWorker != nullptr ? velocityUploader.get() : nullptr);
        // Noted for the rendering that follows, and cleared once the frames of this workload are
        // done.
        velocityCopiesPending = matching.velocitiesUploaded;
        matchTimer.end();
        matchTimer.addAccumulated();
    }

    const uint32_t G = workload.gameFrameRate;
    const uint32_t T = params.targetRate;
    // The conditions also protect the plan: a nonzero G avoids a division by zero, and T above G
    // yields at least one frame. A repeated workload is drawn once.
    const bool interpolating = T != 0 && workload.repeat == 0 && G != 0 && T > G && haveViTarget && !noInterpolation();
    const uint32_t frames = interpolation.plan(interpolating, G, T);
    const float frameTime =
        interpolating ? 1.0f / static_cast<float>(T) : (G != 0 ? 1.0f / static_cast<float>(G) : 0.033333335f);
    {
        std::lock_guard lock(shared->configurationMutex);
        shared->gameFrameRate = G;
    }

    // Present counters.
    PresentCounters* previousCounters = nullptr;
    PresentCounters* counters = nullptr;
    {
        std::unique_lock lock(shared->countersMutex);
        previousCounters = &shared->presentCounters[shared->presentCountersIndex];
        // There are two counter sets. A new present id switches to the other one, so frames of the
        // preceding workload can still be counted as presented while this one fills its own. With
        // the same id the set is reused, so an interpolating workload first waits for it to be
        // used up.
        if (previousPresentId != workload.presentId) {
            shared->presentCountersIndex ^= 1;
            previousPresentId = workload.presentId;
        } else if (interpolating) {
            PresentCounters& c = shared->presentCounters[shared->presentCountersIndex];
            shared->countersCondition.wait(
                lock, [&] { return c.presented == 0 || c.presented >= c.available || !running.load(); });
        }
        counters = &shared->presentCounters[shared->presentCountersIndex];
        *counters = PresentCounters{0, 0, frames, 0};
    }
    // Remembers whether the frame loop still has to watch the preceding set before it overwrites a
    // target.
    const bool switched = previousCounters != counters;

    // Interpolation targets.
    const uint32_t samples = 1;
    // With one sample the first frame gets no interpolation target, so 3 frames need 2 targets.
    // The subtraction relies on frames being at least 1. Targets are kept between workloads and
    // cleared by updateParams on a size change.
    const uint32_t needed = (samples < 2 || !interpolating) ? frames - 1 : frames;
    {
        std::lock_guard lock(shared->countersMutex);
        while (shared->interpolationTargets.size() < needed) {
            shared->interpolationTargets.push_back(
                std::make_unique<RenderTarget>(viTarget.address, RenderTarget::UsageColor, facet::RenderMultisampling(),
                                               shared->renderTargetManager->highPrecisionColor()));
        }
    }

    // Pacing.
    const int64_t D = G != 0 ? 1000000 / G : 0;
    const int64_t e0 = pacingClock() - clockStart;
    const int64_t R = D - e0;
    const int64_t P = R / static_cast<int64_t>(std::max(1u, frames));
    int64_t renderTimeSum = 0;
    int64_t renderedCount = 0;
    bool skipped = false;
    bool finishedEarly = false;
    uint32_t k = 0;
    for (uint32_t i = 0; i < frames && !finishedEarly; i++) {
        if (i >= 1 && D != 0) {
            const int64_t t = pacingClock() - clockStart - e0;
            const int64_t average = renderedCount > 0 ? renderTimeSum / renderedCount : 0;
            // Skips a frame that starts late or would probably end after the game frame. In the
            // example above, frame 2 is skipped once t passes 30000, or when t plus the average
            // render time passes 45000. The first frame is never skipped, so each workload gets
            // drawn even when R is negative.
            if (t > static_cast<int64_t>(i) * P || t + average > R) {
                // The skipped frame still uses up its share, so the next one lands at its right
                // place in time. k does not move, which leaves no gap in the targets.
                interpolation.used += G;
                skipped = true;
                continue;
            }
        }
        FrameRequest request;
        request.current = current;
        request.previous = previous;
        request.params = &params;
        request.renderLimit.lastDrawCall = workload.inspectorView.viewDrawCall;
        request.frameTime = frameTime;
        request.viTarget = viTarget;
        request.viTargetPair = viTargetPair;
        request.matching = matching;
        uint64_t usedNext = interpolation.used;
        if (interpolating) {
            interpolation.weights(G, T, request.previousWeight, request.currentWeight);
            usedNext = interpolation.used + G;
            if (!(i == 0 && samples < 2)) {
                // Target k may still hold a picture of the preceding workload. Rendering waits
                // until that one has been presented, as it would be overwritten otherwise.
                if (switched && k < previousCounters->available) {
                    std::unique_lock lock(shared->countersMutex);
                    bool blocked = false;
                    while (!(previousCounters->presented > k) && running.load()) {
                        blocked = true;
                        shared->countersCondition.wait(lock);
                    }
                    if (blocked) {
                        // A wait here means rendering runs ahead of the display, so the next plan
                        // may drop one frame.
                        interpolation.caughtUp = true;
                    }
                }
                {
                    std::lock_guard lock(shared->countersMutex);
                    request.interpolationTarget =
                        k < shared->interpolationTargets.size() ? shared->interpolationTargets[k].get() : nullptr;
                }
                // Counted from 1, so that 0 can mean that the frame has no interpolation target,
                // as tested below.
                request.interpolationTargetNumber = k + 1;
                k++;
            }
        } else if (workload.repeat != 0) {
            // A repeated workload is shown at the weight chosen in the inspector: 0 is the
            // previous frame, 1 the current one.
            const float w = workload.inspectorView.interpolationWeight;
            request.previousWeight = 1.0f - w;
            request.currentWeight = w;
        }

        const int64_t renderStart = pacingClock();
        if (renderFrameOverride != nullptr) {
            renderFrameOverride(*this, request);
        } else {
            renderFrame(request);
        }
        // Waiters are let go after the first frame. In-between frames of the same workload may
        // still be rendering then, and waitForIdle is the call that covers those.
        if (i == 0) {
            {
                std::lock_guard lock(processedMutex);
                processedWorkloadId = workload.workloadId;
            }
            processedCondition.notify_all();
        }
        if (interpolating && request.interpolationTargetNumber != 0) {
            bool another = false;
            {
                std::lock_guard lock(ringMutex);
                another = readCursor != writeCursor;
            }
            // Remaining in-between frames are given up when the next workload is already waiting,
            // so rendering does not fall behind the game.
            finishedEarly = another && (i + 1 < frames);
            {
                std::lock_guard lock(shared->countersMutex);
                counters->state = finishedEarly ? 1 : 0;
                // Raised after the frame has been rendered, and in the same locked step as state,
                // so a reader sees both change together.
                counters->available += 1;
            }
            shared->countersCondition.notify_all();
            if (finishedEarly) {
                // Counts the abandoned frames as used. Stopping after i = 1 of 4 adds 2 times G,
                // so the next workload starts with the right remainder.
                usedNext += static_cast<uint64_t>(frames - i - 1) * G;
            }
        }
        renderTimeSum += pacingClock() - renderStart;
        renderedCount++;
        // Stored after rendering, so during the frame used still has the value its weights were
        // made from.
        interpolation.used = usedNext;
    }
    // Skipped frames leave fewer interpolated frames than planned. State 1 marks that here, as
    // finishing early does above, and the notify lets a waiter look again.
    if (skipped && !finishedEarly) {
        {
            std::lock_guard lock(shared->countersMutex);
            counters->state = 1;
        }
        shared->countersCondition.notify_all();
    }
    {
        std::lock_guard lock(shared->configurationMutex);
        // The flag stays set throughout the workload so that updateParams can react to it.
        // Clearing it here keeps the same change from being handled again.
        if (shared->userConfigChanged) {
            shared->userConfigApplied = true;
            shared->userConfigChanged = false;
        }
    }
    velocityCopiesPending = false;
    // The record goes back to the producer with its buffers.
    returnDrawBuffers();
    // The buffers went back just before, because a released slot may be refilled at once. A
    // repeated workload had its slot released the first time, and a second step would free one
    // that is still in use.
    if (workload.repeat == 0) {
        std::lock_guard lock(ringMutex);
        releaseCursor = (releaseCursor + 1) & 3;
    }
    workloadTimer.end();
    workloadTimer.addAccumulated();
    workloadTimer.clear();
}

void WorkloadQueue::idleThreadLoop() {
    setCurrentThreadName("Prism Idle");
    while (running.load()) {
        {
            std::unique_lock lock(idleMutex);
            idleCondition.wait(lock, [&] { return idleWorkActive || !running.load(); });
        }
        // The job is recorded into the workload worker's own command list, so it must not overlap
        // with other use under this mutex. Trying the lock instead of waiting means a busy worker
        // just skips this round.
        if (running.load() && idleSubmissionMutex.try_lock()) {
            RenderWorker* worker = ext.workloadGraphicsWorker;
            const FixedPipeline& idle = ext.shaderLibrary->idle;
            if (idle.pipeline != nullptr) {
                worker->commandList->begin();
                worker->commandList->setPipeline(idle.pipeline.get());
                worker->commandList->setComputePipelineLayout(idle.layout.get());
                worker->commandList->dispatch(1, 1, 1);
                worker->commandList->end();
                worker->execute();
                // Waiting before the unlock ensures that the command list is no longer in use when
                // another holder begins recording.
                worker->wait();
            }
            idleSubmissionMutex.unlock();
        }
        // Limits the loop to about one small dispatch per millisecond, and keeps it from spinning
        // while the lock is held elsewhere.
        sleepMilliseconds(1);
    }
}

} // namespace Prism
