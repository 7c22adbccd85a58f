// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/queue/OpenedFilesImport.h"

#include "audio/output/AudioDeviceDescription.h"
#include "audio/source/AudioFileLoader.h"
#include "foundation/util/Paths.h"
#include "library/tags/TrackFileInfo.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/tracks/Track.h"

#include <exception>

namespace Corvelane::Controller {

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
    std::vector<Data::Track> tracks;
    Data::LocalLibraryMediaSync::importPathsWith(readFileTrackSources, paths, tracks, keepOrder);
    std::vector<Data::Track> kept;
    kept.reserve(tracks.size());
    for (auto& track : tracks) {
        try {
            // In the library it keeps its play counts and favourite; outside it still plays.
            if (database) track.save(database);
            kept.push_back(std::move(track));
        } catch (const std::exception&) {
            // A source without a file location (a stream inside a container) is skipped.
        }
    }
    return kept;
}

}  // namespace Corvelane::Controller
