// Texture-pack actions as the renderer context applies them, the pack switch option's shapes, and
// the renderer context's settings arithmetic.
#include "zarnui/mod_menu.hpp"
#include "zarnui/prism_context.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/texture_packs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zarnui::renderer {
namespace {

// Checks three separate pieces of renderer support without a real renderer. Pack actions are
// queued, then applied in one batch to a set of enabled packs, and this recording target writes
// down each resulting call as a line of text. The pack switch option is tested by its id, type and
// number of values, with its error text read from standard output. The rest is plain arithmetic,
// from graphics settings to a user configuration, a resolution scale and a multisampling level.
struct RecordingTarget final : TexturePackTarget {
    void load_replacements(const std::vector<TexturePackSource>& sources) override {
        std::string line = "load";
        // A space goes before each path, so a source with an empty path leaves "load " with a
        // trailing space, as the last step of the batch test expects.
        for (const TexturePackSource& s : sources) line += " " + s.path.string();
        calls.push_back(line);
    }
    void clear_replacements() override { calls.push_back("clear"); }
    std::vector<std::string> calls;
};

// Stands in for the lookup of a mod's file, so no files are needed: "a" gives /mods/a.zmod, and
// "ghost" plays an id that no mod has.
std::filesystem::path fake_mod_path(const std::string& id) { return id == "ghost" ? "" : "/mods/" + id + ".zmod"; }

TEST(TexturePackActions, BatchesReloadOnceInIdOrder) {
    TexturePackSets sets;
    RecordingTarget target;
    struct Step {
        const char* what;
        std::vector<TexturePackAction> queued;
        bool applied;
        std::vector<std::string> calls; // all so far
    };
    // The pack sets and the recorded calls live through all steps, so each row builds on the
    // earlier ones and lists the full history. An empty queue returns false and makes no call, not
    // even a clear. A batch gives one call however many actions it holds, and the paths come in id
    // order, not in the order of enabling.
    const Step steps[] = {
        {"nothing queued touches nothing", {}, false, {}},
        {"any action with no pack enabled clears", {TexturePackUpdateAction{}}, true, {"clear"}},
        {"b and a enabled load as a, b",
         {TexturePackEnableAction{"b"}, TexturePackEnableAction{"a"}},
         true,
         {"clear", "load /mods/a.zmod /mods/b.zmod"}},
        {"a secondary disable then enable before one list: one reload, a still in use",
         {TexturePackSecondaryDisableAction{"a"}, TexturePackSecondaryEnableAction{"a"}},
         true,
         {"clear", "load /mods/a.zmod /mods/b.zmod", "load /mods/a.zmod /mods/b.zmod"}},
        {"a secondary-disabled leaves b",
         {TexturePackSecondaryDisableAction{"a"}},
         true,
         {"clear", "load /mods/a.zmod /mods/b.zmod", "load /mods/a.zmod /mods/b.zmod", "load /mods/b.zmod"}},
        {"b disabled: nothing in use clears",
         {TexturePackDisableAction{"b"}},
         true,
         {"clear", "load /mods/a.zmod /mods/b.zmod", "load /mods/a.zmod /mods/b.zmod", "load /mods/b.zmod", "clear"}},
        {"an id no mod has gives an empty path",
         {TexturePackEnableAction{"ghost"}},
         true,
         {"clear", "load /mods/a.zmod /mods/b.zmod", "load /mods/a.zmod /mods/b.zmod", "load /mods/b.zmod", "clear",
          "load "}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Actions are queued without naming a set or a target, so applying must empty the queue.
        // Anything left over would be applied again in the next step.
        for (const TexturePackAction& a : s.queued) queue_texture_pack_action(a);
        EXPECT_EQ(apply_texture_pack_actions(sets, &target, fake_mod_path), s.applied);
        EXPECT_EQ(target.calls, s.calls);
    }
    // Pack a is still enabled but was switched off on the secondary side in the fifth step, which
    // is why the later steps do not load it. Disabling b and enabling ghost leave that entry
    // alone.
    EXPECT_EQ(sets.disabled_secondary_texture_packs, (std::unordered_set<std::string>{"a"}));
}

TEST(TexturePackActions, TheCacheAdapterHandsOverPathsAndRoots) {
    // The adapter is a template over the cache and its source type, so these local types can take
    // the place of the real ones as long as the member names and the order of the fields fit.
    struct Source {
        std::filesystem::path path;
        std::string archiveRoot;
    };
    struct Cache {
        bool loadReplacements(const std::vector<Source>& s) {
            for (const Source& x : s) got.push_back(x.path.string() + "|" + x.archiveRoot);
            // The result is fixed, so this test says nothing about a load that fails.
            return true;
        }
        void clearReplacements() { got.push_back("clear"); }
        std::vector<std::string> got;
    } cache;
    TextureCacheTarget<Cache, Source> target(cache);
    target.load_replacements({{"/m/a.zmod", ""}, {"/m/b.zmod", "pack"}});
    target.clear_replacements();
    // The bar separates path from root, so an empty root still shows as "/m/a.zmod|" and a swapped
    // pair would be noticed.
    EXPECT_EQ(cache.got, (std::vector<std::string>{"/m/a.zmod|", "/m/b.zmod|pack", "clear"}));
}

TEST(TexturePackOption, ShapesOfTheSwitch) {
    using zarn::config::ConfigOption;
    using zarn::config::ConfigOptionType;
    // Builds an option whose data matches its type, as the two are stored separately. The number
    // of values matters only for an enum: 2 gives v0 and v1 with the numbers 0 and 1.
    auto option = [](const char* id, ConfigOptionType type, size_t values) {
        ConfigOption o;
        o.id = id;
        o.type = type;
        if (type == ConfigOptionType::Enum) {
            zarn::config::EnumOptionData data;
            for (size_t i = 0; i < values; ++i) data.options.push_back({uint32_t(i), "v" + std::to_string(i)});
            o.type_data = data;
        } else if (type == ConfigOptionType::String) {
            o.type_data = zarn::config::StringOptionData{};
        } else {
            o.type_data = zarn::config::BoolOptionData{};
        }
        return o;
    };
    const std::string prefix = "[ERROR] Mod has the special config option id for enabling an HD texture pack "
                               "(\"_zarn_texture_pack_enabled\"), but the config option ";
    struct Case {
        const char* what;
        ConfigOption o;
        bool special;
        std::string printed;
    };
    // The id is looked at first, so a string option with another id is refused without a message.
    // With the special id, a bool or an enum of exactly two values is accepted, and any other
    // shape here is refused with its own reason.
    const Case cases[] = {
        {"another id", option("other", ConfigOptionType::String, 0), false, ""},
        {"a bool", option(kTexturePackOptionId, ConfigOptionType::Bool, 0), true, ""},
        {"an enum of two", option(kTexturePackOptionId, ConfigOptionType::Enum, 2), true, ""},
        {"an enum of three", option(kTexturePackOptionId, ConfigOptionType::Enum, 3), false,
         prefix + "doesn't have exactly 2 values.\n"},
        {"a string", option(kTexturePackOptionId, ConfigOptionType::String, 0), false, prefix + "is not an enum.\n"},
    };
    // The messages are compared through captured standard output, so the variable is set before
    // the first check. It stays set for the rest of the process.
    setenv("ZARN_MESSAGE_BOX_LOG_ONLY", "1", 1);
    programconfig::set_program_name("Korvalis 64: Zarnforged");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        EXPECT_EQ(is_texture_pack_option(c.o, true), c.special);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // The same option is asked about again with messages off: the answer must not change, only
        // the printing.
        testing::internal::CaptureStdout();
        EXPECT_EQ(is_texture_pack_option(c.o, false), c.special);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no box unless asked";
    }
}

TEST(RendererContext, GraphicsSettingsMapOntoTheUserConfiguration) {
    using Prism::UserConfiguration;
    struct Case {
        const char* what;
        int32_t res, ds, hr, hpfb;
        UserConfiguration::Resolution resolution;
        double multiplier, downsample;
        UserConfiguration::AspectRatio ext;
        UserConfiguration::InternalColorFormat format;
    };
    // The multiplier is the chosen scale times the downsampling: twice native with 4 gives 2 * 4 =
    // 8, and native with 3 gives 1 * 3 = 3. A downsampling of 0 counts as 1, so twice native stays
    // at 2. The automatic mode ignores the downsampling option and uses 1.
    const Case cases[] = {
        {"twice native, downsampled by 4", 1, 4, 0, 0, UserConfiguration::Resolution::Manual, 8, 4,
         UserConfiguration::AspectRatio::Original, UserConfiguration::InternalColorFormat(2)},
        {"twice native, no downsampling", 1, 0, 1, 2, UserConfiguration::Resolution::Manual, 2, 1,
         UserConfiguration::AspectRatio::Manual, UserConfiguration::InternalColorFormat(0)},
        {"native", 0, 3, 2, 1, UserConfiguration::Resolution::Manual, 3, 3, UserConfiguration::AspectRatio::Expand,
         UserConfiguration::InternalColorFormat(1)},
        {"automatic keeps the multiplier", 2, 4, 0, 3, UserConfiguration::Resolution::WindowIntegerScale, 7, 1,
         UserConfiguration::AspectRatio::Original, UserConfiguration::InternalColorFormat(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserConfiguration u;
        // None of the manual cases computes 7, so finding it again in the automatic case proves
        // that the multiplier was left untouched.
        u.resolutionMultiplier = 7;
        n64os::renderer::GraphicsConfig g;
        g.res_option = c.res;
        g.ds_option = c.ds;
        g.hr_option = c.hr;
        g.hpfb_option = c.hpfb;
        g.rr_manual_value = 75;
        apply_graphics_config(u, g);
        EXPECT_EQ(u.resolution, c.resolution);
        EXPECT_DOUBLE_EQ(u.resolutionMultiplier, c.multiplier);
        EXPECT_DOUBLE_EQ(u.downsampleMultiplier, c.downsample);
        EXPECT_EQ(u.extAspectRatio, c.ext);
        // The target ratio is checked just for the manual aspect setting, where it must be 16:9.
        if (c.hr == 1) {
            EXPECT_DOUBLE_EQ(u.extAspectTarget, 16.0 / 9.0);
        }
        EXPECT_EQ(u.internalColorFormat, c.format);
        EXPECT_EQ(u.refreshRateTarget, 75);
        EXPECT_EQ(u.displayBuffering, 1);
    }
    n64os::renderer::GraphicsConfig a, b;
    EXPECT_FALSE(graphics_config_differs(a, b));
    // Two default configurations are equal, and a change in this one field is enough to make them
    // differ.
    b.api_option = 2;
    EXPECT_TRUE(graphics_config_differs(a, b));

    UserConfiguration w;
    w.resolution = UserConfiguration::Resolution::WindowIntegerScale;
    // The scale comes out whole and does not fall below 1, even for a window of height 0. The
    // first entry spells out std::pair so that the type of the list can be deduced, which bare
    // braces alone would not allow.
    for (const auto& [h, scale] : {std::pair{1080u, 5.0f}, {720u, 3.0f}, {100u, 1.0f}, {0u, 1.0f}})
        EXPECT_EQ(resolution_scale(w, h), scale) << h;
    w.resolution = UserConfiguration::Resolution::Manual;
    w.resolutionMultiplier = 3;
    // In manual mode the multiplier is returned as it is, and the window height plays no part.
    EXPECT_EQ(resolution_scale(w, 1080), 3.0f);

    // Sample-count masks: bit 2 two samples, 4 four, 8 eight, in both formats.
    EXPECT_EQ(highest_msaa_level_from_masks(false, 15, 15), 0);
    // A level counts only if both masks have its bit. Masks 1 and 15 share no multisample bit and
    // give 0, 3 and 15 share two samples and give 1, 15 and 7 share up to four and give 2. With
    // the first argument false the result is 0 whatever the masks say.
    EXPECT_EQ(highest_msaa_level_from_masks(true, 1, 15), 0);
    EXPECT_EQ(highest_msaa_level_from_masks(true, 3, 15), 1);
    EXPECT_EQ(highest_msaa_level_from_masks(true, 15, 7), 2);
    EXPECT_EQ(highest_msaa_level_from_masks(true, 15, 15), 3);
}

} // namespace
} // namespace zarnui::renderer
