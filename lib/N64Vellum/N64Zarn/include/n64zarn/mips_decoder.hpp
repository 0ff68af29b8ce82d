// VR4300 instruction decoder for mod code: ids, operand fields, register effects and assembly text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace N64Zarn::mips {

// Every instruction the VR4300 runs (MIPS III with coprocessors 0 and 1), plus the
// pseudo-instruction forms the decoder can report.
// The list keeps its groups (shifts, branches, loads, FPU ...) one to a line.
// clang-format off
#define N64ZARN_MIPS_INSTRUCTIONS(X) \
  X(sll) X(srl) X(sra) X(sllv) X(srlv) X(srav) X(jr) X(jalr) X(syscall) X(break_) X(sync) \
  X(mfhi) X(mthi) X(mflo) X(mtlo) X(dsllv) X(dsrlv) X(dsrav) X(mult) X(multu) X(div) X(divu) \
  X(dmult) X(dmultu) X(ddiv) X(ddivu) X(add) X(addu) X(sub) X(subu) X(and_) X(or_) X(xor_) X(nor) \
  X(slt) X(sltu) X(dadd) X(daddu) X(dsub) X(dsubu) X(tge) X(tgeu) X(tlt) X(tltu) X(teq) X(tne) \
  X(dsll) X(dsrl) X(dsra) X(dsll32) X(dsrl32) X(dsra32) \
  X(bltz) X(bgez) X(bltzl) X(bgezl) X(tgei) X(tgeiu) X(tlti) X(tltiu) X(teqi) X(tnei) \
  X(bltzal) X(bgezal) X(bltzall) X(bgezall) \
  X(j) X(jal) X(beq) X(bne) X(blez) X(bgtz) X(addi) X(addiu) X(slti) X(sltiu) X(andi) X(ori) X(xori) X(lui) \
  X(beql) X(bnel) X(blezl) X(bgtzl) X(daddi) X(daddiu) X(ldl) X(ldr) \
  X(lb) X(lh) X(lwl) X(lw) X(lbu) X(lhu) X(lwr) X(lwu) X(sb) X(sh) X(swl) X(sw) X(sdl) X(sdr) X(swr) \
  X(cache) X(ll) X(lwc1) X(lwc2) X(lld) X(ldc1) X(ldc2) X(ld) X(sc) X(swc1) X(swc2) X(scd) X(sdc1) X(sdc2) X(sd) \
  X(mfc0) X(dmfc0) X(mtc0) X(dmtc0) X(tlbr) X(tlbwi) X(tlbwr) X(tlbp) X(eret) \
  X(mfc1) X(dmfc1) X(cfc1) X(mtc1) X(dmtc1) X(ctc1) X(bc1f) X(bc1t) X(bc1fl) X(bc1tl) \
  X(add_s) X(sub_s) X(mul_s) X(div_s) X(sqrt_s) X(abs_s) X(mov_s) X(neg_s) \
  X(round_l_s) X(trunc_l_s) X(ceil_l_s) X(floor_l_s) X(round_w_s) X(trunc_w_s) X(ceil_w_s) X(floor_w_s) \
  X(cvt_d_s) X(cvt_w_s) X(cvt_l_s) \
  X(c_f_s) X(c_un_s) X(c_eq_s) X(c_ueq_s) X(c_olt_s) X(c_ult_s) X(c_ole_s) X(c_ule_s) \
  X(c_sf_s) X(c_ngle_s) X(c_seq_s) X(c_ngl_s) X(c_lt_s) X(c_nge_s) X(c_le_s) X(c_ngt_s) \
  X(add_d) X(sub_d) X(mul_d) X(div_d) X(sqrt_d) X(abs_d) X(mov_d) X(neg_d) \
  X(round_l_d) X(trunc_l_d) X(ceil_l_d) X(floor_l_d) X(round_w_d) X(trunc_w_d) X(ceil_w_d) X(floor_w_d) \
  X(cvt_s_d) X(cvt_w_d) X(cvt_l_d) \
  X(c_f_d) X(c_un_d) X(c_eq_d) X(c_ueq_d) X(c_olt_d) X(c_ult_d) X(c_ole_d) X(c_ule_d) \
  X(c_sf_d) X(c_ngle_d) X(c_seq_d) X(c_ngl_d) X(c_lt_d) X(c_nge_d) X(c_le_d) X(c_ngt_d) \
  X(cvt_s_w) X(cvt_d_w) X(cvt_s_l) X(cvt_d_l) \
  X(nop) X(b) X(bal) X(negu) X(move) X(not_) X(beqz) X(bnez)
// clang-format on

enum class InstrId : uint32_t {
    invalid = 0,
#define N64ZARN_ID(name) name,
    N64ZARN_MIPS_INSTRUCTIONS(N64ZARN_ID)
#undef N64ZARN_ID
        count
};

// Which pseudo-instruction forms the decoder reports in place of the plain instruction.
struct DecoderConfig {
    bool nop = true;   // sll $0,$0,0
    bool b = true;     // beq $0,$0
    bool negu = true;  // subu rd,$0,rt
    bool bal = false;  // bgezal $0
    bool move = false; // or rd,rs,$0
    bool not_ = false; // nor rd,rs,$0
    bool beqz = false; // beq rs,$0
    bool bnez = false; // bne rs,$0
};

// The decoder's process-wide configuration; set once before mod code is translated.
void configure_decoder(const DecoderConfig& config);
DecoderConfig decoder_config();
// The configuration mod code is translated with: b, negu and nop on; the others off.
DecoderConfig mod_decoder_config();

std::string_view mnemonic_of(InstrId id);

class Instruction {
public:
    Instruction(uint32_t word, uint32_t vram);
    Instruction(uint32_t word, uint32_t vram, const DecoderConfig& config);

    InstrId id() const { return id_; }
    uint32_t unique_id() const { return static_cast<uint32_t>(id_); }
    uint32_t word() const { return word_; }
    uint32_t vram() const { return vram_; }
    bool valid() const { return id_ != InstrId::invalid; }

    int rs() const { return (word_ >> 21) & 31; }
    int rt() const { return (word_ >> 16) & 31; }
    int rd() const { return (word_ >> 11) & 31; }
    int sa() const { return (word_ >> 6) & 31; }
    int fs() const { return rd(); }
    int ft() const { return rt(); }
    int fd() const { return sa(); }
    int cop0_reg() const { return rd(); }
    int fpu_control_reg() const { return rd(); }
    uint16_t imm16() const { return static_cast<uint16_t>(word_); }

    // A conditional branch (b and bal included); j and jal are jumps, not branches.
    bool is_branch() const;
    bool is_jump() const; // j, jal, jr, jalr
    // Branch: vram + 4 + 4 * offset. j/jal: top bits of vram + 4 joined with 4 * index.
    uint32_t branch_target() const;

    bool writes_rd() const;
    bool writes_rt() const;

    std::string_view mnemonic() const { return mnemonic_of(id_); }
    // Assembly text "mnemonic\toperands"; imm_override, when given, replaces the immediate.
    std::string disassemble(std::string_view imm_override = {}) const;

private:
    uint32_t word_;
    uint32_t vram_;
    InstrId id_;
};

} // namespace N64Zarn::mips
