/*
 * Checks matrix, decomposition, interpolation, random-number and fixed-point routines against
 * closed formulas, hand-built cases and seeded random matrices. Points are row vectors, p' = p *
 * M, so the leftmost factor of a product acts first and translation sits in row 3. Local helpers
 * build the scales, rotations and random transforms that feed the inverse, split, decomposition
 * and blending checks. The interpolation tests depend on call order: update calls set the flags,
 * then the previous matrix is stored before the current one.
 */
#include "prism/math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace Prism;

namespace {

constexpr float Pi = 3.14159265358979f;

void expectNear(const float4x4& a, const float4x4& b, float tolerance, const char* what = "") {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            EXPECT_NEAR(a[i][j], b[i][j], tolerance) << what << " element " << i << "," << j;
        }
    }
}

float4x4 scaleMatrix(float x, float y, float z) {
    float4x4 m = identityMatrix();
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}

// A unit quaternion's rotation written out from the axis-angle formula, rows as the images of
// the unit vectors under p' = p * M.
float4x4 axisAngleMatrix(float4 axis, float angle) {
    // The axis must have length 1, or the products below would add a scale to the rotation.
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    float4x4 m = identityMatrix();
    // Column-vector rotation matrix R; rows of our matrix are R's columns.
    const float r[3][3] = {
        {t * x * x + c, t * x * y - s * z, t * x * z + s * y},
        {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
        {t * x * z - s * y, t * y * z + s * x, t * z * z + c},
    };
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            m[i][j] = r[j][i];
        }
    }
    return m;
}

struct RandomMatrices {
    // The fixed seed repeats the same draws on each run, and each new object starts the sequence
    // afresh.
    std::mt19937 rng{1234};
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    float4 unitAxis() {
        float4 a{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), 0};
        const float len = length3(a);
        return {a.x / len, a.y / len, a.z / len, 0};
    }
    // Translation * rotation * scale, in the order points meet them: scale first.
    float4x4 rigidScaled(bool allowMirror) {
        // Sizes from 0.5 to 2 keep the determinant at 0.125 or more in size, so the matrix can be
        // inverted.
        float sx = uniform(0.5f, 2.0f), sy = uniform(0.5f, 2.0f), sz = uniform(0.5f, 2.0f);
        if (allowMirror && uniform(0, 1) < 0.5f) {
            sx = -sx;
        }
        return scaleMatrix(sx, sy, sz) * axisAngleMatrix(unitAxis(), uniform(-3.0f, 3.0f)) *
               translationMatrix({uniform(-50, 50), uniform(-50, 50), uniform(-50, 50), 1});
    }
};

} // namespace

TEST(Matrix, ConstructionAndTests) {
    const float4x4& id = identityMatrix();
    EXPECT_TRUE(isIdentity(id));
    EXPECT_TRUE(isAffine(id));
    EXPECT_FALSE(hasScaledW(id));

    const float4x4 t = translationMatrix({1, 2, 3, 9});
    EXPECT_EQ(t.row(3).x, 1);
    // The w of 9 passed in is dropped; the corner stays 1, which keeps the matrix affine.
    EXPECT_EQ(t.row(3).w, 1);
    const float4 moved = float4{1, 1, 1, 1} * t;
    EXPECT_EQ(moved.x, 2);
    EXPECT_EQ(moved.z, 4);
    EXPECT_FALSE(isIdentity(t));

    // A quarter turn about y takes x to -z (row vectors), about x takes y to -z.
    const float4 ry = float4{1, 0, 0, 1} * rotationMatrixY(Pi / 2);
    // Row 0 of the matrix is the image of x, here (0, 0, 1), so x lands on +z. The next check
    // reads the matching term, z moving towards -x.
    EXPECT_NEAR(ry.z, 1.0f, 1e-6f);
    EXPECT_NEAR(rotationMatrixY(0.3f)[2][0], -std::sin(0.3f), 1e-7f);
    const float4 rx = float4{0, 1, 0, 1} * rotationMatrixX(Pi / 2);
    EXPECT_NEAR(rx.z, -1.0f, 1e-6f);

    float4x4 w = id;
    w[3][3] = 0;
    EXPECT_FALSE(hasScaledW(w));
    EXPECT_FALSE(isAffine(w));
    w[3][3] = 0.5f;
    EXPECT_TRUE(hasScaledW(w));

    float4x4 a = id, b = id;
    b[0][1] = 2;
    b[3][0] = -1;
    // The distance is a sum of absolute differences: 2 + 1 = 3, where a Euclidean length would be
    // about 2.24.
    EXPECT_FLOAT_EQ(matrixDistance(a, b), 3.0f);
    const float4x4 half = lerpMatrix(a, b, 0.5f);
    EXPECT_FLOAT_EQ(half[0][1], 1.0f);
    EXPECT_FLOAT_EQ(half[3][0], -0.5f);

    // The scale is the left factor, so it just stretches rows: row 1 has length 3. Normalising
    // leaves the pure rotation, whose trace is 1 + 2 cos(angle).
    const float3x4 rows = normalizeRows3x3(upper3x3(scaleMatrix(2, 3, 4) * rotationMatrixY(0.4f)));
    EXPECT_NEAR(length3(rows.rows[1]), 1.0f, 1e-6f);
    EXPECT_EQ(rows.rows[0].w, 0.0f);
    EXPECT_NEAR(trace3x3(rows), 1 + 2 * std::cos(0.4f), 1e-6f);
}

