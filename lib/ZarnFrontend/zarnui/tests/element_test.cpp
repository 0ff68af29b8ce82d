// The element base class: which toolkit events become which UI events, state styles, the
// disabled state down the tree, and children.
#include "ui_fixture.hpp"

#include <Rml/ElementDocument.h>

namespace zarnui::test {
namespace {

// Records the events it receives in a vector owned by the test. Several probes may share one
// vector, or have one each when the test must tell who got what.
class Probe : public Element {
public:
    Probe(ResourceId id, Element* parent, uint32_t mask, std::vector<Event>* log, bool consume_keys = false)
        : Element(id, parent, mask, "div", false), log_(log), consume_(consume_keys) {
        // Without this the tests could not give a probe the focus.
        enable_focus();
    }
    void process_event(const Event& event) override {
        // Update events are left out, because the tests compare exact lists and counts.
        if (event.type != EventType::Update) log_->push_back(event);
    }
    // Returning true consumes the key, and no navigation or menu action is made from it.
    bool handle_key_event(Rml::Event&) override { return consume_; }

private:
    std::vector<Event>* log_;
    bool consume_;
};

class Elements : public OpenContextTest {
protected:
    // Runs the UI's own update pass and then the toolkit's. The root notes the focused element in
    // the first, so get_last_focused_element is read after a call to this.
    void settle() {
        context.process_updates();
        rml()->Update();
    }
    std::vector<EventType> types() const {
        std::vector<EventType> out;
        for (const Event& e : log) out.push_back(e.type);
        return out;
    }
    std::vector<Event> log;
};

TEST_F(Elements, FocusOnlyAtTheTargetClicksAlsoFromChildren) {
    auto* outer = context.create_element<Probe>(context.get_root_element(), 0x1Eu, &log);
    std::vector<Event> inner_log;
    // The inner probe writes to a log of its own, so whatever appears in `log` has reached the
    // outer one.
    auto* inner = context.create_element<Probe>(outer, 0u, &inner_log);
    outer->set_height(50, Unit::Px);
    inner->set_height(20, Unit::Px);
    settle();
    ASSERT_TRUE(inner->focus());
    EXPECT_TRUE(log.empty()) << "focus of a child does not reach the parent";
    inner->get_base()->Click();
    ASSERT_EQ(types(), std::vector<EventType>{EventType::Click});
    log.clear();
    ASSERT_TRUE(outer->focus());
    ASSERT_EQ(types(), (std::vector<EventType>{EventType::Focus}));
    EXPECT_TRUE(std::get<EventFocus>(log[0].payload).active);
    // The focus is recorded by the root at the next update pass.
    settle();
    EXPECT_EQ(context.get_last_focused_element(), outer);
}

TEST_F(Elements, KeysBecomeNavigateAndMenuActionsUnlessConsumed) {
    struct Case {
        bool consume;
        int key;
        std::vector<EventType> expected;
    };
    const Case cases[] = {
        {false, Rml::Input::KI_DOWN, {EventType::Navigate}},
        {true, Rml::Input::KI_DOWN, {}},
        {false, Rml::Input::KI_RETURN, {EventType::MenuAction}},
        {true, Rml::Input::KI_RETURN, {}},
        {false, Rml::Input::KI_B, {}},
    };
    // Whether keys are consumed is fixed at construction, so each case gets a fresh probe, removed
    // again at the end of the round.
    for (const Case& c : cases) {
        log.clear();
        auto* e = context.create_element<Probe>(context.get_root_element(), Events::Navigate | Events::MenuAction, &log,
                                                c.consume);
        e->get_base()->DispatchEvent("keydown", {{"key_identifier", c.key}});
        EXPECT_EQ(types(), c.expected) << c.key << " consume " << c.consume;
        // The payload is read for cases that expect an event; for a consumed key the log is empty
        // and log[0] would be out of range.
        if (!c.consume && c.key == Rml::Input::KI_DOWN) {
            EXPECT_EQ(std::get<EventNavigate>(log[0].payload).direction, NavDirection::Down);
        }
        if (!c.consume && c.key == Rml::Input::KI_RETURN) {
            EXPECT_EQ(std::get<EventMenuAction>(log[0].payload).action, MenuAction::Accept);
        }
        context.get_root_element()->remove_child(e->get_resource_id(), true);
    }
}

TEST_F(Elements, MouseButtonsNeedAValidButton) {
    auto* e = context.create_element<Probe>(context.get_root_element(), Events::MouseButton, &log);
    e->get_base()->DispatchEvent("mousedown", {{"button", 1}, {"mouse_x", 3.0f}, {"mouse_y", 4.0f}});
    // Button 3 names no known button and the next event names none at all; both are dropped, so
    // the log holds just the press of button 1, the right one.
    e->get_base()->DispatchEvent("mouseup", {{"button", 3}});
    e->get_base()->DispatchEvent("mouseup", {});
    ASSERT_EQ(log.size(), 1u);
    const auto& m = std::get<EventMouseButton>(log[0].payload);
    EXPECT_EQ(m.button, MouseButton::Right);
    EXPECT_TRUE(m.pressed);
    EXPECT_FLOAT_EQ(m.x, 3.0f);
    EXPECT_FLOAT_EQ(m.y, 4.0f);
}

TEST_F(Elements, StateStylesApplyWhenAllTheirStatesAreActive) {
    auto* e = context.create_element<Probe>(context.get_root_element(), 0u, &log);
    e->set_opacity(1.0f);
    Style hover, both;
    hover.set_opacity(0.5f);
    both.set_opacity(0.25f);
    auto opacity = [&] { return e->get_base()->GetLocalProperty(Rml::PropertyId::Opacity)->GetFloat(); };
    // The state is switched on before a style for it exists, so it is the later apply_styles call
    // that first brings the opacity to 0.5.
    e->set_style_enabled("hover", true);
    e->add_style(&hover, "hover");
    e->add_style_all_of(&both, {"hover", "disabled"});
    EXPECT_FLOAT_EQ(opacity(), 1.0f) << "registering applies nothing";
    e->apply_styles();
    EXPECT_FLOAT_EQ(opacity(), 0.5f);
    // Switching a state restyles at once. Both styles match now and are applied in the order they
    // were added, so 0.25 replaces 0.5.
    e->set_style_enabled("disabled", true);
    EXPECT_FLOAT_EQ(opacity(), 0.25f) << "the later style wins";
    // The second style needs both states and no longer matches, nor does the first, which leaves
    // the element's own 1.0.
    e->set_style_enabled("hover", false);
    EXPECT_FLOAT_EQ(opacity(), 1.0f) << "the own style is applied again first";
    EXPECT_TRUE(e->is_style_enabled("disabled"));
    EXPECT_EQ(e->get_property_map().at(Rml::PropertyId::Opacity).GetFloat(), 1.0f) << "the own record is unchanged";
}

TEST_F(Elements, DisablingReachesEveryTrackedDescendantOnce) {
    std::vector<Event> child_log, grandchild_log;
    auto* parent = context.create_element<Probe>(context.get_root_element(), Events::Enable, &log);
    auto* child = context.create_element<Probe>(parent, Events::Enable, &child_log);
    auto* grandchild = context.create_element<Probe>(child, Events::Enable, &grandchild_log);
    grandchild->set_enabled(false);
    // Drops the event of the grandchild's own disabling, so that anything found later comes from
    // the parent.
    grandchild_log.clear();
    parent->set_enabled(false);
    EXPECT_TRUE(parent->get_base()->HasAttribute("disabled"));
    EXPECT_TRUE(child->get_base()->HasAttribute("disabled"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FALSE(std::get<EventEnable>(log[0].payload).enable);
    EXPECT_EQ(child_log.size(), 1u);
    EXPECT_TRUE(grandchild_log.empty()) << "disabled by itself before: no event";
    EXPECT_FALSE(child->is_enabled());
    // The child was disabled through the parent alone and comes back with it. The grandchild was
    // also disabled by itself, so it keeps the attribute and, as its effective state doesn't
    // change, gets no event.
    parent->set_enabled(true);
    EXPECT_FALSE(child->get_base()->HasAttribute("disabled"));
    EXPECT_TRUE(grandchild->get_base()->HasAttribute("disabled"));
    EXPECT_TRUE(grandchild_log.empty());
}

TEST_F(Elements, ChildrenMoveAndGo) {
    auto* a = context.create_element<Probe>(context.get_root_element(), 0u, &log);
    auto* b = context.create_element<Probe>(context.get_root_element(), 0u, &log);
    auto* c = context.create_element<Probe>(a, 0u, &log);
    EXPECT_FALSE(a->remove_child(b->get_resource_id(), true)) << "not a child of a";
    // Moves the child in the UI's list of children and in the toolkit's tree alike, and both are
    // checked.
    c->set_parent(b);
    EXPECT_TRUE(a->get_children().empty());
    ASSERT_EQ(b->get_children().size(), 1u);
    EXPECT_EQ(c->get_base()->GetParentNode(), b->get_base());
    // The id is taken while the element still exists: removing b destroys its child c as well, and
    // the id is needed to show that.
    const ResourceId cid = c->get_resource_id();
    EXPECT_TRUE(context.get_root_element()->remove_child(b->get_resource_id(), true));
    EXPECT_EQ(context.get_document()->GetNumChildren(), 1) << "b's toolkit element went with it";
    ZARNUI_EXPECT_CONTEXT_ERROR(context.destroy_resource(cid),
                                "Attempted to destroy a UI resource that doesn't exist in the current context\\.");
    // The probe is a plain div and not a select, so asking for a part of one throws.
    EXPECT_THROW(a->get_select_child("option"), std::runtime_error);
}

TEST_F(Elements, AChildOfAWrapperIsLooseAndGoesWithTheContext) {
    auto* plain = context.create_element<Element>(context.get_root_element(), 0u, "div", false);
    const ResourceId rid = context.reserve_resource_id(true);
    // The wrapper is a second UI element around the toolkit element that `plain` already has. It
    // is built with the reserved id and added under that same id, so the two must agree.
    auto* wrapper = static_cast<Element*>(context.add_resource(rid, std::make_unique<Element>(rid, plain->get_base())));
    std::vector<Event> loose_log;
    auto* loose = context.create_element<Probe>(wrapper, Events::Enable, &loose_log);
    EXPECT_EQ(loose->get_base()->GetParentNode(), plain->get_base());
    plain->set_enabled(false);
    EXPECT_TRUE(loose_log.empty()) << "the wrapping toolkit parent's owner does not track it";
    // The wrapper does track the loose element, so disabling it gets through where disabling
    // `plain` did not.
    wrapper->set_enabled(false);
    EXPECT_EQ(loose_log.size(), 1u);
    // The teardown destroys the loose element by its id; a missing one would be fatal.
}

} // namespace
} // namespace zarnui::test

namespace zarnui::test {
namespace {

TEST_F(Elements, RegisteredCallbacksAreQueuedBeforeTheOwnHandlerRuns) {
    auto* e = context.create_element<Probe>(context.get_root_element(), Events::Click, &log);
    UICallback callback;
    // An arbitrary mark by which the callback is recognised when it comes back out of the queue.
    callback.words[0] = 42;
    e->add_callback(callback);
    // One click does two things: it queues the callback together with the element's id and the
    // event, and it still reaches the probe's own handler.
    e->get_base()->Click();
    QueuedCallback queued;
    ASSERT_TRUE(take_queued_callback(queued));
    EXPECT_EQ(queued.id, e->get_resource_id());
    EXPECT_EQ(queued.event.type, EventType::Click);
    EXPECT_EQ(queued.callback.words[0], 42u);
    EXPECT_EQ(log.size(), 1u);
    // Taking an entry removes it, so the second call finds the queue empty and returns false.
    EXPECT_FALSE(take_queued_callback(queued));
}

} // namespace
} // namespace zarnui::test
