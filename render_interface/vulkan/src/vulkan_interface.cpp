// The Vulkan interface (instance, adapter list) and device (physical-device choice, extensions,
// features, queues, memory allocator, capabilities), and the device's ray-tracing build records.
// The portability-subset records are beta definitions of the headers.
#define VK_ENABLE_BETA_EXTENSIONS

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "facet/render_vulkan_format.hpp"
#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "facet/vulkan_selection.hpp"
#include "vulkan_pipeline_compiler.hpp"

#include <vulkan/vulkan_beta.h>

namespace facet {

using namespace vkfn;

// The code is printed as unsigned hexadecimal, so Vulkan's negative errors show in two's
// complement: VK_ERROR_INITIALIZATION_FAILED, which is -3, prints as 0xFFFFFFFD.
void reportVulkanFailure(const char* call, VkResult result) {
    fprintf(stderr, "%s failed with error code 0x%X.\n", call, unsigned(result));
}

namespace {

using NameSet = std::set<std::string>;

// The set is static, so the c_str() pointers taken from it stay valid for as long as instance
// creation needs them. The three functions after this one work in the same way.
const NameSet& requiredInstanceExtensions() {
    static const NameSet names = {VK_KHR_SURFACE_EXTENSION_NAME};
    return names;
}

// The window-system surfaces SDL may ask for on this platform.
const NameSet& optionalInstanceExtensions() {
    static const NameSet names = {"VK_KHR_xlib_surface", "VK_KHR_xcb_surface", "VK_KHR_wayland_surface"};
    return names;
}

const NameSet& requiredDeviceExtensions() {
    static const NameSet names = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    return names;
}

const NameSet& optionalDeviceExtensions() {
    static const NameSet names = {
        VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME,
        VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME,
        VK_EXT_ROBUSTNESS_2_EXTENSION_NAME,
        VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME,
        VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME,
        VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME,
        VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME,
        VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME,
        VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME,
        VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME,
        VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME,
        VK_KHR_PRESENT_ID_EXTENSION_NAME,
        VK_KHR_PRESENT_WAIT_EXTENSION_NAME,
        VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME,
        VK_KHR_PORTABILITY_SUBSET_EXTENSION_NAME,
        VK_EXT_RASTERIZATION_ORDER_ATTACHMENT_ACCESS_EXTENSION_NAME,
    };
    return names;
}

// Splits the available names into the missing required ones and the supported optional ones.
void matchExtensions(const std::vector<VkExtensionProperties>& available, const NameSet& required,
                     const NameSet& optional, NameSet* missing, NameSet* supported) {
    *missing = required;
    // missing starts as the full required set and loses a name whenever the driver offers it, so
    // an empty set at the end means success. The outputs are overwritten, not added to.
    supported->clear();
    for (const VkExtensionProperties& extension : available) {
        missing->erase(extension.extensionName);
        if (optional.count(extension.extensionName) != 0) {
            supported->insert(extension.extensionName);
        }
    }
}

} // namespace

// Interface

VulkanInterface::VulkanInterface(const VulkanInterfaceOptions& options) {
    // Each failure in this constructor returns early and leaves instance null. createDevice and
    // createVulkanRenderInterface test that handle to learn whether the interface can be used.
    VkResult result = loadLoader(options.loaderLibrary != nullptr ? options.loaderLibrary : loaderLibraryName());
    if (result != VK_SUCCESS) {
        reportVulkanFailure("volkInitialize", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }

    appInfo = {};

    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = "facet";
    appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.pEngineName = "facet";
    appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    // The version asked for here is also passed to the memory allocator by VulkanDevice, so the
    // two agree.
    appInfo.apiVersion = VK_API_VERSION_1_2;

    uint32_t extensionCount = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> available(extensionCount);
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, available.data());
    // The list can shrink between the two calls. The second call writes the number it really
    // filled in, and the resize drops the blank entries behind it.
    available.resize(extensionCount);

    NameSet missing, supported;
    matchExtensions(available, requiredInstanceExtensions(), optionalInstanceExtensions(), &missing, &supported);
    if (!missing.empty()) {
        for (const std::string& name : missing) {
            fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        }
        fprintf(stderr, "Unable to create instance. Required extensions are missing.\n");
        return;
    }

    std::vector<const char*> enabled;
    // The pointers borrow from the static required set, the local supported set and the caller's
    // options, and all of these outlive vkCreateInstance.
    for (const std::string& name : requiredInstanceExtensions()) enabled.push_back(name.c_str());
    for (const std::string& name : supported) enabled.push_back(name.c_str());
    // The caller's extensions are not compared with the available ones. If the loader does not
    // know a name, vkCreateInstance fails and reports the error.
    for (const char* name : options.extensions) enabled.push_back(name);

    VkDebugUtilsMessengerCreateInfoEXT messengerInfo{};

    messengerInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messengerInfo.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    // The same record is used twice: chained to the instance creation below and given to
    // vkCreateDebugUtilsMessengerEXT afterwards. The debug-utils extension is not in the lists
    // above, so a caller who sets a callback must also name it in options.extensions.
    messengerInfo.pfnUserCallback = options.debugCallback;
    messengerInfo.pUserData = options.debugUserData;

    VkInstanceCreateInfo createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pApplicationInfo = &appInfo;
    createInfo.enabledExtensionCount = uint32_t(enabled.size());
    createInfo.ppEnabledExtensionNames = enabled.data();
    createInfo.enabledLayerCount = uint32_t(options.layers.size());
    createInfo.ppEnabledLayerNames = options.layers.empty() ? nullptr : options.layers.data();
    if (options.debugCallback != nullptr) {
        // A messenger object cannot exist before its instance. Chaining the record lets the
        // callback also receive messages raised while the instance is being created or destroyed.
        createInfo.pNext = &messengerInfo;
    }
    result = vkCreateInstance(&createInfo, nullptr, &instance);
    if (result != VK_SUCCESS) {
        instance = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateInstance", result);
        return;
    }

    // The instance and device function pointers are null until this call, so it must come before
    // the messenger and the device enumeration.
    loadInstance(instance);
    capabilities.shaderFormat = RenderShaderFormat::SPIRV;

    if (options.debugCallback != nullptr && vkCreateDebugUtilsMessengerEXT != nullptr) {
        result = vkCreateDebugUtilsMessengerEXT(instance, &messengerInfo, nullptr, &debugMessenger);
        if (result != VK_SUCCESS) {
            debugMessenger = VK_NULL_HANDLE;
            reportVulkanFailure("vkCreateDebugUtilsMessengerEXT", result);
        }
        // The destroy function is kept with this interface because the global pointers are
        // overwritten when another instance is loaded.
        destroyDebugMessenger = vkDestroyDebugUtilsMessengerEXT;
    }

    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    vkEnumeratePhysicalDevices(instance, &deviceCount, physicalDevices.data());
    physicalDevices.resize(deviceCount);
    for (VkPhysicalDevice physicalDevice : physicalDevices) {
        VkPhysicalDeviceProperties properties = {};
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        // Devices whose type has a negative rank are left out of the names offered to the caller.
        if (vulkanDeviceTypeRank(uint32_t(properties.deviceType)) >= 0) {
            deviceNames.emplace_back(properties.deviceName);
        }
    }
}

// The messenger belongs to the instance, so it has to go first. Devices must be destroyed before
// this interface, since Vulkan requires an instance's children to be gone before the instance is.
VulkanInterface::~VulkanInterface() {
    if (debugMessenger != VK_NULL_HANDLE && destroyDebugMessenger != nullptr) {
        destroyDebugMessenger(instance, debugMessenger, nullptr);
    }
    if (instance != VK_NULL_HANDLE) {
        vkDestroyInstance(instance, nullptr);
    }
}

// The device constructor cannot return an error, so a null vk stands for one, and the half-built
// device is destroyed here. The returned device keeps a plain pointer to this interface, which
// must outlive it.
std::unique_ptr<RenderDevice> VulkanInterface::createDevice(const std::string& preferredDeviceName) {
    if (instance == VK_NULL_HANDLE) {
        return nullptr;
    }
    auto device = std::make_unique<VulkanDevice>(this, preferredDeviceName);
    if (device->vk == VK_NULL_HANDLE) {
        return nullptr;
    }
    return device;
}

const std::vector<std::string>& VulkanInterface::getDeviceNames() const { return deviceNames; }

const RenderInterfaceCapabilities& VulkanInterface::getCapabilities() const { return capabilities; }

// Device

VulkanDevice::VulkanDevice(VulkanInterface* renderInterface, const std::string& preferredDeviceName)
    : renderInterface(renderInterface) {
    // The constructor works in stages: choose a physical device, match extensions, query features,
    // create the device with the usable ones, then set up memory, capabilities and the pipeline
    // cache. A failure up to and including the allocator leaves vk null, which createDevice turns
    // into a null result. A missing pipeline cache is only reported.
    VkInstance instance = renderInterface->instance;
    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    vkEnumeratePhysicalDevices(instance, &deviceCount, physicalDevices.data());
    physicalDevices.resize(deviceCount);
    if (physicalDevices.empty()) {
        fprintf(stderr, "Unable to find devices that support Vulkan.\n");
        return;
    }

    std::vector<VulkanPhysicalDeviceCandidate> candidates;
    std::vector<VkPhysicalDeviceProperties> allProperties(physicalDevices.size());
    for (size_t i = 0; i < physicalDevices.size(); i++) {
        vkGetPhysicalDeviceProperties(physicalDevices[i], &allProperties[i]);
        // Candidates are pushed in the order of physicalDevices, so the chosen index is valid for
        // physicalDevices and allProperties too.
        candidates.push_back({allProperties[i].deviceName, uint32_t(allProperties[i].deviceType)});
    }
    int chosen = chooseVulkanPhysicalDevice(candidates, preferredDeviceName);
    if (chosen < 0) {
        fprintf(stderr, "Unable to find a device with the required features.\n");
        return;
    }
    physicalDevice = physicalDevices[size_t(chosen)];
    const VkPhysicalDeviceProperties& chosenProperties = allProperties[size_t(chosen)];
    description.name = chosenProperties.deviceName;
    uint32_t type = uint32_t(chosenProperties.deviceType);
    // Vulkan numbers its types 1 integrated, 2 discrete, 3 virtual and 4 CPU, and the cast relies
    // on RenderDeviceType using the same numbers. Type 0, "other", and values above 4 become
    // UNKNOWN.
    description.type = (type >= 1 && type <= 4) ? RenderDeviceType(type) : RenderDeviceType::UNKNOWN;
    description.driverVersion = chosenProperties.driverVersion;
    description.vendor = RenderDeviceVendor(chosenProperties.vendorID);

    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> available(extensionCount);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, available.data());
    available.resize(extensionCount);
    NameSet missing, supported;
    matchExtensions(available, requiredDeviceExtensions(), optionalDeviceExtensions(), &missing, &supported);
    if (!missing.empty()) {
        for (const std::string& name : missing) {
            fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        }
        fprintf(stderr, "Unable to create device. Required extensions are missing.\n");
        return;
    }
    // Looks only at the optional extensions the device offers. A required name such as the
    // swapchain's gives false here even though it is present.
    auto has = [&supported](const char* name) { return supported.count(name) != 0; };

