#include "vulkan_fixture.hpp"

#include <cstring>
#include <mutex>

#include "facet/vulkan_functions.hpp"

namespace facet::test {

namespace {

std::mutex errorMutex;
std::vector<std::string> validationErrors;

VKAPI_ATTR VkBool32 VKAPI_CALL recordMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                             VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data,
                                             void*) {
    if (severity & (VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)) {
        std::lock_guard<std::mutex> lock(errorMutex);
        validationErrors.emplace_back(data != nullptr && data->pMessage != nullptr ? data->pMessage : "(no message)");
    }
    return VK_FALSE;
}

VulkanContext* context = nullptr;

class VulkanEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (context != nullptr) {
            context->device.reset();
            context->renderInterface.reset();
            delete context;
            context = nullptr;
            for (const std::string& error : takeValidationErrors()) {
                ADD_FAILURE() << "validation error at shutdown: " << error;
            }
        }
    }
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new VulkanEnvironment);

bool validationLayerPresent() {
    if (vkfn::loadLoader(vkfn::loaderLibraryName()) != VK_SUCCESS) {
        return false;
    }
    uint32_t count = 0;
    vkfn::vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkfn::vkEnumerateInstanceLayerProperties(&count, layers.data());
    for (const VkLayerProperties& layer : layers) {
        if (strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

VulkanContext& vulkanContext() {
    if (context == nullptr) {
        context = new VulkanContext();
        if (!validationLayerPresent()) {
            context->failure = "the Khronos loader or VK_LAYER_KHRONOS_validation is missing";
            return *context;
        }
        VulkanInterfaceOptions options;
        options.layers.push_back("VK_LAYER_KHRONOS_validation");
        options.extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        options.debugCallback = recordMessage;
        context->renderInterface = std::make_unique<VulkanInterface>(options);
        if (context->renderInterface->instance == VK_NULL_HANDLE) {
            context->failure = "no Vulkan instance";
            return *context;
        }
        context->device = context->renderInterface->createDevice("");
        if (context->device == nullptr) {
            context->failure = "no Vulkan device";
        }
    }
    return *context;
}

std::vector<std::string> takeValidationErrors() {
    std::lock_guard<std::mutex> lock(errorMutex);
    std::vector<std::string> errors;
    errors.swap(validationErrors);
    return errors;
}

void VulkanTest::SetUp() {
    VulkanContext& shared = vulkanContext();
    ASSERT_NE(shared.device, nullptr) << shared.failure;
    renderDevice = shared.device.get();
    device = static_cast<VulkanDevice*>(renderDevice);
}

void VulkanTest::TearDown() {
    for (const std::string& error : takeValidationErrors()) {
        ADD_FAILURE() << "validation error: " << error;
    }
}

std::unique_ptr<RenderBuffer> VulkanTest::makeBuffer(uint64_t size, RenderHeapType heap, uint32_t flags) {
    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = heap;
    desc.flags = flags;
    return renderDevice->createBuffer(desc);
}

std::unique_ptr<RenderTexture> VulkanTest::makeTexture(uint32_t width, uint32_t height, RenderFormat format,
                                                       uint32_t flags, uint32_t samples) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.multisampling.sampleCount = samples;
    desc.format = format;
    desc.flags = flags;
    return renderDevice->createTexture(desc);
}

} // namespace facet::test
