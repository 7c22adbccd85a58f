// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/src/veriloxquali/VxQuali.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

// The application reads the record across the library's boundary by name from the shared
// declaration: its layout is part of the interface and must not move.
static_assert(sizeof(qualityType) == 4 && sizeof(bandwidthIssue) == 4 && sizeof(channelIssue) == 4);
static_assert(offsetof(qualiResults, qualityIsOk) == 0);
// Three padding bytes follow the leading bool, since the enumeration needs four-byte alignment.
static_assert(offsetof(qualiResults, announcedQuality) == 4);
static_assert(offsetof(qualiResults, equivalentQuality) == 8);
static_assert(offsetof(qualiResults, bitResolutionIsOk) == 12);
static_assert(offsetof(qualiResults, usedBits) == 13);
static_assert(offsetof(qualiResults, bandwidthIsOk) == 14);
static_assert(offsetof(qualiResults, whiteNoise) == 15);
static_assert(offsetof(qualiResults, bwIssue) == 16);
static_assert(offsetof(qualiResults, detectedBandwidth) == 20);
static_assert(offsetof(qualiResults, semiHires) == 24);
static_assert(offsetof(qualiResults, spectrumFrequencies) == 28);
// 512 floats take 2048 bytes, so this array starts at 28 + 2048; changing VXQ_SPECTRUM_BINS moves
// every later field.
static_assert(offsetof(qualiResults, spectrumDb) == 2076);
static_assert(offsetof(qualiResults, dcIsOk) == 4124);
static_assert(offsetof(qualiResults, dcNbIssues) == 4128);
static_assert(offsetof(qualiResults, channelIsOk) == 4132);
static_assert(offsetof(qualiResults, chIssue) == 4136);
static_assert(offsetof(qualiResults, lufs) == 4140);
static_assert(offsetof(qualiResults, dbfs) == 4144);
static_assert(offsetof(qualiResults, analogClickIsOk) == 4148);
static_assert(offsetof(qualiResults, analogClickNbIssues) == 4152);
static_assert(offsetof(qualiResults, hardCutIsOk) == 4156);
static_assert(offsetof(qualiResults, isStartHardCut) == 4157);
static_assert(offsetof(qualiResults, isEndHardCut) == 4158);
// The last bool ends at 4159 and the size rounds up to a multiple of four.
static_assert(sizeof(qualiResults) == 4160);
static_assert(sizeof(dcIssue) == 16 && sizeof(aclickIssue) == 12);

VeriloxQuali::~VeriloxQuali() = default;

// The caller owns the returned object. The unique_ptr holds it while init validates, so a
// description that throws leaks nothing.
VeriloxQuali* VeriloxQuali::createRaw(uint32_t nbChannels, uint32_t sampleRate, uint32_t bitsPerSample,
                                      uint64_t nbSamples)
{
    auto object = std::make_unique<vxq::VxQuali>(wavHeaderInfo_t(nbChannels, sampleRate, bitsPerSample, nbSamples));
    object->init();
    return object.release();
}

std::shared_ptr<VeriloxQuali> VeriloxQuali::create(uint32_t nbChannels, uint32_t sampleRate, uint32_t bitsPerSample,
                                                   uint64_t nbSamples)
{
    return std::shared_ptr<VeriloxQuali>(createRaw(nbChannels, sampleRate, bitsPerSample, nbSamples));
}

void* VeriloxQuali::newModel(const char*) { return nullptr; }
void VeriloxQuali::loadModel(void*) {}
void VeriloxQuali::deleteModel(void*) {}

