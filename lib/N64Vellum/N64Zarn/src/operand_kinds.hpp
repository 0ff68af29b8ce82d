// What each operand kind names: its register field and its class. Shared by the generators.
#pragma once

#include <cstdint>

#include "n64zarn/generator.hpp"

namespace N64Zarn::operand {

using O = OperandKind;

// The register number a register kind reads from the instruction's fields.
inline int32_t field_reg(O k, const OperandFields& f) {
    switch (k) {
    case O::Rd: return f.rd;
    case O::Rs: return f.rs;
    case O::Rt: return f.rt;
    case O::Fd:
    case O::FdF64:
    case O::FdBits32:
    case O::FdBits64:
    case O::FdSpare: return f.fd;
    case O::Fs:
    case O::FsF64:
    case O::FsBits32:
    case O::FsBits64:
    case O::FsSpare: return f.fs;
    default: return f.ft;
    }
}
inline bool is_gpr(O k) { return k == O::Rd || k == O::Rs || k == O::Rt; }
inline bool is_single(O k) { return k == O::Fd || k == O::Fs || k == O::Ft; }
inline bool is_double(O k) { return k == O::FdF64 || k == O::FsF64 || k == O::FtF64; }
inline bool is_bits32(O k) { return k == O::FdBits32 || k == O::FsBits32 || k == O::FtBits32; }
inline bool is_bits64(O k) { return k == O::FdBits64 || k == O::FsBits64 || k == O::FtBits64; }
inline bool is_spare(O k) { return k == O::FdSpare || k == O::FsSpare || k == O::FtSpare; }
// Every floating-point register kind, Fd through FtBits64.
inline bool is_float(O k) { return static_cast<uint32_t>(k) >= 3 && static_cast<uint32_t>(k) <= 17; }

} // namespace N64Zarn::operand
