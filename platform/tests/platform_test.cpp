#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pthread.h>

TEST(Env, IntegersParseWithoutExceptionsAndBadValuesAreAbsent) {
    struct Case { const char* value; std::optional<long long> expected; };
    const Case cases[] = {
        {"7", 7}, {"-2", -2}, {"  12", 12}, {"0", 0},
        {"", std::nullopt}, {"abc", std::nullopt}, {"3x", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        setenv("ZARN_TEST_INT", c.value, 1);
        EXPECT_EQ(platform::env_integer("ZARN_TEST_INT"), c.expected) << "value '" << c.value << "'";
    }
    unsetenv("ZARN_TEST_INT");
    EXPECT_FALSE(platform::env_integer("ZARN_TEST_INT").has_value());
}

TEST(Folders, LocalAppDataFollowsXdg) {
    setenv("XDG_DATA_HOME", "/tmp/zarn-xdg", 1);
    EXPECT_EQ(platform::local_app_data_folder(), std::filesystem::path("/tmp/zarn-xdg"));
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/tmp/zarn-home", 1);
    EXPECT_EQ(platform::local_app_data_folder(), std::filesystem::path("/tmp/zarn-home/.local/share"));
}

TEST(Threads, LongNamesAreCutToFifteenBytes) {
    platform::set_current_thread_name("A very long thread name");
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    EXPECT_STREQ(buf, "A very long thr");
}
