// Hand-written SPIR-V for the specialiser's tests: assembled, validated and inspected with
// SPIRV-Tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Prism::test {

// Assembles SPIR-V text (universal 1.0); fails the test on an assembly error.
std::vector<uint32_t> assemble(const std::string& text);
std::string disassemble(const std::vector<uint32_t>& words);
// Empty when the module is valid for Vulkan 1.0, else the validator's message.
std::string validate(const std::vector<uint32_t>& words);
std::string validate(const std::vector<uint8_t>& bytes);
std::vector<uint32_t> toWords(const std::vector<uint8_t>& bytes);
// How many instructions of an opcode the module holds.
uint32_t countOpcode(const std::vector<uint32_t>& words, uint32_t opcode);
// Word offsets of every instruction of an opcode.
std::vector<uint32_t> findOpcode(const std::vector<uint32_t>& words, uint32_t opcode);
// The literal of the 32-bit OpConstant that defines `id` (as raw bits), or false.
bool constantValue(const std::vector<uint32_t>& words, uint32_t id, uint32_t& value);

} // namespace Prism::test
