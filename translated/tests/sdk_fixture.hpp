// Shared set-up of the SDK routine tests: a harness, the read-only constants the routines read
// (our own values, planted where the game image keeps them) and float-matrix helpers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "../main/sdk/sdk.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace sdk_test {

using Mtx = std::array<std::array<float, 4>, 4>;

// Words the trigonometry returns outside its range; odd patterns so a mix-up shows.
constexpr uint32_t kSinHugeBits = 0x3E000001u;
constexpr uint32_t kCosHugeBits = 0x3E000002u;
constexpr uint32_t kTrigNanBits = 0x7FC00ABCu;

// Taylor coefficients, 1/pi and pi split at single precision: not the game's, but enough for
// results close to the true sine and cosine.
constexpr double kP[4] = {-1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0};
constexpr double kPiHi = double(float(std::numbers::pi));
constexpr double kPiLo = std::numbers::pi - kPiHi;
constexpr double kDegToRad = std::numbers::pi / 180.0;

void plant_trig_rodata(zarn_test::RdramHarness& h);

// Matrices in game memory, row-major big-endian floats.
void write_mtx(zarn_test::RdramHarness& h, uint32_t vram, const Mtx& m);
Mtx read_mtx(const zarn_test::RdramHarness& h, uint32_t vram);

// Registers a fake at a runtime address for the test's lifetime, or a routine of the list at its own.
class FakeAt {
public:
    FakeAt(uint32_t vram, TranslatedFunc func) : vram_(vram) { zarn::register_function_at(vram, func); }
    explicit FakeAt(const Routine& routine) : FakeAt(routine.vram, routine.func) {}
    ~FakeAt() { zarn::register_function_at(vram_, nullptr); }
    FakeAt(const FakeAt&) = delete;
    FakeAt& operator=(const FakeAt&) = delete;

private:
    uint32_t vram_;
};

class SdkTest : public ::testing::Test {
protected:
    SdkTest() { plant_trig_rodata(h); }
    zarn_test::RdramHarness h;
};

// Runs body in a child and expects the break report for vram and exit code 1.
void expect_break(const std::function<void()>& body, uint32_t vram);

} // namespace sdk_test
