#include "zarn_test/match_motion_data.hpp"

#include "zarn_test/synthetic_cart.hpp"

namespace zarn_test {

namespace match_motions {

std::vector<uint8_t> motion_file(uint32_t motion) {
    const uint32_t n = frames(motion);
    const uint32_t word = n | kEndPose << 26;
    std::vector<uint8_t> out = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    // A keyframe: parts 1..4 with an absolute position (0, 0, 0), parts 5 and 6 with a zero
    // delta, the rest with rotation alone: 4 x 8 + 2 x 7 + 13 x 4 = 98 bytes, the stride a still
    // pose is looked up by. All angles 0.
    std::vector<uint8_t> keyframe;
    for (uint32_t part = 1; part <= kParts; ++part) {
        if (part <= 4)
            keyframe.insert(keyframe.end(), {0x80, 0, 0, 0, 0, 0, 0, 0});
        else if (part <= 6)
            keyframe.insert(keyframe.end(), {0xC0, 0, 0, 0, 0, 0, 0});
        else
            keyframe.insert(keyframe.end(), {0, 0, 0, 0});
    }
    for (uint32_t k = 0; k < n / 2 + 1; ++k) out.insert(out.end(), keyframe.begin(), keyframe.end());
    return out;
}

std::vector<uint8_t> header_file() {
    std::vector<uint8_t> out(kCount * kHeaderBytes, 0);
    for (uint32_t i = 0; i < kCount; ++i) {
        uint8_t* h = out.data() + kHeaderBytes * i;
        h[3] = uint8_t(window_first(kFirst + i));
        h[4] = uint8_t(window_last(kFirst + i));
        h[12] = 255;
    }
    return out;
}

} // namespace match_motions

void add_match_motions(SyntheticCart& cart) {
    using namespace match_motions;
    // Archive file n is the cartridge's file n - 1.
    cart.file(kHeaderFile - 1, CartFile::plain(header_file()));
    for (uint32_t m = kFirst; m < kFirst + kCount; ++m) cart.file(m - 1, CartFile::plain(motion_file(m)));
}

} // namespace zarn_test
