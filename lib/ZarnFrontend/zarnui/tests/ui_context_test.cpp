// Context handles, the slot map's reuse rule, the open-context rule and its fatal errors,
// queued updates and texts, and the base style sheet.
#include "ui_fixture.hpp"

#include <Rml/ElementDocument.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace zarnui::test {
namespace {

// Tests the handles and the life of a context, from the slot map that hands out ids up to
// documents with their style sheets. This element logs its id on each update event, which lets the
// tests count deliveries. A context has to be opened before its resources are created or changed,
// and closed before another is opened or another thread can have it. Updates and texts are only
// queued by the calls that ask for them, and take effect in a later update pass.
class Recorder : public Element {
public:
    // Registers for update events, without which the log would stay empty. The log belongs to the
    // test and is held by plain pointer, so it must outlive the element.
    Recorder(ResourceId id, Element* parent, std::vector<std::string>* log, bool text = false)
        : Element(id, parent, Events::Update, "div", text), log_(log) {}
    void process_event(const Event& event) override {
        if (event.type == EventType::Update) log_->push_back(id);
    }

private:
    std::vector<std::string>* log_;
};

TEST(SlotMap, FreedSlotsAreReusedOnlyPast64FreeIds) {
    SlotMap<int> map;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 70; ++i) ids.push_back(map.insert(i));
    // The index sits in the low 20 bits and the version above it. The first handle is index 0 with
    // version 1, so a valid handle is not 0.
    EXPECT_EQ(ids[0], 0x00100000u);
    int out = 0;
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(map.erase(ids[size_t(i)], out));
    // Slots 0 to 69 exist and 64 of them are free, which is not yet enough for reuse, so the new
    // value goes to index 70.
    EXPECT_EQ(map.insert(100) & handle::kIndexMask, 70u) << "64 free ids: a new slot is appended";
    ASSERT_TRUE(map.erase(ids[64], out));
    ASSERT_TRUE(map.erase(ids[65], out));
    const uint32_t reused = map.insert(101);
    // With 66 free slots the next insert takes the one freed longest ago, index 0. Its version
    // goes from 1 to 2, so a handle kept from before cannot reach the new value.
    EXPECT_EQ(reused, 0u | (2u << handle::kVersionShift)) << "the first freed slot comes back with version 2";
    EXPECT_EQ(*map.lookup(reused), 101);
    EXPECT_EQ(map.lookup(ids[0]), nullptr) << "the old handle of a reused slot no longer looks up";
    EXPECT_EQ(map.lookup(ids[1]), nullptr) << "an erased slot does not look up";
    // Erasing the same handle twice is refused by the return value and is not an error.
    EXPECT_FALSE(map.erase(ids[1], out));
    EXPECT_EQ(map.lookup(ids[66] | handle::kElementTag), map.lookup(ids[66])) << "tag bits are ignored";
    std::vector<int> seen;
    map.for_each([&](uint32_t, int& v) { seen.push_back(v); });
    // Of the 70 values 66 were erased and two added later, so six are visited. Index 0 now holds
    // 101, which therefore comes first although it was inserted last.
    EXPECT_EQ(seen.size(), map.size());
    EXPECT_EQ(seen.front(), 101) << "iteration runs in index order";
}

TEST(SlotMap, ASlotWhoseVersionWouldWrapIsRetired) {
    SlotMap<int> map;
    int out = 0;
    uint32_t id = map.insert(0);
    // Each round frees 65 other slots so that the one under test comes back.
    for (int round = 0; round < 1023; ++round) {
        ASSERT_TRUE(map.erase(id, out));
        std::vector<uint32_t> others;
        for (int i = 0; i < 65; ++i) others.push_back(map.insert(i));
        for (uint32_t o : others) map.erase(o, out);
        id = map.insert(1);
        if ((id & handle::kIndexMask) != 0) break;
    }
    // The shift binds tighter than the mask, so the version is moved down before its bits are
    // picked out.
    EXPECT_NE(id >> handle::kVersionShift & handle::kVersionMask, 0u) << "no handle with version 0 is handed out";
    EXPECT_NE(map.lookup(id), nullptr);
}

using Contexts = UiTest;

