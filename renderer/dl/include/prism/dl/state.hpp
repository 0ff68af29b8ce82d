// The display-list side's render state: owns the emulated RSP and RDP, the return stack of nested
// display lists and the per-frame values, and links back to the host's interrupt register.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "prism/dl/draw_attributes.hpp"
#include "prism/dl/gbi.hpp"
#include "prism/dl/light_estimate.hpp"
#include "prism/fixed_rect.hpp"
#include "prism/support.hpp"

namespace facet {
struct RenderDevice;
struct RenderSwapChain;
} // namespace facet

namespace Prism {

struct Application;
class Interpreter;
class RSP;
class RDP;
struct RenderWorker;
class ShaderLibrary;
class BufferUploader;
struct WorkloadQueue;
struct PresentQueue;
struct SharedResources;
class ShaderCache;
class TextureCache;
class TextureRequests;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
struct UserConfiguration;
struct InspectorSettings;
struct Workload;
struct DrawCall;
struct DrawCallTile;
class FramebufferManager;
struct FramebufferOperation;

// The 21 handles handed over by the application's set-up; all borrowed.
struct DeviceContext {
    Application* application = nullptr;
    void* applicationWindow = nullptr;
    Interpreter* interpreter = nullptr;
    facet::RenderDevice* device = nullptr;
    facet::RenderSwapChain* swapChain = nullptr;
    RenderWorker* worker = nullptr;
    ShaderLibrary* shaderLibrary = nullptr;
    BufferUploader* bufferUploaders[3] = {};
    WorkloadQueue* workloadQueue = nullptr;
    PresentQueue* presentQueue = nullptr;
    SharedResources* sharedResources = nullptr;
    ShaderCache* shaderCache = nullptr;
    TextureCache* textureCache = nullptr;
    EmulatorConfiguration* emulatorConfig = nullptr;
    EnhancementConfiguration* enhancementConfig = nullptr;
    UserConfiguration* userConfig = nullptr;
    InspectorSettings* inspectorSettings[2] = {};
    uint32_t graphicsAPI = 0;
};

// The GPU side of rendering a frame's pairs at once on the display-list thread, so that with
// rendering to RDRAM the game finds its images there when the full sync returns. The draw
// libraries are built on this one, so the application supplies it.
class ImmediatePairRendering {
public:
    virtual ~ImmediatePairRendering() = default;
    // Brings the targets of every drawn pair to size and uploads the frame's draw data.
    virtual void prepare(State& state) = 0;
    // Begins a recording of pairs (again after a range was rendered).
    virtual void beginRecording(State& state, bool first) = 0;
    virtual void renderFramebufferPairs(State& state, uint32_t upTo) = 0;
    virtual void resizeTargets(State& state, bool resizeListed) = 0;
    // Ends the frame's rendering.
    virtual void finish(State& state) = 0;
};

class State {
public:
    using CheckInterruptsFn = void (*)(State* state);
    // Bytes of RDRAM the renderer may read when the host gives no size: the console's 8 MiB.
    static constexpr uint32_t kDefaultRdramSize = 0x800000;
    // Nesting depth of display-list calls; a deeper call ends the walk as a corrupt list.
    static constexpr size_t kDisplayListStackLimit = 64;

    State(uint8_t* rdram, uint32_t* miInterruptRegister, CheckInterruptsFn checkInterrupts,
          uint32_t rdramSize = kDefaultRdramSize);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void setupDevice(const DeviceContext& context);
    void raiseSPInterrupt();
    void raiseDPInterrupt();

    // Host pointer to an RDRAM byte; no bounds check.
    uint8_t* rdramPointer(uint32_t address) const { return rdram + address; }
    // Whether [address, address + size) lies inside RDRAM.
    bool rdramRange(uint32_t address, uint64_t size) const { return uint64_t(address) + size <= rdramSize; }
    // Host pointer to [address, address + size) or null when the span leaves RDRAM.
    uint8_t* rdramSpan(uint32_t address, uint64_t size) const {
        return rdramRange(address, size) ? rdram + address : nullptr;
    }
    // Whether the command (and `count` - 1 after it) lies inside RDRAM.
    bool commandInRDRAM(const GBICommand* dl, uint32_t count = 1) const;
    // RDRAM offset of a host pointer inside the image.
    uint32_t rdramOffset(const void* p) const { return uint32_t(static_cast<const uint8_t*>(p) - rdram); }
    // The cursor that makes the walk's next step land on the command at an RDRAM address.
    const GBICommand* cursorBefore(uint32_t address) const;

    // Saves a cursor for the matching G_ENDDL; false once the stack holds kDisplayListStackLimit.
    bool pushDisplayList(const GBICommand* dl);
    const GBICommand* popDisplayList();

    void startDisplayListTimer();
    double endDisplayListTimer();

    // Extended per-frame values and their reset after a frame is submitted.
    void setExtendedRefreshRate(uint16_t rate) { extRefreshRate = rate; }
    void setExtendedRenderToRAM(uint32_t value) { extRenderToRAM = uint8_t(value & 1); }
    void setExtendedScale(uint16_t value) { extScale = float(value) / 1024.0f; }
    void setExtendedAddressing(uint32_t value) { extendedAddressing = (value & 1) != 0; }
    void setExtendedRectOffset(uint32_t word);
    void setExtendedOpcode(uint32_t opcode);
    void resetExtendedValues();

    // log2 of a power-of-two sample count of at most 8; other counts keep the old value.
    void updateSampleCountLog2(uint32_t sampleCount);

