// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tags/TrackFileInfo.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include "foundation/util/Strings.h"
#include "library/tags/FlacBlocks.h"
#include "library/tags/FlacCommentOrder.h"
#include "library/tags/TagText.h"
#include "library/tags/TagValues.h"
#include "foundation/log/Log.h"
#include "platform/files/FolderHandle.h"
#include "platform/flac/FlacStreamDecoder.h"
#include "platform/taglib/DsdContainer.h"
#include "platform/taglib/SaveBounds.h"
#include "platform/taglib/TagLibFile.h"

namespace Corvelane::Tags {

using Platform::TagFileClass;

namespace {

std::string fileStemOf(const std::string& path)
{
    std::string name = std::filesystem::path(path).filename().string();
    const auto dot = name.find_last_of('.');
    // ".", ".." and names whose only dot leads (".hidden") stay whole.
    if (name != "." && name != ".." && dot != std::string::npos && dot != 0)
        name.erase(dot);
    return name;
}

std::string upperExtensionWithDot(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return {};
    return Values::upper(name.substr(dot));
}

template <typename Properties>
void commonProperties(TrackFileInfo& info, const Properties* p)
{
    info.duration = p->lengthInMilliseconds() * 0.001;
    info.bitrate = p->bitrate();
    info.channels = std::uint32_t(std::max(p->channels(), 0));
    info.sampleRate = std::uint32_t(std::max(p->sampleRate(), 0));
}

std::uint64_t framesFromLength(int milliseconds, int rate)
{
    if (milliseconds <= 0 || rate <= 0)
        return 0;
    return std::uint64_t(milliseconds) * std::uint64_t(rate) / 1000;
}

// A header's sample count is checked against the frames before it is stored. A count more
// than the file could hold (2^36 - 1 samples for a few seconds of sound) would show the track
// days long, one that gives no count (0, as an encoder writing to a pipe leaves it) no length
// at all, and a plausible wrong one (several times the sound) the wrong length: the last
// frame's number gives the true count at the cost of a read of the file's end, and where it
// cannot be read (a file cut short) the frames are counted one by one when the header's
// count is 0 or beyond the file. The bit rate follows from the count.
void trustCountedFlacLength(TrackFileInfo& info, bool ogg)
{
    std::error_code error;
    const auto bytes = std::filesystem::file_size(info.path, error);
    if (error || info.sampleRate == 0) return;
    std::optional<std::uint64_t> counted = ogg ? std::nullopt : Platform::flacSamplesByLastFrame(info.path);
    if (!counted) {
        if (info.totalFrames != 0 && !Platform::flacLengthBeyondFile(info.totalFrames, info.channels, 65535, bytes))
            return;
        counted = Platform::countFlacSamples(info.path, ogg);
    }
    if (!counted || *counted == info.totalFrames) return;
    info.totalFrames = *counted;
    info.duration = double(*counted) / info.sampleRate;
    if (info.duration > 0) info.bitrate = std::int32_t(double(bytes) * 8 / info.duration / 1000 + 0.5);
}

std::uint32_t pcmLe32(const unsigned char* b) { return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24; }
std::uint32_t pcmBe32(const unsigned char* b) { return std::uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]; }

// What the format and sound chunks of a WAVE or AIFF file of plain PCM say, and the frames of
// its sound that lie in the file: its sound chunk's bytes there over the bytes of a frame.
struct PcmHeld {
    std::uint64_t frames = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bitsPerSample = 0;
};

// Nothing for a file whose chunks do not read as such, or whose sound is not plain PCM (a
// frame of compressed sound has no fixed size).
std::optional<PcmHeld> pcmFramesHeld(const std::string& path, bool aiff)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::uint64_t>(in.tellg());
    unsigned char head[12];
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
    const bool aifc = aiff && std::memcmp(head + 8, "AIFC", 4) == 0;
    if (aiff ? (std::memcmp(head, "FORM", 4) != 0 || (std::memcmp(head + 8, "AIFF", 4) != 0 && !aifc))
             : (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0))
        return std::nullopt;
    PcmHeld held;
    std::uint64_t frameBytes = 0;
    std::uint64_t pos = 12;
    // At most a few hundred chunks: a damaged size cannot send the walk round for long.
    for (int chunks = 0; chunks < 512 && pos + 8 <= fileSize; ++chunks) {
        unsigned char chunk[8 + 26] = {};
        in.clear();
        in.seekg(static_cast<std::streamoff>(pos));
        in.read(reinterpret_cast<char*>(chunk), sizeof chunk);
        const std::streamsize got = in.gcount();
        if (got < 8) return std::nullopt;
        const std::uint64_t size = aiff ? pcmBe32(chunk + 4) : pcmLe32(chunk + 4);
        const unsigned char* body = chunk + 8;
        if (!aiff && std::memcmp(chunk, "fmt ", 4) == 0 && got >= 8 + 16) {
            const unsigned format = body[0] | body[1] << 8;
            if (format != 1 && format != 3 && format != 0xFFFE) return std::nullopt;
            held.channels = body[2] | body[3] << 8;
            held.sampleRate = pcmLe32(body + 4);
            frameBytes = body[12] | body[13] << 8;
            held.bitsPerSample = body[14] | body[15] << 8;
        } else if (aiff && std::memcmp(chunk, "COMM", 4) == 0 && got >= 8 + 18) {
            if (aifc && (got < 8 + 22
                         || (std::memcmp(body + 18, "NONE", 4) != 0 && std::memcmp(body + 18, "sowt", 4) != 0
                             && std::memcmp(body + 18, "twos", 4) != 0)))
                return std::nullopt;
            held.channels = body[0] << 8 | body[1];
            held.bitsPerSample = body[6] << 8 | body[7];
            // The rate as an 80-bit extended number: a whole number of samples a second.
            const int exponent = ((body[8] & 0x7F) << 8 | body[9]) - 16383;
            std::uint64_t mantissa = 0;
            for (int i = 0; i < 8; ++i) mantissa = mantissa << 8 | body[10 + i];
            held.sampleRate = exponent >= 0 && exponent < 32 ? std::uint32_t(mantissa >> (63 - exponent)) : 0;
            frameBytes = std::uint64_t(held.channels) * ((held.bitsPerSample + 7) / 8);
        } else if (std::memcmp(chunk, aiff ? "SSND" : "data", 4) == 0) {
            if (frameBytes == 0 || held.sampleRate == 0) return std::nullopt;
            const std::uint64_t skip = aiff ? 8 + std::uint64_t(pcmBe32(body)) : 0;
            const std::uint64_t start = pos + 8 + skip;
            if (start > fileSize || size < skip) return std::nullopt;
            held.frames = std::min(size - skip, fileSize - start) / frameBytes;
            return held;
        }
        pos += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// A WAVE or AIFF header whose count of frames is more than its sound chunk holds (a damaged
// size, or a file cut short) is stored at the length of the sound there is; so is one whose
// sizes keep TagLib from giving any properties at all.
void trustPcmLengthHeld(TrackFileInfo& info, bool aiff)
{
    const std::optional<PcmHeld> held = pcmFramesHeld(info.path, aiff);
    if (!held) return;
    if (info.sampleRate == 0) {
        info.sampleRate = held->sampleRate;
        info.channels = held->channels;
        info.bitsPerSample = held->bitsPerSample;
        info.bitrate = std::int32_t(std::uint64_t(held->sampleRate) * held->channels * held->bitsPerSample / 1000);
    } else if (held->frames >= info.totalFrames || held->sampleRate != info.sampleRate) {
        return;
    }
    info.totalFrames = held->frames;
    info.duration = double(held->frames) / info.sampleRate;
}

void readFlacPictures(TrackFileInfo& info, TagLib::FLAC::File& flac)
{
    chooseCover(
        info.coverImage, flac.pictureList(),
        [](const TagLib::FLAC::Picture& p) { return p.type() == TagLib::FLAC::Picture::FrontCover; },
        [](const TagLib::FLAC::Picture& p) { return p.data(); });
}

void writeFlacCover(const TrackFileInfo& info, TagLib::FLAC::File& flac)
{
    for (TagLib::FLAC::Picture* picture : flac.pictureList())
        if (picture && picture->type() == TagLib::FLAC::Picture::FrontCover)
            flac.removePicture(picture, true);
    if (info.coverImage.empty())
        return;
    auto* picture = new TagLib::FLAC::Picture();
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType(Values::imageMimeType(info.coverImage));
    picture->setDescription("FrontCover");
    picture->setData(TagLib::ByteVector(reinterpret_cast<const char*>(info.coverImage.data()),
                                        static_cast<unsigned int>(info.coverImage.size())));
    flac.addPicture(picture);
}

bool isRatingOrPartialScope(TagWriteScope scope)
{
    return scope != TagWriteScope::allFields && scope != TagWriteScope::allFieldsAndCover &&
           static_cast<std::uint32_t>(scope) <= 5;
}

// A file read from a fallback tag keeps its metadata only in that tag; a partial write into
// the primary tag would make the next read find the primary tag and nothing else in it. So
// the first write of any scope puts the whole record there.
TagWriteScope widenedScope(TagWriteScope scope, bool readFromFallback)
{
    if (!readFromFallback || !isRatingOrPartialScope(scope))
        return scope;
    return scope == TagWriteScope::coverOnly ? TagWriteScope::allFieldsAndCover : TagWriteScope::allFields;
}

// TagLib takes a file for FLAC by the text after the last dot of its path, in any case; the
// block reader reads only those, so the class is the one TagLib would give.
bool namedAsFlac(const std::string& path)
{
    return path.size() >= 5 && Values::upper(path.substr(path.size() - 5)) == ".FLAC";
}

// The FLAC case of TrackFileInfo::read below, from our own block reader: false, the record
// untouched, when it is not sure to read the file as TagLib does.
bool readFlacBlocks(TrackFileInfo& info, std::optional<std::uint64_t> knownSize,
                    const Platform::FolderHandle* folder = nullptr)
{
    if (!namedAsFlac(info.path))
        return false;
    auto blocks = FlacBlocks::read(Platform::FileInFolder{info.path, folder}, knownSize);
    if (!blocks)
        return false;
    info.duration = blocks->lengthMilliseconds * 0.001;
    info.bitrate = blocks->bitrate;
    info.channels = blocks->channels;
    info.sampleRate = blocks->sampleRate;
    info.fileType = "FLAC";
    info.totalFrames = blocks->totalFrames;
    info.bitsPerSample = blocks->bitsPerSample;
    trustCountedFlacLength(info, false);
    if (blocks->comment.hasFields())
        info.readXiphComment(blocks->comment);
    info.coverImage = std::move(blocks->cover);
    return true;
}

bool xiphUsable(TagLib::FLAC::File& flac)
{
    return flac.hasXiphComment() && flac.xiphComment(false) && !flac.xiphComment(false)->isEmpty();
}

}  // namespace

TrackFileInfo::TrackFileInfo(std::string filePath) : path(std::move(filePath)) {}

SortableName TrackFileInfo::titleOrFileStem() const
{
    if (title)
        return *title;
    // A name is bytes; the title made of it is shown, so it must be text.
    return SortableName{Util::utf8WithReplacement(fileStemOf(path)), std::nullopt};
}

bool TrackFileInfo::read()
{
    if (path.empty())
        return false;
    if (readFlacBlocks(*this, std::nullopt))
        return true;
    return readWithTagLib();
}

bool TrackFileInfo::readRegularFile(std::uint64_t size, const Platform::FolderHandle* folder)
{
    if (path.empty())
        return false;
    if (readFlacBlocks(*this, size, folder))
        return true;
    return readWithTagLib();
}

bool TrackFileInfo::readWithTagLib()
{
    if (path.empty())
        return false;
    const auto opened = Platform::TagLibFile::open(path, Platform::TagFileAccess::read);
    if (!opened)
        return false;
    TagLib::File* file = opened->file();
    switch (opened->fileClass()) {
    case TagFileClass::Mp4: {
        auto& f = dynamic_cast<TagLib::MP4::File&>(*file);
        if (const auto* p = f.audioProperties()) {
            commonProperties(*this, p);
            if (p->codec() == TagLib::MP4::Properties::AAC)
                fileType = "AAC";
            else if (p->codec() == TagLib::MP4::Properties::ALAC)
                fileType = "Apple Lossless";
            else
                fileType = upperExtensionWithDot(path);
            totalFrames = framesFromLength(p->lengthInMilliseconds(), p->sampleRate());
            bitsPerSample = std::uint32_t(std::max(p->bitsPerSample(), 0));
        }
        if (f.tag())
            readMp4Tag(*f.tag());
        break;
    }
    case TagFileClass::Flac: {
        auto& f = dynamic_cast<TagLib::FLAC::File&>(*file);
        if (const auto* p = f.audioProperties()) {
            commonProperties(*this, p);
            fileType = "FLAC";
            totalFrames = p->sampleFrames();
            bitsPerSample = std::uint32_t(std::max(p->bitsPerSample(), 0));
            trustCountedFlacLength(*this, false);
        }
        if (xiphUsable(f))
            readXiphComment(*f.xiphComment(false));
        else if (f.hasID3v2Tag())
            readId3v2Tag(*f.ID3v2Tag(false));
        readFlacPictures(*this, f);
        break;
    }
    case TagFileClass::OggFlac: {
        auto& f = dynamic_cast<TagLib::Ogg::FLAC::File&>(*file);
        if (const auto* p = f.audioProperties()) {
            commonProperties(*this, p);
            fileType = "Ogg FLAC";
            totalFrames = p->sampleFrames();
            bitsPerSample = std::uint32_t(std::max(p->bitsPerSample(), 0));
            trustCountedFlacLength(*this, true);
        }
        if (f.hasXiphComment() && f.tag())
            readXiphComment(*f.tag());
        break;
    }
    case TagFileClass::Aiff: {
        auto& f = dynamic_cast<TagLib::RIFF::AIFF::File&>(*file);
        if (const auto* p = f.audioProperties()) {
            commonProperties(*this, p);
            fileType = p->isAiffC() ? "AIFF-C" : "AIFF";
            totalFrames = p->sampleFrames();
            bitsPerSample = std::uint32_t(std::max(p->bitsPerSample(), 0));
        }
        if (fileType.empty()) fileType = upperExtensionWithDot(path) == ".AIFC" ? "AIFF-C" : "AIFF";
        trustPcmLengthHeld(*this, true);
        if (f.tag())
            readId3v2Tag(*f.tag());
        break;
    }
    case TagFileClass::Wave: {
        auto& f = dynamic_cast<TagLib::RIFF::WAV::File&>(*file);
        if (const auto* p = f.audioProperties()) {
            commonProperties(*this, p);
            fileType = "WAVE";
            totalFrames = p->sampleFrames();
            bitsPerSample = std::uint32_t(std::max(p->bitsPerSample(), 0));
        }
        fileType = "WAVE";
        trustPcmLengthHeld(*this, false);
        if (f.hasID3v2Tag() && f.ID3v2Tag() && !f.ID3v2Tag()->isEmpty())
            readId3v2Tag(*f.ID3v2Tag());
        else if (f.InfoTag())
            readRiffInfoTag(*f.InfoTag());
        break;
    }
    case TagFileClass::Mpeg: {
        auto& f = dynamic_cast<TagLib::MPEG::File&>(*file);
        if (const auto* p = f.audioProperties()) {
            commonProperties(*this, p);
            fileType = "MP3";
            totalFrames = framesFromLength(p->lengthInMilliseconds(), p->sampleRate());
            bitsPerSample = 16;
        }
        // TagLib hands out an (empty) ID3v2 tag object even when the file has none, so the
        // fallback to APE is decided by what the file holds.
        if (f.hasID3v2Tag())
            readId3v2Tag(*f.ID3v2Tag(false));
        else if (f.hasAPETag() && f.APETag(false))
            readApeTag(*f.APETag(false));
        else if (f.ID3v2Tag(false))
            readId3v2Tag(*f.ID3v2Tag(false));
        break;
    }
    case TagFileClass::Dsf:
    case TagFileClass::Dsdiff: {
        const Platform::DsdContainer& d = *opened->dsd();
        sampleRate = d.sampleRate();
        channels = d.channels();
        bitsPerSample = 1;
        totalFrames = d.sampleCount();
        // A DSF header's count is checked against its data: eight samples a byte a channel,
        // its last block padded, so that a count beyond them is the sound's count.
        if (d.channels() > 0)
            totalFrames = std::min<std::uint64_t>(totalFrames, d.audioSize() * 8 / d.channels());
        duration = d.sampleRate() ? double(std::uint64_t(double(totalFrames) * 1000.0 / d.sampleRate())) * 0.001 : 0.0;
        bitrate = std::int32_t(std::uint64_t(d.sampleRate()) * d.channels() / 1000);
        fileType = opened->fileClass() == TagFileClass::Dsf ? "DSF" : "DSDIFF";
        if (opened->fileClass() == TagFileClass::Dsf || d.hasId3v2Tag())
            readId3v2Tag(*d.id3v2Tag());
        if (opened->fileClass() == TagFileClass::Dsdiff && d.hasDiin()) {
            if (!title && !d.diinTitle().empty())
                title = SortableName{d.diinTitle(), std::nullopt};
            if (artists.empty() && !d.diinArtist().empty())
                artists.push_back(SortableName{d.diinArtist(), std::nullopt});
        }
        break;
    }
    case TagFileClass::Ape: {
        auto& f = dynamic_cast<TagLib::APE::File&>(*file);
        if (const auto* p = f.audioProperties()) {
            commonProperties(*this, p);
            fileType = "APE";
            totalFrames = p->sampleFrames();
            bitsPerSample = std::uint32_t(std::max(p->bitsPerSample(), 0));
        }
        if (f.hasAPETag() && f.APETag(false))
            readApeTag(*f.APETag(false));
        break;
    }
    case TagFileClass::WavPack: {
        auto& f = dynamic_cast<TagLib::WavPack::File&>(*file);
        if (const auto* p = f.audioProperties()) {
            commonProperties(*this, p);
            fileType = "WavPack";
            totalFrames = p->sampleFrames();
            bitsPerSample = std::uint32_t(std::max(p->bitsPerSample(), 0));
            // TagLib reports a DSD stream in bytes: eight DSD samples per byte.
            if (opened->wavPackDsd().isDsd) {
                sampleRate *= 8;
                totalFrames *= 8;
                bitsPerSample = 1;
            }
        }
        if (f.hasAPETag() && f.APETag(false))
            readApeTag(*f.APETag(false));
        break;
    }
    case TagFileClass::Asf: {
        auto& f = dynamic_cast<TagLib::ASF::File&>(*file);
        if (const auto* p = f.audioProperties()) {
            commonProperties(*this, p);
            fileType = AsfFormatName;
            totalFrames = framesFromLength(p->lengthInMilliseconds(), p->sampleRate());
            bitsPerSample = std::uint32_t(std::max(p->bitsPerSample(), 0));
        }
        if (f.tag())
            readAsfTag(*f.tag());
        break;
    }
    case TagFileClass::None:
        return false;
    }
    return true;
}

bool TrackFileInfo::write(TagWriteScope scope) const
{
    return write(scope, TagWriteOptions{});
}

TagChanges TagChanges::between(const TrackFileInfo& a, const TrackFileInfo& b)
{
    TagChanges c;
    c.title = a.title != b.title;
    c.artists = a.artists != b.artists;
    c.album = a.album != b.album;
    c.albumArtists = a.albumArtists != b.albumArtists;
    c.composer = a.composer != b.composer;
    c.conductor = a.conductor != b.conductor;
    c.ensemble = a.ensemble != b.ensemble;
    c.soloist = a.soloist != b.soloist;
    c.label = a.label != b.label;
    c.grouping = a.grouping != b.grouping;
    c.genre = a.genre != b.genre;
    c.comment = a.comment != b.comment;
    c.period = a.period != b.period;
    c.instrument = a.instrument != b.instrument;
    c.style = a.style != b.style;
    c.encodingApplication = a.encodingApplication != b.encodingApplication;
    c.date = a.year != b.year || a.releaseDate != b.releaseDate;
    c.compilation = a.compilation != b.compilation;
    c.trackNumber = a.trackNumber != b.trackNumber;
    c.trackTotal = a.trackTotal != b.trackTotal;
    c.discNumber = a.discNumber != b.discNumber;
    c.discTotal = a.discTotal != b.discTotal;
    c.bpm = a.bpm != b.bpm;
    c.barcode = a.barcode != b.barcode;
    c.isrc = a.isrc != b.isrc;
    c.musicBrainzTrackId = a.musicBrainzTrackId != b.musicBrainzTrackId;
    c.rating = a.rating != b.rating;
    c.albumRating = a.albumRating != b.albumRating;
    c.trackGain = a.trackGain != b.trackGain;
    c.trackPeak = a.trackPeak != b.trackPeak;
    c.dynamicRangeR128 = a.dynamicRangeR128 != b.dynamicRangeR128;
    c.dynamicRangeDr = a.dynamicRangeDr != b.dynamicRangeDr;
    c.albumGain = a.albumGain != b.albumGain;
    c.albumPeak = a.albumPeak != b.albumPeak;
    c.albumDynamicRangeR128 = a.albumDynamicRangeR128 != b.albumDynamicRangeR128;
    c.albumDynamicRangeDr = a.albumDynamicRangeDr != b.albumDynamicRangeDr;
    c.cover = a.coverImage != b.coverImage;
    return c;
}

bool TagChanges::any() const
{
    return title || artists || album || albumArtists || composer || conductor || ensemble || soloist || label ||
           grouping || genre || comment || period || instrument || style || encodingApplication || date ||
           compilation || trackNumber || trackTotal || discNumber || discTotal || bpm || barcode || isrc ||
           musicBrainzTrackId || rating || albumRating || trackGain || trackPeak || dynamicRangeR128 ||
           dynamicRangeDr || albumGain || albumPeak || albumDynamicRangeR128 || albumDynamicRangeDr || cover;
}

bool TrackFileInfo::write(TagWriteScope scope, const TagWriteOptions& options) const
{
    if (path.empty())
        return false;
    if (options.asRead && !TagChanges::between(*options.asRead, *this).any())
        return true;
    int scratch = 0;
    int& error = options.error ? *options.error : scratch;
    error = 0;
    const auto opened = Platform::TagLibFile::open(path, Platform::TagFileAccess::readWrite, &error);
    if (!opened)
        return false;
    // TagLib trusts every size a file states; a damaged one would keep it busy for minutes.
    if (const std::string damage = Platform::tagSaveDamage(path, opened->fileClass()); !damage.empty()) {
        logMessage("Tag save of " + path + " refused: " + damage, Util::LogWarning);
        return false;
    }
    TagLib::File* file = opened->file();
    // The comment as the file holds it, to give it back its order and key spelling.
    std::optional<std::vector<std::string>> flacFields;
    if (opened->fileClass() == TagFileClass::Flac) {
        std::vector<std::string> fields;
        if (readFlacCommentFields(path, fields))
            flacFields = std::move(fields);
    }
    const TagChanges edit = options.asRead ? TagChanges::between(*options.asRead, *this) : TagChanges{};
    // A cover only changes when the scope covers it: the comparison alone would write none.
    const bool withCover = (scope == TagWriteScope::allFieldsAndCover || scope == TagWriteScope::coverOnly) && edit.cover;
    // A file read from a fallback tag gets the whole record into its primary tag (see
    // widenedScope), whatever the edit.
    auto changesFor = [&](bool readFromFallback) { return readFromFallback ? TagChanges{} : edit; };
    switch (opened->fileClass()) {
    case TagFileClass::Mp4: {
        auto& f = dynamic_cast<TagLib::MP4::File&>(*file);
        if (!f.tag())
            return false;
        writeMp4Tag(*f.tag(), scope, edit);
        break;
    }
    case TagFileClass::Flac: {
        auto& f = dynamic_cast<TagLib::FLAC::File&>(*file);
        const bool fallback = !xiphUsable(f) && f.hasID3v2Tag();
        const TagWriteScope s = widenedScope(scope, fallback);
        TagLib::Ogg::XiphComment* xiph = f.xiphComment(true);
        if (!xiph)
            return false;
        writeXiphComment(*xiph, s, changesFor(fallback));
        if ((s == TagWriteScope::allFieldsAndCover || s == TagWriteScope::coverOnly) && (withCover || fallback))
            writeFlacCover(*this, f);
        if (f.hasID3v2Tag())
            writeId3v2Tag(*f.ID3v2Tag(false), s, edit);
        break;
    }
    case TagFileClass::OggFlac: {
        auto& f = dynamic_cast<TagLib::Ogg::FLAC::File&>(*file);
        if (!f.tag())
            return false;
        writeXiphComment(*f.tag(), scope, edit);
        break;
    }
    case TagFileClass::Aiff: {
        auto& f = dynamic_cast<TagLib::RIFF::AIFF::File&>(*file);
        if (!f.tag())
            return false;
        writeId3v2Tag(*f.tag(), scope, edit);
        break;
    }
    case TagFileClass::Wave: {
        auto& f = dynamic_cast<TagLib::RIFF::WAV::File&>(*file);
        if (!f.ID3v2Tag())
            return false;
        const bool id3Used = f.hasID3v2Tag() && !f.ID3v2Tag()->isEmpty();
        const bool infoUsed = f.hasInfoTag() && f.InfoTag() && !f.InfoTag()->isEmpty();
        writeId3v2Tag(*f.ID3v2Tag(), widenedScope(scope, !id3Used && infoUsed), changesFor(!id3Used && infoUsed));
        if (f.InfoTag())
            writeRiffInfoTag(*f.InfoTag(), edit);
        break;
    }
    case TagFileClass::Mpeg: {
        auto& f = dynamic_cast<TagLib::MPEG::File&>(*file);
        const bool fallback = !f.hasID3v2Tag() && f.hasAPETag();
        const TagWriteScope s = widenedScope(scope, fallback);
        TagLib::ID3v2::Tag* id3 = f.ID3v2Tag(true);
        if (!id3)
            return false;
        writeId3v2Tag(*id3, s, changesFor(fallback));
        // An ID3v1 tag the file already has follows the record; none is added.
        if (f.hasID3v1Tag() && (s == TagWriteScope::allFields || s == TagWriteScope::allFieldsAndCover))
            TagLib::Tag::duplicate(id3, f.ID3v1Tag(false), true);
        break;
    }
    case TagFileClass::Dsf:
    case TagFileClass::Dsdiff: {
        Platform::DsdContainer& d = *opened->dsd();
        writeId3v2Tag(*d.id3v2Tag(), scope, edit);
        if (opened->fileClass() == TagFileClass::Dsdiff) {
            if (edit.title)
                d.setDiinTitle(title ? title->name : std::string());
            if (edit.artists)
                d.setDiinArtist(artists.empty() ? std::string() : artists.front().name);
        }
        break;
    }
    case TagFileClass::Ape: {
        auto& f = dynamic_cast<TagLib::APE::File&>(*file);
        TagLib::APE::Tag* ape = f.APETag(true);
        if (!ape)
            return false;
        writeApeTag(*ape, scope, edit);
        break;
    }
    case TagFileClass::WavPack: {
        auto& f = dynamic_cast<TagLib::WavPack::File&>(*file);
        TagLib::APE::Tag* ape = f.APETag(true);
        if (!ape)
            return false;
        writeApeTag(*ape, scope, edit);
        break;
    }
    case TagFileClass::Asf: {
        auto& f = dynamic_cast<TagLib::ASF::File&>(*file);
        if (!f.tag())
            return false;
        writeAsfTag(*f.tag(), scope, edit);
        break;
    }
    case TagFileClass::None:
        return false;
    }
    std::function<bool(const std::string&)> mend;
    if (flacFields)
        mend = [&](const std::string& copy) { return restoreFlacCommentOrder(copy, *flacFields); };
    if (opened->save(options.keptOriginal, mend, options.beforeReplace))
        return true;
    error = opened->saveError();
    return false;
}

bool isMqaEncoderTag(const TrackFileInfo& info)
{
    const std::string stem = fileStemOf(info.path);
    const auto dot = stem.find_last_of('.');
    if (stem != "." && stem != ".." && dot != std::string::npos && dot != 0) {
        const std::string ext = Values::upper(stem.substr(dot));
        if (ext.rfind(".MQ", 0) == 0)
            return true;
    }
    return info.encoder && info.encoder->rfind("MQAEncode", 0) == 0;
}

}  // namespace Corvelane::Tags
