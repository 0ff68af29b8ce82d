/*
 * Translates the MIPS code of one function into text, written partly here and partly through a
 * Generator. translate_function builds a FunctionTranslator, whose run() decodes the words,
 * collects the label addresses, has the function scanned for switch tables and then passes each
 * instruction to instruction(). Calls and jumps write their delay slot first by entering
 * instruction() again, and the slot is also written at its own place in the code.
 * resolve_call_target decides how a direct call is written, and the register counting at word
 * level gives the generator a view of the function before its text begins.
 */
#include "n64zarn/translator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "n64zarn/mips_decoder.hpp"
#include "n64zarn/rules.hpp"
#include "n64zarn/scan.hpp"
#include "operand_kinds.hpp"

namespace N64Zarn {
namespace {

using I = mips::InstrId;
using mips::Instruction;

// Section numbers from here on are reserved and never looked up as sections.
constexpr uint16_t kFirstReservedSection = 0xFFDC;

template <typename... Args>
void say_err(fmt::format_string<Args...> f, Args&&... args) {
    std::fputs(fmt::format(f, std::forward<Args>(args)...).c_str(), stderr);
}
template <typename... Args>
void say_out(fmt::format_string<Args...> f, Args&&... args) {
    std::fputs(fmt::format(f, std::forward<Args>(args)...).c_str(), stdout);
}

// Labels and the gotos to them both take their names from here, so that they agree: 0x80001234
// gives L_80001234.
std::string label_at(uint32_t vram) { return fmt::format("L_{:08X}", vram); }

// 0 single, 1 double, -1 no NaN check for this kind.
int nan_width(OperandKind k) {
    switch (k) {
    case OperandKind::Fd:
    case OperandKind::Fs:
    case OperandKind::Ft: return 0;
    case OperandKind::FdF64:
    case OperandKind::FsF64:
    case OperandKind::FtF64: return 1;
    default: return -1;
    }
}

// What one instruction's reloc means after sections and symbols are sorted out. present stays
// false when the instruction has none. symbol is set only for references that must still go
// through a symbol, while raw_symbol keeps the record's index, which event calls use.
struct Reloc {
    bool present = false;
    uint8_t kind = 0;
    uint32_t section = 0;
    uint32_t offset = 0;
    std::optional<size_t> symbol;
    uint32_t raw_symbol = 0;
};

// Made for a single run() of a single function. It keeps references to the generator, the context
// and the stream, so these must outlive it.
class FunctionTranslator {
public:
    FunctionTranslator(Generator& g, const ModSymbolContext& c, size_t index, std::ostream& text,
                       StaticFunctionLists statics, bool tag)
        : gen_(g), ctx_(c), index_(index), fn_(c.functions[index]), text_(text), statics_(statics), tag_(tag) {
        // section_ stays null when the function's section is not in the table; reloc_count() is
        // then 0 and nothing dereferences it.
        if (fn_.section_index < c.sections.size()) section_ = &c.sections[fn_.section_index];
        // The end is exclusive: a function at 0x80001000 with 3 words ends at 0x8000100C.
        end_vram_ = fn_.vram + 4u * static_cast<uint32_t>(fn_.words.size());
    }

    bool run();

private:
    bool instruction(size_t i, bool indent, bool emit_link_label, int32_t link_index, size_t reloc_index,
                     bool& needs_link, bool& is_likely);

    // Per-instruction context, set by instruction() and read by its helpers.
    struct Step {
        size_t i = 0;
        const Instruction* ins = nullptr;
        uint32_t vram = 0;
        int32_t link_index = 0;
        size_t reloc_index = 0;
        Reloc reloc;
        // Points at the needs_link argument of the current instruction() call, so a helper deep in
        // a call can report back to run() that a return label is wanted.
        bool* needs_link = nullptr;
    };

    void write(int times = 1) {
        for (int k = 0; k < times; ++k) text_ << "    ";
    }
    bool inside(uint32_t vram) const { return vram >= fn_.vram && vram < end_vram_; }
    size_t reloc_count() const { return section_ ? section_->relocs.size() : 0; }

    RegisterPreview register_preview() const;
    bool delay_slot(const Step& s, bool indent);
    void return_goto(const Step& s);
    bool register_call(const Step& s, int32_t reg);
    bool call_to(const Step& s, uint32_t target, bool tail_call, bool indent);
    bool jump_to(const Step& s, uint32_t target);
    Reloc relocation(size_t reloc_index, uint32_t vram) const;
    bool moves_at_load_base(uint32_t section) const;
    // The member pointer selects which address of the table is compared, so one search serves both
    // the add and the jump of a switch. The result points into facts_ and is null when nothing
    // matches.
    const SwitchTable* table_by(uint32_t SwitchTable::*field, uint32_t vram) const {
        for (const auto& t : facts_.switch_tables)
            if (t.*field == vram) return &t;
        return nullptr;
    }

