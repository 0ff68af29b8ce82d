// Each input byte pair is one operation on a small heap: an allocation of some size, the release
// of a live block, or the release of a pointer the heap never handed out (or handed out and took
// back). After every operation the layout must keep all its invariants.
#include "zarn/rdram_heap.hpp"
#include "zarn_test/rdram_heap_check.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
alignas(16) uint8_t g_region[8192];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Cleared each time: a stale header an earlier input left could pass for one of this heap's.
    std::memset(g_region, 0, sizeof g_region);
    const uint32_t region = 192 + (uint32_t(data[0]) << 5) % (sizeof g_region - 192);
    void* heap = zarn::rdram_heap_init(g_region, region);
    std::vector<void*> live, released;
    std::FILE* saved = stderr;
    for (size_t i = 1; i + 1 < size && i < 1 + 2 * 512; i += 2) {
        const uint8_t op = data[i], arg = data[i + 1];
        switch (op % 4) {
        case 0:
        case 1:
            if (void* p = zarn::rdram_heap_alloc(heap, uint32_t(arg) * (op % 8 + 1))) live.push_back(p);
            break;
        case 2:
            if (!live.empty()) {
                const size_t k = arg % live.size();
                zarn::rdram_heap_free(heap, live[k]);
                released.push_back(live[k]);
                live.erase(live.begin() + long(k));
            }
            break;
        default: {
            stderr = fopen("/dev/null", "w");
            void* p = !released.empty() && arg % 2 ? released[arg % released.size()] : g_region + (arg * 7) % region;
            // A live block is a fair release; anything else must be refused.
            bool is_live = false;
            for (void* q : live) is_live |= q == p;
            if (!is_live) zarn::rdram_heap_free(heap, p);
            std::fclose(stderr);
            stderr = saved;
            break;
        }
        }
        const auto walk = zarn_test::walk_rdram_heap(heap);
        if (!walk.problem.empty()) {
            std::fprintf(stderr, "heap invariant broken: %s\n", walk.problem.c_str());
            std::abort();
        }
    }
    return 0;
}
