/*
 * Turns a 32-bit MIPS instruction word into an instruction id and answers questions about it: its
 * text, its branch target and the general register it writes. Decoding goes from the opcode to a
 * table or to a decoder for its group, rejects words with bits set in unused fields, then renames
 * some encodings to pseudo-instructions as the configuration asks. The result is fixed when an
 * Instruction is built, so a later change of the shared configuration does not alter it. One
 * format string per id drives both the printed operands and most of the register-write answers.
 */
#include "n64zarn/mips_decoder.hpp"

#include <array>
#include <atomic>
#include <fmt/format.h>
#include <mutex>

namespace N64Zarn::mips {
namespace {

using I = InstrId;

struct Info {
    const char* text;   // mnemonic
    const char* format; // operand letters, see format_operand
};

// Mnemonic and operand format per id, in objdump's operand order.
constexpr std::array<Info, static_cast<size_t>(I::count)> make_infos() {
    std::array<Info, static_cast<size_t>(I::count)> t{};
    auto set = [&t](I id, const char* text, const char* format) { t[static_cast<size_t>(id)] = {text, format}; };
    set(I::invalid, ".word", "W");
    for (I id : {I::sll, I::srl, I::sra, I::dsll, I::dsrl, I::dsra, I::dsll32, I::dsrl32, I::dsra32})
        set(id, "", "dt<");
    for (I id : {I::sllv, I::srlv, I::srav, I::dsllv, I::dsrlv, I::dsrav}) set(id, "", "dts");
    set(I::jr, "jr", "s");
    set(I::jalr, "jalr", "J");
    set(I::syscall, "syscall", "Y");
    set(I::break_, "break", "B");
    set(I::sync, "sync", "");
    set(I::mfhi, "mfhi", "d");
    set(I::mflo, "mflo", "d");
    set(I::mthi, "mthi", "s");
    set(I::mtlo, "mtlo", "s");
    for (I id : {I::mult, I::multu, I::dmult, I::dmultu}) set(id, "", "st");
    // The leading z prints $0 as a first operand, since the quotient goes to LO and HI and not to
    // a general register.
    for (I id : {I::div, I::divu, I::ddiv, I::ddivu}) set(id, "", "zst");
    for (I id : {I::add, I::addu, I::sub, I::subu, I::and_, I::or_, I::xor_, I::nor, I::slt, I::sltu, I::dadd, I::daddu,
                 I::dsub, I::dsubu})
        set(id, "", "dst");
    for (I id : {I::tge, I::tgeu, I::tlt, I::tltu, I::teq, I::tne}) set(id, "", "stq");
    for (I id : {I::bltz, I::bgez, I::bltzl, I::bgezl, I::bltzal, I::bgezal, I::bltzall, I::bgezall, I::blez, I::bgtz,
                 I::blezl, I::bgtzl})
        set(id, "", "sp");
    for (I id : {I::tgei, I::tgeiu, I::tlti, I::tltiu, I::teqi, I::tnei}) set(id, "", "si");
    set(I::j, "j", "a");
    set(I::jal, "jal", "a");
    for (I id : {I::beq, I::bne, I::beql, I::bnel}) set(id, "", "stp");
    for (I id : {I::addi, I::addiu, I::slti, I::sltiu, I::daddi, I::daddiu}) set(id, "", "tsi");
    for (I id : {I::andi, I::ori, I::xori}) set(id, "", "tsu");
    set(I::lui, "lui", "tu");
    for (I id : {I::ldl, I::ldr, I::lb,  I::lh,  I::lwl, I::lw, I::lbu, I::lhu, I::lwr, I::lwu, I::sb, I::sh,
                 I::swl, I::sw,  I::sdl, I::sdr, I::swr, I::ll, I::lld, I::ld,  I::sc,  I::scd, I::sd})
        set(id, "", "to");
    set(I::cache, "cache", "ko");
    for (I id : {I::lwc1, I::ldc1, I::swc1, I::sdc1}) set(id, "", "To");
    // E prints rt just as t does, but keeps writes_rt from taking these for writes to a general
    // register.
    for (I id : {I::lwc2, I::ldc2, I::swc2, I::sdc2}) set(id, "", "Eo");
    for (I id : {I::mfc0, I::dmfc0, I::mtc0, I::dmtc0}) set(id, "", "tG");
    for (I id : {I::tlbr, I::tlbwi, I::tlbwr, I::tlbp, I::eret}) set(id, "", "");
    for (I id : {I::mfc1, I::dmfc1, I::mtc1, I::dmtc1}) set(id, "", "tS");
    for (I id : {I::cfc1, I::ctc1}) set(id, "", "tC");
    for (I id : {I::bc1f, I::bc1t, I::bc1fl, I::bc1tl}) set(id, "", "p");
    for (I id : {I::add_s, I::sub_s, I::mul_s, I::div_s, I::add_d, I::sub_d, I::mul_d, I::div_d}) set(id, "", "DST");
    for (I id : {I::sqrt_s,    I::abs_s,     I::mov_s,     I::neg_s,     I::round_l_s, I::trunc_l_s, I::ceil_l_s,
                 I::floor_l_s, I::round_w_s, I::trunc_w_s, I::ceil_w_s,  I::floor_w_s, I::cvt_d_s,   I::cvt_w_s,
                 I::cvt_l_s,   I::sqrt_d,    I::abs_d,     I::mov_d,     I::neg_d,     I::round_l_d, I::trunc_l_d,
                 I::ceil_l_d,  I::floor_l_d, I::round_w_d, I::trunc_w_d, I::ceil_w_d,  I::floor_w_d, I::cvt_s_d,
                 I::cvt_w_d,   I::cvt_l_d,   I::cvt_s_w,   I::cvt_d_w,   I::cvt_s_l,   I::cvt_d_l})
        set(id, "", "DS");
    // The sixteen compares of each format must be consecutive ids, in the order of their condition
    // number, because decode_fpu_op adds that number to the first id.
    for (size_t c = 0; c < 16; ++c) {
        set(static_cast<I>(static_cast<size_t>(I::c_f_s) + c), "", "ST");
        set(static_cast<I>(static_cast<size_t>(I::c_f_d) + c), "", "ST");
    }
    set(I::nop, "nop", "");
    set(I::b, "b", "p");
    set(I::bal, "bal", "p");
    set(I::negu, "negu", "dt");
    set(I::move, "move", "ds");
    set(I::not_, "not", "ds");
    set(I::beqz, "beqz", "sp");
    set(I::bnez, "bnez", "sp");
    return t;
}
constexpr auto kInfos = make_infos();

// Mnemonics from the id names: a trailing '_' is dropped (keyword clash), other '_' become '.'.
struct Names {
    std::array<std::string, static_cast<size_t>(I::count)> text;
    Names() {
        // The entries are matched to ids by position, so "invalid" has to be id 0 and the macro
        // list must follow the enumeration.
        const char* raw[] = {"invalid",
#define N64ZARN_NAME(name) #name,
                             N64ZARN_MIPS_INSTRUCTIONS(N64ZARN_NAME)
#undef N64ZARN_NAME
        };
        for (size_t i = 0; i < text.size(); ++i) {
            std::string s = kInfos[i].text[0] ? kInfos[i].text : raw[i];
            // The trailing underscore goes first, or and_ would become "and." in the loop below.
            // Inner ones turn into dots: add_s gives add.s and c_f_d gives c.f.d.
            if (!s.empty() && s.back() == '_') s.pop_back();
            for (char& c : s)
                if (c == '_') c = '.';
            text[i] = std::move(s);
        }
    }
};
const Names& names() {
    // The strings are built once, on first use, and stay in place afterwards, so the views
    // mnemonic_of returns do not dangle while the program runs.
    static const Names n;
    return n;
}

std::mutex g_config_mutex;
DecoderConfig g_config{};

// Indexed by the low six bits of a word whose opcode is 0.
constexpr I kSpecial[64] = {
    I::sll,     I::invalid, I::srl,     I::sra,     I::sllv,    I::invalid, I::srlv, I::srav,    I::jr,    I::jalr,
    I::invalid, I::invalid, I::syscall, I::break_,  I::invalid, I::sync,    I::mfhi, I::mthi,    I::mflo,  I::mtlo,
    I::dsllv,   I::invalid, I::dsrlv,   I::dsrav,   I::mult,    I::multu,   I::div,  I::divu,    I::dmult, I::dmultu,
    I::ddiv,    I::ddivu,   I::add,     I::addu,    I::sub,     I::subu,    I::and_, I::or_,     I::xor_,  I::nor,
    I::invalid, I::invalid, I::slt,     I::sltu,    I::dadd,    I::daddu,   I::dsub, I::dsubu,   I::tge,   I::tgeu,
    I::tlt,     I::tltu,    I::teq,     I::invalid, I::tne,     I::invalid, I::dsll, I::invalid, I::dsrl,  I::dsra,
    I::dsll32,  I::invalid, I::dsrl32,  I::dsra32,
};

// Indexed by the top six bits. Opcodes 0, 1, 16 and 17 are invalid here because decode sends them
// to their own decoders before it would look at this table.
constexpr I kPrimary[64] = {
    I::invalid, I::invalid, I::j,     I::jal,   I::beq,   I::bne,    I::blez,    I::bgtz,    I::addi,    I::addiu,
    I::slti,    I::sltiu,   I::andi,  I::ori,   I::xori,  I::lui,    I::invalid, I::invalid, I::invalid, I::invalid,
    I::beql,    I::bnel,    I::blezl, I::bgtzl, I::daddi, I::daddiu, I::ldl,     I::ldr,     I::invalid, I::invalid,
    I::invalid, I::invalid, I::lb,    I::lh,    I::lwl,   I::lw,     I::lbu,     I::lhu,     I::lwr,     I::lwu,
    I::sb,      I::sh,      I::swl,   I::sw,    I::sdl,   I::sdr,    I::swr,     I::cache,   I::ll,      I::lwc1,
    I::lwc2,    I::invalid, I::lld,   I::ldc1,  I::ldc2,  I::ld,     I::sc,      I::swc1,    I::swc2,    I::invalid,
    I::scd,     I::sdc1,    I::sdc2,  I::sd,
};

// Field masks: an encoding with bits set in a field the instruction does not use is invalid.
constexpr uint32_t kRs = 31u << 21, kRt = 31u << 16, kRd = 31u << 11, kSa = 31u << 6;

I decode_special(uint32_t w) {
    I id = kSpecial[w & 63];
    uint32_t must_be_zero = 0;
    // Each case lists the fields its instruction ignores. sll has no rs, so 0x00200000 is invalid,
    // not a shift. Traps, syscall and break fall to the default, as the bits between their
    // operands and function code are a free code field.
    switch (id) {
    case I::sll:
    case I::srl:
    case I::sra:
    case I::dsll:
    case I::dsrl:
    case I::dsra:
    case I::dsll32:
    case I::dsrl32:
    case I::dsra32: must_be_zero = kRs; break;
    case I::sllv:
    case I::srlv:
    case I::srav:
    case I::dsllv:
    case I::dsrlv:
    case I::dsrav:
    case I::add:
    case I::addu:
    case I::sub:
    case I::subu:
    case I::and_:
    case I::or_:
    case I::xor_:
    case I::nor:
    case I::slt:
    case I::sltu:
    case I::dadd:
    case I::daddu:
    case I::dsub:
    case I::dsubu: must_be_zero = kSa; break;
    case I::jr: must_be_zero = kRt | kRd | kSa; break;
    case I::jalr: must_be_zero = kRt | kSa; break;
    case I::sync: must_be_zero = kRs | kRt | kRd | kSa; break;
    case I::mfhi:
    case I::mflo: must_be_zero = kRs | kRt | kSa; break;
    case I::mthi:
    case I::mtlo: must_be_zero = kRt | kRd | kSa; break;
    case I::mult:
    case I::multu:
    case I::div:
    case I::divu:
    case I::dmult:
    case I::dmultu:
    case I::ddiv:
    case I::ddivu: must_be_zero = kRd | kSa; break;
    default: break;
    }
    return (w & must_be_zero) ? I::invalid : id;
}

I decode_regimm(uint32_t w) {
    // The rt field selects the operation here; rs and the immediate are its operands and may have
    // any value.
    switch ((w >> 16) & 31) {
    case 0: return I::bltz;
    case 1: return I::bgez;
    case 2: return I::bltzl;
    case 3: return I::bgezl;
    case 8: return I::tgei;
    case 9: return I::tgeiu;
    case 10: return I::tlti;
    case 11: return I::tltiu;
    case 12: return I::teqi;
    case 14: return I::tnei;
    case 16: return I::bltzal;
    case 17: return I::bgezal;
    case 18: return I::bltzall;
    case 19: return I::bgezall;
    default: return I::invalid;
    }
}

I decode_cop0(uint32_t w) {
    uint32_t rs = (w >> 21) & 31;
    if (rs >= 16) {
        // The mask covers bits 6 to 24, so of the rs values from 16 up just 16 itself gets
        // through, and the function code alone decides.
        if (w & 0x01FFFFC0) return I::invalid;
        switch (w & 63) {
        case 1: return I::tlbr;
        case 2: return I::tlbwi;
        case 6: return I::tlbwr;
        case 8: return I::tlbp;
        case 24: return I::eret;
        default: return I::invalid;
        }
    }
    if (w & 0x7FF) return I::invalid;
    switch (rs) {
    case 0: return I::mfc0;
    case 1: return I::dmfc0;
    case 4: return I::mtc0;
    case 5: return I::dmtc0;
    default: return I::invalid;
    }
}

I decode_fpu_op(uint32_t w, uint32_t fmt) {
    uint32_t funct = w & 63;
    bool single = fmt == 16, dbl = fmt == 17;
    if (single || dbl) {
        // Functions 48 to 63 are the compares, and the low four bits are the condition: 60 gives
        // the id 12 after c_f_s or c_f_d. They write no register, so the field at bit 6 must be
        // zero.
        if (funct >= 48) {
            if (w & (kSa)) return I::invalid;
            return static_cast<I>(static_cast<uint32_t>(single ? I::c_f_s : I::c_f_d) + (funct - 48));
        }
        // Functions 4 to 15 and the conversions from 32 up read fs alone, so a second source
        // register makes the word invalid.
        bool one_input = (funct >= 4 && funct <= 15) || funct >= 32;
        if (one_input && (w & kRt)) return I::invalid;
        static constexpr I kS[38] = {I::add_s,     I::sub_s,     I::mul_s,     I::div_s,     I::sqrt_s,   I::abs_s,
                                     I::mov_s,     I::neg_s,     I::round_l_s, I::trunc_l_s, I::ceil_l_s, I::floor_l_s,
                                     I::round_w_s, I::trunc_w_s, I::ceil_w_s,  I::floor_w_s, I::invalid,  I::invalid,
                                     I::invalid,   I::invalid,   I::invalid,   I::invalid,   I::invalid,  I::invalid,
                                     I::invalid,   I::invalid,   I::invalid,   I::invalid,   I::invalid,  I::invalid,
                                     I::invalid,   I::invalid,   I::invalid,   I::cvt_d_s,   I::invalid,  I::invalid,
                                     I::cvt_w_s,   I::cvt_l_s};
        static constexpr I kD[38] = {I::add_d,     I::sub_d,     I::mul_d,     I::div_d,     I::sqrt_d,   I::abs_d,
                                     I::mov_d,     I::neg_d,     I::round_l_d, I::trunc_l_d, I::ceil_l_d, I::floor_l_d,
                                     I::round_w_d, I::trunc_w_d, I::ceil_w_d,  I::floor_w_d, I::invalid,  I::invalid,
                                     I::invalid,   I::invalid,   I::invalid,   I::invalid,   I::invalid,  I::invalid,
                                     I::invalid,   I::invalid,   I::invalid,   I::invalid,   I::invalid,  I::invalid,
                                     I::invalid,   I::invalid,   I::cvt_s_d,   I::invalid,   I::invalid,  I::invalid,
                                     I::cvt_w_d,   I::cvt_l_d};
        // The tables end at function 37, so 38 to 47 have to be turned away before the lookup.
        if (funct >= 38) return I::invalid;
        return single ? kS[funct] : kD[funct];
    }
    if (fmt == 20 || fmt == 21) {
        if (w & kRt) return I::invalid;
        // From an integer format, only conversion to single (32) or double (33) exists.
        if (funct == 32) return fmt == 20 ? I::cvt_s_w : I::cvt_s_l;
        if (funct == 33) return fmt == 20 ? I::cvt_d_w : I::cvt_d_l;
    }
    return I::invalid;
}

I decode_cop1(uint32_t w) {
    uint32_t rs = (w >> 21) & 31;
    if (rs >= 16) return decode_fpu_op(w, rs);
    if (rs == 8) {
        // Bits 18 to 20 must be zero. Of the two bits left, bit 16 picks branch on true and bit 17
        // the likely form: 1 is bc1t, 2 is bc1fl.
        if (w & (7u << 18)) return I::invalid;
        static constexpr I kBc[4] = {I::bc1f, I::bc1t, I::bc1fl, I::bc1tl};
        return kBc[(w >> 16) & 3];
    }
    if (w & 0x7FF) return I::invalid;
    switch (rs) {
    case 0: return I::mfc1;
    case 1: return I::dmfc1;
    case 2: return I::cfc1;
    case 4: return I::mtc1;
    case 5: return I::dmtc1;
    case 6: return I::ctc1;
    default: return I::invalid;
    }
}

I decode(uint32_t w) {
    uint32_t op = w >> 26;
    switch (op) {
    case 0: return decode_special(w);
    case 1: return decode_regimm(w);
    case 16: return decode_cop0(w);
    case 17: return decode_cop1(w);
    case 6:
    case 7:
    case 22:
    // These compare rs with zero and have no second register, so a nonzero rt is no valid
    // encoding.
    case 23: return (w & kRt) ? I::invalid : kPrimary[op];
    case 15: return (w & kRs) ? I::invalid : I::lui;
    default: return kPrimary[op];
    }
}

I apply_pseudo(I id, uint32_t w, const DecoderConfig& c) {
    uint32_t rs = (w >> 21) & 31, rt = (w >> 16) & 31;
    switch (id) {
    case I::sll: return (c.nop && w == 0) ? I::nop : id;
    case I::beq:
        // This test must come before beqz, which a beq of r0 with r0 would also satisfy.
        if (c.b && rs == 0 && rt == 0) return I::b;
        return (c.beqz && rt == 0) ? I::beqz : id;
    case I::bne: return (c.bnez && rt == 0) ? I::bnez : id;
    // r0 is never negative, so bgezal on it always branches and links, which is what bal says.
    case I::bgezal: return (c.bal && rs == 0) ? I::bal : id;
    case I::subu: return (c.negu && rs == 0) ? I::negu : id;
    case I::or_: return (c.move && rt == 0) ? I::move : id;
    case I::nor: return (c.not_ && rt == 0) ? I::not_ : id;
    default: return id;
    }
}

std::string hex(uint32_t v) { return fmt::format("0x{:x}", v); }

} // namespace

void configure_decoder(const DecoderConfig& config) {
    // The lock covers the copy of the whole structure, so a reader cannot see half of a new
    // configuration.
    std::lock_guard lock(g_config_mutex);
    g_config = config;
}

DecoderConfig decoder_config() {
    std::lock_guard lock(g_config_mutex);
    return g_config;
}

DecoderConfig mod_decoder_config() { return DecoderConfig{}; }

std::string_view mnemonic_of(InstrId id) {
    auto i = static_cast<size_t>(id);
    // An id outside the table is named like an invalid word instead of being read past the end.
    return i < names().text.size() ? std::string_view(names().text[i]) : std::string_view(".word");
}

// This form takes the configuration lock for each instruction; the one with an explicit config
// does not touch the shared state.
Instruction::Instruction(uint32_t word, uint32_t vram) : Instruction(word, vram, decoder_config()) {}

Instruction::Instruction(uint32_t word, uint32_t vram, const DecoderConfig& config)
    : word_(word), vram_(vram), id_(apply_pseudo(decode(word), word, config)) {}

bool Instruction::is_branch() const {
    // Pseudo-instructions have replaced the original id by now, so b, bal, beqz and bnez must be
    // listed beside the branches they stand for.
    switch (id_) {
    case I::beq:
    case I::bne:
    case I::blez:
    case I::bgtz:
    case I::beql:
    case I::bnel:
    case I::blezl:
    case I::bgtzl:
    case I::bltz:
    case I::bgez:
    case I::bltzl:
    case I::bgezl:
    case I::bltzal:
    case I::bgezal:
    case I::bltzall:
    case I::bgezall:
    case I::bc1f:
    case I::bc1t:
    case I::bc1fl:
    case I::bc1tl:
    case I::b:
    case I::bal:
    case I::beqz:
    case I::bnez: return true;
    default: return false;
    }
}

bool Instruction::is_jump() const { return id_ == I::j || id_ == I::jal || id_ == I::jr || id_ == I::jalr; }

uint32_t Instruction::branch_target() const {
    // A jump keeps the top four bits of the delay slot's address and replaces the rest: 0x0C000400
    // at 0x80001000 goes to 0x80001000.
    if (id_ == I::j || id_ == I::jal) return ((vram_ + 4) & 0xF0000000u) | ((word_ & 0x03FFFFFFu) << 2);
    int32_t offset = static_cast<int16_t>(imm16());
    // Branches count in instructions from the delay slot: an immediate of 0xFFFF is -1 and leads
    // back to the branch itself. For jr and jalr the result means nothing, as their target is in a
    // register.
    return vram_ + 4 + static_cast<uint32_t>(offset) * 4;
}

bool Instruction::writes_rd() const {
    const char* f = kInfos[static_cast<size_t>(id_)].format;
    // jalr prints through J, which may leave rd out, so the format test below would miss that it
    // writes the link register.
    if (id_ == I::jalr) return true;
    return f[0] == 'd';
}

bool Instruction::writes_rt() const {
    // Stores and moves to a coprocessor print rt first like the loads, yet read it, so they are
    // taken out before the format test.
    switch (id_) {
    case I::sb:
    case I::sh:
    case I::swl:
    case I::sw:
    case I::sdl:
    case I::sdr:
    case I::swr:
    case I::sd:
    case I::mtc0:
    case I::dmtc0:
    case I::mtc1:
    case I::dmtc1:
    case I::ctc1: return false;
    case I::sc:
    case I::scd: return true; // the success flag
    default: return kInfos[static_cast<size_t>(id_)].format[0] == 't';
    }
}

std::string Instruction::disassemble(std::string_view imm_override) const {
    const Info& info = kInfos[static_cast<size_t>(id_)];
    auto gpr = [](int r) { return fmt::format("${}", r); };
    auto fpr = [](int r) { return fmt::format("$f{}", r); };
    // The override replaces the immediate's text and nothing around it: lw with "%lo(x)" prints as
    // %lo(x)($4) when rs is 4. Branch targets and shift amounts ignore it.
    auto imm_text = [&](std::string text) { return imm_override.empty() ? text : std::string(imm_override); };
    std::string ops;
    auto append = [&ops](const std::string& s) {
        if (!ops.empty()) ops += ',';
        ops += s;
    };
    for (const char* f = info.format; *f; ++f) {
        switch (*f) {
        case 'd': append(gpr(rd())); break;
        case 's': append(gpr(rs())); break;
        case 't': append(gpr(rt())); break;
        case 'z': append("$0"); break;
        case '<': append(hex(sa())); break;
        case 'i': append(imm_text(fmt::format("{}", static_cast<int16_t>(imm16())))); break;
        case 'u': append(imm_text(hex(imm16()))); break;
        case 'o': append(imm_text(fmt::format("{}", static_cast<int16_t>(imm16()))) + "(" + gpr(rs()) + ")"); break;
        case 'p':
        case 'a': append(hex(branch_target())); break;
        case 'D': append(fpr(fd())); break;
        case 'S': append(fpr(fs())); break;
        case 'T': append(fpr(ft())); break;
        case 'E': append(gpr(rt())); break;
        case 'G': append(gpr(cop0_reg())); break;
        case 'k': append(hex(rt())); break;
        case 'C':
            append(fpu_control_reg() == 31 ? "c1_fcsr" : fpu_control_reg() == 0 ? "c1_fir" : gpr(fpu_control_reg()));
            break;
        case 'J':
            // Register 31 is the usual link register and is left out, so jalr $31,$25 prints as
            // jalr $25.
            if (rd() != 31) append(gpr(rd()));
            append(gpr(rs()));
            break;
        case 'Y':
            if ((word_ >> 6) & 0xFFFFF) append(hex((word_ >> 6) & 0xFFFFF));
            break;
        case 'B': {
            // The code is two ten-bit halves, and the second is shown when it is not zero, even
            // after a zero first: 0x0007000D prints break with 0x7, while a lone second half of 7
            // prints 0x0,0x7.
            uint32_t code1 = (word_ >> 16) & 0x3FF, code2 = (word_ >> 6) & 0x3FF;
            if (code2)
                append(hex(code1) + "," + hex(code2));
            else if (code1)
                append(hex(code1));
            break;
        }
        case 'q':
            if ((word_ >> 6) & 0x3FF) append(hex((word_ >> 6) & 0x3FF));
            break;
        case 'W': append(hex(word_)); break;
        default: break;
        }
    }
    std::string out(mnemonic());
    // The tab is added with the operands, so nop and its like end without trailing space.
    if (!ops.empty()) {
        out += '\t';
        out += ops;
    }
    return out;
}

} // namespace N64Zarn::mips
