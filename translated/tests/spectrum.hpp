// The discrete Fourier transform the audio tests read spectra with.
#pragma once

#include <complex>
#include <numbers>
#include <vector>

namespace spectrum {

// Radix-2 discrete Fourier transform, X_k = sum_n x_n e^(-2 pi i k n / N), N a power of two.
inline std::vector<std::complex<double>> fft(std::vector<std::complex<double>> x) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * wk;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
    return x;
}

} // namespace spectrum
