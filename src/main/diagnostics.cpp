// Crash reports, the sampler, the write watch and the RenderDoc capture.
//
// What runs inside a signal handler here allocates nothing and takes no stdio lock: output is
// formatted into a stack buffer and written with write(2); symbols come from tables read when the
// handlers were installed, so names there are printed as the linker spells them (demangling
// allocates). The terminate handler runs outside signal context and demangles.
#include "diagnostics.hpp"

#include "host_callbacks.hpp"
#include "platform/platform.hpp"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

namespace krv::diagnostics {

namespace {

constexpr int kMaxFrames = 64;
constexpr int kSampleFrames = 16;
constexpr size_t kSymbolNameMax = 511;
constexpr size_t kModuleNameMax = 259;

long current_tid() { return long(syscall(SYS_gettid)); }

// ---- signal-safe output ----

class Out {
public:
    Out& str(const char* s) {
        while (s && *s && n_ < sizeof buf_) buf_[n_++] = *s++;
        return *this;
    }
    Out& str(const char* s, size_t max) {
        for (size_t i = 0; s && s[i] && i < max && n_ < sizeof buf_; ++i) buf_[n_++] = s[i];
        return *this;
    }
    // Left-aligned in a field of width characters (printf's %-Ns), cut at max characters.
    Out& padded(const char* s, size_t width, size_t max) {
        size_t before = n_;
        str(s, max);
        while (n_ - before < width && n_ < sizeof buf_) buf_[n_++] = ' ';
        return *this;
    }
    Out& hex(uint64_t v, int min_digits = 1) {
        char tmp[17];
        int len = 0;
        do {
            tmp[len++] = "0123456789ABCDEF"[v & 15];
            v >>= 4;
        } while (v != 0);
        for (int i = len; i < min_digits; ++i) put('0');
        while (len > 0) put(tmp[--len]);
        return *this;
    }
    Out& dec(int64_t v, int width = 0) {
        char tmp[21];
        int len = 0;
        bool neg = v < 0;
        uint64_t u = neg ? uint64_t(-(v + 1)) + 1 : uint64_t(v);
        do {
            tmp[len++] = char('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (neg) tmp[len++] = '-';
        for (int i = len; i < width; ++i) put(' ');
        while (len > 0) put(tmp[--len]);
        return *this;
    }
    Out& put(char c) {
        if (n_ < sizeof buf_) buf_[n_++] = c;
        return *this;
    }
    void flush() {
        size_t done = 0;
        while (done < n_) {
            ssize_t w = ::write(STDERR_FILENO, buf_ + done, n_ - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += size_t(w);
        }
        n_ = 0;
    }
    ~Out() { flush(); }

private:
    char buf_[1024];
    size_t n_ = 0;
};

// ---- modules and symbols ----

struct ModuleSpan {
    uintptr_t base;
    uintptr_t end;
    const char* path; // dl_iterate_phdr's name; empty for the program itself
};

// Finds the module holding an address; dl_iterate_phdr takes the loader's lock, never malloc's.
bool find_module(uintptr_t address, ModuleSpan& out) {
    struct Search {
        uintptr_t address;
        ModuleSpan* out;
        bool found;
    } search{address, &out, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            uintptr_t lo = UINTPTR_MAX, hi = 0;
            bool inside = false;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD) continue;
                uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                uintptr_t end = start + ph.p_memsz;
                lo = std::min(lo, start);
                hi = std::max(hi, end);
                if (s->address >= start && s->address < end) inside = true;
            }
            if (!inside) return 0;
            *s->out = {lo & ~uintptr_t(0xFFF), hi, info->dlpi_name};
            s->found = true;
            return 1;
        },
        &search);
    return search.found;
}

char g_program_file[kModuleNameMax + 1] = "Krv64Zarnforged";

const char* file_name_of(const char* path) {
    if (!path || !*path) return g_program_file;
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

struct Symbol {
    uintptr_t start;
    uintptr_t size;
    const char* name; // inside a mapped symbol table, never freed
};

// One immutable snapshot of every indexed module's functions, replaced whole when modules are
// added; old snapshots are kept so a handler reading one is never left with freed memory.
struct SymbolIndex {
    std::vector<Symbol> symbols; // sorted by start
    std::set<std::string> modules;
};
std::atomic<const SymbolIndex*> g_index{nullptr};
std::mutex g_index_mutex;

// Read with pread, never through a mapping: a mod's library copied over while the program runs
// shrinks the file, and touching a mapping past its new end raises SIGBUS (here, or later in the
// crash handler printing the names). The function names are copied into one block that lives for
// good, as the index keeps pointers into it.
void index_module_file(const std::string& path, uintptr_t bias, std::vector<Symbol>& out) {
    const int fd = platform::open_regular_file(path);
    if (fd < 0) return;
    struct stat st {};
    ElfW(Ehdr) eh{};
    if (fstat(fd, &st) != 0 || st.st_size < off_t(sizeof eh) || !platform::read_file_at(fd, 0, &eh, sizeof eh)) {
        ::close(fd);
        return;
    }
    const size_t size = size_t(st.st_size);
    std::vector<ElfW(Shdr)> sh;
    std::vector<ElfW(Sym)> syms;
    std::vector<char> names;
    const bool readable = [&] {
        if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
            eh.e_shentsize != sizeof(ElfW(Shdr)) || eh.e_shoff == 0 || eh.e_shoff > size ||
            size_t(eh.e_shnum) * sizeof(ElfW(Shdr)) > size - eh.e_shoff)
            return false;
        sh.resize(eh.e_shnum);
        if (!platform::read_file_at(fd, eh.e_shoff, sh.data(), sh.size() * sizeof(ElfW(Shdr)))) return false;
        auto pick = [&](uint32_t type) -> const ElfW(Shdr) * {
            for (const auto& s : sh)
                if (s.sh_type == type && s.sh_link < eh.e_shnum) return &s;
            return nullptr;
        };
        const ElfW(Shdr)* table = pick(SHT_SYMTAB);
        if (!table) table = pick(SHT_DYNSYM);
        if (!table || table->sh_offset > size || table->sh_size > size - table->sh_offset) return false;
        const ElfW(Shdr)& strings = sh[table->sh_link];
        if (strings.sh_offset > size || strings.sh_size > size - strings.sh_offset || strings.sh_size == 0)
            return false;
        syms.resize(table->sh_size / sizeof(ElfW(Sym)));
        names.resize(strings.sh_size);
        return platform::read_file_at(fd, table->sh_offset, syms.data(), syms.size() * sizeof(ElfW(Sym))) &&
               platform::read_file_at(fd, strings.sh_offset, names.data(), names.size()) &&
               names.back() == '\0'; // so every name ends inside the table
    }();
    ::close(fd);
    if (!readable) return;
    auto wanted = [&](const ElfW(Sym) & s) {
        return ELF64_ST_TYPE(s.st_info) == STT_FUNC && s.st_value != 0 && s.st_name < names.size();
    };
    size_t bytes = 0;
    for (const auto& s : syms)
        if (wanted(s)) bytes += std::strlen(&names[s.st_name]) + 1;
    if (bytes == 0) return;
    char* kept = new char[bytes];
    for (const auto& s : syms) {
        if (!wanted(s)) continue;
        const size_t n = std::strlen(&names[s.st_name]) + 1;
        std::memcpy(kept, &names[s.st_name], n);
        out.push_back({bias + s.st_value, s.st_size, kept});
        kept += n;
    }
}

// Indexes every loaded module not indexed yet. Not for signal context.
void refresh_symbol_index() {
    std::lock_guard lock(g_index_mutex);
    const SymbolIndex* old = g_index.load(std::memory_order_acquire);
    struct Found {
        std::string path;
        uintptr_t bias;
    };
    std::vector<Found> found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* list = static_cast<std::vector<Found>*>(data);
            std::string path = info->dlpi_name ? info->dlpi_name : "";
            if (path.empty()) {
                if (!list->empty()) return 0; // only the first unnamed object is the program
                path = "/proc/self/exe";
            }
            if (path.find("linux-vdso") != std::string::npos) return 0;
            list->push_back({path, info->dlpi_addr});
            return 0;
        },
        &found);
    auto next = std::make_unique<SymbolIndex>();
    if (old) *next = *old;
    bool changed = false;
    for (const Found& f : found) {
        if (next->modules.count(f.path)) continue;
        next->modules.insert(f.path);
        index_module_file(f.path, f.bias, next->symbols);
        changed = true;
    }
    if (!changed) return;
    std::sort(next->symbols.begin(), next->symbols.end(),
              [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
    g_index.store(next.release(), std::memory_order_release); // the old snapshot stays readable
}

const Symbol* find_symbol(uintptr_t address) {
    const SymbolIndex* index = g_index.load(std::memory_order_acquire);
    if (!index || index->symbols.empty()) return nullptr;
    const auto& v = index->symbols;
    // Last symbol starting at or before the address.
    size_t lo = 0, hi = v.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (v[mid].start <= address)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return nullptr;
    const Symbol& s = v[lo - 1];
    if (s.size != 0 && address >= s.start + s.size) return nullptr;
    return &s;
}

std::atomic<bool> g_may_demangle{false};

void print_frame(int index, uintptr_t address, uintptr_t lookup) {
    Out out;
    ModuleSpan mod{};
    bool have_module = find_module(lookup, mod);
    const char* module = have_module ? file_name_of(mod.path) : "?";
    out.str("  #").dec(index, 2).str("  ").padded(module, 20, kModuleNameMax).str("  ");
    const Symbol* sym = find_symbol(lookup);
    if (sym) {
        char* readable = nullptr;
        if (g_may_demangle.load(std::memory_order_relaxed)) {
            int status = 0;
            readable = abi::__cxa_demangle(sym->name, nullptr, nullptr, &status);
        }
        out.str(readable ? readable : sym->name, kSymbolNameMax).str("+0x").hex(address - sym->start);
        std::free(readable);
    } else {
        out.str("+0x").hex(have_module ? address - mod.base : address);
    }
    out.str("  (0x").hex(address).str(")\n");
}

// Return addresses point after the call; the caller's line is the byte before.
void print_frames(const uintptr_t* frames, int count) {
    for (int i = 0; i < count; ++i) print_frame(i, frames[i], i == 0 ? frames[i] : frames[i] - 1);
}

int walk_context(void* ucontext, uintptr_t* frames, int max) {
    unw_cursor_t cursor;
    if (unw_init_local2(&cursor, static_cast<unw_context_t*>(ucontext), UNW_INIT_SIGNAL_FRAME) != 0) return 0;
    int n = 0;
    while (n < max) {
        unw_word_t ip = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) break;
        frames[n++] = uintptr_t(ip);
        if (unw_step(&cursor) <= 0) break;
    }
    return n;
}

// The exception codes the crash banner uses, so reports read alike on every platform.
uint32_t exception_code(int sig, int code) {
    switch (sig) {
    case SIGSEGV:
    case SIGBUS: return 0xC0000005u; // access violation
    case SIGILL: return 0xC000001Du; // illegal instruction
    case SIGFPE:
        if (code == FPE_INTDIV) return 0xC0000094u;
        if (code == FPE_INTOVF) return 0xC0000095u;
        return 0xC0000090u;           // floating-point invalid operation
    case SIGTRAP: return 0x80000004u; // single step
    default: return 0xE0000000u | uint32_t(sig);
    }
}

uintptr_t context_pc(void* ucontext) {
    return uintptr_t(static_cast<ucontext_t*>(ucontext)->uc_mcontext.gregs[REG_RIP]);
}

std::atomic<bool> g_installed{false};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// ---- sampler ----

const int kSampleSignal = SIGRTMIN + 7;
const int kWatchSignal = SIGRTMIN + 8;

std::atomic<long> g_sample_target{0};
uintptr_t g_sample_frames[kSampleFrames];
std::atomic<int> g_sample_count{0};
sem_t g_sample_done;

void sample_handler(int, siginfo_t*, void* ucontext) {
    int saved = errno;
    if (g_sample_target.load(std::memory_order_acquire) == current_tid()) {
        uintptr_t frames[kSampleFrames];
        int n = walk_context(ucontext, frames, kSampleFrames);
        std::memcpy(g_sample_frames, frames, sizeof(uintptr_t) * size_t(n));
        g_sample_count.store(n, std::memory_order_release);
        g_sample_target.store(0, std::memory_order_release);
        sem_post(&g_sample_done);
    }
    errno = saved;
}

std::vector<long> process_threads() {
    std::vector<long> tids;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return tids;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        long tid = std::strtol(e->d_name, &end, 10);
        if (end != e->d_name && *end == '\0' && tid > 0) tids.push_back(tid);
    }
    closedir(dir);
    return tids;
}

