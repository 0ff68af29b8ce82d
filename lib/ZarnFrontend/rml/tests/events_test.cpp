// Events and input: dispatch order, propagation, hover/active/focus from synthetic input,
// hit-testing, keyboard navigation, and scrolling.
#include <gtest/gtest.h>

#include "Rml/Core.h"
#include "rml_test_util.h"

using namespace Rml;
using rmltest::Ui;

namespace {

// Appends one "name:type:phase" string for each event it gets. Recorders on different elements can
// share one log, so a single vector shows the order across the whole tree.
struct Recorder : EventListener {
    // Borrowed, not owned: the vector has to outlive every dispatch that can still reach this
    // recorder.
    std::vector<std::string>* log;
    std::string name;
    bool stop = false;
    Recorder(std::vector<std::string>* l, std::string n, bool s = false) : log(l), name(std::move(n)), stop(s) {}
    void ProcessEvent(Event& e) override {
        // Indexed by the numeric event phase, where 1 is capture, 2 is target and 4 is bubble. The
        // empty strings only fill the slots between, so the order here must follow the enum
        // values.
        static const char* phases[] = {"", "capture", "target", "", "bubble"};
        log->push_back(name + ":" + e.GetType() + ":" + phases[int(e.GetPhase())]);
        // The entry is pushed before the stop, so the listener that ends propagation still shows
        // up as the last line of the log.
        if (stop) e.StopPropagation();
    }
};

// The three boxes nest and share the top left corner of #a, so the point (10, 10) lies in all of
// them and #c, the deepest, is the hit.
const char* boxes = "div { display: block; }"
                    "#a { position: absolute; left: 0; top: 0; width: 100px; height: 100px; }"
                    "#b { width: 60px; height: 60px; }"
                    "#c { width: 30px; height: 30px; }";

} // namespace

TEST(Events, CaptureTargetBubbleOrderAndStopping) {
    struct Case {
        const char* stopper;
        std::vector<std::string> want;
    };
    // One run lets the event through, one stops it at #b on the way down, and one stops it at the
    // target. In the last, both listeners of #c still appear and only the bubble phase is cut off.
    Case cases[] = {
        {"",
         {"a-cap:click:capture", "b-cap:click:capture", "c-cap:click:target", "c:click:target", "b:click:bubble",
          "a:click:bubble"}},
        {"b-cap", {"a-cap:click:capture", "b-cap:click:capture"}},
        {"c", {"a-cap:click:capture", "b-cap:click:capture", "c-cap:click:target", "c:click:target"}},
    };
    for (auto& cs : cases) {
        std::vector<std::string> log;
        // The elements keep raw pointers, and holding each recorder through a unique_ptr keeps its
        // address fixed while this vector grows.
        std::vector<std::unique_ptr<Recorder>> rs; // listeners outlive the elements they are on
        Ui ui(boxes, "<div id='a'><div id='b'><div id='c'/></div></div>");
        for (const char* id : {"a", "b", "c"}) {
            std::string n = id;
            // The right side is a std::string, so this compares characters and not pointers.
            rs.push_back(std::make_unique<Recorder>(&log, n + "-cap", cs.stopper == n + "-cap"));
            // The true registers for the capture phase. On #c itself both listeners report
            // "target", with the capture one running first.
            ui.get(id)->AddEventListener("click", rs.back().get(), true);
            rs.push_back(std::make_unique<Recorder>(&log, n, cs.stopper == n));
            ui.get(id)->AddEventListener("click", rs.back().get());
        }
        // Button events carry no position, so the pointer has to be moved over #c before the press
        // and release.
        ui.context->ProcessMouseMove(10, 10, 0);
        ui.context->ProcessMouseButtonDown(0, 0);
        ui.context->ProcessMouseButtonUp(0, 0);
        EXPECT_EQ(log, cs.want) << "stopper " << cs.stopper;
    }
}

