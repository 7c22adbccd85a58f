// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tag reader knows about one local audio file: the texts and numbers of its tag,
// its front cover, its loudness values, its sample format and its length. Built from a
// path, filled once by `read`, then only read by its user; `write` puts an edited record
// back into the file for one scope.
//
// Texts are UTF-8. An empty optional means the tag does not give the value; every writer
// turns it into removing the key. Ratings run 0 to 100 (20 per star); release dates are
// whole seconds since 1970 at midnight UTC.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/tracks/TrackSourceInfo.h"

namespace Corvelane::Platform {
class FolderHandle;
}

namespace TagLib {
namespace Ogg {
class XiphComment;
}
namespace MP4 {
class Tag;
}
namespace ID3v2 {
class Tag;
}
namespace RIFF::Info {
class Tag;
}
namespace APE {
class Tag;
}
namespace ASF {
class Tag;
}
}  // namespace TagLib

namespace Corvelane::Platform {
class KeptOriginal;
}

namespace Corvelane::Tags {

struct TrackFileInfo;
class XiphFields;

// The format name of ASF files. The tag reader, the sources and the format filters spell it
// alike, so a filter on the format finds the tracks stored from such files.
inline constexpr const char* AsfFormatName = "WMA";

// A name with an optional sort name: titles, albums, people and artist lists.
using SortableName = Data::NamePair;

// What a tag write covers.
enum class TagWriteScope : std::uint32_t {
    allFields = 0,
    allFieldsAndCover = 1,
    coverOnly = 2,
    ratingsOnly = 3,
    loudnessOnly = 4,
    musicBrainzIdOnly = 5,
};

// Which members of a record a write puts into the tag. A write of the whole record (the
// default) sets every one; a write of an edit sets those that differ from the record as the
// file was read, so a field the user did not touch keeps its key, its form and its bytes.
struct TagChanges {
    bool title = true, artists = true, album = true, albumArtists = true;
    bool composer = true, conductor = true, ensemble = true, soloist = true;
    bool label = true, grouping = true, genre = true, comment = true;
    bool period = true, instrument = true, style = true, encodingApplication = true;
    // The year and the release date, which share the date keys.
    bool date = true;
    bool compilation = true, trackNumber = true, trackTotal = true, discNumber = true, discTotal = true, bpm = true;
    bool barcode = true, isrc = true, musicBrainzTrackId = true, rating = true, albumRating = true;
    bool trackGain = true, trackPeak = true, dynamicRangeR128 = true, dynamicRangeDr = true;
    bool albumGain = true, albumPeak = true, albumDynamicRangeR128 = true, albumDynamicRangeDr = true;
    bool cover = true;

    // The members of `edited` that differ from `asRead`. Any thread.
    static TagChanges between(const TrackFileInfo& asRead, const TrackFileInfo& edited);
    bool any() const;
};

// What a write does beyond its scope.
struct TagWriteOptions {
    // The record as read from the file just before the edit: only what differs from it is
    // written, and a write that would change nothing leaves the file alone.
    const TrackFileInfo* asRead = nullptr;
    // When given, the file as it was before the save is kept aside and handed over here, so
    // that a later step that fails can put it back byte for byte.
    std::unique_ptr<Platform::KeptOriginal>* keptOriginal = nullptr;
    // With `keptOriginal`: hears the file's own path (links resolved) and the kept copy's once
    // that is there, before the new file takes the original's place; false (errno set) fails
    // the write, the original untouched.
    std::function<bool(const std::string& path, const std::string& keptPath)> beforeReplace;
    // When given, a failed write leaves here the errno of the step that failed it (a full
    // disk, a read-only folder); 0 when the failure was none of the system's.
    int* error = nullptr;
};

struct TrackFileInfo {
    // Copies the path; every other member starts at its default. Any thread.
    explicit TrackFileInfo(std::string path = {});