TEST(Matrix, LerpParts) {
    float4x4 a, b;
    // All zeros against all ones shows where an element came from: 0.25 was blended, 1 was copied
    // from the second matrix.
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            a[i][j] = 0;
            b[i][j] = 1;
        }
    }
    struct Case {
        bool rotation, translation, perspective;
    } cases[] = {
        {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}, {false, false, false}};
    for (const Case& c : cases) {
        const float4x4 r = lerpMatrixParts(a, b, c.rotation, c.translation, c.perspective, 0.25f);
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) {
                // The perspective flag covers the whole of column 3, corner included, so rotation
                // and translation stop at column 2.
                const bool lerped =
                    (c.perspective && j == 3) || (c.rotation && i < 3 && j < 3) || (c.translation && i == 3 && j < 3);
                EXPECT_EQ(r[i][j], lerped ? 0.25f : 1.0f) << i << "," << j;
            }
        }
    }
}

TEST(Matrix, ProjectionParameters) {
    // Right-handed perspective for row vectors: clip = (x f / aspect, y f, z a + b, -z).
    struct Case {
        float fov, aspect, zNear, zFar;
    } cases[] = {{1.0f, 1.333f, 0.5f, 100.0f}, {0.3f, 1.0f, 10.0f, 5000.0f}};
    for (const Case& c : cases) {
        const float f = 1.0f / std::tan(c.fov / 2);
        // Five elements are set below; the others must start at zero, p[3][3] included, for clip w
        // to be -z alone.
        float4x4 p;
        p[0][0] = f / c.aspect;
        p[1][1] = f;
        p[2][2] = -(c.zFar + c.zNear) / (c.zFar - c.zNear);
        p[2][3] = -1;
        p[3][2] = -2 * c.zFar * c.zNear / (c.zFar - c.zNear);
        // With a = p[2][2] and b = p[3][2], near equals b / (a - 1) and far b / (a + 1). For 0.5
        // and 100, a is about -1.01005 and b about -1.00503. The far divisor is then near -0.01,
        // which magnifies rounding in a, so the tolerances are relative.
        EXPECT_NEAR(projectionNear(p), c.zNear, c.zNear * 1e-3f);
        EXPECT_NEAR(projectionFar(p), c.zFar, c.zFar * 1e-3f);
        EXPECT_NEAR(projectionFieldOfView(p), c.fov, 1e-5f);

        // A random view times this projection splits back into the two.
        RandomMatrices random;
        for (int n = 0; n < 20; n++) {
            const float4x4 view =
                axisAngleMatrix(random.unitAxis(), random.uniform(0.1f, 3.0f)) *
                translationMatrix({random.uniform(-9, 9), random.uniform(-9, 9), random.uniform(-9, 9), 1});
            // The view has rotation and translation but no scale, so any scale found in the
            // product belongs to the projection.
            float4x4 v, q;
            splitViewProjection(view * p, v, q);
            expectNear(v, view, 2e-3f, "view");
            expectNear(q, p, 2e-3f * c.zFar, "projection");
        }
    }
    // Degenerate inputs fall back to the identity view and the input as projection.
    float4x4 zero;
    float4x4 v, q;
    splitViewProjection(zero, v, q);
    EXPECT_TRUE(isIdentity(v));
    EXPECT_EQ(q, zero);
    // The near formula would give 0 / -1 here; the expected 1e-5 keeps the result positive.
    EXPECT_EQ(projectionNear(zero), 1e-5f);
}

