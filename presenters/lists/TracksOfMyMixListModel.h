// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tracks of a mix a streaming service composed for the user: fetched whole with one
// request, shown with the columns and stored layout of that service's track lists. Only TIDAL
// offers mixes. Main thread; the client answers on its own thread.

#include "presenters/lists/TracksListModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryPreferences;
class Track;
}  // namespace Corvelane::Data

namespace Corvelane::Streaming {
class StreamingServiceRegistry;
}

namespace Corvelane::Controller {

// What the list needs of the service's client.
class MixTracksClient {
public:
    // (ok, the count the service reported, the tracks); any thread.
    using TracksAnswer = std::function<void(bool ok, std::int64_t total, std::vector<Data::Track> tracks)>;
    virtual ~MixTracksClient() = default;
    virtual std::int32_t maxItemCount() const = 0;
    virtual void getMixTracks(const std::string& mixId, std::int64_t maxCount, TracksAnswer answer) = 0;
};

class TracksOfMyMixListModel final : public TracksListModel {
public:
    static constexpr int kContentKind = 48;
    // The client, asked for at each fetch; none while the service has none.
    using ClientLookup = std::function<std::shared_ptr<MixTracksClient>()>;

    // The preferences may be null (no covers, no stored layout).
    TracksOfMyMixListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                           std::string mixId, std::shared_ptr<Data::LibraryPreferences> preferences,
                           ClientLookup client);

    // The TIDAL client of the registry, when it is one.
    static ClientLookup registryClient(std::weak_ptr<Streaming::StreamingServiceRegistry> registry);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return false; }
    // Reads whether the table shows album covers.
    void prepare() override;
    int tableKind() const override { return 8; }
    // One request of up to the client's most items; fails at once for a service other than
    // TIDAL or without a client. A failed answer keeps the rows as they were.
    void fetchTracks(std::function<void(bool)> done) override;
    // A mix has no further pages.
    void fetchMoreTracks(std::function<void(bool)> done) override { done(false); }
    std::vector<int> availableColumns() const override { return streamingTrackColumns(service); }
    std::vector<int> defaultColumns() const override { return streamingTrackDefaultColumns(service); }
    std::string readColumnsPreference() const override;
    void writeColumnsPreference(const std::string& layout) override;

    const std::string mixId;
    bool showAlbumCovers = false;

private:
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    ClientLookup m_client;
};

}  // namespace Corvelane::Controller
