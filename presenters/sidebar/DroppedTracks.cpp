#include "presenters/sidebar/DroppedTracks.h"

#include "controller/lists/Pasteboard.h"
#include "foundation/util/Paths.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/sidebar/RadioStreamEntry.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace Corvelane::Controller {

namespace {

bool isLibraryKind(const Data::Track& track)
{
    return track.type == Data::TrackType::libraryTrack || track.type == Data::TrackType::libraryReference;
}

void appendDroppedTrack(Data::Track track, Data::LibraryDatabase* database, const DroppedFileImport& importFile,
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
        if (path.empty() || !std::filesystem::is_regular_file(path, error) || error) return;
        // The import reads the file itself: what the text says of it is not taken.
        for (auto& imported : importFile(path)) out.push_back(std::move(imported));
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

}  // namespace

std::vector<Data::Track> decodeDroppedTracks(const std::string& tracksJson, Data::LibraryDatabase* database,
                                             const DroppedFileImport& importFile)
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

DroppedFileImport droppedFileImport(std::shared_ptr<Data::LocalLibraryMediaSync> folderSync)
{
    if (!folderSync) return {};
    return [folderSync](const std::string& path) {
        std::vector<Data::Track> imported;
        folderSync->importPaths({path}, imported, true);
        return imported;
    };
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
