/*
 * Does the matrix and quaternion arithmetic with which a transform is blended between two game
 * frames, and converts fixed-point matrices to floats. For blending, a matrix is split into
 * translation, rotation, scale, skew and perspective, the parts are mixed separately, and the
 * result is multiplied back together. TransformInterpolation keeps the last two decompositions in
 * a pair of slots and the flags that say which parts to mix. The update methods set those flags
 * and storeDecomposition swaps the slots, so both must have run for the current frame before
 * interpolate is called. Where a matrix can't be decomposed, its elements are mixed directly.
 */
#include "prism/math.hpp"

#include "saturate.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Prism {

namespace {

constexpr float Epsilon = 1.1920929e-7f; // 2^-23
constexpr float Pi = 3.14159265358979f;

// The threshold is absolute, not relative to the size of the operands. NaN compares false and so
// does not count as zero.
bool nearZero(float v) { return std::fabs(v) < Epsilon; }

float lerp(float a, float b, float w) { return a + (b - a) * w; }

bool anyNaN(const float4x4& m) {
    for (const auto& row : m.m) {
        for (float v : row) {
            if (std::isnan(v)) {
                return true;
            }
        }
    }
    return false;
}

// Signed volume spanned by the three rows: positive for a right-handed set, negative for a
// mirrored one, 0 when they lie in one plane.
float det3(const float4& a, const float4& b, const float4& c) { return dot3(a, cross3(b, c)); }

} // namespace

float length3(const float4& v) { return std::sqrt(dot3(v, v)); }
float length4(const float4& v) { return std::sqrt(dot4(v, v)); }

float4x4 operator*(const float4x4& a, const float4x4& b) {
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

float4 operator*(const float4& p, const float4x4& m) {
    float4 r;
    for (int j = 0; j < 4; j++) {
        r[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + p.w * m.m[3][j];
    }
    return r;
}

bool operator==(const float4x4& a, const float4x4& b) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            if (a.m[i][j] != b.m[i][j]) {
                return false;
            }
        }
    }
    return true;
}

const float4x4& identityMatrix() {
    static const float4x4 identity = [] {
        float4x4 m;
        for (int i = 0; i < 4; i++) {
            m.m[i][i] = 1.0f;
        }
        return m;
    }();
    return identity;
}

float4x4 translationMatrix(const float4& t) {
    float4x4 m = identityMatrix();
    m.setRow(3, {t.x, t.y, t.z, 1.0f});
    return m;
}

// A positive angle turns x towards z: at a quarter turn (1, 0, 0) becomes (0, 0, 1). This is the
// opposite sense to a positive turn about y in quaternionMatrix.
float4x4 rotationMatrixY(float a) {
    float4x4 m = identityMatrix();
    m.m[0][0] = std::cos(a);
    m.m[0][2] = std::sin(a);
    m.m[2][0] = -std::sin(a);
    m.m[2][2] = std::cos(a);
    return m;
}

// At a quarter turn (0, 1, 0) becomes (0, 0, -1), again opposite in sense to quaternionMatrix.
float4x4 rotationMatrixX(float a) {
    float4x4 m = identityMatrix();
    m.m[1][1] = std::cos(a);
    m.m[1][2] = -std::sin(a);
    m.m[2][1] = std::sin(a);
    m.m[2][2] = std::cos(a);
    return m;
}

float3x4 upper3x3(const float4x4& m) {
    float3x4 r;
    for (int i = 0; i < 3; i++) {
        r.rows[i] = {m.m[i][0], m.m[i][1], m.m[i][2], 0.0f};
    }
    return r;
}

// Rows must have a length above 0; a zero row divides 0 by 0 and comes out as NaN.
float3x4 normalizeRows3x3(const float3x4& r) {
    float3x4 out;
    for (int i = 0; i < 3; i++) {
        const float len = length3(r.rows[i]);
        out.rows[i] = {r.rows[i].x / len, r.rows[i].y / len, r.rows[i].z / len, r.rows[i].w / len};
    }
    return out;
}

float trace3x3(const float3x4& r) { return r.rows[0].x + r.rows[1].y + r.rows[2].z; }

