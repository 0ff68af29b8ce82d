// A small RDRAM image with a State and an Interpreter over it, and writers for RDRAM records in
// the console's layout (32-bit words in host order, halfwords at offset ^ 2, bytes at offset ^ 3).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "prism/dl/draw_call.hpp"
#include "prism/dl/interpreter.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"
#include "prism/render_configuration.hpp"

namespace dl_test {

constexpr uint32_t kRdramSize = 0x100000; // 1 MiB

struct Rig {
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRdramSize, 0);
    uint32_t mi = 0;
    std::unique_ptr<Prism::State> state;
    std::unique_ptr<Prism::Interpreter> interp;

    Rig() {
        state = std::make_unique<Prism::State>(ram.data(), &mi, nullptr, kRdramSize);
        interp = std::make_unique<Prism::Interpreter>();
        interp->setState(state.get());
    }

    Prism::RSP& rsp() { return *state->rsp; }
    Prism::DrawData& data() { return state->workload().drawData; }

    void word(uint32_t addr, uint32_t v) { std::memcpy(&ram[addr], &v, 4); }
    uint32_t word(uint32_t addr) const {
        uint32_t v;
        std::memcpy(&v, &ram[addr], 4);
        return v;
    }
    void half(uint32_t addr, uint16_t v) { std::memcpy(&ram[addr ^ 2], &v, 2); }
    void byte(uint32_t addr, uint8_t v) { ram[addr ^ 3] = v; }
    void cmd(uint32_t addr, uint32_t w0, uint32_t w1) {
        word(addr, w0);
        word(addr + 4, w1);
    }
    const Prism::GBICommand* at(uint32_t addr) const {
        return reinterpret_cast<const Prism::GBICommand*>(ram.data() + addr);
    }

    // A 16-byte vertex.
    void vertex(uint32_t addr, int16_t x, int16_t y, int16_t z, int16_t s, int16_t t, uint8_t r, uint8_t g, uint8_t b,
                uint8_t a) {
        half(addr + 0, uint16_t(x));
        half(addr + 2, uint16_t(y));
        half(addr + 4, uint16_t(z));
        half(addr + 8, uint16_t(s));
        half(addr + 10, uint16_t(t));
        byte(addr + 12, r);
        byte(addr + 13, g);
        byte(addr + 14, b);
        byte(addr + 15, a);
    }

    // A fixed-point matrix from floats: integer halves then fraction halves, element (r, c) at
    // halfword 4r + c of each half, as s15.16.
    void fixedMatrix(uint32_t addr, const float (&m)[4][4]) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                const int32_t v = int32_t(m[r][c] * 65536.0f);
                const uint32_t k = uint32_t(4 * r + c) * 2;
                half(addr + k, uint16_t(uint32_t(v) >> 16));
                half(addr + 32 + k, uint16_t(uint32_t(v) & 0xFFFF));
            }
        }
    }

    void floatMatrix(uint32_t addr, const Prism::float4x4& m) { std::memcpy(&ram[addr], m.m, 64); }

    // A viewport record (scale and translate in the record's units).
    void viewport(uint32_t addr, int16_t sx, int16_t sy, int16_t sz, int16_t tx, int16_t ty, int16_t tz) {
        half(addr + 0, uint16_t(sx));
        half(addr + 2, uint16_t(sy));
        half(addr + 4, uint16_t(sz));
        half(addr + 8, uint16_t(tx));
        half(addr + 10, uint16_t(ty));
        half(addr + 12, uint16_t(tz));
    }
};

// Every draw call closed so far, in frame order, after closing the open one.
inline std::vector<Prism::DrawCall> closedDrawCalls(Prism::State& state) {
    state.flushDrawCall();
    std::vector<Prism::DrawCall> out;
    for (const Prism::FramebufferPair& p : state.workload().framebufferPairs) {
        for (uint32_t i = 0; i < p.projectionCount; ++i) {
            for (const Prism::DrawCall& c : p.projections[i].drawCalls) out.push_back(c);
        }
    }
    return out;
}

// Row-vector product written out from its definition.
inline Prism::float4x4 refMul(const Prism::float4x4& a, const Prism::float4x4& b) {
    Prism::float4x4 out;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += double(a.m[i][k]) * double(b.m[k][j]);
            out.m[i][j] = float(s);
        }
    }
    return out;
}

inline Prism::float4x4 toMatrix(const float (&m)[4][4]) {
    Prism::float4x4 out;
    std::memcpy(out.m, m, 64);
    return out;
}

} // namespace dl_test
