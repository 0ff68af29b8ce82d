// The key's digest and its texts as shader code.
#include "prism/render_key.hpp"

#include <xxhash.h>

#include <string_view>

namespace Prism {

uint64_t RenderParams::hash() const { return XXH3_64bits(this, sizeof(RenderParams)); }

// The flags' literal has no suffix: they are a RenderFlags value, the other words unsigned ones.
std::string RenderParams::toShaderCode() const {
    std::string s = "RenderParams rp;";
    for (uint32_t id = 0; id < RenderKeyWordCount; id++) {
        for (const RenderKeyWord& w : RenderKeyWords) {
            if (w.constantId != id) continue;
            const bool plain = std::string_view(w.shaderType) == "uint";
            s += std::string("rp.") + w.name + " = " + std::to_string(this->*w.word) + (plain ? "U;" : ";");
        }
    }
    return s;
}

std::string RenderParams::shaderDeclaration() {
    std::string s = " typedef uint RenderFlags;\r\n    struct RenderParams {\r\n";
    for (const RenderKeyWord& w : RenderKeyWords) {
        s += std::string("        ") + w.shaderType + " " + w.name + ";\r\n";
    }
    return s + "    };\r\n";
}

} // namespace Prism
