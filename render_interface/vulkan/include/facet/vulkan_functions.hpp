// Our own Vulkan function tables, filled from the Khronos loader at run time. Device-level
// functions are taken through the instance, so they dispatch to whichever device they are given.
#pragma once

#include <vulkan/vulkan_core.h>

// Lists the Vulkan entry points in three X-macros and declares from them one function pointer per
// name in facet::vkfn. Each list applies the macro it is given to its names, so one list can serve
// to declare, define and load the same pointers without the three drifting apart. The lists follow
// what vkGetInstanceProcAddr needs for the lookup: the global ones are found with a null instance,
// the others with a created one. Control therefore runs loadLoader, vkCreateInstance,
// loadInstance, and only then the rest. The pointers are shared by the whole process, so loading
// for a second instance replaces what the first one loaded.
#define FACET_VK_GLOBAL_FUNCTIONS(X)                                                                                   \
    X(vkCreateInstance)                                                                                                \
    X(vkEnumerateInstanceExtensionProperties)                                                                          \
    X(vkEnumerateInstanceLayerProperties)                                                                              \
    X(vkEnumerateInstanceVersion)

// These need a created instance for their lookup. The names ending in EXT or KHR belong to
// instance extensions (debug utils and surface), and the lookup gives null for an extension the
// instance was not created with, so a caller has to know the extension is enabled before calling
// through the pointer. A name can be listed only if vulkan_core.h declares its PFN type: functions
// from the platform headers, such as vkCreateWin32SurfaceKHR, would not compile here. The order of
// names has no meaning.
#define FACET_VK_INSTANCE_FUNCTIONS(X)                                                                                 \
    X(vkDestroyInstance)                                                                                               \
    X(vkEnumeratePhysicalDevices)                                                                                      \
    X(vkGetPhysicalDeviceProperties)                                                                                   \
    X(vkGetPhysicalDeviceProperties2)                                                                                  \
    X(vkGetPhysicalDeviceFeatures)                                                                                     \
    X(vkGetPhysicalDeviceFeatures2)                                                                                    \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                                        \
    X(vkGetPhysicalDeviceMemoryProperties)                                                                             \
    X(vkGetPhysicalDeviceFormatProperties)                                                                             \
    X(vkEnumerateDeviceExtensionProperties)                                                                            \
    X(vkEnumerateDeviceLayerProperties)                                                                                \
    X(vkCreateDevice)                                                                                                  \
    X(vkGetDeviceProcAddr)                                                                                             \
    X(vkCreateDebugUtilsMessengerEXT)                                                                                  \
    X(vkDestroyDebugUtilsMessengerEXT)                                                                                 \
    X(vkDestroySurfaceKHR)                                                                                             \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)                                                                            \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)                                                                       \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)                                                                            \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)

