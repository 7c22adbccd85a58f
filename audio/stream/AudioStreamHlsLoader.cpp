// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/AudioStreamHlsLoader.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "audio/source/SegmentDecoder.h"
#include "audio/stream/ReplayStream.h"
#include "audio/stream/StreamFailure.h"
#include "audio/stream/UrlResolution.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

// Opens an HLS address as one chain of byte streams ending in an inner decoder.
// AudioStreamHlsLoader::open loads the playlists, takes the media type from the first segment's
// extension, starts m_receiver and, for TS segments, puts m_demuxer between the receiver and the
// decoder. Failures during open end in m_fail, which stops the receiver and takes the chain apart
// again. After opening, interruptRead and m_streamBroken work on that same receiver, one to stop
// it and the other to ask whether it broke off.
bool isHlsMimeType(const std::string& mimeType)
{
    std::string type = mimeType;
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return type == "audio/mpegurl" || type == "application/x-mpegurl" || type == "application/vnd.apple.mpegurl" ||
           type == "application/vnd.apple.mpegurl.audio";
}

bool hlsSegmentType(const std::string& uri, std::string& mimeType, bool& id3Prefixed)
{
    // The text after the last dot must equal a table entry exactly: "a/b.ts" gives "ts" and so
    // "video/mp2t". Both outputs are written only on a match, so after false they keep the
    // caller's values.
    const auto dot = uri.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = uri.substr(dot + 1);
    struct Entry {
        const char* ext;
        const char* type;
        bool id3;
    };
    static const Entry table[] = {{"aac", "audio/aac", true},   {"m4a", "audio/m4a", false}, {"m4s", "audio/m4a", false},
                                  {"mp4", "video/mp4", false},  {"mp3", "audio/mpeg", true}, {"ts", "video/mp2t", false}};
    for (const auto& entry : table) {
        if (ext == entry.ext) {
            mimeType = entry.type;
            id3Prefixed = entry.id3;
            return true;
        }
    }
    return false;
}

AudioStreamHlsLoader::AudioStreamHlsLoader(const std::string& location, std::int32_t maxChannels,
                                           const std::string& postData)
    : SegmentedStreamSource(location, maxChannels, postData, "HLS")
{
}

AudioStreamHlsLoader::~AudioStreamHlsLoader()
{
    if (needsRelease)
        release();
    // Each part reads from the one released after it, so this object's references go from the
    // reading end back to the receiver.
    m_decoder.reset();
    m_demuxer.reset();
    m_receiver.reset();
}

// Undoes a partly built chain and returns false, so open can end with `return m_fail()`. The
// receiver is stopped before the references go, because another holder may still keep it alive.
bool AudioStreamHlsLoader::m_fail()
{
    if (m_receiver)
        m_receiver->stop();
    m_decoder.reset();
    m_demuxer.reset();
    m_receiver.reset();
    return false;
}

