// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/core/NetworkRemoteControl.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/records/NavItemJson.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/PairedDeviceTable.h"
#include "remote/core/RemoteSecrets.h"
#include "remote/events/EventJson.h"
#include "remote/events/RemoteEvents.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

namespace Corvelane::Remote {

// Relays application events to remote clients through the current RemoteServer, and keeps the
// state that must outlive one server: phase, popup, pairings and last pages. Event methods copy
// the server pointer under m_serverMutex and call it with that lock released; without a server the
// event is dropped, though popup and play status are still recorded. Pairing runs from
// pairingRefusal through beginPairing and m_showFirstPairing to completePairing, which hands its
// screen work to the main thread. Deferred work holds a weak pointer to this object, so it must be
// owned by a shared_ptr, as this function arranges.
std::shared_ptr<NetworkRemoteControl> NetworkRemoteControl::create(RemoteHost host, RemoteServerOptions options)
{
    return std::shared_ptr<NetworkRemoteControl>(new NetworkRemoteControl(std::move(host), std::move(options)));
}

// The last two members read m_host, not the moved-from parameter, so m_host must stay declared
// before them: members are initialised in the order of their declaration.
NetworkRemoteControl::NetworkRemoteControl(RemoteHost host, RemoteServerOptions options)
    : m_host(std::move(host)),
      m_options(std::move(options)),
      m_paired(std::make_shared<PairedDeviceTable>(m_host.secrets)),
      m_navigation(std::make_shared<RemoteNavigation>(m_host.navigation))
{
}

// Ends the server but saves no pages and drops no navigation clients; only stopServer does that,
// so it has to run first for the pages to be kept.
NetworkRemoteControl::~NetworkRemoteControl()
{
    std::shared_ptr<RemoteServer> server;
    {
        std::lock_guard lock(m_serverMutex);
        // The move leaves m_server null, so currentServer answers null before the stop begins, and
        // nothing that asks for the server during the stop has to wait for this mutex.
        server = std::move(m_server);
    }
    if (server) server->stop();
}

// The returned copy keeps the server object alive for the caller even when stopServer lets go of
// it meanwhile; it may then already be stopped.
std::shared_ptr<RemoteServer> NetworkRemoteControl::currentServer() const
{
    std::lock_guard lock(m_serverMutex);
    return m_server;
}

void NetworkRemoteControl::startServer()
{
    std::shared_ptr<RemoteServer> server;
    {
        std::lock_guard lock(m_serverMutex);
        if (m_server && m_server->running()) return;
        // A server that exists but does not run is started again; a new one is made only when
        // there is none, as after stopServer.
        if (!m_server) m_server = std::make_shared<RemoteServer>(*this, m_options);
        server = m_server;
    }
    server->start();
}

void NetworkRemoteControl::stopServer()
{
    std::shared_ptr<RemoteServer> server;
    {
        std::lock_guard lock(m_serverMutex);
        server = std::move(m_server);
    }
    if (server) server->stop();
    // Every token ended with the server: so do the pages and views opened with them.
    m_navigation->dropClients({});

    // Held from the save to the clear, so a setLastNavItem from another thread lands either in the
    // saved map or in the emptied one, and is not wiped unsaved in between.
    std::lock_guard lock(m_mutex);
    const auto preferences = m_host.preferences ? m_host.preferences() : nullptr;
    if (preferences) {
        try {
            preferences->setLibrarySavedRemoteLastNavItem(m_lastNavItems);
        } catch (const std::exception& e) {
            logMessage(std::string("Remote: cannot save the last pages: ") + e.what(), Util::LogError);
        }
    }
    // Cleared even when the save failed or there are no preferences: setStartupPhase restores only
    // into an empty map, so pages left here would keep the next phase 3 from reading the stored
    // ones.
    m_lastNavItems.clear();
}

void NetworkRemoteControl::reloadViewsOfKind(int kind)
{
    const auto server = currentServer();
    if (!server) return;
    for (const auto& [token, viewId] : m_navigation->viewsOfKind(kind))
        server->sendViewReload(token, static_cast<std::uint64_t>(viewId));
}

void NetworkRemoteControl::sendViewUpdate(std::int64_t viewId)
{
    const auto server = currentServer();
    if (!server) return;
    // A view that no client holds has no token, and nothing is sent.
    if (auto token = m_navigation->clientOfView(viewId))
        server->sendViewReload(*token, static_cast<std::uint64_t>(viewId));
}

void NetworkRemoteControl::invalidatePlayQueueViews()
{
    m_navigation->invalidatePlayQueueViews();
}

void NetworkRemoteControl::setStartupPhase(int phase)
{
    m_phase = phase;
    if (phase == 3) {
        std::lock_guard lock(m_mutex);
        // Pages noted before phase 3 win over the stored ones: with even one entry present,
        // nothing is restored.
        if (m_lastNavItems.empty()) {
            std::map<std::string, Data::NavItem> restored;
            try {
                const auto preferences = m_host.preferences ? m_host.preferences() : nullptr;
                const std::string text = preferences ? preferences->getValue("LibrarySavedRemoteLastNavItem") : "";
                rapidjson::Document document;
                Platform::parseJsonText(document, text);
                // Text that is empty, malformed or not an object simply restores nothing; start-up
                // goes on without the pages.
                if (!document.HasParseError() && document.IsObject()) {
                    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
                        // One bad entry costs only its own device's page; the other devices'
                        // entries are still read.
                        if (!member->value.IsObject()) continue;
                        restored[std::string(member->name.GetString(), member->name.GetStringLength())] =
                            Data::navItemFromJson(member->value);
                    }
                }
            } catch (const std::exception&) {
                // An exception midway drops what was read so far, so the map is restored whole or
                // left empty.
                restored.clear();
            }
            m_lastNavItems = std::move(restored);
        }
    }
    if (const auto server = currentServer()) {
        server->sendStartupPhase(phase);
        // The phase is read again because it may have moved on while the phase message went out;
        // clients are then not announced for a phase that is over.
        if (phase == 3 && m_phase.load() == 3) server->notifyClientsChanged();
    }
}

