// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/SearchRoutes.h"

#include "foundation/records/JsonTypes.h"
#include "foundation/records/NavItemJson.h"
#include "foundation/util/Strings.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/routes/ClientJob.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <limits>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

// Answers the routes under /search. A new text or a new set of sources is applied to the client's
// own search model, and the answer is written later, when the model's pending completion runs. The
// history routes read and rewrite a list of past queries kept in the library preferences, and the
// sources route lists the sidebar's entries. Handlers check their form fields first and then
// continue in runClientJob, so the reply travels in a slot or writer that the later steps capture.
constexpr int kGlobalSearchKind = 8;
// Compared with the length before the new query goes in, so the list settles one higher: 10
// entries grow to 11, and 11 drop one and return to 11.
constexpr std::size_t kHistoryKeepsBeforeInsert = 10;
constexpr std::size_t kLongestStoredQuery = 256;

// The first results page of the search goes back in one answer; the client asks for more
// through its view.
constexpr std::uint64_t kFirstPageCount = 5;

// Hands the callback a writer over a fresh buffer and returns what it wrote. The callback must
// close each array and object it opens, as nothing here checks that the text is complete.
template <class Write>
std::string jsonText(Write&& write)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    write(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Runs a search with a change of the client's search view, answering with its first
// results page: 404 when the client has no search view, 503 when the view or the request
// goes away before results come (a later search of the same client takes its place).
void searchWithClientModel(RemoteServer& server, const std::string& token,
                           const std::shared_ptr<Response>& response,
                           std::function<void(RemoteSearchModel&)> change)
{
    // One writer serves every outcome: the refused job, the missing search view and the finished
    // page.
    auto reply = jsonReplyWriter(response);
    runClientJob(
        server, token,
        [token, reply, change = std::move(change)](NetworkRemoteControl& control) {
            const auto model = control.navigation().firstViewModelOfKind(token, kGlobalSearchKind);
            const auto search = std::dynamic_pointer_cast<RemoteSearchModel>(model);
            // The cast gives null for a missing model as well as for one of another type, so past
            // this check `search` can be used without a further test.
            if (!model || model->contentKind() != kGlobalSearchKind || !search) {
                reply(false, {});
                return;
            }
            // The order matters: the model takes the change first, then the completion, and
            // reloads last. A reload that finished at once would otherwise find no completion
            // waiting, or would search with the old state.
            change(*search);
            search->setPendingCompletion(
                [weak = std::weak_ptr<RemoteListModel>(model), reply](bool flag) {
                    // The model holds this callback, so a shared pointer captured here would keep
                    // the model alive through itself. If the model has gone, no page is written.
                    const auto model = weak.lock();
                    if (!model) return;
                    // The page is produced through a callback too, and an empty text counts as a
                    // failure, not as an empty result.
                    model->writePageJson(
                        0, kFirstPageCount, [reply](const std::string& page) { reply(!page.empty(), page); }, !flag);
                });
            search->reload();
        },
        [reply] { reply(false, {}); });
}

// A JSON answer built on the main queue from the application's state; 500 when building
// it throws.
void answerFromMain(RemoteServer& server, const std::string& token, const std::shared_ptr<Response>& response,
                    std::function<std::string(NetworkRemoteControl&)> build)
{
    // Both callbacks share this slot: the job writes 200 or 500, the other one 401.
    const auto slot = makeReplySlot(response);
    runClientJob(
        server, token,
        [slot, build = std::move(build)](NetworkRemoteControl& control) {
            try {
                slot->writeJson(200, build(control));
            } catch (...) {
                slot->write(500);
            }
        },
        [slot] { slot->write(401); });
}

// Refuses an absent or empty query with 400 before any client job is started. The text is captured
// by value because the change may run after this handler has returned.
void addNewQueryRoute(RemoteServer& server)
{
    server.addTokenRoute(
        "POST", "^/search/newquery$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                  const std::string& token, const RemoteClientEntry&) {
            const auto query = FormFields::parse(request->body).get("query");
            if (!query || query->empty()) {
                response->write(400);
                return;
            }
            searchWithClientModel(server, token, response,
                                  [text = *query](RemoteSearchModel& model) { model.setSearchText(text); });
        },
        RemoteServer::RouteWork::Quick);
}

void addSetSourcesRoute(RemoteServer& server)
{
    server.addTokenRoute(
        "POST", "^/search/setsources$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                  const std::string& token, const RemoteClientEntry&) {
            const auto text = FormFields::parse(request->body).get("sources");
            std::optional<std::vector<std::uint32_t>> sources;
            // An exception while reading leaves `sources` unset, so an absent field, an unusable
            // list and a throw all end in the same 400.
            try {
                if (text) sources = readSearchSources(*text);
            } catch (...) {
            }
            if (!sources) {
                response->write(400);
                return;
            }
            searchWithClientModel(server, token, response, [sources = std::move(*sources)](RemoteSearchModel& model) {
                model.setActiveSources(sources);
            });
        },
        RemoteServer::RouteWork::Quick);
}

// Records a query in the history and answers 204, without starting a search. The newquery handler,
// in turn, writes no history itself.
void addSaveQueryRoute(RemoteServer& server)
{
    server.addTokenRoute(
        "POST", "^/search/savequery",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                  const std::string& token, const RemoteClientEntry&) {
            const auto query = FormFields::parse(request->body).get("query");
            if (!query) {
                response->write(400);
                return;
            }
            const auto slot = makeReplySlot(response);
            runClientJob(
                server, token,
                [slot, query = *query](NetworkRemoteControl& control) {
                    // A host without the accessor and one that returns null are treated alike.
                    // Nothing can be stored then, so the answer is 500.
                    const auto preferences = control.host().preferences ? control.host().preferences() : nullptr;
                    if (!preferences) {
                        slot->write(500);
                        return;
                    }
                    try {
                        // The list is read, changed and written back within one job on the main
                        // queue, so two saves through this route cannot interleave and lose an
                        // entry.
                        addQueryToHistory(*preferences, query);
                        slot->write(204);
                    } catch (...) {
                        slot->write(500);
                    }
                },
                [slot] { slot->write(401); });
        },
        RemoteServer::RouteWork::Quick);
}

