// Swap chains on SDL windows, framebuffers with render passes of their own, and timestamp query pools.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "facet/render_vulkan_format.hpp"
#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "facet/vulkan_selection.hpp"
#include "vulkan_window.hpp"

namespace facet {

using namespace vkfn;

// Swap chains

VulkanSwapChain::VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc)
    : window(desc.window), format(desc.format), textureCount(desc.textureCount), presentWait(desc.presentWait),
      maxFrameLatency(desc.maxFrameLatency), commandQueue(commandQueue) {
    // Joins the queue's set before the steps that can fail, because the destructor erases it
    // whatever happened. An early return below leaves an object without a swap chain; resize tests
    // the surface and the picked format before it tries to create one.
    commandQueue->swapChains.insert(this);
    VulkanDevice* device = commandQueue->device;
    VkInstance instance = device->renderInterface->instance;
    if (createVulkanWindowSurface(instance, window, &surface) != VK_SUCCESS) {
        return;
    }

    // Whether a surface can be presented to depends on the queue family, so the question is asked
    // for the family of the queue that will present.
    VkBool32 presentSupported = VK_FALSE;
    VkResult result = vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, commandQueue->familyIndex, surface,
                                                           &presentSupported);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkGetPhysicalDeviceSurfaceSupportKHR", result);
        return;
    }
    if (!presentSupported) {
        fprintf(stderr, "Command queue does not support present.\n");
        return;
    }

    VkSurfaceCapabilitiesKHR capabilities{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &capabilities);
    // Opaque comes first because the alpha written to the image is then ignored; inherit leaves
    // the blending to the window system. With neither, construction stops before a surface format
    // is picked.
    if (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    } else if (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    } else {
        fprintf(stderr, "No known supported alpha compositing mode\n");
        return;
    }
    // Both surface limits go into the choice. Vulkan uses a maxImageCount of 0 to say that there
    // is no upper limit, not that no image is allowed.
    textureCount = vulkanSwapChainImageCount(textureCount, capabilities.minImageCount, capabilities.maxImageCount);

    uint32_t formatCount = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, nullptr);
    std::vector<VkSurfaceFormatKHR> surfaceFormats(formatCount);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, surfaceFormats.data());
    // The first call only counts and the second fills the array, writing back how many entries it
    // stored. That can be fewer than were counted, so the unused tail is cut off before the
    // search.
    surfaceFormats.resize(formatCount);
    uint32_t modeCount = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount, nullptr);
    std::vector<VkPresentModeKHR> modes(modeCount);
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount, modes.data());
    modes.resize(modeCount);
    // The flags gather with |= so that a later mode does not wipe out an earlier match. Support
    // for immediate mode decides later whether vsync can be turned off.
    for (VkPresentModeKHR mode : modes) {
        immediatePresentModeSupported |= mode == VK_PRESENT_MODE_IMMEDIATE_KHR;
        mailboxPresentModeSupported |= mode == VK_PRESENT_MODE_MAILBOX_KHR;
    }

    const VkFormat desired = toVkFormat(format);
    bool found = false;
    // The first entry with the wanted pixel format wins and brings its colour space along, so the
    // driver's order decides when one format is listed with several colour spaces.
    for (const VkSurfaceFormatKHR& surfaceFormat : surfaceFormats) {
        if (surfaceFormat.format == desired) {
            pickedSurfaceFormat = surfaceFormat;
            found = true;
            break;
        }
    }
    if (!found) {
        fprintf(stderr, "No compatible surface formats were found.\n");
        return;
    }
    // Only the wanted mode is set here. The swap chain itself comes from resize, which has to
    // succeed before acquireTexture or present can do anything.
    setVsyncEnabled(true);
}

