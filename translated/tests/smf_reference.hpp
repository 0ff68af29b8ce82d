// Standard MIDI files of our own making and a straight reading of them from the file format,
// shared by the MIDI reader and MIDI-file player tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

namespace sdk_test {

struct Ev {
    int16_t type;
    uint32_t delta;
    uint8_t status, d1, d2;
    bool operator==(const Ev&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Ev& e) {
    return o << "{" << e.type << ", " << e.delta << ", " << int(e.status) << ", " << int(e.d1) << ", " << int(e.d2)
             << "}";
}

inline void put_var(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n-- > 0) out.push_back(uint8_t(bytes[n] | (n > 0 ? 0x80 : 0)));
}

// A format-0 file of one track: the header chunk, then the track chunk with its events.
inline std::vector<uint8_t> smf(const std::vector<uint8_t>& events, int16_t format = 0, int16_t tracks = 1,
                                int16_t division = 96) {
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    for (int16_t v : {format, tracks, division}) {
        f.push_back(uint8_t(uint16_t(v) >> 8));
        f.push_back(uint8_t(v));
    }
    f.insert(f.end(), {'M', 'T', 'r', 'k'});
    const uint32_t n = uint32_t(events.size());
    for (int s = 24; s >= 0; s -= 8) f.push_back(uint8_t(n >> s));
    f.insert(f.end(), events.begin(), events.end());
    return f;
}

// A straight reading of a track's events as the MIDI file format defines them: channel messages
// with running status, and the tempo and end-of-track meta events (each tempo's microseconds per
// quarter note also into tempos, when given).
inline std::vector<Ev> reference(const std::vector<uint8_t>& f, std::vector<uint32_t>* tempos = nullptr) {
    size_t p = 22;
    uint8_t running = 0;
    std::vector<Ev> out;
    while (p < f.size()) {
        uint32_t delta = 0;
        uint8_t b;
        do {
            b = f[p++];
            delta = delta << 7 | (b & 0x7F);
        } while (b & 0x80);
        uint8_t s = f[p];
        if (s == 0xFF) {
            const uint8_t type = f[p + 1], len = f[p + 2];
            out.push_back({int16_t(type == 0x51 ? 3 : 4), delta, 0xFF, type, len});
            if (type == 0x51 && tempos != nullptr)
                tempos->push_back(uint32_t(f[p + 3]) << 16 | uint32_t(f[p + 4]) << 8 | f[p + 5]);
            p += 3 + len;
            running = 0;
            if (type == 0x2F) break;
            continue;
        }
        if (s & 0x80) {
            running = s;
            ++p;
        }
        const uint8_t d1 = f[p++];
        const bool one = (running & 0xF0) == 0xC0 || (running & 0xF0) == 0xD0;
        const uint8_t d2 = one ? 0 : f[p++];
        out.push_back({1, delta, running, d1, d2});
    }
    return out;
}

} // namespace sdk_test
