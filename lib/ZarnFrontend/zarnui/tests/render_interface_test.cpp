// The UI render interface on lavapipe with the validation layer on: a document of every basic
// element drawn over a cleared frame matches the toolkit's own software painter; images queued
// by name, reserved textures, buffer growth, and documents shown and hidden many times.
#include "settings_startup.hpp"
#include "texture_files.hpp"
#include "ui_fixture.hpp"

#include "vulkan_fixture.hpp"
#include "zarn/game.hpp"
#include "zarnui/icon_button.hpp"
#include "zarnui/launcher.hpp"
#include "zarnui/mod_menu.hpp"
#include "zarnui/modal.hpp"
#include "zarnui/options_page.hpp"
#include "zarnui/radio.hpp"
#include "zarnui/render_interface.hpp"
#include "zarnui/select.hpp"
#include "zarnui/slider.hpp"
#include "zarnui/text_input.hpp"
#include "zarnui/toggle.hpp"
#include "zarnui/ui_frame.hpp"

#include "zarn/game.hpp"
#include "zarninput/zarninput.hpp"

#include <Rml/CpuRenderInterface.h>
#include <Rml/ElementDocument.h>

#include "../../rml/tests/browser_compare.h"

#include <stb_image_write.h>

#include "zarn_test/temp_folder.hpp"
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace zarnui::test {
namespace {

using namespace facet;

// The three channels differ, so swapped channels show up. As bytes, rounded to nearest, the colour
// is 26, 51, 77.
const RenderColor kClear{0.1f, 0.2f, 0.3f, 1.0f};

// Renders the UI state's documents into an off-screen texture and hands the pixels back as RGBA
// bytes. draw_frame() goes through the GPU renderer and draw_reference() paints the same context
// with the toolkit's software painter. Derived fixtures pick the frame size in their constructors,
// because SetUp() sizes the UI state, the texture and the readback buffer from it.
class UiRendering : public facet::test::VulkanTest {
protected:
    // The frame's size; a test fixture may choose another before set-up.
    uint32_t kWidth = 160, kHeight = 120;
    void SetUp() override {
        VulkanTest::SetUp();
        // Without a device nothing below is created and the members stay null; TearDown() makes
        // the same check before it touches them.
        if (renderDevice == nullptr) return;
        programconfig::set_program_name("Korvalis 64: Zarnforged");
        // Once, and again after a test shut the toolkit down.
        if (Rml::GetResourceCounts().font_faces == 0) Rml::LoadFontFace(inter_path(), false, "Inter Variable");
        auto renderer = std::make_unique<RmlRenderInterface_Prism>();
        // The renderer is initialised before create_ui_state() takes ownership of it. The raw
        // pointer fetched next is borrowed and is valid until the UI state is destroyed.
        renderer->init(facet::test::vulkanContext().renderInterface.get(), renderDevice);
        create_ui_state(int(kWidth), int(kHeight), std::move(renderer));
        ui = ui_state->render_interface.get();
        queue = renderDevice->createCommandQueue(RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        fence = renderDevice->createCommandFence();
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.arraySize = 1;
        // Blue comes first in memory in this format, which is why draw_frame() swaps channels when
        // it copies the pixels out.
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        desc.flags = RenderTextureFlag::RENDER_TARGET;
        target = renderDevice->createTexture(desc);
        const RenderTexture* attachments[] = {target.get()};
        RenderFramebufferDesc fb;
        fb.colorAttachments = attachments;
        fb.colorAttachmentsCount = 1;
        framebuffer = renderDevice->createFramebuffer(fb);
        // Four bytes per pixel without row padding: 160 by 120 pixels need 76,800 bytes.
        readback = makeBuffer(kWidth * kHeight * 4, RenderHeapType::READBACK);
    }
    void TearDown() override {
        if (renderDevice != nullptr) {
            // Contexts go first, then the UI state with its renderer, then the command objects and
            // textures, and the base class's part last, while the device still exists until that
            // point. These calls also run after a test that has already taken the UI state down
            // through the deinit hook.
            try_close_current_context();
            destroy_all_contexts();
            destroy_ui_state();
            readback.reset();
            framebuffer.reset();
            target.reset();
            list.reset();
            fence.reset();
            queue.reset();
        }
        VulkanTest::TearDown();
    }

    // One frame as the present step draws it: the cleared picture, then the UI over it.
    std::vector<uint8_t> draw_frame() {
        list->begin();
        // The texture has to be in the colour layout before the clear and the UI draws. It is
        // moved to the copy layout further down, after the UI has finished with it.
        RenderTextureBarrier to_color{target.get(), RenderTextureLayout::COLOR_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_color, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, kClear);
        ui->start(list.get(), int(kWidth), int(kHeight), framebuffer.get());
        // Names the GPU interface again for each frame, since draw_reference() points the same
        // context at the software painter. Update() then settles styles and layout before Render()
        // issues the draws between start() and end().
        ui_state->rml_context->SetRenderInterface(ui->get_rml_interface());
        ui_state->rml_context->Update();
        ui_state->rml_context->Render();
        ui->end(list.get(), framebuffer.get());
        RenderBufferBarrier write{readback.get(), RenderBufferAccess::WRITE};
        RenderTextureBarrier to_copy{target.get(), RenderTextureLayout::COPY_SOURCE};
        list->barriers(RenderBarrierStage::COPY, &write, 1, &to_copy, 1);
        list->copyTextureRegion(
            RenderTextureCopyLocation::footprint(readback.get(), RenderFormat::B8G8R8A8_UNORM, kWidth, kHeight),
            RenderTextureCopyLocation::subresourceOf(target.get()));
        list->barriers(RenderBarrierStage::COPY, &write, 1, nullptr, 0);
        list->end();
        const RenderCommandList* lists[] = {list.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        // The buffer may be mapped once the GPU has finished, so the wait must stay between
        // submitting and map().
        queue->waitForCommandFence(fence.get());
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        const auto* bgra = static_cast<const uint8_t*>(readback->map());
        // Turns BGRA into RGBA by exchanging bytes 0 and 2 of each pixel. The index runs straight
        // through the buffer, which relies on rows following one another without padding.
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
            rgba[i * 4 + 0] = bgra[i * 4 + 2];
            rgba[i * 4 + 1] = bgra[i * 4 + 1];
            rgba[i * 4 + 2] = bgra[i * 4 + 0];
            rgba[i * 4 + 3] = bgra[i * 4 + 3];
        }
        readback->unmap();
        return rgba;
    }

    // Paints the current context with the software painter, to compare with draw_frame(). The
    // context is changed for this and put back afterwards: both the picture's source and the
    // render interface are restored, so a later GPU frame is not affected.
    std::vector<uint8_t> draw_reference(const std::string& png_name, const std::string& png_path) {
        Rml::CpuRenderInterface cpu{int(kWidth), int(kHeight)};
        // Clears to the same colour as the GPU frame, adding a half to round to the nearest byte;
        // blue is 0.3 * 255 = 76.5 and becomes 77.
        cpu.Clear(Rml::Colourb(uint8_t(kClear.r * 255 + 0.5f), uint8_t(kClear.g * 255 + 0.5f),
                               uint8_t(kClear.b * 255 + 0.5f), 255));
        // The software painter loads pictures by path; the GPU side by queued name.
        Rml::Element* img = nullptr;
        std::vector<Rml::Element*> imgs;
        ui_state->rml_context->GetRootElement()->GetElementsByTagName(imgs, "img");
        // If several elements show the same name, the last one found is the one redirected. With
        // no match the pointer stays null and no source is changed.
        for (Rml::Element* e : imgs)
            if (e->GetAttribute("src", "") == png_name) img = e;
        if (img != nullptr) img->SetAttribute("src", png_path);
        ui_state->rml_context->SetRenderInterface(&cpu);
        ui_state->rml_context->Update();
        ui_state->rml_context->Render();
        if (img != nullptr) img->SetAttribute("src", png_name);
        ui_state->rml_context->SetRenderInterface(ui->get_rml_interface());
        return cpu.GetPixels();
    }

    // Borrowed from the UI state, which owns the renderer; it must not be used after the UI state
    // is destroyed.
    RmlRenderInterface_Prism* ui = nullptr;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::unique_ptr<RenderBuffer> readback;
};

// A 12×8 picture with four coloured quarters, written by the software painter.
std::vector<char> quarters_png(const std::filesystem::path& path) {
    // Clearing makes the whole picture red, and one quad then covers x from 6 to 12. Its upper
    // corners are green and its lower ones blue, so the right half is a gradient between the two,
    // not two flat quarters.
    Rml::CpuRenderInterface cpu(12, 8);
    cpu.Clear(Rml::Colourb(200, 30, 30, 255));
    Rml::Vertex v[4] = {{{6, 0}, {30, 200, 30, 255}, {}},
                        {{12, 0}, {30, 200, 30, 255}, {}},
                        {{12, 8}, {30, 30, 200, 255}, {}},
                        {{6, 8}, {30, 30, 200, 255}, {}}};
    int idx[6] = {0, 1, 2, 0, 2, 3};
    auto g = cpu.CompileGeometry(v, 4, idx, 6);
    // Texture handle 0 means untextured, so the vertex colours are drawn as they are.
    cpu.RenderGeometry(g, {0, 0}, 0);
    cpu.SavePng(path.string());
    // The file is read back so that callers have both forms: the path for the software painter and
    // the bytes for the image queue.
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(UiRendering, BasicElementsMatchTheSoftwarePainter) {
    const auto dir = std::filesystem::temp_directory_path() / ("zarnui_gpu_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<char> png = quarters_png(dir / "quarters.png");
    {
        std::ofstream(dir / "dot.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                                          "<circle cx='8' cy='8' r='7' fill='#f0c020'/></svg>";
    }
    // The bytes are queued under the name before the frame that needs them is drawn; the image
    // element refers to them by that name.
    queue_image_from_bytes("quarters", png);

    ContextId c = create_context();
    c.open();
    Element* root = c.get_root_element();
    root->set_font_family("Inter Variable");
    auto* image = c.create_element<Image>(root, "quarters");
    image->set_width(24, Unit::Px);
    image->set_height(16, Unit::Px);
    auto* svg = c.create_element<Svg>(root, (dir / "dot.svg").string());
    svg->set_width(16, Unit::Px);
    svg->set_height(16, Unit::Px);
    c.create_element<Label>(root, "Label", LabelStyle::Small);
    auto* button = c.create_element<Button>(root, "Go", ButtonStyle::Primary, 32);
    button->set_width(60, Unit::Px);
    auto* option = c.create_element<GameOption>(
        root, "Start", [] {}, GameOptionAlignment::Start);
    option->set_padding(2, Unit::Px);
    c.process_updates();
    c.close();
    show_context(c);
    // Focus is asked for once the context is shown. The open and close pair after it applies the
    // style changes the focus caused, so that both painters draw the same focused button.
    ASSERT_TRUE(button->focus()) << "focus is drawn: the button's focus look";
    c.open();
    c.process_updates();
    c.close();
    // dp is 1 px here, so sizes come out as written.
    ui_state->rml_context->SetDensityIndependentPixelRatio(1.0f);

    const std::vector<uint8_t> gpu = draw_frame();
    const std::vector<uint8_t> cpu = draw_reference("quarters", (dir / "quarters.png").string());
    ASSERT_EQ(gpu.size(), cpu.size());
    size_t off = 0;
    int worst = 0;
    // Takes the largest difference of the three colour channels for each pixel and leaves alpha
    // out. A pixel counts as off above 12, while worst is kept for the failure message alone.
    for (size_t i = 0; i < gpu.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(gpu[i + k]) - int(cpu[i + k])));
        worst = std::max(worst, d);
        if (d > 12) ++off;
    }
    // ZARN_UI_SAVE_FRAMES=<folder> writes both frames as PNGs to look at.
    if (const char* folder = getenv("ZARN_UI_SAVE_FRAMES")) {
        for (auto [name, pixels] : {std::pair{"gpu.png", &gpu}, std::pair{"cpu.png", &cpu}}) {
            Rml::CpuRenderInterface out{int(kWidth), int(kHeight)};
            Rml::TextureHandle t = 0;
            // Wraps the finished pixels in a texture and draws it over the full frame, so that the
            // painter's own PNG writer can save them.
            out.GenerateTexture(t, pixels->data(), {int(kWidth), int(kHeight)});
            const float w = float(kWidth), h = float(kHeight);
            Rml::Vertex v[4] = {{{0, 0}, {255, 255, 255, 255}, {0, 0}},
                                {{w, 0}, {255, 255, 255, 255}, {1, 0}},
                                {{w, h}, {255, 255, 255, 255}, {1, 1}},
                                {{0, h}, {255, 255, 255, 255}, {0, 1}}};
            int idx[6] = {0, 1, 2, 0, 2, 3};
            out.RenderGeometry(out.CompileGeometry(v, 4, idx, 6), {0, 0}, t);
            out.SavePng((std::filesystem::path(folder) / name).string());
        }
    }
    const size_t pixels = size_t(kWidth) * kHeight;
    // At 160 by 120 there are 19,200 pixels, so the limit is 192 and at most 191 may be off. That
    // leaves room for edge smoothing, which differs between the two painters.
    EXPECT_LT(off, pixels / 100) << "more than 1% of the pixels differ by more than 12 (worst " << worst << ")";
    // The picture itself landed: its top-left quarter red, top-right green.
    auto at = [&](const std::vector<uint8_t>& p, float x, float y) {
        const size_t i = (size_t(y) * kWidth + size_t(x)) * 4;
        return std::array<int, 3>{p[i], p[i + 1], p[i + 2]};
    };
    const float ix = image->get_absolute_left(), iy = image->get_absolute_top();
    // The 12 by 8 picture is shown at 24 by 16, so this point is at 1.5, 1.5 in the source, inside
    // the red half.
    EXPECT_NEAR(at(gpu, ix + 3, iy + 3)[0], 200, 8);
    // Offset 20, 3 is source point 10, 1.5, near the top of the gradient: green is about 200 - 170
    // * 1.5 / 8 = 168 there, and red stays at 30.
    EXPECT_GT(at(gpu, ix + 20, iy + 3)[1], 120) << "the right half is green to blue";
    EXPECT_LT(at(gpu, ix + 20, iy + 3)[0], 60);
    // Blue 0.3 of the clear colour is 77, read at the bottom right corner where no element
    // reaches.
    EXPECT_NEAR(at(gpu, 159, 119)[2], 77, 2) << "the cleared frame shows where the UI draws nothing";
    std::filesystem::remove_all(dir);
}

TEST_F(UiRendering, ReservedTexturesAndQueuedImages) {
    RmlRenderInterface_Prism_impl* impl = ui->get_impl();
    // The supported sample counts are a set of bits, so masking tells whether 8 is among them.
    const bool eight =
        renderDevice->getSampleCountsSupported(RenderFormat::B8G8R8A8_UNORM) & RenderSampleCount::COUNT_8;
    EXPECT_EQ(impl->sample_count(), eight ? 8u : 1u) << "8 samples when the device has them, else none";
    // Starts at a value none of the calls is expected to return, so that the checks prove the
    // handle was really written.
    Rml::TextureHandle handle = 99;
    Rml::Vector2i size;
    // An unknown name counts as success: the caller gets handle 1 and a size of 1 by 1 instead of
    // an error.
    EXPECT_TRUE(impl->LoadTexture(handle, size, "never-queued"));
    EXPECT_EQ(handle, 1u);
    EXPECT_EQ(size, (Rml::Vector2i{1, 1}));
    // A size with a zero side has no pixels to read, so the null data is fine and the result is
    // handle 0.
    EXPECT_TRUE(impl->GenerateTexture(handle, nullptr, {0, 4}));
    EXPECT_EQ(handle, 0u);
    const auto dir = std::filesystem::temp_directory_path() / ("zarnui_img_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<char> png = quarters_png(dir / "q.png");
    impl->queue_image_from_bytes("pic", png);
    // These bytes are no picture. Had they replaced the first ones, loading "pic" below would fail
    // just as "junk" does.
    impl->queue_image_from_bytes("pic", {'n', 'o', 'p', 'e'});
    impl->queue_image_from_bytes("junk", {'n', 'o', 'p', 'e'});
    ASSERT_TRUE(impl->LoadTexture(handle, size, "pic")) << "the first bytes queued under a name stay";
    EXPECT_EQ(size, (Rml::Vector2i{12, 8}));
    EXPECT_GE(handle, 2u);
    // Counted while the picture is loaded. Three releases follow, yet the count may drop by one,
    // since the other two handles are the reserved ones.
    const size_t live = impl->live_textures();
    impl->ReleaseTexture(handle);
    impl->ReleaseTexture(0);
    impl->ReleaseTexture(1);
    EXPECT_EQ(impl->live_textures(), live - 1);
    Rml::TextureHandle again = 0;
    // Releasing a texture does not drop the queued bytes, so the same name can be loaded again.
    ASSERT_TRUE(impl->LoadTexture(again, size, "pic"));
    EXPECT_NE(again, handle) << "loaded anew under a new handle";
    EXPECT_FALSE(impl->LoadTexture(again, size, "junk")) << "bytes that are no picture fail";
    std::filesystem::remove_all(dir);
}

// An uncompressed 4×4 DDS (extended header, R8G8B8A8_UNORM) with four coloured quarters.
std::vector<char> quarters_dds() {
    const uint8_t rgba[4][4] = {{220, 20, 20, 255}, {20, 220, 20, 255}, {20, 20, 220, 255}, {220, 220, 20, 255}};
    // Texels are stored row by row, and halving x and y picks the quarter: x 3, y 1 gives index 0
    // * 2 + 1 = 1, the green one.
    std::vector<uint8_t> texels(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) std::memcpy(texels.data() + (y * 4 + x) * 4, rgba[(y / 2) * 2 + x / 2], 4);
    Prism::test::DDSHeader header;
    header.width = 4;
    header.height = 4;
    header.headerFlags = 0x100F; // caps, height, width, pitch, pixel format
    header.dx10 = true;
    header.dxgi = 28; // DXGI_FORMAT_R8G8B8A8_UNORM
    const std::vector<uint8_t> file = Prism::test::makeDDS(header, texels);
    return {file.begin(), file.end()};
}

TEST_F(UiRendering, AQueuedDdsPictureIsDrawnWithItsQuarters) {
    RmlRenderInterface_Prism_impl* impl = ui->get_impl();
    impl->queue_image_from_bytes("dds", quarters_dds());
    Rml::TextureHandle handle = 0;
    Rml::Vector2i size;
    ASSERT_TRUE(impl->LoadTexture(handle, size, "dds")) << "DDS files load as well as PNG ones";
    EXPECT_EQ(size, (Rml::Vector2i{4, 4}));
    // The direct load was a check of its own; it is released here, and the image element below
    // loads the picture again by name.
    impl->ReleaseTexture(handle);
    std::vector<char> truncated = quarters_dds();
    // The headers take 148 bytes: 4 for the magic number, 124 for the header, 20 for the
    // extension. The level needs 4 * 4 * 4 = 64 bytes and gets 30, so loading must fail instead of
    // reading past the end.
    truncated.resize(148 + 30);
    impl->queue_image_from_bytes("short", truncated);
    EXPECT_FALSE(impl->LoadTexture(handle, size, "short")) << "a DDS shorter than its level fails";

    ContextId c = create_context();
    c.open();
    auto* image = c.create_element<Image>(c.get_root_element(), "dds");
    // At 32 by 32 each source texel covers 8 pixels and each quarter 16. The sample points 8 and
    // 24 are therefore the quarters' middles, away from the blending where colours meet.
    image->set_width(32, Unit::Px);
    image->set_height(32, Unit::Px);
    c.process_updates();
    c.close();
    show_context(c);
    ui_state->rml_context->SetDensityIndependentPixelRatio(1.0f);
    const std::vector<uint8_t> gpu = draw_frame();
    const size_t x0 = size_t(image->get_absolute_left()), y0 = size_t(image->get_absolute_top());
    struct Quarter {
        size_t x, y;
        int r, g, b;
    };
    const Quarter quarters[] = {
        {8, 8, 220, 20, 20}, {24, 8, 20, 220, 20}, {8, 24, 20, 20, 220}, {24, 24, 220, 220, 20}};
    for (const Quarter& q : quarters) {
        // Turns a point inside the image into a byte offset in the frame, by way of the image's
        // top left corner.
        const size_t i = ((y0 + q.y) * kWidth + x0 + q.x) * 4;
        EXPECT_NEAR(gpu[i + 0], q.r, 6) << q.x << "," << q.y;
        EXPECT_NEAR(gpu[i + 1], q.g, 6) << q.x << "," << q.y;
        EXPECT_NEAR(gpu[i + 2], q.b, 6) << q.x << "," << q.y;
    }
}

// Fills the frame with enough rounded, bordered boxes to outgrow the first vertex buffer in the
// middle of a frame.
TEST_F(UiRendering, ABigFrameGrowsTheVertexBufferAndKeepsEarlierDraws) {
    ContextId c = create_context();
    c.open();
    for (int i = 0; i < 60; ++i) {
        auto* e = c.create_element<Element>(c.get_root_element(), 0u, "div", false);
        e->set_position(Position::Absolute);
        // Ten boxes to a row at a step of 16 pixels: box 59 is in column 9, row 5, so its left
        // edge is 144 and its top 80.
        e->set_left(float(i % 10) * 16, Unit::Px);
        e->set_top(float(i / 10) * 16, Unit::Px);
        e->set_width(14, Unit::Px);
        e->set_height(14, Unit::Px);
        e->set_border_width(1, Unit::Px);
        // Rounded corners and borders need many more vertices than plain rectangles, which is what
        // makes 60 boxes enough.
        e->set_border_radius(4, Unit::Px);
        e->set_border_color({255, 255, 255, 255});
        e->set_background_color({250, 10, 10, 255});
    }
    c.close();
    show_context(c);
    const std::vector<uint8_t> frame = draw_frame();
    EXPECT_GT(ui->get_impl()->vertex_buffer_size(), 10240u) << "the frame needed more than the first buffer";
    // The first box is written before the buffer grows and the last one after it. Losing the
    // earlier contents on growth would leave box 0 undrawn.
    for (int i : {0, 59}) {
        // Adds half of the 14-pixel box to reach its middle: box 59 is sampled at 151, 87.
        const size_t x = size_t(i % 10) * 16 + 7, y = size_t(i / 10) * 16 + 7;
        EXPECT_EQ(frame[(y * kWidth + x) * 4], 250) << "box " << i << " drawn";
    }
}

TEST_F(UiRendering, ShowingAndHidingAHundredTimesLeavesNothingBehind) {
    ContextId c = create_context();
    c.open();
    c.create_element<Button>(c.get_root_element(), "Go", ButtonStyle::Secondary, 48);
    c.close();
    show_context(c);
    draw_frame();
    size_t textures = 0;
    uint64_t buffer = 0;
    for (int i = 0; i < 100; ++i) {
        // The baseline is taken after one complete round, not before the loop, because the extra
        // label brings glyphs that the first frame did not have. The remaining 99 rounds must not
        // add to it.
        if (i == 1) {
            // After one round every glyph and picture the document uses has its texture.
            textures = ui->get_impl()->live_textures();
            buffer = ui->get_impl()->vertex_buffer_size();
        }
        hide_context(c);
        // A frame is drawn while the context is hidden too, so that both states pass through the
        // renderer in each round.
        draw_frame();
        show_context(c);
        c.open();
        auto* extra = c.create_element<Label>(c.get_root_element(), "again", LabelStyle::Normal);
        c.process_updates();
        c.close();
        draw_frame();
        c.open();
        // The added label is removed again, so each round starts with the same document and growth
        // can come from leftovers alone.
        c.get_root_element()->remove_child(extra->get_resource_id(), true);
        c.close();
    }
    EXPECT_EQ(ui->get_impl()->live_textures(), textures) << "no texture is left behind";
    EXPECT_EQ(ui->get_impl()->vertex_buffer_size(), buffer) << "the buffers stay as they were";
    EXPECT_TRUE(facet::test::takeValidationErrors().empty());
}

// The renderer's teardown hook shuts the toolkit down while the UI's render interface still
// exists: no context, document, texture or font face is left.
TEST_F(UiRendering, TheDeinitHookLeavesTheToolkitEmpty) {
    ContextId c = create_context();
    c.open();
    c.get_root_element()->set_font_family("Inter Variable");
    c.create_element<Label>(c.get_root_element(), "Bye", LabelStyle::Normal);
    c.process_updates();
    c.close();
    show_context(c);
    draw_frame();
    // Shows that the toolkit does hold a document, a texture and a font beforehand; without this
    // the zero counts below would prove nothing.
    const Rml::ResourceCounts held = Rml::GetResourceCounts();
    EXPECT_GE(held.documents, 1u);
    EXPECT_GE(held.textures, 1u); // the glyph page
    EXPECT_GE(held.font_faces, 1u);

    // This destroys the UI state and the renderer with it, so the borrowed pointer in the fixture
    // must not be used from here on. The font is gone as well, which is why SetUp() loads it again
    // when the count is zero.
    ui_deinit_hook();
    EXPECT_EQ(ui_state, nullptr);
    const Rml::ResourceCounts left = Rml::GetResourceCounts();
    EXPECT_EQ(left.contexts, 0u);
    EXPECT_EQ(left.documents, 0u);
    EXPECT_EQ(left.textures, 0u);
    EXPECT_EQ(left.font_faces, 0u);
    EXPECT_TRUE(facet::test::takeValidationErrors().empty());
}

// Compares a frame with a stored reference picture beside the tests, or rewrites the picture when
// ZARN_UPDATE_REFERENCE is set (look at it before committing).
void expect_reference(const std::vector<uint8_t>& gpu, uint32_t width, uint32_t height, const std::string& name) {
    // Falls back to the working directory when the variable is not set, so the tests then have to
    // be started from the top of the source tree.
    const char* source = std::getenv("ZARN_SOURCE_DIR");
    const std::string ref =
        std::string(source != nullptr ? source : ".") + "/lib/ZarnFrontend/zarnui/tests/reference/" + name;
    // The skip leaves this function but not the test that called it. A test comparing several
    // pictures in a loop therefore goes on and writes each of them in one run. The same holds for
    // the ASSERT checks below: they end this comparison, and the caller continues.
    if (std::getenv("ZARN_UPDATE_REFERENCE") != nullptr) {
        std::filesystem::create_directories(std::filesystem::path(ref).parent_path());
        ASSERT_NE(stbi_write_png(ref.c_str(), int(width), int(height), 4, gpu.data(), int(width) * 4), 0);
        GTEST_SKIP() << "reference written: " << ref;
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Rml::ReadFileBytes(ref, bytes)) << ref;
    Rml::Image want;
    ASSERT_TRUE(Rml::DecodeImage(bytes.data(), bytes.size(), want));
    // Has to hold before the loop, which uses one index for both pictures.
    ASSERT_EQ(want.size, Rml::Vector2i(int(width), int(height)));
    size_t off = 0;
    for (size_t i = 0; i < gpu.size(); i += 4) {
        int d = 0;
        // Alpha is included here, unlike in the comparison with the software painter, and a pixel
        // is off when any channel differs by more than 24.
        for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(want.rgba[i + size_t(k)]) - int(gpu[i + size_t(k)])));
        if (d > 24) ++off;
    }
    // lavapipe draws the same picture every time; a few pixels leave room for glyph edges.
    EXPECT_LE(off, gpu.size() / 4 / 2000) << off << " pixels differ; ZARN_UPDATE_REFERENCE=1 rewrites the reference";
}

// The toolkit's painting documents drawn on the GPU against the browser's pictures of them (the
// same documents and pictures as the toolkit's own tests use with its reference painter).
class BrowserDocuments : public UiRendering {
protected:
    // Set in the constructor because SetUp() creates the texture and buffers from these values.
    BrowserDocuments() {
        kWidth = uint32_t(rmltest::kBrowserWidth);
        kHeight = uint32_t(rmltest::kBrowserHeight);
    }
};

TEST_F(BrowserDocuments, EachMatchesTheBrowsersPicture) {
    ui_state->rml_context->SetDensityIndependentPixelRatio(1.0f);
    for (const std::string& name : rmltest::browser_documents()) {
        SCOPED_TRACE(name);
        Rml::Image want;
        // A missing picture ends the whole test here, so documents later in the list are not
        // compared.
        ASSERT_TRUE(rmltest::load_browser_picture(name, want));
        Rml::ElementDocument* doc = ui_state->rml_context->LoadDocumentFromMemory(rmltest::browser_document(name));
        ASSERT_NE(doc, nullptr);
        doc->Show();
        const std::vector<uint8_t> gpu = draw_frame();
        // Text is measured apart from the rest, since glyph edges differ more between renderers
        // than boxes and colours do. The mask is built from the document's own layout and so needs
        // it shown and updated, which draw_frame() has done.
        const auto f = rmltest::compare_with_browser(gpu, want, rmltest::text_mask(doc, int(kWidth), int(kHeight)));
        std::printf("[ browser ] %-9s on the GPU: outside text %.2f%% of %zu pixels, text regions %.2f%% of %zu\n",
                    name.c_str(), f.outside_percent(), f.outside, f.text_percent(), f.text);
        if (const char* folder = getenv("ZARN_UI_SAVE_FRAMES"))
            stbi_write_png((std::filesystem::path(folder) / (name + ".png")).string().c_str(), int(kWidth),
                           int(kHeight), 4, gpu.data(), int(kWidth) * 4);
        // Both figures are shares of matching pixels, so higher is better. The limit outside text
        // is set per document, while text regions share one limit of 90 percent and are skipped
        // when a document has no text.
        EXPECT_GE(f.outside_percent(), rmltest::browser_outside_minimum(name));
        if (f.text) {
            EXPECT_GE(f.text_percent(), 90.0);
        }
        doc->Close();
        // Close() leaves the removal to the next update. Running it here keeps this document out
        // of the next one's frame.
        ui_state->rml_context->Update();
    }
}

// A settings page with every control, drawn on the GPU and compared with a stored picture of our
// own making. ZARN_UPDATE_REFERENCE=1 rewrites the picture (look at it before committing).
class ControlsPage : public UiRendering {
protected:
    ControlsPage() {
        kWidth = 320;
        kHeight = 240;
    }
};

// Any change to a control's look or size shows up here, as every control shares one column and a
// taller one moves those below it.
TEST_F(ControlsPage, EveryControlMatchesItsReferencePicture) {
    const zarn_test::TempFolder folder("zarnui_page_");
    const std::filesystem::path& dir = folder.path();
    const std::string plus = (dir / "plus.svg").string();
    {
        std::ofstream(plus) << "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                               "<path d='M7 2h2v5h5v2H9v5H7V9H2V7h5z' fill='#ffffff'/></svg>";
    }
    ContextId c = create_context();
    c.open();
    Element* root = c.get_root_element();
    root->set_font_family("Inter Variable");
    auto* column = c.create_element<Container>(root, FlexDirection::Column, JustifyContent::FlexStart, 0u);
    column->set_padding(16, Unit::Dp);
    column->set_gap(14, Unit::Dp);
    // With the ratio of 0.6 set further down this is 300 pixels, which fits the 320-pixel frame.
    column->set_width(500, Unit::Dp);
    auto* slider = c.create_element<Slider>(column, SliderType::Percent);
    slider->set_step(5);
    slider->set_value(35);
    auto* input = c.create_element<TextInput>(column, true);
    // The three escaped bytes are the euro sign in UTF-8, so a character of several bytes and
    // literal tags are both in the field.
    input->set_text("Zarn <b>\xE2\x82\xAC</b>");
    c.create_element<Select>(
        column, std::vector<SelectOption>{{"Keyboard", "kb", 2}, {"Controller <i>1</i>", "pad", 2}}, "pad");
    auto* row = c.create_element<Container>(column, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    row->set_gap(16, Unit::Dp);
    row->set_align_items(AlignItems::Center);
    c.create_element<PillButton>(row, "Add", plus, ButtonStyle::Primary, 48);
    c.create_element<IconButton>(row, plus, ButtonStyle::Danger, 48);
    auto* on = c.create_element<Toggle>(row, ToggleSize::Large);
    on->set_checked_silent(true);
    c.create_element<Toggle>(row, ToggleSize::Small);
    auto* radio = c.create_element<Radio>(column);
    for (const char* o : {"Low", "Mid", "High"}) radio->add_option(o);
    radio->set_index(1);
    c.process_updates();
    c.close();
    show_context(c);
    ASSERT_TRUE(input->focus()) << "the focused field shows its border and caret";
    // Focusing changed the field's style after the first round of updates, so another round is
    // needed before drawing.
    c.open();
    c.process_updates();
    c.close();
    ui_state->rml_context->SetDensityIndependentPixelRatio(0.6f);

    const std::vector<uint8_t> gpu = draw_frame();
    // Checked ahead of the picture, so a validation error is reported even when the comparison
    // ends early.
    EXPECT_TRUE(facet::test::takeValidationErrors().empty());
    expect_reference(gpu, kWidth, kHeight, "controls_page.png");
}

class OptionsModal : public UiRendering {
protected:
    OptionsModal() {
        kWidth = 480;
        kHeight = 270;
    }
};

// Puts one option of each of four kinds, enum, percent, string and bool, on a page inside a modal
// and compares the result. Some descriptions are empty and one has tags in it.
TEST_F(OptionsModal, TheOptionsPageInATabbedModalMatchesItsReferencePicture) {
    zarn::config::Config store("Sound", "sound", true);
    store.add_enum_option("output", "Output", "Where the sound goes", {{0, "stereo", "Stereo"}, {1, "mono", "Mono"}},
                          0);
    store.add_percent_number_option("volume", "Volume", "How <b>loud</b>", 70);
    store.add_option({"device", "Device", "", false, zarn::config::ConfigOptionType::String,
                      zarn::config::StringOptionData{"Default"}});
    store.add_bool_option("background", "Play in background", "", true);
    TabbedModal* modal = TabbedModal::create(ModalType::Normal);
    modal->context.open();
    // Set on the document so that the elements in it inherit the font, including those that the
    // tabs build later.
    modal->get_base()->GetOwnerDocument()->SetProperty(Rml::PropertyId::FontFamily,
                                                       Rml::Property(std::string("Inter Variable"), Rml::Unit::STRING));
    // Both tabs build the same page from the same store, which is captured by reference; the
    // picture shows the second tab.
    for (const char* name : {"General", "Sound"})
        modal->add_tab(name, name, [&store](ContextId c, Element* parent) {
            c.create_element<ConfigPageOptionsMenu>(parent, &store, true);
        });
    modal->set_active_tab(1);
    modal->context.close();
    // The context is closed and opened again to finish the tab switch before the modal itself is
    // opened.
    modal->context.open();
    modal->open();
    // The focused tab pulses with the clock: without focus the picture is the same every time.
    if (Rml::Element* focused = ui_state->rml_context->GetFocusElement()) focused->Blur();
    modal->context.close();
    // Two rounds, so that work queued by the first one is done before the frame is drawn.
    for (int i = 0; i < 2; ++i) {
        modal->context.open();
        modal->context.process_updates();
        modal->context.close();
        ui_state->rml_context->Update();
    }
    ASSERT_EQ(modal->body->get_children().size(), 1u) << "the sound page is built";
    // The frame is a quarter of 1920 by 1080 in each direction, so the layout is that of a
    // full-size screen.
    ui_state->rml_context->SetDensityIndependentPixelRatio(0.25f);
    const std::vector<uint8_t> gpu = draw_frame();
    EXPECT_TRUE(facet::test::takeValidationErrors().empty());
    expect_reference(gpu, kWidth, kHeight, "options_modal.png");
}

// Each tab of the configuration modal as the program builds it, against a stored picture of our
// own making (ZARN_UPDATE_REFERENCE=1 rewrites them; look at them before committing).
class ConfigModalTabs : public UiRendering {
protected:
    ConfigModalTabs() {
        kWidth = 640;
        kHeight = 360;
    }
};

// Builds the real settings tabs on an empty data folder, so the pictures show default values
// instead of settings left by an earlier run.
TEST_F(ConfigModalTabs, EachTabMatchesItsReferencePicture) {
    const auto dir = std::filesystem::temp_directory_path() / ("zarnui_tabs_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    zarn::register_data_folder(dir);
    // The configuration modal outlives a single test, so it is reset both before the tabs are
    // built and after the contexts are destroyed.
    config::reset_for_tests();
    zarninput::set_single_player_mode(true);
    // The tabs' settings are created and loaded first, from the folder registered above; the
    // screens are then built from them.
    create_and_load_program_tabs();
    build_settings_screens();
    TabbedModal* modal = config::get_config_modal();
    modal->get_base()->GetOwnerDocument()->SetProperty(Rml::PropertyId::FontFamily,
                                                       Rml::Property(std::string("Inter Variable"), Rml::Unit::STRING));
    // The ratio is 360 / 1080, a third, which lays the page out as on a screen 1080 pixels high.
    ui_state->rml_context->SetDensityIndependentPixelRatio(float(kHeight) / 1080.0f);
    for (const char* id : {"general", "graphics", "controls", "sound"}) {
        SCOPED_TRACE(id);
        // The tab is chosen before the modal is opened, and the updates below then build its page.
        // The one modal is used again for each tab.
        config::select_config_tab(id);
        config::open_config_modal();
        for (int i = 0; i < 3; ++i) {
            modal->context.open();
            modal->context.process_updates();
            modal->context.close();
            ui_state->rml_context->Update();
        }
        // Focus pulses with the clock: the pictures are taken without it.
        if (Rml::Element* focused = ui_state->rml_context->GetFocusElement()) focused->Blur();
        // Exactly one child means that the page of the chosen tab is there and the previous tab's
        // page is gone.
        ASSERT_EQ(modal->body->get_children().size(), 1u);
        const std::vector<uint8_t> gpu = draw_frame();
        EXPECT_TRUE(facet::test::takeValidationErrors().empty());
        expect_reference(gpu, kWidth, kHeight, std::string("config_tab_") + id + ".png");
    }
    // Undoes the shared state in order: contexts first, then the configuration, the player mode
    // and the data folder, and the files last. Later tests in the process would otherwise start
    // with these settings.
    try_close_current_context();
    destroy_all_contexts();
    config::reset_for_tests();
    zarninput::set_single_player_mode(false);
    zarn::register_data_folder({});
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace zarnui::test

namespace zarnui::test {
namespace {

class LauncherPicture : public UiRendering {
protected:
    LauncherPicture() {
        kWidth = 320;
        kHeight = 240;
    }
};

// The launcher as start-up shows it before a ROM is stored: title, the options, the version.
// ZARN_UPDATE_REFERENCE=1 rewrites the picture (look at it before committing).
TEST_F(LauncherPicture, TheLauncherAfterStartUpMatchesItsReferencePicture) {
    // SetUp() returns early without a device and there is no UI state to draw with, so the test
    // has to stop before using it.
    if (renderDevice == nullptr) GTEST_SKIP() << "no Vulkan device";
    zarn::GameEntry game;
    game.game_id = "krv.picture";
    game.mod_game_id = "krv64";
    game.display_name = "Korvalis 64";
    game.is_enabled = true;
    // Registered before the launcher is built, so that the game is known when init_launcher_menu()
    // runs.
    zarn::register_game(game);
    init_launcher_menu();
    ContextId c = get_launcher_context_id();
    c.open();
    c.get_root_element()->set_font_family("Inter Variable");
    c.close();
    show_context(c);
    // The focused option pulses with the clock: without focus the picture is the same every time.
    if (Rml::Element* focused = ui_state->rml_context->GetFocusElement()) focused->Blur();
    for (int i = 0; i < 2; ++i) {
        c.open();
        c.process_updates();
        c.close();
        ui_state->rml_context->Update();
    }
    // Here the ratio is 240 / 1080, about 0.22, so text is small and the picture mostly guards
    // layout and colour.
    ui_state->rml_context->SetDensityIndependentPixelRatio(float(kHeight) / 1080.0f);
    const std::vector<uint8_t> gpu = draw_frame();
    EXPECT_TRUE(facet::test::takeValidationErrors().empty());
    expect_reference(gpu, kWidth, kHeight, "launcher.png");
}

class ModThumbnails : public UiRendering {
protected:
    ModThumbnails() {
        kWidth = 640;
        kHeight = 360;
    }
};

// The mod details panel draws the thumbnail its entry in the mod list draws, from the same
// registered picture.
TEST_F(ModThumbnails, TheDetailsPanelShowsTheThumbnailTheListShows) {
    if (renderDevice == nullptr) GTEST_SKIP() << "no Vulkan device";
    const auto dir = std::filesystem::temp_directory_path() / ("zarnui_thumb_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    zarn::mods::ModDetails mod;
    mod.mod_id = "m";
    mod.display_name = "M";
    // The name is derived from the mod, and the picture is queued under exactly this name, which
    // is what lets both views find it.
    const std::string source = get_mod_thumbnail_src(mod);
    queue_image_from_bytes(source, quarters_png(dir / "q.png"));
    ContextId c = create_context();
    c.open();
    Element* root = c.get_root_element();
    root->set_font_family("Inter Variable");
    auto* row = c.create_element<Container>(root, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    row->set_width(640, Unit::Px);
    row->set_height(360, Unit::Px);
    auto* entry_column = c.create_element<Element>(row, 0u, "div", false);
    // Each column gets half of the 640-pixel row, 320 pixels, which leaves room for thumbnails
    // over 100 pixels wide.
    entry_column->set_width(50, Unit::Percent);
    auto* entry = c.create_element<ModEntryView>(entry_column);
    entry->thumbnail->set_src(source);
    auto* panel_column = c.create_element<Element>(row, 0u, "div", false);
    panel_column->set_width(50, Unit::Percent);
    panel_column->set_height(100, Unit::Percent);
    auto* panel = c.create_element<ModDetailsPanel>(panel_column);
    panel->set_mod_details(mod, source, true, true, false, false, zarn::mods::ModIncompatibilityReason::None);
    c.process_updates();
    c.close();
    show_context(c);
    ui_state->rml_context->SetDensityIndependentPixelRatio(1.0f);
    const std::vector<uint8_t> gpu = draw_frame();
    EXPECT_TRUE(facet::test::takeValidationErrors().empty());
    if (const char* folder = getenv("ZARN_UI_SAVE_FRAMES"))
        stbi_write_png((std::filesystem::path(folder) / "mod_thumbnails.png").string().c_str(), int(kWidth),
                       int(kHeight), 4, gpu.data(), int(kWidth) * 4);
    // The picture: its left half red, its right half green at the top and blue at the bottom.
    for (Image* thumbnail : {entry->thumbnail, panel->thumbnail}) {
        const float x = thumbnail->get_absolute_left(), y = thumbnail->get_absolute_top();
        const float w = thumbnail->get_base()->GetClientWidth(), h = thumbnail->get_base()->GetClientHeight();
        SCOPED_TRACE(thumbnail == entry->thumbnail ? "the entry" : "the panel");
        // A collapsed thumbnail would put the sample points next to each other or outside the
        // picture, so its size is checked before any colour.
        ASSERT_GT(w, 100.0f);
        ASSERT_GT(h, 100.0f);
        // Takes fractions of the thumbnail's size instead of pixels, because the entry and the
        // panel may draw it at different sizes.
        auto at = [&](float fx, float fy) {
            const size_t i = (size_t(y + fy * h) * kWidth + size_t(x + fx * w)) * 4;
            return std::array<int, 3>{gpu[i], gpu[i + 1], gpu[i + 2]};
        };
        // The right half is sampled close to its ends because it is a gradient: 5 percent from the
        // top green is about 200 - 170 * 0.05 = 191, whereas halfway down green and blue are both
        // near 115 and would miss the limit of 150.
        const std::array<int, 3> left = at(0.2f, 0.5f), top_right = at(0.9f, 0.05f), bottom_right = at(0.9f, 0.95f);
        EXPECT_GT(left[0], 150);
        EXPECT_LT(left[1], 80);
        EXPECT_GT(top_right[1], 150);
        EXPECT_LT(top_right[0], 80);
        EXPECT_GT(bottom_right[2], 150);
        EXPECT_LT(bottom_right[0], 80);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace zarnui::test
