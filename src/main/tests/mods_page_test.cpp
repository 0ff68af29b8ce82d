// The user page on mods and texture packs (docs/MODS.md): its example mod and pack, read out of
// the page, install as the page says and open as what the page tells, so the page cannot go stale.
#include "program.hpp"

#include "textures/file_system.hpp"
#include "textures/replacement_database.hpp"
#include "zarn/game.hpp"
#include "zarn/mod_runtime.hpp"
#include "zarn/mods/install.hpp"
#include "zarn/mods/mods.hpp"
#include "zarn_test/zip_writer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The text of the page's code block whose opening line is "```json NAME"; empty when there is none.
std::string example(const std::string& page, const std::string& name) {
    const std::string opening = "```json " + name + "\n";
    const size_t start = page.find(opening);
    if (start == std::string::npos) return "";
    const size_t body = start + opening.size();
    const size_t end = page.find("\n```", body);
    return end == std::string::npos ? "" : page.substr(body, end + 1 - body);
}

// A 1 x 1 picture: the pack's own would be the user's.
std::string tiny_png() {
    const unsigned char bytes[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                                   0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                                   0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                                   0xDA, 0x63, 0x64, 0x60, 0xF8, 0x5F, 0x0F, 0x00, 0x02, 0x87, 0x01, 0x80, 0xEB, 0x47,
                                   0xBA, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class ModsPage : public testing::Test {
protected:
    void SetUp() override {
        const char* source = std::getenv("ZARN_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "ZARN_SOURCE_DIR names the tree (CTest sets it)";
        page = read_text(fs::path(source) / "docs" / "MODS.md");
        ASSERT_FALSE(page.empty()) << "docs/MODS.md";
        root = fs::temp_directory_path() / ("krv-mods-page-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data");
        fs::create_directories(root / "made");
        zarn::register_data_folder(root / "data");
        zarn::mods::initialize_mod_folders();
        std::lock_guard lock(zarn::mods::mod_context_mutex());
        zarn::mods::add_mod_game_id("krv64"); // the game's, as the program registers it
    }
    void TearDown() override {
        zarn::mods::close_mods();
        fs::remove_all(root);
    }
    // Installs the files as a drop or "Install Mods" does; the installer's messages, if any.
    std::vector<std::string> install(const std::list<fs::path>& files) {
        zarn::mods::InstallResult result;
        zarn::mods::install_mods(files, {}, result);
        std::vector<std::string> errors;
        zarn::mods::commit_pending_installs(result, errors);
        result.messages.insert(result.messages.end(), errors.begin(), errors.end());
        return result.messages;
    }
    // Scans the mods folder as the Mods page's "Refresh" does; what could not be opened.
    std::vector<std::string> scan() {
        std::vector<zarn::mods::ModOpenErrorDetails> errors;
        {
            std::lock_guard lock(zarn::mods::mod_context_mutex());
            errors = zarn::mods::mod_context().scan_mod_folder(zarn::mods::get_mods_folder_path());
        }
        zarn::mods::mod_context().load_mods_config();
        std::vector<std::string> texts;
        for (const auto& e : errors)
            texts.push_back(e.mod_path.string() + ": " + zarn::mods::mod_open_error_text(e.error) + " (" +
                            e.error_param + ")");
        return texts;
    }
    // The page's pack resolves its one entry to the picture, as the renderer finds it when it loads the pack.
    void expect_pack_resolves(Prism::FileSystem& files, const std::string& database_text, const std::string& picture) {
        Prism::ReplacementDatabase database;
        ASSERT_TRUE(Prism::parseReplacementDatabase(database_text, database));
        ASSERT_EQ(database.textures.size(), 1u);
        Prism::ReplacementResolvedPathMap resolved;
        database.resolvePaths(files, 0, resolved, nullptr);
        const uint64_t hash = Prism::ReplacementDatabase::stringToHash(database.textures[0].hashes.prism);
        ASSERT_EQ(resolved.count(hash), 1u) << "the entry finds no picture";
        EXPECT_EQ(resolved.at(hash).relativePath, picture);
        EXPECT_EQ(resolved.at(hash).operation, Prism::ReplacementOperation::Stream);
    }
    std::string page;
    fs::path root;
};

TEST_F(ModsPage, TheExampleModInstallsAndOpensAsThePageSays) {
    const std::string text = example(page, "mod.json");
    ASSERT_FALSE(text.empty()) << "the page's mod.json";
    const json manifest = json::parse(text);
    const std::string id = manifest.at("id");
    const fs::path mod = root / "made" / (id + ".zmod");
    ASSERT_TRUE(zarn_test::write_zip(mod, {{"mod.json", text}}));

    EXPECT_EQ(install({mod}), std::vector<std::string>{});
    EXPECT_EQ(scan(), std::vector<std::string>{});
    const std::optional<zarn::mods::ModDetails> details = zarn::mods::get_details_for_mod(id);
    ASSERT_TRUE(details.has_value()) << id << " is not listed";
    EXPECT_EQ(details->display_name, manifest.at("display_name"));
    EXPECT_EQ(details->short_description, manifest.at("short_description"));
    EXPECT_EQ(details->authors, manifest.at("authors").get<std::vector<std::string>>());
    EXPECT_EQ(zarn::version_to_string(details->version), manifest.at("version"));
    EXPECT_TRUE(zarn::mods::is_mod_enabled(id)) << "a new mod is on";
    // Its settings, for its "Configure" button.
    const auto& schema = zarn::mods::get_mod_config_schema(id);
    ASSERT_EQ(schema.options.size(), manifest["config_schema"]["options"].size());
    EXPECT_EQ(schema.options[0].id, manifest["config_schema"]["options"][0]["id"]);

    // The program is new enough for it (a game start refuses a mod that asks for a later one).
    zarn::Version minimum;
    ASSERT_TRUE(zarn::version_from_string(manifest.at("minimum_zarn_version").get<std::string>(), minimum));
    EXPECT_LE(zarn::mods::compare_versions(minimum, krv::program_version()), 0);
    EXPECT_NE(page.find("this program is " + zarn::version_to_string(krv::program_version())), std::string::npos)
        << "the page names another version of the program";
}

// The pack as a folder (dropped, or copied into the mods folder by hand) and as the ".ptz" of its
// contents: listed under its name, with the picture its entry names.
TEST_F(ModsPage, TheExamplePackInstallsAsAFolderAndAsAPtz) {
    const std::string text = example(page, "prism.json");
    ASSERT_FALSE(text.empty()) << "the page's prism.json";
    const json database = json::parse(text);
    const std::string picture = database.at("textures").at(0).at("path").get<std::string>() + ".png";
    ASSERT_NE(page.find("\"" + picture + "\""), std::string::npos) << "the page names the picture " << picture;

    const fs::path folder = root / "made" / "my_pack";
    fs::create_directories((folder / picture).parent_path());
    std::ofstream(folder / "prism.json", std::ios::binary) << text;
    std::ofstream(folder / picture, std::ios::binary) << tiny_png();
    const fs::path mods = zarn::mods::get_mods_folder_path();
    fs::copy(folder, mods / "my_pack", fs::copy_options::recursive);
    EXPECT_EQ(scan(), std::vector<std::string>{});
    ASSERT_TRUE(zarn::mods::get_details_for_mod("my_pack").has_value()) << "the folder pack is not listed";
    EXPECT_TRUE(zarn::mods::is_mod_enabled("my_pack"));
    {
        Prism::FileSystemDirectory files(mods / "my_pack");
        expect_pack_resolves(files, read_text(mods / "my_pack" / "prism.json"), picture);
    }
    fs::remove_all(mods / "my_pack");

    const fs::path ptz = root / "made" / "my_pack.ptz";
    ASSERT_TRUE(zarn_test::write_zip(ptz, {{"prism.json", text}, {picture, tiny_png()}}));
    EXPECT_EQ(install({ptz}), std::vector<std::string>{});
    EXPECT_EQ(scan(), std::vector<std::string>{});
    ASSERT_TRUE(zarn::mods::get_details_for_mod("my_pack").has_value()) << "the .ptz pack is not listed";
    std::unique_ptr<Prism::FileSystemZip> files = Prism::FileSystemZip::create(mods / "my_pack.ptz", "");
    ASSERT_NE(files, nullptr);
    expect_pack_resolves(*files, text, picture);
}

} // namespace
