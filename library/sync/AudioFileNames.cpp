// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/AudioFileNames.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Corvelane::Data {

bool isAudioFileCandidate(const std::string& path)
{
    // Sorted, for the search below. A scan asks this of every listed file, twice: it copies
    // nothing.
    static constexpr std::array<std::string_view, 21> lowered = {
        "aac", "aif", "aifc", "aiff", "alac", "caf", "dff", "dsf", "flac", "iso", "m4a",
        "m4b", "mp3", "mp4",  "mpc",  "oga",  "ogg", "opus", "wav", "wave", "wma"};
    // The extension after the last dot of the last element, case kept.
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view written = name.substr(dot + 1);
    if (written == "ape" || written == "cue" || written == "wv")
        return true;
    char lower[4];
    if (written.empty() || written.size() > sizeof lower)
        return false;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return std::binary_search(lowered.begin(), lowered.end(), std::string_view(lower, written.size()));
}

}  // namespace Corvelane::Data
