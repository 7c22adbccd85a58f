// SPDX-License-Identifier: GPL-3.0-or-later
// Resolution of imported playlist entries: local files by volume and relative path in
// batched lookups, unknown files imported one by one, remote items asked one at a time.

#include "library/playlistfiles/PlaylistItemResolution.h"

#include "foundation/dispatch/Semaphore.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Volumes.h"
#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

namespace Corvelane::Data {

namespace {

// Bounds the placeholders in one lookup statement: 1201 entries on a volume go out as three
// statements with 500, 500 and 201 paths, each with one more placeholder for the volume.
constexpr std::size_t kBatchSize = 500;

// The shared outcome of one run. Database lookups, file imports and remote handlers append as they
// finish, not in entry order, so each resolved id carries its entry's position for the final sort.
struct Resolution {
    std::vector<std::pair<std::int64_t, std::uint64_t>> resolved;  // (track id, position)
    std::vector<PlaylistItem> missing;
};

// `position` is also the index into the item list, which is how an entry the database does not
// know finds its item again for the import.
struct LocalEntry {
    std::uint64_t position;
    std::string relativePath;
    std::uint64_t startFrame;
    std::uint64_t lastFrame;
};

// One remote lookup: the handler records its result only while the resolving thread still
// waits for it; after the wait ran out, a late answer is dropped.
struct Lookup {
    // Guards `abandoned`. The handler holds it through its whole recording, so the flag cannot be
    // set halfway through a save.
    std::mutex mutex;
    bool abandoned = false;
    xplatform::Semaphore semaphore;
};

bool cancelled(const std::shared_ptr<std::atomic<bool>>& cancel)
{
    // A null flag means the run cannot be cancelled.
    return cancel && cancel->load();
}

bool isRegularFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a plain file counts as one; a path that cannot be
    // queried gives false.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Moves the entries of one volume that the database knows out of `entries` and into `resolution`;
// what stays behind is for the caller to try otherwise. The caller holds the lock that guards
// `resolution`.
void lookupVolumeTracks(LibraryDatabase& database, const std::string& volume, std::vector<LocalEntry>& entries,
                        Resolution& resolution)
{
    struct Row {
        std::int64_t trackId;
        std::string relativePath;
        std::uint64_t startFrame;
        std::uint64_t lastFrame;
    };
    std::vector<Row> rows;
    for (std::size_t first = 0; first < entries.size(); first += kBatchSize) {
        const std::size_t count = std::min(kBatchSize, entries.size() - first);
        std::string sql =
            "SELECT track_id, location_rel_path, start_frame, last_frame, length_frames FROM tracks WHERE "
            "location_dev_or_strmid == ? COLLATE NOCASE AND location_rel_path IN (";
        // Three paths give "?,?,?". The volume is parameter 1, so the path at index i of the batch
        // is bound as i + 2.
        for (std::size_t i = 0; i < count; ++i) sql += i ? ",?" : "?";
        sql += ")";
        auto statement = Platform::SqliteStatement::tryPrepare(database.connection(), sql);
        // Matching starts only after the last batch, so leaving here keeps every entry unresolved,
        // including those whose rows an earlier batch already read.
        if (!statement) return;
        statement->bindText(1, volume);
        for (std::size_t i = 0; i < count; ++i)
            statement->bindText(static_cast<int>(i + 2), entries[first + i].relativePath);
        while (statement->stepResult() == Platform::SqliteCode::Row) {
            // A track that runs to the end of its file is compared as 0: last_frame 9000 with
            // length_frames 9000 matches an entry whose lastFrame is 0, while 4000 of 9000 needs
            // an entry with 4000.
            const auto last = statement->columnInt64(3);
            rows.push_back({statement->columnInt64(0), statement->columnText(1),
                            static_cast<std::uint64_t>(statement->columnInt64(2)),
                            last == statement->columnInt64(4) ? 0 : static_cast<std::uint64_t>(last)});
        }
    }
    // The SQL matches by path alone, so several tracks cut from one file all come back and the
    // frame range picks among them. Two entries naming the same track both match its row, so a
    // repeat in the playlist stays a repeat.
    std::erase_if(entries, [&](const LocalEntry& entry) {
        auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
            return r.relativePath == entry.relativePath && r.startFrame == entry.startFrame &&
                   r.lastFrame == entry.lastFrame;
        });
        if (row == rows.end()) return false;
        resolution.resolved.emplace_back(row->trackId, entry.position);
        return true;
    });
}

