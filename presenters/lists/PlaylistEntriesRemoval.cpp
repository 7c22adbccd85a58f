// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/PlaylistEntriesRemoval.h"

#include "controller/app/AppController.h"
#include "controller/app/UndoStack.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/lists/AlbumsLocalListModel.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include <string>

namespace Corvelane::Controller {

namespace {

// The entries leave the playlist; how many went, and from which playlist, is said on the info
// line a reader hears: the row the keyboard goes to next tells only its own title.
void removeAndTell(AppController* app, Data::LibraryDatabase* database, UndoStack* undoStack, std::int64_t playlistId,
                   const std::vector<std::pair<std::int64_t, std::int64_t>>& entries, const std::string& undoName,
                   bool isCut)
{
    // Filled by the removal with the count and title for the message, so the line tells what
    // really left the playlist, not how many entries were asked for. When the removal reports
    // failure, nothing is said.
    AlbumsLocalListModel::RemovedEntries removed;
    if (!AlbumsLocalListModel::removePlaylistEntries(database, undoStack, playlistId, entries, undoName, &removed))
        return;
    if (app)
        app->showInfoLine(Playlists::PlaylistsPanelPresenter::addedTracksText(
                              isCut ? "PlaylistCutOut1Track" : "PlaylistRemoved1Track",
                              isCut ? "PlaylistCutOutTracks" : "PlaylistRemovedTracks", removed.count,
                              removed.playlistTitle),
                          4.0);
}

}  // namespace

void confirmAndRemovePlaylistEntries(ListModel& model, Data::LibraryDatabase* database,
                                     std::shared_ptr<Data::LibraryPreferences> preferences, std::int64_t playlistId,
                                     std::vector<std::pair<std::int64_t, std::int64_t>> entries, bool isCut)
{
    // Without entries there is neither a warning nor an empty step to undo.
    if (entries.empty()) return;
    AppController* app = model.appController;
    // `undoStack` and `database` go into the popup's callback as plain pointers, so both must
    // still exist when the answer comes.
    UndoStack* undoStack = app && app->undoStack ? app->undoStack.get() : nullptr;
    const std::string undoName = Util::localizedString(isCut ? "CutTracks" : "DeleteTracks");
    // With no controller there is nobody to ask, and with the warning switched off no need to: the
    // entries go at once, before this call returns.
    if (!app || (preferences && preferences->getWarningIgnoreDeletePlaylistTrack())) {
        removeAndTell(app, database, undoStack, playlistId, entries, undoName, isCut);
        return;
    }
    const std::size_t count = entries.size();
    // Built before `entries` is moved into the callback below. One entry has a text of its own
    // without a number; for 3 entries the placeholder becomes "3". The result is limited to 511.
    const std::string text = Util::utf8Prefix(
        count == 1 ? Util::fillPlaceholders(Util::localizedString("DeletePlaylistOneTrackWarnText"), {})
                   : Util::fillPlaceholders(Util::localizedString("DeletePlaylistTracksWarnText"), {std::to_string(count)}),
        511);
    // A weak reference, so an open popup does not keep a closed list alive.
    std::weak_ptr<ListModel> weak = model.weak_from_this();
    app->showPopupWithValue(
        Util::localizedString("DeleteTracksWarnTitle"), text,
        {Util::localizedString("CancelButton"), Util::localizedString("DeleteTracksButton")}, true,
        [weak, app, database, preferences, undoStack, playlistId, entries = std::move(entries), undoName,
         isCut](int button, bool dontAskAgain) {
            // Button 1 is the delete button, second in the list above. Any other answer returns
            // before the tick box is looked at, so cancelling with it ticked leaves the warning
            // on.
            if (button != 1) return;
            if (!weak.lock()) return;
            // Stored ahead of the removal, so the choice is kept even if the removal then fails.
            if (dontAskAgain && preferences) preferences->setValue("WarningIgnoreDeletePlaylistTrack", "1");
            removeAndTell(app, database, undoStack, playlistId, entries, undoName, isCut);
        });
}

}  // namespace Corvelane::Controller
