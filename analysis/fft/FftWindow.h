// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window generator behind libfft::window, and the modified Bessel functions it uses.
// Stateless; any thread.

#include "analysis/fft/Fft.h"

namespace libfft_window {

// I0(x) by its power series. Stops when a term is below 1e-21 of the sum, or after a fixed
// number of terms: once a term overflows to infinity the stopping test never holds.
template <class T>
void Izero(const T& x, T& i0);
// I0(x) and I1(x) together; I1 stays 0 for x <= 0.
template <class T>
void Izero(const T& x, T& i0, T& i1);

template <class T>
int window(const lf_WindowType& kind, const int& n, T* w, T param, T* timeWeighted, T* derivative,
           T* timeWeightedDerivative, T* secondDerivative);

} // namespace libfft_window