void NetworkRemoteControl::showPopup(PopupType type, const std::string& title, const std::string& text,
                                     const std::vector<std::string>& buttons, bool showAgainOption,
                                     const std::string& html)
{
    PopupSnapshot popup;
    popup.kind = static_cast<int>(type);
    popup.title = title;
    popup.text = text;
    popup.html = html;
    popup.buttons = buttons;
    popup.canBeDisabled = showAgainOption;
    std::uint64_t change = 0;
    {
        std::lock_guard lock(m_popupMutex);
        // Recorded before it is sent, so a client connecting in between finds the popup in its
        // snapshot. The count is raised under the same lock, which ties each number to one state
        // of m_popup and lets a snapshot and an event be put in order.
        m_popup = popup;
        change = ++m_popupChanges;
    }
    if (const auto server = currentServer())
        server->sendPopupEvent(popupShowEvent(popup, Util::localizedString("WarningPopupNotShowOption")), change);
}

void NetworkRemoteControl::closePopup()
{
    std::uint64_t change = 0;
    {
        std::lock_guard lock(m_popupMutex);
        m_popup.reset();
        // Counted even when no popup was open, so a close event always carries a newer number than
        // the opening before it.
        change = ++m_popupChanges;
    }
    if (const auto server = currentServer()) server->sendPopupEvent(popupCloseEvent(), change);
}

void NetworkRemoteControl::updatePopupProgress(std::int64_t total, std::int64_t current, const std::string& text)
{
    {
        std::lock_guard lock(m_popupMutex);
        // Progress with no popup recorded is still sent but leaves nothing for later clients. The
        // change count stays as it is, since it follows openings and closings only.
        if (m_popup) {
            m_popup->progressTotal = total;
            m_popup->progressCurrent = current;
            m_popup->progressText = text;
        }
    }
    if (const auto server = currentServer()) server->sendPopupEvent(popupProgressEvent(total, current, text));
}

