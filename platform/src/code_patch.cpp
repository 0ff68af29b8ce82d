#include "platform/code_patch.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace platform {

bool write_code_bytes(void* at, const void* bytes, size_t size) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(at) + size + page - 1) & ~(page - 1);
    void* first = reinterpret_cast<void*>(start);
    // Executable as well while writing: the pages may hold the code doing the write.
    if (mprotect(first, end - start, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) return false;
    std::memcpy(at, bytes, size);
    mprotect(first, end - start, PROT_READ | PROT_EXEC);
    __builtin___clear_cache(static_cast<char*>(at), static_cast<char*>(at) + size);
    return true;
}

} // namespace platform
