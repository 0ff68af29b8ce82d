/*
 * Owns one dlopen handle; a failed load leaves it null with the reason in error_, and symbol()
 * then returns null.
 */
#include "platform/dynamic_library.hpp"

#include <dlfcn.h>

#include <utility>

namespace platform {

NativeLibrary::NativeLibrary(const std::filesystem::path& path) {
    std::error_code error;
    // dlopen searches the library paths for a name without a slash; made absolute, "mod.so" means
    // the one in the current folder.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::filesystem::path& full = error ? path : absolute;
    // RTLD_LOCAL: two mods may export the same names without one binding to the other's.
    handle_ = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "unknown error";
    }
}

NativeLibrary::~NativeLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

NativeLibrary::NativeLibrary(NativeLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

NativeLibrary& NativeLibrary::operator=(NativeLibrary&& other) noexcept {
    if (this != &other) {
        // Pointers got from the old library's symbol() may dangle from here on.
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

void* NativeLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    // Clears any older error, so that dlerror after a null result tells of this lookup.
    dlerror();
    return dlsym(handle_, name);
}

} // namespace platform