// Destroys in order of dependence: the views, the swap chain that owns the images, then the
// surface. Nothing here waits for the GPU, so work on the images must have finished, and the
// queue, device and instance must still be alive.
VulkanSwapChain::~VulkanSwapChain() {
    VulkanDevice* device = commandQueue->device;
    releaseImageViews();
    if (vk != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(device->vk, vk, nullptr);
    }
    if (surface != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(device->renderInterface->instance, surface, nullptr);
    }
    commandQueue->swapChains.erase(this);
}

// Each handle is nulled once destroyed, so a second call, say from the destructor after a resize,
// does not free a view twice. The images are left alone because they go with the swap chain.
void VulkanSwapChain::releaseImageViews() {
    for (VulkanTexture& texture : textures) {
        if (texture.imageView != VK_NULL_HANDLE) {
            vkDestroyImageView(commandQueue->device->vk, texture.imageView, nullptr);
            texture.imageView = VK_NULL_HANDLE;
        }
    }
}

// Creates the swap chain on the first call and replaces it on later ones. The GPU must be done
// with the old images and views, and pointers obtained from getTexture should be fetched again,
// since the texture array is refilled and may move.
bool VulkanSwapChain::resize() {
    VulkanDevice* device = commandQueue->device;
    // Stored before the checks, so a window without area, 0 by 0 for instance, makes isEmpty true
    // even though no new swap chain is created.
    vulkanWindowClientSize(window, &width, &height);
    if (width == 0 || height == 0 || surface == VK_NULL_HANDLE || pickedSurfaceFormat.format == VK_FORMAT_UNDEFINED) {
        return false;
    }
    releaseImageViews();

    VkSurfaceCapabilitiesKHR capabilities{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &capabilities);
    // The surface may lag behind the window by a resize; Vulkan only takes extents within its limits.
    VkExtent2D extent = {width, height};
    // A surface can report a zero maximum while its window is minimised, and no valid extent
    // exists then.
    if (capabilities.maxImageExtent.width == 0 || capabilities.maxImageExtent.height == 0) {
        return false;
    }
    // With limits of 200 and 1920, a width of 2560 becomes 1920 and one of 100 becomes 200. Only
    // extent is clamped: width and height keep the window's size, so needsResize compares like
    // with like and does not ask for the same resize again.
    extent.width =
        std::max(capabilities.minImageExtent.width, std::min(capabilities.maxImageExtent.width, extent.width));
    extent.height =
        std::max(capabilities.minImageExtent.height, std::min(capabilities.maxImageExtent.height, extent.height));

    createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    createInfo.surface = surface;
    // This is a minimum. The driver may create more images, and textureCount takes the real number
    // below.
    createInfo.minImageCount = textureCount;
    createInfo.imageFormat = pickedSurfaceFormat.format;
    createInfo.imageColorSpace = pickedSurfaceFormat.colorSpace;
    createInfo.imageExtent = extent;
    createInfo.imageArrayLayers = 1;
    // Copies out of the presented picture (screenshots, frame dumps) need TRANSFER_SRC.
    createInfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                            VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                            (capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    // Exclusive images need no list of queue families, but another family would have to take
    // ownership through a barrier before using them.
    createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    createInfo.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    createInfo.compositeAlpha = pickedAlphaFlag;
    createInfo.presentMode = requiredPresentMode;
    // Lets the system skip pixels that are hidden, for example behind another window, so their
    // contents cannot be relied on when an image is read back.
    createInfo.clipped = VK_TRUE;
    // Naming the old swap chain lets the driver reuse its resources and hand over the surface; on
    // the first call it is null. It is only retired by this and still has to be destroyed below.
    createInfo.oldSwapchain = vk;

    // A local receives the new handle so that vk still names the old swap chain, either for the
    // destroy below or for the destructor if creation fails.
    VkSwapchainKHR created = VK_NULL_HANDLE;
    VkResult result = vkCreateSwapchainKHR(device->vk, &createInfo, nullptr, &created);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateSwapchainKHR", result);
        return false;
    }
    // Recorded only after success, so needsResize keeps reporting a changed vsync wish until a
    // swap chain really uses it.
    createdPresentMode = requiredPresentMode;
    if (vk != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(device->vk, vk, nullptr);
    }
    vk = created;

    uint32_t imageCount = 0;
    vkGetSwapchainImagesKHR(device->vk, vk, &imageCount, nullptr);
    // With a textureCount of 3, a report of 2 images is refused, while 4 is accepted and
    // textureCount becomes 4.
    if (imageCount < textureCount) {
        fprintf(stderr, "Image count differs from the texture count.\n");
        vkDestroySwapchainKHR(device->vk, vk, nullptr);
        // Nulling the handle keeps the destructor from destroying it again and makes needsResize
        // return true, so the caller can try once more.
        vk = VK_NULL_HANDLE;
        return false;
    }
    textureCount = imageCount;
    std::vector<VkImage> images(imageCount);
    result = vkGetSwapchainImagesKHR(device->vk, vk, &imageCount, images.data());
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkGetSwapchainImagesKHR", result);
        vkDestroySwapchainKHR(device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
        return false;
    }

    // The wrappers hold no views now, so moving them as the array grows destroys nothing.
    textures.resize(textureCount);
    // Every field is written again, because entries kept from an earlier swap chain still describe
    // its images, sizes and layouts.
    for (uint32_t i = 0; i < textureCount; i++) {
        VulkanTexture& texture = textures[i];
        texture.vk = images[i];
        texture.imageView = VK_NULL_HANDLE;
        texture.imageFormat = pickedSurfaceFormat.format;
        texture.device = device;
        texture.pool = nullptr;
        texture.allocation = nullptr;
        texture.allocationInfo = VulkanAllocationInfo();
        // Fresh images have no defined layout and no stage has used them yet, so the barrier
        // tracking starts over.
        texture.textureLayout = RenderTextureLayout::UNKNOWN;
        texture.barrierStages = RenderBarrierStage::NONE;
        texture.acquiredStage = 0;
        // The swap chain owns the image, so the wrapper is marked as not owning it and has no pool
        // or allocation.
        texture.ownership = false;
        texture.desc = RenderTextureDesc();
        texture.desc.dimension = RenderTextureDimension::TEXTURE_2D;
        texture.desc.width = extent.width;
        texture.desc.height = extent.height;
        texture.desc.depth = 1;
        texture.desc.mipLevels = 1;
        texture.desc.arraySize = 1;
        // This agrees with the Vulkan format of the view, since the constructor only accepts a
        // surface format equal to toVkFormat(format).
        texture.desc.format = format;
        texture.desc.flags = RenderTextureFlag::RENDER_TARGET;
        texture.imageSubresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

        VkImageViewCreateInfo viewInfo{};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = images[i];
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = pickedSurfaceFormat.format;
        // Vulkan demands identity swizzles on a view that is used as a framebuffer attachment.
        viewInfo.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                               VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
        viewInfo.subresourceRange = texture.imageSubresourceRange;
        result = vkCreateImageView(device->vk, &viewInfo, nullptr, &texture.imageView);
        if (result != VK_SUCCESS) {
            texture.imageView = VK_NULL_HANDLE;
            reportVulkanFailure("vkCreateImageView", result);
        }
    }
    return true;
}

