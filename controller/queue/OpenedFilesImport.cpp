#include "controller/queue/OpenedFilesImport.h"

#include "audio/output/AudioDeviceDescription.h"
#include "audio/source/AudioFileLoader.h"
#include "foundation/util/Paths.h"
#include "library/tags/TrackFileInfo.h"
#include "library/tracks/Track.h"

#include <algorithm>
#include <filesystem>

namespace Corvelane::Controller {

namespace fs = std::filesystem;

namespace {

void collectFiles(const fs::path& path, std::vector<std::string>& files)
{
    std::error_code error;
    if (fs::is_directory(path, error)) {
        std::vector<std::string> inside;
        for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error)) inside.push_back(it->path().string());
        }
        std::sort(inside.begin(), inside.end());
        files.insert(files.end(), inside.begin(), inside.end());
    } else if (fs::is_regular_file(path, error)) {
        files.push_back(path.string());
    }
}

}  // namespace

std::vector<Data::TrackSourceInfo> readFileTrackSources(const std::string& path)
{
    std::vector<Data::TrackSourceInfo> infos;
    auto loader = Audio::AudioFileLoader::create(Util::pathToFileUrl(path), 8,
                                                 Audio::AudioDeviceDescription::makeOffline(), "", "");
    if (!loader) return infos;
    infos = loader->containedTracks();
    if (infos.empty()) {
        // The decoder knows the sound, not the tag: the tag is read here, and the picture the
        // loader found beside the file stays when the tag has none.
        auto tags = std::make_shared<Tags::TrackFileInfo>(path);
        if (tags->read()) {
            if (tags->coverImage.empty() && loader->fileInfo) tags->coverImage = loader->fileInfo->coverImage;
            loader->fileInfo = std::move(tags);
        }
        infos.push_back(loader->trackSourceInfo());
    }
    loader->close();
    return infos;
}

std::vector<Data::Track> importOpenedPaths(const std::vector<std::string>& paths, bool keepOrder,
                                           Data::LibraryDatabase* database)
{
    std::vector<std::string> ordered = paths;
    if (!keepOrder) std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> files;
    for (const auto& path : ordered) collectFiles(path, files);

    std::vector<Data::Track> tracks;
    for (const auto& file : files) {
        for (const auto& info : readFileTrackSources(file)) {
            try {
                Data::Track track = Data::Track::createFileTrack(info);
                // In the library it keeps its play counts and favourite; outside it still plays.
                if (database) track.save(database);
                tracks.push_back(std::move(track));
            } catch (const std::exception&) {
                // A source without a file location (a stream inside a playlist file) is skipped.
            }
        }
    }
    return tracks;
}

}  // namespace Corvelane::Controller