float matrixDistance(const float4x4& a, const float4x4& b) {
    float sum = 0.0f;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            sum += std::fabs(a.m[i][j] - b.m[i][j]);
        }
    }
    return sum;
}

bool isIdentity(const float4x4& m) { return m == identityMatrix(); }

bool isAffine(const float4x4& m) {
    return m.m[0][3] == 0.0f && m.m[1][3] == 0.0f && m.m[2][3] == 0.0f && m.m[3][3] == 1.0f;
}

// True when m33 is neither about 0 (as in a perspective projection) nor about 1 (as in an affine
// matrix).
bool hasScaledW(const float4x4& m) { return std::fabs(m.m[3][3]) >= 1e-6f && std::fabs(1.0f - m.m[3][3]) >= 1e-6f; }

// Solves z' = -w' for the distance in front of the eye. With m22 = -2, m23 = -1, m32 = -3 and m33
// = 0 this gives -3 / -3 = 1, and projectionFar, which solves z' = w', gives -3 / -1 = 3. A 0 / 0
// yields the lower bound, because std::max keeps its first argument when the second is NaN.
float projectionNear(const float4x4& p) { return std::max(1e-5f, (p.m[3][2] + p.m[3][3]) / (p.m[2][2] + p.m[2][3])); }

float projectionFar(const float4x4& p) { return std::max(1e-4f, (p.m[3][2] - p.m[3][3]) / (p.m[2][2] - p.m[2][3])); }

// Full vertical angle in radians: m11 = 1 with m23 = -1 gives 2 * atan(1), a right angle.
float projectionFieldOfView(const float4x4& p) { return std::max(0.01f, 2.0f * std::atan(-p.m[2][3] / p.m[1][1])); }

float4x4 lerpMatrix(const float4x4& a, const float4x4& b, float w) {
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            r.m[i][j] = lerp(a.m[i][j], b.m[i][j], w);
        }
    }
    return r;
}

// The three parts share no element, so each flag acts independently of the others.
float4x4 lerpMatrixParts(const float4x4& a, const float4x4& b, bool rotation, bool translation, bool perspective,
                         float w) {
    float4x4 r = b;
    if (rotation) {
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) {
                r.m[i][j] = lerp(a.m[i][j], b.m[i][j], w);
            }
        }
    }
    if (translation) {
        for (int j = 0; j < 3; j++) {
            r.m[3][j] = lerp(a.m[3][j], b.m[3][j], w);
        }
    }
    if (perspective) {
        for (int i = 0; i < 4; i++) {
            r.m[i][3] = lerp(a.m[i][3], b.m[i][3], w);
        }
    }
    return r;
}

// Assumes a view without scale and a projection whose w' is -z. Columns 0 and 1 of the product are
// then the view's unit columns times the projection's x and y scales, so their lengths over rows
// 0-2 recover s0 and s1. Lane 3 of the product is the negated view-space z, which gives the view's
// third column.
void splitViewProjection(const float4x4& vp, float4x4& view, float4x4& projection) {
    const float s0 = std::sqrt(vp.m[0][0] * vp.m[0][0] + vp.m[1][0] * vp.m[1][0] + vp.m[2][0] * vp.m[2][0]);
    const float s1 = std::sqrt(vp.m[0][1] * vp.m[0][1] + vp.m[1][1] * vp.m[1][1] + vp.m[2][1] * vp.m[2][1]);
    view = identityMatrix();
    for (int r = 0; r < 4; r++) {
        view.m[r][0] = vp.m[r][0] / s0;
        view.m[r][1] = vp.m[r][1] / s1;
        view.m[r][2] = -vp.m[r][3];
    }
    projection = identityMatrix();
    projection.m[0][0] = s0;
    projection.m[1][1] = s1;
    projection.m[2][3] = -1.0f;
    projection.m[3][3] = 0.0f;
    // For rows 0-2 the product's lane 2 is view z times projection m22, so one row is enough to
    // find m22. If both numbers are 0 the quotient is NaN and the check below takes the fallback.
    projection.m[2][2] = vp.m[0][2] / (-vp.m[0][3]);
    // Row 3 also carries the projection's own depth offset, which remains once the scaled view
    // translation is taken away.
    projection.m[3][2] = vp.m[3][2] - projection.m[2][2] * view.m[3][2];
    if (anyNaN(view) || anyNaN(projection)) {
        view = identityMatrix();
        projection = vp;
    }
}

