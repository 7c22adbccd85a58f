// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/favorites/FavoritesIndex.h"

#include "foundation/log/Log.h"
#include "foundation/records/VignetteItem.h"
#include "foundation/text/TextFolding.h"
#include "library/albums/RadioInfo.h"
#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Corvelane::Data {

namespace {

// The texts are kept exactly as earlier versions wrote them (tabs included), so that the
// schema reads the same wherever it is compared.
constexpr std::array<std::string_view, 5> kCreateStatements = {
    "CREATE VIRTUAL TABLE albums_fts \t\t\tUSING fts5(title, artists, composer, streamingId UNINDEXED, imageUrl "
    "UNINDEXED, service UNINDEXED, isHires UNINDEXED, isMqa UNINDEXED)",
    "CREATE VIRTUAL TABLE tracks_fts \t\t\tUSING fts5(title, grouping, album, artists, composer, streamingId "
    "UNINDEXED, imageUrl UNINDEXED, service UNINDEXED, isHires UNINDEXED, isMqa UNINDEXED)",
    "CREATE VIRTUAL TABLE artists_fts \t\t\tUSING fts5(name, is_performer UNINDEXED, is_composer UNINDEXED, "
    "is_ensemble UNINDEXED, streamingId UNINDEXED, imageUrl UNINDEXED, service UNINDEXED)",
    "CREATE VIRTUAL TABLE radios_fts \t\t\tUSING fts5(title, slogan UNINDEXED, radioId UNINDEXED, imageUrl "
    "UNINDEXED)",
    "CREATE VIRTUAL TABLE podcasts_fts\t\t\tUSING fts5(title, slogan UNINDEXED, podcastId UNINDEXED, imageUrl "
    "UNINDEXED)",
};

using Platform::SqliteCachedStatement;
using Platform::SqliteConnection;
using Platform::SqliteStatement;
namespace Code = Platform::SqliteCode;

// Width and height asked for in the picture addresses. The address is stored with the row at
// insertion, so a new size reaches rows written after the change.
constexpr int kPictureSide = 400;

// Albums count as hi-res from 17 bits, tracks from 21 (a 20-bit track is not), both from
// 48001 Hz; the flag the service gave decides within that.
bool hiResFlag(bool given, int64_t bitdepth, int64_t sampleRate, int64_t minimumBits)
{
    // The service's flag is necessary but not enough. A flagged 24-bit, 44100 Hz item passes by
    // its bits and a flagged 16-bit, 96000 Hz one by its rate; a flagged 16-bit, 44100 Hz item is
    // refused, and so is an unflagged one at 24 bits.
    return given && (bitdepth >= minimumBits || sampleRate >= 48001);
}

// Absent text is stored as NULL. Binding NULL explicitly also gives the parameter a value on each
// use of a statement that is kept and run again.
void bindTextOrNull(SqliteStatement& s, int i, const std::optional<std::string>& text)
{
    if (text)
        s.bindText(i, *text);
    else
        s.bindNull(i);
}

// Turns NULL back into an empty string, the counterpart of bindTextOrNull. Columns count from 0
// here, while bound parameters count from 1.
std::string columnText(const SqliteStatement& s, int i)
{
    return s.columnIsNull(i) ? std::string() : s.columnText(i);
}

// Runs one INSERT or DELETE and passes failures over: if the statement cannot be prepared, for
// instance because its table is missing, `bind` is not called and nothing is written. `bind` runs
// before this returns, so callers may capture their locals by reference. The caller holds the
// lock.
void runWrite(SqliteConnection& c, std::string_view sql, const std::function<void(SqliteStatement&)>& bind)
{
    if (auto s = c.tryCachedStatement(sql)) {
        bind(*s);
        s->stepResult();
    }
}

}  // namespace

