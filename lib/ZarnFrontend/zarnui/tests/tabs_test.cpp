// Tab strips: activation, stepping to enabled tabs with wrap-around, disabling the active tab,
// and the focused tab's pulse; and the configuration page frame around them.
#include "zarnui/config_page.hpp"
#include "zarnui/tabs.hpp"

#include "ui_fixture.hpp"

namespace zarnui::test {
namespace {

// Drives a strip of tabs built under the fixture's root with direct calls and synthetic events,
// then compares the active index, the drawn look and the callback's reports. The callback adds to
// one shared list that is not emptied within a test, so expected reports are the whole history so
// far. Colour changes that depend on time appear after an update pass, which the tests run by
// hand. The last test covers the page frame, whose rounded corners and header and footer layout
// are checked in pixels.
class Tabs : public OpenContextTest {
protected:
    TabSet* strip(int n) {
        auto* s = context.create_element<TabSet>(root);
        // The callback is set before any tab is added, so a report made while the first tab
        // becomes active would show up in the list.
        s->set_tab_changed_callback([this](int i) { reported.push_back(i); });
        for (int i = 0; i < n; ++i) EXPECT_EQ(s->add_tab("Tab " + std::to_string(i)), i);
        return s;
    }
    // Gives one character per tab: '-' for disabled, 'A' when the active flag, the checked style,
    // the primary focus and a visible line all agree, and '.' otherwise. A tab that is only partly
    // active therefore reads as '.', and the row fails.
    static std::string looks(TabSet* s) {
        std::string r;
        for (Tab* t : s->tabs) {
            const bool lit =
                t->indicator->get_base()->GetLocalProperty(Rml::PropertyId::BackgroundColor)->GetColour().alpha != 0;
            r += !t->is_enabled()                                                              ? '-'
                 : t->active && t->is_style_enabled("checked") && t->is_primary_focus() && lit ? 'A'
                                                                                               : '.';
        }
        return r;
    }
    std::vector<int> reported;
};

TEST_F(Tabs, ActivationTable) {
    TabSet* s = strip(3);
    struct Step {
        const char* what;
        std::function<void()> act;
        int active;
        const char* looks;
        std::vector<int> reported;
    };
    // The steps share one strip, so each starts where the last one ended. Disabling active tab 1
    // moves on to 2. Disabling 2 then wraps past the end to 0, and disabling 0 leaves nothing,
    // which is reported as -1. Enabling tab 1 afterwards does not make it active.
    const Step steps[] = {
        {"first tab active, silently", [] {}, 0, "A..", {}},
        {"the active index again", [&] { s->set_active_tab(0, true); }, 0, "A..", {}},
        {"past the end", [&] { s->set_active_tab(3, true); }, 0, "A..", {}},
        {"without notify", [&] { s->set_active_tab(2, false); }, 2, "..A", {}},
        {"a click",
         [&] {
             s->tabs[1]->handle_event({EventType::Click, EventClick{}});
         },
         1,
         ".A.",
         {1}},
        {"disable the active tab", [&] { s->set_tab_enabled(1, false); }, 2, ".-A", {1, 2}},
        {"disable the active last tab: wraps", [&] { s->set_tab_enabled(2, false); }, 0, "A--", {1, 2, 0}},
        {"disable the last enabled", [&] { s->set_tab_enabled(0, false); }, -1, "---", {1, 2, 0, -1}},
        {"outside the strip", [&] { s->set_tab_enabled(5, true); }, -1, "---", {1, 2, 0, -1}},
        {"enable one again", [&] { s->set_tab_enabled(1, true); }, -1, "-.-", {1, 2, 0, -1}},
    };
    for (const Step& st : steps) {
        st.act();
        EXPECT_EQ(s->get_active_tab(), st.active) << st.what;
        const std::string l = looks(s);
        for (size_t i = 0; i < l.size(); ++i) {
            // A disabled tab is taken out of the layout, not just dimmed.
            EXPECT_EQ(s->tabs[i]->get_display(), l[i] == '-' ? Display::None : Display::Block) << st.what;
        }
        EXPECT_EQ(l, st.looks) << st.what;
        EXPECT_EQ(reported, st.reported) << st.what;
    }
}

TEST_F(Tabs, FindEnabledTabWraps) {
    TabSet* empty = strip(0);
    // An empty strip has no index 0, yet the search still answers -1.
    EXPECT_EQ(empty->find_enabled_tab(0, 1), -1);
    TabSet* s = strip(4);
    struct Case {
        const char* disabled;
        int from, step, want;
    };
    // The digits name the disabled tabs. With "01", stepping back from 2 skips 1 and 0 and wraps
    // to 3. The search goes full circle, so the start itself is the last candidate. With all four
    // disabled the answer is -1, also for starts such as 7 and -1.
    const Case cases[] = {
        {"", 3, 1, 0},    {"", 0, -1, 3},     {"", 1, 1, 2},      {"0", 3, 1, 1},
        {"01", 2, -1, 3}, {"12", 0, 1, 3},    {"013", 2, 1, 2},   {"013", 2, -1, 2}, // only `from` is left: itself
        {"023", 2, 1, 1}, {"0123", 2, 1, -1}, {"0123", 7, 1, -1}, {"0123", -1, -1, -1},
    };
    for (const Case& c : cases) {
        // All four flags are set again for each case, so no case inherits disabled tabs from the
        // one before. The active tab may move meanwhile, but the search starts from the index
        // passed in.
        for (int i = 0; i < 4; ++i)
            s->set_tab_enabled(i, std::string(c.disabled).find(char('0' + i)) == std::string::npos);
        EXPECT_EQ(s->find_enabled_tab(c.from, c.step), c.want)
            << c.disabled << " from " << c.from << " step " << c.step;
    }
}

TEST_F(Tabs, TheFocusedActiveTabPulses) {
    TabSet* s = strip(2);
    Tab* t = s->tabs[0];
    // Reads the colour anew on each call, so the same lambda serves before, during and after the
    // pulse.
    auto indicator = [&] {
        return t->indicator->get_base()->GetLocalProperty(Rml::PropertyId::BackgroundColor)->GetColour();
    };
    const uint8_t* solid = get_theme_color(ThemeColor::BorderSolid);
    EXPECT_EQ(indicator(), Rml::Colourb(solid[0], solid[1], solid[2], solid[3]));
    t->handle_event({EventType::Focus, EventFocus{true}});
    // The focus event alone is not enough: the pulsing colour is written during an update pass.
    context.process_updates();
    const Rml::Colourb pulsed = indicator();
    // The pulse depends on the time of the pass, so only a lower bound on red is checked instead
    // of an exact colour.
    EXPECT_GE(pulsed.red, 240) << "between Secondary and SecondaryL";
    EXPECT_EQ(t->get_base()->GetLocalProperty(Rml::PropertyId::Color)->GetColour(), pulsed)
        << "text and line pulse together";
    t->handle_event({EventType::Focus, EventFocus{false}});
    context.process_updates();
    EXPECT_EQ(indicator(), pulsed) << "the line keeps its last colour";
}

TEST_F(Tabs, PageFrameCornersAndStrips) {
    // The fixed width of 800 is what the positions below are computed from.
    root->set_width(800, Unit::Px);
    root->set_height(400, Unit::Px);
    auto* page = context.create_element<ConfigPage>(root, 0u);
    auto radius = [&] {
        return page->get_base()->GetLocalProperty(Rml::PropertyId::BorderBottomLeftRadius)->GetFloat();
    };
    EXPECT_EQ(radius(), 16.f);
    EXPECT_EQ(page->header->get_display(), Display::None);
    EXPECT_EQ(page->footer->get_display(), Display::None);
    ConfigHeaderFooter* footer = page->show_footer();
    // The rounding belongs to whatever sits at the bottom: the footer takes the 16 over and the
    // page drops to 0, until hiding the footer gives it back.
    EXPECT_EQ(radius(), 0.f);
    EXPECT_EQ(footer->get_base()->GetLocalProperty(Rml::PropertyId::BorderBottomRightRadius)->GetFloat(), 16.f);
    page->hide_footer();
    EXPECT_EQ(radius(), 16.f);
    ConfigHeaderFooter* header = page->show_header();
    auto box = [&](Element* parent, float w) {
        auto* e = context.create_element<Element>(parent, 0u, "div", false);
        e->set_width(w, Unit::Px);
        e->set_height(10, Unit::Px);
        return e;
    };
    Element* a = box(header->left, 30);
    Element* b = box(header->left, 30);
    Element* c = box(header->right, 50);
    Element* left_half = box(page->body->left, 10);
    Element* right_half = box(page->body->right, 10);
    // Queued updates must be applied before the layout runs, since the positions read below come
    // from that layout.
    context.process_updates();
    rml()->Update();
    EXPECT_FLOAT_EQ(a->get_absolute_left(), 20) << "after the strip's padding";
    // The strip pads by 20, so the second box starts at 20 + 30 + 8 = 58, and the right-hand box
    // ends at 800 - 20 = 780.
    EXPECT_FLOAT_EQ(b->get_absolute_left(), 58) << "8 dp after the first";
    EXPECT_FLOAT_EQ(c->get_absolute_left() + 50, 780) << "at the end";
    EXPECT_FLOAT_EQ(right_half->get_absolute_left() - left_half->get_absolute_left(), 400) << "halves share the width";
}

} // namespace
} // namespace zarnui::test
