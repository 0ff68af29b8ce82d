/*
 * Checks how transform groups travel from the RSP's stacks into the draw data. A group set on the
 * modelview or projection stack is attached to the transforms when vertices are loaded, and the
 * draw data then refers to it by index. With the last argument of setTransformGroup true, the
 * first is a matrix address instead of an id, and the call edits a group already attached. Both
 * the RSP's extended state and the workload are reset between frames.
 */
#include <gtest/gtest.h>

#include "dl_fixture.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

TransformGroup fields(uint8_t position, uint8_t editable) {
    TransformGroup g;
    g.position = position;
    g.editable = editable;
    return g;
}

TEST(TransformGroups, StackPushReplaceAndPop) {
    Rig rig;
    RSP& rsp = rig.rsp();
    rsp.setTransformGroup(10, false, false, fields(1, 0), false);
    rsp.setTransformGroup(11, false, false, fields(3, 0), false);
    EXPECT_EQ(rsp.modelGroupStackSize, 1);
    EXPECT_EQ(rsp.modelGroupStack[0].id, 11u);
    EXPECT_EQ(rsp.modelGroupStack[0].position, 3);

    // The second argument pushes; the two calls before replaced the top entry instead.
    rsp.setTransformGroup(12, true, false, fields(0, 0), false);
    EXPECT_EQ(rsp.modelGroupStackSize, 2);
    rsp.modelGroupChanged = 0;
    // Popping three from a depth of two stops at the bottom entry, which always stays. The flag is
    // cleared by hand beforehand so that it reflects this pop alone.
    rsp.popTransformGroup(3, false);
    EXPECT_EQ(rsp.modelGroupStackSize, 1);
    EXPECT_EQ(rsp.modelGroupChanged, 1);
    rsp.modelGroupChanged = 0;
    // With nothing left to pop, the group in force is the same and the flag stays clear.
    rsp.popTransformGroup(1, false);
    EXPECT_EQ(rsp.modelGroupChanged, 0);

    // Pushing past the limit keeps the depth and overwrites the top entry, so the last id, 299, is
    // found there.
    for (int i = 0; i < 300; ++i) rsp.setTransformGroup(uint32_t(i), true, true, fields(0, 0), false);
    EXPECT_EQ(rsp.projGroupStackSize, RSP::kGroupStackDepth);
    EXPECT_EQ(rsp.projGroupStack[RSP::kGroupStackDepth - 1].id, 299u);
}

TEST(TransformGroups, AttachedToTransformsAndResetEachFrame) {
    Rig rig;
    RSP& rsp = rig.rsp();
    GBI f3dex;
    setupGBIFamily(f3dex, GBIUCode::F3DEX);
    rsp.setGBI(&f3dex);
    rig.fixedMatrix(0x100, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    rsp.setTransformGroup(0x55, false, false, fields(1, 1), false);
    rsp.setTransformGroup(0x66, false, true, fields(0, 1), false);
    rsp.matrix(0x100, uint8_t(rsp.loadFlag | rsp.projectionFlag));
    rsp.matrix(0x100, uint8_t(rsp.loadFlag));
    // Loading a vertex is what puts the current matrices and their groups into the draw data.
    rsp.setVertex(0x200, 1, 0);
    DrawData& d = rig.data();
    ASSERT_EQ(d.transformGroups.size(), 2u);
    ASSERT_EQ(d.worldTransformGroups.size(), 1u);
    ASSERT_EQ(d.projTransformGroups.size(), 1u);
    EXPECT_EQ(d.transformGroups[d.worldTransformGroups[0]].id, 0x55u);
    EXPECT_EQ(d.transformGroups[d.projTransformGroups[0]].id, 0x66u);

    // Edit by the address the modelview came from: only editable records, never their id.
    rsp.setTransformGroup(0x100, false, false, fields(3, 0), true);
    EXPECT_EQ(d.transformGroups[d.worldTransformGroups[0]].position, 3);
    EXPECT_EQ(d.transformGroups[d.worldTransformGroups[0]].id, 0x55u);
    EXPECT_EQ(d.transformGroups[d.worldTransformGroups[0]].editable, 0);
    rsp.setTransformGroup(0x100, false, false, fields(2, 0), true); // no longer editable
    EXPECT_EQ(d.transformGroups[d.worldTransformGroups[0]].position, 3);
    // A copy, since d refers to the live data that the next call could alter.
    const auto before = d.transformGroups;
    rsp.setTransformGroup(0x7000, false, false, fields(0, 1), true); // an address no transform used
    EXPECT_EQ(d.transformGroups, before);

    rsp.resetExtended();
    rig.state->workload().reset();
    rig.fixedMatrix(0x140, {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    rsp.matrix(0x140, uint8_t(rsp.loadFlag));
    rsp.setVertex(0x200, 1, 0);
    EXPECT_TRUE(d.transformGroups.empty()); // untagged: no group appended since the reset
    EXPECT_EQ(rsp.modelGroupStack[0].id, 0xFFFFFFFFu);
}

} // namespace
