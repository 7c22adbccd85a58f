// SPDX-License-Identifier: GPL-3.0-or-later
// The content edits of the local queue and how the playing and loading positions follow them.

#include "controller/queue/LocalPlayQueue.h"

#include "controller/app/UndoStack.h"
#include "foundation/strings/LocalizedString.h"
#include "remote/events/EventJson.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

namespace Corvelane::Controller {

using Data::Track;
using Data::TrackType;

namespace {

// Byte limit that loadingMessage hands to cutUtf8, counted after the title has been filled in, so
// a long title is what gets shortened.
constexpr std::size_t kMessageBytes = 99;

// A record can be found again in new content only by an identity it carries.
bool canLocate(const std::optional<Track>& record)
{
    if (!record) return false;
    bool local = record->type == TrackType::libraryTrack || record->type == TrackType::libraryReference;
    // A library record without a track_id has nothing to be matched by, so callers treat it as
    // lost and ask for a reload instead of searching the new list for it.
    return !(local && !record->track_id);
}

// Where `record` went in `tracks`: at `hint` when it is still there, else its first place.
std::optional<std::size_t> relocate(const LocalPlayQueue::TrackList& tracks, const LocalPlayQueue::TrackRef& record,
                                    std::size_t hint)
{
    // Trying the old index first matters when the same item is queued twice: with copies at 1 and
    // 4 and a hint of 4, the answer is 4, where a plain search would move the position to 1.
    if (hint < tracks.size() && tracks[hint].isSameItem(record)) return hint;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].isSameItem(record)) return i;
    return std::nullopt;
}

// Wraps each record in a shared, immutable entry. The records are moved out of `tracks`, so the
// caller's vector holds emptied records afterwards. With a null `source` the entries name no tile.
std::vector<LocalPlayQueue::TrackRef> toRefs(std::vector<Track>&& tracks,
                                             const std::shared_ptr<const VignetteItem>& source = nullptr)
{
    std::vector<LocalPlayQueue::TrackRef> refs;
    refs.reserve(tracks.size());
    for (auto& track : tracks) {
        LocalPlayQueue::TrackRef entry(std::make_shared<const Track>(std::move(track)));
        refs.push_back(source ? entry.withSource(source) : std::move(entry));
    }
    return refs;
}

std::string loadingMessage(const std::string& title)
{
    return Remote::cutUtf8(Util::fillPlaceholders(Util::localizedString("PlayQueueLoadingTrackMsg"), {title}),
                           kMessageBytes);
}

}  // namespace

LocalPlayQueue::Snapshot LocalPlayQueue::m_lightSnapshot(const Snapshot& tracks) const
{
    // Without a database a reference by id could not be read back, so the list is kept with its
    // full records.
    if (!tracks || !database) return tracks;
    // A library track goes into the history by its id alone, as the saved queue keeps it: an
    // edit undone reads its records back from the library. Kept whole, every queue a
    // double-click replaced held all of its records for the rest of the run.
    std::vector<TrackRef> light;
    light.reserve(tracks->size());
    for (const TrackRef& entry : *tracks) {
        const auto id = entry.savedLibraryId();
        // Entries that are id-only already, and those with no saved library id, go into the
        // history unchanged; the latter could not be rebuilt from the library.
        if (entry.isIdOnly() || !id) {
            light.push_back(entry);
            continue;
        }
        const auto record = entry.record();
        // The reference is a new entry, so the tile has to be attached again; otherwise an undo
        // would bring the track back without the source that playingSource reports.
        light.push_back(TrackRef::libraryReference(database, record->objectSource, *id, record->totalTime)
                            .withSource(entry.source()));
    }
    return std::make_shared<const TrackList>(std::move(light));
}