    physicalDeviceProperties = chosenProperties;

    // Query the features of every supported group in one chain.
    VkPhysicalDeviceDescriptorIndexingFeatures indexingFeatures{};
    indexingFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES;
    VkPhysicalDeviceScalarBlockLayoutFeatures scalarBlockFeatures{};
    scalarBlockFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES;
    VkPhysicalDevicePresentIdFeaturesKHR presentIdFeatures{};
    presentIdFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR;
    VkPhysicalDevicePresentWaitFeaturesKHR presentWaitFeatures{};
    presentWaitFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR;
    VkPhysicalDeviceRobustness2FeaturesEXT robustnessFeatures{};
    robustnessFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT;
    VkPhysicalDeviceBufferDeviceAddressFeatures addressFeatures{};
    addressFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES;
    VkPhysicalDevicePortabilitySubsetFeaturesKHR portabilityFeatures{};
    portabilityFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PORTABILITY_SUBSET_FEATURES_KHR;
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rtPipelineFeatures{};
    rtPipelineFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR;
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelerationFeatures{};
    accelerationFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
    VkPhysicalDeviceRasterizationOrderAttachmentAccessFeaturesEXT orderFeatures{};
    orderFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RASTERIZATION_ORDER_ATTACHMENT_ACCESS_FEATURES_EXT;

