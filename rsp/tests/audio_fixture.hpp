// Test rig for the audio microcode: an RDRAM block covering the DMA window, a data image with
// the constants and jump table the microcode expects, command-list encoding and task running.
// Shared by the tests, the benchmark and the fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "rsp/krv64_audio.hpp"
#include "zarn/rsp.hpp"
#include "zarn_test/audio_ucode_image.hpp"

namespace rsp_test {

// Physical RDRAM addresses of the rig.
constexpr uint32_t kImageAddr = 0x00100000;
// Placed 0x1000 bytes above the image, so data planted behind the image up to the size of DMEM
// does not run into the task record.
constexpr uint32_t kTaskAddr = 0x00101000;
constexpr uint32_t kListAddr = 0x00102000;
constexpr uint32_t kDataAddr = 0x00200000; // free area for sample data and state records

// Each value is both the top byte of a command's first word and the index of its halfword in the
// jump table that set_handler patches.
enum Op : uint32_t {
    NOOP = 0x00,
    ADPCM = 0x01,
    CLEARBUFF = 0x02,
    ENVMIXER = 0x03,
    LOADBUFF = 0x04,
    RESAMPLE = 0x05,
    SAVEBUFF = 0x06,
    SEGMENT = 0x07,
    SETBUFF = 0x08,
    SETVOL = 0x09,
    DMEMMOVE = 0x0A,
    LOADADPCM = 0x0B,
    MIXER = 0x0C,
    INTERLEAVE = 0x0D,
    POLEF = 0x0E,
    SETLOOP = 0x0F,
};

struct Cmd {
    uint32_t w0, w1;
};
// The mask keeps an oversized field from changing the opcode: cmd(SETVOL, 0x061111, 0) has the
// first word 0x09061111.
inline Cmd cmd(uint32_t op, uint32_t low24, uint32_t w1) { return {op << 24 | (low24 & 0xFFFFFF), w1}; }

// Owns the RDRAM block and prepares and runs tasks in it. DMEM belongs to the runtime and is
// shared by all rigs, so results must be read before another task runs. Pass a rig by reference,
// because the pointer in a copy would still address the source's buffer.
struct Rig {
    std::vector<uint8_t> mem = std::vector<uint8_t>(zarn::kRspRdramReach + 16, 0);
    // Must stay declared after mem, since members are initialized in declaration order and this
    // one takes its address from the vector.
    uint8_t* rdram = mem.data();

    // Big-endian views of RDRAM (host-order words).
    void put8(uint32_t a, uint8_t v) { rdram[a ^ 3u] = v; }
    // Within a word the byte order is reversed: after put32(0x100, 0x11223344) the byte 0x11 lies
    // at offset 0x103, so a little-endian host reads the word back directly.
    uint8_t get8(uint32_t a) const { return rdram[a ^ 3u]; }
    // Going through put8 lets the address be odd or cross a word boundary.
    void put16(uint32_t a, uint16_t v) {
        put8(a, uint8_t(v >> 8));
        put8(a + 1, uint8_t(v));
    }
    int16_t get16(uint32_t a) const { return int16_t(get8(a) << 8 | get8(a + 1)); }
    void put32(uint32_t a, uint32_t v) {
        put16(a, uint16_t(v >> 16));
        put16(a + 2, uint16_t(v));
    }
    // The halves are cast to unsigned first; otherwise a low half of 0x8000 would sign-extend and
    // overwrite the high half with ones.
    uint32_t get32(uint32_t a) const { return uint32_t(uint16_t(get16(a))) << 16 | uint16_t(get16(a + 2)); }
    void put_samples(uint32_t a, const std::vector<int16_t>& s) {
        for (size_t i = 0; i < s.size(); ++i) put16(a + 2 * uint32_t(i), uint16_t(s[i]));
    }
    std::vector<int16_t> get_samples(uint32_t a, size_t n) const {
        std::vector<int16_t> s(n);
        for (size_t i = 0; i < n; ++i) s[i] = get16(a + 2 * uint32_t(i));
        return s;
    }

    // The resample table of the rig: entry e = (e, 0x7FFF - 512 e, 512 e, -e).
    static int16_t table_coef(int e, int t) { return zarn_test::audio_ucode::table_coef(e, t); }

    Rig() { write_image(); }

    // Restores the constants and jump table, undoing set_handler. The run functions do not call
    // it, so patches last across tasks on the same rig.
    void write_image() {
        const std::vector<uint8_t> image = zarn_test::audio_ucode::data_image();
        for (uint32_t i = 0; i < image.size(); ++i) put8(kImageAddr + i, image[i]);
    }

    // Entries are two bytes wide, so opcode 0x05 is at image offset 0x01A, and 0x85 reaches the
    // same one.
    void set_handler(uint32_t op, uint16_t address) { put16(kImageAddr + 0x010 + 2 * (op & 0x7F), address); }

    // No end marker is written; the task's data_size bounds the list, and commands of an earlier,
    // longer list remain behind it.
    void write_list(const std::vector<Cmd>& list, uint32_t at = kListAddr) {
        for (size_t i = 0; i < list.size(); ++i) {
            put32(at + 8 * uint32_t(i), list[i].w0);
            put32(at + 8 * uint32_t(i) + 4, list[i].w1);
        }
    }

