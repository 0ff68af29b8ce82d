// The key's digest and its texts as shader code.
#include "prism/render_key.hpp"

#include <xxhash.h>

namespace Prism {

uint64_t RenderParams::hash() const { return XXH3_64bits(this, sizeof(RenderParams)); }

std::string RenderParams::toShaderCode() const {
    std::string s = "RenderParams rp;";
    for (const RenderKeyWord& w : RenderKeyWords) {
        s += std::string("rp.") + w.name + " = " + std::to_string(this->*w.word) + "U;";
    }
    return s;
}

std::string RenderParams::shaderDeclaration() {
    std::string s = "    struct RenderParams {\r\n";
    for (const RenderKeyWord& w : RenderKeyWords) {
        s += std::string("        uint ") + w.name + ";\r\n";
    }
    return s + "    };\r\n";
}

} // namespace Prism