// Collects the results of one resolvePlaylistItems call and runs its remote requests. It borrows
// everything it is constructed with, so it must not outlive that call.
class Resolver {
public:
    Resolver(std::vector<PlaylistItem>& items, LibraryDatabase& database, PlaylistItemClients* clients,
             const ResolveProgress& progress, const ResolveOptions& options)
        : m_items(items), m_database(database), m_clients(clients), m_progress(progress), m_options(options)
    {
    }

    void giveUp(const PlaylistItem& item)
    {
        std::lock_guard guard(m_mutex);
        m_state.missing.push_back(item);
    }

    void reportEveryTen()
    {
        std::size_t resolved, missing;
        {
            // The counts are copied under the lock and the callback runs after its release, so a
            // slow callback does not hold up a handler.
            std::lock_guard guard(m_mutex);
            resolved = m_state.resolved.size();
            missing = m_state.missing.size();
        }
        // The test looks at the count, not at a change: it reports again while 20 entries stay
        // resolved, and stays quiet from 21 to 29.
        if (resolved > 0 && resolved % 10 == 0) m_progress(m_items.size(), resolved, missing);
    }

    void reportNow()
    {
        // Unlike in reportEveryTen, the callback runs with the mutex held, so it must not lead
        // back into this object.
        std::lock_guard guard(m_mutex);
        m_progress(m_items.size(), m_state.resolved.size(), m_state.missing.size());
    }

    void record(std::int64_t trackId, std::uint64_t position)
    {
        std::lock_guard guard(m_mutex);
        m_state.resolved.emplace_back(trackId, position);
    }

    // Runs one remote request and waits for its answer; true when the wait ran out.
    bool remoteLookup(const PlaylistItem& item,
                      const std::function<void(PlaylistItemClients::TrackCompletion)>& request)
    {
        auto lookup = std::make_shared<Lookup>();
        // The handler may outlive this call: it holds the lookup, and reaches the resolver
        // only while the lookup is not abandoned, which the resolver sets before it returns.
        request([this, lookup, item](bool success, std::optional<Track> track, std::int32_t) {
            // The lookup's mutex is taken first and m_mutex second, inside record or giveUp.
            // Taking them the other way round anywhere would risk a deadlock.
            std::lock_guard guard(lookup->mutex);
            if (lookup->abandoned) return;
            // The id is tested after the save because the record that is kept must point at a
            // stored track; a failed save gives the entry up.
            if (success && track && track->save(&m_database) && track->track_id)
                record(*track->track_id, item.position);
            else
                giveUp(item);
            lookup->semaphore.signal();
        });
        // The semaphore takes a 32-bit count of milliseconds, so a longer wait is capped at
        // INT32_MAX instead of being cut to a wrong value.
        const auto waitMs = static_cast<std::int32_t>(std::min<std::int64_t>(m_options.remoteWait.count(), INT32_MAX));
        const bool answered = lookup->semaphore.wait(waitMs);
        if (!answered) {
            // Taking the lock waits for a handler already at work. If that handler got in first,
            // its result stays recorded although the lookup still counts as run out.
            std::lock_guard guard(lookup->mutex);
            lookup->abandoned = true;
        }
        reportEveryTen();
        return !answered;
    }

