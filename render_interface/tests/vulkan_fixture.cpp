#include "vulkan_fixture.hpp"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

#include "facet/vulkan_functions.hpp"

// The software Vulkan driver, its LLVM JIT, the validation layer, the X libraries and the
// unwinder (which the JIT registers its code with) are not built for the thread sanitizer: their
// threads synchronise in ways it cannot see, and they hold more locks at once than its lock-order
// bookkeeping can follow. What they report is not ours.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libvulkan_lvp.so\n"
           "called_from_lib:libLLVM-15.so.1\n"
           "called_from_lib:libxcb.so.1\n"
           "race:libvulkan_lvp.so\n"
           "race:libLLVM-15.so.1\n"
           "race:libxcb.so.1\n"
           "deadlock:libvulkan_lvp.so\n"
           "deadlock:libLLVM-15.so.1\n"
           "mutex:libxcb.so.1\n"
           "called_from_lib:libVkLayer_khronos_validation.so\n"
           "called_from_lib:libgcc_s.so.1\n"
           "mutex:libX11.so.6\n"
           "mutex:libXext.so.6\n"
           "mutex:libXrandr.so.2\n";
}

#ifdef __SANITIZE_THREAD__
// The sanitizer stops when a library named by called_from_lib is unloaded, as the Vulkan loader
// does with the driver and the layer when an instance goes: they are kept loaded for the run.
[[maybe_unused]] static const bool driverLibrariesKept = [] {
    for (const char* library : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"}) {
        dlopen(library, RTLD_NOW | RTLD_NODELETE);
    }
    return true;
}();
#endif

namespace facet::test {

namespace {

std::mutex errorMutex;
std::vector<std::string> validationErrors;

VKAPI_ATTR VkBool32 VKAPI_CALL recordMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                             VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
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
        // Mesa's device-selection layer asks the X server which device drives the display. These
        // tests draw off screen: without it they need no display, whose server may go while they run
        // (a write to its closed socket ends the test on SIGPIPE).
        setenv("NODEVICE_SELECT", "1", 0);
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
