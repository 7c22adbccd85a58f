// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TracksOfMyMixListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "streaming/tidal/TidalClient.h"

namespace Corvelane::Controller {

namespace {

// Fills a track list from a single mix request and publishes the result on the main queue. Each
// fetch asks the stored lookup for a client, so the model keeps none between fetches and notices
// when one appears or goes. The answer turns the tracks into shared rows without touching the
// model, then a posted task puts rows, counts and duration in place together. Both steps reach the
// model only through a weak pointer, so a list that is gone by then is left alone and its
// completion is not called. The adapter here narrows the TIDAL client to the two calls the list
// makes.
class TidalMixTracksClient final : public MixTracksClient {
public:
    explicit TidalMixTracksClient(std::shared_ptr<Streaming::TidalClient> client) : m_client(std::move(client)) {}
    std::int32_t maxItemCount() const override { return m_client->maxItemCount(); }
    void getMixTracks(const std::string& mixId, std::int64_t maxCount, TracksAnswer answer) override
    {
        m_client->getMixTracks(mixId, maxCount, std::move(answer));
    }

private:
    std::shared_ptr<Streaming::TidalClient> m_client;
};

}  // namespace

TracksOfMyMixListModel::TracksOfMyMixListModel(AppController* appController, ListModelMode mode,
                                               Streaming::Service serviceOfMix, std::string mixIdOfList,
                                               std::shared_ptr<Data::LibraryPreferences> preferences,
                                               ClientLookup client)
    : TracksListModel(appController, mode, nullptr), mixId(std::move(mixIdOfList)),
      m_preferences(std::move(preferences)), m_client(std::move(client))
{
    // An inherited member cannot stand in the initializer list, so it is set here; the fetch and
    // the column preferences both depend on it.
    service = serviceOfMix;
}

TracksOfMyMixListModel::ClientLookup TracksOfMyMixListModel::registryClient(
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry)
{
    return [registry]() -> std::shared_ptr<MixTracksClient> {
        // The lookup may outlive the registry, so it holds it weakly and locks it only for this
        // call. A client of another type fails the cast and counts as none.
        const auto alive = registry.lock();
        auto tidal = alive ? std::dynamic_pointer_cast<Streaming::TidalClient>(alive->tidalClient()) : nullptr;
        if (!tidal) return nullptr;
        return std::make_shared<TidalMixTracksClient>(std::move(tidal));
    };
}

void TracksOfMyMixListModel::prepare()
{
    showAlbumCovers = m_preferences && m_preferences->getTrackListShowAlbumCovers();
}

void TracksOfMyMixListModel::fetchTracks(std::function<void(bool)> done)
{
    // An unset service compares unequal to TIDAL and so fails too. The lookup is tested before the
    // call because calling an empty std::function throws.
    auto client = service == Streaming::Service::TIDAL && m_client ? m_client() : nullptr;
    if (!client) {
        done(false);
        return;
    }
    std::weak_ptr<ListModel> weak = weak_from_this();
    client->getMixTracks(
        mixId, client->maxItemCount(), [weak, done](bool ok, std::int64_t, std::vector<Data::Track> tracks) {
            // This check only spares work. The model can still go before the posted task runs, so
            // that task locks the pointer again.
            if (weak.expired()) return;
            if (!ok) {
                Util::postTask(Util::TaskQueue::main, [weak, done] {
                    if (weak.lock()) done(false);
                });
                return;
            }
            double seconds = 0.0;
            auto received = std::make_shared<std::vector<Row>>();
            received->reserve(tracks.size());
            for (auto& track : tracks) {
                // The length is read before the track is moved into its row.
                seconds += track.totalTime;
                received->push_back(std::make_shared<const Data::Track>(std::move(track)));
            }
            Util::postTask(Util::TaskQueue::main, [weak, done, received, seconds] {
                const auto alive = std::static_pointer_cast<TracksOfMyMixListModel>(weak.lock());
                if (!alive) return;
                auto& model = *alive;
                model.rows = std::move(*received);
                // The counts come from the rows received, not from the total the service reported:
                // 80 tracks out of a reported 100 give 80 for both.
                model.totalCount = model.requestedCount = model.rows.size();
                model.totalDuration = seconds;
                std::vector<std::string> lines{Util::infoLineTracks(static_cast<std::int64_t>(model.rows.size()))};
                // A total of zero adds no duration line; fractions are dropped, so 754.6 is
                // formatted as 754 seconds.
                if (seconds != 0.0) lines.push_back(Util::formatDuration(static_cast<std::int64_t>(seconds)));
                model.onBreadcrumbChanged(lines);
                done(true);
            });
        });
}

std::string TracksOfMyMixListModel::readColumnsPreference() const
{
    return m_preferences && service ? m_preferences->getTrackListColumnsStreamingTrackList(*service) : std::string();
}

void TracksOfMyMixListModel::writeColumnsPreference(const std::string& layout)
{
    if (m_preferences && service) m_preferences->setTrackListColumnsStreamingTrackList(*service, layout);
}

}  // namespace Corvelane::Controller
