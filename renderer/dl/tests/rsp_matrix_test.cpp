/*
 * Checks how the RSP loads, multiplies, stacks and patches its matrices. A test writes a matrix
 * into the rig's memory, hands its address to the RSP and compares the stacks with reference
 * products from refMul. Vectors are rows, so a new matrix goes on the left of the one it
 * multiplies. A projection level holds a view part, a projection part and a combined matrix, and
 * setVertex is what appends the resulting world transform to the draw data.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dl_fixture.hpp"

using namespace Prism;
using dl_test::refMul;
using dl_test::Rig;
using dl_test::toMatrix;

namespace {

void expectNear(const float4x4& a, const float4x4& b, float eps = 1e-4f) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << r << "," << c;
    }
}

// The rsp reference is bound from rig, so rig must stay declared before it. The load, projection
// and push bits are read back from the RSP after SetUp has chosen the GBI, not fixed here.
struct MatrixTest : ::testing::Test {
    Rig rig;
    GBI f3dex;
    RSP& rsp = rig.rsp();
    void SetUp() override {
        setupGBIFamily(f3dex, GBIUCode::F3DEX);
        rsp.setGBI(&f3dex);
    }
    uint8_t load() const { return uint8_t(rsp.loadFlag); }
    uint8_t proj() const { return uint8_t(rsp.projectionFlag); }
    uint8_t push() const { return uint8_t(rsp.pushFlag); }
};

// These values are exact in 16.16 fixed point. -2.25 is stored as integer half -3 and fraction
// half 0xC000, so a loader that joins the halves with the wrong sign fails.
const float kA[4][4] = {{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3.5f, -2.25f, 1, 1}};
const float kB[4][4] = {{0.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}};

TEST_F(MatrixTest, FixedPointMatricesLoadAndMultiply) {
    rig.fixedMatrix(0x100, kA);
    rig.fixedMatrix(0x140, kB);
    rsp.matrix(0x100, load());
    expectNear(rsp.modelMatrixStack[0], toMatrix(kA));
    rsp.matrix(0x140, 0);
    // Without the load flag the new matrix multiplies from the left. The last row of kB, (10, 20,
    // 30, 1), times kA gives the translation (13.5, 37.75, 31).
    expectNear(rsp.modelMatrixStack[0], refMul(toMatrix(kB), toMatrix(kA)));
    EXPECT_EQ(rsp.modelMatrixPhysicalAddressStack[0], 0x140u);
    EXPECT_EQ(rsp.modelViewProjChanged, 1);
}

TEST_F(MatrixTest, ModelviewStackPushPopAndDepth) {
    rig.fixedMatrix(0x100, kA);
    rig.fixedMatrix(0x140, kB);
    rsp.matrix(0x100, load());
    // 31 pushes take the stack from 1 to its limit of 32. The remaining nine must not write past
    // the end or disturb the bottom entry.
    for (int i = 0; i < 40; ++i) rsp.matrix(0x140, uint8_t(push() | load()));
    EXPECT_EQ(rsp.modelMatrixStackSize, 32);
    expectNear(rsp.modelMatrixStack[31], toMatrix(kB));
    expectNear(rsp.modelMatrixStack[0], toMatrix(kA));

    rsp.modelViewProjChanged = 0;
    rsp.popMatrix(0);
    EXPECT_EQ(rsp.modelMatrixStackSize, 32);
    EXPECT_EQ(rsp.modelViewProjChanged, 0);
    rsp.popMatrix(30);
    EXPECT_EQ(rsp.modelMatrixStackSize, 2);
    rsp.popMatrix(5);
    EXPECT_EQ(rsp.modelMatrixStackSize, 1);
    // The count has to be limited before it is subtracted: 1 - 0xFFFFFFFF wraps to 2 in 32 bits,
    // which would grow the stack.
    rsp.popMatrix(0xFFFFFFFF);
    EXPECT_EQ(rsp.modelMatrixStackSize, 1);
}

TEST_F(MatrixTest, ProjectionLoadsSplitOnlyCombinedMatrices) {
    // A view (rotation about Y and a translation) times a perspective projection.
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const float view[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {5, -3, -0.5f, 1}};
    const float persp[4][4] = {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1.01f, -1}, {0, 0, -2.0f, 0}};
    const float4x4 combined = refMul(toMatrix(view), toMatrix(persp));
    // Row 3 of the view times column 3 of the projection is -0.5 * -1 = 0.5. A corner that is
    // neither 0 nor 1 is what gets a loaded matrix split into view and projection.
    ASSERT_FLOAT_EQ(combined.m[3][3], 0.5f);
    rig.floatMatrix(0x200, combined);
    rsp.matrixFloat(0x200, uint8_t(proj() | load()));
    const float4x4& v = rsp.viewMatrixStack[0];
    const float4x4& p = rsp.projMatrixStack[0];
    expectNear(rsp.viewProjMatrixStack[0], combined);
    expectNear(refMul(v, p), combined, 1e-3f);
    EXPECT_EQ(p.m[2][3], -1.0f);
    EXPECT_EQ(p.m[3][3], 0.0f);

    // With a corner of 0 or 1 the matrix goes whole into the projection part. The view part must
    // return to identity, because the split above left a rotation in it.
    for (float w : {0.0f, 1.0f}) {
        float4x4 m = toMatrix(persp);
        m.m[3][3] = w;
        rig.floatMatrix(0x200, m);
        rsp.matrixFloat(0x200, uint8_t(proj() | load()));
        EXPECT_TRUE(isIdentity(rsp.viewMatrixStack[0])) << w;
        expectNear(rsp.projMatrixStack[0], m);
    }
    EXPECT_EQ(rsp.projectionChanged, 1);
}

TEST_F(MatrixTest, ProjectionMultiplyPicksThePart) {
    rig.floatMatrix(0x200, toMatrix({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -1}, {0, 0, 0, 0}}));
    rsp.matrixFloat(0x200, uint8_t(proj() | load()));
    const float4x4 p0 = rsp.projMatrixStack[0];
    // An affine matrix multiplies into the view part, a projective one into the projection part.
    rig.floatMatrix(0x240, toMatrix(kB));
    // The last column of kB is 0, 0, 0, 1, which makes it affine; skew below has 0.5 in that
    // column and so counts as projective.
    rsp.matrixFloat(0x240, proj());
    expectNear(rsp.viewMatrixStack[0], toMatrix(kB));
    expectNear(rsp.projMatrixStack[0], p0);
    const float skew[4][4] = {{1, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    rig.floatMatrix(0x280, toMatrix(skew));
    rsp.matrixFloat(0x280, proj());
    expectNear(rsp.projMatrixStack[0], refMul(toMatrix(skew), p0));
    // The combined matrix takes each new matrix on its left in order of arrival. Here that differs
    // from view part times projection part, kB * skew * p0, so rebuilding it from the parts would
    // fail this check.
    expectNear(rsp.viewProjMatrixStack[0], refMul(toMatrix(skew), refMul(toMatrix(kB), p0)));
}

TEST_F(MatrixTest, ProjectionStackPushPop) {
    rig.floatMatrix(0x200, toMatrix(kA));
    rsp.matrixFloat(0x200, uint8_t(proj() | load()));
    for (int i = 0; i < 20; ++i) rsp.pushProjectionMatrix();
    EXPECT_EQ(rsp.projectionMatrixStackSize, 16);
    expectNear(rsp.viewProjMatrixStack[15], toMatrix(kA));
    rsp.projectionChanged = rsp.modelViewProjChanged = 0;
    // Set by hand so that the pop can be seen to clear it: a cached inverse belongs to the old
    // top.
    rsp.invViewProjValid = 1;
    rsp.popProjectionMatrix();
    EXPECT_EQ(rsp.projectionMatrixStackSize, 15);
    EXPECT_EQ(rsp.projectionChanged, 1);
    EXPECT_EQ(rsp.modelViewProjChanged, 1);
    EXPECT_EQ(rsp.invViewProjValid, 0);
    for (int i = 0; i < 20; ++i) rsp.popProjectionMatrix();
    EXPECT_EQ(rsp.projectionMatrixStackSize, 1);
}

TEST_F(MatrixTest, InsertMatrixTargetsByOffset) {
    auto element = [](int16_t integer, uint16_t fraction) {
        return float(int32_t((uint32_t(uint16_t(integer)) << 16) | fraction)) / 65536.0f;
    };
    struct Case {
        uint32_t offset;
        int which; // 0 combined, 1 projection top, 2 modelview top, -1 ignored
        int row, column;
        bool integer;
    };
    // The low six bits of the offset choose the element: the first 32 bytes hold integer halves,
    // the next 32 fraction halves, two bytes each in row order. 0xFFE4 is 0x24 into the
    // projection: a fraction, 4 / 2 = element 2, so row 0, column 2.
    const Case cases[] = {
        {0x0000, 0, 0, 0, true},  {0x0020, 0, 0, 0, false}, {0x0018, 0, 3, 0, true},  {0x003C, 0, 3, 2, false},
        {0xFFC0, 1, 0, 0, true},  {0xFFE4, 1, 0, 2, false}, {0xFF80, 2, 0, 0, true},  {0xFF88, 2, 1, 0, true},
        {0x0040, -1, 0, 0, true}, {0xFF7F, -1, 0, 0, true}, {0x8000, -1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // Clears the forced and changed flags that the previous case may have raised.
        rig.rsp().reset();
        float4x4* targets[3] = {&rsp.modelViewProjMatrix, &rsp.viewProjMatrixStack[0], &rsp.modelMatrixStack[0]};
        for (float4x4* t : targets) {
            for (auto& row : t->m) {
                for (float& e : row) e = 1.5f; // integer 1, fraction 0x8000
            }
        }
        rsp.insertMatrix(c.offset, 0x00070009);
        for (int w = 0; w < 3; ++w) {
            for (int r = 0; r < 4; ++r) {
                for (int col = 0; col < 4; ++col) {
                    float expected = 1.5f;
                    if (w == c.which && r == c.row && (col == c.column || col == c.column + 1)) {
                        // The upper half of the word goes to the first column, the lower half to
                        // the next. The half not written survives: integer 7 over 1.5 gives 7.5,
                        // while fraction 7 gives 1 + 7 / 65536.
                        const uint16_t half = col == c.column ? 7 : 9;
                        expected = c.integer ? element(int16_t(half), 0x8000) : element(1, half);
                    }
                    EXPECT_EQ(targets[w]->m[r][col], expected) << w << " " << r << "," << col;
                }
            }
        }
        EXPECT_EQ(rsp.modelViewProjForced, c.which == 0 ? 1 : 0);
        EXPECT_EQ(rsp.projectionChanged, c.which == 1 ? 1 : 0);
    }
    // An offset between two words never writes past the row.
    rsp.insertMatrix(0x001E, 0x00070009);
    // 0x1E / 2 is element 15, the last of row 3, so 7 lands there over the old fraction of 0.5 and
    // the 9 has no column left.
    EXPECT_EQ(rsp.modelViewProjMatrix.m[3][3], element(7, 0x8000));
}

TEST_F(MatrixTest, ForcedMatrixYieldsTheModelviewBehindIt) {
    rig.fixedMatrix(0x100, kA);
    const float persp[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    rig.fixedMatrix(0x140, persp);
    rsp.matrix(0x140, uint8_t(proj() | load()));
    const float4x4 forced = refMul(toMatrix(kA), toMatrix(persp));
    rig.fixedMatrix(0x180, forced.m);
    rsp.forceMatrix(0x180);
    EXPECT_EQ(rsp.modelViewProjForced, 1);
    rsp.setVertex(0x300, 0, 0);
    ASSERT_EQ(rig.data().worldTransforms.size(), 1u);
    // The modelview is recovered as the forced matrix times the inverse of the projection, which
    // works here because persp is invertible.
    expectNear(rig.data().worldTransforms[0], toMatrix(kA), 1e-3f);
    EXPECT_EQ(rsp.invViewProjValid, 1);
}

TEST_F(MatrixTest, SegmentsAndExtendedAddressing) {
    rsp.setSegment(3, 0x00123400);
    EXPECT_EQ(rsp.fromSegmented(0x03000010), 0x00123410u);
    EXPECT_EQ(rsp.fromSegmentedMasked(0x03000013), 0x00123410u);
    EXPECT_EQ(rsp.fromSegmentedMasked(0x83000013), 0x00123410u); // bit 31 is a segment bit here
    rig.state->extendedAddressing = true;
    // With extended addressing, bit 31 marks a direct address: no segment is added and the low
    // bits stay. The masked form drops bit 31 alone, while an address without that bit is still
    // segmented and aligned to 8 bytes.
    EXPECT_EQ(rsp.fromSegmented(0x80400013), 0x80400013u);
    EXPECT_EQ(rsp.fromSegmentedMasked(0x80400013), 0x00400013u);
    EXPECT_EQ(rsp.fromSegmentedMasked(0x03000013), 0x00123410u);
}

TEST_F(MatrixTest, MatricesOutsideRdramAreSkipped) {
    rig.fixedMatrix(0x100, kA);
    rsp.matrix(0x100, load());
    // Leaves 32 bytes before the end of RDRAM, half of a 64-byte matrix, so a check of the start
    // address alone would let it through.
    rsp.setSegment(2, dl_test::kRdramSize - 32);
    ::testing::internal::CaptureStderr();
    rsp.matrix(0x02000000, load());
    rsp.forceMatrix(0x02000000);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("outside RDRAM"), std::string::npos);
    expectNear(rsp.modelMatrixStack[0], toMatrix(kA));
    EXPECT_EQ(rsp.modelViewProjForced, 0);
}

TEST_F(MatrixTest, AdjustMatricesApplyToAppendedTransforms) {
    rig.fixedMatrix(0x100, kA);
    rsp.matrix(0x100, load());
    const float4x4 adjust = toMatrix(kB);
    rig.floatMatrix(0x200, adjust);
    rsp.setViewAdjustMatrix(0x200);
    expectNear(rsp.adjustMatrix, adjust);
    expectNear(refMul(rsp.invAdjustMatrix, adjust), identityMatrix());
    rsp.setVertex(0x300, 0, 0);
    // The adjustment goes on the right, so it acts after the model matrix.
    expectNear(rig.data().worldTransforms.back(), refMul(toMatrix(kA), adjust));
}

} // namespace
