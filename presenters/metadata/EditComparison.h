// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether an editor's working copy differs from what it loaded: the rules the Save and
// Revert buttons follow. Fields compare byte for byte (no trimming, case kept); an optional
// value differs by its presence, then by its value.

#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "presenters/metadata/AlbumLibrarySave.h"

#include <cstdint>
#include <vector>

namespace Corvelane::Controller::Editor {

// Two cards are the same artist when both have an id and the ids match, or when neither has
// one and the names match; a linked card never equals a typed one. Sort names do not count.
bool sameArtistCard(const ArtistCard& a, const ArtistCard& b);
bool artistCardsDiffer(const std::vector<ArtistCard>& loaded, const std::vector<ArtistCard>& edited);

// Title, sort title, label, release date (with its year-only flag when there is a date),
// rating, MQA, the loudness figures and the dynamic range.
bool albumFieldsDiffer(const Data::Album& loaded, const Data::Album& edited);

// Name and sort name.
bool artistFieldsDiffer(const Data::Artist& loaded, const Data::Artist& edited);

// A typed release date as the date tags hold it (midnight UTC of the day), and whether the
// text gave a year alone. Empty when the text is empty or holds no date.
struct TypedReleaseDate {
    std::optional<std::int64_t> seconds;
    bool yearOnly = false;
};
TypedReleaseDate releaseDateFromFieldText(const std::string& text);
// The release date field's text of `album`: "YYYY-MM-DD" of the UTC day, the year alone for a
// date known only by its year (stored as its first day), empty without a date. The reading
// above gives the same date and mark back.
std::string releaseDateFieldText(const Data::Album& album);

}  // namespace Corvelane::Controller::Editor
