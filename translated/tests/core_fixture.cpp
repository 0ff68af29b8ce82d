/*
 * Turns calls that translated code makes to OS and game addresses into lines of text, and answers
 * them with fixed, settable or scripted results. The function registry holds a plain trampoline
 * for each faked address; it forwards to the live Fakes object, which records the call and then
 * runs the action stored for that address. That object is reached through one static pointer, so
 * it must exist while translated code runs, and a second one would take over its calls. The
 * remaining helpers plant constants and empty pools that the routines read, or build expected call
 * lists in the recorder's own format.
 */
#include "core_fixture.hpp"

#include <array>
#include <cstdio>
#include <utility>

#include <numbers>

#include "sdk_fixture.hpp"
#include "zarn/cart.hpp"
#include "zarn/registry.hpp"

namespace core_test {

// Set by the constructor and cleared by the destructor; trampolines have no other way to find the
// entries.
Fakes* Fakes::current = nullptr;

namespace {
// Every address a fake may take: the OS entries and the game routines tests stand in for, each
// with a host function of its own.
constexpr uint32_t kGameFakeAddrs[] = {
    sdk::os_vi_set_yscale,
    game::game_init,
    game::gfx_finish,
    game::audio_init,
    game::controller_init,
    game::sfx_rings_init,
    game::kOverlayVram,
    game::sfx_play_for_wrestler,
    game::wrestler_voice_id,
    game::rope_contact_set,
    game::rope_move,
    game::wrestler_preset_get,
    game::wrestler_set_colours,
    game::motion_pose_bind_parts,
    game::motion_slot_set_scale,
    game::wrestler_build_body,
    game::wrestler_part_textures_load,
    game::sfx_slot_ring_init,
    game::sfx_slot_ring_release,
};
// The position in this table is the template argument of a trampoline, so the list has to be known
// at compile time. An address that is absent here makes Fakes::at throw, so a new fake needs its
// address added first.
constexpr auto kFakeAddrs = [] {
    std::array<uint32_t, std::size(os::kEntries) + std::size(kGameFakeAddrs)> all{};
    size_t n = 0;
    for (uint32_t a : os::kEntries) all[n++] = a;
    for (uint32_t a : kGameFakeAddrs) all[n++] = a;
    return all;
}();

template <size_t I>
void trampoline(uint8_t* rdram, RegisterContext* ctx) {
    // A registered function receives only the memory and the registers, not the address it was
    // called at, so the address is fixed by the index I.
    Fakes::current->dispatch(kFakeAddrs[I], rdram, ctx);
}
template <size_t... I>
std::map<uint32_t, TranslatedFunc> make_trampolines(std::index_sequence<I...>) {
    // The pack expands to one map entry for each table index, which also instantiates that index's
    // trampoline.
    return {{kFakeAddrs[I], trampoline<I>}...};
}
const std::map<uint32_t, TranslatedFunc> kTrampolines = make_trampolines(std::make_index_sequence<kFakeAddrs.size()>());
} // namespace

// Upper case without prefix or padding, so 0x55 gives 55 and 0 gives 0. Expected strings in the
// tests depend on this form.
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

std::string game_lines(const std::string& log) {
    std::string out;
    // Each piece runs from the marker through its newline, so text before the marker is dropped:
    // "x [krv] a" followed by a newline yields "[krv] a" and the newline.
    for (size_t at = log.find("[krv]"); at != std::string::npos; at = log.find("[krv]", at + 1))
        out += log.substr(at, log.find('\n', at) - at + 1);
    return out;
}

void reset_render_pool(zarn_test::RdramHarness& h, uint32_t pool) {
    // Only the pointer and the two counts are written; whatever the pool's memory holds stays
    // there.
    h.write_u32(game::data::render_rec_pool_ptr, pool);
    h.write_u16(game::data::render_rec_pool_count, 0);
    h.write_u16(game::data::render_list_count, 0);
}

std::vector<std::string> sched_create_calls(uint32_t mode) {
    // The first queue receives all four notices, told apart by their messages 29A to 29D. Order
    // matters, because the idle thread's test compares the list as a whole.
    return {
        "osCreateMesgQueue(8004E3A0,8004E3B8,8)",
        "osCreateMesgQueue(8004E3D8,8004E3F0,8)",
        "osCreateViManager(FE)",
        "osViSetMode(" + hex(sdk::data::vi_mode_table + mode * game::kViModeSize) + ")",
        "osViBlack(1)",
        "osSetEventMesg(4,8004E3A0,29B)",
        "osSetEventMesg(9,8004E3A0,29C)",
        "osSetEventMesg(E,8004E3A0,29D)",
        "osViSetEvent(8004E3A0,29A,1)",
        "osCreateThread(8004E410,4,80000CBC,8004E360,800505F0,6C)",
        "osStartThread(8004E410)",
    };
}

Fakes::Fakes() {
    current = this;
    using namespace os;
    // Plain recorders for every OS entry the core calls; some answer.
    at(osInitialize, "osInitialize", 0);
    at(osCreateThread, "osCreateThread", 6);
    at(osStartThread, "osStartThread", 1);
    at(osCreatePiManager, "osCreatePiManager", 4);
    at(osCartRomInit, "osCartRomInit", 0,
       [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, zarn::kCartHandleVram); });
    at(osCreateMesgQueue, "osCreateMesgQueue", 3);
    at(osSetThreadPri, "osSetThreadPri", 2);
    at(osSendMesg, "osSendMesg", 3, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); });
    at(osInvalDCache, "osInvalDCache", 2);
    at(osInvalICache, "osInvalICache", 2);
    // A recognisable value: a routine that hands back what it got leaves osRestoreInt(77) in the
    // record.
    at(osDisableInt, "osDisableInt", 0, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x77); });
    at(osRestoreInt, "osRestoreInt", 1);
    at(osCreateViManager, "osCreateViManager", 1);
    at(osViSetMode, "osViSetMode", 1);
    at(osViBlack, "osViBlack", 1);
    at(osSetEventMesg, "osSetEventMesg", 3);
    at(osViSetEvent, "osViSetEvent", 3);
    at(osSetIntMask, "osSetIntMask", 1, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x5A); });
    at(osSpTaskYielded, "osSpTaskYielded", 1, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); });
    // The lambda reads the member when called, so a test can change current_fb between calls.
    at(osViGetCurrentFramebuffer, "osViGetCurrentFramebuffer", 0,
       [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, current_fb); });
    at(osViGetNextFramebuffer, "osViGetNextFramebuffer", 0,
       [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, next_fb); });
    at(osViSwapBuffer, "osViSwapBuffer", 1);
    at(osWritebackDCacheAll, "osWritebackDCacheAll", 0);
    at(osSpTaskLoad, "osSpTaskLoad", 1);
    at(osSpTaskStartGo, "osSpTaskStartGo", 1);
    at(osDpSetNextBuffer, "osDpSetNextBuffer", 4);
    at(osSpTaskYield, "osSpTaskYield", 0);
    // The DMA reads the taken ROM image at once; its request is recorded as device, RAM, size.
    at(osEPiStartDma, "", 3, [this](uint8_t* rdram, RegisterContext* ctx) {
        // a1 points to the request block, which holds the RAM address at +08, the device address
        // at +0C and the size at +10. The fake has an empty name, so dispatch records nothing and
        // the line is built here from those fields.
        const uint32_t req = gpr_u32(ctx, reg::a1);
        const uint32_t dev = rdram_read_u32(rdram, req + 0x0C), ram = rdram_read_u32(rdram, req + 0x08),
                       size = rdram_read_u32(rdram, req + 0x10);
        calls_.push_back("dma(" + hex(dev) + "," + hex(ram) + "," + hex(size) + ")");
        // The copy is complete on return and no message is posted; a later blocking receive on a
        // queue without a script succeeds at once, which stands for the DMA's reply.
        zarn::rom_read(rdram, ram, zarn::kRomPhysicalBase + dev, size);
        set_result_u32(ctx, 0);
    });
    at(osRecvMesg, "osRecvMesg", 3, [this](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t q = gpr_u32(ctx, reg::a0), slot = gpr_u32(ctx, reg::a1);
        const bool block = gpr_u32(ctx, reg::a2) != 0;
        auto it = scripts_.find(q);
        if (it == scripts_.end() || it->second.empty()) {
            // Only a queue that was given a script can stop a blocking receive. script(q, {})
            // therefore stops the first one, whereas a queue never scripted answers 0 and leaves
            // the slot unwritten.
            if (it != scripts_.end() && block) throw Stop{};
            // A queue without a script: a reply that is there at once (the DMA's) or none.
            set_result_u32(ctx, block ? 0 : uint32_t(-1));
            return;
        }
        // With a null slot the message is still consumed, only not stored.
        if (slot != 0) rdram_write_u32(rdram, slot, it->second.front());
        it->second.pop_front();
        set_result_u32(ctx, 0);
    });
    // These are recorded by address, such as game_80003800(). The other game routines in the table
    // get no fake until a test calls at().
    for (const uint32_t a :
         {game::game_init, game::gfx_finish, game::audio_init, game::controller_init, game::sfx_rings_init})
        at(a, "game_" + hex(a), 0);
}

