// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/navigation/NavigationRoutes.h"

#include "foundation/log/Log.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/routes/ClientJob.h"
#include "remote/navigation/StackDocuments.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <charconv>
#include <cstdio>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

// Turns HTTP requests about a client's pages and views into calls on the navigation object of
// NetworkRemoteControl. Small readers turn form fields, path groups and headers into optional
// values; the route handlers build on them, refuse bad input with 400 at once, and pass the rest
// by value to runClientJob. The job calls a navigation method with a reply callback that holds the
// response and maps a success flag, and mostly JSON, to a status. Each job comes with a second
// callback that reports failure through the same reply. Handlers capture the server by reference,
// so it must outlive its routes.
template <class Number>
std::optional<Number> readNumber(const std::optional<std::string>& text)
{
    if (!text || text->empty()) return std::nullopt;
    Number value{};
    const char* end = text->data() + text->size();
    // from_chars skips no leading blanks and takes no plus sign, so " 5" and "+5" give nothing.
    // For "12x" it reads 12 and stops before the x; comparing stop with end is what refuses such a
    // half-read number. With an unsigned Number, "-1" is refused too.
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// Any spelling of "true" counts, such as "TRUE", and so does "1"; "yes", "01" and an absent field
// are false. A caller that must tell an absent field from a false one has to test for the field
// first, as the sort route does.
bool isTrue(const std::optional<std::string>& text)
{
    if (!text) return false;
    std::string lower = *text;
    // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
    // negative, hence the cast to unsigned char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "1" || lower == "true";
}

// The match is exact and case-sensitive: "tidal" is found, "Tidal" is not. An absent field
// compares unequal to each name, so callers see the same empty result for no service and for an
// unknown one.
std::optional<Streaming::Service> readService(const std::optional<std::string>& text)
{
    if (text == std::string("qobuz")) return Streaming::Service::Qobuz;
    if (text == std::string("hrastreaming")) return Streaming::Service::HRA;
    if (text == std::string("tidal")) return Streaming::Service::TIDAL;
    return std::nullopt;
}

// (success, json) → 200 with the JSON, or `failure` with no body. A writer dropped without
// having answered (the client's page or the server went first) answers 503.
JsonReplyCallback jsonReply(std::shared_ptr<Response> response, int failure)
{
    // On failure the JSON argument is ignored and the status chosen at registration goes out, so
    // callers may pass an empty string with false.
    return [slot = makeReplySlot(std::move(response)), failure](bool success, const std::string& json) {
        if (success)
            slot->writeJson(200, json);
        else
            slot->write(failure);
    };
}

// What a route reads of a page of the client's.
enum class PageDocument { header, sort, filters };

// Registers one route that reads a document of an open page. The three kinds differ in the
// navigation method called and in the writer that turns the result into a response; the pattern
// must capture the page id as its first group.
void addPageRoute(RemoteServer& server, const std::string& method, const std::string& pattern,
                  PageDocument document)
{
    server.addTokenRoute(
        method, pattern,
        [&server, document](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                            const std::string& token, const RemoteClientEntry&) {
            // The patterns let through digits alone, so what can still fail here is the range:
            // 9223372036854775807 is read, 9223372036854775808 does not fit a signed 64-bit number
            // and gets 400.
            const auto pageId = readNumber<std::int64_t>(request->groups.at(0));
            if (!pageId) {
                response->write(400);
                return;
            }
            // The filters document has a writer of its own, while the header and the sort options
            // answer 404 when the navigation reports failure, as it does for a page id that is not
            // the client's current one.
            const auto reply =
                document == PageDocument::filters ? jsonOrEmptyReplyWriter(response) : jsonReply(response, 404);
            runClientJob(
                server, token,
                [reply, token, pageId = *pageId, document](NetworkRemoteControl& control) {
                    auto& navigation = control.navigation();
                    switch (document) {
                    case PageDocument::header: navigation.headerOfPage(token, pageId, reply); break;
                    case PageDocument::sort: navigation.sortOptionsOfPage(token, pageId, reply); break;
                    case PageDocument::filters: navigation.filtersOfPage(token, pageId, reply); break;
                    }
                },
                [reply] { reply(false, {}); });
        },
        RemoteServer::RouteWork::Quick);
}

}  // namespace

