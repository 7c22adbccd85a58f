// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/AudioFileNames.h"

#include <set>

namespace Corvelane::Data {

bool isAudioFileCandidate(const std::string& path)
{
    static const std::set<std::string> lowered = {"flac", "wav",  "wave", "aif", "aiff", "aifc", "mp3",
                                                  "m4a",  "m4b",  "mp4",  "aac", "ogg",  "oga",  "opus",
                                                  "wma",  "caf",  "mpc",  "dsf", "dff",  "iso",  "alac"};
    // The extension after the last dot of the last element, case kept.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    const std::string written = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (written == "ape" || written == "cue" || written == "wv")
        return true;
    std::string lower = written;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return lowered.count(lower) > 0;
}

}  // namespace Corvelane::Data
