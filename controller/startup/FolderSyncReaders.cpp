// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/startup/FolderSyncReaders.h"

#include "audio/loaders/CueSheetLoader.h"
#include "audio/output/AudioDeviceDescription.h"
#include "audio/source/AudioFileLoader.h"
#include "controller/queue/OpenedFilesImport.h"
#include "foundation/util/Paths.h"
#include "library/sync/LocalLibraryMediaSync.h"

namespace Corvelane::Controller {

// Sets three callbacks on the sync object. They capture nothing, so they share no state and may
// outlive this call. The first opens a cue sheet or another container and hands over the tracks
// inside it and the files it refers to. The second passes a path on to readFileTrackSources. The
// third builds a file record from what a decoder reports, without reading tags itself. A file that
// cannot be opened gives false from the first and an empty optional from the third.
void installFolderSyncReaders(Data::LocalLibraryMediaSync& sync)
{
    sync.containerReader = [](const std::string& path, std::vector<Data::TrackSourceInfo>& tracks,
                              std::vector<std::string>& files) {
        const std::string url = Util::pathToFileUrl(path);
        const auto device = Audio::AudioDeviceDescription::makeOffline();
        std::shared_ptr<Audio::AudioFileLoader> loader;
        // A cue sheet loader is made directly and opened here, while create may return null. Past
        // this branch the loader is set either way.
        if (Tags::isCueSheetPath(path)) {
            auto sheet = std::make_shared<Tags::CueSheetLoader>(url, 2, device);
            if (!sheet->open(url))
                return false;
            loader = sheet;
        } else {
            loader = Audio::AudioFileLoader::create(url, 2, device, {}, {});
            if (!loader)
                return false;
        }
        // The output lists are written only after a successful open, so a false return leaves them
        // as the caller passed them.
        tracks = loader->containedTracks();
        files = loader->referencedFiles();
        loader->close();
        return true;
    };
    sync.trackReader = [](const std::string& path) { return readFileTrackSources(path); };
    sync.fileProbe = [](const std::string& path) -> std::optional<Tags::TrackFileInfo> {
        const auto device = Audio::AudioDeviceDescription::makeOffline();
        auto loader = Audio::AudioFileLoader::create(Util::pathToFileUrl(path), 6, device, {}, {});
        if (!loader)
            return std::nullopt;
        const Data::TrackSourceInfo info = loader->trackSourceInfo();
        loader->close();
        Tags::TrackFileInfo record(path);
        record.fileType = info.fileType;
        record.title = Tags::SortableName{info.title, info.sortTitle};
        record.duration = info.totalTime;
        record.sampleRate = static_cast<std::uint32_t>(info.sampleRate);
        record.originalSampleRate = record.sampleRate;
        record.bitsPerSample = static_cast<std::uint32_t>(info.bitdepth);
        record.channels = static_cast<std::uint32_t>(info.audioChannels);
        record.bitrate = info.bitrate;
        record.totalFrames = static_cast<std::uint64_t>(info.lengthFrames);
        // Duration, rate and bit depth must all be positive: 44100 Hz with 0 bits per sample gives
        // no record.
        if (record.duration <= 0 || record.sampleRate < 1 || record.bitsPerSample < 1)
            return std::nullopt;
        return record;
    };
}

}  // namespace Corvelane::Controller
