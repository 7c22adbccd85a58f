// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/StreamingSettingsPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/SettingsPageWriter.h"
#include "remote/core/RemoteControl.h"
#include "remote/events/EventJson.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/OnlineClients.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <cctype>
#include <utility>

namespace Corvelane::Settings {

namespace {

using Streaming::Service;
using Util::localizedString;

// Room the views keep for the two formatted titles.
constexpr std::size_t kEditorialTitleBytes = 511;
constexpr std::size_t kSignInTitleBytes = 255;

// "source" and the preference word with its first letter in upper case.
std::string iconName(std::string_view word)
{
    std::string icon = "source" + std::string(word);
    // Index 6 is the first letter after "source", so the word "abc" gives "sourceAbc". An empty
    // word leaves only those six characters, and the size check then keeps the write inside the
    // string. The cast to unsigned char is needed because toupper is undefined for negative char
    // values.
    if (icon.size() > 6) icon[6] = static_cast<char>(std::toupper(static_cast<unsigned char>(icon[6])));
    return icon;
}

// A store that cannot be written (a locked keyring) is logged; the sign-in goes on.
void storeGuarded(const char* what, const std::function<void()>& write)
{
    // Only exceptions derived from std::exception stop here; anything else still reaches the
    // caller. The log line is built from the caller's label and the exception's text, not from the
    // value that was to be stored.
    try {
        write();
    } catch (const std::exception& error) {
        logMessage(std::string("Streaming settings: ") + what + " was not stored: " + error.what(), Util::LogError);
    }
}

}  // namespace

// The name is filled in before the cut, so the limit holds for the finished title and not for the
// format alone.
std::string formatWithName(const std::string& format, const std::string& name, std::size_t maxBytes)
{
    return Remote::cutUtf8(Util::fillPlaceholders(format, {name}), maxBytes);
}

// The first snapshot is an empty object, not a null pointer, so readers can dereference it before
// the first update(). Until then the service list is empty and writeServicePage answers with its
// error document.
StreamingSettingsPresenter::StreamingSettingsPresenter(std::weak_ptr<Controller::AppController> appController,
                                                       std::weak_ptr<Streaming::StreamingServiceRegistry> registry)
    : m_appController(std::move(appController)), m_registry(std::move(registry)),
      m_snapshot(std::make_shared<const Snapshot>())
{
}

std::shared_ptr<StreamingSettingsPresenter> StreamingSettingsPresenter::create(
    std::weak_ptr<Controller::AppController> appController, std::weak_ptr<Streaming::StreamingServiceRegistry> registry)
{
    // The constructor is private, so make_shared cannot reach it. The object has to live in a
    // shared_ptr: m_onMain takes weak_from_this(), which would be empty otherwise, and every
    // posted step would silently do nothing.
    return std::shared_ptr<StreamingSettingsPresenter>(
        new StreamingSettingsPresenter(std::move(appController), std::move(registry)));
}

std::shared_ptr<const StreamingSettingsPresenter::Snapshot> StreamingSettingsPresenter::snapshot() const
{
    // The lock covers only the copy of the pointer. The reader then works on its snapshot without
    // a lock, and its copy keeps that snapshot alive while update() publishes another.
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot;
}

std::shared_ptr<Data::LibraryPreferences> StreamingSettingsPresenter::m_preferences() const
{
    // Null both when the controller is gone and when it has no preferences, so callers need a
    // single test.
    const auto controller = m_appController.lock();
    return controller ? controller->preferences : nullptr;
}

void StreamingSettingsPresenter::m_onMain(std::function<void(StreamingSettingsPresenter&)> step)
{
    Dispatch::runOnMain([weak = weak_from_this(), step = std::move(step)] {
        // The weak pointer is locked when the step runs, not when it is posted. From there `self`
        // keeps the presenter alive until the step returns, even if the step drops the last other
        // owner.
        if (const auto self = weak.lock()) step(*self);
    });
}

// ---------------------------------------------------------------------------------------
// The snapshot

void StreamingSettingsPresenter::update()
{
    // The new state is filled in privately and published by one pointer assignment at the end, so
    // no reader sees it half built. With the registry gone, an empty snapshot is still published
    // and the listeners are still called.
    auto next = std::make_shared<Snapshot>();
    const auto registry = m_registry.lock();
    const auto preferences = m_preferences();
    if (registry) {
        const auto reference = registry->referenceService();
        // Stored credentials alone do not count: the client must also exist and report that it is
        // signed in.
        const auto signedIn = [&](Service service) {
            if (!registry->hasCredentials(service)) return false;
            const auto client = registry->client(service);
            return client && client->isLoggedIn();
        };
        // The total is needed inside every entry, so it is counted in a pass of its own before the
        // entries are built. With exactly one service signed in, canEditorialReference is false
        // for all of them; with none or two it is true for all.
        int signedInCount = 0;
        for (const Service service : Streaming::allServices)
            if (signedIn(service)) ++signedInCount;
        for (const Service service : Streaming::allServices) {
            ServiceState state;
            state.service = service;
            state.name = std::string(Streaming::serviceDisplayName(service));
            state.accountName = registry->storedUserName(service).value_or(std::string());
            const auto client = registry->client(service);
            // A service without a client keeps an empty quality list and no autoplay support. If
            // it has credentials all the same, it gets the login-failed text further down.
            if (client) {
                state.qualityChoices = client->qualityNames();
                state.canAutoplay = client->supportsAutoplay();
            }
            // When the preferences cannot be reached, autoplay is reported as on.
            state.autoplayActive = preferences ? preferences->getStreamingAutoplay(service) : true;
            state.canEditorialReference = signedInCount != 1;
            state.isEditorialReferenceOne = reference && *reference == service;
            state.notSetUp = Streaming::StreamingServiceRegistry::notSetUpMessage(service);
            if (registry->hasCredentials(service)) {
                if (client && client->isLoggedIn()) {
                    state.isLoggedIn = true;
                    state.subscription = client->subscriptionName();
                    state.selectedQuality = client->streamingQuality();
                } else {
                    state.subscription = localizedString("SettingsStrmLoginFailed");
                }
            }
            next->services.push_back(std::move(state));
        }
        next->lastfmNotSetUp = Streaming::StreamingServiceRegistry::lastfmNotSetUpMessage();
        if (registry->lastfmAuthorized()) {
            const auto lastfm = registry->lastfmClient();
            next->lastfmConnected = lastfm && lastfm->isLoggedIn();
            // lastfmConnected can only be true if the client pointer was not null, so this
            // dereference needs no check of its own.
            if (next->lastfmConnected) next->lastfmUserName = lastfm->userName();
        }
    }
    {
        // The inner scope releases the mutex before the listeners run. A listener may well call
        // snapshot(), which takes this same non-recursive mutex and would block forever if it were
        // still held.
        std::lock_guard lock(m_snapshotMutex);
        m_snapshot = std::move(next);
    }
    // Copies: a listener may replace itself.
    const auto window = settingsWindowListener;
    // Both listeners are copied before either is called, so when the window's listener replaces
    // the onboarding one, the replacement is first used at the next notification.
    const auto onboarding = onboardingListener;
    window();
    onboarding();
}

void StreamingSettingsPresenter::setChangeCallback(std::function<void()> callback)
{
    // update() and notifyChanged() call the listener without testing it, and calling an empty
    // std::function throws. An empty callback therefore becomes a function that does nothing,
    // which is also the way to unregister.
    onboardingListener = callback ? std::move(callback) : [] {};
}

void StreamingSettingsPresenter::m_sendRemoteReload()
{
    if (remoteControl) remoteControl->sendSettingsReload("streaming");
}

void StreamingSettingsPresenter::m_refresh()
{
    // The rebuild comes first, so that a page a remote client asks for after the reload message is
    // written from the new snapshot.
    update();
    m_sendRemoteReload();
}

void StreamingSettingsPresenter::notifyChanged(bool fromRemote)
{
    // Each origin tells the other side only: false reaches the remote clients and no local
    // listener, true the reverse. Nothing is rebuilt here, so a caller that changed a setting runs
    // update() beforehand.
    if (!fromRemote) {
        m_sendRemoteReload();
        return;
    }
    m_onMain([](StreamingSettingsPresenter& self) {
        const auto window = self.settingsWindowListener;
        const auto onboarding = self.onboardingListener;
        window();
        onboarding();
    });
}

// ---------------------------------------------------------------------------------------
// Settings

// The client's quality is read by stream requests and the remembered reference service is
// main-thread state: a setter called on a request thread does its whole work on the main
// queue instead.
void StreamingSettingsPresenter::setQuality(Service service, int index, bool fromRemote)
{
    // The posted step calls this same method again, and on the main thread it gets past this test.
    // The first call returns without having changed anything itself.
    if (!Dispatch::isMainThread())
        return m_onMain([=](StreamingSettingsPresenter& self) { self.setQuality(service, index, fromRemote); });
    const auto preferences = m_preferences();
    // Choosing the index that is already stored ends here: the client is not told, nothing is
    // rebuilt and nobody is notified. Missing preferences end it the same way.
    if (!preferences || preferences->getStreamingQuality(service) == index) return;
    if (const auto registry = m_registry.lock())
        if (const auto client = registry->client(service)) client->setStreamingQuality(static_cast<std::uint32_t>(index));
    // The preference is written even when the registry or the service's client is missing, so the
    // choice is stored although no client has been told.
    preferences->setStreamingQuality(service, index);
    m_onMain([fromRemote](StreamingSettingsPresenter& self) {
        // update() must run before notifyChanged(), which only tells others to look again; in the
        // reverse order they could still be shown the old quality.
        self.update();
        self.notifyChanged(fromRemote);
    });
}

void StreamingSettingsPresenter::setAutoplay(Service service, bool on, bool fromRemote)
{
    if (!Dispatch::isMainThread())
        return m_onMain([=](StreamingSettingsPresenter& self) { self.setAutoplay(service, on, fromRemote); });
    // The key is the fixed prefix followed by the service's preference word, and the value is the
    // text "1" or "0". Unlike setQuality, nothing is compared with the stored value, so repeating
    // a choice still rebuilds and notifies.
    if (const auto preferences = m_preferences())
        preferences->setValue("StreamingAutoplay" + std::string(Streaming::serviceWord(service)), on ? "1" : "0");
    m_onMain([fromRemote](StreamingSettingsPresenter& self) {
        self.update();
        self.notifyChanged(fromRemote);
    });
}

void StreamingSettingsPresenter::setReferenceService(Service service)
{
    if (!Dispatch::isMainThread())
        return m_onMain([=](StreamingSettingsPresenter& self) { self.setReferenceService(service); });
    // update() takes the reference service from the registry, not from the preferences. The
    // registry is therefore told directly, in addition to the stored value.
    if (const auto registry = m_registry.lock()) registry->rememberReferenceService(service);
    if (const auto preferences = m_preferences())
        preferences->setValue("StreamingReferenceService", std::string(Streaming::serviceWord(service)));
    m_onMain([](StreamingSettingsPresenter& self) {
        self.update();
        // This setter does not know where the change came from, so both sides are told:
        // notifyChanged(true) reaches only the local listeners, and the remote reload has to be
        // sent separately.
        self.notifyChanged(true);
        self.m_sendRemoteReload();
    });
}

// ---------------------------------------------------------------------------------------
// Pages

void StreamingSettingsPresenter::writeServicesPage(const Reply& reply) const
{
    // One snapshot is held for the whole page, so all rows describe the same rebuild even if
    // update() publishes a new one meanwhile.
    const auto state = snapshot();
    const std::string notConnected = localizedString("SettingsStrmNotConnected");
    SettingsPageWriter page;
    page.pageHeader(localizedString("SettingsStreamingPageTitle"));
    // Services and Last.fm share this row layout, which keeps their keys identical. A service
    // whose login failed is listed as not connected; the login-failed text in its subscription
    // field is not used on this page.
    const auto item = [&](const std::string& name, const std::string& word, const std::string& icon, bool on,
                          const std::string& text) {
        page.beginItem("service");
        page.key("name");
        page.value(name);
        page.key("settingId");
        page.value(word);
        page.key("icon");
        page.value(icon);
        page.key("boolValue");
        page.flag(on);
        page.key("text");
        page.value(text);
        page.endItem();
    };
    for (const auto& service : state->services) {
        const std::string_view word = Streaming::serviceWord(service.service);
        item(service.name, std::string(word), iconName(word), service.isLoggedIn,
             service.isLoggedIn ? service.accountName : notConnected);
    }
    // Last.fm is not part of the service list, so its row is added by hand after the others, with
    // a fixed word and icon. It is written even when the snapshot holds no services at all.
    item(localizedString("SettingsStreamingLastfmTitle"), "lastfm", "sourceLastfm", state->lastfmConnected,
         state->lastfmConnected ? state->lastfmUserName : notConnected);
    // The reply is called before this method returns. pageJson() depends on that, because its
    // callback writes into a local variable.
    reply(true, page.takeDocument());
}

void StreamingSettingsPresenter::writeServicePage(Service service, const Reply& reply) const
{
    const auto state = snapshot();
    const ServiceState* found = nullptr;
    for (const auto& entry : state->services)
        if (entry.service == service) {
            found = &entry;
            break;
        }
    const auto registry = m_registry.lock();
    const auto client = registry ? registry->client(service) : nullptr;
    // There is no entry before the first update() or after a rebuild without a registry, and no
    // client once the registry is gone. In each case the error document is the whole answer, and
    // servicePageJson() turns it into an empty optional.
    if (!found || !client) {
        reply(false, "{\"error\":\"unknown_service\"}");
        return;
    }
    const std::string_view word = Streaming::serviceWord(service);
    Remote::EventJson page;
    page.beginObject();
    page.key("service").string(word);
    page.key("name").string(found->name);
    page.key("icon").string(iconName(word));
    page.key("loginMethod").string(client->usesOAuthLogin() ? "oauth" : "password");
    // Asked now: a page between a sign-in and the next rebuild shows the older texts.
    if (client->isLoggedIn()) {
        page.key("isLoggedIn").boolean(true);
        page.key("accountName").string(found->accountName);
        page.key("disconnectButton").string(localizedString("SettingsStrmDisconnect"));
        page.key("subscription").string(found->subscription);
        // The three quality keys are written together or not at all, so a reader has to treat them
        // as optional. Autoplay differs: canAutoplay is present for every signed-in service, and
        // only its title and state depend on it.
        if (!found->qualityChoices.empty()) {
            page.key("qualityChoiceTitle").string(localizedString("SettingsStrmQualLabel"));
            page.key("qualityChoices").strings(found->qualityChoices);
            page.key("selectedQuality").integer(found->selectedQuality);
        }
        page.key("canAutoplay").boolean(found->canAutoplay);
        if (found->canAutoplay) {
            page.key("autoplayTitle").string(localizedString("SettingsStreamingAutoplay"));
            page.key("autoplayActive").boolean(found->autoplayActive);
        }
        page.key("editorialReferenceTitle")
            .string(formatWithName(localizedString("SettingsStreamingEditorialPrefix"), found->name, kEditorialTitleBytes));
        page.key("canEditorialReference").boolean(found->canEditorialReference);
        page.key("isEditorialReferenceOne").boolean(found->isEditorialReferenceOne);
    } else {
        page.key("isLoggedIn").boolean(false);
        page.key("connectButton").string(localizedString("SettingsStrmConnect"));
        // The progress flag is read from the client at this moment; the snapshot has no field for
        // it.
        page.key("isLoggingIn").boolean(client->loginInProgress.load());
        page.key("notLoggedMessage").string("");
    }
    page.endObject();
    reply(true, page.take());
}

std::string StreamingSettingsPresenter::pageJson()
{
    std::string text;
    // The callback captures a local by reference, which is valid only because writeServicesPage
    // calls it before returning. A reply that came later would write to a dead variable.
    writeServicesPage([&](bool, const std::string& body) { text = body; });
    return text;
}

std::optional<std::string> StreamingSettingsPresenter::servicePageJson(Service service)
{
    std::optional<std::string> text;
    // The body of a failed reply is dropped, so the caller sees an empty optional in place of the
    // error document.
    writeServicePage(service, [&](bool ok, const std::string& body) {
        if (ok) text = body;
    });
    return text;
}

std::optional<std::string> StreamingSettingsPresenter::lastfmPageJson()
{
    // This page asks the Last.fm client directly and does not use the snapshot, so it can be
    // written before the first update(). The list page, in contrast, shows Last.fm as connected
    // only if the last rebuild also found it authorized.
    const auto registry = m_registry.lock();
    const auto lastfm = registry ? registry->lastfmClient() : nullptr;
    if (!lastfm) return std::nullopt;
    Remote::EventJson page;
    page.beginObject();
    page.key("service").string("lastfm");
    page.key("name").string(localizedString("SettingsStreamingLastfmTitle"));
    page.key("icon").string("sourceLastfm");
    page.key("loginMethod").string("oauth");
    if (lastfm->isLoggedIn()) {
        page.key("isLoggedIn").boolean(true);
        page.key("accountName").string(lastfm->userName());
        page.key("disconnectButton").string(localizedString("SettingsStrmDisconnect"));
        page.key("canAutoplay").boolean(false);
    } else {
        page.key("isLoggedIn").boolean(false);
        page.key("connectButton").string(localizedString("SettingsStrmConnect"));
        // No sign-in progress is read for Last.fm, so this field is false even on a page requested
        // during a sign-in.
        page.key("isLoggingIn").boolean(false);
    }
    page.endObject();
    return page.take();
}

std::optional<Remote::RemoteStreamingSettings::ServiceState> StreamingSettingsPresenter::serviceState(Service service) const
{
    // The answer describes the last rebuild, not the client's present state. Three quality names
    // give a qualityCount of 3, with selectedQuality counted from 0. Before the first update() no
    // service is found and the result is empty.
    const auto state = snapshot();
    for (const auto& entry : state->services) {
        if (entry.service != service) continue;
        Remote::RemoteStreamingSettings::ServiceState remote;
        remote.selectedQuality = entry.selectedQuality;
        remote.qualityCount = static_cast<int>(entry.qualityChoices.size());
        remote.autoplay = entry.autoplayActive;
        remote.referenceService = entry.isEditorialReferenceOne;
        return remote;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Sign-in and sign-out

void StreamingSettingsPresenter::m_storeUserName(Service service, const std::string& userName)
{
    // If the preferences are gone, nothing is stored and nothing is logged; only a write that
    // throws leaves a log line. The same holds for the password.
    if (const auto preferences = m_preferences())
        storeGuarded("the user name", [&] { preferences->setStreamingUsername(service, userName); });
}

void StreamingSettingsPresenter::m_storePassword(Service service, const std::string& password)
{
    if (const auto preferences = m_preferences())
        storeGuarded("the password", [&] { preferences->setStreamingPassword(service, password); });
}

// The controller's error popup (its popup record, not the popup slot) is on screen by now
// and already carries the service's message as its text. The sign-in form it replaced in the
// window leaves the slot without closing the window's modal, which is the error's now.
void StreamingSettingsPresenter::m_afterFailedSignIn()
{
    const auto controller = m_appController.lock();
    // Taking the form out of the member means that a second failure finds nothing and cannot
    // release it twice. Sign-ins that never opened a form, or whose form is already destroyed,
    // yield null here and leave the popup slot alone.
    const auto form = std::exchange(m_signInPopup, {}).lock();
    if (controller && form) controller->releasePopup(form);
}

void StreamingSettingsPresenter::m_afterAuthorizationStatus(std::function<void(StreamingSettingsPresenter&)> then)
{
    const auto registry = m_registry.lock();
    // Without a registry there is no status to ask for, but the step is still run, so the views
    // are refreshed all the same.
    if (!registry) return m_onMain(std::move(then));
    std::weak_ptr<StreamingSettingsPresenter> weak = weak_from_this();
    // Whether the status request succeeded is ignored: a failed one must not keep the views from
    // being refreshed. The step goes through m_onMain whichever thread delivers the answer.
    registry->fetchAuthorizationStatus([weak, then = std::move(then)](bool) {
        if (const auto self = weak.lock()) self->m_onMain(then);
    });
}

// forgetRefusedPassword is true only for signInWithPassword, which has just stored the password
// being tried. connect() passes false for the services that ask for none, so a failure there
// leaves the stored password untouched.
void StreamingSettingsPresenter::m_signInStored(Service service, bool forgetRefusedPassword, Remote::SignInOutcome done)
{
    const auto controller = m_appController.lock();
    if (!controller) return done(false, "unavailable");
    std::weak_ptr<StreamingSettingsPresenter> weak = weak_from_this();
    controller->signInStreamingService(
        static_cast<int>(service), [weak, service, forgetRefusedPassword, done](bool ok, const std::string& message) {
            const auto self = weak.lock();
            if (!self) return;
            // Here `done` is told of the success at once, while the refresh waits for the new
            // authorization status. A caller that reads a page directly from `done` may still get
            // the previous snapshot's texts.
            if (ok) {
                self->m_onMain([](StreamingSettingsPresenter& presenter) {
                    presenter.m_afterAuthorizationStatus([](StreamingSettingsPresenter& later) { later.m_refresh(); });
                });
                return done(true, "");
            }
            // A refused password is not kept; the user name stays for the next attempt.
            if (forgetRefusedPassword) self->m_storePassword(service, "");
            self->m_afterFailedSignIn();
            self->m_refresh();
            done(false, message);
        });
}

void StreamingSettingsPresenter::connect(Service service)
{
    const auto controller = m_appController.lock();
    if (!controller) return;
    std::weak_ptr<StreamingSettingsPresenter> weak = weak_from_this();
    // These sign in on their own (a web page or the account service): no password asked.
    if (service == Service::Qobuz || service == Service::TIDAL)
        return m_signInStored(service, false, [](bool, const std::string&) {});
    const std::string name(Streaming::serviceDisplayName(service));
    // The form is remembered weakly, so that m_afterFailedSignIn can release exactly this popup
    // later without keeping it alive after it is closed.
    m_signInPopup = controller->showFilledPopup(
        Controller::ModalPopupType::streamingLogin,
        [&](Controller::ModalPopupPresenter& popup) {
            popup.title = formatWithName(localizedString("SettingsStrmLoginTitle"), name, kSignInTitleBytes);
            popup.message.clear();
            popup.htmlText.clear();
            popup.loginService = static_cast<std::int32_t>(service);
            popup.hasLoginFields = true;
            popup.buttons = {localizedString("ConnectButton"), localizedString("CancelButton")};
            // The popup stores this function, so it holds the presenter weakly; an answer that
            // arrives after the presenter is gone has no effect.
            popup.onLogin = [weak, service](bool confirmed, const std::string& userName, const std::string& password) {
                if (const auto self = weak.lock()) self->m_answerSignIn(service, confirmed, userName, password);
            };
        },
        // A window without the sign-in fields answers with a button alone: it can only cancel.
        [weak, service](int, const std::string&) {
            if (const auto self = weak.lock()) self->m_answerSignIn(service, false, std::string(), std::string());
        });
}

std::optional<bool> StreamingSettingsPresenter::usesWebSignIn(std::optional<Service> service)
{
    const auto registry = m_registry.lock();
    if (!registry) return std::nullopt;
    // An empty service stands for Last.fm, here and in the two web sign-in methods below. An empty
    // result means that no client could be asked, which differs from false, a client that signs in
    // with a password.
    if (!service) {
        const auto lastfm = registry->lastfmClient();
        return lastfm ? std::optional<bool>(lastfm->usesOAuthLogin()) : std::nullopt;
    }
    const auto client = registry->client(*service);
    return client ? std::optional<bool>(client->usesOAuthLogin()) : std::nullopt;
}

void StreamingSettingsPresenter::requestWebSignIn(std::optional<Service> service, Remote::WebSignInStart done)
{
    const auto registry = m_registry.lock();
    if (!service) {
        const auto lastfm = registry ? registry->lastfmClient() : nullptr;
        return lastfm ? lastfm->requestOAuthLoginUrl(std::move(done)) : done(false, "unavailable", "");
    }
    const auto client = registry ? registry->client(*service) : nullptr;
    // Only one side of the conditional is evaluated, so `done` is either handed on to the client
    // or called here with "unavailable", and it is never used after the move.
    client ? client->requestOAuthLoginUrl(std::move(done)) : done(false, "unavailable", "");
}

void StreamingSettingsPresenter::completeWebSignIn(std::optional<Service> service, const std::string& responseUri,
                                                   Remote::SignInOutcome done)
{
    std::weak_ptr<StreamingSettingsPresenter> weak = weak_from_this();
    auto signedIn = [weak, service, done](bool ok, const std::string& message) {
        // A refused web sign-in goes straight back with the client's message. No status is fetched
        // and no view is refreshed, since nothing was connected.
        if (!ok) return done(false, message);
        const auto self = weak.lock();
        if (!self) return;
        // The connected service's sections and library, then the new authorizations; the
        // answer waits until every view was told.
        self->m_onMain([service, done](StreamingSettingsPresenter& presenter) {
            // The controller hears of a newly connected streaming service before the status is
            // fetched and the snapshot rebuilt. Last.fm, which comes without a service, skips this
            // step.
            if (const auto controller = presenter.m_appController.lock(); controller && service)
                controller->onStreamingServiceConnected(*service);
            presenter.m_afterAuthorizationStatus([service, done](StreamingSettingsPresenter& later) {
                // The refresh comes before `done`, so a caller that asks for a page once it is
                // answered gets the rebuilt snapshot. This is the opposite order to
                // m_signInStored, which answers first.
                later.m_refresh();
                if (!service) later.notifyChanged(true);
                done(true, "");
            });
        });
    };
    const auto registry = m_registry.lock();
    if (!service) {
        const auto lastfm = registry ? registry->lastfmClient() : nullptr;
        return lastfm ? lastfm->completeOAuthLogin(responseUri, std::move(signedIn)) : done(false, "unavailable");
    }
    const auto client = registry ? registry->client(*service) : nullptr;
    client ? client->completeOAuthLogin(responseUri, std::move(signedIn)) : done(false, "unavailable");
}

void StreamingSettingsPresenter::signInWithPassword(Service service, const std::string& userName,
                                                    const std::string& password, Remote::SignInOutcome done)
{
    if (!Dispatch::isMainThread())
        return m_onMain([service, userName, password, done = std::move(done)](StreamingSettingsPresenter& self) {
            self.signInWithPassword(service, userName, password, done);
        });
    // The controller is given only the service's number, not what was typed, so both values have
    // to be in the store before the sign-in starts.
    m_storeUserName(service, userName);
    m_storePassword(service, password);
    m_signInStored(service, true, std::move(done));
}

void StreamingSettingsPresenter::m_answerSignIn(Service service, bool confirmed, const std::string& userName,
                                                const std::string& password)
{
    // Cancelling also empties the stored user name and password, including values kept from an
    // earlier attempt. The refresh runs last, so that the rebuilt snapshot already reflects the
    // emptied store.
    if (!confirmed) {
        m_onMain([service](StreamingSettingsPresenter& self) {
            self.m_closeSignInPopup();
            self.m_storeUserName(service, "");
            self.m_storePassword(service, "");
            self.m_refresh();
        });
        return;
    }
    const auto controller = m_appController.lock();
    if (!controller) return;
    m_storeUserName(service, userName);
    m_storePassword(service, password);
    std::weak_ptr<StreamingSettingsPresenter> weak = weak_from_this();
    // The message is ignored because a failure is already shown by the controller's error popup.
    // Success refreshes directly, without first asking for an authorization status as
    // m_signInStored does.
    controller->signInStreamingService(static_cast<int>(service), [weak, service](bool ok, const std::string&) {
        const auto self = weak.lock();
        if (!self) return;
        if (ok) {
            self->m_onMain([](StreamingSettingsPresenter& presenter) {
                // After a success the form is still on screen and has to be dismissed. After a
                // failure the error popup has taken its place, so the branch below only releases
                // the form and leaves the window's modal open.
                presenter.m_closeSignInPopup();
                presenter.m_refresh();
            });
            return;
        }
        // A refused password is not kept; the user name stays for the next attempt.
        self->m_storePassword(service, "");
        self->m_afterFailedSignIn();
        self->m_refresh();
    });
}

void StreamingSettingsPresenter::m_closeSignInPopup()
{
    const auto controller = m_appController.lock();
    // A window may have closed its popup before this step runs; with no current popup there is
    // nothing to dismiss.
    if (!controller || !controller->currentPopup) return;
    controller->dismissCurrentPopup();
}

void StreamingSettingsPresenter::disconnect(Service service, Done done)
{
    if (!Dispatch::isMainThread())
        return m_onMain([service, done = std::move(done)](StreamingSettingsPresenter& self) { self.disconnect(service, done); });
    // The stored user name and password are emptied before the controller is asked to sign out,
    // and they are not put back if the sign-out fails.
    m_storeUserName(service, "");
    m_storePassword(service, "");
    m_onMain([service, done = std::move(done)](StreamingSettingsPresenter& self) {
        const auto controller = self.m_appController.lock();
        if (!controller) return;
        std::weak_ptr<StreamingSettingsPresenter> weak = self.weak_from_this();
        controller->signOutStreamingService(static_cast<int>(service), true,
                                            [weak, done](bool ok, const std::string& message) {
                                                const auto presenter = weak.lock();
                                                if (!presenter) return;
                                                // done does not wait for the status.
                                                presenter->m_afterAuthorizationStatus(
                                                    [](StreamingSettingsPresenter& later) { later.m_refresh(); });
                                                done(ok, message);
                                            });
    });
}

void StreamingSettingsPresenter::connectLastfm()
{
    const auto controller = m_appController.lock();
    if (!controller) return;
    // Signed in already, the controller does nothing and never answers: the views (whose
    // button waits for an answer) are refreshed here.
    if (const auto registry = m_registry.lock())
        if (const auto lastfm = registry->lastfmClient(); lastfm && lastfm->isLoggedIn()) return m_refresh();
    std::weak_ptr<StreamingSettingsPresenter> weak = weak_from_this();
    controller->signInLastfm([weak](bool ok, const std::string&) {
        const auto self = weak.lock();
        if (!self) return;
        // The status is fetched before the refresh because update() shows Last.fm as connected
        // only if the registry reports it authorized. Rebuilding straight away could still publish
        // it as not connected.
        if (ok) {
            self->m_onMain([](StreamingSettingsPresenter& presenter) {
                presenter.m_afterAuthorizationStatus([](StreamingSettingsPresenter& later) {
                    later.m_refresh();
                    // m_refresh has already called the local listeners and told the remote
                    // clients. This posts one more call of the two local listeners and sends
                    // nothing further to the remote.
                    later.notifyChanged(true);
                });
            });
            return;
        }
        // The controller answers on the main queue; an answer from anywhere else still touches
        // the popup there only.
        if (!Dispatch::isMainThread())
            return self->m_onMain([](StreamingSettingsPresenter& presenter) {
                presenter.m_afterFailedSignIn();
                presenter.m_refresh();
            });
        self->m_afterFailedSignIn();
        self->m_refresh();
    });
}

void StreamingSettingsPresenter::disconnectLastfm(Done done)
{
    // As with the other operations, the call is repeated on the main queue. The posted lambda is
    // not mutable, so its `done` is const and is copied into the second call, not moved.
    if (!Dispatch::isMainThread())
        return m_onMain([done = std::move(done)](StreamingSettingsPresenter& self) { self.disconnectLastfm(done); });
    const auto controller = m_appController.lock();
    if (!controller) return;
    std::weak_ptr<StreamingSettingsPresenter> weak = weak_from_this();
    controller->signOutLastfm(true, [weak, done = std::move(done)](bool ok, const std::string& message) {
        const auto self = weak.lock();
        if (!self) return;
        const auto registry = self->m_registry.lock();
        // Without a registry there is no status to wait for, so the controller's result is passed
        // on at once and no refresh is posted.
        if (!registry) return done(ok, message);
        // done waits for the status, and comes right after the refresh is posted.
        registry->fetchAuthorizationStatus([weak, done, ok, message](bool) {
            const auto presenter = weak.lock();
            if (!presenter) return;
            presenter->m_onMain([](StreamingSettingsPresenter& later) {
                later.m_refresh();
                later.notifyChanged(true);
            });
            // `done` is called outside the posted step, on whichever thread delivered the status.
            // A caller that touches main-thread state in it has to move there itself.
            done(ok, message);
        });
    });
}

}  // namespace Corvelane::Settings