// The database lives in memory, so the index starts empty in each process and has to be filled by
// its callers. The search tables are not made here but at the first m_lock().
FavoritesIndex::FavoritesIndex() : m_connection(std::make_unique<Platform::SqliteConnection>())
{
    if (m_connection->openInMemory() != Platform::SqliteCode::Ok) {
        // The message is read before the close, while the connection still holds the failure. The
        // close is explicit because a constructor that throws does not run the class's destructor.
        logMessage("Database favorites indexer failed with error " + m_connection->errorMessage(), Util::LogCritical);
        m_connection->close();
        throw std::runtime_error("Unable to open database for indexer");
    }
    // The results are ignored, so a refused setting does not stop the index from opening.
    // foreign_keys has no effect inside a transaction, which is why it belongs here, before the
    // first BEGIN.
    m_connection->execIgnoringResult("PRAGMA locking_mode = EXCLUSIVE");
    m_connection->execIgnoringResult("PRAGMA synchronous = FULL");
    m_connection->execIgnoringResult("PRAGMA foreign_keys = ON");
}

// Entry to every public operation on the tables. The caller must keep the returned lock in a named
// variable, since a discarded one unlocks at once. The mutex is not recursive: code that already
// holds it calls the m_insert functions, which take no lock, and not the add functions.
std::unique_lock<std::mutex> FavoritesIndex::m_lock()
{
    std::unique_lock lock(m_mutex);
    // The flag is set before the tables are tried, under the mutex, so one thread makes them and a
    // failed creation is not tried again.
    if (!std::exchange(m_tablesMade, true))
        // A table that cannot be created stays missing; the operations on it then fail alone.
        for (std::string_view sql : kCreateStatements)
            if (auto statement = Platform::SqliteStatement::tryPrepare(*m_connection, sql)) statement->stepResult();
    // Returning moves the ownership out: the mutex stays locked until the caller's variable goes
    // out of scope.
    return lock;
}

FavoritesIndex::~FavoritesIndex()
{
    // No lock is taken here, so calls from other threads must have ended before the index is
    // destroyed.
    if (m_connection) m_connection->close();
}

// Clears the service's albums, tracks and artists. Radios and podcasts stay, as their tables have
// no service column.
void FavoritesIndex::removeService(Streaming::Service service)
{
    const auto lock = m_lock();
    // The service number is bound as an integer, just as the inserts store it. FTS5 columns have
    // no declared type, so a number bound as text would not equal the stored integer and nothing
    // would be deleted.
    for (std::string_view sql : {"DELETE FROM albums_fts WHERE service = ?", "DELETE FROM tracks_fts WHERE service = ?",
                                 "DELETE FROM artists_fts WHERE service = ?"})
        runWrite(*m_connection, sql, [&](SqliteStatement& s) { s.bindInt64(1, static_cast<int64_t>(service)); });
}

// Sorts an album into one of three tables by its source: podcasts, radios, or the streaming albums
// for the rest. The tables have no unique key, so adding the same item again makes a second row
// unless it is removed first.
void FavoritesIndex::addAlbum(const Album& album)
{
    const bool station = album.objectSource == ObjectSource::radio || album.objectSource == ObjectSource::podcast;
    if (station) {
        // Without an id the row could not be addressed by removeRadio or removePodcast, so it is
        // not indexed.
        if (album.parentDeviceOrStreamingId.empty())
            return;
        // The slogan and the picture address are worked out before the lock is taken, which keeps
        // that work out of the time other threads wait.
        const std::string slogan = RadioInfo::fromJson(album).slogan;
        const std::string image = album.imageUrl(kPictureSide, kPictureSide);
        const auto lock = m_lock();
        runWrite(*m_connection,
                 album.objectSource == ObjectSource::podcast
                     ? "INSERT INTO podcasts_fts (podcastId, title, slogan, imageUrl) \t\tVALUES (?,?,?,?)"
                     : "INSERT INTO radios_fts (radioId, title, slogan, imageUrl) \t\tVALUES (?,?,?,?)",
                 [&](SqliteStatement& s) {
                     // The id is stored as text; removeRadio and removePodcast bind text for that
                     // reason.
                     s.bindText(1, album.parentDeviceOrStreamingId).bindText(2, album.title).bindText(3, slogan);
                     s.bindText(4, image);
                 });
        return;
    }
    const auto lock = m_lock();
    m_insertStreamingAlbum(album);
}

