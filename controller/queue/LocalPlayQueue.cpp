// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/queue/LocalPlayQueue.h"

#include "controller/app/UndoStack.h"
#include "controller/queue/OpenedFilesImport.h"
#include "controller/queue/StreamLocationResolver.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>

namespace Corvelane::Controller {

using Data::Track;
using Data::TrackType;

// Keeps a play queue's tracks, shuffle order and playing-track copy under one lock, and works out
// neighbours and what remains from them. The lock is taken again by nested calls, so it has to be
// re-entrant. Tracks live in a shared list that is copied before an edit whenever a snapshot still
// holds it. Changes are made under the lock and announced after it is released, by a direct
// callback or a job posted to the main thread. Instances need a shared_ptr owner, because posted
// jobs and the library listener hold the queue weakly.
std::shared_ptr<LocalPlayQueue> LocalPlayQueue::create(Data::LibraryDatabase* database, UndoStack* undoStack,
                                                       std::shared_ptr<StreamLocationResolver> registry,
                                                       std::unique_ptr<ShuffleSource> shuffleSource)
{
    return std::shared_ptr<LocalPlayQueue>(
        new LocalPlayQueue(database, undoStack, std::move(registry), std::move(shuffleSource)));
}

// The list starts empty but never null, so readers dereference m_tracks without a check. A null
// shuffle source falls back to the system one.
LocalPlayQueue::LocalPlayQueue(Data::LibraryDatabase* database, UndoStack* undoStack,
                               std::shared_ptr<StreamLocationResolver> registry,
                               std::unique_ptr<ShuffleSource> source)
    : PlayQueue(database),
      m_registry(std::move(registry)),
      m_undoStack(undoStack),
      m_tracks(std::make_shared<const TrackList>()),
      m_shuffleSource(source ? std::move(source) : ShuffleSource::system())
{
    // Captures the database pointer and not the queue, so the database has to outlive this
    // function.
    fileImporter = [database](const std::vector<std::string>& paths, bool keepOrder) {
        return importOpenedPaths(paths, keepOrder, database);
    };
}

LocalPlayQueue::~LocalPlayQueue() = default;

// The job is dropped if the queue is gone by the time the main thread reaches it. Not usable from
// the constructor or destructor, where shared_from_this has no owner to share.
void LocalPlayQueue::m_post(std::function<void(LocalPlayQueue&)> job)
{
    std::weak_ptr<PlayQueue> weak = shared_from_this();
    Dispatch::runOnMain([weak, job = std::move(job)] {
        if (auto queue = weak.lock()) job(static_cast<LocalPlayQueue&>(*queue));
    });
}

void LocalPlayQueue::m_postQueueChanged(bool startPlaying, bool keepViews)
{
    m_post([startPlaying, keepViews](LocalPlayQueue& queue) { queue.queueChangedCallback(startPlaying, keepViews); });
}

void LocalPlayQueue::m_afterUnlock(std::function<void()> job)
{
    Lock lock(*this);
    m_unlockJobs.push_back(std::move(job));
}

// Call with the lock held and use the reference before releasing it. A count of 1 cannot rise
// meanwhile, as tracksSnapshot hands out new holders under the same lock.
LocalPlayQueue::TrackList& LocalPlayQueue::m_mutableTracks()
{
    // Copy on write: a snapshot held by an undo entry or a list model is never changed.
    if (m_tracks.use_count() > 1) m_tracks = std::make_shared<const TrackList>(*m_tracks);
    return const_cast<TrackList&>(*m_tracks);
}

// Holders of the former list keep it unchanged. The play order and the indices are not adjusted
// here; they stay the caller's concern.
void LocalPlayQueue::m_setContent(TrackList tracks)
{
    m_tracks = std::make_shared<const TrackList>(std::move(tracks));
}

// A fresh order is drawn only on the change from off to on; asking for on again keeps the current
// one. Turning shuffle off leaves m_playOrder filled, but the position lookups then ignore it.
bool LocalPlayQueue::setShuffleMode(bool on)
{
    Lock lock(*this);
    if (on && !shuffle) {
        const std::size_t n = m_tracks->size();
        m_playOrder.resize(n);
        // Starting from 0, 1, 2, ... puts each index in the order exactly once, which the search
        // in playOrderPosition relies on.
        for (std::size_t i = 0; i < n; ++i) m_playOrder[i] = i;
        shuffleTail(m_playOrder, 0, *m_shuffleSource);
    }
    shuffle = on;
    return true;
}

// Mode 1 makes the neighbour lookups wrap round, mode 2 makes them answer the same track, and any
// other value stops them at the ends.
bool LocalPlayQueue::setRepeatMode(int mode)
{
    repeatMode = mode;
    return true;
}

// Sends the loader back to the playing entry. With the copies dropped, playingTrack is empty and
// remainingCount counts that entry again until updateTrack supplies a track.
void LocalPlayQueue::rewindLoadIndex()
{
    {
        Lock lock(*this);
        loadIndex = playingIndex.load();
        loadPosition = playOrderPosition(playingIndex);
        m_loadingTrackCopy.reset();
        m_playingTrackCopy.reset();
    }
    m_postQueueChanged(false, true);
}

std::optional<Track> LocalPlayQueue::playingTrack() const
{
    Lock lock(*this);
    return m_playingTrackCopy;
}

std::shared_ptr<const VignetteItem> LocalPlayQueue::playingSource() const
{
    Lock lock(*this);
    const std::size_t current = playingIndex;
    // The index can lie past the end of a list that has become shorter.
    if (!m_playingTrackCopy || current >= m_tracks->size()) return nullptr;
    return (*m_tracks)[current].source();
}

std::size_t LocalPlayQueue::count() const
{
    Lock lock(*this);
    return m_tracks->size();
}

// Completes an id-only library entry on first need and stores the full record in the list. The
// database is read with the queue's lock held, so other users of the queue wait for it.
Track LocalPlayQueue::trackAt(std::size_t trackIndex)
{
    Lock lock(*this);
    if (trackIndex >= m_tracks->size()) return Track::loadById(database, 0, false);
    TrackRef entry = (*m_tracks)[trackIndex];
    auto record = entry.record();
    if (record->type == TrackType::libraryReference && record->track_id && database) {
        try {
            auto completed = std::make_shared<const Track>(Track::loadById(database, *record->track_id, true));
            // Goes through copy on write, so snapshots taken earlier keep the id-only entry.
            m_mutableTracks().set(trackIndex, entry.withRecord(completed));
            return *completed;
        } catch (const std::exception&) {
            // A row that is gone leaves the id-only record; its fetch then fails.
        }
    }
    return *record;
}

// The inverse of trackIndexAtPosition, by linear search. With the order 2, 0, 1, track 0 is at
// position 1. An index missing from the order counts as its own position.
std::size_t LocalPlayQueue::playOrderPosition(std::size_t trackIndex) const
{
    Lock lock(*this);
    if (!shuffle || trackIndex >= m_playOrder.size()) return trackIndex;
    auto found = std::find(m_playOrder.begin(), m_playOrder.end(), trackIndex);
    return found == m_playOrder.end() ? trackIndex : static_cast<std::size_t>(found - m_playOrder.begin());
}

// A position beyond the order comes back unchanged, so callers compare the result with the list's
// size.
std::size_t LocalPlayQueue::trackIndexAtPosition(std::size_t position) const
{
    Lock lock(*this);
    if (shuffle && position < m_playOrder.size()) return m_playOrder[position];
    return position;
}

// Reads only: the now-playing document asks for both neighbours each time it is refreshed,
// and that refresh follows every queue change, so a change posted from here would loop.
std::optional<std::size_t> LocalPlayQueue::previousIndex(std::size_t trackIndex)
{
    if (repeatMode == 2) return trackIndex;
    Lock lock(*this);
    const std::size_t n = m_tracks->size();
    std::size_t p = playOrderPosition(trackIndex);
    if (p == 0) {
        // One past the last position, so that the step back below lands on the last: with 3
        // tracks, p = 3 gives position 2.
        if (repeatMode == 1 && n > 0) p = n;
        else return std::nullopt;
    }
    std::size_t t = trackIndexAtPosition(p - 1);
    // A lone track that wraps round to itself has no neighbour.
    if (t == trackIndex) return std::nullopt;
    return t;
}

// With the order 2, 0, 1, track 1 is at position 2, so p becomes 3: repeat all wraps to position
// 0, track 2, and without repeat there is no next track.
std::optional<std::size_t> LocalPlayQueue::m_nextIndexAfter(std::size_t trackIndex) const
{
    if (repeatMode == 2) return trackIndex;
    Lock lock(*this);
    const std::size_t n = m_tracks->size();
    std::size_t p = playOrderPosition(trackIndex) + 1;
    if (p >= n) {
        if (repeatMode == 1 && n > 0) p = 0;
        else return std::nullopt;
    }
    std::size_t t = trackIndexAtPosition(p);
    if (t == trackIndex) return std::nullopt;
    return t;
}

std::optional<std::size_t> LocalPlayQueue::nextIndex(std::size_t trackIndex)
{
    return m_nextIndexAfter(trackIndex);
}

// Within one grouping the next track's own title is shown; on entering another grouping, the
// grouping's name is. May read the database through trackAt.
std::string LocalPlayQueue::nextTrackTitle()
{
    auto n = nextIndex(playingIndex);
    if (!n) return {};
    Track next = trackAt(*n);
    auto current = playingTrack();
    if (!next.grouping || !current) return next.title;
    if (!current->grouping) return *next.grouping;
    return *current->grouping == *next.grouping ? next.title : *next.grouping;
}

ArtworkResult LocalPlayQueue::playingTrackArtwork()
{
    // Pictures come with the artwork service; until it exists the transport shows none.
    return {};
}

void LocalPlayQueue::updateTrack(const std::optional<Track>& track, bool alsoEntry)
{
    bool identityChanged = false;
    {
        Lock lock(*this);
        // The second test runs only when both or neither have a value, so the copy can be
        // dereferenced whenever `track` is set.
        identityChanged = m_playingTrackCopy.has_value() != track.has_value()
            || (track && !m_playingTrackCopy->isSameItem(*track));
        m_playingTrackCopy = track;
        const std::size_t n = m_tracks->size();
        const std::size_t current = playingIndex;
        // The item is compared first because the list may have changed since the track was loaded;
        // another track's entry must not be overwritten.
        if (alsoEntry && track && current < n && (*m_tracks)[current].isSameItem(*track))
            m_mutableTracks().set(current, (*m_tracks)[current].withRecord(std::make_shared<const Track>(*track)));
        // Once playback enters the autoplay tail, those tracks become ordinary ones. With 10
        // tracks and a tail of 3, index 7 clears the count and index 6 does not.
        if (identityChanged && current + m_autoplayCount >= n) m_autoplayCount = 0;
    }
    if (identityChanged) m_postQueueChanged(false, true);
}

// Importing happens before the lock is taken. While the queue is inactive the tracks are kept for
// activate, replacing those already waiting, and the result is false.
bool LocalPlayQueue::addTracksFromFiles(const std::vector<std::string>& paths)
{
    std::vector<Track> tracks = fileImporter ? fileImporter(paths, false) : std::vector<Track>();
    if (tracks.empty()) return false;
    bool started = false;
    {
        Lock lock(*this);
        if (!active) {
            m_pendingTracks = std::move(tracks);
            return false;
        }
        // Handed over while nothing plays, the files play from the first of them; while
        // something plays they only follow it.
        const bool idle = isPlayerIdle && isPlayerIdle();
        const std::size_t n = m_tracks->size();
        // The place just before the autoplay tail: 10 tracks with a tail of 3 give 7. The
        // comparison keeps the unsigned subtraction from wrapping.
        const std::size_t first = n > m_autoplayCount ? n - m_autoplayCount : 0;
        appendTracks(std::move(tracks), std::nullopt, true);
        if (idle) {
            playingIndex = first;
            loadIndex = first;
            loadPosition = playOrderPosition(first);
            started = true;
        }
    }
    if (started) queueChangedCallback(true, false);
    return true;
}

// Registers the library listener once, however often it is called, then takes in the files that
// arrived while the queue was inactive.
void LocalPlayQueue::activate()
{
    if (database && !m_libraryListener) {
        std::weak_ptr<PlayQueue> weak = shared_from_this();
        m_libraryListener = database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto queue = weak.lock()) static_cast<LocalPlayQueue&>(*queue).libraryTracksChanged(changes);
        });
    }
    bool started = false;
    {
        Lock lock(*this);
        if (!m_pendingTracks.empty()) {
            const std::size_t n = m_tracks->size();
            const std::size_t first = n > m_autoplayCount ? n - m_autoplayCount : 0;
            appendTracks(std::move(m_pendingTracks), std::nullopt, true);
            // A moved-from vector's content is not guaranteed, and leftovers would be appended
            // again at the next activation.
            m_pendingTracks.clear();
            playingIndex = first;
            loadIndex = first;
            loadPosition = playOrderPosition(first);
            started = true;
        }
        // Set under the same lock that takes the pending tracks, so addTracksFromFiles cannot
        // leave files behind between the two steps.
        active = true;
    }
    if (started) queueChangedCallback(true, false);
}

