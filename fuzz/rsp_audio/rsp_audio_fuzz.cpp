// The input is an audio command list (big-endian words, any length, a trailing partial command
// included). It runs as one audio task through the vector microcode on one RDRAM block and the
// scalar microcode on another; both must complete or stop alike and leave the same DMEM. Every
// DMEM and RDRAM access must stay inside its block whatever the list says.
//
// Both blocks start all zeros for each input: a list may save into RDRAM what a later list
// loads, and a fault found must replay from its input alone.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio_fixture.hpp"

namespace {

using rsp_test::Rig;

struct Pair {
    Rig vec, ref;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Pair* rigs = new Pair;
    size = std::min<size_t>(size, 0x10000);
    uint8_t dmem_vec[zarn::kDmemSize];
    bool ok[2];
    int k = 0;
    for (Rig* rig : {&rigs->vec, &rigs->ref}) {
        std::fill(rig->mem.begin(), rig->mem.end(), uint8_t(0));
        rig->write_image();
        for (size_t i = 0; i < size; ++i) rig->put8(rsp_test::kListAddr + uint32_t(i), data[i]);
        rig->write_task(0x80000000u | rsp_test::kListAddr, int32_t(size));
        std::memset(Rig::dm(), 0, zarn::kDmemSize);
        ok[k] = rig->run_task(rig == &rigs->ref);
        if (k++ == 0) std::memcpy(dmem_vec, Rig::dm(), zarn::kDmemSize);
    }
    if (ok[0] != ok[1] || std::memcmp(dmem_vec, Rig::dm(), zarn::kDmemSize) != 0) std::abort();
    return 0;
}
