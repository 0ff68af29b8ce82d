// Answers the RenderDoc in-app API query with a table of its own: the capture trigger records
// its frame count and the capture count reports how many triggers came.
#include <cstdint>
#include <cstdio>

namespace {

unsigned g_triggers = 0;

uint32_t get_num_captures() { return g_triggers; }

void trigger_multi_frame_capture(uint32_t frames) {
    ++g_triggers;
    std::fprintf(stderr, "[fake-renderdoc] multi-frame capture of %u frames\n", frames);
}

// Slot 13 counts captures, slot 22 triggers a multi-frame capture; the rest stay empty.
void* g_table[27] = {};

} // namespace

extern "C" __attribute__((visibility("default"))) int RENDERDOC_GetAPI(int version, void** out) {
    if (version != 10102 || !out) return 0;
    g_table[13] = reinterpret_cast<void*>(&get_num_captures);
    g_table[22] = reinterpret_cast<void*>(&trigger_multi_frame_capture);
    *out = g_table;
    return 1;
}
