// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/StreamingPagedTracksListModel.h"

#include "presenters/lists/TrackListColumns.h"

#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/MoreMenus.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/hra/HraClient.h"
#include "streaming/tidal/TidalClient.h"

#include <atomic>

namespace Corvelane::Controller {

// Turns a category into the request type its service's client expects. `playlists` and
// `preferences` matter only in the Qobuz branch; the other two carry just the number and the id.
// The album grid and the featured tracks list both call it for each page.
std::shared_ptr<Streaming::BrowseRequest> featuredCategoryRequest(Streaming::Service service, std::int64_t kind,
                                                                  const std::string& id, bool playlists,
                                                                  const Data::LibraryPreferences* preferences)
{
    using Streaming::Service;
    switch (service) {
    case Service::TIDAL: {
        auto request = std::make_shared<Streaming::TidalBrowseCategory>();
        request->category = static_cast<std::int32_t>(kind);
        request->path = id;
        return request;
    }
    case Service::HRA: {
        auto request = std::make_shared<Streaming::HraBrowseRequest>();
        // Narrowed to 32 bits first and then made unsigned, so a negative kind wraps within 32
        // bits: -1 becomes 4294967295.
        request->kind = static_cast<std::uint32_t>(static_cast<std::int32_t>(kind));
        request->value = id;
        return request;
    }
    case Service::Qobuz:
    // Shares the Qobuz branch, so any service without a case of its own gets a Qobuz request and
    // the result is never null.
    default: {
        auto request = std::make_shared<Streaming::QobuzBrowseRequest>();
        // The tracks list passes false for `playlists`, so its Qobuz requests go out as
        // NewReleases too, with the id as the key.
        request->kind = playlists ? Streaming::QobuzBrowseRequest::PlaylistTag : Streaming::QobuzBrowseRequest::NewReleases;
        request->key = id;
        // Without preferences the request keeps its default genres.
        if (preferences) request->genreIds = preferences->getStreamingQobuzSelectedGenres();
        return request;
    }
    }
}

// The subclasses say what to ask and this class does the paging: fetchTracks and fetchMoreTracks
// enter m_fetch, which calls m_requestPage with an offset and a limit and merges the answer into
// rows on the main queue. The client is looked up again for each fetch and may be null.
StreamingPagedTracksListModel::StreamingPagedTracksListModel(AppController* appController, ListModelMode mode,
                                                             Streaming::Service serviceOfList, ClientLookup client,
                                                             std::shared_ptr<Data::LibraryPreferences> preferences)
    : TracksListModel(appController, mode, nullptr), m_preferences(std::move(preferences)), m_client(std::move(client))
{
    service = serviceOfList;
}

// Reloads from offset 0. The rows shown stay until the answer is in.
void StreamingPagedTracksListModel::fetchTracks(std::function<void(bool)> done)
{
    m_fetch(true, std::move(done));
}

// Asks for the page at m_nextOffset and appends it to the rows.
void StreamingPagedTracksListModel::fetchMoreTracks(std::function<void(bool)> done)
{
    m_fetch(false, std::move(done));
}

// With 100 a page and a total of 250, the requests leave at 0, 100 and 200; after the third,
// m_nextOffset is 300, past 250, so totalCount is set to the rows held. `done` runs at once when
// there is no client, otherwise from the main queue, and not at all once the model is gone.
void StreamingPagedTracksListModel::m_fetch(bool first, std::function<void(bool)> done)
{
    const auto client = m_client ? m_client() : nullptr;
    if (!client) {
        // A reload without a client leaves an empty list; a failed request for more keeps the rows
        // already there.
        if (first) {
            rows.clear();
            totalCount = requestedCount = 0;
        }
        return done(false);
    }
    // At least 1, or the offset would stand still and the same page would be asked for again and
    // again.
    const std::int64_t pageSize = std::max<std::int32_t>(client->pageSize(), 1);
    const std::int64_t offset = first ? 0 : m_nextOffset;
    // Advanced when the request leaves, not when it is answered, so two calls in a row ask for two
    // different pages.
    m_nextOffset = offset + pageSize;
    // Counts the page on its way as well; once the answer is applied it is set to the rows really
    // held.
    requestedCount = first ? static_cast<std::size_t>(pageSize) : requestedCount + static_cast<std::size_t>(pageSize);
    const std::uint64_t generation = fetchGeneration();
    // A pending request must not keep a closed list alive, so the closure holds a weak reference.
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Shared between copies of the callback, so that exchange(true) lets one answer through even
    // if two arrive on different threads.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    m_requestPage(*client, offset, pageSize,
                  [weak, done, answered, first, offset, generation](bool ok, std::int64_t total,
                                                                     std::vector<Data::Track> tracks) {
                      // A client may answer twice: the first answer counts. Nothing of the
                      // model is touched here; the weak reference is locked on the main queue.
                      if (answered->exchange(true)) return;
                      // Behind a shared_ptr so the closure copies cheaply and the tracks can still
                      // be moved out of it, which a const capture would not allow.
                      auto page = std::make_shared<std::vector<Data::Track>>(std::move(tracks));
                      Dispatch::runOnMain([weak, done, page, ok, total, first, offset, generation] {
                          const auto self = std::static_pointer_cast<StreamingPagedTracksListModel>(weak.lock());
                          if (!self) return;
                          auto& model = *self;
                          // Asked before the last reload: its rows belong to another list.
                          if (model.fetchGeneration() != generation) return done(false);
                          // A later page lands only right after the rows held: one that another
                          // answer overtook would add its tracks twice.
                          if (ok && !first && static_cast<std::size_t>(offset) != model.rows.size()) return done(false);
                          if (!ok) {
                              // A failed reload empties the list, because the rows held belong to
                              // the state before it. A failed later page only takes back its own
                              // step.
                              if (first) {
                                  model.rows.clear();
                                  model.totalCount = model.requestedCount = 0;
                                  model.m_nextOffset = 0;
                              } else {
                                  // The same page can be asked again.
                                  model.m_nextOffset = offset;
                                  // Undoes the page added when the request left: with 100 rows
                                  // held, 200 goes back to 100.
                                  model.requestedCount = model.rows.size();
                              }
                              return done(false);
                          }
                          // Cleared only now that the new page is in hand, so the old rows are not
                          // lost while waiting.
                          if (first) model.rows.clear();
                          model.rows.reserve(model.rows.size() + page->size());
                          // Rows are shared and const: whoever else holds a row sees a track that
                          // does not change, and replacing the list does not invalidate it.
                          for (auto& track : *page) model.rows.push_back(std::make_shared<const Data::Track>(std::move(track)));
                          // A negative total would turn into a huge number in the unsigned count,
                          // so it is raised to 0 first.
                          model.totalCount = static_cast<std::size_t>(std::max<std::int64_t>(total, 0));
                          // The service sends no length with a page, so none is claimed here. The
                          // purchased list sums its rows afterwards, from the callback it wraps
                          // around `done`.
                          model.totalDuration = 0.0;
                          // Must precede `done`, whose caller may read the rows and the counts.
                          model.requestedCount = model.rows.size();
                          // Past the reported total, or a later page that brings nothing: the
                          // list is complete.
                          if (model.m_nextOffset > total || (!first && page->empty()))
                              model.totalCount = model.rows.size();
                          done(true);
                      });
                  });
}

