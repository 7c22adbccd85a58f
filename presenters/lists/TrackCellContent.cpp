// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TrackCellContent.h"

#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/tracks/Track.h"
#include "platform/icu/IcuDateFormat.h"
#include "presenters/format/DisplayFormatters.h"
#include "presenters/lists/TrackListColumns.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace Corvelane::Controller {

namespace {

// Turns one field of a track into the string a table cell prints. trackCellContent picks the field
// by column id and hands it to small helpers that share one convention: a missing value becomes an
// empty string. Albums, composers and artists are read from the objects the track already carries,
// so a track without them gives a blank cell. No state is kept between calls.
std::string orEmpty(const std::optional<std::string>& text)
{
    return text ? *text : std::string();
}

// For counts and sizes where zero means nothing to show: 0 and negative values give an empty cell,
// 1 gives "1".
std::string positive(std::int64_t value)
{
    return value >= 1 ? std::to_string(value) : std::string();
}

// Unlike positive, this blanks only an absent value: a stored 0 is printed as "0".
std::string number(const std::optional<std::int32_t>& value)
{
    return value ? std::to_string(*value) : std::string();
}

// Line breaks inside a one-line cell read as spaces.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// A day as the calendar writes it, in UTC: a stored date has no zone of its own.
std::string dateText(const std::optional<std::int64_t>& seconds)
{
    if (!seconds) return {};
    const std::time_t time = static_cast<std::time_t>(*seconds);
    std::tm parts{};
    // gmtime_r returns null when the year does not fit its result, and the cell then stays blank.
    if (!gmtime_r(&time, &parts)) return {};
    char text[48];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions: 86400 seconds reads
    // "1970-01-02".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}

// A moment the program itself recorded (a play, a skip) in the locale's short date and time,
// in the process's time zone: when it happened is what a person reads there.
std::string momentText(const std::optional<std::int64_t>& seconds, const std::string& localeId)
{
    if (!seconds) return {};
    const std::string text = Platform::icuFormatDate(*seconds, Platform::IcuDateStyle::Short,
                                                     Platform::IcuDateStyle::Short, localeId);
    // When the formatter yields nothing, the plain UTC day stands in, so a recorded moment does
    // not look like a missing one.
    return text.empty() ? dateText(seconds) : text;
}

// Joins the names in the order of the vector. Each name passes through oneLine first, so a break
// inside one cannot split the row.
std::string names(const std::vector<Data::Artist>& artists)
{
    std::string text;
    for (const auto& artist : artists) {
        if (!text.empty()) text += ", ";
        text += oneLine(artist.name);
    }
    return text;
}

}  // namespace

// Without a line break find_first_of gives npos and substr keeps the whole text; a text that
// starts with a break gives "".
std::string firstLineOf(const std::string& text)
{
    return text.substr(0, text.find_first_of("\r\n"));
}

std::string trackCellContent(const Data::Track& track, int columnId, const std::string& localeId)
{
    using C = TrackListColumn;
    // The enum has int as its fixed underlying type, so casting an id that names no column is well
    // defined and lands in default.
    switch (static_cast<C>(columnId)) {
    case C::Title: return firstLineOf(track.title);
    case C::Grouping: return orEmpty(track.grouping);
    case C::Album: return track.albumCache ? track.albumCache->title : std::string();
    case C::Composer: return track.composerCache ? oneLine(track.composerCache->name) : std::string();
    case C::Genre: return orEmpty(track.genre);
    case C::Artist: return track.artistsCache ? names(*track.artistsCache) : std::string();
    // Both the album and its artist list can be absent, so they are tested in this order before
    // the list is read.
    case C::AlbumArtist: return track.albumCache && track.albumCache->artistsCache ? names(*track.albumCache->artistsCache) : std::string();
    case C::Instrument: return orEmpty(track.instrument);
    case C::Period: return orEmpty(track.period);
    case C::Style: return orEmpty(track.style);
    case C::Rating: {
        // Integer division rounds down to whole stars: 59 gives 2 and 100 gives 5. The clamp keeps
        // values outside 0 to 100 within the five places, and an unrated track shows five unfilled
        // ones, not a blank cell.
        const int stars = track.rating ? std::clamp(*track.rating / 20, 0, 5) : 0;
        std::string text;
        for (int i = 0; i < 5; ++i) text += i < stars ? "\xe2\x98\x85" : "\xe2\x98\x86";
        return text;
    }
    // The cast drops the fraction after the test, so 0.4 passes as positive and is formatted as 0.
    case C::Duration: return track.totalTime > 0.0 ? Format::durationText(static_cast<std::int64_t>(track.totalTime)) : std::string();
    case C::TrackNumber: return track.trackNumber ? Format::trackNumberText(*track.trackNumber) : std::string();
    case C::DiscNumber: return number(track.discNumber);
    // A comment keeps all its lines, joined by spaces, where a title is cut at its first break.
    case C::Comments: return oneLine(orEmpty(track.comment));
    case C::ReleaseDate: return dateText(track.releaseDate);
    case C::Year: return number(track.year);
    case C::AddedDate: return dateText(track.addedDate);
    case C::LastModifiedDate: return dateText(track.modifiedDate);
    case C::BitRate: return track.bitrate >= 1 ? Format::bitrateText(track.bitrate) : std::string();
    case C::SampleRate: return track.sampleRate >= 1 ? Format::sampleRateText(track.sampleRate, localeId) : std::string();
    case C::BitDepth: return positive(track.bitdepth);
    case C::AudioChannels: return track.audioChannels >= 1 ? Format::channelsText(track.audioChannels) : std::string();
    // The flag alone is not enough: 16 bits at 48000 stays blank, while 24 bits at 44100 shows
    // "HD".
    case C::HiRes: return track.hiRes && (track.bitdepth > 16 || track.sampleRate >= 48001) ? "HD" : "";
    case C::BPM: return number(track.bpm);
    case C::PlayCount: return positive(track.playCount);
    case C::LastPlayedDate: return momentText(track.lastPlayedDate, localeId);
    case C::SkipCount: return positive(track.skipCount);
    case C::LastSkippedDate: return momentText(track.lastSkipDate, localeId);
    case C::LoudnessDynRange: {
        // Only an absent value blanks the cell; a measured 0 prints as "0.0dB".
        if (!track.loudnessDR) return {};
        char text[32];
        std::snprintf(text, sizeof text, "%.1fdB", *track.loudnessDR);
        return text;
    }
    case C::DynRangeDR: return number(track.drRating);
    case C::FileType: return track.fileType;
    case C::AudioFileLocation: return track.locationRelPath.string();
    // Soloist, Conductor, Ensemble and Source have no case above and end here with an empty cell,
    // as unknown ids do.
    default: return {};
    }
}

}  // namespace Corvelane::Controller