// Records `tracks`, the list from before the edit, as the state an undo returns to. The light copy
// is made here, at push time, not when the undo runs.
void LocalPlayQueue::m_pushUndo(const std::optional<std::string>& name, const Snapshot& tracks)
{
    // A missing name marks an edit that gets no entry of its own, such as the swap playNext makes
    // after its insertion has already been recorded.
    if (!name || !m_undoStack) return;
    // The stack gets a weak reference, so an entry in the history does not keep the queue alive,
    // and running it after the queue is gone does nothing.
    std::weak_ptr<PlayQueue> weak = shared_from_this();
    m_undoStack->push(*name, [weak, previous = m_lightSnapshot(tracks)] {
        if (auto queue = weak.lock()) static_cast<LocalPlayQueue&>(*queue).restoreTracks(previous);
    });
}

void LocalPlayQueue::restoreTracks(const Snapshot& snapshot)
{
    Lock lock(*this);
    if (m_undoStack) {
        std::weak_ptr<PlayQueue> weak = shared_from_this();
        // Has to be taken before m_tracks is replaced below, or the opposite action would restore
        // the very list that is being put back.
        Snapshot current = m_lightSnapshot(m_tracks);
        m_undoStack->pushRedo([weak, current] {
            if (auto queue = weak.lock()) static_cast<LocalPlayQueue&>(*queue).restoreTracks(current);
        });
    }
    // The same records go back, shared with the snapshot: nothing is copied but pointers.
    Snapshot previous = m_tracks;
    // A null snapshot stands for an empty queue. m_tracks must point to a list, since the edits
    // dereference it without a check.
    m_tracks = snapshot ? snapshot : std::make_shared<const TrackList>();
    applyTracksChange(previous, true, 0, false, false);
    m_postQueueChanged(false, false);
}

void LocalPlayQueue::setTracks(std::vector<Track> tracks, std::size_t startIndex, bool play,
                               std::optional<std::string> undoName, bool reshuffle, bool startFirst,
                               std::shared_ptr<const VignetteItem> source)
{
    m_replaceContent(toRefs(std::move(tracks), source), startIndex, play, std::move(undoName), reshuffle, startFirst);
}

// Swaps in a whole new list. The old playing and loading entries are picked out first, because
// both indexes refer to the old list. applyTracksChange then brings the play order to the new
// length, which the shuffle step further down relies on, and the start request is posted last.
void LocalPlayQueue::m_replaceContent(TrackList content, std::size_t startIndex, bool play,
                                      std::optional<std::string> undoName, bool reshuffle, bool startFirst)
{
    Lock lock(*this);
    Snapshot previous = m_tracks;
    TrackRef oldCurrent = playingIndex < previous->size() ? (*previous)[playingIndex] : TrackRef();
    TrackRef oldNext = loadIndex < previous->size() ? (*previous)[loadIndex] : TrackRef();

    m_setContent(std::move(content));
    // When playback is about to be started, the change is applied silently: the start request
    // posted below already tells the controller both positions, and a second message would compete
    // with it.
    applyTracksChange(previous, !play, 0, false, reshuffle);
    m_pushUndo(undoName, previous);

    const std::size_t n = m_tracks->size();
    // Also reached with `play` set but a start index past the end, or with empty content. No track
    // is started here then; the wish to play is passed on with the change message.
    if (!(play && startIndex < n)) {
        m_postQueueChanged(play, false);
        return;
    }
    std::size_t start = startIndex;
    if (shuffle) {
        if (startFirst) {
            std::size_t position = playOrderPosition(startIndex);
            // Swapping keeps the order a permutation. With order 2, 0, 1 and start index 1, the
            // position is 2 and the order becomes 1, 0, 2, so the whole queue still lies ahead of
            // the chosen track.
            if (position != 0 && position < m_playOrder.size()) std::swap(m_playOrder[0], m_playOrder[position]);
        } else {
            start = trackIndexAtPosition(0);
        }
    }
    const auto startRecord = (*m_tracks)[start].record();
    const Track& startTrack = *startRecord;
    // Starting the item that was already the playing one needs no reload. An empty entry, left
    // when the old index was out of range, counts as changed.
    bool reloadCurrent = !oldCurrent || !oldCurrent.isSameItem(startTrack);
    std::size_t next = start + 1 < n ? start + 1 : n - 1;
    bool nextChanged = !oldNext || !oldNext.isSameItem((*m_tracks)[next]);
    if (isPlayerIdle()) {
        playingIndex = 0;
        rewindLoadIndex();
    }
    // The title is copied into the job, which runs later, when the queue may already hold other
    // content.
    std::string title = startTrack.title;
    m_post([start, next, reloadCurrent, nextChanged, title](LocalPlayQueue& queue) {
        queue.startPlaybackCallback(start, next, reloadCurrent, nextChanged, true, true, loadingMessage(title));
        queue.queueChangedCallback(false, false);
    });
}

