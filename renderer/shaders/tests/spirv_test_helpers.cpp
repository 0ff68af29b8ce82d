/*
 * Turns SPIR-V text into words through SPIRV-Tools and walks those words so that tests can ask
 * what a module contains. Assembling and validating each create their own tool object and collect
 * its messages, so no state passes between calls. Counting opcodes and looking up constants both
 * rest on the one scan in findOpcode.
 */
#include "spirv_test_helpers.hpp"

#include <gtest/gtest.h>
#include <spirv-tools/libspirv.hpp>
#include <spirv/unified1/spirv.hpp>

namespace Prism::test {

std::vector<uint32_t> assemble(const std::string& text) {
    spvtools::SpirvTools tools(SPV_ENV_UNIVERSAL_1_0);
    std::string messages;
    tools.SetMessageConsumer([&messages](spv_message_level_t, const char*, const spv_position_t& p, const char* m) {
        messages += std::to_string(p.line) + ": " + m + "\n";
    });
    std::vector<uint32_t> words;
    EXPECT_TRUE(tools.Assemble(text, &words)) << messages;
    return words;
}

std::string disassemble(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_UNIVERSAL_1_0);
    std::string text;
    tools.Disassemble(words, &text, SPV_BINARY_TO_TEXT_OPTION_NO_HEADER);
    return text;
}

std::string validate(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string messages;
    tools.SetMessageConsumer([&messages](spv_message_level_t, const char*, const spv_position_t&, const char* m) {
        messages += std::string(m) + "\n";
    });
    // A rejection without any message still returns text, so a comparison with the empty string
    // cannot mistake it for success.
    return tools.Validate(words) ? std::string() : (messages.empty() ? std::string("invalid") : messages);
}

std::vector<uint32_t> toWords(const std::vector<uint8_t>& bytes) {
    // Bytes beyond the last whole word are dropped: 10 bytes give 2 words.
    std::vector<uint32_t> words(bytes.size() / 4);
    memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::string validate(const std::vector<uint8_t>& bytes) { return validate(toWords(bytes)); }

std::vector<uint32_t> findOpcode(const std::vector<uint32_t>& words, uint32_t opcode) {
    std::vector<uint32_t> found;
    // Instructions follow a five-word header, and the upper half of their first word is their
    // length. A length of zero would never advance, so it ends the scan.
    for (size_t i = 5; i < words.size() && (words[i] >> 16) != 0; i += words[i] >> 16) {
        if ((words[i] & 0xFFFFu) == opcode) {
            found.push_back(static_cast<uint32_t>(i));
        }
    }
    return found;
}

uint32_t countOpcode(const std::vector<uint32_t>& words, uint32_t opcode) {
    return static_cast<uint32_t>(findOpcode(words, opcode).size());
}

bool constantValue(const std::vector<uint32_t>& words, uint32_t id, uint32_t& value) {
    for (uint32_t at : findOpcode(words, spv::OpConstant)) {
        // Four words mean opcode, type, result id and one literal word; a 64-bit constant has five
        // and is passed over.
        if (words[at + 2] == id && (words[at] >> 16) == 4) {
            value = words[at + 3];
            return true;
        }
    }
    return false;
}

} // namespace Prism::test
