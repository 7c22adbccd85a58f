// SPDX-License-Identifier: GPL-3.0-or-later
// The library trash actions of the local library settings: putting tracks back (their
// folders read just those files again) and deleting their files after a confirmation.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "controller/app/AppController.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Paths.h"
#include "foundation/volumes/Trash.h"
#include "foundation/volumes/Volumes.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/sync/WatchedFolder.h"
#include "library/trash/TrashedTrack.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <sys/stat.h>

#include <map>
#include <set>

namespace Corvelane::Settings {

namespace {

// The folder a file lies in, as the file system names it; empty for a bare name.
std::string parentFolder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::string> resolvedPath(const std::optional<std::string>& bookmark)
{
    if (!bookmark || bookmark->empty())
        return std::nullopt;
    std::string path;
    bool stale = false;
    if (!Util::resolveVolumePath(*bookmark, path, stale, false))
        return std::nullopt;
    return path;
}

// A stored path used as a LIKE pattern matches only itself: "%" and "_" in a file name
// are letters, not wildcards, while ASCII letter case is still ignored.
std::string likeLiteral(const std::string& text)
{
    std::string pattern;
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// The library tracks (neither iTunes nor streaming) that share the trashed file's location.
void collectTracksAt(Data::LibraryDatabase& database, const Data::TrashedTrack& record, std::set<std::int64_t>& ids)
{
    database.runSync([&] {
        auto statement = Platform::tryCachedStatement(
            database.connection(),
            "SELECT track_id FROM tracks WHERE location_dev_or_strmid = ? AND location_rel_path LIKE ? ESCAPE '\\' "
            "AND itunes_persistent_id IS NULL AND service_id IS NULL");
        if (!statement)
            return;
        statement->bindText(1, record.locationDevUuid).bindText(2, likeLiteral(record.locationRelPath));
        while (statement->stepResult() == Platform::SqliteCode::Row)
            ids.insert(statement->columnInt64(0));
    });
}

// Forgets the library tracks at exactly the trashed file's location.
void purgeLocation(Data::LibraryDatabase& database, const Data::TrashedTrack& record)
{
    database.runSync([&] {
        auto statement = Platform::tryCachedStatement(
            database.connection(),
            "DELETE FROM tracks WHERE location_dev_or_strmid = ? AND location_rel_path = ? "
            "AND itunes_persistent_id IS NULL AND service_id IS NULL");
        if (!statement)
            return;
        statement->bindText(1, record.locationDevUuid).bindText(2, record.locationRelPath);
        statement->stepResult();
    });
}

void forget(Data::LibraryDatabase& database, Data::TrashedTrack& record)
{
    record.remove();
    purgeLocation(database, record);
}

// The localised format filled with the counts; a translation's placeholders never reach
// printf, and the text stays within the confirmation's 1023 bytes, whole characters only.
std::string confirmationText(const std::string& format, std::vector<std::uint64_t> counts)
{
    std::vector<std::string> values;
    for (const auto count : counts)
        values.push_back(std::to_string(count));
    return Util::utf8Prefix(Util::fillPlaceholders(format, values), 1023);
}

// One trashed file after the user confirmed its deletion. The row is read again: a client
// may have put it back while the question was open, and then its file stays.
void deleteOne(Data::LibraryDatabase& database, std::int64_t id)
{
    Data::TrashedTrack record(database);
    if (!record.load(id) || !record.locationBookmark)
        return;
    if (const auto file = resolvedPath(record.locationBookmark)) {
        if (Util::moveToTrash(*file)) {
            forget(database, record);
        }
        if (const auto cueSheet = resolvedPath(record.cueSheetBookmark))
            Util::moveToTrash(*cueSheet);
        return;
    }
    // The file cannot be found: gone for good when its volume is here or not watched at all,
    // else kept for when its disk comes back.
    for (const auto& folder : Data::WatchedFolders::load(&database)) {
        if (folder.device_uuid != record.locationDevUuid)
            continue;
        const auto where = resolvedPath(folder.location_bookmark.empty()
                                            ? std::nullopt
                                            : std::optional<std::string>(folder.location_bookmark));
        struct stat status {};
        if (where && ::stat(where->c_str(), &status) == 0)
            forget(database, record);
        return;
    }
    forget(database, record);
}

}  // namespace

bool LocalLibrarySettingsPresenter::restoreTrashedTracks(const std::vector<std::int64_t>& trackIds)
{
    if (!m_links.database)
        return false;
    auto& database = *m_links.database;
    std::set<std::int64_t> iTunesIds;
    std::vector<std::string> files;
    for (const std::int64_t id : trackIds) {
        Data::TrashedTrack record(database);
        if (!record.load(id))
            continue;
        if (record.iTunesPersistentId) {
            // The iTunes library brings it back itself; nothing here reads its file.
            iTunesIds.insert(*record.iTunesPersistentId);
            record.remove();
            continue;
        }
        auto path = resolvedPath(record.cueSheetBookmark);
        if (!path)
            path = resolvedPath(record.locationBookmark);
        if (!path)
            continue;  // its file is gone or in a Trash folder: it stays in the trash
        files.push_back(*path);
        record.remove();
    }

    std::map<std::string, std::vector<std::string>> filesByFolder;
    for (const auto& file : files)
        filesByFolder[parentFolder(file)].push_back(file);
    for (const auto& [folder, onlyFiles] : filesByFolder) {
        if (folder.empty()) {
            logMessage("Restore from trash: error getting folder path " + folder, Util::LogError);
            continue;
        }
        if (m_links.folderSync)
            m_links.folderSync->syncFolder(folder, false, false, Util::volumeUuidForPath(folder, false),
                                           Util::volumeMountPoint(folder), onlyFiles);
    }
    return !iTunesIds.empty() || !files.empty();
}

bool LocalLibrarySettingsPresenter::deleteTrashedTracks(const std::vector<std::int64_t>& trackIds)
{
    if (trackIds.empty() || !m_links.database)
        return false;
    auto& database = *m_links.database;
    std::vector<std::int64_t> found;
    std::set<std::int64_t> others;
    for (const std::int64_t id : trackIds) {
        Data::TrashedTrack record(database);
        if (!record.load(id))
            continue;
        found.push_back(id);
        collectTracksAt(database, record, others);
    }
    const std::string text = others.empty()
        ? confirmationText(Util::localizedString("LocalTrashDeleteConfirmText"), {found.size()})
        : confirmationText(Util::localizedString("LocalTrashDeleteWithOthersConfirmText"), {found.size(), others.size()});

    // Asked on a later turn of the main queue, never inside the caller's own call.
    Dispatch::runOnMain([weak = weak_from_this(), text, found = std::move(found)] {
        const auto self = weak.lock();
        const auto controller = self ? self->m_links.appController.lock() : nullptr;
        if (!controller)
            return;
        controller->showPopup(
            Util::localizedString("LocalTrashDeleteConfirmTitle"), text,
            {Util::localizedString("CancelButton"), Util::localizedString("LocalTrashDeleteFilesButton")},
            [weak, found](int answer) {
                const auto presenter = weak.lock();
                if (answer != 1 || !presenter || !presenter->m_links.database)
                    return;
                for (auto id = found.rbegin(); id != found.rend(); ++id)
                    deleteOne(*presenter->m_links.database, *id);
            });
    });
    return true;
}

}  // namespace Corvelane::Settings