// ---- write watch ----

std::atomic<uint32_t> g_watch_target{0};
std::atomic<uint8_t*> g_rdram_base{nullptr};
std::atomic<volatile uint32_t*> g_watch_host{nullptr};
std::atomic<uintptr_t> g_image_base{0};

// The image holding this code is the program's.
uintptr_t program_image_base() {
    ModuleSpan self{};
    return find_module(reinterpret_cast<uintptr_t>(&program_image_base), self) ? self.base : 0;
}

// A write breakpoint on 4 bytes for one thread; -1 and errno on refusal.
int open_write_breakpoint(long tid, const volatile void* address) {
    perf_event_attr attr{};
    attr.type = PERF_TYPE_BREAKPOINT;
    attr.size = sizeof attr;
    attr.bp_type = HW_BREAKPOINT_W;
    attr.bp_addr = uint64_t(uintptr_t(address));
    attr.bp_len = HW_BREAKPOINT_LEN_4;
    attr.sample_period = 1;
    attr.wakeup_events = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    return int(syscall(SYS_perf_event_open, &attr, pid_t(tid), -1, -1, PERF_FLAG_FD_CLOEXEC));
}

bool route_hits_to(int fd, long tid) {
    f_owner_ex owner{F_OWNER_TID, pid_t(tid)};
    return fcntl(fd, F_SETFL, O_ASYNC | O_NONBLOCK) == 0 && fcntl(fd, F_SETSIG, kWatchSignal) == 0 &&
           fcntl(fd, F_SETOWN_EX, &owner) == 0;
}

