// The key's digest and its text as shader code.
#include "prism/render_params.hpp"

#include <xxhash.h>

namespace Prism {

uint64_t RenderParams::hash() const { return XXH3_64bits(this, sizeof(RenderParams)); }

std::string RenderParams::toShaderCode() const {
    std::string s = "RenderParams rp;";
    s += "rp.omL = " + std::to_string(omL) + "U;";
    s += "rp.omH = " + std::to_string(omH) + "U;";
    s += "rp.ccL = " + std::to_string(ccL) + "U;";
    s += "rp.ccH = " + std::to_string(ccH) + "U;";
    s += "rp.flags = " + std::to_string(flags) + ";";
    return s;
}

} // namespace Prism