namespace {

// The 2 x 2 minors of the upper and lower row pairs, from which both the determinant and the
// adjugate follow.
struct Minors {
    // s comes from rows 0 and 1, c from rows 2 and 3. In both, indices 0 to 5 stand for the column
    // pairs 01, 02, 03, 12, 13, 23; the formulas in determinant and inverseMatrix depend on that
    // order.
    float s[6], c[6];
    explicit Minors(const float (*a)[4]) {
        s[0] = a[0][0] * a[1][1] - a[1][0] * a[0][1];
        s[1] = a[0][0] * a[1][2] - a[1][0] * a[0][2];
        s[2] = a[0][0] * a[1][3] - a[1][0] * a[0][3];
        s[3] = a[0][1] * a[1][2] - a[1][1] * a[0][2];
        s[4] = a[0][1] * a[1][3] - a[1][1] * a[0][3];
        s[5] = a[0][2] * a[1][3] - a[1][2] * a[0][3];
        c[5] = a[2][2] * a[3][3] - a[3][2] * a[2][3];
        c[4] = a[2][1] * a[3][3] - a[3][1] * a[2][3];
        c[3] = a[2][1] * a[3][2] - a[3][1] * a[2][2];
        c[2] = a[2][0] * a[3][3] - a[3][0] * a[2][3];
        c[1] = a[2][0] * a[3][2] - a[3][0] * a[2][2];
        c[0] = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    }
    // Laplace expansion over row pairs: each upper minor meets the lower minor of the two columns
    // it leaves out, so the indices add up to 5.
    float determinant() const {
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }
};

} // namespace

float determinant(const float4x4& m) { return Minors(m.m).determinant(); }

// Adjugate divided by determinant. Only a determinant of exactly 0 counts as singular; the result
// is then the identity, so a caller that must tell the cases apart has to pass invertible.
float4x4 inverseMatrix(const float4x4& m, bool* invertible) {
    const float(*a)[4] = m.m;
    const Minors minors(a);
    const float(&s)[6] = minors.s;
    const float(&c)[6] = minors.c;
    const float s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3], s4 = s[4], s5 = s[5];
    const float c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4], c5 = c[5];
    const float det = minors.determinant();
    if (invertible != nullptr) {
        *invertible = det != 0.0f;
    }
    if (det == 0.0f) {
        return identityMatrix();
    }
    const float inv = 1.0f / det;
    float4x4 r;
    r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
    r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
    r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
    r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
    r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
    r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
    r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
    r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
    r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
    r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
    r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
    r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
    r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
    r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
    r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
    r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
    return r;
}

// Solves p = a + beta * ab + gamma * ac by ratios of signed areas, so the winding cancels out. For
// a = (0, 0), b = (4, 0), c = (0, 2) and p = (1, 1), d is 8 and the result is (2 / 8, 4 / 8) =
// (0.25, 0.5). The weight of a is 1 - beta - gamma. A triangle without area makes d 0.
float2 barycentricCoordinates(const float2& p, const float2& a, const float2& b, const float2& c) {
    auto cross = [](float2 u, float2 v) { return u.x * v.y - u.y * v.x; };
    const float2 ab{b.x - a.x, b.y - a.y};
    const float2 ac{c.x - a.x, c.y - a.y};
    const float2 ap{p.x - a.x, p.y - a.y};
    const float d = cross(ab, ac);
    return {cross(ap, ac) / d, cross(ab, ap) / d};
}

float4 quaternionMultiply(const float4& q, const float4& p) {
    return {
        q.w * p.x + q.x * p.w + q.y * p.z - q.z * p.y,
        q.w * p.y + q.y * p.w + q.z * p.x - q.x * p.z,
        q.w * p.z + q.z * p.w + q.x * p.y - q.y * p.x,
        q.w * p.w - q.x * p.x - q.y * p.y - q.z * p.z,
    };
}