// Some machines (virtual ones in particular) accept a breakpoint that never fires: try one on
// this thread before trusting the watch.
bool breakpoints_fire(std::string& why) {
    static volatile uint32_t probe = 0;
    int fd = open_write_breakpoint(current_tid(), &probe);
    if (fd < 0) {
        why = std::string("the kernel refused a hardware write watch (") + std::strerror(errno) + ")";
        return false;
    }
    for (uint32_t i = 1; i <= 4; ++i) probe = i;
    uint64_t hits = 0;
    ssize_t n = ::read(fd, &hits, sizeof hits);
    ::close(fd);
    if (n != ssize_t(sizeof hits) || hits == 0) {
        why = "hardware write breakpoints do not fire on this machine";
        return false;
    }
    return true;
}

void sleep_seconds(int s) { std::this_thread::sleep_for(std::chrono::seconds(s)); }

// ---- alternate signal stacks ----

constexpr size_t kAltStack = 256 * 1024;

size_t page_size() { return size_t(sysconf(_SC_PAGESIZE)); }

// Gives the calling thread an alternate signal stack with a guard page below it, so that a fault
// from running out of stack still reaches the crash report. The mapping, or null when refused.
void* install_alt_stack() {
    const size_t guard = page_size();
    void* map = mmap(nullptr, guard + kAltStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    mprotect(map, guard, PROT_NONE);
    stack_t ss{};
    ss.ss_sp = static_cast<char*>(map) + guard;
    ss.ss_size = kAltStack;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(map, guard + kAltStack);
        return nullptr;
    }
    return map;
}

