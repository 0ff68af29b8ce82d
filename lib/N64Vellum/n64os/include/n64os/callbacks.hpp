// The host callback tables the program hands to the runtime's start, and the window handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "n64os/error.hpp"
#include "n64os/renderer_context.hpp"

namespace n64os {

// The graphics/audio task record: 64 bytes of host-order words in RDRAM (type at +0x00,
// ucode +0x10, ucode_size +0x14, ucode_data +0x18, output_buff +0x28, data_ptr +0x30,
// data_size +0x34, yield_data_ptr +0x38). Only ever handled by pointer.
struct OSTask;

// Why a host microcode run ended.
enum class RspExitReason : uint32_t {
    completed = 1,
    unhandled_jump = 3,
};

// A host microcode: runs the task whose record and data image are in DMEM.
using RspMicrocode = RspExitReason (*)(uint8_t* rdram, uint32_t ucode);

struct RspCallbacks {
    // The microcode for a task, or null when the program has none.
    RspMicrocode (*get_rsp_microcode)(const OSTask* task) = nullptr;
};

// Set-up and task runner of the host RSP.
struct RspTaskHooks {
    void (*init)() = nullptr;
    bool (*run_task)(uint8_t* rdram, const OSTask* task) = nullptr;
};

struct AudioCallbacks {
    void (*queue_samples)(int16_t* samples, size_t count) = nullptr;
    size_t (*get_frames_remaining)() = nullptr;
    void (*set_frequency)(uint32_t rate) = nullptr;
};

struct ConnectedDeviceInfo {
    uint32_t connected_device = 0;
    uint32_t connected_pak = 0;
};

struct InputCallbacks {
    void (*poll_input)() = nullptr;
    bool (*get_input)(int port, uint16_t* buttons, float* x, float* y) = nullptr;
    int (*set_rumble)(int port, bool on) = nullptr;
    ConnectedDeviceInfo (*get_connected_device_info)(int controller) = nullptr;
};

struct GfxCallbacks {
    using gfx_data_t = void*;
    gfx_data_t (*create_gfx)() = nullptr;
    WindowHandle (*create_window)(gfx_data_t data) = nullptr;
    void (*update_gfx)(gfx_data_t data) = nullptr;
};

struct EventsCallbacks {
    void (*vi_callback)() = nullptr;
    void (*gfx_ready_callback)() = nullptr;
};

struct ThreadsCallbacks {
    // Receives the host address of the game's thread record.
    std::string (*get_game_thread_name)(const void* thread_record) = nullptr;
};

} // namespace n64os