TEST_F(Contexts, HandlesTagsAndRootIds) {
    ContextId c = create_context();
    EXPECT_EQ(c.id, 0x00100000u);
    c.open();
    const ResourceId rid = c.reserve_resource_id(true);
    // An element's id carries the tag 0x40000000 on top of index and version. It gets index 1
    // because index 0 is already taken in a new context.
    EXPECT_EQ(rid, 0x40000000u | 1u | (1u << 20));
    std::vector<std::string> log;
    // The id is reserved first because the element needs it in its constructor. The context then
    // owns the element, and the pointer it returns is only borrowed.
    auto* e = static_cast<Recorder*>(c.add_resource(rid, std::make_unique<Recorder>(rid, c.get_root_element(), &log)));
    EXPECT_EQ(e->get_id(), "Element-" + std::to_string(rid));
    EXPECT_EQ(e->get_base()->GetId(), e->get_id());
    EXPECT_EQ(get_context_from_document(c.get_document()), c);
    EXPECT_EQ(get_context_from_document(nullptr).id, 0xFFFFFFFFu);
    EXPECT_TRUE(c.captures_input());
    EXPECT_TRUE(c.captures_mouse());
    // The index is the same but the version is one higher. Asking such a handle a question gives
    // false, whereas opening it is fatal.
    EXPECT_FALSE(ContextId{c.id + (1u << 20)}.captures_mouse()) << "a handle of another version is dead";
    // The context is already open here, so the call reports that it opened nothing, and the single
    // close below is enough.
    EXPECT_FALSE(c.open_if_not_already());
    c.close();
    rml()->Update();
    EXPECT_FALSE(c.get_document()->IsVisible()) << "a new context's document is hidden";
}

TEST_F(Contexts, UpdatesAreDeliveredOnceAndTextsInOrder) {
    ContextId c = create_context();
    c.open();
    std::vector<std::string> log;
    auto* a = c.create_element<Recorder>(c.get_root_element(), &log, true);
    c.process_updates();
    EXPECT_EQ(log, std::vector<std::string>{a->get_id()}) << "add_resource queues the first update";
    log.clear();
    a->queue_update();
    a->queue_update();
    // An id reserved with false has no element tag. Queuing an update for it is allowed, but the
    // pass has no element to deliver it to.
    const ResourceId plain = c.reserve_resource_id(false);
    c.add_resource(plain, std::make_unique<Style>());
    c.queue_element_update(plain);
    // Both texts wait in the queue, and the second replaces the first. In the opposite order the
    // escaped text would remain.
    a->set_text("a<b>\n");
    a->set_text_unsafe("<b>x</b>");
    EXPECT_EQ(a->get_base()->GetInnerRML(), "") << "text is shown at the next update pass";
    c.process_updates();
    EXPECT_EQ(log.size(), 1u) << "queued twice, delivered once; the untagged resource gets nothing";
    EXPECT_EQ(a->get_base()->GetInnerRML(), "<b>x</b>") << "both texts applied, in order";
    a->set_text("a<b>\n");
    c.process_updates();
    EXPECT_EQ(escape_text("a<b>\n\"&"), "a&lt;b&gt;<br/>&quot;&amp;");
    // Escaping turns the angle brackets into entities and the newline into a line break, so the
    // parser sees one text and one br, not a b element.
    ASSERT_EQ(a->get_base()->GetNumChildren(), 2) << "the text, then the line break";
    EXPECT_EQ(a->get_base()->GetChild(1)->GetTagName(), "br");
    EXPECT_EQ(static_cast<Rml::ElementText*>(a->get_base()->GetChild(0))->GetText(), "a<b>");
    // A text queued for an element destroyed before the pass is dropped.
    a->set_text("gone");
    // The element is destroyed with its text still queued, so the pass must cope with an id that
    // no longer leads anywhere.
    c.get_root_element()->remove_child(a->get_resource_id(), true);
    c.process_updates();
    c.close();
}

TEST_F(Contexts, AContextIsOpenOnOneThreadAtATime) {
    ContextId c = create_context();
    c.open();
    // Atomic because one thread writes it while the other reads it.
    std::atomic<bool> opened{false};
    std::thread other([&] {
        c.open();
        opened = true;
        c.close();
    });
    // Gives the other thread time to reach its open call. If it is slower than this, the check
    // below still holds, so a slow machine cannot make the test fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(opened.load()) << "the other thread waits for the context";
    // Returns the handle it closed, and that close is what lets the waiting thread go on. Without
    // it the join below would not return.
    EXPECT_EQ(try_close_current_context(), c);
    other.join();
    EXPECT_TRUE(opened.load());
    // The other thread has closed the context too, so nothing is open. This call then gives the
    // invalid handle, where a plain close would be fatal.
    EXPECT_EQ(try_close_current_context().id, 0xFFFFFFFFu);
}