// Each thread started once the handlers are in place runs on top of this frame: its alternate
// stack lives as long as the thread (pthread_exit and cancellation unwind through here too).
struct ThreadStart {
    void* (*routine)(void*);
    void* arg;
};

struct ThreadAltStack {
    void* map = install_alt_stack();
    ~ThreadAltStack() {
        if (map == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(map, page_size() + kAltStack);
    }
};

void* start_with_alt_stack(void* p) {
    const ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    ThreadAltStack stack;
    return start.routine(start.arg);
}

// ---- RenderDoc ----

constexpr int kRenderDocApiVersion = 10102;
// Slots of the in-app API's function table that are used here.
constexpr size_t kGetNumCapturesSlot = 13;
constexpr size_t kTriggerMultiFrameCaptureSlot = 22;
using GetApiFn = int (*)(int version, void** api);
using GetNumCapturesFn = uint32_t (*)();
using TriggerMultiFrameCaptureFn = void (*)(uint32_t frames);
void* const* g_renderdoc_api = nullptr;

} // namespace

// ---- crash reports ----

void print_backtrace_frame(int index, uintptr_t address) { print_frame(index, address, address); }

void terminate_handler() {
    g_may_demangle.store(true);
    {
        Out out;
        out.str("\n==== [hsk] std::terminate called ====\n");
    }
    if (std::exception_ptr in_flight = std::current_exception()) {
        try {
            std::rethrow_exception(in_flight);
        } catch (const std::exception& e) {
            int status = 0;
            const char* mangled = typeid(e).name();
            char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
            Out out;
            out.str("[hsk] in-flight exception: ").str(readable ? readable : mangled).str(": ").str(e.what()).put('\n');
            std::free(readable);
        } catch (...) {
            Out().str("[hsk] in-flight exception: non-std type\n");
        }
    } else {
        Out().str("[hsk] no in-flight C++ exception (pure-virtual call / explicit abort?)\n");
    }
    refresh_symbol_index();
    void* raw[kMaxFrames];
    int n = unw_backtrace(raw, kMaxFrames);
    uintptr_t frames[kMaxFrames];
    for (int i = 0; i < n; ++i) frames[i] = uintptr_t(raw[i]);
    print_frames(frames, n);
    Out().str("==== [hsk] end backtrace ====\n");
    _exit(2);
}

