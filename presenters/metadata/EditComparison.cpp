// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/EditComparison.h"

#include "library/tags/TagValues.h"

#include <algorithm>
#include <cctype>

namespace Corvelane::Controller::Editor {

bool sameArtistCard(const ArtistCard& a, const ArtistCard& b)
{
    if (a.artistId.has_value() != b.artistId.has_value()) return false;
    if (a.artistId) return *a.artistId == *b.artistId;
    return a.name == b.name;
}

bool artistCardsDiffer(const std::vector<ArtistCard>& loaded, const std::vector<ArtistCard>& edited)
{
    if (loaded.size() != edited.size()) return true;
    for (std::size_t i = 0; i < loaded.size(); ++i)
        if (!sameArtistCard(loaded[i], edited[i])) return true;
    return false;
}

bool albumFieldsDiffer(const Data::Album& loaded, const Data::Album& edited)
{
    if (loaded.title != edited.title || loaded.sortTitle != edited.sortTitle || loaded.labelName != edited.labelName)
        return true;
    // The year-only flag says how a date is shown and written; without a date it means nothing
    // (the library keeps it set for albums that never had one).
    if (loaded.releaseDate != edited.releaseDate) return true;
    if (loaded.releaseDate && loaded.isReleaseDateYearOnly != edited.isReleaseDateYearOnly) return true;
    // std::optional compares presence first, then the values.
    return loaded.rating != edited.rating || loaded.mqa != edited.mqa || loaded.replayGain != edited.replayGain
        || loaded.replayGainPeak != edited.replayGainPeak || loaded.loudnessDynamicRange != edited.loudnessDynamicRange
        || loaded.dynamicRangeDR != edited.dynamicRangeDR;
}

bool artistFieldsDiffer(const Data::Artist& loaded, const Data::Artist& edited)
{
    return loaded.name != edited.name || loaded.sortName != edited.sortName;
}

TypedReleaseDate releaseDateFromFieldText(const std::string& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    const auto last = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
    const std::string trimmed = first < last ? std::string(first, last) : std::string();
    TypedReleaseDate date;
    if (trimmed.empty()) return date;
    // The same reading as the files' date tags, so a date typed here and the one written to
    // the files name the same day whatever the machine's time zone.
    date.seconds = Tags::Values::releaseTime(trimmed);
    date.yearOnly = date.seconds && trimmed.size() <= 4
        && std::all_of(trimmed.begin(), trimmed.end(), [](unsigned char c) { return std::isdigit(c); });
    return date;
}

std::string releaseDateFieldText(const Data::Album& album)
{
    if (!album.releaseDate) return {};
    return album.isReleaseDateYearOnly ? std::to_string(Tags::Values::yearOf(*album.releaseDate))
                                       : Tags::Values::dateText(*album.releaseDate, '-');
}

}  // namespace Corvelane::Controller::Editor
