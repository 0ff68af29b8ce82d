// Stand-in for native mod libraries until they are built: the mod context owns these and only
// destroys them.
#pragma once

namespace zarn::mods {

class DynamicLibrary {
public:
    virtual ~DynamicLibrary() = default;
};

} // namespace zarn::mods