    // Writes the task record (data_ptr as a KSEG0 address, as the game passes it).
    void write_task(uint32_t data_ptr, int32_t data_size, uint32_t type = 2) {
        // Clears the whole 64-byte record so that the fields not set below read as zero.
        for (uint32_t i = 0; i < 64; i += 4) put32(kTaskAddr + i, 0);
        put32(kTaskAddr + 0x00, type);
        put32(kTaskAddr + 0x10, 0x80001000);
        put32(kTaskAddr + 0x14, 0x1000);
        put32(kTaskAddr + 0x18, 0x80000000u | kImageAddr);
        put32(kTaskAddr + 0x1C, 0x800);
        put32(kTaskAddr + 0x30, data_ptr);
        put32(kTaskAddr + 0x34, uint32_t(data_size));
    }
    // The record can be viewed as a struct because its 32-bit words are kept in host order.
    const n64os::OSTask* task() const { return reinterpret_cast<const n64os::OSTask*>(rdram + kTaskAddr); }

    // Runs a list as one audio task through the task runner.
    bool run(const std::vector<Cmd>& list, bool scalar = false) {
        write_list(list);
        write_task(0x80000000u | kListAddr, int32_t(8 * list.size()));
        return run_task(scalar);
    }
    bool run_task(bool scalar = false) {
        // The selector is global, so it is set again for each task; otherwise the form chosen by a
        // previous run would carry over.
        zarn::set_rsp_ucode_selector({scalar ? select_scalar : select_vector});
        return zarn::run_rsp_task(rdram, task());
    }
    static zarn::RspMicrocode select_vector(const n64os::OSTask*) { return rsp::krv64_audio_ucode; }
    static zarn::RspMicrocode select_scalar(const n64os::OSTask*) { return rsp::krv64_audio_ucode_scalar; }

    // DMEM views.
    static uint8_t* dm() { return zarn::rsp_dmem(); }
    // Static like the other DMEM views, as it reads the shared DMEM and not this rig's memory.
    static int16_t dmem16(uint32_t a) { return zarn::dmem_s16(dm(), a); }
    static std::vector<int16_t> dmem_samples(uint32_t a, size_t n) {
        std::vector<int16_t> s(n);
        for (size_t i = 0; i < n; ++i) s[i] = dmem16(a + 2 * uint32_t(i));
        return s;
    }
};

// Command encoders for the fields the lists use.
inline Cmd set_buffer(uint32_t in, uint32_t out, uint32_t count) {
    // The shift itself drops the bits of out above 16, while count needs a mask to stay out of the
    // upper half.
    return cmd(SETBUFF, in & 0xFFFF, out << 16 | (count & 0xFFFF));
}
inline Cmd set_aux_buffers(uint32_t dry_right, uint32_t wet_left, uint32_t wet_right) {
    // Flag 0x08 in bits 16-23 turns SETBUFF into its auxiliary form: arguments 4, 5, 6 encode as
    // 0x08080004 and 0x00050006.
    return cmd(SETBUFF, 0x080000 | (dry_right & 0xFFFF), wet_left << 16 | (wet_right & 0xFFFF));
}
// Carries just the RDRAM address; the DMEM buffer and byte count come from the last set_buffer,
// which must precede it.
inline Cmd load_buffer(uint32_t addr) { return cmd(LOADBUFF, 0, addr); }
inline Cmd save_buffer(uint32_t addr) { return cmd(SAVEBUFF, 0, addr); }
inline Cmd clear_buffer(uint32_t buf, uint32_t bytes) { return cmd(CLEARBUFF, buf & 0xFFFF, bytes & 0xFFFF); }
inline Cmd load_coefficients(uint32_t bytes, uint32_t addr) { return cmd(LOADADPCM, bytes & 0xFFFF, addr); }
inline Cmd adpcm(uint32_t flags, uint32_t state) { return cmd(ADPCM, flags << 16, state); }
inline Cmd resample(uint32_t flags, uint32_t pitch, uint32_t state) {
    return cmd(RESAMPLE, flags << 16 | (pitch & 0xFFFF), state);
}
inline Cmd envmix(uint32_t flags, uint32_t state) { return cmd(ENVMIXER, flags << 16, state); }
inline Cmd pole(uint32_t flags, int16_t gain, uint32_t state) {
    // Without the cast a negative gain would sign-extend and set all the flag bits.
    return cmd(POLEF, flags << 16 | uint16_t(gain), state);
}
inline Cmd mix(int16_t gain, uint32_t src, uint32_t dst) {
    return cmd(MIXER, uint16_t(gain), src << 16 | (dst & 0xFFFF));
}
inline Cmd interleave(uint32_t left, uint32_t right) { return cmd(INTERLEAVE, 0, left << 16 | (right & 0xFFFF)); }
// Has its own byte count and leaves the one from set_buffer unused, unlike mix and interleave.
inline Cmd move(uint32_t src, uint32_t dst, uint32_t bytes) {
    return cmd(DMEMMOVE, src & 0xFFFF, dst << 16 | (bytes & 0xFFFF));
}
inline Cmd set_volume(uint32_t flags, uint16_t v, uint32_t w1) { return cmd(SETVOL, flags << 16 | v, w1); }
inline Cmd set_loop(uint32_t addr) { return cmd(SETLOOP, 0, addr); }
// The number shares the second word with a 24-bit base: segment(3, 0x00400000) gives 0x03400000.
inline Cmd segment(uint32_t number, uint32_t base) { return cmd(SEGMENT, 0, number << 24 | (base & 0xFFFFFF)); }

} // namespace rsp_test
