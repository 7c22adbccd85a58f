// SPDX-License-Identifier: GPL-3.0-or-later
// What the buttons and the stars of a track table's row do to the row's tracks.

#include "presenters/lists/TracksListModel.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "controller/playback/PlaybackController.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/artists/Artist.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "presenters/metadata/TrackEditSave.h"
#include "presenters/pages/PageViewSpecs.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <mutex>

namespace Corvelane::Controller {

// Applies a click on a table row's heart, stars or link to the tracks behind it. A shown row is
// first mapped to indexes in rows, and one that leads to no track is refused. Records are shared
// and constant, so a local edit copies the record, changes the copy, puts it back as a new shared
// record and reloads the shown row. Favourites of streaming tracks are handed to a job instead.
// Ratings are written through the library before the table's record changes, and links are built
// from ids already in the record, then navigated to.
bool TracksListModel::switchFavoriteAtRow(std::size_t row)
{
    const auto indexes = itemIndexesForRows({row});
    if (indexes.empty() || indexes.front() >= rows.size() || !rows[indexes.front()]) return false;
    const Data::Track& first = *rows[indexes.front()];
    if (first.type == Data::TrackType::streamingTrack && first.service) {
        if (first.locationDevOrStreamingId.empty()) return false;
        const auto client = serviceClient ? serviceClient(*first.service) : nullptr;
        if (!client) return false;
        // The first track sets the direction for all: if it is already a favourite, the whole
        // group is sent for removal, even those that are not.
        bool add = true;
        {
            // The lock covers just this lookup and is released before the job is started.
            std::lock_guard lock(client->favoritesMutex);
            add = !client->favoriteTrackIds.count(first.locationDevOrStreamingId);
        }
        std::vector<std::string> ids;
        for (std::size_t index : indexes)
            if (index < rows.size() && rows[index] && rows[index]->service == first.service &&
                !rows[index]->locationDevOrStreamingId.empty())
                ids.push_back(rows[index]->locationDevOrStreamingId);
        // True means that the job was handed over; its result is not looked at here.
        startStreamingFavoriteJob(*first.service, add, std::move(ids), row);
        return true;
    }
    if (!first.track_id) return false;
    // Read before the loop, since replacing the first row's record may free the one that first
    // refers to. Every track gets this same target rather than being flipped on its own.
    const bool target = !first.favoritedDate;
    bool changed = false;
    for (std::size_t index : indexes) {
        // A group may mix kinds: tracks without a library id and tracks of a service are passed
        // over, and the others are still marked.
        if (index >= rows.size() || !rows[index] || !rows[index]->track_id || rows[index]->service) continue;
        Data::Track track = *rows[index];
        // Without a library (a list of the tests) only the record changes.
        track.database = database;
        // A record that only points at its library row is marked through that row.
        if (track.type != Data::TrackType::libraryTrack) track.type = Data::TrackType::libraryTrack;
        track.setFavorite(target);
        rows[index] = std::make_shared<const Data::Track>(std::move(track));
        changed = true;
        if (const auto shown = rowForTrack(index)) reloadView(*shown, true);
    }
    // The loop reloads the rows of the tracks themselves, so a grouping row that was clicked needs
    // its own reload.
    if (changed && row < tableRows.size() && tableRows[row].kind == kGroupingRow) reloadView(row, true);
    return changed;
}

bool TracksListModel::canRateRow(std::size_t row) const
{
    const auto index = trackForRow(row);
    // A light row is refused before it is dereferenced, as that would make a placeholder and judge
    // its type and source instead of the real record's.
    if (!index || *index >= rows.size() || !rows[*index] || rows[*index].isLight()) return false;
    const Data::Track& track = *rows[*index];
    const bool ownFile = track.type == Data::TrackType::libraryTrack || track.type == Data::TrackType::fileTrack;
    const bool source = track.objectSource == Data::ObjectSource::library || track.objectSource == Data::ObjectSource::fileTemp;
    return ownFile && source;
}

bool TracksListModel::setRatingAtRow(std::size_t row, int stars)
{
    // Refusals reload the row so that the view goes back to the stars of the record. The check
    // also guarantees that trackForRow and the record below can be dereferenced.
    if (!canRateRow(row) || stars < 0 || stars > 5) {
        reloadView(row, true);
        return false;
    }
    const std::size_t index = *trackForRow(row);
    const Data::Track& track = *rows[index];
    // Stars are stored in steps of 20: 3 stars become 60 and 5 become 100, while 0 clears the
    // rating instead of storing a zero.
    const std::optional<std::int32_t> rating = stars == 0 ? std::nullopt : std::optional<std::int32_t>(stars * 20);
    // The stars it shows already, or none on an unrated track: nothing to write.
    if (track.rating == rating) return false;
    // The list's own database goes before the application's; with neither, nothing can be written.
    Data::LibraryDatabase* library = database ? database : (appController ? appController->libraryDatabase.get() : nullptr);
    if (!library) {
        reloadView(row, true);
        return false;
    }
    TrackEditOutcome outcome = applyTrackRating(*library, track, rating);
    // An outcome without earlier tags counts as failed too, and the row keeps its old record.
    if (outcome.failures > 0 || outcome.databaseFailed || outcome.record.tagsBefore.empty()) {
        logMessage("Track rating not written: " + track.title, Util::LogWarning);
        reloadView(row, true);
        return false;
    }
    if (appController && appController->undoStack) {
        // The undo entry can outlive the list. A weak pointer neither keeps the list alive nor
        // dangles, and the message is dropped once the list is gone.
        std::weak_ptr<ListModel> weak = weak_from_this();
        pushTrackEditUndo(*appController->undoStack, std::move(outcome.record), [weak](const std::string& text) {
            auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
            if (self && self->appController) self->appController->showInfoLine(text, 4.0);
        });
    }
    // Reached only after a successful write, so the table does not show a rating that was refused.
    // The reference track must not be used once the row is replaced below.
    Data::Track rated = *rows[index];
    rated.rating = rating;
    rated.modifiedDate = Data::TrackSourceInfo::currentUnixSeconds();
    rows[index] = std::make_shared<const Data::Track>(std::move(rated));
    reloadView(row, true);
    return true;
}

std::string TracksListModel::linkOfCell(std::size_t row, int column) const
{
    const auto index = trackForRow(row);
    if (!index || *index >= rows.size() || !rows[*index] || rows[*index].isLight()) return {};
    const Data::Track& track = *rows[*index];
    // The links below name library ids, so a track of a service gets none.
    if (track.service) return {};
    if (column == static_cast<int>(TrackListColumn::Album) && track.album_id)
        return "albumid://library/" + std::to_string(*track.album_id);
    // Reads the artists already in the record and loads none; with several, the link goes to the
    // first.
    if (column == static_cast<int>(TrackListColumn::Artist) && track.artistsCache && !track.artistsCache->empty() &&
        track.artistsCache->front().artist_id)
        return "artistid://library/" + std::to_string(*track.artistsCache->front().artist_id);
    return {};
}

bool TracksListModel::openLinkOfCell(std::size_t row, int column)
{
    const std::string link = linkOfCell(row, column);
    if (link.empty()) return false;
    // The same reading as the page's own links, ids checked.
    auto target = parseHeaderLink(link);
    if (!target.page) return false;
    if (target.page->viewType == Data::NavViewType::albumDetails) target.page->isChildOfPrevnavItem = true;
    // The page opened is named for the breadcrumb and the history by what the cell shows: the
    // link carries only the id, and a page named nothing read "Local Library › " alone.
    if (target.page->name.empty()) {
        // The dereferences rest on the link not being empty: linkOfCell has then found the row's
        // record and, for an artist link, a first artist.
        const Data::Track& track = *rows[*trackForRow(row)];
        if (target.page->viewType == Data::NavViewType::albumDetails && track.albumCache)
            target.page->name = track.albumCache->title;
        else if (target.page->viewType == Data::NavViewType::artistDetails)
            target.page->name = track.artistsCache->front().name;
    }
    // The list's own navigate callback takes precedence over the application's history; with
    // neither, the click reports false.
    if (navigate) navigate(*target.page);
    else if (appController && appController->navigation) appController->navigation->navigateTo(*target.page, true);
    else return false;
    return true;
}

}  // namespace Corvelane::Controller