TEST(Matrix, InverseAndBarycentric) {
    RandomMatrices random;
    for (int n = 0; n < 20; n++) {
        const float4x4 m = random.rigidScaled(true);
        bool ok = false;
        const float4x4 inv = inverseMatrix(m, &ok);
        EXPECT_TRUE(ok);
        expectNear(m * inv, identityMatrix(), 1e-4f);
    }
    // (1, 1) is 0.25 of (0, 0) plus 0.25 of (4, 0) plus 0.5 of (0, 2); the weight not returned is
    // 1 less the other two.
    const float2 bc = barycentricCoordinates({1, 1}, {0, 0}, {4, 0}, {0, 2});
    EXPECT_FLOAT_EQ(bc.x, 0.25f);
    EXPECT_FLOAT_EQ(bc.y, 0.5f);
}

TEST(Matrix, Approximations) {
    for (float x = -1.0f; x <= 1.0f; x += 0.01f) {
        EXPECT_NEAR(approximateAcos(x), std::acos(x), 2e-4f) << x;
    }
    // The range spans more than three full turns, so angles outside one period are covered too.
    for (float a = -10.0f; a <= 10.0f; a += 0.05f) {
        EXPECT_NEAR(approximateSin(a), std::sin(a), 2e-4f) << a;
    }
}

TEST(Decomposition, ComposeInvertsDecomposeOnRandomMatrices) {
    RandomMatrices random;
    int flipped = 0;
    for (int n = 0; n < 200; n++) {
        float4x4 m = random.rigidScaled(true);
        // Shear and, for half of them, a projective column.
        m[1][0] += random.uniform(-0.5f, 0.5f);
        m[2][1] += random.uniform(-0.5f, 0.5f);
        if (n % 2 == 1) {
            m[0][3] = random.uniform(-0.1f, 0.1f);
            m[1][3] = random.uniform(-0.1f, 0.1f);
            m[2][3] = random.uniform(-0.1f, 0.1f);
            m[3][3] = 1.0f;
        }
        const MatrixDecomposition d(m);
        ASSERT_EQ(d.valid, 1);
        flipped += d.flipped;
        EXPECT_NEAR(length4(d.rotation), 1.0f, 1e-5f);
        // Even rounds keep 0, 0, 0, 1 in the last column, so the perspective part must come out
        // exactly neutral.
        if (n % 2 == 0) {
            EXPECT_EQ(d.perspective.w, 1.0f);
            EXPECT_EQ(d.perspective.x, 0.0f);
        }
        // Translations reach 50 in size, hence the factor; it allows 0.01, a hundred times the
        // bound used on the 3x3 part below.
        expectNear(composeMatrix(d), m, 2e-4f * 50, "round trip");
        // Against a looser bound on the rotation and scale part alone, which is not scaled by
        // the translation's size.
        const float4x4 back = composeMatrix(d);
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) {
                EXPECT_NEAR(back[i][j], m[i][j], 1e-4f);
            }
        }
    }
    // Both outcomes must occur among the 200 matrices, or the round trip would have covered one
    // handedness alone.
    EXPECT_GT(flipped, 0);
    EXPECT_LT(flipped, 200);
}

