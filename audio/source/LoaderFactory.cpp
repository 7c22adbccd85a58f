// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing and opening the source of a location.

#include <cctype>
#include <exception>
#include <sys/stat.h>

#include "audio/loaders/AudioFileApeLoader.h"
#include "audio/loaders/AudioFileDSDIFFLoader.h"
#include "audio/loaders/AudioFileDsfLoader.h"
#include "audio/loaders/AudioFileM4aLoader.h"
#include "audio/loaders/SacdIsoReader.h"
#include "audio/loaders/AudioFilePcmLoader.h"
#include "audio/loaders/AudioFileReader.h"
#include "audio/loaders/AudioFileWavPackDsdLoader.h"
#include "audio/loaders/AudioFileWavPackLoader.h"
#include "audio/loaders/ContainerSniffer.h"
#include "audio/loaders/CueSheetLoader.h"
#include "audio/loaders/FlacDecoderSource.h"
#include "audio/source/AudioFormatNames.h"
#include "audio/source/AudioFileLoader.h"
#include "audio/source/LocationText.h"
#include "audio/source/SegmentDecoder.h"
#include "audio/stream/NetworkSources.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"

namespace Corvelane::Audio {

namespace {

// Picks a decoder for a location and hands it back already opened for the device, or null.
// AudioFileLoader::create sends file locations to createForFile and http or https ones to
// createNetworkSource, while createSegmentDecoder starts from a reader it is given. The sources
// they return have all passed through this helper, which attaches the device and opens them.
// Refusals and exceptions both reach the caller as null.
std::shared_ptr<AudioFileLoader> fitted(std::shared_ptr<AudioFileLoader> source, const AudioDeviceDescription& device)
{
    if (!source)
        return nullptr;
    // openForDevice takes no argument, so the device must be in place before it runs.
    source->device = device;
    if (!source->openForDevice())
        return nullptr;
    return source;
}

// The tests run in order and the first match decides, so moving a branch can change which decoder
// a file gets. Exceptions are left to the caller, AudioFileLoader::create.
std::shared_ptr<AudioFileLoader> createForFile(const std::string& location, int maxChannels,
                                               const AudioDeviceDescription& device, const std::string& postData)
{
    // Anything but a regular file (a FIFO, a device, a folder) would block a decoder or
    // never end; a missing file simply fails to open below.
    const std::string path = Util::fileUrlToPath(location);
    struct stat st {};
    if (path.empty())
        return nullptr;
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        logMessage("AudioFileLoader: refused " + shownLocation(location) + ": not a regular file", 3);
        return nullptr;
    }
    const std::string ext = Util::fileExtension(location);
    if (Tags::isCueSheetPath(location))
        return fitted(std::make_shared<Tags::CueSheetLoader>(location, maxChannels, device), device);
    // Ogg is a container: its first stream decides the decoder, whatever the name says.
    if (FlacDecoderSource::isFlacPath(location) || ext == "ogg" || ext == "opus") {
        // The content overrides the name: a file named .flac that holds Ogg Opus goes to
        // AudioFileReader. Any kind other than the three Ogg ones tested here, including an
        // unrecognised one, is left to the FLAC decoder.
        const ContainerKind kind = sniffContainer(path);
        if (kind == ContainerKind::OggVorbis || kind == ContainerKind::OggOpus)
            return fitted(std::make_shared<AudioFileReader>(location, maxChannels, postData), device);
        if (kind == ContainerKind::OggOther) {
            logMessage("AudioFileLoader: refused " + shownLocation(location) + ": an Ogg stream of no playable codec", 3);
            return nullptr;
        }
        return fitted(std::make_shared<FlacDecoderSource>(location, maxChannels, postData, false), device);
    }
    // Names ending in ogg or opus and FLAC paths have returned above, so they never reach this
    // test even if the reader claims them.
    if (AudioFileReader::supportsExtension(location))
        return fitted(std::make_shared<AudioFileReader>(location, maxChannels, postData), device);
    if (hasApeExtension(location) || ext == "apl")
        return fitted(std::make_shared<AudioFileApeLoader>(location, maxChannels, postData), device);
    if (SacdIsoReader::isSacdIso(location))
        return fitted(std::make_shared<SacdIsoReader>(location, maxChannels, postData, false), device);
    if (isDsfExtension(location))
        return fitted(std::make_shared<AudioFileDsfLoader>(location, maxChannels, postData, false), device);
    if (isDsdiffExtension(location))
        return fitted(std::make_shared<AudioFileDSDIFFLoader>(location, maxChannels, postData, false), device);
    // The file may be opened twice. The PCM loader is tried only when the DSD one reports failure
    // by returning false; an exception from it skips the second attempt and ends in the handler of
    // create.
    if (AudioFileWavPackLoader::isWavPackPath(location)) {
        // WavPack holds PCM or DSD; the DSD source takes only the latter.
        if (auto dsd = fitted(std::make_shared<AudioFileWavPackDsdLoader>(location, maxChannels, postData, false), device))
            return dsd;
        return fitted(std::make_shared<AudioFileWavPackLoader>(location, maxChannels, postData, false), device);
    }
    logMessage("AudioFileLoader: refused " + shownLocation(location) + ": no decoder for this file type", 3);
    return nullptr;
}

}  // namespace