// Needs the lock held by the caller: addAlbum, replaceService and replaceServiceAlbums take it
// first.
void FavoritesIndex::m_insertStreamingAlbum(const Album& album)
{
    // Library albums, and albums without a service, are skipped silently. The check also guards
    // the `*album.service` below.
    if (album.objectSource != ObjectSource::streamingTemp || !album.service)
        return;
    // The artists' text is asked of a copy, so the caller's album stays untouched.
    Album copy = album;
    const std::string artists = copy.artistsText(false);
    const std::string image = album.imageUrl(kPictureSide, kPictureSide);
    // The composer column is not in the list and stays NULL, so an album is found here by its
    // title or artists. The bindings follow this list, not the column order of CREATE.
    runWrite(*m_connection,
             "INSERT INTO albums_fts (service, streamingId, title, artists, imageUrl, isHires, isMqa) \t\tVALUES "
             "(?,?,?,?,?,?,?)",
             [&](SqliteStatement& s) {
                 s.bindInt64(1, static_cast<int64_t>(*album.service)).bindText(2, album.parentDeviceOrStreamingId);
                 s.bindText(3, album.title).bindText(4, artists).bindText(5, image);
                 // Albums pass from 17 bits: a flagged 20-bit, 44100 Hz album is stored as 1,
                 // while a track with the same values is stored as 0.
                 s.bindInt64(6, hiResFlag(album.isHiResStreamable, album.bitdepth, album.sampleRate, 17));
                 s.bindInt64(7, album.mqa != 0);
             });
}

void FavoritesIndex::addTrack(const Track& track)
{
    const auto lock = m_lock();
    m_insertTrack(track);
}

// Replaces the service's albums and tracks in one go. Its artists are deleted too and not put back
// here, so addArtist or replaceServiceArtists has to run after this call, not before it.
void FavoritesIndex::replaceService(Streaming::Service service, const std::vector<Album>& albums,
                                    const std::vector<Track>& tracks)
{
    const auto lock = m_lock();
    // One transaction: a search never sees the service half replaced, and the inserts do not
    // each pay for a commit of their own.
    const bool transaction = m_connection->execIgnoringResult("BEGIN") == 0;
    // The deletes run even if BEGIN was refused; each statement then commits by itself, and the
    // lock still keeps other threads' searches out until the end.
    for (std::string_view sql : {"DELETE FROM albums_fts WHERE service = ?", "DELETE FROM tracks_fts WHERE service = ?",
                                 "DELETE FROM artists_fts WHERE service = ?"})
        runWrite(*m_connection, sql, [&](SqliteStatement& s) { s.bindInt64(1, static_cast<int64_t>(service)); });
    // Entries of another service are passed over. Their old rows were not deleted above, so
    // inserting them would leave duplicates.
    for (const auto& album : albums)
        if (album.service == service) m_insertStreamingAlbum(album);
    for (const auto& track : tracks)
        if (track.service == service) m_insertTrack(track);
    // COMMIT belongs to the BEGIN above and is skipped when that one did not succeed.
    if (transaction) m_connection->execIgnoringResult("COMMIT");
}