    // Draw-call bookkeeping.
    void markAttribute(uint32_t attribute);
    // Closes the open call and copies the changed attributes into the next; false when none changed.
    bool updateDrawAttributes();
    void copyAttributes();
    // The open call's copy of the texture state; a change marks the texture attribute.
    void setTextureState(uint8_t on, uint8_t tile, uint8_t levels);
    void flushDrawCall();
    // A primitive covering r (quarter pixels) under the current scissor: the scissor joins the
    // pair's scissors and the visible part its drawn areas. Returns that part (null when none).
    FixedRect markDrawnArea(const FixedRect& r, bool depthUpdate);
    void submitFramebufferPair(uint32_t reason);
    void checkRDRAM();
    void beginDrawCallGroup(uint64_t id);
    void endDrawCallGroup();
    // Finishes the frame and hands the workload over.
    void fullSync();
    // Full-sync steps: index starts, render flags and shader keys of every draw call; the
    // textures of one pair (the cursors run over the whole workload) and of all pairs, then the
    // wait for their uploads; eviction of textures unused for a while.
    void completeDrawCalls();
    void resolveTextures(Workload& workload, uint32_t pairIndex, uint32_t& loadCursor, uint32_t& tileCursor);
    void resolveFrameTextures();
    void evictUnusedTextures();
    // Appends a texture-tile message to the workload's list.
    void addTileMessage(Workload& w, std::string text, uint32_t tileIndex);
    // Whether the user configuration's developer mode is on.
    bool developerMode() const;
    // Renders the pairs from those already rendered up to (not including) upTo and copies their
    // images into RDRAM; only during a full sync with rendering to RDRAM.
    void renderFramebufferPairs(uint32_t upTo);
    // Grows the listed depth targets to their colour targets and drops storage of grown targets.
    void resizeTargets(bool resizeListed);
    // Whether this frame renders into RDRAM: the extended choice, else the configuration's.
    bool rendersToRAM() const;

    // Whether the emulator configuration's "Copy with GPU" is on (off without a configuration).
    bool copyWithGPU() const;
    // Whether the enhancement "Force Branch" is on.
    bool forceBranchEnhancement() const;
    // The workload being built.
    Workload& workload() { return *currentWorkload; }

    uint8_t* rdram;
    uint32_t rdramSize;
    uint32_t* miInterruptRegister;
    CheckInterruptsFn checkInterrupts;

    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;

    uint64_t frameNumber = 0;
    DrawAttributes drawAttributes{0x0FFFFFFF};
    bool lightsActive = false;
    std::vector<const GBICommand*> displayListStack;
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;

    float lightEstimateIntensity = 1.5f;
    float lightEstimateDistance = 25000.0f;
    bool lightEstimateEnabled = false;
    bool lightEstimateMaterial = false;
    float lightEstimateMaterialValue = 1.0f;

    uint32_t displayListAddress = 0;
    uint64_t displayListCount = 0;
    bool ramCheckPending = true;
    uint32_t currentWorkloadIndex = 0;

    // "Display List (CPU)", "Update Screen (CPU)" and "Update Screen (VI Changed)".
    ProfilingTimer timers[3] = {ProfilingTimer(120), ProfilingTimer(120), ProfilingTimer(120)};
    std::u16string textureDumpFolder;
    bool configurationChanged = false;
    bool inspectorPaused = false;

    uint64_t workloadCounter = 0;
    uint64_t presentCounter = 0;
    uint32_t sampleCountLog2 = 0;
    DeviceContext deviceContext;

    float extRectOffset[2] = {8092.0f, 8092.0f};
    uint64_t extSpare = 0;
    uint16_t extRefreshRate = 0xFFFF;
    uint8_t extRenderToRAM = 0xFF;
    uint8_t vertexTestZActive = 0;
    float extScale = 1.0f;
    bool extendedAddressing = false;

    std::unique_ptr<Workload> currentWorkload;
    // The texture cache's requests (borrowed); without it tiles get no cached textures.
    TextureRequests* textureRequests = nullptr;
    // Takes the finished workload at the full sync (the application's workload ring); it may
    // exchange the State's workload for a free one. Unset: the workload is reused in place.
    std::function<void(State&)> handOver;
    // The open draw call.
    std::unique_ptr<DrawCall> drawCall;
    std::unique_ptr<FramebufferManager> framebufferManager;
    // Framebuffer work the loads and the RDRAM check queued for the open pair; the pair takes it
    // when it closes.
    std::vector<FramebufferOperation> pendingOperations;
    std::vector<uint32_t> pendingDiscards;
    DrawCallGroup drawCallGroup;
    bool drawCallGroupOpen = false;
    bool drawCallGroupNoted = false;
    uint32_t fullSyncCount = 0;
    // The records of the enabled light presets, added to every workload's lights.
    std::vector<EstimatedLight> enabledLightPresets;
    // Set by the owner of the draw-call preset library: writes the material words of every preset
    // that matches the call and sets its preset flag.
    std::function<void(DrawCall& call, const DrawCallTile* tiles)> applyDrawCallPresets;
    // Set by the application once it has a device; null leaves rendering to RDRAM to the
    // workload thread.
    ImmediatePairRendering* immediateRendering = nullptr;
    // While the full sync renders pairs at once: the draw-call tiles before this index have their
    // textures resolved (the pairs resolved so far own them); the rendering resolves no others.
    uint32_t resolvedTileCount = 0;

private:
    void copyTextureTiles();
    // The full sync's steps, in the order it runs them.
    void checkTextureTiles(bool developer);
    void accumulateLights(LightAccumulator& accumulator);
    void applyMaterialsAndLights();
    void writeSubmissionLog();
    void renderPairsNow();
};

} // namespace Prism
