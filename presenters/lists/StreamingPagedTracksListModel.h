// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Track tables read page by page from a streaming service: an artist's top tracks, the
// tracks a service features in one category, a playlist's tracks and the user's purchases. The first page replaces the rows, later pages
// append; an answer of a request made before the last reload changes nothing; a failed later
// page leaves the rows and lets the same page be asked again. Main thread; the client may
// answer on any thread, late, twice or never.

#include "presenters/lists/TracksListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Streaming {
class StreamingServiceClient;
struct BrowseRequest;
}  // namespace Corvelane::Streaming

namespace Corvelane::Controller {

// The request record a service's featured calls take for a category: its kind (cut to 32
// bits) and id, and on Qobuz the genres selected in "StreamingQobuzSelectedGenres" (read at
// each call) and whether playlists are asked. Any thread.
std::shared_ptr<Streaming::BrowseRequest> featuredCategoryRequest(Streaming::Service service, std::int64_t kind,
                                                                  const std::string& id, bool playlists,
                                                                  const Data::LibraryPreferences* preferences);

class StreamingPagedTracksListModel : public TracksListModel {
public:
    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>()>;
    using PageAnswer = std::function<void(bool ok, std::int64_t total, std::vector<Data::Track> tracks)>;

    StreamingPagedTracksListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                  ClientLookup client, std::shared_ptr<Data::LibraryPreferences> preferences);

    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return false; }
    double viewHeight() const override { return 220.0; }
    void fetchTracks(std::function<void(bool)> done) override;
    void fetchMoreTracks(std::function<void(bool)> done) override;
    // A remote page past the rows held asks the service for the next page first.
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    std::vector<int> availableColumns() const override;
    std::vector<int> defaultColumns() const override;
    // One layout per service, shared by the streaming track tables.
    std::string readColumnsPreference() const override;
    void writeColumnsPreference(const std::string& layout) override;

    // The offset of the next page.
    std::int64_t nextOffset() const { return m_nextOffset; }

protected:
    // The service's client now; none while the service has none.
    std::shared_ptr<Streaming::StreamingServiceClient> m_currentClient() const { return m_client ? m_client() : nullptr; }
    // Asks the client for one page; `answer` may run on any thread, at most once counts.
    virtual void m_requestPage(Streaming::StreamingServiceClient& client, std::int64_t offset, std::int64_t limit,
                               PageAnswer answer) = 0;

    std::shared_ptr<Data::LibraryPreferences> m_preferences;

private:
    void m_fetch(bool first, std::function<void(bool)> done);

    ClientLookup m_client;
    std::int64_t m_nextOffset = 0;
};

class TracksStreamingArtistTopTracksListModel final : public StreamingPagedTracksListModel {
public:
    static constexpr int kContentKind = 43;

    TracksStreamingArtistTopTracksListModel(AppController* appController, ListModelMode mode,
                                            Streaming::Service service, std::int64_t artistId, ClientLookup client,
                                            std::shared_ptr<Data::LibraryPreferences> preferences);

    int contentKind() const override { return kContentKind; }
    int tableKind() const override { return 9; }

    const std::int64_t artistId;

protected:
    void m_requestPage(Streaming::StreamingServiceClient& client, std::int64_t offset, std::int64_t limit,
                       PageAnswer answer) override;
};

class TracksStreamingFeaturedListModel final : public StreamingPagedTracksListModel {
public:
    static constexpr int kContentKind = 46;

    TracksStreamingFeaturedListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                     std::int64_t categoryKind, std::string categoryId, ClientLookup client,
                                     std::shared_ptr<Data::LibraryPreferences> preferences);

    int contentKind() const override { return kContentKind; }
    int tableKind() const override { return 6; }

    const std::int64_t categoryKind;
    const std::string categoryId;

protected:
    void m_requestPage(Streaming::StreamingServiceClient& client, std::int64_t offset, std::int64_t limit,
                       PageAnswer answer) override;
};

// The tracks of one of a service's playlists, page by page in the service's order.
class TracksOfStreamingPlaylistListModel final : public StreamingPagedTracksListModel {
public:
    static constexpr int kContentKind = 47;

    TracksOfStreamingPlaylistListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                       std::string playlistId, ClientLookup client,
                                       std::shared_ptr<Data::LibraryPreferences> preferences);

    int contentKind() const override { return kContentKind; }
    // TIDAL also offers the date each track was added to the playlist.
    std::vector<int> availableColumns() const override;

    const std::string playlistId;

protected:
    void m_requestPage(Streaming::StreamingServiceClient& client, std::int64_t offset, std::int64_t limit,
                       PageAnswer answer) override;
};

// The tracks the user bought at a service, page by page. Playing from it plays every
// purchase: the rows held at once, the rest fetched and appended to the queue, as long as
// the user has not changed the queue meanwhile.
class TracksStreamingPurchasedListModel final : public StreamingPagedTracksListModel {
public:
    static constexpr int kContentKind = 45;

    TracksStreamingPurchasedListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                      ClientLookup client, std::shared_ptr<Data::LibraryPreferences> preferences);

    int contentKind() const override { return kContentKind; }
    int tableKind() const override { return 7; }
    // The first page also gives the info line: the count, and the duration when known.
    void fetchTracks(std::function<void(bool)> done) override;
    bool playFrom(std::size_t row, bool startAtRow) override;

protected:
    void m_requestPage(Streaming::StreamingServiceClient& client, std::int64_t offset, std::int64_t limit,
                       PageAnswer answer) override;

private:
    // The purchases after the rows held, for a queue that still holds what playFrom gave it.
    void m_appendRemaining(std::vector<Data::Track> tracks, std::int64_t total, std::size_t offset,
                           std::uint64_t generation, const std::shared_ptr<const void>& queueToken);
};

}  // namespace Corvelane::Controller