void LocalPlayQueue::deactivate()
{
    if (database && m_libraryListener) database->removeChangeListener(*m_libraryListener);
    // Lets a later activate register again.
    m_libraryListener.reset();
    PlayQueue::deactivate();
}

// Turns entries whose library row was rewritten back into id-only references, so that trackAt
// reads the new row when one is next needed. The playing-track copy is left as it is.
bool LocalPlayQueue::libraryTracksChanged(const Data::DbChangeSet& changes)
{
    std::set<std::int64_t> rewritten;
    for (const auto& change : changes.updated) {
        std::string table = change.table;
        std::transform(table.begin(), table.end(), table.begin(), [](unsigned char c) { return std::tolower(c); });
        if (table == "tracks") rewritten.insert(change.rowid);
    }
    if (rewritten.empty()) return false;
    bool changed = false;
    {
        Lock lock(*this);
        for (std::size_t i = 0; i < m_tracks->size(); ++i) {
            // Held by value, since the set below replaces this very element while its source is
            // still wanted.
            const TrackRef entry = (*m_tracks)[i];
            const auto id = entry.savedLibraryId();
            if (entry.isIdOnly() || !id || !rewritten.count(*id)) continue;
            const auto record = entry.record();
            // The known duration is carried over, so remainingDuration needs no database read for
            // the entry.
            m_mutableTracks().set(i, TrackRef::libraryReference(database, record->objectSource, *id, record->totalTime)
                                         .withSource(entry.source()));
            changed = true;
        }
    }
    if (changed) m_postQueueChanged(false, false);
    return changed;
}

