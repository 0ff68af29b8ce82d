// Native libraries loaded at run time (mod code translated ahead of time, a mod's own helpers).
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// One loaded library; moving hands the library over, destruction unloads it.
class NativeLibrary {
public:
    NativeLibrary() = default;
    // Loads `path` made absolute; a failure to make it absolute throws
    // std::filesystem::filesystem_error. A library that does not load leaves the object empty
    // and its reason in error().
    explicit NativeLibrary(const std::filesystem::path& path);
    ~NativeLibrary();
    NativeLibrary(NativeLibrary&& other) noexcept;
    NativeLibrary& operator=(NativeLibrary&& other) noexcept;
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // The address of an exported symbol, or null when the library lacks it (or is not loaded).
    void* symbol(const char* name) const;
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace platform
