// The renderer's settings file: any bytes read, validated and written back without a fault, and
// what was written reads back to the same settings.
#include "prism/user_configuration.hpp"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Prism::UserConfiguration c;
    Prism::readUserConfiguration(c, in);
    c.validate();
    std::ostringstream out;
    Prism::writeUserConfiguration(c, out);
    std::istringstream back(out.str());
    Prism::UserConfiguration again;
    if (!Prism::readUserConfiguration(again, back) || !(again == c)) {
        std::abort();
    }
    return 0;
}
