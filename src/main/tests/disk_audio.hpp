#pragma once
// SDL's disk audio driver for a program test: the program's child writes its output to a file of
// the test's, which the test reads back with its loudness.
#include "program.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace disk_audio {

// The game's output rate (kRequestedRate of its audio start, which the device takes), in values
// of both channels: a second and a 20 ms window.
inline constexpr size_t kRate = 22047, kSecond = 2 * kRate, kWindow = 2 * kRate / 50;
// The floor of the music's RMS: -50 dB of full scale.
inline constexpr double kMusicFloor = 32768.0 * 0.00316;

// The file the driver writes, set before the program's child starts.
inline std::string g_file;
// The program's options left alone: the child's audio goes to the disk driver, into g_file.
inline void use_disk_driver(krv::ProgramOptions&) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", g_file.c_str(), 1);
}

// The driver's samples: signed 16-bit, little-endian, both channels interleaved.
inline std::vector<int16_t> read_samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
    return out;
}

// A stretch of at least this many values of exact zero is the device's fill while the program's
// queue ran dry (a busy machine gave the game's audio too little processor time), not its output.
inline constexpr size_t kUnderrunRun = kWindow;

struct Loudness {
    double rms = 0, loudest_window = 0;
    size_t underrun = 0; // values left out as the device's fill
};
// RMS over samples [from, to) without the device's fills, and the largest RMS of its 20 ms
// windows.
inline Loudness loudness(const std::vector<int16_t>& s, size_t from, size_t to) {
    Loudness l;
    double all = 0;
    for (size_t w = from; w < to; w += kWindow) {
        double sum = 0;
        const size_t end = std::min(to, w + kWindow);
        for (size_t i = w; i < end; ++i) sum += double(s[i]) * double(s[i]);
        all += sum;
        l.loudest_window = std::max(l.loudest_window, std::sqrt(sum / double(end - w)));
    }
    for (size_t i = from; i < to;) {
        size_t run = 0;
        while (i + run < to && s[i + run] == 0) ++run;
        if (run >= kUnderrunRun) l.underrun += run;
        i += std::max<size_t>(run, 1);
    }
    l.rms = to > from + l.underrun ? std::sqrt(all / double(to - from - l.underrun)) : 0;
    return l;
}

} // namespace disk_audio