// Needs a unit quaternion; another length would add scale and shear. The layout is for row
// vectors, so the matrix of quaternionMultiply(q, p) is quaternionMatrix(p) * quaternionMatrix(q).
float4x4 quaternionMatrix(const float4& q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xz = q.x * q.z, xy = q.x * q.y, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    float4x4 r = identityMatrix();
    r.m[0][0] = 1.0f - 2.0f * (yy + zz);
    r.m[0][1] = 2.0f * (xy + wz);
    r.m[0][2] = 2.0f * (xz - wy);
    r.m[1][0] = 2.0f * (xy - wz);
    r.m[1][1] = 1.0f - 2.0f * (xx + zz);
    r.m[1][2] = 2.0f * (yz + wx);
    r.m[2][0] = 2.0f * (xz + wy);
    r.m[2][1] = 2.0f * (yz - wx);
    r.m[2][2] = 1.0f - 2.0f * (xx + yy);
    return r;
}

// The polynomial covers |x| only, and acos(-x) = pi - acos(x) supplies the negative half. The
// square root makes the result exactly 0 at x = 1, but turns it into NaN beyond 1, so callers
// clamp first.
float approximateAcos(float x) {
    const float a = std::fabs(x);
    const float poly =
        1.5707964f +
        a * (-0.21453293f + a * (0.08797309f + a * (-0.045130268f + a * (0.019467467f + a * -0.0043601324f))));
    const float r = std::sqrt(1.0f - a) * poly;
    return x < 0.0f ? Pi - r : r;
}

// Takes off whole turns, then folds the angle into a quarter turn either side of 0, where the
// polynomial is fitted, using sin(pi - x) = sin(x). For example 3.0 folds to about 0.1416, giving
// about 0.1411.
float approximateSin(float angle) {
    float x = angle - 2.0f * Pi * std::round(angle / (2.0f * Pi));
    if (x > 0.5f * Pi) {
        x = Pi - x;
    } else if (x < -0.5f * Pi) {
        x = -Pi - x;
    }
    const float x2 = x * x;
    return x * (1.0f + x2 * (-0.16665578f + x2 * (0.008310938f + x2 * -0.00018447748f)));
}

