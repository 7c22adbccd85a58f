#include "controller/queue/RemotePlayQueueAdapter.h"

#include "foundation/log/Log.h"

namespace Corvelane::Controller {

RemotePlayQueueAdapter::RemotePlayQueueAdapter(std::shared_ptr<PlayQueue> queue)
{
    auto local = std::dynamic_pointer_cast<LocalPlayQueue>(queue);
    if (!local || local->isITunesQueue()) return;
    m_local = std::move(local);
    LocalPlayQueue::Lock lock(*m_local);
    m_tracks = m_local->tracksSnapshot();
    m_playOrder = m_local->playOrderCopy();
    m_shuffle = m_local->shuffle;
}

std::size_t RemotePlayQueueAdapter::trackCount() const
{
    return m_tracks ? m_tracks->size() : 0;
}

std::size_t RemotePlayQueueAdapter::queueIndexAt(std::size_t position) const
{
    if (m_shuffle && position < m_playOrder.size()) return m_playOrder[position];
    return position;
}

void RemotePlayQueueAdapter::setTrackOrder(const std::vector<std::size_t>& order, const std::string& undoName)
{
    if (!m_local) return;
    if (!m_local->setTrackOrder(m_tracks, order, undoName))
        logMessage("RemotePlayQueue: the play queue changed under a remote edit; the edit was dropped",
                   Util::LogError);
}

void RemotePlayQueueAdapter::prune()
{
    if (m_local) m_local->prune(true);
}

std::shared_ptr<Remote::RemotePlayQueue> remotePlayQueue(std::shared_ptr<PlayQueue> queue)
{
    if (!queue) return nullptr;
    return std::make_shared<RemotePlayQueueAdapter>(std::move(queue));
}

}  // namespace Corvelane::Controller
