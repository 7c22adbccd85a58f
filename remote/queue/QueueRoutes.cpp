// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/queue/QueueRoutes.h"

#include "foundation/log/Log.h"
#include "platform/beast/HttpServer.h"
#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/navigation/NavigationRoutes.h"
#include "remote/queue/PlayQueueJobs.h"
#include "remote/queue/RemoteTrackResolution.h"

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

using Job = std::function<void(NetworkRemoteControl&)>;

// Runs the job on the main queue. A remote control gone by then runs nothing: the job and
// the reply writer it holds go, and the writer answers 503.
void postJob(RemoteServer& server, Job job)
{
    // Only a weak reference travels with the job, so a job still waiting in the main queue does
    // not keep the remote control alive.
    Dispatch::runOnMain([owner = server.owner().weakSelf(), job = std::move(job)] {
        // The locked pointer lives until the job returns, which keeps the reference valid for that
        // call only. A job that starts later work must take weakSelf() along instead, as
        // addTracksToPlayQueue does.
        if (const auto self = owner.lock()) job(*self);
    });
}

// Null both when the host has no playQueue function and when that function has no queue to give.
// Callers hold the returned pointer for as long as they use the queue.
std::shared_ptr<RemotePlayQueue> queueOf(NetworkRemoteControl& control)
{
    return control.host().playQueue ? control.host().playQueue() : nullptr;
}

// Logs the refusal under the route's name and answers 400, with the body as the text the client
// sees. It returns nothing, so a handler can refuse and leave in one return statement.
void malformed(const std::shared_ptr<Response>& response, const char* route, std::string body = {})
{
    logMessage(std::string("RemoteServer: received malformed ") + route + " request", Util::LogError);
    response->write(400, std::move(body));
}

// A position list within the length a request may carry; nothing when it holds no position
// or too many.
std::optional<std::vector<std::uint64_t>> positionsField(const FormFields& form, const char* name)
{
    // A missing field is read as empty text, which holds no position and so ends in the same
    // refusal as an unreadable one.
    auto positions = readPositionList(form.get(name).value_or(""));
    // The length is that of the parsed list: repeated positions count each time, pieces without a
    // number do not. 10000 positions pass, 10001 are refused.
    if (positions.empty() || positions.size() > kMaxRemoteListLength) return std::nullopt;
    return positions;
}

// The edits of the queue's own tracks: without a player the job has nothing to act on and
// the reply slot answers 503.
void postQueueEdit(RemoteServer& server, const std::shared_ptr<Response>& response,
                   std::function<void(RemotePlayQueue*, const ReplyCallback&)> edit)
{
    postJob(server, [edit = std::move(edit), reply = statusReplyWriter(response)](NetworkRemoteControl& control) {
        // The edit gets a raw pointer that is good only during the call, while the local shared
        // pointer holds the queue. It must not keep it for later.
        if (const auto queue = queueOf(control)) edit(queue.get(), reply);
    });
}

