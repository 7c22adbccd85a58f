// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/settings/SettingsRoutes.h"

#include "foundation/log/Log.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/settings/RemoteAudioSystem.h"
#include "foundation/defaults/UserDefaults.h"

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Response;

namespace {

// The settings reload event's number of the My Account page.
constexpr unsigned kMyAccountPage = 4;

using MainJob = std::function<void(NetworkRemoteControl& control, ReplySlot& reply)>;

// Runs `job` on the main queue with the request's reply. The job writes it; when the remote
// control has gone the job never runs and the slot answers 503. A job that throws answers
// 400, the refusal of a failing read or change.
void onMain(RemoteServer& server, const std::shared_ptr<Response>& response, MainJob job)
{
    Dispatch::runOnMain([owner = server.owner().weakSelf(), reply = makeReplySlot(response), job = std::move(job)] {
        const auto control = owner.lock();
        if (!control) return;
        try {
            job(*control, *reply);
        } catch (const std::exception& e) {
            // The reason goes to the client as its one line, and to the log.
            logMessage(std::string("RemoteServer: settings request refused: ") + e.what(), Util::LogWarning);
            reply->write(400, std::string(e.what()) + "\n", {{"Content-Type", "text/plain; charset=utf-8"}});
        } catch (...) {
            reply->write(400);
        }
    });
}

std::shared_ptr<SettingsPresenter> presenterOf(NetworkRemoteControl& control, SettingsPresenterKind kind)
{
    const auto& host = control.host();
    return host.settingsPresenter ? host.settingsPresenter(kind) : nullptr;
}

std::optional<SettingsPresenterKind> presenterKindOf(SettingOwner owner)
{
    switch (owner) {
    case SettingOwner::Audio: return SettingsPresenterKind::Audio;
    case SettingOwner::LocalLibrary: return SettingsPresenterKind::LocalLibrary;
    case SettingOwner::General: return SettingsPresenterKind::General;
    case SettingOwner::MyAccount: return SettingsPresenterKind::MyAccount;
    default: return std::nullopt;
    }
}

std::shared_ptr<Data::LibraryPreferences> preferencesOf(NetworkRemoteControl& control)
{
    const auto& host = control.host();
    return host.preferences ? host.preferences() : nullptr;
}

// The value GET answers; "0" while the owner is absent. Main thread.
std::string readSetting(NetworkRemoteControl& control, SettingId id)
{
    const SettingRow& row = settingRows()[static_cast<std::size_t>(id)];
    if (row.owner == SettingOwner::LibraryPreferences) {
        const auto preferences = preferencesOf(control);
        return preferences && preferences->getFolderShowDeepFetchedContents() ? "1" : "0";
    }
    const auto kind = presenterKindOf(row.owner);
    const auto presenter = kind ? presenterOf(control, *kind) : nullptr;
    if (!presenter) return "0";
    return formatSettingValue(id, presenter->settingValue(id));
}

void getParameter(RemoteServer& server, const std::shared_ptr<Response>& response, const std::string& id)
{
    const auto setting = findSetting(id);
    if (!setting) {
        logMessage("RemoteServer: received malformed (invalid key) GET /settings/parameter/" + id, Util::LogError);
        response->write(404);
        return;
    }
    if (settingRows()[static_cast<std::size_t>(*setting)].owner == SettingOwner::None) {
        response->write(409);
        return;
    }
    onMain(server, response, [id, setting = *setting](NetworkRemoteControl& control, ReplySlot& reply) {
        reply.writeJson(200, settingParameterJson(id, readSetting(control, setting)));
    });
}

// The step of the appearance flags that are applied after the reply.
void applyAfterReply(const SettingChange& change, SettingsPresenter& presenter)
{
    // The remote-control flag is a plain user default the presenter mirrors.
    if (settingRows()[static_cast<std::size_t>(change.id)].id == "appearanceUseAppleRemote")
        Util::UserDefaults::setInteger("UseAppleRemote", std::get<bool>(change.value) ? 1 : 0);
    presenter.applySetting(change);
}

void postParameter(RemoteServer& server, const std::shared_ptr<Response>& response,
                   const std::shared_ptr<Platform::Web::Request>& request, const std::string& id)
{
    const auto setting = findSetting(id);
    if (!setting) {
        logMessage("RemoteServer: received malformed POST  (invalid key) /settings/parameter/" + id, Util::LogError);
        response->write(400);
        return;
    }
    const auto value = FormFields::parse(request->body).get("value");
    if (!value) {
        response->write(400);
        return;
    }
    const SettingRow& row = settingRows()[static_cast<std::size_t>(*setting)];
    const auto change = row.owner == SettingOwner::None ? std::nullopt : convertSettingValue(*setting, *value);
    if (!change) {
        response->write(404);
        return;
    }
    onMain(server, response, [change = *change](NetworkRemoteControl& control, ReplySlot& reply) {
        const SettingRow& row = settingRows()[static_cast<std::size_t>(change.id)];
        if (row.owner == SettingOwner::LibraryPreferences) {
            const auto preferences = preferencesOf(control);
            if (!preferences) {
                reply.write(404);
                return;
            }
            preferences->setFolderShowDeepFetchedContents(std::get<bool>(change.value));
            reply.write(204);
            return;
        }
        const auto presenter = presenterOf(control, *presenterKindOf(row.owner));
        if (!presenter) {
            reply.write(404);
            return;
        }
        if (row.derivation == SettingDerivation::MainQueueStep) {
            // The client is answered first and the value applied after, as it was asked.
            reply.write(204);
            try {
                applyAfterReply(change, *presenter);
            } catch (const std::exception& e) {
                logMessage(std::string("RemoteServer: settings step failed: ") + e.what(), Util::LogWarning);
            }
            return;
        }
        presenter->applySetting(change);
        reply.write(204);
    });
}

// Starts or stops the debug log once: a start while it runs, or a stop while none runs,
// does nothing, not even the reload event.
void switchDebugLog(NetworkRemoteControl& control, SettingsPresenter& presenter, bool start)
{
    if (presenter.debugLogRunning() == start) return;
    presenter.setDebugLogRunning(start);
    if (const auto server = control.currentServer()) server->sendSettingsReload(kMyAccountPage, std::nullopt, "");
}

void runSettingsAction(NetworkRemoteControl& control, ReplySlot& reply, SettingsActionId action)
{
    const SettingsActionRow& row = settingsActionRows()[static_cast<std::size_t>(action)];
    const auto presenter = row.needs ? presenterOf(control, *row.needs) : nullptr;
    if (row.needs && !presenter) {
        reply.write(404);
        return;
    }
    switch (row.kind) {
    case SettingsActionKind::PresenterAction:
        presenter->runAction(action);
        reply.write(204);
        return;
    case SettingsActionKind::RemovePairedRemotes:
        presenter->runAction(action);
        reply.write(204);
        // The devices go with their tokens and event connections, or a removed device keeps
        // full access until the server stops.
        control.forgetPairedDevices();
        return;
    case SettingsActionKind::RescanRenderers: {
        // Nothing is searched while playback holds the device or without a renderer output;
        // the client is answered the same.
        const auto& host = control.host();
        if (const auto audio = host.audioSystem ? host.audioSystem() : nullptr) audio->rescanRenderers();
        reply.write(204);
        return;
    }
    case SettingsActionKind::AudioPopupStep: {
        reply.write(204);
        if (const auto audio = presenterOf(control, SettingsPresenterKind::Audio)) audio->runAction(action);
        return;
    }
    case SettingsActionKind::DebugLogStart:
    case SettingsActionKind::DebugLogStop:
        reply.write(204);
        switchDebugLog(control, *presenter, row.kind == SettingsActionKind::DebugLogStart);
        return;
    }
}

void postAction(RemoteServer& server, const std::shared_ptr<Response>& response, const std::string& id)
{
    const auto action = findSettingsAction(id);
    if (!action) {
        logMessage("RemoteServer: received malformed POST  (invalid key) /settings/action/" + id, Util::LogError);
        response->write(400);
        return;
    }
    onMain(server, response, [action = *action](NetworkRemoteControl& control, ReplySlot& reply) {
        // Once answered, a failing step has nothing left to tell the client.
        try {
            runSettingsAction(control, reply, action);
        } catch (const SettingsActionUnavailable&) {
            if (!reply.written()) reply.write(404);
        } catch (...) {
            if (!reply.written()) throw;
        }
    });
}

}  // namespace

void addSettingsRoutes(RemoteServer& server)
{
    using Request = Platform::Web::Request;
    server.addTokenRoute(
        "GET", "^/settings$",
        [](const std::shared_ptr<Response>& response, auto&, auto&, auto&) {
            std::string document;
            try {
                document = settingsPagesJson();
            } catch (...) {
                response->write(400);
                return;
            }
            response->writeJson(200, document);
        },
        RemoteServer::RouteWork::Quick);
    server.addTokenRoute(
        "GET", "^/settings/parameter/([a-zA-Z0-9_]+)$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            getParameter(server, response, request->groups.at(0));
        },
        RemoteServer::RouteWork::Quick);
    server.addTokenRoute(
        "POST", "^/settings/parameter/([a-zA-Z0-9_]+)$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            postParameter(server, response, request, request->groups.at(0));
        },
        RemoteServer::RouteWork::Quick);
    server.addTokenRoute(
        "POST", "^/settings/action/([a-zA-Z0-9_]+)$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            postAction(server, response, request->groups.at(0));
        },
        RemoteServer::RouteWork::Quick);
}

}  // namespace Corvelane::Remote
