// Presets: named bundles of renderer overrides with a JSON form each. Draw-call presets pick draw
// calls by key and mask and name a material preset; material presets override material
// attributes and bring a lights preset; scene presets hold scene-wide lighting values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace Prism {

struct DrawCall;
struct DrawCallTile;

// Readers let the JSON library's errors (wrong type, short vector) propagate; the preset is then
// partly filled. Writers set keys on the target, turning a null target into an object.
struct PresetBase {
    bool enabled = false;
    virtual ~PresetBase() = default;
    virtual bool readJson(const nlohmann::json& j);
    virtual bool writeJson(nlohmann::json& j) const;
};

struct LightDescription {
    std::array<float, 3> position = {0.0f, 0.0f, 0.0f};
    std::array<float, 3> direction = {0.0f, -10.0f, 0.0f};
    std::array<float, 3> diffuseColor = {1.0f, 1.0f, 1.0f};
    float attenuationRadius = 500.0f;
    float pointRadius = 5.0f;
    float spotFalloffCosine = 1.0f;
    float spotMaxCosine = 1.0f;
    std::array<float, 3> specularColor = {0.5f, 0.5f, 0.5f};
    float shadowOffset = 5.0f;
    float attenuationExponent = 1.0f;
    float flickerIntensity = 0.0f;
    uint32_t groupBits = 1;

    void readJson(const nlohmann::json& j);
    void writeJson(nlohmann::json& j) const;
    bool operator==(const LightDescription&) const = default;
};

struct PresetLights : PresetBase {
    struct Entry {
        LightDescription description;
        bool enabled = false;
        bool operator==(const Entry&) const = default;
    };
    std::map<std::string, Entry> lights;

    bool readJson(const nlohmann::json& j) override;
    // The same, reading at most maxLights elements of "lights".
    bool readJson(const nlohmann::json& j, size_t maxLights);
    bool writeJson(nlohmann::json& j) const override;
};

// The same record, field for field, as a draw call's 108-byte material block.
struct MaterialAttributes {
    float rspLightDiffuseMix = 0.0f;
    uint32_t reserved = 0;
    float ignoreNormalFactor = 0.0f;
    float uvDetailScale = 0.0f;
    float reflectionFactor = 0.0f;
    float reflectionFresnelFactor = 0.0f;
    float roughnessFactor = 0.0f;
    float refractionFactor = 0.0f;
    float shadowCatcherFactor = 0.0f;
    std::array<float, 3> specularColor = {1.0f, 1.0f, 1.0f};
    float specularExponent = 1.0f;
    float solidAlphaMultiplier = 1.0f;
    float shadowAlphaMultiplier = 1.0f;
    float depthOrderBias = 0.0f;
    float depthDecalBias = 0.0f;
    float shadowRayBias = 0.0f;
    std::array<float, 3> selfLight = {0.0f, 0.0f, 0.0f};
    uint32_t lightGroupMaskBits = 0;
    std::array<float, 4> diffuseColorMix = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t enabledAttributes = 0;

    void readJson(const nlohmann::json& j);
    void writeJson(nlohmann::json& j) const;
    bool operator==(const MaterialAttributes&) const = default;
};
using MaterialBlock = std::array<uint8_t, 108>;
static_assert(sizeof(MaterialAttributes) == sizeof(MaterialBlock));

// Copies into a draw call's material block each attribute whose bit is set in the preset's
// enabledAttributes; a later preset thereby overrides an earlier one attribute by attribute.
void applyEnabledAttributes(const MaterialAttributes& preset, MaterialBlock& block);

struct PresetMaterial : PresetBase {
    MaterialAttributes attributes;
    std::string lightPresetName;
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    bool interpolationEnabled = true;

    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;
};

// What a draw call draws with. Its 88-byte image (hashes, then the five words, then four zero
// bytes, all little-endian) is the cache key of the draw-call library.
struct DrawCallKey {
    std::array<uint64_t, 8> tmemHashes = {};
    uint32_t combineL = 0;
    uint32_t combineH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    uint32_t zero = 0;

    static DrawCallKey fromDrawCall(const DrawCall& call, const DrawCallTile* tiles);
    // True when every non-zero hash of this key stands among other's hashes before other's
    // first zero entry.
    bool hashesContainedIn(const DrawCallKey& other) const;
    std::array<uint8_t, 88> image() const;
    uint64_t hash() const;

    void readJson(const nlohmann::json& j);
    void writeJson(nlohmann::json& j) const;
    bool operator==(const DrawCallKey&) const = default;
};
static_assert(sizeof(DrawCallKey) == 88);

struct DrawCallMask {
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    // Draw-attribute bits whose test runs: 7 combine, 8 texture hashes, 9 other mode, 11 geometry mode.
    uint64_t attribute = 0;

    void readJson(const nlohmann::json& j);
    void writeJson(nlohmann::json& j) const;
    bool operator==(const DrawCallMask&) const = default;
};

struct PresetDrawCall : PresetBase {
    DrawCallKey key;
    DrawCallMask mask;
    std::string materialPresetName;

    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;
    bool matches(const DrawCallKey& candidate) const;
};

struct PresetScene : PresetBase {
    bool estimateAmbientLight = true;
    float ambientLightIntensity = 0.03f;
    std::array<float, 3> ambientBaseColor = {0.03f, 0.03f, 0.03f};
    std::array<float, 3> ambientNoGIColor = {0.03f, 0.03f, 0.03f};
    std::array<float, 3> eyeLightDiffuseColor = {0.008f, 0.008f, 0.008f};
    std::array<float, 3> eyeLightSpecularColor = {0.004f, 0.004f, 0.004f};
    float giDiffuseStrength = 1.5f;
    float giBackgroundStrength = 0.5f;
    float tonemapExposure = 0.35f;
    float tonemapWhite = 1.05f;
    float tonemapBlack = 0.0f;
    float minLuminance = 0.3f;
    float luminanceRange = 0.0f;
    float lumaUpdateTime = 1.1f;

    PresetScene() { enabled = true; }
    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;
};

// Libraries by name; names order byte-wise.
using DrawCallPresets = std::map<std::string, PresetDrawCall>;
using LightsLibrary = std::map<std::string, PresetLights>;
using MaterialLibrary = std::map<std::string, PresetMaterial>;
using SceneLibrary = std::map<std::string, PresetScene>;

} // namespace Prism
