// Reading a ROM file, its byte order and its digest: shared by the ROM intake and tools/rom-digest.
#include "zarn/rom_image.hpp"

#include "platform/platform.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace zarn {

// Loads a ROM dump into memory under a size limit, works out from its first four bytes how the
// dump was byte-ordered, and rearranges it in place to the native order. read_rom_image runs the
// steps in turn: capped read, size report, order detection, normalisation. The digest is a
// separate step that hashes the bytes exactly as given, so dumps of one ROM in different orders
// agree only if each is normalised first.
FileRead read_file_capped(const std::filesystem::path& path, uint64_t max_size, std::vector<uint8_t>& bytes,
                          std::string& why) {
    bytes.clear();
    int fd = platform::open_regular_file(path, &why);
    if (fd < 0) {
        // Saved first, because the string work below may change errno.
        const int error = errno;
        // The file's own answers ("is a folder") read as a phrase only with a subject.
        if (why.rfind("is ", 0) == 0) why = "it " + why;
        return error == ENOENT ? FileRead::Missing : FileRead::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        // Refuse an oversize file before allocating or reading any of it.
        if (uint64_t(st.st_size) > max_size) {
            ::close(fd);
            why = "it is " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(max_size) +
                  " allowed";
            return FileRead::TooLarge;
        }
        // Only saves reallocations; the loop below enforces the limit itself, even when fstat
        // fails.
        bytes.reserve(size_t(st.st_size));
    }
    // Read in chunks and stop one byte past the limit: a regular file may grow while it is read.
    constexpr size_t kChunk = 1 << 20;
    FileRead result = FileRead::Whole;
    for (;;) {
        if (bytes.size() > max_size) {
            why = "it grew past " + std::to_string(max_size) + " bytes while it was read";
            result = FileRead::TooLarge;
            break;
        }
        uint64_t remaining = max_size - bytes.size();
        // With max_size 10 and 10 bytes held, remaining is 0 and want is 1: end of file then means
        // Whole, while one more byte makes 11 and the next pass reports TooLarge.
        size_t want = remaining >= kChunk ? kChunk : size_t(remaining) + 1;
        size_t old = bytes.size();
        bytes.resize(old + want);
        ssize_t n = ::read(fd, bytes.data() + old, want);
        if (n < 0 && errno == EINTR) {
            // Drops the unfilled tail, or its zeros would count as file data on the retry.
            bytes.resize(old);
            continue;
        }
        if (n <= 0) {
            bytes.resize(old);
            if (n < 0) {
                why = std::strerror(errno);
                result = FileRead::Failed;
            }
            break;
        }
        bytes.resize(old + size_t(n));
    }
    ::close(fd);
    // A partial read is never handed back.
    if (result != FileRead::Whole) bytes.clear();
    bytes.shrink_to_fit();
    return result;
}

RomByteOrder rom_byte_order(std::span<const uint8_t> image) {
    if (image.size() < 4) return RomByteOrder::Unknown;
    auto first_word_is = [&image](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        return image[0] == a && image[1] == b && image[2] == c && image[3] == d;
    };
    if (first_word_is(0x80, 0x37, 0x12, 0x40)) return RomByteOrder::Native;
    if (first_word_is(0x37, 0x80, 0x40, 0x12)) return RomByteOrder::ByteSwapped;
    if (first_word_is(0x40, 0x12, 0x37, 0x80)) return RomByteOrder::WordSwapped;
    return RomByteOrder::Unknown;
}

bool normalize_rom_byte_order(std::vector<uint8_t>& image) {
    // Pads with zeros to a multiple of 4 (5 bytes become 8), so the loops can index up to i + 3.
    // An image of unknown order is padded too.
    image.resize((image.size() + 3) & ~size_t(3), 0);
    switch (rom_byte_order(image)) {
    case RomByteOrder::Native: return true;
    case RomByteOrder::ByteSwapped:
        for (size_t i = 0; i < image.size(); i += 4) {
            std::swap(image[i], image[i + 1]);
            std::swap(image[i + 2], image[i + 3]);
        }
        return true;
    case RomByteOrder::WordSwapped:
        // Reverses each word: 40 12 37 80 becomes 80 37 12 40.
        for (size_t i = 0; i < image.size(); i += 4) {
            std::swap(image[i], image[i + 3]);
            std::swap(image[i + 1], image[i + 2]);
        }
        return true;
    case RomByteOrder::Unknown: break;
    }
    return false;
}

uint64_t rom_digest(std::span<const uint8_t> image) { return XXH3_64bits(image.data(), image.size()); }

RomImageRead read_rom_image(const std::filesystem::path& path, std::vector<uint8_t>& image, RomByteOrder& order,
                            std::string& why, uint64_t* file_size) {
    order = RomByteOrder::Unknown;
    if (read_file_capped(path, kMaxRomSize, image, why) != FileRead::Whole) return RomImageRead::Unreadable;
    // Taken before normalising, which may pad the image.
    if (file_size != nullptr) *file_size = image.size();
    if (image.empty()) return RomImageRead::Empty;
    // Recorded before the swap; afterwards a recognised image would read as Native.
    order = rom_byte_order(image);
    return normalize_rom_byte_order(image) ? RomImageRead::Normalised : RomImageRead::NotARom;
}

} // namespace zarn
