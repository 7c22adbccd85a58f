// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/files/FileRoute.h"

#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Volumes.h"
#include "library/albums/AlbumFolder.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageAddress.h"
#include "library/images/PictureSource.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

using FileReply = std::function<void(std::string content, const std::string& type)>;

// Through a reply slot: a job or resolver that gives up without answering leaves a 503,
// not a hanging request.
FileReply fileReply(const std::shared_ptr<Response>& response)
{
    // The closure holds the slot, so each copy of the reply handed from thread to thread keeps the
    // request answerable.
    return [slot = makeReplySlot(response)](std::string content, const std::string& type) {
        // Empty content is the one failure signal: the jobs below call reply({}, {}) for whatever
        // went wrong, and it becomes a 404 here. An empty file gets the same answer.
        if (content.empty())
            slot->write(404);
        else
            slot->write(200, std::move(content), {{"Content-Type", type}});
    };
}

bool startsWith(const std::string& text, std::string_view prefix)
{
    // compare() cuts the count down to the text's length, so a text shorter than the prefix is
    // simply unequal and nothing throws.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The whole file, or nothing when it cannot be read or passes the cap.
std::string readWhole(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The cap is tested before the buffer is allocated, so an oversized file costs no memory. The
    // error_code overload reports a missing file without throwing.
    if (error || size > kMaxServedFileBytes) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // If the file shrank after it was measured, this drops the zero bytes that were never filled.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The library's pieces the file services use, taken on the main thread; nothing while no
// library is open.
void withLibrary(RemoteServer& server,
                 std::function<void(std::shared_ptr<Data::LibraryDatabase>, std::shared_ptr<Data::PictureSource>)> job,
                 FileReply reply)
{
    // The job runs later, perhaps after the owner has gone, so it holds a weak reference and not
    // the server. The server reference is used only now, before the hop.
    Dispatch::runOnMain([owner = server.owner().weakSelf(), job = std::move(job), reply = std::move(reply)] {
        const auto self = owner.lock();
        // The host's callbacks may be unset, so each is tested before it is called. A null
        // database ends in an empty reply; a null picture source is passed on to the job.
        const auto database = self && self->host().libraryDatabase ? self->host().libraryDatabase() : nullptr;
        if (!database) {
            reply({}, {});
            return;
        }
        job(database, self->host().pictureSource ? self->host().pictureSource() : nullptr);
    });
}

void serveLinkedFile(RemoteServer& server, const std::string& address, const std::string& type, FileReply reply)
{
    withLibrary(
        server,
        [address, type, reply](std::shared_ptr<Data::LibraryDatabase> database, std::shared_ptr<Data::PictureSource>) {
            // The disk and the volume table may be slow: a worker thread, then the database
            // thread without anyone waiting on it, then a worker for the read.
            Dispatch::runAsync([database, address, type, reply] {
                // From here on only the resolved path is used, for the volume, the database check
                // and the read, never the client's own spelling.
                const auto path = servableFilePath(Util::fileUrlToPath(address));
                if (!path) {
                    reply({}, {});
                    return;
                }
                const std::string volumeId = Util::volumeUuidForPath(*path, false);
                database->runAsync([database, path = *path, volumeId, type, reply] {
                    // Stays false when the query throws, so a database error refuses the file.
                    bool linked = false;
                    try {
                        linked = isLinkedAlbumFile(database->connection(), volumeId, path);
                    } catch (const std::exception& e) {
                        logMessage(std::string("Remote: linked file check failed: ") + e.what(), Util::LogError);
                    }
                    if (!linked) {
                        reply({}, {});
                        return;
                    }
                    Dispatch::runAsync([path, type, reply] { reply(readWhole(path), type); });
                });
            });
        },
        reply);
}

void serveImage(RemoteServer& server, const std::string& address, std::int32_t width, const std::string& type,
                FileReply reply)
{
    withLibrary(
        server,
        [address, width, type, reply](std::shared_ptr<Data::LibraryDatabase> database,
                                      std::shared_ptr<Data::PictureSource> pictures) {
            Dispatch::runAsync([database, pictures, address, width, type, reply] {
                // The resolver gets a plain reference and a raw pointer. The callback captures
                // both shared pointers, which keeps the objects alive until the answer comes, even
                // after this job has returned.
                Data::resolveImageUrl(address, width, *database, pictures.get(),
                                      [database, pictures, type, reply](bool success, Data::ImageBytes bytes) {
                                          if (!success || !bytes) {
                                              reply({}, {});
                                              return;
                                          }
                                          reply(std::string(bytes->begin(), bytes->end()), type);
                                      });
            });
        },
        reply);
}

}  // namespace

std::int32_t requestedImageWidth(const std::optional<std::string>& text)
{
    if (!text) return 0;
    std::int64_t width = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, width);
    // A number too big for 64 bits is still a wish for a large picture: "99999999999999999999"
    // gives 2048. With a leading minus it falls through to the next test and gives 0.
    if (error == std::errc::result_out_of_range && !text->empty() && text->front() != '-') return kMaxImageWidth;
    // from_chars stops at the first character that is no digit, so "300px" parses as 300 with stop
    // short of the end; it counts as no number.
    if (error != std::errc() || stop != end || width < 0) return 0;
    // The limit is applied in 64 bits, before the cast: 5000000000 becomes 2048, where casting
    // first would change the value.
    return static_cast<std::int32_t>(std::min<std::int64_t>(width, kMaxImageWidth));
}

