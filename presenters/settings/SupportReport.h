// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The support report: a plain-text description of the running system (version, machine,
// network, signal processing, library and its synchronisation, remote server, streaming
// services, appearance, audio outputs) for the debug information, the remote route and the
// support mail. It is written from a snapshot taken on the main queue, so composing it reads
// nothing another thread changes. It names paths, user names and the server's address, but
// never a token, password, pairing key or signed stream address: none is in the snapshot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Data {
class LocalLibraryMediaSync;
}

namespace Corvelane::Streaming {
class StreamingServiceRegistry;
}

namespace Corvelane::Settings {

// A list that snapshots share: copying a snapshot copies a pointer, and changing one copy
// first gives it a list of its own, so no other snapshot sees the change. Two lists are equal
// when they hold equal items; sharing one list answers that at once.
template <class T>
class SharedReportList {
public:
    SharedReportList() = default;
    SharedReportList(std::initializer_list<T> items) : m_items(std::make_shared<std::vector<T>>(items)) {}
    explicit SharedReportList(std::vector<T> items) : m_items(std::make_shared<std::vector<T>>(std::move(items))) {}

    const std::vector<T>& items() const { return m_items ? *m_items : emptyItems(); }
    auto begin() const { return items().begin(); }
    auto end() const { return items().end(); }
    std::size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const T& operator[](std::size_t i) const { return items()[i]; }

    // The list to change, copied first while another snapshot shares it. Only on the thread
    // that holds this snapshot.
    std::vector<T>& edit()
    {
        if (!m_items || m_items.use_count() > 1) m_items = std::make_shared<std::vector<T>>(items());
        return *m_items;
    }
    T& operator[](std::size_t i) { return edit()[i]; }
    void push_back(T item) { edit().push_back(std::move(item)); }

    bool operator==(const SharedReportList& other) const
    {
        return m_items == other.m_items || items() == other.items();
    }

private:
    static const std::vector<T>& emptyItems()
    {
        static const std::vector<T> none;
        return none;
    }
    std::shared_ptr<std::vector<T>> m_items;
};

struct SupportReportState {
    std::string versionText;  // "1.0.0 (1)"
    std::string osVersionText;  // "Linux 12"
    std::uint64_t physicalMemoryBytes = 0;

    struct Network {
        bool checking = false;
        bool up = false;

        bool operator==(const Network&) const = default;
    };
    std::optional<Network> network;  // none: no network watch

    // The user defaults the signal-processing block reads (absent ones read as 0); present
    // only while the audio settings exist.
    struct Processing {
        std::int64_t invertPolarity = 0;
        std::int64_t invertPolarityByTrackComment = 0;
        std::int64_t useAudioUnits = 0;
        std::int64_t realtimeAudioUnits = 0;
        bool useV3Api = false;
        std::string effectsDescription;
        std::int64_t converterModelIndex = 0;
        std::int64_t forceUpsamplingType = 0;
        // "CustomSrc<rate>" for 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000.
        std::array<std::int64_t, 8> customTargets{};
        std::int64_t dsdUpsamplingTarget = 0;
        std::int64_t dsdFilterType = 0;
        double r8bBandwidth = 0;
        double r8bStopBandAttenuation = 0;
        std::int64_t r8bPhaseLinear = 0;
        double soxBandwidth = 0;
        std::int64_t soxFilterLength = 0;
        double soxAntiAliasing = 0;
        std::int64_t soxPhase = 0;
        double volumeMaxLevel = 0;
        std::int64_t replayGainNormalization = 0;
        std::int64_t volumeControlType = 0;

        bool operator==(const Processing&) const = default;
    };
    std::optional<Processing> processing;

    struct SyncFolder {
        std::string path;
        bool automatic = false;
        bool offline = false;

        bool operator==(const SyncFolder&) const = default;
    };
    struct SyncRequest {
        std::string folder;
        bool deep = false;
        bool aborting = false;
        std::vector<std::string> onlyFolders;
        std::string status;