void NetworkRemoteControl::setPopupButtons(const std::vector<std::string>& buttons)
{
    {
        // A client that connects later is shown the buttons as they are now.
        std::lock_guard lock(m_popupMutex);
        if (m_popup) m_popup->buttons = buttons;
    }
    if (const auto server = currentServer()) server->sendPopupEvent(popupButtonsEvent(buttons));
}

void NetworkRemoteControl::updatePopupText(const std::string& text)
{
    {
        std::lock_guard lock(m_popupMutex);
        if (m_popup) m_popup->text = text;
    }
    if (const auto server = currentServer()) server->sendPopupEvent(popupTextEvent(text));
}

// Only sends: the recorded popup keeps its last progress values, and a client connecting
// afterwards gets those from popupSnapshot, without the result texts.
void NetworkRemoteControl::endPopupProgress(const PopupResultTexts& texts)
{
    if (const auto server = currentServer())
        server->sendPopupEvent(popupEndProgressEvent(texts.above, texts.result, texts.bottom));
}

void NetworkRemoteControl::sendOverlayMessage(const std::string& text)
{
    if (const auto server = currentServer()) server->sendOverlayMessage(text);
}

void NetworkRemoteControl::sendStackViewType(int favoriteKind)
{
    if (const auto server = currentServer()) server->sendStackViewType(favoriteKind);
}

// The frame comes ready made and is not recorded, so popupSnapshot never offers it to a client
// that connects later.
void NetworkRemoteControl::sendCertifiedDevicePopup(const std::string& frame)
{
    if (const auto server = currentServer()) server->sendPopupEvent(frame);
}

std::optional<PopupSnapshot> NetworkRemoteControl::popupSnapshot(std::uint64_t* change) const
{
    std::lock_guard lock(m_popupMutex);
    // Read under the same lock as the popup, so count and answer belong together. The count is
    // written even when no popup is open.
    if (change) *change = m_popupChanges;
    return m_popup;
}

void NetworkRemoteControl::sendPlayStatus(std::optional<int> status, bool shuffle, int loopMode, unsigned allowedActions)
{
    // Without a status the last given one is repeated, 0 until there was any. For example, status
    // 2 given in phase 1 is sent to nobody but remembered; a call without a status in phase 3 then
    // writes 2.
    const int written = status ? *status : m_lastPlayStatus.load();
    if (m_phase.load() == 3) {
        if (const auto server = currentServer())
            server->broadcast(playStatusEvent(written, shuffle, loopMode, allowedActions),
                              RemoteServer::Audience::AuthenticatedWhenReady);
    }
    if (status) m_lastPlayStatus = *status;
}

// ---------------------------------------------------------------------------------------
// Pairing

std::chrono::steady_clock::time_point NetworkRemoteControl::m_now() const
{
    // Refusals, intervals and expiry times all read this clock. The delayed call in
    // m_showFirstPairing does not follow it, so a clock set through the options moves the
    // deadlines but not that timer.
    return m_options.clock ? m_options.clock() : std::chrono::steady_clock::now();
}

NetworkRemoteControl::PairingSource& NetworkRemoteControl::m_source(const std::string& source,
                                                                    std::chrono::steady_clock::time_point now)
{
    // Bounded: past the cap the address heard from longest ago goes, unless it is refused
    // now (forgetting it would lift its refusal).
    static constexpr std::size_t kMaxSources = 1024;
    // Only an address not yet in the table can push another out; a known one is found again
    // without the scan, however full the table is.
    if (m_pairingSources.size() >= kMaxSources && !m_pairingSources.count(source)) {
        auto oldest = m_pairingSources.end();
        for (auto it = m_pairingSources.begin(); it != m_pairingSources.end(); ++it)
            if (it->second.refusedUntil <= now && (oldest == m_pairingSources.end() || it->second.lastSeen < oldest->second.lastSeen))
                oldest = it;
        if (oldest != m_pairingSources.end()) m_pairingSources.erase(oldest);
    }
    // A new record starts with no wrong codes and a refusal time at the clock's epoch, which
    // counts as not refused. References into a std::map survive other insertions and erasures, so
    // callers may keep this one while they hold the mutex.
    auto& record = m_pairingSources[source];
    record.lastSeen = now;
    return record;
}

