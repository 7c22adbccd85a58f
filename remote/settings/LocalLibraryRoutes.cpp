// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/settings/LocalLibraryRoutes.h"

#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/volumes/Volumes.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/core/SharedDocumentBuild.h"
#include "remote/routes/RouteFields.h"
#include "remote/settings/BackupTarget.h"
#include "remote/settings/FolderPicker.h"

#include <filesystem>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

namespace fs = std::filesystem;

using Outcome = std::function<void(bool success)>;
using Presenter = std::shared_ptr<LocalLibrarySettings>;


Presenter localPresenterOf(NetworkRemoteControl& control)
{
    const auto& host = control.host();
    return host.localLibrarySettings ? host.localLibrarySettings() : nullptr;
}

// (success) → 204 or 409, neither with a body.
Outcome outcomeWriter(const std::shared_ptr<Response>& response)
{
    return [write = outcomeReplyWriter(response)](bool success) { write(success, {}); };
}

// The mandatory field, or nothing after logging the route's malformed-request line and
// answering 400.
std::optional<std::string> mandatoryField(const Request& request, const char* name, const std::shared_ptr<Response>& response)
{
    auto value = FormFields::parse(request.body).get(name);
    if (!value) {
        logMessage("RemoteServer: received malformed " + request.method + " " + request.path, Util::LogError);
        response->write(400);
    }
    return value;
}

// Runs `step` on the main queue, where the presenter lives. Once the remote control is gone
// nothing runs, and the reply the step holds answers 503 as it goes.
void onMainWithLocalPresenter(RemoteServer& server, std::function<void(const Presenter&)> step)
{
    Dispatch::runOnMain([owner = server.owner().weakSelf(), step = std::move(step)] {
        const auto self = owner.lock();
        if (!self) return;
        try {
            step(localPresenterOf(*self));
        } catch (const std::exception& e) {
            // A presenter failure must not end the main queue; the dropped reply says 503.
            logMessage(std::string("RemoteServer: local library settings step failed: ") + e.what(), Util::LogError);
        }
    });
}

// addfolder, resyncfolder and DELETE folder: one field, checked on the
// request's thread where `prepare` is given (a refused value answers 409), then a main step
// that answers through the outcome reply.
using Prepare = std::optional<std::string> (*)(const std::string& value);
using FolderWork = void (*)(const Presenter& presenter, const std::string& value, const Outcome& reply);

void folderStepRoute(RemoteServer& server, const char* field, Prepare prepare, FolderWork work,
                     const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request)
{
    auto value = mandatoryField(*request, field, response);
    if (!value) return;
    Outcome reply = outcomeWriter(response);
    if (prepare) {
        value = prepare(*value);
        if (!value) return reply(false);
    }
    onMainWithLocalPresenter(server, [reply = std::move(reply), value = *value, work](const Presenter& presenter) {
        if (!presenter) return reply(false);
        work(presenter, value, reply);
    });
}

void addFolder(const Presenter& presenter, const std::string& folder, const Outcome& reply)
{
    reply(presenter->addSyncFolder(folder));
}

void resyncFolder(const Presenter& presenter, const std::string& folder, const Outcome& reply)
{
    const std::string uuid = Util::volumeUuidForPath(folder, false);
    const std::string type = volumeFileSystemType(folder);
    if (uuid.empty() || type.empty()) return reply(false);
    presenter->resyncFolder(folder, uuid, type);
    reply(true);
}

// Answered once the library took the removal in: 204 when the folder and its tracks left
// it, 409 for a folder that is not watched, and 500 with the reason when the library could
// not write the removal (the folder and its tracks are then kept).
void removeFolderRoute(RemoteServer& server, const std::shared_ptr<Response>& response,
                       const std::shared_ptr<Request>& request)
{
    const auto folder = mandatoryField(*request, "folder", response);
    if (!folder) return;
    const auto slot = makeReplySlot(response);
    onMainWithLocalPresenter(server, [slot, folder = *folder](const Presenter& presenter) {
        if (!presenter) return (void)slot->write(409);
        presenter->removeSyncFolderThen(folder, {}, {}, [slot](bool removed, const std::string& why) {
            if (removed)
                slot->write(204);
            else if (why.empty())
                slot->write(409);
            else
                slot->writeServerFailure(why);
        });
    });
}

