// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A cue sheet as an audio source: opening it parses the sheet into one track description
// per track (the audio file, the track's frame range in it, its texts and numbers) and the
// list of the audio files it names. It decodes nothing; every read reports no samples.
//
// Opened on the caller's thread; the audio sources of the sheet's files are created,
// asked and closed synchronously there. The lists are read after `open` returned.

#include <memory>
#include <string>
#include <vector>

#include "audio/source/AudioFileLoader.h"

namespace Corvelane::Tags {

// True when the extension of a path or URL is exactly "cue" (lower case).
bool isCueSheetPath(const std::string& pathOrUrl);

class CueSheetLoader : public Audio::AudioFileLoader {
public:
    // The sheet's "file://" URL; `maxChannels` is passed on to the sources of its files.
    CueSheetLoader(const std::string& url, std::int32_t maxChannels, const Audio::AudioDeviceDescription& device);
    ~CueSheetLoader() override;

    std::int32_t typeId() const override { return 4; }
    // Parses the sheet; false for a URL that is no file URL, a sheet that is not a readable
    // regular file of bounded size, and a damaged sheet (logged).
    bool open(const std::string& url) override;
    std::vector<Data::TrackSourceInfo> containedTracks() override { return m_tracks; }
    std::vector<std::string> referencedFiles() override { return m_files; }
    std::string formatName() const override { return "Cue Sheet"; }
    void interruptRead() override {}
    std::int64_t seek(std::int64_t, bool) override { return -1; }
    std::int64_t readPlanar(double* const*, std::uint64_t, std::int32_t& status) override;
    std::int64_t readInterleavedFloat(float*, std::uint64_t, std::int32_t& status) override;
    std::int64_t readInterleavedInt32(std::int32_t*, std::uint64_t, std::int32_t& status) override;

    // Sheets are small text files; anything larger is not read.
    static constexpr std::uint64_t MaxSheetBytes = 1024 * 1024;

private:
    std::int32_t m_maxChannels;
    std::vector<Data::TrackSourceInfo> m_tracks;
    std::vector<std::string> m_files;
};

}  // namespace Corvelane::Tags
