// SPIR-V of the test shaders, compiled from assets/shaders/tests at build time.
#pragma once

#include <memory>

#include "facet/render_interface.hpp"

#define FACET_TEST_SHADER(name)                                                                                        \
    extern const unsigned char name[];                                                                                 \
    extern const unsigned long long name##_size;
FACET_TEST_SHADER(test_triangle_vert)
FACET_TEST_SHADER(test_flat_color_frag)
FACET_TEST_SHADER(test_fill_comp)
FACET_TEST_SHADER(test_texture_array_comp)
FACET_TEST_SHADER(test_raygen_rgen)
FACET_TEST_SHADER(test_miss_rmiss)
FACET_TEST_SHADER(test_closest_hit_rchit)
FACET_TEST_SHADER(test_callable_rcall)
#undef FACET_TEST_SHADER

namespace facet::test {

inline std::unique_ptr<RenderShader> makeShader(RenderDevice* device, const unsigned char* code,
                                                unsigned long long size) {
    return device->createShader(code, size, "main", RenderShaderFormat::SPIRV);
}

} // namespace facet::test