    void radioFromAddress(const PlaylistItem& item)
    {
        Track track = Track::makeRadioOrPodcastTrack(0, item.localPath);
        track.locationRelPath = item.localPath;
        track.title = Util::localizedString("RadioUrlTitlePrefix") + item.localPath;
        track.setSortTitle(track.title);
        // A stream address naming a FLAC file, exactly as written. MQA is left alone: the
        // extension says nothing about it.
        const std::string address = item.localPath.substr(0, item.localPath.find('?'));
        // With the query cut off, "live.flac?v=1.2" is judged as "live.flac", not by the dot in
        // "1.2". The comparison is case-sensitive, so "live.FLAC" keeps its file type as it was.
        const auto dot = address.rfind('.');
        if (dot != std::string::npos && address.compare(dot + 1, std::string::npos, "flac") == 0)
            track.fileType = "FLAC";
        if (track.save(&m_database) && track.track_id)
            record(*track.track_id, item.position);
        else
            giveUp(item);
        reportEveryTen();
    }

    Resolution m_state;
    // Guards m_state, which remote handlers may reach from other threads.
    std::mutex m_mutex;
    std::vector<PlaylistItem>& m_items;
    LibraryDatabase& m_database;
    PlaylistItemClients* m_clients;
    const ResolveProgress& m_progress;
    const ResolveOptions& m_options;
};

}  // namespace

