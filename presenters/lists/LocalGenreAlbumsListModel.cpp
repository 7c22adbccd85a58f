// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/LocalGenreAlbumsListModel.h"

#include "presenters/lists/AlbumSortCriteria.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/albums/LibraryAlbumList.h"
#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>

namespace Corvelane::Controller {

namespace {

// Lists the library albums that hold tracks of one genre, and reads the tracks of one of those
// albums on demand. A fetch wraps the genre's rule in a temporary smart playlist, runs the queries
// in a background task and gathers their results in this holder, which the main queue then empties
// into the model. Library changes arrive through a listener and either reload the grid or rebuild
// its menu. The fetch and the listener hold the model weakly, so what comes for a released one is
// dropped. The helpers for the saved position also serve the genre's track list.
struct GenreAlbumsFetched {
    std::vector<VignetteItem> items;
    std::size_t trackCount = 0;
    double totalDuration = 0.0;
};

}  // namespace

LocalGenreAlbumsListModel::LocalGenreAlbumsListModel(AppController* appController, ListModelMode mode,
                                                     std::string genreName,
                                                     std::shared_ptr<Data::LibraryDatabase> database,
                                                     std::shared_ptr<Data::LibraryPreferences> preferences)
    : VignettesListModel(appController, mode),
      genreName(std::move(genreName)),
      m_database(std::move(database)),
      m_preferences(std::move(preferences))
{
}

LocalGenreAlbumsListModel::~LocalGenreAlbumsListModel()
{
    // close() empties the id, so a listener is left to remove only when the model is released
    // without being closed.
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
}

void LocalGenreAlbumsListModel::close(bool saveState)
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    // Forgetting the id leaves the destructor nothing to remove twice, and lets a later
    // startLoading() register again.
    m_changeListener.reset();
    if (mode == ListModelMode::App && saveState) saveFirstVisibleItem(static_cast<int>(firstVisibleItem()));
    VignettesListModel::close(saveState);
}

void LocalGenreAlbumsListModel::startLoading()
{
    // A one-off remote request is answered and dropped: nothing to keep current.
    if (mode != ListModelMode::RemoteRequest && !m_changeListener && m_database) {
        // The database keeps the callback, so a strong pointer in it would keep the model alive
        // until close(), and the destructor could not do the removing.
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<LocalGenreAlbumsListModel&>(*self).libraryChanged(changes);
        });
    }
    // Loading starts once the listener is in place, so a change made during the first fetch is
    // heard.
    VignettesListModel::startLoading();
}

bool LocalGenreAlbumsListModel::m_sortsBy(int key) const
{
    return albumSortUsesKey(sortDescriptors, key);
}

void LocalGenreAlbumsListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    const AlbumGridChange decided = albumGridChange(changes, items);
    bool reloadWanted = decided.reload;
    const bool menuWanted = decided.playlists;
    // An artist's change matters only where the grid orders or captions by it: the album
    // artist in the order, or a composer in the order or the captions.
    const bool byComposer = displayOption == 1 || m_sortsBy(5);
    const bool byAlbumArtist = m_sortsBy(3);
    for (const auto& change : changes.updated) {
        // One reason is enough. When the grid's own change already asks for a reload, no artist is
        // read at all.
        if (reloadWanted) break;
        if (!isChangedTable(change.table, "artists")) continue;
        // With key 3 in the order an updated artist reloads the grid without a look at who it is.
        if (byAlbumArtist) {
            reloadWanted = true;
            break;
        }
        // Otherwise only composers count, and telling one takes a synchronous read of the artist,
        // so it is left out when neither captions nor order use them.
        if (!byComposer || !m_database) continue;
        Data::Artist artist(m_database.get());
        try {
            if (artist.loadSync(change.rowid) && artist.isComposer) reloadWanted = true;
        } catch (const std::exception&) {
            // An artist that cannot be read changes nothing shown.
        }
    }
    if (reloadWanted) reload(false);
    else if (menuWanted) buildMoreMenu();
}