// True until a swap chain exists, when the client area differs from the size seen by the last
// resize, or when another present mode is wanted. A swap chain made at 1280 by 720 asks for a
// resize once the window is 1280 by 800.
bool VulkanSwapChain::needsResize() const {
    uint32_t clientWidth = 0;
    uint32_t clientHeight = 0;
    vulkanWindowClientSize(window, &clientWidth, &clientHeight);
    return vk == VK_NULL_HANDLE || clientWidth != width || clientHeight != height ||
           requiredPresentMode != createdPresentMode;
}

// Changes only the wanted mode; the running swap chain keeps its own until the next successful
// resize. Without immediate support, turning vsync off still selects FIFO, the mode Vulkan
// guarantees, and so changes nothing.
void VulkanSwapChain::setVsyncEnabled(bool vsyncEnabled) {
    requiredPresentMode =
        (vsyncEnabled || !immediatePresentModeSupported) ? VK_PRESENT_MODE_FIFO_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
}

// Answers for the swap chain as created, not for the last request, so it lags behind
// setVsyncEnabled until resize succeeds. Mailbox counts as vsync because it does not tear,
// although setVsyncEnabled does not choose it.
bool VulkanSwapChain::isVsyncEnabled() const {
    return createdPresentMode == VK_PRESENT_MODE_FIFO_KHR || createdPresentMode == VK_PRESENT_MODE_MAILBOX_KHR;
}

