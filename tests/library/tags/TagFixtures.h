// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Audio files of every class the tag layer reads, made by Debian's tools in a temporary
// folder, and the peers that read tags back (mutagen through the system Python, metaflac,
// ffprobe, exiftool).

#include <cstdint>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Testing {

// Makes an untagged file of one class: "flac", "ogg-flac", "mp3", "aac", "alac", "wav",
// "aiff", "aifc", "wv", "wv-dsd", "wma", "dsf", "dff". Empty on failure.
std::string makeAudioFile(const std::string& folder, const std::string& kind, const std::string& name);

// Runs a Python script with the system interpreter (the one that sees python3-mutagen);
// `path` is handed over as sys.argv[1]. Returns its standard output; `ok` tells success.
std::string runPython(const std::string& script, const std::string& path, bool* ok = nullptr);

// The MD5 of the decoded audio, as ffmpeg computes it.
std::string audioHash(const std::string& path);
// audioHash of each file, all computed by one ffmpeg process (every one empty when ffmpeg
// cannot read one of them).
std::vector<std::string> audioHashes(const std::vector<std::string>& paths);
// Copies of files as they are at points of a test, their decoded audio hashed all at once by
// audioHashes when the test asks: an ffmpeg for each point cost more than all the rest of such
// a test.
class AudioAtPoints {
public:
    explicit AudioAtPoints(std::string folder) : m_folder(std::move(folder)) {}
    // Keeps the bytes the file has now, under `point` (what a failure names); its number.
    std::size_t keep(const std::string& path, const std::string& point);
    // The audio hash of each kept copy, by number.
    std::vector<std::string> hashes() const;
    const std::string& point(std::size_t number) const { return m_points[number]; }

private:
    std::string m_folder;
    std::vector<std::string> m_copies;
    std::vector<std::string> m_points;
};
// The MD5 of the bytes of a DSF or DSDIFF file's data chunk, found by the peer's own parse.
std::string dsdDataHash(const std::string& path);
// The MD5 of the whole file's bytes.
std::string fileHash(const std::string& path);

// Small images with real magic bytes.
std::vector<std::uint8_t> pngBytes();
std::vector<std::uint8_t> jpegBytes();

}  // namespace Corvelane::Testing
