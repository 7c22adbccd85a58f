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

    // Pairing. Main thread unless said.
    // Shows the code for the device (replacing any pending pairing). Main thread.
    void beginPairing(const std::string& uuid, const std::string& name);
    // The new key when the code (or the no-code setting) lets the device pair; empty when
    // refused. Refused codes count; too many, or an expired pairing, end it. Any thread.
    std::string completePairing(const std::string& uuid, int code);
    bool pairingPending() const;
    // Tests: the code shown now (0 when none).
    int pendingPairingCode() const;
    // "initiate" came too soon after the last one. Any thread.
    bool initiateTooSoon();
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
    void m_endPairing(bool closeAlert);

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

    struct PendingPairing {
        std::string uuid;  // empty: none
        int code = 0;
        int refused = 0;
        std::chrono::steady_clock::time_point expires;
        std::uint64_t generation = 0;
    };
    mutable std::mutex m_pairingMutex;
    PendingPairing m_pairing;
    std::optional<std::chrono::steady_clock::time_point> m_lastInitiate;

    mutable std::recursive_mutex m_mutex;
    std::map<std::string, Data::NavItem> m_lastNavItems;
};

}  // namespace Corvelane::Remote
