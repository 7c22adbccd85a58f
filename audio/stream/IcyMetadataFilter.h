// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metadata blocks a station puts between the bytes of its sound, taken out. A station
// that gives "icy-metaint: N" sends, after every N bytes of sound, one length byte and
// sixteen times that many bytes of metadata ("StreamTitle='...';" padded with zeros); some
// send them unasked. No decoder may see them: they are no sound. One filter serves one
// answer, from its first body byte on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::File {

// The count of an "icy-metaint" value: the bytes of sound between two metadata blocks; 0 for
// none, an empty value or one that is no whole number of a sane size. Any thread.
std::size_t icyMetadataInterval(const std::string& value);

class IcyMetadataFilter {
public:
    // `interval` 0: every byte is sound.
    explicit IcyMetadataFilter(std::size_t interval = 0) : m_interval(interval), m_soundLeft(interval) {}

    bool active() const { return m_interval > 0; }
    // Puts the sound among the next `count` bytes of the answer's body into `sound` (emptied
    // first). The answer's thread.
    void filter(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& sound);

private:
    std::size_t m_interval;
    std::size_t m_soundLeft;         // bytes of sound before the next metadata block
    std::size_t m_metadataLeft = 0;  // bytes of the current metadata block still to pass over
};

}  // namespace Corvelane::File