    // A feature record may be chained only if its extension is supported, so these flags decide
    // what is queried. Present waiting and ray tracing each need two extensions and count as
    // absent when one of them is missing.
    const bool hasIndexing = has(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME);
    const bool hasScalarBlock = has(VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME);
    const bool hasPresentWait = has(VK_KHR_PRESENT_ID_EXTENSION_NAME) && has(VK_KHR_PRESENT_WAIT_EXTENSION_NAME);
    const bool hasRobustness = has(VK_EXT_ROBUSTNESS_2_EXTENSION_NAME);
    const bool hasAddress = has(VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME);
    const bool hasPortability = has(VK_KHR_PORTABILITY_SUBSET_EXTENSION_NAME);
    const bool hasRaytracing =
        has(VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME) && has(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);
    const bool hasOrder = has(VK_EXT_RASTERIZATION_ORDER_ATTACHMENT_ACCESS_EXTENSION_NAME);

    VkPhysicalDeviceFeatures2 features{};

    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    // chain holds the address of the pNext field to fill next. link() stores the record there and
    // moves chain on to that record's own pNext, so records are appended in order and no case is
    // needed for the first. After linking A and B the chain reads features, A, B, null.
    void** chain = &features.pNext;
    auto link = [&chain](auto& record) {
        record.pNext = nullptr;
        *chain = &record;
        chain = &record.pNext;
    };
    if (hasIndexing) link(indexingFeatures);
    if (hasScalarBlock) link(scalarBlockFeatures);
    if (hasPresentWait) {
        link(presentIdFeatures);
        link(presentWaitFeatures);
    }
    if (hasRobustness) link(robustnessFeatures);
    if (hasAddress) link(addressFeatures);
    if (hasPortability) link(portabilityFeatures);
    if (hasOrder) link(orderFeatures);
    if (hasRaytracing) {
        link(rtPipelineFeatures);
        link(accelerationFeatures);
    }
    // Fills in the core features and the linked records. Records left out of the chain keep their
    // zeros, so their features read as unsupported below.
    vkGetPhysicalDeviceFeatures2(physicalDevice, &features);

    if (hasRaytracing || has(VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME)) {
        VkPhysicalDeviceProperties2 properties2{};
        properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        // The property records are members because ray tracing and sample locations need them
        // after construction. They are chained the same way as the features, and the query is
        // skipped when neither group is supported.
        void** propertyChain = &properties2.pNext;
        if (hasRaytracing) {
            rtPipelineProperties = {};
            rtPipelineProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR;
            *propertyChain = &rtPipelineProperties;
            propertyChain = &rtPipelineProperties.pNext;
        }
        if (has(VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME)) {
            sampleLocationProperties = {};
            sampleLocationProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SAMPLE_LOCATIONS_PROPERTIES_EXT;
            *propertyChain = &sampleLocationProperties;
        }
        vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
        // The links served this one query. Clearing them keeps the stored records from pointing at
        // each other.
        rtPipelineProperties.pNext = nullptr;
        sampleLocationProperties.pNext = nullptr;
    }

    // Enable only the groups whose features are usable, each with every bit the device reported.
    const bool raytracingUsable =
        hasRaytracing && rtPipelineFeatures.rayTracingPipeline && accelerationFeatures.accelerationStructure;
    // Indexing counts as usable only with the three features that boundless ranges lean on: partly
    // bound descriptors, a variable count and runtime-sized arrays.
    const bool indexingUsable = hasIndexing && indexingFeatures.descriptorBindingPartiallyBound &&
                                indexingFeatures.descriptorBindingVariableDescriptorCount &&
                                indexingFeatures.runtimeDescriptorArray;
    const bool scalarBlockUsable = hasScalarBlock && scalarBlockFeatures.scalarBlockLayout;
    const bool presentWaitUsable = hasPresentWait && presentIdFeatures.presentId && presentWaitFeatures.presentWait;
    nullDescriptor = hasRobustness && robustnessFeatures.nullDescriptor;
    const bool addressUsable = hasAddress && addressFeatures.bufferDeviceAddress;
    rasterizationOrderColor = hasOrder && orderFeatures.rasterizationOrderColorAttachmentAccess;
    // Ordered depth access is offered only on top of ordered colour access. A device with depth
    // alone gets neither, since the group is enabled only when the colour bit is set.
    rasterizationOrderDepth = rasterizationOrderColor && orderFeatures.rasterizationOrderDepthAttachmentAccess;

    void* createChain = nullptr;
    void** createTail = &createChain;
    // Links the queried records again into a second chain that holds just the usable groups. It
    // overwrites pNext and so breaks the query chain, which is harmless only because the query is
    // over. The feature bits themselves stay as the driver filled them in.
    auto enable = [&createTail](auto& record) {
        record.pNext = nullptr;
        *createTail = &record;
        createTail = &record.pNext;
    };
    if (raytracingUsable) {
        enable(rtPipelineFeatures);
        enable(accelerationFeatures);
    }
    if (indexingUsable) enable(indexingFeatures);
    if (scalarBlockUsable) enable(scalarBlockFeatures);
    if (presentWaitUsable) {
        enable(presentIdFeatures);
        enable(presentWaitFeatures);
    }
    if (nullDescriptor) enable(robustnessFeatures);
    if (addressUsable) enable(addressFeatures);
    // This group has no feature that decides its use: Vulkan requires the portability extension to
    // be enabled wherever it is offered, so its record always goes along with it.
    if (hasPortability) enable(portabilityFeatures);
    if (rasterizationOrderColor) {
        orderFeatures.rasterizationOrderDepthAttachmentAccess = rasterizationOrderDepth;
        // The exception to enabling what was reported: the stencil bit is cleared even where the
        // device has it.
        orderFeatures.rasterizationOrderStencilAttachmentAccess = VK_FALSE;
        enable(orderFeatures);
    }

    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> familyProperties(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, familyProperties.data());
    familyProperties.resize(familyCount);
    VulkanQueueFamilyChoice familyChoice = chooseVulkanQueueFamilies(familyProperties);
    for (int i = 0; i < 3; i++) {
        queueFamilyIndices[i] = familyChoice.familyIndices[i];
    }