// Needs the lock held by the caller. Unlike the album insert, it checks the service alone and not
// the object source.
void FavoritesIndex::m_insertTrack(const Track& track)
{
    if (!track.service)
        return;
    // The album, artists and composer are asked of a copy, which leaves the caller's track as it
    // was.
    Track copy = track;
    const std::optional<Album> album = copy.album();
    const std::optional<std::string> artists = copy.artistsText();
    const std::optional<std::string> composer = copy.composerName();
    // A track without an album leaves both of these absent, and NULL is stored for the album title
    // and the picture. The picture is the album's.
    std::optional<std::string> albumTitle;
    std::optional<std::string> image;
    if (album) {
        albumTitle = album->title;
        image = album->imageUrl(kPictureSide, kPictureSide);
    }
    runWrite(*m_connection,
             "INSERT INTO tracks_fts (service, streamingId, title, grouping, album, artists, composer, imageUrl, "
             "isHires, isMqa) \t\tVALUES (?,?,?,?,?,?,?,?,?,?)",
             [&](SqliteStatement& s) {
                 s.bindInt64(1, static_cast<int64_t>(*track.service)).bindText(2, track.locationDevOrStreamingId);
                 s.bindText(3, track.title).bindText(4, "");
                 bindTextOrNull(s, 5, albumTitle);
                 bindTextOrNull(s, 6, artists);
                 bindTextOrNull(s, 7, composer);
                 bindTextOrNull(s, 8, image);
                 // Tracks need 21 bits or a rate from 48001 Hz, along with the service's own flag.
                 s.bindInt64(9, hiResFlag(track.hiRes, track.bitdepth, track.sampleRate, 21));
                 s.bindInt64(10, track.mqa != 0);
             });
}

void FavoritesIndex::addArtist(const Artist& artist)
{
    const auto lock = m_lock();
    m_insertArtist(artist);
}

// Needs the lock held by the caller. An artist without a service is skipped, since searches and
// removals go by service.
void FavoritesIndex::m_insertArtist(const Artist& artist)
{
    if (!artist.service)
        return;
    const std::string image = artist.imageUrl(kPictureSide, kPictureSide);
    runWrite(*m_connection,
             "INSERT INTO artists_fts (service, streamingId, name, is_performer, is_composer, is_ensemble, imageUrl) "
             "\t\tVALUES (?,?,?,?,?,?,?)",
             [&](SqliteStatement& s) {
                 // The streaming id is bound as an integer here, unlike those of albums and
                 // tracks, and removeArtist must bind the same type to find the row.
                 s.bindInt64(1, static_cast<int64_t>(*artist.service)).bindInt64(2, artist.streamingId);
                 // searchArtists filters on `= 1`, so the role flags have to arrive in the table
                 // as exactly 1.
                 s.bindText(3, artist.name).bindInt64(4, artist.isPerformer).bindInt64(5, artist.isComposer);
                 s.bindInt64(6, artist.isEnsemble).bindText(7, image);
             });
}

// Common frame of the three replace functions below: lock, BEGIN, delete the service's rows of one
// table, run `insert`, COMMIT. The other tables keep their rows, so one kind can be refreshed
// alone.
void FavoritesIndex::m_replaceKind(std::string_view table, Streaming::Service service,
                                   const std::function<void()>& insert)
{
    const auto lock = m_lock();
    // The name is joined into the SQL text below because SQLite cannot bind a table name as a
    // parameter.
    const bool transaction = m_connection->execIgnoringResult("BEGIN") == 0;
    // The table is one of the three fixed names of the callers, never outside text.
    runWrite(*m_connection, "DELETE FROM " + std::string(table) + " WHERE service = ?",
             [&](SqliteStatement& s) { s.bindInt64(1, static_cast<int64_t>(service)); });
    // Runs with the mutex held, so the callback must use the m_insert functions. addAlbum,
    // addTrack or addArtist would lock the same mutex again on this thread.
    insert();
    if (transaction) m_connection->execIgnoringResult("COMMIT");
}

// An empty list is a valid call and leaves the service without albums in the index.
void FavoritesIndex::replaceServiceAlbums(Streaming::Service service, const std::vector<Album>& albums)
{
    m_replaceKind("albums_fts", service, [&] {
        for (const auto& album : albums)
            if (album.service == service) m_insertStreamingAlbum(album);
    });
}

