// The property table: names, inheritance, defaults and the value parsers.
#pragma once

#include "Rml/Property.h"

namespace Rml {

using ParameterMap = std::unordered_map<String, int>;

// Turns the text of one value into a property. Parsers are registered by name;
// definitions refer to them by name, so replacing a registered parser changes every
// property that uses it, including those defined before the replacement.
class PropertyParser {
public:
    virtual ~PropertyParser() = default;
    virtual bool ParseValue(Property& property, const String& value, const ParameterMap& parameters) const = 0;
};

class PropertyDefinition {
public:
    PropertyId GetId() const { return id; }
    const String& GetName() const { return name; }
    bool IsInherited() const { return inherited; }
    bool IsLayoutProperty() const { return affects_layout; }
    const Property& GetDefaultValue() const { return default_value; }
    bool ParseValue(Property& property, const String& value) const;

    PropertyId id = PropertyId::Invalid;
    String name;
    bool inherited = false;
    bool affects_layout = true;
    Property default_value;
    struct ParserRef {
        int slot;
        ParameterMap parameters;
    };
    std::vector<ParserRef> parsers;
};

// A set of properties keyed by id, as a rule or a local style holds them.
using PropertyDictionary = PropertyMap;

namespace PropertyRegistry {

PropertyId GetPropertyId(const String& name); // Invalid when unknown
const String& GetPropertyName(PropertyId id);
const PropertyDefinition* GetProperty(PropertyId id);

// Parses one declaration (a property or a shorthand such as margin, padding, border, flex,
// gap, overflow, inset, background) into the dictionary. False when the name is unknown or
// the value does not parse; the dictionary is then unchanged.
bool ParsePropertyDeclaration(PropertyDictionary& out, const String& name, const String& value);
bool IsPropertyName(const String& name); // a property or a supported shorthand

// Parser slots: "number", "length", "length_percent", "keyword", "string", "color", "transform".
PropertyParser* GetParser(const String& name);
void RegisterParser(const String& name, PropertyParser* parser); // not owned; nullptr restores the built-in

} // namespace PropertyRegistry

} // namespace Rml