    std::string path;
    bool isProxyFile = false;
    std::optional<std::string> proxyTargetPath;
    std::string musicBrainzTrackId;
    std::string isrc;
    std::string barcode;
    std::string fileType;
    std::optional<SortableName> title;
    std::vector<SortableName> artists;
    std::optional<SortableName> conductor;
    std::optional<SortableName> ensemble;
    std::optional<SortableName> soloist;
    std::optional<SortableName> composer;
    std::optional<SortableName> album;
    std::vector<SortableName> albumArtists;
    std::optional<std::string> grouping;
    std::optional<std::string> genre;
    std::optional<std::string> period;
    std::optional<std::string> instrument;
    std::optional<std::string> style;
    std::optional<std::string> comment;
    std::optional<std::string> encodingApplication;
    double duration = 0.0;
    std::uint32_t originalSampleRate = 44100;
    std::uint32_t sampleRate = 44100;
    std::uint32_t bitsPerSample = 16;
    std::uint32_t channels = 2;
    // As TagLib reports it, in kbit/s; 1 (not 0) when nothing was read.
    std::int32_t bitrate = 1;
    std::optional<std::int32_t> trackNumber;
    std::optional<std::int32_t> trackTotal;
    std::optional<std::int32_t> discNumber;
    std::optional<std::int32_t> discTotal;
    bool compilation = false;
    std::optional<std::int32_t> year;
    std::optional<std::int32_t> bpm;
    std::optional<double> albumGain;
    std::optional<double> albumPeak;
    std::optional<double> albumDynamicRangeR128;
    std::optional<std::int32_t> albumDynamicRangeDr;
    std::optional<double> trackGain;
    std::optional<double> trackPeak;
    std::optional<double> dynamicRangeR128;
    std::optional<std::int32_t> dynamicRangeDr;
    std::vector<std::uint8_t> coverImage;
    std::optional<std::int32_t> rating;
    std::optional<std::int32_t> albumRating;
    std::optional<std::string> label;
    std::uint64_t primingFrames = 0;
    std::uint64_t totalFrames = 0;
    std::optional<std::int64_t> releaseDate;
    std::optional<std::string> encoder;

    // Fills the record from the file at `path`: true when the file opened and is one of the
    // eleven recognised classes. Expects a fresh record. Any thread; opens the file once.
    // A native FLAC file goes through our own block reader (FlacBlocks), every other file,
    // and a FLAC file that reader is unsure of, through TagLib (readWithTagLib).
    bool read();
    // The same for a path that a stat has just found to be a regular file of `size` bytes:
    // the block reader takes that size rather than looking at the open file again. With
    // `folder`, the handle of the folder the path names, the block reader opens the file by
    // its name in that folder (TagLib, for the files it reads, by the path).
    bool readRegularFile(std::uint64_t size, const Platform::FolderHandle* folder = nullptr);
    // The same read through TagLib for every class: the reference the block reader answers
    // alike to. Any thread.
    bool readWithTagLib();
    // Writes the record into the file for `scope`: true when the file was saved. The record
    // is not changed; a failed write leaves the file as it was. Any thread.
    bool write(TagWriteScope scope) const;
    // The same, for an edit: see TagWriteOptions. An unchanged record is true, the file
    // untouched and nothing kept.
    bool write(TagWriteScope scope, const TagWriteOptions& options) const;
    // The title, or the file name without its extension and no sort name. Any thread.
    SortableName titleOrFileStem() const;

    // Every member alike.
    bool operator==(const TrackFileInfo&) const = default;

    // The tag readers and writers, one pair per tag kind. Each works on the in-memory tag
    // object; `read` and `write` open and save the file.
    void readXiphComment(const TagLib::Ogg::XiphComment& tag);
    void readXiphComment(const XiphFields& fields);
    void writeXiphComment(TagLib::Ogg::XiphComment& tag, TagWriteScope scope, const TagChanges& changes = {}) const;
    void readMp4Tag(const TagLib::MP4::Tag& tag);
    void writeMp4Tag(TagLib::MP4::Tag& tag, TagWriteScope scope, const TagChanges& changes = {}) const;
    void readId3v2Tag(const TagLib::ID3v2::Tag& tag);
    void writeId3v2Tag(TagLib::ID3v2::Tag& tag, TagWriteScope scope, const TagChanges& changes = {}) const;
    void readRiffInfoTag(const TagLib::RIFF::Info::Tag& tag);
    void writeRiffInfoTag(TagLib::RIFF::Info::Tag& tag, const TagChanges& changes = {}) const;
    void readApeTag(const TagLib::APE::Tag& tag);
    void writeApeTag(TagLib::APE::Tag& tag, TagWriteScope scope, const TagChanges& changes = {}) const;
    void readAsfTag(const TagLib::ASF::Tag& tag);
    void writeAsfTag(TagLib::ASF::Tag& tag, TagWriteScope scope, const TagChanges& changes = {}) const;
};

// The file is MQA encoded, by its second extension (".mq…") or by its encoder tag.
bool isMqaEncoderTag(const TrackFileInfo& info);

}  // namespace Corvelane::Tags
