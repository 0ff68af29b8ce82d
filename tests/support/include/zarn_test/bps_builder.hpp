// BPS patches for tests and benchmarks: header, actions, then a 12-byte footer (checksums the
// applier does not check).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zarn_test {

// The BPS variable-length number.
void put_bps_number(std::vector<uint8_t>& out, uint64_t n);

class BpsPatchBuilder {
public:
    BpsPatchBuilder(uint64_t source_size, uint64_t target_size, const std::string& metadata = "");
    BpsPatchBuilder& source_read(uint64_t len) { return action(0, len); }
    BpsPatchBuilder& target_read(std::span<const uint8_t> data);
    BpsPatchBuilder& target_read(const std::string& data);
    BpsPatchBuilder& source_copy(uint64_t len, int64_t delta) { return action(2, len).relative(delta); }
    BpsPatchBuilder& target_copy(uint64_t len, int64_t delta) { return action(3, len).relative(delta); }
    BpsPatchBuilder& action(uint64_t kind, uint64_t len);
    BpsPatchBuilder& relative(int64_t delta);
    std::vector<uint8_t>& bytes() { return p_; }
    std::vector<uint8_t> done(uint8_t footer_byte = 0) const;
    // The patch with the footer's three CRC-32s (zlib's) true for this source and target.
    std::vector<uint8_t> done_with_checks(std::span<const uint8_t> source, std::span<const uint8_t> target) const;

private:
    std::vector<uint8_t> p_{'B', 'P', 'S', '1'};
};

} // namespace zarn_test
