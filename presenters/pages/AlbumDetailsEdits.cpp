// SPDX-License-Identifier: GPL-3.0-or-later
// What an album's page changes of the album: its rating and its cover, written into the album's
// files and its row as one save with their undo, and whether it is a favourite of its service.
#include "presenters/pages/AlbumDetailsPage.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "foundation/images/ImageConversion.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Paths.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/images/ImageRecord.h"
#include "presenters/metadata/AlbumFileTags.h"
#include "presenters/metadata/JournalledTagSave.h"
#include "remote/core/RemoteControl.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/radio/RadioDirectoryClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <chrono>
#include <utility>

namespace Corvelane::Controller {

namespace {

// The album row's rating set to `value` and stored; false when the row would not take it.
bool albumPageStoreRating(Data::Album& album, std::optional<std::int32_t> value)
{
    album.rating = value;
    return album.type != Data::AlbumType::library || album.save();
}

// The library step of a tag save from the page: `store` (database thread) in one savepoint
// with the journal's record, so a kill leaves the files and the row both as they were or
// both changed once the next start settled it.
bool albumPageLibraryStep(Data::LibraryDatabase& database, const Data::TagSaveJournal* journal,
                          const std::function<bool()>& store)
{
    return database.runSync([&] {
        Data::WriteScope scope(database, "album_page_tags");
        if (!scope.opened()) return false;
        try {
            if (!store() || !Editor::noteTagSaveInLibrary(database, journal)) return false;
        } catch (const std::exception&) {
            return false;
        }
        return scope.commit();
    });
}

// Puts the album's files back to `records` (all or none) and, in the same save, runs `store`
// on the library; the files' records as they were before, or none when the save failed.
std::optional<std::vector<Tags::TrackFileInfo>> albumPageRewrite(Data::LibraryDatabase& database,
                                                                 const std::vector<Tags::TrackFileInfo>& records,
                                                                 bool withCover, const std::function<bool()>& store)
{
    std::vector<std::string> paths;
    for (const Tags::TrackFileInfo& record : records) paths.push_back(record.path);
    Editor::JournalledTagSave save = Editor::saveTagsJournalled(
        database, paths, true,
        [&](Data::TagSaveJournal* journal) { return Editor::rewriteFileTags(records, withCover, journal); },
        [&](const Editor::AlbumFileWrite&, const Data::TagSaveJournal* journal) {
            return albumPageLibraryStep(database, journal, store);
        });
    if (!save.saved()) return std::nullopt;
    return std::move(save.files.tagsBefore);
}

// Records the undo of a rating change: the files get `records` back (all or none) and the
// row `previous`; the undo records the way back to what it replaced.
void albumPagePushRatingUndo(UndoStack& stack, bool asRedo, std::string name, Data::Album album,
                             std::vector<Tags::TrackFileInfo> records, std::optional<std::int32_t> previous)
{
    UndoStack::Action action = [&stack, album, records, previous]() mutable {
        if (album.albumId) album.reload(*album.albumId);
        const auto current = album.rating;
        const auto before = album.database ? albumPageRewrite(*album.database, records, false,
                                                              [&] { return albumPageStoreRating(album, previous); })
                                           : std::nullopt;
        if (!before) {
            stack.reportFailure();
            return;
        }
        albumPagePushRatingUndo(stack, true, {}, album, *before, current);
    };
    if (asRedo)
        stack.pushRedo(std::move(action));
    else
        stack.push(std::move(name), std::move(action));
}

// An album's picture as its row holds it: bytes or an address; none.
struct AlbumPageCover {
    bool present = false;
    bool isAddress = false;
    std::vector<std::uint8_t> bytes;
};

AlbumPageCover albumPageCurrentCover(Data::Album& album)
{
    AlbumPageCover cover;
    if (!album.frontCoverImageId || !album.database) return cover;
    Data::ImageRecord record(*album.database);
    if (!record.load(*album.frontCoverImageId)) return cover;
    cover.present = true;
    cover.isAddress = record.isDataUrl;
    cover.bytes = record.data;
    return cover;
}

// Makes `cover` the album's picture (a new row), saves the album and removes the pictures
// nothing refers to any more.
bool albumPageStoreCover(Data::Album& album, const AlbumPageCover& cover)
{
    if (!album.database) return false;
    if (cover.present) {
        Data::ImageRecord record(*album.database);
        record.data = cover.bytes;
        record.isDataUrl = cover.isAddress;
        if (!record.save() || !record.image_id) return false;
        album.frontCoverImageId = record.image_id;
    } else {
        album.frontCoverImageId.reset();
    }
    const bool saved = album.type != Data::AlbumType::library || album.save();
    album.database->deleteOrphans(true);
    return saved;
}

void albumPagePushCoverUndo(UndoStack& stack, bool asRedo, std::string name, Data::Album album,
                            std::vector<Tags::TrackFileInfo> records, AlbumPageCover previous)
{
    UndoStack::Action action = [&stack, album, records, previous]() mutable {
        // The row as it stands now, so that other edits made since are kept.
        if (album.albumId) album.reload(*album.albumId);
        const auto current = albumPageCurrentCover(album);
        const auto before = album.database ? albumPageRewrite(*album.database, records, true,
                                                              [&] { return albumPageStoreCover(album, previous); })
                                           : std::nullopt;
        if (!before) {
            stack.reportFailure();
            return;
        }
        albumPagePushCoverUndo(stack, true, {}, album, *before, current);
    };
    if (asRedo)
        stack.pushRedo(std::move(action));
    else
        stack.push(std::move(name), std::move(action));
}

}  // namespace

std::vector<Tags::TrackFileInfo> AlbumDetailsPage::m_writeAlbumFiles(
    const std::function<void(Tags::TrackFileInfo&)>& edit, Tags::TagWriteScope scope,
    const std::function<bool()>& store)
{
    std::vector<Tags::TrackFileInfo> before;
    if (!localAlbum || !localAlbum->database) return before;
    Data::LibraryDatabase& database = *localAlbum->database;
    std::vector<Data::Track> tracks;
    try {
        tracks = localAlbum->tracks();
    } catch (const std::exception&) {
        return before;
    }
    std::vector<Data::Track> withFiles;
    std::vector<std::string> paths;
    for (auto& track : tracks) {
        try {
            if (const auto location = track.fileLocation()) {
                paths.push_back(Util::fileUrlToPath(*location));
                withFiles.push_back(std::move(track));
            }
        } catch (const std::exception&) {
            continue;
        }
    }
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // A file that does not take the change is left out; the others and the row change in one
    // journalled save, and none when no file took it.
    Editor::JournalledTagSave save = Editor::saveTagsJournalled(
        database, paths, false,
        [&](Data::TagSaveJournal* journal) {
            return Editor::writeFileTags(
                paths,
                [&](std::size_t, Tags::TrackFileInfo& info) -> std::optional<Tags::TagWriteScope> {
                    edit(info);
                    return scope;
                },
                false, {}, journal);
        },
        [&](const Editor::AlbumFileWrite& files, const Data::TagSaveJournal* journal) {
            if (files.tagsBefore.empty()) return false;
            return albumPageLibraryStep(database, journal, [&] {
                for (std::size_t index : files.writtenIndexes) {
                    Data::Track& track = withFiles[index];
                    track.modifiedDate = now;
                    if (track.database && track.type == Data::TrackType::libraryTrack && !track.saveSync()) return false;
                }
                return store();
            });
        });
    if (save.saved()) before = std::move(save.files.tagsBefore);
    return before;
}

bool AlbumDetailsPage::setRating(std::optional<std::int32_t> value)
{
    if (objectSource != Data::ObjectSource::library || !localAlbum) return false;
    const auto previous = localAlbum->rating;
    auto before = m_writeAlbumFiles([&](Tags::TrackFileInfo& tags) { tags.albumRating = value; },
                                    Tags::TagWriteScope::ratingsOnly,
                                    [&] { return albumPageStoreRating(*localAlbum, value); });
    if (before.empty()) {
        // The row was not changed: it keeps the rating it had.
        localAlbum->rating = previous;
        return false;
    }
    rating = value;
    // The entry is recorded once the change is made, never for one that did not happen.
    if (appController && appController->undoStack)
        albumPagePushRatingUndo(*appController->undoStack, false, Util::localizedString("AlbumCtrlUndoAlbumRating"),
                                *localAlbum, std::move(before), previous);
    return true;
}

bool AlbumDetailsPage::setNewCoverArt(const std::vector<std::uint8_t>& image)
{
    if (objectSource != Data::ObjectSource::library || !localAlbum || !localAlbum->database) return false;
    // The former picture's bytes, read now: the clean-up below deletes its row.
    const auto previous = albumPageCurrentCover(*localAlbum);
    AlbumPageCover next;
    if (!image.empty()) {
        next.bytes = image;
        next.present = Util::scaleImageData(next.bytes, 600, 0.8f);
    }
    const auto coverBefore = localAlbum->frontCoverImageId;
    auto before = m_writeAlbumFiles([&](Tags::TrackFileInfo& tags) { tags.coverImage = image; },
                                    Tags::TagWriteScope::coverOnly, [&] {
                                        if (next.present || image.empty()) return albumPageStoreCover(*localAlbum, next);
                                        return true;
                                    });
    if (before.empty()) {
        localAlbum->frontCoverImageId = coverBefore;
        return false;
    }
    if (appController && appController->undoStack)
        albumPagePushCoverUndo(*appController->undoStack, false, Util::localizedString("AlbumCtrlUndoNewCoverArt"),
                               *localAlbum, std::move(before), previous);
    return true;
}

FavoriteAnswerServices AlbumDetailsPage::m_favoriteServices() const
{
    FavoriteAnswerServices services;
    AppController* app = appController;
    if (!app) return services;
    services.showInfoLine = [app](const std::string& text, int seconds) { app->showInfoLine(text, seconds); };
    if (const auto remote = app->remoteControl) {
        services.sendFavoritesEvent = [remote](int kind) { remote->server().sendStackViewType(kind); };
        services.reloadViewsOfKind = [remote](int kind) { remote->reloadViewsOfKind(kind); };
    }
    services.reloadRadioFavoritesPage = [app] {
        if (!app->navigation) return;
        const auto& presenter = app->navigation->presenter();
        if (presenter && presenter->pageKind() == Data::NavViewType::radiosFavorites) presenter->reloadSectionLists();
    };
    return services;
}

void AlbumDetailsPage::setFavorite(bool favorite, std::function<void(bool)> done)
{
    auto answer = [&](bool ok) {
        if (done) done(ok);
    };
    const auto services = m_favoriteServices();
    if (objectSource == Data::ObjectSource::library) {
        if (!localAlbum) return answer(false);
        bool ok = false;
        try {
            ok = localAlbum->type == Data::AlbumType::library && localAlbum->setFavorite(favorite);
        } catch (const std::exception&) {
            ok = false;
        }
        if (ok) isFavorite = favorite;
        answer(ok);
        // The favourites grids of remote clients follow the library whatever the outcome.
        if (services.sendFavoritesEvent) services.sendFavoritesEvent(0);
        if (services.reloadViewsOfKind) {
            services.reloadViewsOfKind(9);
            services.reloadViewsOfKind(16);
        }
        return;
    }
    // The answer handler holds the page weakly, as the favourite-switch side of it.
    std::weak_ptr<FavoritePage> self = std::shared_ptr<FavoritePage>(shared_from_this(), this);
    std::shared_ptr<Streaming::StreamingServiceRegistry> registry;
    if (appController && appController->services) registry = appController->services->streamingRegistry;
    if (objectSource == Data::ObjectSource::streamingTemp) {
        const auto client = registry && streamingAlbum && streamingAlbum->service
                                ? registry->client(*streamingAlbum->service)
                                : nullptr;
        if (!client) return answer(false);
        auto handler =
            makeFavoriteAnswer(FavoriteItemKind::streamingAlbum, favorite, self, std::move(done), services);
        const auto& id = streamingAlbum->parentDeviceOrStreamingId;
        if (favorite)
            client->addFavoriteAlbum(id, std::move(handler));
        else
            client->removeFavoriteAlbum(id, std::move(handler));
        return;
    }
    if (objectSource == Data::ObjectSource::radio || objectSource == Data::ObjectSource::podcast) {
        const auto directory = registry ? registry->radioDirectoryClient() : nullptr;
        if (!directory) return answer(false);
        const bool radio = objectSource == Data::ObjectSource::radio;
        auto handler = makeFavoriteAnswer(radio ? FavoriteItemKind::radio : FavoriteItemKind::podcast, favorite, self,
                                          std::move(done), services);
        if (radio && favorite)
            directory->addRadioFavorite(itemId, std::move(handler));
        else if (radio)
            directory->removeRadioFavorite(itemId, std::move(handler));
        else if (favorite)
            directory->addFeedFavorite(itemId, std::move(handler));
        else
            directory->removeFeedFavorite(itemId, std::move(handler));
        return;
    }
    answer(false);
}

}  // namespace Corvelane::Controller
