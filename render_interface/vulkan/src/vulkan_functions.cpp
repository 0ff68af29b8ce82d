// Run-time loading of the Khronos loader and our function tables.
#include "facet/vulkan_functions.hpp"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace facet::vkfn {

// Each name in the lists becomes a global pointer that is null until loaded. The same lists drive
// the loading below, so a name added there is both defined and loaded.
#define FACET_VK_DEFINE(name) PFN_##name name = nullptr;
FACET_VK_GLOBAL_FUNCTIONS(FACET_VK_DEFINE)
FACET_VK_INSTANCE_FUNCTIONS(FACET_VK_DEFINE)
FACET_VK_DEVICE_FUNCTIONS(FACET_VK_DEFINE)
#undef FACET_VK_DEFINE

PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;

namespace {
std::mutex loaderMutex;
std::string loadedLibraryName;
} // namespace

const char* loaderLibraryName() { return "libvulkan.so.1"; }

VkResult loadLoader(const char* libraryName) {
    std::lock_guard<std::mutex> lock(loaderMutex);
    // Asking again for the same library costs nothing, so several interfaces can be created.
    // Another name goes on to load that library and replace the pointers.
    if (vkGetInstanceProcAddr != nullptr && loadedLibraryName == libraryName) {
        return VK_SUCCESS;
    }
    // The library stays loaded until the process ends.
    void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    auto getInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(library, "vkGetInstanceProcAddr"));
    if (getInstanceProcAddr == nullptr) {
        dlclose(library);
        return VK_ERROR_INITIALIZATION_FAILED;
    }
#define FACET_VK_LOAD_GLOBAL(name) name = reinterpret_cast<PFN_##name>(getInstanceProcAddr(VK_NULL_HANDLE, #name));
    FACET_VK_GLOBAL_FUNCTIONS(FACET_VK_LOAD_GLOBAL)
#undef FACET_VK_LOAD_GLOBAL
    if (vkCreateInstance == nullptr || vkEnumerateInstanceExtensionProperties == nullptr) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    vkGetInstanceProcAddr = getInstanceProcAddr;
    loadedLibraryName = libraryName;
    return VK_SUCCESS;
}

// Needs a successful loadLoader first. Device functions are also fetched through the instance, so
// the loader dispatches them by device and one table serves several devices. Unavailable functions
// become null, hence the null tests before extension calls.
void loadInstance(VkInstance instance) {
    std::lock_guard<std::mutex> lock(loaderMutex);
#define FACET_VK_LOAD_INSTANCE(name) name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(instance, #name));
    FACET_VK_INSTANCE_FUNCTIONS(FACET_VK_LOAD_INSTANCE)
    FACET_VK_DEVICE_FUNCTIONS(FACET_VK_LOAD_INSTANCE)
#undef FACET_VK_LOAD_INSTANCE
}

} // namespace facet::vkfn
