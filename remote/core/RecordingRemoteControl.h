#pragma once
// Stands in for the remote server until it exists: keeps every event it would have sent, so
// the start-up can be driven and checked without a network.

#include "remote/core/RemoteControl.h"

#include <mutex>

namespace Corvelane::Remote {

class RecordingRemoteControl final : public RemoteControl, public Server {
public:
    struct Event {
        std::string kind;  // "phase", "show", "close", "progress", "status", "reload", "settings", "stop"
        PopupType type = PopupType::Alert;
        std::string title;
        std::string text;
        std::string html;
        std::vector<std::string> buttons;
        std::int64_t total = 0;
        std::int64_t current = 0;
        int phase = 0;  // also the content kind of "reload"
    };

    void setStartupPhase(int phase) override;
    Server& server() override { return *this; }
    void showPopup(PopupType type, const std::string& title, const std::string& text,
                   const std::vector<std::string>& buttons, bool showAgainOption, const std::string& html) override;
    void closePopup() override;
    void updatePopupProgress(std::int64_t total, std::int64_t current, const std::string& text) override;
    void sendStreamingServicesStatus() override;
    void reloadViewsOfKind(int kind) override;
    void sendSettingsReload(const std::string& page) override;
    void stopServer() override;

    std::vector<Event> events() const;
    int startupPhase() const;

private:
    void m_record(const std::string& kind, int value = 0, const std::string& text = {});
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    int m_phase = 0;
};

}  // namespace Corvelane::Remote
