// The compiler wrapper. The argument lists are those the DirectX Shader Compiler takes; the compiler
// itself cannot be loaded here, which every call reports.
#include "prism/shader_compiler.hpp"

#include <cstdio>

namespace Prism {

// Chooses compiler arguments from the profile and output format, and answers compile and link
// requests with an empty byte vector. compile() calls arguments() only to tell a supported format
// from an unsupported one, while checkResult() stands apart and turns a failed result into an
// exception.
ShaderCompiler::ShaderCompiler() = default;

std::vector<std::wstring> ShaderCompiler::arguments(const std::wstring& profile, facet::RenderShaderFormat format) {
    std::vector<std::wstring> args;
    if (format == facet::RenderShaderFormat::SPIRV) {
        args = {L"-Qstrip_debug", L"-spirv", L"-fvk-use-dx-layout"};
        // The search matches anywhere in the profile: vs_6_0 adds the Y inversion, lib_6_3 the ray
        // tracing options, and ps_6_0 neither.
        if (profile.size() >= 2 && profile.find(L"vs") != std::wstring::npos) {
            args.push_back(L"-fvk-invert-y");
        } else if (profile.size() >= 3 && profile.find(L"lib") != std::wstring::npos) {
            args.push_back(L"-fspv-target-env=vulkan1.1spirv1.4");
            args.push_back(L"-fspv-extension=SPV_KHR_ray_tracing");
        }
    } else if (format == facet::RenderShaderFormat::DXIL) {
        args = {L"-Qstrip_debug", L"-Qstrip_reflect"};
    }
    // Still empty for a format other than SPIR-V or DXIL, which compile() takes as nothing to do.
    return args;
}

std::vector<uint8_t> ShaderCompiler::compile(const std::string& source, const std::wstring& entryPoint,
                                             const std::wstring& profile, facet::RenderShaderFormat format) const {
    (void)source;
    (void)entryPoint;
    // An unsupported format returns quietly, without the message below.
    if (arguments(profile, format).empty()) {
        return {};
    }
    fprintf(stderr, "Shader compiler unavailable: no DirectX Shader Compiler on this platform.\n");
    return {};
}

std::vector<uint8_t> ShaderCompiler::link(const std::wstring& entryPoint, const std::wstring& profile,
                                          const std::vector<uint8_t>* const* libraries,
                                          const std::wstring* libraryNames, uint32_t libraryCount) const {
    (void)entryPoint;
    (void)profile;
    (void)libraries;
    (void)libraryNames;
    (void)libraryCount;
    fprintf(stderr, "Shader linker unavailable: no DirectX Shader Compiler on this platform.\n");
    return {};
}

// Returns normally only on success; a failure throws std::runtime_error, with the compiler's text
// when there is one.
void ShaderCompiler::checkResult(const OperationResult& result) {
    if (result.succeeded) {
        return;
    }
    if (!result.errorsAvailable) {
        throw std::runtime_error("Failed to get shader compiler error");
    }
    throw std::runtime_error("Shader compilation error: " + result.errors);
}

} // namespace Prism
