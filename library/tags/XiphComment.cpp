// SPDX-License-Identifier: GPL-3.0-or-later
// The record and a Xiph (Vorbis) comment: FLAC and Ogg FLAC files.

#include <taglib/xiphcomment.h>

#include "library/tags/TagText.h"
#include "library/tags/TagValues.h"
#include "library/tags/TrackFileInfo.h"
#include "library/tags/XiphFields.h"

namespace Corvelane::Tags {

namespace {

using Map = TagLib::Ogg::FieldListMap;

// A key whose value list is empty counts as absent, because `first` takes the front of that list
// without looking. The key must be upper-case, the form in which TagLib stores field names. This
// overload asks TagLib's own map and serves the writer; the one on XiphFields serves the reader.
bool present(const Map& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && !it->second.isEmpty();
}

// Dereferences the lookup unchecked, so `present` must have answered true for the key, with no
// removal of it in between.
std::string first(const Map& map, const char* key)
{
    return utf8(map.find(key)->second.front());
}

// The record's questions to a comment (see XiphFields), answered from TagLib's tag.
class TagLibFields final : public XiphFields {
public:
    // Keeps references to the tag and to the map inside it and copies neither, so the tag must
    // outlive this object.
    explicit TagLibFields(const TagLib::Ogg::XiphComment& tag) : m_tag(tag), m_map(tag.fieldListMap()) {}
    bool hasFields() const override { return !m_map.isEmpty(); }
    std::size_t count(const char* key) const override
    {
        const auto it = m_map.find(key);
        return it == m_map.end() ? 0 : it->second.size();
    }
    std::string value(const char* key, std::size_t index) const override
    {
        // The cast is there because TagLib lists take an unsigned int index. Neither the key nor
        // the index is checked.
        return utf8(m_map.find(key)->second[static_cast<unsigned int>(index)]);
    }
    // Called without toInt's success flag, so a text without leading digits is indistinguishable
    // from 0, while "3/12" gives 3.
    int firstAsInt(const char* key) const override { return m_map.find(key)->second.front().toInt(); }
    std::string comment() const override { return utf8(m_tag.comment()); }
    std::string genre() const override { return utf8(m_tag.genre()); }
    unsigned year() const override { return m_tag.year(); }
    unsigned track() const override { return m_tag.track(); }

private:
    const TagLib::Ogg::XiphComment& m_tag;
    const Map& m_map;
};

bool present(const XiphFields& fields, const char* key)
{
    return fields.count(key) != 0;
}

std::string first(const XiphFields& fields, const char* key)
{
    return fields.value(key, 0);
}

// Keeps the order of the values. A key the comment lacks gives an empty vector, so the caller
// needs no `present` check first.
std::vector<std::string> nonEmptyValues(const XiphFields& fields, const char* key)
{
    std::vector<std::string> out;
    for (std::size_t i = 0, n = fields.count(key); i < n; ++i) {
        std::string text = fields.value(key, i);
        if (!text.empty())
            out.push_back(std::move(text));
    }
    return out;
}

// Without a usable name the list stays untouched, even if sort names exist.
void readList(const XiphFields& map, const char* key, const char* sortKey, std::vector<SortableName>& list)
{
    const std::vector<std::string> names = nonEmptyValues(map, key);
    if (names.empty())
        return;
    // Stays empty when the sort key is missing, which appendPaired can tell from a sort key that
    // is there but yields no texts.
    std::optional<std::vector<std::string>> sorts;
    if (present(map, sortKey))
        sorts = nonEmptyValues(map, sortKey);
    Values::appendPaired(list, names, sorts);
}

// The name key must be present, since `first` reads value 0 straight away. An empty name leaves
// the field unset and drops its sort name too, so a sort name never stands without a name.
void readPerson(const XiphFields& map, const char* key, const char* sortKey, std::optional<SortableName>& field)
{
    const std::string name = first(map, key);
    if (name.empty())
        return;
    field = SortableName{name, std::nullopt};
    if (present(map, sortKey))
        field->sortName = first(map, sortKey);
}

int toInt(const XiphFields& map, const char* key)
{
    return map.firstAsInt(key);
}

// The `true` replaces every earlier value of the key. TagLib stores no empty value, so setting an
// empty text ends as a removal of the key.
void set(TagLib::Ogg::XiphComment& tag, const char* key, const std::string& value)
{
    tag.addField(key, tagText(value), true);
}

// The removal comes first so that an empty optional deletes the key instead of leaving the old
// value behind.
void setOrRemove(TagLib::Ogg::XiphComment& tag, const char* key, const std::optional<std::string>& value)
{
    tag.removeFields(key);
    if (value)
        set(tag, key, *value);
}

// Both keys go before anything is written: a new person without a sort name must not inherit the
// sort name of the previous one.
void writePerson(TagLib::Ogg::XiphComment& tag, const char* key, const char* sortKey,
                 const std::optional<SortableName>& value)
{
    tag.removeFields(key);
    tag.removeFields(sortKey);
    if (!value)
        return;
    set(tag, key, value->name);
    if (value->sortName)
        set(tag, sortKey, *value->sortName);
}

// Appends rather than replaces, giving one field per name, so the caller must have removed the
// keys beforehand or the old entries would stay in front of the new ones. `withSort` is false
// where two name keys share one sort key and the caller writes the sort names itself.
void addList(TagLib::Ogg::XiphComment& tag, const char* key, const char* sortKey, const std::vector<SortableName>& list,
             bool withSort)
{
    for (const SortableName& n : list)
        tag.addField(key, tagText(n.name), false);
    if (!withSort)
        return;
    // sortTexts may answer nothing for the list, and then no sort field is written.
    if (const auto sorts = Values::sortTexts(list))
        for (const std::string& s : *sorts)
            tag.addField(sortKey, tagText(s), false);
}

}  // namespace

void TrackFileInfo::readXiphComment(const TagLib::Ogg::XiphComment& tag)
{
    // The adapter is a temporary that lives until this call returns, which is as long as its
    // references are needed.
    readXiphComment(TagLibFields(tag));
}

void TrackFileInfo::readXiphComment(const XiphFields& map)
{
    // The tag answers an empty text for a field it lacks (TagLib no longer tells a missing
    // field from an empty one), so both are always taken.
    comment = map.comment();
    genre = map.genre();
    // Runs before the RELEASETIME step below, so a date parsed there has the last word on
    // `releaseDate`.
    Values::applyYear(*this, map.year());
    // 0 stands for a missing or unreadable number, so `trackNumber` keeps its empty default
    // instead of becoming 0.
    if (const unsigned track = map.track(); track != 0)
        trackNumber = std::int32_t(track);
    if (!map.hasFields())
        return;

    if (present(map, "TITLE")) {
        title = SortableName{first(map, "TITLE"), std::nullopt};
        if (present(map, "TITLESORT"))
            title->sortName = first(map, "TITLESORT");
    }
    if (present(map, "ALBUM")) {
        album = SortableName{first(map, "ALBUM"), std::nullopt};
        if (present(map, "ALBUMSORT"))
            album->sortName = first(map, "ALBUMSORT");
    }
    if (present(map, "LABEL"))
        label = first(map, "LABEL");
    if (present(map, "ARTIST"))
        readList(map, "ARTIST", "ARTISTSORT", artists);
    // The first spelling found wins and the other is ignored, never merged. Both take their sort
    // names from the same ALBUMARTISTSORT.
    if (present(map, "ALBUMARTIST"))
        readList(map, "ALBUMARTIST", "ALBUMARTISTSORT", albumArtists);
    else if (present(map, "ALBUM ARTIST"))
        readList(map, "ALBUM ARTIST", "ALBUMARTISTSORT", albumArtists);
    if (present(map, "COMPOSER"))
        readPerson(map, "COMPOSER", "COMPOSERSORT", composer);
    if (present(map, "CONDUCTOR"))
        readPerson(map, "CONDUCTOR", "CONDUCTORSORT", conductor);
    // ORCHESTRA comes first. The choice rests on the key being there, so ENSEMBLE is not consulted
    // once ORCHESTRA exists. Unlike the album artists, each spelling has its own sort key.
    if (present(map, "ORCHESTRA"))
        readPerson(map, "ORCHESTRA", "ORCHESTRASORT", ensemble);
    else if (present(map, "ENSEMBLE"))
        readPerson(map, "ENSEMBLE", "ENSEMBLESORT", ensemble);
    if (present(map, "SOLOISTS"))
        readPerson(map, "SOLOISTS", "SOLOISTSSORT", soloist);
    if (present(map, "PERIOD"))
        period = first(map, "PERIOD");
    else if (present(map, "EPOQUE"))
        period = first(map, "EPOQUE");
    if (present(map, "INSTRUMENT"))
        instrument = first(map, "INSTRUMENT");
    if (present(map, "STYLE"))
        style = first(map, "STYLE");
    for (const char* key : {"GROUPING", "CONTENTGROUP", "CONTENT GROUP"})
        if (present(map, key)) {
            grouping = first(map, key);
            break;
        }
    if (present(map, "BARCODE"))
        barcode = first(map, "BARCODE");
    if (present(map, "MUSICBRAINZ_TRACKID"))
        musicBrainzTrackId = first(map, "MUSICBRAINZ_TRACKID");
    if (present(map, "ISRC"))
        isrc = first(map, "ISRC");
    if (present(map, "COMPILATION"))
        compilation = toInt(map, "COMPILATION") != 0;
    if (present(map, "ENCODINGAPPLICATION"))
        encodingApplication = first(map, "ENCODINGAPPLICATION");
    // The break keeps the first key found: with TRACKTOTAL=12 and TOTALTRACKS=10 the total is 12.
    // A text without digits gives a total of 0, not an empty one.
    for (const char* key : {"TRACKTOTAL", "TOTALTRACKS", "TRACKCOUNT"})
        if (present(map, key)) {
            trackTotal = toInt(map, key);
            break;
        }
    if (present(map, "DISCNUMBER"))
        discNumber = toInt(map, "DISCNUMBER");
    else if (present(map, "CDNUMBER"))
        discNumber = toInt(map, "CDNUMBER");
    for (const char* key : {"DISCTOTAL", "TOTALDISCS", "CDCOUNT"})
        if (present(map, key)) {
            discTotal = toInt(map, key);
            break;
        }
    if (present(map, "BPM"))
        bpm = toInt(map, "BPM");
    // The tag counts stars and the record 20 per star, so a RATING of 4 stands for 80. `starsText`
    // takes the way back when writing.
    if (present(map, "RATING"))
        rating = Values::scaledRating(toInt(map, "RATING"), 20);
    if (present(map, "ALBUMRATING"))
        albumRating = Values::scaledRating(toInt(map, "ALBUMRATING"), 20);
    // A text that releaseTime cannot turn into a date leaves `releaseDate` as it was.
    if (present(map, "RELEASETIME"))
        if (const auto date = Values::releaseTime(first(map, "RELEASETIME")))
            releaseDate = date;
    if (present(map, "REPLAYGAIN_TRACK_GAIN"))
        trackGain = Values::gain(first(map, "REPLAYGAIN_TRACK_GAIN"));
    if (present(map, "REPLAYGAIN_TRACK_PEAK"))
        trackPeak = Values::decimal(first(map, "REPLAYGAIN_TRACK_PEAK"));
    if (present(map, "DYNAMIC RANGE (R128)"))
        dynamicRangeR128 = Values::decimal(first(map, "DYNAMIC RANGE (R128)"));
    if (present(map, "DYNAMIC RANGE (DR)"))
        dynamicRangeDr = Values::leadingInt(first(map, "DYNAMIC RANGE (DR)"));
    if (present(map, "REPLAYGAIN_ALBUM_GAIN"))
        albumGain = Values::gain(first(map, "REPLAYGAIN_ALBUM_GAIN"));
    if (present(map, "REPLAYGAIN_ALBUM_PEAK"))
        albumPeak = Values::decimal(first(map, "REPLAYGAIN_ALBUM_PEAK"));
    if (present(map, "ALBUM DYNAMIC RANGE (R128)"))
        albumDynamicRangeR128 = Values::decimal(first(map, "ALBUM DYNAMIC RANGE (R128)"));
    if (present(map, "ALBUM DYNAMIC RANGE (DR)"))
        albumDynamicRangeDr = Values::leadingInt(first(map, "ALBUM DYNAMIC RANGE (DR)"));
    if (present(map, "ENCODER") && !first(map, "ENCODER").empty())
        encoder = first(map, "ENCODER");
    // The file's own rate is the fallback, so `sampleRate` must be filled in before this method
    // runs. With 44100 there, an ORIGINALSAMPLERATE of "96000" gives 96000, while "0", a negative
    // number or plain words leave 44100.
    originalSampleRate = sampleRate;
    if (present(map, "ORIGINALSAMPLERATE") && !first(map, "ORIGINALSAMPLERATE").empty())
        if (const auto rate = Values::leadingInt(first(map, "ORIGINALSAMPLERATE")); rate && *rate > 0)
            originalSampleRate = std::uint32_t(*rate);
}

// Works on the in-memory tag alone and leaves saving to the caller. Two filters apply: the scope
// picks the groups of keys, and `changes` then picks the members within them. The cover is not
// handled here, so a coverOnly scope changes nothing in the tag.
void TrackFileInfo::writeXiphComment(TagLib::Ogg::XiphComment& tag, TagWriteScope scope, const TagChanges& changes) const
{
    const TagChanges& c = changes;
    const bool all = scope == TagWriteScope::allFields || scope == TagWriteScope::allFieldsAndCover;
    // A live view of the tag, not a snapshot: once a key is removed, `present` on this map answers
    // false. That is why the `held` flags below are taken before the removals.
    const Map& map = tag.fieldListMap();
    if (all) {
        if (c.title) {
            tag.removeFields("TITLE");
            tag.removeFields("TITLESORT");
            if (title) {
                tag.setTitle(tagText(title->name));
                if (title->sortName)
                    set(tag, "TITLESORT", *title->sortName);
            }
        }
        if (c.artists) {
            tag.removeFields("ARTIST");
            tag.removeFields("ARTISTSORT");
            addList(tag, "ARTIST", "ARTISTSORT", artists, true);
        }
        if (c.album) {
            // Setting an empty text removes ALBUM, so an empty `album` ends with no key.
            tag.setAlbum(TagLib::String());
            tag.removeFields("ALBUMSORT");
            if (album) {
                tag.setAlbum(tagText(album->name));
                if (album->sortName)
                    set(tag, "ALBUMSORT", *album->sortName);
            }
        }
        if (c.label)
            setOrRemove(tag, "LABEL", label);
        if (c.comment)
            tag.setComment(comment ? tagText(*comment) : TagLib::String());
        // Stores a single value. A file with GENRE=Rock and GENRE=Jazz was read as "Rock Jazz",
        // and writing that puts one joined field in place of the two; the change flag spares a
        // genre the user did not edit.
        if (c.genre)
            tag.setGenre(genre ? tagText(*genre) : TagLib::String());
        if (c.composer)
            writePerson(tag, "COMPOSER", "COMPOSERSORT", composer);

        // The names go back under the spellings the file already used: only ALBUM ARTIST held
        // gives only that, both held gives both, and neither gives ALBUMARTIST.
        const bool heldAlbumArtist = present(map, "ALBUMARTIST");
        const bool heldSpaced = present(map, "ALBUM ARTIST");
        if (c.albumArtists) {
            tag.removeFields("ALBUMARTIST");
            tag.removeFields("ALBUM ARTIST");
            tag.removeFields("ALBUMARTISTSORT");
        }
        if (c.albumArtists && !albumArtists.empty()) {
            if (heldAlbumArtist || !heldSpaced)
                addList(tag, "ALBUMARTIST", "ALBUMARTISTSORT", albumArtists, false);
            if (heldSpaced)
                addList(tag, "ALBUM ARTIST", "ALBUMARTISTSORT", albumArtists, false);
            // Written once, after the names, because both spellings share this key. Letting the
            // two addList calls write it would append every sort name twice when both are held.
            if (const auto sorts = Values::sortTexts(albumArtists))
                for (const std::string& s : *sorts)
                    tag.addField("ALBUMARTISTSORT", tagText(s), false);
        }
        if (c.conductor)
            writePerson(tag, "CONDUCTOR", "CONDUCTORSORT", conductor);

        // Same rule as for the album artists, with ORCHESTRA as the default for a file that held
        // neither key.
        const bool heldOrchestra = present(map, "ORCHESTRA");
        const bool heldEnsemble = present(map, "ENSEMBLE");
        if (c.ensemble)
            for (const char* key : {"ORCHESTRA", "ENSEMBLE", "ORCHESTRASORT", "ENSEMBLESORT"})
                tag.removeFields(key);
        if (c.ensemble && ensemble) {
            const bool toOrchestra = heldOrchestra || !heldEnsemble;
            if (toOrchestra)
                set(tag, "ORCHESTRA", ensemble->name);
            if (heldEnsemble)
                set(tag, "ENSEMBLE", ensemble->name);
            // Sort names follow the spellings just written, so each name key keeps its matching
            // sort key.
            if (ensemble->sortName) {
                if (toOrchestra)
                    set(tag, "ORCHESTRASORT", *ensemble->sortName);
                if (heldEnsemble)
                    set(tag, "ENSEMBLESORT", *ensemble->sortName);
            }
        }
        if (c.soloist)
            writePerson(tag, "SOLOISTS", "SOLOISTSSORT", soloist);
        if (c.period)
            setOrRemove(tag, "PERIOD", period);
        if (c.instrument)
            setOrRemove(tag, "INSTRUMENT", instrument);
        if (c.style)
            setOrRemove(tag, "STYLE", style);

        // Again the held spellings are kept, and GROUPING is used when none of the three was
        // there.
        const bool heldGrouping = present(map, "GROUPING");
        const bool heldContentGroup = present(map, "CONTENTGROUP");
        const bool heldSpacedGroup = present(map, "CONTENT GROUP");
        if (c.grouping)
            for (const char* key : {"GROUPING", "CONTENTGROUP", "CONTENT GROUP"})
                tag.removeFields(key);
        if (c.grouping && grouping) {
            if (heldGrouping || (!heldContentGroup && !heldSpacedGroup))
                set(tag, "GROUPING", *grouping);
            if (heldContentGroup)
                set(tag, "CONTENTGROUP", *grouping);
            if (heldSpacedGroup)
                set(tag, "CONTENT GROUP", *grouping);
        }

        // The generic year setter would cut a full date in DATE to its year.
        if (c.date) {
            // Four cases. No year removes the date. A release date within that year is written in
            // full. A DATE that already starts with the year stays, so 1997-05-12 survives a year
            // of 1997. Otherwise the bare year replaces it: a year of 1998 turns that DATE into
            // 1998. A year of zero or below removes the date.
            if (!year)
                tag.setYear(0);
            else if (releaseDate && Values::yearOf(*releaseDate) == *year)
                set(tag, "DATE", Values::dateText(*releaseDate, '-'));
            else if (!(present(map, "DATE") && Values::leadingInt(first(map, "DATE")) == *year))
                tag.setYear(*year > 0 ? unsigned(*year) : 0u);
            // Follows the release date alone, whatever the year did to DATE above.
            if (releaseDate)
                set(tag, "RELEASETIME", Values::dateText(*releaseDate, '-'));
            else
                tag.removeFields("RELEASETIME");
        }
        // False is stored as the absence of the key, which reads back as the default false.
        if (c.compilation) {
            tag.removeFields("COMPILATION");
            if (compilation)
                set(tag, "COMPILATION", "1");
        }
        if (c.encodingApplication)
            setOrRemove(tag, "ENCODINGAPPLICATION", encodingApplication);
        // A track of 0 makes TagLib remove the number, so an empty, zero or negative value all end
        // without the key.
        if (c.trackNumber)
            tag.setTrack(trackNumber && *trackNumber > 0 ? unsigned(*trackNumber) : 0u);

        // Writes one number under every listed spelling the file held, or under the first of
        // `keys` when it held none. A file with just CDNUMBER and a disc number of 2 ends with
        // CDNUMBER=2 and no DISCNUMBER. `held` must be filled before the removal loop, since `map`
        // shows removals at once.
        auto writeVariants = [&](std::initializer_list<const char*> keys, const std::optional<std::int32_t>& value,
                                 bool changed) {
            if (!changed)
                return;
            std::vector<const char*> held;
            for (const char* key : keys)
                if (present(map, key))
                    held.push_back(key);
            for (const char* key : keys)
                tag.removeFields(key);
            if (!value)
                return;
            if (held.empty())
                held.push_back(*keys.begin());
            for (const char* key : held)
                set(tag, key, std::to_string(*value));
        };
        writeVariants({"TRACKTOTAL", "TRACKCOUNT", "TOTALTRACKS"}, trackTotal, c.trackTotal);
        writeVariants({"DISCNUMBER", "CDNUMBER"}, discNumber, c.discNumber);
        writeVariants({"DISCTOTAL", "CDCOUNT", "TOTALDISCS"}, discTotal, c.discTotal);
        if (c.bpm)
            setOrRemove(tag, "BPM", Values::intText(bpm));
        if (c.barcode)
            setOrRemove(tag, "BARCODE", Values::text(barcode));
        if (c.isrc)
            setOrRemove(tag, "ISRC", Values::text(isrc));
    }
    // Outside the block above because this key has a scope of its own as well; the change flag
    // still applies in both cases.
    if ((all || scope == TagWriteScope::musicBrainzIdOnly) && c.musicBrainzTrackId)
        setOrRemove(tag, "MUSICBRAINZ_TRACKID",
                    Values::text(musicBrainzTrackId));
    if (all || scope == TagWriteScope::ratingsOnly) {
        if (c.rating)
            setOrRemove(tag, "RATING", Values::starsText(rating));
        if (c.albumRating)
            setOrRemove(tag, "ALBUMRATING", Values::starsText(albumRating));
    }
    if (all || scope == TagWriteScope::loudnessOnly) {
        if (c.trackGain)
            setOrRemove(tag, "REPLAYGAIN_TRACK_GAIN", Values::gainText(trackGain));
        if (c.trackPeak)
            setOrRemove(tag, "REPLAYGAIN_TRACK_PEAK", Values::sixDecimals(trackPeak));
        // TagLib upper-cases keys when adding and removing, so this mixed-case name meets the
        // "DYNAMIC RANGE (R128)" that the reader looks up. The other dynamic range keys rely on
        // the same.
        if (c.dynamicRangeR128)
            setOrRemove(tag, "Dynamic Range (R128)", Values::sixDecimals(dynamicRangeR128));
        if (c.dynamicRangeDr)
            setOrRemove(tag, "Dynamic Range (DR)", Values::intText(dynamicRangeDr));
        if (c.albumGain)
            setOrRemove(tag, "REPLAYGAIN_ALBUM_GAIN", Values::gainText(albumGain));
        if (c.albumPeak)
            setOrRemove(tag, "REPLAYGAIN_ALBUM_PEAK", Values::sixDecimals(albumPeak));
        if (c.albumDynamicRangeR128)
            setOrRemove(tag, "Album Dynamic Range (R128)", Values::sixDecimals(albumDynamicRangeR128));
        if (c.albumDynamicRangeDr)
            setOrRemove(tag, "Album Dynamic Range (DR)", Values::intText(albumDynamicRangeDr));
    }
}

}  // namespace Corvelane::Tags
