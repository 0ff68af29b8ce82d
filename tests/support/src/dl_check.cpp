/*
 * Walks a display list in RDRAM as the graphics microcode would and collects a text for each fault
 * it finds, without drawing anything. Nested lists are followed by recursion, and one Walk carries
 * the loaded vertex slots and the command count through all of them, so vertices loaded in a
 * called list count for triangles after the call. Opcodes without a case are passed over.
 */
#include "zarn_test/dl_check.hpp"

#include <cstdio>

#include "zarn/abi.hpp"

namespace zarn_test {

namespace {

std::string at_text(uint32_t at, const char* what) {
    char b[96];
    std::snprintf(b, sizeof b, "%08X: %s", at, what);
    return b;
}

struct Walk {
    const uint8_t* rdram;
    const DlCheckLimits& limits;
    std::vector<std::string> faults;
    bool loaded[32] = {};
    uint32_t commands = 0;

    bool physical_ok(uint32_t phys, uint32_t bytes) const {
        const uint32_t a = phys & 0x1FFFFFFFu; // KSEG0 addresses are accepted too
        // The sum is taken in 64 bits so that a large address plus its size cannot wrap round and
        // pass.
        return uint64_t(a) + bytes <= limits.rdram_bytes;
    }

    void tri(uint32_t at, uint32_t word) {
        for (uint32_t shift : {16u, 8u, 0u}) {
            // Indices are stored as the slot times two: 0x3E is slot 31, while 0x40 or an odd
            // value is a fault.
            const uint32_t v = (word >> shift) & 0xFF;
            if (v % 2 != 0 || v / 2 >= 32)
                faults.push_back(at_text(at, "triangle index is not a vertex slot"));
            else if (!loaded[v / 2])
                faults.push_back(at_text(at, "triangle names a vertex slot never loaded"));
        }
    }

    // An end of 0 means that the buffer's size is not known; then only the end command, a branch,
    // a fault or the command limit stops the walk.
    void list(uint32_t start, uint32_t end, int depth) {
        for (uint32_t at = start;; at += 8) {
            if (end != 0 && at + 8 > end) {
                faults.push_back(at_text(at, "list runs past the end of its buffer"));
                return;
            }
            // The count runs across all nested lists, so a list that loops back to itself ends
            // here too.
            if (++commands > limits.max_commands) {
                faults.push_back(at_text(at, "list does not end"));
                return;
            }
            const uint32_t w0 = rdram_read_u32(rdram, at), w1 = rdram_read_u32(rdram, at + 4);
            switch (w0 >> 24) {
            case 0xB8: return;
            case 0x04: { // G_VTX
                const uint32_t n = (w0 >> 10) & 0x3F, first = ((w0 >> 16) & 0xFF) / 2;
                // The count and the byte length less one must agree: 4 vertices from slot 0 are
                // 0x0400103F, with 4 in the count field and 63 in the length. Slots of a faulty
                // load stay as they were.
                if (n == 0 || first + n > 32 || (w0 & 0x3FF) != 16 * n - 1)
                    faults.push_back(at_text(at, "G_VTX outside the 32 vertex slots"));
                else
                    for (uint32_t i = first; i < first + n; ++i) loaded[i] = true;
                if (!physical_ok(w1, 16 * n)) faults.push_back(at_text(at, "G_VTX vertices outside RDRAM"));
                break;
            }
            case 0xBF: // G_TRI1
                tri(at, w1);
                break;
            case 0xB1: // G_TRI2
                tri(at, w0 & 0xFFFFFF);
                tri(at, w1);
                break;
            case 0xFD: // G_SETTIMG
                if (!physical_ok(w1, 8)) faults.push_back(at_text(at, "G_SETTIMG address outside RDRAM"));
                break;
            case 0x06: { // G_DL
                if (!physical_ok(w1, 8)) {
                    faults.push_back(at_text(at, "G_DL address outside RDRAM"));
                    return;
                }
                if (depth >= 10) {
                    faults.push_back(at_text(at, "G_DL nested too deep"));
                    return;
                }
                // The target is turned into a KSEG0 address for the reader, whichever form the
                // command held.
                list((w1 & 0x1FFFFFFFu) | 0x80000000u, 0, depth + 1);
                if (((w0 >> 16) & 0xFF) == 1) return; // a branch does not come back
                break;
            }
            default: break;
            }
        }
    }
};

} // namespace

// The limit on the buffer's end applies to the outermost list only; an empty result means that no
// fault was found.
std::vector<std::string> check_display_list(const uint8_t* rdram, uint32_t start, const DlCheckLimits& limits) {
    Walk w{rdram, limits, {}};
    w.list(start, limits.end, 0);
    return w.faults;
}

} // namespace zarn_test