// Pointers looked up through the instance pass through the loader's dispatch, which costs a little
// per call but lets one table serve several devices at once. A pointer that is not null does not
// prove that a given device may use it: the lookup can succeed for ray tracing, swap chain or
// present-wait functions that the device at hand was created without, so the device's enabled
// extensions must be checked first. When adding a name, end each line but the last with a
// backslash and put nothing after it, or the list is cut short there.
#define FACET_VK_DEVICE_FUNCTIONS(X)                                                                                   \
    X(vkDestroyDevice)                                                                                                 \
    X(vkGetDeviceQueue)                                                                                                \
    X(vkDeviceWaitIdle)                                                                                                \
    X(vkQueueSubmit)                                                                                                   \
    X(vkQueueWaitIdle)                                                                                                 \
    X(vkCreateFence)                                                                                                   \
    X(vkDestroyFence)                                                                                                  \
    X(vkWaitForFences)                                                                                                 \
    X(vkResetFences)                                                                                                   \
    X(vkGetFenceStatus)                                                                                                \
    X(vkCreateSemaphore)                                                                                               \
    X(vkDestroySemaphore)                                                                                              \
    X(vkAllocateMemory)                                                                                                \
    X(vkFreeMemory)                                                                                                    \
    X(vkMapMemory)                                                                                                     \
    X(vkUnmapMemory)                                                                                                   \
    X(vkFlushMappedMemoryRanges)                                                                                       \
    X(vkInvalidateMappedMemoryRanges)                                                                                  \
    X(vkCreateBuffer)                                                                                                  \
    X(vkDestroyBuffer)                                                                                                 \
    X(vkGetBufferMemoryRequirements2)                                                                                  \
    X(vkBindBufferMemory)                                                                                              \
    X(vkCreateImage)                                                                                                   \
    X(vkDestroyImage)                                                                                                  \
    X(vkGetImageMemoryRequirements2)                                                                                   \
    X(vkBindImageMemory)                                                                                               \
    X(vkCreateBufferView)                                                                                              \
    X(vkDestroyBufferView)                                                                                             \
    X(vkCreateImageView)                                                                                               \
    X(vkDestroyImageView)                                                                                              \
    X(vkCreateSampler)                                                                                                 \
    X(vkDestroySampler)                                                                                                \
    X(vkGetBufferDeviceAddress)                                                                                        \
    X(vkCreateCommandPool)                                                                                             \
    X(vkDestroyCommandPool)                                                                                            \
    X(vkAllocateCommandBuffers)                                                                                        \
    X(vkFreeCommandBuffers)                                                                                            \
    X(vkBeginCommandBuffer)                                                                                            \
    X(vkEndCommandBuffer)                                                                                              \
    X(vkCmdFillBuffer)                                                                                                 \
    X(vkCmdCopyBuffer)                                                                                                 \
    X(vkCreateAccelerationStructureKHR)                                                                                \
    X(vkDestroyAccelerationStructureKHR)                                                                               \
    X(vkGetAccelerationStructureBuildSizesKHR)                                                                         \
    X(vkGetRayTracingShaderGroupHandlesKHR)                                                                            \
    X(vkCreateDescriptorSetLayout)                                                                                     \
    X(vkDestroyDescriptorSetLayout)                                                                                    \
    X(vkCreatePipelineLayout)                                                                                          \
    X(vkDestroyPipelineLayout)                                                                                         \
    X(vkCreateDescriptorPool)                                                                                          \
    X(vkDestroyDescriptorPool)                                                                                         \
    X(vkAllocateDescriptorSets)                                                                                        \
    X(vkUpdateDescriptorSets)                                                                                          \
    X(vkCreateShaderModule)                                                                                            \
    X(vkDestroyShaderModule)                                                                                           \
    X(vkCreatePipelineCache)                                                                                           \
    X(vkDestroyPipelineCache)                                                                                          \
    X(vkGetPipelineCacheData)                                                                                          \
    X(vkCreateComputePipelines)                                                                                        \
    X(vkCreateGraphicsPipelines)                                                                                       \
    X(vkCreateRayTracingPipelinesKHR)                                                                                  \
    X(vkDestroyPipeline)                                                                                               \
    X(vkCreateRenderPass)                                                                                              \
    X(vkDestroyRenderPass)                                                                                             \
    X(vkCreateFramebuffer)                                                                                             \
    X(vkDestroyFramebuffer)                                                                                            \
    X(vkCreateQueryPool)                                                                                               \
    X(vkDestroyQueryPool)                                                                                              \
    X(vkGetQueryPoolResults)                                                                                           \
    X(vkCreateSwapchainKHR)                                                                                            \
    X(vkDestroySwapchainKHR)                                                                                           \
    X(vkGetSwapchainImagesKHR)                                                                                         \
    X(vkAcquireNextImageKHR)                                                                                           \
    X(vkQueuePresentKHR)                                                                                               \
    X(vkWaitForPresentKHR)                                                                                             \
    X(vkGetRefreshCycleDurationGOOGLE)                                                                                 \
    X(vkResetCommandBuffer)                                                                                            \
    X(vkCmdPipelineBarrier)                                                                                            \
    X(vkCmdDispatch)                                                                                                   \
    X(vkCmdTraceRaysKHR)                                                                                               \
    X(vkCmdDraw)                                                                                                       \
    X(vkCmdDrawIndexed)                                                                                                \
    X(vkCmdBindPipeline)                                                                                               \
    X(vkCmdPushConstants)                                                                                              \
    X(vkCmdBindDescriptorSets)                                                                                         \
    X(vkCmdBindIndexBuffer)                                                                                            \
    X(vkCmdBindVertexBuffers)                                                                                          \
    X(vkCmdSetViewport)                                                                                                \
    X(vkCmdSetScissor)                                                                                                 \
    X(vkCmdSetDepthBias)                                                                                               \
    X(vkCmdBeginRenderPass)                                                                                            \
    X(vkCmdEndRenderPass)                                                                                              \
    X(vkCmdClearAttachments)                                                                                           \
    X(vkCmdCopyBufferToImage)                                                                                          \
    X(vkCmdCopyImageToBuffer)                                                                                          \
    X(vkCmdCopyImage)                                                                                                  \
    X(vkCmdResolveImage)                                                                                               \
    X(vkCmdBuildAccelerationStructuresKHR)                                                                             \
    X(vkCmdResetQueryPool)                                                                                             \
    X(vkCmdWriteTimestamp)

namespace facet::vkfn {

// The pasting joins PFN_ to the name, so vkCreateFence becomes "extern PFN_vkCreateFence
// vkCreateFence;". Being extern, the line reserves no storage, and each pointer needs exactly one
// definition in a source file. The names equal those of the prototypes that vulkan_core.h may
// declare in the global namespace; the namespace keeps the two apart. Code that sees both through
// a using-directive gets an ambiguous name, so qualify the call or place the code where lookup
// finds these first.
#define FACET_VK_DECLARE(name) extern PFN_##name name;
// The helper macro is undefined after its three uses so that it cannot leak into including files,
// while the lists stay defined for other expansions. A name put in two lists would still compile
// here, because extern declarations may repeat, but expanding the lists to define the variables
// would then define it twice. vkGetInstanceProcAddr is declared by hand below because it finds the
// others and has to come from the loader library itself.
FACET_VK_GLOBAL_FUNCTIONS(FACET_VK_DECLARE)
FACET_VK_INSTANCE_FUNCTIONS(FACET_VK_DECLARE)
FACET_VK_DEVICE_FUNCTIONS(FACET_VK_DECLARE)
#undef FACET_VK_DECLARE

extern PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr;

// Loads the loader library once and its global entry points; VK_SUCCESS or
// VK_ERROR_INITIALIZATION_FAILED when the library or vkGetInstanceProcAddr is missing.
VkResult loadLoader(const char* libraryName);
// Fills the instance- and device-level tables through the instance.
void loadInstance(VkInstance instance);

// The name of the loader library of this platform.
const char* loaderLibraryName();

} // namespace facet::vkfn
