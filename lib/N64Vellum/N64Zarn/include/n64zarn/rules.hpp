// The instruction rule tables: for each decoder instruction id that translates by rule, its record.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "n64zarn/generator.hpp"

namespace N64Zarn {

struct InstructionRules {
    std::unordered_map<uint32_t, UnaryRule> unary;
    std::unordered_map<uint32_t, BinaryRule> binary;
    std::unordered_map<uint32_t, BranchRule> branch;
    std::unordered_map<uint32_t, StoreRule> store;
};

// Built once, on first use; read-only afterwards.
const InstructionRules& build_instruction_rules();

// Lookups by the decoder's instruction id; nullptr when the id has no rule of that kind.
const BinaryRule* find_binary_rule(uint32_t id);
const UnaryRule* find_unary_rule(uint32_t id);
const BranchRule* find_branch_rule(uint32_t id);
const StoreRule* find_store_rule(uint32_t id);

} // namespace N64Zarn
