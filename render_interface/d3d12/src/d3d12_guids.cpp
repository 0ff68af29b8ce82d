// The interface identifiers of the Direct3D 12 headers are defined here, once: the import
// libraries of the cross compiler do not carry them.
#include <initguid.h>

#include "d3d12_api.hpp"
