// The tab order search over a small document of tab stops, plain boxes and a focus-none subtree.
#include "zarnui/tab_order.hpp"

#include "ui_fixture.hpp"

#include <Rml/ElementDocument.h>

namespace zarnui::test {
namespace {

class TabOrder : public OpenContextTest {
protected:
    // stop: tab-index auto; box: a plain div; blocked: focus none over a stop.
    Element* add(Element* parent, const char* kind, const char* id) {
        auto* e = context.create_element<Element>(parent, 0u, "div", false);
        e->set_id(id);
        if (std::string(kind) == "stop" || std::string(kind) == "blocked-stop") {
            e->set_focus(Focus::Auto);
            e->set_tab_index(TabIndex::Auto);
        }
        if (std::string(kind) == "blocked") e->set_focus(Focus::None);
        if (std::string(kind) == "hidden-stop") {
            e->set_tab_index(TabIndex::Auto);
            e->set_display(Display::None);
        }
        return e;
    }
    static std::string name(Rml::Element* e) { return e == nullptr ? "null" : e->GetId(); }
};

TEST_F(TabOrder, SearchTable) {
    // a, [box: b, c], [blocked: d], hidden, e
    Element* a = add(root, "stop", "a");
    Element* box = add(root, "box", "box");
    add(box, "stop", "b");
    add(box, "stop", "c");
    Element* blocked = add(root, "blocked", "blocked");
    add(blocked, "blocked-stop", "d");
    add(root, "hidden-stop", "hidden");
    add(root, "stop", "e");
    context.process_updates();
    rml()->Update();
    Rml::Element* doc = context.get_document();
    auto get = [&](const char* id) { return doc->GetElementById(id); };
    struct Case {
        const char* from;
        bool forward;
        const char* want;
    };
    const Case cases[] = {
        {"a", true, "b"},                          // into the box
        {"c", true, "e"},                          // past the focus-none subtree and the hidden stop
        {"e", true, "a"},                          // wraps to the first
        {"a", false, "e"},                         // backward wraps to the last
        {"e", false, "c"},                         // backward into the box from its end
        {"b", false, "a"},     {"box", true, "b"}, // a plain element searches its own children first
        {"d", true, "e"},                          // even from inside a blocked subtree the walk goes on
        {nullptr, true, "a"},                      // from the document: straight to its children
        {nullptr, false, "e"},
    };
    for (const Case& c : cases) {
        Rml::Element* from = c.from != nullptr ? get(c.from) : doc;
        EXPECT_EQ(name(find_adjacent_tab_stop(from, c.forward)), c.want) << (c.from ? c.from : "document") << c.forward;
    }
    EXPECT_EQ(name(find_tab_stop_in_subtree(blocked->get_base(), true)), "null") << "focus none hides its stops";
    EXPECT_EQ(name(find_tab_stop_in_subtree(box->get_base(), false)), "c");
    EXPECT_EQ(name(find_tab_stop_in_subtree(a->get_base(), true)), "a");
}

TEST_F(TabOrder, ADocumentWithoutStopsGivesNull) {
    Element* box = add(root, "box", "box");
    add(box, "box", "inner");
    context.process_updates();
    rml()->Update();
    EXPECT_EQ(find_adjacent_tab_stop(context.get_document(), true), nullptr);
    EXPECT_EQ(find_adjacent_tab_stop(box->get_base(), false), nullptr);
}

} // namespace
} // namespace zarnui::test