void LocalPlayQueue::insertTracksAt(std::vector<Track> tracks, std::size_t index, std::optional<std::string> undoName,
                                    bool silent)
{
    Lock lock(*this);
    Snapshot previous = m_tracks;
    // The clamp lets callers pass a position past the end: playNext hands over current + 1 without
    // checking it, and on an empty queue that becomes 0.
    index = std::min(index, previous->size());
    TrackList content(*previous);
    content.insert(index, toRefs(std::move(tracks)));
    m_setContent(std::move(content));
    applyTracksChange(previous, !silent, index, true, false);
    m_postQueueChanged(false, false);
    m_pushUndo(undoName, previous);
}

void LocalPlayQueue::appendTracks(std::vector<Track> tracks, std::optional<std::string> undoName, bool silent)
{
    Lock lock(*this);
    const std::size_t n = m_tracks->size();
    // The count of tracks before the autoplay block. With 10 tracks and a block of 3 it is 7:
    // while index 4 plays, new tracks go in at 7 and the block behind them is dropped; while index
    // 8 plays, they go to the end at 10 and the block stays.
    const std::size_t listened = n > m_autoplayCount ? n - m_autoplayCount : 0;
    if (playingIndex < listened) {
        insertTracksAt(std::move(tracks), listened, std::move(undoName), silent);
        // The user's tracks now follow the listened part: the suggestions after it go.
        replaceAutoplayTracks({});
    } else {
        insertTracksAt(std::move(tracks), n, std::move(undoName), silent);
    }
}

void LocalPlayQueue::replaceAutoplayTracks(std::vector<Track> tracks)
{
    Lock lock(*this);
    // Besides saving a pointless edit, this ends the recursion: applyTracksChange may call here
    // with an empty list, and this method calls applyTracksChange in turn.
    if (tracks.empty() && m_autoplayCount == 0) return;
    Snapshot previous = m_tracks;
    TrackList content(*previous);
    content.truncate(content.size() - std::min(m_autoplayCount, content.size()));
    // The new count is set before applyTracksChange, which derives the end of the listened part
    // from it, and read before the next line moves `tracks` away.
    m_autoplayCount = tracks.size();
    for (auto& track : toRefs(std::move(tracks))) content.push_back(std::move(track));
    m_setContent(std::move(content));
    applyTracksChange(previous, true, 0, false, false);
    m_postQueueChanged(false, false);
}

void LocalPlayQueue::playNext(std::vector<Track> tracks)
{
    const std::string name = Util::localizedString("PlayQueueUndoPlayNext");
    Lock lock(*this);
    const std::size_t n = m_tracks->size();
    const std::size_t current = playingIndex;
    if (!shuffle) {
        insertTracksAt(std::move(tracks), n == 0 ? 0 : current + 1, name, false);
        return;
    }
    // The order holds list indexes, not tracks, so an insertion alone does not make the new tracks
    // play next under shuffle. The steps below find the index the order visits after the playing
    // one and put the first inserted track there.
    insertTracksAt(std::move(tracks), current + 1, name, false);
    // `n` is the count from before the insertion, so this leaves when the queue was empty or
    // consisted of autoplay tracks alone.
    if (m_autoplayCount >= n) return;
    auto after = m_nextIndexAfter(current);
    if (!after) return;
    const std::size_t slot = current + 1;
    if (*after != slot && slot < m_tracks->size()) {
        // The first inserted track takes the list slot that the order visits next.
        TrackList copy(*m_tracks);
        const TrackRef moved = copy[*after];
        // With index 2 playing, the first inserted track sits at 3; if the order visits 7 next,
        // the entries at 3 and 7 trade places and the order itself stays as it is.
        copy.set(*after, copy[slot]);
        copy.set(slot, moved);
        // No undo name is given: the entry pushed by insertTracksAt holds the list from before the
        // insertion, so one undo takes back both steps.
        m_replaceContent(std::move(copy), 0, false, std::nullopt, false, true);
    }
    // The loading position has already left the playing track, so it may stand on what used to
    // come next. It is pointed at the inserted track, with loadPosition kept in step with
    // loadIndex.
    if (loadIndex != playingIndex) {
        loadIndex = *after;
        loadPosition = playOrderPosition(*after);
        m_post([](LocalPlayQueue& queue) { queue.nextTrackChangedCallback(); });
    }
}