std::string fileContentType(const std::string& address)
{
    const std::string extension = Util::fileExtension(address);
    if (extension == "pdf") return "application/pdf";
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "png") return "image/png";
    // Also the answer for an address without an extension; the content itself is not looked at.
    return "application/octet-stream";
}

std::optional<std::string> servableFilePath(const std::string& path)
{
    // realpath() below reads a C string, which ends at the first NUL, so a name holding one would
    // be checked as a shorter name than the one given.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    // Compares whole path components: "/a/../b" is refused, while "/a/..b" passes.
    for (const auto& part : std::filesystem::path(path))
        if (part == "..") return std::nullopt;
    // The check runs on where the name really leads: a link out of an album folder, or a
    // name differing in case, must not pass for the recorded file.
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return std::nullopt;
    std::error_code error;
    // Directories, devices and pipes are refused here, before anything tries to read them.
    if (!std::filesystem::is_regular_file(resolved, error)) return std::nullopt;
    return std::string(resolved);
}

bool isLinkedAlbumFile(Platform::SqliteConnection& connection, const std::string& volumeId,
                       const std::string& canonicalPath)
{
    const std::filesystem::path path(canonicalPath);
    // relative_path() drops the leading slash: for "/Music/Album/booklet.pdf" the folder is worked
    // out from "Music/Album/booklet.pdf", and the name is "booklet.pdf".
    const std::string folder = Data::albumFolderOfPath(path.relative_path().string());
    const std::string name = path.filename().string();
    // Without this, a path whose volume is unknown could match a row that records an empty volume.
    if (volumeId.empty() || name.empty()) return false;
    // The natural join pairs rows on all columns the two tables have in common, so giving both a
    // new column of the same name changes the match. The values are bound, so quotes in a file
    // name stay plain data.
    auto statement = connection.cachedStatement(
        "SELECT 1 FROM albums NATURAL JOIN linked_files link WHERE albums.parent_dev_or_strmid IS ? "
        "AND albums.parent_folder IS ? AND link.filename IS ? AND link.type = 0");
    statement->bindText(1, volumeId).bindText(2, folder).bindText(3, name);
    // One row is enough, so the result is whether the first step finds any.
    return statement->step();
}

void addFileRoute(RemoteServer& server)
{
    // The handler checks the token itself, since some pictures are served without one. It only
    // parses and decides; disk and database work is handed to other threads. It keeps a reference
    // to the server, which must outlive the route.
    server.addOpenRoute(
        "GET", "^/file",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request) {
            const FormFields query = FormFields::parse(request->query);
            const auto url = query.get("url");
            if (!url) {
                logMessage("RemoteServer: received malformed /file/get request", Util::LogError);
                response->write(400);
                return;
            }
            const std::string& address = *url;
            if (address.empty()) {
                response->write(404);
                return;
            }
            const std::int32_t width = requestedImageWidth(query.get("width"));
            const auto token = request->header("X-App-Auth");
            // A missing token and a wrong one count the same: the client is not paired.
            const bool paired = token && server.checkRemoteAuthToken(*token);
            // Without a token only the library's own pictures: never a document, and never a
            // fetch from an address a stranger chose.
            const bool own = startsWith(address, "localdb://") || startsWith(address, "strmImage://");
            // The same 404 as for a picture that does not exist, so the reply does not reveal that
            // pairing would make a difference.
            if (!paired && !own) {
                response->write(404);
                return;
            }
            const std::string type = fileContentType(address);
            if (startsWith(address, "file://"))
                serveLinkedFile(server, address, type, fileReply(response));
            else
                serveImage(server, address, width, type, fileReply(response));
        },
        RemoteServer::RouteWork::Quick);
}

}  // namespace Corvelane::Remote
