// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The player's own queue: its tracks in stored order, a shuffle order, repeat, the playing
// and the loading position, the content edits with their undo entries, the saved form and
// the fetching of sources for the output.
//
// The content is an immutable list of shared records: an edit builds a new list and keeps
// the old one as its undo snapshot. The lists share the chunks an edit did not touch, so a
// hundred undoable edits of a long queue cost little more than the queue itself. A library track read
// back from the saved queue stays an id-only entry until a record of it is asked for.

#include "controller/queue/ChunkedList.h"
#include "controller/queue/PlayQueue.h"
#include "controller/queue/QueueEntry.h"
#include "controller/queue/ShuffleSource.h"
#include "foundation/records/JsonTypes.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
}

namespace Corvelane::Controller {

class StreamLocationResolver;
class UndoStack;

class LocalPlayQueue final : public PlayQueue {
public:
    using TrackRef = QueueEntry;
    using TrackList = ChunkedList<TrackRef>;
    using Snapshot = std::shared_ptr<const TrackList>;
    // Turns opened or dropped paths into track records (folders enumerated; sorted unless
    // keepOrder). Called on the calling thread.
    using FileImporter = std::function<std::vector<Data::Track>(const std::vector<std::string>& paths, bool keepOrder)>;

    // The queue must be owned by a shared pointer: its posted jobs hold weak references.
    // `shuffleSource` defaults to the system's entropy.
    static std::shared_ptr<LocalPlayQueue> create(Data::LibraryDatabase* database, UndoStack* undoStack,
                                                  std::shared_ptr<StreamLocationResolver> registry,
                                                  std::unique_ptr<ShuffleSource> shuffleSource = nullptr);
    ~LocalPlayQueue() override;

    // --- the interface ---
    bool setShuffleMode(bool on) override;
    bool setRepeatMode(int mode) override;
    void rewindLoadIndex() override;
    std::optional<Data::Track> playingTrack() const override;
    // The tile the playing entry was started from, while a track plays. Tracks added later
    // (one by one, or another tile's "play next") name none, so it ends where its tracks end.
    std::shared_ptr<const VignetteItem> playingSource() const override;
    std::size_t count() const override;
    // A copy of the record; an id-only library record is completed from the library first
    // (waiting for the database thread). Out of range: an id-only record with id 0.
    Data::Track trackAt(std::size_t trackIndex) override;
    std::optional<std::size_t> previousIndex(std::size_t trackIndex) override;
    std::optional<std::size_t> nextIndex(std::size_t trackIndex) override;
    std::size_t playOrderPosition(std::size_t trackIndex) const override;
    std::size_t trackIndexAtPosition(std::size_t position) const override;
    void fetchNextTrackSource(TrackSourceCallback done) override;
    void fetchCurrentTrackSource(TrackSourceCallback done) override;
    void fetchTrackSource(std::size_t trackIndex, TrackSourceCallback done) override;
    ArtworkResult playingTrackArtwork() override;
    std::string nextTrackTitle() override;

