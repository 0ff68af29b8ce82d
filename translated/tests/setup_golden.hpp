// Golden dumps of the match set-up block (0x80072464..0x80072C97, 2,100 bytes) in
// match_setup_golden.txt beside this file: one section a case, "== name", then the runs of bytes
// that differ from the block the case started from, as "+offset: bytes" (hex, game order, at most
// 16 a line). A check rebuilds the whole expected block from its start and compares every byte.
// ZARN_UPDATE_REFERENCE=1 rewrites a case's section (read the file's diff before committing).
#pragma once

#include <gtest/gtest.h>

#include "../main/game/core.hpp"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace setup_golden {

constexpr uint32_t kBase = game::setup_block::start, kBytes = game::setup_block::bytes;

inline std::string path() {
    const char* src = std::getenv("ZARN_SOURCE_DIR");
    return std::string(src != nullptr ? src : ".") + "/translated/tests/match_setup_golden.txt";
}

// The sections of the file, by name, each its lines.
struct Section {
    std::string name;
    std::vector<std::string> lines;
};
inline std::vector<Section> read_sections() {
    std::vector<Section> out;
    std::ifstream in(path());
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0)
            out.push_back({line.substr(3), {}});
        else if (!out.empty() && !line.empty())
            out.back().lines.push_back(line);
    }
    return out;
}

inline std::vector<std::string> runs(const std::vector<uint8_t>& got, const std::vector<uint8_t>& start) {
    std::vector<std::string> out;
    for (uint32_t o = 0; o < kBytes;) {
        if (got[o] == start[o]) {
            ++o;
            continue;
        }
        char head[16];
        std::snprintf(head, sizeof head, "+%03X:", o);
        std::string line = head;
        for (uint32_t n = 0; n < 16 && o < kBytes && got[o] != start[o]; ++n, ++o) {
            char b[4];
            std::snprintf(b, sizeof b, " %02X", got[o]);
            line += b;
        }
        out.push_back(line);
    }
    return out;
}

// The block the section describes over `start`; false when a line does not parse.
inline bool rebuild(const Section& s, std::vector<uint8_t>& block) {
    for (const std::string& line : s.lines) {
        std::istringstream in(line);
        char plus = 0;
        std::string off;
        in >> plus >> off;
        if (plus != '+' || off.empty() || off.back() != ':') return false;
        uint32_t o = uint32_t(std::stoul(off.substr(0, off.size() - 1), nullptr, 16));
        std::string b;
        while (in >> b) {
            if (o >= kBytes) return false;
            block[o++] = uint8_t(std::stoul(b, nullptr, 16));
        }
    }
    return true;
}

inline void write_section(const std::string& name, const std::vector<std::string>& lines) {
    std::vector<Section> all = read_sections();
    bool replaced = false;
    for (Section& s : all)
        if (s.name == name) s.lines = lines, replaced = true;
    if (!replaced) all.push_back({name, lines});
    std::ofstream out(path());
    for (const Section& s : all) {
        out << "== " << s.name << "\n";
        for (const std::string& l : s.lines) out << l << "\n";
        out << "\n";
    }
}

// Every byte of `got` against the section `name` over `start`.
inline ::testing::AssertionResult matches(const std::string& name, const std::vector<uint8_t>& got,
                                          const std::vector<uint8_t>& start) {
    if (got.size() != kBytes || start.size() != kBytes) return ::testing::AssertionFailure() << "block sizes";
    if (std::getenv("ZARN_UPDATE_REFERENCE") != nullptr) {
        write_section(name, runs(got, start));
        std::printf("golden section written: %s\n", name.c_str());
        return ::testing::AssertionSuccess();
    }
    for (const Section& s : read_sections()) {
        if (s.name != name) continue;
        std::vector<uint8_t> want = start;
        if (!rebuild(s, want)) return ::testing::AssertionFailure() << "section " << name << " does not parse";
        if (want == got) return ::testing::AssertionSuccess();
        auto f = ::testing::AssertionFailure() << "block of " << name << " differs from its golden dump; got:\n";
        for (const std::string& l : runs(got, start)) f << l << "\n";
        return f << "ZARN_UPDATE_REFERENCE=1 rewrites the section";
    }
    return ::testing::AssertionFailure() << "no golden section " << name << " in " << path();
}

} // namespace setup_golden
