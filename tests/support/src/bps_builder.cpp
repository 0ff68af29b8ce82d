/*
 * Assembles BPS patches in memory for tests. The constructor writes the sizes and metadata, each
 * action appends to the same buffer in call order, and either finishing method adds 12 footer
 * bytes to a copy, so one builder can be finished more than once. Nothing compares the actions
 * with the declared sizes.
 */
#include "zarn_test/bps_builder.hpp"

#include <zlib.h>

namespace zarn_test {

// Seven bits a byte, lowest first, with the high bit on the last byte. The decrement gives each
// number one encoding: 128 becomes 00 80.
void put_bps_number(std::vector<uint8_t>& out, uint64_t n) {
    for (;;) {
        uint8_t x = n & 0x7F;
        n >>= 7;
        if (n == 0) {
            out.push_back(0x80 | x);
            return;
        }
        out.push_back(x);
        --n;
    }
}

BpsPatchBuilder::BpsPatchBuilder(uint64_t source_size, uint64_t target_size, const std::string& metadata) {
    put_bps_number(p_, source_size);
    put_bps_number(p_, target_size);
    put_bps_number(p_, metadata.size());
    p_.insert(p_.end(), metadata.begin(), metadata.end());
}

BpsPatchBuilder& BpsPatchBuilder::target_read(std::span<const uint8_t> data) {
    action(1, data.size());
    p_.insert(p_.end(), data.begin(), data.end());
    return *this;
}

BpsPatchBuilder& BpsPatchBuilder::target_read(const std::string& data) {
    action(1, data.size());
    p_.insert(p_.end(), data.begin(), data.end());
    return *this;
}

// The length is stored less one above the two kind bits, so len must be at least 1: kind 1 with 5
// bytes gives 17.
BpsPatchBuilder& BpsPatchBuilder::action(uint64_t kind, uint64_t len) {
    put_bps_number(p_, ((len - 1) << 2) | kind);
    return *this;
}

// The sign goes into the lowest bit: 3 gives 6, -3 gives 7.
BpsPatchBuilder& BpsPatchBuilder::relative(int64_t d) {
    put_bps_number(p_, d < 0 ? (uint64_t(-d) << 1) | 1 : uint64_t(d) << 1);
    return *this;
}

std::vector<uint8_t> BpsPatchBuilder::done(uint8_t footer_byte) const {
    std::vector<uint8_t> out = p_;
    out.insert(out.end(), 12, footer_byte);
    return out;
}

namespace {
void put_le32(std::vector<uint8_t>& out, uLong v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uLong crc_of(std::span<const uint8_t> bytes) { return crc32(crc32(0, Z_NULL, 0), bytes.data(), uInt(bytes.size())); }
} // namespace

std::vector<uint8_t> BpsPatchBuilder::done_with_checks(std::span<const uint8_t> source,
                                                       std::span<const uint8_t> target) const {
    std::vector<uint8_t> out = p_;
    put_le32(out, crc_of(source));
    put_le32(out, crc_of(target));
    // Computed before its own bytes are appended, so it covers the patch and both checksums above.
    put_le32(out, crc_of(out));
    return out;
}

} // namespace zarn_test
