// Shared by the VI thread and the graphics/SP task threads inside the OS layer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <variant>

#include "n64os/callbacks.hpp"
#include "n64os/vi.hpp"

namespace n64os {

// Renderer actions, run in queue order by the "Gfx Thread".
struct SpTaskAction {
    uint32_t task[16]; // the game's OSTask words as in RDRAM
};
struct ScreenUpdateAction {
    double time_ms; // steady clock when queued
    ViRegisters registers;
};
struct UpdateConfigAction {};
struct DummyWorkloadAction {
    uint32_t framebuffer;
};
using RendererAction = std::variant<SpTaskAction, ScreenUpdateAction, UpdateConfigAction, DummyWorkloadAction>;

void queue_renderer_action(RendererAction&& action);
const EventsCallbacks& events_callbacks();

double steady_ms();
// HSK_PRESENT_LUM, read once.
bool present_lum_enabled();

// A timing log in the current folder: opened on first use, flushed per line; while the file
// cannot be opened lines are dropped.
class CsvLog {
public:
    explicit CsvLog(const char* name) : name_(name) {}
    void line(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    const char* name_;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

} // namespace n64os
