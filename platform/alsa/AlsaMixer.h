// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A card's playback volume through ALSA's simple mixer: the "Master" element, else "PCM",
// else the first element with a playback volume. Used only where the user drives the
// device's own volume or a converter must run at full level.

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Corvelane::Platform {

class AlsaMixer {
public:
    // Empty when the card has no playback volume element.
    static std::unique_ptr<AlsaMixer> open(int cardIndex);
    ~AlsaMixer();
    AlsaMixer(const AlsaMixer&) = delete;
    AlsaMixer& operator=(const AlsaMixer&) = delete;

    double scalar() const;  // 0..1 over the element's raw range
    bool setScalar(double value);
    std::optional<double> decibels() const;
    std::optional<std::pair<double, double>> decibelRange() const;
    std::optional<double> scalarForDb(double dB) const;
    std::optional<double> dbForScalar(double value) const;
    std::optional<bool> muted() const;
    bool setMuted(bool mute);

private:
    AlsaMixer() = default;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

}  // namespace Corvelane::Platform
