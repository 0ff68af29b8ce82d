// "controls.json": the input profiles, their bindings and the known controllers' profile links.
#pragma once

#include "zarninput/zarninput.hpp"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <string>

namespace zarninput {

using json = nlohmann::json;

// Fills a profile from the mapping object under `key`; false, with nothing changed, when the
// document is not an object or has no such member.
bool read_profile_mappings(const json& document, int profile, InputDevice device, const std::string& key);

// The file, or its ".bak" when the file is missing, unreadable or not JSON (a file that is there
// but cannot be used is kept aside).
bool read_json_file(const std::filesystem::path& path, json& out);
// Through a temporary file; the old file becomes "<path>.bak".
bool write_json_file(const std::filesystem::path& path, const json& document);

json input_field_to_json(const InputField& field);
json input_device_to_json(InputDevice device);
InputDevice input_device_from_json(const json& value); // "Keyboard" or any other value: Controller
json controller_identity_to_json(const ControllerIdentity& identity);
// Throws nlohmann::json::exception for a member that is missing or of the wrong kind.
ControllerIdentity controller_identity_from_json(const json& value);

} // namespace zarninput
