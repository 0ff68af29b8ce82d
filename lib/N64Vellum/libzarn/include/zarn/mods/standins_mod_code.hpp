// Stand-ins for the code of loaded mods until code handles and native libraries are built:
// the mod context owns these and only destroys them.
#pragma once

namespace zarn::mods {

class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
};

class DynamicLibrary {
public:
    virtual ~DynamicLibrary() = default;
};

} // namespace zarn::mods
