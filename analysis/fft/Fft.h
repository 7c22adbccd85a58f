// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The FFT library of the analysis engine: complex and real DFTs and the DCT-II with its
// inverse, in float and double, window functions and aligned buffers.
//
// Conventions (every back end gives the same):
// - forward X[k] = sum x[j] e^(-2 pi i jk/n), not scaled; inverse scaled by 1/n;
// - complex data interleaved (re, im); the real spectrum packed: [0] = X0, [1] = X(n/2) for
//   even n (Im X(m) for odd n = 2m+1, whose Re X(m) is the last element), then Re/Im pairs;
// - DCT-II C[k] = sum x[j] cos(pi (j + 1/2) k / n), not scaled; its inverse is exact;
// - direction 1 = forward (time -> frequency), -1 = inverse; the two buffers are the same
//   array or do not overlap at all.
// Every transform returns 1 when done and 0 when refused, leaving both buffers untouched.
// Valid lengths: 2 <= n <= 2^24 for the DFTs (at most 13 prime-ish factors for lengths that
// are not powers of two), powers of two from 2 to 2^24 for the DCT.
//
// Threads: the library starts none. Transforms without a list handle (and every lf_ transform)
// may run on any number of threads at once; a plan list or plan cache is used by one thread
// at a time.

#include <complex>

// The handle of a caller-owned plan list or plan cache.
struct fft_list_s {
    explicit fft_list_s(bool isList) : isList(isList) {}
    virtual ~fft_list_s() = default;
    fft_list_s(const fft_list_s&) = delete;
    fft_list_s& operator=(const fft_list_s&) = delete;
    const bool isList; // true: plan list; false: plan cache
};

enum lf_WindowType : int {
    lf_rectangular = 0,
    lf_triangular = 1,
    lf_hann = 2,
    lf_hamming = 3,
    lf_gaussian = 4,
    lf_kaiser = 5,
    lf_blackman = 6,
    lf_exact_blackman = 7,
    lf_hann_squared = 8,
    lf_blackman_harris_3_67 = 9,
    lf_blackman_harris_3_61 = 10,
    lf_blackman_harris_4_92 = 11,
    lf_blackman_harris_4_74 = 12,
    lf_nuttall_3_c1 = 13,
    lf_nuttall_3_c3 = 14,
    lf_nuttall_4_min = 15,
    lf_nuttall_4_c1 = 16,
    lf_nuttall_4_c5 = 17,
};

// Plain-function face: transforms through the process-wide plan lists.
int lf_complexfft_d(double* time, double* freq, int n, int dir);
int lf_complexfft_f(float* time, float* freq, int n, int dir);
int lf_realfft_d(double* time, double* freq, int n, int dir);
int lf_realfft_f(float* time, float* freq, int n, int dir);
int lf_realdct_d(double* time, double* coeffs, int n, int dir);
int lf_realdct_f(float* time, float* coeffs, int n, int dir);

// Buffers aligned for the vector kernels (16 bytes); null for a negative count.
void* lf_malloc_aligned(int bytes);
void lf_free_aligned(void* block);
const char* fft_version();

// Windows: 1 written, 0 refused (kind outside 0..17, length below 2, Gaussian parameter 0,
// Kaiser beta whose I0 overflows). Auxiliary buffers may be null.
int lf_window_d(lf_WindowType kind, int n, double* window, double param, double* timeWeighted,
                double* derivative, double* timeWeightedDerivative, double* secondDerivative);
int lf_window_f(lf_WindowType kind, int n, float* window, float param, float* timeWeighted,
                float* derivative, float* timeWeightedDerivative, float* secondDerivative);
void lf_applyWindow_d(double* samples, double* window, int n);
void lf_applyWindow_f(float* samples, float* window, int n);

// Plan lists, plan caches and the release pass of the process-wide lists.
void lf_freemem();
// Prepares every power of two from 2 up to each largest length (capped at 2^24); null when
// memory runs out.
fft_list_s* lf_create_fft_list(int largestSingle, int largestDouble);
void lf_extend_fft_list_f(fft_list_s* list, int n);
void lf_extend_fft_list_d(fft_list_s* list, int n);
void lf_free_fft_list(fft_list_s* handle);
fft_list_s* lf_create_cache();
void lf_clear_cache(fft_list_s* handle);
void lf_free_cache(fft_list_s* handle);

namespace libfft_implementation {
const char* fft_version_mode();
const char* fft_version_accelerate();
} // namespace libfft_implementation

namespace libfft {

int complexfft(std::complex<double>* time, std::complex<double>* freq, int n, int dir, fft_list_s* list);
int complexfft(std::complex<float>* time, std::complex<float>* freq, int n, int dir, fft_list_s* list);
int complexfft(double* time, double* freq, int n, int dir, fft_list_s* list);
int complexfft(float* time, float* freq, int n, int dir, fft_list_s* list);
int realfft(double* time, double* freq, int n, int dir, fft_list_s* list);
int realfft(float* time, float* freq, int n, int dir, fft_list_s* list);
int realdct(double* time, double* coeffs, int n, int dir, fft_list_s* list);
int realdct(float* time, float* coeffs, int n, int dir, fft_list_s* list);

void* malloc_aligned(int bytes);
void free_aligned(void* block);

int window(lf_WindowType kind, int n, double* window, double param, double* timeWeighted,
           double* derivative, double* timeWeightedDerivative, double* secondDerivative);
int window(lf_WindowType kind, int n, float* window, float param, float* timeWeighted,
           float* derivative, float* timeWeightedDerivative, float* secondDerivative);

template <class T>
void applyWindow(T* samples, const T* window, int n)
{
    for (int i = 0; i < n; ++i) samples[i] *= window[i];
}

void freemem();

} // namespace libfft
