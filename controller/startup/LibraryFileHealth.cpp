// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/startup/LibraryFileHealth.h"

#include "controller/app/AppController.h"
#include "controller/startup/KeptWatchedFolders.h"
#include "controller/startup/PopupState.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/ExitStatus.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"

#include <filesystem>

namespace Corvelane::Data {

namespace {

using Controller::AppController;
using Util::localizedString;
namespace Code = Platform::SqliteCode;

// The word a session leaves when a write to its library failed: the text key of what
// happened. Cleared once a start has checked the file.
constexpr const char* kUnfinishedWritesKey = "LibraryWritesUnfinished";
constexpr int kQuitStatus = Util::kExitFailed;

const char* failureTextKey(int failure)
{
    switch (failure) {
    case Code::Full: return "DbWriteFailedDiskFullText";
    case Code::Corrupt: return "DbDamagedText";
    default: return "DbWriteFailedText";
    }
}

std::string withPathAnd(const char* key, const std::string& path, const std::string& detail = {})
{
    return Util::fillPlaceholders(localizedString(key), {path, detail});
}

void showDamaged(AppController& controller, const std::string& path, const std::string& problem, bool quitOnly)
{
    // The way back the text gives brings the watched folders back with it.
    noteLibraryToldDamaged(path);
    logMessage("The library file " + path + " is damaged (" + problem + "); nothing more is written to it",
               Util::LogCritical);
    const std::string text = withPathAnd("DbDamagedText", path, problem);
    if (!quitOnly) {
        showHtmlPopup(controller, false, localizedString("DbDamagedTitle"), text, false,
                      {localizedString("OkButton")}, false, [](int) {});
        return;
    }
    std::weak_ptr<AppController> weak = controller.weakSelf();
    showHtmlPopup(controller, false, localizedString("DbDamagedTitle"), text, false,
                  {localizedString("DbErrorQuit")}, false, [weak](int) {
                      if (auto strong = weak.lock()) strong->quit(kQuitStatus);
                  });
}

}  // namespace

void watchLibraryFile(AppController& controller)
{
    auto database = controller.libraryDatabase;
    if (!database)
        return;
    std::weak_ptr<AppController> weak = controller.weakSelf();
    std::weak_ptr<LibraryDatabase> watched = database;
    const std::string path = database->path();
    database->setFileFailureListener([weak, watched, path](int failure) {
        Dispatch::runOnMain([weak, watched, path, failure] {
            auto controller = weak.lock();
            // A new library that could not be made is taken away, and its own dialog says so.
            if (!controller || !controller->libraryDatabase || controller->libraryDatabase != watched.lock())
                return;
            if (failure == Code::Full || failure == Code::IoErr)
                Util::UserDefaults::setString(kUnfinishedWritesKey, failureTextKey(failure));
            if (failure == Code::Corrupt) {
                const std::string found = controller->libraryDatabase->damageFound();
                showDamaged(*controller, path, found.empty() ? "database disk image is malformed" : found, false);
                return;
            }
            logMessage("The library file " + path + " could not be written: "
                           + (failure == Code::Full ? "the disk is full" : "an input/output error"),
                       Util::LogError);
            showHtmlPopup(*controller, false, localizedString("DbWriteFailedTitle"),
                          withPathAnd(failureTextKey(failure), path), false, {localizedString("OkButton")}, false,
                          [](int) {});
        });
    });
    // A read the disk failed is the disk's failure: the file stays as it was and is written
    // on; the user hears what happened and where, in case it happens again.
    database->setReadFailureListener([weak, watched, path](bool metByWork) {
        Dispatch::runOnMain([weak, watched, path, metByWork] {
            auto controller = weak.lock();
            if (!controller || !controller->libraryDatabase || controller->libraryDatabase != watched.lock())
                return;
            logMessage("A read of the library file " + path + " failed: an input/output error"
                           + (metByWork ? "; the work that read it came up short" : "; it was read again"),
                       Util::LogError);
            showHtmlPopup(*controller, false, localizedString("DbReadFailedTitle"),
                          withPathAnd(metByWork ? "DbReadFailedText" : "DbReadRetriedText", path), false,
                          {localizedString("OkButton")}, false, [](int) {});
        });
    });
}

namespace {

// The check's answer for the controller's library (still the one checked): a whole file keeps
// its watched folders for the way back; one the disk did not let the check read whole is told
// as the disk's failure, and checked again once that is answered, as often as kChecksAfterA
// FailedRead allows a session. A damaged one is told by the watch (its failure listener).
constexpr int kChecksAfterAFailedRead = 3;

void recheckLibraryFile(const std::weak_ptr<AppController>& weak, const std::weak_ptr<LibraryDatabase>& checked,
                        int checksLeft);

void takeCheckResult(const std::weak_ptr<AppController>& weak, const std::weak_ptr<LibraryDatabase>& checked,
                     const std::string& result, int checksLeft)
{
    if (result != "ok" && result != "Unknown error")
        return;
    Dispatch::runOnMain([weak, checked, result, checksLeft] {
        auto strong = weak.lock();
        if (!strong || !strong->libraryDatabase || strong->libraryDatabase != checked.lock())
            return;
        const std::string path = strong->libraryDatabase->path();
        if (result == "ok") {
            forgetLibraryToldDamaged(path);
            keepWatchedFolders(*strong);
            return;
        }
        // The check could not read the whole file: whether it is whole is not known. Neither
        // damage nor whole: the user hears of the disk, and the file is checked again.
        logMessage("The check of the library file " + path + " could not read all of it: an input/output error"
                       + (checksLeft > 0 ? "; it is checked again" : ""),
                   Util::LogError);
        showHtmlPopup(*strong, false, localizedString("DbReadFailedTitle"),
                      withPathAnd(checksLeft > 0 ? "DbCheckReadFailedText" : "DbCheckReadFailedAgainText", path), false,
                      {localizedString("OkButton")}, false, [weak, checked, checksLeft](int) {
                          if (checksLeft > 0) recheckLibraryFile(weak, checked, checksLeft - 1);
                      });
    });
}

void recheckLibraryFile(const std::weak_ptr<AppController>& weak, const std::weak_ptr<LibraryDatabase>& checked,
                        int checksLeft)
{
    const auto database = checked.lock();
    if (!database)
        return;
    // On the database thread, between the library's own tasks; a damage it finds makes the
    // file refuse writes and is told by the watch.
    database->runAsync([weak, checked, checksLeft] {
        const auto again = checked.lock();
        if (!again)
            return;
        takeCheckResult(weak, checked, again->quickCheck(), checksLeft);
    });
}

}  // namespace

void checkLibraryFileInBackground(AppController& controller)
{
    auto database = controller.libraryDatabase;
    std::weak_ptr<AppController> weak = controller.weakSelf();
    std::weak_ptr<LibraryDatabase> checked = database;
    database->checkFileBeforeFirstWrite([weak, checked](const std::string& result) {
        takeCheckResult(weak, checked, result, kChecksAfterAFailedRead);
    });
}

bool lastWritesUnfinished(const std::string& path)
{
    std::error_code ec;
    const auto logSize = std::filesystem::file_size(path + "-wal", ec);
    return (!ec && logSize > 0) || !Util::UserDefaults::getString(kUnfinishedWritesKey).empty();
}

bool checkAfterUnfinishedWrites(AppController& controller)
{
    auto database = controller.libraryDatabase;
    const std::string word = Util::UserDefaults::getString(kUnfinishedWritesKey);
    const std::string problem = database->runSync([&] { return database->quickCheck(); });
    if (!word.empty())
        Util::UserDefaults::removeValue(kUnfinishedWritesKey);
    // A check that could not run for another reason (the disk failing again) is no damage.
    if (database->fileFailure() == Code::Corrupt) {
        showDamaged(controller, database->path(), problem == "Unknown error" ? "database disk image is malformed" : problem,
                    true);
        return false;
    }
    logMessage("The last session's writes to the library " + database->path()
                   + " were cut short; the file is whole, the start goes on",
               Util::LogWarning);
    // A session that was killed or crashed leaves its log for SQLite to take up, which it does
    // by itself: checked, but not told. What the user is told of is a write that failed.
    if (word.empty()) return true;
    const std::string cause = localizedString(word == "DbWriteFailedDiskFullText" ? "DbUnfinishedWritesDiskFull"
                                                                                 : "DbUnfinishedWritesFailed");
    showHtmlPopup(controller, false, localizedString("DbUnfinishedWritesTitle"),
                  withPathAnd("DbUnfinishedWritesText", database->path(), cause), false,
                  {localizedString("OkButton")}, false, [](int) {});
    return true;
}

}  // namespace Corvelane::Data
