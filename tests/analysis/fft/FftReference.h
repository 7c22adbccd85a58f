// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reference transforms for the FFT library's tests: FFTW3 and a direct DFT/DCT in long double,
// mapped onto the library's layouts and scaling.

#include <complex>
#include <cstdint>
#include <vector>

namespace FftTests {

// Deterministic test signal in [-1, 1).
std::vector<double> signal(std::size_t count, std::uint32_t seed);

// Complex forward DFT of interleaved x (2n values), unscaled, by FFTW (double).
std::vector<double> fftwComplexForward(const std::vector<double>& x, int n);
// Real forward DFT by FFTW r2c, repacked into the library's packed layout.
std::vector<double> fftwRealForwardPacked(const std::vector<double>& x, int n);
// FFTW's REDFT10 (2 x our DCT-II) and REDFT01 on n values.
std::vector<double> fftwRedft10(const std::vector<double>& x, int n);
std::vector<double> fftwRedft01(const std::vector<double>& x, int n);
// Float-precision FFTW complex forward (fftwf), interleaved.
std::vector<float> fftwfComplexForward(const std::vector<float>& x, int n);

// Direct O(n^2) transforms in long double.
std::vector<long double> directComplexForward(const std::vector<double>& x, int n);
std::vector<long double> directRealForwardPacked(const std::vector<double>& x, int n);
std::vector<long double> directDct2(const std::vector<double>& x, int n);

} // namespace FftTests
