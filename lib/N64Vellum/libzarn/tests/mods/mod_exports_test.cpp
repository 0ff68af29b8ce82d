// The heap and string exports over a real mod heap in RDRAM.
#include "zarn/mods/mod_exports.hpp"

#include "zarn/mod_runtime.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/rdram_harness.hpp"

#include <gtest/gtest.h>

namespace {

using namespace zarn::mods;

class ModExports : public testing::Test {
protected:
    void SetUp() override {
        register_heap_exports();
        register_config_exports();
        testing::internal::CaptureStdout();
        init_mod_heap(h.rdram(), 0x81000000 + 0x123);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Initializing zarn heap at offset 0x01000130 with size 0x1EFFFED0\n");
    }
    uint32_t call(const char* name, uint32_t a0) {
        h.ctx()->r[reg::a0] = a0;
        zarn::find_mod_export(name)(h.rdram(), h.ctx());
        return h.v0();
    }
    zarn_test::RdramHarness h;
};

TEST_F(ModExports, AllocFreeAndStrings) {
    const uint32_t a = call("zarn_alloc", 100);
    EXPECT_GE(a, 0x81000130u + 0xA0);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_EQ(int64_t(h.ctx()->r[reg::v0]), int64_t(int32_t(a))); // sign-extended game address
    const uint32_t b = call("zarn_alloc", 100);
    EXPECT_NE(a, b);
    h.ctx()->r[reg::v0] = 77;
    call("zarn_free", 0); // nothing happens
    call("zarn_free", a);
    EXPECT_EQ(call("zarn_alloc", 100), a); // the freed block comes back

    // A string at 4k + 1 reads its bytes at the swizzled offsets.
    const uint32_t at = 0x80200001;
    const char* text = "Zarn";
    for (int i = 0; i < 5; ++i) h.write_u8(at + i, uint8_t(i < 4 ? text[i] : 0));
    EXPECT_EQ(h.rdram()[0x200002], 'Z');
    EXPECT_EQ(h.rdram()[0x200007], 'n');
    EXPECT_EQ(read_mod_string(h.rdram(), at), "Zarn");

    // Strings get (length & ~15) + 16 bytes: 15 characters fit 16, 16 need 32.
    auto block_size = [&](uint32_t vram) { return rdram_read_u32(h.rdram(), vram - 16 + 8); };
    const uint32_t s15 = new_mod_string(h.rdram(), std::string(15, 'x'));
    const uint32_t s16 = new_mod_string(h.rdram(), std::string(16, 'y'));
    EXPECT_EQ(block_size(s15), 32u); // 16 bytes plus the fragment header
    EXPECT_EQ(block_size(s16), 64u);
    EXPECT_EQ(read_mod_string(h.rdram(), s16), std::string(16, 'y'));
    call("zarn_free_config_string", s16);

    // An exhausted heap answers 0 with a line.
    testing::internal::CaptureStdout();
    EXPECT_EQ(call("zarn_alloc", 0x30000000), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "zarn_alloc: no room in the mod heap for 0x30000000 bytes\n");

    // Configuration of an unknown mod index is the empty value.
    h.ctx()->r[reg::a0] = at;
    zarn::find_mod_export_with_index("zarn_get_config_u32")(h.rdram(), h.ctx(), 999);
    EXPECT_EQ(h.v0(), 0u);
    zarn::find_mod_export_with_index("zarn_get_config_string")(h.rdram(), h.ctx(), 999);
    EXPECT_EQ(h.v0(), 0u);
}

} // namespace
