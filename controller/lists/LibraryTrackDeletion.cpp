// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmation and the one transaction through which list models remove library tracks.

#include "controller/lists/LibraryTrackDeletion.h"

#include "controller/app/AppController.h"
#include "controller/app/UndoStack.h"
#include "controller/lists/ListModel.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/trash/TrashedTrack.h"
#include "platform/sqlite/SqliteConnection.h"

#include <charconv>
#include <exception>

namespace Corvelane::Controller {

namespace {

// Removes library tracks on a list model's request, asking first unless the user switched the
// warning off. confirmAndDeleteLibraryTracks leads, directly or through the popup's answer, to
// deleteLibraryTracks, which takes a snapshot for undo and runs the transaction in the same
// database task. Inside that transaction each track has its own savepoint, so one track can stay
// while the others go, whereas a failure of the whole leaves the library as it was. The set of ids
// that really went then decides whether orphans are cleaned up and what the undo entry restores.
constexpr const char* kDeleteLocalTrackWarningKey = "WarningIgnoreDeleteLocalTrack";

// The switch-off warnings read their preference this way: empty is "switched off", a base-10
// integer other than 0 too, anything unreadable is "still asks".
bool deletionWarningSwitchedOff(const Data::LibraryPreferences& preferences)
{
    std::string value;
    try {
        value = preferences.getValue(kDeleteLocalTrackWarningKey);
    } catch (const std::exception&) {
        // A preference that cannot be read must not suppress the question.
        return false;
    }
    if (value.empty()) return true;
    long long number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number, 10);
    // The whole text has to be a number: "1" and "-1" switch the warning off, while "0" and "1x"
    // still ask.
    return error == std::errc() && stop == end && number != 0;
}

std::string deletionWarningText(std::size_t count)
{
    const std::string text =
        count == 1 ? Util::fillPlaceholders(Util::localizedString("DeleteLibraryOneTrackWarnText"), {})
                   : Util::fillPlaceholders(Util::localizedString("DeleteLibraryTracksWarnText"), {std::to_string(count)});
    return Util::utf8Prefix(text, 511);
}

// One track's steps, inside its own savepoint: true when the track left the library.
bool deleteOneLibraryTrack(Data::LibraryDatabase& database, const Data::Track& given)
{
    // Works on a copy, since the database pointer is set and a reload may replace its fields; the
    // caller's track stays as given.
    Data::Track track = given;
    track.database = &database;
    if (!track.track_id) return false;
    if (track.type == Data::TrackType::libraryReference && !track.reload(*track.track_id)) return false;
    Data::WriteScope step(database, "library_track_delete");
    // Thrown outside the try below, so it reaches the transaction's handler and ends the whole
    // deletion. Errors inside the try keep only this one track.
    if (!step.opened()) throw std::runtime_error("Unable to open the savepoint of a track deletion: " + step.error());
    try {
        // The trash row and the removal share the savepoint: leaving by any return before the
        // commit undoes both, so a track that stays has no new trash row.
        Data::TrashedTrack trashed = Data::TrashedTrack::fromTrack(database, track);
        if (!trashed.save()) return false;
        if (!track.deleteRow()) return false;
        // A row that was already gone deleted nothing: its new trash row must not stay.
        if (database.connection().changes() != 1) return false;
    } catch (const std::exception& error) {
        logMessage(std::string("Track ") + std::to_string(*given.track_id) + " kept in the library: " + error.what(),
                         Util::LogWarning);
        return false;
    }
    return step.commit();
}

}  // namespace

// Returns the ids that left the library, or nullopt when the transaction failed and nothing
// changed. An empty set means it was committed but no track went.
std::optional<std::set<std::int64_t>> deleteLibraryTracksTransaction(Data::LibraryDatabase& database,
                                                                     const std::vector<Data::Track>& tracks)
{
    return database.runSync([&]() -> std::optional<std::set<std::int64_t>> {
        Data::WriteScope transaction(database, "library_tracks_delete");
        if (!transaction.opened()) {
            logMessage("Deleting library tracks failed: " + transaction.error(), Util::LogError);
            return std::nullopt;
        }
        try {
            std::set<std::int64_t> ids;
            for (const Data::Track& track : tracks)
                if (track.track_id) ids.insert(*track.track_id);
            // Collected while the tracks are still in place, for the renumbering after the loop.
            const auto playlists = Data::Playlist::playlistsContainingTracks(ids, database);
            std::set<std::int64_t> deleted;
            for (const Data::Track& track : tracks) {
                // The list may name a track twice: for 7, 7, 9 the second 7 is skipped once the
                // first has gone.
                if (!track.track_id || deleted.count(*track.track_id)) continue;
                if (deleteOneLibraryTrack(database, track)) deleted.insert(*track.track_id);
            }
            // Closes the gaps the removed tracks leave. One playlist that cannot be renumbered
            // throws, and the outer rollback also takes back the savepoints already committed.
            if (playlists)
                for (std::int64_t playlistId : *playlists)
                    if (!Data::Playlist::compactPositions(database, playlistId))
                        throw std::runtime_error("Unable to renumber playlist " + std::to_string(playlistId));
            if (!transaction.commit()) throw std::runtime_error("Unable to commit: " + transaction.error());
            return deleted;
        } catch (const std::exception& error) {
            // The scope rolls everything back: no track half removed, nothing announced.
            logMessage(std::string("Deleting library tracks failed: ") + error.what(), Util::LogError);
            return std::nullopt;
        }
    });
}