// No exception from opening a source leaves this method. The MIME type is used for network
// locations only; files are chosen by name and content.
std::shared_ptr<AudioFileLoader> AudioFileLoader::create(const std::string& location, int maxChannels,
                                                         const AudioDeviceDescription& device,
                                                         const std::string& mimeType, const std::string& postData)
{
    try {
        const std::string scheme = locationScheme(location);
        if (scheme.empty())
            return nullptr;
        // The scheme counts in any letter case; the rest of the location is kept as given.
        const std::string normalised = scheme + location.substr(scheme.size());
        if (scheme == "file")
            return createForFile(normalised, maxChannels, device, postData);
        if (scheme == "http" || scheme == "https")
            return fitted(createNetworkSource(normalised, maxChannels, mimeType, postData), device);
        // Other schemes give null without a log entry.
        return nullptr;
    } catch (const std::exception& error) {
        logMessage(std::string("AudioFileLoader: cannot open ") + shownLocation(location) + ": " + error.what(), 3);
        return nullptr;
    } catch (...) {
        // Something thrown that is not a std::exception carries no text to report, so it ends in
        // null without a message.
        return nullptr;
    }
}

namespace {

// Takes its own copy so that it can be lowered in place. The match is on the whole string:
// "Audio/MP4" is accepted, but a type followed by parameters such as "; codecs=" is not.
bool isSegmentWalkerMimeType(std::string type)
{
    for (char& c : type)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return type == "audio/mp4" || type == "audio/m4a" || type == "video/mp4" || type == "audio/aac" ||
           type == "audio/aacp";
}

}  // namespace

// Opens one segment from a reader instead of a location; the location is passed to the decoder and
// used in the log. The mimeType argument alone selects the decoder, and a null reader gives null.
std::shared_ptr<AudioFileLoader> createSegmentDecoder(std::shared_ptr<ByteReader> reader, const std::string& location,
                                                      int maxChannels, const AudioDeviceDescription& device,
                                                      const std::string& mimeType)
{
    if (!reader)
        return nullptr;
    try {
        if (FlacDecoderSource::isFlacMimeType(mimeType)) {
            auto source = std::make_shared<FlacDecoderSource>(location, maxChannels, "", false);
            // The reader must be attached before fitted, which opens the source.
            source->reader = std::move(reader);
            return fitted(source, device);
        }
        // Every other type the MPEG-4 walker does not read (MPEG audio among them) is refused.
        if (!isSegmentWalkerMimeType(mimeType))
            return nullptr;
        auto source = std::make_shared<AudioFileM4aLoader>(location, maxChannels, "", false);
        // The reader's own type wins when it has one. It has to be asked before the move below,
        // which leaves the pointer null.
        source->contentType = reader->mimeType().empty() ? mimeType : reader->mimeType();
        source->reader = std::move(reader);
        return fitted(source, device);
    } catch (const std::exception& error) {
        logMessage(std::string("AudioFileLoader: cannot open segment ") + shownLocation(location) + ": " + error.what(), 3);
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

// This list is separate from the choices above and none of them consults it, so a new decoder
// needs an entry here as well as a branch there.
std::vector<std::string> audioFormatNames()
{
    return {"FLAC", "Ogg FLAC",  "AIFF",        "AIFF-C",    "WAVE",     "MP3",     "MPEG-4",
            "Apple Lossless", "AAC", "HE-AAC", "HE-AAC V2", "AAC LD", "AAC Spatial", "M4A",
            "APE",  "Cue Sheet", "WavPack",     "DSDIFF",    "DSF",      "SACD ISO", OggVorbisFormatName, OpusFormatName,
            AsfFormatName};
}

}  // namespace Corvelane::Audio