uint32_t VulkanSwapChain::getWidth() const { return width; }

uint32_t VulkanSwapChain::getHeight() const { return height; }

// The pointer leads into the textures array, so it should not be kept across a resize.
RenderTexture* VulkanSwapChain::getTexture(uint32_t textureIndex) {
    return textureIndex < textures.size() ? &textures[textureIndex] : nullptr;
}

// Before the first resize this is the planned count, so a nonzero value does not yet mean that
// getTexture returns a texture.
uint32_t VulkanSwapChain::getTextureCount() const { return textureCount; }

bool VulkanSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) {
    if (vk == VK_NULL_HANDLE) {
        return false;
    }
    auto* semaphore = static_cast<VulkanCommandSemaphore*>(signalSemaphore);
    // UINT64_MAX means no time limit, so the call blocks while no image is available. No fence is
    // passed, which leaves the semaphore as the signal that the image may be written.
    VkResult result =
        vkAcquireNextImageKHR(commandQueue->device->vk, vk, UINT64_MAX,
                              semaphore != nullptr ? semaphore->vk : VK_NULL_HANDLE, VK_NULL_HANDLE, textureIndex);
    // A suboptimal swap chain still hands out an image and signals the semaphore, so it counts as
    // success. An out-of-date one fails here and needs a resize.
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
        return false;
    }
    // Submissions wait for the acquire semaphore at the colour-output stage.
    if (*textureIndex < textures.size()) {
        textures[*textureIndex].acquiredStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    }
    return true;
}

// Queues an acquired image for display once the given semaphores are signalled. The image must
// already be in the present layout, as no barrier is recorded here.
bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                              uint32_t waitSemaphoreCount) {
    if (vk == VK_NULL_HANDLE || commandQueue->queue == nullptr) {
        return false;
    }
    // Kept for each thread so that presenting every frame reuses the storage; the handles of the
    // previous call are still in it and must be cleared.
    thread_local std::vector<VkSemaphore> waitHandles;
    waitHandles.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        auto* semaphore = static_cast<VulkanCommandSemaphore*>(waitSemaphores[i]);
        // Null entries are dropped and the count is taken from what remains: three semaphores with
        // one null give a wait count of 2.
        if (semaphore != nullptr && semaphore->vk != VK_NULL_HANDLE) {
            waitHandles.push_back(semaphore->vk);
        }
    }
    VkPresentInfoKHR presentInfo{};
    presentInfo.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    presentInfo.waitSemaphoreCount = uint32_t(waitHandles.size());
    presentInfo.pWaitSemaphores = waitHandles.empty() ? nullptr : waitHandles.data();
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = &vk;
    presentInfo.pImageIndices = &textureIndex;
    // Declared outside the branch because presentInfo may point at it until vkQueuePresentKHR has
    // returned.
    VkPresentIdKHR presentId{};
    // Present ids need the device feature; without it the chained record would be invalid.
    if (presentWait && commandQueue->device->capabilities.presentWait) {
        // Ids must grow from one present to the next, so the counter moves first. That leaves 0 to
        // mean that nothing has been presented with an id, which wait tests.
        currentPresentId++;
        presentId.sType = VK_STRUCTURE_TYPE_PRESENT_ID_KHR;
        presentId.swapchainCount = 1;
        presentId.pPresentIds = &currentPresentId;
        presentInfo.pNext = &presentId;
    }
    VkResult result;
    {
        // Vulkan requires calls on one queue to be synchronised by the caller, so anything else
        // using this queue must hold the same mutex. The lock spans only the call, not the
        // preparation above.
        std::lock_guard<std::mutex> lock(*commandQueue->queue->mutex);
        result = vkQueuePresentKHR(commandQueue->queue->vk, &presentInfo);
    }
    return result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR;
}

