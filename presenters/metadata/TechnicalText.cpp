// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/TechnicalText.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "presenters/format/DisplayFormatters.h"

#include <cstdio>

namespace Corvelane::Controller::Editor {

namespace {

constexpr std::uint64_t dsdLowestRate = 2822400;
// The printed resolution piece is bounded; a cut must not split a code point even though
// printf of two numbers gives ASCII today.
constexpr std::size_t resolutionCap = 63;

std::string mqaLabel(std::int64_t mqa)
{
    if (mqa == 2) return " " + Util::localizedString("MQAMqaStudio");
    if (mqa == 1) return " " + Util::localizedString("MQAMqa");
    return {};
}

// Rates and depths arrive widened so both the signed track fields and the unsigned album
// fields go through one rule.
std::string resolutionAndChannels(std::uint64_t sampleRate, std::uint32_t bitDepth, std::int64_t channels)
{
    if (sampleRate >= dsdLowestRate && bitDepth == 1)
        return " DSD" + std::to_string(sampleRate / 44100) + " " + Format::channelsText(channels);
    const double kHz = static_cast<double>(static_cast<float>(sampleRate)) * 0.001;
    char piece[128];
    std::snprintf(piece, sizeof piece, sampleRate % 1000 == 0 ? " %ubit / %.0fkHz " : " %ubit / %.1fkHz ", bitDepth, kHz);
    return Util::utf8Prefix(piece, resolutionCap) + Format::channelsText(channels);
}

}  // namespace

std::string formatTrackTechInfo(const std::string& prefix, std::int32_t sampleRate, std::int32_t bitDepth,
                                std::int32_t channels, std::int32_t mqa)
{
    std::string line = prefix;
    if (sampleRate > 0 && bitDepth > 0)
        line += resolutionAndChannels(static_cast<std::uint64_t>(sampleRate), static_cast<std::uint32_t>(bitDepth), channels);
    return line + mqaLabel(mqa);
}

std::string formatAlbumTechInfo(std::uint32_t sampleRate, std::uint32_t bitDepth, std::uint32_t channels,
                                std::uint32_t mqa)
{
    std::string line;
    if (sampleRate != 0 && bitDepth != 0) line += resolutionAndChannels(sampleRate, bitDepth, channels);
    return line + mqaLabel(mqa);
}

}  // namespace Corvelane::Controller::Editor
