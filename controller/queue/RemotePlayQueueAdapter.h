// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The play queue as the remote server's queue jobs see it. One adapter is made per job on
// the main thread: it reads the content and the play order once, so the positions a job
// maps and the order it writes back refer to the same list even if the player edits the
// queue in between (the write is then refused and logged rather than applied to the wrong
// tracks).

#include "controller/queue/LocalPlayQueue.h"
#include "remote/queue/PlayQueueJobs.h"

#include <memory>

namespace Corvelane::Controller {

class RemotePlayQueueAdapter final : public Remote::RemotePlayQueue {
public:
    // Any queue but the player's own local one (a mirror of another player, or none) is
    // answered as a mirror and never edited.
    explicit RemotePlayQueueAdapter(std::shared_ptr<PlayQueue> queue);

    bool isMirror() const override { return !m_local; }
    std::size_t trackCount() const override;
    std::size_t queueIndexAt(std::size_t position) const override;
    void setTrackOrder(const std::vector<std::size_t>& order, const std::string& undoName) override;
    void prune() override;
    std::vector<std::optional<Data::Track>> findQueuedItems(
        const std::vector<Remote::RemoteTrackEntry>& entries) const override;
    void insertTracks(std::vector<Data::Track> tracks, Remote::InsertAction action,
                      std::optional<std::size_t> firstTrack) override;

private:
    std::shared_ptr<LocalPlayQueue> m_local;
    LocalPlayQueue::Snapshot m_tracks;
    std::vector<std::size_t> m_playOrder;
    bool m_shuffle = false;
};

// The hook the remote server asks for the queue with: null without a queue.
std::shared_ptr<Remote::RemotePlayQueue> remotePlayQueue(std::shared_ptr<PlayQueue> queue);

}  // namespace Corvelane::Controller
