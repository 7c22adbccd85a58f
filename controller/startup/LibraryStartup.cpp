// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/startup/LibraryStartup.h"

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/startup/KeptWatchedFolders.h"
#include "controller/startup/LibraryFileHealth.h"
#include "controller/startup/LibraryOpenProblem.h"
#include "controller/startup/LibraryTakeOver.h"
#include "controller/startup/PopupState.h"
#include "controller/startup/ServicesSetup.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/ExitStatus.h"
#include "library/db/LibraryDatabase.h"
#include "library/location/DatabaseLocation.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteFileTransfer.h"
#include "platform/sqlite/SqliteStatement.h"
#include "remote/core/RemoteControl.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace Corvelane::Data {

namespace {

using Controller::AppController;
using Util::localizedString;

// The start-up's fatal dialogs offer only Quit: the program could not open its library,
// which a script or service manager must not read as success.
constexpr int kFatalExitStatus = Util::kExitFailed;

std::string text(const char* key)
{
    return localizedString(key);
}

std::string textWithPath(const char* key, const std::string& path)
{
    return Util::fillPlaceholders(localizedString(key), {path});
}

void showQuitOnlyDialog(AppController& controller, const std::string& title, const std::string& body)
{
    std::weak_ptr<AppController> weak = controller.weakSelf();
    showHtmlPopup(controller, false, title, body, false, {text("DbErrorQuit")}, false, [weak](int) {
        if (auto strong = weak.lock()) strong->quit(kFatalExitStatus);
    });
}

void showOpenErrorDialog(AppController& controller, LibraryOpenProblem problem = LibraryOpenProblem::Damaged)
{
    showQuitOnlyDialog(controller, text("DbErrorOpenFileTitle"),
                       textWithPath(libraryOpenProblemTextKey(problem), databaseFileLocation()));
}

void logOpenError(const std::string& detail, LibraryOpenProblem problem = LibraryOpenProblem::Damaged)
{
    logMessage(std::string("Error opening database file (") + libraryOpenProblemLabel(problem) + ") " +
                   databaseFileLocation() + ", exception: " + detail,
               Util::LogCritical);
}

// The reason behind a failed open: the one the start-up found before opening, else what the
// file and its folder show now, else a damaged, foreign or newer file.
LibraryOpenProblem problemBehind(const std::exception* error, std::string& detail)
{
    if (const auto* known = dynamic_cast<const LibraryOpenError*>(error)) return known->problem();
    LibraryOpenProblem problem = LibraryOpenProblem::None;
    try {
        problem = findLibraryOpenProblem(databaseFileLocation());
    } catch (...) {
    }
    if (problem == LibraryOpenProblem::None) return LibraryOpenProblem::Damaged;
    detail += std::string(" (") + libraryOpenProblemReason(problem) + ")";
    return problem;
}

// The words of the damaged dialog's parenthesis for a file that cannot be a library.
const char* damageWords(LibraryOpenProblem problem)
{
    switch (problem) {
    case LibraryOpenProblem::NotADatabase: return "file is not a database";
    case LibraryOpenProblem::UnsupportedFormat: return "unsupported file format";
    case LibraryOpenProblem::Empty: return "the file is empty";
    case LibraryOpenProblem::NotALibrary: return "it holds another program's data, not a library";
    default: return "database disk image is malformed";
    }
}

// The open failed: the reason goes to the log and into the dialog's text. A file that cannot
// be a library for what it holds (damaged however SQLite says it, empty, another program's,
// of a newer version) is told with the way back, which then takes the kept folders back; a
// file kept from this program by another copy, its permissions or its disk is told what to
// change, and a failure nothing explains is told as the file's without a way back.
void reportOpenFailure(AppController& controller, const std::exception* error)
{
    std::string detail = error ? error->what() : "";
    const LibraryOpenProblem problem = problemBehind(error, detail);
    logOpenError(detail, problem);
    const bool malformed = problem == LibraryOpenProblem::Malformed ||
                           (problem == LibraryOpenProblem::Damaged && detail.find("malformed") != std::string::npos);
    const bool notALibrary = problem == LibraryOpenProblem::NotADatabase
        || problem == LibraryOpenProblem::UnsupportedFormat || problem == LibraryOpenProblem::Empty
        || problem == LibraryOpenProblem::NotALibrary;
    if (problem == LibraryOpenProblem::Newer) {
        // Never written: the newer version that made it opens it again as it was.
        noteLibraryToldDamaged(databaseFileLocation());
        showQuitOnlyDialog(controller, text("DbErrorOpenFileTitle"), textWithPath("DbNewerText", databaseFileLocation()));
        return;
    }
    if (malformed || notALibrary) {
        noteLibraryToldDamaged(databaseFileLocation());
        showQuitOnlyDialog(controller, text("DbDamagedTitle"),
                           Util::fillPlaceholders(localizedString("DbDamagedText"),
                                                  {databaseFileLocation(), damageWords(malformed ? LibraryOpenProblem::Malformed : problem)}));
        return;
    }
    showOpenErrorDialog(controller, problem);
}

// A regular, non-empty file that does not start with SQLite's header is refused before the
// engine opens it, so it stays exactly as it was.
bool isForeignFile(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0 || ec) return false;
    static constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char header[16] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(header, sizeof header);
    return in.gcount() != sizeof header || !std::equal(header, header + 16, kHeader);
}

