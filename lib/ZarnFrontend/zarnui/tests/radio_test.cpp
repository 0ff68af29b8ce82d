// Radio groups: selection by clicks, by index and by input value, looks, and navigation at the ends.
#include "zarnui/radio.hpp"

#include "ui_fixture.hpp"

namespace zarnui::test {
namespace {

// Builds radio groups in an already open context and drives them by events, by index and by input
// value. Looks are read from the properties set on the toolkit's elements, and checked() condenses
// a group into a short string that a table can compare.
class Radios : public OpenContextTest {
protected:
    Radio* make(int count) {
        auto* r = context.create_element<Radio>(root);
        for (int i = 0; i < count; ++i) r->add_option("Option " + std::to_string(i));
        return r;
    }
    // Gives one character per option: x for checked, p for an option that is the primary focus
    // without being checked, a dot for neither. Three options with the last selected read "..x"; a
    // p would show that focus entry and selection have drifted apart.
    static std::string checked(Radio* r) {
        std::string s;
        for (RadioOption* o : r->options)
            s += o->is_style_enabled("checked") ? 'x' : (o->is_primary_focus() ? 'p' : '.');
        return s;
    }
};

TEST_F(Radios, SelectionTable) {
    Radio* r = make(3);
    std::vector<uint32_t> reported;
    r->add_index_changed_callback([&](uint32_t i) { reported.push_back(i); });
    struct Step {
        const char* what;
        std::function<void()> act;
        uint32_t index;
        const char* checked;
        std::vector<uint32_t> reported;
    };
    // The steps build on each other, and reported holds all callback values so far. It gains one
    // entry in the whole table, the 2 from clicking an unselected option: clicking the selected
    // one and setting by index or value report nothing.
    const Step steps[] = {
        {"first option selected", [] {}, 0, "x..", {}},
        {"click the selected one",
         [&] {
             r->options[0]->handle_event({EventType::Click, EventClick{}});
         },
         0,
         "x..",
         {}},
        {"click the third",
         [&] {
             r->options[2]->handle_event({EventType::Click, EventClick{}});
         },
         2,
         "..x",
         {2}},
        {"set_index, silent", [&] { r->set_index(1); }, 1, ".x.", {2}},
        {"set_index beyond", [&] { r->set_index(7); }, 7, "...", {2}},
        {"float 2.9 truncates", [&] { r->set_input_value(2.9f); }, 2, "..x", {2}},
        {"double 0.5", [&] { r->set_input_value(0.5); }, 0, "x..", {2}},
        {"empty value", [&] { r->set_input_value(std::monostate{}); }, 0, "x..", {2}},
        {"u32", [&] { r->set_input_value(uint32_t(1)); }, 1, ".x.", {2}},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(r->get_index(), s.index) << s.what;
        // std::get throws when the variant holds another type, so this also checks that the value
        // is handed out as uint32_t whether it was set as a float, a double or an integer.
        EXPECT_EQ(std::get<uint32_t>(r->get_input_value()), s.index) << s.what;
        EXPECT_EQ(checked(r), s.checked) << s.what;
        EXPECT_EQ(reported, s.reported) << s.what;
        // An index past the end is stored as it is: 7 with three options leaves none checked and
        // no primary focus. For an index below 3 exactly one option is the primary one.
        int primaries = 0;
        for (RadioOption* o : r->options) primaries += o->is_primary_focus() ? 1 : 0;
        EXPECT_EQ(primaries, s.index < 3 ? 1 : 0) << s.what << ": the checked option is the row's entry";
    }
}

TEST_F(Radios, LooksAndDisabling) {
    Radio* r = make(2);
    RadioOption* o = r->options[1];
    // Reads the property set on the element itself, not an inherited one, so a look that was not
    // applied to the option cannot pass by way of its parent.
    auto colour = [&](RadioOption* e) { return e->get_base()->GetLocalProperty(Rml::PropertyId::Color)->GetColour(); };
    auto theme = [](ThemeColor c) {
        const uint8_t* v = get_theme_color(c);
        return Rml::Colourb(v[0], v[1], v[2], v[3]);
    };
    EXPECT_EQ(o->get_base()->GetTagName(), "label");
    EXPECT_EQ(colour(o), theme(ThemeColor::TextInactive));
    EXPECT_EQ(colour(r->options[0]), theme(ThemeColor::White)) << "checked";
    EXPECT_EQ(r->options[0]->get_base()->GetLocalProperty(Rml::PropertyId::BorderBottomColor)->GetColour().alpha, 255)
        << "the underline shows";
    o->handle_event({EventType::Hover, EventHover{true}});
    EXPECT_EQ(colour(o), theme(ThemeColor::WhiteA80));
    o->set_text("<b>x</b>");
    context.process_updates();
    // Both directions are checked: no raw tag may be in the markup, and the escaped form must be
    // there, so text that vanished altogether fails too.
    EXPECT_EQ(o->get_base()->GetInnerRML().find("<b>"), std::string::npos) << "text stays text";
    EXPECT_NE(o->get_base()->GetInnerRML().find("&lt;b&gt;"), std::string::npos);
    r->set_enabled(false);
    for (RadioOption* e : r->options) {
        EXPECT_FLOAT_EQ(e->get_base()->GetLocalProperty(Rml::PropertyId::Opacity)->GetFloat(), 0.5f);
        EXPECT_EQ(e->get_base()->GetLocalProperty(Rml::PropertyId::Focus)->ToString(), "none");
    }
    // A click on a greyed option (the toolkit's click, as the pointer makes it) changes nothing.
    int changes = 0;
    // The click is sent through the toolkit's element instead of handle_event(), so it takes the
    // route a pointer click takes. The same click is repeated after enabling, where it must select
    // option 1 and report once.
    r->on_change.push_back([&](uint32_t) { ++changes; });
    o->get_base()->Click();
    EXPECT_EQ(r->get_index(), 0u);
    EXPECT_EQ(changes, 0);
    r->set_enabled(true);
    EXPECT_EQ(o->get_base()->GetLocalProperty(Rml::PropertyId::Focus)->ToString(), "auto");
    o->get_base()->Click();
    EXPECT_EQ(r->get_index(), 1u);
    EXPECT_EQ(changes, 1);
}

TEST_F(Radios, FocusPulsesAndReportsToTheGroup) {
    Radio* r = make(2);
    std::vector<bool> focus;
    r->set_focus_callback([&](bool f) { focus.push_back(f); });
    r->options[1]->handle_event({EventType::Focus, EventFocus{true}});
    context.process_updates();
    const Rml::Colourb c = r->options[1]->get_base()->GetLocalProperty(Rml::PropertyId::Color)->GetColour();
    // The focus colour moves with time, so a bound is checked instead of one exact colour; it has
    // to hold at whatever point of the pulse the update falls.
    EXPECT_GE(c.red, 247) << "between Secondary and SecondaryL";
    r->options[1]->handle_event({EventType::Focus, EventFocus{false}});
    EXPECT_EQ(focus, (std::vector<bool>{true, false}));
}

TEST_F(Radios, NavigationReachesTheEnds) {
    auto* target = context.create_element<Button>(root, "b", ButtonStyle::Primary, 48u);
    // Returns "unset" for a missing property, which keeps it apart from "none", a link that was
    // switched off on purpose.
    auto nav = [](Element* e, Rml::PropertyId id) {
        const Rml::Property* p = e->get_base()->GetLocalProperty(id);
        return p != nullptr ? p->ToString() : std::string("unset");
    };
    Radio* r = make(3);
    r->set_nav_none(NavDirection::Right);
    r->set_nav_none(NavDirection::Up);
    // Right is a direction along the row, so blocking it changes the last option alone. Up leads
    // out of the row from every option and is therefore blocked on each of them.
    EXPECT_EQ(nav(r->options[2], Rml::PropertyId::NavRight), "none");
    EXPECT_NE(nav(r->options[1], Rml::PropertyId::NavRight), "none") << "inner links stay";
    for (RadioOption* o : r->options) EXPECT_EQ(nav(o, Rml::PropertyId::NavUp), "none");
    Radio* single = make(1);
    single->set_nav(NavDirection::Left, target);
    single->set_nav(NavDirection::Right, target);
    // A single option is both the first and the last, so both outward links land on it and must
    // name the same target. Two missing links would also compare equal, which the next check rules
    // out.
    EXPECT_EQ(nav(single->options[0], Rml::PropertyId::NavLeft), nav(single->options[0], Rml::PropertyId::NavRight));
    EXPECT_NE(nav(single->options[0], Rml::PropertyId::NavLeft), "unset");
}

} // namespace
} // namespace zarnui::test
