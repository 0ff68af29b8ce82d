// The runtime's two error exits: a logged message with an optional message box, and an
// immediate process end.
#pragma once

#include <string>

namespace n64os {

struct ErrorCallbacks {
    void (*message_box)(const char* text) = nullptr;
};

void store_error_callback(const ErrorCallbacks& callbacks);
// Logs the text and hands it to the message-box callback when one is set.
void show_error_message(const std::string& text);
// Logs where and why, then ends the process at once with the status (no destructors run).
[[noreturn]] void fatal_exit(const char* file, int line, const char* func, int status);

} // namespace n64os

#define ZARN_FATAL_EXIT(func, status) ::n64os::fatal_exit(__FILE__, __LINE__, func, status)
