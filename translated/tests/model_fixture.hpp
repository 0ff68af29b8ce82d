// Shared set-up of the model, texture and picture tests: a synthetic cartridge whose archive holds
// the test's own files, the archive's tables read in, and the records the tests use.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_fixture.hpp"
#include "zarn/cart.hpp"
#include "zarn_test/model_assets.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace core_test {

class ArchiveTest : public testing::Test {
protected:
    static constexpr uint32_t kRec = 0x80300000;
    // Boots the archive with files 1..n; the heap then holds only its two tables.
    void boot(const std::vector<std::vector<uint8_t>>& files) {
        std::vector<zarn_test::CartFile> cart_files;
        for (const auto& f : files) cart_files.push_back(zarn_test::CartFile::plain(f));
        zarn_test::SyntheticCart cart;
        cart.files(cart_files);
        zarn::take_rom_image(cart.native());
        h.call(game::asset_table_init);
        base_live = live();
    }
    uint32_t live() const { return h.read_u32(game::data::heap_live_count); }
    std::vector<uint32_t> words_at(uint32_t at, size_t n) const { return h.read_words(at, 2 * n); }
    // The game's lines of a call's standard error.
    template <class F>
    std::string log_of(F&& f) {
        return core_test::game_lines_of(std::forward<F>(f));
    }
    zarn_test::RdramHarness h;
    Fakes fakes;
    uint32_t base_live = 0;
};

} // namespace core_test