void unhandled_exception_filter(int sig, siginfo_t* info, void* ucontext) {
    {
        Out out;
        out.str("\n==== [hsk] unhandled exception 0x").hex(exception_code(sig, info ? info->si_code : 0), 8);
        out.str(" at 0x").hex(context_pc(ucontext)).str(" ====\n");
        if ((sig == SIGSEGV || sig == SIGBUS) && info) {
            // The page-fault error code's bit 1 tells a write from a read.
            auto* uc = static_cast<ucontext_t*>(ucontext);
            bool write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
            out.str("[hsk]   access ").str(write ? "WRITE" : "READ").str(" address 0x");
            out.hex(uint64_t(uintptr_t(info->si_addr))).put('\n');
        }
    }
    uintptr_t frames[kMaxFrames];
    int n = walk_context(ucontext, frames, kMaxFrames);
    // The first frame is the faulting instruction itself.
    for (int i = 0; i < n; ++i) print_frame(i, frames[i], i == 0 ? frames[i] : frames[i] - 1);
    Out().str("==== [hsk] end backtrace ====\n");
    // The handler was reset on entry: a fault re-executes and ends the process with its signal;
    // a signal sent by kill is raised again.
    if (!info || info->si_code <= 0) raise(sig);
}

void install_crash_handlers() {
    if (g_installed.exchange(true)) return;
    char path[4096];
    ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
    if (len > 0) {
        path[len] = '\0';
        const char* slash = std::strrchr(path, '/');
        std::strncpy(g_program_file, slash ? slash + 1 : path, kModuleNameMax);
        g_program_file[kModuleNameMax] = '\0';
    }
    refresh_symbol_index();
    // Warm libunwind up so its first use is not inside a handler.
    void* warm[4];
    unw_backtrace(warm, 4);
    std::set_terminate(terminate_handler);

    // An alternate stack, so a stack overflow on this thread still gets its report; threads
    // started from now on get their own (pthread_create below).
    install_alt_stack();
    struct sigaction sa {};
    sa.sa_sigaction = unhandled_exception_filter;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
}