    // --- content edits (any thread; each takes the queue's lock for its whole run) ---
    // Replaces the content. With `play` and startIndex < count, asks the controller to start
    // there; with shuffle, `startFirst` makes that track the first of the order. `source`:
    // the tile the tracks were started from, kept by each of them (see playingSource).
    void setTracks(std::vector<Data::Track> tracks, std::size_t startIndex, bool play,
                   std::optional<std::string> undoName, bool reshuffle = false, bool startFirst = true,
                   std::shared_ptr<const VignetteItem> source = nullptr);
    // Inserts before `index` (clamped to the end). `silent` keeps the controller from being
    // told that the playing or next track moved.
    void insertTracksAt(std::vector<Data::Track> tracks, std::size_t index, std::optional<std::string> undoName,
                        bool silent);
    // Adds after the listened part: before the autoplay block, which is then dropped, unless
    // the playing track lies inside it.
    void appendTracks(std::vector<Data::Track> tracks, std::optional<std::string> undoName, bool silent);
    // Replaces the block a streaming service appended as a continuation. No undo entry.
    void replaceAutoplayTracks(std::vector<Data::Track> tracks);
    // Inserts after the playing track; with shuffle, the first of them plays next.
    void playNext(std::vector<Data::Track> tracks);
    // Empties the queue, or keeps only the playing track.
    void prune(bool keepCurrent);
    // Removes the given track indices (ascending); with shuffle the others keep their
    // relative play order. One undo entry under `undoName`. Out-of-range indices are ignored.
    void removeTracks(const std::vector<std::size_t>& trackIndices, const std::string& undoName);
    // Makes the list basis[order[0]], basis[order[1]], ... as one edit undoable under
    // `undoName`; indexes past the basis are skipped. Refused (false, nothing changed) when
    // the content is no longer `basis`, so an order worked out on an older list never drops
    // or repeats tracks added since. The entries are shared, never copied.
    bool setTrackOrder(const Snapshot& basis, const std::vector<std::size_t>& order, const std::string& undoName);
    // The body of every undo and redo of the content: records the current list as the
    // opposite action, then puts `snapshot` back.
    void restoreTracks(const Snapshot& snapshot);
    // Re-establishes the play order and the playing and loading positions after the content
    // changed from `previous`, and tells the controller what moved. Caller holds the lock.
    void applyTracksChange(const Snapshot& previous, bool notify, std::size_t insertPosition, bool inserted,
                           bool reshuffle);

    // --- the playing track, files, saved form, queries ---
    // Replaces the copy of the playing track and, with `alsoEntry`, the queued entry of the
    // same item at the playing index.
    void updateTrack(const std::optional<Data::Track>& track, bool alsoEntry);
    // Tracks opened from files: appended when the queue is active, else kept until activate().
    // Appended while the player is idle, they become the playing tracks and playback starts
    // from the first of them. True when appended.
    bool addTracksFromFiles(const std::vector<std::string>& paths);
    // After the saved queue is back: appends what was opened meanwhile and plays its first;
    // from then on the queue follows the library's rewrites of its tracks. Main thread.
    void activate();
    // Stops following the library. Main thread.
    void deactivate() override;
    // The library rewrote tracks the queue holds (a title saved in the metadata panel, a
    // scan): their entries let go of the records they were queued with, so that the queue's
    // rows and the next load read what the library holds now, and the queue's views are told.
    // Whether an entry changed. Main thread.
    bool libraryTracksChanged(const Data::DbChangeSet& changes);
    // The saved form: one compact array, library tracks in their short form.
    void toJson(Data::JsonWriter& writer) const;
    std::string savedText() const;
    // The library rows the saved form names by id: those of the queue now, and those of a
    // saved text (any element with a "track_id"; text that is not an array names none).
    std::set<std::int64_t> savedLibraryIds() const;
    static std::set<std::int64_t> libraryIdsInSavedText(const std::string& text);
    // Refills from a saved array. Elements that cannot be read are skipped, so one damaged
    // element costs one track, not the queue. Returns the index the saved index
    // `savedPlayingIndex` now has (the next readable track when that one was skipped).
    std::size_t restoreFromJson(const Data::JsonValue& array, std::size_t savedPlayingIndex = 0);
    // The same from text; text that is not a JSON array leaves the queue empty.
    std::size_t restoreFromText(const std::string& text, std::size_t savedPlayingIndex = 0);
    // Up to 50 tracks of one service, backwards in play order from before the autoplay block.
    std::vector<Data::Track> tracksFrom(Streaming::Service service);
    std::size_t remainingCount();
    double remainingDuration();

