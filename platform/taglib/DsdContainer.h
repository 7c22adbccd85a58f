// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tag layer of DSF and DSDIFF files: the format chunks for the audio properties, the
// ID3v2 tag (DSF: behind the metadata pointer; DSDIFF: the "ID3 " chunk) read through
// TagLib's ID3v2 classes over an in-memory copy, and the DSDIFF DIIN title and artist.
//
// Every size in the file is checked against the file's length before use. A save writes the
// whole new file (chunk headers, the untouched audio bytes, the new tag) into the new file
// beside the original that TagLibFile's save renames over it, as for every other class.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TagLib::ID3v2 {
class Tag;
}

namespace Corvelane::Platform {

class DsdContainer {
public:
    enum class Kind { Dsf, Dsdiff };

    // Empty when the file is neither, or its chunks do not fit the file.
    static std::unique_ptr<DsdContainer> open(const std::string& path);
    // The kind by the first bytes alone (no size checks).
    static std::optional<Kind> sniff(const std::string& path);
    ~DsdContainer();

    Kind kind() const { return m_kind; }
    std::uint32_t sampleRate() const { return m_sampleRate; }
    std::uint32_t channels() const { return m_channels; }
    // Samples per channel (DSD bits).
    std::uint64_t sampleCount() const { return m_sampleCount; }
    // Where the audio bytes lie in the file (the payload of the data chunk).
    std::uint64_t audioOffset() const { return m_audioOffset; }
    std::uint64_t audioSize() const { return m_audioSize; }

    // A tag stored in the file that TagLib could parse.
    bool hasId3v2Tag() const { return m_hasId3; }
    // The stored tag, or an empty one that a save will store. Never null.
    TagLib::ID3v2::Tag* id3v2Tag() const;

    bool hasDiin() const { return m_hasDiin; }
    const std::string& diinTitle() const { return m_diinTitle; }
    const std::string& diinArtist() const { return m_diinArtist; }
    // DSDIFF only; an empty text removes the entry.
    void setDiinTitle(std::string text) { m_diinTitle = std::move(text); }
    void setDiinArtist(std::string text) { m_diinArtist = std::move(text); }

    // Writes the file with its tags as they are now into `out`, a new empty file open for
    // writing; the original is only read. False when any step fails.
    bool writeTo(int out);
    // The errno of the step that failed the last write (EIO when the system gave none); 0
    // when none did.
    int saveError() const { return m_saveError; }

private:
    struct Chunk {
        char id[4];
        std::uint64_t offset = 0;  // of the chunk header
        std::uint64_t size = 0;    // payload size as stored
    };
    DsdContainer() = default;
    bool m_parseDsf();
    bool m_parseDsdiff();
    bool m_loadId3(std::uint64_t offset, std::uint64_t size);
    std::vector<std::uint8_t> m_renderId3() const;
    std::vector<std::uint8_t> m_renderDiin() const;
    bool m_read(std::uint64_t offset, void* out, std::size_t size) const;

    struct Id3Holder;
    int m_fd = -1;
    std::uint64_t m_fileSize = 0;
    Kind m_kind = Kind::Dsf;
    std::uint32_t m_sampleRate = 0;
    std::uint32_t m_channels = 0;
    std::uint64_t m_sampleCount = 0;
    std::uint64_t m_audioOffset = 0;
    std::uint64_t m_audioSize = 0;
    std::uint64_t m_dsfDataEnd = 0;
    std::vector<Chunk> m_chunks;  // DSDIFF top-level chunks in file order
    std::vector<Chunk> m_diinChunks;  // sub-chunks of DIIN
    bool m_hasId3 = false;
    std::unique_ptr<Id3Holder> m_id3;
    bool m_hasDiin = false;
    // A DSDIFF file whose sizes reach past its end: read for what it holds, never written.
    bool m_cutShort = false;
    int m_saveError = 0;
    std::string m_diinTitle;
    std::string m_diinArtist;
};

}  // namespace Corvelane::Platform
