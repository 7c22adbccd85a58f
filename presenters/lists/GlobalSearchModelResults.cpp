// SPDX-License-Identifier: GPL-3.0-or-later
// The search results: the record made from each kind of hit, what activating one does, its
// menu, the pages that show all hits of a kind, and the history results are added to.

#include "presenters/lists/GlobalSearchModel.h"

#include "controller/actions/TrackActions.h"
#include "controller/app/AppController.h"
#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/JsonTypes.h"
#include "foundation/records/SearchJson.h"
#include "foundation/records/VignetteItem.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/text/TextFolding.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "streaming/client/StreamingServiceClient.h"
#include "presenters/lists/MoreMenus.h"
#include "presenters/lists/TracksListModel.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace Corvelane::Controller {

using Data::ObjectSource;
using Data::SearchResultType;

namespace {

std::string globalSearchImageAddress(const char* kind, std::int64_t id)
{
    return std::string("localdb://") + kind + "/" + std::to_string(id);
}

}  // namespace

// --- builders ---

GlobalSearchModel::Result GlobalSearchModel::makeTrackResult(Data::Track& track, ObjectSource source,
                                                             const std::string& query)
{
    Result result;
    result.type = SearchResultType::track;
    result.objectSource = source;
    result.title = track.title;
    result.subtitle = track.artistsText().value_or(std::string());
    // A service track takes its cover address from the album at 300 by 300, while a library track
    // points at the stored front cover. Without an album, or without a front cover id, the picture
    // stays unset.
    if (auto album = track.album()) {
        if (track.service) {
            result.imageUrl = album->imageUrl(300, 300);
        } else {
            result.imageId = album->frontCoverImageId;
            if (result.imageId) result.imageUrl = globalSearchImageAddress("image", *result.imageId);
        }
    }
    // A track with a library id is recorded as a library hit even when it also has a service.
    // Leaving streamingService unset is what later sends m_withTrack to the database instead of to
    // a service client.
    if (track.track_id) {
        result.localId = *track.track_id;
    } else {
        result.streamingService = track.service;
        result.streamingId = track.locationDevOrStreamingId;
    }
    result.isMqa = track.mqa != 0;
    // Either measure is enough: 44100 Hz at 24 bits counts, since 24 > 20, while 48000 Hz at 16
    // bits does not, since both limits are strict. A service track must also be flagged hiRes by
    // its record.
    result.isHires = (track.sampleRate > 48000 || track.bitdepth > 20) && (!track.service || track.hiRes);
    result.hitScore = Util::titleSimilarity(result.title, query);
    // The better of the title and artist matches counts, so a search for an artist's name still
    // ranks that artist's tracks high. With 0.2 for the title and 0.9 for the artists, the score
    // is 0.9.
    if (!result.subtitle.empty()) result.hitScore = std::max(result.hitScore, Util::titleSimilarity(result.subtitle, query));
    return result;
}

GlobalSearchModel::Result GlobalSearchModel::makeAlbumResult(Data::Album& album, ObjectSource source,
                                                             const std::string& query)
{
    Result result;
    result.type = SearchResultType::album;
    result.objectSource = source;
    result.title = album.title;
    result.subtitle = album.artistsText(false);
    // The library id decides the form here too: with it the cover is a local image, which may be
    // absent, and without it the service's identifiers and cover address are used.
    if (album.albumId) {
        result.localId = *album.albumId;
        result.imageId = album.frontCoverImageId;
        if (result.imageId) result.imageUrl = globalSearchImageAddress("image", *result.imageId);
    } else {
        result.streamingService = album.service;
        result.streamingId = album.parentDeviceOrStreamingId;
        result.imageUrl = album.imageUrl(300, 300);
    }
    result.isMqa = album.mqa != 0;
    result.isHires = (album.sampleRate > 48000 || album.bitdepth > 16) && (!album.service || album.isHiResStreamable);
    result.hitScore = Util::titleSimilarity(result.title, query);
    return result;
}