    // The list has one entry per family of the device, used or not, so a Vulkan family index can
    // be used directly as a position. Families that were not chosen keep an empty queue list.
    queueFamilies.resize(familyProperties.size());
    // One priority for each possible queue of a family, all equal. Several create infos share the
    // array, so a slot count must not exceed VulkanMaxQueuesPerFamily, and a larger maximum needs
    // more values here.
    static const float priorities[VulkanMaxQueuesPerFamily] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    for (size_t i = 0; i < familyProperties.size(); i++) {
        uint32_t count = familyChoice.slotCounts[i];
        if (!familyChoice.chosen[i] || count == 0) {
            continue;
        }
        VkDeviceQueueCreateInfo queueInfo{};
        queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queueInfo.queueFamilyIndex = uint32_t(i);
        queueInfo.queueCount = count;
        queueInfo.pQueuePriorities = priorities;
        queueInfos.push_back(queueInfo);
        queueFamilies[i].queues.resize(count);
    }

    for (const std::string& name : requiredDeviceExtensions()) enabledExtensions.push_back(name);
    // All supported optional extensions are enabled, even when their features were judged unusable
    // above. isExtensionEnabled therefore tells about the extension, while the capabilities tell
    // about the features.
    for (const std::string& name : supported) enabledExtensions.push_back(name);
    std::vector<const char*> extensionNames;
    // The pointers are collected in a separate loop because growing enabledExtensions can move its
    // strings and leave earlier pointers dangling.
    for (const std::string& name : enabledExtensions) extensionNames.push_back(name.c_str());

    VkDeviceCreateInfo createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    createInfo.pNext = createChain;
    createInfo.queueCreateInfoCount = uint32_t(queueInfos.size());
    createInfo.pQueueCreateInfos = queueInfos.data();
    createInfo.enabledExtensionCount = uint32_t(extensionNames.size());
    createInfo.ppEnabledExtensionNames = extensionNames.data();
    // Core features are passed here and extension features through pNext. Vulkan forbids using
    // this field together with a VkPhysicalDeviceFeatures2 in the chain, which is why createChain
    // starts at the first extension record and not at features.
    createInfo.pEnabledFeatures = &features.features;
    VkResult result = vkCreateDevice(physicalDevice, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        // The names were filled in before the call, so they are removed again to keep
        // isExtensionEnabled from claiming extensions on a device that does not exist.
        enabledExtensions.clear();
        reportVulkanFailure("vkCreateDevice", result);
        return;
    }

    // The queue lists were sized to the requested counts, so exactly the queues created above are
    // fetched and families not chosen are passed over.
    for (size_t family = 0; family < queueFamilies.size(); family++) {
        for (size_t slot = 0; slot < queueFamilies[family].queues.size(); slot++) {
            vkGetDeviceQueue(vk, uint32_t(family), uint32_t(slot), &queueFamilies[family].queues[slot].vk);
        }
    }

    VulkanAllocatorCreateInfo allocatorInfo;
    allocatorInfo.physicalDevice = physicalDevice;
    allocatorInfo.device = vk;
    allocatorInfo.instance = instance;
    allocatorInfo.vulkanApiVersion = renderInterface->appInfo.apiVersion;
    // Memory may be allocated for device addresses only if the feature was enabled on the device,
    // so the flag follows the same condition as the feature record.
    if (addressUsable) {
        allocatorInfo.flags |= VulkanAllocatorCreateFlag::BUFFER_DEVICE_ADDRESS;
    }
    allocator = VulkanAllocator::create(allocatorInfo, &result);
    if (allocator == nullptr) {
        // Without memory the device is of no use; report it as not created.
        reportVulkanFailure("vmaCreateAllocator", result);
        vkDestroyDevice(vk, nullptr);
        // With vk null the destructor does not destroy the device a second time, and createDevice
        // returns null.
        vk = VK_NULL_HANDLE;
        return;
    }

    physicalDeviceFeatures = features.features;
    capabilities.geometryShader = features.features.geometryShader;
    capabilities.raytracing = raytracingUsable;
    capabilities.raytracingStateUpdate = false;
    capabilities.sampleLocations = sampleLocationProperties.sampleLocationSampleCounts != 0;
    capabilities.descriptorIndexing = indexingUsable;
    capabilities.scalarBlockLayout = scalarBlockUsable;
    capabilities.bufferDeviceAddress = addressUsable;
    capabilities.presentWait = presentWaitUsable;
    capabilities.samplerMirrorClampToEdge = isExtensionEnabled(VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME);
    capabilities.displayTiming = isExtensionEnabled(VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME);
    capabilities.maxTextureSize = physicalDeviceProperties.limits.maxImageDimension2D;
    capabilities.orderedTargetReads = rasterizationOrderColor;
    capabilities.orderedDepthReads = rasterizationOrderDepth;

