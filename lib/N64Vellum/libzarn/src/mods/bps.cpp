#include "zarn/mods/bps.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace zarn::mods {

namespace {

constexpr int kMalformed = 1;
constexpr int kSourceSizeMismatch = 2;

class PatchReader {
public:
    explicit PatchReader(std::span<const uint8_t> p) : patch_(p) {}

    // BPS varint; false when it runs past the end or does not fit in 64 bits.
    bool varint(uint64_t& out) {
        uint64_t value = 0, shift = 1;
        for (;;) {
            if (pos_ >= patch_.size()) return false;
            uint8_t b = patch_[pos_++];
            uint64_t part = uint64_t(b & 0x7F);
            if (part != 0 && shift > UINT64_MAX / part) return false;
            part *= shift;
            if (value > UINT64_MAX - part) return false;
            value += part;
            if (b & 0x80) break;
            if (shift > UINT64_MAX / 128) return false;
            shift *= 128;
            if (value > UINT64_MAX - shift) return false;
            value += shift;
        }
        out = value;
        return true;
    }

    size_t pos_ = 0;
    std::span<const uint8_t> patch_;
};

// Appends `length` bytes copied from out[from...], where the range may run into the bytes
// being appended (the copy then repeats the pattern).
void append_self_copy(std::vector<uint8_t>& out, size_t from, size_t length) {
    size_t start = out.size();
    out.resize(start + length);
    uint8_t* d = out.data();
    const size_t distance = start - from;
    size_t done = 0;
    while (done < length) {
        // The output repeats with period `distance`, and `done` stays a multiple of it, so
        // copying from `from` again is correct; the written run doubles each pass without
        // the ranges overlapping.
        size_t chunk = std::min(length - done, distance + done);
        std::memcpy(d + start + done, d + from, chunk);
        done += chunk;
    }
}

// A fresh image is mostly page faults: a 64 MiB one takes 16,384 of them with 4 KiB pages, which
// costs several times the copy itself. Huge pages (where the system hands them out on request)
// bring that down to a few dozen. Only the 2 MiB-aligned part of the buffer can take them.
void advise_huge_pages(std::vector<uint8_t>& out) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = 2u << 20;
    if (out.capacity() < 2 * kHuge) return;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(out.data()) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(out.data()) + out.capacity()) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only
#else
    (void)out;
#endif
}

uint32_t read_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

uint32_t bps_crc32(std::span<const uint8_t> bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string bps_patch_check_failure(std::span<const uint8_t> source, std::span<const uint8_t> patch,
                                    std::span<const uint8_t> target) {
    if (patch.size() < 12 + 4) return "the patch is too short to hold its checksums";
    const uint8_t* footer = patch.data() + patch.size() - 12;
    if (bps_crc32(patch.first(patch.size() - 4)) != read_le32(footer + 8))
        return "the patch file is damaged (its checksum does not match)";
    if (bps_crc32(source) != read_le32(footer))
        return "the patch was made for another ROM (the ROM's checksum does not match)";
    PatchReader r(patch);
    r.pos_ = 4;
    uint64_t source_size = 0, target_size = 0;
    if (!r.varint(source_size) || !r.varint(target_size)) return "the patch is malformed";
    if (target_size != target.size())
        return "the patch produced " + std::to_string(target.size()) + " bytes where it declares " +
               std::to_string(target_size);
    if (bps_crc32(target) != read_le32(footer + 4))
        return "the patched ROM is not the one the patch declares (its checksum does not match)";
    return {};
}

int apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& target) {
    if (patch.size() < 5 || std::memcmp(patch.data(), "BPS1", 4) != 0) return kMalformed;
    PatchReader r(patch);
    r.pos_ = 4;
    uint64_t source_size, target_size, metadata_size;
    if (!r.varint(source_size) || !r.varint(target_size) || !r.varint(metadata_size)) return kMalformed;
    if (metadata_size >= patch.size() - r.pos_) return kMalformed;
    r.pos_ += size_t(metadata_size);
    if (source_size != source.size()) return kSourceSizeMismatch;
    if (patch.size() < 12 || target_size > kMaxBpsTargetSize) return kMalformed;
    const size_t footer = patch.size() - 12;

    // The declared size is only a hint: a patch can state any size whatever it holds, so the
    // reservation stays within what the inputs themselves could account for.
    std::vector<uint8_t> out;
    out.reserve(size_t(std::min<uint64_t>(target_size, uint64_t(source.size()) + patch.size())));
    advise_huge_pages(out);
    uint64_t source_offset = 0; // stays within [0, source size]
    uint64_t target_offset = 0; // stays below the output size once set
    while (r.pos_ < footer) {
        uint64_t command;
        if (!r.varint(command)) return kMalformed;
        uint64_t length = (command >> 2) + 1;
        if (length > kMaxBpsTargetSize - out.size()) return kMalformed;
        switch (command & 3) {
        case 0: // SourceRead
            if (out.size() > source.size() || length > source.size() - out.size()) return kMalformed;
            out.insert(out.end(), source.begin() + ptrdiff_t(out.size()),
                       source.begin() + ptrdiff_t(out.size() + length));
            break;
        case 1: // TargetRead
            if (length > patch.size() - r.pos_) return kMalformed;
            out.insert(out.end(), patch.begin() + ptrdiff_t(r.pos_), patch.begin() + ptrdiff_t(r.pos_ + length));
            r.pos_ += size_t(length);
            break;
        case 2: { // SourceCopy
            uint64_t d;
            if (!r.varint(d)) return kMalformed;
            uint64_t delta = d >> 1;
            if (d & 1) {
                if (delta > source_offset) return kMalformed;
                source_offset -= delta;
            } else {
                if (delta > source.size() - source_offset) return kMalformed;
                source_offset += delta;
            }
            if (length > source.size() - source_offset) return kMalformed;
            out.insert(out.end(), source.begin() + ptrdiff_t(source_offset),
                       source.begin() + ptrdiff_t(source_offset + length));
            source_offset += length;
            break;
        }
        default: { // TargetCopy
            uint64_t d;
            if (!r.varint(d)) return kMalformed;
            uint64_t delta = d >> 1;
            if (d & 1) {
                if (delta > target_offset) return kMalformed;
                target_offset -= delta;
            } else {
                if (delta > out.size() - target_offset) return kMalformed;
                target_offset += delta;
            }
            if (target_offset >= out.size()) return kMalformed;
            append_self_copy(out, size_t(target_offset), size_t(length));
            target_offset += length;
            break;
        }
        }
    }
    if (r.pos_ != footer) return kMalformed;
    target = std::move(out);
    return 0;
}

} // namespace zarn::mods
