// Writing into host machine code that is already mapped executable.
#pragma once

#include <cstddef>

namespace platform {

// Copies `size` bytes over the code at `at`: the pages it spans are made writable for the copy
// and readable-executable again afterwards. False (nothing written) when that is refused.
bool write_code_bytes(void* at, const void* bytes, size_t size);

} // namespace platform