// As with the albums, tracks of another service in the list are ignored, because the delete did
// not touch their rows.
void FavoritesIndex::replaceServiceTracks(Streaming::Service service, const std::vector<Track>& tracks)
{
    m_replaceKind("tracks_fts", service, [&] {
        for (const auto& track : tracks)
            if (track.service == service) m_insertTrack(track);
    });
}

// Fills the artists' table again after replaceService, which empties it for the service.
void FavoritesIndex::replaceServiceArtists(Streaming::Service service, const std::vector<Artist>& artists)
{
    m_replaceKind("artists_fts", service, [&] {
        for (const auto& artist : artists)
            if (artist.service == service) m_insertArtist(artist);
    });
}

// The id is matched together with the service, as two services may use the same id. Several rows
// of one album go together, and an unknown id deletes nothing.
void FavoritesIndex::removeAlbum(Streaming::Service service, const std::string& streamingId)
{
    const auto lock = m_lock();
    runWrite(*m_connection, "DELETE FROM albums_fts WHERE service = ? AND streamingId = ?",
             [&](SqliteStatement& s) { s.bindInt64(1, static_cast<int64_t>(service)).bindText(2, streamingId); });
}

void FavoritesIndex::removeTrack(Streaming::Service service, const std::string& streamingId)
{
    const auto lock = m_lock();
    runWrite(*m_connection, "DELETE FROM tracks_fts WHERE service = ? AND streamingId = ?",
             [&](SqliteStatement& s) { s.bindInt64(1, static_cast<int64_t>(service)).bindText(2, streamingId); });
}

// Takes a number where removeAlbum and removeTrack take text, matching the way m_insertArtist
// stores the id.
void FavoritesIndex::removeArtist(Streaming::Service service, int64_t streamingId)
{
    const auto lock = m_lock();
    runWrite(*m_connection, "DELETE FROM artists_fts WHERE service = ? AND streamingId = ?",
             [&](SqliteStatement& s) { s.bindInt64(1, static_cast<int64_t>(service)).bindInt64(2, streamingId); });
}

void FavoritesIndex::removeRadio(uint64_t radioId)
{
    const auto lock = m_lock();
    // The number is turned into decimal text because addAlbum stored the id as text. Bound as an
    // integer, 42 would not equal the stored '42' and the row would stay.
    runWrite(*m_connection, "DELETE FROM radios_fts WHERE radioId = ?",
             [&](SqliteStatement& s) { s.bindText(1, std::to_string(radioId)); });
}

void FavoritesIndex::removePodcast(uint64_t podcastId)
{
    const auto lock = m_lock();
    // Text again, for the same reason as in removeRadio.
    runWrite(*m_connection, "DELETE FROM podcasts_fts WHERE podcastId = ?",
             [&](SqliteStatement& s) { s.bindText(1, std::to_string(podcastId)); });
}

