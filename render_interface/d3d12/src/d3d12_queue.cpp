// Command queues, fences, semaphores, swap chains, framebuffers and query pools.
#include "facet/d3d12_render_interface.hpp"

#include <cstdio>

namespace facet {

static_assert(D3D12State::GENERIC_READ_STATE == uint32_t(D3D12_RESOURCE_STATE_GENERIC_READ));
static_assert(D3D12State::RESOLVE_SOURCE == uint32_t(D3D12_RESOURCE_STATE_RESOLVE_SOURCE));
// The result of d3d12SwapChainFlags goes to DXGI unchanged and is tested against ALLOW_TEARING in
// present, so the numbers must be DXGI's.
static_assert(DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT == 0x40 &&
              DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING == 0x800);

namespace {

// One array per thread, so submissions from several threads do not share it, and its capacity is
// kept between submissions.
thread_local std::vector<ID3D12CommandList*> commandListScratch;

} // namespace

// Fences and semaphores

D3D12CommandFence::D3D12CommandFence(D3D12Device* owner) : device(owner) {
    const HRESULT result =
        device->d3d->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void**>(&d3d));
    if (FAILED(result)) {
        reportD3D12Failure("CreateFence", result);
        d3d = nullptr;
        return;
    }
    // Auto-reset, so a wait that passes also clears the event, and initially unset, so a wait
    // blocks until a submission has completed.
    fenceEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The fence starts at 0, so the first signal, 1, is a value it has not reached yet. Starting
    // here at 0 would make the first wait pass at once.
    fenceValue = 1;
}

D3D12CommandFence::~D3D12CommandFence() {
    if (d3d != nullptr) d3d->Release();
    if (fenceEvent != nullptr) CloseHandle(fenceEvent);
}

D3D12CommandSemaphore::D3D12CommandSemaphore(D3D12Device* owner) : device(owner) {
    // A semaphore is a Direct3D fence too, but queues wait for it rather than the CPU, so it needs
    // no event.
    const HRESULT result =
        device->d3d->CreateFence(1, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void**>(&d3d));
    if (FAILED(result)) {
        reportD3D12Failure("CreateFence", result);
        d3d = nullptr;
        return;
    }
    // A wait before the first signal is already satisfied.
    semaphoreValue = 1;
}

D3D12CommandSemaphore::~D3D12CommandSemaphore() {
    if (d3d != nullptr) d3d->Release();
}

// Queues

D3D12CommandQueue::D3D12CommandQueue(D3D12Device* owner, RenderCommandListType listType)
    : device(owner), type(listType) {
    D3D12_COMMAND_QUEUE_DESC queueDesc = {};
    switch (type) {
    case RenderCommandListType::DIRECT: queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT; break;
    case RenderCommandListType::COMPUTE: queueDesc.Type = D3D12_COMMAND_LIST_TYPE_COMPUTE; break;
    case RenderCommandListType::COPY: queueDesc.Type = D3D12_COMMAND_LIST_TYPE_COPY; break;
    default: return; // no native queue
    }
    queueDesc.Priority = D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
    queueDesc.Flags = D3D12_COMMAND_QUEUE_FLAG_NONE;
    queueDesc.NodeMask = 0;
    const HRESULT result =
        device->d3d->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, reinterpret_cast<void**>(&d3d));
    if (FAILED(result)) {
        reportD3D12Failure("CreateCommandQueue", result);
        d3d = nullptr;
    }
}

D3D12CommandQueue::~D3D12CommandQueue() {
    if (d3d != nullptr) d3d->Release();
}

std::unique_ptr<RenderCommandList> D3D12CommandQueue::createCommandList() {
    return std::make_unique<D3D12CommandList>(this);
}

std::unique_ptr<RenderSwapChain> D3D12CommandQueue::createSwapChain(const RenderSwapChainDesc& desc) {
    return std::make_unique<D3D12SwapChain>(this, desc);
}

