// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/AlbumDetailsPage.h"

#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "controller/lists/ListModel.h"
#include "controller/playback/PlaybackController.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/dispatch/PromisedTask.h"
#include "foundation/images/ImageConversion.h"
#include "foundation/records/ServiceRefusal.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/strings/AppDetails.h"
#include "foundation/util/Paths.h"
#include "foundation/util/Strings.h"
#include "foundation/volumes/Bookmark.h"
#include "library/db/LibraryDatabase.h"
#include "library/albums/RadioInfo.h"
#include "library/images/ImageRecord.h"
#include "presenters/lists/MoreMenus.h"
#include "presenters/pages/AlbumStreamingMatch.h"
#include "presenters/pages/PageMoreMenu.h"
#include "remote/core/RemoteControl.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/radio/RadioDirectoryClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <tuple>
#include <utility>

namespace Corvelane::Controller {

namespace {

// A localised one-placeholder format filled with `value` and cut at a character boundary.
std::string albumPageFormat(const char* key, const std::string& value, std::size_t limit)
{
    // The limit applies to the whole filled text, not to the value alone, so a long artist name
    // also uses up the room of the words around it.
    return Util::utf8Prefix(Util::fillPlaceholders(Util::localizedString(key), {value}), limit);
}

std::string albumPageServiceName(Streaming::Service service)
{
    return std::string(Streaming::serviceDisplayName(service));
}

Data::StackSection albumPageSection(Data::StackContentKind kind)
{
    return Data::pageSection(kind);
}

// A streaming artist's identifier as the section carries it; none for 0 (no identifier).
std::optional<std::int64_t> albumPageArtistId(const Data::Artist& artist)
{
    if (artist.streamingId == 0) return std::nullopt;
    return artist.streamingId;
}

// An album's artists as its page's sections and match search read them: ids and names.
std::vector<std::pair<std::optional<std::int64_t>, std::string>> albumPageArtistKeys(
    const std::vector<Data::Artist>& artists)
{
    // The album's order is kept and a missing id stays a nullopt. When m_albumRowChanged compares
    // two such lists, swapping two artists therefore counts as a change, which matters because the
    // sections are built from the first artist.
    std::vector<std::pair<std::optional<std::int64_t>, std::string>> keys;
    for (const auto& artist : artists) keys.emplace_back(artist.artist_id, artist.name);
    return keys;
}

}  // namespace

// Either limit alone is enough: 24 bits at 44100 Hz and 16 bits at 96000 Hz both pass, while 20
// bits at 48000 Hz does not, since both comparisons are strict. Zeros for unknown values give
// false.
bool albumHeaderIsHiRes(std::uint32_t bitdepth, std::uint32_t sampleRate)
{
    return bitdepth > 20 || sampleRate > 48000;
}

std::string serviceBookletAddress(const std::string& leafletBookmark)
{
    std::string scheme;
    const auto colon = leafletBookmark.find("://");
    if (colon == std::string::npos) return {};
    scheme = leafletBookmark.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return {};
    if (leafletBookmark.size() == colon + 3) return {};
    return leafletBookmark;
}

// Builds the list in a fixed order: tracks, other albums of the first artist, similar albums.
// Either album pointer may be null, and with both null the list is empty. The tracks section must
// stay in front, because m_buildAlbumSections looks for it there to set playAllItem.
std::vector<Data::StackSection> albumDetailsSections(Data::ObjectSource source, Data::Album* localAlbum,
                                                     const std::string& itemStringId, Data::Album* streamingAlbum,
                                                     Streaming::Service streamingService)
{
    std::vector<Data::StackSection> result;
    if (localAlbum || streamingAlbum) {
        auto tracks = albumPageSection(35);
        tracks.title = Util::localizedString("StackAlbumDetailsItemTracks");
        // A library page identifies its tracks by database id, a streaming page by service and
        // streaming id. The else branch reads streamingAlbum without a check, so a caller passing
        // streamingTemp must also pass that album.
        if (localAlbum && source != Data::ObjectSource::streamingTemp) {
            // An album without a database id is carried as -1.
            tracks.integerId = localAlbum->albumId.value_or(-1);
            tracks.stringId = itemStringId;
        } else {
            tracks.service = streamingService;
            tracks.stringId = streamingAlbum->parentDeviceOrStreamingId;
        }
        tracks.otherStringId = Data::objectSourceName(source);
        tracks.allowCollapsedDisplay = false;
        tracks.showsBreadcrumb = true;
        result.push_back(tracks);
    }

    // Other albums of the first artist: the library's artist on a library page (the match's
    // artist linked when there is one), the catalogue's on a streaming page.
    auto others = albumPageSection(14);
    std::string artistName;
    std::vector<Data::Artist> localArtists;
    if (localAlbum) localArtists = localAlbum->artists();
    // The library's own artists come first. A library album with no artists falls through to the
    // next branch and uses those of its streaming match, if one was found.
    if (localAlbum && !localArtists.empty()) {
        others.integerId = localArtists.front().artist_id.value_or(-1);
        others.otherIntegerId = localAlbum->albumId.value_or(-1);
        others.service = streamingService;
        if (streamingAlbum) {
            others.stringId = streamingAlbum->parentDeviceOrStreamingId;
            const auto matchArtists = streamingAlbum->artists();
            if (!matchArtists.empty()) others.streamingArtistId = albumPageArtistId(matchArtists.front());
        }
        artistName = localArtists.front().name;
    } else if (streamingAlbum) {
        const auto artists = streamingAlbum->artists();
        if (!artists.empty()) {
            others.service = streamingService;
            others.stringId = streamingAlbum->parentDeviceOrStreamingId;
            others.streamingArtistId = albumPageArtistId(artists.front());
            artistName = artists.front().name;
        }
    }
    // An empty name leaves the section out, whether the album had no artists or its first artist
    // has no name, since the title is made from that name.
    if (!artistName.empty()) {
        others.title = albumPageFormat("StackAlbumDetailsOthersPrefix", artistName, 511);
        result.push_back(others);
    }

    // Qobuz finds similar albums by genre: without one there is nothing to ask for.
    if (streamingAlbum && (streamingService != Streaming::Service::Qobuz || streamingAlbum->genreId)) {
        auto similar = albumPageSection(15);
        similar.title =
            albumPageFormat("StackAlbumDetailsSimilarPrefix", albumPageServiceName(streamingService), 511);
        similar.service = streamingService;
        similar.stringId = streamingAlbum->parentDeviceOrStreamingId;
        if (streamingService == Streaming::Service::Qobuz) similar.otherIntegerId = *streamingAlbum->genreId;
        result.push_back(similar);
    }
    return result;
}

AlbumDetailsPage::AlbumDetailsPage(Data::Album album, std::string stringId, Data::ObjectSource source)
    : localAlbum(std::move(album)), itemStringId(std::move(stringId))
{
    // Any source other than fileTemp is taken as library, so buildSections sends a page made here
    // to m_loadLibrary in both cases. The header source is library even for a fileTemp album.
    objectSource = source == Data::ObjectSource::fileTemp ? source : Data::ObjectSource::library;
    headerObjectSource = Data::ObjectSource::library;
    zoomable = true;
    trackEditing = true;
    canFavorite = true;
}

// The album starts as a stub holding just the service and the id. m_loadStreaming needs that id
// for its request and for the favourites lookup, and swaps the stub for the full album when the
// answer arrives.
AlbumDetailsPage::AlbumDetailsPage(Streaming::Service service, const std::string& streamingId)
    : streamingService(service), streamingAlbum(Data::Album(service, streamingId))
{
    objectSource = Data::ObjectSource::streamingTemp;
    headerObjectSource = objectSource;
    headerService = service;
    trackEditing = true;
    canFavorite = true;
}

// A directory page has neither a local nor a streaming album; m_loadDirectoryItem works from
// itemId alone. Code shared by the page kinds must therefore test both optionals before reading
// them.
AlbumDetailsPage::AlbumDetailsPage(Data::ObjectSource source, std::uint64_t id) : itemId(id)
{
    objectSource = source;
    headerObjectSource = source;
    canFavorite = true;
    canShuffle = source != Data::ObjectSource::radio;
}

AlbumDetailsPage::~AlbumDetailsPage()
{
    // The listener is taken off the database it was added to, which is remembered separately from
    // localAlbum. Both members are set together in m_listenToLibrary, so a page that never
    // listened does nothing here.
    if (m_changeListenerId && m_listenedDatabase) m_listenedDatabase->removeChangeListener(*m_changeListenerId);
}

// Chooses the loader by source. The completion runs once the sections are set, which can be before
// this call returns when there is nothing to ask. If the page is destroyed while a request is
// pending, the completion is dropped without being called.
void AlbumDetailsPage::buildSections(std::function<void()> completion)
{
    switch (objectSource) {
    case Data::ObjectSource::library:
    case Data::ObjectSource::fileTemp: m_loadLibrary(std::move(completion)); return;
    case Data::ObjectSource::streamingTemp: m_loadStreaming(std::move(completion)); return;
    case Data::ObjectSource::radio:
    case Data::ObjectSource::podcast: m_loadDirectoryItem(std::move(completion)); return;
    default:
        // No loader exists for the other sources, so the sections stay as they are, but the caller
        // is still told that building has ended.
        if (completion) completion();
        return;
    }
}

// The separator appears only between two filled parts: "Oslo" and "Norwegian" give "Oslo -
// Norwegian", one empty part gives the other alone, and two empty parts give an empty line.
std::string radioLabelLine(const std::string& location, const std::string& language)
{
    if (location.empty()) return language;
    if (language.empty()) return location;
    return location + " - " + language;
}

// Shared by radio and podcast pages, whose records both arrive as an album. Location and language
// are read from the record by RadioInfo and joined into the label line. It runs in the main-queue
// tasks below, before the sections are replaced.
void AlbumDetailsPage::m_fillDirectoryHeader(const Data::Album& record)
{
    headerTitle = record.title;
    headerDetailText = record.abstract;
    headerImageUrl = record.imageUrl(400, 400);
    const auto info = Data::RadioInfo::fromJson(record);
    albumLabel = radioLabelLine(info.location, info.language);
    isFavorite = record.favoritedDate.has_value();
    if (contentChanged) contentChanged(true);
}

void AlbumDetailsPage::m_loadDirectoryItem(std::function<void()> completion)
{
    // A copy is completed here, so the page's own directory member stays as it was set. Functions
    // already present are kept, and only the missing ones are filled from the registry's client.
    // The client is therefore required as soon as one of the two is missing, even the one this
    // page would not call.
    AlbumPageDirectory port = directory;
    if (!port.radio || !port.podcast) {
        std::shared_ptr<Streaming::RadioDirectoryClient> client;
        if (appController && appController->services && appController->services->streamingRegistry)
            client = appController->services->streamingRegistry->radioDirectoryClient();
        if (!client) {
            // Nothing to ask: the page keeps its header and shows no sections.
            sections.clear();
            if (completion) completion();
            return;
        }
        if (!port.radio)
            port.radio = [client](std::uint64_t id, std::function<void(bool, Data::Album, bool, bool)> answer) {
                client->getRadio(id, [answer](bool ok, Data::Album item, std::vector<Data::Track>, bool related,
                                              bool podcasts) { answer(ok, std::move(item), related, podcasts); });
            };
        if (!port.podcast)
            port.podcast = [client](std::uint64_t id, std::function<void(bool, Data::Album)> answer) {
                client->getFeedEpisodes(id, 0, [answer](bool ok, Data::Album feed, std::uint64_t,
                                                        std::vector<Data::Track>) { answer(ok, std::move(feed)); });
            };
    }
    // The answer can arrive after the page has gone, so the callbacks hold a weak pointer and lock
    // it again on the main queue.
    std::weak_ptr<StackPage> weak = weak_from_this();
    const auto id = itemId;
    // The streams and episodes delivered with the record are left to the sections' lists.
    auto tracksSection = [id](const char* title, const char* source) {
        auto section = albumPageSection(35);
        section.title = Util::localizedString(title);
        section.integerId = static_cast<std::int64_t>(id);
        section.otherStringId = source;
        section.allowCollapsedDisplay = false;
        section.showsBreadcrumb = true;
        return section;
    };
    if (objectSource == Data::ObjectSource::radio) {
        // The completion is moved out when the answer comes, so the port must answer a request
        // once. The first flag is not read: the sections are made from the page's own id, not from
        // the record.
        port.radio(id, [weak, completion = std::move(completion), tracksSection](bool, Data::Album record,
                                                                                  bool related, bool podcasts) mutable {
            // The page is read and written in a main-queue task, whichever thread the answer came
            // on.
            Util::postTask(Util::TaskQueue::main, [weak, completion = std::move(completion), tracksSection,
                                                   record = std::move(record), related, podcasts]() mutable {
                const auto page = std::static_pointer_cast<AlbumDetailsPage>(weak.lock());
                if (!page) return;
                page->m_fillDirectoryHeader(record);
                // The streams come first so that playAllItem 0 points at them. Podcasts and
                // related stations follow, each only when the answer's flag says there are some,
                // so the page can have one to three sections.
                std::vector<Data::StackSection> list{tracksSection("StackAlbumDetailsItemRadioStreams", "radio")};
                const auto radioId = static_cast<std::int64_t>(page->itemId);
                if (podcasts) {
                    auto section = albumPageSection(25);
                    section.title = Util::localizedString("StackAlbumDetailsItemRadioPodcasts");
                    section.integerId = radioId;
                    list.push_back(section);
                }
                if (related) {
                    auto section = albumPageSection(26);
                    section.title = Util::localizedString("StackAlbumDetailsItemRadioRelated");
                    section.integerId = radioId;
                    list.push_back(section);
                }
                page->sections = std::move(list);
                page->playAllItem = 0;
                if (completion) completion();
            });
        });
        return;
    }
    port.podcast(id, [weak, completion = std::move(completion), tracksSection](bool, Data::Album record) mutable {
        Util::postTask(Util::TaskQueue::main, [weak, completion = std::move(completion), tracksSection,
                                               record = std::move(record)]() mutable {
            const auto page = std::static_pointer_cast<AlbumDetailsPage>(weak.lock());
            if (!page) return;
            page->m_fillDirectoryHeader(record);
            page->sections = {tracksSection("StackAlbumDetailsItemPodcastEpisodes", "podcast")};
            page->playAllItem = 0;
            if (completion) completion();
        });
    });
}

// Shows the album's title at once, then looks for the album on the reference streaming service.
// The sections wait for that search, because the match adds the similar albums and fills gaps in
// the header.
void AlbumDetailsPage::m_loadLibrary(std::function<void()> completion)
{
    headerTitle = localAlbum->title;
    if (contentChanged) contentChanged(false);
    // Registered before the search starts, so a change made while it runs is reported as well. A
    // second build does not register twice, because m_listenToLibrary returns when it already has
    // an id.
    m_listenToLibrary();

    std::shared_ptr<Streaming::StreamingServiceClient> client;
    if (appController && appController->services && appController->services->streamingRegistry) {
        const auto& registry = appController->services->streamingRegistry;
        if (const auto reference = registry->referenceService()) {
            client = registry->client(*reference);
            // The service is adopted only together with a client for it; otherwise
            // streamingService keeps its value and the page is built without a match.
            if (client) streamingService = *reference;
        }
    }
    if (!client) {
        // Nothing to search: the sections are built now rather than a main-queue turn later,
        // which a remote client's page would wait for.
        streamingAlbum.reset();
        m_buildAlbumSections(std::move(completion));
        return;
    }
    // Only a search compares the counts.
    std::pair<std::int32_t, double> counts(0, 0.0);
    // The facts read in advance are only looked at here. m_buildAlbumSections takes them out of
    // the member later, so they must not be cleared at this point.
    if (prefetchedHeaderFacts)
        counts = {prefetchedHeaderFacts->trackCount, prefetchedHeaderFacts->seconds};
    else
        counts = localAlbum->tracksCountAndDuration();
    const auto [count, seconds] = counts;
    std::weak_ptr<StackPage> weak = weak_from_this();
    findStreamingMatch(*localAlbum, count, seconds, client, nullptr,
                       [weak, completion = std::move(completion)](std::optional<Data::Album> match) mutable {
                           const auto page = std::static_pointer_cast<AlbumDetailsPage>(weak.lock());
                           if (!page) return;
                           // A new search replaces the match, also by none, so an edited album
                           // no longer shows the match of what it was.
                           page->streamingAlbum = std::move(match);
                           page->m_buildAlbumSections(std::move(completion));
                       });
}

// Fetches the full album for the stub's id. The answered request and the missing client both end
// in the same finish function, so the page always gets its title, sections and menu the same way
// while it is alive.
void AlbumDetailsPage::m_loadStreaming(std::function<void()> completion)
{
    std::shared_ptr<Streaming::StreamingServiceClient> client;
    if (appController && appController->services && appController->services->streamingRegistry)
        client = appController->services->streamingRegistry->client(streamingService);
    std::weak_ptr<StackPage> weak = weak_from_this();
    auto finish = [weak, completion = std::move(completion), client](bool ok, std::optional<Data::Album> album,
                                                                       std::int32_t status) mutable {
        const auto page = std::static_pointer_cast<AlbumDetailsPage>(weak.lock());
        if (!page) return;
        if (client) {
            // The favourites are copied under the client's mutex and searched in the copy. The
            // lookup comes before the album is replaced, so it uses the id that was asked for.
            // Without a client isFavorite is left untouched.
            const auto favorites = copyLockedIdSet(client->favoritesMutex, client->favoriteAlbumIds);
            page->isFavorite = favorites.count(page->streamingAlbum->parentDeviceOrStreamingId) != 0;
        }
        // If either is missing the previous album stays, normally the constructor's stub, and only
        // the title changes to a message. A status of 404 gives the "not available" text; 503, or
        // 200 without a readable album, gives the failure text.
        if (ok && album) {
            page->streamingAlbum = std::move(album);
            page->headerTitle = page->streamingAlbum->title;
        } else if (status >= 400 && status < 500) {
            // The service's own refusal: it does not offer the album.
            page->headerTitle = albumPageFormat("AlbumNotAvailStreaming",
                                                albumPageServiceName(page->streamingService), 511);
        } else {
            // No answer, a server error or a reply that could not be read says nothing of the
            // album: the page says the service failed, and how.
            page->headerTitle = Util::fillPlaceholders(
                Util::localizedString("AlbumServiceFailed"),
                {Streaming::serviceFailureText(albumPageServiceName(page->streamingService), status)});
        }
        page->m_buildAlbumSections(std::move(completion));
    };
    if (!client) {
        // No client for the service: the page is built as for a refused request.
        finish(false, std::nullopt, 404);
        return;
    }
    client->getAlbumWithStatus(
        streamingAlbum->parentDeviceOrStreamingId,
        [finish = std::move(finish)](bool ok, std::optional<Data::Album> album, std::int32_t status) mutable {
            // finish changes the page, so the client's answer is carried over to the main queue
            // first.
            Util::postTask(Util::TaskQueue::main,
                           [finish = std::move(finish), ok, album = std::move(album), status]() mutable {
                               finish(ok, std::move(album), status);
                           });
        });
}

// Fills the header from the library album, with the streaming match standing in for an absent
// label, release date or booklet. Rating, favourite state and audio format come from the library
// album alone, since the match may be another edition. localAlbum must be set; m_fillHeader checks
// it.
void AlbumDetailsPage::m_fillLibraryHeader()
{
    auto& album = *localAlbum;
    const Data::Album* match = streamingAlbum ? &*streamingAlbum : nullptr;
    composer = album.composer();
    albumArtists = album.artists();
    albumLabel = album.labelName.empty() && match ? match->labelName : album.labelName;
    if (album.releaseDate)
        releaseDate = album.releaseDate;
    else if (match)
        releaseDate = match->releaseDate;
    rating = album.rating;
    if (!album.leafletBookmark.empty()) {
        std::string path;
        bool stale = false;
        // The stored bookmark is turned into a path on a volume and then into a file URL. If it
        // cannot be resolved, the match's web booklet can still be used below.
        if (Util::resolveVolumePath(album.leafletBookmark, path, stale, false)) bookletPath = Util::pathToFileUrl(path);
    }
    if (bookletPath.empty() && match) bookletPath = serviceBookletAddress(match->leafletBookmark);
    techInfos = Util::audioFormatText(album.bitdepth, album.sampleRate, album.audioChannels, false);
    isHiRes = albumHeaderIsHiRes(album.bitdepth, album.sampleRate);
    isMqa = album.mqa != 0;
    isFavorite = album.favoritedDate.has_value();
    // The button names the match's service. With no match the title is emptied, so a rebuild after
    // a lost match does not keep the old service's name.
    if (match && match->service)
        streamingButtonTitle =
            albumPageFormat("AlbumHeaderPlayStreaming", albumPageServiceName(*match->service), 255);
    else
        streamingButtonTitle.clear();
}

// The counterpart for a streaming page, where every value comes from the service's album.
// isFavorite is not set here, because m_loadStreaming has already taken it from the client's
// favourites.
void AlbumDetailsPage::m_fillStreamingHeader()
{
    auto& album = *streamingAlbum;
    composer = album.composer();
    albumArtists = album.artists();
    albumLabel = album.labelName;
    releaseDate = album.releaseDate;
    rating = album.rating;
    if (const auto booklet = serviceBookletAddress(album.leafletBookmark); !booklet.empty()) bookletPath = booklet;
    // TIDAL albums get a plain stereo text in place of the bit depth and sample rate line. The
    // hi-res and MQA flags are still worked out from the album's numbers.
    if (album.service == Streaming::Service::TIDAL)
        techInfos = Util::localizedString("TransportChannelsStereo");
    else
        techInfos = Util::audioFormatText(album.bitdepth, album.sampleRate, album.audioChannels, false);
    isHiRes = albumHeaderIsHiRes(album.bitdepth, album.sampleRate);
    isMqa = album.mqa != 0;
}

// The common end of the library and streaming loads. The order counts: facts are read first, the
// header uses them, the sections follow, then the menu, and the completion comes last so that its
// caller finds the page filled.
void AlbumDetailsPage::m_buildAlbumSections(std::function<void()> completion)
{
    const bool libraryPage = objectSource != Data::ObjectSource::streamingTemp;
    // A library album's database reads in one task (or none, for the facts read with the
    // album), before the header takes its composer and artists from the album's caches.
    std::optional<LibraryHeaderFacts> libraryFacts;
    if (libraryPage && localAlbum) {
        // The facts read in advance serve one build. The exchange empties the member, so a later
        // build reads the database again instead of showing old counts.
        libraryFacts = std::exchange(prefetchedHeaderFacts, std::nullopt);
        if (!libraryFacts) libraryFacts = readLibraryHeaderFacts(*localAlbum);
    }
    m_fillHeader(libraryFacts);

    // The library album is passed as null on a streaming page, which makes the tracks section take
    // its streaming branch.
    sections = albumDetailsSections(objectSource, libraryPage && localAlbum ? &*localAlbum : nullptr, itemStringId,
                                    streamingAlbum ? &*streamingAlbum : nullptr, streamingService);
    // Cleared first, so a page rebuilt without a tracks section does not keep an index into the
    // old list. Kind 35 is the tracks section.
    playAllItem.reset();
    if (!sections.empty() && sections.front().kind == 35) playAllItem = 0;
    rebuildMoreMenu();
    if (completion) completion();
}

// Fills the header without touching the sections, so m_refreshInPlace and m_tracksChanged can call
// it on a page already shown. The facts are empty on a streaming page; credits, track ids and
// counts are then cleared or taken from the streaming album.
void AlbumDetailsPage::m_fillHeader(const std::optional<LibraryHeaderFacts>& libraryFacts)
{
    const bool libraryPage = objectSource != Data::ObjectSource::streamingTemp;
    if (libraryPage && localAlbum && !localAlbum->abstract.empty())
        headerDetailText = localAlbum->abstract;
    else if (streamingAlbum)
        headerDetailText = streamingAlbum->abstract;
    else
        headerDetailText.clear();

    if (libraryPage && localAlbum)
        m_fillLibraryHeader();
    else if (!libraryPage && streamingAlbum)
        m_fillStreamingHeader();

    credits.clear();
    if (libraryFacts)
        for (auto credit : albumCredits(libraryFacts->trackCredits)) {
            credit.role = Util::localizedString(credit.role);
            credits.push_back(std::move(credit));
        }
    // Remembered as what the page now shows. m_albumRowChanged and m_tracksChanged compare fresh
    // ids with this list to decide how much has to be redone.
    m_shownTrackIds = libraryFacts ? libraryFacts->trackIds : std::vector<std::int64_t>();

    std::int32_t count = 0;
    double seconds = 0.0;
    if (libraryFacts) {
        count = libraryFacts->trackCount;
        seconds = libraryFacts->seconds;
    } else if (!libraryPage && streamingAlbum)
        std::tie(count, seconds) = streamingAlbum->tracksCountAndDuration();
    // The cast drops fractions of a second: 245.9 is formatted as 245 seconds.
    headerSubline =
        Util::infoLineTracks(count) + " - " + Util::formatDuration(static_cast<std::int64_t>(seconds));

    // The library's own cover wins, and the streaming album's picture is used only when the facts
    // hold none.
    bool imageSet = false;
    if (libraryFacts && libraryFacts->coverUrl) {
        headerImageUrl = *libraryFacts->coverUrl;
        imageSet = true;
    }
    if (!imageSet && streamingAlbum) headerImageUrl = streamingAlbum->imageUrl(400, 400);
    if (contentChanged) contentChanged(true);
}

// Collects in one pass what the header needs from the database, so that filling it does not
// require a read per value. Tracks without an id still add credits but are left out of trackIds.
AlbumDetailsPage::LibraryHeaderFacts AlbumDetailsPage::readLibraryHeaderFacts(Data::Album& album)
{
    const auto read = [&album] {
        LibraryHeaderFacts facts;
        std::tie(facts.trackCount, facts.seconds) = album.tracksCountAndDuration();
        // The results are dropped on purpose: these two calls load the album's caches, from which
        // m_fillLibraryHeader later takes its values.
        album.composer();
        album.artists();
        for (auto& track : album.tracks()) {
            TrackCredits credits;
            credits.composer = track.composerName();
            credits.soloist = track.soloistName();
            credits.conductor = track.conductorName();
            credits.ensemble = track.ensembleName();
            credits.composerId = track.composer_id;
            credits.soloistId = track.soloist_id;
            credits.conductorId = track.conductor_id;
            credits.ensembleId = track.ensemble_id;
            facts.trackCredits.push_back(std::move(credits));
            if (track.track_id) facts.trackIds.push_back(*track.track_id);
        }
        // Sorting makes the comparison with m_shownTrackIds independent of the order tracks are
        // listed in: 7, 3 and 3, 7 are the same album content.
        std::sort(facts.trackIds.begin(), facts.trackIds.end());
        if (album.frontCoverImageId && album.database) {
            Data::ImageRecord image(*album.database);
            // A cover that cannot be read must not cost the page its counts and credits. On an
            // exception coverUrl stays empty and the header falls back to the streaming picture.
            try {
                if (image.load(*album.frontCoverImageId))
                    facts.coverUrl = image.isDataUrl ? std::string(image.data.begin(), image.data.end())
                                                     : "localdb://image/" + std::to_string(*album.frontCoverImageId);
            } catch (const std::exception&) {
            }
        }
        return facts;
    };
    // An album without a database is read directly on the calling thread. Otherwise the whole read
    // runs as a single database task; it captures the album by reference, which holds because the
    // result is returned before this function ends.
    if (!album.database) return read();
    return album.database->runSync(read);
}

void AlbumDetailsPage::m_listenToLibrary()
{
    // One listener per page: a rebuild comes through here again and must not add a second, whose
    // id would replace the one the destructor removes.
    if (m_changeListenerId || !localAlbum || !localAlbum->database) return;
    m_listenedDatabase = localAlbum->database;
    std::weak_ptr<StackPage> weak = weak_from_this();
    const auto albumId = localAlbum->albumId;
    // The callback captures a weak pointer and a copy of the album id, nothing of the page's
    // state, and leaves the work to main-queue tasks. Table names are compared in lower case, so
    // "Albums" and "albums" are the same table.
    m_changeListenerId = m_listenedDatabase->addChangeListener([weak, albumId](const Data::DbChangeSet& changes) {
        auto lower = [](std::string text) {
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return text;
        };
        // An update of the album's own row is checked first and ends the callback, because
        // m_albumRowChanged reads the album again and finishes by rebuilding the more menu, which
        // covers the later checks.
        for (const auto& row : changes.updated) {
            if (albumId && lower(row.table) == "albums" && row.rowid == *albumId) {
                Util::postTask(Util::TaskQueue::main, [weak] {
                    if (const auto page = std::static_pointer_cast<AlbumDetailsPage>(weak.lock()))
                        page->m_albumRowChanged();
                });
                return;
            }
        }
        // A file removed, added, moved or retagged changes the album's tracks without a change
        // of its row: the header counts them again.
        bool tracksChanged = false;
        // A change to any track counts, also one of another album. Sorting that out is left to
        // m_tracksChanged, which compares the new result with what is shown. The playlists check
        // still runs after this one.
        for (const auto* rows : {&changes.inserted, &changes.updated, &changes.deleted})
            tracksChanged = tracksChanged || std::any_of(rows->begin(), rows->end(), [&lower](const Data::DbChange& row) {
                                return lower(row.table) == "tracks";
                            });
        if (tracksChanged)
            Util::postTask(Util::TaskQueue::main, [weak] {
                if (const auto page = std::static_pointer_cast<AlbumDetailsPage>(weak.lock())) page->m_tracksChanged();
            });
        // The add-to-playlist entries follow the playlists.
        for (const auto* rows : {&changes.inserted, &changes.updated, &changes.deleted})
            for (const auto& row : *rows)
                if (lower(row.table) == "playlists") {
                    Util::postTask(Util::TaskQueue::main, [weak] {
                        if (const auto page = std::static_pointer_cast<AlbumDetailsPage>(weak.lock()))
                            page->rebuildMoreMenu();
                    });
                    // One matching row is enough, so a change set with many playlist rows rebuilds
                    // the menu once.
                    return;
                }
    });
}

// Reloads the album and picks the smaller of two updates. If title, artists and track ids are
// unchanged, as after a new rating, the page is refreshed in place; otherwise the stacks are
// cleared and built again, since the sections and the streaming match depend on those values.
void AlbumDetailsPage::m_albumRowChanged()
{
    if (!appController || !appController->navigation || !localAlbum || !localAlbum->albumId) return;
    const auto& presenter = appController->navigation->presenter();
    if (!presenter) return;
    // Only the window's own album page is refilled; a remote client's page is left to it.
    const bool shownHere = consumer == 0 && presenter->pageKind() == Data::NavViewType::albumDetails;
    std::optional<LibraryHeaderFacts> sameAlbum;
    if (localAlbum->type == Data::AlbumType::library) {
        // What the page's sections and its streaming match were found from.
        const auto title = localAlbum->title;
        std::vector<std::pair<std::optional<std::int64_t>, std::string>> artists;
        if (shownHere) artists = albumPageArtistKeys(localAlbum->artists());
        // Composer and artists are answered from these caches, so they are emptied to make the
        // reads after the reload fetch the new values.
        localAlbum->composerCache.reset();
        localAlbum->artistsCache.reset();
        const bool found = localAlbum->reload(*localAlbum->albumId);
        // A renamed album: the breadcrumb and the history follow, also when the page is built again.
        m_followRename(localAlbum->title);
        // A row that is no longer found leaves sameAlbum empty, and the shown page is then built
        // again rather than refreshed.
        if (shownHere && found && localAlbum->title == title) {
            auto facts = readLibraryHeaderFacts(*localAlbum);
            if (facts.trackIds == m_shownTrackIds && albumPageArtistKeys(localAlbum->artists()) == artists)
                sameAlbum = std::move(facts);
        }
    }
    if (shownHere) {
        if (sameAlbum)
            m_refreshInPlace(*sameAlbum, *presenter);
        else
            presenter->clearStacks(true);
    }
    rebuildMoreMenu();
}

// Posts one recount for a burst of track changes. The flag stays set from the first change until
// the posted task starts, and further calls in between return at once.
void AlbumDetailsPage::m_tracksChanged()
{
    if (m_recountPosted || !localAlbum || !localAlbum->albumId || localAlbum->type != Data::AlbumType::library) return;
    // Once the changes already queued are in: a burst of them is counted once.
    m_recountPosted = true;
    Util::postTask(Util::TaskQueue::main, [weak = std::weak_ptr<StackPage>(weak_from_this())] {
        const auto page = std::static_pointer_cast<AlbumDetailsPage>(weak.lock());
        if (!page) return;
        // Cleared before the read and the early returns, so a failed read does not block later
        // recounts, and a change arriving from now on posts a new one.
        page->m_recountPosted = false;
        if (!page->localAlbum) return;
        LibraryHeaderFacts facts;
        try {
            facts = readLibraryHeaderFacts(*page->localAlbum);
        } catch (const std::exception&) {
            // The header keeps its present values when the database cannot be read.
            return;
        }
        const std::string subline = Util::infoLineTracks(facts.trackCount) + " - " +
                                    Util::formatDuration(static_cast<std::int64_t>(facts.seconds));
        // Changes to other albums' tracks end here. Both comparisons are needed: a track swapped
        // for one of equal length leaves the subline alone, and a changed duration leaves the ids
        // alone.
        if (facts.trackIds == page->m_shownTrackIds && subline == page->headerSubline) return;
        page->m_fillHeader(facts);
    });
}

void AlbumDetailsPage::m_refreshInPlace(const LibraryHeaderFacts& facts, ContentStackPresenter& presenter)
{
    // A cover saved from the metadata panel replaces the bytes of the album's image row, whose
    // address stays: the header reads the picture again.
    ++headerImageRevision;
    m_fillHeader(facts);
    // The table's own reload keeps the keyboard's row and the selection; a page built again
    // would start a new table on its first row under a user who had Tabbed away to rate.
    bool selected = false;
    for (const auto& list : presenter.sectionLists()) {
        if (!list || list->contentKind() != 35) continue;
        // The selection is asked for before the list is reloaded, and is gathered over the tracks
        // lists only; null entries and other kinds were skipped above.
        selected = selected || list->hasSelection();
        list->reload(false);
    }
    // The metadata panel shows the album while no track is selected, as after a build.
    if (!selected) showInMetadataPanel();
}

void AlbumDetailsPage::rebuildMoreMenu()
{
    // Radio and podcast pages get no menu from here, and moreMenuChanged is not called for them.
    if (objectSource == Data::ObjectSource::radio || objectSource == Data::ObjectSource::podcast) return;
    // A streaming album's page also offers the user's playlists of its service.
    const bool streamingPage = objectSource == Data::ObjectSource::streamingTemp && streamingAlbum;
    // The service is passed for a streaming page alone. A library page passes none even when it
    // has a match.
    moreMenu = stackPageMoreMenu(*this, Data::NavViewType::albumDetails,
                                 streamingPage ? std::optional(streamingService) : std::nullopt);
    showStackPageMoreMenu(*this, moreMenu);
    if (moreMenuChanged) moreMenuChanged();
}

// The library album goes before its streaming match. Directory pages have neither and use the base
// class's behaviour.
void AlbumDetailsPage::showInMetadataPanel()
{
    if (!appController || !appController->metadataPanel) return;
    // The panel keeps a copy: the page may go before the discard question is answered.
    if (localAlbum)
        appController->metadataPanel->openAlbum(*localAlbum);
    else if (streamingAlbum)
        appController->metadataPanel->openAlbum(*streamingAlbum);
    else
        StackPage::showInMetadataPanel();
}

// Replaces the play queue's content with the streaming album's tracks. On a library page that
// album is the match, so this plays the service's version. It returns quietly when the album, its
// service or a client is missing.
void AlbumDetailsPage::playStreaming()
{
    if (!streamingAlbum || !streamingAlbum->service) return;
    if (!appController || !appController->services || !appController->services->streamingRegistry) return;
    const auto client = appController->services->streamingRegistry->client(*streamingAlbum->service);
    if (!client) return;
    auto queueOf = playQueue;
    if (!queueOf) {
        // The queue is looked up when the tracks arrive, not when the button is pressed, so the
        // controller's queue at that moment is used. The weak pointer keeps a pending request from
        // holding the controller alive.
        std::weak_ptr<PlaybackController> playback = appController->services->playbackController;
        queueOf = [playback]() -> std::shared_ptr<PlayQueue> {
            const auto controller = playback.lock();
            return controller ? controller->playQueue : nullptr;
        };
    }
    std::weak_ptr<StackPage> weak = weak_from_this();
    client->getAlbumTracks(streamingAlbum->parentDeviceOrStreamingId,
                           [weak, queueOf](bool ok, std::vector<Data::Track> tracks) {
                               // A failed or empty answer ends here, so the queue keeps what it
                               // had instead of being emptied.
                               if (!ok || tracks.empty()) return;
                               Util::postTask(Util::TaskQueue::main,
                                              [weak, queueOf, tracks = std::move(tracks)]() mutable {
                                                  // If the page has been closed in the meantime, the
                                                  // tracks are discarded and nothing starts to play.
                                                  if (!weak.lock()) return;
                                                  // This shared pointer keeps the queue alive while
                                                  // the raw pointer from ownPlayQueue is in use. When
                                                  // that function yields null, the tracks are dropped.
                                                  const auto queue = queueOf();
                                                  if (auto* local = ownPlayQueue(queue))
                                                      local->setTracks(
                                                          std::move(tracks), PlayQueue::npos, true,
                                                          Util::localizedString("PlayQueueUndoSetTracks"), true, false);
                                              });
                           });
}

}  // namespace Corvelane::Controller
