// The decoder against binutils' MIPS disassembler: every word of a field-covering table and a
// large random sample must give the same mnemonic and operands.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "n64zarn/mips_decoder.hpp"

using namespace N64Zarn::mips;

namespace {

// Must match the --adjust-vma value in run_objdump(), because results are looked up by address:
// word i sits at kBase + 4 * i.
constexpr uint32_t kBase = 0x80000000;

// Words with each opcode, function field and format, with varied register and immediate fields.
std::vector<uint32_t> coverage_words() {
    std::vector<uint32_t> words;
    // Values for the 26 bits below the opcode, from all clear to all set, with mixed patterns
    // between.
    const uint32_t fills[] = {0x00000000, 0x03FFFFFF, 0x01234567, 0x00A5F00D, 0x02108421, 0x0000FFFF, 0x03E00000};
    for (uint32_t op = 0; op < 64; ++op)
        for (uint32_t f : fills) words.push_back((op << 26) | f);
    // Opcode 0 selects the operation by its low six bits. The fills leave those bits clear, so the
    // OR sets exactly funct.
    for (uint32_t funct = 0; funct < 64; ++funct)
        for (uint32_t f : {0u, 0x01095000u, 0x000A5840u, 0x03E0F800u, 0x00400000u, 0x03FFFFC0u})
            words.push_back(f | funct);
    // Opcode 1 selects the operation by the rt field, so rt runs through its whole range with rs
    // fixed at $9.
    for (uint32_t rt = 0; rt < 32; ++rt)
        for (uint32_t f : {0x0000u, 0x1234u, 0xFFFFu}) words.push_back((1u << 26) | (9u << 21) | (rt << 16) | f);
    for (uint32_t cop : {16u, 17u})
        for (uint32_t rs = 0; rs < 32; ++rs) {
            for (uint32_t funct = 0; funct < 64; ++funct)
                for (uint32_t f : {0u, 0x00042080u, 0x001F0000u, 0x00000040u, 0x0000F800u})
                    words.push_back((cop << 26) | (rs << 21) | f | funct);
            // With rs = 8, rt holds the branch condition. The loop above only gives rt 0, 4 and
            // 31, so conditions 1 to 3 come from here.
            for (uint32_t rt = 0; rt < 32; ++rt) words.push_back((cop << 26) | (rs << 21) | (rt << 16) | 0x0010);
        }
    return words;
}

std::string normalise(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.pop_back();
    return s;
}

// objdump's own forms for encodings the VR4300 does not run (generic coprocessor ops, COP0/2/3
// moves) count as invalid words here.
bool objdump_means_invalid(const std::string& text) {
    static const char* kPrefixes[] = {".word", "c0\t",  "c1\t", "c2\t", "c3\t", "mfc2", "mtc2", "cfc2",  "ctc2",
                                      "dmfc2", "dmtc2", "bc2",  "mfc3", "mtc3", "cfc3", "ctc3", "dmfc3", "dmtc3",
                                      "bc3",   "lwc3",  "swc3", "jalx", "cfc0", "ctc0", "bc0",  "wait"};
    for (const char* p : kPrefixes)
        if (text.rfind(p, 0) == 0) return true;
    // normalise() strips a trailing tab, so a bare "c0" would miss the "c0\t" prefix above.
    return text == "c0" || text == "c1" || text == "c2" || text == "c3";
}

// Writes the words to a temporary file, disassembles it and returns the text keyed by address.
// Without the tool the map stays empty, which the size check in compare() catches.
std::map<uint32_t, std::string> run_objdump(const std::vector<uint32_t>& words) {
    char path[] = "/tmp/n64zarn_decoder_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string bytes;
    // Most significant byte first, to agree with -EB whatever the host's byte order.
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(w >> shift));
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    // -z matters: without it objdump skips runs of zero bytes, and the result would have fewer
    // entries than words.
    std::string command = std::string("mips-linux-gnu-objdump -D -z -b binary -m mips:4300 -EB --adjust-vma=0x80000000 "
                                      "-M no-aliases,gpr-names=numeric,fpr-names=numeric,cp0-names=numeric ") +
                          path;
    std::map<uint32_t, std::string> out;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe) return out;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        // A line such as "80000000:\t00851021 \taddu\t$2,$4,$5" yields key 0x80000000 and text
        // "addu\t$2,$4,$5". Headings lack ":\t" and are skipped.
        auto colon = s.find(":\t");
        if (colon == std::string::npos) continue;
        uint32_t addr = static_cast<uint32_t>(std::stoul(s.substr(0, colon), nullptr, 16));
        auto tab = s.find('\t', colon + 2);
        if (tab == std::string::npos) continue;
        out[addr] = normalise(s.substr(tab + 1));
    }
    pclose(pipe);
    unlink(path);
    return out;
}

// binutils prints ori with rs = $0 as dli and sub, dsub, dsubu with rs = $0 as neg, dneg, dnegu,
// even without aliases.
std::string objdump_plain_form(const std::string& text) {
    // The tab in each alias stops "neg" from matching "negu". For "neg\t$2,$5", start is 4 and
    // comma is 6, giving "sub\t$2,$0,$5".
    for (auto [alias, plain] : {std::pair{"neg\t", "sub\t"}, {"dneg\t", "dsub\t"}, {"dnegu\t", "dsubu\t"}})
        if (text.rfind(alias, 0) == 0) {
            auto comma = text.find(',');
            auto start = std::string(alias).size();
            return plain + text.substr(start, comma - start) + ",$0" + text.substr(comma);
        }
    if (text.rfind("dli\t", 0) == 0) {
        auto comma = text.find(',');
        return "ori\t" + text.substr(4, comma - 4) + ",$0" + text.substr(comma);
    }
    return text;
}

void compare(const std::vector<uint32_t>& words) {
    auto expected = run_objdump(words);
    // Checked before the loop because expected[vram] would silently insert an empty string for a
    // missing address.
    ASSERT_EQ(expected.size(), words.size()) << "objdump (binutils-mips-linux-gnu) must be installed";
    DecoderConfig config{};
    config.nop = config.b = false; // objdump's no-aliases view keeps negu only
    int failures = 0;
    for (size_t i = 0; i < words.size() && failures < 60; ++i) {
        // The address goes to the decoder too, since branch and jump operands are printed as
        // absolute targets.
        uint32_t vram = kBase + static_cast<uint32_t>(i) * 4;
        Instruction ins(words[i], vram, config);
        std::string theirs = objdump_plain_form(expected[vram]);
        // Validity has to agree both ways: a word the decoder rejects passes only if objdump's
        // text counts as invalid.
        bool same = ins.valid() ? ins.disassemble() == theirs : objdump_means_invalid(theirs);
        if (!same) {
            ++failures;
            ADD_FAILURE() << std::hex << "word 0x" << words[i] << ": ours '" << ins.disassemble() << "', objdump '"
                          << theirs << "'";
        }
    }
}

} // namespace

TEST(DecoderObjdump, EveryOpcodeFunctionFieldAndFormat) { compare(coverage_words()); }

TEST(DecoderObjdump, RandomWords) {
    // The fixed seed gives the same words on every run, so a failure can be reproduced.
    std::mt19937 rng(0x4300);
    std::vector<uint32_t> words(40000);
    for (auto& w : words) w = rng();
    compare(words);
}
