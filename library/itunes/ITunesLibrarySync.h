// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one object through which the library follows the iTunes/Music library: its state, the
// stop request the running pass polls, its callbacks and the list of volumes that hold
// iTunes tracks. One per library database.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace xplatform {
class Semaphore;
}

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Platform {
class ITunesLibraryReader;
}

namespace Corvelane::ITunes {

enum class ITunesSyncState : std::int32_t { Idle = 0, Synchronising = 1, RemovingITunesTracks = 2 };

// The kinds of the background activity lines, in the numbering of the settings' list.
inline constexpr int kImportActivity = 3;
inline constexpr int kExportActivity = 4;
inline constexpr int kRemovalActivity = 5;

// A volume that holds iTunes tracks: its mount point and the device value its tracks carry
// in `location_dev_or_strmid`.
struct ITunesDeviceEntry {
    std::string mountPath;
    std::string uuid;
    bool operator==(const ITunesDeviceEntry&) const = default;
};

class ITunesLibrarySync {
public:
    // Idle, no stop requested, an empty device list, callbacks that do nothing. Any thread.
    static std::shared_ptr<ITunesLibrarySync> create(Data::LibraryDatabase* database,
                                                     std::shared_ptr<Data::LibraryPreferences> preferences);

    // Called on the main thread when a pass or the removal starts and when it ends.
    std::function<void()> onStateChanged = [] {};
    // Called on the main thread at the end of a pass that found no earlier synchronisation.
    std::function<void()> onFirstSyncCompleted = [] {};

    // The background activity lines of a pass and of the removal, each opened with its kind
    // (kImportActivity, kExportActivity, kRemovalActivity) and total, given done counts and
    // closed. Main thread. By default no line is shown and every line is -1.
    std::function<std::int64_t(int kind, double total)> beginActivity = [](int, double) -> std::int64_t { return -1; };
    std::function<void(std::int64_t line, double done)> reportActivity = [](std::int64_t, double) {};
    std::function<void(std::int64_t line)> endActivity = [](std::int64_t) {};
    // Called on the main thread, after `onStateChanged`, when a pass could not read the
    // iTunes/Music library.
    std::function<void()> onCannotOpen = [] {};

    // Where the pass reads the iTunes/Music library; a reader that cannot open it by default.
    std::shared_ptr<Platform::ITunesLibraryReader> libraryReader;
    // Runs a main-thread step; the main queue by default.
    std::function<void(std::function<void()>)> postToMain;
    // Runs a main-thread step and waits for its answer. Pass and removal threads only: the
    // main thread never waits for them, so this cannot deadlock.
    std::int64_t callOnMain(const std::function<std::int64_t()>& step) const;

    Data::LibraryDatabase* database() const { return m_database; }
    const std::shared_ptr<Data::LibraryPreferences>& preferences() const { return m_preferences; }
    const std::shared_ptr<xplatform::Semaphore>& stopSemaphore() const { return m_stopSemaphore; }

    ITunesSyncState state() const { return static_cast<ITunesSyncState>(m_state.load()); }
    // Moves from Idle to `running`; false (nothing changed) when something already runs.
    // Main thread.
    bool begin(ITunesSyncState running);
    // Back to Idle, then `onStateChanged`, `andThen` when given, and whatever completion
    // `stop` left. Main thread.
    void finish(const std::function<void()>& andThen = {});

    // When idle, calls `completion` at once on this thread. Otherwise every later poll of
    // the stop request succeeds, and `completion` (replacing an earlier one, which is
    // dropped uncalled) runs at the end of what runs. Any thread.
    void stop(std::function<void()> completion);
    // Whether a stop was requested; never blocks. Any thread.
    bool stopRequested() const;
    // A new pass forgets the stop request of the one before. Any thread.
    void clearStopRequest();

    // The device list, copied under its lock: the rebuild runs on the database thread while
    // relocation reads and changes it from the volume observer. Any thread.
    std::vector<ITunesDeviceEntry> deviceTable() const;
    void setDeviceTable(std::vector<ITunesDeviceEntry> devices);
    // A volume mounted at `mountPath` with `uuid`: when the first entry of that mount path
    // knows another device value, the iTunes tracks and the albums of that value move to
    // `uuid`, and the entry follows once they have. Caller's thread (blocks on the
    // database thread).
    void relocateITunesDeviceUuids(const std::string& mountPath, const std::string& uuid);

private:
    ITunesLibrarySync() = default;

    Data::LibraryDatabase* m_database = nullptr;
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    std::shared_ptr<xplatform::Semaphore> m_stopSemaphore;
    std::atomic<std::int32_t> m_state{0};

    mutable std::mutex m_mutex;  // guards the two below
    std::function<void()> m_stopCompletion;
    std::vector<ITunesDeviceEntry> m_deviceTable;
};

}  // namespace Corvelane::ITunes