// A reset goes to the base class as it is. Otherwise the request is either taken over by
// m_deferPageUntilLoaded, and nothing is written here, or written at once. `reply` is moved only
// on the reset path, since the other path may need it twice.
void StreamingPagedTracksListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    if (reset) return TracksListModel::writePageJson(offset, limit, std::move(reply), true);
    if (m_deferPageUntilLoaded(m_loaded, offset, limit, reply)) return;
    m_writePagedTracks(offset, limit, reply);
}

// The numbers are TrackListColumn values, as the playlist list shows by inserting one of them by
// name. TIDAL lists leave out 3, 25 and 26.
std::vector<int> StreamingPagedTracksListModel::availableColumns() const
{
    if (service == Streaming::Service::TIDAL) return {15, 0, 2, 5, 4, 14, 20, 28};
    return {15, 0, 2, 5, 3, 4, 14, 25, 26, 20, 28};
}

// Each default also appears in availableColumns for the same service; a change to one list has to
// keep that true in the other.
std::vector<int> StreamingPagedTracksListModel::defaultColumns() const
{
    if (service == Streaming::Service::TIDAL) return {15, 0, 2, 5, 14, 28};
    return {15, 0, 2, 5, 14, 26, 25};
}

// The layout is stored per service, not per list, so lists of one service that use this share
// their columns. Without preferences it reads as an empty string.
std::string StreamingPagedTracksListModel::readColumnsPreference() const
{
    return m_preferences && service ? m_preferences->getTrackListColumnsStreamingTrackList(*service) : std::string();
}

