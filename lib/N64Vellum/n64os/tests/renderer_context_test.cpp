/*
 * Checks the process-wide renderer callbacks, with their built-in fallbacks or fatal exit when one
 * is not registered, and the stored graphics configuration, which is set and read by value.
 */
#include "n64os/renderer_context.hpp"

#include <gtest/gtest.h>

namespace rc = n64os::renderer;

TEST(RendererContext, ApiDisplayNamesWithoutAndWithACallback) {
    rc::store_renderer_callbacks({});
    const std::pair<int32_t, const char*> cases[] = {
        {0, "Auto"},
        {1, "D3D12"},
        {2, "Vulkan"},
        {3, "Metal"},
        {4, "[Unknown graphics API]"},
        {-1, "[Unknown graphics API]"},
    };
    for (const auto& [api, name] : cases) EXPECT_EQ(rc::graphics_api_display_name(api), name) << api;

    // A registered name callback replaces the built-in table, so 4 gets a name it lacked above.
    // The create callback stays null.
    rc::store_renderer_callbacks({nullptr, [](int32_t api) { return std::string("custom ") + std::to_string(api); }});
    EXPECT_EQ(rc::graphics_api_display_name(4), "custom 4");
    rc::store_renderer_callbacks({});
}

TEST(RendererContextDeathTest, CreatingWithoutTheCallbackIsFatal) {
    rc::store_renderer_callbacks({});
    // Runs in a child process, because the call ends the process with code 1.
    EXPECT_EXIT(rc::create_render_context(nullptr, {}, false), testing::ExitedWithCode(1),
                "The mandatory render callback `create_render_context` was not registered");
}

TEST(GraphicsConfig, SetCopiesEveryFieldAndGetReturnsACopy) {
    // Relies on no earlier set_graphics_config call in this process.
    EXPECT_FALSE(rc::get_graphics_config().developer_mode);
    rc::GraphicsConfig c;
    c.developer_mode = true;
    c.res_option = 1;
    c.wm_option = 2;
    c.hr_option = 3;
    c.api_option = 2;
    c.ar_option = 4;
    c.msaa_option = 5;
    c.rr_option = 6;
    c.hpfb_option = 7;
    c.rr_manual_value = 144;
    c.ds_option = 8;
    rc::set_graphics_config(c);
    // Changing the caller's struct after the set must not reach the stored copy, which still reads
    // 1.
    c.res_option = 99;
    rc::GraphicsConfig got = rc::get_graphics_config();
    EXPECT_TRUE(got.developer_mode);
    EXPECT_EQ(got.res_option, 1);
    EXPECT_EQ(got.wm_option, 2);
    EXPECT_EQ(got.hr_option, 3);
    EXPECT_EQ(got.api_option, 2);
    EXPECT_EQ(got.ar_option, 4);
    EXPECT_EQ(got.msaa_option, 5);
    EXPECT_EQ(got.rr_option, 6);
    EXPECT_EQ(got.hpfb_option, 7);
    EXPECT_EQ(got.rr_manual_value, 144);
    EXPECT_EQ(got.ds_option, 8);
}
