// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audio entry points' common body: the input becomes a file of the given extension,
// opened through the loader factory as the player opens a library file, then prepared,
// sought and read a bounded amount.

#include <cstddef>
#include <cstdint>

namespace Corvelane::Fuzz {

int fuzzAudioFile(const char* extension, const std::uint8_t* data, std::size_t size);

// A media segment of an adaptive stream with the given content type, read from memory as
// the segment reader delivers it, through the segment factory.
int fuzzSegment(const char* contentType, const std::uint8_t* data, std::size_t size);

// The same for DSD files: opened for a PCM device (the filters of route 0) and read as the
// loading task reads them, then as raw DSD after seeks.
int fuzzDsdFile(const char* extension, const std::uint8_t* data, std::size_t size);

// The sector of a disc image that holds its master table of contents.
inline constexpr std::size_t SacdMasterTocSector = 510;

// A disc image from its master table on: byte 0 chooses the sector layout (odd: 2064-byte
// sectors), the rest is the image from that sector. Every listed track is read.
int fuzzSacdImage(const std::uint8_t* data, std::size_t size);

}  // namespace Corvelane::Fuzz