void writeBackup(const Presenter& presenter, const std::string& path, const Outcome& reply)
{
    if (!presenter->handlesUserDataBackup()) return reply(false);
    presenter->backupUserData(path);
    reply(true);
}

// The backup's file is checked on the request's thread; a file it may not write answers 400
// with the reason, and nothing reaches the presenter.
void backupRoute(RemoteServer& server, const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request)
{
    const auto name = mandatoryField(*request, "file", response);
    if (!name) return;
    const BackupTarget target = chooseBackupTarget(*name);
    if (!target.path) return (void)response->writeJson(400, serverFailureBody(target.refusal));
    onMainWithLocalPresenter(server, [reply = outcomeWriter(response), path = *target.path](const Presenter& presenter) {
        if (!presenter) return reply(false);
        writeBackup(presenter, path, reply);
    });
}

// The import's file is checked on the request's thread: a file it may not read answers 400
// with the reason, and nothing reaches the presenter. A restore the presenter cannot put to
// the user (nobody at the computer to confirm it) answers 409 with the reason, never 204 for
// a restore that will not happen.
void importRoute(RemoteServer& server, const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request)
{
    const auto name = mandatoryField(*request, "file", response);
    if (!name) return;
    const auto slot = makeReplySlot(response);
    const BackupTarget source = chosenImportPath(*name);
    if (!source.path) return (void)slot->writeJson(400, serverFailureBody(source.refusal));
    onMainWithLocalPresenter(server, [slot, path = *source.path](const Presenter& presenter) {
        if (!presenter || !presenter->handlesUserDataBackup()) return (void)slot->write(409);
        if (const std::string why = presenter->restoreRefusal(); !why.empty()) {
            logMessage("RemoteServer: the backup " + path + " is not restored: " + why, Util::LogError);
            return (void)slot->writeJson(409, serverFailureBody(why));
        }
        presenter->restoreUserData(path);
        slot->write(204);
    });
}

// trashedTracks, restoreTrashedTracks and albumsRgAnalysis: identifier lists handled on
// the request's thread.
enum class IdWork { deleteTrash, restoreTrash, analyseAlbums };

void identifierRoute(RemoteServer& server, const char* field, IdWork work, const std::shared_ptr<Response>& response,
                     const std::shared_ptr<Request>& request)
{
    const auto value = mandatoryField(*request, field, response);
    if (!value) return;
    auto ids = readIdentifierList(*value);
    const Outcome reply = outcomeWriter(response);
    const auto presenter = localPresenterOf(server.owner());
    if (!presenter || ids.empty()) return reply(false);
    try {
        switch (work) {
        case IdWork::deleteTrash: return reply(presenter->deleteTrashedTracks(ids));
        case IdWork::restoreTrash: return reply(presenter->restoreTrashedTracks(ids));
        case IdWork::analyseAlbums: return reply(presenter->startAlbumAnalysis(std::move(ids)));
        }
    } catch (const std::exception&) {
        // The route's guard: an operation that fails is a request it could not do.
        response->write(400);
    }
}

// The page, built on a worker thread (it waits for the main queue) by the presenter the
// request looked up; while the builds are busy, requests wait for the next one and share it.
std::shared_ptr<SharedDocumentBuild> localPageBuild()
{
    return SharedDocumentBuild::create([](const std::shared_ptr<void>& source) -> std::optional<std::pair<bool, std::string>> {
        // A presenter gone meanwhile: the replies left unwritten answer 503.
        if (!source) return std::nullopt;
        try {
            return std::pair{true, std::static_pointer_cast<LocalLibrarySettings>(source)->pageJson()};
        } catch (const std::exception& e) {
            // The library closing under the page: the replies left unwritten answer 503.
            logMessage(std::string("RemoteServer: local library settings page failed: ") + e.what(), Util::LogError);
        } catch (...) {
            logMessage("RemoteServer: local library settings page failed", Util::LogError);
        }
        return std::nullopt;
    });
}