    const VkPhysicalDeviceMemoryProperties& memory = allocator->memoryProperties();
    uint64_t largestLocalHeap = 0;
    for (uint32_t i = 0; i < memory.memoryHeapCount; i++) {
        // The largest device-local heap is taken, not the sum: heaps of 8 GiB and 256 MiB give 8
        // GiB. A device without such a heap reports 0.
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
            largestLocalHeap = std::max<uint64_t>(largestLocalHeap, memory.memoryHeaps[i].size);
        }
    }
    description.dedicatedVideoMemory = largestLocalHeap;
    // The limit is 512 MiB and the comparison is strict, so a device with exactly 512 MiB does not
    // prefer HDR.
    capabilities.preferHDR = largestLocalHeap > 0x20000000ull;
    capabilities.triangleFan = true;
    capabilities.dynamicDepthBias = true;
    bool sharedType = false;
    for (uint32_t i = 0; i < memory.memoryTypeCount; i++) {
        VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        // Both properties must be on the same memory type. A device with one local type and
        // another host-visible type has no memory that the processor can write and the GPU holds
        // locally.
        if ((flags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) && (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) {
            sharedType = true;
        }
    }
    // A shared type alone is not enough, because discrete cards can also expose part of their
    // memory to the host. Only an integrated device with such a type counts as unified.
    capabilities.uma = description.type == RenderDeviceType::INTEGRATED && sharedType;
    capabilities.gpuUploadHeap = capabilities.uma;

    loadStoreOpNone = isExtensionEnabled(VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME);

    // Without the null-descriptor feature Vulkan does not accept null handles in its place, so a
    // small vertex buffer is kept ready. It needs the allocator, and so cannot be created earlier.
    if (!nullDescriptor) {
        RenderBufferDesc nullDesc;
        nullDesc.size = 16;
        nullDesc.heapType = RenderHeapType::DEFAULT;
        nullDesc.flags = RenderBufferFlag::VERTEX;
        nullBuffer = createBuffer(nullDesc);
    }

    // Starts with an empty cache, which setPipelineCacheData can replace. Failure is not fatal,
    // since Vulkan also builds pipelines without a cache; getPipelineCacheData then returns no
    // data.
    VkPipelineCacheCreateInfo cacheInfo{};
    cacheInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    result = vkCreatePipelineCache(vk, &cacheInfo, nullptr, &pipelineCache);
    if (result != VK_SUCCESS) {
        pipelineCache = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreatePipelineCache", result);
    }
}

// The order matters. The pipeline compiler was created from this device and the null buffer takes
// its memory from the allocator, so both go before the allocator, and all of them before the
// Vulkan device. Objects made by the create methods keep a plain pointer to this device and must
// be destroyed before it.
VulkanDevice::~VulkanDevice() {
    pipelineCompiler.reset();
    nullBuffer.reset();
    allocator.reset();
    if (vk != VK_NULL_HANDLE) {
        if (pipelineCache != VK_NULL_HANDLE) {
            vkDestroyPipelineCache(vk, pipelineCache, nullptr);
        }
        vkDestroyDevice(vk, nullptr);
    }
}

// Returns whether compiling at creation is now on, which is false when the compiler could not be
// created. Calling it again while on keeps the existing compiler. A new one is given the digests
// from loaded cache data, so setPipelineCacheData may be called before or after this.
bool VulkanDevice::compilePipelinesAtCreation(bool enabled) {
    if (!enabled) {
        pipelineCompiler.reset();
        return false;
    }
    if (pipelineCompiler == nullptr) {
        pipelineCompiler = VulkanPipelineCompiler::create(this);
        if (pipelineCompiler != nullptr) {
            pipelineCompiler->addCompiledBefore(pipelinesCompiledBefore);
        }
    }
    return pipelineCompiler != nullptr;
}

namespace {

// The data the device gives: a header of its own, the driver's pipeline cache data, then the
// digests of the pipelines compiled at creation (VulkanPipelineCompiler), valid with that driver.
struct PipelineCacheFile {
    // The fields fill 24 bytes without padding and are copied as raw memory, so the data uses the
    // byte order of the machine that wrote it.
    char magic[8];
    uint32_t version;
    uint32_t digestCount;
    uint64_t driverDataSize;
};
constexpr char PipelineCacheMagic[8] = {'f', 'a', 'c', 'e', 't', 'p', 'c', '\0'};
// setPipelineCacheData accepts only this exact number. A change to the layout of the data needs a
// new one, so that older data is refused and not misread.
constexpr uint32_t PipelineCacheVersion = 1;

// The header the driver writes at the start of its data: length, version, vendor, device, cache.
struct DriverCacheHeader {
    // Copied out of the driver's data for comparison with the current device. With the 16-byte
    // identifier it takes 32 bytes.
    uint32_t length;
    uint32_t version;
    uint32_t vendorID;
    uint32_t deviceID;
    uint8_t uuid[VK_UUID_SIZE];
};

} // namespace

// Replaces the pipeline cache with saved data and returns false, with the old cache untouched, if
// the data does not fit this format, device or driver. Everything is checked before the first
// member changes. The old cache's contents are dropped, not merged, so this is best called before
// pipelines are built.
bool VulkanDevice::setPipelineCacheData(const std::vector<uint8_t>& data) {
    PipelineCacheFile file{};
    if (data.size() < sizeof(file)) {
        return false;
    }
    std::memcpy(&file, data.data(), sizeof(file));
    // The tests depend on their order: driverDataSize is first shown to fit, so the subtraction
    // after it cannot wrap around. The digests must then fill the rest exactly. For 100 bytes of
    // driver data and 2 digests the total is 24 + 100 + 16 = 140, and 140 - 24 - 100 leaves 16,
    // which is 2 times 8.
    if (std::memcmp(file.magic, PipelineCacheMagic, sizeof(file.magic)) != 0 || file.version != PipelineCacheVersion ||
        file.driverDataSize > data.size() - sizeof(file) ||
        (data.size() - sizeof(file) - file.driverDataSize) != uint64_t(file.digestCount) * sizeof(uint64_t)) {
        return false;
    }
    const uint8_t* driverData = data.data() + sizeof(file);
    DriverCacheHeader header{};
    if (file.driverDataSize < sizeof(header)) {
        return false;
    }
    std::memcpy(&header, driverData, sizeof(header));
    // Vulkan lets a driver ignore foreign data and still report success with an empty cache.
    // Comparing vendor, device and cache identifier here turns that case into a clear false, and
    // keeps the digests from being taken over without the pipelines they describe.
    if (header.length < sizeof(header) || header.version != VK_PIPELINE_CACHE_HEADER_VERSION_ONE ||
        header.vendorID != physicalDeviceProperties.vendorID || header.deviceID != physicalDeviceProperties.deviceID ||
        std::memcmp(header.uuid, physicalDeviceProperties.pipelineCacheUUID, VK_UUID_SIZE) != 0) {
        return false;
    }
    VkPipelineCacheCreateInfo cacheInfo{};
    cacheInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    cacheInfo.initialDataSize = size_t(file.driverDataSize);
    cacheInfo.pInitialData = driverData;
    VkPipelineCache loaded = VK_NULL_HANDLE;
    // The new cache is created before the old one is destroyed, so a failure here leaves the
    // device with a working cache.
    if (vkCreatePipelineCache(vk, &cacheInfo, nullptr, &loaded) != VK_SUCCESS) {
        return false;
    }
    if (pipelineCache != VK_NULL_HANDLE) {
        vkDestroyPipelineCache(vk, pipelineCache, nullptr);
    }
    pipelineCache = loaded;
    pipelinesCompiledBefore.resize(file.digestCount);
    // Copied bytewise because the digests follow driver data of arbitrary length and need not be
    // aligned for 64-bit reads.
    std::memcpy(pipelinesCompiledBefore.data(), driverData + file.driverDataSize,
                pipelinesCompiledBefore.size() * sizeof(uint64_t));
    // A compiler that already exists was given its digests earlier, so it has to be told about the
    // new ones. One created later gets them in compilePipelinesAtCreation.
    if (pipelineCompiler != nullptr) {
        pipelineCompiler->addCompiledBefore(pipelinesCompiledBefore);
    }
    return true;
}

