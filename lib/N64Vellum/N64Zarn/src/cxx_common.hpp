// What the C++ generator's parts share: how a register is named in the source, the markers its
// lines hold until the function ends (cxx_generator.cpp expands them), and the access to an
// operand (cxx_operations.cpp). The parts: cxx_generator.cpp the functions' frames (their held
// registers and write-backs) and the finished unit, cxx_prelude.cpp the helpers every unit carries,
// cxx_operations.cpp the operations, loads and stores, multiply and divide and the rounding mode,
// cxx_control.cpp calls, branches, jump tables, returns, COP0 status, traps and events.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "n64zarn/cxx_generator.hpp"
#include "operand_kinds.hpp"

namespace N64Zarn::cxx {

using namespace operand;
using O = OperandKind;
using B = BinaryKind;
using U = UnaryKind;

inline std::string hex64(uint64_t v) { return fmt::format("0x{:X}ull", v); }

// A general register is a local of the function (rN), copied from the context where the function
// starts and written back to it (or read again) around what may see or change the context. So is
// an FPU slot, as its 64 bits (fN, a double) and its two words (wN low, hN high), which always
// agree: every write sets both.
inline std::string gpr(int32_t n) { return n == 0 ? std::string("uint64_t(0)") : fmt::format("r{}", n); }

// Lines standing for the write-back of the registers the function writes, and for reading every
// register it names again, filled in when the function ends.
inline constexpr const char* kWriteBack = "@write-back";
inline constexpr const char* kReadAgain = "@read-again";
// The same around a call of one of the mod's own bodies and ahead of a return: $29 goes as an
// argument and comes back with the result (zcg::Ret), so it is left out. Its name holds
// kReadAgain's, so that it counts as a call wherever one is looked for.
inline constexpr const char* kWriteBackOwn = "@write-back-own";
inline constexpr const char* kReadAgainOwn = "@read-again-own";
// The register a body takes and returns in a host register (the stack pointer).
inline constexpr int kPassedRegister = 29;
// A call of one of the mod's bodies or the lookup reads kOwnCallStart, the call, kOwnCallEnd.
inline constexpr const char* kOwnCallStart = "{ const zcg::Ret t = ";
inline constexpr const char* kOwnCallEnd = "; ctx = t.ctx; r29 = t.sp; }";
// The same for the FPU slots alone, where an odd register goes through odd_fpr_base (FR is not 0):
// the pointer reaches the context's slots, so those the function holds are written back before and
// read again after a write. Neither counts as a call.
inline constexpr const char* kFprWriteBack = "@fpr-write-back";
inline constexpr const char* kFprReadAgain = "@fpr-read-again";
// Ahead of a read of an odd register: the held slots go to the context unless FR = 0.
inline constexpr const char* kOddReadGuard = "@odd-read-guard";
// On each side of a rounding-mode change: every value the function holds (zcg::fence).
inline constexpr const char* kModeFence = "@mode-fence";

// The value of an operand as a C++ expression (uint64_t for integers, float or double for floats),
// with the FPU slots held in locals or in the context (`held`).
bool read_operand(O k, const OperandFields& f, bool held, std::string& out);
// The statements storing `value` into an operand; none for a write to r0 (which stays zero).
bool write_operand(O k, const OperandFields& f, bool held, const std::string& value, std::vector<std::string>& out);

// The text a unit opens with: the helpers of zcg and the conversions shared with the live
// generator.
std::string unit_prelude();
// The lookup a unit that calls through a register or a vram carries (zcg::call_vram), after its
// tables own_exports and own_bodies.
const char* call_lookup_text();

} // namespace N64Zarn::cxx