TEST(Events, FocusAndBlurDoNotBubbleButReachTheTarget) {
    std::vector<std::string> log;
    // The recorder on #a is there to catch a mistake: if focus bubbled, "a:focus:bubble" would
    // turn up in the log and the exact comparison would fail.
    Recorder ra(&log, "a"), rc(&log, "c");
    Ui ui(boxes, "<div id='a'><div id='b'><div id='c'/></div></div>");
    ui.get("a")->AddEventListener("focus", &ra);
    ui.get("c")->AddEventListener("focus", &rc);
    ui.get("c")->AddEventListener("blur", &rc);
    EXPECT_TRUE(ui.get("c")->Focus());
    EXPECT_TRUE(ui.get("c")->IsPseudoClassSet("focus"));
    // Taking focus away from #c is what sends it blur. #b has no recorder, so its own focus event
    // leaves no trace unless it bubbles to #a.
    ui.get("b")->Focus();
    EXPECT_EQ(log, (std::vector<std::string>{"c:focus:target", "c:blur:target"}));
    EXPECT_EQ(ui.context->GetFocusElement(), ui.get("b"));
}

TEST(Events, HoverActiveFocusClickAndDoubleClickFromInput) {
    std::vector<std::string> log;
    Recorder r(&log, "c");
    // #d covers y 150 to 170, clear of #a which ends at 100, so moving to (5, 160) leaves the
    // whole nested chain at once.
    Ui ui(boxes + std::string("#d { position: absolute; left: 0; top: 150px; width: 20px; height: 20px; }"),
          "<div id='a'><div id='b'><div id='c'/></div></div><div id='d'/>", {200, 200});
    for (const char* t : {"mouseover", "mouseout", "mousedown", "mouseup", "click", "dblclick"})
        ui.get("c")->AddEventListener(t, &r);
    Context* c = ui.context;
    c->ProcessMouseMove(10, 10, 0);
    ui.update();
    EXPECT_EQ(c->GetHoverElement(), ui.get("c"));
    // Hover applies to the ancestors of the hit element too, not only to #c.
    for (const char* id : {"a", "b", "c"}) EXPECT_TRUE(ui.get(id)->IsPseudoClassSet("hover")) << id;
    c->ProcessMouseButtonDown(0, 0);
    EXPECT_TRUE(ui.get("c")->IsPseudoClassSet("active"));
    EXPECT_TRUE(ui.get("a")->IsPseudoClassSet("active"));
    EXPECT_EQ(c->GetFocusElement(), ui.get("c"));
    c->ProcessMouseButtonUp(0, 0);
    EXPECT_FALSE(ui.get("c")->IsPseudoClassSet("active"));
    c->ProcessMouseButtonDown(0, 0); // a second press at once: a double click
    c->ProcessMouseButtonUp(0, 0);
    c->ProcessMouseMove(5, 160, 0);
    EXPECT_FALSE(ui.get("a")->IsPseudoClassSet("hover"));
    EXPECT_TRUE(ui.get("d")->IsPseudoClassSet("hover"));
    // The second press gives mousedown and then dblclick before its mouseup, and the second
    // release still gives a click. There is one mouseover because the pointer stays put until it
    // leaves for #d.
    EXPECT_EQ(log, (std::vector<std::string>{"c:mouseover:target", "c:mousedown:target", "c:mouseup:target",
                                             "c:click:target", "c:mousedown:target", "c:dblclick:target",
                                             "c:mouseup:target", "c:click:target", "c:mouseout:target"}));
    // Pressing on one element and releasing on another is no click.
    log.clear();
    c->ProcessMouseMove(10, 10, 0);
    c->ProcessMouseButtonDown(0, 0);
    c->ProcessMouseMove(5, 160, 0);
    c->ProcessMouseButtonUp(0, 0);
    // Only clicks are counted, so the hover and button events that these moves also log do not
    // matter.
    EXPECT_EQ(std::count(log.begin(), log.end(), "c:click:target"), 0);
}

// A press on a picture or text inside a tab stop (a button, a list entry) focuses the tab stop, not
// the child that happens to be under the pointer.
TEST(Events, APressFocusesTheNearestTabStop) {
    // Only #b is a tab stop, while #c inside it is what the pointer hits. In the test above, where
    // no box has a tab-index, the same press focuses #c itself.
    Ui ui(boxes + std::string("#b { tab-index: auto; }"), "<div id='a'><div id='b'><div id='c'/></div></div>",
          {200, 200});
    Context* c = ui.context;
    c->ProcessMouseMove(10, 10, 0);
    ui.update();
    // Fatal on failure, because the focus check below proves nothing unless the press really lands
    // on the child.
    ASSERT_EQ(c->GetHoverElement(), ui.get("c"));
    c->ProcessMouseButtonDown(0, 0);
    c->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(c->GetFocusElement(), ui.get("b"));
}