// ---- delays and targets ----

int renderdoc_delay_seconds(const std::optional<std::string>& text) {
    if (!text) return 8;
    char* end = nullptr;
    long v = std::strtol(text->c_str(), &end, 10);
    return (end == text->c_str() || v < 1 || v > 86400) ? 8 : int(v);
}

int sampler_delay_seconds(const std::optional<std::string>& text) {
    if (!text) return 4;
    char* end = nullptr;
    long v = std::strtol(text->c_str(), &end, 10);
    return (end == text->c_str() || v < 2 || v > 86400) ? 4 : int(v);
}

uint32_t parse_watch_target(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 16);
    if (end == text.c_str() || errno != 0 || v > 0xFFFFFFFFull) return 0;
    return uint32_t(v);
}

// ---- RenderDoc ----

void renderdoc_capture_thread(int delay_seconds) {
    sleep_seconds(delay_seconds);
    std::fprintf(stderr, "[hsk][renderdoc] triggering capture NOW\n");
    if (g_renderdoc_api)
        reinterpret_cast<TriggerMultiFrameCaptureFn>(g_renderdoc_api[kTriggerMultiFrameCaptureSlot])(12);
    sleep_seconds(2);
    uint32_t captures =
        g_renderdoc_api ? reinterpret_cast<GetNumCapturesFn>(g_renderdoc_api[kGetNumCapturesSlot])() : 0;
    std::fprintf(stderr, "[hsk][renderdoc] captures so far: %u\n", captures);
}

