// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/queue/RemoteTrackResolution.h"

#include "foundation/strings/LocalizedString.h"
#include "library/playlistfiles/PlaylistItemResolution.h"
#include "remote/queue/PlayQueueJobs.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace Corvelane::Remote {

namespace {

// A station's stream as its tracks name it: the decimal radio id, "/", the stream key of
// letters, digits, ".", "_" and "-". Anything else is never sent to the directory.
bool isStationStreamKey(const std::string& id)
{
    const auto slash = id.find('/');
    if (slash == 0 || slash == std::string::npos || slash + 1 == id.size()) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool digit = c >= '0' && c <= '9';
        if (i < slash ? !digit : (i > slash && !digit && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '.'
                                                         && c != '_' && c != '-'))
            return false;
    }
    return true;
}

// Shared by the caller and every look-up; the last look-up to finish hands the records on.
class Resolution {
public:
    Resolution(std::size_t reserve, ResolvedTracks done) : m_done(std::move(done)) { m_resolved.reserve(reserve); }

    void add(std::size_t index, Data::Track track)
    {
        std::lock_guard lock(m_mutex);
        m_resolved.emplace_back(index, std::move(track));
    }
    void refuse(std::size_t index, RemoteTrackRefusal refusal)
    {
        std::lock_guard lock(m_mutex);
        m_refused.emplace_back(index, std::move(refusal));
    }
    // Set before the first look-up starts, so an answer that comes while the others are
    // still being asked cannot end the resolution early.
    void expect(std::int64_t count) { m_pending.store(count); }
    void finishOne()
    {
        if (m_pending.fetch_sub(1) == 1) finish();
    }
    void finish()
    {
        std::vector<std::pair<std::size_t, Data::Track>> resolved;
        std::vector<std::pair<std::size_t, RemoteTrackRefusal>> refusedAt;
        ResolvedTracks done;
        {
            std::lock_guard lock(m_mutex);
            resolved.swap(m_resolved);
            refusedAt.swap(m_refused);
            done.swap(m_done);
        }
        const auto byIndex = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::sort(resolved.begin(), resolved.end(), byIndex);
        std::sort(refusedAt.begin(), refusedAt.end(), byIndex);
        std::vector<Data::Track> tracks;
        tracks.reserve(resolved.size());
        for (auto& item : resolved) tracks.push_back(std::move(item.second));
        std::vector<RemoteTrackRefusal> refused;
        for (auto& item : refusedAt) refused.push_back(std::move(item.second));
        if (done) done(std::move(tracks), std::move(refused));
    }

private:
    std::atomic<std::int64_t> m_pending{0};
    std::mutex m_mutex;
    std::vector<std::pair<std::size_t, Data::Track>> m_resolved;
    std::vector<std::pair<std::size_t, RemoteTrackRefusal>> m_refused;
    ResolvedTracks m_done;
};

// Who was asked for the entry, as a listener knows it.
std::string askedName(const RemoteTrackEntry& entry)
{
    if (entry.objectSource == Data::ObjectSource::streamingTemp && entry.service)
        return std::string(Streaming::serviceDisplayName(*entry.service));
    return Util::localizedString("RadioDirectoryName");
}

// Why the look-up of `entry` failed with `status` (0 when no status came).
RemoteTrackRefusal refusalOf(const RemoteTrackEntry& entry, std::int32_t status)
{
    RemoteTrackRefusal refusal{entry.title.empty() ? entry.streamingId : entry.title,
                               Streaming::serviceRefusalOf(status), {}};
    if (refusal.reason == Streaming::ServiceRefusal::none) {
        refusal.reason = Streaming::ServiceRefusal::failed;
        refusal.detail = Streaming::serviceFailureText(askedName(entry), status);
    }
    return refusal;
}

// The completion of one look-up. It counts once however often a client calls it, and a
// look-up that throws while starting counts as finished without a track.
Data::PlaylistItemClients::TrackCompletion completionFor(const std::shared_ptr<Resolution>& resolution,
                                                         const RemoteTrackEntry& entry, std::size_t index,
                                                         const std::shared_ptr<std::atomic<bool>>& finished)
{
    return [resolution, index, finished, entry](bool success, std::optional<Data::Track> track,
                                                std::int32_t refusedStatus) {
        if (finished->exchange(true)) return;
        if (success && track)
            resolution->add(index, std::move(*track));
        else
            resolution->refuse(index, refusalOf(entry, refusedStatus));
        resolution->finishOne();
    };
}

void lookUp(const RemoteTrackEntry& entry, std::size_t index, Data::PlaylistItemClients* clients,
            const std::shared_ptr<Resolution>& resolution)
{
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const auto giveUp = [&] {
        if (!finished->exchange(true)) resolution->finishOne();
    };
    try {
        switch (entry.objectSource) {
        case Data::ObjectSource::streamingTemp:
            // The registry may have no client for the service: nothing to ask, not a crash,
            // and no session to ask with.
            if (!clients || !entry.service || !clients->hasServiceClient(*entry.service)) {
                if (!finished->exchange(true)) {
                    if (entry.service) resolution->refuse(index, refusalOf(entry, Streaming::kNotSignedInStatus));
                    resolution->finishOne();
                }
                return;
            }
            clients->getTrack(*entry.service, entry.streamingId, completionFor(resolution, entry, index, finished));
            return;
        case Data::ObjectSource::radio:
            if (!isStationStreamKey(entry.streamingId) || !clients || !clients->hasRadioDirectory()) return giveUp();
            clients->getRadioStream(entry.streamingId, completionFor(resolution, entry, index, finished));
            return;
        case Data::ObjectSource::podcast:
            if (!clients || !clients->hasRadioDirectory()) return giveUp();
            clients->getEpisodeStream(entry.streamingId, completionFor(resolution, entry, index, finished));
            return;
        default:
            return giveUp();
        }
    } catch (...) {
        giveUp();
    }
}

}  // namespace

void resolveRemoteTracks(const std::vector<RemoteTrackEntry>& entries, std::vector<std::optional<Data::Track>> known,
                         Data::LibraryDatabase* database, std::shared_ptr<Data::PlaylistItemClients> clients,
                         ResolvedTracks done)
{
    auto resolution = std::make_shared<Resolution>(entries.size(), std::move(done));
    std::vector<std::size_t> pending;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const RemoteTrackEntry& entry = entries[index];
        if (index < known.size() && known[index]) {
            resolution->add(index, std::move(*known[index]));
        } else if (entry.objectSource == Data::ObjectSource::library) {
            if (!database) continue;
            Data::Track track(database);
            if (track.reload(entry.trackId)) resolution->add(index, std::move(track));
        } else if (entry.objectSource == Data::ObjectSource::streamingTemp && !entry.service) {
            continue;
        } else if (entry.objectSource != Data::ObjectSource::fileTemp) {
            pending.push_back(index);
        }
    }
    if (pending.empty()) {
        resolution->finish();
        return;
    }
    resolution->expect(static_cast<std::int64_t>(pending.size()));
    for (const std::size_t index : pending) lookUp(entries[index], index, clients.get(), resolution);
}

}  // namespace Corvelane::Remote
