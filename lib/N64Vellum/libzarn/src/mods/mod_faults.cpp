#include "zarn/mods/mod_faults.hpp"

#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "n64os/error.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"

namespace zarn::mods {
namespace {

// ---- whose code ----

constexpr size_t kMaxRanges = 64;
constexpr size_t kNameMax = 96;

// A free range has end 0. Written under the lock, the end last; read without it (in the handler).
struct Range {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    const void* key = nullptr;
    char name[kNameMax] = {};
};
Range g_ranges[kMaxRanges];
std::mutex g_ranges_lock;

// ---- messages ----

// A message put together without allocating, so the handler may build it.
struct Text {
    char* out;
    size_t cap;
    size_t n = 0;
    Text& add(const char* s) {
        while (*s && n + 1 < cap) out[n++] = *s++;
        out[n] = '\0';
        return *this;
    }
    Text& address(uint32_t v) {
        char digits[11] = "0x";
        for (int i = 0; i < 8; ++i) digits[2 + i] = "0123456789ABCDEF"[(v >> (28 - 4 * i)) & 0xF];
        digits[10] = '\0';
        return add(digits);
    }
};

// "The mod "x" stopped the game: it ".
Text& who(Text& t, const char* mod) { return t.add("The mod \"").add(mod).add("\" stopped the game: it "); }

// ---- the fault handler ----

// The reservation and the guard past its 4 GiB (zarn/rdram.cpp).
constexpr uint64_t kReservationBytes = kRdramReserveSize + 0x10000;

std::atomic<const uint8_t*> g_rdram{nullptr};
struct sigaction g_previous[2];
std::atomic<long> g_reporter{0};
char g_message[512];
// The report runs here, off the faulting thread's stack (which a stack overflow has used up).
alignas(16) unsigned char g_report_stack[256 * 1024];

int slot_of(int sig) { return sig == SIGBUS ? 1 : 0; }

[[noreturn]] void show_report_and_exit() {
    n64os::show_error_message(g_message);
    std::fflush(nullptr);
    std::_Exit(1);
}

// Puts the handler that was there before back, so that the fault, made again when this handler
// returns, reaches it as it would have (a signal sent by kill is raised again instead).
void pass_on(int sig, const siginfo_t* info) {
    sigaction(sig, &g_previous[slot_of(sig)], nullptr);
    if (info == nullptr || info->si_code <= 0) raise(sig);
}

void on_fault(int sig, siginfo_t* info, void* context) {
#if defined(__x86_64__) && defined(__linux__)
    auto* uc = static_cast<ucontext_t*>(context);
    const uintptr_t pc = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
    const uintptr_t sp = uintptr_t(uc->uc_mcontext.gregs[REG_RSP]);
    const uintptr_t address = info != nullptr ? uintptr_t(info->si_addr) : 0;
    const uint8_t* rdram = g_rdram.load(std::memory_order_acquire);
    const bool in_rdram = info != nullptr && info->si_code > 0 && rdram != nullptr && address >= uintptr_t(rdram) &&
                          address - uintptr_t(rdram) < kReservationBytes;
    // The game's own faults keep the crash report of the handler before (its backtrace).
    const char* mod = mod_owning_code(pc);
    if (mod == nullptr) return pass_on(sig, info);
    const long self = long(syscall(SYS_gettid));
    long none = 0;
    if (!g_reporter.compare_exchange_strong(none, self)) {
        // The report itself faulted: the handler before reports that. Another thread waits here
        // for the report's end, which ends the process.
        if (none == self) return pass_on(sig, info);
        for (;;) pause();
    }
    Text t{g_message, sizeof g_message};
    who(t, mod);
    if (in_rdram) {
        // The page-fault error code's bit 1 tells a write from a read.
        const bool write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
        t.add(write ? "wrote to " : "read from ").address(uint32_t(address - uintptr_t(rdram)) + 0x80000000u);
        t.add(", outside the console's memory.");
    } else if (address + 0x10000 > sp && address < sp + 0x1000) {
        t.add("ran out of stack (a function that calls itself without end?).");
    } else {
        t.add("made its host code fault.");
    }
    // Returning from the handler runs the report in the faulting thread, on the report's stack, as
    // if called there (the stack pointer 8 bytes below an aligned top, as after a call).
    uc->uc_mcontext.gregs[REG_RSP] = greg_t(uintptr_t(g_report_stack + sizeof g_report_stack) - 8);
    uc->uc_mcontext.gregs[REG_RIP] = greg_t(uintptr_t(&show_report_and_exit));
#else
    (void)context;
    pass_on(sig, info);
#endif
}

// Gives the calling thread an alternate signal stack unless it has one.
void ensure_alt_stack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    static constexpr size_t kBytes = 128 * 1024;
    void* memory = std::malloc(kBytes);
    if (memory == nullptr) return;
    stack_t ss{};
    ss.ss_sp = memory;
    ss.ss_size = kBytes;
    if (sigaltstack(&ss, nullptr) != 0) std::free(memory);
}

struct PhdrSearch {
    uintptr_t address;
    const void* key;
    const std::string* name;
};

int add_library_ranges(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<PhdrSearch*>(data);
    bool holds = false;
    for (int i = 0; i < info->dlpi_phnum && !holds; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + p.p_vaddr;
        holds = p.p_type == PT_LOAD && search->address >= start && search->address - start < p.p_memsz;
    }
    if (!holds) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type == PT_LOAD && (p.p_flags & PF_X))
            add_mod_code(search->key, reinterpret_cast<const void*>(info->dlpi_addr + p.p_vaddr), p.p_memsz,
                         *search->name);
    }
    return 1;
}

} // namespace

