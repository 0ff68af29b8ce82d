// Element tree, attributes, custom elements, documents in a context, and markup parsing.
#include "rml_test_util.h"

using namespace Rml;
using rmltest::Ui;

namespace {

// Ownership follows the ElementPtr: AppendChild and InsertBefore take it and return a raw pointer
// to the same element, and RemoveChild gives it back. x is followed from a to b to show that a
// move keeps the element itself, so raw pointers to it stay good.
TEST(Tree, AppendRemoveReparentAndClear) {
    Ui ui("div { display: block; }", R"(<div id="a"/><div id="b"/>)");
    Element* a = ui.get("a");
    Element* b = ui.get("b");
    Element* x = a->AppendChild(ui.doc->CreateElement("span"));
    Element* y = a->AppendChild(ui.doc->CreateElement("label"));
    EXPECT_EQ(a->GetNumChildren(), 2);
    EXPECT_EQ(x->GetParentNode(), a);
    EXPECT_EQ(x->GetOwnerDocument(), ui.doc);
    EXPECT_EQ(x->GetContext(), ui.context);
    EXPECT_EQ(x->GetNextSibling(), y);
    EXPECT_EQ(y->GetPreviousSibling(), x);

    ElementPtr taken = a->RemoveChild(x); // reparent: take out, append elsewhere
    ASSERT_TRUE(taken);
    // x can still be read here because taken owns it now; once out of the tree it has neither a
    // parent nor a document.
    EXPECT_EQ(taken->GetParentNode(), nullptr);
    EXPECT_EQ(taken->GetOwnerDocument(), nullptr);
    Element* moved = b->AppendChild(std::move(taken));
    EXPECT_EQ(moved, x);
    EXPECT_EQ(x->GetParentNode(), b);
    EXPECT_EQ(a->GetNumChildren(), 1);

    Element* z = b->InsertBefore(ui.doc->CreateElement("img"), x);
    EXPECT_EQ(b->GetChild(0), z);
    EXPECT_EQ(a->RemoveChild(z), nullptr); // not a child of a

    // No ElementPtr outside the tree holds x or z any more, so x, moved and z must not be used
    // after this call. The update then runs over the emptied parent.
    b->RemoveAllChildren();
    EXPECT_FALSE(b->HasChildNodes());
    ui.update();
}

TEST(Tree, InternalChildrenAreKeptApart) {
    Ui ui("", R"(<div id="s"><p>One</p></div>)");
    Element* s = ui.get("s");
    // The false marks the child as internal. It is appended before dom and still ends up behind
    // it: the parsed p and dom take indexes 0 and 1, inner takes 2, and the plain count stays at
    // 2.
    Element* inner = s->AppendChild(ui.doc->CreateElement("selectvalue"), false);
    Element* dom = s->AppendChild(ui.doc->CreateElement("p"));
    EXPECT_EQ(s->GetNumChildren(), 2);
    EXPECT_EQ(s->GetNumChildren(true), 3);
    EXPECT_EQ(s->GetChild(1), dom); // document children first
    EXPECT_EQ(s->GetChild(2), inner);
    EXPECT_EQ(s->GetLastChild(), dom);
    // Only the document children go. With none left in front of it, inner moves from index 2 to 0,
    // and the inner markup is empty because internal children are not written out.
    s->RemoveAllChildren();
    EXPECT_EQ(s->GetNumChildren(true), 1);
    EXPECT_EQ(s->GetChild(0), inner);
    EXPECT_EQ(s->GetInnerRML(), "");
}

TEST(Tree, AttributesIdClassAndStyle) {
    Ui ui(".on { color: red; }", R"(<button id="b" class="x on" type="submit" disabled autofocus/>)");
    Element* b = ui.get("b");
    EXPECT_EQ(b->GetTagName(), "button");
    EXPECT_TRUE(b->IsClassSet("x"));
    EXPECT_EQ(b->GetClassNames(), "x on");
    EXPECT_EQ(b->GetAttribute("type", ""), "submit");
    EXPECT_TRUE(b->HasAttribute("disabled"));
    EXPECT_TRUE(b->HasAttribute("autofocus"));
    // The pseudo-class follows the attribute in both directions, first from the parsed markup and
    // then through RemoveAttribute, with no update in between.
    EXPECT_TRUE(b->IsPseudoClassSet("disabled"));
    b->RemoveAttribute("disabled");
    EXPECT_FALSE(b->IsPseudoClassSet("disabled"));
    b->SetAttribute("value", std::string("42"));
    EXPECT_EQ(*b->GetAttribute("value"), "42");
    b->SetAttribute("checked", true);
    EXPECT_TRUE(b->IsPseudoClassSet("checked"));
    // A false value takes the attribute away instead of storing it, so a test for presence is
    // enough to read a flag.
    b->SetAttribute("checked", false);
    EXPECT_FALSE(b->HasAttribute("checked"));
    b->SetId("renamed");
    EXPECT_EQ(ui.doc->GetElementById("renamed"), b);
    EXPECT_EQ(ui.doc->GetElementById("b"), nullptr);
    // The unknown "bogus" declaration is dropped alone: the width before it and the height after
    // it both arrive, and 5dp keeps its unit instead of being turned into pixels.
    b->SetAttribute("style", std::string("width: 40px; bogus: 1; height: 5dp"));
    ASSERT_NE(b->GetLocalProperty(PropertyId::Width), nullptr);
    EXPECT_EQ(b->GetLocalProperty(PropertyId::Height)->unit, Unit::DP);
    b->SetAttribute("style", std::string("height: 6px")); // replaces the earlier style text
    EXPECT_EQ(b->GetLocalProperty(PropertyId::Width), nullptr);
    EXPECT_FLOAT_EQ(b->GetLocalProperty(PropertyId::Height)->GetFloat(), 6.f);
    ui.update();
    EXPECT_EQ(b->GetComputedValues().color(), Colourb(255, 0, 0));
    // Dropping "on" from "x on" ends the match with the .on rule. Computed values are read only
    // after an update, and with no rule left the colour is the default white.
    b->SetClassNames("x");
    ui.update();
    EXPECT_EQ(b->GetComputedValues().color(), Colourb(255, 255, 255));
}

// A custom tag whose attributes pick its text colour, as the UI's "zarn-color" does.
class ColourTag : public Element {
public:
    explicit ColourTag(const String& tag) : Element(tag) {
        // Set on the element itself, so the tag flows inside a paragraph without any style sheet
        // rule for it.
        SetProperty(PropertyId::Display, Property(int(Style::Display::Inline), Unit::KEYWORD));
    }

protected:
    void OnAttributeChange(const ElementAttributes& changed) override {
        // The base class has to see the change too, as it does its own work for attributes in this
        // hook.
        Element::OnAttributeChange(changed);
        // Only names are compared, so an attribute with an empty value counts. If one change
        // carries both names, the one visited last sets the colour.
        for (auto& [name, value] : changed) {
            if (name == "danger") SetProperty(PropertyId::Color, Property(Colourb(255, 0, 0)));
            if (name == "primary") SetProperty(PropertyId::Color, Property(Colourb(0, 0, 255)));
        }
    }
};

TEST(Tree, CustomTagsWithAnAttributeHook) {
    // Static because the factory is given only a pointer, which has to stay good until the
    // registration is cleared at the end of the test.
    static ElementInstancerGeneric<ColourTag> instancer;
    // Must come before the Ui is built: the tag is looked up while the markup is parsed, and the
    // cast below would give null otherwise.
    Factory::RegisterElementInstancer("zarn-color", &instancer);
    Ui ui("", R"(<p>Some <zarn-color id="c" primary>coloured</zarn-color> text</p>)");
    Element* c = ui.get("c");
    ASSERT_NE(dynamic_cast<ColourTag*>(c), nullptr);
    EXPECT_EQ(c->GetComputedValues().color(), Colourb(0, 0, 255));
    c->SetAttribute("danger", std::string());
    ui.update();
    EXPECT_EQ(c->GetComputedValues().color(), Colourb(255, 0, 0));
    // A change that names neither colour attribute leaves the last colour in place: red stays,
    // although "primary" is still set from the markup.
    c->SetAttribute("other", std::string());
    ui.update();
    EXPECT_EQ(c->GetComputedValues().color(), Colourb(255, 0, 0));
    Factory::RegisterElementInstancer("zarn-color", nullptr);
}

TEST(Tree, DocumentsAreShownHiddenAndStacked) {
    Context* ctx = CreateContext("stack", {640, 480});
    ElementDocument* a = ctx->CreateDocument();
    ElementDocument* b = ctx->CreateDocument("body");
    EXPECT_EQ(ctx->GetNumDocuments(), 2);
    ctx->Update();
    EXPECT_FALSE(a->IsVisible()); // created hidden
    a->Show();
    ctx->Update();
    EXPECT_TRUE(a->IsVisible());
    // The highest index is the front and 0 is the back, so with two documents the front one is at
    // 1.
    EXPECT_EQ(ctx->GetDocument(1), a); // shown documents come to the front
    b->Show();
    EXPECT_EQ(ctx->GetDocument(1), b);
    a->PullToFront();
    EXPECT_EQ(ctx->GetDocument(1), a);
    a->PushToBack();
    EXPECT_EQ(ctx->GetDocument(0), a);
    Element* inside = a->AppendChild(a->CreateElement("div"));
    EXPECT_TRUE(inside->Focus());
    EXPECT_EQ(ctx->GetFocusElement(), inside);
    b->Show(ModalFlag::None, FocusFlag::None); // restacking keeps the focus where it is
    a->PullToFront();
    EXPECT_EQ(ctx->GetFocusElement(), inside);
    a->Hide();
    ctx->Update();
    EXPECT_FALSE(a->IsVisible());
    // With true the ancestors count as well: the div was not hidden itself, its document was.
    EXPECT_FALSE(inside->IsVisible(true));
    EXPECT_EQ(ctx->GetFocusElement(), nullptr); // focus leaves a hidden document
    EXPECT_FALSE(inside->Focus());
    b->Close();
    // The document count is read only after this update, which completes the close.
    ctx->Update();
    EXPECT_EQ(ctx->GetNumDocuments(), 1);
    EXPECT_TRUE(RemoveContext("stack"));
    EXPECT_EQ(GetContext("stack"), nullptr);
}

TEST(Tree, RemovingTheFocusedSubtreeClearsFocus) {
    Ui ui("", R"(<div id="o"><div id="i"/></div>)");
    ASSERT_TRUE(ui.get("i")->Focus());
    EXPECT_TRUE(ui.get("i")->IsPseudoClassSet("focus"));
    // gone keeps the removed subtree alive, so the inner div can still be asked whether it lost
    // its "focus" pseudo-class along with the context's focus.
    ElementPtr gone = ui.doc->RemoveChild(ui.get("o"));
    EXPECT_EQ(ui.context->GetFocusElement(), nullptr);
    EXPECT_FALSE(gone->GetChild(0)->IsPseudoClassSet("focus"));
}

TEST(Tree, UnloadingTheDocumentWithFocusClearsFocus) {
    Context* ctx = CreateContext("unload-focus", {100, 100});
    ElementDocument* doc = ctx->CreateDocument();
    doc->Show();
    ctx->Update();
    ASSERT_TRUE(doc->AppendChild(doc->CreateElement("div"))->Focus());
    ctx->UnloadDocument(doc);
    // Checked before the next update: the context must let go of the element as soon as its
    // document is unloaded.
    EXPECT_EQ(ctx->GetFocusElement(), nullptr);
    ctx->Update();
    RemoveContext("unload-focus");
}

class CountingPlugin : public Plugin {
public:
    int loads = 0, unloads = 0;
    // Asks for document events only; the two counters need nothing else.
    int GetEventClasses() override { return EVT_DOCUMENT; }
    void OnDocumentLoad(ElementDocument*) override { ++loads; }
    void OnDocumentUnload(ElementDocument*) override { ++unloads; }
};

TEST(Tree, PluginsHearOfDocuments) {
    CountingPlugin plugin;
    RegisterPlugin(&plugin);
    {
        // The inner scope destroys the Ui, and its document with it, while the plugin is still
        // registered; otherwise the unload would not be counted.
        Ui ui("", "<div/>");
        EXPECT_EQ(plugin.loads, 1);
    }
    EXPECT_EQ(plugin.unloads, 1);
    // The plugin lives on the stack and must be taken out before the test returns.
    UnregisterPlugin(&plugin);
}

// Counts registrations, not elements: one listener added to one element for two events is attached
// twice.
struct NullListener : EventListener {
    int attached = 0, detached = 0;
    void ProcessEvent(Event&) override {}
    void OnAttach(Element*) override { ++attached; }
    void OnDetach(Element*) override { ++detached; }
};

TEST(Tree, ListenersAreKeptForDispatch) {
    // Declared outside the scope because the element calls OnDetach on it while being destroyed.
    NullListener l;
    {
        Ui ui("", R"(<div id="a"/>)");
        Element* a = ui.get("a");
        a->AddEventListener("click", &l);
        a->AddEventListener("keydown", &l, true);
        ASSERT_EQ(a->GetEventListeners().size(), 2u);
        EXPECT_TRUE(a->GetEventListeners()[1].capture);
        a->RemoveEventListener("click", &l);
        EXPECT_EQ(a->GetEventListeners().size(), 1u);
    }
    // Two attachments, "click" and "keydown"; one detachment comes from RemoveEventListener and
    // one from the end of the Ui.
    EXPECT_EQ(l.attached, 2);
    EXPECT_EQ(l.detached, 2); // the element's destruction detaches the rest
    Event e(nullptr, "keydown", {{"key_identifier", 93}, {"mouse_x", 2.5f}});
    EXPECT_EQ(e.GetParameter<int>("key_identifier", 0), 93);
    EXPECT_FLOAT_EQ(e.GetParameter<float>("mouse_x", 0.f), 2.5f);
    // A parameter the event does not carry yields the caller's default, here -1.
    EXPECT_EQ(e.GetParameter<int>("button", -1), -1);
}

// ---------------------------------------------------------------- markup

TEST(Markup, InnerMarkupEntitiesAndBreaks) {
    Ui ui("", R"(<div id="d"/>)");
    Element* d = ui.get("d");
    d->SetInnerRML("a &lt;b&gt; &amp; &quot;c&quot; &#65;&#x42;&nbsp;<br/><b>bold</b><span class='s'>x</span>");
    ASSERT_EQ(d->GetNumChildren(), 4);
    // Text and entities join into one node: decimal 65 is A, hexadecimal 42 is B, and the no-break
    // space becomes the UTF-8 bytes C2 A0.
    EXPECT_EQ(static_cast<ElementText*>(d->GetChild(0))->GetText(), "a <b> & \"c\" AB\xC2\xA0");
    EXPECT_EQ(d->GetChild(1)->GetTagName(), "br");
    EXPECT_EQ(d->GetChild(2)->GetTagName(), "b");
    EXPECT_TRUE(d->GetChild(3)->IsClassSet("s"));
    // Writing back normalises instead of repeating the source: numeric references come out as
    // plain characters, quotes in text as entities, and single-quoted attributes with double
    // quotes.
    EXPECT_EQ(d->GetInnerRML(), "a &lt;b&gt; &amp; &quot;c&quot; AB\xC2\xA0<br/><b>bold</b><span class=\"s\">x</span>");
    d->SetInnerRML("");
    EXPECT_EQ(d->GetNumChildren(), 0);
}

TEST(Markup, EscapedTextStaysText) {
    const std::string untrusted = "<b onclick=\"x\">&amp;</b>'";
    Ui ui("", R"(<div id="d"/>)");
    Element* d = ui.get("d");
    // The sample already contains an entity, so its ampersand must be escaped as well; otherwise
    // decoding would shorten the text and the comparison would fail.
    d->SetInnerRML(EncodeRml(untrusted));
    ASSERT_EQ(d->GetNumChildren(), 1);
    EXPECT_TRUE(d->GetChild(0)->IsTextNode());
    EXPECT_EQ(static_cast<ElementText*>(d->GetChild(0))->GetText(), untrusted);
}

TEST(Markup, DocumentsWithHeadStyleAndBodyAttributes) {
    Context* ctx = CreateContext("docparse", {100, 100});
    ElementDocument* doc = ctx->LoadDocumentFromMemory(
        "<rml>\n<head>\n<title>T</title>\n<style>\n div { color: red; }\n</style>\n</head>\n"
        "<body id=\"root\" class=\"k\">\n<div id=\"x\"/>\n</body>\n</rml>",
        "doc.rml");
    ctx->Update();
    EXPECT_EQ(doc->GetTitle(), "T");
    // The body tag makes no child of its own: its id and class land on the document element.
    EXPECT_EQ(doc->GetId(), "root");
    EXPECT_TRUE(doc->IsClassSet("k"));
    ASSERT_NE(doc->GetElementById("x"), nullptr);
    EXPECT_EQ(doc->GetElementById("x")->GetComputedValues().color(), Colourb(255, 0, 0));
    RemoveContext("docparse");
}

struct MalformedCase {
    const char* markup;
    // One entry per message in log order, so two faults on one line list it twice, as the two
    // stray ampersands do with 1, 1.
    std::vector<int> lines; // reported lines
    const char* inner;      // what was built
};

TEST(Markup, MalformedMarkupIsReportedWithLinesAndSkipped) {
    const MalformedCase cases[] = {
        {"<div>\n<span>text\n</div>", {3}, "<div>\n<span>text\n</span></div>"},
        {"a\n</p>b", {2}, "a\nb"},
        {"x &bogus; y &", {1, 1}, "x &amp;bogus; y &amp;"},
        {"<div\n id=\"a", {2, 1}, ""},
        {"<p>\n\n<b>open", {3, 3}, "<p>\n\n<b>open</b></p>"},
        {"<!-- never closed", {1}, ""},
        {"< notatag", {1}, "&lt; notatag"},
        {"<i a='1' 'b'>z</i>", {1}, "<i a=\"1\">z</i>"},
    };
    for (auto& c : cases) {
        // A new capture for each case keeps the messages of one from being counted in the next.
        rmltest::LogCapture log;
        Ui ui("", R"(<div id="d"/>)");
        Element* d = ui.get("d");
        d->SetInnerRML(c.markup);
        std::vector<int> lines;
        for (auto& m : log.messages) {
            size_t colon = m.find("markup:");
            // The line number follows the marker directly: 7 is the length of "markup:", and atoi
            // stops at the first character that is no digit.
            if (colon != std::string::npos) lines.push_back(std::atoi(m.c_str() + colon + 7));
        }
        EXPECT_EQ(lines, c.lines) << c.markup;
        EXPECT_EQ(d->GetInnerRML(), c.inner) << c.markup;
        ui.update();
    }
}

TEST(Markup, DeepNestingIsCutOff) {
    rmltest::LogCapture log;
    std::string deep;
    // None of the 5000 tags is closed, so each would nest one level deeper. The update afterwards
    // shows that the tree built up to the limit can still be styled and laid out.
    for (int i = 0; i < 5000; ++i) deep += "<div>";
    Ui ui("div { display: block; }", R"(<div id="d"/>)");
    ui.get("d")->SetInnerRML(deep);
    ui.update();
    EXPECT_TRUE(log.contains("nested deeper than"));
}

} // namespace
