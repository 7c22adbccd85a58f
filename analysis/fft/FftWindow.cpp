// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/fft/FftWindow.h"

#include <cmath>
#include <limits>

namespace libfft_window {

namespace {

// Enough for any finite result in double; a series that has not converged by then has
// overflowed.
constexpr int kMaxSeriesTerms = 500;

struct CosineSum {
    double a0, a1, a2, a3;
};

// Indexed by the kind; the triangle, Gaussian and Kaiser rows are unused.
constexpr CosineSum kCoefficients[18] = {
    {1, 0, 0, 0},
    {0, 0, 0, 0},
    {0.5, -0.5, 0, 0},
    {0.54, -0.46, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0.42, -0.5, 0.08, 0},
    {0.42659, -0.49656, 0.07685, 0},
    {0.375, -0.5, 0.125, 0},
    {0.42323, -0.49755, 0.07922, 0},
    {0.44959, -0.49364, 0.05677, 0},
    {0.35875, -0.48829, 0.14128, -0.01168},
    {0.40217, -0.49703, 0.09392, -0.00183},
    {0.40897, -0.5, 0.09103, 0},
    {0.375, -0.5, 0.125, 0},
    {0.3635819, -0.4891775, 0.1365995, -0.0106411},
    {0.338946, -0.481973, 0.161054, -0.018027},
    {0.3125, -0.46875, 0.1875, -0.03125},
};

// One point of a symmetric window, written at i and mirrored at n-1-i with the signs of an
// even function (the window, second derivative, time-weighted derivative) or an odd one.
template <class T>
struct Outputs {
    // The window buffer is written unconditionally; each of the other four may be null, and its
    // output is then skipped.
    T* w;
    T* tw;
    T* d1;
    T* twd;
    T* d2;
    int n;

    void mirrored(int i, double wv, double twv, double d1v, double twdv, double d2v) const
    {
        // At the centre of an odd length i and j are the same index (n = 5, i = 2), so the second
        // write stands; the time-weighted value is zero there, and its sign does not matter.
        const int j = n - 1 - i;
        w[i] = static_cast<T>(wv);
        w[j] = static_cast<T>(wv);
        if (tw) {
            tw[i] = static_cast<T>(twv);
            tw[j] = static_cast<T>(-twv);
        }
        if (d1) {
            d1[i] = static_cast<T>(d1v);
            d1[j] = static_cast<T>(-d1v);
        }
        if (twd) {
            twd[i] = static_cast<T>(twdv);
            twd[j] = static_cast<T>(twdv);
        }
        if (d2) {
            d2[i] = static_cast<T>(d2v);
            d2[j] = static_cast<T>(d2v);
        }
    }

