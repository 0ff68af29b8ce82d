/*
 * Reports errors on stderr, through an optional message box, or by ending the process.
 */
#include "n64os/error.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace n64os {

namespace {
std::atomic<void (*)(const char*)> g_message_box{nullptr};
}

void store_error_callback(const ErrorCallbacks& callbacks) { g_message_box.store(callbacks.message_box); }

void show_error_message(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    // One load serves both the test and the call, so a concurrent store cannot put null between
    // them.
    if (auto box = g_message_box.load()) box(text.c_str());
}

void fatal_exit(const char* file, int line, const char* func, int status) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, func, file, line);
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit does not flush stdio buffers, hence the flushes above.
    _exit(status);
}

} // namespace n64os
