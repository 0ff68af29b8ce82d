// Arrow-key navigation through lists, wrapping lists, grids and spatial groups, and what the
// document remembers of focus and hover.
#include "ui_fixture.hpp"

#include <Rml/ElementDocument.h>

namespace zarnui::test {
namespace {

class Navigation : public OpenContextTest {
protected:
    // The row flag sets only the layout and the type sets only how keys move, so a horizontal
    // container needs both for its entries to lie side by side as the keys expect.
    Element* container(Element* parent, NavigationType type, bool row = false) {
        auto* e = context.create_element<Element>(parent, 0u, "div", false);
        if (row) {
            e->set_display(Display::Flex);
            e->set_flex_direction(FlexDirection::Row);
        }
        e->set_as_navigation_container(type);
        return e;
    }
    Button* button(Element* parent, float width = 60) {
        auto* b = context.create_element<Button>(parent, "B", ButtonStyle::Primary, 32);
        b->set_width(width, Unit::Px);
        return b;
    }
    // Runs the queued updates while the context is open, then closes it around RmlUi's own Update,
    // which does the layout. It is opened again so that the test can go on changing elements.
    // Cases that compare positions need this call after the tree is built.
    void settle() {
        context.process_updates();
        context.close();
        rml()->Update();
        context.open();
    }
    // Presses a key the way the UI frame does, with the context closed.
    Element* press(int key) {
        context.close();
        rml()->ProcessKeyDown(Rml::Input::KeyIdentifier(key), 0);
        context.open();
        // A key that moves nothing returns the element that already had focus; null means that
        // nothing is focused.
        return context.get_focused_element();
    }
};

constexpr int kUp = Rml::Input::KI_UP, kDown = Rml::Input::KI_DOWN, kLeft = Rml::Input::KI_LEFT,
              kRight = Rml::Input::KI_RIGHT;

TEST_F(Navigation, AListEndsOnTheDocumentOrWraps) {
    Element* list = container(root, NavigationType::Vertical);
    Button* b[3] = {button(list), button(list), button(list)};
    settle();
    ASSERT_TRUE(b[0]->focus());
    EXPECT_EQ(press(kDown), b[1]);
    EXPECT_EQ(press(kDown), b[2]);
    EXPECT_EQ(press(kDown), b[2]) << "the outermost list has no next entry: the key is consumed, focus stays";
    EXPECT_EQ(press(kRight), b[2]) << "no horizontal container: focus stays";
    // Wrapping is switched on while focus sits on the last entry, so Down goes from index 2 to 0
    // and Up from 0 back to 2.
    list->set_nav_wrapping(true);
    EXPECT_EQ(press(kDown), b[0]);
    EXPECT_EQ(press(kUp), b[2]);
    // press() does not run process_updates(), so the remembered focus is read only after another
    // pass.
    settle();
    EXPECT_EQ(context.get_last_focused_element(), b[2]) << "the update pass records the focus";
}

TEST_F(Navigation, GridRowsCarryTheColumn) {
    Element* grid = container(root, NavigationType::GridVertical);
    std::vector<std::vector<Button*>> rows;
    for (int count : {4, 2, 4}) {
        Element* row = container(grid, NavigationType::GridHorizontal, true);
        rows.emplace_back();
        for (int i = 0; i < count; ++i) rows.back().push_back(button(row));
    }
    settle();
    ASSERT_TRUE(rows[0][3]->focus());
    // The column comes from the entry in focus, not from where the walk began: 3 becomes 1 in the
    // row of two, and the next row of four is entered at 1 although it has a column 3.
    EXPECT_EQ(press(kDown), rows[1][1]) << "column 3 clamps to the shorter row's last entry";
    EXPECT_EQ(press(kDown), rows[2][1]) << "column 1 is carried on";
    EXPECT_EQ(press(kLeft), rows[2][0]);
    EXPECT_EQ(press(kUp), rows[1][0]);
}

TEST_F(Navigation, EnteringARowPrefersThePrimaryThenTheNearest) {
    Element* column = container(root, NavigationType::Vertical);
    Element* top = container(column, NavigationType::Horizontal, true);
    Button* above = button(top);
    above->set_margin_left(300, Unit::Px);
    Element* bottom = container(column, NavigationType::Horizontal, true);
    bottom->set_margin_top(100, Unit::Px);
    Button* below[3] = {button(bottom), button(bottom), button(bottom)};
    below[1]->set_margin_left(10, Unit::Px);
    // Counting only the widths and margins set here, the button above spans 300 to 360, and the
    // lower row 0 to 60, 70 to 130 and 370 to 430. The last one is 10 away, the middle one 170.
    below[2]->set_margin_left(240, Unit::Px);
    settle();
    ASSERT_TRUE(above->focus());
    EXPECT_EQ(press(kDown), below[2]) << "without a primary entry, the one whose edges are nearest";
    EXPECT_EQ(press(kUp), above);
    // The entry farthest from the button above is marked, so reaching it shows that the primary
    // mark outranks distance.
    below[0]->set_as_primary_focus(true);
    EXPECT_EQ(press(kDown), below[0]);
}

TEST_F(Navigation, AContainerWithNothingFocusableIsSkipped) {
    Element* column = container(root, NavigationType::Vertical);
    Button* first = button(column);
    Element* empty = container(column, NavigationType::Horizontal, true);
    context.create_element<Label>(empty, "nothing here", LabelStyle::Normal);
    Button* last = button(column);
    Element* hidden = container(column, NavigationType::Horizontal, true);
    // This row does hold a button, so only its being hidden can keep Down from reaching it.
    button(hidden);
    hidden->hide();
    settle();
    ASSERT_TRUE(first->focus());
    EXPECT_EQ(press(kDown), last);
    EXPECT_EQ(press(kDown), last) << "the hidden row is not reachable";
}

TEST_F(Navigation, SpatialGroupsPickTheSmallestGapThenTheSmallestOffset) {
    Element* group = container(root, NavigationType::Spatial);
    // The buttons are positioned absolutely, so the group has to be their reference box, and it
    // needs a height of its own because they add none.
    group->set_position(Position::Relative);
    group->set_height(400, Unit::Px);
    auto place = [&](float x, float y) {
        Button* b = button(group, 40);
        b->set_position(Position::Absolute);
        b->set_left(x, Unit::Px);
        b->set_top(y, Unit::Px);
        return b;
    };
    // From spans 0 to 40 across. Going right, far leaves a gap of 260 and the two near buttons 60
    // each; these start 10 and 100 below from, which decides between them. The button at 10 begins
    // before 40 and does not qualify.
    Button* from = place(0, 100);
    Button* far = place(300, 100);
    Button* near_low = place(100, 200);
    Button* near_level = place(100, 110);
    Button* overlapping = place(10, 300); // not wholly to the right
    (void)far;
    (void)overlapping;
    settle();
    ASSERT_TRUE(from->focus());
    EXPECT_EQ(press(kRight), near_level) << "equal horizontal gaps: the smaller vertical gap wins";
    ASSERT_TRUE(near_low->focus());
    // Of the buttons above, near_level starts at 110 and the others at 100, so with equal heights
    // its lower edge is the closest.
    EXPECT_EQ(press(kUp), near_level);
}

TEST_F(Navigation, HoverIsRememberedOnlyForFocusableElements) {
    Button* b = button(root);
    auto* label_host = context.create_element<Element>(root, Events::Hover, "div", false);
    label_host->set_height(30, Unit::Px);
    settle();
    auto* document = static_cast<Document*>(root);
    // The event is sent straight to the element, so the result does not depend on where a pointer
    // is.
    label_host->get_base()->DispatchEvent("mouseover", {}, true, true);
    EXPECT_EQ(document->last_hovered, nullptr) << "children-only elements leave it unchanged";
    b->get_base()->DispatchEvent("mouseover", {}, true, true);
    EXPECT_EQ(document->last_hovered, b);
    // Without the reset on removal, last_hovered would be left pointing at a destroyed element.
    root->remove_child(b->get_resource_id(), true);
    EXPECT_EQ(document->last_hovered, nullptr) << "a destroyed element is forgotten";
}

TEST_F(Navigation, NoFocusMeansTheKeyGoesOn) {
    // There is a button that could take focus, so the null result shows that an arrow key does not
    // pick one unasked.
    button(root);
    settle();
    context.get_document()->Blur();
    // Something may still hold focus after the document is blurred, so that element is blurred as
    // well.
    rml()->GetFocusElement() ? rml()->GetFocusElement()->Blur() : void();
    EXPECT_EQ(press(kDown), nullptr);
}

} // namespace
} // namespace zarnui::test