// The tracks of /playqueue/add/tracks, on the main thread: items already queued are copied
// from the queue, the others looked up on a worker thread, and the queue is changed back on
// the main thread. `reply` writes 200, 500 (mirrored queue) or 400 (a failing library).
void addTracksToPlayQueue(RemoteServer& server, std::vector<RemoteTrackEntry> entries, InsertAction action,
                          std::optional<std::size_t> firstTrack, std::shared_ptr<ReplySlot> slot)
{
    postJob(server, [entries = std::move(entries), action, firstTrack, slot](NetworkRemoteControl& control) {
        const auto queue = queueOf(control);
        if (!queue) return;
        // Tested before any look-up, so a queue that cannot be edited costs no library or service
        // requests. insertResolvedTracks tests again at the end, since the look-ups take time and
        // the queue may have changed by then.
        if (queue->isMirror()) {
            slot->write(500);
            return;
        }
        // This reads the queue and so must happen here on the main thread, before the worker
        // starts. The result runs parallel to entries, and resolveRemoteTracks pairs the two by
        // index.
        auto known = queue->findQueuedItems(entries);
        const RemoteHost& host = control.host();
        // The host's functions are called here, on the main thread, and the worker only gets what
        // they returned. Either may be null: library entries are then left out, and items that
        // need a client end without a track.
        auto database = host.libraryDatabase ? host.libraryDatabase() : nullptr;
        auto clients = host.itemClients ? host.itemClients() : nullptr;
        Dispatch::runAsync([entries, known = std::move(known), database, clients, action, firstTrack, slot,
                            owner = control.weakSelf()]() mutable {
            try {
                resolveRemoteTracks(entries, std::move(known), database.get(), clients,
                                    [owner, action, firstTrack, slot](std::vector<Data::Track> tracks,
                                                                      std::vector<RemoteTrackRefusal> refused) {
                                        // This runs on whichever thread finishes the last look-up.
                                        // The test here only spares a pointless post; the one that
                                        // counts is made on the main thread below.
                                        if (!owner.lock()) return;
                                        Dispatch::runOnMain([owner, tracks = std::move(tracks), refused = std::move(refused),
                                                             action, firstTrack, slot]() mutable {
                                            // Control and queue are fetched afresh, because either
                                            // may have gone while the look-ups ran. The queue
                                            // pointer from the start of the request is
                                            // deliberately not carried over.
                                            const auto self = owner.lock();
                                            const auto queue = self ? queueOf(*self) : nullptr;
                                            if (!queue) return;
                                            // The rest is queued all the same; the refused ones are
                                            // told, never dropped unexplained.
                                            if (const auto& told = self->host().trackRefused)
                                                for (const auto& refusal : refused)
                                                    told(refusal.name, refusal.reason, refusal.detail);
                                            // Nothing came to replace the queue with: what the
                                            // listener had stays, and the failures were told.
                                            if (tracks.empty() && !refused.empty() &&
                                                action == InsertAction::replace) {
                                                slot->write(200);
                                                return;
                                            }
                                            insertResolvedTracks(queue.get(), std::move(tracks), action, firstTrack,
                                                                 [slot](bool ok) { slot->write(ok ? 200 : 500); });
                                        });
                                    });
            } catch (...) {
                // Catches what is thrown on the worker thread, where the route handler's own catch
                // no longer reaches.
                slot->write(400);
            }
        });
    });
}

}  // namespace