std::optional<std::int64_t> readWholeSigned(const std::optional<std::string>& text)
{
    return readNumber<std::int64_t>(text);
}

std::optional<std::uint64_t> readWholeUnsigned(const std::optional<std::string>& text)
{
    return readNumber<std::uint64_t>(text);
}

// An empty array gives an engaged, empty list, which is not the same as nothing: changeSortOfPage
// applies the first as a list without criteria and leaves the criteria alone for the second. For
// [{"criteriaIndex":2,"ascending":true},{"criteriaIndex":"x"}] the result is the single criterion
// 2, ascending.
std::optional<std::vector<RemoteSortCriterion>> readSortCriteria(const std::optional<std::string>& text, bool* refused)
{
    if (!text) return std::nullopt;
    rapidjson::Document document;
    Platform::parseJsonText(document, *text);
    if (document.HasParseError() || !document.IsArray()) return std::nullopt;
    std::vector<RemoteSortCriterion> criteria;
    for (const auto& element : document.GetArray()) {
        if (!element.IsObject()) continue;
        const auto index = element.FindMember("criteriaIndex");
        // IsInt is true for whole numbers that fit a 32-bit int, so 1.5, "1" and 3000000000 are
        // skipped without setting refused.
        if (index == element.MemberEnd() || !index->value.IsInt()) continue;
        if (index->value.GetInt() < 0) {
            // The rest of the array is still read after a negative index, so a caller that passes
            // refused must check it before using the list.
            if (refused) *refused = true;
            continue;
        }
        const auto ascending = element.FindMember("ascending");
        // A missing "ascending", or one that is not the JSON value true, means descending. The
        // cast to unsigned is sound because negative indexes have left the loop above.
        criteria.push_back({static_cast<std::uint64_t>(index->value.GetInt()),
                            ascending != element.MemberEnd() && ascending->value.IsTrue()});
    }
    return criteria;
}

std::optional<RemoteViewSection> readSectionDescription(const FormFields& form)
{
    const auto name = form.get("viewType");
    if (!name) return std::nullopt;
    RemoteViewSection section;
    section.viewType = -1;
    // The -1 set before this line marks an unknown name, and the check below turns it into an
    // empty result, so a returned section has a viewType of 0 or more.
    if (auto kind = Data::stackContentKindFromName(*name)) section.viewType = *kind;
    if (section.viewType < 0) return std::nullopt;
    // Absent and unreadable ids both become -1 here, whereas streamingArtistId stays an optional
    // and keeps the difference between no id and a number.
    section.integerId = readNumber<std::int64_t>(form.get("integerId")).value_or(-1);
    section.service = readService(form.get("service"));
    section.stringId = form.get("stringId").value_or("");
    section.otherIntegerId = readNumber<std::int64_t>(form.get("otherIntegerId")).value_or(-1);
    section.streamingArtistId = readNumber<std::int64_t>(form.get("streamingArtistId"));
    section.otherStringId = form.get("otherStringId").value_or("");
    section.option = isTrue(form.get("option"));
    return section;
}

bool isRecentAppVersion(const std::optional<std::string>& header)
{
    if (!header) return false;
    int major = 0, minor = 0, fix = 0;
    // sscanf returns how many numbers it read, and two are enough: "4.2" passes with fix left at
    // 0, "4" and "beta" do not. Of the results, 4.1.9 is too old, 4.2 and 5.0 are recent.
    if (std::sscanf(header->c_str(), "%d.%d.%d", &major, &minor, &fix) < 2) return false;
    return major > 4 || (major == 4 && minor > 1);
}

