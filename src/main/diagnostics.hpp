// Developer aids: crash backtraces, a one-shot sampling profiler, a hardware write watch on one
// RDRAM word and a delayed RenderDoc capture. Everything here prints to standard error.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

namespace krv::diagnostics {

// Reads every loaded module's symbol table and installs the terminate handler and the fatal
// signal handlers. Safe to call more than once (later calls do nothing).
void install_crash_handlers();

// The process's terminate handler: in-flight exception, backtrace, status 2.
[[noreturn]] void terminate_handler();
// Fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE) come here; the process then ends with the signal.
void unhandled_exception_filter(int sig, siginfo_t* info, void* ucontext);
// One backtrace line for a code address; async-signal-safe.
void print_backtrace_frame(int index, uintptr_t address);

// Delays of the aids from their variables' text (nullopt: the variable is not set).
int renderdoc_delay_seconds(const std::optional<std::string>& text);
int sampler_delay_seconds(const std::optional<std::string>& text);
// Hexadecimal game address, with or without "0x"; text that does not parse gives 0.
uint32_t parse_watch_target(const std::string& text);

void renderdoc_capture_thread(int delay_seconds);
void sampler_thread(int delay_seconds);

// The write watch: the RDRAM base is published by the render-context callback; the thread waits
// for it, then arms every thread of the process (new ones at each 300 ms scan).
void set_write_watch_target(uint32_t game_address);
void publish_rdram_base(uint8_t* rdram);
void write_watch_thread();
void write_watch_handler(int sig, siginfo_t* info, void* ucontext);

// Arms the RenderDoc capture when its library is already loaded; false otherwise.
bool arm_renderdoc_capture();
// Starts the sampler (HSK_SAMPLE) and the write watch (RUXO_WRITEWATCH) when their variables are set.
void start_diagnostic_threads();

} // namespace krv::diagnostics
