// Shared set-up of the toolkit fuzz targets: a quiet log, the primary font and one context.
#pragma once

#include "Rml/Core.h"
#include "Rml/Log.h"

inline Rml::Context* fuzz_context() {
    static Rml::Context* context = [] {
        Rml::Log::SetHandler([](Rml::Log::Type, const std::string&) {});
        Rml::LoadFontFace("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", false, "Inter Variable");
        return Rml::CreateContext("fuzz", {640, 480});
    }();
    return context;
}
