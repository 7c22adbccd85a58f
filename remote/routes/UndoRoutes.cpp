// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/UndoRoutes.h"

#include "foundation/strings/LocalizedString.h"
#include "platform/beast/HttpServer.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/events/EventJson.h"

#include <functional>
#include <memory>

namespace Corvelane::Remote {

using Platform::Web::Response;

namespace {

// The longest name a client is sent, in bytes; cut between characters, never inside one.
constexpr std::size_t kActionNameBytes = 511;

std::shared_ptr<RemoteUndoHistory> historyOf(RemoteServer& server)
{
    const auto& host = server.owner().host();
    return host.undoHistory ? host.undoHistory() : nullptr;
}

void addActionRoute(RemoteServer& server, const std::string& pattern, bool (RemoteUndoHistory::*action)())
{
    server.addTokenRoute(
        "POST", pattern,
        [&server, action](const std::shared_ptr<Response>& response, auto&, auto&, auto&) {
            const auto history = historyOf(server);
            response->write(history && ((*history).*action)() ? 200 : 400);
        },
        RemoteServer::RouteWork::Blocking);
}

}  // namespace

std::string undoActionsJson(const RemoteUndoHistory* history)
{
    if (!history) return "{}";
    const auto member = [](const char* format, const std::string& name) {
        return cutUtf8(Util::fillPlaceholders(Util::localizedString(format), {name}), kActionNameBytes);
    };
    EventJson json;
    json.beginObject();
    if (history->undoCount() != 0) json.key("undoActionName").string(member("UndoUndoPrefix", history->undoName()));
    if (history->redoCount() != 0) json.key("redoActionName").string(member("UndoRedoPrefix", history->redoName()));
    json.endObject();
    return json.take();
}

void addUndoRoutes(RemoteServer& server)
{
    server.addTokenRoute(
        "GET", "^/undo/actions",
        [&server](const std::shared_ptr<Response>& response, auto&, auto&, auto&) {
            const auto history = historyOf(server);
            response->write(200, undoActionsJson(history.get()), {{"Content-Type", "application/json"}});
        },
        RemoteServer::RouteWork::Blocking);
    // The action runs here, on the handler thread, before the reply: the history runs it
    // outside its lock, and what it records in turn lands on the other side.
    addActionRoute(server, "^/undo/undo", &RemoteUndoHistory::undo);
    addActionRoute(server, "^/undo/redo", &RemoteUndoHistory::redo);
}

}  // namespace Corvelane::Remote