    // Writes one index without mirroring, for the windows whose loops visit both halves
    // themselves.
    void at(int i, double wv, double twv, double d1v, double twdv, double d2v) const
    {
        w[i] = static_cast<T>(wv);
        if (tw) tw[i] = static_cast<T>(twv);
        if (d1) d1[i] = static_cast<T>(d1v);
        if (twd) twd[i] = static_cast<T>(twdv);
        if (d2) d2[i] = static_cast<T>(d2v);
    }
};

} // namespace

// Each term is the previous one times (h/m)^2, so no factorial is formed. For x = 2, h is 1 and
// the terms run 1, 1, 1/4, 1/36, which sum towards 2.2796.
template <class T>
void Izero(const T& x, T& i0)
{
    T sum = 1;
    T term = 1;
    T m = 1;
    const T h = x / T(2);
    for (int k = 0; k < kMaxSeriesTerms; ++k) {
        const T u = h / m;
        m = m + 1;
        term = term * u * u;
        sum = sum + term;
        // The comparison is negated so that a NaN term also ends the loop; for x = 0 the first
        // term is 0 and the sum stays 1.
        if (!(static_cast<double>(term) >= 1e-21 * static_cast<double>(sum))) break;
    }
    i0 = sum;
}

// I1 is the derivative of I0, so its terms come from the same series: term m of I0 times m/h. For
// x = 2 that gives 1 + 2/4 + 3/36 and so on, towards 1.5906.
template <class T>
void Izero(const T& x, T& i0, T& i1)
{
    i0 = 1;
    i1 = 0;
    T term = 1;
    T m = 1;
    const T h = x / T(2);
    for (int k = 0; k < kMaxSeriesTerms; ++k) {
        const T u = h / m;
        term = term * u * u;
        // Uses m before it is incremented, because it must be the index of the current term. The
        // test on h avoids dividing by zero.
        if (h > 0) i1 = i1 + term * m / h;
        i0 = i0 + term;
        m = m + 1;
        const T larger = i0 > i1 ? i0 : i1;
        if (!(static_cast<double>(term) >= 1e-21 * static_cast<double>(larger))) break;
    }
}

// Returns 1 when the window has been written and 0 when the arguments are refused, in which case
// no buffer has been touched. Time is measured in samples from the centre c, and the derivatives
// are per sample.
template <class T>
int window(const lf_WindowType& kind, const int& n, T* w, T param, T* timeWeighted, T* derivative,
           T* timeWeightedDerivative, T* secondDerivative)
{
    // The upper bound is the last row of kCoefficients, which is indexed by the kind further down.
    if (kind < 0 || kind > 17) return 0;
    // Below two points the centre and the denominator are 0 and the mirror reaches index -1.
    if (n < 2) return 0;

    // The float generator takes pi and the coefficients as floats and forms the multiples of
    // pi in double from that float pi.
    const double pi = static_cast<double>(static_cast<T>(M_PI));
    const double n1 = n - 1;
    const double c = (n - 1) / 2.0;
    // Last index of the first half. For n = 8 it is 3, and 0..3 mirror onto 7..4; for n = 7 it is
    // also 3, the centre itself.
    const int half = (n - 1) / 2;
    const Outputs<T> out{w, timeWeighted, derivative, timeWeightedDerivative, secondDerivative, n};

    if (kind == lf_triangular) {
        for (int i = 0; i <= half; ++i) {
            const double t = i;
            const double wv = t / c;
            // For an odd length, half is the peak where the rising and falling slopes meet, and
            // the derivative there is written as 0.
            const double d1 = i == half ? 0.0 : 1.0 / c;
            out.mirrored(i, wv, wv * (t - c), d1, d1 * (t - c), 0.0);
        }
        return 1;
    }

    if (kind == lf_gaussian) {
        if (param == T(0)) return 0;
        // A larger param gives a narrower window: n = 8 with param 4 has a sigma of 2 samples. A
        // zero param was refused above because it divides here.
        const double sigma = static_cast<double>(static_cast<T>(n / static_cast<double>(param)));
        const double s2 = sigma * sigma;
        for (int i = 0; i < n; ++i) {
            // Real arithmetic: an integer n/2 would shift an odd-length window by half a sample.
            const double x = (i + 1) + (-n / 2.0 - 0.5);
            const double wv = static_cast<double>(static_cast<T>(std::exp(static_cast<T>(-x * x / (2 * s2)))));
            const double d1 = -wv * x / s2;
            // Differentiating exp(-x^2 / (2 s2)) twice gives the window times (x^2/s2 - 1)/s2, so
            // the finished wv is reused.
            out.at(i, wv, wv * x, d1, d1 * x, wv * (x * x / s2 - 1) / s2);
        }
        return 1;
    }

    if (kind == lf_kaiser) {
        const T beta = param;
        T i0beta;
        Izero(beta, i0beta);
        // Beyond the range of T the window would be all zeros with NaN derivatives.
        if (!std::isfinite(static_cast<double>(i0beta))) return 0;
        // Normalises the peak to 1: at the centre the argument of I0 is beta itself.
        const double k = 1.0 / static_cast<double>(i0beta);
        const double b = static_cast<double>(beta);
        // The two ends are left out because s is 0 there and the derivative formulas divide by q
        // and s. For n = 2 the loop does not run.
        for (int i = 1; i <= n - 2; ++i) {
            const double r = (i - c) / c;
            const double s = 1 - r * r;
            const double q = std::sqrt(s);
            T i0, i1;
            Izero(static_cast<T>(b * q), i0, i1);
            const double I0 = i0;
            const double I1 = i1;
            const double wv = k * I0;
            // Chain rule: the derivative of I0 is I1, and q changes by -(i - c)/(q c^2) per
            // sample.
            const double d1 = -k * b * I1 * (i - c) / (q * c * c);
            // The first part uses I1'(z) = I0(z) - I1(z)/z with z = b q; the other two come from
            // the second derivative of q.
            const double d2 = k * ((I0 - I1 / (b * q)) * b * b * r * r / (s * c * c)
                                   - b * I1 * r * r / (std::sqrt(s * s * s) * c * c) - b * I1 / (q * c * c));
            out.at(i, wv, wv * (i - c), d1, d1 * (i - c), d2);
        }
        // The ends are the limits of the interior formulas; each buffer is written only when
        // it was given.
        const double e1 = k * b * b / (2 * c);
        // Follows from I0(z) = 1 + z^2/4 + z^4/64 + ..., whose later terms add nothing at the
        // ends. It is zero for b = 2.
        const double e2 = k * b * b * (b * b - 4) / (8 * c * c);
        w[0] = static_cast<T>(k);
        w[n - 1] = static_cast<T>(k);
        if (derivative) {
            derivative[0] = static_cast<T>(e1);
            derivative[n - 1] = static_cast<T>(-e1);
        }
        if (timeWeighted) {
            timeWeighted[0] = static_cast<T>(-c * k);
            timeWeighted[n - 1] = static_cast<T>(c * k);
        }
        if (secondDerivative) {
            secondDerivative[0] = static_cast<T>(e2);
            secondDerivative[n - 1] = static_cast<T>(e2);
        }
        if (timeWeightedDerivative) {
            // Both ends get the same sign: the derivative and the time offset both change sign
            // from one end to the other.
            timeWeightedDerivative[0] = static_cast<T>(-c * e1);
            timeWeightedDerivative[n - 1] = static_cast<T>(-c * e1);
        }
        return 1;
    }

    const CosineSum& cs = kCoefficients[kind];
    const double a0 = static_cast<T>(cs.a0);
    const double a1 = static_cast<T>(cs.a1);
    const double a2 = static_cast<T>(cs.a2);
    const double a3 = static_cast<T>(cs.a3);
    const double pi2 = 2 * pi;
    const double pi4 = 4 * pi;
    const double pi6 = 6 * pi;
    const double pisq4 = 4 * pi * pi;
    for (int i = 0; i <= half; ++i) {
        const double t = i;
        const double c1 = std::cos(pi2 * t / n1);
        const double c2 = std::cos(pi4 * t / n1);
        const double c3 = std::cos(pi6 * t / n1);
        const double wv = a0 + a1 * c1 + a2 * c2 + a3 * c3;
        // Differentiating cos(j x) brings down a factor j, hence 2 and 3 here, and its square, 4
        // and 9, in the second derivative.
        const double d1 = -(pi2 / n1) * (a1 * std::sin(pi2 * t / n1) + 2 * a2 * std::sin(pi4 * t / n1)
                                         + 3 * a3 * std::sin(pi6 * t / n1));
        const double d2 = -(pisq4 / (n1 * n1)) * (a1 * c1 + 4 * a2 * c2 + 9 * a3 * c3);
        out.mirrored(i, wv, wv * (t - c), d1, d1 * (t - c), d2);
    }
    return 1;
}

// The template bodies live in this source file, so another value type needs its own instantiation
// lines here to link.
template void Izero<float>(const float&, float&);
template void Izero<double>(const double&, double&);
template void Izero<float>(const float&, float&, float&);
template void Izero<double>(const double&, double&, double&);
template int window<float>(const lf_WindowType&, const int&, float*, float, float*, float*, float*, float*);
template int window<double>(const lf_WindowType&, const int&, double*, double, double*, double*, double*, double*);

} // namespace libfft_window

int libfft::window(lf_WindowType kind, int n, double* w, double param, double* tw, double* d1, double* twd,
                   double* d2)
{
    return libfft_window::window<double>(kind, n, w, param, tw, d1, twd, d2);
}

int libfft::window(lf_WindowType kind, int n, float* w, float param, float* tw, float* d1, float* twd, float* d2)
{
    return libfft_window::window<float>(kind, n, w, param, tw, d1, twd, d2);
}

int lf_window_d(lf_WindowType kind, int n, double* w, double param, double* tw, double* d1, double* twd, double* d2)
{
    return libfft::window(kind, n, w, param, tw, d1, twd, d2);
}

int lf_window_f(lf_WindowType kind, int n, float* w, float param, float* tw, float* d1, float* twd, float* d2)
{
    return libfft::window(kind, n, w, param, tw, d1, twd, d2);
}

void lf_applyWindow_d(double* samples, double* window, int n)
{
    libfft::applyWindow(samples, window, n);
}

void lf_applyWindow_f(float* samples, float* window, int n)
{
    libfft::applyWindow(samples, window, n);
}
