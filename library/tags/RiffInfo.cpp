// SPDX-License-Identifier: GPL-3.0-or-later
// The record and the RIFF INFO chunk of a WAVE file.

#include <taglib/infotag.h>

#include "library/tags/TagText.h"
#include "library/tags/TagValues.h"
#include "library/tags/TrackFileInfo.h"

namespace Corvelane::Tags {

// Moves the INFO fields between the tag and the record. Reading takes only texts that are not
// empty and a track number other than 0, so a record already filled from another tag keeps what
// INFO lacks. Writing touches only the fields flagged in `changes`, and an unset one is written as
// empty. INFO has room for one artist: reading replaces the list with it, and writing stores the
// first.
void TrackFileInfo::readRiffInfoTag(const TagLib::RIFF::Info::Tag& tag)
{
    auto usable = [](const TagLib::String& s) { return !s.isEmpty(); };
    if (usable(tag.title()))
        title = SortableName{utf8(tag.title()), std::nullopt};
    if (usable(tag.artist()))
        artists = {SortableName{utf8(tag.artist()), std::nullopt}};
    if (usable(tag.album()))
        album = SortableName{utf8(tag.album()), std::nullopt};
    if (usable(tag.comment()))
        comment = utf8(tag.comment());
    if (usable(tag.genre()))
        genre = utf8(tag.genre());
    Values::applyYear(*this, tag.year());
    if (tag.track() != 0)
        trackNumber = std::int32_t(std::min(tag.track(), 0x7fffffffu));
    const TagLib::RIFF::Info::FieldListMap map = tag.fieldListMap();
    if (map.isEmpty())
        return;
    // These fields are a fallback: a number already in the record, from the line above or from
    // before the call, wins.
    for (const char* id : {"ITRK", "itrk"}) {
        const auto it = map.find(id);
        if (it != map.end() && !trackNumber)
            trackNumber = it->second.toInt();
    }
}

void TrackFileInfo::writeRiffInfoTag(TagLib::RIFF::Info::Tag& tag, const TagChanges& changes) const
{
    const TagChanges& c = changes;
    if (c.title)
        tag.setTitle(title ? tagText(title->name) : TagLib::String());
    if (c.artists)
        tag.setArtist(artists.empty() ? TagLib::String() : tagText(artists.front().name));
    if (c.album)
        tag.setAlbum(album ? tagText(album->name) : TagLib::String());
    if (c.comment)
        tag.setComment(comment ? tagText(*comment) : TagLib::String());
    if (c.genre)
        tag.setGenre(genre ? tagText(*genre) : TagLib::String());
    // ICRD may hold a whole date that the generic year setter would cut to its year.
    const std::string created = utf8(tag.fieldText("ICRD"));
    // The first branch takes every date change without a year, so the later ones can read `*year`.
    if (c.date && !year)
        tag.setYear(0);
    else if (c.date && releaseDate && Values::yearOf(*releaseDate) == *year)
        tag.setFieldText("ICRD", tagText(Values::dateText(*releaseDate, '-')));
    else if (c.date && Values::leadingInt(created.substr(0, 4)) != year)
        tag.setYear(*year > 0 ? unsigned(*year) : 0u);
    if (!c.trackNumber)
        return;
    // The number goes into TagLib's own track field and into ITRK, so both agree; the lower-case
    // spelling is dropped in either case.
    if (trackNumber && *trackNumber >= 0) {
        tag.setTrack(unsigned(*trackNumber));
        tag.setFieldText("ITRK", tagText(std::to_string(*trackNumber)));
    } else {
        tag.setTrack(0);
        tag.removeField("ITRK");
    }
    tag.removeField("itrk");
}

}  // namespace Corvelane::Tags