TEST_F(Contexts, FocusedElementIsFoundByItsRecordedId) {
    ContextId c = create_context();
    c.open();
    auto* b = c.create_element<Button>(c.get_root_element(), "Go", ButtonStyle::Primary, 48);
    c.close();
    c.get_document()->Show();
    rml()->Update();
    c.open();
    Element* shown_focus = c.get_focused_element();
    ASSERT_NE(shown_focus, nullptr) << "showing focuses the document, which the root's wrapper matches by its empty id";
    EXPECT_EQ(shown_focus->get_id(), "");
    ASSERT_TRUE(b->focus());
    // The button has an id of its own, unlike the document, so the search must return this very
    // element.
    EXPECT_EQ(c.get_focused_element(), b);
    c.close();
}

TEST_F(Contexts, MisuseIsFatalWithItsMessage) {
    // In this style the test program is started again for each death check, which suits a test
    // that may have threads running. The statement dies in the child process, so a context opened
    // in one case is not open in the next.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ContextId c = create_context();
    ContextId d = create_context();
    // Same slot as c but a version that was not handed out, so it is invalid although c itself is
    // alive.
    ContextId stale{c.id + (1u << 20)};
    // The expected text is a regular expression, which is why the full stops are escaped.
    ZARNUI_EXPECT_CONTEXT_ERROR(stale.open(), "Attempted to open an invalid UI context\\.");
    ZARNUI_EXPECT_CONTEXT_ERROR(
        {
            c.open();
            d.open();
        },
        "Attempted to open a UI context without closing another UI context\\.");
    ZARNUI_EXPECT_CONTEXT_ERROR(
        {
            c.open();
            create_context();
        },
        "Attempted to open a UI context without closing another UI context\\.");
    ZARNUI_EXPECT_CONTEXT_ERROR(c.close(), "Attempted to close a UI context without one being open\\.");
    ZARNUI_EXPECT_CONTEXT_ERROR(
        {
            c.open();
            d.close();
        },
        "Attempted to close a different UI context than the one that's open\\.");
    ZARNUI_EXPECT_CONTEXT_ERROR(get_current_context(),
                                "Attempted to get the current UI context with no UI context open\\.");
    // Both contexts are valid here. What is refused is reserving in d while c is the open one.
    ZARNUI_EXPECT_CONTEXT_ERROR(
        {
            c.open();
            d.reserve_resource_id(true);
        },
        "Attempted to create a UI resource in a different UI context than the one that's open\\.");
    ZARNUI_EXPECT_CONTEXT_ERROR(
        {
            c.open();
            c.queue_element_update(0x40000000u | 77u | (1u << 20));
        },
        "Attempted to update a UI element in a different UI context than the one that's open\\.");
    ZARNUI_EXPECT_CONTEXT_ERROR(
        {
            c.open();
            c.destroy_resource(0x40000000u | 77u | (1u << 20));
        },
        "Attempted to destroy a UI resource that doesn't exist in the current context\\.");
    ZARNUI_EXPECT_CONTEXT_ERROR(stale.get_document(), "Attempted to get the document of an invalid UI context\\.");
    // No context is open at this point, and an update pass needs one.
    ZARNUI_EXPECT_CONTEXT_ERROR(c.process_updates(), "Internal error in UI context\\.");
    // A code without a message of its own gets a general text, and looking it up is not fatal.
    EXPECT_EQ(context_error_message(21), "Fatal error in mod - Unknown UI context error.");
}

TEST_F(Contexts, DocumentsGetTheBaseStyleSheetAfterTheirOwn) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("zarnui_base_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "zarn.rcss") << "div.mark { width: 77px; }"; }
    // The file is complete by now, since the temporary stream closes at the end of its statement.
    // Loading must come before the context is created, because the new document gets its sheet
    // then.
    load_base_style_sheet(dir / "zarn.rcss");
    ContextId c = create_context();
    const Rml::StyleSheetContainer* sheet = c.get_document()->GetStyleSheetContainer();
    ASSERT_NE(sheet, nullptr) << "a document with no sheet of its own gets a copy of the base";
    Rml::StyleSheetContainer base;
    base.LoadStyleSheet(get_base_rcss(), "x");
    // The file holds one rule, so the document's sheet has exactly one more than the generated
    // rules loaded alone.
    EXPECT_EQ(sheet->GetNumRules(), base.GetNumRules() + 1) << "the file's rules come after the generated ones";
    c.open();
    auto* e = c.create_element<Element>(c.get_root_element(), 0u, "div", false);
    e->get_base()->SetClass("mark", true);
    c.close();
    // The box has no size until the document is shown and laid out, so the width is read only
    // after both steps.
    c.get_document()->Show();
    rml()->Update();
    EXPECT_FLOAT_EQ(e->get_base()->GetBox().GetSize(Rml::BoxArea::Border).x, 77.0f);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace zarnui::test
