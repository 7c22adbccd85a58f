// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The long-lived services the start-up creates once the library is open. Those of parts of
// the program not built yet are stand-ins, named as such, holding what the set-up gives
// them; each gives way to the real service when that exists.

#include "controller/app/PresenterPorts.h"
#include "controller/app/SourceListPort.h"
#include "foundation/records/SourceListItem.h"
#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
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

namespace Corvelane::Streaming {
class StreamingServiceRegistry;
}

namespace Corvelane::Online {
class AudioFingerprinter;
}

namespace Corvelane::Platform {
class ITunesLibraryReader;
}

namespace Corvelane::ITunes {
class ITunesLibrarySync;
}

namespace Corvelane::Controller {

class InfraredRemote;
class MprisBridge;
class ScriptingBridge;
class PlaybackController;

// A service's stop at quit: `stopped` runs once it has stopped, on any thread, at once when
// it was not running.
using StopOperation = std::function<void(std::function<void()> stopped)>;
inline void stopAtOnce(std::function<void()> stopped)
{
    stopped();
}

// Stand-in for the batch analysis queue.
struct BatchAnalysisQueueStandIn {
    int jobCount = 0;
    std::shared_ptr<xplatform::Semaphore> semaphore;
    // Tracks still queued (read under the queue's lock); any thread.
    std::function<std::size_t()> queuedTracks = [] { return std::size_t{0}; };
    // Asks the worker to stop after its current track; any thread.
    std::function<void()> requestStop = [] {};
};

struct Services {
    // Made by the set-up once the library is open; a test may put its own here first.
    std::shared_ptr<PlaybackController> playbackController;
    // The player on the desktop's media controls; empty without a session bus.
    std::shared_ptr<MprisBridge> mediaControls;
    // The infrared remote control's receivers, read while "UseAppleRemote" is on.
    std::shared_ptr<InfraredRemote> infraredRemote;
    std::shared_ptr<ScriptingBridge> scripting;
    // The program's audio device layer (ALSA); a test may put its own device here first.
    std::shared_ptr<Audio::AudioHardware> audioHardware;
    std::shared_ptr<Data::LocalLibraryMediaSync> folderSync;
    std::shared_ptr<ITunes::ITunesLibrarySync> iTunesSync;
    // The exported iTunes/Music library file the user named; not available without one.
    std::shared_ptr<Platform::ITunesLibraryReader> iTunesLibrary;
    // The background identification of library tracks; it hears the library's inserted tracks
    // itself. `stopFingerprinter` is its stop at quit.
    std::shared_ptr<Online::AudioFingerprinter> fingerprinter;
    StopOperation stopFingerprinter = stopAtOnce;
    std::shared_ptr<BatchAnalysisQueueStandIn> batchAnalysis;
    // Creates and keeps the streaming clients; also the source of web pictures.
    std::shared_ptr<Streaming::StreamingServiceRegistry> streamingRegistry;
    // The sidebar; the composition root makes its presenter.
    std::shared_ptr<SourceListPort> sourceList;
    // The library's playlists without a window; the window's panel replaces it.
    std::shared_ptr<PlaylistsPanelPresenter> playlistsPanel;
    // The filters editor the composition root made, and its library change listener.
    std::shared_ptr<FiltersEditorPort> filtersEditor;
    std::uint64_t filtersEditorListener = 0;
    bool filtersEditorListening = false;
    // The sort editor the composition root made; none without one.
    std::shared_ptr<SortEditorPort> sortEditor;
    // What the start says of a save of tags the last session did not finish, once the
    // program stands; empty when there is nothing to say.
    std::string tagSavesCutShortNotice;
};

}  // namespace Corvelane::Controller