void deleteLibraryTracks(const LibraryTrackDeletion& deletion)
{
    // The locked pointer keeps the model alive for the whole call; if it has already gone, nothing
    // is deleted.
    const std::shared_ptr<ListModel> model = deletion.weakModel.lock();
    if (!model || !model->appController || !model->appController->libraryDatabase) return;
    AppController& app = *model->appController;
    Data::LibraryDatabase& database = *app.libraryDatabase;
    UndoStack* undoStack = app.undoStack.get();
    std::optional<TrackDeletionSnapshot> snapshot;
    std::optional<std::set<std::int64_t>> deleted;
    try {
        // Read before anything goes, and trimmed afterwards to what really went: the undo
        // must bring back the removed tracks only, never a second copy of one that stayed.
        // One database task for both, so that no other write comes between them.
        database.runSync([&] {
            snapshot.emplace(database, deletion.tracks);
            deleted = deleteLibraryTracksTransaction(database, deletion.tracks);
        });
    } catch (const std::exception& error) {
        logMessage(std::string("Deleting library tracks failed: ") + error.what(), Util::LogError);
    }
    // No value means failure and is told to the user; an empty set, just below, ends silently
    // without an undo entry.
    if (!deleted) {
        app.showInfoLine(Util::localizedString("DeleteTracksFailedMsg"), 3.0);
        return;
    }
    if (deleted->empty()) return;
    // Runs after the commit, so a failure here is only logged: the tracks are gone and still need
    // their undo entry.
    if (database.deleteOrphans(false) != 0)
        logMessage("Removing orphans after a track deletion failed", Util::LogWarning);
    // If 4, 5 and 6 were asked for and 5 stayed, the snapshot now holds 4 and 6.
    snapshot->keepOnly(*deleted);
    if (undoStack)
        undoStack->push(Util::localizedString("DeleteTracks"),
                        [kept = std::move(*snapshot), undoStack] { undoRedoTrackDeletion(kept, undoStack); });
}

void confirmAndDeleteLibraryTracks(ListModel& model, const std::vector<Data::Track>& tracks)
{
    if (tracks.empty()) return;
    LibraryTrackDeletion deletion{model.weak_from_this(), &model, tracks};
    AppController* app = model.appController;
    if (!app) return;
    // With the warning off the deletion runs at once, within this call.
    if (app->preferences && deletionWarningSwitchedOff(*app->preferences)) {
        deleteLibraryTracks(deletion);
        return;
    }
    std::weak_ptr<AppController> weakApp = app->weakSelf();
    app->showPopupWithValue(
        Util::localizedString("DeleteTracksWarnTitle"), deletionWarningText(tracks.size()),
        {Util::localizedString("CancelButton"), Util::localizedString("DeleteTracksButton")}, true,
        [deletion = std::move(deletion), weakApp](int button, bool dontAskAgain) {
            // Buttons count from 0 in the order given, so 1 is the delete button. Any other answer
            // changes nothing, and a ticked "don't ask again" is not stored either.
            if (button != 1) return;
            // The list or the application may have gone while the popup was open; the weak
            // pointers let the answer notice that.
            const auto model = deletion.weakModel.lock();
            const auto application = weakApp.lock();
            if (!model || !application) return;
            // deletionWarningSwitchedOff reads this "1" as a nonzero number, so the next deletion
            // skips the popup.
            if (dontAskAgain && application->preferences)
                application->preferences->setValue(kDeleteLocalTrackWarningKey, "1");
            deleteLibraryTracks(deletion);
        });
}

}  // namespace Corvelane::Controller