namespace vxq {

const char* getQualityString(qualityType quality)
{
    // Indexed by the enumeration's value, so the texts must keep its order. The unsigned cast
    // below turns a negative value into a large one, which yields the empty text.
    static const char* const texts[] = {"LowRes",         "MP3 64kbps",         "MP3 96kbps",    "MP3 128kbps",
                                        "MP3 192kbps",    "MP3 256kbps",        "MP3 320kbps",   "Cd",
                                        "Semi HiRes 88.2kHz", "HiRes 88.2kHz", "Semi HiRes 96kHz", "HiRes 96kHz",
                                        "Semi HiRes 192kHz",  "HiRes 192kHz"};
    const auto index = static_cast<uint32_t>(quality);
    return index < std::size(texts) ? texts[index] : "";
}

// Checks nothing: the description is only validated in init, which must run before the first
// block. The bandwidth limits must rise from entry to entry, because getEquivalentCdMp3Quality
// takes the first one above the measured value.
VxQualiThread::VxQualiThread(const wavHeaderInfo_t& header)
    : m_header(header),
      m_bitResolution(header),
      m_channel(header),
      m_dc(header),
      m_bandwidth(header),
      m_loudness(header),
      m_aclick(header),
      m_hardCut(header),
      m_bandwidthLimits{{mp3_64kbps, 11500},  {mp3_96kbps, 15500},  {mp3_128kbps, 17000}, {mp3_192kbps, 18800},
                        {mp3_256kbps, 19500}, {mp3_320kbps, 21960}, {cd, 24000}}
{
}

void VxQualiThread::init()
{
    const wavHeaderInfo_t& h = m_header;
    // The upper bound also protects thread1_process, whose array of plane pointers has
    // kMaxChannels entries.
    if (h.nbChannels < 1 || h.nbChannels > kMaxChannels)
        throw std::runtime_error("The number of channels " + std::to_string(h.nbChannels) +
                                 " is not in the supported range [1, 6]");
    if (std::find(m_supportedSampleRates.begin(), m_supportedSampleRates.end(), h.sampleRate) == m_supportedSampleRates.end())
        throw std::runtime_error("unsupported sample rate: " + std::to_string(h.sampleRate) + " Hz");
    if (std::find(m_supportedBitsPerSample.begin(), m_supportedBitsPerSample.end(), h.bitsPerSample) ==
        m_supportedBitsPerSample.end())
        throw std::runtime_error("unsupported number of bits per sample: " + std::to_string(h.bitsPerSample));
    // With zero expected frames, check would give a verdict before any block and prepare_process
    // would refuse every block.
    if (h.nbSamples == 0) throw std::runtime_error("null number of samples");
    m_channel.init();
    m_dc.init();
    m_bandwidth.init();
    m_loudness.init();
    m_aclick.init();
    m_hardCut.init();
}

int32_t VxQualiThread::prepare_process(const int32_t* samples, int32_t frames)
{
    // Tested first, so an empty block is accepted even with a null pointer or after the stream is
    // complete.
    if (frames == 0) return 0;
    // A negative count would wrap the frame counter and size the float buffer from it.
    if (frames < 0) return -1;
    if (!samples) return -1;
    // Looks only at the frames already in, so the last block may overshoot: with nbSamples 1000
    // and 900 in, a block of 200 is taken whole and the next one is refused.
    if (m_framesProcessed >= m_header.nbSamples) return -1;
    // Runs here on the caller's integers, before the conversion to float; the other detectors read
    // the float buffers in thread1_process.
    if (m_bitResolutionEnabled) m_bitResolution.process(samples, frames);
    getFloatSamples(samples, frames);
    // Counted after the conversion, so a failed allocation does not advance the stream.
    m_framesProcessed += static_cast<uint64_t>(frames);
    return 0;
}

void VxQualiThread::getFloatSamples(const int32_t* samples, int32_t frames)
{
    const size_t count = static_cast<size_t>(frames) * m_header.nbChannels;
    // Any change of block length reallocates, even to a shorter one, because m_blockFrames is both
    // the buffers' size and the count thread1_process reads.
    if (static_cast<uint32_t>(frames) != m_blockFrames || !m_floatBuffer) {
        // The old buffers go before the new ones are requested, so both sets are never held
        // together. The zeroed length stays if allocation fails, so it never describes buffers
        // that are missing.
        m_floatBuffer.reset();
        m_planeBuffer.reset();
        m_blockFrames = 0;
        m_floatBuffer.reset(new (std::nothrow) float[count]);
        m_planeBuffer.reset(new (std::nothrow) float[count]);
        if (!m_floatBuffer || !m_planeBuffer) throw std::runtime_error("Can't allocate mFloatBuffer");
        m_blockFrames = static_cast<uint32_t>(frames);
        ++m_bufferAllocations;
    }
    // Samples are left-justified: at 16 bits the shift is 16 and the scale 32767, so 0x7FFF0000
    // becomes 32767 and then 1.0. The most negative sample lands just below -1.
    const int shift = 32 - static_cast<int>(m_header.bitsPerSample);
    const auto scale = static_cast<float>((1ll << (m_header.bitsPerSample - 1)) - 1);
    float* out = m_floatBuffer.get();
    float* planes = m_planeBuffer.get();
    const uint32_t channels = m_header.nbChannels;
    const auto n = static_cast<size_t>(frames);
    // Stereo gets the values of the general loop below without an inner loop over channels.
    if (channels == 2) {
        float* left = planes;
        float* right = planes + n;
        for (size_t f = 0; f < n; ++f) {
            const float l = static_cast<float>(samples[2 * f] >> shift) / scale;
            const float r = static_cast<float>(samples[2 * f + 1] >> shift) / scale;
            out[2 * f] = l, out[2 * f + 1] = r;
            left[f] = l, right[f] = r;
        }
        return;
    }
    for (size_t f = 0; f < n; ++f)
        for (uint32_t c = 0; c < channels; ++c) {
            const float x = static_cast<float>(samples[f * channels + c] >> shift) / scale;
            out[f * channels + c] = x;
            // Each plane is n samples long: with 3 channels and n = 1000, frame 10 of channel 2 is
            // at 32 interleaved and at 2010 here.
            planes[c * n + f] = x;
        }
}

void VxQualiThread::thread1_process()
{
    // The detectors consume a stream, so feeding the block in slices gives what one call over it
    // gives; a slice stays in the cache while all six read it, where a whole block of 131072
    // frames would be fetched from memory once per detector.
    constexpr int kSliceFrames = 4096;
    const auto frames = static_cast<int>(m_blockFrames);
    // A block of 10000 frames is cut into 4096, 4096 and 1808.
    for (int start = 0; start < frames; start += kSliceFrames) {
        const float* slice = m_floatBuffer.get() + static_cast<size_t>(start) * m_header.nbChannels;
        const int n = std::min(kSliceFrames, frames - start);
        const float* slicePlanes[kMaxChannels];
        // Planes are spaced by the whole block's length, not the slice's; start then moves within
        // each plane.
        for (uint32_t c = 0; c < m_header.nbChannels; ++c)
            slicePlanes[c] = m_planeBuffer.get() + static_cast<size_t>(c) * m_blockFrames + static_cast<size_t>(start);
        if (m_channelEnabled) m_channel.processPlanes(slicePlanes, n);
        if (m_dcDetectionEnabled) m_dc.process(slice, n);
        if (m_bandwidthEnabled) m_bandwidth.processPlanes(slicePlanes, n);
        if (m_loudnessEnabled) m_loudness.processPlanes(slicePlanes, n);
        if (m_analogClickEnabled) m_aclick.processPlanes(slicePlanes, n);
        if (m_hardCutEnabled) m_hardCut.process(slice, n);
    }
}

// Both conditions are needed: 96000 Hz at 16 bits is announced as cd, and so is 44100 Hz at 24
// bits.
bool VxQualiThread::hiResAnnounced() const { return m_header.sampleRate > 48000 && m_header.bitsPerSample >= 24; }

qualityType VxQualiThread::announcedQuality() const
{
    const uint32_t rate = m_header.sampleRate;
    const uint32_t bits = m_header.bitsPerSample;
    if (hiResAnnounced()) {
        if (rate == 88200) return hiRes88k;
        if (rate == 96000) return hiRes96k;
        if (rate == 176400 || rate == 192000) return hiRes192k;
    }
    if (((rate == 44100 || rate == 48000) && bits >= 16) || (rate > 48000 && bits == 16)) return cd;
    return lowRes;
}

// Reads the channel, bit resolution and bandwidth verdicts from m_results, so check must fill
// those first. A bit resolution failure gives lowRes only when high resolution was not announced.
qualityType VxQualiThread::getEquivalentCdMp3Quality(int32_t bandwidth) const
{
    if (!m_results.channelIsOk || (!m_results.bitResolutionIsOk && !hiResAnnounced())) return lowRes;
    if (m_results.bandwidthIsOk) return cd;
    // The comparison is strict: 16000 gives mp3_128kbps through the limit 17000, while exactly
    // 17000 moves on to mp3_192kbps. Values of 24000 or more fall through to cd.
    for (const auto& [quality, limit] : m_bandwidthLimits)
        if (limit > bandwidth) return quality;
    return cd;
}

qualiResults* VxQualiThread::check()
{
    if (m_framesProcessed < m_header.nbSamples) return nullptr;
    // The detectors are asked for their verdicts once; later calls return the stored record.
    if (m_checked) return &m_results;
    qualiResults& r = m_results;
    if (m_bitResolutionEnabled)
        r.bitResolutionIsOk = m_bitResolution.check(r.usedBits);
    else
        r.bitResolutionIsOk = true;
    r.channelIsOk = m_channelEnabled ? m_channel.check(r.chIssue) : true;
    // Asked even when the detector is disabled, but the enable flag then decides the verdict on
    // the next line. Analog clicks work the same way.
    r.dcNbIssues = static_cast<int32_t>(m_dc.check());
    r.dcIsOk = !m_dcDetectionEnabled || r.dcNbIssues == 0;
    r.bandwidthIsOk = m_bandwidthEnabled ? m_bandwidth.check(r.detectedBandwidth, r.semiHires, r.bwIssue,
                                                             r.spectrumFrequencies, r.spectrumDb, r.whiteNoise)
                                         : true;
    // Fills the two levels only; they influence no verdict and no quality.
    if (m_loudnessEnabled) m_loudness.check(r.lufs, r.dbfs);
    r.analogClickNbIssues = m_aclick.check();
    r.analogClickIsOk = !m_analogClickEnabled || r.analogClickNbIssues == 0;
    r.hardCutIsOk = m_hardCutEnabled ? m_hardCut.check(r.isStartHardCut, r.isEndHardCut) : true;

    r.announcedQuality = announcedQuality();
    r.equivalentQuality = r.announcedQuality;
    if (!hiResAnnounced()) {
        // A 44100 Hz, 16-bit stream that fails only on bandwidth, with 16000 detected, becomes
        // mp3_128kbps, which differs from the announced cd.
        r.equivalentQuality = getEquivalentCdMp3Quality(r.detectedBandwidth);
    } else if (!r.channelIsOk || !r.bitResolutionIsOk) {
        // At 96000 Hz and 24 bits, a channel failure gives lowRes, while a bit resolution failure
        // alone gives cd.
        r.equivalentQuality = getEquivalentCdMp3Quality(r.detectedBandwidth);
    } else if (!r.bandwidthIsOk) {
        if (r.semiHires) {
            const uint32_t rate = m_header.sampleRate;
            // Rates above 96000 share one value, so 176400 and 192000 both give semiHiRes192k,
            // matching how announcedQuality groups them.
            r.equivalentQuality = rate > 96000 ? semiHiRes192k : rate == 88200 ? semiHiRes88k : semiHiRes96k;
        } else {
            r.equivalentQuality = getEquivalentCdMp3Quality(r.detectedBandwidth);
        }
    }
    // Silence, click and hard cut findings have their own flags and do not enter this comparison.
    r.qualityIsOk = r.announcedQuality == r.equivalentQuality;
    m_checked = true;
    return &r;
}

int32_t VxQualiThread::getAnalogClickIssues(aclickIssue* issues) const
{
    if (m_results.analogClickNbIssues == 0 || !issues) return -1;
    // Never more than the count the caller sized the array from.
    const auto& list = m_aclick.issues();
    // The clamp to zero comes before the cast, since a negative count would become a huge size.
    const size_t n = std::min(list.size(), static_cast<size_t>(std::max(m_results.analogClickNbIssues, 0)));
    std::copy_n(list.begin(), n, issues);
    return 0;
}

int32_t VxQualiThread::getDCIssues(dcIssue* issues) const
{
    if (m_results.dcNbIssues == 0 || !issues) return -1;
    const auto& list = m_dc.issues();
    // Bounded by both the list and the recorded count, as for the analog clicks.
    const size_t n = std::min(list.size(), static_cast<size_t>(std::max(m_results.dcNbIssues, 0)));
    std::copy_n(list.begin(), n, issues);
    return 0;
}

VxQuali::~VxQuali() = default;

int32_t VxQuali::process(int32_t* samples, int32_t frames)
{
    const int32_t accepted = m_thread.prepare_process(samples, frames);
    // An accepted empty block must not start the worker: the buffers still hold the previous
    // block, which would be fed to the detectors again.
    if (accepted == 0 && frames > 0) {
        // An exception on the worker would end the process; it is carried to the caller instead.
        std::exception_ptr failure;
        std::thread worker([this, &failure] {
            try {
                m_thread.thread1_process();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        // The wait makes the call synchronous: failure is read only after the worker has finished,
        // and the next block cannot overwrite the buffers while detectors read them.
        worker.join();
        if (failure) std::rethrow_exception(failure);
    }
    return accepted;
}

void VxQuali::serializeResults(nlohmann::ordered_json& json) const
{
    // A stream marked corrupted reports that flag alone, with none of the detectors' results.
    if (isFileCorruted()) {
        json["corruptedFile"] = true;
        return;
    }
    m_thread.serializeResults(json);
}

} // namespace vxq
