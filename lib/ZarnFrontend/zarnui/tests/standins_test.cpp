/*
 * Finalizes the configurations twice; the first call must succeed, so nothing in this process may
 * have finalized them earlier.
 */
#include "zarnui/zarnui.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Config, FinalizeTwiceThrows) {
    zarnui::config::finalize();
    try {
        zarnui::config::finalize();
        FAIL() << "second finalize must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Configurations have already been loaded.");
    }
}
