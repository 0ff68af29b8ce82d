// JSON forms of the base, lights, material and scene presets.
#include "prism/presets/presets.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "json_fields.hpp"

namespace Prism {

using namespace presetjson;

// Reads and writes the JSON of the shared preset part and of lights, materials and scenes, and
// copies enabled material attributes into a draw call's block. Each derived reader or writer runs
// the base one first for "enabled", then passes its own members through a field list that serves
// both directions, with FieldReader or FieldWriter deciding which way values move. A reader
// returns false when a required part is absent and lets type errors propagate, so the preset may
// by then be partly filled.
bool PresetBase::readJson(const json& j) {
    enabled = readBool(j, "enabled", false);
    return true;
}

bool PresetBase::writeJson(json& j) const {
    j["enabled"] = enabled;
    return true;
}

namespace {

// The defaults repeat the member initialisers of LightDescription, so an absent key reads as in a
// new light. Change both together, or a light from a sparse file will differ from a constructed
// one.
template <class IO, class Light>
void lightFields(IO& io, Light& d) {
    io("position", d.position, {0.0f, 0.0f, 0.0f});
    io("direction", d.direction, {0.0f, -10.0f, 0.0f});
    io("diffuseColor", d.diffuseColor, {1.0f, 1.0f, 1.0f});
    io("attenuationRadius", d.attenuationRadius, 500.0f);
    io("pointRadius", d.pointRadius, 5.0f);
    io("spotFalloffCosine", d.spotFalloffCosine, 1.0f);
    io("spotMaxCosine", d.spotMaxCosine, 1.0f);
    io("specularColor", d.specularColor, {0.5f, 0.5f, 0.5f});
    io("shadowOffset", d.shadowOffset, 5.0f);
    io("attenuationExponent", d.attenuationExponent, 1.0f);
    io("flickerIntensity", d.flickerIntensity, 0.0f);
    io("groupBits", d.groupBits, 1u);
}

// enabledAttributes is written unsigned and read as a 32-bit integer, outside the list.
template <class IO, class Attributes>
void attributeFields(IO& io, Attributes& a) {
    // The reserved word has no key, so reading leaves it as it was and writing drops it.
    io("rspLightDiffuseMix", a.rspLightDiffuseMix, 0.0f);
    io("ignoreNormalFactor", a.ignoreNormalFactor, 0.0f);
    io("uvDetailScale", a.uvDetailScale, 0.0f);
    io("reflectionFactor", a.reflectionFactor, 0.0f);
    io("reflectionFresnelFactor", a.reflectionFresnelFactor, 0.0f);
    io("roughnessFactor", a.roughnessFactor, 0.0f);
    io("refractionFactor", a.refractionFactor, 0.0f);
    io("shadowCatcherFactor", a.shadowCatcherFactor, 0.0f);
    io("specularColor", a.specularColor, {1.0f, 1.0f, 1.0f});
    io("specularExponent", a.specularExponent, 1.0f);
    io("solidAlphaMultiplier", a.solidAlphaMultiplier, 1.0f);
    io("shadowAlphaMultiplier", a.shadowAlphaMultiplier, 1.0f);
    io("depthOrderBias", a.depthOrderBias, 0.0f);
    io("depthDecalBias", a.depthDecalBias, 0.0f);
    io("shadowRayBias", a.shadowRayBias, 0.0f);
    io("selfLight", a.selfLight, {0.0f, 0.0f, 0.0f});
    io("lightGroupMaskBits", a.lightGroupMaskBits, 0u);
    io("diffuseColorMix", a.diffuseColorMix, {0.0f, 0.0f, 0.0f, 0.0f});
}

template <class IO, class Material>
void materialFields(IO& io, Material& m) {
    io("lightPresetName", m.lightPresetName, "");
    io("lightPrimColorTint", m.lightPrimColorTint, 0.0f);
    io("lightPrimAlphaAttenuation", m.lightPrimAlphaAttenuation, 0.0f);
    io("lightEnvColorTint", m.lightEnvColorTint, 0.0f);
    io("lightEnvAlphaAttenuation", m.lightEnvAlphaAttenuation, 0.0f);
    io("lightScale", m.lightScale, 1.0f);
    io("interpolationEnabled", m.interpolationEnabled, true);
}

// Read defaults here are not the constructor's values: an absent colour or strength reads as 0.
template <class IO, class Scene>
void sceneFields(IO& io, Scene& s) {
    // This and the next field keep the constructor's value when absent. Further down they part: a
    // scene without "tonemapWhite" reads 0, not 1.05.
    io("estimateAmbientLight", s.estimateAmbientLight, true);
    io("ambientLightIntensity", s.ambientLightIntensity, 0.03f);
    io("ambientBaseColor", s.ambientBaseColor, {0.0f, 0.0f, 0.0f});
    io("ambientNoGIColor", s.ambientNoGIColor, {0.0f, 0.0f, 0.0f});
    io("eyeLightDiffuseColor", s.eyeLightDiffuseColor, {0.0f, 0.0f, 0.0f});
    io("eyeLightSpecularColor", s.eyeLightSpecularColor, {0.0f, 0.0f, 0.0f});
    io("giDiffuseStrength", s.giDiffuseStrength, 0.0f);
    io("giBackgroundStrength", s.giBackgroundStrength, 0.0f);
    io("tonemapExposure", s.tonemapExposure, 0.0f);
    io("tonemapWhite", s.tonemapWhite, 0.0f);
    io("tonemapBlack", s.tonemapBlack, 0.0f);
    io("minLuminance", s.minLuminance, 0.0f);
    io("luminanceRange", s.luminanceRange, 0.0f);
    io("lumaUpdateTime", s.lumaUpdateTime, 0.0f);
}

} // namespace

void LightDescription::readJson(const json& j) {
    FieldReader io{j};
    lightFields(io, *this);
}

void LightDescription::writeJson(json& j) const {
    FieldWriter io{j};
    lightFields(io, *this);
}

// SIZE_MAX serves as no limit, since no list can have that many elements.
bool PresetLights::readJson(const json& j) { return readJson(j, SIZE_MAX); }

// Adds to the map without clearing it, so names already present stay unless the list replaces
// them. A missing "lights" gives false, by which time enabled has been set.
bool PresetLights::readJson(const json& j, size_t maxLights) {
    if (!PresetBase::readJson(j)) return false;
    const json* list = j.is_object() ? field(j, "lights") : nullptr;
    if (list == nullptr) return false;
    size_t count = 0;
    for (const json& element : list->get_ref<const json::array_t&>()) {
        // The count includes elements later skipped for having no name: with maxLights 2 and the
        // names "", "a", "b", only "a" is stored.
        if (count++ == maxLights) break;
        const std::string name = readString(element, "name", "");
        if (name.empty()) continue;
        // An element without a description gets every default; without "enabled" it is off.
        Entry entry;
        if (const json* description = field(element, "description")) entry.description.readJson(*description);
        entry.enabled = readBool(element, "enabled", false);
        // When a name occurs twice in the list, the later element wins.
        lights[name] = entry;
    }
    return true;
}

bool PresetLights::writeJson(json& j) const {
    if (!PresetBase::writeJson(j)) return false;
    for (const auto& [name, entry] : lights) {
        json description;
        entry.description.writeJson(description);
        // The first push turns the null value into an array; with no lights the key is never
        // created. On a target that already has a list, the entries are appended to it.
        j["lights"].push_back({{"name", name}, {"description", description}, {"enabled", entry.enabled}});
    }
    return true;
}

void MaterialAttributes::readJson(const json& j) {
    FieldReader io{j};
    attributeFields(io, *this);
    // Files may hold the bits signed or unsigned: the integers -1 and 4294967295 both give
    // 0xFFFFFFFF. A value written as a fraction is clamped to the signed range first.
    enabledAttributes = uint32_t(readInteger<int32_t>(j, "enabledAttributes", 0));
}

void MaterialAttributes::writeJson(json& j) const {
    FieldWriter io{j};
    attributeFields(io, *this);
    j["enabledAttributes"] = enabledAttributes;
}

namespace {

// bit is a position, not a mask. offset and size hold for the struct and for the byte block alike,
// because the two share one layout.
struct AttributeSpan {
    uint32_t bit;
    size_t offset;
    size_t size;
};

// Taking the size from the member copies arrays whole, 12 bytes for specularColor.
#define PRISM_ATTRIBUTE(bit, member)                                                                                   \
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

// With enabledAttributes 0x81, bits 0 and 7 are set: the 4 bytes of ignoreNormalFactor at offset 8
// and the 12 bytes of specularColor at offset 36 are copied, and all other bytes keep what the
// block had. The block's own enabledAttributes word is not in the table, so it does not record
// what was applied.
void applyEnabledAttributes(const MaterialAttributes& preset, MaterialBlock& block) {
    const auto* source = reinterpret_cast<const uint8_t*>(&preset);
    for (const AttributeSpan& span : kAttributeSpans) {
        if ((preset.enabledAttributes >> span.bit) & 1u)
            std::memcpy(block.data() + span.offset, source + span.offset, span.size);
    }
}

bool PresetMaterial::readJson(const json& j) {
    if (!PresetBase::readJson(j)) return false;
    // The attributes sit in a nested "description", while the light fields stand beside it at the
    // top level. Without the nested object the read stops here, with enabled already set.
    const json* description = j.is_object() ? field(j, "description") : nullptr;
    if (description == nullptr) return false;
    attributes.readJson(*description);
    FieldReader io{j};
    materialFields(io, *this);
    return true;
}

bool PresetMaterial::writeJson(json& j) const {
    if (!PresetBase::writeJson(j)) return false;
    attributes.writeJson(j["description"]);
    FieldWriter io{j};
    materialFields(io, *this);
    return true;
}

// The base read replaces the true that the constructor gave enabled, so a scene without that key
// reads as off.
bool PresetScene::readJson(const json& j) {
    if (!PresetBase::readJson(j)) return false;
    FieldReader io{j};
    sceneFields(io, *this);
    return true;
}

bool PresetScene::writeJson(json& j) const {
    // Every field is written, even one at its constructor value. Leaving out giDiffuseStrength at
    // 1.5, for example, would make it read back as 0.
    if (!PresetBase::writeJson(j)) return false;
    FieldWriter io{j};
    sceneFields(io, *this);
    return true;
}

} // namespace Prism
