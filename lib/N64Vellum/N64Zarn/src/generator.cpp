/*
 * Maps binary operations to the two pieces of text that express them: a macro or function name,
 * and an infix operator. Some have just one, such as ADD32 or +, while the 32-bit shifts have
 * both, S32 with <<. The table is indexed by the BinaryKind value, so its size follows
 * BinaryKind::Count.
 */
#include "n64zarn/generator.hpp"

namespace N64Zarn {

const std::array<BinaryTextForm, static_cast<size_t>(BinaryKind::Count)>& build_binary_text_forms() {
    // Built once, on the first call; later calls hand back the same table by reference.
    static const auto forms = [] {
        std::array<BinaryTextForm, static_cast<size_t>(BinaryKind::Count)> t{};
        auto set = [&t](BinaryKind k, const char* name, const char* infix) {
            t[static_cast<size_t>(k)] = {name, infix};
        };
        using B = BinaryKind;
        set(B::Add32, "ADD32", "");
        set(B::Sub32, "SUB32", "");
        for (B k : {B::Add64, B::AddF32, B::AddF64}) set(k, "", "+");
        for (B k : {B::Sub64, B::SubF32, B::SubF64}) set(k, "", "-");
        set(B::MulF32, "MUL_S", "");
        set(B::MulF64, "MUL_D", "");
        set(B::DivF32, "DIV_S", "");
        set(B::DivF64, "DIV_D", "");
        set(B::And, "", "&");
        set(B::Or, "", "|");
        set(B::Nor, "~", "|");
        set(B::Xor, "", "^");
        set(B::ShiftLeft32, "S32", "<<");
        set(B::ShiftLeft64, "", "<<");
        set(B::ShiftRightLogical32, "S32", ">>");
        set(B::ShiftRightLogical64, "", ">>");
        set(B::ShiftRightArith32, "S32", ">>");
        set(B::ShiftRightArith64, "", ">>");
        for (B k : {B::Eq, B::EqF32, B::EqF64}) set(k, "", "==");
        set(B::Ne, "", "!=");
        for (B k : {B::Lt, B::LtF32, B::LtF64}) set(k, "", "<");
        for (B k : {B::Le, B::LeF32, B::LeF64}) set(k, "", "<=");
        set(B::Gt, "", ">");
        set(B::Ge, "", ">=");
        set(B::Load64, "LD", "");
        set(B::LoadS32, "MEM_W", "");
        set(B::LoadU32, "MEM_WU", "");
        set(B::LoadS16, "MEM_H", "");
        set(B::LoadU16, "MEM_HU", "");
        set(B::LoadS8, "MEM_B", "");
        set(B::LoadU8, "MEM_BU", "");
        set(B::LoadLeft64, "do_ldl", "");
        set(B::LoadRight64, "do_ldr", "");
        set(B::LoadLeft32, "do_lwl", "");
        set(B::LoadRight32, "do_lwr", "");
        // A kind with no set call above keeps its value-initialised entry, so a new BinaryKind
        // needs its own line here.
        return t;
    }();
    return forms;
}

} // namespace N64Zarn
