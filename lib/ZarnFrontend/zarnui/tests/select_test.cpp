// Selects and pill buttons built from code: entries, change reports and the pill's geometry.
#include "zarnui/select.hpp"

#include "ui_fixture.hpp"

namespace zarnui::test {
namespace {

class Selects : public OpenContextTest {
protected:
    // The property must already be set on this element: GetLocalProperty does not look at the
    // parents and returns null when it finds nothing. GetFloat gives the bare number without its
    // unit.
    static float local(Element* e, Rml::PropertyId id) { return e->get_base()->GetLocalProperty(id)->GetFloat(); }
};

TEST_F(Selects, ChangesMarkEveryMatchAndReportTheLast) {
    // Two entries share the value "dup", and the tag tells them apart in the log, where the third
    // entry reads "Three3@2": text, tag, then index.
    const std::vector<SelectOption> entries = {{"One", "a", 1}, {"Two", "dup", 2}, {"Three", "dup", 3}};
    auto* none = context.create_element<Select>(root, entries, "");
    EXPECT_EQ(none->selected_index, -1) << "an empty value chooses nothing";
    for (Option* o : none->option_elements) EXPECT_FALSE(o->active);
    auto* s = context.create_element<Select>(root, entries, "a");
    EXPECT_EQ(s->selected_index, 0);
    EXPECT_EQ(s->wrapper->get_children(), (std::vector<Element*>{s, s->ring, s->caret}))
        << "the wrapper holds all three";
    EXPECT_EQ(s->get_parent(), s->wrapper);
    EXPECT_EQ(s->option_elements[0]->get_base()->GetAttribute("value", std::string()), "a");
    std::vector<std::string> log;
    s->add_option_selected_callback(
        [&](SelectOption& o, int i) { log.push_back(o.text + std::to_string(o.tag) + "@" + std::to_string(i)); });
    struct Step {
        const char* value;
        int index;
        const char* active;
        std::vector<std::string> log;
    };
    // The steps run in order on one select and the log is never cleared, so each row lists all
    // reports so far. "dup" activates entries 1 and 2 but reports only index 2.
    const Step steps[] = {
        {"dup", 2, ".xx", {"Three3@2"}},
        {"nothing", 2, "...", {"Three3@2"}}, // no match: index and callbacks untouched
        {"a", 0, "x..", {"Three3@2", "One1@0"}},
    };
    for (const Step& st : steps) {
        s->handle_event({EventType::Text, EventText{st.value}});
        EXPECT_EQ(s->selected_index, st.index) << st.value;
        std::string active;
        // Adds one character per option: x when the active field and the "active" style are both
        // on, a dot when both are off, and ? when they disagree, which no expected string
        // contains.
        for (Option* o : s->option_elements)
            active += o->active == o->is_style_enabled("active") ? (o->active ? 'x' : '.') : '?';
        EXPECT_EQ(active, st.active) << st.value;
        EXPECT_EQ(log, st.log) << st.value;
    }
    // A lookup by an unknown value throws, unlike the text event above, which ignores it.
    EXPECT_THROW(s->get_select_child("nothing"), std::runtime_error);
}

TEST_F(Selects, PillButtonSizesAndLooks) {
    struct Case {
        int size;
        const char* svg;
        const char* text;
        float icon, side, margin;
    };
    // An icon of -1 means no icon is expected, and a margin of -1 no label. A margin of 0 expects
    // a label but leaves its margin unchecked.
    const Case cases[] = {
        {72, "i.svg", "Go", 40, 16, 8},
        {32, "i.svg", "", 12, 6, -1},
        {20, "", "Go", -1, 2, 0},
        {48, "i.svg", "Go", 32, 16, 8},
    };
    for (const Case& c : cases) {
        auto* p = context.create_element<PillButton>(root, c.text, c.svg, ButtonStyle::Basic, c.size);
        // For size 72 the height is 69.8 and the radius half of that, 34.9.
        EXPECT_NEAR(local(p, Rml::PropertyId::Height), float(c.size) - 2.2f, 1e-4) << c.size;
        EXPECT_NEAR(local(p, Rml::PropertyId::BorderTopLeftRadius), (float(c.size) - 2.2f) / 2, 1e-4) << c.size;
        EXPECT_FLOAT_EQ(local(p, Rml::PropertyId::PaddingLeft), c.side) << c.size;
        EXPECT_EQ(p->icon != nullptr, c.icon > 0) << c.size;
        if (p->icon != nullptr) {
            EXPECT_FLOAT_EQ(local(p->icon, Rml::PropertyId::Height), c.icon) << c.size;
        }
        EXPECT_EQ(p->label != nullptr, c.margin >= 0) << c.size;
        if (p->label != nullptr && c.margin > 0) {
            EXPECT_FLOAT_EQ(local(p->label, Rml::PropertyId::MarginLeft), c.margin);
        }
        // Ghost: unframed at rest, framed at alpha 77 when hovered.
        EXPECT_EQ(p->get_base()->GetLocalProperty(Rml::PropertyId::BorderTopColor)->GetColour().alpha, 0);
        p->handle_event({EventType::Hover, EventHover{true}});
        EXPECT_EQ(p->get_base()->GetLocalProperty(Rml::PropertyId::BorderTopColor)->GetColour().alpha, 77);
    }
    auto* p = context.create_element<PillButton>(root, "Go", "", ButtonStyle::Danger, 48);
    EXPECT_EQ(p->get_base()->GetLocalProperty(Rml::PropertyId::BorderTopColor)->GetColour().alpha, 204);
    EXPECT_EQ(p->get_base()->GetLocalProperty(Rml::PropertyId::BackgroundColor)->GetColour().alpha, 13);
    // Disabling comes before the hover event, so the event still arrives but must not switch the
    // style on.
    p->set_enabled(false);
    p->handle_event({EventType::Hover, EventHover{true}});
    EXPECT_FALSE(p->is_style_enabled("hover")) << "no hover look while disabled";
}

} // namespace
} // namespace zarnui::test
