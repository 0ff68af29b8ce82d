// Option rows over a configuration store: what each kind shows of the store, what it reports
// when edited, and its disabled, hidden and reason states.
#include "zarnui/config_option.hpp"

#include "ui_fixture.hpp"

namespace zarnui::test {
namespace {

using zarn::config::Config;

// Builds the same four options in two stores, one that holds edits back and one that applies them
// at once. Rows made by row() report to two lists, one for edits and one for focus, so a test can
// check both what was reported and in which order.
class OptionRows : public OpenContextTest {
protected:
    void SetUp() override {
        OpenContextTest::SetUp();
        for (Config* c : {&pending, &immediate}) {
            c->add_enum_option("mode", "Mode", "How", {{0, "a", "Alpha"}, {1, "b", "Beta <b>"}, {2, "c", "Gamma"}}, 1);
            c->add_number_option("level", "Level", "", 0, 100, 5, 0, false, 40);
            // The text option is added by hand with no name, which lets a test see how a row
            // without a heading is laid out.
            zarn::config::ConfigOption text;
            text.id = "path";
            text.type = zarn::config::ConfigOptionType::String;
            text.type_data = zarn::config::StringOptionData{"abc"};
            c->add_option(text);
            c->add_bool_option("on", "On", "", true);
        }
    }
    // Creates a row of the wanted kind for an option id. The row gets the option's index and a
    // pointer to the store, so the store has to outlive it, and its callbacks write into this
    // fixture's lists.
    template <typename Row>
    Row* row(Config& c, const char* id) {
        size_t index = c.get_config_schema().option_index.at(id);
        return context.create_element<Row>(
            root, id, index, &c, [this](const std::string& o, ConfigValue v) { changes.emplace_back(o, v); },
            [this](const std::string& o) { focused.push_back(o); });
    }
    static const Rml::Property* local(Element* e, Rml::PropertyId id) { return e->get_base()->GetLocalProperty(id); }
    Config pending{"Pending", "pending", true};
    Config immediate{"Immediate", "immediate", false};
    std::vector<std::pair<std::string, ConfigValue>> changes;
    std::vector<std::string> focused;
};

TEST_F(OptionRows, EachKindShowsTheEditedValueAndReportsEdits) {
    // The edits are made before the rows exist, so what the rows show must come from the store's
    // waiting values at creation.
    pending.set_option_value("mode", uint32_t(2));
    pending.set_option_value("level", 65.0);
    pending.set_option_value("path", std::string("<i>x</i>"));
    pending.set_option_value("on", false);
    auto* e = row<ConfigOptionEnum>(pending, "mode");
    auto* n = row<ConfigOptionNumber>(pending, "level");
    auto* s = row<ConfigOptionString>(pending, "path");
    auto* b = row<ConfigOptionBool>(pending, "on");
    EXPECT_EQ(e->radio->get_index(), 2u) << "the pending value, not the applied one";
    EXPECT_EQ(n->slider->value, 65.0);
    EXPECT_EQ(s->input->text, "<i>x</i>");
    EXPECT_FALSE(b->toggle->is_checked());
    EXPECT_TRUE(changes.empty()) << "showing a value reports nothing";
    EXPECT_EQ(local(s, Rml::PropertyId::PaddingTop)->GetFloat(), 0.f) << "no name: no gap above the control";
    EXPECT_EQ(local(n, Rml::PropertyId::PaddingTop)->GetFloat(), 12.f);

    // One edit per kind, each sent to the inner control and not to the row. The slider goes one
    // step of 5 from 65 to 70, and the text event replaces the whole text instead of adding to it.
    e->radio->options[0]->handle_event({EventType::Click, EventClick{}});
    n->slider->handle_event({EventType::Navigate, EventNavigate{NavDirection::Right}});
    s->input->handle_event({EventType::Text, EventText{"dé"}});
    b->toggle->handle_event({EventType::Click, EventClick{}});
    const std::vector<std::pair<std::string, ConfigValue>> want = {
        {"mode", uint32_t(0)}, {"level", 70.0}, {"path", std::string("dé")}, {"on", true}};
    EXPECT_EQ(changes, want);
    EXPECT_EQ(std::get<uint32_t>(pending.get_temp_option_value("mode")), 2u) << "rows never write the store";

    EXPECT_EQ(focused, (std::vector<std::string>{"mode"})) << "clicking a choice focuses it";
    focused.clear();
    // Entering a row with the pointer reports it and leaving does not, so "level" appears once in
    // the list.
    n->handle_event({EventType::Hover, EventHover{true}});
    n->handle_event({EventType::Hover, EventHover{false}});
    // Focus on a control inside a row is reported with the row's option id, the same as focus on
    // the row itself.
    e->radio->options[1]->handle_event({EventType::Focus, EventFocus{true}});
    s->input->handle_event({EventType::Focus, EventFocus{true}});
    b->handle_event({EventType::Focus, EventFocus{true}});
    EXPECT_EQ(focused, (std::vector<std::string>{"level", "mode", "path", "on"}));
}

TEST_F(OptionRows, EnumChoicesReasonsDisablingAndHiding) {
    // The entries have the values 0, 1 and 2, so 9 matches none. The index then equals the number
    // of entries, one past the last.
    immediate.set_option_value("mode", uint32_t(9));
    auto* e = row<ConfigOptionEnum>(immediate, "mode");
    EXPECT_EQ(e->radio->get_index(), 3u) << "a value no entry has selects nothing";
    for (RadioOption* o : e->radio->options) EXPECT_FALSE(o->is_style_enabled("checked"));
    // Gives one sign per choice, so "+-+" means that only the middle one is disabled.
    auto enabled = [&] {
        std::string s;
        for (RadioOption* o : e->radio->options) s += o->is_enabled() ? '+' : '-';
        return s;
    };
    // Changing the store does not touch the row by itself here; each update call makes it read one
    // aspect again.
    immediate.set_enum_option_disabled("mode", 1, true);
    e->update_value_availability();
    EXPECT_EQ(enabled(), "+-+");
    // Disabling the whole option also covers the choices that were available one by one.
    immediate.set_option_disabled("mode", true);
    e->update_disabled();
    EXPECT_EQ(enabled(), "---");
    EXPECT_TRUE(e->label->is_enabled()) << "the name stays normal";
    // The reason contains markup on purpose. It must arrive escaped, so that it is shown as text
    // and not read as elements.
    immediate.set_option_disabled_reason("mode", "Needs <b>more</b>");
    e->update_disabled_reason();
    context.process_updates();
    EXPECT_NE(e->reason->get_base()->GetInnerRML().find("&lt;b&gt;"), std::string::npos);

    // Hidden while "on" is false; a disabled number stays disabled through hiding and showing.
    immediate.add_option_hidden_dependency("level", "on", {false});
    // Disabled before the row is made, so the constructor has to pick up the state without an
    // update call.
    immediate.set_option_disabled("level", true);
    auto* n = row<ConfigOptionNumber>(immediate, "level");
    EXPECT_FALSE(n->slider->is_enabled());
    immediate.set_option_value("on", false);
    n->update_hidden();
    EXPECT_EQ(n->get_display(), Display::None);
    immediate.set_option_value("on", true);
    n->update_hidden();
    EXPECT_EQ(n->get_display(), Display::Flex);
    // Showing the row again must not enable its control. The row itself stays enabled while the
    // slider keeps the store's disabled state.
    EXPECT_TRUE(n->is_enabled());
    EXPECT_FALSE(n->slider->is_enabled());
    EXPECT_THROW(row<ConfigOptionBool>(immediate, "on")->config->get_option(size_t(99)), std::out_of_range);
}

} // namespace
} // namespace zarnui::test
