// SPDX-License-Identifier: GPL-3.0-or-later
// The record and an APEv2 tag: Monkey's Audio, WavPack and (read only) MP3 files.

#include <algorithm>
#include <cstring>

#include <taglib/apeitem.h>
#include <taglib/apetag.h>

#include "library/tags/TagText.h"
#include "library/tags/TagValues.h"
#include "library/tags/TrackFileInfo.h"

namespace Corvelane::Tags {

namespace {

// TagLib keeps APE keys upper-cased: look-ups use that form, so any spelling matches.
const TagLib::APE::Item* item(const TagLib::APE::Tag& tag, const char* key)
{
    // The returned pointer reaches into the tag's own item map, so it is good only until that item
    // is removed or replaced. The readers use it at once and never hold it across a write.
    const auto& map = tag.itemListMap();
    const auto it = map.find(TagLib::String(key).upper());
    return it == map.end() ? nullptr : &it->second;
}

// Presence alone counts: an item that exists with an empty text still answers true. The fallbacks
// between spellings in readApeTag rest on this.
bool has(const TagLib::APE::Tag& tag, const char* key)
{
    return item(tag, key) != nullptr;
}

// A missing item and an empty one both come back as empty text, so a caller that must tell them
// apart asks has() first.
std::string text(const TagLib::APE::Tag& tag, const char* key)
{
    const TagLib::APE::Item* i = item(tag, key);
    return i ? utf8(i->toString()) : std::string();
}

// Keeps the order of the stored values and drops the empty ones. An empty result therefore means
// either no item or an item with nothing usable in it.
std::vector<std::string> nonEmptyValues(const TagLib::APE::Tag& tag, const char* key)
{
    std::vector<std::string> out;
    if (const TagLib::APE::Item* i = item(tag, key))
        for (const TagLib::String& v : i->toStringList())
            if (std::string s = utf8(v); !s.empty())
                out.push_back(std::move(s));
    return out;
}

// The last argument makes TagLib drop the old item before adding. An empty text is not added after
// that drop, so putting an empty value ends up removing the key.
void putValue(TagLib::APE::Tag& tag, const char* key, const std::string& value)
{
    tag.addValue(key, tagText(value), true);
}

// An unset value deletes the item instead of leaving the old one behind; this is how a cleared
// field reaches the tag.
void writeOrRemove(TagLib::APE::Tag& tag, const char* key, const std::optional<std::string>& value)
{
    if (value)
        putValue(tag, key, *value);
    else
        tag.removeItem(key);
}

// Keeps one list entry per input value, empty ones included, so a list of names and its list of
// sort names stay the same length when written as two items.
TagLib::StringList texts(const std::vector<std::string>& values)
{
    TagLib::StringList out;
    for (const std::string& v : values)
        out.append(tagText(v));
    return out;
}

}  // namespace

// Fills the record in two passes: first the fields TagLib offers for every tag format, then the
// named APE items. Most fields are touched only when their item is present, so values already in
// the record survive a sparse tag. The track and disc counts are the exception: they are assigned
// outright, and become unset when nothing is found.
void TrackFileInfo::readApeTag(const TagLib::APE::Tag& tag)
{
    // The tag answers an empty text for a field it lacks (TagLib no longer tells a missing
    // field from an empty one), so both are always taken.
    comment = utf8(tag.comment());
    genre = utf8(tag.genre());
    Values::applyYear(*this, tag.year());
    // TagLib answers 0 for a missing track, so 0 leaves the field as it was. The cap keeps an
    // unsigned value above the signed 32-bit maximum from turning negative in the cast.
    if (tag.track() != 0)
        trackNumber = std::int32_t(std::min(tag.track(), 0x7fffffffu));
    // Without items, the fields below keep their values, including the counts that would otherwise
    // be overwritten.
    if (tag.itemListMap().isEmpty())
        return;
    // Replaces the whole name, so a sort name from an earlier read is not carried over to a new
    // name. With evenEmpty false, an empty item is treated like a missing one and the field stays
    // as it was.
    auto named = [&tag](const char* k, const char* sortKey, std::optional<SortableName>& field, bool evenEmpty) {
        if (!has(tag, k))
            return;
        const std::string name = text(tag, k);
        if (name.empty() && !evenEmpty)
            return;
        field = SortableName{name, std::nullopt};
        if (has(tag, sortKey))
            field->sortName = text(tag, sortKey);
    };
    // An item with an empty text sets the field to an empty text, which is different from leaving
    // it unset.
    auto plain = [&tag](const char* k, std::optional<std::string>& field) {
        if (has(tag, k))
            field = text(tag, k);
    };
    // A present item always sets the field: "128" gives 128, and text that does not begin with a
    // number gives 0, as TagLib's conversion does.
    auto integer = [&tag](const char* k, std::optional<std::int32_t>& field) {
        if (has(tag, k))
            field = TagLib::String(tagText(text(tag, k))).toInt();
    };
    // Sort keys are tried in the order given and the first one present ends the search, even if
    // all its values are empty. Thus sorts is unset when no key exists, but set and empty when a
    // key exists without usable text, and appendPaired gets to see that difference.
    auto list = [&tag](const char* k, std::initializer_list<const char*> sortKeys, std::vector<SortableName>& field) {
        const auto names = nonEmptyValues(tag, k);
        if (names.empty())
            return;
        std::optional<std::vector<std::string>> sorts;
        for (const char* s : sortKeys)
            if (has(tag, s)) {
                sorts = nonEmptyValues(tag, s);
                break;
            }
        Values::appendPaired(field, names, sorts);
    };

    // Title and album accept an empty text, while the people further down pass false and ignore
    // it.
    named("TITLE", "TITLESORT", title, true);
    named("ALBUM", "ALBUMSORT", album, true);
    plain("LABEL", label);
    if (has(tag, "ARTIST"))
        list("ARTIST", {"ARTISTSORT"}, artists);
    // The joined spelling hides the spaced one as soon as it is present; the two are not merged.
    // Both share the same sort keys, because a tag may pair either name spelling with either sort
    // spelling.
    if (has(tag, "ALBUMARTIST"))
        list("ALBUMARTIST", {"ALBUM ARTISTSORT", "ALBUMARTISTSORT"}, albumArtists);
    else if (has(tag, "ALBUM ARTIST"))
        list("ALBUM ARTIST", {"ALBUM ARTISTSORT", "ALBUMARTISTSORT"}, albumArtists);
    if (has(tag, "GROUPING"))
        plain("GROUPING", grouping);
    else
        plain("CONTENTGROUP", grouping);
    named("COMPOSER", "COMPOSERSORT", composer, false);
    named("CONDUCTOR", "CONDUCTORSORT", conductor, false);
    // The choice falls on presence, not content: an empty ORCHESTRA item still keeps ENSEMBLE from
    // being looked at, and the field then stays as it was.
    if (has(tag, "ORCHESTRA"))
        named("ORCHESTRA", "ORCHESTRASORT", ensemble, false);
    else
        named("ENSEMBLE", "ENSEMBLESORT", ensemble, false);
    named("SOLOISTS", "SOLOISTSSORT", soloist, false);
    plain("PERIOD", period);
    plain("INSTRUMENT", instrument);
    plain("STYLE", style);
    plain("TOOL NAME", encodingApplication);
    // Other taggers keep the disc as "Disc" ("1/2") and the totals under other spellings;
    // the first spelling present wins.
    const auto count = [&tag](std::initializer_list<const char*> keys, bool afterSlash) -> std::optional<std::int32_t> {
        // A spelling that is present but has no slash when one is required, or no number, does not
        // end the search; the next key is tried. With afterSlash, "3/12" has its slash at index 1,
        // two characters are erased and "12" gives 12.
        for (const char* k : keys) {
            if (!has(tag, k))
                continue;
            std::string value = text(tag, k);
            if (afterSlash) {
                const auto slash = value.find('/');
                if (slash == std::string::npos)
                    continue;
                value.erase(0, slash + 1);
            }
            if (auto number = Values::leadingInt(value))
                return number;
        }
        return std::nullopt;
    };
    // An item of its own for the total goes before the tail of TRACK. A tag with only TRACK "3/12"
    // gets its total of 12 from the second call.
    trackTotal = count({"TRACKTOTAL", "TOTALTRACKS"}, false);
    if (!trackTotal)
        trackTotal = count({"TRACK"}, true);
    discNumber = count({"DISCNUMBER", "DISC"}, false);
    // Same order as for the track total. The part behind the slash is consulted only when neither
    // total item yields a number, so an explicit DISCTOTAL beats a "1/2" in DISC.
    discTotal = count({"DISCTOTAL", "TOTALDISCS"}, false);
    if (!discTotal)
        discTotal = count({"DISCNUMBER", "DISC"}, true);
    integer("BPM", bpm);
    // A text that cannot be read as a date leaves releaseDate alone, and the year taken from the
    // generic field above still stands.
    if (has(tag, "RELEASETIME"))
        if (const auto date = Values::releaseTime(text(tag, "RELEASETIME")))
            releaseDate = date;
    // Both ratings are read with the same factor, and writeApeTag writes both through starsText. A
    // change of scale has to be made on both sides, or a rating will shift each time it is written
    // and read back.
    if (has(tag, "PREFERENCE"))
        rating = Values::scaledRating(tagText(text(tag, "PREFERENCE")).toInt(), 20);
    if (has(tag, "ALBUM RATING"))
        albumRating = Values::scaledRating(tagText(text(tag, "ALBUM RATING")).toInt(), 20);
    // "1" or any other nonzero number gives true; "0" and text without a number give false.
    // Without the item the field is not touched.
    if (has(tag, "COMPILATION"))
        compilation = tagText(text(tag, "COMPILATION")).toInt() != 0;
    if (has(tag, "MUSICBRAINZ_TRACKID"))
        musicBrainzTrackId = text(tag, "MUSICBRAINZ_TRACKID");
    if (has(tag, "ISRC"))
        isrc = text(tag, "ISRC");
    if (has(tag, "BARCODE"))
        barcode = text(tag, "BARCODE");
    // The older spelling is a fallback for a missing item, not for an unreadable one: once
    // REPLAYGAIN_TRACK_GAIN exists, its value alone decides. The peak and the album gain below
    // follow the same pattern.
    if (has(tag, "REPLAYGAIN_TRACK_GAIN"))
        trackGain = Values::gain(text(tag, "REPLAYGAIN_TRACK_GAIN"));
    else if (has(tag, "REPLAY GAIN (RADIO)"))
        trackGain = Values::gain(text(tag, "REPLAY GAIN (RADIO)"));
    if (has(tag, "REPLAYGAIN_TRACK_PEAK"))
        trackPeak = Values::decimal(text(tag, "REPLAYGAIN_TRACK_PEAK"));
    else if (has(tag, "PEAK LEVEL"))
        trackPeak = Values::decimal(text(tag, "PEAK LEVEL"));
    if (has(tag, "DYNAMIC RANGE (R128)"))
        dynamicRangeR128 = Values::decimal(text(tag, "DYNAMIC RANGE (R128)"));
    if (has(tag, "DYNAMIC RANGE (DR)"))
        dynamicRangeDr = Values::leadingInt(text(tag, "DYNAMIC RANGE (DR)"));
    if (has(tag, "REPLAYGAIN_ALBUM_GAIN"))
        albumGain = Values::gain(text(tag, "REPLAYGAIN_ALBUM_GAIN"));
    else if (has(tag, "REPLAY GAIN (ALBUM)"))
        albumGain = Values::gain(text(tag, "REPLAY GAIN (ALBUM)"));
    if (has(tag, "REPLAYGAIN_ALBUM_PEAK"))
        albumPeak = Values::decimal(text(tag, "REPLAYGAIN_ALBUM_PEAK"));
    if (has(tag, "ALBUM DYNAMIC RANGE (R128)"))
        albumDynamicRangeR128 = Values::decimal(text(tag, "ALBUM DYNAMIC RANGE (R128)"));
    if (has(tag, "ALBUM DYNAMIC RANGE (DR)"))
        albumDynamicRangeDr = Values::leadingInt(text(tag, "ALBUM DYNAMIC RANGE (DR)"));
    if (const TagLib::APE::Item* cover = item(tag, "COVER ART (FRONT)")) {
        // A file name, one zero byte, the image. A value without the zero byte has no image.
        const TagLib::ByteVector value = cover->binaryData();
        // These pointers lead into the local byte vector, which therefore has to outlive the copy
        // into coverImage.
        const char* begin = value.data();
        const char* end = begin + value.size();
        // An empty value is mapped to end without a search, so it counts as having no image.
        // Otherwise the first zero byte is the separator; later zero bytes belong to the image
        // data. For "coverArt.jpg" the zero is at index 12 and the image starts at 13.
        const char* zero = value.isEmpty() ? end : static_cast<const char*>(std::memchr(begin, 0, value.size()));
        if (zero && zero != end)
            coverImage.assign(reinterpret_cast<const std::uint8_t*>(zero + 1), reinterpret_cast<const std::uint8_t*>(end));
    }
    // An empty item does not wipe an encoder the record already has.
    if (has(tag, "ENCODER") && !text(tag, "ENCODER").empty())
        encoder = text(tag, "ENCODER");
    // The actual rate is the default, so sampleRate has to be filled in before this method runs.
    // Only a positive number in the item replaces it.
    originalSampleRate = sampleRate;
    if (has(tag, "ORIGINALSAMPLERATE") && !text(tag, "ORIGINALSAMPLERATE").empty())
        if (const auto v = Values::leadingInt(text(tag, "ORIGINALSAMPLERATE")); v && *v > 0)
            originalSampleRate = std::uint32_t(*v);
}

// Changes the tag in memory and leaves the record as it is. A field is written only if the scope
// covers it and its flag in changes is set; a set flag with an unset field deletes the item. Items
// without a set flag keep what they hold, so values the record does not know about are preserved.
void TrackFileInfo::writeApeTag(TagLib::APE::Tag& tag, TagWriteScope scope, const TagChanges& changes) const
{
    const TagChanges& c = changes;
    const bool all = scope == TagWriteScope::allFields || scope == TagWriteScope::allFieldsAndCover;
    // Both items go first, so a name without a sort name does not inherit the sort name of the
    // person it replaces.
    auto person = [&tag](const char* k, const char* sortKey, const std::optional<SortableName>& v) {
        tag.removeItem(k);
        tag.removeItem(sortKey);
        if (!v)
            return;
        putValue(tag, k, v->name);
        if (v->sortName)
            putValue(tag, sortKey, *v->sortName);
    };
    auto names = [](const std::vector<SortableName>& list) {
        std::vector<std::string> out;
        for (const SortableName& n : list)
            out.push_back(n.name);
        return out;
    };
    // The cover is not part of this block even for allFieldsAndCover; it has its own condition at
    // the end. Ratings, loudness and the MusicBrainz id also have their own blocks, which this
    // flag opens as well.
    if (all) {
        if (c.title) {
            tag.removeItem("TITLE");
            tag.removeItem("TITLESORT");
        }
        if (c.title && title) {
            tag.setTitle(tagText(title->name));
            if (title->sortName)
                putValue(tag, "TITLESORT", *title->sortName);
        }
        if (c.album) {
            // Setting an empty album text removes the item, as TagLib does not store empty APE
            // values. Comment and genre below are cleared the same way.
            tag.setAlbum(album ? tagText(album->name) : TagLib::String());
            writeOrRemove(tag, "ALBUMSORT", album ? album->sortName : std::nullopt);
        }
        if (c.label)
            writeOrRemove(tag, "LABEL", label);
        if (c.artists) {
            tag.removeItem("ARTIST");
            tag.removeItem("ARTISTSORT");
        }
        if (c.artists && !artists.empty()) {
            // One item holds all names as separate values, which readApeTag turns back into
            // separate artists. The sort names go into a second item in the same order, since
            // position is the only link between them.
            tag.setItem("ARTIST", TagLib::APE::Item("ARTIST", texts(names(artists))));
            if (const auto sorts = Values::sortTexts(artists))
                tag.setItem("ARTISTSORT", TagLib::APE::Item("ARTISTSORT", texts(*sorts)));
        }
        // Both flags must be read before the removal below, which would make them always false.
        const bool heldJoined = has(tag, "ALBUMARTIST");
        const bool heldSpaced = has(tag, "ALBUM ARTIST");
        if (c.albumArtists)
            for (const char* k : {"ALBUM ARTIST", "ALBUM ARTISTSORT", "ALBUMARTIST", "ALBUMARTISTSORT"})
                tag.removeItem(k);
        if (c.albumArtists && !albumArtists.empty()) {
            const bool toJoined = heldJoined;
            // The spelling already in the tag is kept. Only ALBUMARTIST held: only that one is
            // written. Only ALBUM ARTIST, or neither: only the spaced one. Both held: both are
            // written with the same names, so that no reader finds an outdated one.
            const bool toSpaced = !(heldJoined && !heldSpaced);
            if (toJoined)
                tag.setItem("ALBUMARTIST", TagLib::APE::Item("ALBUMARTIST", texts(names(albumArtists))));
            if (toSpaced)
                tag.setItem("ALBUM ARTIST", TagLib::APE::Item("ALBUM ARTIST", texts(names(albumArtists))));
            if (const auto sorts = Values::sortTexts(albumArtists)) {
                if (toJoined)
                    tag.setItem("ALBUMARTISTSORT", TagLib::APE::Item("ALBUMARTISTSORT", texts(*sorts)));
                if (toSpaced)
                    tag.setItem("ALBUM ARTISTSORT", TagLib::APE::Item("ALBUM ARTISTSORT", texts(*sorts)));
            }
        }
        if (c.comment)
            tag.setComment(comment ? tagText(*comment) : TagLib::String());
        if (c.genre)
            tag.setGenre(genre ? tagText(*genre) : TagLib::String());
        if (c.composer)
            person("COMPOSER", "COMPOSERSORT", composer);
        if (c.conductor)
            person("CONDUCTOR", "CONDUCTORSORT", conductor);
        // Taken before the removal, as with the album artist. ENSEMBLE alone stays ENSEMBLE, both
        // stay both, and a tag with neither gets ORCHESTRA, the one readApeTag looks for first.
        const bool heldOrchestra = has(tag, "ORCHESTRA");
        const bool heldEnsemble = has(tag, "ENSEMBLE");
        if (c.ensemble)
            for (const char* k : {"ORCHESTRA", "ENSEMBLE", "ORCHESTRASORT", "ENSEMBLESORT"})
                tag.removeItem(k);
        if (c.ensemble && ensemble) {
            const bool toOrchestra = !(heldEnsemble && !heldOrchestra);
            if (toOrchestra)
                putValue(tag, "ORCHESTRA", ensemble->name);
            if (heldEnsemble)
                putValue(tag, "ENSEMBLE", ensemble->name);
            if (ensemble->sortName) {
                if (toOrchestra)
                    putValue(tag, "ORCHESTRASORT", *ensemble->sortName);
                if (heldEnsemble)
                    putValue(tag, "ENSEMBLESORT", *ensemble->sortName);
            }
        }
        if (c.soloist)
            person("SOLOISTS", "SOLOISTSSORT", soloist);
        if (c.period)
            writeOrRemove(tag, "PERIOD", period);
        if (c.instrument)
            writeOrRemove(tag, "INSTRUMENT", instrument);
        if (c.style)
            writeOrRemove(tag, "STYLE", style);
        // Here a tag with neither spelling gets CONTENTGROUP. A held GROUPING is rewritten under
        // its own name, and both are written when both were there.
        const bool heldGrouping = has(tag, "GROUPING");
        const bool heldContent = has(tag, "CONTENTGROUP");
        if (c.grouping) {
            tag.removeItem("GROUPING");
            tag.removeItem("CONTENTGROUP");
        }
        if (c.grouping && grouping) {
            if (heldGrouping)
                putValue(tag, "GROUPING", *grouping);
            if (heldContent || !heldGrouping)
                putValue(tag, "CONTENTGROUP", *grouping);
        }
        // The generic year setter would cut a full date in YEAR to its year.
        const std::string stored = text(tag, "YEAR");
        // With year 1999 and a release date in 1999, YEAR receives the full date. Without a
        // matching date, a stored "1999-05-01" is left alone because its first four characters
        // already give 1999; only a different year is written over it. An unset year, or one not
        // above zero, becomes 0, which makes TagLib remove the item.
        if (c.date) {
            if (!year)
                tag.setYear(0);
            else if (releaseDate && Values::yearOf(*releaseDate) == *year)
                putValue(tag, "YEAR", Values::dateText(*releaseDate, '-'));
            else if (Values::leadingInt(stored.substr(0, 4)) != year)
                tag.setYear(*year > 0 ? unsigned(*year) : 0u);
            // RELEASETIME carries the full date independently of YEAR, so a date whose year
            // differs from the year field is still kept here.
            tag.removeItem("RELEASETIME");
            if (releaseDate)
                putValue(tag, "RELEASETIME", Values::dateText(*releaseDate, '-'));
        }
        if (c.compilation)
            writeOrRemove(tag, "COMPILATION", compilation ? std::optional<std::string>("1") : std::nullopt);
        if (c.encodingApplication)
            writeOrRemove(tag, "TOOL NAME", encodingApplication);
        // Every spelling of a field goes (keys are compared without case), so no older
        // value stays beside the one written.
        if (c.trackNumber) {
            tag.removeItem("TRACKNUMBER");
            // A track of 0 makes TagLib remove the item, so an unset, zero or negative number
            // leaves no track behind.
            tag.setTrack(trackNumber && *trackNumber > 0 ? unsigned(*trackNumber) : 0u);
        }
        if (c.trackTotal) {
            tag.removeItem("TOTALTRACKS");
            writeOrRemove(tag, "TRACKTOTAL", Values::intText(trackTotal));
        }
        if (c.discNumber) {
            tag.removeItem("DISC");
            writeOrRemove(tag, "DISCNUMBER", Values::intText(discNumber));
        }
        if (c.discTotal) {
            tag.removeItem("TOTALDISCS");
            writeOrRemove(tag, "DISCTOTAL", Values::intText(discTotal));
        }
        if (c.bpm)
            writeOrRemove(tag, "BPM", Values::intText(bpm));
        if (c.isrc)
            writeOrRemove(tag, "ISRC", Values::text(isrc));
        if (c.barcode)
            writeOrRemove(tag, "BARCODE", Values::text(barcode));
    }
    // Has a scope of its own, so the id can be stored without touching any other item.
    if ((all || scope == TagWriteScope::musicBrainzIdOnly) && c.musicBrainzTrackId)
        writeOrRemove(tag, "MUSICBRAINZ_TRACKID",
                      Values::text(musicBrainzTrackId));
    if (all || scope == TagWriteScope::ratingsOnly) {
        if (c.rating)
            writeOrRemove(tag, "PREFERENCE", Values::starsText(rating));
        if (c.albumRating)
            writeOrRemove(tag, "ALBUM RATING", Values::starsText(albumRating));
    }
    if (all || scope == TagWriteScope::loudnessOnly) {
        // A written value replaces the older spelling of the same value.
        auto value = [&tag](bool changed, const char* k, const char* older, std::optional<std::string> text) {
            // Returning before the removals matters: an unchanged value must keep its older
            // spelling, because that may be the only place it is stored.
            if (!changed)
                return;
            if (older)
                tag.removeItem(older);
            writeOrRemove(tag, k, std::move(text));
        };
        value(c.trackGain, "REPLAYGAIN_TRACK_GAIN", "REPLAY GAIN (RADIO)", Values::gainText(trackGain));
        value(c.trackPeak, "REPLAYGAIN_TRACK_PEAK", "PEAK LEVEL", Values::sixDecimals(trackPeak));
        // The mixed case is only how the key is spelled in the file. The readers ask for the
        // upper-case form, and replacing an item ignores case too, so no second copy arises.
        value(c.dynamicRangeR128, "Dynamic Range (R128)", nullptr, Values::sixDecimals(dynamicRangeR128));
        value(c.dynamicRangeDr, "Dynamic Range (DR)", nullptr, Values::intText(dynamicRangeDr));
        value(c.albumGain, "REPLAYGAIN_ALBUM_GAIN", "REPLAY GAIN (ALBUM)", Values::gainText(albumGain));
        value(c.albumPeak, "REPLAYGAIN_ALBUM_PEAK", nullptr, Values::sixDecimals(albumPeak));
        value(c.albumDynamicRangeR128, "Album Dynamic Range (R128)", nullptr, Values::sixDecimals(albumDynamicRangeR128));
        value(c.albumDynamicRangeDr, "Album Dynamic Range (DR)", nullptr, Values::intText(albumDynamicRangeDr));
    }
    if ((scope == TagWriteScope::allFieldsAndCover || scope == TagWriteScope::coverOnly) && c.cover) {
        if (coverImage.empty()) {
            tag.removeItem("COVER ART (FRONT)");
        } else {
            // Whatever is not recognised as PNG is named as JPEG. The name is only a label in
            // front of the zero byte; readApeTag skips it.
            const std::string name = Values::isPng(coverImage) ? "coverArt.png" : "coverArt.jpg";
            // The length is passed explicitly here and for the image, because image data contains
            // zero bytes and would be cut short if taken as a C string.
            TagLib::ByteVector value(name.data(), static_cast<unsigned int>(name.size()));
            value.append('\0');
            value.append(TagLib::ByteVector(reinterpret_cast<const char*>(coverImage.data()),
                                            static_cast<unsigned int>(coverImage.size())));
            // Stored as a binary item, which readApeTag depends on: TagLib's binaryData answers
            // nothing for a text item.
            tag.setData("COVER ART (FRONT)", value);
        }
    }
}

}  // namespace Corvelane::Tags