void D3D12CommandQueue::executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                            RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                                            RenderCommandSemaphore* const* signalSemaphores,
                                            uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) {
    // Queued on the GPU: the calling thread does not stop, but this queue starts nothing submitted
    // after these waits until each fence reaches its value. They must therefore come before
    // ExecuteCommandLists.
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        auto* semaphore = static_cast<D3D12CommandSemaphore*>(waitSemaphores[i]);
        // The value read is the one the latest signal was given, so the signalling submission must
        // be made before the waiting one; the other way round, the wait could pass on the older
        // value.
        d3d->Wait(semaphore->d3d, semaphore->semaphoreValue);
    }
    if (commandListCount > 0) {
        std::vector<ID3D12CommandList*>& lists = commandListScratch;
        lists.clear();
        for (uint32_t i = 0; i < commandListCount; i++) {
            // Direct3D runs the lists in array order and expects each to be closed by now.
            lists.push_back(static_cast<const D3D12CommandList*>(commandLists[i])->d3d);
        }
        d3d->ExecuteCommandLists(UINT(lists.size()), lists.data());
    }
    // Each signal takes a fresh value: a new semaphore's 1 becomes 2 and the queue signals 2, so a
    // later wait asks for 2 and holds until the lists above have finished.
    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        auto* semaphore = static_cast<D3D12CommandSemaphore*>(signalSemaphores[i]);
        semaphore->semaphoreValue++;
        d3d->Signal(semaphore->d3d, semaphore->semaphoreValue);
    }
    if (signalFence != nullptr) {
        auto* fence = static_cast<D3D12CommandFence*>(signalFence);
        d3d->Signal(fence->d3d, fence->fenceValue);
        // The event is armed for the value just signalled, and fenceValue moves on only
        // afterwards. With fenceValue 3, the queue signals 3, the event fires at 3, and the next
        // submission uses 4.
        fence->d3d->SetEventOnCompletion(fence->fenceValue, fence->fenceEvent);
        fence->fenceValue++;
    }
}

void D3D12CommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    auto* d3dFence = static_cast<D3D12CommandFence*>(fence);
    // Blocks the thread until the event armed by executeCommandLists fires, with no time limit.
    // The wait uses up the event, so submissions that signal a fence and waits on it have to go in
    // pairs.
    WaitForSingleObjectEx(d3dFence->fenceEvent, INFINITE, FALSE);
}

// Swap chains

D3D12SwapChain::D3D12SwapChain(D3D12CommandQueue* queue, const RenderSwapChainDesc& desc)
    : renderWindow(desc.window), format(desc.format), textureCount(desc.textureCount), presentWait(desc.presentWait),
      maxFrameLatency(desc.maxFrameLatency), commandQueue(queue) {
    dxgiFormat = DXGI_FORMAT(toDXGIFormat(format));
    vsyncEnabled = true;
    // The buffers take the window's client size, which is stored for needsResize to compare
    // against later.
    getWindowSize(width, height);
    // Kept as a member because ResizeBuffers must be given the same flags the chain was created
    // with.
    flags = d3d12SwapChainFlags(commandQueue->device->renderInterface->tearingSupported);

    DXGI_SWAP_CHAIN_DESC1 swapDesc = {};
    swapDesc.Width = width;
    swapDesc.Height = height;
    swapDesc.Format = dxgiFormat;
    swapDesc.Stereo = FALSE;
    // Flip-model swap chains do not allow multisampled buffers; a multisampled image has to be
    // resolved into one of these.
    swapDesc.SampleDesc.Count = 1;
    swapDesc.SampleDesc.Quality = 0;
    swapDesc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    swapDesc.BufferCount = textureCount;
    swapDesc.Scaling = DXGI_SCALING_STRETCH;
    swapDesc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    swapDesc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    swapDesc.Flags = flags;

    IDXGIFactory4* factory = commandQueue->device->renderInterface->dxgiFactory;
    const HWND window = static_cast<HWND>(renderWindow);
    IDXGISwapChain1* swapChain1 = nullptr;
    // Under Direct3D 12 the chain is created on a command queue, not on the device, and presents
    // are ordered with the work on that queue.
    HRESULT result =
        factory->CreateSwapChainForHwnd(commandQueue->d3d, window, &swapDesc, nullptr, nullptr, &swapChain1);
    // On this and the two later failures textures stays empty, so getTexture must not be called on
    // such a chain.
    if (FAILED(result)) {
        reportD3D12Failure("CreateSwapChainForHwnd", result);
        return;
    }
    // Stops DXGI from switching to full screen by itself on Alt+Enter.
    result = factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
    if (FAILED(result)) {
        reportD3D12Failure("MakeWindowAssociation", result);
        swapChain1->Release();
        return;
    }
    // IDXGISwapChain3 is needed for GetCurrentBackBufferIndex. The query adds its own reference,
    // so the first interface is released whether it worked or not.
    result = swapChain1->QueryInterface(IID_IDXGISwapChain3, reinterpret_cast<void**>(&d3d));
    swapChain1->Release();
    if (FAILED(result)) {
        reportD3D12Failure("QueryInterface", result);
        d3d = nullptr;
        return;
    }
    d3d->SetMaximumFrameLatency(maxFrameLatency);
    waitableObject = d3d->GetFrameLatencyWaitableObject();

    textures.resize(textureCount);
    // Only what stays the same over the chain's life is set here; setTextures fills in the buffer,
    // size and state, which change with a resize.
    for (D3D12Texture& texture : textures) {
        texture.device = commandQueue->device;
        texture.desc.dimension = RenderTextureDimension::TEXTURE_2D;
        texture.desc.depth = 1;
        texture.desc.mipLevels = 1;
        texture.desc.arraySize = 1;
        texture.desc.multisampling.sampleCount = 1;
        texture.desc.format = format;
        texture.desc.flags = RenderTextureFlag::RENDER_TARGET;
    }
    setTextures();
}