GlobalSearchModel::Result GlobalSearchModel::makeArtistResult(const Data::Artist& artist, ObjectSource source,
                                                              const std::string& query, bool artistIsComposer)
{
    Result result;
    result.type = SearchResultType::artist;
    result.objectSource = source;
    result.artistIsComposer = artistIsComposer;
    result.title = artist.name;
    if (artist.artist_id) {
        result.localId = *artist.artist_id;
        result.imageId = artist.image_id;
        result.imageUrl = artist.image_id ? globalSearchImageAddress("image", *artist.image_id)
                                          : globalSearchImageAddress("artistimage", *artist.artist_id);
    } else {
        result.streamingService = artist.service;
        result.streamingId = std::to_string(artist.streamingId);
        // The service's number is kept in both forms. activateResult parses the text form again
        // for navigation, and addResultToHistory compares both fields.
        result.localId = artist.streamingId;
        result.imageUrl = artist.imageUrl(300, 300);
    }
    result.hitScore = Util::titleSimilarity(result.title, query);
    return result;
}

GlobalSearchModel::Result GlobalSearchModel::makePlaylistResult(const Data::Playlist& playlist, ObjectSource source,
                                                                const std::string& query)
{
    Result result;
    result.type = SearchResultType::playlist;
    result.objectSource = source;
    result.title = playlist.title;
    if (playlist.playlistId) {
        result.localId = *playlist.playlistId;
        result.imageId = playlist.imageId;
        result.imageUrl = playlist.imageId ? globalSearchImageAddress("image", *playlist.imageId)
                                           : globalSearchImageAddress("playlistimage", *playlist.playlistId);
    } else {
        result.streamingService = playlist.service;
        result.streamingId = playlist.streamingId;
        // The medium picture is preferred and the small one is the fallback. With both lists empty
        // the result has no picture address.
        if (!playlist.mediumImageUrls.empty())
            result.imageUrl = playlist.mediumImageUrls.front();
        else if (!playlist.smallImageUrls.empty())
            result.imageUrl = playlist.smallImageUrls.front();
    }
    result.hitScore = Util::titleSimilarity(result.title, query);
    return result;
}

GlobalSearchModel::Result GlobalSearchModel::makeDirectoryResult(const VignetteItem& item, ObjectSource source,
                                                                 const std::string& query)
{
    Result result;
    // Radio and podcast entries share the album type, so objectSource is what tells them apart
    // from real albums. They carry no service, and streamingId holds the directory's identifier.
    result.type = SearchResultType::album;
    result.objectSource = source;
    result.title = item.title;
    result.streamingId = item.streamingId;
    result.imageUrl = item.imageUri;
    result.hitScore = Util::titleSimilarity(result.title, query);
    return result;
}

// --- activation ---

void GlobalSearchModel::activateResult(const Result& result)
{
    // The item is filled for all kinds first, and the switch adds what the kind needs. A return
    // inside the switch skips both the histories and the navigation, so a result that could not be
    // opened is not remembered.
    Data::NavItem item;
    item.isChildOfPrevnavItem = true;
    item.name = result.title;
    item.service = result.streamingService;
    item.integerId = result.localId;
    item.stringId = result.streamingId;
    switch (result.type) {
    case SearchResultType::track:
        if (m_sources.queueMirrorsItunes && m_sources.queueMirrorsItunes()) return;
        // False means that the library track could not be loaded. For a service track true says no
        // more than that the request was passed on, so the history is written before the track
        // arrives.
        if (!m_withTrack(result, m_sources.playTrack)) return;
        break;
    case SearchResultType::album:
        item.viewType = Data::NavViewType::albumDetails;
        // The source's name travels along because radio and podcast hits also arrive here as
        // albums.
        item.otherStringId = Data::objectSourceName(result.objectSource);
        break;
    case SearchResultType::artist:
        item.viewType = Data::NavViewType::artistDetails;
        item.option = result.artistIsComposer;
        if (result.streamingService) {
            // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE
            // would otherwise reject a good id. Text such as "123" gives 123; empty or non-numeric
            // text leaves end at the start, and the activation stops.
            errno = 0;
            char* end = nullptr;
            const long long number = std::strtoll(result.streamingId.c_str(), &end, 10);
            if (end == result.streamingId.c_str() || errno == ERANGE) return;
            item.integerId = number;
        }
        break;
    case SearchResultType::playlist: item.viewType = Data::NavViewType::playlistDetails; break;
    default: return;
    }
    // The query is recorded beside the result, but an empty one is skipped: a result picked from
    // the history list has no search text behind it.
    if (m_sources.preferences) {
        if (!m_query.empty()) Remote::addQueryToHistory(*m_sources.preferences, m_query);
        addResultToHistory(*m_sources.preferences, result);
    }
    if (result.type != SearchResultType::track && m_sources.navigate) m_sources.navigate(item);
}

