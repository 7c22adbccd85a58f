// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/settings/DiagnosticsRoutes.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Files.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/core/SharedDocumentBuild.h"
#include "remote/events/EventJson.h"
#include "remote/routes/RouteFields.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

using DocumentReply = std::function<void(bool success, std::string text)>;
using WeakControl = std::weak_ptr<NetworkRemoteControl>;

// How long an update check may take before its request is answered as failed.
constexpr std::chrono::seconds kUpdateCheckLimit{60};
// The log is rotated at 2 MiB; the bound only keeps a runaway file out of memory.
constexpr std::size_t kMaxLogBytes = 64 * 1024 * 1024;

std::shared_ptr<AppearanceSettings> appearanceOf(NetworkRemoteControl& control)
{
    const auto& host = control.host();
    return host.appearanceSettings ? host.appearanceSettings() : nullptr;
}

std::shared_ptr<MyAccountSettings> accountOf(NetworkRemoteControl& control)
{
    const auto& host = control.host();
    return host.myAccountSettings ? host.myAccountSettings() : nullptr;
}

std::string replaceFirst(std::string text, std::string_view placeholder, const std::string& value)
{
    if (const auto at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

// {"title": title, "text": text}, the title already in the user's language.
std::string titledJson(const std::string& title, const std::string& text)
{
    return EventJson().beginObject().key("title").string(title).key("text").string(text).endObject().take();
}

std::string titledText(const std::string& titleKey, const std::string& text)
{
    return titledJson(Util::localizedString(titleKey), text);
}

// The title and text document of the debug information. The report is tens of kilobytes,
// mostly unchanged from one request to the next: its JSON form is kept and written again
// only when the report or the title changed.
class TitledReportCache {
public:
    std::string json(const std::string& titleKey, const std::string& text)
    {
        const std::string title = Util::localizedString(titleKey);
        std::shared_ptr<const Entry> last;
        {
            std::lock_guard lock(m_mutex);
            last = m_last;
        }
        if (last && last->title == title && last->text == text) return last->json;
        auto entry = std::make_shared<Entry>();
        entry->json = titledJson(title, text);
        entry->title = title;
        entry->text = text;
        std::string json = entry->json;
        std::lock_guard lock(m_mutex);
        m_last = std::move(entry);
        return json;
    }

private:
    struct Entry {
        std::string title;
        std::string text;
        std::string json;
    };
    std::mutex m_mutex;
    std::shared_ptr<const Entry> m_last;
};

using BuiltDocument = std::optional<std::pair<bool, std::string>>;

// A page document built on a worker thread by the presenter a request looked up, held
// weakly, shared by the requests that waited for the same build. The route never keeps the
// presenter alive beyond a build: only its owner does; a presenter gone by then leaves the
// replies to answer 503.
template <class Presenter>
std::shared_ptr<SharedDocumentBuild> sharedPageBuild()
{
    return SharedDocumentBuild::create([](const std::shared_ptr<void>& source) -> BuiltDocument {
        if (!source) return std::nullopt;
        return std::pair{true, std::static_pointer_cast<Presenter>(source)->pageJson()};
    });
}

template <class Presenter>
void pageRoute(std::shared_ptr<Presenter> presenter, const std::shared_ptr<Response>& response,
               SharedDocumentBuild& build)
{
    DocumentReply reply = documentReplyWriter(response);
    if (!presenter) return reply(false, kUnavailableBody);
    // Let go before the build is queued: a worker that starts at once must not find the
    // presenter alive only through the lookup's own reference.
    std::weak_ptr<Presenter> source = presenter;
    presenter.reset();
    build.requestOnWorker(std::move(reply), std::move(source));
}

// The account jobs: on a worker thread, with the remote control held weakly (gone: no
// reply, so 503), and `unavailable` answered while there is no My Account presenter.
void accountJob(RemoteServer& server, DocumentReply reply, std::string unavailable,
                std::function<void(NetworkRemoteControl&, const std::shared_ptr<MyAccountSettings>&)> work)
{
    Dispatch::runAsync([owner = server.owner().weakSelf(), reply = std::move(reply), unavailable = std::move(unavailable),
                        work = std::move(work)] {
        const auto self = owner.lock();
        if (!self) return;
        const auto account = accountOf(*self);
        if (!account) return reply(false, unavailable);
        work(*self, account);
    });
}

void sourceListOrderRoute(RemoteServer& server, const std::shared_ptr<Response>& response,
                          const std::shared_ptr<Request>& request)
{
    const auto order = FormFields::parse(request->body).get("order");
    if (!order) {
        logMessage("RemoteServer: received malformed POST /settings/appearance/sourcelistorder", Util::LogError);
        return (void)response->write(400);
    }
    const auto names = readStringArrayField(*order);
    if (!names) return (void)response->write(400);
    const auto presenter = appearanceOf(server.owner());
    const auto current = presenter ? presenter->sourceListKinds() : std::vector<Data::SourceListKind>{};
    const auto sections = presenter ? sourceListOrder(*names, current) : std::nullopt;
    if (!sections) return (void)response->write(409);
    Dispatch::runOnMain([weak = std::weak_ptr<AppearanceSettings>(presenter), sections = *sections] {
        if (const auto self = weak.lock()) self->setSourceListOrder(sections);
    });
    // The sidebar reload event follows from the step.
    response->write(204);
}

}  // namespace

std::optional<Data::SourceListKind> parseSourceListKind(std::string_view name)
{
    return Data::sourceListKindFromName(name);
}

std::optional<std::vector<SourceListSectionEntry>> sourceListOrder(const std::vector<std::string>& names,
                                                                   const std::vector<Data::SourceListKind>& current)
{
    if (names.size() != current.size()) return std::nullopt;
    std::vector<SourceListSectionEntry> sections;
    for (const auto& name : names) {
        const auto kind = parseSourceListKind(name);
        if (!kind) return std::nullopt;
        sections.push_back({*kind, {}});
    }
    // A repeated name would drop the sections it replaces from the sidebar for good.
    auto given = sections;
    auto held = current;
    const auto byKind = [](auto a, auto b) { return static_cast<int>(a) < static_cast<int>(b); };
    std::sort(held.begin(), held.end(), byKind);
    std::sort(given.begin(), given.end(), [&](const auto& a, const auto& b) { return byKind(a.kind, b.kind); });
    for (std::size_t i = 0; i < held.size(); ++i)
        if (given[i].kind != held[i]) return std::nullopt;
    return sections;
}

std::string updateStatusJson(bool updateAvailable, const std::string& version, const std::string& releaseNotes,
                             const std::string& popupText)
{
    EventJson json;
    json.beginObject().key("updateAvailable").boolean(updateAvailable);
    if (updateAvailable) json.key("newVersion").string(version).key("changelogUrl").string(releaseNotes);
    const std::string popup = !popupText.empty() ? popupText
                              : updateAvailable  ? replaceFirst(Util::localizedString("UpdaterUpdateAvailableText"), "{0}", version)
                                                 : Util::localizedString("UpdaterNoUpdate");
    return json.key("popupText").string(popup).endObject().take();
}

std::string creditsJson(const std::string& path)
{
    return titledText("CreditsTitle", Util::readSmallFile(path, 4 * 1024 * 1024).value_or(""));
}

std::optional<std::string> readLogFile(const std::string& path)
{
    // Read to the end rather than by a size taken first: the logger may rotate or truncate
    // the file meanwhile, and a short read must not leave unread bytes in the reply.
    return Util::readSmallFile(path, kMaxLogBytes);
}

void addDiagnosticsRoutes(RemoteServer& server)
{
    using Work = RemoteServer::RouteWork;
    const auto appearancePage = sharedPageBuild<AppearanceSettings>();
    server.addTokenRoute(
        "GET", "^/settings/appearance$",
        [&server, appearancePage](auto& response, auto&, auto&, auto&) {
            pageRoute(appearanceOf(server.owner()), response, *appearancePage);
        },
        Work::Quick);
    server.addTokenRoute(
        "POST", "^/settings/appearance/sourcelistorder$",
        [&server](auto& response, auto& request, auto&, auto&) { sourceListOrderRoute(server, response, request); },
        Work::Quick);
    const auto accountPage = sharedPageBuild<MyAccountSettings>();
    server.addTokenRoute(
        "GET", "^/settings/myaccount$",
        [&server, accountPage](auto& response, auto&, auto&, auto&) {
            pageRoute(accountOf(server.owner()), response, *accountPage);
        },
        Work::Quick);
    // The report is taken on the main queue per build; requests waiting meanwhile share the
    // next one. Without a presenter by then the replies answer "unavailable".
    const auto debugInformation = SharedDocumentBuild::create(
        [owner = server.owner().weakSelf(), cache = std::make_shared<TitledReportCache>()](const auto&) -> BuiltDocument {
            const auto self = owner.lock();
            if (!self) return std::nullopt;
            const auto account = accountOf(*self);
            if (!account) return std::pair{false, std::string(kUnavailableBody)};
            return std::pair{true, cache->json("SettingsGeneralDebugInfoButton", account->debugInfoText())};
        });
    server.addTokenRoute(
        "GET", "^/settings/debuginfo$",
        [debugInformation](auto& response, auto&, auto&, auto&) {
            debugInformation->requestOnWorker(documentReplyWriter(response));
        },
        Work::Quick);
    server.addTokenRoute(
        "GET", "^/settings/credits$",
        [&server](auto& response, auto&, auto&, auto&) {
            const DocumentReply reply = documentReplyWriter(response);
            // The presenter only gates the credits; their text is the resource's.
            accountJob(server, reply, kUnavailableBody, [reply](NetworkRemoteControl&, const auto&) {
                reply(true, creditsJson(Util::resourcesFolder() + "/CREDITS"));
            });
        },
        Work::Quick);
    server.addOpenRoute(
        "GET", "^/settings/debuglogs",
        [&server](auto& response, auto& request) {
            const DocumentReply reply = plainTextReplyWriter(response);
            const auto token = FormFields::parse(request->query).get("token");
            // The log is opened in a browser, which cannot send the header: the token comes
            // in the query and passes the same check.
            if (!token || token->empty() || !server.checkRemoteAuthToken(*token)) {
                const int status = server.owner().startupPhase() == 3 ? 401 : 503;
                return (void)response->write(status);
            }
            // The log is the program's own, there from the first line of the start: it is
            // served whether or not the account page has been made.
            Dispatch::runAsync([owner = server.owner().weakSelf(), reply] {
                if (!owner.lock()) return;
                const auto bytes = readLogFile(Util::applicationSupportFolder() + "/corvelane_forge.log");
                reply(bytes.has_value(), bytes.value_or("Error: unavailable"));
            });
        },
        Work::Quick);
    server.addTokenRoute(
        "GET", "^/settings/appupdate$",
        [&server](auto& response, auto&, auto&, auto&) {
            const DocumentReply reply = documentReplyWriter(response);
            accountJob(server, reply, kUnavailableBody, [reply](NetworkRemoteControl&, const auto& account) {
                // An update cycle that never ends still gets its request answered.
                // Without an update service nothing is checked: the answer says where updates come from.
                if (const auto source = account->updateSourceText(); !source.empty())
                    return reply(true, updateStatusJson(false, {}, {}, source));
                Dispatch::runOnMainAfter(kUpdateCheckLimit, [reply] { reply(false, "request error"); });
                account->checkForUpdate([reply](bool succeeded, bool available, const std::string& version,
                                                const std::string& notes) {
                    if (!succeeded) return reply(false, "request error");
                    reply(true, updateStatusJson(available, version, notes));
                });
            });
        },
        Work::Quick);
    server.addTokenRoute(
        "POST", "^/settings/appupdate$",
        [&server](auto& response, auto&, auto&, auto&) {
            const auto outcome = outcomeReplyWriter(response);
            const DocumentReply reply = [outcome](bool success, const std::string&) { outcome(success, {}); };
            accountJob(server, reply, {}, [reply](NetworkRemoteControl&, const auto& account) {
                // Answered before the install: the program restarts into the update.
                account->installAvailableUpdate([reply](bool started) { reply(started, {}); });
            });
        },
        Work::Quick);
}

}  // namespace Corvelane::Remote