Fakes::~Fakes() {
    // Null is registered at each faked address, not whatever stood there before, so no trampoline
    // stays behind to use the cleared pointer.
    for (const auto& [vram, e] : entries_) zarn::register_function_at(vram, nullptr);
    current = nullptr;
}

void Fakes::at(uint32_t vram, std::string name, unsigned nargs, Action action) {
    // The lookup comes first, so an unknown address throws before the entries or the registry
    // change.
    auto t = kTrampolines.find(vram);
    if (t == kTrampolines.end()) throw std::logic_error("no fake slot at " + hex(vram));
    entries_[vram] = {std::move(name), nargs, std::move(action)};
    zarn::register_function_at(vram, t->second);
}

void Fakes::script(uint32_t queue, std::vector<uint32_t> messages) {
    // A new script replaces the messages left over from an earlier one.
    scripts_[queue] = std::deque<uint32_t>(messages.begin(), messages.end());
}

std::vector<std::string> Fakes::calls_of(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls_)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

void Fakes::dispatch(uint32_t vram, uint8_t* rdram, RegisterContext* ctx) {
    // The reference stays valid if the action adds fakes at other addresses, but an action must
    // not replace its own entry while it runs.
    const Entry& e = entries_.at(vram);
    if (!e.name.empty()) {
        std::string s = e.name + "(";
        for (unsigned i = 0; i < e.nargs; ++i) s += (i ? "," : "") + hex(arg_u32(rdram, ctx, i));
        // Recording comes before the action so that a call whose action throws Stop is still in
        // the list.
        calls_.push_back(s + ")");
    }
    if (e.action) e.action(rdram, ctx);
}

