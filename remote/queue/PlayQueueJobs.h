// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The play-queue edits a remote client asks for: moving and deleting tracks by their
// positions as the client shows the queue, emptying it, and adding a view's items. They
// run on the main thread, the only thread that edits the queue from the remote, over a
// small view of the queue that the application's play queue implements.

#include "library/tracks/Track.h"
#include "remote/navigation/RemoteNavigation.h"
#include "remote/queue/RemoteTrackEntries.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

enum class InsertAction { replace = 0, playNext = 1, addToEnd = 2 };

// What the jobs need of the play queue. Main thread.
class RemotePlayQueue {
public:
    virtual ~RemotePlayQueue() = default;
    // A queue that mirrors another player's is never edited from here.
    virtual bool isMirror() const = 0;
    virtual std::size_t trackCount() const = 0;
    // The index in the stored list of a position in playing order.
    virtual std::size_t queueIndexAt(std::size_t position) const = 0;
    // Makes the list the current tracks at `order` (indexes into the list as it is), as one
    // edit the user can undo under `undoName`.
    virtual void setTrackOrder(const std::vector<std::size_t>& order, const std::string& undoName) = 0;
    // Keeps the playing track only (undoable).
    virtual void prune() = 0;
    // For each entry, a copy of the first queued item it names: a streaming item by service
    // and streaming id, a radio or podcast by kind and id; nothing for the others.
    virtual std::vector<std::optional<Data::Track>> findQueuedItems(const std::vector<RemoteTrackEntry>& entries) const = 0;
    // Replaces the content with `tracks` (playing `firstTrack` when it lies inside them),
    // inserts them after the playing track or appends them, as one edit the user can undo.
    virtual void insertTracks(std::vector<Data::Track> tracks, InsertAction action,
                              std::optional<std::size_t> firstTrack) = 0;
};

using ReplyCallback = std::function<void(bool success)>;

// The order after moving the tracks at `positions` to stand together, in the order listed,
// before the track at position `to` (the end when past it). Each track moves once however
// often it is listed; positions past the queue are skipped.
std::vector<std::size_t> reorderedTrackOrder(const RemotePlayQueue& queue, const std::vector<std::uint64_t>& positions,
                                             std::uint64_t to);
// The order without the tracks at `positions` (each once; past the queue: skipped).
std::vector<std::size_t> trackOrderWithout(const RemotePlayQueue& queue, const std::vector<std::uint64_t>& positions);

// The jobs: reply(false) for a missing or mirrored queue, else the edit and reply(true).
void reorderPlayQueue(RemotePlayQueue* queue, const std::vector<std::uint64_t>& positions, std::uint64_t to,
                      const ReplyCallback& reply);
void deletePlayQueueTracks(RemotePlayQueue* queue, const std::vector<std::uint64_t>& positions,
                           const ReplyCallback& reply);
void prunePlayQueue(RemotePlayQueue* queue, const ReplyCallback& reply);

// Puts resolved tracks into the queue: reply(false) for a missing or mirrored queue.
void insertResolvedTracks(RemotePlayQueue* queue, std::vector<Data::Track> tracks, InsertAction action,
                          std::optional<std::size_t> firstTrack, const ReplyCallback& reply);
// "replace", "playNext" or "addToEnd", exactly; nothing for any other word or none.
std::optional<InsertAction> readInsertAction(const std::optional<std::string>& word);

// Plays or queues a view's items (one item when `itemIndex` is set). A view the client has
// not opened is opened first and must give a first page. `setShuffle` switches shuffle on
// and answers false when there is no player to ask; the request then fails.
void addViewItemToPlayQueue(RemoteNavigation& navigation, const RemoteClient& client,
                            const RemoteViewSection& section, InsertAction action,
                            std::optional<std::uint64_t> itemIndex, bool shuffle,
                            const std::function<bool()>& setShuffle, ReplyCallback reply);

// A list of positions as a client sends it: pieces cut at commas, each read as an unsigned
// number the way the standard conversion does (blanks first, digits up to the first other
// character, a minus sign wrapping round); pieces without a number or past 64 bits are
// skipped.
std::vector<std::uint64_t> readPositionList(const std::string& text);
std::optional<std::uint64_t> readPosition(const std::string& text);
// The same for a signed number (no wrapping: past 64 bits is no number).
std::optional<std::int64_t> readSignedNumber(const std::string& text);

}  // namespace Corvelane::Remote