bool GlobalSearchModel::m_withTrack(const Result& result, std::function<void(Data::Track track)> use)
{
    // Hands the full track to use, either at once for a library track or later on the main thread
    // for a service track. The return value is false just when the library has no database or
    // cannot load the record; a missing callback or client counts as handled.
    if (!use) return true;
    if (result.streamingService) {
        auto client = m_sources.clients ? m_sources.clients(*result.streamingService) : nullptr;
        if (!client) return true;
        // The request can outlast the model, so the callback holds it weakly and drops the answer
        // once the model is gone.
        std::weak_ptr<ListModel> weak = weak_from_this();
        client->getTrack(result.streamingId, [weak, use](bool ok, const Data::Track* track, std::int32_t) {
            if (!ok || !track) return;
            // The queue and playback belong to the main thread.
            Util::postTask(Util::TaskQueue::main, [weak, use, copy = *track] {
                auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock());
                if (!alive) return;
                if (alive->m_sources.queueMirrorsItunes && alive->m_sources.queueMirrorsItunes()) return;
                use(copy);
            });
        });
        return true;
    }
    if (!m_sources.database) return false;
    Data::Track track(m_sources.database.get());
    bool loaded = false;
    try {
        // A record that is not found and a database error end the same way: use is not called and
        // the caller gets false.
        loaded = track.reload(result.localId);
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!loaded) return false;
    use(track);
    return true;
}

std::vector<MenuItem> GlobalSearchModel::resultMenu(const Result& result)
{
    std::vector<MenuItem> menu;
    // An empty vector means no menu. Kinds other than tracks have none, and neither do tracks
    // while the queue mirrors iTunes, which matches activateResult refusing to play them.
    if (result.type != SearchResultType::track || (m_sources.queueMirrorsItunes && m_sources.queueMirrorsItunes()))
        return menu;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The result is captured by value, so the menu entry still works after a new search has
    // cleared the lists it came from. The track itself is resolved when an entry is chosen, not
    // when the menu is built.
    const auto withTrack = [weak, result](std::function<void(Data::Track)> use) {
        if (auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock())) alive->m_withTrack(result, std::move(use));
    };
    // Builds the callback for both queue entries; next selects the position as well as the wording
    // of the message.
    const auto queue = [weak](bool next) {
        return [weak, next](Data::Track track) {
            auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock());
            if (!alive || !alive->m_sources.queueTrack) return;
            alive->m_sources.queueTrack(std::move(track), next);
            // Said on the info line a reader hears, as a track table's menu says it.
            if (alive->appController)
                alive->appController->showInfoLine(next ? countedTracksText("PlayQueueNext1Track", "PlayQueueNextTracks", 1)
                                                        : countedTracksText("PlayQueueAdded1Track", "PlayQueueAddedTracks", 1),
                                                   4.0);
        };
    };
    menu.emplace_back(Util::localizedString("MoreMenuPlayNext"), [withTrack, queue] { withTrack(queue(true)); });
    menu.emplace_back(Util::localizedString("MoreMenuAddToPlayQueue"), [withTrack, queue] { withTrack(queue(false)); });
    Data::LibraryDatabase* database = m_sources.database.get();
    UndoStack* undo = appController ? appController->undoStack.get() : nullptr;
    AppController* app = appController;
    auto add = addToPlaylistMenuItem(*this, database, std::nullopt, [withTrack, database, undo, app](std::int64_t playlistId) {
        withTrack([database, undo, app, playlistId](Data::Track track) {
            try {
                const auto title =
                    appendToLibraryPlaylist(database, undo, playlistId, {std::move(track)}, "AddTracksToPlaylistUndo");
                // The message needs the playlist's title, so nothing is shown when the append
                // returns none.
                if (title && app)
                    app->showInfoLine(Util::fillPlaceholders(Util::localizedString("PlaylistAdded1Track"), {*title}), 4.0);
            } catch (const std::exception&) {
                // A track that cannot be stored leaves the playlist as it was.
            }
        });
    });
    if (add) menu.push_back(std::move(*add));
    return menu;
}