void localPageRoute(RemoteServer& server, const std::shared_ptr<Response>& response, SharedDocumentBuild& build)
{
    auto reply = documentReplyWriter(response);
    const auto presenter = localPresenterOf(server.owner());
    if (!presenter) return reply(false, kUnavailableBody);
    build.requestOnWorker(std::move(reply), std::weak_ptr<LocalLibrarySettings>(presenter));
}

void subfoldersRoute(const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request)
{
    const FormFields query = FormFields::parse(request->query);
    std::vector<std::string> extensions;
    if (const auto text = query.get("fileExtensions")) {
        auto read = readStringArrayField(*text);
        if (!read) return (void)response->write(400);
        extensions = std::move(*read);
    }
    Dispatch::runAsync([reply = documentReplyWriter(response), folder = query.get("folder").value_or(""),
                        extensions = std::move(extensions)] { listSubfolders(folder, extensions, reply); });
}

void progressRoute(RemoteServer& server, const std::shared_ptr<Response>& response)
{
    onMainWithLocalPresenter(server, [reply = textReplyWriter(response)](const Presenter& presenter) {
        reply(presenter ? presenter->fingerprintingProgressText() : std::string());
    });
}

enum class Route { page, subfolders, addFolder, resync, removeFolder, progress, restoreTrash, deleteTrash, analysis, backup, import };

struct RouteRow {
    LocalLibraryRoute row;
    Route route;
};

// Every route with its answer while there is no presenter. The folder picker needs none:
// its row gives what it answers for an empty folder (the volumes).
const std::vector<RouteRow>& routeRows()
{
    static const std::vector<RouteRow> rows = {
        {{"GET", "^/settings/local$", 409, kUnavailableBody}, Route::page},
        {{"GET", "^/settings/local/subfolders$", 200, nullptr}, Route::subfolders},
        {{"POST", "^/settings/local/addfolder$", 409, ""}, Route::addFolder},
        {{"POST", "^/settings/local/resyncfolder$", 409, ""}, Route::resync},
        {{"DELETE", "^/settings/local/folder$", 409, ""}, Route::removeFolder},
        {{"GET", "^/settings/local/fingerprintingProgress$", 200, ""}, Route::progress},
        {{"POST", "^/settings/local/restoreTrashedTracks$", 409, ""}, Route::restoreTrash},
        {{"DELETE", "^/settings/local/trashedTracks$", 409, ""}, Route::deleteTrash},
        {{"POST", "^/settings/local/albumsRgAnalysis$", 409, ""}, Route::analysis},
        {{"POST", "^/settings/local/backup$", 409, ""}, Route::backup},
        {{"POST", "^/settings/local/import$", 409, ""}, Route::import},
    };
    return rows;
}

void handle(RemoteServer& server, Route route, const std::shared_ptr<Response>& response,
            const std::shared_ptr<Request>& request, SharedDocumentBuild& pageBuild)
{
    switch (route) {
    case Route::page: return localPageRoute(server, response, pageBuild);
    case Route::subfolders: return subfoldersRoute(response, request);
    // The presenter's refusals (the root, the system volume) compare paths: "/." or
    // "/home/.." would slip past them unresolved.
    case Route::addFolder: return folderStepRoute(server, "folder", canonicalSyncFolder, addFolder, response, request);
    case Route::resync: return folderStepRoute(server, "folder", nullptr, resyncFolder, response, request);
    case Route::removeFolder: return removeFolderRoute(server, response, request);
    case Route::progress: return progressRoute(server, response);
    case Route::restoreTrash: return identifierRoute(server, "trashedTrackIds", IdWork::restoreTrash, response, request);
    case Route::deleteTrash: return identifierRoute(server, "trashedTrackIds", IdWork::deleteTrash, response, request);
    case Route::analysis: return identifierRoute(server, "albumIds", IdWork::analyseAlbums, response, request);
    case Route::backup: return backupRoute(server, response, request);
    case Route::import: return importRoute(server, response, request);
    }
}

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

}  // namespace

