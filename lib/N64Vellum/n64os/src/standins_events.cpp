// Stand-ins for the event threads and the video interface until they are built: no thread is
// started, tasks are dropped, the VI calls only keep the framebuffer.
#include "n64os/events.hpp"
#include "n64os/runtime.hpp"
#include "n64os/vi.hpp"

#include <atomic>

namespace n64os {

namespace {
std::atomic<uint32_t> g_next_fb{0};
ViRegisters g_vi_registers;
} // namespace

void set_rsp_task_hooks(const RspTaskHooks&) {}
void set_events_callbacks(const EventsCallbacks&) {}
void init_events(uint8_t*, WindowHandle) {}
void join_event_threads() {}
void queue_update_config_action() {}
void osSpTaskStartGo(uint8_t*, uint32_t) {}
uint32_t graphics_tasks_completed() { return 0; }

void osViSetMode(uint8_t*, uint32_t) {}
void osViSwapBuffer(uint8_t*, uint32_t framebuffer) { g_next_fb = framebuffer; }
void osViBlack(bool) {}
void osViSetSpecialFeatures(uint32_t) {}
uint32_t osViGetNextFramebuffer() { return g_next_fb; }
uint32_t osViGetCurrentFramebuffer() { return g_next_fb; }
void osViSetEvent(uint8_t*, uint32_t, uint32_t, uint32_t) {}
const ViRegisters* get_vi_registers() { return &g_vi_registers; }
uint32_t virtual_to_physical(uint32_t address) {
    return (address >= 0x80000000u && address < 0xC0000000u) ? (address & 0x1FFFFFFFu) : address;
}

} // namespace n64os
