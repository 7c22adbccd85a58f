#include "remote/queue/QueueRoutes.h"

#include "foundation/log/Log.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/navigation/NavigationRoutes.h"
#include "remote/queue/PlayQueueJobs.h"

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

using Job = std::function<void(NetworkRemoteControl&, const std::shared_ptr<Response>&)>;

// Runs the job on the main queue; a remote control gone by then answers nothing.
void postJob(RemoteServer& server, const std::shared_ptr<Response>& response, Job job)
{
    Dispatch::runOnMain([owner = server.owner().weakSelf(), response, job = std::move(job)] {
        if (const auto self = owner.lock()) job(*self, response);
    });
}

ReplyCallback statusReply(const std::shared_ptr<Response>& response)
{
    return [response](bool success) { response->write(success ? 200 : 400); };
}

std::shared_ptr<RemotePlayQueue> queueOf(NetworkRemoteControl& control)
{
    return control.host().playQueue ? control.host().playQueue() : nullptr;
}

void malformed(const std::shared_ptr<Response>& response, const char* route, std::string body = {})
{
    logMessage(std::string("RemoteServer: received malformed ") + route + " request", Util::LogError);
    response->write(400, std::move(body));
}

}  // namespace

void addQueueRoutes(RemoteServer& server)
{
    server.addTokenRoute(
        "POST", "^/playqueue/reorder$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            const FormFields form = FormFields::parse(request->body);
            const auto positions = readPositionList(form.get("from").value_or(""));
            const auto to = readPosition(form.get("to").value_or(""));
            if (positions.empty() || !to) return malformed(response, "/playqueue/reorder");
            postJob(server, response, [positions, to = *to](NetworkRemoteControl& control, const auto& response) {
                reorderPlayQueue(queueOf(control).get(), positions, to, statusReply(response));
            });
        },
        RemoteServer::RouteWork::Quick);

    server.addTokenRoute(
        "DELETE", "^/playqueue/tracks$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            const auto positions = readPositionList(FormFields::parse(request->body).get("indexes").value_or(""));
            if (positions.empty()) return malformed(response, "/playqueue/remove");
            postJob(server, response, [positions](NetworkRemoteControl& control, const auto& response) {
                deletePlayQueueTracks(queueOf(control).get(), positions, statusReply(response));
            });
        },
        RemoteServer::RouteWork::Quick);

    server.addTokenRoute(
        "DELETE", "^/playqueue$",
        [&server](const std::shared_ptr<Response>& response, auto&, auto&, auto&) {
            postJob(server, response, [](NetworkRemoteControl& control, const auto& response) {
                prunePlayQueue(queueOf(control).get(), statusReply(response));
            });
        },
        RemoteServer::RouteWork::Quick);

    server.addTokenRoute(
        "POST", "^/playqueue/add/viewitem$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                  const std::string& token, const RemoteClientEntry& device) {
            static constexpr const char* route = "/playqueue/add/viewitem";
            const FormFields form = FormFields::parse(request->body);
            if (!form.has("viewType")) return malformed(response, route, "missing viewType");
            const auto section = readSectionDescription(form);
            if (!section) return malformed(response, route, "incorrect viewType");
            const auto word = form.get("insertAction");
            std::optional<InsertAction> action;
            if (word == std::string("replace")) action = InsertAction::replace;
            if (word == std::string("playNext")) action = InsertAction::playNext;
            if (word == std::string("addToEnd")) action = InsertAction::addToEnd;
            if (!action) return malformed(response, route, "missing or incorrect insertAction");
            const auto item = form.get("itemIndex");
            const auto itemIndex = item ? readPosition(*item) : std::nullopt;
            std::string shuffleText = form.get("shuffle").value_or("");
            for (char& c : shuffleText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const bool shuffle = shuffleText == "1" || shuffleText == "true";
            const RemoteClient client{token, device.supportsViewReload};
            postJob(server, response,
                    [client, section = *section, action = *action, itemIndex, shuffle](NetworkRemoteControl& control,
                                                                                       const auto& response) {
                        addViewItemToPlayQueue(control.navigation(), client, section, action, itemIndex, shuffle,
                                               control.host().setShuffle, [response](bool success) {
                                                   if (success)
                                                       response->write(200);
                                                   else
                                                       response->write(400, "failed operation");
                                               });
                    });
        },
        RemoteServer::RouteWork::Quick);
}

}  // namespace Corvelane::Remote
