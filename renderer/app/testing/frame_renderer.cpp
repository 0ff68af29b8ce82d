/*
 * Renders one display list from an RDRAM image without a window and returns the colour image as
 * tightly packed four-byte pixels, which the helpers at the end compare with a PNG reference or
 * write as a new one. The interpreter first turns the list into a workload in a temporary queue;
 * that workload is then copied into the long-lived queue, rendered, and its target read back.
 * Workers, caches and shaders persist between renders, and settle() waits for the pipelines asked
 * for so far. Most failures inside a render add a test failure and return an empty vector, which
 * the comparison rejects by its size.
 */
#include "frame_renderer.hpp"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "prism/application.hpp"
#include "prism/dl/interpreter.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/frame_handover.hpp"
#include "prism/present_queue.hpp"
#include "prism/render_worker.hpp"
#include "prism/shader_cache.hpp"
#include "prism/shader_library.hpp"
#include "prism/uber_shader_set.hpp"
#include "prism/workload_queue.hpp"
#include "target_readback.hpp"
#include "textures/cache_texture_requests.hpp"
#include "textures/texture.hpp"
#include "textures/texture_cache.hpp"
#include "vulkan_fixture.hpp"

namespace Prism::testing {

// Holds what outlives a single render. Several members were given raw pointers or references to
// others, so they have to be torn down in a fixed order.
struct FrameRenderer::Rig {
    facet::RenderDevice* device = nullptr;
    std::unique_ptr<RenderWorker> worker, textureWorker, copyWorker;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<TextureCache> textures;
    std::unique_ptr<ShaderCache> shaders;
    std::unique_ptr<CacheTextureRequests> requests;
    std::unique_ptr<SharedResources> shared;
    PresentQueue presents;
    std::unique_ptr<WorkloadQueue> queue;
    WorkloadParams params;
    GBI gbi;
    Workload handed;