// Holds the CPU back so that it does not run more than maxFrameLatency frames ahead. After present
// 10 with a latency of 2 it waits for id 9, leaving one newer frame pending; a latency of 1 or 0
// waits for id 10 itself.
void VulkanSwapChain::wait() {
    // The last test also protects the unsigned subtraction below. With a latency of 3, id 1 would
    // give 1 - 2 and wrap to a huge id, while id 3 gives 1, the first frame.
    if (vk == VK_NULL_HANDLE || !commandQueue->device->capabilities.presentWait || currentPresentId == 0 ||
        currentPresentId < maxFrameLatency) {
        return;
    }
    const uint64_t waitId = currentPresentId - (maxFrameLatency > 0 ? maxFrameLatency - 1 : 0);
    // The timeout is in nanoseconds, so this waits at most 0.1 seconds. The result is not used:
    // after a timeout the caller simply carries on.
    vkWaitForPresentKHR(commandQueue->device->vk, vk, waitId, 100000000ull);
}

RenderWindow VulkanSwapChain::getWindow() const { return window; }

// Covers both a missing swap chain and a window that had no area at the last resize, so a caller
// can skip rendering on one test.
bool VulkanSwapChain::isEmpty() const { return vk == VK_NULL_HANDLE || width == 0 || height == 0; }

uint32_t VulkanSwapChain::getRefreshRate() const {
    // Without display timing the rate is simply unknown: callers ask every frame, so that is not
    // a failure to print.
    if (vk == VK_NULL_HANDLE || vkGetRefreshCycleDurationGOOGLE == nullptr ||
        !commandQueue->device->capabilities.displayTiming) {
        return 0;
    }
    VkRefreshCycleDurationGOOGLE duration{};
    VkResult result = vkGetRefreshCycleDurationGOOGLE(commandQueue->device->vk, vk, &duration);
    // A zero duration is turned away as well, because the division below would have no finite
    // result.
    if (result != VK_SUCCESS || duration.refreshDuration == 0) {
        reportVulkanFailure("vkGetRefreshCycleDurationGOOGLE", result);
        return 0;
    }
    // The duration is nanoseconds per refresh, so a billion divided by it gives hertz. 16666667
    // yields about 59.999999, which rounding makes 60 where truncation would make 59.
    return uint32_t(std::llround(1e9 / double(duration.refreshDuration)));
}

// Framebuffers