// Both failure returns come before the first write to out, so a failed call leaves it unchanged.
// Since everything is divided by m33, composing the parts again yields the matrix scaled to m33 =
// 1.
bool decomposeMatrix(const float4x4& matrix, MatrixDecomposition& out) {
    // Graphics Gems II's unmatrix, on rows (the columns of a column-major matrix).
    float4x4 local = matrix;
    if (nearZero(local.m[3][3])) {
        return false;
    }
    const float w = local.m[3][3];
    for (auto& row : local.m) {
        for (float& v : row) {
            v /= w;
        }
    }
    float4x4 perspectiveMatrix = local;
    for (int i = 0; i < 3; i++) {
        perspectiveMatrix.m[i][3] = 0.0f;
    }
    perspectiveMatrix.m[3][3] = 1.0f;
    // With lane 3 cleared this is the determinant of the upper 3 x 3 part. A collapsed axis would
    // have length 0 and be divided by below. The limit also rejects small scales: a uniform 0.004
    // gives 6.4e-8, under Epsilon, while 0.005 gives 1.25e-7 and passes.
    if (nearZero(determinant(perspectiveMatrix))) {
        return false;
    }

    if (!nearZero(local.m[0][3]) || !nearZero(local.m[1][3]) || !nearZero(local.m[2][3])) {
        const float4 rhs{local.m[0][3], local.m[1][3], local.m[2][3], local.m[3][3]};
        // The matrix is its affine part times a perspective matrix that differs from the identity
        // in lane 3 only. Lane 3 is therefore the affine part applied to the perspective column,
        // and the inverse recovers that column.
        const float4x4 inv = inverseMatrix(perspectiveMatrix);
        for (int i = 0; i < 4; i++) {
            out.perspective[i] = inv.m[i][0] * rhs.x + inv.m[i][1] * rhs.y + inv.m[i][2] * rhs.z + inv.m[i][3] * rhs.w;
        }
        local.m[0][3] = local.m[1][3] = local.m[2][3] = 0.0f;
        local.m[3][3] = 1.0f;
    } else {
        out.perspective = {0.0f, 0.0f, 0.0f, 1.0f};
    }

    out.translation = local.row(3);
    float4 rows[3];
    for (int i = 0; i < 3; i++) {
        rows[i] = {local.m[i][0], local.m[i][1], local.m[i][2], 0.0f};
    }
    auto normalized = [](const float4& v) {
        const float len = length3(v);
        return float4{v.x / len, v.y / len, v.z / len, 0.0f};
    };
    auto combine = [](const float4& a, const float4& b, float sa, float sb) { return a * sa + b * sb; };

    // Gram-Schmidt, row by row: the part of a row along earlier axes becomes skew, and the length
    // of the rest is its scale. Skews are divided by the scale afterwards because composeMatrix
    // shears before it scales. Rows (2, 0, 0) and (3, 4, 0) give scale.x = 2, a projection of 3,
    // the remainder (0, 4, 0), scale.y = 4 and skew.z = 3 / 4.
    float4 scale, skew;
    scale.x = length3(rows[0]);
    rows[0] = normalized(rows[0]);
    skew.z = dot3(rows[0], rows[1]);
    rows[1] = combine(rows[1], rows[0], 1.0f, -skew.z);
    scale.y = length3(rows[1]);
    rows[1] = normalized(rows[1]);
    skew.z /= scale.y;
    skew.y = dot3(rows[0], rows[2]);
    rows[2] = combine(rows[2], rows[0], 1.0f, -skew.y);
    skew.x = dot3(rows[1], rows[2]);
    rows[2] = combine(rows[2], rows[1], 1.0f, -skew.x);
    scale.z = length3(rows[2]);
    rows[2] = normalized(rows[2]);
    skew.y /= scale.z;
    skew.x /= scale.z;

    out.flipped = 0;
    // A negative volume means a mirrored basis, which no quaternion can express. Negating axes and
    // scales together leaves their products, and the skews, unchanged while making the basis a
    // pure rotation. The flag lets interpolate notice that two frames differ in this.
    if (dot3(rows[0], cross3(rows[1], rows[2])) < 0.0f) {
        for (int i = 0; i < 3; i++) {
            scale[i] = -scale[i];
            rows[i] = -rows[i];
        }
        out.flipped = 1;
    }
    out.scale = scale;
    out.skew = skew;

    float4& q = out.rotation;
    const float trace = rows[0].x + rows[1].y + rows[2].z;
    // A positive trace means w is above 0.5, so dividing by it keeps precision.
    if (trace > 0.0f) {
        float root = std::sqrt(trace + 1.0f);
        q.w = 0.5f * root;
        root = 0.5f / root;
        q.x = root * (rows[1].z - rows[2].y);
        q.y = root * (rows[2].x - rows[0].z);
        q.z = root * (rows[0].y - rows[1].x);
    } else {
        // Otherwise the component with the largest diagonal entry is found first and the others
        // are divided by it. A half turn about x has the diagonal (1, -1, -1): i is 0, the root is
        // 2, and the quaternion becomes (1, 0, 0, 0).
        static constexpr int next[3] = {1, 2, 0};
        int i = 0;
        if (rows[1].y > rows[0].x) {
            i = 1;
        }
        if (rows[2].z > rows[i][i]) {
            i = 2;
        }
        const int j = next[i];
        const int k = next[j];
        float root = std::sqrt(rows[i][i] - rows[j][j] - rows[k][k] + 1.0f);
        q[i] = 0.5f * root;
        root = 0.5f / root;
        q[j] = root * (rows[i][j] + rows[j][i]);
        q[k] = root * (rows[i][k] + rows[k][i]);
        q.w = root * (rows[j][k] - rows[k][j]);
    }
    return true;
}

// On failure valid is 0 and the parts keep their zero defaults, which do not describe an identity
// transform.
MatrixDecomposition::MatrixDecomposition(const float4x4& m) { valid = decomposeMatrix(m, *this) ? 1 : 0; }

