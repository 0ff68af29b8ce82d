// Game threads and the scheduler: every game thread has a host thread of its own and exactly one
// of them runs game code at a time. Thread records and thread queues live in RDRAM.
#pragma once

#include <cstdint>
#include <string>

namespace n64os {

// Host record of one created game thread (its host thread and hand-over semaphores).
struct UltraThreadContext;

// os_thread: game offsets of the fields the runtime reads and writes.
namespace os_thread {
constexpr uint32_t next = 0x00;     // u32: next thread in the queue, 0 = last
constexpr uint32_t priority = 0x04; // s32
constexpr uint32_t queue = 0x08;    // u32: head-word address of the queue it is in; kRunningQueue; 0 = none
constexpr uint32_t state = 0x10;    // u16: 0 created, 1 started
constexpr uint32_t id = 0x14;       // s32
constexpr uint32_t context = 0x20;  // 64-bit host pointer over +0x20/+0x24; 0 = no live host thread
constexpr uint32_t sp = 0x28;       // u32: initial stack pointer - 16
} // namespace os_thread

// The running queue's name; its head word is a host variable.
constexpr uint32_t kRunningQueue = 0xFFFFFFFF;

// Runs a game thread's entry on the calling host thread: zarn::run_thread_entry in the program,
// a host function in tests.
using ThreadEntryRunner = void (*)(uint8_t* rdram, uint32_t entry, uint32_t initial_sp, uint32_t argument);
void set_thread_entry_runner(ThreadEntryRunner runner);

void osCreateThread(uint8_t* rdram, uint32_t thread, int32_t id, uint32_t entry, uint32_t argument, uint32_t sp,
                    int32_t priority);
void osStartThread(uint8_t* rdram, uint32_t thread);
void osSetThreadPri(uint8_t* rdram, uint32_t thread, int32_t priority); // thread 0 = the caller
int32_t osGetThreadPri(uint8_t* rdram, uint32_t thread);                // thread 0 = the caller
// Ends the calling game thread (raises thread_terminated).
[[noreturn]] void osDestroyThread(uint8_t* rdram, uint32_t thread);

// Preemption point: a ready thread of strictly higher priority runs now.
void check_running_queue(uint8_t* rdram);
// The starvation valve's clock (milliseconds): tests set one they advance themselves, so a busy
// machine's pauses cannot end a boost early; null goes back to the steady clock.
void set_valve_clock(int64_t (*now_ms)());
void schedule_running_thread(uint8_t* rdram, uint32_t thread);
void run_next_thread(uint8_t* rdram);
void run_next_thread_and_wait(uint8_t* rdram);
void resume_thread_and_wait(uint8_t* rdram, uint32_t thread);

// Waits until this thread may run again; a thread whose record was taken over by a newer
// osCreateThread ends itself here.
void wait_for_resumed(uint8_t* rdram, UltraThreadContext* context);
// The live context of a thread record, repairing the record's context, priority and id from the
// runtime's registry when the game has overwritten them; null when the thread has no host thread.
UltraThreadContext* repair_thread_record(uint8_t* rdram, uint32_t thread);
// Diagnostics: RUXO_SPRAYWATCH watch of two RDRAM windows; a record's first 16 words.
void check_spray_watch(uint8_t* rdram, const char* site);
void dump_thread_record(uint8_t* rdram, uint32_t thread);

// Thread queues: named by the game address of their head word, or kRunningQueue.
void thread_queue_insert(uint8_t* rdram, uint32_t queue, uint32_t thread);
uint32_t thread_queue_pop(uint8_t* rdram, uint32_t queue);
bool thread_queue_remove(uint8_t* rdram, uint32_t queue, uint32_t thread);
bool thread_queue_empty(uint8_t* rdram, uint32_t queue);
uint32_t thread_queue_peek(uint8_t* rdram, uint32_t queue);

// Never returns: delivers external messages and yields, for ever.
[[noreturn]] void idle_forever(uint8_t* rdram);

// Game address of the os_thread the calling host thread runs; 0 when it is not a created game thread.
uint32_t current_thread();

// Starts the thread that joins and frees ended game threads (once; later calls do nothing).
void start_cleanup_thread();

// Once the exit flag is set, a game thread stops at its next OS call: this raises
// thread_terminated on a game thread when it must stop, so it never touches RDRAM again.
// OS calls of every module may call it first.
void end_thread_if_exiting();

// For test fixtures: ends every game thread at its next OS call as the exit flag does, wakes the
// blocked ones so they end, waits until none runs, drops pending external messages and leaves
// the scheduler empty for a new set of threads.
void reset_game_threads();

// The full name last given to set_native_thread_name on the calling thread (the OS keeps only
// 15 bytes of it); for logs.
std::string native_thread_name();

} // namespace n64os
