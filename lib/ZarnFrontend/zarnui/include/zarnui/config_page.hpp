// The frame of the pages inside the configuration modal: an optional header strip, a body of two
// halves and an optional footer strip.
#pragma once

#include "zarnui/containers.hpp"

namespace zarnui {

class ConfigHeaderFooter : public Element {
public:
    ConfigHeaderFooter(ResourceId id, Element* parent, bool is_header);
    ~ConfigHeaderFooter() override = default;
    std::string_view get_type_name() override { return "ConfigHeaderFooter"; }

    Container* left = nullptr;
    Container* right = nullptr;
};

class ConfigBody : public Element {
public:
    ConfigBody(ResourceId id, Element* parent);
    ~ConfigBody() override = default;
    std::string_view get_type_name() override { return "ConfigBody"; }

    Element* left = nullptr;
    Element* right = nullptr;
};

class ConfigPage : public Element {
public:
    ConfigPage(ResourceId id, Element* parent, uint32_t events_enabled);
    ~ConfigPage() override = default;
    std::string_view get_type_name() override { return "ConfigPage"; }
    ConfigHeaderFooter* show_header();
    void hide_header();
    ConfigHeaderFooter* show_footer();
    void hide_footer();

    ConfigHeaderFooter* header = nullptr;
    ConfigBody* body = nullptr;
    ConfigHeaderFooter* footer = nullptr;

private:
    void set_bottom_radius(float radius);
};

} // namespace zarnui