namespace {

std::chrono::seconds wholeSecondsUntil(std::chrono::steady_clock::duration left)
{
    return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(left));
}

}  // namespace

std::optional<std::chrono::seconds> NetworkRemoteControl::pairingRefusal(const std::string& source, bool initiate)
{
    const auto now = m_now();
    std::lock_guard lock(m_pairingMutex);
    auto& record = m_source(source, now);
    // Checked first, and for every kind of request: a refused address gets the same answer for a
    // code as for a new "initiate".
    if (now < record.refusedUntil) return wholeSecondsUntil(record.refusedUntil - now);
    if (!initiate) return std::nullopt;
    // With an interval of 10 seconds and the last "initiate" 3.5 seconds ago, 6.5 are left and the
    // answer is 7.
    if (record.lastInitiate && now - *record.lastInitiate < m_options.initiateInterval)
        return wholeSecondsUntil(m_options.initiateInterval - (now - *record.lastInitiate));
    // An address already in line takes no further place, as beginPairing reuses its entry, so a
    // full line does not hold it back.
    const bool waiting = std::any_of(m_pairings.begin(), m_pairings.end(),
                                     [&](const PendingPairing& pairing) { return pairing.source == source; });
    if (!waiting && m_pairings.size() >= m_options.maxPendingPairings)
        return wholeSecondsUntil(m_options.initiateInterval);
    // Noted only when the request is let through; asking too early does not make the wait longer.
    record.lastInitiate = now;
    return std::nullopt;
}

bool NetworkRemoteControl::beginPairing(const std::string& source, const std::string& uuid, const std::string& name)
{
    {
        std::lock_guard lock(m_pairingMutex);
        const auto own = std::find_if(m_pairings.begin(), m_pairings.end(),
                                      [&](const PendingPairing& pairing) { return pairing.source == source; });
        // The name is kept with the address as well, because completePairing puts it in the
        // owner's message when the pairing itself may be gone.
        m_source(source, m_now()).name = name;
        if (own != m_pairings.end()) {
            // The address asks again: its own pairing is replaced, in its place in the line.
            own->uuid = uuid;
            own->name = name;
            // For the pairing on screen this makes m_showFirstPairing draw a new code, lifetime
            // and generation. The old code stops matching at once, and the old alert's callbacks
            // no longer find their generation.
            own->shown = false;
        } else {
            // Tested again although pairingRefusal did so: the mutex was free between the two
            // calls, and another address may have taken the last place.
            if (m_pairings.size() >= m_options.maxPendingPairings) return false;
            PendingPairing pairing;
            pairing.source = source;
            pairing.uuid = uuid;
            pairing.name = name;
            m_pairings.push_back(std::move(pairing));
        }
    }
    // The code itself never goes to the log.
    logMessage("Remote App pairing request for device " + logSafe(name), Util::LogInfo);
    // Called with the mutex released, since it locks the same non-recursive mutex. When another
    // pairing is already on screen it returns at once, and the new one waits its turn.
    m_showFirstPairing(false);
    return true;
}

