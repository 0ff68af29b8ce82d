// Transform groups: tags on world transforms and projections for frame interpolation.
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"

namespace Prism {

// Tags matrices with transform groups in one of two ways. By default the group goes on the model
// or projection group stack and raises that stack's changed flag. When editing by address, id is a
// segmented matrix address instead, and groups already recorded in the current workload for that
// address are patched while the stacks stay untouched.
void RSP::setTransformGroup(uint32_t id, bool push, bool projection, const TransformGroup& fields, bool editByAddress) {
    if (editByAddress) {
        DrawData& d = state->workload().drawData;
        const uint32_t physical = fromSegmentedMasked(id);
        auto [first, last] = d.transformsByAddress.equal_range(physical);
        for (auto it = first; it != last; ++it) {
            const uint32_t i = it->second;
            uint32_t groupIndex;
            if (projection && i < d.projTransformGroups.size())
                groupIndex = d.projTransformGroups[i];
            else if (i < d.worldTransformGroups.size())
                groupIndex = d.worldTransformGroups[i];
            else
                continue;
            if (groupIndex >= d.transformGroups.size()) continue;
            TransformGroup& target = d.transformGroups[groupIndex];
            // Groups not marked editable keep their recorded fields.
            if (target.editable == 1) copyTransformGroupFields(target, fields);
        }
        return;
    }
    TransformGroup* stack = projection ? projGroupStack : modelGroupStack;
    int32_t& size = projection ? projGroupStackSize : modelGroupStackSize;
    // Without a push, or on a full stack, the current top is replaced.
    if (push && size < kGroupStackDepth) ++size;
    stack[size - 1] = fields;
    stack[size - 1].id = id;
    (projection ? projGroupChanged : modelGroupChanged) = 1;
}

void RSP::popTransformGroup(uint32_t count, bool projection) {
    int32_t& size = projection ? projGroupStackSize : modelGroupStackSize;
    // Only the low byte counts, so 0x100 pops nothing, and the bottom group stays.
    for (uint32_t i = 0; i < (count & 0xFF) && size >= 2; ++i) {
        --size;
        (projection ? projGroupChanged : modelGroupChanged) = 1;
    }
}

} // namespace Prism