bool AudioStreamHlsLoader::open(const std::string& address)
{
    // The receiver starts with an empty context because the default fetch function needs a weak
    // pointer to it. The real context follows through setFetchContext, before any playlist is
    // loaded.
    m_receiver = std::make_shared<HlsReceiver>(address, HlsFetchContext(), timing);
    HlsFetchContext context;
    const std::weak_ptr<HlsReceiver> weak = m_receiver;
    if (fetcher) {
        context.fetch = fetcher;
    } else {
        // The receiver is given this function, so a shared pointer captured here could keep it
        // alive through itself. The inner callback answers true once the receiver is stopped or
        // gone.
        context.fetch = [weak](const std::string& url) {
            return fetchDocument(url, [weak] {
                const auto receiver = weak.lock();
                return !receiver || receiver->stopped();
            });
        };
    }
    context.now = timing.now;
    m_receiver->setFetchContext(context);

    // What the address itself answered, for the words when it gives no playlist that plays.
    auto answered = std::make_shared<std::optional<FetchedDocument>>();
    // Only the first load goes through this wrapper. It keeps the answer for `address` itself, and
    // the shared holder lets open read it after the load has returned.
    HlsFetchContext firstContext = context;
    firstContext.fetch = [fetch = context.fetch, answered, address](const std::string& url) {
        FetchedDocument document = fetch(url);
        if (url == address)
            *answered = document;
        return document;
    };
    // A playlist that came and gives nothing this source plays (a station's list of
    // addresses, say) is said as one that could not be read.
    const auto unreadable = [&] {
        File::noteStreamFailure(address, {File::StreamFailureKind::playlist});
        return m_fail();
    };
    auto first = HlsPlaylistLoader::load(address, firstContext);
    if (!first) {
        // An answer that arrived but gave no playlist counts as unreadable, while a status such as
        // 404 is noted with its number. Anything else, such as no answer, gets no note here.
        if (*answered && (*answered)->ok)
            return unreadable();
        if (*answered && (*answered)->status >= 400)
            File::noteStreamFailure(address, {File::StreamFailureKind::status, (*answered)->status});
        return m_fail();
    }
    std::shared_ptr<HlsMasterPlaylist> master;
    std::shared_ptr<HlsMediaPlaylist> media;
    if (first->isMaster()) {
        master = std::static_pointer_cast<HlsMasterPlaylist>(first);
        const HlsVariantStream* chosen = nullptr;
        // The strict comparison keeps the first of equal variants: 128000, 256000, 256000 picks
        // the second entry.
        for (const auto& variant : master->variants)
            if (!chosen || variant.bandwidth > chosen->bandwidth)
                chosen = &variant;
        if (!chosen)
            return unreadable();
        auto loaded = HlsPlaylistLoader::load(chosen->uri, context);
        // A variant must lead to a media playlist. A second master is refused here, which also
        // makes the cast below valid.
        if (!loaded || loaded->isMaster())
            return unreadable();
        media = std::static_pointer_cast<HlsMediaPlaylist>(loaded);
        media->independentSegments = media->independentSegments || master->independentSegments;
    } else {
        media = std::static_pointer_cast<HlsMediaPlaylist>(first);
    }
    // The first segment decides the type for the whole stream, and front() below needs at least
    // one.
    if (media->segments.empty())
        return unreadable();

    std::string segmentType;
    bool id3 = false;
    const std::string& firstUri = media->segments.front().uri;
    if (firstUri.find('.') == std::string::npos) {
        logMessage("HlsReceiver error no file extension found in media playlist first segment url", 3);
        return unreadable();
    }
    if (!hlsSegmentType(firstUri, segmentType, id3)) {
        logMessage("HlsReceiver error unknown file extension in media playlist first segment url", 3);
        return unreadable();
    }
    if (!m_receiver->begin(media, master, segmentType, id3))
        return m_fail();

    std::shared_ptr<File::UrlReader> decoderSource = m_receiver;
    std::string decoderType = segmentType;
    // The demuxer must have started before its mimeType is asked, since that type replaces the
    // transport stream's own when the decoder is chosen.
    if (segmentType == "video/mp2t") {
        m_demuxer = std::make_shared<MtsStreamDemuxer>(m_receiver);
        if (!m_demuxer->start()) {
            logMessage("AudioStreamHlsLoader error demuxing TS stream " + loggedAddress(address), 3);
            return m_fail();
        }
        decoderSource = m_demuxer;
        decoderType = m_demuxer->mimeType();
    }
    // The decoder may read its first bytes twice; the segments come only once.
    m_decoder = createSegmentDecoder(std::make_shared<ReplayStream>(decoderSource), address, m_maxChannels, device, decoderType);
    if (!m_decoder) {
        logMessage("AudioStreamHlsLoader error no audio decoder found for mime type " + decoderType, 3);
        return m_fail();
    }
    bitRate = m_decoder->bitRate;
    m_adoptDecoder(m_decoder);
    return true;
}

bool AudioStreamHlsLoader::m_streamBroken() const
{
    // The local copy keeps the receiver alive for the length of the call.
    const auto receiver = m_receiver;
    return receiver && receiver->brokenOff();
}

void AudioStreamHlsLoader::interruptRead()
{
    if (m_receiver)
        m_receiver->stop();
}

}  // namespace Corvelane::Audio
