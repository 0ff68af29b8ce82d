// A small Controller Pak of the tests' own: a one-bank 32 KiB image answering the PIF's pak
// commands in place, with the CRC-8 of the joybus format. It can also be absent or answer as a
// Rumble Pak.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "zarn/abi.hpp"

namespace sdk_test {

inline uint8_t crc8(const uint8_t* d) {
    uint32_t crc = 0;
    for (int i = 0; i <= 32; ++i) {
        for (int j = 7; j >= 0; --j) {
            const bool top = crc & 0x80;
            crc = ((crc << 1) | (i < 32 ? (d[i] >> j) & 1 : 0)) & 0xFF;
            if (top) crc ^= 0x85;
        }
    }
    return uint8_t(crc);
}

struct FakePak {
    std::array<uint8_t, 0x8000> mem{};
    int writes = 0;
    bool absent = false; // the status reply says no pak; block commands get a CRC that does not match
    bool rumble = false; // the accessory bank answers 0x80, the storage zeros

    uint8_t* block(uint32_t b) { return mem.data() + 32 * b; }

    // The fresh one-bank layout the runtime makes; another text makes another pak (its serial).
    void format(const char* text = "RUZIREZIDAZUDARA") {
        mem.fill(0);
        uint8_t id[32] = {};
        for (int i = 0; i < 16; ++i) id[i] = uint8_t(text[i]);
        for (int i = 0; i < 8; ++i) id[16 + i] = uint8_t(i);
        id[25] = 0x01; // device id 0x0001
        id[26] = 1;
        uint32_t sum = 0, inv = 0;
        for (int i = 0; i < 28; i += 2) {
            const uint32_t h = uint32_t(id[i] << 8 | id[i + 1]);
            sum = (sum + h) & 0xFFFF;
            inv = (inv + (h ^ 0xFFFF)) & 0xFFFF;
        }
        id[28] = uint8_t(sum >> 8), id[29] = uint8_t(sum), id[30] = uint8_t(inv >> 8), id[31] = uint8_t(inv);
        for (uint32_t b : {1u, 3u, 4u, 6u}) std::copy(id, id + 32, block(b));
        for (uint32_t page : {1u, 2u}) {
            uint8_t* p = mem.data() + 256 * page;
            for (int e = 5; e < 128; ++e) p[2 * e + 1] = 0x03;
            p[1] = 0x71;
        }
    }

    // Runs the entry of channel 0 in the block as it is written.
    void execute(uint8_t* rdram, uint32_t at) {
        auto byte = [&](uint32_t i) { return rdram_read_u8(rdram, at + i); };
        if (byte(0) == 0x01) { // status request
            rdram_write_u8(rdram, at + 3, 0x05);
            rdram_write_u8(rdram, at + 4, 0x00);
            rdram_write_u8(rdram, at + 5, absent ? 0x02 : 0x01);
            return;
        }
        if (byte(0) != 0xFF) return;
        const uint32_t address = uint32_t(byte(4) << 8 | byte(5)) & 0xFFE0;
        uint8_t data[32];
        if (byte(1) == 0x23) {
            for (uint32_t i = 0; i < 32; ++i) data[i] = byte(6 + i);
            if (address < 0x8000 && !rumble && !absent) {
                std::copy(data, data + 32, mem.data() + address);
                writes++;
            }
        } else {
            for (uint32_t i = 0; i < 32; ++i)
                data[i] = absent             ? 0
                          : rumble           ? (address >= 0x8000 && address < 0x9000 ? 0x80 : 0)
                          : address < 0x8000 ? mem[address + i]
                                             : 0;
            for (uint32_t i = 0; i < 32; ++i) rdram_write_u8(rdram, at + 6 + i, data[i]);
        }
        // A controller without its pak answers, but the data's CRC does not match.
        rdram_write_u8(rdram, at + 38, uint8_t(absent ? ~crc8(data) : crc8(data)));
    }
};

} // namespace sdk_test
