/*
 * Exercises an options store from registration through edits, apply and revert to the queue of UI
 * updates. Tests register options, set values, then compare the applied value, the temporary
 * value, the recorded callback calls and the pending updates. Pending updates name an option by
 * its index, which follows registration order, so the order of the add calls decides the indices a
 * test expects. A store built with true as last argument holds edits back until they are applied;
 * with false they take effect at once. The last test drains the queue while a second thread fills
 * it.
 */
#include "zarn/config/config.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

using zarn::config::Config;
using zarn::config::ConfigOptionUpdateType;
using zarn::config::ConfigValue;
using zarn::config::OptionChangeContext;

// One recorded callback call. Member order matches the {n, o, x} used in push_back, and the
// defaulted comparison lets a test check a whole call sequence at once.
struct Change {
    ConfigValue now, old;
    OptionChangeContext context;
    bool operator==(const Change&) const = default;
};

// Registers indices 0, 1 and 2 with defaults 2, 60 and false. The tests rely on these defaults, on
// the order and on there being exactly three options.
void add_graphics_like(Config& c) {
    c.add_enum_option("res_option", "Resolution", "", {{0, "Original"}, {1, "Original2x"}, {2, "Auto"}}, 2);
    c.add_number_option("rr_manual_value", "Rate", "", 20, 360, 1, 0, false, 60);
    c.add_bool_option("developer_mode", "Dev", "", false);
}

TEST(ConfigStore, WithoutConfirmationValuesApplyAtOnce) {
    Config c("Sound", "sound", false);
    c.add_percent_number_option("main_volume", "Volume", "", 100);
    std::vector<Change> seen;
    c.add_option_change_callback("main_volume", [&](ConfigValue n, ConfigValue o, OptionChangeContext x) {
        seen.push_back({n, o, x});
    });
    c.set_option_value("main_volume", 40.0);
    c.set_option_value("main_volume", 40.0); // unchanged: no call
    c.set_option_value("nothing", 1.0);      // unknown: ignored
    EXPECT_EQ(c.get_option_value("main_volume"), ConfigValue(40.0));
    // The temporary read falls back to 100.0, the registered default, and not to the current 40.0.
    EXPECT_EQ(c.get_temp_option_value("main_volume"), ConfigValue(100.0)) << "the temporary map stays empty";
    EXPECT_EQ(seen, (std::vector<Change>{{40.0, 100.0, OptionChangeContext::Permanent}}));
    EXPECT_FALSE(c.has_unapplied_changes());
    EXPECT_EQ(c.get_option_value("nothing"), ConfigValue{});

    // A percent option is stored as ordinary number data with a fixed range of 0 to 100; only the
    // percent flag sets it apart.
    const auto& opt = std::get<zarn::config::NumberOptionData>(c.get_option("main_volume").type_data);
    EXPECT_EQ(opt.min, 0.0);
    EXPECT_EQ(opt.max, 100.0);
    EXPECT_EQ(opt.step, 1.0);
    EXPECT_EQ(opt.precision, 0);
    EXPECT_TRUE(opt.percent);
}