void LocalPlayQueue::prune(bool keepCurrent)
{
    Lock lock(*this);
    Snapshot previous = m_tracks;
    TrackList content;
    // The kept entry ends up at index 0 wherever it was before; applyTracksChange works out the
    // new position from the old list.
    if (keepCurrent && playingIndex < previous->size()) content.push_back((*previous)[playingIndex]);
    m_setContent(std::move(content));
    applyTracksChange(previous, true, 0, false, false);
    m_postQueueChanged(false, false);
    m_pushUndo(Util::localizedString("PlayQueueUndoPrune"), previous);
}

bool LocalPlayQueue::setTrackOrder(const Snapshot& basis, const std::vector<std::size_t>& order,
                                   const std::string& undoName)
{
    Lock lock(*this);
    // Compares the pointers, not the contents. As an edit puts a new list in place, a different
    // pointer means the queue was edited after the caller took its snapshot.
    if (!basis || basis != m_tracks) return false;
    // An order that only leaves tracks out is a delete: the others then keep their place in
    // a shuffled play order instead of taking whatever slots their new indexes had.
    if (std::adjacent_find(order.begin(), order.end(), std::greater_equal<>()) == order.end()
        && (order.empty() || order.back() < basis->size()) && order.size() < basis->size()) {
        // Turns the kept indexes into the removed ones by walking both in step. For a basis of 5
        // and the order 0, 2, 4, the removed ones are 1 and 3. This relies on the order being
        // strictly ascending, which the condition above has checked.
        std::vector<std::size_t> removed;
        auto kept = order.begin();
        for (std::size_t index = 0; index < basis->size(); ++index) {
            if (kept != order.end() && *kept == index)
                ++kept;
            else
                removed.push_back(index);
        }
        removeTracks(removed, undoName);
        return true;
    }
    TrackList content;
    for (std::size_t index : order)
        if (index < basis->size()) content.push_back((*basis)[index]);
    m_replaceContent(std::move(content), 0, false, undoName, false, true);
    return true;
}

void LocalPlayQueue::removeTracks(const std::vector<std::size_t>& trackIndices, const std::string& undoName)
{
    Lock lock(*this);
    Snapshot previous = m_tracks;
    const std::size_t n = previous->size();
    // One flag for each old index, so an index given twice counts once and one out of range is
    // dropped.
    std::vector<char> removed(n, 0);
    std::size_t removedCount = 0;
    for (std::size_t index : trackIndices)
        if (index < n && !removed[index]) {
            removed[index] = 1;
            ++removedCount;
        }
    if (removedCount == 0) return;

    // The new list shares every chunk without a removed track with the undo snapshot.
    std::vector<std::size_t> newIndex(n, 0);
    std::vector<std::size_t> gone;
    gone.reserve(removedCount);
    // Each kept track gets the number of kept tracks before it as its new index, and `gone` comes
    // out ascending and free of duplicates whatever the caller passed.
    for (std::size_t i = 0, kept = 0; i < n; ++i) {
        if (removed[i])
            gone.push_back(i);
        else
            newIndex[i] = kept++;
    }
    TrackList content(*previous);
    content.erase(std::move(gone));
    // Done before applyTracksChange so that the order already has the new length and
    // m_updatePlayOrder leaves it alone. Otherwise that method would drop the highest indexes
    // rather than those removed. Example: order 3, 0, 2, 1 without index 1 becomes 2, 0, 1.
    if (shuffle && m_playOrder.size() == n) {
        // The remaining tracks keep their relative play order.
        std::vector<std::size_t> order;
        order.reserve(content.size());
        for (std::size_t index : m_playOrder)
            if (index < n && !removed[index]) order.push_back(newIndex[index]);
        m_playOrder = std::move(order);
    }
    m_setContent(std::move(content));
    applyTracksChange(previous, true, 0, false, false);
    m_pushUndo(undoName, previous);
    m_postQueueChanged(false, false);
}

