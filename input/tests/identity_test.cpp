/*
 * Checks how a controller is recognised and how that leads to its profile. Vendor, product,
 * version and CRC are hashed into the key that finds known and pending controllers, while the
 * serial goes only into the text that names the profile. Two pads of one model therefore share an
 * entry even when their serials differ. Most cases build identities by hand; one reads them from
 * SDL virtual pads. The fixture clears the known and pending lists between tests, which the checks
 * on positions and sizes depend on.
 */
#include "helpers.hpp"

#include <xxhash.h>

#include <cstring>

namespace zarninput::test {
namespace {

// The hash comes from the library itself, so identities built here are consistent but prove
// nothing about the hash; reference_hash() is there for that.
ControllerIdentity identity(const std::string& serial, uint32_t vendor, uint32_t product, uint32_t version,
                            uint32_t crc16) {
    return {hash_controller_identity(vendor, product, version, crc16), serial, vendor, product, version, crc16};
}

uint64_t reference_hash(uint32_t vendor, uint32_t product, uint32_t version, uint32_t crc16) {
    // Spelled out byte by byte, low byte first, so the expected value depends on neither the
    // host's byte order nor struct padding. For example 1118 is 0x045E and becomes 5E 04 00 00.
    const uint8_t bytes[16] = {
        uint8_t(vendor),  uint8_t(vendor >> 8),  uint8_t(vendor >> 16),  uint8_t(vendor >> 24),
        uint8_t(product), uint8_t(product >> 8), uint8_t(product >> 16), uint8_t(product >> 24),
        uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16), uint8_t(version >> 24),
        uint8_t(crc16),   uint8_t(crc16 >> 8),   uint8_t(crc16 >> 16),   uint8_t(crc16 >> 24),
    };
    return XXH3_64bits_withSeed(bytes, sizeof(bytes), 0);
}

using ControllerIdentityTest = InputTest;

TEST_F(ControllerIdentityTest, TextWithAndWithoutSerial) {
    // An empty serial still keeps its place in the text, hence the two underscores in a row.
    EXPECT_EQ(get_controller_identity_string(identity("", 1118, 654, 276, 0)),
              "SERIAL__VID_1118_PID_654_VERSION_276_CRC16_0");
    EXPECT_EQ(get_controller_identity_string(identity("ab:12", 1, 2, 3, 65535)),
              "SERIAL_ab:12_VID_1_PID_2_VERSION_3_CRC16_65535");
}

TEST_F(ControllerIdentityTest, HashIsXxh3OfTheFourNumbers) {
    EXPECT_EQ(hash_controller_identity(1118, 654, 276, 0), reference_hash(1118, 654, 276, 0));
    // All four values need two bytes here, so a lost high byte would show, which the zero CRC
    // above can't reveal.
    EXPECT_EQ(hash_controller_identity(0x054C, 0x09CC, 0x8111, 0xBEEF), reference_hash(0x054C, 0x09CC, 0x8111, 0xBEEF));
    // Swapping vendor and product must change the hash: the order of the fields counts.
    EXPECT_NE(hash_controller_identity(1118, 654, 276, 0), hash_controller_identity(654, 1118, 276, 0));
}

TEST_F(ControllerIdentityTest, TwoSerialsShareOneHashAndOneProfile) {
    ControllerIdentity one = identity("SERIAL-ONE", 1118, 654, 276, 0);
    ControllerIdentity two = identity("SERIAL-TWO", 1118, 654, 276, 0);
    EXPECT_EQ(one.hash, two.hash);

    int profile = get_or_create_controller_profile(one);
    EXPECT_EQ(set_controller_profile(one, profile), 0);
    // The second serial was never registered; it is found at position 0 because the lookup
    // compares hashes.
    EXPECT_EQ(find_known_controller(two), 0);
    EXPECT_EQ(set_controller_profile(two, profile), 0); // same entry, relinked
    EXPECT_EQ(detail::profiles().known.size(), 1u);
    EXPECT_EQ(detail::profiles().known[0].identity.serial, "SERIAL-ONE"); // first sight kept
    // One product number higher is already another controller, and an unknown one gives -1.
    EXPECT_EQ(find_known_controller(identity("", 1118, 655, 276, 0)), -1);
}

TEST_F(ControllerIdentityTest, ControllerProfileIsCreatedOnceWithControllerDefaults) {
    ControllerIdentity id = identity("", 1118, 654, 276, 0);
    int p = get_or_create_controller_profile(id);
    EXPECT_EQ(find_input_profile("SERIAL__VID_1118_PID_654_VERSION_276_CRC16_0"), p);
    EXPECT_EQ(get_input_profile_name(p), "Controller");
    EXPECT_EQ(get_input_binding(p, A, 0), button(0));
    EXPECT_EQ(get_input_binding(p, C_UP, 1), button(8));
    // A profile made automatically for a controller is not listed among the custom ones.
    EXPECT_TRUE(get_custom_profiles(InputDevice::Controller).empty());
    // Changing a default first makes the next call telling: had it applied the defaults again, A
    // would be back on button 0.
    set_input_binding(p, A, 0, button(1));
    EXPECT_EQ(get_or_create_controller_profile(id), p);
    EXPECT_EQ(get_input_binding(p, A, 0), button(1)); // an existing profile is not reset
}

TEST_F(ControllerIdentityTest, VirtualControllerIdentity) {
    ensure_sdl();
    VirtualPad pad(0x1234, 0x5678, "Identity Pad");
    ASSERT_NE(pad.get(), nullptr) << SDL_GetError();
    ControllerIdentity id = get_controller_identity(pad.get());
    EXPECT_EQ(id.vendor, 0x1234u);
    EXPECT_EQ(id.product, 0x5678u);
    EXPECT_EQ(id.serial, ""); // virtual joysticks report no serial
    EXPECT_EQ(id.hash, reference_hash(id.vendor, id.product, id.version, id.crc16));
    // 0x1234 is 4660 and 0x5678 is 22136. rfind with position 0 tests for a prefix, leaving out
    // the version and CRC values, which come from SDL.
    EXPECT_EQ(get_controller_identity_string(id).rfind("SERIAL__VID_4660_PID_22136_VERSION_", 0), 0u);

    // A null controller is accepted and gives an identity with hash 0 and no profile.
    EXPECT_EQ(get_controller_identity(nullptr).hash, 0u);
    EXPECT_EQ(get_controller_profile_index(nullptr), -1);
    EXPECT_EQ(get_controller_profile_index(pad.get()), -1); // never seen
    int p = add_input_profile("custom", "Custom", InputDevice::Controller, true);
    // This call is what makes the controller known; adding the profile alone would not link the
    // two.
    set_controller_profile(id, p);
    EXPECT_EQ(get_controller_profile_index(pad.get()), p);

    // A second pad of the same model is the same known controller.
    VirtualPad twin(0x1234, 0x5678, "Identity Pad");
    ASSERT_NE(twin.get(), nullptr);
    EXPECT_EQ(get_controller_profile_index(twin.get()), p);
}

TEST_F(ControllerIdentityTest, PendingControllersGetProfilesWhenSinglePlayerEnds) {
    set_single_player_mode(true);
    ControllerIdentity id = identity("x", 7, 8, 9, 10);
    add_pending_controller(id);
    add_pending_controller(identity("y", 7, 8, 9, 10)); // same hash: replaces
    add_pending_controller(identity("", 1, 2, 3, 4));
    EXPECT_EQ(find_known_controller(id), -1);

    // Pending controllers are handled on the change from on to off, so setting the same mode again
    // must leave them waiting.
    set_single_player_mode(true); // staying on processes nothing
    EXPECT_EQ(find_known_controller(id), -1);

    set_single_player_mode(false);
    EXPECT_FALSE(is_single_player_mode());
    int pos = find_known_controller(id);
    ASSERT_GE(pos, 0);
    const auto& entry = detail::profiles().known[size_t(pos)];
    // The pending list keeps the latest identity for a hash, unlike the known list, which keeps
    // the first. The profile made from it therefore carries serial y in its key.
    EXPECT_EQ(entry.identity.serial, "y");
    EXPECT_EQ(get_input_profile_name(entry.profile), "Controller");
    EXPECT_EQ(find_input_profile("SERIAL_y_VID_7_PID_8_VERSION_9_CRC16_10"), entry.profile);
    EXPECT_GE(find_known_controller(identity("", 1, 2, 3, 4)), 0);
    EXPECT_TRUE(detail::profiles().pending.empty());
}

} // namespace
} // namespace zarninput::test
