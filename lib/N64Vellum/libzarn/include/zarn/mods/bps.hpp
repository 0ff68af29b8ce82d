// Applying a BPS delta patch ("BPS1") to a ROM image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zarn::mods {

// Largest image a patch may produce (N64 cartridges hold at most 64 MiB).
inline constexpr size_t kMaxBpsTargetSize = 64u << 20;

// 0 with `target` replaced by the patched image; 1 when the patch is malformed (or declares or
// would produce more than kMaxBpsTargetSize bytes); 2 when its declared source size is not the
// size of `source`. On 1 or 2 `target` is untouched. The footer is checked apart, by
// bps_patch_check_failure.
int apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& target);

// CRC-32 (the zip and BPS one: reflected, polynomial 0xEDB88320).
uint32_t bps_crc32(std::span<const uint8_t> bytes);

// After apply_bps_patch succeeded: why `target` is still not the image the patch was made to
// give (the patch's own CRC, the source's CRC, the declared target size, the target's CRC, in
// that order), or empty when the footer agrees with all of them.
std::string bps_patch_check_failure(std::span<const uint8_t> source, std::span<const uint8_t> patch,
                                    std::span<const uint8_t> target);

} // namespace zarn::mods
