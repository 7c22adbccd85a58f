// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/sidebar/DroppedTracks.h"

#include "controller/lists/Pasteboard.h"
#include "foundation/util/Paths.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/sidebar/RadioStreamEntry.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace Corvelane::Controller {

namespace {

bool isLibraryKind(const Data::Track& track)
{
    return track.type == Data::TrackType::libraryTrack || track.type == Data::TrackType::libraryReference;
}

// Where a dropped file's path goes: imported at once, or kept for an import elsewhere. It
// appends to the tracks decoded so far.
using DroppedFileSink = std::function<void(const std::string& path, std::vector<Data::Track>& out)>;

void appendDroppedTrack(Data::Track track, Data::LibraryDatabase* database, const DroppedFileSink& importFile,
                        std::vector<Data::Track>& out)
{
    using Data::TrackType;
    switch (track.type) {
    case TrackType::libraryTrack:
    case TrackType::libraryReference: {
        // The library row is the truth: the text names a track, it does not describe it.
        if (!track.track_id || !database) return;
        Data::Track stored(database);
        if (!stored.reload(*track.track_id)) return;
        out.push_back(std::move(stored));
        return;
    }
    case TrackType::streamingTrack:
        if (!track.service || track.locationDevOrStreamingId.empty()) return;
        track.track_id.reset();
        out.push_back(std::move(track));
        return;
    case TrackType::fileTrack: {
        if (!importFile) return;
        // Without an id no stale location is written back while it is resolved.
        track.track_id.reset();
        const auto location = track.fileLocation();
        if (!location) return;
        const std::string path = Util::fileUrlToPath(*location);
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (path.empty() || error ||
            (!std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status)))
            return;
        // The import reads the file itself: what the text says of it is not taken.
        importFile(path, out);
        return;
    }
    case TrackType::radioTrack:
    case TrackType::podcastTrack: {
        const auto address = radioStreamAddress(track.locationRelPath.string());
        if (!address) return;
        track.track_id.reset();
        track.locationRelPath = *address;
        track.locationDevOrStreamingId = *address;
        track.locationBookmark.reset();
        track.cueSheetBookmark.reset();
        out.push_back(std::move(track));
        return;
    }
    }
}

std::vector<Data::Track> decodeDroppedTracksInto(const std::string& tracksJson, Data::LibraryDatabase* database,
                                                 const DroppedFileSink& importFile)
{
    // The one reader of dragged tracks; it leaves out elements that are no track.
    MemoryPasteboard pasteboard;
    pasteboard.setText(kDraggedTracksType, tracksJson);
    std::vector<Data::Track> tracks;
    for (auto& track : readDraggedTracks(pasteboard, database)) {
        try {
            appendDroppedTrack(std::move(track), database, importFile, tracks);
        } catch (const std::exception&) {
            // One element the library cannot read costs only itself.
        }
    }
    return tracks;
}

// A dropped path kept for the import, and where its tracks go among the decoded ones.
struct DeferredDroppedFile {
    std::size_t position = 0;
    std::string path;
};

}  // namespace

std::vector<Data::Track> decodeDroppedTracks(const std::string& tracksJson, Data::LibraryDatabase* database,
                                             const DroppedFileImport& importFile)
{
    DroppedFileSink sink;
    if (importFile)
        sink = [&importFile](const std::string& path, std::vector<Data::Track>& out) {
            for (auto& imported : importFile(path)) out.push_back(std::move(imported));
        };
    return decodeDroppedTracksInto(tracksJson, database, sink);
}

void decodeDroppedTracksImportingFiles(const std::string& tracksJson, Data::LibraryDatabase* database,
                                       std::shared_ptr<Data::LocalLibraryMediaSync> folderSync, DroppedTracksDone done)
{
    std::vector<DeferredDroppedFile> deferred;
    DroppedFileSink sink;
    if (folderSync)
        sink = [&deferred](const std::string& path, std::vector<Data::Track>& out) {
            deferred.push_back({out.size(), path});
        };
    auto tracks = decodeDroppedTracksInto(tracksJson, database, sink);
    if (deferred.empty()) {
        done(std::move(tracks));
        return;
    }
    Dispatch::runAsync([tracks = std::move(tracks), deferred = std::move(deferred), folderSync,
                        done = std::move(done)]() mutable {
        std::vector<Data::Track> merged;
        std::size_t next = 0;
        for (std::size_t i = 0; i <= tracks.size(); ++i) {
            for (; next < deferred.size() && deferred[next].position == i; ++next) {
                std::vector<Data::Track> imported;
                try {
                    folderSync->importPaths({deferred[next].path}, imported, true);
                } catch (const std::exception&) {
                    // A path that cannot be read gives nothing; the others still come.
                }
                for (auto& track : imported) merged.push_back(std::move(track));
            }
            if (i < tracks.size()) merged.push_back(std::move(tracks[i]));
        }
        Dispatch::MainQueue::instance().post(
            [merged = std::move(merged), done = std::move(done)]() mutable { done(std::move(merged)); });
    });
}

std::vector<std::int64_t> droppedLibraryTrackIds(const std::vector<Data::Track>& tracks)
{
    std::vector<std::int64_t> ids;
    for (const auto& track : tracks)
        if (isLibraryKind(track) && track.track_id) ids.push_back(*track.track_id);
    return ids;
}

std::vector<std::string> droppedStreamingTrackIds(const std::vector<Data::Track>& tracks, Streaming::Service service)
{
    std::vector<std::string> ids;
    for (const auto& track : tracks)
        if (track.service == service && !track.locationDevOrStreamingId.empty() &&
            (track.type == Data::TrackType::streamingTrack ||
             (track.type == Data::TrackType::libraryTrack && track.objectSource == Data::ObjectSource::streamingTemp)))
            ids.push_back(track.locationDevOrStreamingId);
    return ids;
}

}  // namespace Corvelane::Controller
