// The program's RSP microcode selector, the no-op microcode and the logging wrapper around the
// audio microcode (HSK_AUDIO_LOG). Only the "SP Task Thread" runs tasks, so the counters need no
// lock.
#include "host_callbacks.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.hpp"
#include "rsp/krv64_audio.hpp"
#include "zarn/abi.hpp"
#include "zarn/rdram.hpp"

namespace krv {

namespace {

// Reads one 32-bit word of the task by byte offset, in host byte order. The memcpy keeps the read
// valid for any alignment and avoids type-punning the struct.
uint32_t task_word(const n64os::OSTask* task, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(task) + offset, 4);
    return v;
}

// The environment is consulted on the first call only, so setting the variable later in the
// process changes nothing.
bool audio_log_defined() {
    static const bool defined = platform::env_defined("HSK_AUDIO_LOG");
    return defined;
}

uint32_t g_tasks_seen = 0;
uint32_t g_audio_tasks_logged = 0;
// The list's address and byte size pass from get_rsp_microcode to logged_audio_ucode through these
// two, because a microcode's signature has room only for rdram and the ucode address.
uint32_t g_list_ptr = 0;
uint32_t g_list_size = 0;
uint32_t g_wrapper_calls = 0;
uint32_t g_histogram[16] = {};

// A game address whose `bytes` bytes lie in KSEG0 inside RDRAM.
bool usable(uint32_t vaddr, uint64_t bytes = 4) { return zarn::rdram_range_valid(vaddr, bytes); }

uint32_t read_or_zero(const uint8_t* rdram, uint32_t vaddr) { return usable(vaddr) ? rdram_read_u32(rdram, vaddr) : 0; }

// Folds 64 bytes into one word: the result is zero only when all sixteen words are zero, so one
// printed value tells a silent buffer from a filled one.
uint32_t or_of_words(const uint8_t* rdram, uint32_t vaddr) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 16; ++i) v |= rdram_read_u32(rdram, vaddr + 4 * i);
    return v;
}

// The histogram is never cleared, so each report shows totals since the start of the process.
void print_periodic_report(const uint8_t* rdram) {
    std::fprintf(stderr, "[rsp][acmd-histo] ");
    for (int op = 0; op < 16; ++op)
        if (g_histogram[op]) std::fprintf(stderr, "%02X:%u ", op, g_histogram[op]);
    std::fprintf(stderr, "| in104DB0=%08X in105850=%08X in106610=%08X\n", or_of_words(rdram, 0x80104DB0),
                 or_of_words(rdram, 0x80105850), or_of_words(rdram, 0x80106610));

    uint32_t voices = rdram_read_u32(rdram, 0x800604C8);
    uint32_t records = rdram_read_u32(rdram, 0x800604D0);
    uint32_t act = 0, flag = 0;
    // The count and pointer come from game memory and may not be set up yet. Bounding the count
    // and checking the whole array (64 records take 22016 bytes) keeps the loop inside RDRAM;
    // otherwise act and flag stay 0.
    if (voices >= 1 && voices <= 64 && usable(records, uint64_t(voices) * 344)) {
        for (uint32_t v = 0; v < voices; ++v) {
            uint32_t rec = records + 344 * v;
            act += rdram_read_u32(rdram, rec + 4) != 0;
            flag += rdram_read_u32(rdram, rec) & 1;
        }
    }
    uint32_t head_ptr = rdram_read_u32(rdram, 0x80036F54);
    // Each pointer is checked before it is followed, so a broken chain prints as zeros.
    uint32_t alhead = read_or_zero(rdram, head_ptr);
    uint32_t handler = usable(alhead) ? read_or_zero(rdram, alhead + 8) : 0;
    std::fprintf(
        stderr, "[voice] qw=%u qr=%u handles=%u track=%u hmus=%08X voices=%u act=%u flag=%u alhead=%08X handler=%08X\n",
        rdram_read_u32(rdram, 0x80060508), rdram_read_u32(rdram, 0x80060504), rdram_read_u32(rdram, 0x800604E8),
        unsigned(rdram_read_u16(rdram, 0x80036748)), rdram_read_u32(rdram, 0x8002EED0), voices, act, flag, alhead,
        handler);
}

} // namespace

n64os::RspExitReason noop_ucode(uint8_t*, uint32_t) { return n64os::RspExitReason::completed; }

n64os::RspExitReason logged_audio_ucode(uint8_t* rdram, uint32_t ucode) {
    uint32_t n = ++g_wrapper_calls;
    uint32_t list = g_list_ptr, size = g_list_size;
    // Commands are 8 bytes each: a size of 0x150 holds 42, of which 40 are printed.
    uint32_t dumped = std::min<uint32_t>(40, size / 8);
    // Calls are counted even when the range check fails, so an unusable list still spends one of
    // the two dumps.
    if (n <= 2 && usable(list, uint64_t(dumped) * 8)) {
        std::fprintf(stderr, "[rsp][acmd] list @0x%08X size=0x%X:\n", list, size);
        for (uint32_t i = 0; i < dumped; ++i) {
            uint32_t w0 = rdram_read_u32(rdram, list + 8 * i);
            uint32_t w1 = rdram_read_u32(rdram, list + 8 * i + 4);
            std::fprintf(stderr, "  %02X %06X %08X\n", w0 >> 24, w0 & 0xFFFFFF, w1);
        }
    }
    // With size 0 the subtraction below would wrap round to a huge count. The division rounds up,
    // so 12 bytes count as 2 commands.
    if (size != 0) {
        uint32_t commands = (size - 1) / 8 + 1;
        if (usable(list, uint64_t(commands) * 8)) {
            // The top byte is the opcode; values above 15 share the last bucket, which keeps the
            // index within the array.
            for (uint32_t i = 0; i < commands; ++i)
                ++g_histogram[std::min<uint32_t>(rdram_read_u32(rdram, list + 8 * i) >> 24, 15)];
        }
    }
    if (n % 256 == 0) print_periodic_report(rdram);
    return rsp::krv64_audio_ucode(rdram, ucode);
}

n64os::RspMicrocode get_rsp_microcode(const n64os::OSTask* task) {
    uint32_t type = task_word(task, 0x00);
    if (g_tasks_seen < 4) {
        ++g_tasks_seen;
        std::fprintf(stderr, "[rsp] task type=%u ucode=0x%08X ucode_data=0x%08X ucode_size=0x%X\n", type,
                     task_word(task, 0x10), task_word(task, 0x18), task_word(task, 0x14));
    }
    // The no-op reports completion, so a task of another type ends normally without touching
    // RDRAM.
    if (type != 2) {
        std::fprintf(stderr, "[rsp] unknown task type=%u \u2014 running no-op ucode\n", type);
        return noop_ucode;
    }
    if (!audio_log_defined()) return rsp::krv64_audio_ucode;
    uint32_t data_ptr = task_word(task, 0x30), data_size = task_word(task, 0x34);
    if (g_audio_tasks_logged < 8) {
        ++g_audio_tasks_logged;
        std::fprintf(stderr, "[rsp][aud] data_ptr=0x%08X data_size=0x%X yield_data_ptr=0x%08X output_buff=0x%08X\n",
                     data_ptr, data_size, task_word(task, 0x38), task_word(task, 0x28));
    }
    // Must be stored before the wrapper is returned, as it reads them when the task runs.
    g_list_ptr = data_ptr;
    g_list_size = data_size;
    return logged_audio_ucode;
}

} // namespace krv