// The album query, the track query below and the genre's track table all take their rule from
// here, so they agree on which tracks belong to the genre.
Data::Predicate LocalGenreAlbumsListModel::genrePredicate(const std::string& genreName)
{
    using Data::ComparisonType;
    using Data::PredicateExpression;
    const auto genre = PredicateExpression::forKey(Data::PredicateKey::genre);
    if (!genreName.empty())
        return Data::Predicate(genre, PredicateExpression(genreName), ComparisonType::equalTo, 0);
    // No genre: the column holds nothing, or an empty text.
    return Data::Predicate(
        Data::CompoundType::orPredicate,
        {Data::Predicate(genre, PredicateExpression(std::string()), ComparisonType::equalTo, 0),
         Data::Predicate(genre, PredicateExpression::stringList({std::string()}), ComparisonType::in, 0)});
}

// Genre "Jazz" with the key "albumIndex" and index 12 gives {"genre":"Jazz","albumIndex":12}.
std::string genreFirstVisibleText(const std::string& genre, const char* indexKey, std::size_t index)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("genre");
    // The length is passed along, so a name holding a zero byte is written whole; the writer
    // escapes quotes and control characters.
    writer.String(genre.data(), static_cast<rapidjson::SizeType>(genre.size()));
    writer.Key(indexKey);
    writer.Uint64(static_cast<std::uint64_t>(index));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::size_t genreFirstVisibleIndex(const std::string& text, const std::string& genre, const char* indexKey)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    // FindMember() may only be called on an object, so the type is settled first.
    if (document.HasParseError() || !document.IsObject()) return 0;
    const auto name = document.FindMember("genre");
    const auto index = document.FindMember(indexKey);
    // The iterators are compared with MemberEnd() before their values are read. IsUint64() refuses
    // negative, fractional and text indexes.
    if (name == document.MemberEnd() || !name->value.IsString() || index == document.MemberEnd()
        || !index->value.IsUint64())
        return 0;
    // The comparison is exact: with "Jazz" at 12 stored, "Jazz" reads 12, while "Rock" and "jazz"
    // read 0.
    if (std::string(name->value.GetString(), name->value.GetStringLength()) != genre) return 0;
    return static_cast<std::size_t>(index->value.GetUint64());
}

bool LocalGenreAlbumsListModel::saveFirstVisibleItem(int index)
{
    // A negative index would become a huge one in the cast below. False tells the caller that
    // nothing was stored.
    if (!m_preferences || index < 0) return false;
    m_preferences->setValue(kFirstVisiblePreference,
                            genreFirstVisibleText(genreName, "albumIndex", static_cast<std::size_t>(index)));
    return true;
}

std::size_t LocalGenreAlbumsListModel::savedFirstVisibleItem() const
{
    if (!m_preferences) return 0;
    return genreFirstVisibleIndex(m_preferences->getValue(kFirstVisiblePreference), genreName, "albumIndex");
}

bool LocalGenreAlbumsListModel::showsIndexLetters() const
{
    return albumSortShowsIndexLetters(sortDescriptors);
}

void LocalGenreAlbumsListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    sortDescriptors = albumSortDescriptors(criteria);
    // The window's grid is read again at once; in the other modes only the flag is set and no
    // query runs here.
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

