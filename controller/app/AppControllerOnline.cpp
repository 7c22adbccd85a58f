// SPDX-License-Identifier: GPL-3.0-or-later
// Sign-in and sign-out of the streaming services, the radio directory and Last.fm, the
// start-up sign-in from stored credentials, and the sidebar sections the services feed.
// Clients answer on their own threads; every answer only posts a step to the main queue,
// and each step holds the controller weakly.

#include "controller/app/AppController.h"
#include "controller/app/RadioDirectoryFault.h"
#include "controller/app/Services.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/TrackChangeReporter.h"
#include "controller/queue/PlayQueue.h"
#include "controller/startup/OnlineServiceSettings.h"
#include "controller/startup/PopupState.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/records/OnlineService.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RemoteControl.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <initializer_list>
#include <utility>

namespace Corvelane::Controller {

namespace {

using Streaming::Service;
using Util::localizedString;

// Remote content kinds reloaded when a service's library changes (its favourites and the
// searches that include it).
constexpr std::initializer_list<int> kServiceLibraryKinds = {9, 37, 31, 16, 44, 33, 8, 13, 36, 32, 22};
// The same after a sign-out, with the playlists browser.
constexpr std::initializer_list<int> kSignedOutKinds = {9, 37, 31, 16, 44, 33, 8, 13, 36, 32, 22, 23};
// Favourite radios, global search and radio search.
constexpr std::initializer_list<int> kRadioKinds = {28, 8, 27};

// Takes the place of an empty completion, since calling an empty std::function throws. The entry
// methods swap it in first, so the later steps call their completion unchecked.
void noAnswer(bool, const std::string&) {}

// Sends one reload per kind, in list order. It takes a reference, so callers check remoteControl
// before they call.
void reloadViews(Remote::RemoteControl& remote, std::initializer_list<int> kinds)
{
    for (const int kind : kinds)
        remote.reloadViewsOfKind(kind);
}

// The popup of a failed sign-in; the answer handler gets the button index.
void showSignInError(AppController& controller, const std::string& title, const std::string& text,
                     std::vector<std::string> buttons, std::function<void(int)> answer)
{
    Data::showHtmlPopup(controller, false, title, text, false, buttons, false, std::move(answer));
}

// How often a notice held back behind the welcome sheet looks whether the sheet has closed.
constexpr auto kWelcomeSheetRetry = std::chrono::milliseconds(250);
// The key of the radio directory's fault waiting for the sheet to close (main thread): the
// same fault failing again meanwhile is not queued twice.
std::string g_heldRadioFault;

// The radio directory's fault, said once the welcome sheet is gone: a first start's sheet is
// never covered by a notice, which would leave its user nothing to press but the notice.
void showRadioDirectoryFault(const std::weak_ptr<AppController>& weak, const RadioDirectoryFault& fault, bool held)
{
    const auto controller = weak.lock();
    if (!controller) return;
    // While the sheet is open the fault calls itself again every 250 ms, holding the controller
    // weakly, so the retries end when the controller goes.
    if (controller->onboarding) {
        // The key is compared on a first call but not on a retry: a retry would find the key it
        // set itself and drop its own notice.
        if (!held) {
            if (g_heldRadioFault == fault.key) return;
            g_heldRadioFault = fault.key;
            logMessage("Radio directory: the notice waits for the welcome sheet to close", Util::LogInfo);
        }
        Dispatch::runOnMainAfter(kWelcomeSheetRetry, [weak, fault] { showRadioDirectoryFault(weak, fault, true); });
        return;
    }
    // Said now: a start that ends before it could be said says it next time.
    if (held) g_heldRadioFault.clear();
    // onRadioDirectorySignInResult compares the next fault with this key and just logs it when the
    // two are equal, so the key is written when the notice is shown and not while it waits.
    Util::UserDefaults::setString(kRadioDirectoryFaultSaidSetting, fault.key);
    const std::string text = fault.text;
    showSignInError(*controller, Util::localizedString("ErrorLoginRadioService"), text,
                    {Util::localizedString("CancelButton")}, [](int) {});
}

// The first "{0}" replaced by `name`; the text unchanged without a name.
std::string replaceFirstPlaceholder(std::string text, const std::string& name)
{
    // With the name "Qobuz", "Leave {0} or {0}" becomes "Leave Qobuz or {0}": the 3 characters of
    // the first mark are replaced and a second one stays as it is.
    if (name.empty()) return text;
    if (const auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, name);
    return text;
}

std::string upperCased(std::string text)
{
    // Works byte by byte, which suits plain ASCII names. The cast to unsigned char is needed
    // because toupper is undefined for negative values, which bytes above 127 have where char is
    // signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "StreamingBrowseExpanded<word>": empty means expanded, else a decimal that is not 0.
bool sectionExpanded(const Data::LibraryPreferences& preferences, Service service)
{
    const std::string text = preferences.getValue("StreamingBrowseExpanded" + std::string(Streaming::serviceWord(service)));
    if (text.empty()) return true;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "0" gives collapsed and "1" expanded. Text that does not begin with a number, or one too
    // large for long long, sets ec and counts as collapsed. Characters after the digits are not
    // looked at, so "1x" still means expanded.
    return ec == std::errc() && value != 0;
}

// Builds one entry below the radio or podcast section. The two sections share keys, pages and ids,
// so `option` is what tells a podcast entry (true) from a radio entry (false).
Data::SourceListItem radioChild(const char* key, Data::NavViewType page, std::int64_t id, bool option,
                                const std::string& rootName)
{
    Data::SourceListItem child;
    child.displayName = localizedString(key);
    child.navItem.name = child.displayName;
    child.navItem.rootName = rootName;
    child.navItem.viewType = page;
    child.navItem.integerId = id;
    child.navItem.option = option;
    return child;
}

}  // namespace

void AppController::m_sendStreamingStatus()
{
    if (remoteControl) remoteControl->sendStreamingServicesStatus();
}

// --- streaming services ------------------------------------------------------------------

void AppController::signInStreamingService(int serviceNumber, OnlineCompletion completion)
{
    if (!completion) completion = noAnswer;
    // The remote login route calls from its own thread; pages, presenters and the remote
    // state belong to the main thread.
    if (!Dispatch::isMainThread()) {
        // The whole call is repeated on the main thread, so nothing below this block runs on the
        // caller's thread. If the controller has gone by then, the request is dropped.
        Dispatch::runOnMain([weak = weak_from_this(), serviceNumber, completion] {
            if (const auto self = weak.lock()) self->signInStreamingService(serviceNumber, completion);
        });
        return;
    }
    const auto service = Streaming::serviceFromNumber(serviceNumber);
    if (!service) {
        logMessage("Sign-in asked for an unknown streaming service " + std::to_string(serviceNumber), Util::LogWarning);
        completion(false, "");
        return;
    }
    const auto registry = onlineRegistry;
    const auto client = registry ? registry->client(*service) : nullptr;
    if (!client) {
        completion(false, "");
        return;
    }
    if (client->isLoggedIn()) {
        onStreamingServiceConnected(*service);
        return;
    }
    // Marked before the login starts, so isSigningIn answers true for as long as the outcome is
    // open; m_onStreamingSignInResult removes the mark on success, failure and timeout alike.
    m_signingIn.insert(*service);
    // The service's answer and the time limit race for one outcome; both are decided on the
    // main queue, and the later one is dropped.
    const auto settled = std::make_shared<bool>(false);
    OnlineCompletion handler = [weak = weak_from_this(), service = *service, completion, settled](
                                   bool ok, const std::string& message) {
        Dispatch::runOnMain([weak, service, completion, ok, message, settled] {
            // exchange returns the old value: the first to arrive reads false and goes on, the
            // second reads true and stops. A plain bool is enough because both sides run on the
            // main queue.
            if (std::exchange(*settled, true)) return;
            if (const auto self = weak.lock()) self->m_onStreamingSignInResult(service, ok, message, completion);
        });
    };
    // Set up before any login call, so a client that never answers still leads to an outcome.
    // After an answer in time the timer still fires, finds the flag set and does nothing.
    Dispatch::runOnMainAfter(signInTimeLimit, [weak = weak_from_this(), service = *service, completion, settled] {
        if (std::exchange(*settled, true)) return;
        logMessage(std::string(Streaming::serviceDisplayName(service)) + " did not answer the sign-in in time", Util::LogWarning);
        if (const auto self = weak.lock()) self->m_onStreamingSignInResult(service, false, "", completion);
    });
    // No login is tried offline. The failure goes through the handler like a real answer, which
    // sets the flag and silences the timer.
    if (registry->isOffline()) {
        handler(false, "");
        return;
    }
    const auto userName = registry->storedUserName(*service);
    // Passwords live in the credential store; a store that cannot be read answers as if
    // nothing were stored (the getter logs why).
    const auto password = [&]() -> std::string {
        // Runs when called, which the HRA and Qobuz branch alone does; a TIDAL sign-in reads no
        // password here.
        if (!preferences) return {};
        try {
            return preferences->getStreamingPassword(*service);
        } catch (const std::exception& error) {
            logMessage(std::string("Cannot read the stored password: ") + error.what(), Util::LogWarning);
            return {};
        }
    };
    switch (*service) {
    case Service::TIDAL:
        client->login(userName.value_or(""), "", registry->signInFailureWrapper(*service, handler));
        break;
    case Service::HRA:
    case Service::Qobuz: {
        const std::string stored = password();
        // With a user name and a password both services log in directly. If either is missing, HRA
        // fails at once without asking the service, while Qobuz logs in with an empty password and
        // its failure wrapper.
        if (userName && !stored.empty())
            client->login(*userName, stored, handler);
        else if (*service == Service::HRA)
            handler(false, "");
        else  // Qobuz signs in without a password on its own
            client->login(userName.value_or(""), "", registry->signInFailureWrapper(*service, handler));
        break;
    }
    }
}

bool AppController::isSigningIn(Service service) const
{
    return m_signingIn.count(service) != 0;
}

void AppController::m_onStreamingSignInResult(Service service, bool ok, const std::string& message,
                                              const OnlineCompletion& completion)
{
    // Comes before the early return below, so a result that arrives without preferences or
    // registry does not leave the service marked as signing in.
    m_signingIn.erase(service);
    if (!preferences || !onlineRegistry) return;
    if (ok) {
        onStreamingServiceConnected(service);
    } else {
        const std::string name = std::string(Streaming::serviceDisplayName(service));
        // The two texts are filled differently: the title through fillPlaceholders, the button
        // through a replacement of its first "{0}" alone.
        const std::string title = Util::fillPlaceholders(localizedString("ErrorLoginStreamingService"), {name});
        const std::string stopTrying =
            replaceFirstPlaceholder(localizedString("StreamingLoginErrorDoNotTryAgainButton"), name);
        showSignInError(*this, title, message, {localizedString("CancelButton"), stopTrying},
                        [weak = weak_from_this(), service](int answer) {
                            // Index 1 is the second button, stopTrying. It leads to
                            // signOutStreamingService, which blanks the stored password even for a
                            // client that is not logged in; any other answer leaves the stored
                            // sign-in as it is.
                            if (answer != 1) return;
                            if (const auto self = weak.lock())
                                self->signOutStreamingService(static_cast<int>(service), true, noAnswer);
                        });
    }
    completion(ok, message);
}

// Reached after a fresh sign-in and also when signInStreamingService finds the client logged in
// already. The library and the playlists are refreshed with separate answers, and a failed one is
// dropped without a word, so the sidebar section waits for a library refresh that worked.
void AppController::onStreamingServiceConnected(Service service)
{
    const auto client = onlineRegistry ? onlineRegistry->client(service) : nullptr;
    if (!client) return;
    if (preferences) client->setStreamingQuality(preferences->getStreamingQuality(service));
    const std::weak_ptr<AppController> weak = weak_from_this();
    client->refreshUserLibrary(
        [weak, service](bool ok) {
            if (!ok) return;
            Dispatch::runOnMain([weak, service] {
                if (const auto self = weak.lock()) self->onStreamingLibraryRefreshed(service);
            });
        },
        [weak, service](bool ok) {
            if (!ok) return;
            Dispatch::runOnMain([weak, service] {
                if (const auto self = weak.lock()) self->onStreamingPlaylistsRefreshed(service);
            });
        });
    // The settings follow the sign-in itself and do not wait for either refresh.
    if (streamingSettings) streamingSettings->update();
    if (remoteControl) remoteControl->sendSettingsReload("streaming");
}

void AppController::onStreamingLibraryRefreshed(Service service)
{
    // A repeated refresh adds no second section, because a service already in the sidebar is left
    // alone; the remote clients are told again each time.
    addStreamingServiceSection(service);
    if (!remoteControl) return;
    remoteControl->sendStreamingServicesStatus();
    reloadViews(*remoteControl, kServiceLibraryKinds);
}

void AppController::onStreamingPlaylistsRefreshed(Service)
{
    // The playlists panel shows streaming playlists once it exists; the stand-in has none.
}

// A client that is logged in is signed out in two steps: what the user sees of the service goes
// now, and the stored credentials go in m_onStreamingSignOutResult once the service has answered.
void AppController::signOutStreamingService(int serviceNumber, bool revoke, OnlineCompletion completion)
{
    if (!completion) completion = noAnswer;
    const auto service = Streaming::serviceFromNumber(serviceNumber);
    if (!service) {
        completion(false, "");
        return;
    }
    const auto client = onlineRegistry ? onlineRegistry->client(*service) : nullptr;
    // Without a session there is nobody to ask, so the stored password is blanked on the spot and
    // the sign-out counts as done.
    if (!client || !client->isLoggedIn()) {
        if (preferences) preferences->setStreamingPassword(*service, "");
        m_sendStreamingStatus();
        completion(true, "");
        return;
    }
    // Playback stops before the logout is sent, so the player is not left streaming over a session
    // that is being closed. The section goes at the same time, without waiting for the answer.
    m_stopStreamingPlayback(*service);
    if (services && services->sourceList) services->sourceList->removeServiceSection(*service);
    client->logout(revoke, [weak = weak_from_this(), service = *service, completion](bool ok, const std::string& message) {
        // The local credentials go whatever the service says; a revoke it refused is only logged.
        if (!ok)
            logMessage("Sign-out of " + std::string(Streaming::serviceDisplayName(service)) +
                           ": the service did not confirm: " + message,
                       Util::LogWarning);
        // The success flag is not passed on: the clean-up is the same whether the service
        // confirmed or refused.
        Dispatch::runOnMain([weak, service, completion] {
            if (const auto self = weak.lock()) self->m_onStreamingSignOutResult(service, completion);
        });
    });
}

// The callback handed out can outlive the controller and be called from another thread: it holds
// the controller weakly and leaves the work to the main queue.
std::function<void(Service)> AppController::endedSessionSignOut()
{
    return [weak = weak_from_this()](Service service) {
        Dispatch::runOnMain([weak, service] {
            if (const auto self = weak.lock()) self->signOutEndedSession(service);
        });
    };
}

void AppController::signOutEndedSession(Service service)
{
    logMessage("Sign-out of " + std::string(Streaming::serviceDisplayName(service)) +
                   ": the service ended the session and it could not be renewed",
               Util::LogWarning);
    // The service has ended the session itself, so no revoke is asked for. The empty completion is
    // replaced by noAnswer.
    signOutStreamingService(static_cast<int>(service), false, {});
}

// Stops the player only when the track now playing comes from the given service; a track from
// another source plays on.
void AppController::m_stopStreamingPlayback(Service service)
{
    if (!services || !services->playbackController || !services->playbackController->playQueue) return;
    const auto playing = services->playbackController->playQueue->playingTrack();
    if (!playing || playing->service != service) return;
    // An exception is logged and goes no further, because the callers still have to remove the
    // section and log out or replace the clients.
    try {
        services->playbackController->stop();
        services->playbackController->reportProblem(PlaybackProblem::signedOut,
                                                    std::string(Streaming::serviceDisplayName(service)));
    } catch (const std::exception& error) {
        logMessage(std::string("Stopping playback before the sign-out failed: ") + error.what(), Util::LogError);
    }
}

// Returns false, with clients and playback untouched, when applyOnlineServiceSettings reports no
// change. Otherwise the old clients are taken down, new ones made and the start-up sign-in run
// again.
bool AppController::applyOnlineServiceSettingsChange()
{
    if (!applyOnlineServiceSettings()) return false;
    logMessage("The online service settings changed: the services sign in again over them", Util::LogInfo);
    if (onlineRegistry) {
        // This is not a sign-out: no logout is sent and no stored credentials are cleared, since
        // startOnlineServices needs them below to sign in again.
        for (const Service service : {Service::Qobuz, Service::TIDAL, Service::HRA}) {
            const auto client = onlineRegistry->client(service);
            if (!client || !client->isLoggedIn()) continue;
            m_stopStreamingPlayback(service);
            if (services && services->sourceList) services->sourceList->removeServiceSection(service);
        }
        // Replaced after the loop, because the old clients are the ones that know which services
        // were logged in.
        onlineRegistry->replaceClients();
    }
    // The reports of played tracks go through the new Last.fm client.
    if (services && services->playbackController && services->playbackController->trackChangeReporter &&
        services->streamingRegistry)
        services->playbackController->trackChangeReporter->setLastfm(services->streamingRegistry->lastfmClient());
    if (streamingSettings) streamingSettings->update();
    if (remoteControl) {
        remoteControl->sendStreamingServicesStatus();
        remoteControl->sendSettingsReload("streaming");
        reloadViews(*remoteControl, kSignedOutKinds);
    }
    // Comes last, so the sign-ins run over the replaced clients and after the remote views were
    // told to drop the old content.
    startOnlineServices();
    return true;
}

void AppController::m_onStreamingSignOutResult(Service service, const OnlineCompletion& completion)
{
    if (preferences) {
        // Runs on the main queue after the service's answer, whichever way it went. The stored
        // name and password are cleared before the settings and the remote clients are refreshed,
        // so neither reads the old account.
        preferences->setStreamingUsername(service, "");
        preferences->setStreamingPassword(service, "");
    }
    if (streamingSettings) streamingSettings->update();
    if (remoteControl) {
        remoteControl->sendStreamingServicesStatus();
        remoteControl->sendSettingsReload("streaming");
        reloadViews(*remoteControl, kSignedOutKinds);
    }
    // Reports success even when the service refused, because the local sign-out is complete by
    // now.
    completion(true, "");
}

void AppController::addStreamingServiceSection(Service service)
{
    if (!services || !services->sourceList) return;
    auto& entries = services->sourceList->entries;
    // The check keeps one section per service: a library refresh happens again on later sign-ins,
    // and each one comes through here.
    const bool present = std::any_of(entries.begin(), entries.end(), [&](const Data::SourceListItem& item) {
        return item.type == Data::SourceListKind::streaming && item.service == service;
    });
    if (present) return;
    const std::string name = std::string(Streaming::serviceDisplayName(service));
    Data::SourceListItem section;
    section.displayName = upperCased(name);
    section.tooltip = localizedString("Tooltip_Sourcelist_Streamingservice", true);
    section.searchTooltip = Util::fillPlaceholders(localizedString("Tooltip_Sourcelist_Streamingservice_Search", true), {name});
    section.type = Data::SourceListKind::streaming;
    section.service = service;
    // Expanded without preferences, as it is for a service with no stored value.
    section.expanded = preferences ? sectionExpanded(*preferences, service) : true;
    // Without a client the section is still added, but with no children and with its default
    // navigation target.
    if (const auto client = onlineRegistry ? onlineRegistry->client(service) : nullptr)
        section.children = client->homeSources();
    // Each child navigates under its own name and carries the section's upper-case name as its
    // root, for example "QOBUZ" for a service shown as "Qobuz".
    for (auto& child : section.children) {
        child.navItem.name = child.displayName;
        child.navItem.rootName = section.displayName;
    }
    // Selecting the section opens its first child's page. Taken after the loop, so the copy
    // carries the names set there.
    if (!section.children.empty()) section.navItem = section.children.front().navItem;
    // Appended before the two calls below, which work on the sidebar with this section in it.
    entries.push_back(std::move(section));
    // The service's shortcuts can be checked now that its section is there.
    services->sourceList->applySourceOrder(false);
    services->sourceList->refreshPlaylistShortcuts(true);
}

// Adds the radio favourites, the radio section and the podcast section together, once. A later
// call finds the radios there, adds nothing, and still orders the sidebar and tells the remote
// clients.
void AppController::addRadioAndPodcastSections()
{
    using Data::NavViewType;
    using Data::SourceListKind;
    auto sidebar = services ? services->sourceList : nullptr;
    if (!sidebar) return;
    auto& entries = sidebar->entries;
    const auto hasKind = [&](SourceListKind kind) {
        return std::any_of(entries.begin(), entries.end(), [&](const auto& item) { return item.type == kind; });
    };
    // This iterator, and the reference to its children taken below, are used before the first
    // push_back into `entries`, which may invalidate them. Code that needs My Music after that has
    // to look it up again.
    const auto myMusic = std::find_if(entries.begin(), entries.end(),
                                      [](const auto& item) { return item.type == SourceListKind::myMusic; });
    // The one check for radios covers all three additions. Without a My Music section none is
    // made, since the favourites entry needs a parent and its name.
    if (!hasKind(SourceListKind::radios) && myMusic != entries.end()) {
        Data::SourceListItem favourites;
        favourites.displayName = localizedString("SourceListRadios");
        favourites.tooltip = localizedString("Tooltip_Sourcelist_Mymusic_Radios", true);
        favourites.navItem.name = favourites.displayName;
        favourites.navItem.rootName = myMusic->displayName;
        favourites.navItem.viewType = NavViewType::radiosFavorites;
        favourites.icon = Data::SourceListIcon::favorite;
        auto& children = myMusic->children;
        // The entry goes before the first special child or the playlists page: among albums,
        // tracks and playlists it lands at index 2. With no such child the search gives end() and
        // the entry is appended.
        const auto before = std::find_if(children.begin(), children.end(), [](const Data::SourceListItem& child) {
            return child.specialType != Data::SourceListSpecialType::none ||
                   child.navItem.viewType == NavViewType::playlistsBrowse;
        });
        children.insert(before, std::move(favourites));

        Data::SourceListItem radios;
        radios.displayName = localizedString("SourceListRadios");
        radios.tooltip = localizedString("Tooltip_Sourcelist_Radios", true);
        radios.searchTooltip = localizedString("Tooltip_Sourcelist_Radios_Search", true);
        radios.type = SourceListKind::radios;
        // Collapsed without preferences, where a streaming section would be expanded.
        radios.expanded = preferences && preferences->getSourceListItemExpanded(static_cast<int>(SourceListKind::radios));
        radios.accessoryButton = Data::SourceListAccessoryButton::plus;
        // The numbers are ids handed to the page, not positions, which is why they run 0, 1, 4, 2,
        // 3; reordering the rows must leave each id with its key.
        radios.children = {radioChild("RadioSourceLocal", NavViewType::radiosBrowse, 0, false, radios.displayName),
                           radioChild("RadioSourceHighQuality", NavViewType::radiosBrowse, 1, false, radios.displayName),
                           radioChild("RadioSourceByGenre", NavViewType::radiosSelection, 4, false, radios.displayName),
                           radioChild("RadioSourceByLocation", NavViewType::radiosSelection, 2, false, radios.displayName),
                           radioChild("RadioSourceByLanguage", NavViewType::radiosSelection, 3, false, radios.displayName)};
        radios.navItem = radios.children.front().navItem;
        entries.push_back(std::move(radios));

        Data::SourceListItem podcasts;
        podcasts.displayName = localizedString("SourceListPodcasts");
        podcasts.tooltip = localizedString("Tooltip_Sourcelist_Podcasts", true);
        podcasts.searchTooltip = localizedString("Tooltip_Sourcelist_Podcasts_Search", true);
        podcasts.type = SourceListKind::podcasts;
        podcasts.expanded = preferences && preferences->getSourceListItemExpanded(static_cast<int>(SourceListKind::podcasts));
        // The same keys and ids as the radio rows for location (2) and language (3); the true
        // option marks them as podcast entries.
        podcasts.children = {radioChild("RadioSourceByLocation", NavViewType::radiosSelection, 2, true, podcasts.displayName),
                             radioChild("RadioSourceByLanguage", NavViewType::radiosSelection, 3, true, podcasts.displayName)};
        podcasts.navItem = podcasts.children.front().navItem;
        entries.push_back(std::move(podcasts));
    }
    // Outside the check above, so the stored order is applied even when no section was added.
    sidebar->applySourceOrder(true);
    if (!remoteControl) return;
    remoteControl->sendStreamingServicesStatus();
    reloadViews(*remoteControl, kRadioKinds);
}

// --- start-up sign-in, radio directory and Last.fm ----------------------------------------

void AppController::startOnlineServices()
{
    const auto registry = onlineRegistry;
    if (!registry) return;
    const std::weak_ptr<AppController> weak = weak_from_this();
    if (const auto directory = registry->radioDirectory())
        directory->request(1, [weak](bool ok, const std::string& message) {
            Dispatch::runOnMain([weak, ok, message] {
                if (const auto self = weak.lock()) self->onRadioDirectorySignInResult(ok, message);
            });
        });
    registry->fetchAuthorizationStatus([weak](bool ok) {
        // Without a status no stored sign-in is tried and no popup is shown.
        if (!ok) return;
        Dispatch::runOnMain([weak] {
            if (const auto self = weak.lock()) self->signInStoredServices();
        });
    });
}

void AppController::signInStoredServices()
{
    const auto registry = onlineRegistry;
    if (!registry) return;
    // The sign-ins run side by side, each with its own time limit and outcome. noAnswer is enough
    // here, as a failure is shown by the result step.
    for (const Service service : {Service::Qobuz, Service::TIDAL, Service::HRA})
        if (registry->hasCredentials(service)) signInStreamingService(static_cast<int>(service), noAnswer);
    if (registry->lastfmAuthorized()) signInLastfm(noAnswer);
}

void AppController::onRadioDirectorySignInResult(bool ok, const std::string& message)
{
    const auto directory = onlineRegistry ? onlineRegistry->radioDirectory() : nullptr;
    if (ok) {
        // A fault said before is said again should it come back.
        if (Util::UserDefaults::hasValue(kRadioDirectoryFaultSaidSetting))
            Util::UserDefaults::removeValue(kRadioDirectoryFaultSaidSetting);
        if (!directory) return;
        // The sidebar sections wait for the favourite radios to load; if that fails they are not
        // added.
        directory->refreshFavoriteRadios([weak = weak_from_this()](bool loaded) {
            if (!loaded) return;
            Dispatch::runOnMain([weak] {
                if (const auto self = weak.lock()) self->addRadioAndPodcastSections();
            });
        });
        return;
    }
    // The remote clients and the shown pages are updated at each failure, before the check that
    // keeps a known fault from being said again.
    if (remoteControl) {
        remoteControl->sendStreamingServicesStatus();
        reloadViews(*remoteControl, kRadioKinds);
    }
    // The pages the directory feeds say it is not signed in.
    reloadShownPageLists({Data::NavViewType::radiosFavorites, Data::NavViewType::globalSearch,
                          Data::NavViewType::searchRadios});
    // Said in words, once: a host that fails the same way at every start is not said again
    // until something changed (another host, another fault, or a sign-in that worked).
    const RadioDirectoryFault fault = radioDirectoryFault(Net::onlineServiceHost(), message);
    if (Util::UserDefaults::getString(kRadioDirectoryFaultSaidSetting) == fault.key) {
        logMessage("Radio directory: " + fault.text + " (said at an earlier start)", Util::LogWarning);
        return;
    }
    // The key is not stored here: showRadioDirectoryFault writes it when the notice appears, which
    // may be after the welcome sheet has closed.
    showRadioDirectoryFault(weak_from_this(), fault, false);
}

void AppController::signInLastfm(OnlineCompletion completion)
{
    if (!completion) completion = noAnswer;
    const auto registry = onlineRegistry;
    const auto client = registry ? registry->lastfmClient() : nullptr;
    if (!client) {
        completion(false, "");
        return;
    }
    if (client->isLoggedIn()) return;
    // The same race as for a streaming service: the answer and the time limit share this flag on
    // the main queue, and whichever comes second is dropped.
    const auto settled = std::make_shared<bool>(false);
    OnlineCompletion handler = [weak = weak_from_this(), completion, settled](bool ok, const std::string& message) {
        Dispatch::runOnMain([weak, completion, ok, message, settled] {
            if (std::exchange(*settled, true)) return;
            if (const auto self = weak.lock()) self->m_onLastfmSignInResult(ok, message, completion);
        });
    };
    Dispatch::runOnMainAfter(signInTimeLimit, [weak = weak_from_this(), completion, settled] {
        if (std::exchange(*settled, true)) return;
        logMessage("Last.fm did not answer the sign-in in time", Util::LogWarning);
        if (const auto self = weak.lock()) self->m_onLastfmSignInResult(false, "", completion);
    });
    // The handler can be moved because it is not used again; the timer above has its own copy of
    // the completion.
    client->login(registry->lastfmAuthorized() ? "1" : "", "", registry->lastfmFailureWrapper(std::move(handler)));
}

void AppController::m_onLastfmSignInResult(bool ok, const std::string& message, const OnlineCompletion& completion)
{
    if (!preferences || !onlineRegistry) return;
    // A failure offers one button and its answer does nothing, so no sign-out can follow from it,
    // unlike with a streaming service.
    if (!ok)
        showSignInError(*this, localizedString("ErrorLoginLastfm"), message, {localizedString("CancelButton")}, [](int) {});
    else {
        m_sendStreamingStatus();
        // A shown settings page shows the account signed in.
        reloadShownPageLists({Data::NavViewType::settings});
    }
    completion(ok, message);
}

void AppController::signOutLastfm(bool revoke, OnlineCompletion completion)
{
    if (!completion) completion = noAnswer;
    const auto client = onlineRegistry ? onlineRegistry->lastfmClient() : nullptr;
    // With no session the status is still sent, so a remote client that asked for the sign-out
    // gets the current state, and the call counts as a success.
    if (!client || !client->isLoggedIn()) {
        m_sendStreamingStatus();
        completion(true, "");
        return;
    }
    // As with a streaming service, a refusal is logged and the local steps run all the same.
    client->logout(revoke, [weak = weak_from_this(), completion](bool ok, const std::string& message) {
        if (!ok) logMessage("Last.fm sign-out: the service did not confirm: " + message, Util::LogWarning);
        Dispatch::runOnMain([weak, completion] {
            if (const auto self = weak.lock()) self->m_onLastfmSignOutResult(completion);
        });
    });
}

// Runs on the main queue, as it touches the shown page. It has no failure case, so the completion
// reports success once the remote clients and a shown settings page are up to date.
void AppController::m_onLastfmSignOutResult(const OnlineCompletion& completion)
{
    m_sendStreamingStatus();
    reloadShownPageLists({Data::NavViewType::settings});
    completion(true, "");
}

}  // namespace Corvelane::Controller