void NetworkRemoteControl::m_showFirstPairing(bool closeWhenEmpty)
{
    std::string name;
    int code = 0;
    // Stays 0 when the line is empty. Real generations start at 1, so 0 can stand for "nothing to
    // show" once the lock is released.
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_pairingMutex);
        if (m_pairings.empty()) {
            if (!closeWhenEmpty) return;
        } else {
            PendingPairing& first = m_pairings.front();
            if (first.shown) return;
            first.code = drawPairingCode();
            first.shown = true;
            // The lifetime counts from the moment the code is shown, so time spent waiting in line
            // takes nothing from it.
            first.expires = m_now() + m_options.pairingLifetime;
            first.generation = generation = ++m_pairingGenerations;
            name = first.name;
            code = first.code;
        }
    }
    if (generation == 0) {
        if (m_host.closePairingAlert) m_host.closePairingAlert();
        return;
    }
    const std::string title = Util::localizedString("RemotePairingTitle");
    // The cut comes after the name is filled in, so a long device name cannot carry the text past
    // the limit.
    const std::string text = cutUtf8(Util::fillPlaceholders(Util::localizedString("RemotePairingText"), {name}), 255);
    auto weak = weak_from_this();
    // Ends the pairing on screen when it is still `generation`; the next in line follows.
    const auto end = [weak, generation](bool closeAlert) {
        const auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->m_pairingMutex);
            // Both the answered alert and the timer call this, in either order. The first removes
            // the pairing; the second finds another generation or an empty line and does nothing,
            // so the next device's pairing is not ended by mistake.
            if (self->m_pairings.empty() || self->m_pairings.front().generation != generation) return;
            self->m_pairings.pop_front();
        }
        self->m_showFirstPairing(closeAlert);
    };
    // An answered alert passes false and asks for no closing; the timer below passes true, since
    // its alert may still be up. Without this hook the pairing still counts as shown and ends with
    // its lifetime.
    if (m_host.showPairingAlert) m_host.showPairingAlert(title, text, pairingCodeText(code), [end] { end(false); });
    // An unanswered pairing does not stay open for guessing: it ends with its lifetime.
    Dispatch::runOnMainAfter(m_options.pairingLifetime, [end] { end(true); });
}

