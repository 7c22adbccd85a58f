// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/PlaylistDetailsPage.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/HtmlText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/predicates/FilterBrowser.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/pages/PageMoreMenu.h"
#include "presenters/pages/PagePost.h"
#include "presenters/pages/StackPageFactory.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/VignetteItem.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace Corvelane::Controller {

namespace {

// A whole decimal number, or none.
std::optional<std::int32_t> playlistPageWholeNumber(const std::string& text)
{
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The number of rules one predicate stands for at the top of a smart playlist's rule.
int playlistPageRuleCount(const Data::Predicate& rule)
{
    using Data::PredicateKind;
    if (rule.type == static_cast<std::int32_t>(PredicateKind::comparison)) return 1;
    if (rule.type != static_cast<std::int32_t>(PredicateKind::compound)) return 0;
    if (rule.compoundType == static_cast<std::int32_t>(Data::CompoundType::notPredicate)) {
        if (rule.subPreds.empty()) return 0;
        const auto& first = rule.subPreds.front();
        if (first.type == static_cast<std::int32_t>(PredicateKind::compound))
            return static_cast<int>(first.subPreds.size());
        return first.type == static_cast<std::int32_t>(PredicateKind::comparison) ? 1 : 0;
    }
    return static_cast<int>(rule.subPreds.size());
}

// Adds the playlist-entry rows of `changes` to the JSON list `json` and notes playlist rows.
void playlistPageScan(const std::vector<Data::DbChange>& changes, std::string& json, bool& any, bool& playlists)
{
    char digits[24];
    for (const auto& change : changes) {
        if (isChangedTable(change.table, "playlists_tracks")) {
            json += any ? ',' : '[';
            const auto written = std::to_chars(digits, digits + sizeof digits, change.rowid);
            json.append(digits, written.ptr);
            any = true;
        } else if (isChangedTable(change.table, "playlists")) {
            playlists = true;
        }
    }
}

// Whether a playlist of this type chooses its tracks by a rule over the library rather than
// by entries (a folder may hold rule-made playlists).
bool playlistPageFollowsTracks(Data::PlaylistType type)
{
    using Data::PlaylistType;
    switch (type) {
    case PlaylistType::localLibrary:
    case PlaylistType::smart:
    case PlaylistType::folder:
    case PlaylistType::localHires:
    case PlaylistType::localMqa:
    case PlaylistType::localDsd:
    case PlaylistType::localRecentlyAdded:
    case PlaylistType::localCdQuality: return true;
    default: return false;
    }
}

}  // namespace

std::string playlistInfoLine(std::optional<std::int64_t> albums, std::int64_t tracks, double seconds)
{
    std::string line;
    if (albums) line = Util::infoLineAlbums(*albums);
    const bool timed = seconds > 0;
    // A tiles page without playing time shows its albums alone.
    if (albums && !timed) return line;
    if (!line.empty()) line += " - ";
    line += Util::infoLineTracks(tracks);
    if (timed) line += " - " + Util::formatDuration(static_cast<std::int64_t>(std::trunc(seconds)));
    return line;
}

int activeFilterCount(const Data::Playlist& playlist)
{
    int count = static_cast<int>(playlist.filterBrowser.size());
    if (playlist.type == Data::PlaylistType::smart && playlist.predicateText) {
        try {
            count += playlistPageRuleCount(Data::Predicate::fromJsonText(*playlist.predicateText));
        } catch (const std::exception&) {
            // An unreadable rule applies no filter.
        }
    }
    return count;
}

std::int32_t streamingPlaylistViewType(const std::string& stored)
{
    const auto value = playlistPageWholeNumber(stored);
    return value && (*value == 1 || *value == 4) ? *value : 2;
}

std::int32_t itunesPlaylistViewType(const std::string& stored)
{
    return playlistPageWholeNumber(stored).value_or(1);
}

PlaylistDetailsPage::PlaylistDetailsPage(PlaylistRef playlist, std::optional<std::int32_t> viewTypeOverride)
    : playlist(std::move(playlist)), viewTypeOverride(viewTypeOverride)
{
    viewChoiceOffered = true;
    trackEditing = true;
    headerImageAspectFill = false;
    if (viewTypeOverride) vignettesViewType = *viewTypeOverride == 2 ? 0 : 1;
}

PlaylistDetailsPage::~PlaylistDetailsPage()
{
    if (m_changeListener && m_listenedDatabase) m_listenedDatabase->removeChangeListener(*m_changeListener);
}

Data::LibraryDatabase* PlaylistDetailsPage::m_database() const
{
    return appController ? appController->libraryDatabase.get() : nullptr;
}

void PlaylistDetailsPage::m_headerChanged()
{
    if (contentChanged) contentChanged(true);
}

void PlaylistDetailsPage::m_postToolbarRefresh()
{
    postToPage<PlaylistDetailsPage>(weak_from_this(), [](PlaylistDetailsPage& page) {
        if (page.toolbarChanged) page.toolbarChanged();
    });
}

void PlaylistDetailsPage::setVignettesViewType(int mode)
{
    if (mode != 0 && mode != 1) return;
    const std::int32_t type = mode == 0 ? 2 : 1;
    const auto* preferences = appController ? appController->preferences.get() : nullptr;
    if (playlist.isStreaming) {
        if (preferences) preferences->setStreamingPlaylistViewType(playlist.service, type);
    } else if (playlist.isItunes) {
        if (preferences) preferences->setValue("ItunesPlaylistViewType", std::to_string(type));
    } else {
        viewTypeOverride = type;
    }
}

void PlaylistDetailsPage::m_setSection(Data::StackContentKind tiles, Data::StackContentKind rows,
                                       std::shared_ptr<const Data::Playlist> record)
{
    Data::StackSection section;
    const bool asTiles = shownViewType == 2;
    section.kind = asTiles ? tiles : rows;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    section.showsBreadcrumb = true;
    if (playlist.isStreaming) {
        section.integerId = -1;
        section.service = playlist.service;
        section.stringId = playlist.streamingId;
    } else {
        section.integerId = playlist.localId;
        section.record = std::move(record);
    }
    sections = {section};
    playAllItem = 0;
    vignettesViewType = asTiles ? 0 : 1;
    zoomable = asTiles;
}

void PlaylistDetailsPage::buildSections(std::function<void()> completion)
{
    if (playlist.isStreaming)
        m_loadStreaming(std::move(completion));
    else if (playlist.isItunes)
        m_loadItunes(std::move(completion));
    else
        m_loadLocal(std::move(completion));
}

void PlaylistDetailsPage::m_loadStreaming(std::function<void()> completion)
{
    filterable = false;
    activeFilterCount = 0;
    headerObjectSource = Data::ObjectSource::streamingTemp;
    headerService = playlist.service;
    shownViewType = viewTypeOverride ? *viewTypeOverride
                                     : streamingPlaylistViewType(m_storedText(
                                           "StreamingPlaylistViewType" +
                                           std::string(Streaming::serviceWord(playlist.service))));
    m_setSection(21, 47);

    std::shared_ptr<Streaming::StreamingServiceClient> client;
    if (appController && appController->services && appController->services->streamingRegistry)
        client = appController->services->streamingRegistry->client(playlist.service);
    const std::weak_ptr<StackPage> weak = weak_from_this();
    // However the service answers, the menu is rebuilt and the load completes once, on the
    // main queue; a service without a client answers like a failed request.
    auto finish = [weak, completion](std::optional<Data::Playlist> record) {
        postToPage<PlaylistDetailsPage>(weak, [completion, record = std::move(record)](PlaylistDetailsPage& page) {
            if (record) page.m_applyStreamingPlaylist(*record);
            page.rebuildMoreMenu();
            if (completion) completion();
        });
    };
    if (!client) return finish(std::nullopt);
    client->getPlaylist(playlist.streamingId, 0, 0, [finish](bool ok, const Data::Playlist* record) {
        // Copied here: the record belongs to the client's thread.
        finish(ok && record ? std::optional<Data::Playlist>(*record) : std::nullopt);
    });
}

void PlaylistDetailsPage::m_applyStreamingPlaylist(const Data::Playlist& record)
{
    headerTitle = record.title;
    headerDetailText = Util::escapeHtml(record.description);
    shownType = record.type;
    canFavorite = record.type == Data::PlaylistType::streamingShared;
    const auto [count, seconds] = record.tracksCountAndDuration(true);
    headerSubline = playlistInfoLine(std::nullopt, count, seconds);
    std::shared_ptr<Streaming::StreamingServiceRegistry> registry;
    if (appController && appController->services) registry = appController->services->streamingRegistry;
    const auto urls = record.imageUrls(400, registry.get());
    if (urls.size() == 1)
        headerImageUrl = urls.front();
    else if (urls.size() > 1)
        headerImageUrl = composedImageAddress(urls);
    resetSort();
    isFavorite = false;
    if (const auto client = registry ? registry->client(playlist.service) : nullptr) {
        for (const auto& cached : client->cachedUserPlaylistsCopy())
            if (cached.streamingId == playlist.streamingId) isFavorite = true;
    }
    m_headerChanged();
}

void PlaylistDetailsPage::m_loadItunes(std::function<void()> completion)
{
    filterable = false;
    activeFilterCount = 0;
    headerObjectSource = Data::ObjectSource::library;
    playlistFromItunes = true;
    canFavorite = false;
    shownViewType = viewTypeOverride ? *viewTypeOverride : itunesPlaylistViewType(m_storedText("ItunesPlaylistViewType"));
    m_setSection(11, 40);
    headerTitle.clear();
    std::shared_ptr<Platform::ITunesLibraryReader> reader;
    if (appController && appController->services) reader = appController->services->iTunesLibrary;
    if (const auto library = reader ? reader->open() : nullptr) {
        for (const auto& candidate : library->playlists) {
            if (candidate.persistentId == playlist.localId) {
                headerTitle = candidate.name;
                break;
            }
        }
    }
    headerImageUrl = "localdb://iTunesplaylist/" + std::to_string(playlist.localId);
    shownType = Data::PlaylistType::iTunesNormal;
    m_headerChanged();
    resetSort();
    rebuildMoreMenu();
    if (completion) completion();
}

void PlaylistDetailsPage::m_fillLibraryHeader(const Data::Playlist& record, bool figuresLater)
{
    using Data::PlaylistType;
    if (record.type == PlaylistType::localLibrary) {
        showsPlaylistHeader = false;
    } else {
        // The special views show their own names, also after a library change.
        switch (record.type) {
        case PlaylistType::localHires: headerTitle = Util::localizedString("PlaylistLocalSpecialHires"); break;
        case PlaylistType::localMqa: headerTitle = Util::localizedString("PlaylistLocalSpecialMqa"); break;
        case PlaylistType::localDsd: headerTitle = Util::localizedString("PlaylistLocalSpecialDsd"); break;
        default: headerTitle = record.title; break;
        }
        // The description is the user's plain text; the header shows HTML.
        headerDetailText = Util::escapeHtml(record.description);
        headerImageUrl = record.imageId ? "localdb://image/" + std::to_string(*record.imageId)
                                        : "localdb://playlistimage/" + std::to_string(record.playlistId.value_or(0));
    }
    shownType = record.type;
    const auto filter = Data::FilterBrowser::combinedCriteria(record.filterBrowser);
    activeFilterCount = Controller::activeFilterCount(record);
    // Whatever was asked before answers into nothing: these figures are the newer ones.
    ++m_figuresAsked;
    // Counting a large library takes longer than building the page: a load does not hold its
    // rows for it. The line keeps its place, blank (or with the figures of the last load),
    // until the figures come.
    headerSublinePending = figuresLater;
    if (figuresLater) return;
    const auto [count, seconds] = record.tracksCountAndDuration(true, filter);
    std::optional<std::int64_t> albums;
    if (shownViewType == 2) albums = record.albumsCount(filter);
    headerSubline = playlistInfoLine(albums, count, seconds);
}

void PlaylistDetailsPage::m_readFiguresLater(const Data::Playlist& record)
{
    const auto filter = Data::FilterBrowser::combinedCriteria(record.filterBrowser);
    const std::uint64_t asked = m_figuresAsked;
    const bool albums = shownViewType == 2;
    const std::weak_ptr<StackPage> weak = weak_from_this();
    record.readTracksCountAndDurationBehind(
        true, filter, [weak, asked, albums, record, filter](std::optional<std::pair<std::int32_t, double>> figures) {
            std::optional<std::int64_t> albumCount;
            try {
                if (figures && albums) albumCount = record.albumsCount(filter);
            } catch (const std::exception&) {
                figures.reset();
            }
            postToPage<PlaylistDetailsPage>(weak, [asked, figures, albumCount](PlaylistDetailsPage& page) {
                if (page.m_figuresAsked != asked) return;
                page.headerSublinePending = false;
                // Figures that cannot be read leave the line as it was.
                if (figures) page.headerSubline = playlistInfoLine(albumCount, figures->first, figures->second);
                page.m_headerChanged();
            });
        });
}

void PlaylistDetailsPage::m_loadLocal(std::function<void()> completion)
{
    filterable = true;
    headerObjectSource = Data::ObjectSource::library;
    canFavorite = false;
    auto* database = m_database();
    if (!database || database->isClosed()) return m_showLocal(std::nullopt, std::move(completion));
    // The record is read on the database thread, and the page built once it has answered: a
    // click while that thread is busy (the start's synchronisation, another page's reads)
    // waits for nothing on the main thread. Only the last build asked shows; every build asked
    // completes with it.
    const std::uint64_t asked = ++m_recordsAsked;
    if (completion) m_buildsWaiting.push_back(std::move(completion));
    // Kept until the record is shown: a build asked for completes whoever else let the page go
    // meanwhile (a remote client's request whose page its next request replaced).
    auto self = std::static_pointer_cast<PlaylistDetailsPage>(weak_from_this().lock());
    const std::int64_t id = playlist.localId;
    if (!self) {
        // A page no one shares cannot wait for an answer: read in line.
        std::optional<Data::Playlist> record(std::in_place, database);
        try {
            if (!record->reload(id)) record.reset();
        } catch (const std::exception&) {
            record.reset();
        }
        return m_showLocal(record, m_takeWaitingBuilds());
    }
    try {
        database->runAsync([database, id, self, asked]() mutable {
            std::optional<Data::Playlist> record(std::in_place, database);
            try {
                if (!record->reload(id)) record.reset();
            } catch (const std::exception&) {
                record.reset();
            }
            Dispatch::runOnMain([self = std::move(self), record = std::move(record), asked, database] {
                if (self->m_recordsAsked != asked) return;
                // The library let go meanwhile (the window's end): nothing of it is shown.
                if (self->m_database() != database || database->isClosed())
                    return self->m_showLocal(std::nullopt, self->m_takeWaitingBuilds());
                self->m_showLocal(record, self->m_takeWaitingBuilds());
            });
        });
    } catch (const std::exception&) {
        m_showLocal(std::nullopt, m_takeWaitingBuilds());
    }
}

std::function<void()> PlaylistDetailsPage::m_takeWaitingBuilds()
{
    auto waiting = std::exchange(m_buildsWaiting, {});
    if (waiting.empty()) return nullptr;
    return [waiting = std::move(waiting)] {
        for (const auto& completion : waiting) completion();
    };
}

void PlaylistDetailsPage::m_showLocal(const std::optional<Data::Playlist>& found, std::function<void()> completion)
{
    if (found) {
        const Data::Playlist& record = *found;
        shownViewType = viewTypeOverride ? *viewTypeOverride : record.viewType;
        try {
            m_fillLibraryHeader(record, headerFiguresLater);
        } catch (const std::exception&) {
            // Counts that cannot be read leave the line as it was; the page still shows.
        }
        m_headerChanged();
        m_setSection(10, 38, std::make_shared<const Data::Playlist>(record));
        m_postToolbarRefresh();
        // Asked once the page's building and the toolbar's refresh are over: their own reads
        // then never wait behind the count on the database thread.
        if (headerSublinePending)
            postToPage<PlaylistDetailsPage>(weak_from_this(), [record, asked = m_figuresAsked](PlaylistDetailsPage& page) {
                if (page.m_figuresAsked == asked) page.m_readFiguresLater(record);
            });
        resetSort();
        if (m_changeListener && m_listenedDatabase) m_listenedDatabase->removeChangeListener(*m_changeListener);
        m_changeListener.reset();
        m_listenedDatabase = appController->libraryDatabase;
        const std::weak_ptr<StackPage> weak = weak_from_this();
        if (m_listenedDatabase)
            m_changeListener = m_listenedDatabase->addChangeListener([weak](const Data::DbChangeSet& changes) {
                if (auto strong = weak.lock()) static_cast<PlaylistDetailsPage&>(*strong).onLibraryChanged(changes);
            });
    } else if (isLibraryView) {
        forgetLibraryViewPlaylists();
    }
    rebuildMoreMenu();
    if (completion) completion();
}

void PlaylistDetailsPage::onLibraryChanged(const Data::DbChangeSet& changes)
{
    auto* database = m_database();
    if (!database) return;
    // Keeps the page while the change is handled, whatever a callback does.
    const auto keep = shared_from_this();
    bool playlistsChanged = false;
    bool reload = false;
    // The added and changed entries are asked about together, in one query.
    std::string rowids;
    bool any = false;
    playlistPageScan(changes.inserted, rowids, any, playlistsChanged);
    for (const auto& change : changes.deleted) {
        // A removed row can no longer be asked for its playlist: any removed entry counts.
        if (isChangedTable(change.table, "playlists_tracks")) reload = true;
        else if (isChangedTable(change.table, "playlists")) playlistsChanged = true;
        // The playlist itself is gone, wherever it was deleted: its page goes with it.
        if (isChangedTable(change.table, "playlists") && change.rowid == playlist.localId && !playlist.isStreaming &&
            !playlist.isItunes) {
            m_leaveRemoved();
            return;
        }
    }
    for (const auto& change : changes.updated)
        if (isChangedTable(change.table, "playlists") && change.rowid == playlist.localId) reload = true;
    playlistPageScan(changes.updated, rowids, any, playlistsChanged);
    // The library's own views and the rule-made playlists hold no entries: what they count
    // follows the tracks and albums themselves, as a scan adds, changes or removes them.
    if (!reload && playlistPageFollowsTracks(shownType)) {
        const auto touchesTracks = [](const std::vector<Data::DbChange>& list) {
            return std::any_of(list.begin(), list.end(), [](const Data::DbChange& change) {
                return isChangedTable(change.table, "tracks") || isChangedTable(change.table, "albums");
            });
        };
        reload = touchesTracks(changes.inserted) || touchesTracks(changes.updated) || touchesTracks(changes.deleted);
    }
    if (!reload && any) {
        rowids += "]";
        return m_askWhetherEntriesChanged(std::move(rowids), playlistsChanged);
    }
    if (!reload) {
        if (playlistsChanged)
            postToPage<PlaylistDetailsPage>(weak_from_this(), [](PlaylistDetailsPage& page) { page.rebuildMoreMenu(); });
        return;
    }
    m_followChange();
}

void PlaylistDetailsPage::m_askWhetherEntriesChanged(std::string rowids, bool playlistsChanged)
{
    auto* database = m_database();
    if (!database) return;
    ++m_entryLookups;
    const std::int64_t playlistId = playlist.localId;
    const std::weak_ptr<StackPage> weak = weak_from_this();
    database->runBehind([database, weak, playlistId, playlistsChanged, rowids = std::move(rowids)] {
        bool ours = false;
        try {
            auto statement = Data::TrackSql::prepare(database->connection(),
                                                     "SELECT 1 FROM playlists_tracks WHERE playlist_id = ?1 AND rowid IN "
                                                     "(SELECT value FROM json_each(?2)) LIMIT 1");
            if (statement) {
                statement->bindInt64(1, playlistId);
                statement->bindText(2, rowids);
                ours = statement->stepResult() == Platform::SqliteCode::Row;
            }
        } catch (const std::exception&) {
            ours = false;
        }
        postToPage<PlaylistDetailsPage>(weak, [ours, playlistsChanged](PlaylistDetailsPage& page) {
            --page.m_entryLookups;
            if (ours) page.m_followChange();
            else if (playlistsChanged) page.rebuildMoreMenu();
        });
    });
}

void PlaylistDetailsPage::m_followChange()
{
    if (m_changeRead != ChangeRead::none) {
        m_changeRead = ChangeRead::readingAndAgain;
        return;
    }
    auto* database = m_database();
    if (!database) return;
    m_changeRead = ChangeRead::reading;
    const std::int64_t id = playlist.localId;
    const bool albums = shownViewType == 2;
    const std::weak_ptr<StackPage> weak = weak_from_this();
    const auto ended = [weak] { postToPage<PlaylistDetailsPage>(weak, [](PlaylistDetailsPage& page) { page.m_changeReadEnded(); }); };
    database->runBehind([database, id, albums, weak, ended] {
        auto record = std::make_shared<Data::Playlist>(database);
        try {
            if (!record->reload(id)) return ended();
        } catch (const std::exception&) {
            return ended();
        }
        auto filter = Data::FilterBrowser::combinedCriteria(record->filterBrowser);
        // The count goes in slices of its own, so a page opened meanwhile reads between them.
        record->readTracksCountAndDurationBehind(
            true, filter,
            [record, filter, albums, weak, ended](std::optional<std::pair<std::int32_t, double>> figures) {
                std::optional<std::int64_t> albumCount;
                try {
                    if (figures && albums) albumCount = record->albumsCount(filter);
                } catch (const std::exception&) {
                    figures.reset();
                }
                // Figures that cannot be read leave the header as it was.
                if (!figures) return ended();
                postToPage<PlaylistDetailsPage>(weak, [record, figures, albumCount](PlaylistDetailsPage& page) {
                    page.m_takeChangedRecord(*record, *figures, albumCount);
                    page.m_changeReadEnded();
                });
            });
    });
}

void PlaylistDetailsPage::m_changeReadEnded()
{
    const bool again = m_changeRead == ChangeRead::readingAndAgain;
    m_changeRead = ChangeRead::none;
    if (again) m_followChange();
}

void PlaylistDetailsPage::m_takeChangedRecord(const Data::Playlist& record, std::pair<std::int32_t, double> figures,
                                              std::optional<std::int64_t> albums)
{
    // The fields without their figures, then these figures: a load's figures still being read
    // are older than these and answer into nothing.
    m_fillLibraryHeader(record, true);
    headerSublinePending = false;
    headerSubline = playlistInfoLine(albums, figures.first, figures.second);
    // A renamed playlist: the breadcrumb follows the header (the special views keep theirs).
    if (record.type != Data::PlaylistType::localLibrary && headerTitle == record.title) m_followRename(headerTitle);
    postToPage<PlaylistDetailsPage>(weak_from_this(), [](PlaylistDetailsPage& page) {
        if (page.toolbarChanged) page.toolbarChanged();
        page.rebuildMoreMenu();
    });
    m_headerChanged();
}

const Data::LibraryPreferences* PlaylistDetailsPage::m_preferences() const
{
    return appController ? appController->preferences.get() : nullptr;
}

std::string PlaylistDetailsPage::m_storedText(const std::string& key) const
{
    // An unreadable preference reads as none stored.
    try {
        const auto* preferences = m_preferences();
        return preferences ? preferences->getValue(key) : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

void PlaylistDetailsPage::rebuildMoreMenu()
{
    if (isLibraryView) return;
    const auto service = playlist.isStreaming ? std::optional(playlist.service) : std::nullopt;
    moreMenu = stackPageMoreMenu(*this, Data::NavViewType::playlistDetails, service);
    // The playlist itself is renamed and deleted from its page as from its row in the panel.
    auto own = playlistRowMenu(*this, playlist);
    if (!own.empty()) {
        if (!moreMenu.empty()) moreMenu.push_back(MenuItem::separatorItem());
        moreMenu.insert(moreMenu.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    showStackPageMoreMenu(*this, moreMenu);
    if (moreMenuChanged) moreMenuChanged();
}

void PlaylistDetailsPage::m_refreshPlaylistViews(Streaming::Service service)
{
    const auto* services = appController ? appController->services.get() : nullptr;
    if (!services) return;
    const auto client = services->streamingRegistry ? services->streamingRegistry->client(service) : nullptr;
    const auto panel = std::dynamic_pointer_cast<Playlists::PlaylistsPanelPresenter>(services->playlistsPanel);
    if (panel && client) {
        // Counted as found: this refresh never drops the panel's selection nor leaves the page.
        bool keepSelection = true;
        panel->addStreamingPlaylists(*client, keepSelection, false);
    }
    if (services->sourceList) services->sourceList->refreshPlaylistShortcuts(false);
}

void PlaylistDetailsPage::setFavorite(bool favorite, std::function<void(bool)> done)
{
    std::shared_ptr<Streaming::StreamingServiceClient> client;
    if (playlist.isStreaming && headerObjectSource == Data::ObjectSource::streamingTemp && appController &&
        appController->services && appController->services->streamingRegistry)
        client = appController->services->streamingRegistry->client(playlist.service);
    if (!playlist.isStreaming || headerObjectSource != Data::ObjectSource::streamingTemp) {
        if (done) done(false);
        return;
    }
    const std::weak_ptr<StackPage> weak = weak_from_this();
    // Every outcome reaches `done` once, on the main queue; a failure also tells the user.
    // The client is held weakly: the answer runs on the client's own threads, which must never
    // end up holding its last owner.
    const std::weak_ptr<Streaming::StreamingServiceClient> weakClient = client;
    auto answer = [weak, done, favorite, weakClient](bool ok) {
        postToPage<PlaylistDetailsPage>(weak, [done, favorite, weakClient, ok](PlaylistDetailsPage& page) {
            if (!ok) {
                if (page.appController)
                    page.appController->showInfoLine(Util::localizedString("ErrorSettingPlaylistFavorite"), 4.0);
                if (done) done(false);
                return;
            }
            page.isFavorite = favorite;
            if (done) done(true);
            // The service's list of the user's playlists now holds (or lost) this one; the
            // panel and the sidebar show it once the list came.
            const auto client = weakClient.lock();
            if (!client) return;
            const std::weak_ptr<StackPage> again = page.weak_from_this();
            const auto service = page.playlist.service;
            client->getUserPlaylistsCached([again, service](bool refreshed) {
                if (!refreshed) return;
                postToPage<PlaylistDetailsPage>(
                    again, [service](PlaylistDetailsPage& shown) { shown.m_refreshPlaylistViews(service); });
            });
        });
    };
    if (!client) return answer(false);
    if (favorite)
        client->subscribePlaylist(playlist.streamingId, answer);
    else
        client->unsubscribePlaylist(playlist.streamingId, answer);
}

}  // namespace Corvelane::Controller