// Runs a report task's body; an exception there must not leave the start-up hanging behind a
// progress display, so it ends in the open-error dialog.
// Runs a step the start-up posted to the main queue (a report, a completion, the answer to
// a dialog): an exception there must not end the program or leave it hanging behind a
// progress display, so it ends in the open-error dialog.
template <class Body>
void guardedReport(AppController& controller, Body&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        closeProgressPopup(controller);
        reportOpenFailure(controller, &error);
    } catch (...) {
        closeProgressPopup(controller);
        reportOpenFailure(controller, nullptr);
    }
}

void startUpgrade(AppController& controller)
{
    logMessage("Outdated Forge database file, updating to current version", Util::LogWarning);
    showHtmlPopup(controller, false, text("MigrateLib_splashTitle"), text("MigrateLib_splashText"), true, {}, false,
                  [](int) {});
    reportPopupProgress(controller, 1, 0, std::string());

    std::weak_ptr<AppController> weak = controller.weakSelf();
    std::shared_ptr<LibraryDatabase> database = controller.libraryDatabase;
    Dispatch::runAsync([weak, database] {
        try {
            LibraryDatabase::upgradeSchema(*database, [weak](bool finished, int total, int current) {
                onDatabaseUpgradeProgress(weak, finished, total, current);
            });
        } catch (const std::exception& error) {
            // The upgrade's own failure: report it as a failed final step instead of leaving
            // the progress display up for ever.
            logMessage(std::string("Database upgrade failed: ") + error.what(), Util::LogCritical);
            Dispatch::runOnMain([weak] { onDatabaseUpgradeProgress(weak, true, 0, -1); });
        } catch (...) {
            logMessage("Database upgrade failed", Util::LogCritical);
            Dispatch::runOnMain([weak] { onDatabaseUpgradeProgress(weak, true, 0, -1); });
        }
    });
}

void onMoveFailed(const std::weak_ptr<AppController>& weak, const std::string& message)
{
    // Tell the user, then carry on with the library where it is.
    Dispatch::runOnMain([weak, message] {
        auto controller = weak.lock();
        if (!controller) return;
        std::weak_ptr<AppController> again = weak;
        showHtmlPopup(*controller, false, text("DbMoveErrorTitle"), message, false, {text("OkButton")}, false,
                      [again](int) {
                          Dispatch::runOnMain([again] {
                              if (auto strong = again.lock()) startLibraryDatabase(*strong);
                          });
                      });
    });
}

}  // namespace

void refuseSecondCopy(AppController& controller)
{
    const LibraryOpenError error(LibraryOpenProblem::InUse);
    reportOpenFailure(controller, &error);
}

void showStartupFailure(AppController& controller, const std::string& message)
{
    const std::runtime_error error(message);
    closeProgressPopup(controller);
    reportOpenFailure(controller, &error);
}