void plant_shadow_rodata(zarn_test::RdramHarness& h) {
    using std::numbers::pi;
    sdk_test::plant_trig_rodata(h);
    // The casts keep two of these constants in single precision; the others are passed as doubles.
    h.plant_rodata({{game::data::deg_to_rad, float(pi / 180)},
                    {game::data::atan_quarter_turn, pi / 2},
                    {game::data::atan_minus_quarter_turn, -pi / 2},
                    {game::data::atan2_half_turn, float(pi)},
                    {game::data::atan2_quarter_turn_up, pi / 2},
                    {game::data::atan2_quarter_turn_down, pi / 2},
                    {game::data::near_zero_half_size, 200.0},
                    {game::data::shadow_angle_factor, 180.0 / pi}});
}

} // namespace core_test

// Shared with the render tests, which link this file and not the SDK fixture's.
namespace sdk_test {

void plant_trig_rodata(zarn_test::RdramHarness& h) {
    const float deg = float(kDegToRad);
    h.plant_rodata({
        {sdk::data::perspective_deg_to_rad, kDegToRad},
        {sdk::data::align_deg_to_rad, deg},
        {sdk::data::rpy_deg_to_rad, deg},
        {sdk::data::position_deg_to_rad, deg},
        {sdk::data::sin_huge_result, kSinHugeBits},
        {sdk::data::cos_huge_result, kCosHugeBits},
        {sdk::data::trig_nan_result, kTrigNanBits},
    });
    for (uint32_t base : {sdk::data::sin_coefficients, sdk::data::cos_coefficients}) {
        // Four doubles fill base to base + 0x1F, directly below the three constants at +20, +28
        // and +30. Sine and cosine each have their own copy of the same values.
        for (int i = 0; i < 4; ++i) h.write_f64(base + 8u * uint32_t(i), kP[i]);
        h.plant_rodata({{base + 0x20, 1.0 / std::numbers::pi}, {base + 0x28, kPiHi}, {base + 0x30, kPiLo}});
    }
}

} // namespace sdk_test