void LocalGenreAlbumsListModel::fetchItems(std::function<void(bool)> done)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The task works on its own reference to the database and on copies of the order, option and
    // sources, since the main thread may change or release the model's while the queries run.
    auto database = m_database;
    if (!database) {
        fetchInProgress = false;
        Dispatch::runOnMain([weak, done] {
            if (weak.lock()) done(false);
        });
        return;
    }
    Data::Playlist playlist;
    playlist.title = "New Playlist";
    playlist.type = Data::PlaylistType::smart;
    // The query takes a playlist, so the genre's rule travels as JSON text inside one made for
    // this fetch.
    playlist.predicateText = Data::Predicate::toJsonText(genrePredicate(genreName));
    auto sort = sortDescriptors;
    const int option = displayOption;
    if (playableSources) {
        PlayableSources sources = playableSources();
        availableLocations = std::move(sources.locations);
        availableServices = std::move(sources.services);
    }
    auto locations = availableLocations;
    auto services = availableServices;
    Dispatch::runAsync([weak, done, database, playlist, sort, option, locations, services] {
        // If the model went while the task waited, the queries are skipped and done is not called.
        auto self = weak.lock();
        if (!self) return;
        auto fetched = std::make_shared<GenreAlbumsFetched>();
        bool ok = true;
        try {
            Data::queryLibraryItems(playlist, std::nullopt, sort, false, option, *database, locations, services,
                                    fetched->items);
            // The first query yields albums; the count and the seconds are those of the tracks, so
            // they need a query of their own over the same rule.
            const auto [count, seconds] = Data::libraryTracksCountAndDuration(playlist, std::nullopt, *database);
            // A negative count is raised to 0 first, as the cast would turn -1 into the largest
            // size_t.
            fetched->trackCount = static_cast<std::size_t>(std::max(count, 0));
            fetched->totalDuration = seconds;
        } catch (const std::exception&) {
            ok = false;
        }
        auto& model = static_cast<LocalGenreAlbumsListModel&>(*self);
        self.reset();
        Dispatch::runOnMain([weak, done, fetched, ok] {
            auto alive = weak.lock();
            if (!alive) return;
            auto& m = static_cast<LocalGenreAlbumsListModel&>(*alive);
            // When either query failed, the items and totals of the previous fetch stay as they
            // were.
            if (!ok) {
                done(false);
                return;
            }
            m.totalTracks = fetched->trackCount;
            m.totalDuration = fetched->totalDuration;
            m.items = std::move(fetched->items);
            m.totalItems = static_cast<std::int64_t>(m.items.size());
            std::vector<std::string> lines{Util::infoLineAlbums(static_cast<std::int64_t>(m.totalItems))};
            // A total of 0.0 seconds leaves the album line alone. Otherwise the time is cut to
            // whole seconds, 3725.9 to 3725.
            if (m.totalDuration != 0.0) {
                lines.push_back(Util::infoLineTracks(static_cast<std::int64_t>(m.totalTracks)));
                lines.push_back(Util::formatDuration(static_cast<std::int64_t>(m.totalDuration)));
            }
            m.infoLinesCallback(lines);
            done(true);
        });
        model.fetchInProgress = false;
    });
}

void LocalGenreAlbumsListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    // Answered on the main thread in every case, so a copy or a drag waiting for it ends.
    auto reply = [answer = std::move(answer)](std::vector<Data::Track> tracks) mutable {
        // The answer is moved onward, so reply works only once; each path below calls it a single
        // time.
        Dispatch::runOnMain([answer = std::move(answer), tracks = std::move(tracks)]() mutable {
            answer(std::move(tracks));
        });
    };
    if (index >= items.size() || !m_database) return reply({});
    // Taken now, on the calling thread, because a fetch may replace items before the task runs.
    const std::int64_t albumId = items[index].albumId;
    const Data::Predicate rule = genrePredicate(genreName);
    // The model is not captured: the answer comes even if the list has been released meanwhile.
    Dispatch::runAsync([database = m_database, albumId, rule, reply = std::move(reply)]() mutable {
        std::vector<Data::Track> tracks;
        try {
            const auto ids = database->runSync([&] {
                std::vector<std::int64_t> found;
                const Data::SqlWhere where = Data::Predicate::toSqlWhere(rule, "tracks");
                // DISTINCT folds a track that the joins repeat into one row. The parentheses keep
                // an OR in the rule, as for the empty genre, from binding looser than the ANDs,
                // which would let in tracks of other albums.
                auto s = Data::TrackSql::prepare(
                    database->connection(),
                    "SELECT DISTINCT tracks.track_id, tracks.disc_number, tracks.track_number FROM tracks"
                        + Data::LibraryDatabase::joinClausesText(Data::Predicate::usedKeys(rule))
                        + " WHERE tracks.source = 0 AND tracks.album_id = ? AND (" + where.text
                        + ") ORDER BY tracks.disc_number, tracks.track_number, tracks.track_id");
                if (!s) return found;
                s->bindInt64(1, albumId);
                // Parameter 1 is the album, so the rule's values start at 2.
                Data::bindSqlValues(*s, where.values, 2);
                while (s->stepResult() == Platform::SqliteCode::Row) found.push_back(s->columnInt64(0));
                return found;
            });
            for (std::int64_t id : ids) tracks.push_back(Data::Track::loadById(database.get(), id, true));
        } catch (const std::exception&) {
            // A failure midway drops the tracks already loaded: the receiver gets the complete
            // list or none.
            tracks.clear();
        }
        reply(std::move(tracks));
    });
}

}  // namespace Corvelane::Controller