void addPastQueriesRoute(RemoteServer& server)
{
    server.addTokenRoute(
        "GET", "^/search/pastqueries$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>&, const std::string& token,
                  const RemoteClientEntry&) {
            const auto slot = makeReplySlot(response);
            runClientJob(
                server, token,
                [slot](NetworkRemoteControl& control) {
                    // Fetched here, on the main queue, and then moved into the worker's task,
                    // which only reads through it.
                    auto preferences = control.host().preferences ? control.host().preferences() : nullptr;
                    // The read waits on the database thread: a worker waits, not the main
                    // thread, so reads of many clients overlap.
                    Dispatch::runAsync([slot, preferences = std::move(preferences)] {
                        try {
                            // Without preferences the client gets 200 with an empty array, whereas
                            // savequery answers 500 in that case.
                            const auto history =
                                preferences ? preferences->getSearchQueriesHistory() : std::vector<std::string>{};
                            slot->writeJson(200, jsonText([&](Data::JsonWriter& writer) {
                                                writer.StartArray();
                                                for (const auto& query : history)
                                                    writer.String(query.c_str(), query.size());
                                                writer.EndArray();
                                            }));
                        } catch (...) {
                            // Caught inside the task, since the handler that started it has
                            // already returned and could not answer for it.
                            slot->write(500);
                        }
                    });
                },
                [slot] { slot->write(401); });
        },
        RemoteServer::RouteWork::Quick);
}

// Lists the sidebar's entries as objects with an id and a name, in sidebar order. A host without a
// sidebar accessor gives an empty array.
void addAllSourcesRoute(RemoteServer& server)
{
    server.addTokenRoute(
        "GET", "^/search/allsources$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>&, const std::string& token,
                  const RemoteClientEntry&) {
            answerFromMain(server, token, response, [](NetworkRemoteControl& control) {
                const auto& sidebar = control.host().navigation.sidebar;
                const auto entries = sidebar ? sidebar() : std::vector<Data::SourceListItem>{};
                return jsonText([&](Data::JsonWriter& writer) {
                    writer.StartArray();
                    for (const auto& entry : entries) {
                        // An entry without a service uses 0 as its sub-id. The key made from type
                        // and sub-id is both the id sent and what the name is looked up by, so
                        // entries with equal keys carry equal names.
                        const int subId = entry.service ? static_cast<int>(*entry.service) : 0;
                        const auto key = static_cast<std::uint32_t>(Data::sourceListItemKey(entry.type, subId));
                        writer.StartObject();
                        writer.Key("id");
                        writer.Uint(key);
                        writer.Key("name");
                        const std::string name = Data::sourceListSpecialItemName(key);
                        writer.String(name.c_str(), name.size());
                        writer.EndObject();
                    }
                    writer.EndArray();
                });
            });
        },
        RemoteServer::RouteWork::Quick);
}

}  // namespace

// Gives either at least one source or nothing, so a caller never has to handle an empty set.
std::optional<std::vector<std::uint32_t>> readSearchSources(const std::string& text)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError() || !document.IsArray()) return std::nullopt;
    std::vector<std::uint32_t> sources;
    // Elements that are not unsigned 32-bit integers are skipped instead of refusing the list:
    // [3,"x",-1] gives 3 alone, while ["x"] and [] both end as nothing.
    for (const auto& element : document.GetArray())
        if (element.IsUint()) sources.push_back(element.GetUint());
    if (sources.empty()) return std::nullopt;
    return sources;
}

// Puts the query at the front of the stored history, newest first, without repeating it. The
// caller must keep two calls from overlapping, because the whole list is read and then replaced.
void addQueryToHistory(Data::LibraryPreferences& preferences, const std::string& text)
{
    // A stored query is never longer than the longest text a search runs.
    const std::string query = Util::utf8Prefix(text, kLongestStoredQuery);
    std::vector<std::string> history = preferences.getSearchQueriesHistory();
    // The shortened text is compared, so an overlong query saved twice matches its stored form.
    // The match is exact, so "Bach" and "bach" are two entries.
    const auto same = std::find(history.begin(), history.end(), query);
    // At most one entry leaves. A repeated query gives up only its old place: saving c to a, b, c
    // gives c, a, b. The last entry is dropped only for a query that is new to a list of more than
    // 10.
    if (same != history.end())
        history.erase(same);
    else if (history.size() > kHistoryKeepsBeforeInsert)
        history.pop_back();
    history.insert(history.begin(), query);
    preferences.setValue("SearchQueriesHistory", jsonText([&](Data::JsonWriter& writer) {
                             writer.StartArray();
                             for (const auto& entry : history) writer.String(entry.c_str(), entry.size());
                             writer.EndArray();
                         }));
}

// The handlers keep a reference to the server, so it must outlive them. Their patterns match
// different paths, so the order of these calls does not matter.
void addSearchRoutes(RemoteServer& server)
{
    addNewQueryRoute(server);
    addSetSourcesRoute(server);
    addSaveQueryRoute(server);
    addPastQueriesRoute(server);
    addAllSourcesRoute(server);
}

}  // namespace Corvelane::Remote
