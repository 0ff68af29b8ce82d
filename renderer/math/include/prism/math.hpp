// The renderer's shared arithmetic: 4 x 4 float matrices, their decomposition, per-transform
// interpolation state, N64 fixed-point matrices, a small random generator.
//
// Matrices are 16 floats stored row after row (m[row][lane]); points are row vectors multiplied on
// the left (p' = p * M), so row 3 holds the translation and lane 3 of every row the projective part.
#pragma once

#include <cstdint>

namespace Prism {

struct float2 {
    float x = 0.0f, y = 0.0f;
};

struct float4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
};

inline float4 operator+(const float4& a, const float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline float4 operator-(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline float4 operator-(const float4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline float4 operator*(const float4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float dot4(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float4 cross3(const float4& a, const float4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
float length3(const float4& v);
float length4(const float4& v);

struct float4x4 {
    float m[4][4] = {};

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }
    float4 row(int r) const { return {m[r][0], m[r][1], m[r][2], m[r][3]}; }
    void setRow(int r, const float4& v) {
        m[r][0] = v.x;
        m[r][1] = v.y;
        m[r][2] = v.z;
        m[r][3] = v.w;
    }
};

// Row-vector product: (A * B)[i][j] = sum over k of A[i][k] B[k][j]; p * (A * B) = (p * A) * B.
float4x4 operator*(const float4x4& a, const float4x4& b);
float4 operator*(const float4& p, const float4x4& m);
bool operator==(const float4x4& a, const float4x4& b);

// Three rows of a matrix's upper 3 x 3 part, lane 3 zero.
struct float3x4 {
    float4 rows[3];
};

const float4x4& identityMatrix();
float4x4 translationMatrix(const float4& t);
float4x4 rotationMatrixY(float angle);
float4x4 rotationMatrixX(float angle);
float3x4 upper3x3(const float4x4& m);
float3x4 normalizeRows3x3(const float3x4& r);
float trace3x3(const float3x4& r);
float matrixDistance(const float4x4& a, const float4x4& b);
bool isIdentity(const float4x4& m);
bool isAffine(const float4x4& m);
bool hasScaledW(const float4x4& m);
float projectionNear(const float4x4& p);
float projectionFar(const float4x4& p);
float projectionFieldOfView(const float4x4& p);
float4x4 lerpMatrix(const float4x4& a, const float4x4& b, float w);
// Starts from b; rotation: rows 0-2 lanes 0-2, translation: row 3 lanes 0-2, perspective: lane 3
// of all rows, each lerped from a to b when its flag is set.
float4x4 lerpMatrixParts(const float4x4& a, const float4x4& b, bool rotation, bool translation, bool perspective,
                         float w);
// Splits a combined perspective view-projection; identity view and VP itself when that gives NaN.
void splitViewProjection(const float4x4& viewProjection, float4x4& view, float4x4& projection);
float4x4 inverseMatrix(const float4x4& m, bool* invertible = nullptr);
float determinant(const float4x4& m);

// (beta, gamma) of p in the 2-D triangle a, b, c.
float2 barycentricCoordinates(const float2& p, const float2& a, const float2& b, const float2& c);

// Quaternions are (x, y, z, w); q * p applies p first.
float4 quaternionMultiply(const float4& q, const float4& p);
float4x4 quaternionMatrix(const float4& q);

// The approximations the rotation interpolation uses, so results match on every host.
float approximateAcos(float x);
float approximateSin(float angle);

struct MatrixDecomposition {
    float4 rotation;
    float4 scale;
    float4 skew; // x = YZ shear, y = XZ shear, z = XY shear
    float4 translation;
    float4 perspective; // (0, 0, 0, 1) without a perspective part
    uint8_t flipped = 0;
    uint8_t valid = 0;

    MatrixDecomposition() = default;
    explicit MatrixDecomposition(const float4x4& m);
};

// Fills out's parts (not valid); false when m33 or the upper part's determinant is about 0.
bool decomposeMatrix(const float4x4& m, MatrixDecomposition& out);
float4x4 composeMatrix(const MatrixDecomposition& d);
MatrixDecomposition interpolateDecompositions(const MatrixDecomposition& prev, const MatrixDecomposition& cur, float w,
                                              bool translation, bool rotation, bool scale, bool skew, bool perspective,
                                              bool sphericalRotation);

// Interpolation state of one matched transform between two game frames.
struct TransformInterpolation {
    MatrixDecomposition slots[2];
    float4 translationDelta;
    float rotationAngle = 0.0f;
    uint8_t currentSlot = 0;
    uint8_t interpolateTranslation = 0;
    uint8_t interpolateRotation = 0;
    uint8_t interpolateScale = 0;
    uint8_t interpolateSkew = 0;
    uint8_t interpolatePerspective = 0;
    uint8_t useDecomposition = 1;

    // Modes: 0 off, 1 on, 2 automatic.
    float4 updateTranslation(const float4x4& prev, const float4x4& cur, uint32_t mode);
    void updateRotation(const float4x4& prev, const float4x4& cur, uint32_t rotationMode, uint32_t scaleMode,
                        uint32_t skewMode);
    void setPerspective(uint32_t mode);
    void storeDecomposition(const float4x4& cur, bool decompose);
    void interpolate(float4x4& out, float w, const float4x4& prev, const float4x4& cur, bool sphericalRotation) const;
};

struct RandomGenerator {
    uint32_t state = 0;
    // Next value in [0, 1).
    float next();
};

// N64 fixed-point matrix (64 bytes as held in RDRAM: host-order words, so halfword k of the
// console's layout is halfword k ^ 1 in host memory) to floats.
void convertFixedMatrix(const void* fixed, float4x4& out);
float4x4 convertFixedMatrix(const void* fixed);
// Replace one half of an element's s15.16 value, keeping the other; return the new element.
float setMatrixIntegerPart(float4x4& m, int row, int column, int16_t value);
float setMatrixFractionPart(float4x4& m, int row, int column, uint16_t value);

} // namespace Prism