    // The queue's recursive lock, also for callers that read several members as one state.
    // Work that must run outside it (hooks that may re-enter the queue from another thread)
    // waits until the outermost holder lets go.
    class Lock {
    public:
        explicit Lock(const LocalPlayQueue& queue) : m_queue(const_cast<LocalPlayQueue&>(queue))
        {
            m_queue.m_mutex.lock();
            ++m_queue.m_lockDepth;
        }
        ~Lock()
        {
            std::vector<std::function<void()>> jobs;
            if (--m_queue.m_lockDepth == 0) jobs.swap(m_queue.m_unlockJobs);
            m_queue.m_mutex.unlock();
            for (auto& job : jobs) job();
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        LocalPlayQueue& m_queue;
    };


    // --- state for the list model and the controller ---
    Snapshot tracksSnapshot() const;
    std::vector<std::size_t> playOrderCopy() const;
    std::size_t autoplayCount() const;
    UndoStack* undoStack() const { return m_undoStack; }
    std::recursive_mutex& mutex() const { return m_mutex; }
    // The controller shuts the audio system down: every fetch in flight is void.
    void bumpLoadGeneration() { m_loadGeneration.fetch_add(1); }
    std::uint64_t loadGeneration() const { return m_loadGeneration.load(); }
    // Searches for the next source still running on workers (0 once each has ended).
    std::size_t activeSearchCount() const;

    // The search for the next track ran past the end without repeat (worker thread).
    std::function<void()> endOfQueueCallback = [] {};
    // A track was passed over because nothing is at its file's place any more; the address
    // the file had. Main thread.
    std::function<void(const std::string& location)> fileMissingCallback = [](const std::string&) {};
    // More continuation tracks are wanted after `countBeforeAutoplay` tracks. Called on the
    // editing thread once the queue's lock is released.
    std::function<void(std::size_t)> autoplayNeededCallback = [](std::size_t) {};
    FileImporter fileImporter;

private:
    LocalPlayQueue(Data::LibraryDatabase* database, UndoStack* undoStack,
                   std::shared_ptr<StreamLocationResolver> registry, std::unique_ptr<ShuffleSource> source);

    TrackList& m_mutableTracks();
    void m_setContent(TrackList tracks);
    // Puts restored entries in place of the content, shuffled again when the user left
    // shuffle on.
    void m_restoreContent(TrackList content, std::size_t skipped);
    // The body of setTracks, for content that is already a list of entries.
    void m_replaceContent(TrackList content, std::size_t startIndex, bool play, std::optional<std::string> undoName,
                          bool reshuffle, bool startFirst);
    void m_pushUndo(const std::optional<std::string>& name, const Snapshot& previous);
    // `tracks` as the undo history keeps them: library tracks by id, the rest as they are.
    Snapshot m_lightSnapshot(const Snapshot& tracks) const;
    void m_postQueueChanged(bool startPlaying, bool keepViews);
    void m_post(std::function<void(LocalPlayQueue&)> job);
    void m_afterUnlock(std::function<void()> job);
    void m_updatePlayOrder(std::size_t previousCount, std::size_t insertPosition, bool inserted, bool reshuffle);
    std::optional<std::size_t> m_nextIndexAfter(std::size_t trackIndex) const;
    void m_fetch(std::size_t trackIndex, TrackSourceCallback done, std::function<void()> dropped);

    std::shared_ptr<StreamLocationResolver> m_registry;
    mutable std::recursive_mutex m_mutex;
    int m_lockDepth = 0;
    std::vector<std::function<void()>> m_unlockJobs;
    UndoStack* const m_undoStack;
    Snapshot m_tracks;
    std::vector<Data::Track> m_pendingTracks;
    std::vector<std::size_t> m_playOrder;
    std::optional<Data::Track> m_playingTrackCopy;
    std::optional<Data::Track> m_loadingTrackCopy;
    std::atomic<std::uint64_t> m_loadGeneration{0};
    std::atomic<std::size_t> m_searches{0};
    std::size_t m_autoplayCount = 0;
    std::unique_ptr<ShuffleSource> m_shuffleSource;
    std::optional<std::uint64_t> m_libraryListener;
};

}  // namespace Corvelane::Controller