void add_mod_code(const void* key, const void* begin, size_t size, const std::string& mod_name) {
    if (size == 0) return;
    std::lock_guard lock(g_ranges_lock);
    for (Range& r : g_ranges) {
        if (r.end.load(std::memory_order_relaxed) != 0) continue;
        r.key = key;
        std::strncpy(r.name, mod_name.c_str(), kNameMax - 1);
        r.name[kNameMax - 1] = '\0';
        r.begin.store(uintptr_t(begin), std::memory_order_relaxed);
        r.end.store(uintptr_t(begin) + size, std::memory_order_release);
        return;
    }
}

void remove_mod_code(const void* key) {
    std::lock_guard lock(g_ranges_lock);
    for (Range& r : g_ranges)
        if (r.end.load(std::memory_order_relaxed) != 0 && r.key == key) {
            r.end.store(0, std::memory_order_release);
            r.begin.store(0, std::memory_order_relaxed);
        }
}

const char* mod_owning_code(uintptr_t address) {
    for (const Range& r : g_ranges) {
        const uintptr_t end = r.end.load(std::memory_order_acquire);
        if (end != 0 && address >= r.begin.load(std::memory_order_relaxed) && address < end) return r.name;
    }
    return nullptr;
}

void add_library_code(const void* key, const void* address, const std::string& mod_name) {
    PhdrSearch search{uintptr_t(address), key, &mod_name};
    dl_iterate_phdr(add_library_ranges, &search);
}

void report_missing_function(uint32_t vram, const void* caller) {
    std::fprintf(stderr, "Failed to find function at 0x%08X\n", vram);
    // Game code (a hooked function translated again) ends with the line alone, as the game's own
    // lookup does.
    if (const char* mod = mod_owning_code(uintptr_t(caller))) {
        char text[256];
        Text t{text, sizeof text};
        who(t, mod).add("called ").address(vram).add(", where there is no code.");
        n64os::show_error_message(text);
    }
    zarn::end_for_missing_routine();
}

void install_fault_reports(const uint8_t* rdram) {
    static std::once_flag once;
    g_rdram.store(rdram, std::memory_order_release);
    ensure_alt_stack();
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = on_fault;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGSEGV, &sa, &g_previous[0]);
        sigaction(SIGBUS, &sa, &g_previous[1]);
    });
}

} // namespace zarn::mods