D3D12SwapChain::~D3D12SwapChain() {
    // The references to the chain's buffers go before the chain itself, and the pointers are
    // cleared so that nothing later reaches a released buffer.
    for (D3D12Texture& texture : textures) {
        if (texture.d3d != nullptr) {
            texture.d3d->Release();
            texture.d3d = nullptr;
        }
    }
    if (d3d != nullptr) d3d->Release();
    // The waitable handle belongs to whoever asked for it, so releasing the chain does not close
    // it.
    if (waitableObject != nullptr) CloseHandle(waitableObject);
}

void D3D12SwapChain::getWindowSize(uint32_t& windowWidth, uint32_t& windowHeight) const {
    // Starts as zeros, so a failed GetClientRect gives 0 by 0, which resize treats like a
    // minimised window.
    RECT rect = {};
    GetClientRect(static_cast<HWND>(renderWindow), &rect);
    windowWidth = uint32_t(rect.right - rect.left);
    windowHeight = uint32_t(rect.bottom - rect.top);
}

// Runs after creation and after each successful ResizeBuffers. Each GetBuffer adds a reference
// that has to be released before the next ResizeBuffers.
void D3D12SwapChain::setTextures() {
    for (uint32_t i = 0; i < textureCount; i++) {
        D3D12Texture& texture = textures[i];
        if (FAILED(d3d->GetBuffer(i, IID_ID3D12Resource, reinterpret_cast<void**>(&texture.d3d))))
            texture.d3d = nullptr;
        texture.desc.width = width;
        texture.desc.height = height;
        texture.resourceState = D3D12State::COMMON; // Direct3D's present state
        texture.layout = RenderTextureLayout::PRESENT;
    }
}

// Presents the chain's current back buffer; the index and the semaphores are ignored, as the queue
// already orders the present after the work submitted to it.
bool D3D12SwapChain::present(uint32_t, RenderCommandSemaphore**, uint32_t) {
    if (d3d == nullptr) return false;
    // DXGI accepts a tearing present only on a chain created with this flag, so the stored flags
    // are asked.
    const bool tearingAllowed = (flags & DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING) != 0;
    const HRESULT result = d3d->Present(d3d12PresentSyncInterval(vsyncEnabled, presentWait),
                                        d3d12PresentFlags(tearingAllowed, vsyncEnabled));
    return SUCCEEDED(result);
}

void D3D12SwapChain::wait() {
    // Holds the CPU until DXGI is ready to take another frame, which bounds the queued frames to
    // maxFrameLatency. Each wait uses up one count, so it belongs once before each frame.
    if (waitableObject != nullptr) WaitForSingleObject(waitableObject, INFINITE);
}