// Collects at most 50 tracks, walking the play order backwards from just before the autoplay tail:
// 10 tracks with a tail of 3 are visited from position 6 down to 0. Only matches go through
// trackAt, which may read the database.
std::vector<Track> LocalPlayQueue::tracksFrom(Streaming::Service service)
{
    Lock lock(*this);
    std::vector<Track> result;
    const std::size_t n = m_tracks->size();
    if (n <= m_autoplayCount) return result;
    for (std::size_t p = n - m_autoplayCount; p-- > 0 && result.size() < 50;) {
        std::size_t index = trackIndexAtPosition(p);
        if (index >= n) continue;
        const auto trackService = (*m_tracks)[index].service();
        if (trackService && *trackService == service) result.push_back(trackAt(index));
    }
    return result;
}

// The playing track is left out once its copy is set: at position 4 of 10 that gives 5, and 6
// without a copy.
std::size_t LocalPlayQueue::remainingCount()
{
    Lock lock(*this);
    const std::size_t n = m_tracks->size();
    std::size_t p = playOrderPosition(playingIndex) + (m_playingTrackCopy ? 1 : 0);
    return p < n ? n - p : 0;
}

// Starts where remainingCount does and adds the durations held in the entries, without completing
// id-only ones.
double LocalPlayQueue::remainingDuration()
{
    Lock lock(*this);
    const std::size_t n = m_tracks->size();
    double total = 0.0;
    for (std::size_t p = playOrderPosition(playingIndex) + (m_playingTrackCopy ? 1 : 0); p < n; ++p) {
        std::size_t index = trackIndexAtPosition(p);
        if (index < n) total += (*m_tracks)[index].totalTime();
    }
    return total;
}

// Copies only the pointer. Holding it makes the next edit work on a new list.
LocalPlayQueue::Snapshot LocalPlayQueue::tracksSnapshot() const
{
    Lock lock(*this);
    return m_tracks;
}

// Returned whether or not shuffle is on, so it may be an order no longer in use.
std::vector<std::size_t> LocalPlayQueue::playOrderCopy() const
{
    Lock lock(*this);
    return m_playOrder;
}

std::size_t LocalPlayQueue::autoplayCount() const
{
    Lock lock(*this);
    return m_autoplayCount;
}

}  // namespace Corvelane::Controller
