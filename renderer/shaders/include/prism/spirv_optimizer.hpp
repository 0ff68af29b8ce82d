// Specialises an indexed SPIR-V module: sets its specialisation constants, folds the 32-bit integer
// and boolean work that became constant, turns constant branches and switches into jumps, deletes
// the blocks and values no longer reached and strips debug names. The module is only read; the
// new words go to the caller's buffer. Working tables are per thread and reused between runs.
#pragma once

#include <cstdint>
#include <vector>

#include "prism/spirv_module.hpp"

namespace Prism {

struct SpirvSpecialization {
    uint32_t constantId = 0;
    std::vector<uint32_t> values;
};

struct SpirvOptimizer {
    // Low 32 bits the state, high 32 bits the value of a constant.
    using Resolution = uint64_t;
    enum State : uint32_t { Unknown = 0, Constant = 1, Variable = 2 };

    struct Context {
        const SpirvModule* module = nullptr;
        uint32_t* words = nullptr;
        std::vector<uint32_t> instructionInDegrees;
        std::vector<uint32_t> instructionOutDegrees;
        std::vector<Resolution> resolutions;
        std::vector<uint32_t> labelStack;
        std::vector<uint32_t> releaseList;
        std::vector<uint32_t> releaseStack;
        std::vector<uint32_t> blockReleased;
        std::vector<uint32_t> phiDropped;
    };

    // False on failure, with the output left as far as it was rewritten.
    static bool run(const SpirvModule& module, const SpirvSpecialization* specializations, uint32_t count,
                    std::vector<uint8_t>& output, bool optimize);

    static bool updatePhi(uint32_t phiInstructionIndex, Context& c);
    static void releaseUses(Context& c, std::vector<uint32_t>& ids);
    static void removeUnusedBlock(uint32_t labelId, Context& c);
};

} // namespace Prism