TEST(Decomposition, KnownParts) {
    // Rotation, scale and skew put together by hand decompose into those parts.
    const float4 axis{0.0f, 0.6f, 0.8f, 0.0f};
    const float angle = 1.1f;
    float4x4 skewed = identityMatrix();
    skewed[1][0] = 0.3f; // XY shear: row 1 gains a share of row 0
    const float4x4 m = scaleMatrix(2, 3, 4) * skewed * axisAngleMatrix(axis, angle) * translationMatrix({5, 6, 7, 1});
    const MatrixDecomposition d(m);
    ASSERT_EQ(d.valid, 1);
    EXPECT_EQ(d.flipped, 0);
    EXPECT_NEAR(d.scale.x, 2, 1e-5f);
    EXPECT_NEAR(d.scale.y, 3, 1e-5f);
    EXPECT_NEAR(d.scale.z, 4, 1e-5f);
    // Before the rotation row 1 is (0.9, 3, 0); 0.9 divided by that row's scale of 3 gives back
    // the shear of 0.3.
    EXPECT_NEAR(d.skew.z, 0.3f, 1e-5f);
    EXPECT_NEAR(d.skew.x, 0, 1e-6f);
    EXPECT_NEAR(d.translation.x, 5, 1e-6f);
    EXPECT_NEAR(d.translation.z, 7, 1e-6f);
    const float s = std::sin(angle / 2);
    // q and -q are the same rotation, so the sign is chosen to make w non-negative before
    // comparing with the half-angle form.
    const float sign = d.rotation.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * d.rotation.x, axis.x * s, 1e-5f);
    EXPECT_NEAR(sign * d.rotation.y, axis.y * s, 1e-5f);
    EXPECT_NEAR(sign * d.rotation.z, axis.z * s, 1e-5f);
    EXPECT_NEAR(sign * d.rotation.w, std::cos(angle / 2), 1e-5f);
}

TEST(Decomposition, Failures) {
    float4x4 noW = identityMatrix();
    noW[3][3] = 0;
    EXPECT_EQ(MatrixDecomposition(noW).valid, 0);

    float4x4 flat = identityMatrix();
    // A zero z scale makes the determinant 0: one direction is lost, and its rotation and scale
    // cannot be recovered.
    flat[2][2] = 0;
    EXPECT_EQ(MatrixDecomposition(flat).valid, 0);

    const MatrixDecomposition mirror(scaleMatrix(-1, 1, 1));
    ASSERT_EQ(mirror.valid, 1);
    EXPECT_EQ(mirror.flipped, 1);
    // A mirror comes out as three negative scales plus a rotation. The quaternion with x = 1 and w
    // = 0 is a half turn about x, diag(1, -1, -1); times -1 that is diag(-1, 1, 1), the input.
    EXPECT_EQ(mirror.scale.x, -1);
    EXPECT_EQ(mirror.scale.y, -1);
    EXPECT_EQ(mirror.scale.z, -1);
    EXPECT_EQ(mirror.rotation.x, 1);
    EXPECT_EQ(mirror.rotation.y, 0);
    EXPECT_EQ(mirror.rotation.z, 0);
    EXPECT_EQ(mirror.rotation.w, 0);
}