    Generator& gen_;
    const ModSymbolContext& ctx_;
    size_t index_;
    const FunctionRecord& fn_;
    std::ostream& text_;
    StaticFunctionLists statics_;
    bool tag_;
    const Section* section_ = nullptr;
    uint32_t end_vram_ = 0;
    std::vector<Instruction> code_;
    FunctionFacts facts_;
    std::unordered_set<uint32_t> table_loads_;
};

// False means that a message has been printed and the text written so far is incomplete, without
// the closing end_function(); the caller has to discard it.
bool FunctionTranslator::run() {
    // The previews go to the generator before begin_function(), so it knows how the registers are
    // used before the function's text starts.
    gen_.preview_context(ctx_);
    gen_.preview_registers(register_preview());
    gen_.begin_function(fn_.name, index_);
    if (ctx_.trace_mode) text_ << "    TRACE_ENTRY()\n";
    // Such a function gets only its opening and closing text, plus the trace line if tracing is
    // on; its words are not decoded.
    if (fn_.emit_empty_body) {
        gen_.end_function();
        return true;
    }
    // Key -1 stands for the point before the first instruction; the other keys are instruction
    // indices and are looked up in instruction().
    if (auto it = fn_.text_hooks.find(-1); it != fn_.text_hooks.end()) text_ << "    " << it->second << "\n";

    const mips::DecoderConfig config = mips::decoder_config();
    std::set<uint32_t> labels;
    code_.reserve(fn_.words.size());
    for (size_t k = 0; k < fn_.words.size(); ++k) {
        // Words are kept in file order: big-endian.
        const uint32_t raw = fn_.words[k];
        // The file bytes 27 BD FF E8 load as 0xE8FFBD27 on a little-endian host and become
        // 0x27BDFFE8 here.
        const uint32_t word = (raw >> 24) | ((raw >> 8) & 0xFF00u) | ((raw << 8) & 0xFF0000u) | (raw << 24);
        code_.emplace_back(word, fn_.vram + 4u * static_cast<uint32_t>(k), config);
        const Instruction& ins = code_.back();
        // Only targets inside the function become labels: one outside would be placed at the wrong
        // instruction, or hold back every later label by one.
        if ((ins.is_branch() || ins.id() == I::j) && inside(ins.branch_target())) labels.insert(ins.branch_target());
    }

    // The scan needs the whole function decoded, and the switch tables it finds must be known
    // before labels are placed.
    if (!scan_function(ctx_, fn_, code_, facts_)) {
        say_err("Failed to analyze {}\n", fn_.name);
        return false;
    }
    for (const auto& t : facts_.switch_tables) {
        // Remembered by address so that instruction() can treat these loads differently.
        table_loads_.insert(t.load_vram);
        for (uint32_t target : t.targets) labels.insert(target);
    }

    uint32_t vram = fn_.vram;
    // The walk below moves forward only, so the section's relocs must be in rising address order.
    // It stops at the last entry even if that one is already behind, which is why relocation()
    // still compares addresses.
    size_t reloc_index = 0;
    // These number the after_N and skip_N labels, so that each call and each likely branch has a
    // label name of its own within the function.
    int32_t link_count = 0, likely_count = 0;
    bool in_likely_slot = false, link_pending = false;
    auto next_label = labels.begin();
    for (size_t i = 0; i < code_.size(); ++i) {
        // Saved because instruction() overwrites link_pending, which is passed both by value as
        // the request for a label and by reference as the result.
        const bool had_link = link_pending;
        bool is_likely = false;
        // The slot of a likely branch runs only when the branch is taken, and the taken path has
        // its own copy. Falling through must therefore jump over this one. The goto stands before
        // the address label, so a jump straight to the slot still runs it.
        if (in_likely_slot) gen_.goto_label(fmt::format("skip_{}", likely_count));
        if (next_label != labels.end() && *next_label <= vram) {
            gen_.place_label(label_at(*next_label));
            ++next_label;
        }
        while (reloc_index + 1 < reloc_count() && section_->relocs[reloc_index].address < vram) ++reloc_index;
        if (!instruction(i, false, link_pending, link_count, reloc_index, link_pending, is_likely)) {
            say_err("Error in recompiling {}, clearing output file\n", fn_.name);
            return false;
        }
        // Raised only after the label has been placed, so a call and the slot that follows it use
        // the same number.
        if (had_link) ++link_count;
        if (in_likely_slot) {
            write();
            gen_.place_label(fmt::format("skip_{}", likely_count));
            ++likely_count;
        }
        in_likely_slot = is_likely;
        vram += 4;
    }
    gen_.end_function();
    return true;
}

// Where the branch or jump word k of a function goes, if it is one (j and the branches, with or
// without a link; jal too).
std::optional<uint32_t> transfer_target(const FunctionRecord& fn, size_t k) {
    const uint32_t word = __builtin_bswap32(fn.words[k]); // file order: big-endian
    const uint32_t op = word >> 26, rs = (word >> 21) & 31;
    const uint32_t vram = fn.vram + 4u * static_cast<uint32_t>(k);
    // Opcodes 4 to 7 are beq, bne, blez and bgtz, 20 to 23 their likely forms, 1 the compares with
    // zero, and 17 with rs 8 the FPU branches.
    const bool branch = (op >= 4 && op <= 7) || (op >= 20 && op <= 23) || op == 1 || (op == 17 && rs == 8);
    // The offset is signed and counts words from the delay slot: at 0x80001010 a field of 0xFFFD
    // is -3 words, so the target is 0x80001014 - 12 = 0x80001008.
    if (branch) return vram + 4 + (uint32_t(int32_t(int16_t(word & 0xFFFF))) << 2);
    // The 26-bit field gives a word address; the top four bits come from the address of the delay
    // slot.
    if (op == 2 || op == 3) return ((vram + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
    return std::nullopt;
}

// Whether an instruction word (in host order) is jal or a linking branch (bltzal and the like).
bool links(uint32_t w) {
    const uint32_t o = w >> 26, rt = (w >> 16) & 31;
    // Opcode 3 is jal; under opcode 1, rt from 16 to 19 selects bltzal, bgezal and their likely
    // forms.
    return o == 3 || (o == 1 && rt >= 16 && rt <= 19);
}

// Whether word k of a function is a call to anything but the function itself: jal, a linking
// branch, jalr, syscall, or a jump or branch out of the function (a tail call).
bool calls_out(const FunctionRecord& fn, size_t k) {
    const uint32_t w = __builtin_bswap32(fn.words[k]);
    const uint32_t o = w >> 26, funct = w & 63;
    // A plain jr is not counted as a call here.
    if (o == 0) return funct == 9 || funct == 12; // jalr, syscall
    const std::optional<uint32_t> target = transfer_target(fn, k);
    if (!target) return false;
    const uint32_t end = fn.vram + 4u * static_cast<uint32_t>(fn.words.size());
    // A linking word is a call wherever it leads, even into the middle of this function, unless it
    // goes to the function's own start. Without a link only a target outside the function counts.
    return links(w) ? *target != fn.vram : *target < fn.vram || *target >= end;
}

// The FPU slots an instruction names, each passed to `use`: a 32-bit view of an odd register (a
// word moved to or from a general register or memory, a word converted) is the upper half of the
// slot below it in the usual mode.
template <typename F>
void fpr_slots(uint32_t word, F&& use) {
    const uint32_t op = word >> 26, fmt = (word >> 21) & 31, funct = word & 63;
    const uint32_t ft = (word >> 16) & 31, fs = (word >> 11) & 31, fd = (word >> 6) & 31;
    // For a word view the lowest bit is dropped, so register 5 counts towards slot 4; otherwise
    // the number is used as it is.
    const auto slot = [&](uint32_t n, bool word_view) { use(word_view ? n & ~1u : n); };
    if (op == 49 || op == 57) return slot(ft, true);  // lwc1, swc1
    if (op == 53 || op == 61) return slot(ft, false); // ldc1, sdc1
    if (op != 17) return;
    if (fmt == 0 || fmt == 4) return slot(fs, true);  // mfc1, mtc1
    if (fmt == 1 || fmt == 5) return slot(fs, false); // dmfc1, dmtc1
    // Only the single, double, word and long formats go on; FPU branches and control register
    // moves name no FPU data register.
    if (fmt != 16 && fmt != 17 && fmt != 20 && fmt != 21) return;
    const bool word_source = fmt == 20;
    if (funct <= 3) { // add, sub, mul, div
        slot(fd, false);
        slot(fs, false);
        slot(ft, false);
    } else if (funct <= 7) { // sqrt, abs, mov, neg
        slot(fd, false);
        slot(fs, false);
    } else if (funct >= 12 && funct <= 15) { // round, trunc, ceil, floor to a word
        slot(fd, true);
        slot(fs, false);
    } else if (funct >= 32 && funct <= 37) { // the conversions
        // 36 is the conversion to a word, so its result is a word view; the source is one only in
        // the word format.
        slot(fd, funct == 36);
        slot(fs, word_source);
    } else if (funct >= 48) { // the compares
        slot(fs, false);
        slot(ft, false);
    }
}

// Which instructions of a function lie inside a loop: from a backward branch or jump back to its
// target, with its delay slot. Loops that make a call (other than to the function itself) are
// left out unless with_calls is set.
std::vector<bool> loop_instructions(const FunctionRecord& fn, bool with_calls) {
    const size_t count = fn.words.size();
    std::vector<bool> in_loop(count, false);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t word = __builtin_bswap32(fn.words[k]);
        const std::optional<uint32_t> target = transfer_target(fn, k);
        const uint32_t vram = fn.vram + 4u * static_cast<uint32_t>(k);
        // Leaves only backward transfers within the function. jal is excluded because it comes
        // back, while a branch to itself does count as a loop.
        if (!target || (word >> 26) == 3 || *target > vram || *target < fn.vram) continue;
        // For a function at 0x80001000, a branch in word 5 to 0x80001008 marks words 2 to 6, the
        // last being the delay slot. The limit covers a branch that is the function's last word.
        const size_t first = (*target - fn.vram) / 4, last = std::min(k + 1, count - 1);
        bool calls = false;
        for (size_t i = first; i <= last && !with_calls; ++i) calls = calls || calls_out(fn, i);
        // Only this loop is dropped. An inner loop without calls is still marked when its own
        // branch is reached.
        if (calls) continue;
        for (size_t i = first; i <= last; ++i) in_loop[i] = true;
    }
    return in_loop;
}

// What the function does with its registers (see RegisterPreview): a register field counted
// wherever the format has one. In a function that calls out, straight-line code is left out, as
// it reads a register once or twice, and so are loops that call out, where a register kept on
// the host is written back and reloaded at every call.
RegisterPreview FunctionTranslator::register_preview() const {
    RegisterPreview p;
    p.closed = true;
    p.hi_lo = false;
    // Needs a full pass of its own, since the counting below depends on whether any word at all
    // calls out.
    for (size_t k = 0; k < fn_.words.size(); ++k) p.closed = p.closed && !calls_out(fn_, k);
    p.calls_in_loops = false;
    const std::vector<bool> in_any_loop = loop_instructions(fn_, true);
    for (size_t k = 0; k < fn_.words.size(); ++k) {
        // links() is tested as well because calls_out() ignores a call to the function itself,
        // which still counts as a call here.
        if (in_any_loop[k] && (links(__builtin_bswap32(fn_.words[k])) || calls_out(fn_, k))) p.calls_in_loops = true;
    }
    const std::vector<bool> in_loop = loop_instructions(fn_, false);
    for (size_t k = 0; k < fn_.words.size(); ++k) {
        const uint32_t word = __builtin_bswap32(fn_.words[k]);
        const uint32_t op = word >> 26, funct = word & 63;
        // mfhi, mthi, mflo, mtlo; multiplies and divides write both.
        const bool mul_div = funct >= 0x18 && funct <= 0x1F;
        const bool hi = op == 0 && (funct == 0x10 || funct == 0x11 || mul_div);
        const bool lo = op == 0 && (funct == 0x12 || funct == 0x13 || mul_div);
        p.hi_lo = p.hi_lo || hi || lo;
        if (!in_loop[k] && !p.closed) continue;
        if (op == 2 || op == 3) continue; // j, jal: no register fields
        // In a closed function every word is counted and those in loops weigh four times as much.
        // In any other function only loop words get this far, so they all weigh the same.
        const uint32_t weight = p.closed && in_loop[k] ? 4 : 1;
        fpr_slots(word, [&](uint32_t slot) { p.fpr_uses[slot] += weight; });
        p.uses[(word >> 21) & 31] += weight;
        p.uses[(word >> 16) & 31] += weight;
        if (op != 0) continue;
        p.uses[(word >> 11) & 31] += weight;
        if (hi) p.uses[kHiUse] += weight;
        if (lo) p.uses[kLoUse] += weight;
    }
    // Register 0 always reads as zero, so its count would say nothing useful.
    p.uses[0] = 0;
    return p;
}

bool FunctionTranslator::moves_at_load_base(uint32_t s) const {
    // Events and imports have no address known in advance, so they count as moving; the context
    // flag extends that to everything, absolute addresses included.
    if (s == kSectionEvent || s == kSectionImport || ctx_.all_base_sections_relocatable) return true;
    return s != kSectionAbsolute && s < ctx_.base_sections.size() && ctx_.base_sections[s].moves_at_load;
}

// Gives the reloc for the instruction at vram, or an empty one if the entry at reloc_index belongs
// to another address. The entry may well lie further on, as run() only steps past those behind the
// current instruction.
Reloc FunctionTranslator::relocation(size_t reloc_index, uint32_t vram) const {
    Reloc r;
    if (reloc_index >= reloc_count()) return r;
    const RelocRecord& rec = section_->relocs[reloc_index];
    if (rec.address != vram) return r;
    r.present = true;
    r.raw_symbol = rec.symbol_index;
    const uint16_t s = rec.target_section;
    const bool local = s < ctx_.sections.size() && s < kFirstReservedSection;
    if (!rec.reference_symbol) {
        if (!(local && ctx_.sections[s].moves_at_load)) {
            // Absolute, or into a section that stays put: the instruction already holds the address.
            r.section = s;
            return r;
        }
        r.kind = rec.type;
        r.offset = rec.target_section_offset;
    } else {
        r.kind = rec.type;
        r.offset = rec.target_section_offset;
        // In the MIPS ABI 4 is the 26-bit jump target and 5 and 6 are the high and low halves of
        // an address.
        if (r.kind == 4 || r.kind == 5 || r.kind == 6) {
            r.symbol = rec.symbol_index;
            // If the target section stays put, the instruction's own immediate is already right,
            // so the reloc is dropped. Jumps keep their symbol even then, because call_to() calls
            // by symbol.
            if ((r.kind == 5 || r.kind == 6) && !moves_at_load_base(s)) {
                r.symbol.reset();
                r.kind = 0;
            }
        }
    }
    // Applied last, as the tests above need the section number as it stands in the record.
    auto remap = ctx_.section_remap.find(s);
    r.section = remap != ctx_.section_remap.end() ? remap->second : s;
    return r;
}

// Writes a copy of the next instruction ahead of the jump or call, since it takes effect before
// control moves. The function's last word has no successor, and then nothing is written. Refusing
// jumps in the slot keeps the recursion one level deep.
bool FunctionTranslator::delay_slot(const Step& s, bool indent) {
    if (s.i + 1 >= code_.size()) return true;
    // A jump in a delay slot has no defined meaning, and following chains of them would nest
    // without bound.
    if (const Instruction& slot = code_[s.i + 1]; slot.is_branch() || slot.is_jump()) {
        say_err("Jump or branch in the delay slot at 0x{:08X} in {}\n", slot.vram(), fn_.name);
        return false;
    }
    size_t reloc_index = s.reloc_index;
    // The slot is the very next word, so one step is enough to reach its reloc.
    if (reloc_index + 1 < reloc_count() && section_->relocs[reloc_index].address < s.vram + 4) ++reloc_index;
    bool link = false, likely = false;
    // The copy gets no link label, and what it reports goes into locals, so it cannot disturb the
    // state of the call or branch it belongs to.
    return instruction(s.i + 1, indent, false, s.link_index, reloc_index, link, likely);
}

// After a call returns, the delay slot's own text comes next but has already run; this jumps past
// it to the after_N label. Tail calls leave needs_link false and get no goto.
void FunctionTranslator::return_goto(const Step& s) {
    if (*s.needs_link) {
        write();
        gen_.goto_label(fmt::format("after_{}", s.link_index));
    }
}

bool FunctionTranslator::register_call(const Step& s, int32_t reg) {
    // The jump reads its register before the delay slot runs: a slot that writes it must not move
    // the call.
    if (s.i + 1 < code_.size()) {
        const Instruction& slot = code_[s.i + 1];
        // Register 0 is left out because writing to it has no effect. For a jalr through $t9 whose
        // slot loads a new $t9, the old value is kept and used for the call.
        if (reg != 0 && ((slot.writes_rd() && slot.rd() == reg) || (slot.writes_rt() && slot.rt() == reg))) {
            write();
            gen_.keep_jump_register(reg);
        }
    }
    if (!delay_slot(s, false)) return false;
    write();
    gen_.call_by_register(reg);
    return_goto(s);
    return true;
}

// Tries the kinds of target in turn: an event, a symbol outside the mod, and last an address
// looked up among the known functions. With tail_call set no return label is asked for, and the
// caller of this method writes the return.
bool FunctionTranslator::call_to(const Step& s, uint32_t target, bool tail_call, bool indent) {
    const Reloc& r = s.reloc;
    // Run only once the target has been accepted, so a refused call writes nothing more to the
    // text. needs_link has to be set before return_goto() reads it.
    auto prologue = [&]() {
        *s.needs_link = !tail_call;
        if (indent) write();
        if (!delay_slot(s, false)) return false;
        write();
        return true;
    };
    // Must come before the symbol test, because a reloc to an event can carry a symbol as well.
    if (r.present && r.section == kSectionEvent) {
        if (!prologue()) return false;
        gen_.trigger_event(r.raw_symbol);
        return_goto(s);
        return true;
    }
    if (r.symbol) {
        if (r.kind != 4) {
            say_err("Unsupported reloc type {} on jal instruction in {}\n", r.kind, fn_.name);
            return false;
        }
        // Unless offsets are accepted, the reloc must point exactly at the symbol's start. With a
        // base symbol at 0x80002000, an offset of 0x80002008 is an addend of 8 and is refused. An
        // index outside the symbol list is refused in the same way.
        if (!ctx_.accept_symbol_offsets) {
            std::optional<uint32_t> own;
            if (r.section == kSectionImport) {
                if (*r.symbol < ctx_.imports.size()) own = ctx_.imports[*r.symbol].section_offset;
            } else if (*r.symbol < ctx_.base_symbols.size()) {
                own = ctx_.base_symbols[*r.symbol].vram;
            }
            if (!own || *own != r.offset) {
                say_err("Function {} uses a MIPS_R_26 addend, which is not supported yet\n", fn_.name);
                return false;
            }
        }
        if (!prologue()) return false;
        gen_.call_reference_symbol(ctx_, static_cast<uint16_t>(r.section), *r.symbol, r.offset);
        return_goto(s);
        return true;
    }
    // The search starts in the section the reloc names, or in this function's own section when
    // there is no reloc or its section number is reserved.
    const uint16_t section =
        r.present && r.section < kFirstReservedSection ? static_cast<uint16_t>(r.section) : fn_.section_index;
    size_t callee = 0;
    const CallTarget kind = resolve_call_target(ctx_, section, target, callee);
    std::string static_name;
    switch (kind) {
    case CallTarget::None: say_err("No function found for jal target: 0x{:08X}\n", target); return false;
    case CallTarget::Function: break;
    case CallTarget::Static:
        // The name is built from the caller's section and the address, such as static_3_80001234.
        // The address is also noted for that section, once for every call, so the list can hold
        // repeats.
        static_name = fmt::format("static_{}_{:08X}", fn_.section_index, target);
        if (fn_.section_index < statics_.size()) statics_[fn_.section_index].push_back(target);
        break;
    case CallTarget::Lookup:
        // When lookups were asked for throughout, they are expected and need no message.
        if (!ctx_.always_call_by_lookup)
            say_err("[Info] Ambiguous jal target 0x{:08X} in function {}, falling back to function lookup\n", target,
                    fn_.name);
        break;
    }
    if (!prologue()) return false;
    switch (kind) {
    case CallTarget::Function: gen_.call_local_function(ctx_, callee); break;
    case CallTarget::Static: gen_.call_named_function(static_name); break;
    default: gen_.call_by_lookup(target); break;
    }
    return_goto(s);
    return true;
}

// Writes the taken path inside the body opened by open_branch(), hence the deeper indentation.
bool FunctionTranslator::jump_to(const Step& s, uint32_t target) {
    if (!inside(target)) {
        // Leaving for the start of a known function is a tail call: the function is called and
        // this one returns right after it.
        if (ctx_.functions_by_vram.contains(target)) {
            say_out("Tail call in {} to 0x{:08X}\n", fn_.name, target);
            if (!call_to(s, target, true, true)) return false;
            write();
            gen_.return_from_function(ctx_, index_);
            return true;
        }
        say_err("[Warn] Function {} is branching outside of the function (to 0x{:08X})\n", fn_.name, target);
    }
    if (!delay_slot(s, true)) return false;
    write(2);
    gen_.goto_label(label_at(target));
    if (*s.needs_link) {
        write(2);
        gen_.goto_label(fmt::format("after_{}", s.link_index));
    }
    return true;
}

// Writes one instruction and reports through needs_link whether a return label must follow the
// next instruction, and through is_likely whether the next one is a slot to be skipped. Control
// flow and special registers are handled in the switch; arithmetic, branches and stores go through
// the rule tables after it. False stops the translation of the function.
bool FunctionTranslator::instruction(size_t i, bool indent, bool emit_link_label, int32_t link_index,
                                     size_t reloc_index, bool& needs_link, bool& is_likely) {
    needs_link = false;
    is_likely = false;
    const Instruction& original = code_[i];
    const uint32_t vram = original.vram();
    // A delay slot is written twice, as a copy and at its own place, so a hook on it appears in
    // both.
    if (auto it = fn_.text_hooks.find(static_cast<int32_t>(i)); it != fn_.text_hooks.end()) {
        text_ << "    " << it->second << "\n";
        if (indent) write();
    }
    write();

    {
        std::string text = original.disassemble();
        const bool branch_like = original.is_branch() || original.id() == I::j;
        if (branch_like || original.id() == I::jal) {
            const uint32_t target = original.branch_target();
            // Everything after the last comma or tab is the target operand. It is replaced by the
            // label name, or by the plain address for jal, so that the comment matches the text
            // around it.
            const size_t cut = text.find_last_of(",\t");
            if (cut != std::string::npos)
                text = text.substr(0, cut + 1) + (branch_like ? label_at(target) : fmt::format("0x{:08X}", target));
        }
        gen_.comment(fmt::format("0x{:08X}: {}", vram, text));
    }

    // A jump-table load becomes an address computation: the register receives the entry's address.
    I id = original.id();
    // Only the id changes: the operand fields below still come from the load, so its base register
    // and offset become the inputs of the addition.
    if (table_loads_.contains(vram)) id = I::addiu;

    Step s;
    s.i = i;
    s.ins = &original;
    s.vram = vram;
    s.link_index = link_index;
    s.reloc_index = reloc_index;
    s.reloc = relocation(reloc_index, vram);
    s.needs_link = &needs_link;

    OperandFields f;
    f.rd = original.rd();
    f.rs = original.rs();
    f.rt = original.rt();
    f.sa = original.sa();
    f.fd = original.fd();
    f.fs = original.fs();
    f.ft = original.ft();
    f.fpu_control = original.fpu_control_reg();
    f.imm16 = original.imm16();
    // The generator is told that this is a reference only if the caller asked for such relocs to
    // be tagged.
    f.reloc_is_reference = tag_ && s.reloc.symbol.has_value();
    f.reloc_kind = s.reloc.kind;
    f.reloc_section = s.reloc.section;
    f.reloc_offset = s.reloc.offset;

    bool handled = false;
    switch (id) {
    case I::j:
    case I::b: {
        const uint32_t target = original.branch_target();
        // A j to an event or an import is a tail call to it (gcc emits these); its target field
        // holds nothing useful.
        const bool to_symbol = id == I::j && s.reloc.present && (s.reloc.section == kSectionEvent || s.reloc.symbol);
        if (to_symbol) {
            if (!call_to(s, target, true, false)) return false;
            write();
            gen_.return_from_function(ctx_, index_);
        } else if (target == vram) {
            // A jump to itself can never leave, so a pause is written in place of the goto and its
            // delay slot is not copied.
            write();
            gen_.pause_self_loop();
        } else if (!inside(target)) {
            // Unlike the conditional case in jump_to(), an unknown target outside the function is
            // an error here.
            if (!ctx_.functions_by_vram.contains(target)) {
                say_err("Unhandled branch in {} at 0x{:08X} to 0x{:08X}\n", fn_.name, vram, target);
                return false;
            }
            say_out("[Info] Tail call in {} to 0x{:08X}\n", fn_.name, target);
            if (!call_to(s, target, true, false)) return false;
            write();
            gen_.return_from_function(ctx_, index_);
        } else {
            if (!delay_slot(s, false)) return false;
            write();
            gen_.goto_label(label_at(target));
            return_goto(s);
        }
        handled = true;
        break;
    }
    case I::jal:
        if (!call_to(s, original.branch_target(), false, false)) return false;
        handled = true;
        break;
    case I::jr: {
        // Register 31 is ra, so this is the ordinary return.
        if (f.rs == 31) {
            if (!delay_slot(s, false)) return false;
            write();
            gen_.return_from_function(ctx_, index_);
            return_goto(s);
        } else if (const SwitchTable* t = table_by(&SwitchTable::jump_vram, vram)) {
            // The slot still runs before the jump, so its copy is written ahead of the switch.
            if (!delay_slot(s, false)) return false;
            write();
            gen_.open_switch(ctx_, *t, f.rs);
            for (size_t k = 0; k < t->targets.size(); ++k) {
                write(2);
                // The case number is the position in the table, so two entries with the same
                // target give two cases leading to one label.
                gen_.switch_case(static_cast<int32_t>(k), label_at(t->targets[k]));
            }
            write(2);
            gen_.switch_default_error(vram, t->table_vram);
            write();
            gen_.close_switch();
        } else {
            // Neither a return nor a known table, so the register is taken to hold a function's
            // address: call it, then return.
            say_out("[Info] Indirect tail call in {}\n", fn_.name);
            if (!register_call(s, f.rs)) return false;
            write();
            gen_.return_from_function(ctx_, index_);
        }
        handled = true;
        break;
    }
    case I::jalr:
        if (f.rd != 31) {
            say_err("Invalid return address reg for jalr: f{}\n", f.rd);
            return false;
        }
        // Set before register_call(), because return_goto() inside it reads the flag to write the
        // jump past the slot.
        needs_link = true;
        if (!register_call(s, f.rs)) return false;
        handled = true;
        break;
    case I::mult:
    case I::multu:
    case I::dmult:
    case I::dmultu:
    case I::div:
    case I::divu:
    case I::ddiv:
    case I::ddivu:
        write();
        gen_.multiply_divide(static_cast<uint32_t>(id), f.rs, f.rt);
        handled = true;
        break;
    case I::add:
    case I::addu:
        // This writes only the extra declaration for a table's index, ahead of the addition; the
        // rule search below still runs for these ids.
        if (const SwitchTable* t = table_by(&SwitchTable::add_vram, vram)) {
            write();
            gen_.declare_jump_table_addend(*t, static_cast<int32_t>(t->index_reg));
        }
        handled = true;
        break;
    case I::syscall:
        write();
        gen_.syscall(vram);
        write();
        // The function returns right after the system call, so the words that follow are reached
        // only through labels.
        gen_.return_from_function(ctx_, index_);
        handled = true;
        break;
    case I::break_:
        write();
        gen_.break_trap(vram);
        handled = true;
        break;
    case I::nop:
        // Only ends the line that the disassembly comment stands on.
        text_ << "\n";
        handled = true;
        break;
    case I::mfc0:
    case I::mtc0: {
        const int reg = original.cop0_reg();
        // Register 12 is the Status register; no other cop0 register is translated.
        if (reg != 12) {
            say_err("Unhandled cop0 register in {}: {}\n", id == I::mfc0 ? "mfc0" : "mtc0", reg);
            return false;
        }
        write();
        if (id == I::mfc0)
            gen_.read_cop0_status(f.rt);
        else
            gen_.write_cop0_status(f.rt);
        handled = true;
        break;
    }
    case I::cfc1:
    case I::ctc1:
        // Register 31 is the FPU's control and status register, the only one handled.
        if (f.fpu_control != 31) {
            say_err("Invalid FP control register for {}: {}\n", id == I::cfc1 ? "cfc1" : "ctc1", f.fpu_control);
            return false;
        }
        write();
        if (id == I::cfc1)
            gen_.read_fpu_control(f.rt);
        else
            gen_.write_fpu_control(f.rt);
        handled = true;
        break;
    default: break;
    }

    const uint32_t key = static_cast<uint32_t>(id);
    if (const BinaryRule* rule = find_binary_rule(key)) {
        write();
        // The checks are written before the operation and cover the destination as well as the
        // sources.
        if (rule->needs_fr_check) {
            for (OperandKind k : {rule->dest, rule->srcs[0], rule->srcs[1]})
                if (operand::is_float(k)) gen_.check_float_mode(operand::field_reg(k, f));
        }
        if (rule->needs_nan_check) {
            // Only sources are tested; a kind that is not a single or double FPU register gives -1
            // and is passed over.
            for (OperandKind k : rule->srcs)
                if (int w = nan_width(k); w >= 0) gen_.check_nan(operand::field_reg(k, f), w == 1);
            text_ << "\n    ";
        }
        gen_.gen_binary_op(*rule, f);
        handled = true;
    } else if (const UnaryRule* rule = find_unary_rule(key)) {
        write();
        if (rule->needs_fr_check) {
            for (OperandKind k : {rule->dest, rule->src})
                if (operand::is_float(k)) gen_.check_float_mode(operand::field_reg(k, f));
        }
        if (rule->needs_nan_check) {
            if (int w = nan_width(rule->src); w >= 0) gen_.check_nan(operand::field_reg(rule->src, f), w == 1);
            text_ << "\n    ";
        }
        gen_.gen_unary_op(*rule, f);
        handled = true;
    } else if (const BranchRule* rule = find_branch_rule(key)) {
        const uint32_t target = original.branch_target();
        write();
        // The condition opens a block that holds the copy of the delay slot and the goto or call.
        // When the branch is not taken, control falls to the slot's text at its own place.
        gen_.open_branch(*rule, f);
        write();
        // A linking branch is written as a conditional call that comes back, any other as a jump
        // within the function or a tail call.
        if (rule->links ? !call_to(s, target, false, false) : !jump_to(s, target)) return false;
        write();
        gen_.close_branch();
        is_likely = rule->likely;
        handled = true;
    } else if (const StoreRule* rule = find_store_rule(key)) {
        write();
        if (rule->op == StoreKind::SDC1) gen_.check_float_mode(operand::field_reg(rule->value, f));
        gen_.gen_store(*rule, f);
        handled = true;
    }

    if (!handled) {
        say_err("Unhandled instruction: {}\n", original.mnemonic());
        return false;
    }
    // run() asks for the label on the instruction after the call, so it lands behind the slot,
    // where the after_N gotos resume.
    if (emit_link_label) {
        write();
        gen_.place_label(fmt::format("after_{}", link_index));
    }
    return true;
}

// Scratch list of resolve_call_target, one per thread.
thread_local std::vector<size_t> t_candidates;

} // namespace

// Decides how a call from section_index to vram is written: a known function, a static to be named
// by address, a lookup at run time, or nothing found. function_index is set only when the result
// is Function.
CallTarget resolve_call_target(const ModSymbolContext& context, uint16_t section_index, uint32_t vram,
                               size_t& function_index) {
    if (context.always_call_by_lookup) return CallTarget::Lookup;
    bool inside = false;
    if (section_index < context.sections.size()) {
        const Section& s = context.sections[section_index];
        // The end is computed in 64 bits, so a section reaching the top of the address space does
        // not wrap round to a small number.
        inside = vram >= s.vram && uint64_t(vram) < uint64_t(s.vram) + s.size;
    }
    std::vector<size_t>& found = t_candidates;
    found.clear();
    if (auto it = context.functions_by_vram.find(vram); it != context.functions_by_vram.end()) {
        for (size_t index : it->second) {
            if (index >= context.functions.size()) continue;
            const FunctionRecord& f = context.functions[index];
            // A record without code cannot be called, except at addresses whose top byte is 0x8F.
            if (f.words.empty() && (f.vram >> 24) != 0x8F) continue;
            // A function in the section searched wins at once, whatever other sections hold at
            // that address.
            if (f.section_index == section_index) {
                function_index = index;
                return CallTarget::Function;
            }
            // A section that moves at load may end up elsewhere, so its listed address proves
            // nothing to a caller from another section.
            if (f.section_index < context.sections.size() && context.sections[f.section_index].moves_at_load) continue;
            found.push_back(index);
        }
    }
    // The address lies in the section but no usable function is recorded there, so it is taken as
    // an unlisted one, even if another section offers a candidate.
    if (inside) return CallTarget::Static;
    if (found.empty()) return CallTarget::None;
    if (found.size() == 1) {
        function_index = found[0];
        return CallTarget::Function;
    }
    // Two or more fixed sections hold a function at this address, and which of them is meant
    // cannot be told here.
    return CallTarget::Lookup;
}

// Counts how often the general registers are named across all functions of the context. Words in
// loops weigh 4 and others 1, and loops with calls are included, unlike in the counts of
// register_preview().
RegisterUses context_register_uses(const ModSymbolContext& context) {
    RegisterUses uses{};
    for (const FunctionRecord& fn : context.functions) {
        const std::vector<bool> in_loop = loop_instructions(fn, true);
        for (size_t k = 0; k < fn.words.size(); ++k) {
            const uint32_t word = __builtin_bswap32(fn.words[k]);
            const uint32_t op = word >> 26, rs = (word >> 21) & 31, rt = (word >> 16) & 31, funct = word & 63;
            const uint32_t weight = in_loop[k] ? 4 : 1;
            const auto count = [&](uint32_t r) { uses[r] += weight; };
            if (op == 0) {
                if (funct == 8 || funct == 9) { // jr, jalr: the target register, but no ra of a return
                    if (rs != 31) count(rs);
                    continue;
                }
                count(rs);
                count(rt);
                count((word >> 11) & 31);
            } else if (op == 16 || op == 17) { // moves to and from the coprocessors name rt
                // Values of 0 to 6 in this field are the moves; higher ones are branches and
                // arithmetic, whose rt field names no general register.
                if (rs <= 6) count(rt);
            } else if (op == 49 || op == 53 || op == 57 || op == 61) { // lwc1, ldc1, swc1, sdc1: the base
                // Here rt is an FPU register, so only the base address register is counted.
                count(rs);
            } else if (op != 2 && op != 3) {
                count(rs);
                count(rt);
            }
        }
    }
    uses[0] = 0;
    return uses;
}

bool translate_function(Generator& generator, const ModSymbolContext& context, size_t function_index,
                        std::ostream& text, StaticFunctionLists static_functions, bool tag_reference_relocs) {
    // An index out of range returns false before anything is written.
    if (function_index >= context.functions.size()) return false;
    FunctionTranslator t(generator, context, function_index, text, static_functions, tag_reference_relocs);
    return t.run();
}

// Takes the lists by value, so addresses of statics found during translation do not reach the
// caller's own lists.
bool translate_function(Generator& generator, const ModSymbolContext& context, size_t function_index,
                        std::ostream& text, std::vector<std::vector<uint32_t>> static_functions,
                        bool tag_reference_relocs) {
    return translate_function(generator, context, function_index, text, StaticFunctionLists(static_functions),
                              tag_reference_relocs);
}

} // namespace N64Zarn