// Without preferences or a service the new layout is silently not stored.
void StreamingPagedTracksListModel::writeColumnsPreference(const std::string& layout)
{
    if (m_preferences && service) m_preferences->setTrackListColumnsStreamingTrackList(*service, layout);
}

TracksStreamingArtistTopTracksListModel::TracksStreamingArtistTopTracksListModel(
    AppController* appController, ListModelMode mode, Streaming::Service service, std::int64_t artist,
    ClientLookup client, std::shared_ptr<Data::LibraryPreferences> preferences)
    : StreamingPagedTracksListModel(appController, mode, service, std::move(client), std::move(preferences)),
      artistId(artist)
{
}

void TracksStreamingArtistTopTracksListModel::m_requestPage(Streaming::StreamingServiceClient& client,
                                                            std::int64_t offset, std::int64_t limit, PageAnswer answer)
{
    // The client's callback has the same form as PageAnswer, so m_fetch's closure goes in
    // directly, and the guard against a second answer is the one made there.
    client.getArtistTopTracks(artistId, offset, limit, std::move(answer));
}

TracksOfStreamingPlaylistListModel::TracksOfStreamingPlaylistListModel(
    AppController* appController, ListModelMode mode, Streaming::Service service, std::string playlist,
    ClientLookup client, std::shared_ptr<Data::LibraryPreferences> preferences)
    : StreamingPagedTracksListModel(appController, mode, service, std::move(client), std::move(preferences)),
      playlistId(std::move(playlist))
{
}

// The added date goes in just before the last column, so for TIDAL the list ends 20, AddedDate,
// 28. end() - 1 relies on the base list not being empty, which holds for both of its lists.
std::vector<int> TracksOfStreamingPlaylistListModel::availableColumns() const
{
    auto columns = StreamingPagedTracksListModel::availableColumns();
    if (service == Streaming::Service::TIDAL)
        columns.insert(columns.end() - 1, static_cast<int>(TrackListColumn::AddedDate));
    return columns;
}

// The client answers with a whole playlist object, and this turns it into the flag, total and
// tracks that m_fetch expects.
void TracksOfStreamingPlaylistListModel::m_requestPage(Streaming::StreamingServiceClient& client,
                                                       std::int64_t offset, std::int64_t limit, PageAnswer answer)
{
    client.getPlaylist(playlistId, offset, limit, [answer = std::move(answer)](bool ok, const Data::Playlist* playlist) {
        // Success without a playlist is reported as a failure, so m_fetch rolls back instead of
        // taking it for an empty page.
        if (!ok || !playlist) return answer(false, 0, {});
        std::vector<Data::Track> tracks;
        // Copied, since the playlist is only lent as const. One without a track list gives an
        // empty page.
        if (playlist->streamingTracks) tracks = *playlist->streamingTracks;
        // The service's own count; a playlist that gave none counts what came.
        const std::int64_t total = playlist->trackCount > 0 ? playlist->trackCount : static_cast<std::int64_t>(tracks.size());
        // With a trackCount of 0 and 40 tracks received, the total reported is 40.
        answer(true, total, std::move(tracks));
    });
}

