// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stands in for the remote server until it exists: keeps every event it would have sent, with
// the frame a client would receive, so the start-up can be driven and checked without a network.

#include "remote/core/RemoteControl.h"

#include <mutex>

namespace Corvelane::Remote {

class RecordingRemoteControl final : public RemoteControl, public Server {
public:
    struct Event {
        std::string kind;  // "phase", "show", "close", "progress", "setButtons", "updateText", "endProgress", "overlay",
                           // "favorites", "reload", "status", "settings", "stop",
                           // "certifiedDevice", "backgroundTask", "sourcelist"
        PopupType type = PopupType::Alert;
        std::string title;
        std::string text;
        std::string html;
        std::vector<std::string> buttons;
        std::int64_t total = 0;
        std::int64_t current = 0;
        int phase = 0;
        int viewKind = 0;  // "reload": the content kind; its frames go to each client's own views
        // The event as sent: its letter and compact JSON.
        std::string frame;
    };

    void setStartupPhase(int phase) override;
    Server& server() override { return *this; }
    void showPopup(PopupType type, const std::string& title, const std::string& text,
                   const std::vector<std::string>& buttons, bool showAgainOption, const std::string& html) override;
    void closePopup() override;
    void updatePopupProgress(std::int64_t total, std::int64_t current, const std::string& text) override;
    void setPopupButtons(const std::vector<std::string>& buttons) override;
    void updatePopupText(const std::string& text) override;
    void endPopupProgress(const PopupResultTexts& texts) override;
    void sendOverlayMessage(const std::string& text) override;
    void sendStackViewType(int favoriteKind) override;
    void reloadViewsOfKind(int kind) override;
    void sendStreamingServicesStatus() override;
    void sendSettingsReload(const std::string& page) override;
    void sendSourceListReload() override;
    void stopServer() override;
    void sendCertifiedDevicePopup(const std::string& frame) override;
    void sendBackgroundTaskProgress(const std::string& name, std::optional<double> fraction) override;

    std::vector<Event> events() const;
    // The frames of the events, in order.
    std::vector<std::string> frames() const;
    int startupPhase() const;

private:
    void m_record(Event event);
    void m_record(const std::string& kind, const std::string& text = {});

    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    int m_phase = 0;
};

}  // namespace Corvelane::Remote
