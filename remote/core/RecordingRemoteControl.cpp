#include "remote/core/RecordingRemoteControl.h"

namespace Corvelane::Remote {

void RecordingRemoteControl::setStartupPhase(int phase)
{
    std::lock_guard lock(m_mutex);
    m_phase = phase;
    Event e;
    e.kind = "phase";
    e.phase = phase;
    m_events.push_back(std::move(e));
}

void RecordingRemoteControl::showPopup(PopupType type, const std::string& title, const std::string& text,
                                       const std::vector<std::string>& buttons, bool, const std::string& html)
{
    std::lock_guard lock(m_mutex);
    Event e;
    e.kind = "show";
    e.type = type;
    e.title = title;
    e.text = text;
    e.html = html;
    e.buttons = buttons;
    m_events.push_back(std::move(e));
}

void RecordingRemoteControl::closePopup()
{
    std::lock_guard lock(m_mutex);
    Event e;
    e.kind = "close";
    m_events.push_back(std::move(e));
}

void RecordingRemoteControl::updatePopupProgress(std::int64_t total, std::int64_t current, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    Event e;
    e.kind = "progress";
    e.total = total;
    e.current = current;
    e.text = text;
    m_events.push_back(std::move(e));
}

void RecordingRemoteControl::m_record(const std::string& kind, int value, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    Event e;
    e.kind = kind;
    e.phase = value;
    e.text = text;
    m_events.push_back(std::move(e));
}

void RecordingRemoteControl::sendStreamingServicesStatus()
{
    m_record("status");
}

void RecordingRemoteControl::reloadViewsOfKind(int kind)
{
    m_record("reload", kind);
}

void RecordingRemoteControl::sendSettingsReload(const std::string& page)
{
    m_record("settings", 0, page);
}

void RecordingRemoteControl::stopServer()
{
    m_record("stop");
}

std::vector<RecordingRemoteControl::Event> RecordingRemoteControl::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

int RecordingRemoteControl::startupPhase() const
{
    std::lock_guard lock(m_mutex);
    return m_phase;
}

}  // namespace Corvelane::Remote
