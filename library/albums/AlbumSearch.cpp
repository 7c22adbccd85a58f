// SPDX-License-Identifier: GPL-3.0-or-later
// Album searches of the library and the move of albums to a new location identifier.

#include "library/albums/Album.h"

#include "foundation/records/SuggestionItem.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/RankedSearch.h"
#include "library/tracks/TrackSql.h"

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

// The page behind both full-text searches. `condition` is SQL text handed on as it stands, so a
// caller passes either nothing or a fragment that starts with " AND ". The result is whatever the
// ranked search returns, narrowed to int.
int searchPage(const std::string& text, LibraryDatabase& database, const std::string& condition, int64_t offset,
               int64_t limit, std::vector<int64_t>& ids)
{
    ids.clear();
    // `ids` is already emptied here, so an empty search leaves no earlier page behind and never
    // waits for the database thread.
    if (text.empty())
        return 0;
    const std::string match = LibraryDatabase::ftsMatchQuery(text);
    return database.runSync(
        [&] { return static_cast<int>(rankedSearchPage(database, "albums_fts", condition, match, offset, limit, ids)); },
        0);
}

}  // namespace

int Album::searchFts(const std::string& text, LibraryDatabase& database, int64_t offset, int64_t limit,
                     std::vector<int64_t>& ids)
{
    return searchPage(text, database, "", offset, limit, ids);
}

int Album::searchFavoritesFts(const std::string& text, LibraryDatabase& database, int64_t offset, int64_t limit,
                              std::vector<int64_t>& ids)
{
    return searchPage(text, database, " AND is_favorite != 0", offset, limit, ids);
}

// Prepares its statement directly, without runSync, so it must already run on the database thread.
// Suggestions are appended, and true comes back even when the statement can't be prepared.
bool Album::findByTitlePrefix(LibraryDatabase& database, const std::string& text, int64_t limit,
                              std::vector<Controller::Editor::SuggestionItem>& suggestions)
{
    // The outer join keeps albums without a front cover; their image column is then NULL and
    // `imageBytes` stays empty.
    auto s = prepare(database.connection(),
                     "SELECT album_id, title, images.data, get_album_artists(album_id) FROM albums LEFT OUTER JOIN "
                     "images ON images.image_id = albums.frontcover_image_id WHERE albums.source = 0 AND title LIKE ? "
                     "ESCAPE '\\' ORDER BY sort_binary_title, sort_binary_album_artists LIMIT ?");
    if (!s)
        return true;
    // Only the appended % is a wildcard; the ESCAPE clause lets a % or _ in the typed text match
    // itself, so "50%" is bound as "50\%%". SQLite reads a negative limit as no limit.
    s->bindText(1, escapeLike(text) + "%").bindInt64(2, limit);
    while (s->stepResult() == Code::Row) {
        Controller::Editor::SuggestionItem item;
        item.id = s->columnInt64(0);
        item.name = s->columnIsNull(1) ? std::string() : s->columnText(1);
        if (!s->columnIsNull(2)) {
            const std::string bytes = s->columnBlob(2);
            item.imageBytes.assign(bytes.begin(), bytes.end());
        }
        item.secondText = s->columnIsNull(3) ? std::string() : s->columnText(3);
        suggestions.push_back(std::move(item));
    }
    return true;
}

void Album::relocateParentDevice(const std::string& oldLocation, const std::string& newLocation,
                                 LibraryDatabase& database)
{
    database.runSync(
        [&] {
            // Stopping hands the changes other tasks committed to the listeners; only the moved
            // rows themselves stay unannounced.
            database.stopChangeTracking();
            bool moved = false;
            if (auto s = prepare(database.connection(),
                                 "UPDATE albums SET parent_dev_or_strmid = ? WHERE parent_dev_or_strmid = ?")) {
                s->bindText(1, newLocation).bindText(2, oldLocation);
                // Done also comes when no row had the old location: it tells that the update ran,
                // not that rows changed.
                moved = s->stepResult() == Code::Done;
            }
            // Reached whether or not the update could be prepared: an early return above would
            // leave change tracking stopped.
            database.installChangeTracking();
            return moved;
        },
        0);
}

}  // namespace Corvelane::Data