    ~Rig() {
        // The queue renders with the shared resources and caches: it goes first.
        queue.reset();
        shared.reset();
        requests.reset();
        // The shader cache was set up with the library, and the texture cache with the library and
        // two workers, so both caches go before those.
        shaders.reset();
        textures.reset();
        library.reset();
        copyWorker.reset();
        textureWorker.reset();
        worker.reset();
    }
};

FrameRenderer::FrameRenderer(facet::RenderDevice* device, const FrameRendererOptions& options)
    : rig(std::make_unique<Rig>()) {
    Rig& r = *rig;
    r.device = device;
    // Without a device the rig stays empty: render() then returns an empty vector and settle()
    // returns at once, neither adding a failure.
    if (device == nullptr) return;
    facet::RenderInterface* renderInterface = options.renderInterface != nullptr
                                                  ? options.renderInterface
                                                  : facet::test::vulkanContext().renderInterface.get();
    r.worker = std::make_unique<RenderWorker>(device, "Workload Graphics", facet::RenderCommandListType::DIRECT);
    r.textureWorker = std::make_unique<RenderWorker>(device, "Texture Direct", facet::RenderCommandListType::DIRECT);
    r.copyWorker = std::make_unique<RenderWorker>(device, "Texture Copy", facet::RenderCommandListType::COPY);
    r.library = std::make_unique<ShaderLibrary>(false, false);
    r.library->setupCommonShaders(renderInterface, device);
    // The target copies (a depth image cleared as colour) come with the sample-count set-up.
    r.library->setupMultisamplingShaders(renderInterface, device, createMultisampling(1, false));
    r.textures = std::make_unique<TextureCache>(r.textureWorker.get(), r.copyWorker.get(), 1, r.library.get());
    r.shaders = std::make_unique<ShaderCache>(options.compileThreads, options.uberShaderThreads);
    r.shaders->setup(device, facet::RenderShaderFormat::SPIRV, r.library.get(), facet::RenderMultisampling());
    if (options.waitForUberShaders) r.shaders->getUberShaderSet()->waitForBuild();
    r.shared = std::make_unique<SharedResources>();
    r.shared->userConfig.idleWorkActive = false;
    r.shared->renderTargetManager->setMultisampling(createMultisampling(1, false));
    r.queue = std::make_unique<WorkloadQueue>();
    // The queue is handed plain pointers to objects the rig owns, so they must exist before
    // setup() and stay alive as long as the queue.
    WorkloadQueue::External ext;
    ext.device = device;
    ext.workloadGraphicsWorker = r.worker.get();
    ext.presentQueue = &r.presents;
    ext.sharedResources = r.shared.get();
    ext.textureCache = r.textures.get();
    ext.shaderCache = r.shaders.get();
    ext.shaderLibrary = r.library.get();
    r.queue->setup(ext);
    r.requests = std::make_unique<CacheTextureRequests>(*r.textures);
}

FrameRenderer::~FrameRenderer() = default;

// The workload kept from the last list that passed the full sync check. The next such render
// replaces its contents behind the same reference.
const Workload& FrameRenderer::lastWorkload() const { return rig->handed; }

// Needs a renderer built with a device, since otherwise no cache was created.
TextureCache& FrameRenderer::textureCache() { return *rig->textures; }

void FrameRenderer::settle() {
    Rig& r = *rig;
    if (r.device == nullptr) return;
    ShaderCache& cache = *r.shaders;
    const UberShaderSet* uber = cache.getUberShaderSet();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // A key is built as soon as it is asked for (a compile thread waits for it): none started
    // within a second means none was asked, so no warming began either. Settled at two looks
    // 100 ms apart, with no build started between them.
    uint32_t settledAt = ~0u;
    while (Clock::now() - start < std::chrono::minutes(5)) {
        const uint32_t started = cache.buildCount();
        // Failed builds count as finished, so a pipeline that cannot be compiled does not hold up
        // the wait.
        const bool built = cache.shaderCount() + cache.failedCount() >= started;
        const bool idle =
            started == 0 && uber->warmedSlotCount() == 0 && Clock::now() - start > std::chrono::seconds(1);
        const bool settled = built && (uber->warmingFinished() || idle);
        // Settled at 12 builds on one look and still at 12 on the next returns. A 13th build
        // started in between stores 13 instead and needs another look; an unsettled look clears
        // the value.
        if (settled && settledAt == started) return;
        settledAt = settled ? started : ~0u;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the pipelines asked for were not built within five minutes";
}

std::vector<uint8_t> FrameRenderer::render(const RenderRequest& request) {
    Rig& r = *rig;
    if (r.device == nullptr) return {};
    // KSEG0/KSEG1 addresses name the same RDRAM.
    const uint32_t list = request.listAddress & 0x1FFFFFFF;
    // The mask keeps list at or below 0x1FFFFFFF, so adding 8 cannot wrap. Only the first eight
    // bytes of the list are checked here.
    if (request.rdram == nullptr || list + 8 > request.rdramSize) {
        ADD_FAILURE() << "display list outside RDRAM";
        return {};
    }
    uint32_t mi = 0;
    State state(request.rdram, &mi, nullptr, request.rdramSize);
    Interpreter interp;
    interp.setState(&state);
    // Starts from an empty table so that no command set up for an earlier render's microcode
    // remains.
    r.gbi = GBI();
    setupRDPCommands(r.gbi, false);
    setupGBIFamily(r.gbi, request.ucode);
    r.gbi.ucode = request.ucode;
    interp.hleGBI = &r.gbi;
    state.rsp->setGBI(&r.gbi);
    state.extRenderToRAM = 0;
    state.deviceContext.shaderCache = r.shaders.get();
    state.deviceContext.shaderLibrary = r.library.get();
    state.deviceContext.textureCache = r.textures.get();
    state.textureRequests = r.requests.get();
    // Interpretation hands its workload to this temporary queue, leaving the rendering queue
    // untouched until the list has passed the check below.
    WorkloadQueue ring;
    FrameHandOver handOver;
    handOver.workloadQueue = &ring;
    state.handOver = [&](State& s) { handOver.submit(s); };
    interp.processDisplayLists(list, reinterpret_cast<const GBICommand*>(request.rdram + list));
    // state is declared before handOver and so is destroyed after it; the callback, which refers
    // to handOver, must not stay behind.
    state.handOver = nullptr;
    state.textureRequests = nullptr;
    // Only slot 0 is taken below, so the list has to give exactly one full sync. Zero or two end
    // here, with lastWorkload() unchanged.
    if (state.fullSyncCount != 1) {
        ADD_FAILURE() << "the list gave " << state.fullSyncCount << " full syncs after " << interp.lastCommandCount
                      << " commands, not one";
        return {};
    }
    // Moved out of the temporary queue, then copied into the rendering queue, so lastWorkload()
    // has its own instance apart from the one being rendered.
    r.handed = std::move(ring.workloads[0]);
    r.queue->workloads[0] = r.handed;

    GameFrame& current = r.queue->gameFrames[0];
    // The frame consists of a single workload, the one at index 0.
    current.reset(r.queue.get(), {0});
    WorkloadQueue::FrameRequest frame;
    frame.current = &current;
    frame.previous = &r.queue->gameFrames[1];
    frame.params = &r.params;
    r.queue->renderFrame(frame);

    const uint32_t color = request.colorAddress & 0x1FFFFFFF;
    RenderTarget* target = r.shared->renderTargetManager->get({color, request.width, 2, 1}, false);
    // A larger target is fine because it is cropped below; a smaller one would make the row copy
    // read outside the picture.
    if (target == nullptr || target->width < int32_t(request.width) || target->height < int32_t(request.height)) {
        ADD_FAILURE() << "no " << request.width << " x " << request.height << " colour image at 0x" << std::hex
                      << color;
        return {};
    }
    const uint32_t w = uint32_t(target->width);
    facet::RenderBufferDesc desc;
    desc.size = uint64_t(w) * target->height * 4;
    desc.heapType = facet::RenderHeapType::READBACK;
    std::unique_ptr<facet::RenderBuffer> buffer = r.device->createBuffer(desc);
    const std::vector<uint8_t> all = test::readColorTarget(*r.worker, *buffer, *target);
    std::vector<uint8_t> rows(uint64_t(request.width) * request.height * 4);
    for (uint32_t y = 0; y < request.height; ++y) {
        // Crops each row from the left. For a 320-pixel-wide target and a request of 300, row 2 is
        // read from byte 2560 and written to byte 2400.
        std::memcpy(rows.data() + uint64_t(y) * request.width * 4, all.data() + uint64_t(y) * w * 4,
                    size_t(request.width) * 4);
    }
    return rows;
}

// Only the presence of the variable counts, so an empty value or 0 also turns updating on.
bool updatingReferences() { return std::getenv("ZARN_UPDATE_REFERENCE") != nullptr; }

// Without the variable the path is taken from the working directory: a/b.png becomes ./a/b.png.
std::string sourcePath(const std::string& relative) {
    const char* source = std::getenv("ZARN_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/" + relative;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
    // The size is tested first, so a picture of the wrong size, such as the empty result of a
    // failed render, never reaches the file.
    return rgba.size() == size_t(w) * h * 4 &&
           stbi_write_png(path.c_str(), int(w), int(h), 4, rgba.data(), int(w * 4)) != 0;
}

::testing::AssertionResult matchesReference(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h,
                                            const std::string& path) {
    if (rgba.size() != size_t(w) * h * 4) return ::testing::AssertionFailure() << "no picture of " << w << " x " << h;
    // Update mode comes before the reference is read, so it can also create one that does not
    // exist yet.
    if (updatingReferences()) {
        if (!writePng(path, rgba, w, h)) {
            return ::testing::AssertionFailure() << "cannot write " << path;
        }
        std::printf("reference written: %s\n", path.c_str());
        return ::testing::AssertionSuccess();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.good()) return ::testing::AssertionFailure() << "no reference " << path;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<uint8_t> want;
    uint32_t width = 0, height = 0;
    if (!decodePNG(bytes.data(), bytes.size(), want, width, height)) {
        return ::testing::AssertionFailure() << "reference " << path << " is not a PNG";
    }
    // Equal dimensions are needed before the loop, which uses one index for both pictures.
    if (width != w || height != h) {
        return ::testing::AssertionFailure()
               << "reference is " << width << " x " << height << ", picture " << w << " x " << h;
    }
    uint32_t off = 0;
    for (size_t i = 0; i < want.size(); i += 4) {
        int d = 0;
        // A pixel's difference is that of its worst channel, alpha included: 10, 20, 30, 255
        // against 10, 29, 30, 255 gives 9 and counts as off, while 8 would still pass.
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(want[i + c]) - int(rgba[i + c])));
        if (d > 8) ++off;
    }
    // Up to one percent of the pixels may be off, rounded down: 768 for 320 x 240, and none for a
    // picture of fewer than 100 pixels.
    if (off > w * h / 100) {
        return ::testing::AssertionFailure()
               << off << " pixels differ from " << path << "; ZARN_UPDATE_REFERENCE=1 rewrites the reference";
    }
    return ::testing::AssertionSuccess();
}

} // namespace Prism::testing
