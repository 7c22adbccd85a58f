// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/soxr/SoxrResampler.h"

#include <soxr.h>

namespace Corvelane::Platform {

// Wraps one libsoxr stream whose handle lives from the constructor to the destructor. process
// feeds input and collects output in a loop, flush then signals the end of input and drains the
// tail, and clear readies the same handle for another stream. Errors from creating or running the
// stream are thrown as SoxrError.
struct SoxrResampler::Impl {
    soxr_t handle = nullptr;
};

SoxrResampler::SoxrResampler(const SoxrSettings& settings) : m_impl(std::make_unique<Impl>())
{
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (!(settings.inputRate > 0) || !(settings.outputRate > 0))
        throw SoxrError("invalid rates");
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    // The recipe fills in the whole structure first; the four settings then replace its values, so
    // they must come after it.
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    quality.precision = settings.precision;
    quality.passband_end = settings.passbandEnd;
    quality.stopband_begin = settings.stopbandBegin;
    quality.phase_response = settings.phaseResponse;
    // One thread, as there is a single channel to convert.
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    m_impl->handle = soxr_create(settings.inputRate, settings.outputRate, 1, &error, &io, &quality, &runtime);
    if (error || !m_impl->handle) {
        std::string text = error ? error : "cannot create";
        // A throwing constructor never reaches the destructor, and Impl does not free the handle
        // itself.
        if (m_impl->handle)
            soxr_delete(m_impl->handle);
        m_impl->handle = nullptr;
        throw SoxrError(text);
    }
}

SoxrResampler::~SoxrResampler()
{
    if (m_impl->handle)
        soxr_delete(m_impl->handle);
}

std::size_t SoxrResampler::process(const double* input, std::size_t frames, double* output, std::size_t capacity)
{
    std::size_t consumed = 0;
    return process(input, frames, output, capacity, consumed);
}

std::size_t SoxrResampler::process(const double* input, std::size_t frames, double* output, std::size_t capacity,
                                   std::size_t& consumed)
{
    std::size_t written = 0;
    consumed = 0;
    // libsoxr hands out a limited amount per call: keep calling until the input is in and
    // nothing more comes out, or the output is full.
    while (written < capacity) {
        std::size_t inDone = 0;
        std::size_t outDone = 0;
        soxr_error_t error = soxr_process(m_impl->handle, input + consumed, frames - consumed, &inDone,
                                          output + written, capacity - written, &outDone);
        if (error)
            throw SoxrError(error);
        consumed += inDone;
        written += outDone;
        // No output alone is no reason to stop: if a call takes 400 of 1000 frames and writes
        // none, the loop offers the other 600. It ends once all 1000 are in and a call writes
        // nothing.
        if (outDone == 0 && (inDone == 0 || consumed >= frames))
            break;
    }
    return written;
}

std::size_t SoxrResampler::flush(double* output, std::size_t capacity)
{
    std::size_t written = 0;
    while (written < capacity) {
        std::size_t outDone = 0;
        // Null input tells libsoxr that the stream has ended, so clear must come before any new
        // input.
        soxr_error_t error = soxr_process(m_impl->handle, nullptr, 0, nullptr, output + written, capacity - written, &outDone);
        if (error)
            throw SoxrError(error);
        // Zero frames means the tail is drained. If `capacity` is reached first, another flush
        // continues from there.
        if (outDone == 0)
            break;
        written += outDone;
    }
    return written;
}

void SoxrResampler::clear()
{
    soxr_clear(m_impl->handle);
}

double SoxrResampler::delay() const
{
    return soxr_delay(m_impl->handle);
}

}  // namespace Corvelane::Platform