void startLibraryDatabase(AppController& controller)
{
    closeProgressPopup(controller);
    if (controller.remoteControl) controller.remoteControl->setStartupPhase(2);

    const std::string path = databaseFileLocation();
    const std::string target = Util::UserDefaults::getString("NewDatabaseLocation");
    if (!target.empty() && !sameFilesystemPath(target, path)) {
        std::weak_ptr<AppController> weak = controller.weakSelf();
        Dispatch::runAsync([weak, path, target] { moveLibraryDatabaseFile(weak, path, target); });
        return;
    }

    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status)) {
        openLibraryDatabaseFile(controller);
        return;
    }

    std::weak_ptr<AppController> weak = controller.weakSelf();
    if (!isDefaultDatabaseLocation() && Util::UserDefaults::getInteger("DatabaseCreateNew") == 0) {
        // Quit first: it is what Return chooses, and what runs when nobody can answer.
        showHtmlPopup(controller, false, text("DbErrorOpenFileTitle"), textWithPath("DbErrorOpenFileText", path),
                      false, {text("DbErrorQuit"), text("DbErrorCreateNew")}, false, [weak, path](int button) {
                          auto strong = weak.lock();
                          if (!strong) return;
                          if (button == 0) {
                              // The user's own choice is no failure; a Quit taken on its own,
                              // with nobody to ask, leaves the program without a library, and
                              // a script or service manager must see that.
                              const bool asked = !strong->popupDisplay || strong->popupDisplay->canAskTheUser();
                              strong->quit(asked ? 0 : kFatalExitStatus);
                              return;
                          }
                          Dispatch::runOnMain([weak, path] {
                              if (auto again = weak.lock())
                                  guardedReport(*again, [&] { createLibraryDatabaseFile(weak, path); });
                          });
                      });
        return;
    }
    // Written only when set, so a first start leaves the settings file alone.
    if (Util::UserDefaults::getInteger("DatabaseCreateNew") != 0) Util::UserDefaults::setInteger("DatabaseCreateNew", 0);
    createLibraryDatabaseFile(weak, path);
}

void moveLibraryDatabaseFile(const std::weak_ptr<AppController>& weak, const std::string& from,
                             const std::string& to)
{
    if (!weak.lock()) return;
    const bool move = Util::UserDefaults::getInteger("DatabaseMoveToNewLocation") != 0;
    std::string failure;
    Platform::FileTransferResult result;
    try {
        result = move ? Platform::moveSqliteFile(from, to) : Platform::copySqliteFile(from, to);
    } catch (const std::exception& error) {
        // Counted as a failed move: the start-up goes on with the file where it is.
        result.succeeded = false;
        result.detail = error.what();
    }
    if (result.succeeded) {
        Util::UserDefaults::setString("DatabaseV4Location", to);
    } else {
        logMessage(move ? "Error moving the database file, keeping the old place"
                        : "Error copying the database file, keeping the old place",
                   Util::LogError);
        if (!result.detail.empty()) logMessage(result.detail, Util::LogError);
        failure = Util::fillPlaceholders(localizedString(move ? "DbMoveErrorText" : "DbCopyErrorText"),
                                         {from, to, result.detail});
    }
    Util::UserDefaults::setString("NewDatabaseLocation", "");
    if (!failure.empty()) {
        onMoveFailed(weak, failure);
        return;
    }
    Dispatch::runOnMain([weak] {
        if (auto strong = weak.lock()) startLibraryDatabase(*strong);
    });
}

void createLibraryDatabaseFile(const std::weak_ptr<AppController>& weak, std::string path)
{
    auto controller = weak.lock();
    if (!controller) return;
    auto makeParent = [](const std::string& file) {
        const std::filesystem::path parent = std::filesystem::path(file).parent_path();
        std::error_code ec;
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        return !ec;
    };
    if (!makeParent(path)) {
        Util::UserDefaults::setString("DatabaseV4Location", "");
        path = databaseFileLocation();
        if (!makeParent(path)) {
            // Nothing can be opened where no folder can be made: this dialog is the whole story,
            // and an open-error dialog over it would only hide the real reason.
            logMessage("Cannot create the folder of the library file " + path, Util::LogCritical);
            showQuitOnlyDialog(*controller, text("DbFatalErrorCreateTitle"),
                               textWithPath("DbFatalErrorCreateText", path));
            return;
        }
    }
    openLibraryDatabaseFile(*controller);
}