namespace {

// One search: the count, then the page (match, [service,] limit, offset) read row by row.
// Hits are scored against the text as typed, the measure the library's hits use too, so
// the merged sections order alike.
int searchTable(SqliteConnection& c, const std::string& text, const std::string& countSql,
                const std::string& pageSql, std::optional<Streaming::Service> service, int64_t offset, int64_t limit,
                std::vector<SearchResultItem>& results,
                const std::function<SearchResultItem(const SqliteStatement&)>& read)
{
    // The query is built by LibraryDatabase's helper. The text as typed would be read as FTS5
    // query syntax, where quotes and operators have a meaning of their own.
    const std::string match = LibraryDatabase::ftsMatchQuery(text);
    // Stays 0 if the count cannot be read.
    int count = 0;
    if (auto s = c.tryCachedStatement(countSql)) {
        s->bindText(1, match);
        // The service is bound exactly when one is given, so both SQL texts must contain `service
        // = ?` in that case and must not otherwise.
        if (service)
            s->bindInt64(2, static_cast<int64_t>(*service));
        if (s->stepResult() == Code::Row)
            count = static_cast<int>(s->columnInt64(0));
    }
    // Earlier content of `results` is dropped, so a caller that gathers several searches needs a
    // vector for each.
    results.clear();
    // Reserves what the page can hold at most: 120 hits with a limit of 50 reserve 50. The lower
    // bound of 0 keeps a negative limit from turning into a huge size.
    results.reserve(static_cast<std::size_t>(std::max<int64_t>(0, std::min<int64_t>(count, limit))));
    if (auto s = c.tryCachedStatement(pageSql)) {
        // The parameter number runs along: with a service the limit is 3 and the offset 4, without
        // one they are 2 and 3.
        int i = 1;
        s->bindText(i++, match);
        if (service)
            s->bindInt64(i++, static_cast<int64_t>(*service));
        s->bindInt64(i, limit);
        s->bindInt64(i + 1, offset);
        // The loop ends at the last row and also at an error, which gives a shorter page while the
        // count stays as read.
        while (s->stepResult() == Code::Row) {
            SearchResultItem item = read(*s);
            // The score is set after `read`, which therefore has to fill the title; a score set by
            // `read` would be overwritten. The items keep the order of the query's rank and are
            // not sorted by this score.
            item.hitScore = Util::titleSimilarity(item.title, text);
            results.push_back(std::move(item));
        }
    }
    // The number of hits overall, not of this page: 120 hits read from offset 100 with limit 50
    // return 120 and fill 20 items.
    return count;
}

// Reads the columns shared by the streaming searches, so their SELECT lists must begin with
// service, id and title in this order. An artist's integer id comes out as text.
SearchResultItem streamingItem(SearchResultType type, const SqliteStatement& s)
{
    SearchResultItem item;
    item.type = type;
    item.objectSource = ObjectSource::streamingTemp;
    item.streamingService = Streaming::serviceFromNumber(s.columnInt64(0));
    item.streamingId = columnText(s, 1);
    item.title = columnText(s, 2);
    return item;
}

// Expects id, title, slogan and picture, in that order. Radios and podcasts both carry the type
// album; objectSource tells them apart.
SearchResultItem stationItem(ObjectSource source, const SqliteStatement& s)
{
    SearchResultItem item;
    item.type = SearchResultType::album;
    item.objectSource = source;
    item.streamingId = columnText(s, 0);
    item.title = columnText(s, 1);
    item.subtitle = columnText(s, 2);
    item.imageUrl = columnText(s, 3);
    return item;
}

}  // namespace

int FavoritesIndex::searchAlbums(const std::string& text, Streaming::Service service, int64_t offset, int64_t limit,
                                 std::vector<SearchResultItem>& results)
{
    // An empty text returns before the lock and before searchTable, so `results` keeps what it
    // held.
    if (text.empty())
        return 0;
    const auto lock = m_lock();
    // FTS5 puts the best match first when ordering by rank. The conditions of the count and of the
    // page must stay the same, or the total would not fit the pages.
    return searchTable(*m_connection, text, "SELECT COUNT(rowid) FROM albums_fts WHERE albums_fts MATCH ? AND service = ?",
                       "SELECT service, streamingId, title, artists, imageUrl, isHires, isMqa FROM albums_fts WHERE "
                       "albums_fts MATCH ? \t\t\tAND service = ? ORDER BY rank LIMIT ? OFFSET ?",
                       service, offset, limit, results, [](const SqliteStatement& s) {
                           // Columns 0 to 2 are read by streamingItem, so the ones from 3 on are
                           // left for this function.
                           SearchResultItem item = streamingItem(SearchResultType::album, s);
                           item.subtitle = columnText(s, 3);
                           item.imageUrl = columnText(s, 4);
                           item.isHires = s.columnInt64(5) != 0;
                           item.isMqa = s.columnInt64(6) != 0;
                           return item;
                       });
}

