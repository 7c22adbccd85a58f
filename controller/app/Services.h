#pragma once
// The long-lived services the start-up creates once the library is open. Those of parts of
// the program not built yet are stand-ins, named as such, holding what the set-up gives
// them; each gives way to the real service when that exists.

#include "foundation/records/SourceListItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xplatform {
class Semaphore;
}

namespace Corvelane::Data {
class FavoritesIndex;
class LocalLibraryMediaSync;
}

namespace Corvelane::Audio {
class AudioHardware;
}

namespace Corvelane::Controller {

class PlayQueue;

// Stand-in for the playback controller: keeps the handlers the set-up installs; the play
// queue has nothing to restore and the network discovery has nothing to find.
struct PlaybackControllerStandIn {
    // The queue the lists show and edit; starting playback at one of its tracks is recorded.
    std::shared_ptr<PlayQueue> playQueue;
    std::vector<std::pair<std::size_t, std::string>> playQueueIndexCalls;
    void playQueueIndex(std::size_t index, bool, const std::string& message)
    {
        playQueueIndexCalls.emplace_back(index, message);
    }

    std::function<void(std::uint32_t notification, std::int64_t value)> listNotificationHandler;
    std::function<void()> audioDeviceListHandler;
    std::function<void(bool playing)> playingStateHandler;
    std::function<void(const std::string& item, bool favorite)> favoriteHandler;
    bool hdAnalysisAvailable = false;
    bool playQueueRestored = false;
    bool integratedMode = false;
    bool networkDiscoveryStarted = false;

    void restorePlayQueue(bool integrated);
    // Runs the continuation on the main queue, as the discovery does once it has started.
    void startNetworkDiscovery(std::function<void()> continuation);
};

// Stand-in for the iTunes/Music synchronisation: holds its device list and change handler.
struct ITunesLibrarySyncStandIn {
    std::vector<std::pair<std::string, std::string>> devices;  // (mount path, device identity)
    std::function<void()> changeHandler;
    std::shared_ptr<xplatform::Semaphore> semaphore;
};

// Stand-in for the acoustic fingerprinter: registered as a library change listener.
struct AudioFingerprinterStandIn {
    std::uint64_t listenerHandle = 0;
    bool listenerRegistered = false;
    std::shared_ptr<xplatform::Semaphore> semaphore;
};

// Stand-in for the batch analysis queue.
struct BatchAnalysisQueueStandIn {
    int jobCount = 0;
    std::shared_ptr<xplatform::Semaphore> semaphore;
};

// Stand-in for the streaming service registry: it holds the real favourites index, but no
// service can sign in yet.
struct StreamingServiceRegistryStandIn {
    std::shared_ptr<Data::FavoritesIndex> favoritesIndex;
    bool hasCredentials(int) const { return false; }
};

// Stand-in for the sidebar presenter: the entries the set-up builds and the active search
// sources it restores.
struct SourceListPresenterStandIn {
    std::vector<Data::SourceListItem> entries;
    std::vector<std::uint32_t> activeSearchSources;
    std::uint64_t listenerHandle = 0;
    bool listenerRegistered = false;
};

struct PlaylistsPanelPresenterStandIn {
    bool expandedRowsRestored = false;
};

struct FiltersEditorPresenterStandIn {
    std::int64_t dockingState = 0;
    std::uint64_t listenerHandle = 0;
    bool listenerRegistered = false;
};

struct SortEditorPresenterStandIn {
    bool visible = false;
};

struct Services {
    std::shared_ptr<PlaybackControllerStandIn> playbackController = std::make_shared<PlaybackControllerStandIn>();
    // The program's audio device layer (ALSA); a test may put its own device here first.
    std::shared_ptr<Audio::AudioHardware> audioHardware;
    std::shared_ptr<Data::LocalLibraryMediaSync> folderSync;
    std::shared_ptr<ITunesLibrarySyncStandIn> iTunesSync;
    std::shared_ptr<AudioFingerprinterStandIn> fingerprinter;
    std::shared_ptr<BatchAnalysisQueueStandIn> batchAnalysis;
    std::shared_ptr<StreamingServiceRegistryStandIn> streamingRegistry;
    std::shared_ptr<SourceListPresenterStandIn> sourceList;
    std::shared_ptr<PlaylistsPanelPresenterStandIn> playlistsPanel;
    std::shared_ptr<FiltersEditorPresenterStandIn> filtersEditor;
    std::shared_ptr<SortEditorPresenterStandIn> sortEditor;
};

}  // namespace Corvelane::Controller
