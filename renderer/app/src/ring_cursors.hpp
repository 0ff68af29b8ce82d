// The cursor step both four-entry rings share: the producer moves its write cursor on unless
// that would land on the release cursor, in which case it spins (without sleeping) until the
// consumer releases an entry.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Prism {

inline void advanceWriteCursor(std::mutex& mutex, std::condition_variable& condition, uint32_t& writeCursor,
                               const uint32_t& releaseCursor) {
    const uint32_t next = (writeCursor + 1) & 3;
    for (;;) {
        uint32_t release = 0;
        {
            std::lock_guard lock(mutex);
            release = releaseCursor;
        }
        if (release != next) {
            break;
        }
        std::this_thread::yield();
    }
    {
        std::lock_guard lock(mutex);
        writeCursor = next;
    }
    condition.notify_all();
}

} // namespace Prism
