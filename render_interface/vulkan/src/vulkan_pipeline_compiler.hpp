// Compiling pipelines when they are created, for a driver that would compile each at its first use
// (lavapipe: on the queue's own thread, holding up every submission behind that one). Each new
// pipeline is made again on a device of the compiler's own and used there once by a draw or
// dispatch that runs nothing; the driver keeps the code it compiled in its on-disk cache, which
// the first use on the real device then loads. A digest of everything that makes a pipeline's
// code is kept for each one compiled, and goes into the device's pipeline cache data, so that a
// later run with the same driver skips the pipelines whose code the driver has kept from before.
// The companion devices are made on the threads that create pipelines and serve only threads of
// the same priority, since a device's queue thread, where the code is compiled, takes the priority
// of the thread that made the device: the background shader threads compile at theirs, the
// set-up's at its own. Once no compile has been under way or waiting for a few seconds, the
// companions are destroyed.
#pragma once

#include <vulkan/vulkan_core.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace facet {

struct VulkanDevice;
struct VulkanShader;
struct VulkanPipelineLayout;

struct VulkanPipelineCompiler {
    // The render pass a graphics pipeline is compiled against.
    struct Targets {
        const VkFormat* colorFormats = nullptr;
        uint32_t colorFormatCount = 0;
        VkFormat depthFormat = VK_FORMAT_UNDEFINED;
        VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
        bool readsColor = false;
    };

    // Null when the device's driver compiles at creation anyway, when the driver keeps no code
    // on disk, and under the validation layer (which checks what the program draws, and these
    // draws read placeholder resources).
    static std::unique_ptr<VulkanPipelineCompiler> create(VulkanDevice* device);

    explicit VulkanPipelineCompiler(VulkanDevice* device);
    ~VulkanPipelineCompiler();
    VulkanPipelineCompiler(const VulkanPipelineCompiler&) = delete;
    VulkanPipelineCompiler& operator=(const VulkanPipelineCompiler&) = delete;

    // Each returns once the pipeline that `info` makes on the device has been compiled; the
    // shaders are those of the stages, in order. Nothing is reported: a pipeline that cannot be
    // compiled here is compiled at its first use, as without the compiler.
    void compileCompute(const VkComputePipelineCreateInfo& info, const VulkanShader* shader,
                        const VulkanPipelineLayout* layout);
    void compileGraphics(const VkGraphicsPipelineCreateInfo& info, const VulkanShader* const* stageShaders,
                         const VulkanPipelineLayout* layout, const Targets& targets);

    // Pipelines compiled here so far, and those skipped as compiled in an earlier run.
    uint32_t compiledCount();
    uint32_t skippedCount();
    // The companion devices there are now, and how long they are kept once none is busy.
    uint32_t companionCount();
    void setIdleCompanionLifetime(std::chrono::milliseconds lifetime);
    // The digests of the pipelines compiled before (an earlier run's), and of all known now.
    void addCompiledBefore(const std::vector<uint64_t>& digests);
    std::vector<uint64_t> compiledDigests();

    struct Companion;

private:
    Companion* acquire();
    void release(Companion* companion);
    // False when the digest was compiled already (now or before); true when it is to be compiled.
    bool claim(uint64_t digest);
    void finish(uint64_t digest, bool compiled);
    // Claims the digest and runs `compile` on a free companion (true when it compiled).
    void compileOnce(uint64_t digest, const std::function<bool(Companion&)>& compile);

    VulkanDevice* device;
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<std::unique_ptr<Companion>> companions;
    // The releaser's loop: destroys the companions once none has been busy for a while.
    void releaseIdleCompanions();

    // Threads waiting for a companion of their priority to be free.
    uint32_t waiting = 0;
    std::chrono::steady_clock::time_point lastRelease;
    std::chrono::milliseconds idleLifetime{5000};
    bool stopping = false;
    std::thread releaser;
    std::unordered_set<uint64_t> digests;
    uint32_t compiled = 0;
    uint32_t skipped = 0;
    bool broken = false;
};

} // namespace facet
