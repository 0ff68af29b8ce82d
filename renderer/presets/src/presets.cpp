// JSON forms of the base, lights, material and scene presets.
#include "prism/presets/presets.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "json_fields.hpp"

namespace Prism {

using namespace presetjson;

bool PresetBase::readJson(const json& j) {
    enabled = readBool(j, "enabled", false);
    return true;
}

bool PresetBase::writeJson(json& j) const {
    j["enabled"] = enabled;
    return true;
}

void LightDescription::readJson(const json& j) {
    position = readVector<3>(j, "position", {0.0f, 0.0f, 0.0f});
    direction = readVector<3>(j, "direction", {0.0f, -10.0f, 0.0f});
    diffuseColor = readVector<3>(j, "diffuseColor", {1.0f, 1.0f, 1.0f});
    attenuationRadius = readFloat(j, "attenuationRadius", 500.0f);
    pointRadius = readFloat(j, "pointRadius", 5.0f);
    spotFalloffCosine = readFloat(j, "spotFalloffCosine", 1.0f);
    spotMaxCosine = readFloat(j, "spotMaxCosine", 1.0f);
    specularColor = readVector<3>(j, "specularColor", {0.5f, 0.5f, 0.5f});
    shadowOffset = readFloat(j, "shadowOffset", 5.0f);
    attenuationExponent = readFloat(j, "attenuationExponent", 1.0f);
    flickerIntensity = readFloat(j, "flickerIntensity", 0.0f);
    groupBits = readInteger<uint32_t>(j, "groupBits", 1);
}

void LightDescription::writeJson(json& j) const {
    j["position"] = vector(position);
    j["direction"] = vector(direction);
    j["diffuseColor"] = vector(diffuseColor);
    j["attenuationRadius"] = attenuationRadius;
    j["pointRadius"] = pointRadius;
    j["spotFalloffCosine"] = spotFalloffCosine;
    j["spotMaxCosine"] = spotMaxCosine;
    j["specularColor"] = vector(specularColor);
    j["shadowOffset"] = shadowOffset;
    j["attenuationExponent"] = attenuationExponent;
    j["flickerIntensity"] = flickerIntensity;
    j["groupBits"] = groupBits;
}

bool PresetLights::readJson(const json& j) { return readJson(j, SIZE_MAX); }

bool PresetLights::readJson(const json& j, size_t maxLights) {
    if (!PresetBase::readJson(j)) return false;
    const json* list = j.is_object() ? field(j, "lights") : nullptr;
    if (list == nullptr) return false;
    size_t count = 0;
    for (const json& element : list->get_ref<const json::array_t&>()) {
        if (count++ == maxLights) break;
        const std::string name = readString(element, "name", "");
        if (name.empty()) continue;
        // An element without a description gets every default; without "enabled" it is off.
        Entry entry;
        if (const json* description = field(element, "description")) entry.description.readJson(*description);
        entry.enabled = readBool(element, "enabled", false);
        lights[name] = entry;
    }
    return true;
}

bool PresetLights::writeJson(json& j) const {
    if (!PresetBase::writeJson(j)) return false;
    for (const auto& [name, entry] : lights) {
        json description;
        entry.description.writeJson(description);
        j["lights"].push_back({{"name", name}, {"description", description}, {"enabled", entry.enabled}});
    }
    return true;
}

void MaterialAttributes::readJson(const json& j) {
    rspLightDiffuseMix = readFloat(j, "rspLightDiffuseMix", 0.0f);
    ignoreNormalFactor = readFloat(j, "ignoreNormalFactor", 0.0f);
    uvDetailScale = readFloat(j, "uvDetailScale", 0.0f);
    reflectionFactor = readFloat(j, "reflectionFactor", 0.0f);
    reflectionFresnelFactor = readFloat(j, "reflectionFresnelFactor", 0.0f);
    roughnessFactor = readFloat(j, "roughnessFactor", 0.0f);
    refractionFactor = readFloat(j, "refractionFactor", 0.0f);
    shadowCatcherFactor = readFloat(j, "shadowCatcherFactor", 0.0f);
    specularColor = readVector<3>(j, "specularColor", {1.0f, 1.0f, 1.0f});
    specularExponent = readFloat(j, "specularExponent", 1.0f);
    solidAlphaMultiplier = readFloat(j, "solidAlphaMultiplier", 1.0f);
    shadowAlphaMultiplier = readFloat(j, "shadowAlphaMultiplier", 1.0f);
    depthOrderBias = readFloat(j, "depthOrderBias", 0.0f);
    depthDecalBias = readFloat(j, "depthDecalBias", 0.0f);
    shadowRayBias = readFloat(j, "shadowRayBias", 0.0f);
    selfLight = readVector<3>(j, "selfLight", {0.0f, 0.0f, 0.0f});
    lightGroupMaskBits = readInteger<uint32_t>(j, "lightGroupMaskBits", 0);
    diffuseColorMix = readVector<4>(j, "diffuseColorMix", {0.0f, 0.0f, 0.0f, 0.0f});
    enabledAttributes = uint32_t(readInteger<int32_t>(j, "enabledAttributes", 0));
}

void MaterialAttributes::writeJson(json& j) const {
    j["rspLightDiffuseMix"] = rspLightDiffuseMix;
    j["ignoreNormalFactor"] = ignoreNormalFactor;
    j["uvDetailScale"] = uvDetailScale;
    j["reflectionFactor"] = reflectionFactor;
    j["reflectionFresnelFactor"] = reflectionFresnelFactor;
    j["roughnessFactor"] = roughnessFactor;
    j["refractionFactor"] = refractionFactor;
    j["shadowCatcherFactor"] = shadowCatcherFactor;
    j["specularColor"] = vector(specularColor);
    j["specularExponent"] = specularExponent;
    j["solidAlphaMultiplier"] = solidAlphaMultiplier;
    j["shadowAlphaMultiplier"] = shadowAlphaMultiplier;
    j["depthOrderBias"] = depthOrderBias;
    j["depthDecalBias"] = depthDecalBias;
    j["shadowRayBias"] = shadowRayBias;
    j["selfLight"] = vector(selfLight);
    j["lightGroupMaskBits"] = lightGroupMaskBits;
    j["diffuseColorMix"] = vector(diffuseColorMix);
    j["enabledAttributes"] = enabledAttributes;
}

namespace {

struct AttributeSpan {
    uint32_t bit;
    size_t offset;
    size_t size;
};

#define PRISM_ATTRIBUTE(bit, member) \
    AttributeSpan { bit, offsetof(MaterialAttributes, member), sizeof(MaterialAttributes::member) }
// Bit 12 and bits 19 and up enable nothing; the reserved word is never copied.
constexpr AttributeSpan kAttributeSpans[] = {
    PRISM_ATTRIBUTE(0, ignoreNormalFactor),     PRISM_ATTRIBUTE(1, uvDetailScale),
    PRISM_ATTRIBUTE(2, reflectionFactor),       PRISM_ATTRIBUTE(3, reflectionFresnelFactor),
    PRISM_ATTRIBUTE(4, roughnessFactor),        PRISM_ATTRIBUTE(5, refractionFactor),
    PRISM_ATTRIBUTE(6, shadowCatcherFactor),    PRISM_ATTRIBUTE(7, specularColor),
    PRISM_ATTRIBUTE(8, specularExponent),       PRISM_ATTRIBUTE(9, solidAlphaMultiplier),
    PRISM_ATTRIBUTE(10, shadowAlphaMultiplier), PRISM_ATTRIBUTE(11, depthOrderBias),
    PRISM_ATTRIBUTE(13, shadowRayBias),         PRISM_ATTRIBUTE(14, selfLight),
    PRISM_ATTRIBUTE(15, lightGroupMaskBits),    PRISM_ATTRIBUTE(16, diffuseColorMix),
    PRISM_ATTRIBUTE(17, rspLightDiffuseMix),    PRISM_ATTRIBUTE(18, depthDecalBias),
};
#undef PRISM_ATTRIBUTE

} // namespace

void applyEnabledAttributes(const MaterialAttributes& preset, MaterialBlock& block) {
    const auto* source = reinterpret_cast<const uint8_t*>(&preset);
    for (const AttributeSpan& span : kAttributeSpans) {
        if ((preset.enabledAttributes >> span.bit) & 1u) std::memcpy(block.data() + span.offset, source + span.offset, span.size);
    }
}

bool PresetMaterial::readJson(const json& j) {
    if (!PresetBase::readJson(j)) return false;
    const json* description = j.is_object() ? field(j, "description") : nullptr;
    if (description == nullptr) return false;
    attributes.readJson(*description);
    lightPresetName = readString(j, "lightPresetName", "");
    lightPrimColorTint = readFloat(j, "lightPrimColorTint", 0.0f);
    lightPrimAlphaAttenuation = readFloat(j, "lightPrimAlphaAttenuation", 0.0f);
    lightEnvColorTint = readFloat(j, "lightEnvColorTint", 0.0f);
    lightEnvAlphaAttenuation = readFloat(j, "lightEnvAlphaAttenuation", 0.0f);
    lightScale = readFloat(j, "lightScale", 1.0f);
    interpolationEnabled = readBool(j, "interpolationEnabled", true);
    return true;
}

bool PresetMaterial::writeJson(json& j) const {
    if (!PresetBase::writeJson(j)) return false;
    attributes.writeJson(j["description"]);
    j["lightPresetName"] = lightPresetName;
    j["lightPrimColorTint"] = lightPrimColorTint;
    j["lightPrimAlphaAttenuation"] = lightPrimAlphaAttenuation;
    j["lightEnvColorTint"] = lightEnvColorTint;
    j["lightEnvAlphaAttenuation"] = lightEnvAlphaAttenuation;
    j["lightScale"] = lightScale;
    j["interpolationEnabled"] = interpolationEnabled;
    return true;
}

// Read defaults here are not the constructor's values: an absent colour or strength reads as 0.
bool PresetScene::readJson(const json& j) {
    if (!PresetBase::readJson(j)) return false;
    estimateAmbientLight = readBool(j, "estimateAmbientLight", true);
    ambientLightIntensity = readFloat(j, "ambientLightIntensity", 0.03f);
    ambientBaseColor = readVector<3>(j, "ambientBaseColor", {0.0f, 0.0f, 0.0f});
    ambientNoGIColor = readVector<3>(j, "ambientNoGIColor", {0.0f, 0.0f, 0.0f});
    eyeLightDiffuseColor = readVector<3>(j, "eyeLightDiffuseColor", {0.0f, 0.0f, 0.0f});
    eyeLightSpecularColor = readVector<3>(j, "eyeLightSpecularColor", {0.0f, 0.0f, 0.0f});
    giDiffuseStrength = readFloat(j, "giDiffuseStrength", 0.0f);
    giBackgroundStrength = readFloat(j, "giBackgroundStrength", 0.0f);
    tonemapExposure = readFloat(j, "tonemapExposure", 0.0f);
    tonemapWhite = readFloat(j, "tonemapWhite", 0.0f);
    tonemapBlack = readFloat(j, "tonemapBlack", 0.0f);
    minLuminance = readFloat(j, "minLuminance", 0.0f);
    luminanceRange = readFloat(j, "luminanceRange", 0.0f);
    lumaUpdateTime = readFloat(j, "lumaUpdateTime", 0.0f);
    return true;
}

bool PresetScene::writeJson(json& j) const {
    if (!PresetBase::writeJson(j)) return false;
    j["estimateAmbientLight"] = estimateAmbientLight;
    j["ambientLightIntensity"] = ambientLightIntensity;
    j["ambientBaseColor"] = vector(ambientBaseColor);
    j["ambientNoGIColor"] = vector(ambientNoGIColor);
    j["eyeLightDiffuseColor"] = vector(eyeLightDiffuseColor);
    j["eyeLightSpecularColor"] = vector(eyeLightSpecularColor);
    j["giDiffuseStrength"] = giDiffuseStrength;
    j["giBackgroundStrength"] = giBackgroundStrength;
    j["tonemapExposure"] = tonemapExposure;
    j["tonemapWhite"] = tonemapWhite;
    j["tonemapBlack"] = tonemapBlack;
    j["minLuminance"] = minLuminance;
    j["luminanceRange"] = luminanceRange;
    j["lumaUpdateTime"] = lumaUpdateTime;
    return true;
}

} // namespace Prism