TEST(Decomposition, Interpolation) {
    MatrixDecomposition prev(axisAngleMatrix({1, 0, 0, 0}, 0.2f) * translationMatrix({1, 2, 3, 1}));
    MatrixDecomposition cur(scaleMatrix(2, 2, 2) * axisAngleMatrix({1, 0, 0, 0}, 1.0f) *
                            translationMatrix({5, 6, 7, 1}));
    prev.perspective = {0.1f, 0, 0, 1};

    const MatrixDecomposition atPrev = interpolateDecompositions(prev, cur, 0.0f, true, true, true, true, true, true);
    EXPECT_EQ(atPrev.valid, 1);
    EXPECT_FLOAT_EQ(atPrev.translation.x, 1);
    EXPECT_NEAR(atPrev.rotation.x, prev.rotation.x, 1e-6f);
    EXPECT_FLOAT_EQ(atPrev.scale.x, 1);
    EXPECT_FLOAT_EQ(atPrev.perspective.x, 0.1f);

    // With the part flags off, even weight 0 gives the current decomposition and not the previous
    // one.
    const MatrixDecomposition none =
        interpolateDecompositions(prev, cur, 0.0f, false, false, false, false, false, true);
    EXPECT_FLOAT_EQ(none.translation.x, 5);
    EXPECT_FLOAT_EQ(none.rotation.x, cur.rotation.x);
    EXPECT_FLOAT_EQ(none.scale.x, 2);
    EXPECT_FLOAT_EQ(none.perspective.x, 0);

    // Halfway about one axis: q = prev + k (cur - prev), k = sin(w theta) / sin(theta), theta the
    // angle between the two quaternions (half turn angles 0.1 and 0.5), then normalised.
    const MatrixDecomposition mid = interpolateDecompositions(prev, cur, 0.5f, true, true, true, true, true, true);
    // k is about 0.5102, not 0.5, which puts x near 0.2995 against 0.2955 for the plain average, a
    // gap the 2e-4 tolerance can tell.
    const double k = std::sin(0.5 * 0.4) / std::sin(0.4);
    const double qx = std::sin(0.1) + k * (std::sin(0.5) - std::sin(0.1));
    const double qw = std::cos(0.1) + k * (std::cos(0.5) - std::cos(0.1));
    EXPECT_NEAR(mid.rotation.x, qx / std::hypot(qx, qw), 2e-4f);
    EXPECT_NEAR(mid.rotation.w, qw / std::hypot(qx, qw), 2e-4f);
    const MatrixDecomposition linear =
        interpolateDecompositions(prev, cur, 0.5f, false, true, false, false, false, false);
    const double lx = (std::sin(0.1) + std::sin(0.5)) / 2, lw = (std::cos(0.1) + std::cos(0.5)) / 2;
    EXPECT_NEAR(linear.rotation.x, lx / std::hypot(lx, lw), 1e-5f);
    EXPECT_FLOAT_EQ(mid.translation.y, 4);
    EXPECT_FLOAT_EQ(mid.scale.z, 1.5f);

    // Equal rotations: no angle, the plain weight, still unit length.
    const MatrixDecomposition same = interpolateDecompositions(prev, prev, 0.7f, true, true, true, true, true, true);
    // With theta 0, sin(w theta) / sin(theta) would be 0 / 0, and a NaN would fail these checks.
    EXPECT_NEAR(length4(same.rotation), 1.0f, 1e-6f);
    EXPECT_NEAR(same.rotation.x, prev.rotation.x, 1e-6f);

    // Opposite signs of one rotation take the short way.
    MatrixDecomposition negated = cur;
    negated.rotation = -cur.rotation;
    const MatrixDecomposition shortWay =
        interpolateDecompositions(prev, negated, 0.5f, false, true, false, false, false, false);
    // Midway between half angles 0.1 and 0.5 is 0.3. Averaging without matching the signs first
    // would give about 0.955. The absolute value accepts either sign of the quaternion.
    EXPECT_NEAR(std::fabs(shortWay.rotation.x), std::sin(0.3f), 2e-3f);
}

TEST(TransformInterpolation, EndsMatchBothMatrices) {
    RandomMatrices random;
    for (int n = 0; n < 50; n++) {
        const float4x4 p = random.rigidScaled(true);
        const float4x4 c = random.rigidScaled(true);
        TransformInterpolation t;
        // Mode 1 asks for interpolation outright, so a pair of unrelated random matrices is
        // blended and not treated as a cut.
        t.updateTranslation(p, c, 1);
        t.updateRotation(p, c, 1, 1, 1);
        t.setPerspective(1);
        // p goes in first, so that c ends up in the current slot and p in the other one.
        t.storeDecomposition(p, true);
        t.storeDecomposition(c, true);
        float4x4 out;
        t.interpolate(out, 0.0f, p, c, true);
        expectNear(out, p, 1e-3f, "w=0");
        t.interpolate(out, 1.0f, p, c, true);
        expectNear(out, c, 1e-3f, "w=1");
    }
}

TEST(TransformInterpolation, FlippedPairUsesHalfTurn) {
    const float4x4 p = identityMatrix();
    const float4x4 c = scaleMatrix(-1, 1, 1);
    TransformInterpolation t;
    t.updateRotation(p, c, 1, 1, 1);
    t.storeDecomposition(p, true);
    t.storeDecomposition(c, true);
    EXPECT_EQ(t.currentSlot, 0);
    // p has scales of 1 and no turn, while c has scales of -1 and a half turn about x. Both ends
    // must still come back although the parts differ this much.
    EXPECT_NE(t.slots[0].flipped, t.slots[1].flipped);
    float4x4 out;
    t.interpolate(out, 0.0f, p, c, true);
    expectNear(out, p, 1e-5f, "w=0");
    t.interpolate(out, 1.0f, p, c, true);
    expectNear(out, c, 1e-5f, "w=1");
}