TEST(ConfigStore, ConfirmationKeepsEditsApartUntilApplied) {
    Config c("Graphics", "graphics", true);
    add_graphics_like(c);
    std::vector<Change> seen;
    c.add_option_change_callback("res_option", [&](ConfigValue n, ConfigValue o, OptionChangeContext x) {
        seen.push_back({n, o, x});
    });

    c.set_option_value("res_option", uint32_t(1));
    EXPECT_EQ(c.get_option_value("res_option"), ConfigValue(uint32_t(2)));
    EXPECT_EQ(c.get_temp_option_value("res_option"), ConfigValue(uint32_t(1)));
    EXPECT_TRUE(c.has_unapplied_changes());
    // Pending state depends on values, not on whether an option was touched: setting 2 again while
    // 2 is applied leaves nothing to apply.
    c.set_option_value("res_option", uint32_t(2)); // back to the applied value
    EXPECT_FALSE(c.has_unapplied_changes());

    c.set_option_value("res_option", uint32_t(0));
    c.set_option_value("developer_mode", true);
    // Drops the updates queued so far, so the records counted below come from the revert alone.
    c.pending_updates.clear();
    c.revert_temp_option_values();
    EXPECT_FALSE(c.has_unapplied_changes());
    EXPECT_EQ(c.get_temp_option_value("res_option"), ConfigValue(uint32_t(2)));
    EXPECT_EQ(c.get_temp_option_value("developer_mode"), ConfigValue(false));
    ASSERT_EQ(c.pending_updates.size(), 3u) << "a Value update for every option";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c.pending_updates[i].option_index, i);
        EXPECT_EQ(c.pending_updates[i].updates, std::vector<ConfigOptionUpdateType>{ConfigOptionUpdateType::Value});
    }
    // The old value in a Temporary call is the previous temporary value, not the applied one: 2 to
    // 1, 1 to 2, 2 to 0, and the revert itself reports 0 to 2.
    EXPECT_EQ(seen, (std::vector<Change>{{uint32_t(1), uint32_t(2), OptionChangeContext::Temporary},
                                         {uint32_t(2), uint32_t(1), OptionChangeContext::Temporary},
                                         {uint32_t(0), uint32_t(2), OptionChangeContext::Temporary},
                                         {uint32_t(2), uint32_t(0), OptionChangeContext::Temporary}}));
}

TEST(ConfigStore, DependenciesDisableAndHideFromSourceValues) {
    Config c("General", "general", false);
    c.add_enum_option("a", "A", "", {{0, "off"}, {1, "on"}}, 0);
    c.add_bool_option("b", "B", "", false);
    c.add_bool_option("fixed", "Fixed", "", false, /*hidden=*/true);
    c.add_bool_option("h", "H", "", false);
    c.add_option_disabled_dependency("b", "a", {uint32_t(1)});
    c.add_option_hidden_dependency("fixed", "a", {uint32_t(1)});
    c.add_option_hidden_dependency("h", "a", {uint32_t(1)});
    c.add_option_disabled_dependency("b", "nothing", {true}); // unknown source: ignored

    using U = ConfigOptionUpdateType;
    // Returns the kinds from the first record for an index, or an empty list if there is none. The
    // queue is not drained between steps, so the expected lists grow as the test goes on.
    auto updates_of = [&](size_t index) {
        for (const auto& u : c.pending_updates)
            if (u.option_index == index) return u.updates;
        return std::vector<U>{};
    };
    c.set_option_value("a", uint32_t(1));
    EXPECT_TRUE(c.is_option_disabled(1));
    EXPECT_TRUE(c.is_option_hidden(3));
    EXPECT_EQ(updates_of(1), std::vector<U>{U::Disabled});
    EXPECT_EQ(updates_of(3), std::vector<U>{U::Hidden});
    EXPECT_TRUE(updates_of(2).empty()) << "a statically hidden option gets no Hidden update";
    EXPECT_TRUE(c.is_option_hidden(2));
    // The static flag alone makes option 2 hidden; the dependency adds no entry for it to
    // hidden_options.
    EXPECT_EQ(c.hidden_options.count(2), 0u);

    c.set_option_value("a", uint32_t(1)); // same value: nothing queued
    EXPECT_EQ(updates_of(1), std::vector<U>{U::Disabled});
    // Disabled names the property that changed, not its new state, so enabling option 1 again
    // queues a second Disabled and repeated kinds are kept.
    c.set_option_value("a", uint32_t(0));
    EXPECT_FALSE(c.is_option_disabled(1));
    EXPECT_FALSE(c.is_option_hidden(3));
    EXPECT_EQ(updates_of(1), (std::vector<U>{U::Disabled, U::Disabled}));

    // Explicit states and texts queue their kinds on the option's one record.
    c.pending_updates.clear();
    c.set_option_disabled("h", true);
    c.set_option_disabled("h", true); // no change: nothing queued
    c.set_option_disabled_reason("h", "Not available");
    c.set_enum_option_disabled("a", 1, true);
    c.set_option_description("h", "new text");
    EXPECT_EQ(updates_of(3), (std::vector<U>{U::Disabled, U::DisabledReason, U::Description}));
    EXPECT_EQ(updates_of(0), std::vector<U>{U::EnumDisabled});
    EXPECT_TRUE(c.is_enum_option_value_disabled(0, 1));
    EXPECT_FALSE(c.is_enum_option_value_disabled(0, 0));
    EXPECT_EQ(c.get_option_disabled_reason(3), "Not available");
    EXPECT_EQ(c.get_option_disabled_reason(1), "");
    EXPECT_EQ(c.get_option("h").description, "new text");
}

