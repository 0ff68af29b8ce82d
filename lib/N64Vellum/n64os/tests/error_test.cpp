/*
 * Checks two ways of reporting an error: a message that goes to stderr and, once a callback is
 * stored, to that callback as well, and a fatal exit that ends the process with the given status
 * and names its caller.
 */
#include "n64os/error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string g_boxed;
void record_box(const char* text) { g_boxed = text; }
} // namespace

TEST(ErrorExits, ShowErrorMessageLogsAndBoxesOnlyWithACallback) {
    testing::internal::CaptureStderr();
    n64os::show_error_message("Before the callback");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Before the callback\n");
    EXPECT_TRUE(g_boxed.empty());

    n64os::store_error_callback({record_box});
    testing::internal::CaptureStderr();
    n64os::show_error_message("Failed to allocate memory!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to allocate memory!\n");
    EXPECT_EQ(g_boxed, "Failed to allocate memory!");
    // A stored callback would outlast this test, so it is cleared here.
    n64os::store_error_callback({});
}

TEST(ErrorExitsDeathTest, FatalExitEndsWithTheStatusAndNamesTheCaller) {
    EXPECT_EXIT(n64os::fatal_exit("src/x", 12, "register_game", 1), testing::ExitedWithCode(1),
                "Exiting with exit status '1'. Function register_game, at file src/x:12");
}