bool isWebAddress(const std::string& address)
{
    // rfind from position 0 tests the start of the text without scanning the rest. The scheme must
    // be in lower case.
    return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

// Works in three passes: remote entries are settled at once while local ones are gathered by
// volume, then each volume is looked up, then the files left over are imported. Both output lists
// are written only at the very end, which is why a cancelled run can simply return.
void resolvePlaylistItems(std::vector<std::int64_t>& trackIds, std::vector<PlaylistItem>& items,
                          std::vector<PlaylistItem>& missing, LibraryDatabase& database,
                          PlaylistItemClients* clients, std::shared_ptr<std::atomic<bool>> cancel,
                          const ResolveProgress& progress, const ResolveOptions& options)
{
    Resolver resolver(items, database, clients, progress, options);
    std::map<std::string, std::vector<LocalEntry>> volumes;
    // Volume and mount point by folder: finding them reads the mount table, and the entries
    // of a playlist mostly share a few folders.
    std::map<std::string, std::pair<std::string, std::string>> folders;
    // The outcome of the latest remote lookup. While it is true, streaming entries are given up
    // without a request, so a dead connection does not cost the full wait for each of them.
    bool timedOut = false;

    std::uint64_t position = 0;
    for (PlaylistItem& item : items) {
        if (cancelled(cancel)) return;
        item.position = position++;
        switch (item.source) {
        case ObjectSource::library:
        case ObjectSource::fileTemp: {
            // A path that does not exist has no volume.
            std::error_code missingFile;
            // The overload with an error code returns false on a path that cannot be examined,
            // where the other one would throw.
            if (!std::filesystem::exists(item.localPath, missingFile)) {
                resolver.giveUp(item);
                break;
            }
            const std::string folder = std::filesystem::path(item.localPath).parent_path().string();
            auto known = folders.find(folder);
            // An empty mount point is not taken as known: the next entry of the same folder asks
            // again.
            if (known == folders.end() || known->second.second.empty()) {
                known = folders.insert_or_assign(folder, std::pair{Util::volumeUuidForPath(item.localPath, false),
                                                                    Util::volumeMountPoint(item.localPath)})
                            .first;
            }
            const auto& [volume, mountPoint] = known->second;
            auto relative = mountPoint.empty() ? std::nullopt
                                               : Util::relativePathUnder(item.localPath, mountPoint, false);
            // An empty relative path means the entry names the mount point itself, which is no
            // file.
            if (!relative || relative->empty())
                resolver.giveUp(item);
            else
                volumes[volume].push_back({item.position, *relative, item.startFrame, item.lastFrame});
            break;
        }
        case ObjectSource::streamingTemp: {
            if (!item.service) break;  // neither resolved nor given up
            const auto service = *item.service;
            if (timedOut || !clients || !Streaming::serviceFromNumber(static_cast<int>(service)) ||
                !clients->hasServiceClient(service)) {
                resolver.giveUp(item);
                break;
            }
            timedOut = resolver.remoteLookup(
                item, [&](auto completion) { clients->getTrack(service, item.streamingId, std::move(completion)); });
            break;
        }
        case ObjectSource::radio:
            if (!clients || !clients->hasRadioDirectory()) {
                resolver.giveUp(item);
            } else if (!item.localPath.empty()) {
                if (isWebAddress(item.localPath))
                    resolver.radioFromAddress(item);
                else
                    resolver.giveUp(item);
            } else {
                timedOut = resolver.remoteLookup(
                    item, [&](auto completion) { clients->getRadioStream(item.streamingId, std::move(completion)); });
            }
            break;
        case ObjectSource::podcast:
            if (!clients || !clients->hasRadioDirectory()) {
                resolver.giveUp(item);
                break;
            }
            timedOut = resolver.remoteLookup(
                item, [&](auto completion) { clients->getEpisodeStream(item.streamingId, std::move(completion)); });
            break;
        default:
            resolver.giveUp(item);
        }
    }

    std::vector<std::uint64_t> notFound;
    for (auto& [volume, entries] : volumes) {
        if (cancelled(cancel)) return;
        // Matches are erased from this copy, so what is left after both lookups is what the
        // database does not know.
        std::vector<LocalEntry> working = entries;
        // A structured binding cannot be captured by clang 14 (the fuzz build's compiler).
        const auto& volumeName = volume;
        // Rows stored before a volume without a UUID was known by its mount point too keep
        // the bare name of its kind ("tmpfs" of "tmpfs@/tmp").
        const std::size_t at = volumeName.find('@');
        // "tmpfs@/tmp" gives "tmpfs". A mount path that happens to contain the sign, such as
        // "/mnt/a@b", gives "/mnt/a", and the slash test below keeps it from being looked up.
        const std::string bareName = at == std::string::npos ? std::string() : volumeName.substr(0, at);
        // The lookups append to m_state directly instead of through record, so the mutex is held
        // here for both.
        database.runSync([&] {
            std::lock_guard guard(resolver.m_mutex);
            lookupVolumeTracks(database, volumeName, working, resolver.m_state);
            if (!working.empty() && !bareName.empty() && bareName.find('/') == std::string::npos)
                lookupVolumeTracks(database, bareName, working, resolver.m_state);
        });
        for (const auto& entry : working) notFound.push_back(entry.position);
        resolver.reportNow();
    }

    for (std::uint64_t index : notFound) {
        if (cancelled(cancel)) return;
        // Positions were numbered from 0 in the first pass, so each one is a valid index as long
        // as `items` is not reordered or resized in between.
        const PlaylistItem& item = items[index];
        // Such an entry ends up in neither list.
        if (item.service) continue;
        resolver.reportEveryTen();
        // Only a plain file is read: a folder would be walked, a pipe or device could block.
        std::vector<Track> tracks;
        // No importer, no plain file and nothing readable all leave `tracks` empty, and the entry
        // is given up.
        if (options.importPaths && isRegularFile(item.localPath)) tracks = options.importPaths({item.localPath});
        if (!tracks.empty() && tracks.front().save(&database) && tracks.front().track_id)
            resolver.record(*tracks.front().track_id, item.position);
        else
            resolver.giveUp(item);
    }

    std::lock_guard guard(resolver.m_mutex);
    auto resolved = resolver.m_state.resolved;
    // Ids arrive by source and volume, so positions may read 4, 0, 2 here; sorting restores the
    // order of the playlist.
    std::stable_sort(resolved.begin(), resolved.end(), [](auto& a, auto& b) { return a.second < b.second; });
    for (const auto& [id, pos] : resolved) trackIds.push_back(id);
    // These are copies made by giveUp, so moving them leaves `items` intact. They come in the
    // order they were given up, which need not be entry order.
    for (auto& item : resolver.m_state.missing) missing.push_back(std::move(item));
}

}  // namespace Corvelane::Data
