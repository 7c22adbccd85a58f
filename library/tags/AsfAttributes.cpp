// SPDX-License-Identifier: GPL-3.0-or-later
// The record and the attributes of an ASF (WMA) file.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include <taglib/asfattribute.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>

#include "library/tags/TagText.h"
#include "library/tags/TagValues.h"
#include "library/tags/TrackFileInfo.h"

namespace Corvelane::Tags {

namespace {

using TagLib::ASF::Attribute;

// An attribute that exists without values is treated as missing, so whoever gets a pointer may
// call front() on it. The pointer leads into the tag's map and must not be used after that
// attribute changes. Unlike APE keys, these names are matched with their exact case.
const TagLib::ASF::AttributeList* values(const TagLib::ASF::Tag& tag, const char* name)
{
    const auto& map = tag.attributeListMap();
    const auto it = map.find(name);
    if (it == map.end() || it->second.isEmpty())
        return nullptr;
    return &it->second;
}

// Unset means that the attribute is missing; an attribute that is present with an empty text gives
// an empty string. Only the first of several values is looked at.
std::optional<std::string> firstText(const TagLib::ASF::Tag& tag, const char* name)
{
    const auto* list = values(tag, name);
    if (!list)
        return std::nullopt;
    return utf8(list->front().toString());
}

// Maps ranges to five levels: 1 gives 20, 2 to 25 give 40, 26 to 50 give 60, 51 to 75 give 80, and
// more gives 100. A 0 would land on 40, so the callers handle it beforehand. The steps in
// writeAsfTag each fall into the range of their own level, so a rating survives being written and
// read back.
std::int32_t ratingOfStep(unsigned v)
{
    if (v == 1)
        return 20;
    if (v <= 25)
        return 40;
    if (v <= 50)
        return 60;
    if (v <= 75)
        return 80;
    return 100;
}

// The list must not be empty, since its first value is read straight away; both callers make sure
// of that. The type of this first value decides whether the attribute is used at all.
void readList(const TagLib::ASF::Tag& tag, const TagLib::ASF::AttributeList& list, const char* sortName,
              std::vector<SortableName>& field)
{
    if (list.front().type() != Attribute::UnicodeType)
        return;
    // Values of another type and empty texts are skipped one by one, so a single odd value does
    // not cost the remaining names.
    std::vector<std::string> names;
    for (const Attribute& a : list)
        if (a.type() == Attribute::UnicodeType)
            if (std::string s = utf8(a.toString()); !s.empty())
                names.push_back(std::move(s));
    if (names.empty())
        return;
    // Unset means that the file has no sort attribute at all, in which case the names are still
    // added.
    std::optional<std::vector<std::string>> sorts;
    if (const auto* sortList = values(tag, sortName)) {
        sorts.emplace();
        for (const Attribute& a : *sortList)
            if (a.type() == Attribute::UnicodeType)
                if (std::string s = utf8(a.toString()); !s.empty())
                    sorts->push_back(std::move(s));
        // A sort attribute without a usable value names nobody to pair with.
        if (sorts->empty())
            return;
    }
    Values::appendPaired(field, names, sorts);
    std::sort(field.begin(), field.end(), [](const SortableName& a, const SortableName& b) {
        if (a.sortName && b.sortName)
            return *a.sortName < *b.sortName;
        return a.name < b.name;
    });
}

// Adds another value beside those already stored under the name. That is how several artists are
// written, and why the callers remove the attribute before writing a new value.
void addText(TagLib::ASF::Tag& tag, const char* name, const std::string& value)
{
    tag.addAttribute(name, Attribute(tagText(value)));
}

// The removal has to come first: adding alone would leave the old value in front, and readers that
// take the first value would still see it.
void replaceText(TagLib::ASF::Tag& tag, const char* name, const std::optional<std::string>& value)
{
    tag.removeItem(name);
    if (value)
        addText(tag, name, *value);
}

}  // namespace

// Works in three steps: the generic fields, one pass over all attributes, then the attributes
// whose effect depends on what that pass found. Later steps may override or fill in earlier ones,
// so their order is part of the result.
void TrackFileInfo::readAsfTag(const TagLib::ASF::Tag& tag)
{
    // TagLib answers an empty text for a missing field, so empty ones are passed over and the
    // record keeps what it had.
    auto usable = [](const TagLib::String& s) { return !s.isEmpty(); };
    if (usable(tag.title())) {
        title = SortableName{utf8(tag.title()), firstText(tag, "WM/TitleSortOrder")};
    }
    // Presence decides here, so an attribute with an empty text still sets an album. This is why
    // writeAsfTag removes the attribute instead of storing an empty one.
    if (const auto albumText = firstText(tag, "WM/AlbumTitle"))
        album = SortableName{*albumText, firstText(tag, "WM/AlbumSortOrder")};
    if (const auto publisher = firstText(tag, "WM/Publisher"))
        label = publisher;
    if (const auto* list = values(tag, "WM/ARTISTS"))
        readList(tag, *list, "WM/ArtistSortOrder", artists);
    // The generic artist holds a single text and serves only when no artist is known after reading
    // WM/ARTISTS. It comes without a sort name.
    if (artists.empty() && usable(tag.artist()))
        artists.push_back(SortableName{utf8(tag.artist()), std::nullopt});
    if (usable(tag.comment()))
        comment = utf8(tag.comment());
    if (usable(tag.genre()))
        genre = utf8(tag.genre());
    // 0 stands for no track number. The cap avoids a negative result in the cast, and the other
    // unsigned attributes below are capped in the same way.
    if (tag.track() != 0)
        trackNumber = std::int32_t(std::min(tag.track(), 0x7fffffffu));

    // TagLib's map runs in order of the names, which settles the fields guarded by a check for an
    // existing value: JR/Work comes before WM/Work, PeakValue before REPLAYGAIN_TRACK_PEAK, and
    // REPLAYGAIN_TRACK_GAIN before the volume level. The first one met is kept, as is a value that
    // the record held before the call.
    for (const auto& [nameText, list] : tag.attributeListMap()) {
        if (list.isEmpty())
            continue;
        const std::string name = nameText.to8Bit(false);
        // Only the first value counts for the single fields. The album artist is the exception in
        // this loop and is given the whole list.
        const Attribute& a = list.front();
        // A name with an unexpected type matches no branch and is ignored, so a damaged or foreign
        // attribute does not overwrite a field.
        const bool isText = a.type() == Attribute::UnicodeType;
        const bool isDword = a.type() == Attribute::DWordType;
        const std::string text = utf8(a.toString());
        // A value that is not text leaves the person as it was. Otherwise name and sort name are
        // replaced together.
        auto person = [&](std::optional<SortableName>& field, const char* sortName) {
            if (isText)
                field = SortableName{text, firstText(tag, sortName)};
        };
        if ((name == "JR/Work" || name == "WM/Work") && isText) {
            if (!grouping)
                grouping = text;
        } else if (name == "WM/Composer")
            person(composer, "WM/ComposerSortOrder");
        else if (name == "WM/Conductor")
            person(conductor, "WM/ConductorSortOrder");
        else if (name == "JR/Orchestra")
            person(ensemble, "JR/OrchestraSortOrder");
        else if (name == "JR/Soloists")
            person(soloist, "JR/SoloistsSortOrder");
        else if (name == "WM/AlbumArtist")
            readList(tag, list, "WM/AlbumArtistSortOrder", albumArtists);
        else if (!isText && !isDword)
            continue;
        else if (name == "WM/Barcode" && isText)
            barcode = text;
        else if (name == "MusicBrainz/Track Id" && isText)
            musicBrainzTrackId = text;
        else if (name == "WM/ISRC" && isText)
            isrc = text;
        else if (name == "JR/Period" && isText)
            period = text;
        else if (name == "JR/Instrument" && isText)
            instrument = text;
        else if (name == "JR/Style" && isText)
            style = text;
        else if (name == "WM/ToolName" && isText)
            encodingApplication = text;
        else if (name == "WM/EncodedBy" && isText)
            encoder = text;
        else if (name == "TrackTotal" && isDword)
            trackTotal = std::int32_t(std::min(a.toUInt(), 0x7fffffffu));
        else if (name == "WM/PartOfSet" && isText && !text.empty()) {
            // "1/2" gives disc 1 of 2, and "1" gives only the number and leaves the total alone. A
            // slash at the very end counts as no total, so "1/" takes the second path.
            const auto slash = text.find('/');
            std::optional<std::int32_t> n, t;
            bool ok;
            if (slash != std::string::npos && slash + 1 < text.size()) {
                n = Values::leadingInt(text.substr(0, slash));
                t = Values::leadingInt(text.substr(slash + 1));
                // With something behind the slash both halves must be numbers. Otherwise the text
                // is taken as unusable as a whole, and the branch below clears both fields.
                ok = n && t;
            } else {
                n = Values::leadingInt(text);
                ok = n.has_value();
            }
            if (ok) {
                discNumber = n;
                if (t)
                    discTotal = t;
            } else {
                discNumber.reset();
                discTotal.reset();
            }
        } else if (name == "WM/BeatsPerMinute")
            bpm = isDword ? std::int32_t(std::min(a.toUInt(), 0x7fffffffu)) : a.toString().toInt();
        else if (name == "WM/Year" && isText) {
            // One byte per character: only digits and separators matter here.
            const std::string y = a.toString().to8Bit(false);
            // Lengths 5 and 6 are turned away before parsing: "1999" and "1999-05" are tried,
            // "199905" is not.
            if (y.size() <= 4 || y.size() >= 7)
                if (const auto date = Values::releaseTime(y)) {
                    // The scan stops at the first character that is not a digit, so "1999/05/01"
                    // gives 1999. Year and date are set together, and only when the date could be
                    // read, so they come from the same text.
                    int yearRead = 0;
                    std::sscanf(y.c_str(), "%d", &yearRead);
                    year = yearRead;
                    releaseDate = date;
                }
        } else if (name == "WM/SharedUserRating" && isDword) {
            // 0 means unrated and clears the field; passed on to ratingOfStep it would come out as
            // 40. The album rating follows the same rule.
            if (a.toUInt() == 0)
                rating.reset();
            else
                rating = ratingOfStep(a.toUInt());
        } else if (name == "WM/AlbumRating" && isDword) {
            if (a.toUInt() == 0)
                albumRating.reset();
            else
                albumRating = ratingOfStep(a.toUInt());
        } else if (name == "PeakValue" && isDword) {
            // The integer is a fraction of 65535, so 65535 becomes 1.0 and 32768 about 0.5.
            // writeAsfTag multiplies by the same number.
            if (!trackPeak)
                trackPeak = a.toUInt() * (1.0 / 65535.0);
        } else if (name == "REPLAYGAIN_TRACK_PEAK" && isText) {
            if (!trackPeak)
                trackPeak = Values::decimal(text);
        } else if (name == "REPLAYGAIN_ALBUM_PEAK" && isText)
            albumPeak = Values::decimal(text);
        else if ((name == "REPLAYGAIN_TRACK_GAIN" || name == "Volume Level (ReplayGain)") && isText) {
            if (!trackGain)
                trackGain = Values::gain(text);
        } else if (name == "REPLAYGAIN_ALBUM_GAIN" && isText)
            albumGain = Values::gain(text);
        else if (name == "JR/DynamicRange(R128)" && isText)
            dynamicRangeR128 = Values::decimal(text);
        else if (name == "JR/DynamicRange(DR)")
            dynamicRangeDr = isDword ? std::optional<std::int32_t>(std::int32_t(std::min(a.toUInt(), 0x7fffffffu)))
                                     : Values::leadingInt(text);
        else if (name == "AlbumDynamicRange(R128)" && isText)
            albumDynamicRangeR128 = Values::decimal(text);
        else if (name == "AlbumDynamicRange(DR)")
            albumDynamicRangeDr = isDword ? std::optional<std::int32_t>(std::int32_t(std::min(a.toUInt(), 0x7fffffffu)))
                                          : Values::leadingInt(text);
    }
    // Has to follow the loop: a JR/Band text replaces the ensemble that JR/Orchestra may have set,
    // along with its sort name.
    if (const auto* band = values(tag, "JR/Band"); band && band->front().type() == Attribute::UnicodeType)
        ensemble = SortableName{utf8(band->front().toString()), firstText(tag, "JR/BandSortOrder")};
    // Last resort, used only when no peak is known after the loop. The text is in decibels and is
    // turned into a linear factor: 0 gives 1.0, and -6 gives 10 to the power of -0.3, about 0.5.
    if (!trackPeak)
        if (const auto* peak = values(tag, "Peak Level (Sample)"); peak && peak->front().type() == Attribute::UnicodeType)
            if (const auto db = Values::decimal(utf8(peak->front().toString())))
                trackPeak = std::pow(10.0, *db * 0.05);
    // Defaults to the actual rate, so sampleRate must be known before this call. The attribute may
    // be a number or text, and a value of 0 is ignored in either form.
    originalSampleRate = sampleRate;
    if (const auto* rate = values(tag, "ORIGINALSAMPLERATE")) {
        if (rate->front().type() == Attribute::DWordType && rate->front().toUInt() > 0)
            originalSampleRate = rate->front().toUInt();
        else if (rate->front().type() == Attribute::UnicodeType)
            if (const auto v = Values::leadingInt(utf8(rate->front().toString())); v && *v > 0)
                originalSampleRate = std::uint32_t(*v);
    }
    if (const auto* pictures = values(tag, "WM/Picture")) {
        // The first valid front cover ends the search. Without one, each valid picture replaces
        // the one before, so the last valid picture is used.
        std::optional<TagLib::ASF::Picture> chosen;
        for (const Attribute& a : *pictures) {
            const TagLib::ASF::Picture picture = a.toPicture();
            if (!picture.isValid())
                continue;
            chosen = picture;
            if (picture.type() == TagLib::ASF::Picture::FrontCover)
                break;
        }
        // If no picture can be decoded, the image already in the record stays.
        if (chosen) {
            const TagLib::ByteVector data = chosen->picture();
            assignBytes(coverImage, data);
        }
    }
}

// Edits the tag in memory under the same two conditions as the APE writer: the scope must cover
// the field and its flag must be set. TagLib appends attribute values, so nearly each branch
// removes the old attribute before adding, and a set flag with an unset field leaves the attribute
// gone.
void TrackFileInfo::writeAsfTag(TagLib::ASF::Tag& tag, TagWriteScope scope, const TagChanges& changes) const
{
    const TagChanges& c = changes;
    const bool all = scope == TagWriteScope::allFields || scope == TagWriteScope::allFieldsAndCover;
    // Name and sort name are removed as a pair, so a new person without a sort name does not keep
    // the previous one's.
    auto person = [&tag](const char* name, const char* sortName, const std::optional<SortableName>& v) {
        tag.removeItem(name);
        tag.removeItem(sortName);
        if (!v)
            return;
        addText(tag, name, v->name);
        if (v->sortName)
            addText(tag, sortName, *v->sortName);
    };
    // Each name becomes a value of its own under the same attribute, and the sort names follow in
    // the same order. An empty list only removes both attributes.
    auto list = [&tag](const char* name, const char* sortName, const std::vector<SortableName>& l) {
        tag.removeItem(name);
        tag.removeItem(sortName);
        for (const SortableName& n : l)
            addText(tag, name, n.name);
        if (const auto sorts = Values::sortTexts(l))
            for (const std::string& s : *sorts)
                addText(tag, sortName, s);
    };
    if (all) {
        if (c.title) {
            tag.setTitle(title ? tagText(title->name) : TagLib::String());
            replaceText(tag, "WM/TitleSortOrder", title ? title->sortName : std::nullopt);
        }
        if (c.artists) {
            // All artists go into WM/ARTISTS, while the generic field takes just the first, for
            // readers that know only that one. readAsfTag turns to it only if the list gives
            // nothing.
            list("WM/ARTISTS", "WM/ArtistSortOrder", artists);
            tag.setArtist(artists.empty() ? TagLib::String() : tagText(artists.front().name));
        }
        // The album title lives in an attribute of its own; the generic setter writes it.
        if (c.album) {
            // An unset album must not go through the setter with an empty text, since that would
            // leave an empty attribute, which readAsfTag takes for an album.
            tag.removeItem("WM/AlbumTitle");
            if (album)
                tag.setAlbum(tagText(album->name));
            replaceText(tag, "WM/AlbumSortOrder", album ? album->sortName : std::nullopt);
        }
        if (c.label)
            replaceText(tag, "WM/Publisher", label);
        if (c.comment)
            tag.setComment(comment ? tagText(*comment) : TagLib::String());
        if (c.genre) {
            // Same approach as for the album: the attribute is removed, and the setter is called
            // only when there is a genre to store.
            tag.removeItem("WM/Genre");
            if (genre)
                tag.setGenre(tagText(*genre));
        }
        if (c.composer)
            person("WM/Composer", "WM/ComposerSortOrder", composer);
        if (c.albumArtists)
            list("WM/AlbumArtist", "WM/AlbumArtistSortOrder", albumArtists);
        if (c.conductor)
            person("WM/Conductor", "WM/ConductorSortOrder", conductor);
        // Must be read before the removal below. JR/Band alone stays JR/Band, both stay both, and
        // a file with neither gets JR/Orchestra. Writing both matters because readAsfTag lets
        // JR/Band win, so an outdated one would hide the new name.
        const bool heldOrchestra = tag.contains("JR/Orchestra");
        const bool heldBand = tag.contains("JR/Band");
        if (c.ensemble)
            for (const char* n : {"JR/Orchestra", "JR/Band", "JR/OrchestraSortOrder", "JR/BandSortOrder"})
                tag.removeItem(n);
        if (c.ensemble && ensemble) {
            const bool toOrchestra = !(heldBand && !heldOrchestra);
            if (toOrchestra)
                addText(tag, "JR/Orchestra", ensemble->name);
            if (heldBand)
                addText(tag, "JR/Band", ensemble->name);
            if (ensemble->sortName) {
                if (toOrchestra)
                    addText(tag, "JR/OrchestraSortOrder", *ensemble->sortName);
                if (heldBand)
                    addText(tag, "JR/BandSortOrder", *ensemble->sortName);
            }
        }
        if (c.soloist)
            person("JR/Soloists", "JR/SoloistsSortOrder", soloist);
        if (c.period)
            replaceText(tag, "JR/Period", period);
        if (c.instrument)
            replaceText(tag, "JR/Instrument", instrument);
        if (c.style)
            replaceText(tag, "JR/Style", style);
        // The same scheme with WM/Work as the default: JR/Work is written only if it was there,
        // and WM/Work is left out only if JR/Work stood alone.
        const bool heldWm = tag.contains("WM/Work");
        const bool heldJr = tag.contains("JR/Work");
        if (c.grouping) {
            tag.removeItem("WM/Work");
            tag.removeItem("JR/Work");
        }
        if (c.grouping && grouping) {
            if (!(heldJr && !heldWm))
                addText(tag, "WM/Work", *grouping);
            if (heldJr)
                addText(tag, "JR/Work", *grouping);
        }
        // One value only: the generic setter plus a date would leave two values, and a
        // reader taking the first would lose the date.
        if (c.date) {
            // A full date goes before the bare year. "1999" on its own has four characters, a
            // length that readAsfTag accepts.
            tag.removeItem("WM/Year");
            if (releaseDate)
                addText(tag, "WM/Year", Values::dateText(*releaseDate, '/'));
            else if (year && *year > 0)
                addText(tag, "WM/Year", std::to_string(*year));
        }
        if (c.encodingApplication)
            replaceText(tag, "WM/ToolName", encodingApplication);
        if (c.trackNumber) {
            // The setter is called only for a positive number, so that an unset track leaves no
            // attribute at all instead of a stored 0.
            tag.removeItem("WM/TrackNumber");
            if (trackNumber && *trackNumber > 0)
                tag.setTrack(unsigned(*trackNumber));
        }
        if (c.trackTotal) {
            tag.removeItem("TrackTotal");
            // Stored as a number, not as text, because readAsfTag accepts TrackTotal only in that
            // type. The check for negatives comes before the cast, which would turn -1 into a huge
            // count.
            if (trackTotal && *trackTotal >= 0)
                tag.addAttribute("TrackTotal", Attribute(unsigned(*trackTotal)));
        }
        // Number and total share one attribute.
        if (c.discNumber || c.discTotal) {
            // A change to either one rewrites both, so the record must hold the current value of
            // the other as well. Disc 1 of 2 is written as "1/2", and disc 1 without a total as
            // "1". A total without a disc number has no form here and is not stored.
            tag.removeItem("WM/PartOfSet");
            if (discNumber && *discNumber >= 0)
                addText(tag, "WM/PartOfSet",
                        discTotal && *discTotal >= 0 ? std::to_string(*discNumber) + "/" + std::to_string(*discTotal)
                                                     : std::to_string(*discNumber));
        }
        if (c.bpm) {
            tag.removeItem("WM/BeatsPerMinute");
            // Negative values are not written, since the cast to unsigned would make them very
            // large.
            if (bpm && *bpm >= 0)
                tag.addAttribute("WM/BeatsPerMinute", Attribute(unsigned(*bpm)));
        }
        if (c.isrc)
            replaceText(tag, "WM/ISRC", Values::text(isrc));
        if (c.barcode)
            replaceText(tag, "WM/Barcode", Values::text(barcode));
    }
    if ((all || scope == TagWriteScope::musicBrainzIdOnly) && c.musicBrainzTrackId)
        replaceText(tag, "MusicBrainz/Track Id", Values::text(musicBrainzTrackId));
    if (all || scope == TagWriteScope::ratingsOnly) {
        // Indexed by level: 80 / 20 - 1 is 3, which gives 75, and ratingOfStep turns that back
        // into 80. Values in between go down to the next level, so 70 is stored as 50 and read as
        // 60.
        static const unsigned steps[5] = {1, 25, 50, 75, 99};
        for (auto [name, value, changed] : {std::tuple{"WM/SharedUserRating", rating, c.rating},
                                            std::tuple{"WM/AlbumRating", albumRating, c.albumRating}}) {
            if (!changed)
                continue;
            tag.removeItem(name);
            // The bounds keep the index between 0 and 4: 20 gives 0 and 119 gives 4. A rating
            // outside them is not written, and the attribute stays removed.
            if (value && *value >= 20 && *value < 120)
                tag.addAttribute(name, Attribute(steps[*value / 20 - 1]));
        }
    }
    if (all || scope == TagWriteScope::loudnessOnly) {
        // Read before the removals, as with the ensemble. A file that has only the volume level
        // keeps only that one; otherwise REPLAYGAIN_TRACK_GAIN is written, and the volume level
        // beside it if it was there.
        const bool heldGain = tag.contains("REPLAYGAIN_TRACK_GAIN");
        const bool heldVolume = tag.contains("Volume Level (ReplayGain)");
        if (c.trackGain) {
            tag.removeItem("REPLAYGAIN_TRACK_GAIN");
            tag.removeItem("Volume Level (ReplayGain)");
        }
        if (const auto g = c.trackGain ? Values::gainText(trackGain) : std::nullopt) {
            if (!(heldVolume && !heldGain))
                addText(tag, "REPLAYGAIN_TRACK_GAIN", *g);
            // The two attributes carry the same gain in different text forms, so the text made for
            // the first is not reused here.
            if (heldVolume)
                addText(tag, "Volume Level (ReplayGain)", *Values::sixDecimals(trackGain));
        }
        // PeakValue is kept up only in files that already have it. Both must then agree, because
        // readAsfTag meets PeakValue first and ignores the other.
        const bool heldPeak = tag.contains("REPLAYGAIN_TRACK_PEAK");
        const bool heldPeakValue = tag.contains("PeakValue");
        if (c.trackPeak) {
            tag.removeItem("REPLAYGAIN_TRACK_PEAK");
            tag.removeItem("PeakValue");
        }
        if (const auto p = c.trackPeak ? Values::sixDecimals(trackPeak) : std::nullopt) {
            if (!(heldPeakValue && !heldPeak))
                addText(tag, "REPLAYGAIN_TRACK_PEAK", *p);
            // Clamping comes before the multiplication so that the result fits: 65535 times 65535
            // is 4294836225, just below the 32-bit limit. The cast cuts off the fraction, so 1.0
            // is stored as 65535 and 0.5 as 32767.
            if (heldPeakValue)
                tag.addAttribute("PeakValue", Attribute(unsigned(std::clamp(*trackPeak, 0.0, 65535.0) * 65535.0)));
        }
        if (c.dynamicRangeR128)
            replaceText(tag, "JR/DynamicRange(R128)", Values::sixDecimals(dynamicRangeR128));
        // Written as text, although readAsfTag also accepts a number under this name; the album
        // value is handled the same way.
        if (c.dynamicRangeDr)
            replaceText(tag, "JR/DynamicRange(DR)", Values::intText(dynamicRangeDr));
        if (c.albumGain)
            replaceText(tag, "REPLAYGAIN_ALBUM_GAIN", Values::gainText(albumGain));
        if (c.albumPeak)
            replaceText(tag, "REPLAYGAIN_ALBUM_PEAK", Values::sixDecimals(albumPeak));
        if (c.albumDynamicRangeR128)
            replaceText(tag, "AlbumDynamicRange(R128)", Values::sixDecimals(albumDynamicRangeR128));
        if (c.albumDynamicRangeDr)
            replaceText(tag, "AlbumDynamicRange(DR)", Values::intText(albumDynamicRangeDr));
    }
    if ((scope == TagWriteScope::allFieldsAndCover || scope == TagWriteScope::coverOnly) && c.cover) {
        // Removes every picture, not only the front cover, so afterwards the file has either the
        // record's image or none.
        tag.removeItem("WM/Picture");
        if (!coverImage.empty()) {
            TagLib::ASF::Picture picture;
            // The type matters on reading: a front cover ends the search in readAsfTag at once.
            picture.setType(TagLib::ASF::Picture::FrontCover);
            picture.setMimeType(Values::imageMimeType(coverImage));
            picture.setPicture(TagLib::ByteVector(reinterpret_cast<const char*>(coverImage.data()),
                                                  static_cast<unsigned int>(coverImage.size())));
            tag.addAttribute("WM/Picture", Attribute(picture));
        }
    }
}

}  // namespace Corvelane::Tags
