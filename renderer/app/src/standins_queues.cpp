// Stand-ins of the workload and present queues until they are built: set-up starts their named
// threads, which wait idle until the queue is destroyed and joins them.
#include "standins.hpp"

namespace Prism {

void IdleThreads::start(const std::vector<const char*>& names) {
    for (const char* name : names) {
        threads.emplace_back([this, name] {
            setCurrentThreadName(name);
            std::unique_lock lock(mutex);
            condition.wait(lock, [this] { return stopping; });
        });
    }
}

IdleThreads::~IdleThreads() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    condition.notify_all();
    for (std::thread& t : threads) {
        t.join();
    }
}

void WorkloadQueue::setup(const External& external) {
    ext = external;
    threads.start({"Prism Workload", "Prism Idle"});
}

void PresentQueue::setup(const External& external) {
    ext = external;
    threads.start({"Prism Present"});
}

} // namespace Prism
