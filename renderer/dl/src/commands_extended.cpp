/*
 * Decodes the extended commands, which share one opcode and are told apart by the low 24 bits of
 * their first word. That number indexes a table whose entries pair a handler with the count of
 * operand commands behind the first. The table is filled once by the setup call, which has to come
 * before any dispatch, and is only read afterwards. Dispatch checks that the operands lie inside
 * RDRAM, runs the handler and then moves the list pointer onto the last operand. Handlers unpack
 * fields and pass them to the RSP, the RDP or the State, keeping nothing themselves.
 */
#include "prism/dl/commands_extended.hpp"

#include <mutex>

#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"

namespace Prism {
namespace {

// A handler sees its first command and the `more` commands after it, all inside RDRAM.
using ExtendedHandler = void (*)(State& s, const GBICommand* c);
// A null handler marks a number with no command. The operand count must cover the highest c[]
// index the handler reads, because dispatch checks the RDRAM range and advances the list by it.
struct ExtendedEntry {
    ExtendedHandler run = nullptr;
    uint32_t more = 0;
};
// Until setup has run, every entry has a null handler and dispatch ignores the command.
ExtendedEntry extendedTable[kExtendedCommandCount];

// The third argument is a width, not an end bit as in the 3-D decoders. It must stay below 32, or
// the shift would be undefined.
constexpr uint32_t bits(uint32_t w, uint32_t lo, uint32_t count) { return (w >> lo) & ((1u << count) - 1u); }
// Both halves are sign-extended: 0xFFFC0010 splits into -4 and 16.
constexpr int16_t hi(uint32_t w) { return int16_t(w >> 16); }
constexpr int16_t lo(uint32_t w) { return int16_t(w & 0xFFFF); }

// Sets just the two anchors; offsets and bounds keep the defaults of ExtendedAlignment unless the
// caller fills them in.
ExtendedAlignment anchors(uint32_t left, uint32_t right) {
    ExtendedAlignment a;
    a.leftAnchor = uint16_t(left);
    a.rightAnchor = uint16_t(right);
    return a;
}

// The fields of a transform group as the group commands' second word packs them.
TransformGroup groupFields(uint32_t w) {
    // Fields start at bit 2 because transformGroup reads bits 0 and 1 as separate switches. They
    // are packed without gaps up to bit 25, so changing one width shifts all those after it.
    TransformGroup g;
    g.groupFlag = uint8_t(bits(w, 2, 1));
    g.position = uint8_t(bits(w, 3, 2));
    g.rotation = uint8_t(bits(w, 5, 2));
    g.scale = uint8_t(bits(w, 7, 2));
    g.skew = uint8_t(bits(w, 9, 2));
    g.perspective = uint8_t(bits(w, 11, 2));
    g.vertex = uint8_t(bits(w, 13, 2));
    g.tile = uint8_t(bits(w, 15, 2));
    g.ordering = uint8_t(bits(w, 17, 2));
    g.editable = uint8_t(bits(w, 19, 1));
    g.aspect = uint8_t(bits(w, 20, 2));
    g.texcoord = uint8_t(bits(w, 22, 2));
    g.lookAt = uint8_t(bits(w, 24, 2));
    return g;
}

void transformGroup(State& s, const GBICommand* c, bool editByAddress) {
    // The group is named by the first command's w1, while its options sit in the second command,
    // so both table entries using this need one operand. They differ only in editByAddress.
    const uint32_t w = c[1].w0;
    s.rsp->setTransformGroup(c[0].w1, (w & 1) != 0, (w & 2) != 0, groupFields(w), editByAddress);
}

void texRect(State& s, const GBICommand* c) {
    const uint32_t w1 = c[0].w1;
    ExtendedAlignment a = anchors(bits(w1, 3, 12), bits(w1, 15, 12));
    // The rectangle's corners come from the second command and the texture values from the third,
    // each as a signed 16-bit half, so corners may lie left of or above the origin.
    s.rdp->texRectAligned(hi(c[1].w0), lo(c[1].w0), hi(c[1].w1), lo(c[1].w1), uint8_t(bits(w1, 0, 3)), hi(c[2].w0),
                          lo(c[2].w0), hi(c[2].w1), lo(c[2].w1), bits(w1, 7, 1) != 0, a);
}

void fillRect(State& s, const GBICommand* c) {
    ExtendedAlignment a = anchors(bits(c[0].w1, 0, 12), bits(c[0].w1, 12, 12));
    // The bounds are set to 0 explicitly here, whereas the texture rectangle leaves them at their
    // defaults.
    a.ulxBound = a.ulyBound = a.lrxBound = a.lryBound = 0;
    s.rdp->fillRectAligned(hi(c[1].w0), lo(c[1].w0), hi(c[1].w1), lo(c[1].w1), a);
}

void scissor(State& s, const GBICommand* c) {
    const uint32_t w1 = c[0].w1;
    // The mode takes the two lowest bits, which pushes the anchors up to bits 2 and 14; in a fill
    // rectangle they start at 0 and 12.
    s.rdp->setScissorAligned(uint8_t(bits(w1, 0, 2)), hi(c[1].w0), lo(c[1].w0), hi(c[1].w1), lo(c[1].w1),
                             anchors(bits(w1, 2, 12), bits(w1, 14, 12)));
}

// Shared by the rectangle and scissor alignment commands, which lay out their first two commands
// alike; scissorAlignment adds bounds from a third.
ExtendedAlignment offsetAlignment(const GBICommand* c) {
    ExtendedAlignment a = anchors(bits(c[0].w1, 0, 12), bits(c[0].w1, 12, 12));
    a.ulxOffset = hi(c[1].w0);
    a.ulyOffset = lo(c[1].w0);
    a.lrxOffset = hi(c[1].w1);
    a.lryOffset = lo(c[1].w1);
    return a;
}

void scissorAlignment(State& s, const GBICommand* c) {
    ExtendedAlignment a = offsetAlignment(c);
    // Bounds are zero-extended, unlike the offsets: 0xFFFF is 65535 here, not -1.
    a.ulxBound = int32_t(c[2].w0 >> 16);
    a.ulyBound = int32_t(c[2].w0 & 0xFFFF);
    a.lrxBound = int32_t(c[2].w1 >> 16);
    a.lryBound = int32_t(c[2].w1 & 0xFFFF);
    s.rdp->setScissorAlign(a);
}

void fill() {
    // The last argument is the operand count, 0 when omitted. A handler that reads c[2] needs 2;
    // with less, it could read past the end of RDRAM and dispatch would then run its operands as
    // commands.
    auto set = [](uint32_t index, ExtendedHandler run, uint32_t more = 0) { extendedTable[index] = {run, more}; };
    // Gives numbers 0 and 1 a handler that changes no state, so they are known commands without
    // effect.
    auto nothing = [](State&, const GBICommand*) {};
    set(0, nothing);
    set(1, nothing);
    set(2, texRect, 2);
    set(3, fillRect, 1);
    set(
        4,
        [](State& s, const GBICommand* c) { s.rsp->setViewportAligned(c[1].w1, uint16_t(bits(c[0].w1, 0, 12)), 0, 0); },
        1);
    set(5, scissor, 1);
    set(
        6, [](State& s, const GBICommand* c) { s.rdp->setRectAlign(offsetAlignment(c)); }, 1);
    set(
        7,
        [](State& s, const GBICommand* c) {
            // The anchor comes from the first command and two signed offsets from the second,
            // whose w1 is not used.
            s.rsp->setViewportAlign(uint16_t(bits(c[0].w1, 0, 12)), hi(c[1].w0), lo(c[1].w0));
        },
        1);
    set(8, scissorAlignment, 2);
    set(9, [](State& s, const GBICommand* c) { s.setExtendedRefreshRate(uint16_t(c[0].w1)); });
    set(10, [](State& s, const GBICommand* c) { s.rsp->vertexTestZ(bits(c[0].w1, 0, 8)); });
    set(11, [](State& s, const GBICommand*) { s.rsp->endVertexTestZ(); });
    set(
        12, [](State& s, const GBICommand* c) { transformGroup(s, c, false); }, 1);
    set(13,
        [](State& s, const GBICommand* c) { s.rsp->popTransformGroup(bits(c[0].w1, 0, 8), bits(c[0].w0, 8, 1) != 0); });
    set(14, [](State& s, const GBICommand* c) { s.rdp->setExtendedFlag0((c[0].w1 & 1) != 0); });
    set(15, [](State& s, const GBICommand* c) { s.rdp->setExtendedMode(bits(c[0].w1, 0, 2)); });
    set(16, [](State& s, const GBICommand* c) { s.rdp->setExtendedFlag3((c[0].w1 & 1) != 0); });
    set(17, [](State& s, const GBICommand* c) { s.rsp->setForceBranch(uint8_t(c[0].w1 & 1)); });
    set(18, [](State& s, const GBICommand* c) { s.setExtendedRenderToRAM(c[0].w1 & 1); });
    set(
        19, [](State& s, const GBICommand* c) { transformGroup(s, c, true); }, 1);
    set(
        20,
        [](State& s, const GBICommand* c) {
            // The address is in the second command, as in the other vertex loads it would not fit
            // beside the packed byte fields of the first one's w1.
            s.rsp->setVertexWithVelocity(c[1].w1, bits(c[0].w1, 8, 8), bits(c[0].w1, 0, 8));
        },
        1);
    set(21, [](State& s, const GBICommand*) { s.rsp->pushViewport(); });
    set(22, [](State& s, const GBICommand*) { s.rsp->popViewport(); });
    set(23, [](State& s, const GBICommand*) { s.rdp->pushScissor(); });
    set(24, [](State& s, const GBICommand*) { s.rdp->popScissor(); });
    set(25, [](State& s, const GBICommand*) { s.rsp->pushOtherMode(); });
    set(26, [](State& s, const GBICommand*) { s.rsp->popOtherMode(); });
    set(27, [](State& s, const GBICommand*) { s.rdp->pushCombine(); });
    set(28, [](State& s, const GBICommand*) { s.rdp->popCombine(); });
    set(29, [](State& s, const GBICommand*) { s.rsp->pushProjectionMatrix(); });
    set(30, [](State& s, const GBICommand*) { s.rsp->popProjectionMatrix(); });
    set(31, [](State& s, const GBICommand*) { s.rdp->pushEnvColor(); });
    set(32, [](State& s, const GBICommand*) { s.rdp->popEnvColor(); });
    set(33, [](State& s, const GBICommand*) { s.rdp->pushBlendColor(); });
    set(34, [](State& s, const GBICommand*) { s.rdp->popBlendColor(); });
    set(35, [](State& s, const GBICommand*) { s.rdp->pushFogColor(); });
    set(36, [](State& s, const GBICommand*) { s.rdp->popFogColor(); });
    set(37, [](State& s, const GBICommand*) { s.rdp->pushFillColor(); });
    set(38, [](State& s, const GBICommand*) { s.rdp->popFillColor(); });
    set(39, [](State& s, const GBICommand*) { s.rdp->pushPrimColor(); });
    set(40, [](State& s, const GBICommand*) { s.rdp->popPrimColor(); });
    set(41, [](State& s, const GBICommand*) { s.rsp->pushGeometryMode(); });
    set(42, [](State& s, const GBICommand*) { s.rsp->popGeometryMode(); });
    set(43, [](State& s, const GBICommand* c) { s.setExtendedScale(uint16_t(c[0].w1)); });
    set(44, [](State& s, const GBICommand* c) { s.setExtendedAddressing(c[0].w1); });
    set(45, [](State& s, const GBICommand* c) { s.rsp->setProjAdjustMatrix(c[0].w1); });
    set(46, [](State& s, const GBICommand* c) { s.rsp->setViewAdjustMatrix(c[0].w1); });
    set(47, [](State& s, const GBICommand* c) { s.rsp->setNoNearClipping((c[0].w1 & 1) == 0 ? 1 : 0); });
    set(
        48,
        [](State& s, const GBICommand* c) {
            // The push bit is stored inverted, as in the F3DEX2 matrix command, and the XOR
            // restores it before the flags reach the RSP.
            s.rsp->matrixFloat(c[1].w1, uint8_t(bits(c[0].w1, 0, 8) ^ s.rsp->pushFlag));
        },
        1);
    set(
        49,
        [](State& s, const GBICommand* c) {
            // Bit 0 is a switch and the four bits above it an index from 0 to 15; the second
            // command supplies two whole words.
            s.rsp->setVertexOverride(bits(c[0].w1, 1, 4), uint8_t(c[0].w1 & 1), c[1].w0, c[1].w1);
        },
        1);
    set(50, [](State& s, const GBICommand* c) { s.setExtendedRectOffset(c[0].w1); });
    set(51, [](State& s, const GBICommand* c) { s.rdp->setRectFlag(uint8_t(bits(c[0].w1, 0, 2))); });
}

} // namespace

void setupExtendedCommandTable() {
    // A caller arriving while another thread is filling the table waits until it is complete, and
    // later calls do nothing.
    static std::once_flag once;
    std::call_once(once, fill);
}

void extendedCommandDispatch(State& state, const GBICommand*& dl) {
    // The top byte is the shared opcode and is masked off. An out-of-range number returns before
    // the table is touched and leaves dl where it was.
    const uint32_t index = dl->w0 & 0xFFFFFF;
    if (index >= kExtendedCommandCount) return;
    const ExtendedEntry& e = extendedTable[index];
    if (e.run == nullptr) return;
    // A command whose operands would lie past the end of RDRAM is skipped as a whole.
    if (e.more != 0 && !state.commandInRDRAM(dl, e.more + 1)) return;
    // The handler gets a copy of the pointer, so it can't move the list itself; only the line
    // below does.
    e.run(state, dl);
    // Stops on the last operand, not past it: with two operands dl moves by 2 although the command
    // spans three.
    dl += e.more;
}

} // namespace Prism
