// Float-to-integer conversions as the VR4300 makes them. The live generator's code calls these,
// and the C++ generator writes this same text into every library it makes, so both paths round
// alike. Needs <cmath> and <cstdint>.
namespace zcg {

// Out of range or NaN gives the most negative value.
inline uint32_t to_w(double rounded) {
    if (!(rounded >= -2147483648.0 && rounded < 2147483648.0)) return 0x80000000u;
    return uint32_t(int32_t(rounded));
}
inline uint64_t to_l(double rounded) {
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return 0x8000000000000000ull;
    return uint64_t(int64_t(rounded));
}

// ROUND.W and ROUND.L: to nearest with halves to even, whatever the rounding mode. Worked from the
// truncation, whose distance to the value is exact, so neither the host's rounding mode nor an
// inexact sum (0.49999999999999994 + 0.5 is 1) can carry a value across a half.
inline double round_even(double v) {
    if (!(std::fabs(v) < 4503599627370496.0)) return v;  // already whole, or NaN
    const double t = std::trunc(v);
    const double rest = std::fabs(v - t);
    const double away = t + (v < 0 ? -1.0 : 1.0);
    if (rest != 0.5) return rest < 0.5 ? t : away;
    return std::fmod(t, 2.0) == 0.0 ? t : away;
}

// CVT in the current rounding mode, which lives in the host's floating-point environment.
inline uint32_t cvt_w(double v) { return to_w(std::nearbyint(v)); }
inline uint64_t cvt_l(double v) { return to_l(std::nearbyint(v)); }
inline uint32_t round_w(double v) { return to_w(round_even(v)); }
inline uint64_t round_l(double v) { return to_l(round_even(v)); }
// Truncation is the cast's, over the doubles whose truncation fits (the range to_w and to_l keep,
// widened to the next whole number below), without the rounding std::trunc adds first.
inline uint32_t trunc_w(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return 0x80000000u;
    return uint32_t(int32_t(v));
}
inline uint64_t trunc_l(double v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return 0x8000000000000000ull;
    return uint64_t(int64_t(v));
}
inline uint32_t ceil_w(double v) { return to_w(std::ceil(v)); }
inline uint64_t ceil_l(double v) { return to_l(std::ceil(v)); }
inline uint32_t floor_w(double v) { return to_w(std::floor(v)); }
inline uint64_t floor_l(double v) { return to_l(std::floor(v)); }

}  // namespace zcg
