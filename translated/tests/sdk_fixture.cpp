#include "sdk_fixture.hpp"

#include <cstdio>

#include "zarn_test/child_process.hpp"

namespace sdk_test {

void plant_trig_rodata(zarn_test::RdramHarness& h) {
    const float deg = float(kDegToRad);
    h.plant_rodata({
        {0x800406F0, kDegToRad},
        {0x80040700, deg},
        {0x80040710, deg},
        {0x80040720, deg},
        {0x80040770, kSinHugeBits},
        {0x800407C0, kCosHugeBits},
        {0x80040B50, kTrigNanBits},
    });
    for (uint32_t base : {0x80040738u, 0x80040788u}) {
        for (int i = 0; i < 4; ++i) h.write_f64(base + 8u * uint32_t(i), kP[i]);
        h.plant_rodata({{base + 0x20, 1.0 / std::numbers::pi}, {base + 0x28, kPiHi}, {base + 0x30, kPiLo}});
    }
}

void write_mtx(zarn_test::RdramHarness& h, uint32_t vram, const Mtx& m) {
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) h.write_f32(vram + 16 * i + 4 * j, m[i][j]);
}

Mtx read_mtx(const zarn_test::RdramHarness& h, uint32_t vram) {
    Mtx m;
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) m[i][j] = h.read_f32(vram + 16 * i + 4 * j);
    return m;
}

void expect_break(const std::function<void()>& body, uint32_t vram) {
    const zarn_test::ChildOutcome r = zarn_test::run_in_child(body);
    char line[64];
    std::snprintf(line, sizeof line, "Encountered break at original vram 0x%08X\n", vram);
    EXPECT_TRUE(r.exited) << "signal " << r.term_signal;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE((r.out + r.err).find(line), std::string::npos) << r.out << r.err;
}

} // namespace sdk_test