// Reads neither flipped nor valid: a reflection is already carried by the negative scales, and
// callers check validity.
float4x4 composeMatrix(const MatrixDecomposition& d) {
    // Built as a column-major product M = P * T * R * shears * S, which in row order is the
    // product taken the other way round.
    float4x4 m = identityMatrix();
    for (int i = 0; i < 4; i++) {
        m.m[i][3] = d.perspective[i];
    }
    m = translationMatrix(d.translation) * m;
    m = quaternionMatrix(d.rotation) * m;
    // The YZ shear has to come before the XY shear: row 2 must take in row 1 while that is still
    // the plain rotated axis, as it was when decomposeMatrix measured skew.x.
    if (std::fabs(d.skew.x) > 0.0f) {
        float4x4 shear = identityMatrix();
        shear.m[2][1] = d.skew.x;
        m = shear * m;
    }
    if (std::fabs(d.skew.y) > 0.0f) {
        float4x4 shear = identityMatrix();
        shear.m[2][0] = d.skew.y;
        m = shear * m;
    }
    if (std::fabs(d.skew.z) > 0.0f) {
        float4x4 shear = identityMatrix();
        shear.m[1][0] = d.skew.z;
        m = shear * m;
    }
    // Scales whole rows, lane 3 included, as a product with a scale matrix on the left would. Row
    // 3 stays as it is, so the translation isn't scaled.
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 4; j++) {
            m.m[i][j] *= d.scale[i];
        }
    }
    return m;
}

// A part whose flag is clear is taken from cur, not from prev. Both inputs must be valid
// decompositions; that isn't checked here.
MatrixDecomposition interpolateDecompositions(const MatrixDecomposition& prev, const MatrixDecomposition& cur, float w,
                                              bool translation, bool rotation, bool scale, bool skew, bool perspective,
                                              bool sphericalRotation) {
    MatrixDecomposition out;
    out.flipped = 0;
    out.valid = 1;

    if (translation) {
        out.translation = prev.translation;
        for (int i = 0; i < 3; i++) {
            out.translation[i] = lerp(prev.translation[i], cur.translation[i], w);
        }
    } else {
        out.translation = cur.translation;
    }

    if (rotation) {
        const float d = dot4(prev.rotation, cur.rotation);
        // q and -q are the same rotation, so cur is negated when needed to blend along the shorter
        // way round.
        const float4 c = d > 0.0f ? cur.rotation : -cur.rotation;
        float4 q;
        if (sphericalRotation) {
            const float dd = d > 0.0f ? d : dot4(prev.rotation, -cur.rotation);
            // Rounding can lift the dot product of two equal rotations above 1, where
            // approximateAcos would return NaN.
            const float theta = approximateAcos(std::min(std::max(dd, -1.0f), 1.0f));
            const float s = approximateSin(theta);
            // Equal rotations give theta = 0 and a sine of 0, so the plain weight replaces the
            // quotient.
            const float k = s == 0.0f ? w : approximateSin(w * theta) / s;
            q = prev.rotation + (c - prev.rotation) * k;
        } else {
            q = prev.rotation + (c - prev.rotation) * w;
        }
        // A weighted sum of unit quaternions is shorter than 1 unless they agree, and
        // quaternionMatrix needs unit length.
        const float len = length4(q);
        out.rotation = {q.x / len, q.y / len, q.z / len, q.w / len};
    } else {
        out.rotation = cur.rotation;
    }

    auto lerp3 = [w](const float4& a, const float4& b) {
        float4 r = a;
        for (int i = 0; i < 3; i++) {
            r[i] = lerp(a[i], b[i], w);
        }
        return r;
    };
    out.scale = scale ? lerp3(prev.scale, cur.scale) : cur.scale;
    out.skew = skew ? lerp3(prev.skew, cur.skew) : cur.skew;
    if (perspective) {
        for (int i = 0; i < 4; i++) {
            out.perspective[i] = lerp(prev.perspective[i], cur.perspective[i], w);
        }
    } else {
        out.perspective = cur.perspective;
    }
    return out;
}