namespace {

// The tables of a new file really reached the disk: its version reads back from the file,
// and the file is not empty. A failed commit (a full disk) leaves neither.
bool newLibraryIsComplete(LibraryDatabase& database)
{
    if (database.readSchemaVersion() != LibraryDatabase::currentSchemaVersion) return false;
    std::error_code ec;
    const auto size = std::filesystem::file_size(database.path(), ec);
    return !ec && size > 0;
}

// A new file that could not be set up is taken away again, so the next start does not take an
// empty file for a library; then the create-error dialog says so.
void abandonNewLibrary(AppController& controller, const std::string& path, const std::string& detail)
{
    if (controller.libraryDatabase) {
        // Nothing undoable may name the file that goes.
        if (controller.undoStack) controller.undoStack->clear();
        try {
            controller.libraryDatabase->close();
        } catch (...) {
        }
        controller.libraryDatabase.reset();
    }
    std::error_code ec;
    std::filesystem::remove(path + "-journal", ec);
    std::filesystem::remove(path, ec);
    logMessage("Cannot create the library file " + path + (detail.empty() ? "" : ": " + detail), Util::LogCritical);
    showQuitOnlyDialog(controller, text("DbFatalErrorCreateTitle"), textWithPath("DbFatalErrorCreateFileText", path));
}

}  // namespace

void openLibraryDatabaseFile(AppController& controller)
{
    std::string path;
    bool creating = false;
    try {
        path = databaseFileLocation();
        struct stat st {};
        creating = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
        // Told apart before the engine touches the file, so a refused file stays as it was.
        // An empty file with no folders kept for it is a first start cut short before its
        // first write (SQLite makes the file as it opens it): it is made anew, as then. One
        // whose library had folders lost what it held, and is told so with the way back.
        if (const auto problem = findLibraryOpenProblem(path); problem != LibraryOpenProblem::None
            && !(problem == LibraryOpenProblem::Empty && !watchedFoldersKeptFor(path)))
            throw LibraryOpenError(problem);
        if (isForeignFile(path)) throw std::runtime_error("file is not a database");
        const bool unfinished = !creating && lastWritesUnfinished(path);
        auto database = std::make_shared<LibraryDatabase>(path);
        controller.libraryDatabase = database;
        // Checked before the watch begins: a damage the check finds is told once, as a refusal.
        if (unfinished && !checkAfterUnfinishedWrites(controller))
            return;
        if (unfinished)
            keepWatchedFolders(controller);
        // Any other start checks the whole file behind the first frame, before its first
        // write; a damage found is told by the watch.
        else if (!creating)
            checkLibraryFileInBackground(controller);
        watchLibraryFile(controller);
        switch (database->checkSchemaVersion()) {
        case 0:
            // A new library whose set-up a start cut short goes on with it.
            if (resumeNewLibrarySetUp(controller)) break;
            database->ensureSqlFunctions();
            recomputeSortKeysIfNeeded(controller.weakSelf(), false);
            break;
        case 1: {
            if (!createNewLibraryTables(*database) || !newLibraryIsComplete(*database)) {
                if (creating) {
                    abandonNewLibrary(controller, path, "its tables could not be written");
                    return;
                }
                throw std::runtime_error("the library's tables could not be written");
            }
            setUpNewLibrary(controller);
            break;
        }
        case 2:
            startUpgrade(controller);
            break;
        default:
            logMessage("Unknown error opening database file", Util::LogCritical);
            throw std::runtime_error("Damaged database file");
        }
    } catch (const std::exception& error) {
        if (creating) {
            abandonNewLibrary(controller, path, error.what());
            return;
        }
        reportOpenFailure(controller, &error);
    } catch (...) {
        if (creating) {
            abandonNewLibrary(controller, path, std::string());
            return;
        }
        reportOpenFailure(controller, nullptr);
    }
}

void finishNewLibrary(const std::weak_ptr<AppController>& weak, bool tookOver, bool indexesReady)
{
    auto controller = weak.lock();
    if (!controller) return;
    guardedReport(*controller, [&] {
        if (tookOver) controller->tookOverOlderLibrary = true;
        // A library that took nothing over starts with one smart playlist of its own. Not
        // stored, the set-up stays unfinished and the next start does it again.
        if (!completeNewLibrary(*controller->libraryDatabase, tookOver, indexesReady))
            logMessage(tookOver ? "Finishing the library taken over failed"
                                : "Creating the recently added smart playlist failed",
                       Util::LogError);
        recomputeSortKeysIfNeeded(weak, tookOver);
    });
}

