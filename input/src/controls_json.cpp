// Reading and writing "controls.json". The file is the user's: a damaged element is skipped
// with a line on standard error and everything else it holds is kept.
#include "zarninput/controls_json.hpp"

#include "state.hpp"

#include "platform/bounded_json.hpp"
#include "platform/files.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <optional>

namespace zarninput {

namespace {

// save_controls writes this number into the document. load_controls tests that a "version" member
// exists and does not compare its value, so the member's presence is what selects the layout with
// a profile list.
constexpr int kVersion = 3;
// The file holds a handful of profiles; anything near these sizes is not one of ours.
constexpr uintmax_t kMaxFileBytes = 16u << 20;
// Compared with the size of the profile table, not with the number of elements in the file.
// load_controls adds its built-in profiles before the file is read, so they count towards the
// limit too.
constexpr size_t kMaxProfiles = 1024;
constexpr size_t kMaxControllers = 1024;
// Nesting and value count bounded too: deep or wide arrays cost the parser far more than their text.
constexpr platform::JsonBounds kControlsBounds{kMaxFileBytes, 32, 1u << 18};

// What one load found: how many lines it printed and why the file was not taken in whole.
struct LoadReport {
    // Lines printed so far by warn, which stops printing at kMaxWarnings.
    size_t lines = 0;
    // Warnings that arrived after the limit. finish_load turns them into one closing line.
    size_t unprinted = 0;
    std::string incomplete; // the first reason, empty while everything was understood
};
// Shared by warn, lose and the readers below, so none of them has to pass a report along.
// load_controls replaces it with a fresh one before it reads the document, and finish_load
// evaluates it at the end.
LoadReport report;

// A file full of bad entries gets a few lines and a count, not a line for each.
constexpr size_t kMaxWarnings = 20;

// Prints up to kMaxWarnings lines and counts the rest: 25 warnings give 20 lines, and finish_load
// then reports 5 more. A warning alone does not cause the file to be kept aside; that takes a call
// to lose.
void warn(const std::string& what) {
    if (report.lines >= kMaxWarnings) {
        ++report.unprinted;
        return;
    }
    ++report.lines;
    std::fprintf(stderr, "controls.json: %s\n", what.c_str());
}

// Something of the file that a save would not write back.
void lose(const std::string& why) {
    // The first reason wins, because finish_load puts a single reason into its message. A
    // non-empty string is also the flag that makes finish_load keep the file aside.
    if (report.incomplete.empty()) report.incomplete = why;
}

// Members outside the schema are not written back either.
void check_members(const json& object, std::initializer_list<const char*> known, const char* where) {
    // Values of another kind have no members to compare; reporting them is left to the callers.
    if (!object.is_object()) return;
    for (const auto& [name, value] : object.items()) {
        bool found = false;
        for (const char* k : known) found = found || name == k;
        if (!found) {
            warn(std::string("unknown member \"") + name + "\" in " + where + "; it is not kept by a save");
            lose("has members this program does not know");
        }
    }
}

// A whole number in the range of T; fractions are truncated. Nothing for anything else.
template <typename T>
std::optional<T> read_integer(const json& value, bool allow_bool) {
    // With allow_bool, true reads as 1 and false as 0. Without it a boolean falls through to the
    // number test and is refused.
    if (allow_bool && value.is_boolean()) return T(value.get<bool>() ? 1 : 0);
    if (!value.is_number()) return std::nullopt;
    // The range is checked after truncation, so for uint32_t 3.9 gives 3 and -0.5 gives 0, while
    // -1 is refused.
    const double d = std::trunc(value.get<double>());
    // Written as a negated "in range" test so that NaN, for which both comparisons are false, is
    // refused as well. Converting an out-of-range double to an integer is undefined, so this must
    // come before the cast. The limits of the 32-bit types used here are exact as doubles; those
    // of a 64-bit type would not be.
    if (!(d >= double(std::numeric_limits<T>::min()) && d <= double(std::numeric_limits<T>::max()))) {
        return std::nullopt;
    }
    return T(d);
}

// Writes as many of the two slots as the default list has entries, and leaves a slot without a
// default as it was. Asking for the defaults also freezes them: from the first get_default_mapping
// call on, the set_default functions throw.
void set_device_defaults(int profile, InputDevice device, GameInput input) {
    const std::vector<InputField>& defaults = get_default_mapping(device, input);
    if (!defaults.empty()) set_input_binding(profile, input, 0, defaults[0]);
    if (defaults.size() > 1) set_input_binding(profile, input, 1, defaults[1]);
}

void reset_to_defaults(int profile, InputDevice device) {
    for (uint32_t i = 0; i < kGameInputCount; ++i) reset_input_bindings(profile, device, GameInput(i));
}

// False means that this path gave no document, whether it is absent, unreadable, too large or
// malformed, and read_document then turns to the backup. Failures here call warn but not lose,
// since keeping the file aside is already done at this level.
bool parse_file(const std::filesystem::path& path, json& out) {
    // One byte past the limit tells a file that is too large from one that just fits. A file
    // that is there but cannot be read is kept aside by the reader.
    const platform::FileContents file = platform::read_saved_file(path, kMaxFileBytes + 1);
    if (file.status != platform::ReadStatus::Read) return false;
    // The read was allowed one byte more than the limit, so a file of exactly 16 MiB passes and a
    // longer one shows up as limit plus one.
    if (file.size > kMaxFileBytes) {
        warn(path.string() + " is too large to be a controls file");
        platform::keep_file_aside(path, "is larger than " + std::to_string(kMaxFileBytes >> 20) +
                                            " MiB and was not read; the controls come from its backup or the defaults");
        return false;
    }
    const std::string text(file.bytes.begin(), file.bytes.end());
    std::string why;
    if (!platform::parse_bounded_json(text, kControlsBounds, out, why)) {
        warn(path.string() + " " + why);
        platform::keep_file_aside(path, why + "; the controls come from its backup or the defaults");
        return false;
    }
    return true;
}

// The index must name an existing profile, because the pointer is used without a null test. The
// function takes the shared profile lock itself and holds it until the object is built, so the
// caller should not already hold it.
json profile_to_json(int index) {
    auto lock = detail::lock_profiles_shared();
    const detail::InputProfile& p = *detail::profile_at_locked(index);
    json mappings = json::object();
    for (uint32_t i = 0; i < kGameInputCount; ++i) {
        // Both slots are written for each input, even when unused, so the position in the array is
        // the slot number that read_profile_mappings restores.
        mappings[get_input_mapping_key(GameInput(i))] =
            json::array({input_field_to_json(p.bindings[i][0]), input_field_to_json(p.bindings[i][1])});
    }
    return json{{"key", p.key},
                {"name", p.name},
                {"device", input_device_to_json(p.device)},
                {"custom", p.custom},
                {"mappings", std::move(mappings)}};
}

// Adds one profile from the "profiles" list. Refused elements are recorded through lose, so the
// file is kept aside at the end of the load.
void read_profile_element(const json& element, size_t position) {
    if (!element.is_object()) {
        warn("profile " + std::to_string(position) + " is not an object; skipped");
        lose("has profiles that could not be read");
        return;
    }
    check_members(element, {"key", "name", "device", "custom", "mappings"}, "a profile");
    // A missing member gives the empty string, which is refused below. A member of the wrong type
    // makes value() throw a json exception, which for_each_element catches, so the element is
    // skipped before anything is added to the table.
    const std::string key = element.value("key", std::string());
    const std::string name = element.value("name", std::string());
    const auto device_member = element.find("device");
    // A device other than the two this program knows is read as a controller, as before, but a
    // save would write "Controller" over it: the file is kept aside and the user told.
    if (device_member != element.end() &&
        !(device_member->is_string() && (*device_member == "Keyboard" || *device_member == "Controller"))) {
        warn("profile " + std::to_string(position) + " has the device " +
             device_member->dump(-1, ' ', false, json::error_handler_t::replace) +
             ", which is unknown; read as a controller");
        lose("has profiles for a device this program does not know");
    }
    // A missing device becomes None and the profile is refused below, whereas a device that is
    // present but unknown becomes Controller and the profile is kept.
    const InputDevice device =
        device_member == element.end() ? InputDevice::None : input_device_from_json(*device_member);
    const bool custom = element.value("custom", false);
    if (key.empty() || name.empty() || device == InputDevice::None) {
        lose("has profiles that could not be read");
        return;
    }
    const int index = add_input_profile(key, name, device, custom);
    // Falls back to a full reset only when there is no "mappings" member. When the member exists
    // but is damaged, read_profile_mappings has already filled the gaps input by input and returns
    // true.
    if (!read_profile_mappings(element, index, device, "mappings")) reset_to_defaults(index, device);
}

// Links refer to profiles by key, so the "profiles" list has to be read before this runs;
// otherwise the lookup finds nothing and the link is dropped.
void read_controller_element(const json& element) {
    // The contains tests are also what allows the [] lookups below: on a const json object, []
    // with a missing key is undefined behaviour.
    if (!element.is_object() || !element.contains("guid") || !element.contains("profile")) {
        lose("has controller links that could not be read");
        return;
    }
    check_members(element, {"guid", "profile"}, "a controller link");
    const json& profile = element["profile"];
    if (!profile.is_string()) {
        lose("has controller links that could not be read");
        return;
    }
    const int index = find_input_profile(profile.get<std::string>());
    if (index < 0) {
        lose("has controller links to profiles it does not hold");
        return;
    }
    // The identity is parsed before the call is made, so a malformed "guid" throws to
    // for_each_element and no link is set.
    set_controller_profile(controller_identity_from_json(element["guid"]), index);
}

// Every element is read on its own: one of the wrong kind is reported and skipped. Reading stops
// once the table holds `limit` entries, so a saved full table reads back whole.
template <typename F>
void for_each_element(const json& array, size_t limit, size_t (*table_size)(), const char* what, F&& read) {
    size_t position = 0;
    for (const json& element : array) {
        // Tested before each element, so a list that ends exactly as the table fills gives no
        // warning; it takes one further element to reach this branch.
        if (table_size() >= limit) {
            warn(std::string("more than ") + std::to_string(limit) + " " + what + "; the rest are skipped");
            lose(std::string("holds more than ") + std::to_string(limit) + " " + what + "; only the first were read");
            break;
        }
        // The try block sits inside the loop so that an exception costs one element and not the
        // rest of the list. It catches json exceptions; others leave the load.
        try {
            read(element, position);
        } catch (const json::exception& e) {
            warn(std::string(what) + " " + std::to_string(position) + " skipped: " + e.what());
            lose(std::string("has ") + what + " that could not be read");
        }
        // Counts skipped elements too, so the number in a warning is the zero-based place in the
        // file's list.
        ++position;
    }
}

} // namespace

json input_field_to_json(const InputField& field) {
    return json{{"input_type", field.input_type}, {"input_id", field.input_id}};
}

// Anything but Keyboard, None included, is written as "Controller".
json input_device_to_json(InputDevice device) { return device == InputDevice::Keyboard ? "Keyboard" : "Controller"; }

// Never returns None. A caller that must tell a missing device apart has to test for the member
// first, as read_profile_element does.
InputDevice input_device_from_json(const json& value) {
    if (value.is_string() && value.get<std::string>() == "Keyboard") return InputDevice::Keyboard;
    return InputDevice::Controller;
}

// The hash is not written, since controller_identity_from_json recomputes it from the four
// numbers.
json controller_identity_to_json(const ControllerIdentity& identity) {
    return json{{"serial", identity.serial},
                {"vendor", identity.vendor},
                {"product", identity.product},
                {"version", identity.version},
                {"crc16", identity.crc16}};
}

// Throws a json exception when a member is missing or has the wrong type, so callers need a
// handler; during a load that is for_each_element.
ControllerIdentity controller_identity_from_json(const json& value) {
    ControllerIdentity identity;
    identity.serial = value.at("serial").get<std::string>();
    // Parallel to the names below: entry i of one belongs to entry i of the other, so a change to
    // the order or length has to be made in both, and in the loop bound.
    uint32_t* numbers[] = {&identity.vendor, &identity.product, &identity.version, &identity.crc16};
    const char* names[] = {"vendor", "product", "version", "crc16"};
    for (size_t i = 0; i < 4; ++i) {
        const auto number = read_integer<uint32_t>(value.at(names[i]), false);
        // Thrown as a json type_error so that the same handler that catches a missing member
        // catches this too.
        if (!number) throw json::type_error::create(302, std::string(names[i]) + " is not a number", &value);
        *numbers[i] = *number;
    }
    identity.hash = hash_controller_identity(identity.vendor, identity.product, identity.version, identity.crc16);
    return identity;
}

// Returns false only when there is no member of that name to read, and the profile is then
// untouched, so the caller applies the defaults. Any member that exists gives true, with defaults
// set for each input it does not describe by an array.
bool read_profile_mappings(const json& document, int profile, InputDevice device, const std::string& key) {
    if (!document.is_object()) return false;
    const auto member = document.find(key);
    if (member == document.end()) return false;
    const json& mappings = *member;
    if (mappings.is_object()) {
        size_t known = 0;
        // Counts how many known input keys the object holds. If it holds 4 members and 3 are
        // recognised, the sizes differ and one member is foreign. This relies on each game input
        // having a distinct mapping key.
        for (uint32_t i = 0; i < kGameInputCount; ++i) known += mappings.contains(get_input_mapping_key(GameInput(i)));
        if (known != mappings.size()) {
            warn("\"" + key + "\" has members that name no game input; they are not kept by a save");
            lose("has members this program does not know");
        }
    } else {
        lose("has bindings that could not be read");
    }
    for (uint32_t i = 0; i < kGameInputCount; ++i) {
        const GameInput input = GameInput(i);
        const json* value = nullptr;
        if (mappings.is_object()) {
            const auto it = mappings.find(get_input_mapping_key(input));
            if (it != mappings.end()) value = &*it;
        }
        // Taken for an absent input, a value that is not an array, and for every input when the
        // whole member is not an object.
        if (!value || !value->is_array()) {
            set_device_defaults(profile, device, input);
            continue;
        }
        // An array shorter than two leaves the remaining slots as they are. An empty array
        // therefore changes nothing, unlike a missing one, which brings in the defaults.
        for (size_t slot = 0; slot < 2 && slot < value->size(); ++slot) {
            const json& binding = (*value)[slot];
            std::optional<uint32_t> type;
            std::optional<int32_t> id;
            if (binding.is_object() && binding.contains("input_type") && binding.contains("input_id")) {
                type = read_integer<uint32_t>(binding["input_type"], false);
                // The id may be a boolean, read as 0 or 1; the type may not.
                id = read_integer<int32_t>(binding["input_id"], true);
            }
            if (!type || !id) {
                warn("binding " + std::to_string(slot) + " of " + get_input_mapping_key(input) + " in \"" + key +
                     "\" is not a binding; the slot keeps its value");
                lose("has bindings that could not be read");
                continue;
            }
            set_input_binding(profile, input, slot, InputField{*type, *id});
        }
    }
    return true;
}

namespace {

// The document of the path, or of its backup when the path does not parse; `from` names the file read.
bool read_document(const std::filesystem::path& path, json& out, std::filesystem::path& from) {
    if (parse_file(path, out)) {
        from = path;
        return true;
    }
    // Set before the attempt, so after a double failure `from` names the backup. That has no
    // effect in finish_load, because parse_file records no reason for keeping a file aside.
    from = platform::backup_path_for(path);
    return parse_file(from, out);
}

// Ends a load: the count of unprinted lines, and the file kept aside when not all of it was read.
bool finish_load(const std::filesystem::path& from, bool result) {
    if (report.unprinted > 0) std::fprintf(stderr, "controls.json: %zu more lines like these\n", report.unprinted);
    if (!report.incomplete.empty()) {
        platform::keep_file_aside(from, report.incomplete + "; a save writes only what was read");
    }
    return result;
}

} // namespace

bool read_json_file(const std::filesystem::path& path, json& out) {
    std::filesystem::path from;
    return read_document(path, out, from);
}

bool write_json_file(const std::filesystem::path& path, const json& document) {
    // A name that is not UTF-8 is written with replacement characters rather than throwing.
    const std::string text = document.dump(4, ' ', false, json::error_handler_t::replace);
    return platform::write_file_with_backup(path, text.data(), text.size());
}

// Writes the versioned layout, whichever layout was loaded.
bool save_controls(const std::filesystem::path& path) {
    json document = json::object();
    document["version"] = kVersion;
    json profiles = json::array();
    size_t count = 0;
    {
        // The lock is released before the loop because profile_to_json takes it again for each
        // profile.
        auto lock = detail::lock_profiles_shared();
        count = detail::profiles().profiles.size();
    }
    for (size_t i = 0; i < count; ++i) profiles.push_back(profile_to_json(int(i)));
    document["profiles"] = std::move(profiles);

    json controllers = json::array();
    {
        // Held for the whole loop: it covers both the walk over the known controllers and the
        // profile pointers, whose keys are copied into the document before it is released.
        auto lock = detail::lock_profiles_shared();
        for (const detail::KnownController& known : detail::profiles().known) {
            const detail::InputProfile* p = detail::profile_at_locked(known.profile);
            controllers.push_back(
                json{{"guid", controller_identity_to_json(known.identity)}, {"profile", p ? p->key : std::string()}});
        }
    }
    document["controllers"] = std::move(controllers);
    return write_json_file(path, document);
}

// Sets up the built-in profiles and player assignments first, so they exist whatever the file
// turns out to hold. The result is false when no document could be read or a required list is
// missing, but the assignments made here stay in place.
bool load_controls(const std::filesystem::path& path) {
    const int keyboard = add_input_profile("keyboard_sp", "Keyboard (SP)", InputDevice::Keyboard, false);
    const int controller = add_input_profile("controller_sp", "Controller (SP)", InputDevice::Controller, false);
    detail::profiles().sp_keyboard = keyboard;
    detail::profiles().sp_controller = controller;
    set_player_profile_index(0, controller, InputDevice::Controller);
    set_player_profile_index(0, keyboard, InputDevice::Keyboard);
    // Player 0 has just received the built-in profiles; the others start with -1, which get_input
    // treats as no profile.
    for (int player = 1; player < kMaxPlayers; ++player) {
        set_player_profile_index(player, -1, InputDevice::Controller);
        set_player_profile_index(player, -1, InputDevice::Keyboard);
    }

    report = LoadReport();
    json document;
    std::filesystem::path from;
    // Neither the file nor its backup could be used, so the built-in profiles get their default
    // bindings.
    if (!read_document(path, document, from)) {
        reset_to_defaults(keyboard, InputDevice::Keyboard);
        reset_to_defaults(controller, InputDevice::Controller);
        return finish_load(from, false);
    }

    // A "version" member marks the layout with lists of profiles and controllers. Without it the
    // document is read as one mappings object per device, under "keyboard" and "controller".
    if (document.is_object() && document.contains("version")) {
        check_members(document, {"version", "profiles", "controllers"}, "the document");
        const auto profiles = document.find("profiles");
        if (profiles == document.end() || !profiles->is_array()) {
            warn("no \"profiles\" array; the built-in profiles stay unbound");
            if (profiles != document.end()) lose("has a \"profiles\" member that is not a list");
            return finish_load(from, false);
        }
        for_each_element(
            *profiles, kMaxProfiles, [] { return detail::profiles().profiles.size(); }, "profiles",
            [](const json& e, size_t position) { read_profile_element(e, position); });
        const auto controllers = document.find("controllers");
        // The profiles read above are kept even though the result is false.
        if (controllers == document.end() || !controllers->is_array()) {
            warn("no \"controllers\" array");
            if (controllers != document.end()) lose("has a \"controllers\" member that is not a list");
            return finish_load(from, false);
        }
        for_each_element(
            *controllers, kMaxControllers, [] { return detail::profiles().known.size(); }, "controllers",
            [](const json& e, size_t) { read_controller_element(e); });
        return finish_load(from, true);
    }

    if (document.is_object()) {
        check_members(document, {"keyboard", "controller"}, "the document");
    } else {
        lose("is not a controls document");
    }
    // A document that is not an object ends up here too: both calls return false and both built-in
    // profiles get their defaults.
    if (!read_profile_mappings(document, keyboard, InputDevice::Keyboard, "keyboard")) {
        reset_to_defaults(keyboard, InputDevice::Keyboard);
    }
    if (!read_profile_mappings(document, controller, InputDevice::Controller, "controller")) {
        reset_to_defaults(controller, InputDevice::Controller);
    }
    return finish_load(from, true);
}

} // namespace zarninput