// Writes the layout that setPipelineCacheData reads: header, driver data, digests. The result is
// empty when there is no cache or the driver fails, and setPipelineCacheData refuses empty data
// with false.
std::vector<uint8_t> VulkanDevice::getPipelineCacheData() {
    size_t size = 0;
    if (pipelineCache == VK_NULL_HANDLE || vkGetPipelineCacheData(vk, pipelineCache, &size, nullptr) != VK_SUCCESS) {
        return {};
    }
    std::vector<uint8_t> driverData(size);
    // The cache may have grown between the two calls: what fits is a whole, smaller cache.
    const VkResult result = vkGetPipelineCacheData(vk, pipelineCache, &size, driverData.data());
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        return {};
    }
    // The second call set size to the bytes really written. Dropping the rest matters because
    // driverDataSize and the position of the digests are taken from this length.
    driverData.resize(size);
    // While a compiler exists it supplies the digests. Without one, those from the last loaded
    // data are passed on, so saving again does not lose them.
    const std::vector<uint64_t> digests =
        pipelineCompiler != nullptr ? pipelineCompiler->compiledDigests() : pipelinesCompiledBefore;
    PipelineCacheFile file{};
    std::memcpy(file.magic, PipelineCacheMagic, sizeof(file.magic));
    file.version = PipelineCacheVersion;
    file.digestCount = uint32_t(digests.size());
    file.driverDataSize = driverData.size();
    std::vector<uint8_t> data(sizeof(file) + driverData.size() + digests.size() * sizeof(uint64_t));
    std::memcpy(data.data(), &file, sizeof(file));
    std::memcpy(data.data() + sizeof(file), driverData.data(), driverData.size());
    std::memcpy(data.data() + sizeof(file) + driverData.size(), digests.data(), digests.size() * sizeof(uint64_t));
    return data;
}

bool VulkanDevice::isExtensionEnabled(const char* name) const {
    for (const std::string& enabled : enabledExtensions) {
        if (enabled == name) {
            return true;
        }
    }
    return false;
}

// The result is never null, here and in the create methods below, because failures are not thrown
// or returned. A descriptor set, pipeline layout or acceleration structure whose Vulkan call
// failed has a null vk instead.
std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    return std::make_unique<VulkanDescriptorSet>(this, desc);
}

std::unique_ptr<RenderShader> VulkanDevice::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                         RenderShaderFormat format) {
    return std::make_unique<VulkanShader>(this, data, size, entryPointName, format);
}

std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc& desc) {
    return std::make_unique<VulkanSampler>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return std::make_unique<VulkanComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return std::make_unique<VulkanGraphicsPipeline>(this, desc);
}

// The second pipeline is ignored and a full pipeline is built each time, in line with the
// raytracingStateUpdate capability, which is false.
std::unique_ptr<RenderPipeline> VulkanDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                       const RenderPipeline*) {
    return std::make_unique<VulkanRaytracingPipeline>(this, desc);
}

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<VulkanCommandQueue>(this, type);
}

std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(this, nullptr, desc);
}

std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(this, nullptr, desc);
}

std::unique_ptr<RenderAccelerationStructure>
VulkanDevice::createAccelerationStructure(const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<VulkanAccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc& desc) {
    return std::make_unique<VulkanPool>(this, desc);
}

std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return std::make_unique<VulkanPipelineLayout>(this, desc);
}

std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence() {
    return std::make_unique<VulkanCommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore() {
    return std::make_unique<VulkanCommandSemaphore>(this);
}

std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    return std::make_unique<VulkanFramebuffer>(this, desc);
}

std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t queryCount) {
    return std::make_unique<VulkanQueryPool>(this, queryCount);
}

namespace {

// Rounds up to a multiple of 256: 0 stays 0, 1 and 256 give 256, and 257 gives 512. Vulkan wants
// acceleration structures to start at multiples of 256 in their buffer, so sizes rounded this way
// can be laid end to end.
uint64_t roundUp256(uint64_t value) { return (value + 255) / 256 * 256; }

// Gives 0 when there is no buffer or the device has no buffer addresses, so the build records can
// be filled in without checking each case. The reference's byte offset is added only to a real
// address.
VkDeviceAddress bufferAddress(const VulkanDevice* device, const RenderBufferReference& reference) {
    auto* buffer = static_cast<const VulkanBuffer*>(reference.ref);
    if (buffer == nullptr || buffer->vk == VK_NULL_HANDLE || !device->capabilities.bufferDeviceAddress) {
        return 0;
    }
    return buffer->getDeviceAddress() + reference.offset;
}

VkBuildAccelerationStructureFlagsKHR buildFlags(bool preferFastBuild, bool preferFastTrace) {
    VkBuildAccelerationStructureFlagsKHR flags = 0;
    if (preferFastBuild) flags |= VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
    if (preferFastTrace) flags |= VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    return flags;
}

} // namespace

void VulkanDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                             const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                             bool preferFastBuild, bool preferFastTrace) {
    // The build-size query needs one primitive count per geometry, in the same order. The caller
    // gets just their sum, in buildInfo.primitiveCount.
    thread_local std::vector<uint32_t> primitiveCounts;
    primitiveCounts.assign(meshCount, 0);
    // The geometry records are written straight into the caller's byte buffer and so remain
    // available after this returns. Starting from zeros leaves unset fields, such as the transform
    // address, at null. The records contain buffer addresses, so the vertex and index buffers must
    // still exist when the structure is built.
    buildInfo.buildData.assign(size_t(meshCount) * sizeof(VkAccelerationStructureGeometryKHR), 0);
    auto* geometries = reinterpret_cast<VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    uint32_t primitiveTotal = 0;
    for (uint32_t i = 0; i < meshCount; i++) {
        const RenderBottomLevelASMesh& mesh = meshes[i];
        VkAccelerationStructureGeometryKHR& geometry = geometries[i];
        geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
        geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        // Asks that the any-hit shader run at most once per triangle and ray. Opaque meshes skip
        // that shader altogether.
        geometry.flags = VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR;
        if (mesh.isOpaque) {
            geometry.flags |= VK_GEOMETRY_OPAQUE_BIT_KHR;
        }
        VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
        triangles.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
        triangles.vertexFormat = toVkFormat(mesh.vertexFormat);
        if (mesh.vertexBuffer.ref != nullptr) {
            triangles.vertexData.deviceAddress = bufferAddress(this, mesh.vertexBuffer);
        }
        triangles.vertexStride = mesh.vertexStride;
        // An empty mesh must not wrap around to the largest vertex index.
        triangles.maxVertex = mesh.vertexCount > 0 ? mesh.vertexCount - 1 : 0;
        if (mesh.indexBuffer.ref != nullptr) {
            switch (mesh.indexFormat) {
            case RenderFormat::R32_UINT: triangles.indexType = VK_INDEX_TYPE_UINT32; break;
            case RenderFormat::R8_UINT: triangles.indexType = VK_INDEX_TYPE_UINT8_EXT; break;
            case RenderFormat::R16_UINT: triangles.indexType = VK_INDEX_TYPE_UINT16; break;
            default: triangles.indexType = VK_INDEX_TYPE_MAX_ENUM; break;
            }
            triangles.indexData.deviceAddress = bufferAddress(this, mesh.indexBuffer);
            // Three indices make a triangle, and a remainder is dropped: 36 indices give 12
            // primitives, 8 give 2. A mesh without an index buffer counts its vertices in the same
            // way.
            primitiveCounts[i] = mesh.indexCount / 3;
        } else {
            triangles.indexType = VK_INDEX_TYPE_NONE_KHR;
            primitiveCounts[i] = mesh.vertexCount / 3;
        }
        primitiveTotal += primitiveCounts[i];
    }

    buildInfo.meshCount = meshCount;
    buildInfo.primitiveCount = primitiveTotal;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = 0;
    buildInfo.accelerationStructureSize = 0;
    // The sizes were set to 0 just before, so a caller on a device without ray tracing sees 0 and
    // not values left from an earlier use. The records and counts are filled in either way.
    if (!capabilities.raytracing || vkGetAccelerationStructureBuildSizesKHR == nullptr) {
        return;
    }
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo{};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    geometryInfo.flags = buildFlags(preferFastBuild, preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.geometryCount = meshCount;
    geometryInfo.pGeometries = geometries;
    VkAccelerationStructureBuildSizesInfoKHR sizes{};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    // The driver works from the formats, flags and counts, not from the contents of the buffers,
    // so the meshes need not be uploaded yet. The flags must be the same in the real build, or
    // these sizes do not apply.
    vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &geometryInfo,
                                            primitiveCounts.data(), &sizes);
    buildInfo.scratchSize = roundUp256(sizes.buildScratchSize);
    buildInfo.accelerationStructureSize = roundUp256(sizes.accelerationStructureSize);
}

void VulkanDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo,
                                          const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                          bool preferFastBuild, bool preferFastTrace) {
    // The bytes are an array of Vulkan instance records, meant to be copied into a buffer for the
    // build. Zeroing them first gives the fields defined values.
    buildInfo.instancesBufferData.assign(size_t(instanceCount) * sizeof(VkAccelerationStructureInstanceKHR), 0);
    auto* records = reinterpret_cast<VkAccelerationStructureInstanceKHR*>(buildInfo.instancesBufferData.data());
    for (uint32_t i = 0; i < instanceCount; i++) {
        const RenderTopLevelASInstance& instance = instances[i];
        VkAccelerationStructureInstanceKHR& record = records[i];
        // Copies 12 floats, three rows of four, so instance.transform must have that row-major
        // order and at least that size.
        memcpy(record.transform.matrix, instance.transform, sizeof(record.transform.matrix));
        // Vulkan packs this number into 24 bits beside the 8-bit mask, so higher bits are cut off:
        // 0x1000005 becomes 5. The hit-group offset below has the same limit.
        record.instanceCustomIndex = instance.instanceID & 0xFFFFFF;
        record.mask = instance.instanceMask & 0xFF;
        record.instanceShaderBindingTableRecordOffset = instance.instanceContributionToHitGroupIndex & 0xFFFFFF;
        record.flags = instance.cullDisable ? VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR : 0;
        // A missing buffer gives the address 0, which Vulkan treats as an inactive instance that
        // rays do not hit.
        record.accelerationStructureReference = bufferAddress(this, instance.bottomLevelAS);
    }

    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = 0;
    buildInfo.accelerationStructureSize = 0;
    if (!capabilities.raytracing || vkGetAccelerationStructureBuildSizesKHR == nullptr) {
        return;
    }
    // A top level has a single geometry that stands for the whole instance array. Its data address
    // stays 0 because this record serves only the size query, which does not read the instances.
    VkAccelerationStructureGeometryKHR geometry{};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo{};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.flags = buildFlags(preferFastBuild, preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.geometryCount = 1;
    geometryInfo.pGeometries = &geometry;
    VkAccelerationStructureBuildSizesInfoKHR sizes{};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    // For instances the primitive count is the number of instances. With one geometry, the address
    // of instanceCount serves as the array of counts.
    vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &geometryInfo,
                                            &instanceCount, &sizes);
    buildInfo.scratchSize = roundUp256(sizes.buildScratchSize);
    buildInfo.accelerationStructureSize = roundUp256(sizes.accelerationStructureSize);
}