bool D3D12SwapChain::resize() {
    // The stored size is updated even if the method then gives up: a minimised 1280 by 720 window
    // is stored as 0 by 0, so isEmpty turns true, and once it is restored needsResize sees 1280
    // against 0.
    getWindowSize(width, height);
    if (width == 0 || height == 0 || d3d == nullptr) return false; // minimised: keep the images
    // ResizeBuffers fails while a reference to a buffer is left. The GPU must be done with the
    // buffers as well, so the caller has to wait for its work before calling resize.
    for (D3D12Texture& texture : textures) {
        if (texture.d3d != nullptr) {
            texture.d3d->Release();
            texture.d3d = nullptr;
        }
    }
    // The zeros and UNKNOWN tell DXGI to keep the buffer count and format and to take the window's
    // client size.
    const HRESULT result = d3d->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, flags);
    if (FAILED(result)) {
        reportD3D12Failure("ResizeBuffers", result);
        return false;
    }
    // The D3D12Texture objects stay in place and get new buffers, so pointers from getTexture stay
    // valid, but framebuffers built on them hold views of the old buffers and must be rebuilt.
    setTextures();
    return true;
}

bool D3D12SwapChain::needsResize() const {
    if (d3d == nullptr) return true;
    uint32_t windowWidth = 0, windowHeight = 0;
    getWindowSize(windowWidth, windowHeight);
    return windowWidth != width || windowHeight != height;
}

void D3D12SwapChain::setVsyncEnabled(bool enabled) { vsyncEnabled = enabled; }

bool D3D12SwapChain::isVsyncEnabled() const { return vsyncEnabled; }

uint32_t D3D12SwapChain::getWidth() const { return width; }

uint32_t D3D12SwapChain::getHeight() const { return height; }

RenderTexture* D3D12SwapChain::getTexture(uint32_t textureIndex) { return &textures[textureIndex]; }

uint32_t D3D12SwapChain::getTextureCount() const { return textureCount; }

// Nothing is waited for and the semaphore is not signalled; DXGI itself names the next buffer. A
// new semaphore still passes a wait, since its fence starts at its first value.
bool D3D12SwapChain::acquireTexture(RenderCommandSemaphore*, uint32_t* textureIndex) {
    if (d3d == nullptr || textureIndex == nullptr) return false;
    *textureIndex = d3d->GetCurrentBackBufferIndex();
    return true;
}

RenderWindow D3D12SwapChain::getWindow() const { return renderWindow; }

bool D3D12SwapChain::isEmpty() const { return d3d == nullptr || width == 0 || height == 0; }

uint32_t D3D12SwapChain::getRefreshRate() const { return 0; }

// Framebuffers

namespace {

// A view takes precedence, and the attachment is then not looked at.
const D3D12Texture* targetTextureOf(const RenderTexture* attachment, const RenderTextureView* view) {
    if (view != nullptr) return static_cast<const D3D12TextureView*>(view)->texture;
    return static_cast<const D3D12Texture*>(attachment);
}

} // namespace