std::string NetworkRemoteControl::completePairing(const std::string& source, const std::string& uuid, int code)
{
    const bool codeRequired = Util::UserDefaults::getInteger("PairingCodeRequiredForRemoteDevice") != 0;
    const auto now = m_now();
    bool endedFirst = false;
    std::optional<std::string> refusedText;
    std::string key;
    {
        std::lock_guard lock(m_pairingMutex);
        auto& record = m_source(source, now);
        // Only the code on screen pairs, and only for the address that asked for it.
        const bool onScreen = !m_pairings.empty() && m_pairings.front().shown && m_pairings.front().source == source;
        // Points into the deque, so it must not be used once the entry is removed below.
        const PendingPairing* shown = onScreen ? &m_pairings.front() : nullptr;
        // Its end on the main thread may come late: the time is the pairing's own.
        const bool expired = shown && now >= shown->expires;
        // Both comparisons take constant time, so the time of the answer does not tell how much of
        // a guess was right. The codes are compared as decimal text.
        const bool matches = shown && !expired && constantTimeEquals(shown->uuid, uuid) &&
                             constantTimeEquals(std::to_string(shown->code), std::to_string(code));
        if (!matches && codeRequired) {
            if (expired) {
                // `expired` implies that the front belongs to this source, so no other address
                // loses its pairing here.
                m_pairings.pop_front();
                endedFirst = true;
            }
            // Any failed try counts: a wrong code, an expired one, or one sent while this address
            // has nothing on screen.
            if (++record.wrongCodes >= m_options.maxPairingAttempts) {
                // No endless guessing: the address is refused for a while, longer each time.
                const auto factor = 1LL << std::min(record.refusals, 20);
                // The base time doubles with each earlier refusal, up to the longest allowed. With
                // a base of one minute the first refusal lasts 1 minute, the second 2 and the
                // fourth 8. The exponent stops at 20, which keeps the shift in range however many
                // refusals there were.
                const auto refusal =
                    std::min<std::chrono::milliseconds>(m_options.pairingRefusal * factor, m_options.longestPairingRefusal);
                record.refusedUntil = now + refusal;
                ++record.refusals;
                // Once the refusal is over the address has its full number of tries again; what
                // carries over is `refusals`, which makes the next refusal longer.
                record.wrongCodes = 0;
                for (auto it = m_pairings.begin(); it != m_pairings.end(); ++it) {
                    if (it->source != source) continue;
                    // Has to be asked before the erase, which invalidates the iterator. Leaving
                    // the loop right after is enough, as beginPairing keeps one pairing per
                    // address.
                    if (it == m_pairings.begin() && it->shown) endedFirst = true;
                    m_pairings.erase(it);
                    break;
                }
                // Rounded up to whole minutes, at least 1: 60 seconds gives 1 and 61 gives 2, so
                // the owner is not told a shorter time than the real one.
                const auto minutes = std::max<long long>(
                    1, std::chrono::duration_cast<std::chrono::minutes>(refusal + std::chrono::seconds(59)).count());
                refusedText = Util::fillPlaceholders(Util::localizedString("RemotePairingGuessesRefused"),
                                                     {cutUtf8(record.name, 64), source, std::to_string(minutes)});
            }
        } else {
            key = makePairingKey();
            // When the key cannot be stored the device gets the same empty answer as a refusal,
            // but no wrong code is counted and its pairing stays in line.
            if (!m_paired->setKey(uuid, key)) return {};
            // `refusals` is left alone: after a successful pairing, a later run of wrong codes
            // still earns a longer refusal than the last one.
            record.wrongCodes = 0;
            for (auto it = m_pairings.begin(); it != m_pairings.end(); ++it) {
                if (it->source != source) continue;
                if (it == m_pairings.begin() && it->shown) endedFirst = true;
                m_pairings.erase(it);
                break;
            }
        }
    }
    if (refusedText)
        logMessage("Remote: pairing requests from " + logSafe(source) + " refused after too many wrong codes",
                   Util::LogWarning);
    // A plain wrong code changes nothing on screen, so it causes no work on the main thread.
    if (!key.empty() || endedFirst || refusedText) {
        // This method may run on any thread, while the alerts belong to the main one. The lambda
        // takes copies of the results and a weak pointer, so it is harmless when the control is
        // gone by then.
        Dispatch::runOnMain([weak = weak_from_this(), paired = !key.empty(), endedFirst, refusedText] {
            const auto self = weak.lock();
            if (!self) return;
            // Runs before the paired branch: it either puts up the next address's alert or closes
            // the one whose pairing just ended.
            if (endedFirst) self->m_showFirstPairing(true);
            if (paired) {
                // The next address's alert, if any, took the screen; otherwise it closed.
                if (!endedFirst && self->m_host.closePairingAlert && !self->pairingPending())
                    self->m_host.closePairingAlert();
                // Sent to the clients only; the recorded popup and its change count are not
                // touched.
                if (const auto server = self->currentServer()) server->sendPopupEvent(popupCloseEvent());
            }
            if (refusedText && self->m_host.tellOwner) self->m_host.tellOwner(*refusedText);
        });
    }
    return key;
}

bool NetworkRemoteControl::pairingPending() const
{
    std::lock_guard lock(m_pairingMutex);
    return !m_pairings.empty();
}

int NetworkRemoteControl::pendingPairingCode() const
{
    std::lock_guard lock(m_pairingMutex);
    // A pairing still waiting in line has no code yet, so it gives 0 as well.
    return !m_pairings.empty() && m_pairings.front().shown ? m_pairings.front().code : 0;
}

void NetworkRemoteControl::forgetPairedDevices()
{
    // Copied before the clear, which would otherwise take away the identifiers needed to end the
    // devices' tokens and connections.
    const auto devices = m_paired->all();
    m_paired->clear();
    std::vector<std::string> uuids;
    for (const auto& [uuid, key] : devices) uuids.push_back(uuid);
    if (uuids.empty()) return;
    if (const auto server = currentServer()) server->revokeDevices(uuids);
}