// Each handler reads and checks its form first and answers 400 itself; only a well-formed request
// is posted to the main thread, where the queue is touched. The handlers keep a reference to the
// server, so it must outlive its routes.
void addQueueRoutes(RemoteServer& server)
{
    server.addTokenRoute(
        "POST", "^/playqueue/reorder$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            try {
                const FormFields form = FormFields::parse(request->body);
                const auto positions = positionsField(form, "from");
                // A missing `to` becomes empty text and is refused like one without digits. A
                // number past the end is accepted here, and reorderedTrackOrder takes it as the
                // end of the queue.
                const auto to = readPosition(form.get("to").value_or(""));
                if (!positions || !to) return malformed(response, "/playqueue/reorder");
                // The values are copied out of their optionals into the closure, because the
                // handler's locals are gone by the time the job runs.
                postQueueEdit(server, response, [positions = *positions, to = *to](RemotePlayQueue* queue,
                                                                                  const ReplyCallback& reply) {
                    reorderPlayQueue(queue, positions, to, reply);
                });
            } catch (...) {
                response->write(400);
            }
        },
        RemoteServer::RouteWork::Quick);

    server.addTokenRoute(
        "DELETE", "^/playqueue/tracks$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            try {
                const auto positions = positionsField(FormFields::parse(request->body), "indexes");
                if (!positions) return malformed(response, "/playqueue/remove");
                postQueueEdit(server, response,
                              [positions = *positions](RemotePlayQueue* queue, const ReplyCallback& reply) {
                                  deletePlayQueueTracks(queue, positions, reply);
                              });
            } catch (...) {
                response->write(400);
            }
        },
        RemoteServer::RouteWork::Quick);

    // The closing anchor keeps this pattern from matching /playqueue/tracks, which would otherwise
    // empty the queue instead of deleting the listed tracks.
    server.addTokenRoute(
        "DELETE", "^/playqueue$",
        [&server](const std::shared_ptr<Response>& response, auto&, auto&, auto&) {
            postQueueEdit(server, response,
                          [](RemotePlayQueue* queue, const ReplyCallback& reply) { prunePlayQueue(queue, reply); });
        },
        RemoteServer::RouteWork::Quick);

    // Blocking: the JSON list may be long.
    server.addTokenRoute(
        "POST", "^/playqueue/add/tracks$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            try {
                const FormFields form = FormFields::parse(request->body);
                auto entries = parseRemoteTrackEntries(form.get("tracks").value_or(""));
                // A first track that is no number counts as not given.
                std::uint64_t first = 0;
                // Kept apart from the number because 0 is a valid first track and cannot stand for
                // "not given".
                bool firstGiven = false;
                if (const auto text = form.get("firstTrackToPlay"))
                    if (const auto value = readPosition(*text)) {
                        first = *value;
                        firstGiven = true;
                    }
                const auto action = readInsertAction(form.get("insertAction"));
                // One failing condition refuses the whole request before anything is looked up.
                // The first track counts from zero among the accepted entries: with three of them
                // 2 passes and 3 is refused.
                if (!action || entries.empty() || entries.size() > kMaxRemoteListLength
                    || (firstGiven && first >= entries.size()))
                    return malformed(response, "/playqueue/add/tracks");
                // The check above keeps a given first below the number of entries, so the cast
                // loses nothing.
                const auto firstTrack = firstGiven ? std::optional<std::size_t>(static_cast<std::size_t>(first))
                                                   : std::nullopt;
                // The tracks replace the one that plays: a stream of it whose host never answers
                // must not hold the main thread the new queue goes through.
                if (*action == InsertAction::replace) Platform::interruptWaitingStreams();
                addTracksToPlayQueue(server, std::move(entries), *action, firstTrack, makeReplySlot(response));
            } catch (...) {
                response->write(400);
            }
        },
        RemoteServer::RouteWork::Blocking);

    server.addTokenRoute(
        "POST", "^/playqueue/add/viewitem$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                  const std::string& token, const RemoteClientEntry& device) {
            static constexpr const char* route = "/playqueue/add/viewitem";
            try {
                const FormFields form = FormFields::parse(request->body);
                // Tested apart from readSectionDescription so that the client can tell a missing
                // viewType from one that is not understood.
                if (!form.has("viewType")) return malformed(response, route, "missing viewType");
                const auto section = readSectionDescription(form);
                if (!section) return malformed(response, route, "incorrect viewType");
                const auto action = readInsertAction(form.get("insertAction"));
                if (!action) return malformed(response, route, "missing or incorrect insertAction");
                const auto item = form.get("itemIndex");
                // Text that is no number counts as no index, and the request then applies to the
                // view's items as a whole.
                const auto itemIndex = item ? readPosition(*item) : std::nullopt;
                std::string shuffleText = form.get("shuffle").value_or("");
                // The cast to unsigned char is required: tolower is undefined for the negative
                // values a plain char can hold for bytes above 127.
                for (char& c : shuffleText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // "1", "true" and "TRUE" switch shuffle on; a missing field or any other word,
                // "yes" included, leaves it out of the request.
                const bool shuffle = shuffleText == "1" || shuffleText == "true";
                const RemoteClient client{token, device.supportsViewReload};
                postJob(server, [client, section = *section, action = *action, itemIndex, shuffle,
                                 slot = makeReplySlot(response)](NetworkRemoteControl& control) {
                    // The reply may come after this job has ended, when the view's first page has
                    // to be fetched first. The callback's copy of the slot keeps the answer open
                    // until then.
                    addViewItemToPlayQueue(control.navigation(), client, section, action, itemIndex, shuffle,
                                           control.host().setShuffle, [slot](bool success) {
                                               if (success)
                                                   slot->write(200);
                                               else
                                                   slot->write(400, "failed operation");
                                           });
                });
            } catch (...) {
                response->write(400);
            }
        },
        RemoteServer::RouteWork::Quick);
}

}  // namespace Corvelane::Remote