// Keeps m_playOrder a permutation of the list's indexes, judging by its length alone: a list of
// the same length keeps its order unless a reshuffle is asked for. The order must therefore still
// have its old length here, or have been fitted already, as removeTracks does.
void LocalPlayQueue::m_updatePlayOrder(std::size_t previousCount, std::size_t insertPosition, bool inserted,
                                       bool reshuffle)
{
    const std::size_t n = m_tracks->size();
    const std::size_t m = m_playOrder.size();
    auto rebuild = [&] {
        m_playOrder.resize(n);
        for (std::size_t i = 0; i < n; ++i) m_playOrder[i] = i;
        shuffleTail(m_playOrder, 0, *m_shuffleSource);
    };
    (void)previousCount;
    if (reshuffle) {
        rebuild();
    } else if (n > m) {
        // Find the playing position before the new indices join the order.
        std::size_t afterPlaying = playOrderPosition(playingIndex) + 1;
        for (std::size_t i = m; i < n; ++i) m_playOrder.push_back(i);
        // Positions before `start` keep their place, so what has played and the playing track do
        // not move. Say 5 tracks are queued, the playing one is at position 1 and 3 are added at
        // index 5: `start` is 6, the larger of 6 and 2, and only positions 6 and 7 are mixed.
        std::size_t start = std::max(inserted ? insertPosition + 1 : 0, afterPlaying);
        if (start < n) shuffleTail(m_playOrder, start, *m_shuffleSource);
    } else if (m - n >= 40) {
        rebuild();
    } else if (m > n) {
        // Takes out the indexes the shorter list no longer has, from the highest down: from 5 to 3
        // tracks, 4 and 3 go and the rest keep their relative order.
        for (std::size_t v = m; v-- > n;) {
            auto found = std::find(m_playOrder.begin(), m_playOrder.end(), v);
            if (found != m_playOrder.end()) m_playOrder.erase(found);
        }
    }
}