bool arm_renderdoc_capture() {
    // Only a RenderDoc that injected itself counts; the program never loads it.
    void* lib = dlopen("librenderdoc.so", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return false;
    auto get_api = reinterpret_cast<GetApiFn>(dlsym(lib, "RENDERDOC_GetAPI"));
    void* api = nullptr;
    if (!get_api || get_api(kRenderDocApiVersion, &api) != 1 || !api) return false;
    g_renderdoc_api = static_cast<void* const*>(api);
    int delay = renderdoc_delay_seconds(platform::env_string("HSK_RDC_T"));
    std::fprintf(stderr, "[hsk][renderdoc] in-app API active; capture will trigger at t+%ds\n", delay);
    std::thread(renderdoc_capture_thread, delay).detach();
    return true;
}

// ---- sampler ----

void sampler_thread(int delay_seconds) {
    sleep_seconds(delay_seconds);
    refresh_symbol_index();
    g_may_demangle.store(true);
    sem_init(&g_sample_done, 0, 0);
    struct sigaction sa {};
    sa.sa_sigaction = sample_handler;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(kSampleSignal, &sa, nullptr);

    long self = current_tid();
    for (long tid : process_threads()) {
        if (tid == self) continue;
        while (sem_trywait(&g_sample_done) == 0) {}
        g_sample_count.store(0);
        g_sample_target.store(tid, std::memory_order_release);
        if (syscall(SYS_tgkill, getpid(), tid, kSampleSignal) != 0) continue; // gone meanwhile
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += 250'000'000;
        if (deadline.tv_nsec >= 1'000'000'000) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1'000'000'000;
        }
        int r;
        while ((r = sem_timedwait(&g_sample_done, &deadline)) != 0 && errno == EINTR) {}
        if (r != 0) { // the thread blocks the signal: leave it alone
            g_sample_target.store(0);
            continue;
        }
        std::fprintf(stderr, "[hsk][sample] thread %lu:\n", static_cast<unsigned long>(tid));
        int n = g_sample_count.load(std::memory_order_acquire);
        uintptr_t frames[kSampleFrames];
        std::memcpy(frames, g_sample_frames, sizeof(uintptr_t) * size_t(n));
        for (int i = 0; i < n; ++i) print_frame(i, frames[i], i == 0 ? frames[i] : frames[i] - 1);
    }
    std::fprintf(stderr, "[hsk][sample] done\n");
    std::fflush(stderr);
}

// ---- write watch ----

void set_write_watch_target(uint32_t game_address) { g_watch_target.store(game_address); }

void publish_rdram_base(uint8_t* rdram) { g_rdram_base.store(rdram, std::memory_order_release); }

void write_watch_handler(int, siginfo_t*, void* ucontext) {
    int saved = errno;
    volatile uint32_t* host = g_watch_host.load(std::memory_order_acquire);
    uint32_t value = host ? *host : 0;
    Out out;
    out.str("[krv64][ww] watch hit: rip=Krv64Zarnforged+0x").hex(context_pc(ucontext) - g_image_base.load());
    out.str(" tid=").dec(current_tid()).str(" value_now=").hex(value, 8).put('\n');
    out.flush();
    errno = saved;
}

void write_watch_thread() {
    uint8_t* base;
    while ((base = g_rdram_base.load(std::memory_order_acquire)) == nullptr)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Game addresses are reduced to an offset inside the RDRAM reservation.
    auto* host = reinterpret_cast<volatile uint32_t*>(base + uint32_t(g_watch_target.load() - 0x80000000u));
    g_image_base.store(program_image_base());
    g_watch_host.store(host, std::memory_order_release);
    std::fprintf(stderr, "[krv64][ww] watching vram 0x%08X at host %p\n", g_watch_target.load(),
                 const_cast<uint32_t*>(host));

    struct sigaction sa {};
    sa.sa_sigaction = write_watch_handler;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(kWatchSignal, &sa, nullptr);

    std::string why;
    if (!breakpoints_fire(why)) {
        std::fprintf(stderr, "[krv64][ww] %s; not watching\n", why.c_str());
        return;
    }
    long self = current_tid();
    std::map<long, int> armed; // thread id -> its breakpoint
    for (;;) {
        std::vector<long> now = process_threads();
        std::set<long> alive(now.begin(), now.end());
        for (auto it = armed.begin(); it != armed.end();) {
            if (alive.count(it->first)) {
                ++it;
                continue;
            }
            ::close(it->second); // the thread ended; its id may come back for a new one
            it = armed.erase(it);
        }
        for (long tid : now) {
            if (tid == self || armed.count(tid)) continue;
            int fd = open_write_breakpoint(tid, host);
            if (fd < 0) continue;
            if (!route_hits_to(fd, tid)) {
                ::close(fd);
                continue;
            }
            armed[tid] = fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

void start_diagnostic_threads() {
    if (std::optional<std::string> sample = platform::env_string("HSK_SAMPLE"))
        std::thread(sampler_thread, sampler_delay_seconds(sample)).detach();
    if (std::optional<std::string> watch = platform::env_string("RUXO_WRITEWATCH")) {
        std::fprintf(stderr, "[krv64][ww] armed, target vram %s\n", watch->c_str());
        set_write_watch_target(parse_watch_target(*watch));
        std::thread(write_watch_thread).detach();
    }
}

} // namespace krv::diagnostics

namespace krv {

void install_crash_handlers() { diagnostics::install_crash_handlers(); }
void arm_renderdoc_capture() { diagnostics::arm_renderdoc_capture(); }
void start_diagnostic_threads() { diagnostics::start_diagnostic_threads(); }

} // namespace krv

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Every thread of the process is started here (std::thread, SDL and the drivers' threads alike),
// so once the crash handlers are installed each one gets an alternate signal stack. The
// sanitizers start threads through their own interceptors and keep their own signal stacks.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!krv::diagnostics::g_installed.load()) return next(thread, attr, routine, arg);
    auto* start = new (std::nothrow) krv::diagnostics::ThreadStart{routine, arg};
    if (start == nullptr) return next(thread, attr, routine, arg);
    const int result = next(thread, attr, krv::diagnostics::start_with_alt_stack, start);
    if (result != 0) delete start;
    return result;
}
#endif