TEST(Events, HitTestingHonoursClipStackingAndPointerEvents) {
    // Each group of boxes isolates one rule. #wide sticks out of #clip; #low and #high overlap
    // from 110 to 140; #ghost comes last over #under; and each .neg box overlaps its parent from
    // 20 to 40 and sticks out beyond it.
    Ui ui(
        "div { display: block; position: absolute; }"
        "#clip { left: 0; top: 0; width: 50px; height: 50px; overflow: hidden; }"
        "#wide { left: 0; top: 0; width: 200px; height: 20px; }"
        "#low { left: 100px; top: 100px; width: 40px; height: 40px; z-index: 2; }"
        "#high { left: 110px; top: 110px; width: 40px; height: 40px; z-index: 5; }"
        "#ghost { left: 100px; top: 0; width: 60px; height: 60px; pointer-events: none; }"
        "#under { left: 120px; top: 10px; width: 10px; height: 10px; }"
        "#auto, #real { top: 200px; width: 40px; height: 40px; } #auto { left: 0; } #real { left: 100px; z-index: 0; }"
        ".neg { left: 20px; top: 20px; width: 40px; height: 40px; z-index: -1; }",
        "<div id='clip'><div id='wide'/></div><div id='high'/><div id='low'/><div id='under'/><div id='ghost'/>"
        "<div id='auto'><div id='autoneg' class='neg'/></div><div id='real'><div id='realneg' class='neg'/></div>",
        {300, 300});
    Context* c = ui.context;
    EXPECT_EQ(c->GetElementAtPoint({10, 10}), ui.get("wide"));
    // x = 80 is inside the 200 px of #wide but past the 50 px of #clip.
    EXPECT_NE(c->GetElementAtPoint({80, 10}), ui.get("wide"));   // clipped away
    EXPECT_EQ(c->GetElementAtPoint({120, 120}), ui.get("high")); // higher z-index wins despite order
    // Only #low covers this point, as #high starts at 110.
    EXPECT_EQ(c->GetElementAtPoint({105, 105}), ui.get("low"));
    EXPECT_EQ(c->GetElementAtPoint({125, 15}), ui.get("under")); // through pointer-events: none
    // A negative z-index goes beneath a z-index auto box, but stays above a stacking context's own box.
    EXPECT_EQ(c->GetElementAtPoint({30, 230}), ui.get("auto"));
    // Outside #auto, which ends at x = 40 and y = 240, so the box that lost to it at (30, 230) can
    // be hit here.
    EXPECT_EQ(c->GetElementAtPoint({50, 250}), ui.get("autoneg"));
    // The same overlap as at (30, 230), but z-index: 0 makes #real a stacking context, which its
    // negative child cannot sink below.
    EXPECT_EQ(c->GetElementAtPoint({130, 230}), ui.get("realneg"));
}

TEST(Events, TabAndArrowNavigation) {
    std::vector<std::string> log;
    Recorder click(&log, "r2"), stopper(&log, "doc", true);
    Ui ui("button { display: block; width: 50px; height: 20px; tab-index: auto; }"
          "#r1 { position: absolute; left: 0; top: 100px; } #r2 { position: absolute; left: 100px; top: 100px; }"
          "#r1 { nav-right: auto; } #one { nav-down: #three; }",
          "<button id='one'/><button id='two'/><div><button id='three'/></div><button id='r1'/><button id='r2'/>"
          "<button id='off' style='tab-index: none'/>",
          {300, 300});
    Context* c = ui.context;
    // Sends one Tab, or Shift+Tab when back is true, and returns the id of the element focused
    // afterwards, or "-" if there is none.
    auto tab = [&](bool back = false) {
        c->ProcessKeyDown(Input::KI_TAB, back ? Input::KM_SHIFT : 0);
        return c->GetFocusElement() ? c->GetFocusElement()->GetId() : std::string("-");
    };
    EXPECT_EQ(tab(), "one");
    EXPECT_EQ(tab(), "two");
    EXPECT_EQ(tab(), "three");
    EXPECT_EQ(tab(), "r1");
    EXPECT_EQ(tab(), "r2");
    EXPECT_EQ(tab(), "one"); // wraps, skipping tab-index: none
    // Going back from the first stop wraps to #r2, so #off is skipped in this direction as well.
    EXPECT_EQ(tab(true), "r2");
    ui.get("one")->Focus();
    c->ProcessKeyDown(Input::KI_DOWN, 0);
    EXPECT_EQ(c->GetFocusElement(), ui.get("three")); // nav-down: #three
    ui.get("r1")->Focus();
    c->ProcessKeyDown(Input::KI_RIGHT, 0);
    EXPECT_EQ(c->GetFocusElement(), ui.get("r2")); // nav-right: auto finds the nearest to the right
    c->ProcessKeyDown(Input::KI_LEFT, 0);
    EXPECT_EQ(c->GetFocusElement(), ui.get("r2")); // no nav-left: stays
    // Return on a focused button clicks it; a listener that stops the key keeps it.
    ui.get("r2")->AddEventListener("click", &click);
    c->ProcessKeyDown(Input::KI_RETURN, 0);
    EXPECT_EQ(log, std::vector<std::string>{"r2:click:target"});
    // Capturing on the document lets the stopper see the key before the focused button does.
    ui.doc->AddEventListener("keydown", &stopper, true);
    c->ProcessKeyDown(Input::KI_RETURN, 0);
    c->ProcessKeyDown(Input::KI_TAB, 0);
    EXPECT_EQ(c->GetFocusElement(), ui.get("r2"));
    // One click from the first Return plus two keydown entries from the stopper. A second click
    // would make it four.
    EXPECT_EQ(log.size(), 3u);
    ui.doc->RemoveEventListener("keydown", &stopper, true);
}