bool isBackupFileName(const std::string& fileName)
{
    static constexpr std::string_view kExtension = ".json";
    return fileName.size() > kExtension.size() && fileName.size() <= 255 && fileName.front() != '.' &&
           fileName.compare(fileName.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

const std::vector<LocalLibraryRoute>& localLibraryRouteTable()
{
    static const std::vector<LocalLibraryRoute> table = [] {
        std::vector<LocalLibraryRoute> rows;
        for (const auto& row : routeRows()) rows.push_back(row.row);
        return rows;
    }();
    return table;
}

std::vector<std::int64_t> readIdentifierList(const std::string& text)
{
    std::vector<std::int64_t> ids;
    if (text.empty()) return ids;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (const auto id = readSignedField(piece)) ids.push_back(*id);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return ids;
}

std::string backupsFolder()
{
    const std::string folder = Util::applicationSupportFolder() + "/Backups";
    std::error_code error;
    fs::create_directories(folder, error);
    return folder;
}

std::optional<std::string> backupFilePath(const std::string& name)
{
    std::string fileName = name;
    // A path is taken only when it already names our folder; its last part is the name.
    if (const auto slash = name.rfind('/'); slash != std::string::npos) {
        if (fs::path(name.substr(0, slash)).lexically_normal() != fs::path(backupsFolder()).lexically_normal())
            return std::nullopt;
        fileName = name.substr(slash + 1);
    }
    if (!isBackupFileName(fileName)) return std::nullopt;
    for (const char c : fileName)
        if (isControl(static_cast<unsigned char>(c)) || c == '/') return std::nullopt;
    const std::string path = backupsFolder() + "/" + fileName;
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    // An existing name must be a plain file: never write through a link or over a folder.
    if (fs::exists(status) && !fs::is_regular_file(status)) return std::nullopt;
    return path;
}

BackupTarget chosenImportPath(const std::string& name)
{
    BackupTarget source;
    const auto refuse = [&](const std::string& reason) {
        logMessage("RemoteServer: the backup cannot be imported from " + name + ": " + reason, Util::LogError);
        source.refusal = reason;
        return source;
    };
    // Only a plain file that reads as one of our backups is read, and the restore's
    // question asked for it.
    const auto chosen = [&](const std::string& path) {
        if (!readsAsUserDataBackup(path)) return refuse("the file is no backup of this program");
        source.path = path;
        return source;
    };
    std::error_code error;
    // A bare name is a backup of our own folder.
    if (name.find('/') == std::string::npos) {
        const auto path = backupFilePath(name);
        if (!path) return refuse("not the name of a .json file in " + backupsFolder());
        if (!fs::is_regular_file(fs::symlink_status(*path, error))) return refuse("no such backup in " + backupsFolder());
        return chosen(*path);
    }
    if (name.front() != '/') return refuse("not a full path");
    for (const char c : name)
        if (isControl(static_cast<unsigned char>(c))) return refuse("control characters in the path");
    const fs::path path = fs::path(name).lexically_normal();
    // Only a JSON file is ever read as a backup, and never through a link.
    if (!isBackupFileName(path.filename().string())) return refuse("the file name must end in .json");
    const auto status = fs::symlink_status(path, error);
    if (!fs::exists(status)) return refuse("no such file");
    if (!fs::is_regular_file(status)) return refuse("the name is a link or not a file");
    return chosen(path.string());
}

std::optional<std::string> canonicalSyncFolder(const std::string& path)
{
    if (path.empty()) return std::nullopt;
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    if (error || !fs::is_directory(resolved, error) || error) return std::nullopt;
    if (resolved == resolved.root_path()) return std::nullopt;
    return resolved.string();
}

std::string volumeFileSystemType(const std::string& path)
{
    // The volumes' own reading of the mount table, which also knows a root no mount lists.
    const auto volume = Util::volumeInfoForPath(path);
    return volume ? volume->fileSystemType : std::string();
}

void addLocalLibraryRoutes(RemoteServer& server)
{
    const auto pageBuild = localPageBuild();
    for (const auto& row : routeRows()) {
        server.addTokenRoute(
            row.row.method, row.row.pattern,
            [&server, route = row.route, pageBuild](const std::shared_ptr<Response>& response,
                                                    const std::shared_ptr<Request>& request, auto&, auto&) {
                handle(server, route, response, request, *pageBuild);
            },
            // The page only queues its reply for a build on a worker thread.
            row.route == Route::page ? RemoteServer::RouteWork::Quick : RemoteServer::RouteWork::Blocking);
    }
}

}  // namespace Corvelane::Remote
