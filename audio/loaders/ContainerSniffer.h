// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a local file holds, told by its first bytes rather than by its name: the factory picks
// a decoder from it and the sources name their format from it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Corvelane::Audio {

enum class ContainerKind {
    Unknown,
    Wave,       // RIFF, RF64 or BW64 WAVE
    Aiff,       // FORM AIFF
    AiffC,      // FORM AIFC
    Flac,       // native FLAC ("fLaC")
    OggFlac,    // Ogg whose first stream is FLAC
    OggVorbis,  // Ogg whose first stream is Vorbis
    OggOpus,    // Ogg whose first stream is Opus
    OggOther,   // Ogg holding something else
    Mpeg4Audio, // MPEG-4 whose major brand marks an audio file (M4A, M4B, M4P)
    Mpeg4,      // any other MPEG-4 / QuickTime file
    WavPack,    // "wvpk"
};

// Reads the first bytes of the regular file at `path`; Unknown when it cannot be read or
// names nothing above. Any thread.
ContainerKind sniffContainer(const std::string& path);
// The same verdict from the first `size` bytes of any input (512 are enough).
ContainerKind containerKindOf(const std::uint8_t* data, std::size_t size);

}  // namespace Corvelane::Audio
