// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's one remote control: keeps the start-up phase, the popup remote clients
// are shown, the pending pairing and the pages each device showed last, and starts and stops
// the server (a new RemoteServer per start). Outlives every server.

#include "remote/core/RemoteControl.h"
#include "remote/core/RemoteHost.h"
#include "remote/core/RemoteServer.h"

#include "foundation/records/NavItem.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace Corvelane::Remote {

class PairedDeviceTable;

class NetworkRemoteControl final : public RemoteControl,
                                   public Server,
                                   public std::enable_shared_from_this<NetworkRemoteControl> {
public:
    static std::shared_ptr<NetworkRemoteControl> create(RemoteHost host, RemoteServerOptions options = {});
    ~NetworkRemoteControl() override;

    // Starts the server unless it runs. Main thread.
    void startServer();
    // Stops the server and saves each device's last page. Main thread.
    void stopServer() override;
    // The running server, or null. Any thread.
    std::shared_ptr<RemoteServer> currentServer() const;

    // RemoteControl. Main thread (the start-up sequence).
    void setStartupPhase(int phase) override;
    Server& server() override { return *this; }
    int startupPhase() const { return m_phase.load(); }

    // Server: the popup mirror. Main thread.
    void showPopup(PopupType type, const std::string& title, const std::string& text,
                   const std::vector<std::string>& buttons, bool showAgainOption, const std::string& html) override;
    void closePopup() override;
    void updatePopupProgress(std::int64_t total, std::int64_t current, const std::string& text) override;
    void setPopupButtons(const std::vector<std::string>& buttons) override;
    void updatePopupText(const std::string& text) override;
    void endPopupProgress(const PopupResultTexts& texts) override;
    void sendOverlayMessage(const std::string& text) override;
    void sendStackViewType(int favoriteKind) override;
    void sendCertifiedDevicePopup(const std::string& frame) override;
    // The popup a connecting client is shown, if one is open. Any thread.
    // `change` receives the count of openings and closings the answer is as of.
    std::optional<PopupSnapshot> popupSnapshot(std::uint64_t* change = nullptr) const;

    // S: the given status (or the last one) with the queue's shuffle, loop and actions; the
    // given status is kept even when nothing is sent. Any thread.
    void sendPlayStatus(std::optional<int> status, bool shuffle, int loopMode, unsigned allowedActions);

    // Pairing. Each address a device asks from has a pairing of its own; the alerts come on
    // screen one at a time, in the order asked, so no address ends or holds back another's.
    // Main thread unless said.
    // How long `source` must still wait before it is heard: while it is refused for wrong
    // codes, and for "initiate" (`initiate`) also its own interval since its last one, or the
    // queue of alerts being full. Nothing: heard now, and an "initiate" noted. Any thread.
    std::optional<std::chrono::seconds> pairingRefusal(const std::string& source, bool initiate);
    // Puts the device's pairing in line for the screen (replacing the one `source` asked
    // for before, and its code when it is on screen). False when the line is full. Main thread.
    bool beginPairing(const std::string& source, const std::string& uuid, const std::string& name);
    // The new key when the code on screen for `source` (or the no-code setting) lets the
    // device pair; empty when refused. Wrong codes count by source: past the bound its
    // pairing ends and the source is refused for a time that grows each time, and the owner
    // is told. An expired pairing never pairs. Any thread.
    std::string completePairing(const std::string& source, const std::string& uuid, int code);
    bool pairingPending() const;
    // Tests: the code shown now (0 when none).
    int pendingPairingCode() const;
    // Forgets every paired device and ends their tokens and connections. Main thread.
    void forgetPairedDevices();
    PairedDeviceTable& pairedDevices() { return *m_paired; }

    // Each device's last page, restored at phase 3 and saved at stop. Any thread.
    std::map<std::string, Data::NavItem> lastNavItems() const;
    void setLastNavItem(const std::string& uuid, const Data::NavItem& item);

    const RemoteHost& host() const { return m_host; }
    // Each client's page and views. Main thread.
    RemoteNavigation& navigation() { return *m_navigation; }
    // Asks every client showing a view of that content kind to fetch it again. Main thread.
    void reloadViewsOfKind(int kind) override;
    void sendViewUpdate(std::int64_t viewId) override;
    // The play-queue views rebuild their next page. Main thread.
    void invalidatePlayQueueViews();
    std::weak_ptr<NetworkRemoteControl> weakSelf() { return weak_from_this(); }

    // The player's events, through the running server. Main thread.
    void sendNowPlaying(const std::string& json) override;
    void sendPlaybackPosition(std::uint32_t seconds) override;
    void sendLoadStatus(const BufferLoadStatus& first, const BufferLoadStatus& second,
                        std::uint64_t songTotalLength) override;
    void sendInfoLine(const std::string& text) override;
    // Any thread.
    void sendHostLoad(double cpu, double ram) override;
    void sendSettingsReload(const std::string& page) override;
    void sendSourceListReload() override;
    void sendBackgroundTaskProgress(const std::string& name, std::optional<double> fraction) override;
    void sendVolume(bool hasVolumeControl, bool mute, double userSetValue, double value, double dbValue) override;
    // N: the sign-in state of every streaming service, to the clients that logged in; built
    // even without a running server. Main thread.
    void sendStreamingServicesStatus() override;

private:
    NetworkRemoteControl(RemoteHost host, RemoteServerOptions options);
    struct PendingPairing {
        std::string source;
        std::string uuid;
        std::string name;
        int code = 0;        // drawn when its alert comes on screen
        bool shown = false;  // only the first of the line is
        std::chrono::steady_clock::time_point expires;
        std::uint64_t generation = 0;
    };
    // What one address did: its last "initiate" and the device name it gave, its wrong codes
    // since its last refusal and how many refusals it earned, and until when it is refused.
    struct PairingSource {
        std::string name;
        std::optional<std::chrono::steady_clock::time_point> lastInitiate;
        int wrongCodes = 0;
        int refusals = 0;
        std::chrono::steady_clock::time_point refusedUntil{};
        std::chrono::steady_clock::time_point lastSeen{};
    };
    std::chrono::steady_clock::time_point m_now() const;
    // Under m_pairingMutex: the record of `source`, made when new (the table kept bounded).
    PairingSource& m_source(const std::string& source, std::chrono::steady_clock::time_point now);
    // Main thread: shows the first pairing of the line when it is not yet on screen, or
    // closes the alert when the line is empty and `closeWhenEmpty`.
    void m_showFirstPairing(bool closeWhenEmpty);

    RemoteHost m_host;
    RemoteServerOptions m_options;
    std::shared_ptr<PairedDeviceTable> m_paired;
    std::shared_ptr<RemoteNavigation> m_navigation;
    std::atomic<int> m_phase{0};
    std::atomic<int> m_lastPlayStatus{0};

    mutable std::mutex m_serverMutex;
    std::shared_ptr<RemoteServer> m_server;

    mutable std::mutex m_popupMutex;
    std::optional<PopupSnapshot> m_popup;
    // Every opening and closing of m_popup, counted.
    std::uint64_t m_popupChanges = 0;

    mutable std::mutex m_pairingMutex;
    // The first is the one on screen (once shown).
    std::deque<PendingPairing> m_pairings;
    std::map<std::string, PairingSource> m_pairingSources;
    std::uint64_t m_pairingGenerations = 0;

    mutable std::recursive_mutex m_mutex;
    std::map<std::string, Data::NavItem> m_lastNavItems;
};

}  // namespace Corvelane::Remote