VulkanFramebuffer::VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc)
    : device(device), depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    // Scratch lists kept for each thread to save allocations. Vulkan reads them only during the
    // create calls below, so the next framebuffer on this thread may overwrite them.
    thread_local std::vector<VkAttachmentDescription> attachments;
    thread_local std::vector<VkAttachmentReference> colorReferences;
    thread_local std::vector<VkImageView> imageViews;
    attachments.clear();
    colorReferences.clear();
    imageViews.clear();

    // Colour attachments take indices from 0 in desc order and depth follows them. attachments and
    // imageViews must grow together, because the render pass and the framebuffer match their
    // entries by index.
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        const VulkanTexture* texture = nullptr;
        VkImageView view = VK_NULL_HANDLE;
        VkFormat format = VK_FORMAT_UNDEFINED;
        // Chosen slot by slot: a view wins over the plain texture, and its own format is used,
        // which may differ from that of the texture underneath.
        if (desc.colorAttachmentViews != nullptr && desc.colorAttachmentViews[i] != nullptr) {
            auto* textureView = static_cast<const VulkanTextureView*>(desc.colorAttachmentViews[i]);
            texture = textureView->texture;
            view = textureView->vk;
            format = toVkFormat(textureView->desc.format);
        } else {
            // Without a view this entry must be a real texture, as it is dereferenced at once.
            texture = static_cast<const VulkanTexture*>(desc.colorAttachments[i]);
            view = texture->imageView;
            format = toVkFormat(texture->desc.format);
        }
        colorAttachments.push_back(texture);
        imageViews.push_back(view);
        // The first colour attachment sets the size. Vulkan needs the others to be at least as
        // large.
        if (i == 0) {
            width = texture->desc.width;
            height = texture->desc.height;
        }
        attachments.push_back(
            colorAttachmentDescription(format, VkSampleCountFlagBits(texture->desc.multisampling.sampleCount)));
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }

    VkAttachmentReference depthReference{};
    const bool hasDepth = desc.depthAttachment != nullptr || desc.depthAttachmentView != nullptr;
    if (hasDepth) {
        RenderTextureViewDesc viewDesc;
        VkImageView view = VK_NULL_HANDLE;
        if (desc.depthAttachmentView != nullptr) {
            auto* textureView = static_cast<const VulkanTextureView*>(desc.depthAttachmentView);
            depthAttachment = textureView->texture;
            view = textureView->vk;
            viewDesc = textureView->desc;
        } else {
            depthAttachment = static_cast<const VulkanTexture*>(desc.depthAttachment);
            view = depthAttachment->imageView;
            viewDesc.format = depthAttachment->desc.format;
            // The cast carries the number over, so the two dimension enums must give matching
            // dimensions the same value.
            viewDesc.dimension = RenderTextureViewDimension(uint32_t(depthAttachment->desc.dimension));
        }
        // The attachment view carries the stencil aspect too, so that stencil clears reach it.
        if (viewDesc.format == RenderFormat::D32_FLOAT_S8_UINT) {
            // Made for this framebuffer and owned by it, taking the place of the caller's view in
            // the attachment list. Other depth formats keep the view chosen above.
            depthAttachmentView =
                std::make_unique<VulkanTextureView>(const_cast<VulkanTexture*>(depthAttachment), viewDesc,
                                                    VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT);
            view = depthAttachmentView->vk;
        }
        // Depth decides the size only when there is no colour attachment to do so.
        if (desc.colorAttachmentsCount == 0) {
            width = depthAttachment->desc.width;
            height = depthAttachment->desc.height;
        }
        const VkImageLayout layout = depthAttachmentReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                             : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // A store operation counts as a write even when nothing was drawn, which would clash with
        // reading the same depth image elsewhere. Where the device allows it, read-only depth
        // therefore uses the NONE operations; otherwise LOAD and STORE preserve the contents.
        const bool none = depthAttachmentReadOnly && device->loadStoreOpNone;
        VkAttachmentDescription attachment{};
        attachment.format = toVkFormat(viewDesc.format);
        attachment.samples = VkSampleCountFlagBits(depthAttachment->desc.multisampling.sampleCount);
        attachment.loadOp = none ? VK_ATTACHMENT_LOAD_OP_NONE_EXT : VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = none ? VK_ATTACHMENT_STORE_OP_NONE : VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = attachment.loadOp;
        attachment.stencilStoreOp = attachment.storeOp;
        // With equal initial and final layouts the pass makes no transition, so a barrier must
        // have put the image into this layout before the pass begins.
        attachment.initialLayout = layout;
        attachment.finalLayout = layout;
        // Read before the push below, so the size is the index that depth is about to get: 2 after
        // two colour attachments.
        depthReference = {uint32_t(attachments.size()), layout};
        attachments.push_back(attachment);
        imageViews.push_back(view);
    }

    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = uint32_t(colorReferences.size());
    subpass.pColorAttachments = colorReferences.empty() ? nullptr : colorReferences.data();
    subpass.pDepthStencilAttachment = hasDepth ? &depthReference : nullptr;
    VkRenderPassCreateInfo passInfo{};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = uint32_t(attachments.size());
    passInfo.pAttachments = attachments.empty() ? nullptr : attachments.data();
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    // Both arrays sit outside the branch so that they are still alive at vkCreateRenderPass if the
    // helper links them into the pass.
    VkAttachmentReference inputReferences[3] = {};
    VkSubpassDependency dependencies[2] = {};
    // Reading colour inside the pass needs at least one colour attachment, since the first
    // reference is passed on. Depth joins only if it is present and the device has
    // rasterizationOrderDepth, and the second colour reference only if there is one.
    if (desc.colorAttachmentRead && !colorReferences.empty()) {
        readColorAttachment(passInfo, subpass, colorReferences[0], inputReferences, dependencies,
                            device->rasterizationOrderColor,
                            hasDepth && device->rasterizationOrderDepth ? &depthReference : nullptr,
                            colorReferences.size() > 1 ? &colorReferences[1] : nullptr);
    }
    VkResult result = vkCreateRenderPass(device->vk, &passInfo, nullptr, &renderPass);
    if (result != VK_SUCCESS) {
        renderPass = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateRenderPass", result);
        // A framebuffer is created against a render pass, so there is nothing more to build
        // without one.
        return;
    }

    VkFramebufferCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    createInfo.renderPass = renderPass;
    createInfo.attachmentCount = uint32_t(imageViews.size());
    createInfo.pAttachments = imageViews.empty() ? nullptr : imageViews.data();
    createInfo.width = width;
    createInfo.height = height;
    createInfo.layers = 1;
    result = vkCreateFramebuffer(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateFramebuffer", result);
    }
}

