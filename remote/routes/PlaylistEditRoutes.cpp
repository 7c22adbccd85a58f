// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/PlaylistEditRoutes.h"

#include "foundation/log/Log.h"
#include "foundation/records/StreamingService.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/ItemKinds.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/preferences/PreferenceKeys.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/queue/PlayQueueJobs.h"
#include "remote/routes/LocalPlaylistEdits.h"
#include "remote/routes/ReorderTracksInVector.h"
#include "remote/routes/StreamingPlaylistEdits.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

// More positions than the largest playlist a service hands out come from no real client.
constexpr std::size_t kMaxPositions = 10000;

// Reads a base-ten number as strtoll does: leading blanks and a sign are accepted and whatever
// follows the digits is ignored, so "-12abc" gives -12. Absent text, text without a leading number
// and values out of range give nothing.
std::optional<std::int64_t> readSignedNumber(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    const char* begin = text->c_str();
    char* end = nullptr;
    // strtoll does not clear errno on success, so an ERANGE left by an earlier call would make a
    // good number look out of range.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    // Without the test of `end`, "abc" would come back as 0, which looks like a real playlist id.
    if (end == begin || errno == ERANGE) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// Absent text is false, and so is every word but the two compared below, "yes" and "01" included.
bool isOneOrTrue(const std::optional<std::string>& text)
{
    if (!text) return false;
    std::string lower = *text;
    // The cast keeps bytes above 127 from reaching tolower as negative values, for which it is
    // undefined.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "1" || lower == "true";
}

// A minus sign would make the unsigned conversion wrap round to a huge position.
bool startsNegative(std::string_view piece)
{
    // Blanks are passed over first, so " -3" is caught as well as "-3". Empty or blank text has no
    // first character and counts as not negative.
    const auto first = piece.find_first_not_of(" \t\n\v\f\r");
    return first != std::string_view::npos && piece[first] == '-';
}

// The positions of a list field; nothing when none is readable, one is negative or there
// are more than kMaxPositions. Pieces without a number are skipped.
std::optional<std::vector<std::uint64_t>> readPositions(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    std::vector<std::uint64_t> positions;
    std::size_t start = 0;
    // A start equal to the size is still a valid, empty last piece. For "3,5" the start goes 0, 2,
    // 4, and 4 is past the size of 3, which ends the loop.
    while (start <= text->size()) {
        std::size_t comma = text->find(',', start);
        if (comma == std::string::npos) comma = text->size();
        const std::string piece = text->substr(start, comma - start);
        if (startsNegative(piece)) return std::nullopt;
        if (const auto position = readPosition(piece)) positions.push_back(*position);
        // Tested inside the loop so that an overlong list is given up at one position over the
        // limit instead of being collected to its end. Repeated positions count each time.
        if (positions.size() > kMaxPositions) return std::nullopt;
        start = comma + 1;
    }
    if (positions.empty()) return std::nullopt;
    return positions;
}

// A single position, under the same rule for a minus sign as the list. Absent text gives nothing,
// so the caller can refuse the request.
std::optional<std::uint64_t> readDestination(const std::optional<std::string>& text)
{
    if (!text || startsNegative(*text)) return std::nullopt;
    return readPosition(*text);
}

// The playlist a request names: a streaming one when "service" is given (an unknown word
// names none, and the library playlist 0), else the library playlist "playlist_id".
struct NamedPlaylist {
    bool serviceGiven = false;
    std::optional<Streaming::Service> service;
    std::string streamingId;
    std::int64_t playlistId = 0;
};

// Nothing when neither "service" nor a readable "playlist_id" is given.
std::optional<NamedPlaylist> readNamedPlaylist(const FormFields& form)
{
    NamedPlaylist named;
    const auto word = form.get("service");
    // An empty "service" field counts as absent, and the request falls back to "playlist_id".
    if (word && !word->empty()) {
        named.serviceGiven = true;
        named.service = Streaming::serviceFromWord(*word);
        // May be left empty here. The callers refuse an empty id themselves, once they know that
        // the service word was a known one.
        named.streamingId = form.get("streamingId").value_or("");
        return named;
    }
    const auto id = readSignedNumber(form.get("playlist_id"));
    if (!id) return std::nullopt;
    named.playlistId = *id;
    return named;
}

// The track routes use this for unreadable positions. A request that names no playlist gets the
// same 400 but no log line.
void malformed(const std::shared_ptr<Response>& response, const char* what)
{
    logMessage(std::string("RemoteServer: received malformed ") + what + " request", Util::LogError);
    response->write(400);
}

// What the host hands out for one piece of work. The shared pointers keep both objects alive on
// the worker even if the host lets go of them meanwhile. withLibrary passes on a database that is
// not null, but `preferences` may be null and has to be tested before use.
struct Library {
    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
};

// Takes the library on the main thread, where the host hands it out, then runs `work` on a
// worker, as it waits for the database thread. With the remote control gone or no library
// open the work is dropped, and with it the request's reply writer, which answers 503.
void withLibrary(RemoteServer& server, std::function<void(const Library&)> work)
{
    // `mutable` lets the job move `work` on to the worker instead of copying it, which leaves it
    // empty here, so this job is good for one run.
    Dispatch::runOnMain([owner = server.owner().weakSelf(), work = std::move(work)]() mutable {
        const auto self = owner.lock();
        if (!self) return;
        const RemoteHost& host = self->host();
        Library library{host.libraryDatabase ? host.libraryDatabase() : nullptr,
                        host.preferences ? host.preferences() : nullptr};
        if (!library.database) return;
        // The worker gets the library pointers and not `self`, so the remote control may go away
        // while the work is still running.
        Dispatch::runAsync([library = std::move(library), work = std::move(work)] { work(library); });
    });
}

// Every step after the token check answers 400 for an exception, not 500.
template <class Steps>
RemoteServer::TokenRouteWork answeringFailuresWith400(Steps steps)
{
    // The body is parsed inside the try as well, so a parse that throws also ends in a 400. The
    // try covers the steps themselves, not the work they pass to another thread.
    return [steps](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
        try {
            steps(response, FormFields::parse(request->body));
        } catch (...) {
            response->write(400);
        }
    };
}

// The edits that share changePlaylist. They differ in the text field they read and in the call
// they end in.
enum class PlaylistChange { remove, rename, description };

// Checks the fields, then takes one of two paths: a known service is changed through its client,
// anything else in the library database on a worker. The text carries the new title or description
// and stays empty for a removal.
void changePlaylist(RemoteServer& server, PlaylistChange change, const std::shared_ptr<Response>& response,
                    const FormFields& form)
{
    const auto named = readNamedPlaylist(form);
    if (!named) return (void)response->write(400);
    std::string text;
    if (change == PlaylistChange::rename) {
        text = form.get("title").value_or("");
        if (text.empty()) return (void)response->write(400);
    } else if (change == PlaylistChange::description) {
        // An absent description is passed on as an empty one, so unlike a title it is not refused.
        text = form.get("description").value_or("");
    }
    // An unknown service word leaves `service` empty, so the request takes the library path
    // further down with playlist id 0, and its streaming id is not looked at.
    if (named->service) {
        if (named->streamingId.empty()) return (void)response->write(400);
        // The slot is shared between the refusal and the later callback, so the reply can be
        // written after this function has returned.
        auto slot = makeReplySlot(response);
        auto client = signedInClientOrRefusal(server.owner(), *named->service, slot);
        // The call above was given the slot for its refusal, so no second reply is written here.
        if (!client) return;
        // The streaming edits have an enum of their own. The last branch takes whatever is neither
        // a removal nor a rename, so a new PlaylistChange value would be treated as a description
        // until it gets a branch here.
        const auto kind = change == PlaylistChange::remove   ? StreamingPlaylistChange::remove
                          : change == PlaylistChange::rename ? StreamingPlaylistChange::rename
                                                             : StreamingPlaylistChange::description;
        return changeStreamingPlaylist(server.owner().weakSelf(), std::move(client), kind, named->streamingId, text,
                                       [slot](bool ok) { slot->write(ok ? 200 : 400); });
    }
    auto slot = makeReplySlot(response);
    // The job takes copies of the id and the text, as the form and `named` may be gone by the time
    // it runs.
    withLibrary(server, [change, id = named->playlistId, text, slot](const Library& library) {
        Data::LibraryDatabase& database = *library.database;
        switch (change) {
        case PlaylistChange::remove: answerPlaylistEdit(*slot, removeLocalPlaylist(database, id)); break;
        case PlaylistChange::rename: answerPlaylistEdit(*slot, renameLocalPlaylist(database, id, text)); break;
        case PlaylistChange::description:
            answerPlaylistEdit(*slot, setLocalPlaylistDescription(database, id, text));
            break;
        }
    });
}

// Creates the playlist through the service's client when the service is known, else in the
// library. Title and type are checked for both, though only the library path uses the type and the
// parent. An unknown service word takes the library path without reading a parent, so its playlist
// lands at the top level.
void createPlaylist(RemoteServer& server, const std::shared_ptr<Response>& response, const FormFields& form)
{
    const auto word = form.get("service");
    const bool serviceGiven = word && !word->empty();
    const auto service = serviceGiven ? Streaming::serviceFromWord(*word) : std::nullopt;
    std::optional<std::int64_t> parentId;
    // A parent that is no number counts as none: the playlist goes to the top level.
    if (!serviceGiven) parentId = readSignedNumber(form.get("parentId"));
    const std::string title = form.get("title").value_or("");
    if (title.empty()) return (void)response->write(400);
    Data::PlaylistType type = Data::PlaylistType::normal;
    if (const auto typeName = form.get("type")) {
        const auto named = Data::playlistTypeFromName(*typeName);
        // A known type that may not be edited remotely is refused, while a name that is no type at
        // all falls back to a normal playlist on the next line.
        if (named && !isRemoteEditablePlaylistType(*named)) return (void)response->write(400);
        type = named.value_or(Data::PlaylistType::normal);
    }
    auto slot = makeReplySlot(response);
    if (service) {
        auto client = signedInClientOrRefusal(server.owner(), *service, slot);
        if (client) createStreamingPlaylist(server.owner().weakSelf(), std::move(client), title, slot);
        return;
    }
    withLibrary(server, [title, type, parentId, slot](const Library& library) {
        const PlaylistEdit edit = createLocalPlaylist(*library.database, title, type, parentId);
        // The id is sent only when the edit was made and brought one along. Every other result is
        // turned into a reply by answerPlaylistEdit, as for the other library edits.
        if (edit.made() && edit.playlistId)
            slot->writeJson(200, "{\"playlist_id\":" + std::to_string(*edit.playlistId) + "}");
        else
            answerPlaylistEdit(*slot, edit);
    });
}

// Stores the view type in one of three places: a preference per service, one preference for the
// iTunes/Music playlists, or the library playlist itself. Without a "service" field a readable
// "playlist_id" is required, even when "iTunesPlaylist" is set and the id is then not used.
void setViewType(RemoteServer& server, const std::shared_ptr<Response>& response, const FormFields& form)
{
    const auto word = form.get("service");
    const bool serviceGiven = word && !word->empty();
    const auto service = serviceGiven ? Streaming::serviceFromWord(*word) : std::nullopt;
    std::int64_t id = 0;
    if (!serviceGiven) {
        const auto read = readSignedNumber(form.get("playlist_id"));
        if (!read) return (void)response->write(400);
        id = *read;
    }
    const auto viewTypeText = form.get("viewtype");
    // An absent view type and an unreadable one both end as no value, and so in the same 400.
    const auto kinds = viewTypeText ? Data::itemKindsFromText(*viewTypeText) : std::nullopt;
    if (!kinds) return (void)response->write(400);
    const bool iTunesPlaylist = isOneOrTrue(form.get("iTunesPlaylist"));
    auto slot = makeReplySlot(response);
    // A page shows tracks (1) or albums (2), nothing else.
    if (*kinds != 1 && *kinds != 2) return (void)slot->write(400);
    withLibrary(server, [service, iTunesPlaylist, id, viewType = *kinds, slot](const Library& library) {
        // The service wins when a request gives both, as the choice of the name below shows.
        if (service || iTunesPlaylist) {
            // Only this branch needs the preferences, so their absence is refused here and does
            // not stop a change to a library playlist.
            if (!library.preferences) return (void)slot->write(400);
            // One value per service, and one for every iTunes/Music playlist.
            const std::string name = service ? Data::serviceKey("StreamingPlaylistViewType", *service)
                                             : std::string("ItunesPlaylistViewType");
            // Held while the start's check holds the file, as the window's own values are: a
            // write made now would hold the database thread until the check's end.
            if (library.database->writesWaitForStartCheck()) {
                // No result comes back to be checked here, so this 200 tells the client that the
                // value was taken, not that it is already in the file.
                library.preferences->storeValuesBehind({{name, std::to_string(viewType)}});
                return (void)slot->write(200);
            }
            const std::string failure =
                service ? library.preferences->setStreamingPlaylistViewType(*service, viewType)
                        : library.preferences->storeValues({{"ItunesPlaylistViewType", std::to_string(viewType)}});
            // Both calls return the reason for a failure as text, and empty text means that the
            // value was stored.
            if (!failure.empty()) {
                logMessage("Remote: a playlist view type was not stored: " + failure, Util::LogError);
                // The request itself was good, so the client gets a server failure with the reason
                // and not the 400 used for bad fields.
                return (void)slot->writeServerFailure("The library could not be written: " + failure);
            }
            return (void)slot->write(200);
        }
        answerPlaylistEdit(*slot, setLocalPlaylistViewType(*library.database, id, viewType));
    });
}

// The playlist is read before the positions, so a request that lacks both is refused for the
// playlist, without the log line. Nothing is changed until both are readable.
void removeTracks(RemoteServer& server, const std::shared_ptr<Response>& response, const FormFields& form)
{
    const auto named = readNamedPlaylist(form);
    if (!named) return (void)response->write(400);
    const auto positions = readPositions(form.get("indexes"));
    if (!positions) return malformed(response, "/playlist/tracks DELETE");
    if (named->service) {
        if (named->streamingId.empty()) return (void)response->write(400);
        auto slot = makeReplySlot(response);
        auto client = signedInClientOrRefusal(server.owner(), *named->service, slot);
        if (!client) return;
        // The client gets the positions as they were sent, in their order and with repeats, unlike
        // the library path below.
        return removeStreamingPlaylistTracks(std::move(client), named->streamingId, *positions,
                                             [slot](bool ok) { slot->write(ok ? 200 : 400); });
    }
    auto slot = makeReplySlot(response);
    // The set sorts the positions and drops repeats: "5,2,5" becomes 2 and 5, so a track named
    // twice is one entry.
    withLibrary(server, [id = named->playlistId, positions = std::set<std::uint64_t>(positions->begin(), positions->end()),
                         slot](const Library& library) {
        answerPlaylistEdit(*slot, removeLocalPlaylistTracks(*library.database, id, positions));
    });
}

// Both "from" and "to" have to be readable before either path starts. The two share one malformed
// answer, so the log does not tell which of them was at fault.
void reorderTracks(RemoteServer& server, const std::shared_ptr<Response>& response, const FormFields& form)
{
    const auto named = readNamedPlaylist(form);
    if (!named) return (void)response->write(400);
    const auto positions = readPositions(form.get("from"));
    const auto to = readDestination(form.get("to"));
    if (!positions || !to) return malformed(response, "/playlist/tracks/reorder");
    if (named->service) {
        if (named->streamingId.empty()) return (void)response->write(400);
        auto slot = makeReplySlot(response);
        auto client = signedInClientOrRefusal(server.owner(), *named->service, slot);
        if (!client) return;
        return reorderStreamingPlaylistTracks(std::move(client), named->streamingId, *positions, *to,
                                              [slot](bool ok) { slot->write(ok ? 200 : 400); });
    }
    auto slot = makeReplySlot(response);
    // The positions go through firstOccurrences and not into a set as in removeTracks, because a
    // set would sort them and lose the order in which the request named them.
    withLibrary(server, [id = named->playlistId, positions = firstOccurrences(*positions), to = *to,
                         slot](const Library& library) {
        answerPlaylistEdit(*slot, reorderLocalPlaylistTracks(*library.database, id, positions, to));
    });
}

}  // namespace

