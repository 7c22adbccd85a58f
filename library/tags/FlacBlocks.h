// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a first import needs of a native FLAC file, read straight from its metadata blocks:
// the stream's format and length (STREAMINFO), the Vorbis comment's fields, the cover
// picture, and where the audio starts (for the bitrate). TagLib reads the same through its
// generic file objects at several times the cost, which was a third of an import's CPU.
//
// The reader answers only for files it reads exactly as TagLib's FLAC class does (the same
// length, bitrate, fields and cover); for anything else, an ID3v2 tag in front or an ID3v1
// tag at the end, a damaged or unusual block layout, a comment value that is not valid UTF-8
// or a number TagLib's arithmetic would overflow, it answers nothing and the caller reads
// the file through TagLib. Any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/tags/XiphFields.h"

namespace Corvelane::Platform {
struct FileInFolder;
}

namespace Corvelane::Tags {

struct FlacBlocks {
    // The Vorbis comment's fields as TagLib keeps them: keys upper-cased, values in the
    // comment's order, fields without '=', with keys TagLib refuses, with empty values and
    // embedded pictures left out, each value cut at its first NUL.
    class Comment final : public XiphFields {
    public:
        void add(std::string key, std::string value);

        bool hasFields() const override { return !m_fields.empty(); }
        std::size_t count(const char* key) const override;
        std::string value(const char* key, std::size_t index) const override;
        int firstAsInt(const char* key) const override;
        std::string comment() const override;
        std::string genre() const override;
        unsigned year() const override;
        unsigned track() const override;

    private:
        struct Field {
            std::string key;
            std::vector<std::string> values;
        };
        const std::vector<std::string>* m_values(const char* key) const;
        // The place of the key's field in m_fields; npos when it has none.
        std::size_t m_fieldAt(std::string_view key) const;
        // A bit of a key's length and its first and last letters: the record's reader asks
        // for some sixty keys, of which a file holds a few, and most of the others are
        // turned away by their bit without a search of the fields.
        static std::uint64_t m_keyBit(std::string_view key);
        // In the order the keys first came. A file holds a few, looked through one by one;
        // past manyKeys an index by key takes over, so that a comment of thousands of keys
        // costs no search of them all for each.
        static constexpr std::size_t manyKeys = 32;
        std::vector<Field> m_fields;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> m_index;
        std::uint64_t m_keyBits = 0;
    };

    std::uint32_t sampleRate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint64_t totalFrames = 0;
    // As TagLib computes them: the length rounded to milliseconds, the bitrate in kbit/s
    // from the bytes after the last metadata block.
    int lengthMilliseconds = 0;
    int bitrate = 0;
    Comment comment;
    // The data of the first well-formed PICTURE block of the front cover type, else of the
    // first well-formed one whatever its type (the cover the record takes).
    std::vector<std::uint8_t> cover;

    // The blocks of the file at `path`; nothing when the file is no native FLAC file this
    // reader is sure to read as TagLib does. Two reads for most files (the first 64 KiB and
    // the place of an ID3v1 tag), one more for each block beyond them and for the data of the
    // cover taken; the data of the pictures passed over is never read. `knownSize` is the
    // size a stat of the path has just found for a regular file: the reader then takes it
    // rather than looking at the open file again.
    static std::optional<FlacBlocks> read(const std::string& path,
                                          std::optional<std::uint64_t> knownSize = std::nullopt);
    // The same for a file opened by its folder's handle where it has one.
    static std::optional<FlacBlocks> read(const Platform::FileInFolder& file, std::optional<std::uint64_t> knownSize);
};

// TagLib's number of a text (XiphFields::firstAsInt's rule) for UTF-8 `text`.
int tagLibNumber(const std::string& text);

}  // namespace Corvelane::Tags
