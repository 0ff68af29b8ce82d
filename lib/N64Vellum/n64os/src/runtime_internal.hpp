// Shared inside the OS layer only.
#pragma once

#include <string>

namespace n64os {

using ThreadNameCallback = std::string (*)(const void* thread_record);
void set_thread_name_callback(ThreadNameCallback callback);

} // namespace n64os
