// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ebur128/LoudnessMeter.h"

#include <ebur128.h>

#include <cmath>
#include <limits>

namespace Corvelane::Platform {

namespace {

// Null entries are skipped, so the result may be shorter than the list or empty, which both
// callers check for. The accessor is passed in because m_state is private: lambdas written inside
// the member functions may read it, this free function may not. The pointers are borrowed; each
// meter still owns its state.
std::vector<ebur128_state*> loudnessMeterStates(const std::vector<const LoudnessMeter*>& meters,
                                                ebur128_state* (*state)(const LoudnessMeter*))
{
    std::vector<ebur128_state*> states;
    states.reserve(meters.size());
    for (const LoudnessMeter* meter : meters)
        if (meter) states.push_back(state(meter));
    return states;
}

}  // namespace

// The modes the integrated loudness and the range need, and nothing else (no peak modes).
static constexpr int kLoudnessMeterModes = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA;

std::unique_ptr<LoudnessMeter> LoudnessMeter::create(std::uint32_t channels, std::uint32_t sampleRate)
{
    if (channels == 0 || sampleRate == 0) return nullptr;
    ebur128_state* state = ebur128_init(channels, sampleRate, kLoudnessMeterModes);
    if (!state) return nullptr;
    // The constructor is private, out of reach of std::make_unique. From here the meter owns the
    // state.
    return std::unique_ptr<LoudnessMeter>(new LoudnessMeter(state, channels, sampleRate));
}

LoudnessMeter::LoudnessMeter(void* state, std::uint32_t channels, std::uint32_t sampleRate)
    : m_state(state), m_channels(channels), m_sampleRate(sampleRate)
{
}

LoudnessMeter::~LoudnessMeter()
{
    auto* state = static_cast<ebur128_state*>(m_state);
    // The library takes the pointer's address and nulls it, hence the typed local copy of the void
    // pointer.
    if (state) ebur128_destroy(&state);
}

bool LoudnessMeter::addFrames(const float* samples, std::size_t frames)
{
    if (frames == 0) return true;
    // Frames count samples per channel: 480 frames on a 2-channel meter read 960 floats.
    return ebur128_add_frames_float(static_cast<ebur128_state*>(m_state), samples, frames) == EBUR128_SUCCESS;
}

double LoudnessMeter::integratedLoudness(const std::vector<const LoudnessMeter*>& meters)
{
    auto states = loudnessMeterStates(meters, [](const LoudnessMeter* m) { return static_cast<ebur128_state*>(m->m_state); });
    // A list of nothing but null pointers ends here too.
    if (states.empty()) return std::numeric_limits<double>::quiet_NaN();
    double value = 0;
    if (ebur128_loudness_global_multiple(states.data(), states.size(), &value) != EBUR128_SUCCESS)
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

double LoudnessMeter::loudnessRange(const std::vector<const LoudnessMeter*>& meters)
{
    auto states = loudnessMeterStates(meters, [](const LoudnessMeter* m) { return static_cast<ebur128_state*>(m->m_state); });
    if (states.empty()) return std::numeric_limits<double>::quiet_NaN();
    double value = 0;
    // The library needs the range mode in every state; create() sets it for each meter.
    if (ebur128_loudness_range_multiple(states.data(), states.size(), &value) != EBUR128_SUCCESS)
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

}  // namespace Corvelane::Platform