D3D12Framebuffer::D3D12Framebuffer(D3D12Device* owner, const RenderFramebufferDesc& desc) : device(owner) {
    // Only targets that got a descriptor are stored, so the three colour lists stay parallel but
    // may be shorter than the attachments: with {A, null, B}, B ends up at index 1.
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        const RenderTextureView* viewBase =
            desc.colorAttachmentViews != nullptr ? desc.colorAttachmentViews[i] : nullptr;
        const auto* view = static_cast<const D3D12TextureView*>(viewBase);
        const D3D12Texture* texture =
            targetTextureOf(desc.colorAttachments != nullptr ? desc.colorAttachments[i] : nullptr, viewBase);
        if (texture == nullptr) continue;
        if (colorTargets.empty()) {
            width = texture->desc.width;
            height = texture->desc.height;
        }
        const uint32_t slot = device->colorTargetHeapAllocator->allocate(1);
        if (slot == D3D12DescriptorBlockAllocator::NoSpace) {
            std::fprintf(stderr, "Allocator was unable to find free space for the set.");
            continue;
        }
        D3D12_RENDER_TARGET_VIEW_DESC rtv = {};
        rtv.Format = DXGI_FORMAT(toDXGIFormat(view != nullptr ? view->desc.format : texture->desc.format));
        const RenderTextureViewDimension dimension =
            view != nullptr ? view->desc.dimension : d3d12ViewDimensionOf(texture->desc.dimension);
        const uint32_t mipSlice = view != nullptr ? view->desc.mipSlice : 0;
        const uint32_t firstSlice = view != nullptr ? view->desc.arrayIndex : 0;
        const uint32_t arraySize = view != nullptr ? view->arraySize : texture->desc.arraySize;
        // The shape also depends on the texture's array size and sample count, as Direct3D has
        // separate view kinds for arrays and multisampling. The last argument is false for colour
        // and true for depth.
        switch (
            d3d12TargetViewShape(dimension, texture->desc.arraySize, texture->desc.multisampling.sampleCount, false)) {
        case D3D12TargetViewShape::TEXTURE_1D:
            rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE1D;
            rtv.Texture1D.MipSlice = mipSlice;
            break;
        case D3D12TargetViewShape::TEXTURE_1D_ARRAY:
            rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE1DARRAY;
            rtv.Texture1DArray = {mipSlice, firstSlice, arraySize};
            break;
        case D3D12TargetViewShape::TEXTURE_2D:
            rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
            rtv.Texture2D.MipSlice = mipSlice;
            break;
        case D3D12TargetViewShape::TEXTURE_2D_MS: rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMS; break;
        case D3D12TargetViewShape::TEXTURE_2D_ARRAY:
            rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
            rtv.Texture2DArray.MipSlice = mipSlice;
            rtv.Texture2DArray.FirstArraySlice = firstSlice;
            rtv.Texture2DArray.ArraySize = arraySize;
            break;
        case D3D12TargetViewShape::TEXTURE_2D_MS_ARRAY:
            rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY;
            rtv.Texture2DMSArray.FirstArraySlice = firstSlice;
            rtv.Texture2DMSArray.ArraySize = arraySize;
            break;
        case D3D12TargetViewShape::TEXTURE_3D:
            rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
            // Mip, first depth slice and slice count: only slice 0 of the volume is bound.
            rtv.Texture3D = {mipSlice, 0, 1};
            break;
        default: rtv.ViewDimension = D3D12_RTV_DIMENSION_UNKNOWN; break;
        }
        const D3D12_CPU_DESCRIPTOR_HANDLE handle = device->colorTargetHeapAllocator->cpuHandle(slot);
        // A descriptor holds no reference to its resource and colorTargets keeps bare pointers, so
        // the textures must outlive the framebuffer.
        device->d3d->CreateRenderTargetView(texture->d3d, &rtv, handle);
        colorTargets.push_back(texture);
        colorHandles.push_back(handle);
        colorHeapAllocations.push_back(slot);
    }

    if (desc.depthAttachmentView != nullptr || desc.depthAttachment != nullptr) {
        const auto* view = static_cast<const D3D12TextureView*>(desc.depthAttachmentView);
        const D3D12Texture* texture = targetTextureOf(desc.depthAttachment, desc.depthAttachmentView);
        // No descriptor is taken when a view leads to no texture; the check below tells that case
        // from a full heap.
        const uint32_t slot =
            texture != nullptr ? device->depthTargetHeapAllocator->allocate(1) : D3D12DescriptorBlockAllocator::NoSpace;
        if (texture != nullptr && slot == D3D12DescriptorBlockAllocator::NoSpace) {
            std::fprintf(stderr, "Allocator was unable to find free space for the set.");
        } else if (texture != nullptr) {
            if (colorTargets.empty()) {
                width = texture->desc.width;
                height = texture->desc.height;
            }
            D3D12_DEPTH_STENCIL_VIEW_DESC dsv = {};
            dsv.Format =
                DXGI_FORMAT(d3d12DepthStencilFormat(view != nullptr ? view->desc.format : texture->desc.format));
            dsv.Flags = desc.depthAttachmentReadOnly ? D3D12_DSV_FLAG_READ_ONLY_DEPTH : D3D12_DSV_FLAG_NONE;
            const RenderTextureViewDimension dimension =
                view != nullptr ? view->desc.dimension : d3d12ViewDimensionOf(texture->desc.dimension);
            const uint32_t mipSlice = view != nullptr ? view->desc.mipSlice : 0;
            const uint32_t firstSlice = view != nullptr ? view->desc.arrayIndex : 0;
            const uint32_t arraySize = view != nullptr ? view->arraySize : texture->desc.arraySize;
            switch (d3d12TargetViewShape(dimension, texture->desc.arraySize, texture->desc.multisampling.sampleCount,
                                         true)) {
            case D3D12TargetViewShape::TEXTURE_1D:
                dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE1D;
                dsv.Texture1D.MipSlice = mipSlice;
                break;
            case D3D12TargetViewShape::TEXTURE_1D_ARRAY:
                dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE1DARRAY;
                dsv.Texture1DArray = {mipSlice, firstSlice, arraySize};
                break;
            case D3D12TargetViewShape::TEXTURE_2D:
                dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
                dsv.Texture2D.MipSlice = mipSlice;
                break;
            case D3D12TargetViewShape::TEXTURE_2D_MS: dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DMS; break;
            case D3D12TargetViewShape::TEXTURE_2D_ARRAY:
                dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
                dsv.Texture2DArray = {mipSlice, firstSlice, arraySize};
                break;
            case D3D12TargetViewShape::TEXTURE_2D_MS_ARRAY:
                dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY;
                dsv.Texture2DMSArray = {firstSlice, arraySize};
                break;
            default: dsv.ViewDimension = D3D12_DSV_DIMENSION_UNKNOWN; break;
            }
            depthHandle = device->depthTargetHeapAllocator->cpuHandle(slot);
            device->d3d->CreateDepthStencilView(texture->d3d, &dsv, depthHandle);
            depthTarget = texture;
            depthHeapAllocation = slot;
        }
    }
}