TEST(Events, DragStartMoveEndAndDrop) {
    std::vector<std::string> log;
    Recorder s(&log, "src"), d(&log, "dst");
    Ui ui("div { display: block; position: absolute; width: 20px; height: 20px; }"
          "#src { left: 0; top: 0; drag: drag-drop; } #dst { left: 100px; top: 0; }",
          "<div id='src'/><div id='dst'/>", {200, 100});
    for (const char* t : {"dragstart", "drag", "dragend", "click"}) ui.get("src")->AddEventListener(t, &s);
    for (const char* t : {"dragover", "dragdrop"}) ui.get("dst")->AddEventListener(t, &d);
    Context* c = ui.context;
    c->ProcessMouseMove(5, 5, 0);
    c->ProcessMouseButtonDown(0, 0);
    c->ProcessMouseMove(6, 5, 0); // below the threshold: no drag yet
    // This single move passes the threshold and lands on #dst, so it gives dragstart, dragover and
    // drag together.
    c->ProcessMouseMove(105, 5, 0);
    c->ProcessMouseButtonUp(0, 0);
    // The click listener on #src stays silent: the release ends the drag and drops instead.
    EXPECT_EQ(log, (std::vector<std::string>{"src:dragstart:target", "dst:dragover:target", "src:drag:target",
                                             "src:dragend:target", "dst:dragdrop:target"}));
}

// Every element of the tree, the non-DOM ones (scroll bars and their parts) included.
static int count_elements(Element* e) {
    // Counts e itself, then recurses; GetNumChildren(true) extends the index range over the
    // non-DOM children.
    int n = 1;
    for (int i = 0; i < e->GetNumChildren(true); ++i) n += count_elements(e->GetChild(i));
    return n;
}

TEST(Scroll, ASheetGivingEverythingOverflowMakesBarsOnceAndNoneInsideBars) {
    Ui ui("div { display: block; }", "<div id='box'><div/></div>");
    // A sheet set on the shown document restyles what is there, bars included.
    auto sheets = std::make_shared<StyleSheetContainer>();
    // The "*" also matches scroll bars and their parts. If those could scroll, they could get bars
    // of their own and the tree would grow with updates. Horizontal overflow is hidden, so only a
    // vertical bar is expected.
    sheets->LoadStyleSheet("* { overflow: hidden auto; } div { display: block; }", "all.rcss");
    ui.doc->SetStyleSheetContainer(sheets);
    ui.update();
    ui.update();
    // Counted after two updates, so the bars made for the new sheet are part of the baseline.
    const int settled = count_elements(ui.doc);
    for (int i = 0; i < 5; ++i) ui.update();
    EXPECT_EQ(count_elements(ui.doc), settled);
    // The box has its vertical bar of four parts; the bar has none of its own.
    Element* box = ui.get("box");
    EXPECT_EQ(box->GetNumChildren(true) - box->GetNumChildren(), 1);
    // Non-DOM children are indexed after the DOM ones, so this range visits just the bars.
    for (int i = box->GetNumChildren(); i < box->GetNumChildren(true); ++i) {
        Element* bar = box->GetChild(i);
        EXPECT_EQ(bar->GetNumChildren(true), 4) << bar->GetTagName();
    }
}

