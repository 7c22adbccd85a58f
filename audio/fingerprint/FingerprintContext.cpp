// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/fingerprint/FingerprintContext.h"

#include "audio/output/AudioDeviceDescription.h"
#include "audio/source/AudioFileLoader.h"
#include "foundation/util/Paths.h"
#include "platform/chromaprint/Chromaprint.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Corvelane::Online {

// Computes a track's fingerprint from a range of decoded frames. Each block read from the loader
// goes through one chain: floats become 16-bit samples, the resampler mixes and resamples them
// into m_mono, and Chromaprint takes whatever came out. The resampler holds samples back between
// blocks, so the chain ends with a flush before Chromaprint is finished and asked for its text.
// The buffers, resampler and Chromaprint state belong to the context and are set up again for each
// file, so one context runs one computation at a time.
std::int16_t fingerprintSample(float sample)
{
    if (std::isnan(sample))
        return 0;
    // The limits are tested before the cast, as converting an out-of-range value to an integer is
    // undefined. A sample of 1.0 scales to 32768 and becomes 32767.
    const double scaled = double(sample) * 32768.0;
    if (scaled >= 32767.0)
        return 32767;
    if (scaled <= -32768.0)
        return -32768;
    return std::int16_t(scaled);
}

void fingerprintSamples(const float* samples, std::int16_t* out, std::size_t count)
{
    // The index is shared: the vector loop takes groups of eight and the scalar loop the rest, so
    // 20 samples go as 16 and 4.
    std::size_t i = 0;
#if defined(__SSE2__)
    // Scaling a float by 2^15 is exact, so the float product truncates as the double one does;
    // not-a-number is cleared first, then the limits clamp what truncation would push past them.
    const __m128 scale = _mm_set1_ps(32768.0f);
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    const auto convert = [&](const float* from) {
        __m128 v = _mm_mul_ps(_mm_loadu_ps(from), scale);
        v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, low), high));
    };
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(convert(samples + i), convert(samples + i + 4)));
#endif
    for (; i < count; ++i)
        out[i] = fingerprintSample(samples[i]);
}

FingerprintContext::FingerprintContext() : m_chromaprint(std::make_unique<Platform::Chromaprint>()) {}

// Defined here because the header only declares Chromaprint, and the unique_ptr needs the complete
// type to delete it.
FingerprintContext::~FingerprintContext() = default;

FingerprintResult FingerprintContext::compute(const std::string& path, std::int64_t startFrame, std::int64_t lastFrame,
                                              const std::atomic<bool>& stop)
{
    FingerprintResult result;
    auto loader = Audio::AudioFileLoader::create(Util::pathToFileUrl(path), 2, Audio::AudioDeviceDescription::makeOffline(),
                                                 "", "");
    if (!loader)
        return result;
    // Declared after the loader and so destroyed before it: each return below releases the loader
    // while it still exists.
    struct Release {
        Audio::AudioFileLoader& loader;
        ~Release() { loader.release(); }
    } release{*loader};
    if (!loader->prepareConversion())
        return result;
    // The direct reads give decoded frames at the source's own rate, in the source's channels.
    const std::uint32_t channels = loader->processChannels;
    const std::uint32_t rate = loader->sampleRate;
    if (channels == 0 || rate == 0)
        return result;
    m_floats.resize(std::size_t(BlockFrames * channels));
    m_samples.resize(m_floats.size());
    // A seek that lands elsewhere ends the attempt, as the fingerprint would describe other audio
    // than the range asked for.
    if (startFrame != 0 && loader->seek(startFrame, true) != startFrame)
        return result;
    if (!m_resampler.reset(int(rate), int(channels)) || !m_chromaprint->start(FingerprintResampler::OutputRate, 1))
        return result;

    const bool toTheEnd = lastFrame <= startFrame;
    std::int64_t remaining = toTheEnd ? std::numeric_limits<std::int64_t>::max() : lastFrame - startFrame;
    std::int64_t fed = 0;
    bool failed = false;
    for (;;) {
        std::int32_t status = 0;
        // The last block is cut to the range: 10,000 frames are read as 4,096, 4,096 and 1,808.
        const std::uint64_t want = std::uint64_t(std::min<std::int64_t>(remaining, std::int64_t(BlockFrames)));
        const std::int64_t frames = loader->readInterleavedFloat(m_floats.data(), want, status);
        if (status != 0 && status != Audio::ReadStatusEnd) {
            failed = true;
            break;
        }
        // The block that reaches the end of the file still counts.
        const std::int64_t taken = std::min(std::max<std::int64_t>(frames, 0), remaining);
        const std::size_t count = std::size_t(taken) * channels;
        fingerprintSamples(m_floats.data(), m_samples.data(), count);
        m_mono.clear();
        m_resampler.feed(m_samples.data(), count, m_mono);
        // An empty m_mono is normal: the resampler gives nothing until its own block is full.
        if (!m_mono.empty() && !m_chromaprint->feed(m_mono.data(), m_mono.size())) {
            failed = true;
            break;
        }
        fed += taken;
        remaining -= taken;
        if (stop.load()) {
            result.stopped = true;
            break;
        }
        if (status == Audio::ReadStatusEnd || taken == 0 || remaining <= 0)
            break;
    }
    m_mono.clear();
    m_resampler.flush(m_mono);
    const bool flushed = m_mono.empty() || m_chromaprint->feed(m_mono.data(), m_mono.size());
    // finish() stands first so that it runs even when feeding the flushed samples failed.
    const bool finished = m_chromaprint->finish() && flushed;
    if (failed || result.stopped || !finished)
        return result;
    // The product is taken in 64 bits: 441,000 frames at 44,100 Hz give 10,000 ms. The duration is
    // set even if no fingerprint follows.
    result.durationMs = std::int32_t(std::min<std::int64_t>(fed * 1000 / rate, std::numeric_limits<std::int32_t>::max()));
    auto text = m_chromaprint->fingerprint();
    // Too little audio gives a fingerprint of no items, which no lookup can match.
    if (text && Platform::Chromaprint::itemCount(*text).value_or(0) > 0)
        result.fingerprint = std::move(*text);
    return result;
}

}  // namespace Corvelane::Online