int FavoritesIndex::searchTracks(const std::string& text, Streaming::Service service, int64_t offset, int64_t limit,
                                 std::vector<SearchResultItem>& results)
{
    if (text.empty())
        return 0;
    const auto lock = m_lock();
    // The count is kept while the scores are adjusted below; the lock is still held then, though
    // the loop works on `results` alone.
    const int count = searchTable(
        *m_connection, text, "SELECT COUNT(rowid) FROM tracks_fts WHERE tracks_fts MATCH ? AND service = ?",
        "SELECT service, streamingId, title, album, imageUrl, isHires, isMqa FROM tracks_fts WHERE tracks_fts MATCH ? "
        "\t\t\tAND service = ? ORDER BY rank LIMIT ? OFFSET ?",
        service, offset, limit, results, [](const SqliteStatement& s) {
            SearchResultItem item = streamingItem(SearchResultType::track, s);
            item.subtitle = columnText(s, 3);
            item.imageUrl = columnText(s, 4);
            item.isHires = s.columnInt64(5) != 0;
            item.isMqa = s.columnInt64(6) != 0;
            return item;
        });
    // A track may have matched by its album's title, which is the subtitle here. The better of the
    // two similarities counts, so typing an album's name does not leave its tracks with the low
    // score of their own titles. The order of the items is unchanged.
    for (SearchResultItem& item : results) {
        if (!item.subtitle.empty())
            item.hitScore = std::max(item.hitScore, Util::titleSimilarity(item.subtitle, text));
    }
    return count;
}

int FavoritesIndex::searchArtists(const std::string& text, Streaming::Service service, bool composers, int64_t offset,
                                  int64_t limit, std::vector<SearchResultItem>& results)
{
    if (text.empty())
        return 0;
    // Fixed text, added to both the count and the page query so that they cover the same rows. An
    // artist with both roles is found by either search.
    const std::string role = composers ? " AND is_composer = 1" : " AND is_performer = 1";
    const auto lock = m_lock();
    return searchTable(*m_connection, text,
                       "SELECT COUNT(rowid) FROM artists_fts WHERE artists_fts MATCH ? AND service = ?" + role,
                       "SELECT service, streamingId, name, imageUrl FROM artists_fts WHERE artists_fts MATCH ? "
                       "\t\t\tAND service = ?"
                           + role + " ORDER BY rank LIMIT ? OFFSET ?",
                       service, offset, limit, results, [](const SqliteStatement& s) {
                           // The subtitle is left unset, as artists have no second line in this
                           // query.
                           SearchResultItem item = streamingItem(SearchResultType::artist, s);
                           item.imageUrl = columnText(s, 3);
                           return item;
                       });
}

int FavoritesIndex::searchRadios(const std::string& text, int64_t offset, int64_t limit,
                                 std::vector<SearchResultItem>& results)
{
    if (text.empty())
        return 0;
    const auto lock = m_lock();
    // Radios have no service, so nullopt is passed and neither query has a service parameter. The
    // slogan is shown but not searched, being UNINDEXED.
    return searchTable(*m_connection, text, "SELECT COUNT(rowid) FROM radios_fts WHERE radios_fts MATCH ?",
                       "SELECT radioId, title, slogan, imageUrl FROM radios_fts WHERE radios_fts MATCH ? \t\t\tORDER BY "
                       "rank LIMIT ? OFFSET ?",
                       std::nullopt, offset, limit, results,
                       [](const SqliteStatement& s) { return stationItem(ObjectSource::radio, s); });
}

int FavoritesIndex::searchPodcasts(const std::string& text, int64_t offset, int64_t limit,
                                   std::vector<SearchResultItem>& results)
{
    if (text.empty())
        return 0;
    const auto lock = m_lock();
    // Works as searchRadios does, on the podcasts' table and with the podcast source set on the
    // items.
    return searchTable(*m_connection, text, "SELECT COUNT(rowid) FROM podcasts_fts WHERE podcasts_fts MATCH ?",
                       "SELECT podcastId, title, slogan, imageUrl FROM podcasts_fts WHERE podcasts_fts MATCH ? "
                       "\t\t\tORDER BY rank LIMIT ? OFFSET ?",
                       std::nullopt, offset, limit, results,
                       [](const SqliteStatement& s) { return stationItem(ObjectSource::podcast, s); });
}