// Automatic mode compares this frame's movement with the last one, kept in translationDelta, to
// tell motion from a jump. The other modes clear that history.
float4 TransformInterpolation::updateTranslation(const float4x4& prev, const float4x4& cur, uint32_t mode) {
    if (mode != 2) {
        interpolateTranslation = mode == 1 ? 1 : 0;
        translationDelta = {};
        return {};
    }
    const float4 d = cur.row(3) - prev.row(3);
    const float len = length3(d);
    const float prevLen = std::max(length3(translationDelta), 1e-6f);
    // Cosine between the two movements, kept above 0 so that a sideways or reversed step makes e
    // huge. After a step of (1, 0, 0), a step of (8, 0, 0) has e = 8, fails the first test but
    // passes the ratio test, and is interpolated; (0, 8, 0) has e of about 8e6 and is not.
    const float h = std::max(dot3(translationDelta * (1.0f / prevLen), d * (1.0f / std::max(len, 1e-6f))), 1e-6f);
    const float e = len / h;
    interpolateTranslation = (e < 5.0f) || (e / prevLen < 10.0f) ? 1 : 0;
    translationDelta = d;
    return d;
}

// Automatic scale and skew take effect only when rotation is automatic too; with any other
// rotation mode they stay off.
void TransformInterpolation::updateRotation(const float4x4& prev, const float4x4& cur, uint32_t rotationMode,
                                            uint32_t scaleMode, uint32_t skewMode) {
    interpolateScale = scaleMode == 1 ? 1 : 0;
    interpolateSkew = skewMode == 1 ? 1 : 0;
    if (rotationMode != 2) {
        interpolateRotation = rotationMode == 1 ? 1 : 0;
        rotationAngle = 0.0f;
        return;
    }
    // Unit rows take the scale out, so that the trace below depends on the turn between the
    // frames.
    const float3x4 r = normalizeRows3x3(upper3x3(prev));
    const float3x4 s = normalizeRows3x3(upper3x3(cur));
    // R^-1 = adjugate / determinant: its columns are the cross products of R's rows.
    const float det = det3(r.rows[0], r.rows[1], r.rows[2]);
    const float4 c0 = cross3(r.rows[1], r.rows[2]) * (1.0f / det);
    const float4 c1 = cross3(r.rows[2], r.rows[0]) * (1.0f / det);
    const float4 c2 = cross3(r.rows[0], r.rows[1]) * (1.0f / det);
    const float4 inv[3] = {{c0.x, c1.x, c2.x, 0.0f}, {c0.y, c1.y, c2.y, 0.0f}, {c0.z, c1.z, c2.z, 0.0f}};
    float trace = 0.0f;
    for (int i = 0; i < 3; i++) {
        trace += inv[i].x * s.rows[0][i] + inv[i].y * s.rows[1][i] + inv[i].z * s.rows[2][i];
    }
    // Rounding can push the cosine of a zero angle just past 1; the angle is then 0, not NaN.
    const float cosine = std::min(std::max((trace - 1.0f) * 0.5f, -1.0f), 1.0f);
    // A rotation by an angle has trace 1 + 2 * cos(angle), so a quarter turn has trace 1 and
    // cosine 0. The angle is only recorded; interpolation is switched on whatever its size.
    rotationAngle = std::acos(cosine);
    interpolateRotation = 1;
    if (scaleMode == 2) {
        interpolateScale = 1;
    }
    if (skewMode == 2) {
        interpolateSkew = 1;
    }
}

// Automatic mode counts as off here.
void TransformInterpolation::setPerspective(uint32_t mode) { interpolatePerspective = mode == 1 ? 1 : 0; }

// Writes over the older slot and then makes it current, so the former current one becomes the
// previous frame. Call it once per frame: a second call would put the same frame in both slots.
// Without decompose the slot is marked invalid, which also keeps the following frame on the direct
// mix.
void TransformInterpolation::storeDecomposition(const float4x4& cur, bool decompose) {
    const uint8_t target = currentSlot ^ 1;
    slots[target] = decompose ? MatrixDecomposition(cur) : MatrixDecomposition();
    currentSlot = target;
    useDecomposition = decompose ? 1 : 0;
}