// Runs after m_tracks has been replaced, while playingIndex and loadIndex still refer to
// `previousList`. The play order is fitted first, because the lookups below use it. Then one of
// two paths is taken: the same items as before, where the positions come from the track copies, or
// changed content, where they come from the old entries. Larger moves are not stored here but
// handed to the controller in a posted startPlaybackCallback.
void LocalPlayQueue::applyTracksChange(const Snapshot& previousList, bool notify, std::size_t insertPosition,
                                       bool inserted, bool reshuffle)
{
    Lock lock(*this);
    static const TrackList none;
    const TrackList& previous = previousList ? *previousList : none;
    const TrackList& tracks = *m_tracks;
    if (shuffle) m_updatePlayOrder(previous.size(), insertPosition, inserted, reshuffle);
    // With no earlier tracks there is no position to carry over; whoever filled the queue decides
    // what plays.
    if (previous.empty()) return;

    const std::int64_t count = static_cast<std::int64_t>(tracks.size());
    const std::size_t current = playingIndex;
    const std::size_t next = loadIndex;
    const bool currentLocatable = canLocate(m_playingTrackCopy);
    const bool nextLocatable = canLocate(m_loadingTrackCopy);
    // An empty list turns a position into -1, which asIndex maps to npos, so the controller is not
    // given an index that does not exist.
    auto clampIndex = [&](std::int64_t value) { return std::min(value, count - 1); };
    auto asIndex = [](std::int64_t value) { return value < 0 ? PlayQueue::npos : static_cast<std::size_t>(value); };

    // Compared by item, not by record: a list whose entries were turned into id-only references
    // still counts as unchanged.
    bool unchanged = previous.size() == tracks.size();
    for (std::size_t i = 0; unchanged && i < tracks.size(); ++i) unchanged = tracks[i].isSameItem(previous[i]);

    if (unchanged) {
        std::optional<std::size_t> derivedCurrent;
        // Where the loading track now is: a plain flag and index rather than an optional,
        // which the compiler's flow analysis takes for unset past the reset below.
        bool hasDerivedNext = false;
        std::size_t derivedNext = 0;
        auto deriveNext = [&](std::size_t at) {
            hasDerivedNext = true;
            derivedNext = at;
        };
        if (next > 0 && m_loadingTrackCopy && next - 1 < tracks.size()
            && tracks[next - 1].isSameItem(*m_loadingTrackCopy))
            deriveNext(next - 1);
        // Index 0 exists here: `previous` is not empty and both lists have the same length.
        if (currentLocatable && tracks[0].isSameItem(*m_playingTrackCopy)) derivedCurrent = 0;
        if (!hasDerivedNext && nextLocatable && tracks[0].isSameItem(*m_loadingTrackCopy)) deriveNext(0);
        if (!derivedCurrent && !hasDerivedNext) {
            for (std::size_t i = 1; i < tracks.size(); ++i) {
                bool currentHere = currentLocatable && tracks[i].isSameItem(*m_playingTrackCopy);
                bool nextHere = nextLocatable && tracks[i].isSameItem(*m_loadingTrackCopy);
                if (currentHere) derivedCurrent = i;
                if (nextHere) deriveNext(i);
                if (currentHere || nextHere) break;
            }
        }
        // The test at next - 1 did not ask whether the loading track can be located, so its result
        // is withdrawn here if it cannot.
        if (!nextLocatable) hasDerivedNext = false;
        if (derivedCurrent && *derivedCurrent == current) {
            // The playing track is where it was, so playback is left alone and the controller
            // hears at most that the next track differs.
            if ((hasDerivedNext && derivedNext == next) || !notify) return;
            m_post([](LocalPlayQueue& queue) { queue.nextTrackChangedCallback(); });
            return;
        }
        if (!notify) return;
        std::int64_t newCurrent = clampIndex(static_cast<std::int64_t>(derivedCurrent ? *derivedCurrent : current));
        std::int64_t newNext;
        if (hasDerivedNext) {
            newNext = static_cast<std::int64_t>(derivedNext);
        } else {
            auto after = newCurrent >= 0 ? m_nextIndexAfter(static_cast<std::size_t>(newCurrent)) : std::nullopt;
            // A next index below the playing one, as after a wrap, is not used. With 5 tracks and
            // index 4 playing, a wrap to 0 gives 5 instead, which the clamp below brings back to
            // 4.
            newNext = after && static_cast<std::int64_t>(*after) >= newCurrent ? static_cast<std::int64_t>(*after)
                                                                                 : newCurrent + 1;
        }
        if (newNext < newCurrent) newNext = newCurrent + 1;
        newNext = clampIndex(newNext);
        bool nextChanged = !nextLocatable || newNext < 0
            || !tracks[static_cast<std::size_t>(newNext)].isSameItem(*m_loadingTrackCopy);
        bool reloadCurrent = !currentLocatable;
        m_post([c = asIndex(newCurrent), x = asIndex(newNext), reloadCurrent, nextChanged](LocalPlayQueue& queue) {
            queue.startPlaybackCallback(c, x, reloadCurrent, nextChanged, false, false, std::string());
        });
        return;
    }

    // The content changed: find the playing and the loading track again.
    std::optional<std::size_t> foundCurrent;
    std::optional<std::size_t> foundNext;
    if (current < previous.size()) foundCurrent = relocate(tracks, previous[current], current);
    if (next < previous.size()) foundNext = relocate(tracks, previous[next], next);
    // A block as long as the list or longer would leave no listened part, so the remaining tracks
    // count as ordinary ones.
    if (tracks.size() <= m_autoplayCount) m_autoplayCount = 0;

    // The playing track kept its index, so it can go on undisturbed and only the loading side
    // needs care.
    if (foundCurrent && *foundCurrent == current && foundNext && nextLocatable) {
        if (*foundNext != next) {
            if (tracks.size() <= next) {
                // The list became shorter than the loading position. The last track exists,
                // because the playing track was found in this list.
                loadIndex = tracks.size() - 1;
                m_loadingTrackCopy = *tracks.back().record();
            } else {
                m_loadingTrackCopy = *tracks[next].record();
                if (notify) m_post([](LocalPlayQueue& queue) { queue.nextTrackChangedCallback(); });
            }
        } else if (tracks.size() > previous.size() && notify) {
            // The loading position may have stood at the end for want of a further track, or gone
            // back to the start of the order under repeat mode 1. Now that the list has grown, the
            // controller is asked to advance so that the added tracks are reached.
            bool wasLast = next == trackIndexAtPosition(previous.size() - 1) && next == current;
            bool wrapsToFirst = repeatMode == 1 && next == trackIndexAtPosition(0);
            if (wasLast || wrapsToFirst) m_post([](LocalPlayQueue& queue) { queue.advanceCallback(); });
        }
        return;
    }
    if (!notify) return;

    // Signed: a walk back from index 0 must end at -1, not wrap around.
    std::unordered_set<std::string> present;
    bool presentBuilt = false;
    auto occurs = [&](const TrackRef& track) {
        // The set of keys is built on first use and then shared by all lookups, so long lists are
        // not scanned once per track. An entry without an identity key counts as absent.
        if (!presentBuilt) {
            for (const auto& entry : tracks)
                if (auto key = entry.identityKey()) present.insert(*key);
            presentBuilt = true;
        }
        auto key = track.identityKey();
        return key && present.count(*key) > 0;
    };
    auto walkBack = [&](std::size_t from) {
        std::int64_t k = std::min(static_cast<std::int64_t>(from) - 1, static_cast<std::int64_t>(previous.size()) - 1);
        while (k >= 0 && occurs(previous[static_cast<std::size_t>(k)])) --k;
        return k + 1;
    };
    const bool currentLost = !foundCurrent;
    const bool nextLost = !foundNext;
    std::int64_t newCurrent = (currentLost || !currentLocatable) ? walkBack(current)
                                                                 : static_cast<std::int64_t>(*foundCurrent);
    std::int64_t newNext = nextLost ? walkBack(next) : static_cast<std::int64_t>(*foundNext);
    newCurrent = clampIndex(newCurrent);
    if (newNext < newCurrent) newNext = newCurrent + 1;
    newNext = clampIndex(newNext);

    bool nextChanged = false;
    const std::int64_t listened = count - static_cast<std::int64_t>(m_autoplayCount);
    bool nextMoved = nextLost || !nextLocatable
        || (count > 0
            && (next >= previous.size() || newNext < 0
                || !previous[next].isSameItem(tracks[static_cast<std::size_t>(newNext)])));
    if (nextMoved) {
        nextChanged = true;
        if ((newNext < listened && newNext != count - 1) || !m_playingTrackCopy) {
            // Re-enters this method under the recursive lock. It can put another list into
            // m_tracks, so `tracks`, which refers to the list from the start of the call, must not
            // be read after this point.
            replaceAutoplayTracks({});
        } else {
            // The hook may call back into the queue from a thread that needs this lock.
            std::size_t before = static_cast<std::size_t>(std::max<std::int64_t>(listened, 0));
            std::weak_ptr<PlayQueue> weak = shared_from_this();
            m_afterUnlock([weak, before] {
                if (auto queue = weak.lock()) static_cast<LocalPlayQueue&>(*queue).autoplayNeededCallback(before);
            });
        }
    }
    // A playing track that merely moved is reported with its new index and no reload, so it need
    // not be loaded again.
    bool reloadCurrent = currentLost || !currentLocatable;
    m_post([c = asIndex(newCurrent), x = asIndex(newNext), reloadCurrent, nextChanged](LocalPlayQueue& queue) {
        queue.startPlaybackCallback(c, x, reloadCurrent, nextChanged, false, false, std::string());
    });
}

}  // namespace Corvelane::Controller