// The framebuffer goes before the depth view it refers to, which is why the owned view is released
// last. The attached textures are borrowed and left alone.
VulkanFramebuffer::~VulkanFramebuffer() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFramebuffer(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
    depthAttachmentView.reset();
}

uint32_t VulkanFramebuffer::getWidth() const { return width; }

uint32_t VulkanFramebuffer::getHeight() const { return height; }

// Query pools

VulkanQueryPool::VulkanQueryPool(VulkanDevice* device, uint32_t queryCount) : device(device) {
    VkQueryPoolCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    createInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
    createInfo.queryCount = queryCount;
    VkResult result = vkCreateQueryPool(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateQueryPool", result);
        return;
    }
    // Sized only once the pool exists, so after a failure there are no entries to read and
    // queryResults returns early.
    results.assign(queryCount, 0);
}

VulkanQueryPool::~VulkanQueryPool() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyQueryPool(device->vk, vk, nullptr);
    }
}

// Fetches all timestamps as 64-bit ticks and converts them to nanoseconds in place. Each
// successful fetch overwrites the array with raw ticks first, so repeated calls do not convert a
// value twice.
void VulkanQueryPool::queryResults() {
    if (vk == VK_NULL_HANDLE || results.empty()) {
        return;
    }
    VkResult result =
        vkGetQueryPoolResults(device->vk, vk, 0, uint32_t(results.size()), results.size() * sizeof(uint64_t),
                              results.data(), sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
    // No wait flag is passed, so a query without a result yet gives VK_NOT_READY instead of
    // blocking. That is reported as a failure and the conversion is skipped; call this after the
    // GPU has finished writing the timestamps.
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkGetQueryPoolResults", result);
        return;
    }
    // The period is the number of nanoseconds in one tick and varies between devices: at 2.5, 1000
    // ticks stand for 2500 nanoseconds.
    const float period = device->physicalDeviceProperties.limits.timestampPeriod;
    for (uint64_t& value : results) {
        value = vulkanTicksToNanoseconds(value, period);
    }
}

// queryResults writes into the same storage, so a pointer kept by the caller sees the new values
// after the next call.
const uint64_t* VulkanQueryPool::getResults() const { return results.data(); }

uint32_t VulkanQueryPool::getCount() const { return uint32_t(results.size()); }

} // namespace facet