D3D12Framebuffer::~D3D12Framebuffer() {
    for (uint32_t slot : colorHeapAllocations) device->colorTargetHeapAllocator->free(slot, 1);
    // 0xFFFFFFFF marks a framebuffer that took no depth descriptor, so there is no slot to give
    // back.
    if (depthHeapAllocation != 0xFFFFFFFFu) device->depthTargetHeapAllocator->free(depthHeapAllocation, 1);
}

uint32_t D3D12Framebuffer::getWidth() const { return width; }

uint32_t D3D12Framebuffer::getHeight() const { return height; }

// Query pools

D3D12QueryPool::D3D12QueryPool(D3D12Device* owner, uint32_t queryCount) : device(owner) {
    D3D12_QUERY_HEAP_DESC heapDesc = {};
    heapDesc.Type = D3D12_QUERY_HEAP_TYPE_TIMESTAMP;
    heapDesc.Count = queryCount;
    heapDesc.NodeMask = 0;
    const HRESULT result = device->d3d->CreateQueryHeap(&heapDesc, IID_ID3D12QueryHeap, reinterpret_cast<void**>(&d3d));
    if (FAILED(result)) {
        reportD3D12Failure("CreateQueryHeap", result);
        d3d = nullptr;
        return;
    }
    RenderBufferDesc bufferDesc;
    // One 64-bit timestamp per query: 16 queries need 128 bytes.
    bufferDesc.size = 8ull * queryCount;
    bufferDesc.heapType = RenderHeapType::READBACK;
    readbackBuffer = device->createBuffer(bufferDesc);
    // Not reached when the heap could not be created, so getCount then reports 0 rather than the
    // count asked for.
    results.assign(queryCount, 0);
}

D3D12QueryPool::~D3D12QueryPool() {
    readbackBuffer.reset();
    if (d3d != nullptr) d3d->Release();
}

void D3D12QueryPool::queryResults() {
    // The values must already have been resolved into the readback buffer by finished GPU work.
    // These early returns leave earlier results as they were.
    if (readbackBuffer == nullptr || results.empty()) return;
    const auto* ticks = static_cast<const uint64_t*>(readbackBuffer->map());
    if (ticks == nullptr) return;
    for (size_t i = 0; i < results.size(); i++) results[i] = ticks[i];
    readbackBuffer->unmap();
    for (uint64_t& value : results) value = d3d12TimestampNanoseconds(value, device->timestampFrequency);
}

// Points into the pool: the next queryResults overwrites the values, and the end of the pool frees
// them.
const uint64_t* D3D12QueryPool::getResults() const { return results.data(); }

uint32_t D3D12QueryPool::getCount() const { return uint32_t(results.size()); }

} // namespace facet