TEST(Scroll, WheelBarsDragAndScrollIntoView) {
    // Five children of 50 px make 250 px of content in a 100 px box, so the scroll offset runs
    // from 0 to 150. The 10 px line height sets the wheel step, and the bar takes x from 90 to
    // 100.
    Ui ui("div { display: block; }"
          "#box { width: 100px; height: 100px; overflow: auto; line-height: 10px; }"
          "#box div { height: 50px; }"
          "scrollbarvertical { width: 10px; } scrollbarvertical sliderbar { background-color: #fff; }"
          "scrollbarvertical sliderbar:hover { opacity: 0.5; }",
          "<div id='box'><div/><div/><div/><div/><div id='last' style='tab-index: auto'/></div>", {300, 300});
    ui.update();
    Element* box = ui.get("box");
    Context* c = ui.context;
    EXPECT_EQ(box->GetScrollHeight(), 250);
    c->ProcessMouseMove(20, 20, 0);
    c->ProcessMouseWheel(1.f, 0);
    EXPECT_EQ(box->GetScrollTop(), 30); // three lines
    c->ProcessMouseWheel(100.f, 0);
    EXPECT_EQ(box->GetScrollTop(), 150); // clamped at the end
    c->ProcessMouseWheel(-100.f, 0);
    EXPECT_EQ(box->GetScrollTop(), 0);
    // The thumb: 100 * 100 / 250 = 40 px tall at the top of the track, at the right edge.
    Element* thumb = c->GetElementAtPoint({95, 20});
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->GetTagName(), "sliderbar");
    c->ProcessMouseMove(95, 20, 0);
    EXPECT_TRUE(thumb->IsPseudoClassSet("hover"));
    c->ProcessMouseButtonDown(0, 0);
    // The 100 px track less the 40 px thumb leaves 60 px of travel, so 30 px of drag gives 30 / 60
    // * 150 = 75.
    c->ProcessMouseMove(95, 50, 0); // 30 of 60 free pixels: half way
    EXPECT_EQ(box->GetScrollTop(), 75);
    // The drag has to end first, or the next move would pull the thumb along.
    c->ProcessMouseButtonUp(0, 0);
    c->ProcessMouseMove(95, 95, 0); // on the track below the thumb: pages down
    c->ProcessMouseButtonDown(0, 0);
    c->ProcessMouseButtonUp(0, 0);
    // From 75, a page of 75 px or more ends at the 150 limit, so this does not fix the exact page
    // size.
    EXPECT_EQ(box->GetScrollTop(), 150);
    // Back to the top, so that the final offset must come from the calls on #last.
    box->SetScrollTop(0);
    ui.get("last")->Focus();
    ui.get("last")->ScrollIntoView(false);
    // #last spans 200 to 250, and lining its bottom up with the box gives 250 - 100 = 150.
    EXPECT_EQ(box->GetScrollTop(), 150);
}

TEST(Events, EventAttributesGetListenersFromTheInstancer) {
    struct Instancer : EventListenerInstancer {
        std::vector<std::string> log;
        // Owns every listener handed out. Replaced ones are kept until the test ends, so no
        // element is left with a dangling pointer.
        std::vector<std::unique_ptr<Recorder>> made;
        EventListener* InstanceEventListener(const String& value, Element*) override {
            // The attribute text becomes the recorder's name, so the log shows which value's
            // listener ran.
            made.push_back(std::make_unique<Recorder>(&log, value));
            return made.back().get();
        }
    } instancer;
    // Registered before the document is built, because the onclick in the markup asks for its
    // listener then. The inner block destroys the Ui while the instancer is still registered and
    // alive.
    Factory::RegisterEventListenerInstancer(&instancer);
    {
        Ui ui(boxes, "<div id='a' onclick='first'/>");
        ui.get("a")->Click();
        ui.get("a")->SetAttribute("onclick", "second"); // replaces the first listener
        ui.get("a")->Click();
        ui.get("a")->RemoveAttribute("onclick");
        ui.get("a")->Click();
        // Three clicks but two entries: removing the attribute took its listener away.
        EXPECT_EQ(instancer.log, (std::vector<std::string>{"first:click:target", "second:click:target"}));
    }
    // The factory holds a pointer to a local object, which would dangle in later tests if it were
    // not cleared.
    Factory::RegisterEventListenerInstancer(nullptr);
}
