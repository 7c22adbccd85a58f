// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/ContainerSniffer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvelane::Audio {

namespace {

// Tells a container from its leading bytes. sniffContainer() reads up to 512 of them from a
// regular file and passes them to containerKindOf(), which compares signatures at fixed offsets
// and leaves Ogg data to oggKind(). startsWith() is false when the text would run past the bytes
// at hand, so short or empty input fails to match and is not read beyond its end.
bool startsWith(const std::uint8_t* data, std::size_t size, std::size_t at, const char* text)
{
    const std::size_t n = std::strlen(text);
    return at + n <= size && std::memcmp(data + at, text, n) == 0;
}

ContainerKind oggKind(const std::uint8_t* data, std::size_t size)
{
    // The first page carries the first packet of the first stream, which names its codec.
    if (size < 27)
        return ContainerKind::OggOther;
    // An Ogg page header has 27 fixed bytes, the last of which counts the one-byte segment entries
    // that follow. With one entry the packet starts at 28; with 255 it starts at 282, still within
    // 512 bytes.
    const std::size_t packet = 27 + std::size_t(data[26]);
    // The literal is split because "\x7FF" would be read as one longer hex escape.
    if (startsWith(data, size, packet, "\x7F" "FLAC"))
        return ContainerKind::OggFlac;
    if (startsWith(data, size, packet, "\x01vorbis"))
        return ContainerKind::OggVorbis;
    if (startsWith(data, size, packet, "OpusHead"))
        return ContainerKind::OggOpus;
    return ContainerKind::OggOther;
}

}  // namespace

ContainerKind sniffContainer(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the fstat below then
    // leaves size at 0, which ends in Unknown.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return ContainerKind::Unknown;
    std::uint8_t data[512];
    std::size_t size = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // A read may return fewer bytes than asked, so it repeats until the buffer is full, the
        // file ends or an error occurs.
        while (size < sizeof data) {
            const ssize_t n = ::read(fd, data + size, sizeof data - size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            size += std::size_t(n);
        }
    }
    ::close(fd);
    return containerKindOf(data, size);
}

ContainerKind containerKindOf(const std::uint8_t* data, std::size_t size)
{
    if ((startsWith(data, size, 0, "RIFF") || startsWith(data, size, 0, "RF64") || startsWith(data, size, 0, "BW64")) &&
        startsWith(data, size, 8, "WAVE"))
        return ContainerKind::Wave;
    if (startsWith(data, size, 0, "FORM") && startsWith(data, size, 8, "AIFF"))
        return ContainerKind::Aiff;
    if (startsWith(data, size, 0, "FORM") && startsWith(data, size, 8, "AIFC"))
        return ContainerKind::AiffC;
    if (startsWith(data, size, 0, "OggS"))
        return oggKind(data, size);
    if (startsWith(data, size, 0, "fLaC"))
        return ContainerKind::Flac;
    if (startsWith(data, size, 0, "wvpk"))
        return ContainerKind::WavPack;
    // An MPEG-4 file begins with a four-byte box size, so the type stands at 4 and the major brand
    // at 8. The brands are four characters long, trailing blank included.
    if (startsWith(data, size, 4, "ftyp")) {
        if (startsWith(data, size, 8, "M4A ") || startsWith(data, size, 8, "M4B ") || startsWith(data, size, 8, "M4P "))
            return ContainerKind::Mpeg4Audio;
        return ContainerKind::Mpeg4;
    }
    return ContainerKind::Unknown;
}

}  // namespace Corvelane::Audio