bool saveRecentlyAddedPlaylist(LibraryDatabase& database)
{
    Playlist playlist(&database);
    playlist.title = localizedString("SmartPlaylistTitleRecentlyAdded");
    playlist.type = PlaylistType::smart;
    playlist.predicateText = Playlist::specialPredicateText(LocalSpecialPlaylistKind::recentlyAdded);
    return playlist.save();
}

void onDatabaseUpgradeProgress(const std::weak_ptr<AppController>& weak, bool finished, int total, int current)
{
    auto controller = weak.lock();
    if (!controller) return;
    guardedReport(*controller, [&] {
        if (!finished) {
            reportPopupProgress(*controller, total, current, std::string());
            return;
        }
        closeProgressPopup(*controller);
        if (current < 0) {
            logOpenError("");
            showOpenErrorDialog(*controller);
            return;
        }
        controller->libraryDatabase->ensureSqlFunctions();
        recomputeSortKeysIfNeeded(weak, false);
    });
}

bool readRecomputeSortKeysFlag(LibraryDatabase& database)
{
    auto statement = Platform::tryCachedStatement(database.connection(),
                                                           "SELECT value FROM preferences WHERE name = ?");
    if (!statement) return false;
    statement->bindText(1, "RecomputeSortKeysAtNextStart");
    try {
        return statement->step() && statement->columnText(0) == "1";
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// A write the start makes before its first frame: made now once the file's check has answered,
// else queued behind it. Made now, it would hold the database thread, and every read the start
// and the window make there, until the check's end. Database thread.
void writeBehindTheCheck(LibraryDatabase& database, std::function<void()> write)
{
    if (database.writesWaitForStartCheck())
        database.runBehind(std::move(write));
    else
        write();
}

}  // namespace

bool clearRecomputeSortKeysFlag(LibraryDatabase& database)
{
    // "0" already at nearly every start: left as it is, so that the start writes nothing
    // before its first frame (the file's check behind it holds back every write).
    {
        auto stored = Platform::tryCachedStatement(database.connection(), "SELECT value FROM preferences WHERE name = ?");
        if (stored) {
            stored->bindText(1, "RecomputeSortKeysAtNextStart");
            try {
                if (stored->step() && stored->columnText(0) == "0") return true;
            } catch (const std::exception&) {
            }
        }
    }
    writeBehindTheCheck(database, [&database] {
        auto statement = Platform::tryCachedStatement(database.connection(), kStorePreferenceSql);
        if (statement) {
            statement->bindText(1, "RecomputeSortKeysAtNextStart").bindText(2, "0");
            statement->stepResult();
        }
    });
    return true;
}

// A rebuild asked for is turned into the stored mark of outdated keys, which only the end
// of the pass clears: the request flag is reset when the services start, before the pass
// has run, and a pass interrupted by the end of the program must run again at the next start.
bool markSortKeysOutdated(LibraryDatabase& database)
{
    writeBehindTheCheck(database, [&database] {
        auto statement = Platform::tryCachedStatement(database.connection(),
                                                      "INSERT OR REPLACE INTO PREFERENCES (name, value) VALUES ( ?, ? )");
        if (!statement) {
            logMessage("The mark of outdated sort keys could not be written", Util::LogError);
            return;
        }
        statement->bindText(1, "database_locale_version").bindInt64(2, 0);
        if (statement->stepResult() != Platform::SqliteCode::Done)
            logMessage("The mark of outdated sort keys could not be written", Util::LogError);
    });
    return true;
}

void recomputeSortKeysIfNeeded(const std::weak_ptr<AppController>& weak, bool tookOver)
{
    auto controller = weak.lock();
    if (!controller) return;
    auto database = controller->libraryDatabase;
    const bool forced = database->runSync([&] { return readRecomputeSortKeysFlag(*database); });
    if (forced) database->runSync([&] { return markSortKeysOutdated(*database); });
    controller->sortKeysRebuildAsked = forced;
    // A failure while setting up ends in the open-error dialog, never in a start-up that stops
    // half-way.
    guardedReport(*controller, [&] { initializeServices(controller, tookOver, false, 0, 0); });
}

namespace {

// The pass runs on the database thread after the services are up; its reports drive the
// progress display, which it closes when it ends. The search's row lengths are read after it.
void recomputeSortKeysBehindServices(const std::shared_ptr<AppController>& controller)
{
    std::weak_ptr<AppController> weak = controller;
    // A rebuild asked for runs whatever the stored version says: its mark may still wait behind
    // the file's check.
    const bool readVersion = !std::exchange(controller->sortKeysRebuildAsked, false);
    LibraryDatabase::recomputeSortKeys(
        *controller->libraryDatabase, readVersion, [weak](bool inProgress, std::int64_t total, std::int64_t done) {
            auto strong = weak.lock();
            if (!strong) return;
            // The reports are tasks on the main queue: a failure in one ends in the open-error
            // dialog, never in a progress display left up for ever.
            guardedReport(*strong, [&] {
                if (inProgress) {
                    initializeServices(strong, false, true, total, done);
                    return;
                }
                if (strong->recomputeStartTime != 0) {
                    strong->recomputeStartTime = 0;
                    closeProgressPopup(*strong);
                }
            });
        });
    // Behind the pass, so that the first search finds the full-text row lengths in memory.
    controller->libraryDatabase->readFullTextLengthsAhead();
}

}  // namespace

std::uint64_t remainingSeconds(std::uint64_t elapsed, std::int64_t total, std::int64_t current)
{
    if (current < 1 || current > total) return 0;
    return elapsed * static_cast<std::uint64_t>(total - current) / static_cast<std::uint64_t>(current);
}

void initializeServices(const std::shared_ptr<AppController>& controller, bool tookOver, bool inProgress,
                        std::int64_t total, std::int64_t current)
{
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (inProgress) {
        if (controller->recomputeStartTime == 0) {
            controller->recomputeStartTime = now;
            showHtmlPopup(*controller, false, text("DbRecomputeSortKeysTitle"), text("DbRecomputeSortKeysText"), true,
                          {}, false, [](int) {});
            return;
        }
        std::string step;
        if (current >= 1 && current <= total) {
            const auto elapsed = static_cast<std::uint64_t>(std::max<std::int64_t>(0, now - controller->recomputeStartTime));
            step = Util::fillPlaceholders(localizedString("ProgressRemainingText"),
                                          {Util::formatDuration(static_cast<std::int64_t>(
                                              remainingSeconds(elapsed, total, current)))});
        }
        reportPopupProgress(*controller, total, current, step);
        return;
    }

    closeProgressPopup(*controller);
    auto database = controller->libraryDatabase;
    database->runSync([&] { return clearRecomputeSortKeysFlag(*database); });
    controller->preferences = std::make_shared<LibraryPreferences>(*database);
    if (tookOver) controller->preferences->setValue("fingerprintingPostSyncNotCompleted", "1");

    try {
        if (controller->preferences->getValue("VacuumAtNextStart") == "1") {
            controller->preferences->setValue("VacuumAtNextStart", "0");
            showHtmlPopup(*controller, false, text("LibDefragTitle"), text("LibDefragText"), false, {}, false,
                          [](int) {});
            std::weak_ptr<AppController> weak = controller;
            database->vacuum([weak](bool succeeded) {
                auto strong = weak.lock();
                if (!strong) return;
                try {
                    if (!succeeded) logMessage("Defragmenting the library failed; it stays as it was", Util::LogError);
                    closeProgressPopup(*strong);
                    if (Controller::createServicesGuarded(*strong)) recomputeSortKeysBehindServices(strong);
                } catch (const std::exception& error) {
                    Controller::showServicesError(*strong, error.what(), true);
                } catch (...) {
                    Controller::showServicesError(*strong, std::string(), false);
                }
            });
        } else {
            Controller::createServices(*controller);
            recomputeSortKeysBehindServices(controller);
        }
    } catch (const std::exception& error) {
        Controller::showServicesError(*controller, error.what(), true);
    } catch (...) {
        Controller::showServicesError(*controller, std::string(), false);
    }
}

}  // namespace Corvelane::Data