void GlobalSearchModel::showAllResults(std::uint32_t type, bool composers)
{
    // The kinds are numbered 1, 2, 4 and 8, and other values, including sums such as 3, do
    // nothing. The composers flag matters for artists alone, where it changes both the header and
    // the page's option.
    switch (type) {
    case 1: return m_showAll("TrackSearchResultHeader", Data::NavViewType::searchTracks, false);
    case 2: return m_showAll("AlbumSearchResultHeader", Data::NavViewType::searchAlbums, false);
    case 4:
        return m_showAll(composers ? "ComposerSearchResultHeader" : "ArtistSearchResultHeader",
                         Data::NavViewType::searchArtists, composers);
    case 8: return m_showAll("PlaylistSearchResultHeader", Data::NavViewType::searchPlaylists, false);
    default: return;
    }
}

void GlobalSearchModel::showAllRadioResults(bool podcasts)
{
    m_showAll(podcasts ? "PodcastSearchResultHeader" : "RadioSearchResultHeader", Data::NavViewType::searchRadios,
              podcasts);
}

void GlobalSearchModel::m_showAll(const char* headerKey, Data::NavViewType page, bool option)
{
    Data::SearchQuery search;
    search.query = m_query;
    // The query and the active sources are packed as JSON into stringId, so the page can repeat
    // this search without reaching back into the model.
    search.activeSources.assign(m_activeSources.begin(), m_activeSources.end());
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    Data::searchQueryToJson(search, writer);
    Data::NavItem item;
    item.isChildOfPrevnavItem = true;
    item.name = Util::localizedString(headerKey) + m_query;
    item.viewType = page;
    item.integerId = -1;
    item.stringId = std::string(buffer.GetString(), buffer.GetSize());
    item.option = option;
    if (!m_query.empty() && m_sources.preferences) Remote::addQueryToHistory(*m_sources.preferences, m_query);
    if (m_sources.navigate) m_sources.navigate(item);
}

// --- histories ---

void GlobalSearchModel::addResultToHistory(Data::LibraryPreferences& preferences, const Result& result)
{
    constexpr std::size_t kKeptBeforeInsert = 10;
    std::vector<Result> history = preferences.getSearchResultsHistory();
    // Two entries are the same when type, local id, service and streaming id all agree. Title,
    // picture and score are left out, so a result whose details have changed still replaces its
    // older entry.
    const auto same = std::find_if(history.begin(), history.end(), [&](const Result& entry) {
        return entry.type == result.type && entry.localId == result.localId &&
               entry.streamingService == result.streamingService && entry.streamingId == result.streamingId;
    });
    // A repeated result is removed and reinserted in front, turning A, B, C into C, A, B when C is
    // picked again. Otherwise the list is cut to 10 before the insert, so it settles at 11 entries
    // at most.
    if (same != history.end())
        history.erase(same);
    else if (history.size() > kKeptBeforeInsert)
        history.resize(kKeptBeforeInsert);
    history.insert(history.begin(), result);
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartArray();
    for (const auto& entry : history) Data::searchResultToJson(entry, writer);
    writer.EndArray();
    // The whole list is rewritten as one JSON array, newest first, which is the order
    // m_loadHistory shows for an empty query.
    preferences.setValue("SearchResultsHistory", std::string(buffer.GetString(), buffer.GetSize()));
}

}  // namespace Corvelane::Controller