TracksStreamingFeaturedListModel::TracksStreamingFeaturedListModel(AppController* appController, ListModelMode mode,
                                                                   Streaming::Service service, std::int64_t kind,
                                                                   std::string id, ClientLookup client,
                                                                   std::shared_ptr<Data::LibraryPreferences> preferences)
    : StreamingPagedTracksListModel(appController, mode, service, std::move(client), std::move(preferences)),
      categoryKind(kind), categoryId(std::move(id))
{
}

void TracksStreamingFeaturedListModel::m_requestPage(Streaming::StreamingServiceClient& client, std::int64_t offset,
                                                     std::int64_t limit, PageAnswer answer)
{
    // *service needs no check, because the base constructor set it. The preferences are only lent
    // for the call, to read the Qobuz genres.
    client.getFeaturedTracks(featuredCategoryRequest(*service, categoryKind, categoryId, false, m_preferences.get()),
                             offset, limit, std::move(answer));
}

TracksStreamingPurchasedListModel::TracksStreamingPurchasedListModel(
    AppController* appController, ListModelMode mode, Streaming::Service service, ClientLookup client,
    std::shared_ptr<Data::LibraryPreferences> preferences)
    : StreamingPagedTracksListModel(appController, mode, service, std::move(client), std::move(preferences))
{
}

void TracksStreamingPurchasedListModel::m_requestPage(Streaming::StreamingServiceClient& client, std::int64_t offset,
                                                      std::int64_t limit, PageAnswer answer)
{
    // The offset is unsigned in this request, so a negative one is raised to 0 before the cast.
    // The fourth value of the answer is not used.
    client.getPurchasedTracks(static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), limit,
                              [answer = std::move(answer)](bool ok, std::int64_t total, std::vector<Data::Track> tracks,
                                                           std::int64_t) { answer(ok, total, std::move(tracks)); });
}

// Wraps `done` to fill in the total length and the info line before the caller hears of the
// result. The base has already replaced the rows and set totalCount by then.
void TracksStreamingPurchasedListModel::fetchTracks(std::function<void(bool)> done)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::uint64_t generation = fetchGeneration();
    StreamingPagedTracksListModel::fetchTracks([weak, generation, done = std::move(done)](bool ok) {
        auto self = std::static_pointer_cast<TracksStreamingPurchasedListModel>(weak.lock());
        // The base also calls back with false for an answer that a reload has overtaken. Without
        // this test such an answer would write a count of 0 over the newer list's info line.
        if (self && self->fetchGeneration() == generation) {
            std::vector<std::string> line;
            if (ok) {
                double seconds = 0.0;
                // Sums the rows held, while the track count in the line is the total the service
                // reported, so the two can cover different numbers of tracks.
                for (const auto& track : self->rows) seconds += track->totalTime;
                self->totalDuration = seconds;
                line.push_back(Util::infoLineTracks(static_cast<std::int64_t>(self->totalCount)));
                if (seconds > 0.0) line.push_back(Util::formatDuration(static_cast<std::int64_t>(seconds)));
            } else {
                line.push_back(Util::infoLineTracks(0));
            }
            self->infoLinesCallback(std::move(line));
        }
        // Outside the test, so the caller is told even when the answer was too old to use.
        done(ok);
    });
}