TEST(TransformInterpolation, ElementWiseWithoutDecomposition) {
    const float4x4 p = translationMatrix({0, 0, 0, 1});
    const float4x4 c = rotationMatrixY(1.0f) * translationMatrix({10, 0, 0, 1});
    TransformInterpolation t;
    t.updateTranslation(p, c, 1);
    t.updateRotation(p, c, 0, 0, 0);
    // Passing false skips the decomposition and leaves the slot invalid, so the blend below works
    // on matrix elements.
    t.storeDecomposition(p, false);
    t.storeDecomposition(c, false);
    EXPECT_EQ(t.useDecomposition, 0);
    EXPECT_EQ(t.slots[t.currentSlot].valid, 0);
    float4x4 out;
    t.interpolate(out, 0.5f, p, c, true);
    EXPECT_FLOAT_EQ(out[3][0], 5.0f);
    EXPECT_EQ(out[0][0], c[0][0]); // rotation taken from the current matrix

    // A singular matrix makes its slot invalid even when decomposing.
    float4x4 singular = identityMatrix();
    singular[3][3] = 0;
    t.storeDecomposition(singular, true);
    EXPECT_EQ(t.slots[t.currentSlot].valid, 0);
}

TEST(TransformInterpolation, AutomaticModes) {
    // One object serves the whole test because mode 2 compares a step with the one before it;
    // reordering the translation calls changes the answers.
    TransformInterpolation t;
    const float4x4 a = translationMatrix({0, 0, 0, 1});
    const float4x4 b = translationMatrix({1, 0, 0, 1});
    const float4x4 c = translationMatrix({2, 0, 0, 1});
    const float4x4 jump = translationMatrix({-200, 0, 0, 1});

    float4 d = t.updateTranslation(a, b, 2);
    EXPECT_FLOAT_EQ(d.x, 1);
    EXPECT_EQ(t.interpolateTranslation, 0); // no earlier step to compare with
    d = t.updateTranslation(b, c, 2);
    EXPECT_EQ(t.interpolateTranslation, 1); // steady motion
    t.updateTranslation(c, jump, 2);
    // The step goes from +1 to -202, reversed and far longer, so blending would sweep across the
    // jump.
    EXPECT_EQ(t.interpolateTranslation, 0); // a cut backwards
    EXPECT_FLOAT_EQ(t.translationDelta.x, -202);

    t.updateTranslation(a, b, 0);
    // Mode 0 also clears the stored delta, though a to b is a move of 1.
    EXPECT_EQ(t.interpolateTranslation, 0);
    EXPECT_EQ(t.translationDelta.x, 0);

    // The three modes are for rotation, scale and skew, in that order.
    t.updateRotation(identityMatrix(), identityMatrix(), 2, 2, 0);
    EXPECT_EQ(t.interpolateRotation, 1);
    EXPECT_EQ(t.interpolateScale, 1);
    EXPECT_EQ(t.interpolateSkew, 0);
    EXPECT_EQ(t.rotationAngle, 0.0f);
    t.updateRotation(identityMatrix(), scaleMatrix(3, 3, 3) * rotationMatrixY(0.5f), 2, 0, 1);
    // The angle must be read with the scale of 3 removed: the raw trace is about 8.27, while 1 + 2
    // cos(angle) cannot exceed 3.
    EXPECT_NEAR(t.rotationAngle, 0.5f, 1e-4f);
    EXPECT_EQ(t.interpolateScale, 0);
    EXPECT_EQ(t.interpolateSkew, 1);
    t.updateRotation(identityMatrix(), identityMatrix(), 0, 1, 0);
    EXPECT_EQ(t.interpolateRotation, 0);
    EXPECT_EQ(t.interpolateScale, 1);
}

TEST(RandomGenerator, LinearCongruence) {
    RandomGenerator r;
    // From a state of 0, one step leaves just the added constant; its low 24 bits, 7271263, over
    // 2^24 give about 0.4334.
    EXPECT_FLOAT_EQ(r.next(), static_cast<float>(1013904223u & 0xFFFFFF) / 16777216.0f);
    EXPECT_EQ(r.state, 1013904223u);
    const uint32_t expected = 1013904223u * 1664525u + 1013904223u;
    r.next();
    EXPECT_EQ(r.state, expected);
    for (int i = 0; i < 1000; i++) {
        const float v = r.next();
        EXPECT_GE(v, 0.0f);
        // A 24-bit integer fits a float exactly, so the largest result is 1 - 2^-24 and rounding
        // cannot lift it to 1.
        EXPECT_LT(v, 1.0f);
    }
}

