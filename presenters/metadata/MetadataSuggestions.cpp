// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/MetadataSuggestions.h"

#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <optional>

namespace Corvelane::Controller::Editor {

namespace {

// Fills a suggestion list from one of three sources chosen by the field kind: a column of the
// tracks table, the artist search, or the albums with their covers. The two helpers decide the
// first two by returning nothing for a kind that is not theirs, and each source stops at this
// limit.
constexpr std::int64_t kSuggestionLimit = 50;

// The track column of a plain-value kind; the names are ours, never the caller's text.
const char* valueColumnOf(std::uint32_t kind)
{
    switch (kind) {
    case 0: return "grouping";
    case 1: return "genre";
    case 2: return "instrument";
    case 3: return "style";
    case 4: return "period";
    default: return nullptr;
    }
}

std::optional<Data::ArtistRole> preferredRoleOf(std::uint32_t kind)
{
    switch (kind) {
    case 5: return Data::ArtistRole::composer;
    case 6:
    case 7:
    case 8: return Data::ArtistRole::performer;
    case 9: return Data::ArtistRole::ensemble;
    default: return std::nullopt;
    }
}

}  // namespace

void MetadataEditorPresenter::suggestionsFor(std::uint32_t kind, const std::string& typed,
                                             std::vector<SuggestionItem>& suggestions) const
{
    suggestions.clear();
    // The ending "%" makes this a prefix match, and escaping keeps a typed "%" or "_" literal:
    // "a_" finds "a_b" but not "axb". Empty text gives "%" alone, which matches every value.
    const std::string pattern = Data::TrackSql::escapeLike(typed) + "%";
    if (const char* column = valueColumnOf(kind)) {
        const std::string c = column;
        // A column name cannot be bound as a parameter, so it is joined in. Grouping without case
        // turns "Rock" and "rock" into one row, and the test against '' also drops NULL.
        const std::string sql = "SELECT " + c + " FROM tracks WHERE source = 0 AND " + c + " <> '' AND " + c +
                                " LIKE ? ESCAPE '\\' GROUP BY " + c + " COLLATE NOCASE ORDER BY " + c +
                                " COLLATE NOCASE LIMIT ?";
        // The lambda uses locals by reference, which works because runSync waits for it to end.
        m_database.runSync([&] {
            Platform::SqliteStatement statement(m_database.connection(), sql);
            statement.bindText(1, pattern).bindInt64(2, kSuggestionLimit);
            while (statement.step()) suggestions.push_back({0, statement.columnText(0), {}, {}});
        });
        return;
    }
    if (const auto role = preferredRoleOf(kind)) {
        // Takes the typed text itself, not the escaped pattern.
        for (const Data::Artist& artist : Data::Artist::findByNamePrefix(typed, role, m_database, kSuggestionLimit))
            suggestions.push_back({artist.artist_id.value_or(0), artist.name, artist.sortName, {}});
        return;
    }
    if (kind != 10) return;
    m_database.runSync([&] {
        // The left join keeps albums that have no cover row.
        Platform::SqliteStatement statement(
            m_database.connection(),
            "SELECT a.album_id, a.title, ifnull(get_album_artists(a.album_id), ''), i.data FROM albums a "
            "LEFT JOIN images i ON i.image_id = a.frontcover_image_id WHERE a.source = 0 AND a.title LIKE ? "
            "ESCAPE '\\' ORDER BY a.sort_binary_title, a.sort_binary_album_artists LIMIT ?");
        statement.bindText(1, pattern).bindInt64(2, kSuggestionLimit);
        while (statement.step()) {
            SuggestionItem item{statement.columnInt64(0), statement.columnText(1), statement.columnText(2), {}};
            // Without a cover `imageData` stays empty.
            if (!statement.columnIsNull(3)) {
                const std::string bytes = statement.columnBlob(3);
                item.imageData.assign(bytes.begin(), bytes.end());
            }
            suggestions.push_back(std::move(item));
        }
    });
}

}  // namespace Corvelane::Controller::Editor