// Gathers one page of favourite tracks: first the hits of each signed-in service from the index,
// then those of the library. Offset and limit apply to each source separately, so two services and
// the library with a limit of 20 can give up to 60 items.
FavoritesSectionPage searchFavoritesSection(FavoritesIndex* index, LibraryDatabase& database,
                                            const FavoritesSectionInputs& inputs)
{
    FavoritesSectionPage page;
    // Without an index the services are left out, and the library part below still runs.
    if (index) {
        for (Streaming::Service service : inputs.signedInServices) {
            // A service whose section code is among the active sources is skipped, and so adds
            // neither items nor to the total. Its code is the base plus the service's number.
            if (inputs.activeSources.count(kCatalogSectionCodeBase + static_cast<int>(service)) != 0)
                continue;
            std::vector<SearchResultItem> hits;
            // The total counts the index's hits, including those that find no track in the
            // favourites below, so it can exceed the number of items.
            page.total += index->searchTracks(inputs.text, service, inputs.offset, inputs.limit, hits);
            // The index holds only texts and ids, so the full tracks come from this callback. If
            // it is not set, the service adds to the total but yields no items.
            const std::vector<Track> favorites =
                inputs.favoriteTracksOf ? inputs.favoriteTracksOf(service) : std::vector<Track>();
            for (const SearchResultItem& hit : hits) {
                for (const Track& track : favorites) {
                    // Matches by streaming id and stops at the first, so a favourite listed twice
                    // appears once per hit. The outer loop over the hits keeps the index's order.
                    if (track.locationDevOrStreamingId == hit.streamingId) {
                        page.items.emplace_back(hit.hitScore, track);
                        break;
                    }
                }
            }
        }
    }
    // The library is left out in the same way when its own code is active.
    if (inputs.activeSources.count(kLibrarySectionCode) == 0) {
        std::vector<int64_t> ids;
        page.total += Track::searchIdsInCollection(inputs.text, database, inputs.offset, inputs.limit, ids);
        for (int64_t id : ids) {
            Track track(&database);
            // An id whose track cannot be loaded is passed over, though it stays counted in the
            // total.
            if (!track.reload(id))
                continue;
            // A track of a service is playable while that service is signed in; a local one while
            // its device is among those present.
            track.isPlayable = track.service ? inputs.signedInServices.count(*track.service) != 0
                                             : Controller::idSetContains(inputs.presentDevices,
                                                                         track.locationDevOrStreamingId);
            // The better of title and artists decides here, whereas the index's track hits are
            // scored by title and album title.
            double score = Util::titleSimilarity(track.title, inputs.text);
            if (const std::optional<std::string> artists = track.artistsText())
                score = std::max(score, Util::titleSimilarity(*artists, inputs.text));
            // The track is moved last, after its title and artists have been read for the score.
            page.items.emplace_back(score, std::move(track));
        }
    }
    // The items stand source by source and are not sorted across sources; the score beside each
    // one lets the caller merge them.
    return page;
}

// Adds a further page to a section or fills an empty one. When appending, the section keeps its
// own total: 20 items of 45 and a page of 20 more make 40 items, still of 45.
void storeFavoritesSectionPage(FavoritesSectionPage& section, FavoritesSectionPage page)
{
    if (!section.items.empty()) {
        section.items.insert(section.items.end(), std::make_move_iterator(page.items.begin()),
                             std::make_move_iterator(page.items.end()));
        return;
    }
    // A section without items takes the whole page, its total included, even when the page has no
    // items either.
    section = std::move(page);
}

}  // namespace Corvelane::Data