TEST(ConfigStore, LookupErrorsAndDuplicateIds) {
    Config c("Sound", "sound", false);
    for (int i = 0; i < 5; ++i) c.add_bool_option("o" + std::to_string(i), "O", "", false);
    try {
        // Five options have indices 0 to 4, so 5 is the first invalid one. The size_t and
        // std::string arguments select the lookup by index and by id.
        c.get_option(size_t(5));
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Option index out of range: 5");
    }
    try {
        c.get_option(std::string("missing"));
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Option ID not found: missing");
    }
    // A second option with the same id takes the id over and resets its value.
    c.set_option_value("o1", true);
    c.add_number_option("o1", "N", "", 0, 10, 1, 1, false, 3.5);
    EXPECT_EQ(c.get_option_value("o1"), ConfigValue(3.5));
    // The replaced option keeps its place in the schema, giving 5 + 1 entries, while the id now
    // leads to the new one.
    EXPECT_EQ(c.get_config_schema().options.size(), 6u);
    EXPECT_EQ(c.get_option_default_value("missing"), ConfigValue{});
}

} // namespace

TEST(ConfigStore, ApplyingOneOptionLeavesTheOthersPending) {
    Config c("Graphics", "graphics", true);
    add_graphics_like(c);
    std::vector<Change> seen;
    c.add_option_change_callback("res_option", [&](ConfigValue n, ConfigValue o, OptionChangeContext x) {
        seen.push_back({n, o, x});
    });
    c.set_option_value("res_option", uint32_t(1));
    c.set_option_value("developer_mode", true);
    c.apply_option("res_option");
    EXPECT_EQ(c.get_option_value("res_option"), ConfigValue(uint32_t(1)));
    EXPECT_EQ(c.get_option_value("developer_mode"), ConfigValue(false)) << "still pending";
    EXPECT_TRUE(c.has_unapplied_changes());
    ASSERT_EQ(seen.size(), 2u);
    // seen[0] is the Temporary call from the edit. The Permanent call reports the applied value 2
    // as old, although the temporary value was already 1.
    EXPECT_EQ(seen[1], (Change{uint32_t(1), uint32_t(2), OptionChangeContext::Permanent}));
    c.apply_option("developer_mode");
    EXPECT_FALSE(c.has_unapplied_changes());
    c.apply_option("no_such_option"); // nothing happens
    // The callback belongs to res_option, so applying developer_mode adds no call to the list.
    EXPECT_EQ(seen.size(), 2u);
}

// The renderer context queues updates from its own thread while the options page drains them.
TEST(ConfigStore, UpdatesQueuedFromAnotherThreadAreEachDrainedOnce) {
    Config c("Graphics", "graphics", true);
    add_graphics_like(c);
    // Updates left over from registration would be added to drained and upset the exact count.
    c.clear_ui_updates();
    constexpr int kQueued = 2000;
    std::thread producer([&] {
        for (int i = 0; i < kQueued; ++i) c.queue_ui_update(size_t(i % 3), ConfigOptionUpdateType::Disabled);
    });
    size_t drained = 0;
    while (drained < size_t(kQueued)) {
        // Counts kinds rather than records, because one record can gather several updates for the
        // same option between two drains.
        for (const auto& record : c.take_ui_updates()) drained += record.updates.size();
    }
    producer.join();
    EXPECT_EQ(drained, size_t(kQueued));
    // The producer has been joined, so nothing new can arrive; an update still here would mean
    // more came out than the 2000 queued.
    EXPECT_TRUE(c.take_ui_updates().empty());
}
