// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/queue/RemotePlayQueueAdapter.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"

#include <unordered_map>

namespace Corvelane::Controller {

// The cast yields null for a missing queue or one of another class. m_local then stays null, which
// makes isMirror() true, the track count 0 and every edit a no-op.
RemotePlayQueueAdapter::RemotePlayQueueAdapter(std::shared_ptr<PlayQueue> queue)
{
    auto local = std::dynamic_pointer_cast<LocalPlayQueue>(queue);
    if (!local || local->isITunesQueue()) return;
    m_local = std::move(local);
    // Held over all three reads, so that the play order holds indexes into this very snapshot and
    // the shuffle flag belongs to both.
    LocalPlayQueue::Lock lock(*m_local);
    m_tracks = m_local->tracksSnapshot();
    m_playOrder = m_local->playOrderCopy();
    m_shuffle = m_local->shuffle;
}

std::size_t RemotePlayQueueAdapter::trackCount() const
{
    return m_tracks ? m_tracks->size() : 0;
}

// With shuffle on and an order of {2, 0, 1}, position 0 gives track 2. Position 3 lies past the
// order and comes back unchanged, so callers check the range against trackCount().
std::size_t RemotePlayQueueAdapter::queueIndexAt(std::size_t position) const
{
    if (m_shuffle && position < m_playOrder.size()) return m_playOrder[position];
    return position;
}

void RemotePlayQueueAdapter::setTrackOrder(const std::vector<std::size_t>& order, const std::string& undoName)
{
    if (!m_local) return;
    // The snapshot goes along with the order because its indexes refer to that list; a false
    // result means nothing was reordered.
    if (!m_local->setTrackOrder(m_tracks, order, undoName))
        logMessage("RemotePlayQueue: the play queue changed under a remote edit; the edit was dropped",
                   Util::LogError);
}

void RemotePlayQueueAdapter::prune()
{
    if (m_local) m_local->prune(true);
}

namespace {

// One text per way an item is named: a streaming item by its service, a radio or podcast by
// its kind; equal texts name the same item.
std::string serviceKey(Streaming::Service service, const std::string& streamingId)
{
    return "s" + std::to_string(static_cast<int>(service)) + ":" + streamingId;
}

// The leading letter keeps the two kinds of key apart when numbers and ids coincide: "o1:5" here,
// "s1:5" for a service.
std::string sourceKey(Data::ObjectSource source, const std::string& streamingId)
{
    return "o" + std::to_string(static_cast<int>(source)) + ":" + streamingId;
}

}  // namespace

// The result runs parallel to the entries: a slot stays empty when its item is not queued or its
// entry is of a kind that gets no key.
std::vector<std::optional<Data::Track>> RemotePlayQueueAdapter::findQueuedItems(
    const std::vector<Remote::RemoteTrackEntry>& entries) const
{
    std::vector<std::optional<Data::Track>> found(entries.size());
    // Keys of the wanted items to their entries; one walk through the queue then serves any
    // number of entries.
    std::unordered_map<std::string, std::vector<std::size_t>> wanted;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const auto& entry = entries[index];
        if (entry.objectSource == Data::ObjectSource::streamingTemp && entry.service)
            wanted[serviceKey(*entry.service, entry.streamingId)].push_back(index);
        else if (entry.objectSource == Data::ObjectSource::radio || entry.objectSource == Data::ObjectSource::podcast)
            wanted[sourceKey(entry.objectSource, entry.streamingId)].push_back(index);
    }
    if (!m_local || !m_tracks || wanted.empty()) return found;
    const auto take = [&](const std::string& key, const Data::Track& track) {
        const auto hit = wanted.find(key);
        if (hit == wanted.end()) return;
        // Entries asking for the same item all get the track. Erasing the key afterwards makes the
        // first match in queue order win and lets the walk stop once nothing is wanted.
        for (const auto index : hit->second) found[index] = track;
        wanted.erase(hit);
    };
    for (const auto& queued : *m_tracks) {
        if (wanted.empty()) break;
        // Id-only entries are library references without a service, so they cannot match, and
        // skipping them avoids loading a record for each.
        if (!queued || queued.isIdOnly()) continue;
        const auto record = queued.record();
        if (record->service) take(serviceKey(*record->service, record->locationDevOrStreamingId), *record);
        if (record->objectSource == Data::ObjectSource::radio || record->objectSource == Data::ObjectSource::podcast)
            take(sourceKey(record->objectSource, record->locationDevOrStreamingId), *record);
    }
    return found;
}

void RemotePlayQueueAdapter::insertTracks(std::vector<Data::Track> tracks, Remote::InsertAction action,
                                          std::optional<std::size_t> firstTrack)
{
    if (!m_local) return;
    switch (action) {
    case Remote::InsertAction::addToEnd:
        m_local->appendTracks(std::move(tracks), Util::localizedString("PlayQueueUndoAddToPlayQueue"), false);
        break;
    case Remote::InsertAction::playNext:
        m_local->playNext(std::move(tracks));
        break;
    case Remote::InsertAction::replace: {
        // Worked out before the list is moved away. With 10 tracks, a first track of 9 starts
        // playback there, while 10 or none sets the list at index 0 without starting.
        const bool play = firstTrack && *firstTrack < tracks.size();
        m_local->setTracks(std::move(tracks), play ? *firstTrack : 0, play,
                           Util::localizedString("PlayQueueUndoSetTracks"), true, true);
        break;
    }
    }
}

std::shared_ptr<Remote::RemotePlayQueue> remotePlayQueue(std::shared_ptr<PlayQueue> queue)
{
    // No queue gives null, unlike a queue that cannot be edited, which still gets an adapter
    // answering as a mirror.
    if (!queue) return nullptr;
    return std::make_shared<RemotePlayQueueAdapter>(std::move(queue));
}

}  // namespace Corvelane::Controller