// The handlers hold the server by reference, so it has to outlive the routes registered here. They
// all go through the `route` helper, which gives each the token check, the parsed form and the 400
// for exceptions.
void addPlaylistEditRoutes(RemoteServer& server)
{
    using Work = RemoteServer::RouteWork;
    // `steps` is a template parameter in effect, so plain functions and lambdas with the same
    // three arguments can both be passed.
    auto route = [&server](const char* method, const char* pattern, auto steps) {
        server.addTokenRoute(method, pattern,
                             answeringFailuresWith400([&server, steps](const std::shared_ptr<Response>& response,
                                                                       const FormFields& form) {
                                 steps(server, response, form);
                             }),
                             Work::Quick);
    };
    route("POST", "^/playlist/create$", createPlaylist);
    // The closing "$" keeps this pattern from also matching DELETE /playlist/tracks, which has its
    // own route. The lambda is there to fix the change that changePlaylist is to make.
    route("DELETE", "^/playlist$", [](RemoteServer& server, const auto& response, const auto& form) {
        changePlaylist(server, PlaylistChange::remove, response, form);
    });
    route("POST", "^/playlist/rename$", [](RemoteServer& server, const auto& response, const auto& form) {
        changePlaylist(server, PlaylistChange::rename, response, form);
    });
    route("POST", "^/playlist/description$", [](RemoteServer& server, const auto& response, const auto& form) {
        changePlaylist(server, PlaylistChange::description, response, form);
    });
    route("POST", "^/playlist/viewtype$", setViewType);
    route("DELETE", "^/playlist/tracks$", removeTracks);
    route("POST", "^/playlist/tracks/reorder", reorderTracks);
}

}  // namespace Corvelane::Remote