// Registration order and patterns go together: each pattern is anchored at both ends, so
// "/view/item" does not also take "/view/item/scrollposition", nor "/view/sort/7" its "/revert"
// and "/bake" forms.
void addNavigationRoutes(RemoteServer& server)
{
    server.addTokenRoute(
        "POST", "^/view/stack$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                  const std::string& token, const RemoteClientEntry& device) {
            const FormFields form = FormFields::parse(request->body);
            const auto type = Data::navViewTypeFromName(form.get("viewType").value_or(""));
            if (!type) {
                logMessage("RemoteServer: received malformed /view/stack request", Util::LogError);
                response->write(400);
                return;
            }
            Data::NavItem item;
            item.viewType = *type;
            item.integerId = readNumber<std::int64_t>(form.get("integerId")).value_or(-1);
            item.service = readService(form.get("service"));
            item.stringId = form.get("stringId").value_or("");
            item.otherStringId = form.get("otherStringId").value_or("");
            item.option = isTrue(form.get("option"));
            const bool genres = isRecentAppVersion(request->header("X-App-Version"));
            // The token and the reload flag are copied out of the request's arguments because the
            // job can run after this handler has returned.
            const RemoteClient client{token, device.supportsViewReload};
            const auto reply = jsonReply(response, 400);
            runClientJob(
                server, token,
                [reply, client, item, genres, uuid = device.uuid](NetworkRemoteControl& control) {
                    // Only a page that was built and answered becomes the device's start page:
                    // a request that failed must not send the app back to it at every launch.
                    JsonReplyCallback answer = reply;
                    if (!uuid.empty())
                        answer = [reply, weak = control.weakSelf(), uuid, item](bool success, const std::string& json) {
                            if (success)
                                if (const auto self = weak.lock()) self->setLastNavItem(uuid, item);
                            reply(success, json);
                        };
                    control.navigation().openStack(client, item, genres, std::move(answer));
                },
                [reply] { reply(false, {}); });
            // After the hand-over, so that the main thread's wake-up goes first.
            if (const auto& requested = server.owner().host().navigation.pageRequested) requested(item);
        },
        RemoteServer::RouteWork::Quick);

    addPageRoute(server, "GET", "^/view/header/([0-9]+)$", PageDocument::header);
    addPageRoute(server, "GET", "^/view/filters/([0-9]+)$", PageDocument::filters);
    server.addTokenRoute(
        "POST", "^/view/vignettesViewType/([0-9]+)$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                  const std::string& token, const RemoteClientEntry&) {
            const auto pageId = readNumber<std::int64_t>(request->groups.at(0));
            std::string word = FormFields::parse(request->body).get("vignettesViewType").value_or("");
            for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The word is lower-cased first, so "Rows" gives 1 and "VIGNETTES" gives 0. An absent
            // or other word gives -1, which shares the 400 below with an unreadable page id.
            const int type = word == "vignettes" ? 0 : word == "rows" ? 1 : -1;
            if (!pageId || type < 0) {
                response->write(400);
                return;
            }
            const auto reply = jsonReply(response, 404);
            runClientJob(
                server, token,
                [reply, token, pageId = *pageId, type](NetworkRemoteControl& control) {
                    control.navigation().setItemsViewTypeOfPage(token, pageId, type, reply);
                },
                [reply] { reply(false, {}); });
        },
        RemoteServer::RouteWork::Quick);
    addPageRoute(server, "GET", "^/view/sort/([0-9]+)$", PageDocument::sort);
    using SortChange = RemoteNavigation::SortChange;
    // The first pattern equals that of the GET route above; the method tells them apart. The kind
    // travels with the pattern, so the shared handler needs no look at the path.
    const std::pair<const char*, SortChange::Kind> sortRoutes[] = {
        {"^/view/sort/([0-9]+)$", SortChange::Kind::change},
        {"^/view/sort/([0-9]+)/revert$", SortChange::Kind::revert},
        {"^/view/sort/([0-9]+)/bake$", SortChange::Kind::bake}};
    for (const auto& [pattern, kind] : sortRoutes) {
        server.addTokenRoute(
            "POST", pattern,
            [&server, kind = kind](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                                   const std::string& token, const RemoteClientEntry&) {
                const auto pageId = readNumber<std::int64_t>(request->groups.at(0));
                if (!pageId) {
                    response->write(400);
                    return;
                }
                SortChange change;
                change.kind = kind;
                if (kind == SortChange::Kind::change) {
                    const FormFields form = FormFields::parse(request->body);
                    // Testing for the field keeps an absent switch unset, which changeSortOfPage
                    // leaves as it is. Reading it straight through isTrue would turn each omitted
                    // switch off.
                    if (form.has("sortOptionActive")) change.optionActive = isTrue(form.get("sortOptionActive"));
                    if (form.has("sortGroupingActive")) change.groupingActive = isTrue(form.get("sortGroupingActive"));
                    bool refused = false;
                    change.criteria = readSortCriteria(form.get("sortCriterias"), &refused);
                    // A negative position would name a criterion before the first one.
                    if (refused) {
                        response->write(400);
                        return;
                    }
                    change.forAllViews = isTrue(form.get("setCriteriasForAllViews"));
                }
                const auto reply = jsonReplyWriter(response);
                runClientJob(
                    server, token,
                    [reply, token, pageId = *pageId, change](NetworkRemoteControl& control) {
                        control.navigation().changeSortOfPage(token, pageId, change, reply);
                    },
                    [reply] { reply(false, {}); });
            },
            RemoteServer::RouteWork::Quick);
    }

    server.addTokenRoute(
        "POST", "^/view/item$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                  const std::string& token, const RemoteClientEntry& device) {
            const FormFields form = FormFields::parse(request->body);
            const auto section = readSectionDescription(form);
            if (!section) {
                logMessage("RemoteServer: received malformed /view/item request", Util::LogError);
                response->write(400);
                return;
            }
            // A missing or unreadable offset or limit falls back to 0 and 10 and is not refused,
            // so "limit=abc" returns up to ten items.
            const auto offset = readNumber<std::uint64_t>(form.get("offset")).value_or(0);
            const auto limit = readNumber<std::uint64_t>(form.get("limit")).value_or(10);
            // Every slice is written on the main thread: a client may not ask for the whole
            // library at once.
            if (limit > RemoteNavigation::kMaxSliceItems) {
                logMessage("RemoteServer: received malformed /view/item request", Util::LogError);
                response->write(400);
                return;
            }
            const RemoteClient client{token, device.supportsViewReload};
            const auto reply = jsonReply(response, 404);
            runClientJob(
                server, token,
                [reply, client, section = *section, offset, limit](NetworkRemoteControl& control) {
                    control.navigation().fetchViewItems(client, section, offset, limit, reply);
                },
                [reply] { reply(false, {}); });
        },
        RemoteServer::RouteWork::Quick);

    server.addTokenRoute(
        "POST", "^/view/item/scrollposition$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                  const std::string& token, const RemoteClientEntry& device) {
            const FormFields form = FormFields::parse(request->body);
            const auto section = readSectionDescription(form);
            const auto index = readNumber<std::uint64_t>(form.get("firstVisibleItemIndex"));
            // The index must stay below 2^63, so it also fits a signed 64-bit number:
            // 9223372036854775807 passes and the next value gets 400. Unlike the offset of
            // /view/item, it has no default.
            if (!section || !index || *index >= (std::uint64_t(1) << 63)) {
                logMessage("RemoteServer: received malformed /view/item/scrollposition request", Util::LogError);
                response->write(400);
                return;
            }
            const RemoteClient client{token, device.supportsViewReload};
            // The two flags give three answers: no view is 404, a view that took the position is
            // 204, and a view that declined it is 405. The fallback passes false twice and so
            // answers 404.
            const std::function<void(bool, bool)> reply = [slot = makeReplySlot(response)](bool found, bool accepted) {
                slot->write(!found ? 404 : accepted ? 204 : 405);
            };
            runClientJob(
                server, token,
                [reply, client, section = *section, index = *index](NetworkRemoteControl& control) {
                    control.navigation().setViewScrollPosition(client, section, index, reply);
                },
                [reply] { reply(false, false); });
        },
        RemoteServer::RouteWork::Quick);
}

}  // namespace Corvelane::Remote
