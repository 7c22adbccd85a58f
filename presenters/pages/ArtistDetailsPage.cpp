// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/ArtistDetailsPage.h"

#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "controller/app/Services.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/HtmlText.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageRecord.h"
#include "library/metadata/ArtistMetadata.h"
#include "library/metadata/BiographyHtml.h"
#include "library/metadata/WikipediaArticle.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/SortKeys.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/pages/PageMoreMenu.h"
#include "presenters/pages/PagePost.h"
#include "remote/core/RemoteControl.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/metadata/ArtistLookup.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "streaming/utilities/StreamingUtilities.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <utility>

namespace Corvelane::Controller {

namespace {

// Builds and maintains the page of one artist, taken from the library or from a streaming service.
// A library artist is first searched in the reference service, with the name as stored and then
// perhaps sanitised; a streaming artist is fetched by its identifier. Both ways end in
// m_buildStacks, which fills the header, starts the biography and similar-artist requests and
// lists the sections. Answers return through postToPage with a weak pointer, so a pending request
// does not keep the page alive. Later library changes refresh the artist or the menu.
std::vector<std::string> artistPageWordKeys(const Data::LibraryDatabase* database, const std::string& text)
{
    std::vector<std::string> keys;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        // After trailing white space `start` already equals the text's length, so no empty key is
        // added.
        if (i > start) keys.push_back(Data::librarySortKey(database, text.substr(start, i - start)));
    }
    return keys;
}

// A localised format with the service's name as its one text argument, at most `maxBytes`
// long and never cut inside a character.
std::string artistPageServiceTitle(const char* key, Streaming::Service service, std::size_t maxBytes)
{
    const std::string filled =
        Util::fillPlaceholders(Util::localizedString(key), {std::string(Streaming::serviceDisplayName(service))});
    return Util::utf8Prefix(filled, maxBytes);
}

// "MetadataArtistPreferWikipedia": true for an empty text or a leading whole number other
// than 0; false for anything else and a failed read.
bool artistPagePrefersWikipedia(const Data::LibraryPreferences* preferences)
{
    if (!preferences) return false;
    try {
        const auto text = preferences->getValue("MetadataArtistPreferWikipedia");
        if (text.empty()) return true;
        long long value = 0;
        // from_chars skips no white space and takes no plus sign: "1" and "2abc" give true, while
        // "0", " 1", "+1" and "abc" give false. A number too large for the type sets `error` and
        // gives false as well.
        const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && stop != text.data() && value != 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Compares whole words by their sort keys, in any order. "North Blue" matches "Blue North", but
// "Blue North Trio" does not, because the word counts must be equal.
bool artistNameMatches(const Data::LibraryDatabase* database, const std::string& query, const std::string& name)
{
    const auto wanted = artistPageWordKeys(database, query);
    const auto offered = artistPageWordKeys(database, name);
    if (wanted.size() != offered.size()) return false;
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& key) {
        return std::find(offered.begin(), offered.end(), key) != offered.end();
    });
}

// Starts from a placeholder that holds only what the fetch needs. buildSections replaces it when
// the service answers; when it does not, the placeholder's identifier and service still serve to
// build the sections.
ArtistDetailsPage::ArtistDetailsPage(Streaming::Service service, std::int64_t streamingId)
    : localMode(false), streamingService(service)
{
    Data::Artist blank;
    blank.name = "The Artist";
    blank.setSortName("Artist The");
    blank.objectSource = Data::ObjectSource::streamingTemp;
    // The record must carry its service: m_buildStacks and setFavorite skip a streaming artist
    // without one.
    blank.service = service;
    blank.streamingId = streamingId;
    streamingArtist = std::move(blank);
    headerObjectSource = Data::ObjectSource::streamingTemp;
    headerService = service;
    canFavorite = true;
    zoomable = true;
    trackEditing = true;
}

// `asComposer` decides which of the two library album sections comes first. `streamingArtist` is
// left unset until a search finds a match.
ArtistDetailsPage::ArtistDetailsPage(Data::LibraryDatabase* database, std::int64_t artistId, bool asComposer)
    : localMode(true), localArtist(Data::Artist(database, artistId)), asComposer(asComposer)
{
    canFavorite = true;
    zoomable = true;
    trackEditing = true;
}

ArtistDetailsPage::~ArtistDetailsPage()
{
    // The page owns a share of the database it listened to, so the listener is removed from that
    // very database even if the controller has let go of it or holds another one by now.
    if (m_changeListener && m_listenedDatabase) m_listenedDatabase->removeChangeListener(*m_changeListener);
}

// Null without a controller, so callers that use the database itself test for it.
std::shared_ptr<Data::LibraryDatabase> ArtistDetailsPage::m_libraryDatabase() const
{
    return appController ? appController->libraryDatabase : nullptr;
}

namespace {

// A gap anywhere along the chain gives null, which callers treat the same way as a service without
// a client.
std::shared_ptr<Streaming::StreamingServiceRegistry> artistPageRegistry(AppController* app)
{
    return app && app->services ? app->services->streamingRegistry : nullptr;
}

}  // namespace

// `full` is handed on to the listener; a page with no listener set notifies nobody.
void ArtistDetailsPage::m_notify(bool full)
{
    if (contentChanged) contentChanged(full);
}

// The biography and the similar artists arrive in either order. The first to finish finds the
// counter at 0 and notifies with false, the second finds 1 and notifies with true.
void ArtistDetailsPage::m_headerPartDone()
{
    m_notify(headerPartsDone.fetch_add(1) > 0);
}

void ArtistDetailsPage::buildSections(std::function<void()> completion)
{
    // Without this reset, the first part of a later build would find the old count and be
    // announced as if it were the second.
    headerPartsDone.exchange(0);
    const std::weak_ptr<StackPage> weak = weak_from_this();
    if (localMode) {
        // The library name is shown at once, before the service search has answered.
        headerTitle = localArtist->name;
        m_notify(false);
        m_loadArtistDetails(true, std::move(completion));
        // The page may be built again, but it must register only once: the destructor removes a
        // single listener.
        if (!m_changeListener) {
            if (auto database = m_libraryDatabase()) {
                m_listenedDatabase = database;
                // The weak pointer keeps the database's listener from holding the page, which
                // would otherwise never be destroyed and so never remove the listener.
                m_changeListener = database->addChangeListener([weak](const Data::DbChangeSet& changes) {
                    if (auto strong = weak.lock()) static_cast<ArtistDetailsPage&>(*strong).onLibraryChanged(changes);
                });
            }
        }
        return;
    }
    if (!streamingArtist) return;
    const auto registry = artistPageRegistry(appController);
    const auto client = registry ? registry->client(streamingService) : nullptr;
    // Whatever the service answers, or when it has no client, the sections are built.
    auto loaded = [weak, completion](bool ok, std::optional<Data::Artist> artist) {
        postToPage<ArtistDetailsPage>(weak, [completion, ok, artist = std::move(artist)](ArtistDetailsPage& page) {
            if (ok && artist) {
                page.streamingArtist = *artist;
                page.headerTitle = artist->name;
            } else {
                page.headerTitle = artistPageServiceTitle("AlbumNotAvailStreaming", page.streamingService, 511);
            }
            page.m_buildStacks(completion);
        });
    };
    // Going through the same lambda sets the fallback title and builds the sections just as a
    // failed request does.
    if (!client) return loaded(false, std::nullopt);
    client->getArtist(streamingArtist->streamingId, loaded);
}

// One search attempt for a library artist. `exactName` asks with the name as stored;
// m_onSearchResult calls again with false when that finds nobody and sanitising changes the name.
void ArtistDetailsPage::m_loadArtistDetails(bool exactName, std::function<void()> done)
{
    const auto registry = artistPageRegistry(appController);
    const auto reference = registry ? registry->referenceService() : std::nullopt;
    const auto client = reference ? registry->client(*reference) : nullptr;
    if (!client) {
        // A match of an earlier build is dropped, so that the page lists no service sections it
        // can no longer fill.
        streamingArtist.reset();
        return m_buildStacks(std::move(done));
    }
    const std::string base = localArtist->mb_name.empty() ? localArtist->name : localArtist->mb_name;
    const std::string query = exactName ? base : Streaming::sanitizeSearchText(base);
    // Must be set before the request: the answer, the sections and their titles all take the
    // service from this member.
    streamingService = *reference;
    const std::weak_ptr<StackPage> weak = weak_from_this();
    client->searchCatalog(query, 0, 5, 2, false,
                          [weak, exactName, query, done](bool ok, Streaming::StreamingServiceClient::SearchResults found) {
                              // A failed search becomes an empty list and is handled like a search
                              // without hits.
                              auto artists = ok ? std::move(found.artists) : std::vector<Data::Artist>{};
                              postToPage<ArtistDetailsPage>(weak, [exactName, query, done, artists = std::move(artists)](
                                                       ArtistDetailsPage& page) mutable {
                                  page.m_onSearchResult(exactName, query, std::move(artists), done);
                              });
                          });
}

void ArtistDetailsPage::m_onSearchResult(bool exactName, const std::string& query, std::vector<Data::Artist> artists,
                                         std::function<void()> done)
{
    // The candidates are stored before they are compared because `match` points into this vector;
    // it must not change until the match has been copied.
    streamingCandidates = std::move(artists);
    if (!streamingCandidates.empty()) {
        const auto database = m_libraryDatabase();
        const Data::Artist* match = nullptr;
        int matches = 0;
        for (const auto& candidate : streamingCandidates) {
            // Both sides get the same treatment: on the second attempt `query` is already
            // sanitised, so each candidate's name is sanitised too.
            const std::string name = exactName ? candidate.name : Streaming::sanitizeSearchText(candidate.name);
            if (artistNameMatches(database.get(), query, name)) {
                ++matches;
                match = &candidate;
            }
        }
        // Only a single match is taken. When two candidates bear the same name, nothing here tells
        // which of them is the library's artist.
        if (matches == 1) streamingArtist = *match;
        if (streamingArtist) {
            // The search record is enough when it already has a picture and a biography; otherwise
            // the full record is requested to fill the gap.
            if (!streamingArtist->imageUrl(400, 400).empty() && !streamingArtist->biography.empty())
                return m_buildStacks(std::move(done));
            const auto registry = artistPageRegistry(appController);
            const auto client = registry ? registry->client(streamingService) : nullptr;
            if (!client) return m_buildStacks(std::move(done));
            const std::weak_ptr<StackPage> weak = weak_from_this();
            client->getArtist(streamingArtist->streamingId, [weak, done](bool ok, std::optional<Data::Artist> artist) {
                postToPage<ArtistDetailsPage>(weak, [done, ok, artist = std::move(artist)](ArtistDetailsPage& page) {
                    // When the full record cannot be had, the one from the search stays and the
                    // sections are built from it.
                    if (ok && artist) {
                        page.streamingArtist = *artist;
                        page.headerTitle = artist->name;
                    }
                    page.m_buildStacks(done);
                });
            });
            // The answer builds the sections; falling through would build them a second time or
            // start another search.
            return;
        }
    } else {
        streamingArtist.reset();
    }
    // The retry passes false and so cannot lead to a third search. A name that sanitising leaves
    // unchanged is not asked for twice.
    if (exactName && Streaming::sanitizeSearchText(query) != query) return m_loadArtistDetails(false, std::move(done));
    m_buildStacks(std::move(done));
}

// Appends rather than replaces, so a line of dates written by the first biography step stays in
// front. The library's text wins over the service's; with neither, nothing is added.
void ArtistDetailsPage::m_appendStoredBiography(bool libraryFirst)
{
    // Stored biographies are plain text; the header shows HTML.
    if (libraryFirst && localMode && !localArtist->biography.empty())
        headerDetailText += Util::escapeHtml(localArtist->biography);
    else if (streamingArtist)
        headerDetailText += Online::sanitiseBiographyHtml(streamingArtist->biography);
}

void ArtistDetailsPage::m_buildStacks(std::function<void()> done)
{
    // The later steps append to this text, so a rebuild that did not clear it would show the
    // biography twice.
    headerDetailText.clear();
    const auto registry = artistPageRegistry(appController);
    const auto database = m_libraryDatabase();
    if (localMode) {
        isFavorite = localArtist->favoritedDate.has_value();
    } else if (streamingArtist && streamingArtist->service) {
        if (const auto client = registry ? registry->client(*streamingArtist->service) : nullptr) {
            std::set<std::int64_t> ids;
            {
                // The set is shared with the client, so it is copied under the client's mutex and
                // searched after the lock is released.
                std::lock_guard<std::mutex> lock(client->favoritesMutex);
                ids = client->favoriteArtistIds;
            }
            isFavorite = ids.count(streamingArtist->streamingId) > 0;
        }
    }
    bool imageSet = false;
    if (localMode && localArtist->image_id && database) {
        try {
            Data::ImageRecord record(*database);
            if (record.load(*localArtist->image_id)) {
                headerImageUrl = record.isDataUrl ? std::string(record.data.begin(), record.data.end())
                                                  : "localdb://image/" + std::to_string(*localArtist->image_id);
                imageSet = true;
            }
        } catch (const std::exception&) {
            imageSet = false;
        }
    }
    // The service's picture stands in when the library has none or its record cannot be loaded. An
    // address still empty after this may be filled by the last biography step.
    if (!imageSet && streamingArtist) headerImageUrl = streamingArtist->imageUrl(400, 400);
    // Shows the picture and the favourite state before the slower parts are requested.
    m_notify(false);

    // The online lookup goes by the library artist's `mbid`, so without one, on a streaming page
    // or offline, the stored biography is used and the part is finished at once.
    if (localMode && !localArtist->mbid.empty() && !offline) {
        m_startBiography();
    } else {
        m_appendStoredBiography(true);
        m_headerPartDone();
    }

    const std::weak_ptr<StackPage> weak = weak_from_this();
    const auto client = registry && streamingArtist ? registry->client(streamingService) : nullptr;
    if (streamingArtist && client) {
        client->getSimilarArtists(streamingArtist->streamingId, 0, 5,
                                  [weak](bool ok, std::int64_t, std::vector<Data::Artist> artists) {
                                      if (!ok) return;
                                      postToPage<ArtistDetailsPage>(weak, [artists = std::move(artists)](ArtistDetailsPage& page) {
                                          page.similarArtists = artists;
                                          page.m_headerPartDone();
                                      });
                                  });
    } else if (!streamingArtist) {
        // Without a streaming artist no similar artists will come, so the full notification is
        // sent now instead of waiting for a second part.
        m_notify(true);
    }

    // Gives the sections their common defaults. -1 stands for no identifier, and each section
    // below overwrites only the fields it needs.
    const auto section = [](Data::StackContentKind kind, std::string title) {
        Data::StackSection made;
        made.kind = kind;
        made.title = std::move(title);
        made.integerId = -1;
        made.otherIntegerId = -1;
        made.allowCollapsedDisplay = true;
        return made;
    };
    sections.clear();
    if (streamingArtist) {
        auto top = section(43, Util::localizedString("StackArtistDetailsTopTracks"));
        top.service = streamingService;
        top.streamingArtistId = streamingArtist->streamingId;
        sections.push_back(top);
    }
    if (localMode) {
        const char* own = asComposer ? "StackArtistDetailsLocalAlbumsAsComposer" : "StackArtistDetailsLocalAlbums";
        const char* other = asComposer ? "StackArtistDetailsLocalAlbums" : "StackArtistDetailsLocalAlbumsAsComposer";
        // Both sections have the same kind and artist and differ in `option`. On a composer's page
        // the first has `option` true and the second false; otherwise the order is reversed.
        for (const auto& [key, option] : {std::pair{own, asComposer}, std::pair{other, !asComposer}}) {
            auto albums = section(12, Util::localizedString(key));
            albums.integerId = localArtist->artist_id.value_or(-1);
            albums.option = option;
            sections.push_back(albums);
        }
    }
    if (streamingArtist) {
        auto albums = section(19, artistPageServiceTitle("StackArtistDetailsAlbumsFrom", streamingService, 255));
        albums.service = streamingService;
        albums.streamingArtistId = streamingArtist->streamingId;
        sections.push_back(albums);
    }
    // Listed on every page. It carries the library id and the service's name for the artist where
    // they are known, so it can be filled from either side.
    auto playlists = section(20, Util::localizedString("StackArtistDetailsPlaylists"));
    if (localMode && localArtist->artist_id) playlists.integerId = *localArtist->artist_id;
    playlists.service = streamingService;
    if (streamingArtist) playlists.otherStringId = streamingArtist->name;
    sections.push_back(playlists);
    // The same kind as the service's albums above; `option` alone tells the two apart.
    if (streamingArtist) {
        auto appears = section(19, artistPageServiceTitle("StackArtistDetailsAlbumsAppears", streamingService, 255));
        appears.service = streamingService;
        appears.streamingArtistId = streamingArtist->streamingId;
        appears.option = true;
        sections.push_back(appears);
    }
    // The play buttons and the menu act on the top tracks, else on the library albums.
    if (streamingArtist || localMode) playAllItem = 0;
    // Comes after `sections` and `playAllItem` are set, since the menu acts on the item they
    // describe.
    rebuildMoreMenu();
    // Reports that the sections are listed. The biography and the similar artists may still be
    // under way and are announced through m_headerPartDone.
    if (done) done();
}

void ArtistDetailsPage::m_startBiography()
{
    const auto registry = artistPageRegistry(appController);
    const auto http = registry ? registry->generalClient() : nullptr;
    // A new object for each build: its address later tells this build's answers from those of an
    // earlier one.
    auto info = std::make_shared<Online::ArtistMetadata>();
    // Despite the field's name, the lookup is given the `mbid`, not the artist's name.
    info->queryName = localArtist->mbid;
    // Must come before any call of onBiographyStep, which drops every answer whose object is not
    // this one.
    m_onlineInfo = info;
    // Without an HTTP client, step 0 is told that it failed and falls back to the stored
    // biography.
    if (!http) return onBiographyStep(info, 0, false);
    const std::weak_ptr<StackPage> weak = weak_from_this();
    Online::requestArtistRecord(*http, onlineAddresses.metadataService, "", info, [weak, info](bool ok) {
        postToPage<ArtistDetailsPage>(weak, [info, ok](ArtistDetailsPage& page) { page.onBiographyStep(info, 0, ok); });
    });
}

// Takes the answers of a chain of requests: step 0 gets the artist record, step 1 the Wikipedia
// article's address, step 2 its text. `ok` says whether the request just finished succeeded. Each
// step either starts the next request or ends the header part.
void ArtistDetailsPage::onBiographyStep(const std::shared_ptr<Online::ArtistMetadata>& info, int step, bool ok)
{
    // An answer of an earlier build belongs to a header that is gone.
    if (info != m_onlineInfo) return;
    const auto registry = artistPageRegistry(appController);
    const auto http = registry ? registry->generalClient() : nullptr;
    const std::weak_ptr<StackPage> weak = weak_from_this();
    // Makes the callback that re-enters this method at `nextStep`. It holds the page weakly and
    // `info` strongly, so the record being filled lives until the answer even if the page has
    // gone.
    const auto next = [weak, info](int nextStep) {
        return [weak, info, nextStep](bool found) {
            postToPage<ArtistDetailsPage>(weak, [info, nextStep, found](ArtistDetailsPage& page) {
                page.onBiographyStep(info, nextStep, found);
            });
        };
    };
    // This and the next lambda run only within the current call, so they may capture `this`
    // directly, unlike the callbacks for later answers.
    const auto fallback = [this] {
        m_appendStoredBiography(true);
        m_headerPartDone();
    };
    const auto streamingStep = [this] {
        if (streamingArtist) headerDetailText += Online::sanitiseBiographyHtml(streamingArtist->biography);
        m_headerPartDone();
    };
    switch (step) {
    case 0: {
        if (!ok) return fallback();
        // A precision of 0 means no begin date and no line. With dates shown as years, an ended
        // artist reads "1950 (Town) - 2001 (City)", one still active only "1950 (Town)".
        if (info->beginDatePrecision > 0) {
            std::string dates = Util::formatDate(info->beginDate, info->beginDatePrecision, true);
            // Area names come from an outside reply and are shown as text.
            if (!info->beginArea.empty()) dates += " (" + Util::escapeHtml(info->beginArea) + ")";
            if (info->ended) {
                dates += " - " + Util::formatDate(info->endDate, info->endDatePrecision, true);
                if (!info->endArea.empty()) dates += " (" + Util::escapeHtml(info->endArea) + ")";
            }
            headerDetailText = dates + "<br/><br/>";
        }
        // The stored biography is appended after the dates when the record names no Wikidata entry
        // to follow.
        if (info->wikiDataUrl.empty() || !http) return fallback();
        // Only the entity id is taken from the reply; the host is the configured one.
        return Online::requestWikipediaArticle(*http, onlineAddresses.wikidata, info, next(1));
    }
    case 1: {
        if (!ok) return m_headerPartDone();
        // The library's own text comes before any online one, so no article is requested when it
        // exists.
        if (localMode && !localArtist->biography.empty()) {
            headerDetailText += Util::escapeHtml(localArtist->biography);
            return m_headerPartDone();
        }
        const auto* preferences = appController ? appController->preferences.get() : nullptr;
        // The service's biography is used when the preference is off. With the preference on it
        // still serves below, when no article address was found.
        if (streamingArtist && !streamingArtist->biography.empty() && !artistPagePrefersWikipedia(preferences))
            return streamingStep();
        if (info->wikipediaUrl.empty() || !http) return streamingStep();
        // The article address is taken only on https under wikipedia.org, its title encoded again.
        return Online::requestWikipediaBiography(info, next(2), Online::wikipediaGetThrough(http));
    }
    default:
        if (ok) {
            headerDetailText += info->biography;
            // Wikipedia's picture only fills a gap: one found in the library or at the service is
            // kept.
            if (headerImageUrl.empty()) headerImageUrl = info->pictureUrl;
        }
        // Reached with or without an article, so the header part is counted as finished either
        // way.
        m_headerPartDone();
    }
}

// Called with each set of library changes. It only compares tables and row ids here; whatever
// alters the page is posted to it.
void ArtistDetailsPage::onLibraryChanged(const Data::DbChangeSet& changes)
{
    if (!localArtist) return;
    bool playlistsChanged = false;
    for (const auto& change : changes.updated) {
        if (isChangedTable(change.table, "artists") && localArtist->artist_id && change.rowid == *localArtist->artist_id) {
            postToPage<ArtistDetailsPage>(weak_from_this(), [](ArtistDetailsPage& page) {
                // Checked again because the task runs later than the test that posted it.
                if (!page.localArtist || !page.localArtist->artist_id) return;
                try {
                    page.localArtist->loadSync(*page.localArtist->artist_id);
                } catch (const std::exception&) {
                    // The artist stays as it was read.
                }
                if (page.contentChanged) page.contentChanged(true);
                page.rebuildMoreMenu();
            });
            // The posted task also rebuilds the menu, so playlist changes in the same set need no
            // task of their own.
            return;
        }
        if (isChangedTable(change.table, "playlists")) playlistsChanged = true;
    }
    // Unlike the artist's row, playlists matter when they are added or removed too, since the menu
    // offers them as targets.
    for (const auto* list : {&changes.deleted, &changes.inserted})
        for (const auto& change : *list)
            if (isChangedTable(change.table, "playlists")) playlistsChanged = true;
    // One rebuild is posted per change set, however many playlists it touches.
    if (playlistsChanged) postToPage<ArtistDetailsPage>(weak_from_this(), [](ArtistDetailsPage& page) { page.rebuildMoreMenu(); });
}

// Brings the remote clients up to date after a favourite has been stored; without a remote control
// there is nobody to tell.
void ArtistDetailsPage::m_favoritesChanged()
{
    const auto remote = appController ? appController->remoteControl : nullptr;
    if (!remote) return;
    remote->server().sendStackViewType(2);
    remote->reloadViewsOfKind(31);
    remote->reloadViewsOfKind(33);
}

// A library artist is stored synchronously and `done` runs before this method returns. A streaming
// artist is settled only when the service answers.
void ArtistDetailsPage::setFavorite(bool favorite, std::function<void(bool)> done)
{
    if (headerObjectSource == Data::ObjectSource::library) {
        if (!localArtist || !localArtist->artist_id) {
            if (done) done(false);
            return;
        }
        bool stored = false;
        try {
            stored = localArtist->setFavorite(favorite);
        } catch (const std::exception&) {
            stored = false;
        }
        // Nothing stored (the record is not in step with the library, or the write failed):
        // the header and the remote clients keep what they show.
        if (!stored) {
            if (done) done(false);
            return;
        }
        // Set only after the write has succeeded, and before `done`, so a caller that reads the
        // flag there sees the new state.
        isFavorite = favorite;
        if (done) done(true);
        m_favoritesChanged();
        return;
    }
    if (headerObjectSource != Data::ObjectSource::streamingTemp || !streamingArtist || !streamingArtist->service) {
        if (done) done(false);
        return;
    }
    const auto registry = artistPageRegistry(appController);
    const auto client = registry ? registry->client(*streamingArtist->service) : nullptr;
    const std::weak_ptr<StackPage> weak = weak_from_this();
    // Makes the service's answer handler. `established` is the state the page takes on success:
    // false after a removal, true after an addition. On failure `isFavorite` stays as it was and
    // an error line is shown.
    const auto answer = [weak, done](bool established) {
        return [weak, done, established](bool ok) {
            postToPage<ArtistDetailsPage>(weak, [done, established, ok](ArtistDetailsPage& page) {
                if (!ok) {
                    if (page.appController)
                        page.appController->showInfoLine(Util::localizedString("ErrorSettingArtistFavorite"), 4.0);
                    if (done) done(false);
                    return;
                }
                page.isFavorite = established;
                if (done) done(true);
                page.m_favoritesChanged();
            });
        };
    };
    // Without a client the handler is called with a failure, so the user gets the same message and
    // `done` the same false.
    if (!client) return answer(true)(false);
    bool present = false;
    {
        // The lock covers only this look into the shared set and is released before a request is
        // sent.
        std::lock_guard<std::mutex> lock(client->favoritesMutex);
        present = client->favoriteArtistIds.count(streamingArtist->streamingId) > 0;
    }
    if (present)
        client->removeFavoriteArtist(streamingArtist->streamingId, answer(false));
    else
        client->addFavoriteArtist(streamingArtist->streamingId, answer(true));
}

// Runs at the end of each build and again when playlists or the artist's row change, so it must be
// able to replace an existing menu.
void ArtistDetailsPage::rebuildMoreMenu()
{
    // A streaming page also offers the user's playlists of its service.
    const bool streamingPage = headerObjectSource == Data::ObjectSource::streamingTemp && streamingArtist;
    moreMenu = stackPageMoreMenu(*this, Data::NavViewType::artistDetails,
                                 streamingPage ? std::optional(streamingService) : std::nullopt);
    showStackPageMoreMenu(*this, moreMenu);
    if (moreMenuChanged) moreMenuChanged();
}

// The library artist goes first: a library page may also hold its match from the service, which
// must not take its place in the panel.
void ArtistDetailsPage::showInMetadataPanel()
{
    if (!appController || !appController->metadataPanel) return;
    // The panel keeps a copy: the page may go before the question is answered.
    if (localArtist)
        appController->metadataPanel->openArtist(*localArtist);
    else if (streamingArtist)
        appController->metadataPanel->openArtist(*streamingArtist);
    else
        appController->metadataPanel->showNoSelection();
}

}  // namespace Corvelane::Controller