void TransformInterpolation::interpolate(float4x4& out, float w, const float4x4& prevMatrix, const float4x4& curMatrix,
                                         bool sphericalRotation) const {
    const MatrixDecomposition& cur = slots[currentSlot];
    const MatrixDecomposition& prevSlot = slots[currentSlot ^ 1];
    if (useDecomposition != 1 || prevSlot.valid == 0 || cur.valid == 0) {
        out = lerpMatrixParts(prevMatrix, curMatrix, interpolateRotation, interpolateTranslation,
                              interpolatePerspective, w);
        return;
    }
    // Worked on as a copy, since the stored slot must keep its values for further calls with other
    // weights.
    MatrixDecomposition prev = prevSlot;
    if (prev.flipped != cur.flipped) {
        // A half turn about one axis, with the matching two scales negated, describes the same
        // matrix; take the one whose rotation is closest to the current one.
        constexpr float axis = 0.99999988f;
        const float4 halfTurns[3] = {{axis, 0.0f, 0.0f, 0.0f}, {0.0f, axis, 0.0f, 0.0f}, {0.0f, 0.0f, axis, 0.0f}};
        int best = -1;
        float4 bestRotation = prev.rotation;
        float bestDot = std::fabs(dot4(prev.rotation, cur.rotation));
        for (int i = 0; i < 3; i++) {
            const float4 candidate = quaternionMultiply(prev.rotation, halfTurns[i]);
            // The absolute value is used because a quaternion and its negative are the same
            // rotation.
            const float d = std::fabs(dot4(candidate, cur.rotation));
            if (d > bestDot) {
                best = i;
                bestDot = d;
                bestRotation = candidate;
            }
        }
        if (best >= 0) {
            prev.rotation = bestRotation;
            // Take prev as the identity and cur as a mirror in x, stored as a half turn about x
            // with scales (-1, -1, -1). The x candidate matches, prev's scales become (1, -1, -1),
            // and only the x scale passes through 0 during the blend.
            for (int i = 0; i < 3; i++) {
                if (i != best) {
                    prev.scale[i] = -prev.scale[i];
                }
            }
        }
    }
    out = composeMatrix(interpolateDecompositions(prev, cur, w, interpolateTranslation, interpolateRotation,
                                                  interpolateScale, interpolateSkew, interpolatePerspective,
                                                  sphericalRotation));
}

// Linear congruential step that relies on unsigned wrap-around. The low 24 bits fit a float
// exactly, so the largest result is 1 - 2^-24 and never rounds up to 1. The same starting state
// repeats the same sequence.
float RandomGenerator::next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

// The 16 integer halves come first, then the 16 fractions; k ^ 1 swaps the two halfwords of each
// word. Integer 0xFFFF with fraction 0x8000 joins to 0xFFFF8000, which is -32768 / 65536 = -0.5.
void convertFixedMatrix(const void* fixed, float4x4& out) {
    uint16_t halves[32];
    std::memcpy(halves, fixed, sizeof(halves));
    for (int k = 0; k < 16; k++) {
        const int16_t integer = static_cast<int16_t>(halves[k ^ 1]);
        const uint16_t fraction = halves[16 + (k ^ 1)];
        const int32_t value =
            static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(integer)) << 16) | fraction);
        out.m[k / 4][k % 4] = static_cast<float>(value) * (1.0f / 65536.0f);
    }
}

float4x4 convertFixedMatrix(const void* fixed) {
    float4x4 m;
    convertFixedMatrix(fixed, m);
    return m;
}

// The kept fraction is the low half of the two's complement value, not the digits after the point.
// Writing 3 over 1.5 gives 3.5, but writing 0 over -0.25 (0xFFFFC000) gives 0.75.
float setMatrixIntegerPart(float4x4& m, int row, int column, int16_t value) {
    const uint32_t f =
        static_cast<uint32_t>(saturatingInt32(std::trunc(static_cast<double>(m.m[row][column]) * 65536.0)));
    const int32_t bits =
        static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(value)) << 16) | (f & 0xFFFFu));
    m.m[row][column] = static_cast<float>(bits) * (1.0f / 65536.0f);
    return m.m[row][column];
}

float setMatrixFractionPart(float4x4& m, int row, int column, uint16_t value) {
    const uint32_t f =
        static_cast<uint32_t>(saturatingInt32(std::trunc(static_cast<double>(m.m[row][column]) * 65536.0)));
    const int32_t bits = static_cast<int32_t>((f & 0xFFFF0000u) | value);
    // A float holds 24 significant bits, so beside a large integer part the lowest fraction bits
    // are rounded: 256 with fraction 1 is stored as 256.
    m.m[row][column] = static_cast<float>(bits) * (1.0f / 65536.0f);
    return m.m[row][column];
}

} // namespace Prism