// Plays what is loaded at once and fetches the remaining purchases afterwards. True means the
// queue was given the tracks; it says nothing about whether the rest arrives.
bool TracksStreamingPurchasedListModel::playFrom(std::size_t row, bool startAtRow)
{
    auto* queue = ownPlayQueue(playQueue ? playQueue() : nullptr);
    if (!queue || rows.empty()) return false;
    // Without startAtRow the row is ignored and the start is track 0. A row that maps to no track
    // gives no start, and the queue is left untouched.
    const auto start = startAtRow ? trackForRow(row) : std::optional<std::size_t>(0);
    if (!start) return false;
    // Copied, because the rows are const and stay in the list while the queue takes ownership of
    // its own set.
    std::vector<Data::Track> tracks;
    tracks.reserve(rows.size());
    for (const auto& track : rows) tracks.push_back(*track);
    queue->setTracks(std::move(tracks), *start, true, Util::localizedString("PlayQueueUndoSetTracks"), true,
                     startAtRow);
    // What the queue holds now: the rest is appended only while it still holds just that.
    std::shared_ptr<const void> queueToken = queue->tracksSnapshot();
    // Doubles as the offset of the request below and as the mark by which m_appendRemaining sees
    // that the rows have not changed.
    const std::size_t held = rows.size();
    if (held >= totalCount) return true;
    const auto client = m_currentClient();
    // True from here on, even without a client: the tracks held are already in the queue.
    if (!client) return true;
    const std::int64_t most = client->maxItemCount();
    // The queue takes at most maxItemCount purchases: with as many held, nothing is fetched.
    if (most <= 0 || held >= static_cast<std::size_t>(most)) return true;
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::uint64_t generation = fetchGeneration();
    // Asks for all the rest in one request: with a maximum of 1000 and 100 rows held, offset 100
    // and limit 900, so held and fetched together stay within the maximum.
    client->getPurchasedTracks(
        held, most - static_cast<std::int64_t>(held),
        [weak, held, generation, queueToken](bool ok, std::int64_t total, std::vector<Data::Track> received,
                                             std::int64_t) {
            if (!ok) return;
            auto shared = std::make_shared<std::vector<Data::Track>>(std::move(received));
            // Back to the main queue before the model is touched. The weak reference is locked
            // there, so a list closed meanwhile simply loses the remainder.
            Dispatch::runOnMain([weak, held, generation, queueToken, total, shared] {
                if (auto self = std::static_pointer_cast<TracksStreamingPurchasedListModel>(weak.lock()))
                    self->m_appendRemaining(std::move(*shared), total, held, generation, queueToken);
            });
        });
    return true;
}

// Extends the list first and the queue second, each under its own condition: the rows may grow
// even when the queue has moved on to something else.
void TracksStreamingPurchasedListModel::m_appendRemaining(std::vector<Data::Track> received, std::int64_t total,
                                                          std::size_t offset, std::uint64_t generation,
                                                          const std::shared_ptr<const void>& queueToken)
{
    // A reload, or a page that came first, changed the rows: these would be duplicates.
    if (fetchGeneration() != generation || offset != rows.size()) return;
    rows.reserve(rows.size() + received.size());
    // Copies each track, because `received` is still needed whole for the queue further down.
    for (const auto& track : received) rows.push_back(std::make_shared<const Data::Track>(track));
    totalCount = static_cast<std::size_t>(std::max<std::int64_t>(total, 0));
    totalDuration = 0.0;
    requestedCount = rows.size();
    // Called once the rows and the counts agree, so the view does not read a half-updated list.
    reloadView(0, false);
    // Looked up again rather than kept from playFrom, since time has passed. The snapshot is then
    // compared by identity; queueToken keeps the old snapshot alive, so its address cannot have
    // been reused for a new one.
    auto* queue = ownPlayQueue(playQueue ? playQueue() : nullptr);
    // The user gave the queue other tracks meanwhile: they stay as they are.
    if (!queue || std::shared_ptr<const void>(queue->tracksSnapshot()) != queueToken) return;
    // The last use of `received`, so it can be moved. These tracks start at offset `held`, right
    // after the ones playFrom put in the queue.
    queue->appendTracks(std::move(received), std::nullopt, false);
    // Posted rather than called directly, so it runs after this method has returned; the list may
    // be gone by then, hence another weak reference.
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runOnMain([weak] {
        if (auto self = weak.lock()) self->updatePlayingItem(std::nullopt);
    });
}

}  // namespace Corvelane::Controller
