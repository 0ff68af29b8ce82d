#include "vulkan_fixture.hpp"