        bool operator==(const SyncRequest&) const = default;
    };
    struct Library {
        std::vector<SyncFolder> folders;
        bool hasITunesSync = false;
        std::optional<std::int64_t> lastITunesSync;  // seconds since 1970
        std::string databasePath;
        std::vector<SyncRequest> syncing;
        // Shared with the synchroniser's last copy while its queue is unchanged: a long
        // queue is not copied again for every report.
        SharedReportList<SyncRequest> queued;
        std::uint64_t fingerprintIndex = 0;
        std::uint64_t fingerprintTotal = 0;
        std::string fingerprintTrack;
        std::uint64_t tracksWithoutMbid = 0;

        bool operator==(const Library&) const = default;
    };
    std::optional<Library> library;  // none: no local library settings

    struct Server {
        std::string host;
        std::uint16_t port = 0;

        bool operator==(const Server&) const = default;
    };
    std::optional<Server> remoteServer;  // none: no remote owner or no server

    struct StreamingAccount {
        std::string label;  // "Qobuz", "HRA-Streaming", "TIDAL"
        bool loggedIn = false;
        std::string userName;

        bool operator==(const StreamingAccount&) const = default;
    };
    // None: no streaming settings. Only services with stored credentials are listed.
    std::optional<std::vector<StreamingAccount>> streaming;

    struct Appearance {
        bool darkMode = false;
        bool largeFont = false;
        std::string language;
        bool albumCoversInTrackLists = false;
        std::vector<std::string> sourceListOrder;
        std::string startupView;
        bool localExtendedInSourceList = false;
        bool mediaKeys = false;
        bool mediaKeysForVolume = false;
        bool appleRemote = false;
        std::uint64_t pairedRemotes = 0;
        bool pairingCodeRequired = false;
        bool screenSaverDisabled = false;

        bool operator==(const Appearance&) const = default;
    } appearance;

    // The outputs' diagnostics texts, full (for the active one) and brief; an absent output
    // has none.
    struct OutputTexts {
        std::string full;
        std::string brief;

        bool operator==(const OutputTexts&) const = default;
    };
    struct Devices {
        std::string lastError;
        // 0 local, 1 UPnP, 2 Chromecast; none when the selected device could not be read (or
        // the engine went away at the second look): the failure form of the section.
        std::optional<int> selectedKind;
        OutputTexts local;
        std::optional<OutputTexts> upnp;
        std::optional<OutputTexts> chromecast;

        bool operator==(const Devices&) const = default;
    };
    std::optional<Devices> devices;  // none: no playback controller or no engine

    // Two snapshots that are equal give the same report.
    bool operator==(const SupportReportState&) const = default;
};

// The report's text. Any thread.
std::string composeSupportReport(const SupportReportState& state);

// The snapshot of the running application: it reads the clients and presenters that exist,
// makes none, asks nothing to load, and holds the folder synchroniser's lock only while it
// copies its requests. `registry` holds the streaming clients (none: no service is listed).
// Main thread.
SupportReportState takeSupportReportState(Controller::AppController& app,
                                          const std::shared_ptr<Streaming::StreamingServiceRegistry>& registry);

// Copies the folder synchroniser's running and queued requests into `library`, holding its
// request lock only for the copy. Any thread.
void copySupportReportSyncRequests(const Data::LocalLibraryMediaSync& sync, SupportReportState::Library& library);

// The memory line's amount: whole GiB when the size is a whole number of GiB at MiB
// resolution, else GiB with one decimal ("16", "15.5").
std::string supportReportMemoryText(std::uint64_t bytes);

// The 24-character local-time form of a time ("Wed Jan  3 04:05:06 2024"), read with the
// reentrant conversion.
std::string supportReportTimeText(std::int64_t secondsSince1970);

}  // namespace Corvelane::Settings
