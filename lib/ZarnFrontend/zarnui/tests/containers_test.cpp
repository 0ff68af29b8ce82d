// Containers, pseudo borders and the focus ring: placement, pointer pass-through and the ring
// following the parent's focus at update passes.
#include "ui_fixture.hpp"

#include <Rml/Context.h>

namespace zarnui::test {
namespace {

class Containers : public OpenContextTest {
protected:
    // A 100 × 40 dp box placed at (50, 50).
    Container* box() {
        // Absolute placement takes the box out of the root's flow, so its size and position don't
        // depend on what else the root holds, and the tests can work out sizes and hit points from
        // these numbers.
        auto* c = context.create_element<Container>(root, FlexDirection::Row, JustifyContent::Center, Events::Click);
        c->set_position(Position::Absolute);
        c->set_left(50, Unit::Dp);
        c->set_top(50, Unit::Dp);
        c->set_width(100, Unit::Dp);
        c->set_height(40, Unit::Dp);
        return c;
    }
    static Rml::Vector2f size(Element* e) { return e->get_base()->GetBox().GetSize(Rml::BoxArea::Border); }
};

TEST_F(Containers, ContainerIsAFlexBoxWithItsDirectionAndJustification) {
    auto* c = context.create_element<Container>(root, FlexDirection::Column, JustifyContent::SpaceBetween, 0u);
    // The style checks below read local properties, the ones set on the element itself, so no
    // update or layout pass is needed first.
    const Rml::Element* b = c->get_base();
    EXPECT_EQ(b->GetTagName(), "div");
    EXPECT_EQ(b->GetLocalProperty(Rml::PropertyId::Display)->ToString(), "flex");
    EXPECT_EQ(b->GetLocalProperty(Rml::PropertyId::FlexDirection)->ToString(), "column");
    EXPECT_EQ(b->GetLocalProperty(Rml::PropertyId::JustifyContent)->ToString(), "space-between");
    EXPECT_EQ(c->get_type_name(), "Container");
}

TEST_F(Containers, BordersAreSizedAroundOrInsideTheirParent) {
    struct Case {
        const char* what;
        bool inside;
        float width, gap;
        float w, h;
    };
    // Outside, each side grows by width plus gap; inside, each side shrinks by the width. Width 2
    // with gap 3 gives 100 + 2 * 5 = 110 and 40 + 10 = 50, while width 2 inside gives 100 - 4 =
    // 96. A width of 0 or less falls back to 1.1 per side, hence 102.2 outside and 97.8 inside.
    const Case cases[] = {
        {"inside", true, 2, 0, 96, 36},
        {"outside with a gap", false, 2, 3, 110, 50},
        {"width 0 is the theme's", false, 0, 0, 102.2f, 42.2f},
        {"negative width too", true, -5, 0, 97.8f, 37.8f},
    };
    for (const Case& c : cases) {
        Container* parent = box();
        auto* b = context.create_element<PseudoBorder>(parent, c.inside, c.width, c.gap);
        update(context);
        context.open_if_not_already();
        EXPECT_NEAR(size(b).x, c.w, 0.01f) << c.what;
        EXPECT_NEAR(size(b).y, c.h, 0.01f) << c.what;
        // The theme's 1.1 dp (1.1 px here) is snapped to a whole device pixel, as browsers snap border widths.
        const float expected_border = c.width > 0 ? c.width : 1.f;
        EXPECT_NEAR(b->get_base()->GetBox().GetEdge(Rml::BoxArea::Border, Rml::BoxEdge::Left), expected_border, 0.01f)
            << c.what;
        // The border is a child of the box and goes with it, so the next case measures against a
        // new box at the same place.
        root->remove_child(parent->get_resource_id(), true);
    }
}

TEST_F(Containers, FocusRingCoversTheParentAndLetsThePointerThrough) {
    for (const bool wide : {false, true}) {
        Container* parent = box();
        auto* ring = context.create_element<FocusBorder>(parent, wide);
        update(context);
        context.open_if_not_already();
        // Twice the reach per side: 4.4 px for the narrow ring and 6.6 px for the wide one.
        const float grow = wide ? 13.2f : 8.8f;
        EXPECT_NEAR(size(ring).x, 100 + grow, 0.01f) << wide;
        EXPECT_NEAR(size(ring).y, 40 + grow, 0.01f) << wide;
        EXPECT_EQ(ring->get_base()->GetLocalProperty(Rml::PropertyId::BorderTopColor)->GetColour().alpha, 0)
            << "invisible until focused";
        // Over the ring's band, just outside the parent: nothing of ours; inside the parent: the parent.
        EXPECT_EQ(rml()->GetElementAtPoint({50 + 10, 50 + 1}), parent->get_base()) << wide;
        // This point is 3 px left of the parent, within the reach of both rings (4.4 and 6.6 px),
        // so a ring that took pointer hits would be returned here.
        EXPECT_NE(rml()->GetElementAtPoint({50 - 3, 50 + 10}), ring->get_base()) << wide;
        root->remove_child(parent->get_resource_id(), true);
    }
}

TEST_F(Containers, FocusRingFollowsTheParentAtTheNextUpdatePass) {
    Container* parent = box();
    auto* ring = context.create_element<FocusBorder>(parent, false);
    // The first update is queued by hand. The later passes depend on the ring queueing itself
    // again, which the last step of this test checks.
    ring->queue_update();
    auto alpha = [&] { return ring->get_base()->GetLocalProperty(Rml::PropertyId::BorderTopColor)->GetColour().alpha; };
    parent->set_style_enabled("focus", true);
    EXPECT_EQ(alpha(), 0) << "not before the pass";
    context.process_updates();
    EXPECT_EQ(alpha(), 255) << "pulsing between two opaque colours";
    parent->set_style_enabled("focus", false);
    EXPECT_EQ(alpha(), 255) << "losing focus waits for the pass";
    context.process_updates();
    EXPECT_EQ(alpha(), 0);
    parent->set_style_enabled("focus", true);
    context.process_updates();
    EXPECT_EQ(alpha(), 255) << "it kept asking for updates";
}

} // namespace
} // namespace zarnui::test
