// One Vulkan interface and device for the whole test binary, with the validation layer on and a
// debug messenger that records every validation error and warning; a test fails when any appears
// during it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facet/vulkan_render_interface.hpp"

namespace facet::test {

struct VulkanContext {
    std::unique_ptr<VulkanInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::string failure; // why there is no device
};

// Created on first use; destroyed when the test program ends.
VulkanContext& vulkanContext();

// Validation errors recorded since the last call.
std::vector<std::string> takeValidationErrors();

class VulkanTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<RenderBuffer> makeBuffer(uint64_t size, RenderHeapType heap, uint32_t flags = 0);
    // A 2D texture with one mip level and one layer.
    std::unique_ptr<RenderTexture> makeTexture(uint32_t width, uint32_t height, RenderFormat format, uint32_t flags,
                                               uint32_t samples = RenderSampleCount::COUNT_1);

    VulkanDevice* device = nullptr;
    RenderDevice* renderDevice = nullptr;
};

} // namespace facet::test
