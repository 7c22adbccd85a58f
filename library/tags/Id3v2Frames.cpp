// SPDX-License-Identifier: GPL-3.0-or-later
// The record and an ID3v2 tag: MP3, AIFF, WAVE, DSF, DSDIFF and FLAC files.

#include "library/tags/Id3v2Frames.h"

#include <algorithm>

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>

#include "library/tags/TagText.h"
#include "library/tags/TagValues.h"
#include "library/tags/TrackFileInfo.h"

namespace Corvelane::Tags {

namespace {

using TagLib::ID3v2::Frame;
using TagLib::ID3v2::FrameList;

// The pointer leads into the tag's own frame map, so it must not be used after frames of that id
// are removed. A null result also covers an id whose list is empty, so callers may call front() on
// what they get without a check.
const FrameList* frames(const TagLib::ID3v2::Tag& tag, const char* id)
{
    const auto& map = tag.frameListMap();
    const auto it = map.find(id);
    if (it == map.end() || it->second.isEmpty())
        return nullptr;
    return &it->second;
}

// A missing frame and an empty one both give an empty string; callers that must tell them apart
// ask frames() first. Several values in one frame come back joined into one text, which is why
// readArtists goes through the field list instead.
std::string firstText(const TagLib::ID3v2::Tag& tag, const char* id)
{
    const FrameList* list = frames(tag, id);
    return list ? utf8(list->front()->toString()) : std::string();
}

// Without a name the field keeps what it had and the sort frame is ignored. With one, the whole
// field is replaced, so an older sort name never stays beside a new name. A sort frame that is
// present but empty gives an empty sort name, not a missing one.
void readNamed(const TagLib::ID3v2::Tag& tag, const char* id, const char* sortId, std::optional<SortableName>& field)
{
    const std::string name = firstText(tag, id);
    if (name.empty())
        return;
    field = SortableName{name, std::nullopt};
    if (frames(tag, sortId))
        field->sortName = firstText(tag, sortId);
}

// Appends to `list` the values of the first `id` frame, then pairs the sort frame's values with
// them by position. A frame TagLib did not parse as a text frame fails the cast and adds nothing.
void readArtists(const TagLib::ID3v2::Tag& tag, const char* id, const char* sortId, std::vector<SortableName>& list)
{
    const FrameList* names = frames(tag, id);
    if (!names)
        return;
    const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(names->front());
    if (!text)
        return;
    // The list may already hold names; counting from here gives sort names just to those added by
    // this call.
    const std::size_t start = list.size();
    for (const TagLib::String& v : text->fieldList()) {
        std::string name = utf8(v);
        if (!name.empty())
            list.push_back(SortableName{std::move(name), std::nullopt});
    }
    if (list.size() == start)
        return;
    const FrameList* sorts = frames(tag, sortId);
    if (!sorts)
        return;
    const auto* sortText = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(sorts->front());
    if (!sortText)
        return;
    const TagLib::StringList values = sortText->fieldList();
    std::size_t i = start;
    for (const TagLib::String& v : values) {
        // Sort values beyond the last name are dropped.
        if (i >= list.size())
            break;
        std::string sort = utf8(v);
        if (!sort.empty())
            list[i].sortName = std::move(sort);
        // An empty sort text still uses up its place: names A and B with sorts "" and "B2" leave A
        // without a sort name and give B "B2".
        ++i;
    }
}

// "3/12" into number and total; a failed part clears both.
void readPair(const std::string& text, std::optional<std::int32_t>& number, std::optional<std::int32_t>& total)
{
    // No text is no statement about the numbers, so both keep their values.
    if (text.empty())
        return;
    const auto slash = text.find('/');
    // "3/12" gives 3 and 12. A slash at the very end, as in "3/", has no total to parse and is
    // handled below as a lone number.
    if (slash != std::string::npos && slash + 1 < text.size()) {
        const auto n = Values::leadingInt(text.substr(0, slash));
        const auto t = Values::leadingInt(text.substr(slash + 1));
        if (!n || !t) {
            number.reset();
            total.reset();
            return;
        }
        number = n;
        total = t;
    } else {
        const auto n = Values::leadingInt(text);
        if (!n) {
            number.reset();
            total.reset();
            return;
        }
        // A lone number says nothing of the total, which keeps the value it had.
        number = n;
    }
}

// Maps a POPM byte to a rating in steps of 20, by bands, since players store different bytes for
// the same stars: 64 to 127 is 40, so 64 and 100 both read as 40. Only 0 is a rating of 0; 255
// alone is 100.
std::int32_t ratingOfByte(long long b)
{
    if (b <= 0)
        return b == 0 ? 0 : 20;
    if (b < 64)
        return 20;
    if (b < 128)
        return 40;
    if (b < 192)
        return 60;
    if (b < 255)
        return 80;
    return 100;
}

// The inverse of ratingOfByte: each byte in the table lies in the band that reads back as the same
// rating, as 60 gives index 2, byte 128, and 128 reads as 60. Keep both in step. The division
// rounds down, so 50 is stored as 64 and reads back as 40; ratings below 20 or from 120 up give 0.
int byteOfRating(std::int32_t rating)
{
    static const int bytes[5] = {1, 64, 128, 192, 255};
    const int index = rating / 20 - 1;
    return index >= 0 && index <= 4 ? bytes[index] : 0;
}

std::string pairText(std::int32_t number, std::int32_t total)
{
    return std::to_string(number) + "/" + std::to_string(total);
}

void removeUserText(TagLib::ID3v2::Tag& tag, const char* description)
{
    // The second argument makes TagLib delete the frame as well as unlink it, so `f` is dangling
    // afterwards.
    if (auto* f = TagLib::ID3v2::UserTextIdentificationFrame::find(&tag, description))
        tag.removeFrame(f, true);
}

// No value becomes an empty string, which setId3v2UserText takes as the order to remove the frame.
void userTextOrRemove(TagLib::ID3v2::Tag& tag, const char* description, const std::optional<std::string>& value)
{
    setId3v2UserText(tag, description, value ? *value : std::string());
}

}  // namespace

void setId3v2TextFrame(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text)
{
    if (text.empty()) {
        tag.removeFrames(id);
        return;
    }
    if (const FrameList* list = frames(tag, id)) {
        // Further frames of the same id, if the tag has some, stay as they are; callers that want
        // a single frame remove them first, as writeArtists does.
        list->front()->setText(tagText(text));
        return;
    }
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    // The tag owns the frame from here on and deletes it; the pointer stays usable as long as the
    // frame is in the tag.
    tag.addFrame(frame);
    frame->setText(tagText(text));
}

void setId3v2UserText(TagLib::ID3v2::Tag& tag, const std::string& description, const std::string& value)
{
    // The search compares the description with its case, so "Barcode" and "BARCODE" are two
    // different frames; a caller replacing another spelling has to remove that one itself.
    auto* frame = TagLib::ID3v2::UserTextIdentificationFrame::find(&tag, tagText(description));
    if (value.empty()) {
        if (frame)
            tag.removeFrame(frame, true);
        return;
    }
    if (!frame) {
        frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        frame->setDescription(tagText(description));
        tag.addFrame(frame);
    }
    frame->setText(tagText(value));
}

void setId3v2UniqueFileId(TagLib::ID3v2::Tag& tag, const std::string& owner, const std::string& identifier)
{
    auto* frame = TagLib::ID3v2::UniqueFileIdentifierFrame::findByOwner(&tag, owner);
    if (identifier.empty()) {
        if (frame)
            tag.removeFrame(frame, true);
        return;
    }
    // The length is passed along, so identifier bytes are taken as they are, even a zero byte
    // among them.
    const TagLib::ByteVector bytes(identifier.data(), static_cast<unsigned int>(identifier.size()));
    if (frame)
        frame->setIdentifier(bytes);
    else
        tag.addFrame(new TagLib::ID3v2::UniqueFileIdentifierFrame(owner, bytes));
}

// Lays the tag's values over the fields already set: a missing frame leaves its field alone, so
// values read earlier from another tag can stand. sampleRate must be filled in before the call,
// since originalSampleRate starts from it.
void TrackFileInfo::readId3v2Tag(const TagLib::ID3v2::Tag& tag)
{
    if (!tag.comment().isEmpty())
        comment = utf8(tag.comment());
    if (!tag.genre().isEmpty())
        genre = utf8(tag.genre());
    // Year 0 is TagLib's answer for no year. The cap keeps a huge number within the signed field.
    if (tag.year() != 0)
        year = std::int32_t(std::min(tag.year(), 99999u));
    if (tag.frameListMap().isEmpty())
        return;
    // The default until a TXXX ORIGINALSAMPLERATE frame with a positive number is met further
    // down; a tag without frames has returned before this and leaves the field untouched.
    originalSampleRate = sampleRate;

    readNamed(tag, "TIT2", "TSOT", title);
    readNamed(tag, "TALB", "TSOA", album);
    if (const std::string v = firstText(tag, "TPUB"); !v.empty())
        label = v;
    readArtists(tag, "TPE1", "TSOP", artists);
    readNamed(tag, "TCOM", "TSOC", composer);
    readArtists(tag, "TPE2", "TSO2", albumArtists);
    readNamed(tag, "TPE3", "TSO3", conductor);
    // Either owner spelling is accepted; when the tag holds both, the later one in the list wins.
    if (const FrameList* list = frames(tag, "UFID"))
        for (Frame* f : *list)
            if (auto* ufid = dynamic_cast<TagLib::ID3v2::UniqueFileIdentifierFrame*>(f))
                if (ufid->owner() == MusicBrainzOwnerSecure || ufid->owner() == MusicBrainzOwnerPlain) {
                    const TagLib::ByteVector id = ufid->identifier();
                    musicBrainzTrackId.assign(id.data(), id.size());
                }
    // Presence decides here, not content: an empty TSRC frame clears an isrc set earlier, where
    // the label above keeps its value on an empty frame.
    if (frames(tag, "TSRC"))
        isrc = firstText(tag, "TSRC");
    if (frames(tag, "TIT1"))
        grouping = firstText(tag, "TIT1");
    if (frames(tag, "TSSE"))
        encodingApplication = firstText(tag, "TSSE");
    // Text that is no number converts to 0 and so, like "0" or a negative tempo, leaves bpm as it
    // was.
    if (const FrameList* list = frames(tag, "TBPM"))
        if (const int v = list->front()->toString().toInt(); v > 0)
            bpm = v;
    if (const FrameList* list = frames(tag, "TCMP"))
        compilation = list->front()->toString().toInt() != 0;
    readPair(firstText(tag, "TRCK"), trackNumber, trackTotal);
    readPair(firstText(tag, "TPOS"), discNumber, discTotal);
    // A tag can hold one POPM frame for each player that rated the file; the first in the list
    // counts.
    if (const FrameList* list = frames(tag, "POPM"))
        if (auto* popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(list->front()))
            rating = ratingOfByte(popm->rating());
    // A date that does not parse keeps the release date already there.
    if (const std::string v = firstText(tag, "TDRL"); !v.empty())
        if (const auto date = Values::releaseTime(v))
            releaseDate = date;
    if (const FrameList* list = frames(tag, "APIC")) {
        std::vector<const TagLib::ID3v2::AttachedPictureFrame*> pictures;
        for (Frame* f : *list)
            pictures.push_back(dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(f));
        chooseCover(
            coverImage, pictures,
            [](const auto& apic) { return apic.type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover; },
            [](const auto& apic) { return apic.picture(); });
    }

    // TXXX frames come in no fixed order, so a sort name may be met before its name. Both are
    // gathered here and joined after the loop, where a sort name without a name is dropped.
    std::optional<std::string> ensembleName, ensembleSort, soloistName, soloistSort;
    if (const FrameList* list = frames(tag, "TXXX"))
        for (Frame* f : *list) {
            auto* txxx = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(f);
            if (!txxx || txxx->fieldList().isEmpty())
                continue;
            // With several values the last one counts: a "Style" frame holding "Rock" and "Jazz"
            // gives "Jazz". Frames with an empty value are skipped and clear nothing.
            const TagLib::String last = txxx->fieldList().back();
            if (last.isEmpty())
                continue;
            const std::string value = utf8(last);
            if (value.empty())
                continue;
            const std::string d = utf8(txxx->description());
            // Descriptions compared through `du` match in any case; those compared through `d`
            // must be spelled as written here.
            const std::string du = Values::upper(d);
            if (d == "Orchestra")
                ensembleName = value;
            else if (d == "OrchestraSort")
                ensembleSort = value;
            else if (d == "Soloists" || d == "Soloist")
                soloistName = value;
            else if (d == "SoloistsSort" || d == "SoloistSort")
                soloistSort = value;
            else if (d == "Period")
                period = value;
            else if (d == "Instrument")
                instrument = value;
            else if (d == "Style")
                style = value;
            else if (du == "BARCODE")
                barcode = value;
            else if (d == "REPLAYGAIN_TRACK_GAIN" || d == "replaygain_track_gain") {
                // A text that gain() rejects but decimal() accepts leaves the field as it was; one
                // that both reject clears it. The album gain below follows the same rule.
                if (const auto g = Values::gain(value))
                    trackGain = g;
                else if (!Values::decimal(value))
                    trackGain.reset();
            } else if (d == "REPLAYGAIN_TRACK_PEAK" || d == "replaygain_track_peak")
                trackPeak = Values::decimal(value);
            else if (du == "DYNAMIC RANGE (R128)")
                dynamicRangeR128 = Values::decimal(value);
            else if (du == "DYNAMIC RANGE (DR)")
                dynamicRangeDr = Values::leadingInt(value);
            else if (d == "REPLAYGAIN_ALBUM_GAIN" || d == "replaygain_album_gain") {
                if (const auto g = Values::gain(value))
                    albumGain = g;
                else if (!Values::decimal(value))
                    albumGain.reset();
            } else if (d == "REPLAYGAIN_ALBUM_PEAK" || d == "replaygain_album_peak")
                albumPeak = Values::decimal(value);
            else if (du == "ALBUM DYNAMIC RANGE (R128)")
                albumDynamicRangeR128 = Values::decimal(value);
            else if (du == "ALBUM DYNAMIC RANGE (DR)")
                albumDynamicRangeDr = Values::leadingInt(value);
            else if (d == "ALBUM_RATING") {
                // Album ratings are stored as text on the same byte scale as POPM: "192" reads as
                // 80.
                if (const auto v = Values::leadingInt(value))
                    albumRating = *v < 0 ? 20 : ratingOfByte(*v);
                else
                    albumRating.reset();
            } else if (du == "ENCODER")
                encoder = value;
            else if (du == "ORIGINALSAMPLERATE") {
                // A value that is missing, zero or negative falls back to the file's own rate
                // rather than being converted to a huge unsigned one.
                const auto v = Values::leadingInt(value);
                originalSampleRate = v && *v > 0 ? std::uint32_t(*v) : sampleRate;
            }
        }
    if (ensembleName && !ensembleName->empty())
        ensemble = SortableName{*ensembleName, ensembleSort};
    if (soloistName && !soloistName->empty())
        soloist = SortableName{*soloistName, soloistSort};
}

// Changes the tag in memory. A field is touched only when `scope` covers its group and its flag in
// `changes` is set; a flagged field without a value has its frames removed. Both full scopes
// include the identifier, ratings and loudness, but only allFieldsAndCover among them includes the
// cover.
void TrackFileInfo::writeId3v2Tag(TagLib::ID3v2::Tag& tag, TagWriteScope scope, const TagChanges& changes) const
{
    const TagChanges& c = changes;
    const bool all = scope == TagWriteScope::allFields || scope == TagWriteScope::allFieldsAndCover;
    if (all) {
        if (c.title) {
            // An empty string makes TagLib's setter remove the frame, so a cleared title leaves no
            // empty TIT2 behind.
            tag.setTitle(title ? tagText(title->name) : TagLib::String());
            setId3v2TextFrame(tag, "TSOT", title && title->sortName ? *title->sortName : std::string());
        }
        if (c.album) {
            tag.setAlbum(album ? tagText(album->name) : TagLib::String());
            setId3v2TextFrame(tag, "TSOA", album && album->sortName ? *album->sortName : std::string());
        }
        if (c.label)
            setId3v2TextFrame(tag, "TPUB", label ? *label : std::string());
        if (c.barcode) {
            // Reading takes the barcode in any case, so a "Barcode" frame left in place could
            // override the new value.
            removeUserText(tag, "Barcode");
            setId3v2UserText(tag, "BARCODE", barcode);
        }
        if (c.isrc)
            setId3v2TextFrame(tag, "TSRC", isrc);

        // Writes all names as the values of one frame, which readArtists reads back one by one.
        // Every frame of both ids goes first, so no second frame and no sort name of an earlier
        // list remains.
        auto writeArtists = [&tag](const char* id, const char* sortId, const std::vector<SortableName>& list) {
            tag.removeFrames(id);
            tag.removeFrames(sortId);
            if (list.empty())
                return;
            TagLib::StringList names;
            for (const SortableName& n : list)
                names.append(tagText(n.name));
            auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
            tag.addFrame(frame);
            frame->setText(names);
            // The sort texts go into one frame in the order of the names, because reading pairs
            // them by position.
            if (const auto sorts = Values::sortTexts(list)) {
                TagLib::StringList values;
                for (const std::string& s : *sorts)
                    values.append(tagText(s));
                auto* sortFrame = new TagLib::ID3v2::TextIdentificationFrame(sortId, TagLib::String::UTF8);
                tag.addFrame(sortFrame);
                sortFrame->setText(values);
            }
        };
        if (c.artists)
            writeArtists("TPE1", "TSOP", artists);
        if (c.albumArtists)
            writeArtists("TPE2", "TSO2", albumArtists);

        // Only the undescribed comment is ours; described ones (iTunSMPB, iTunNORM) carry
        // other programs' data such as the gapless information.
        if (const FrameList* list = c.comment ? frames(tag, "COMM") : nullptr) {
            // Removing a frame changes the tag's own list, so the loop runs over a copy.
            const FrameList copy = *list;
            for (Frame* f : copy)
                if (auto* comm = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(f); comm && comm->description().isEmpty())
                    tag.removeFrame(f, true);
        }
        if (c.comment && comment) {
            // The new frame has no description, which is how the next write recognises and
            // replaces it.
            auto* frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
            frame->setLanguage("eng");
            frame->setText(tagText(*comment));
            tag.addFrame(frame);
        }
        if (c.genre)
            tag.setGenre(genre ? tagText(*genre) : TagLib::String());
        auto named = [&tag](const char* id, const char* sortId, const std::optional<SortableName>& v) {
            setId3v2TextFrame(tag, id, v ? v->name : std::string());
            setId3v2TextFrame(tag, sortId, v && v->sortName ? *v->sortName : std::string());
        };
        if (c.composer)
            named("TCOM", "TSOC", composer);
        if (c.conductor)
            named("TPE3", "TSO3", conductor);
        if (c.ensemble) {
            setId3v2UserText(tag, "Orchestra", ensemble ? ensemble->name : std::string());
            setId3v2UserText(tag, "OrchestraSort", ensemble && ensemble->sortName ? *ensemble->sortName : std::string());
        }
        if (c.soloist) {
            setId3v2UserText(tag, "Soloists", soloist ? soloist->name : std::string());
            setId3v2UserText(tag, "SoloistsSort", soloist && soloist->sortName ? *soloist->sortName : std::string());
        }
        if (c.period)
            setId3v2UserText(tag, "Period", period ? *period : std::string());
        if (c.instrument)
            setId3v2UserText(tag, "Instrument", instrument ? *instrument : std::string());
        if (c.style)
            setId3v2UserText(tag, "Style", style ? *style : std::string());
        if (c.grouping)
            setId3v2TextFrame(tag, "TIT1", grouping ? *grouping : std::string());

        // The generic year setter would cut a full recording date in TDRC to its year.
        const std::string recorded = firstText(tag, "TDRC");
        if (c.date) {
            // No year removes TDRC. A release date in the same year is written in full. Otherwise
            // TDRC changes only if its year differs: "1998-05-12" stays for 1998 but becomes
            // "1999" for 1999.
            if (!year)
                tag.setYear(0);
            else if (releaseDate && Values::yearOf(*releaseDate) == *year)
                setId3v2TextFrame(tag, "TDRC", Values::dateText(*releaseDate, '-'));
            else if (Values::leadingInt(recorded.substr(0, 4)) != year)
                tag.setYear(*year > 0 ? unsigned(*year) : 0u);
            // The release date also has a frame of its own, the one reading takes it from; without
            // a date it is removed.
            setId3v2TextFrame(tag, "TDRL", releaseDate ? Values::dateText(*releaseDate, '-') : std::string());
        }
        if (c.compilation)
            setId3v2TextFrame(tag, "TCMP", compilation ? "1" : "");

        // Negative numbers are no track or disc numbers: never written as huge unsigned ones.
        auto valid = [](const std::optional<std::int32_t>& v) { return v && *v >= 0; };
        // Number and total share one frame.
        if ((c.trackNumber || c.trackTotal) && valid(trackTotal)) {
            if (valid(trackNumber))
                setId3v2TextFrame(tag, "TRCK", pairText(*trackNumber, *trackTotal));
            else
                tag.setTrack(0);
        } else if (c.trackNumber || c.trackTotal) {
            tag.setTrack(valid(trackNumber) ? unsigned(*trackNumber) : 0u);
        }
        // The same rule as for tracks, except that a lone disc number 0 is written as "0", while
        // setTrack(0) removes the track frame.
        if ((c.discNumber || c.discTotal) && valid(discTotal))
            setId3v2TextFrame(tag, "TPOS", valid(discNumber) ? pairText(*discNumber, *discTotal) : std::string());
        else if (c.discNumber || c.discTotal)
            setId3v2TextFrame(tag, "TPOS", valid(discNumber) ? std::to_string(*discNumber) : std::string());
        if (c.bpm)
            setId3v2TextFrame(tag, "TBPM", bpm ? std::to_string(*bpm) : std::string());
    }
    if ((all || scope == TagWriteScope::musicBrainzIdOnly) && c.musicBrainzTrackId) {
        // Both owner spellings are written: other taggers look for the plain one.
        setId3v2UniqueFileId(tag, MusicBrainzOwnerPlain, musicBrainzTrackId);
        setId3v2UniqueFileId(tag, MusicBrainzOwnerSecure, musicBrainzTrackId);
    }
    if (all || scope == TagWriteScope::ratingsOnly) {
        // All POPM frames go, whichever player wrote them, since reading takes the first and an
        // older one would hide the new rating.
        if (c.rating)
            tag.removeFrames("POPM");
        // A rating of 0 still gets a frame, with byte 0, and reads back as 0; only a missing
        // rating leaves the tag without one.
        if (c.rating && rating) {
            auto* popm = new TagLib::ID3v2::PopularimeterFrame();
            popm->setRating(byteOfRating(*rating));
            tag.addFrame(popm);
        }
        // Stored as the byte, not the rating, because reading runs the number through
        // ratingOfByte: 80 is written as "192".
        if (c.albumRating)
            setId3v2UserText(tag, "ALBUM_RATING", albumRating ? std::to_string(byteOfRating(*albumRating)) : std::string());
    }
    if ((scope == TagWriteScope::allFieldsAndCover || scope == TagWriteScope::coverOnly) && c.cover) {
        // Pictures of every type are removed, not just the front cover, so an empty coverImage
        // leaves the tag with no picture at all.
        tag.removeFrames("APIC");
        if (!coverImage.empty()) {
            auto* apic = new TagLib::ID3v2::AttachedPictureFrame();
            apic->setMimeType(Values::imageMimeType(coverImage));
            apic->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
            // ByteVector copies the bytes, so the frame does not depend on coverImage afterwards.
            apic->setPicture(TagLib::ByteVector(reinterpret_cast<const char*>(coverImage.data()),
                                                static_cast<unsigned int>(coverImage.size())));
            tag.addFrame(apic);
        }
    }
    if (all || scope == TagWriteScope::loudnessOnly) {
        // A written value replaces the lower-case spelling other taggers use.
        auto gain = [&tag](bool changed, const char* key, const char* lower, std::optional<std::string> text) {
            if (!changed)
                return;
            // Reading accepts both spellings and the later frame wins, so an old lower-case one
            // could hide the new value. The dynamic range keys pass null, as they have no second
            // spelling to remove.
            if (lower)
                removeUserText(tag, lower);
            userTextOrRemove(tag, key, std::move(text));
        };
        gain(c.trackGain, "REPLAYGAIN_TRACK_GAIN", "replaygain_track_gain", Values::gainText(trackGain));
        gain(c.trackPeak, "REPLAYGAIN_TRACK_PEAK", "replaygain_track_peak", Values::sixDecimals(trackPeak));
        // Reading compares the dynamic range descriptions in upper case, so this mixed-case key is
        // found again.
        gain(c.dynamicRangeR128, "Dynamic Range (R128)", nullptr, Values::sixDecimals(dynamicRangeR128));
        gain(c.dynamicRangeDr, "Dynamic Range (DR)", nullptr, Values::intText(dynamicRangeDr));
        gain(c.albumGain, "REPLAYGAIN_ALBUM_GAIN", "replaygain_album_gain", Values::gainText(albumGain));
        gain(c.albumPeak, "REPLAYGAIN_ALBUM_PEAK", "replaygain_album_peak", Values::sixDecimals(albumPeak));
        gain(c.albumDynamicRangeR128, "Album Dynamic Range (R128)", nullptr, Values::sixDecimals(albumDynamicRangeR128));
        gain(c.albumDynamicRangeDr, "Album Dynamic Range (DR)", nullptr, Values::intText(albumDynamicRangeDr));
    }
}

}  // namespace Corvelane::Tags
