// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/core/RecordingRemoteControl.h"

#include "foundation/strings/LocalizedString.h"
#include "remote/events/RemoteEvents.h"

namespace Corvelane::Remote {

// Turns each call into an Event and appends it to one list, most of them with a frame from the
// shared event builders. The senders fill their own Event without the lock and hand it to
// m_record, which holds m_mutex just for the append; events, frames and startupPhase take the same
// lock and return copies. The list keeps the order in which the appends got the lock, and nothing
// here shortens it. Calls the class does not override, such as sendVolume or sendNowPlaying, leave
// no event.
void RecordingRemoteControl::m_record(Event event)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(event));
}

void RecordingRemoteControl::setStartupPhase(int phase)
{
    Event e;
    e.kind = "phase";
    e.phase = phase;
    e.frame = startupPhaseEvent(phase);
    {
        // The lock ends before m_record, which takes the same non-recursive mutex and would
        // deadlock inside this block. A reader in between can see the new phase before its event
        // is listed.
        std::lock_guard lock(m_mutex);
        m_phase = phase;
    }
    m_record(std::move(e));
}

void RecordingRemoteControl::showPopup(PopupType type, const std::string& title, const std::string& text,
                                       const std::vector<std::string>& buttons, bool showAgainOption,
                                       const std::string& html)
{
    Event e;
    e.kind = "show";
    e.type = type;
    e.title = title;
    e.text = text;
    e.html = html;
    e.buttons = buttons;
    // showAgainOption survives only in the frame, since Event has no field for it. The progress
    // values start at zero; updatePopupProgress records later ones as events of their own.
    const PopupSnapshot popup{.kind = static_cast<int>(type),
                              .title = title,
                              .text = text,
                              .html = html,
                              .buttons = buttons,
                              .canBeDisabled = showAgainOption,
                              .progressTotal = 0,
                              .progressCurrent = 0,
                              .progressText = {}};
    // The label is passed even when showAgainOption is false. A check that compares whole frames
    // depends on what this lookup returns.
    e.frame = popupShowEvent(popup, Util::localizedString("WarningPopupNotShowOption"));
    m_record(std::move(e));
}

void RecordingRemoteControl::closePopup()
{
    Event e;
    e.kind = "close";
    e.frame = popupCloseEvent();
    m_record(std::move(e));
}

void RecordingRemoteControl::updatePopupProgress(std::int64_t total, std::int64_t current, const std::string& text)
{
    Event e;
    e.kind = "progress";
    e.total = total;
    e.current = current;
    e.text = text;
    e.frame = popupProgressEvent(total, current, text);
    m_record(std::move(e));
}

void RecordingRemoteControl::setPopupButtons(const std::vector<std::string>& buttons)
{
    Event e;
    e.kind = "setButtons";
    e.buttons = buttons;
    e.frame = popupButtonsEvent(buttons);
    m_record(std::move(e));
}

void RecordingRemoteControl::updatePopupText(const std::string& text)
{
    Event e;
    e.kind = "updateText";
    e.text = text;
    e.frame = popupTextEvent(text);
    m_record(std::move(e));
}

void RecordingRemoteControl::endPopupProgress(const PopupResultTexts& texts)
{
    Event e;
    e.kind = "endProgress";
    // Event has one text field, so only the result goes there; the texts above and below it are
    // found in the frame alone.
    e.text = texts.result;
    e.frame = popupEndProgressEvent(texts.above, texts.result, texts.bottom);
    m_record(std::move(e));
}

void RecordingRemoteControl::sendBackgroundTaskProgress(const std::string& name, std::optional<double> fraction)
{
    Event e;
    e.kind = "backgroundTask";
    e.text = name;
    // The fraction, or its absence, is kept in the frame only.
    e.frame = backgroundTaskEvent(name, fraction);
    m_record(std::move(e));
}

void RecordingRemoteControl::sendOverlayMessage(const std::string& text)
{
    Event e;
    e.kind = "overlay";
    e.text = text;
    e.frame = overlayMessageEvent(text);
    m_record(std::move(e));
}

void RecordingRemoteControl::sendStackViewType(int favoriteKind)
{
    Event e;
    e.kind = "favorites";
    e.frame = stackViewTypeEvent(favoriteKind);
    m_record(std::move(e));
}


// For events told by kind and text alone: the frame stays empty, and frames() returns an empty
// string in their place.
void RecordingRemoteControl::m_record(const std::string& kind, const std::string& text)
{
    Event e;
    e.kind = kind;
    e.text = text;
    m_record(std::move(e));
}

void RecordingRemoteControl::sendStreamingServicesStatus()
{
    m_record("status");
}

void RecordingRemoteControl::reloadViewsOfKind(int kind)
{
    Event e;
    e.kind = "reload";
    e.viewKind = kind;
    // A readable line, not a client frame: kind 3 gives "reload views of kind 3".
    e.frame = "reload views of kind " + std::to_string(kind);
    m_record(std::move(e));
}

void RecordingRemoteControl::sendSettingsReload(const std::string& page)
{
    m_record("settings", page);
}

void RecordingRemoteControl::sendSourceListReload()
{
    m_record("sourcelist");
}

void RecordingRemoteControl::stopServer()
{
    // Only noted: calls that come after it are still recorded.
    m_record("stop");
}

void RecordingRemoteControl::sendCertifiedDevicePopup(const std::string& frame)
{
    Event e;
    e.kind = "certifiedDevice";
    // The caller has already built this frame, so it is stored unchanged.
    e.frame = frame;
    m_record(std::move(e));
}

std::vector<RecordingRemoteControl::Event> RecordingRemoteControl::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<std::string> RecordingRemoteControl::frames() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> result;
    result.reserve(m_events.size());
    // Empty frames are kept too, so index i here belongs to the event at index i in events().
    for (const auto& e : m_events) result.push_back(e.frame);
    return result;
}

int RecordingRemoteControl::startupPhase() const
{
    std::lock_guard lock(m_mutex);
    return m_phase;
}

}  // namespace Corvelane::Remote
