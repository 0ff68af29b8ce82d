// Stand-ins of the display-list side until it is wired in: no display list is interpreted, but
// the interrupts the game waits for are raised, screen updates become presents, and the RDP
// calls of the runtime's placeholder frame (colour image, fill colour, fill rectangle, full sync)
// become a workload of one fill rectangle. They share names with the real display-list library:
// a binary links one or the other, never both.
#pragma once

#include "prism/fixed_rect.hpp"
#include "prism/render_worker.hpp"
#include "prism/support.hpp"
#include "prism/vi.hpp"

#include "facet/render_interface.hpp"

#include <cstdint>

namespace Prism {

struct Application;
class ApplicationWindow;
class BufferUploader;
class ShaderLibrary;
struct UserConfiguration;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
struct SharedResources;
struct WorkloadQueue;
struct PresentQueue;
struct ShaderCache;
struct TextureCache;
struct State;

struct RDP {
    State* state = nullptr;
    uint8_t colorImageFormat = 0;
    uint8_t colorImageSize = 0;
    uint16_t colorImageWidth = 0;
    uint32_t colorImageAddress = 0;
    uint32_t fillColor = 0;

    void setGBI() {}
    void setColorImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address);
    void setFillColor(uint32_t color) { fillColor = color; }
    // Corners in 10.2 fixed point, lower right exclusive.
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
};

struct Interpreter {
    State* state = nullptr;
    void setState(State* s) { state = s; }
    double processDisplayLists(uint32_t address, const uint8_t* command);
    double processRDPLists(uint32_t address, const uint8_t* command, const uint8_t* end);
};

struct State {
    struct External {
        Application* app = nullptr;
        ApplicationWindow* appWindow = nullptr;
        Interpreter* interpreter = nullptr;
        facet::RenderDevice* device = nullptr;
        facet::RenderSwapChain* swapChain = nullptr;
        RenderWorker* framebufferGraphicsWorker = nullptr;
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
        ProfilingTimer* displayListTimer = nullptr;
        ProfilingTimer* screenUpdateTimer = nullptr;
        uint32_t graphicsAPI = 0;
    };

    // The RDRAM the game sees: 8 MiB.
    static constexpr uint32_t RDRAMSize = 0x800000;

    uint8_t* rdram = nullptr;
    uint32_t* miInterrupt = nullptr;
    void (*checkInterrupts)() = nullptr;
    External ext;
    RDP rdp;
    ProfilingTimer displayListTimer{120};
    uint8_t paused = 0;
    uint8_t saveConfigurationRequest = 0;
    uint64_t lastSubmittedWorkloadId = 0;
    uint64_t lastPushedPresentId = 0;
    uint64_t workloadCounter = 0;
    uint64_t sequenceCounter = 0;

    State(uint8_t* rdram, uint32_t* miInterrupt, void (*checkInterrupts)());
    void setupDevice(const External& external);
    void updateMultisampling() {}
    void raiseDPInterrupt();
    void raiseSPInterrupt();
    void startDisplayListTimer() { displayListTimer.start(); }
    double endDisplayListTimer() { return displayListTimer.end(); }
    // Submits the workload at the write cursor as the frame.
    void fullSync();
    void updateScreen(const VI& vi, bool repeat);
};

} // namespace Prism