void VulkanDevice::setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                             const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                             RenderDescriptorSet**, uint32_t) {
    // The cast is unchecked, so the pipeline must be one made by createRaytracingPipeline. The
    // early returns up to the layout call leave tableInfo as it was.
    auto* raytracingPipeline = static_cast<const VulkanRaytracingPipeline*>(pipeline);
    if (raytracingPipeline == nullptr || raytracingPipeline->vk == VK_NULL_HANDLE ||
        vkGetRayTracingShaderGroupHandlesKHR == nullptr) {
        return;
    }
    const uint32_t handleSize = rtPipelineProperties.shaderGroupHandleSize;
    const uint32_t groupCount = raytracingPipeline->groupCount;
    const RenderShaderBindingGroup* source[4] = {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable};
    // Program numbers index the pipeline's shader groups and are used below as offsets into the
    // handle array. All are checked first, so a bad number cannot read past its end or leave a
    // half-written table.
    for (const RenderShaderBindingGroup* group : source) {
        for (uint32_t i = 0; i < group->pipelineProgramsCount; i++) {
            if (group->pipelinePrograms[i] >= groupCount) {
                fprintf(stderr, "Shader binding table program %u is not a shader group of the pipeline.\n",
                        group->pipelinePrograms[i]);
                return;
            }
        }
    }

    thread_local std::vector<uint8_t> handles;
    // The driver returns the handles of all groups packed without gaps, so group n starts at n
    // times handleSize. With 32-byte handles, group 3 takes bytes 96 to 127.
    handles.resize(size_t(handleSize) * groupCount);
    VkResult result =
        vkGetRayTracingShaderGroupHandlesKHR(vk, raytracingPipeline->vk, 0, groupCount, handles.size(), handles.data());
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkGetRayTracingShaderGroupHandlesKHR", result);
        return;
    }

    uint64_t tableSize = 0;
    // The layout gives an offset and stride for each of the four groups and the size of the whole
    // table. The device's alignments go in because table records need wider spacing than the
    // packed handles.
    vulkanShaderBindingTableLayout(groups, handleSize, rtPipelineProperties.shaderGroupHandleAlignment,
                                   rtPipelineProperties.shaderGroupBaseAlignment, &tableInfo.groups, &tableSize);
    tableInfo.tableBufferData.assign(tableSize, 0);
    // Must list the groups in the same order as source, since the loop pairs the two arrays by
    // position.
    const RenderShaderBindingGroupInfo* target[4] = {&tableInfo.groups.rayGen, &tableInfo.groups.miss,
                                                     &tableInfo.groups.hitGroup, &tableInfo.groups.callable};
    for (int g = 0; g < 4; g++) {
        for (uint32_t i = 0; i < source[g]->pipelineProgramsCount; i++) {
            uint32_t program = source[g]->pipelinePrograms[i];
            // Record i of a group starts at offset + stride * i: with an offset of 64 and a stride
            // of 64, record 2 starts at byte 192. Only the handle is copied, and the bytes up to
            // the next record keep the zeros from the assign above.
            memcpy(tableInfo.tableBufferData.data() + target[g]->offset + uint64_t(target[g]->stride) * i,
                   handles.data() + size_t(program) * handleSize, handleSize);
        }
    }
}

const RenderDeviceCapabilities& VulkanDevice::getCapabilities() const { return capabilities; }

const RenderDeviceDescription& VulkanDevice::getDescription() const { return description; }

uint32_t VulkanDevice::getSampleCountsSupported(RenderFormat format) const {
    return vulkanSampleCountsFor(format, physicalDeviceProperties.limits.framebufferColorSampleCounts,
                                 physicalDeviceProperties.limits.framebufferDepthSampleCounts);
}

// Acceleration structures

VulkanAccelerationStructure::VulkanAccelerationStructure(VulkanDevice* device,
                                                         const RenderAccelerationStructureDesc& desc)
    : device(device), type(desc.type) {
    // The buffer holds the structure's memory but is not owned here, so it must outlive this
    // object. Without a valid buffer or ray-tracing support nothing is created and vk stays null,
    // which also avoids calling an extension function that may not be loaded.
    auto* buffer = static_cast<const VulkanBuffer*>(desc.buffer.ref);
    if (buffer == nullptr || buffer->vk == VK_NULL_HANDLE || !device->capabilities.raytracing) {
        return;
    }
    VkAccelerationStructureCreateInfoKHR createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR;
    createInfo.buffer = buffer->vk;
    // Vulkan requires this offset to be a multiple of 256. The size should be the one reported by
    // the matching build-info method, which is already rounded to 256.
    createInfo.offset = desc.buffer.offset;
    createInfo.size = desc.size;
    switch (desc.type) {
    case RenderAccelerationStructureType::TOP_LEVEL:
        createInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
        break;
    case RenderAccelerationStructureType::BOTTOM_LEVEL:
        createInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
        break;
    default: createInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_MAX_ENUM_KHR; break;
    }
    VkResult result = vkCreateAccelerationStructureKHR(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateAccelerationStructureKHR", result);
    }
}

// Destroys only the structure; its buffer and the memory behind it stay with their owner.
VulkanAccelerationStructure::~VulkanAccelerationStructure() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyAccelerationStructureKHR(device->vk, vk, nullptr);
    }
}

} // namespace facet

// Creates the interface with default options. The constructor reports failure only through a null
// instance, so that is turned into a null result here and the caller needs just one check.
std::unique_ptr<facet::RenderInterface> createVulkanRenderInterface() {
    auto renderInterface = std::make_unique<facet::VulkanInterface>();
    if (renderInterface->instance == VK_NULL_HANDLE) {
        return nullptr;
    }
    return renderInterface;
}
