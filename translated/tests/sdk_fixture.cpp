/*
 * Copies 4x4 float matrices to and from game memory, and checks that code run in a child process
 * stops at a given break.
 */
#include "sdk_fixture.hpp"

#include <cstdio>

#include "zarn_test/child_process.hpp"

namespace sdk_test {

void write_mtx(zarn_test::RdramHarness& h, uint32_t vram, const Mtx& m) {
    // Rows are 16 bytes apart and elements 4, so m[2][3] lies at vram + 44.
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
    // Both streams are searched, so the report may come on either.
    EXPECT_NE((r.out + r.err).find(line), std::string::npos) << r.out << r.err;
}

} // namespace sdk_test
