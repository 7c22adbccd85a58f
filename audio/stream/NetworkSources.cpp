// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/NetworkSources.h"

#include <limits>

#include "audio/loaders/AudioFileDSDIFFLoader.h"
#include "audio/loaders/AudioFileDsfLoader.h"
#include "audio/loaders/AudioFilePcmLoader.h"
#include "audio/loaders/FlacDecoderSource.h"
#include "audio/source/LocationText.h"
#include "audio/stream/AudioStreamHlsLoader.h"
#include "audio/stream/CoreAudioStreamLoader.h"
#include "audio/stream/DashStreamLoader.h"
#include "audio/stream/HttpFileReader.h"
#include "audio/stream/StreamFailure.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

// Picks the loader for a network stream by testing its MIME type against each kind in turn and
// returning the first match. A type given by the caller is used without touching the network;
// otherwise the address is probed, which also tells whether the stream is live. The loader is only
// constructed here. When nothing matches, the refusal is logged, a playlist is noted as the cause,
// and the result is null, which callers must check.
std::shared_ptr<AudioFileLoader> createNetworkSource(const std::string& location, int maxChannels,
                                                     const std::string& mimeType, const std::string& postData)
{
    std::string type = File::bareMimeType(mimeType);
    bool live = false;
    if (type.empty()) {
        const File::MimeSniffResult sniffed = File::HttpFileReader::sniffMimeType(location);
        type = sniffed.mimeType;
        // The largest value stands for a length the probe could not tell. With a type given by the
        // caller there is no probe, so live stays false even for an endless stream.
        live = sniffed.contentLength == std::numeric_limits<std::int64_t>::max();
    }
    // Each test lower-cases its own copy where it compares without regard to case.
    if (FlacDecoderSource::isFlacMimeType(type))
        return std::make_shared<FlacDecoderSource>(location, maxChannels, postData, live);
    if (AudioFilePcmLoader::isPcmMimeType(type))
        return std::make_shared<AudioFilePcmLoader>(location, maxChannels, postData);
    // This loader is also given the type, so it receives the probed one where the caller gave
    // none.
    if (CoreAudioStreamLoader::supportsMimeType(type))
        return std::make_shared<CoreAudioStreamLoader>(location, maxChannels, postData, live, type);
    if (isDsdiffMimeType(type))
        return std::make_shared<AudioFileDSDIFFLoader>(location, maxChannels, postData, false);
    if (isDsfMimeType(type))
        return std::make_shared<AudioFileDsfLoader>(location, maxChannels, postData, false);
    if (isDashMimeType(type))
        return std::make_shared<DashStreamLoader>(location, maxChannels, postData);
    if (isHlsMimeType(type))
        return std::make_shared<AudioStreamHlsLoader>(location, maxChannels, postData);
    // Also reached with an empty type, when the probe found none; the note below is then left out.
    logMessage("AudioFileLoader: refused " + shownLocation(location) + ": no stream source for the type \"" + type +
                   "\"", 3);
    // Said as what it is, where a stream that could not be had told nothing of the cause. A
    // host that answered nothing has said why itself.
    if (!type.empty() && File::namesAStreamPlaylist(location, type))
        File::noteStreamFailure(location, {File::StreamFailureKind::playlist});
    return nullptr;
}

}  // namespace Corvelane::Audio