namespace {

// 64 bytes as RDRAM holds them: each big-endian word of the console's layout as one host word.
struct FixedMatrixImage {
    // The 16 integer halves come first, then the 16 fraction halves, both row by row. Element
    // [1][2] has k = 6: its integer half is the upper part of words[3], and its fraction, half 22,
    // the upper part of words[11].
    uint32_t words[16];
    void set(int row, int column, int32_t value1616) {
        const int k = row * 4 + column;
        setHalf(k, static_cast<uint16_t>(static_cast<uint32_t>(value1616) >> 16));
        setHalf(16 + k, static_cast<uint16_t>(value1616 & 0xFFFF));
    }
    void setHalf(int k, uint16_t h) {
        uint32_t& w = words[k / 2];
        // The even half comes first in big-endian order and so takes the upper 16 bits; the mask
        // keeps its neighbour.
        w = (k % 2 == 0) ? ((w & 0x0000FFFFu) | (uint32_t(h) << 16)) : ((w & 0xFFFF0000u) | h);
    }
};

} // namespace

TEST(FixedMatrix, Conversion) {
    struct Case {
        int row, column;
        int32_t bits;
        float value;
    } cases[] = {
        {0, 0, 0x00010000, 1.0f},
        {0, 1, static_cast<int32_t>(0xFFFE8000), -1.5f},
        {1, 2, 0x00004000, 0.25f},
        {2, 3, -1, -1.0f / 65536},
        {3, 0, 0x7FFFFFFF, 32768.0f - 1.0f / 65536},
        {3, 3, static_cast<int32_t>(0x80000000), -32768.0f},
        {3, 1, 0x00012345, 1.0f + 0x2345 / 65536.0f},
    };
    // Zeroed first, because setHalf keeps the other half of a word and elements not set are
    // expected to read 0.
    FixedMatrixImage image{};
    for (const Case& c : cases) {
        image.set(c.row, c.column, c.bits);
    }
    const float4x4 m = convertFixedMatrix(image.words);
    for (const Case& c : cases) {
        // The integer half is signed and the fraction adds upwards: 0xFFFE8000 is -2 + 0.5 = -1.5.
        // 0x7FFFFFFF has 31 significant bits, more than a float holds, so the comparison has to
        // allow for rounding.
        EXPECT_FLOAT_EQ(m[c.row][c.column], c.value) << c.row << "," << c.column;
    }
    EXPECT_EQ(m[1][1], 0.0f);
}

TEST(FixedMatrix, SetHalves) {
    struct Case {
        float before;
        bool integer;
        uint16_t half;
        float after;
    } cases[] = {
        {1.5f, true, 3, 3.5f},
        {-1.5f, true, 5, 5.5f},        // 0xFFFE8000: the fraction 0x8000 stays
        {0.25f, true, 0xFFFF, -0.75f}, // integer half -1
        {2.25f, false, 0x8000, 2.5f},
        {-1.5f, false, 0x0000, -2.0f}, // integer half 0xFFFE is -2
        {7.0f, false, 0xFFFF, 7.0f + 65535.0f / 65536},
    };
    for (const Case& c : cases) {
        float4x4 m;
        m[2][1] = c.before;
        // 0xFFFF means -1 as an integer half but 65535 / 65536 as a fraction, hence the signed
        // cast on one side alone. Putting -1 over 0.25 keeps the fraction and gives -0.75.
        const float r = c.integer ? setMatrixIntegerPart(m, 2, 1, static_cast<int16_t>(c.half))
                                  : setMatrixFractionPart(m, 2, 1, c.half);
        EXPECT_FLOAT_EQ(r, c.after) << c.before << (c.integer ? " integer " : " fraction ") << c.half;
        // The return value must be the very one written into the matrix, so this check is exact.
        EXPECT_EQ(m[2][1], r);
    }
}
