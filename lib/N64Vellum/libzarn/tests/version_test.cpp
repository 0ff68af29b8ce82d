/*
 * Checks zarn's version parser with a table of accepted and rejected texts, and its formatter with
 * two fixed values. The output starts with a sentinel value, so rejected text must leave it
 * unchanged.
 */
#include "zarn/version.hpp"

#include <gtest/gtest.h>

TEST(Version, ParsesAndRejectsAsTheTextFormSays) {
    struct Case {
        const char* text;
        bool ok;
        zarn::Version expected;
    };
    // Each number may reach 65535. Cut to 16 bits, 65536 would become 0 and 70000 would become
    // 4464, so both must be rejected.
    const Case cases[] = {
        {"1.2.3", true, {1, 2, 3, ""}},
        {"1.2.3-beta", true, {1, 2, 3, "-beta"}},
        {"1.2.3+build.5", true, {1, 2, 3, "+build.5"}},
        {"65535.0.65535", true, {65535, 0, 65535, ""}},
        {"1.2.3beta", false, {}},
        {"1.2", false, {}},
        {"1..3", false, {}},
        {"1.2.", false, {}},
        {"65536.0.0", false, {}},
        {"70000.0.0", false, {}},
        {"1.2.65536", false, {}},
        {"", false, {}},
        {".1.2", false, {}},
        {"a.b.c", false, {}},
    };
    for (const auto& c : cases) {
        zarn::Version v{9, 9, 9, "untouched"};
        EXPECT_EQ(zarn::version_from_string(c.text, v), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(v, c.expected) << c.text;
        else
            EXPECT_EQ(v, (zarn::Version{9, 9, 9, "untouched"})) << c.text;
    }
}

TEST(Version, TextForm) {
    EXPECT_EQ(zarn::version_to_string({0, 1, 0, ""}), "0.1.0");
    EXPECT_EQ(zarn::version_to_string({10, 20, 30, "-rc1"}), "10.20.30-rc1");
}
