// Run-time compilation of shader text. On Direct3D 12 this wraps the DirectX Shader Compiler; no
// such compiler exists on this platform, so compile and link print why and return nothing, and
// Vulkan devices specialise embedded SPIR-V instead.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "facet/render_interface.hpp"

namespace Prism {

class ShaderCompiler {
public:
    // What a compiler operation reports: its status, and its diagnostic text when it has one.
    struct OperationResult {
        bool succeeded = false;
        bool errorsAvailable = false;
        std::string errors;
    };

    ShaderCompiler();

    // The compiled code, or empty when nothing could be compiled.
    std::vector<uint8_t> compile(const std::string& source, const std::wstring& entryPoint, const std::wstring& profile,
                                 facet::RenderShaderFormat format) const;
    // The linked code, or empty.
    std::vector<uint8_t> link(const std::wstring& entryPoint, const std::wstring& profile,
                              const std::vector<uint8_t>* const* libraries, const std::wstring* libraryNames,
                              uint32_t libraryCount) const;
    // Returns when the operation succeeded; otherwise throws std::runtime_error carrying
    // "Shader compilation error: " and the compiler's text.
    static void checkResult(const OperationResult& result);
    // The compiler arguments for a profile and format, in order; empty for a format that compiles nothing.
    static std::vector<std::wstring> arguments(const std::wstring& profile, facet::RenderShaderFormat format);

    bool available() const { return compilerAvailable; }

private:
    bool compilerAvailable = false;
};

} // namespace Prism
