// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/alsa/AlsaMixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>

namespace Corvelane::Platform {

// Keeps one simple-mixer element of a card open and translates between its raw volume steps, a
// 0..1 scalar and decibels. open picks the element and stores its raw range once; the other
// methods work on that stored element and range. The element belongs to the mixer, so closing the
// mixer in the destructor ends both. Levels are read from the front left channel and set on all
// channels.
struct AlsaMixer::Handle {
    snd_mixer_t* mixer = nullptr;
    snd_mixer_elem_t* element = nullptr;
    long minimum = 0;
    long maximum = 0;
    ~Handle()
    {
        if (mixer)
            snd_mixer_close(mixer);
    }
};

std::unique_ptr<AlsaMixer> AlsaMixer::open(int cardIndex)
{
    auto handle = std::make_unique<Handle>();
    // Each early return from here on destroys `handle`, whose destructor closes the mixer if it
    // was opened.
    if (snd_mixer_open(&handle->mixer, 0) < 0)
        return nullptr;
    const std::string name = "hw:" + std::to_string(cardIndex);
    if (snd_mixer_attach(handle->mixer, name.c_str()) < 0 || snd_mixer_selem_register(handle->mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(handle->mixer) < 0)
        return nullptr;
    snd_mixer_elem_t* chosen = nullptr;
    // All elements are searched for "Master" before one is tried for "PCM", so the order in which
    // the card lists them does not matter.
    for (const char* preferred : {"Master", "PCM"}) {
        for (auto* e = snd_mixer_first_elem(handle->mixer); e && !chosen; e = snd_mixer_elem_next(e))
            if (snd_mixer_selem_has_playback_volume(e) && std::string(snd_mixer_selem_get_name(e)) == preferred)
                chosen = e;
    }
    for (auto* e = snd_mixer_first_elem(handle->mixer); e && !chosen; e = snd_mixer_elem_next(e))
        if (snd_mixer_selem_has_playback_volume(e))
            chosen = e;
    if (!chosen)
        return nullptr;
    handle->element = chosen;
    snd_mixer_selem_get_playback_volume_range(chosen, &handle->minimum, &handle->maximum);
    std::unique_ptr<AlsaMixer> mixer(new AlsaMixer());
    mixer->m_handle = std::move(handle);
    return mixer;
}

AlsaMixer::~AlsaMixer() = default;

double AlsaMixer::scalar() const
{
    long value = 0;
    snd_mixer_selem_get_playback_volume(m_handle->element, SND_MIXER_SCHN_FRONT_LEFT, &value);
    const double span = static_cast<double>(m_handle->maximum - m_handle->minimum);
    // A range without width would divide by zero; it reads as 0.
    return span > 0 ? (value - m_handle->minimum) / span : 0.0;
}

bool AlsaMixer::setScalar(double value)
{
    const double span = static_cast<double>(m_handle->maximum - m_handle->minimum);
    // Rounds to the nearest raw step, so the level read back can differ: with a range of 0 to 87,
    // 0.5 becomes 43.5, is set as 44 and reads as about 0.506.
    const long raw = m_handle->minimum + std::lround(std::clamp(value, 0.0, 1.0) * span);
    return snd_mixer_selem_set_playback_volume_all(m_handle->element, raw) == 0;
}

std::optional<double> AlsaMixer::decibels() const
{
    long value = 0;
    if (snd_mixer_selem_get_playback_dB(m_handle->element, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0)
        return std::nullopt;
    // ALSA counts in hundredths of a decibel: -1250 is -12.5 dB.
    return value / 100.0;
}

std::optional<std::pair<double, double>> AlsaMixer::decibelRange() const
{
    long low = 0, high = 0;
    if (snd_mixer_selem_get_playback_dB_range(m_handle->element, &low, &high) < 0)
        return std::nullopt;
    return std::make_pair(low / 100.0, high / 100.0);
}

std::optional<double> AlsaMixer::scalarForDb(double dB) const
{
    long raw = 0;
    // Asks for the matching raw step without setting it; direction 0 does not ask for rounding up.
    if (snd_mixer_selem_ask_playback_dB_vol(m_handle->element, std::lround(dB * 100.0), 0, &raw) < 0)
        return std::nullopt;
    const double span = static_cast<double>(m_handle->maximum - m_handle->minimum);
    return span > 0 ? (raw - m_handle->minimum) / span : 0.0;
}

std::optional<double> AlsaMixer::dbForScalar(double value) const
{
    const double span = static_cast<double>(m_handle->maximum - m_handle->minimum);
    // The same rounding as in setScalar, so the answer belongs to the raw step that call would set
    // for `value`.
    const long raw = m_handle->minimum + std::lround(std::clamp(value, 0.0, 1.0) * span);
    long dB = 0;
    if (snd_mixer_selem_ask_playback_vol_dB(m_handle->element, raw, &dB) < 0)
        return std::nullopt;
    return dB / 100.0;
}

std::optional<bool> AlsaMixer::muted() const
{
    if (!snd_mixer_selem_has_playback_switch(m_handle->element))
        return std::nullopt;
    int on = 1;
    snd_mixer_selem_get_playback_switch(m_handle->element, SND_MIXER_SCHN_FRONT_LEFT, &on);
    // The switch is on while sound passes, so muted is its inverse.
    return on == 0;
}

bool AlsaMixer::setMuted(bool mute)
{
    if (!snd_mixer_selem_has_playback_switch(m_handle->element))
        return false;
    return snd_mixer_selem_set_playback_switch_all(m_handle->element, mute ? 0 : 1) == 0;
}

}  // namespace Corvelane::Platform