std::map<std::string, Data::NavItem> NetworkRemoteControl::lastNavItems() const
{
    std::lock_guard lock(m_mutex);
    return m_lastNavItems;
}

void NetworkRemoteControl::setLastNavItem(const std::string& uuid, const Data::NavItem& item)
{
    std::lock_guard lock(m_mutex);
    m_lastNavItems[uuid] = item;
}

// ---------------------------------------------------------------------------------------
// The player's events

void NetworkRemoteControl::sendNowPlaying(const std::string& json)
{
    // Before phase 3 the event is dropped, not queued; the caller has to send it again once the
    // phase is reached.
    if (m_phase.load() != 3) return;
    if (const auto server = currentServer())
        server->broadcast("T" + json, RemoteServer::Audience::AuthenticatedWhenReady);
}

void NetworkRemoteControl::sendPlaybackPosition(std::uint32_t seconds)
{
    if (const auto server = currentServer()) server->sendPlaybackPosition(seconds);
}

void NetworkRemoteControl::sendLoadStatus(const BufferLoadStatus& first, const BufferLoadStatus& second,
                                          std::uint64_t songTotalLength)
{
    if (const auto server = currentServer()) server->sendLoadStatus(first, second, songTotalLength);
}

void NetworkRemoteControl::sendHostLoad(double cpu, double ram)
{
    if (const auto server = currentServer()) server->sendHostLoad(cpu, ram);
}

void NetworkRemoteControl::sendInfoLine(const std::string& text)
{
    if (const auto server = currentServer()) server->sendInfoLine(text);
}

void NetworkRemoteControl::sendSettingsReload(const std::string& page)
{
    // "audio/<sub-page>" reloads one part of the audio page.
    const auto slash = page.find('/');
    // Without a slash the length is npos and the whole string is the page name, so "audio" asks
    // for the full page with no sub-page.
    const auto index = settingsPageIndex(std::string_view(page).substr(0, slash));
    std::optional<unsigned> subPage;
    if (index && slash != std::string::npos) {
        // Only page index 0 has sub-pages. A slash after any other known page, or an unknown part
        // behind it, ends in the warning, and nothing is reloaded in its place.
        subPage = *index == 0 ? audioSettingsSubPageIndex(std::string_view(page).substr(slash + 1)) : std::nullopt;
        if (!subPage) {
            logMessage("Remote settings reload of an unknown page: " + logSafe(page), Util::LogWarning);
            return;
        }
    }
    // Also reached by an unknown page with a slash, as the block above needs a known index, so
    // each bad name is logged once.
    if (!index) {
        logMessage("Remote settings reload of an unknown page: " + logSafe(page), Util::LogWarning);
        return;
    }
    if (const auto server = currentServer()) server->sendSettingsReload(*index, subPage, "");
}

void NetworkRemoteControl::sendSourceListReload()
{
    if (const auto server = currentServer()) server->sendSourceListReload();
}

void NetworkRemoteControl::sendBackgroundTaskProgress(const std::string& name, std::optional<double> fraction)
{
    if (const auto server = currentServer()) server->sendBackgroundTaskProgress(name, fraction);
}

void NetworkRemoteControl::sendStreamingServicesStatus()
{
    // Asked for before looking for a server, so the host's function runs even when nobody is
    // connected. An empty answer, or no such function, sends nothing.
    const std::string status = m_host.streamingServicesStatus ? m_host.streamingServicesStatus() : std::string();
    if (status.empty()) return;
    // Unlike the play status and now-playing events, this one is not held back until phase 3.
    if (const auto server = currentServer()) server->broadcast("N" + status, RemoteServer::Audience::Authenticated);
}

void NetworkRemoteControl::sendVolume(bool hasVolumeControl, bool mute, double userSetValue, double value,
                                      double dbValue)
{
    if (const auto server = currentServer()) server->sendVolume(hasVolumeControl, mute, userSetValue, value, dbValue);
}

}  // namespace Corvelane::Remote
