// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the application side needs of the remote server: the start-up phase and the mirror of
// the popup on screen. The server implements it; until it exists a recording stand-in does.

#include "remote/events/RemoteEvents.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

// Popup kinds as remote clients name them.
enum class PopupType : int { Alert = 0, ProgressOperation = 5, HtmlAlert = 7 };

// The result texts a finished progress operation shows.
struct PopupResultTexts {
    std::string above;
    std::string result;
    std::string bottom;
};

class Server {
public:
    virtual ~Server() = default;
    // Broadcast a "show" popup event and keep it for clients that connect later. For an HTML
    // alert `text` is empty and `html` carries the body. Main thread.
    virtual void showPopup(PopupType type, const std::string& title, const std::string& text,
                           const std::vector<std::string>& buttons, bool showAgainOption,
                           const std::string& html) = 0;
    // Broadcast that the popup is closed. Main thread.
    virtual void closePopup() = 0;
    // Broadcast the popup's progress values and text. Main thread.
    virtual void updatePopupProgress(std::int64_t total, std::int64_t current, const std::string& text) = 0;
    // The open popup's buttons, as relabelled (a countdown) or replaced. Main thread.
    virtual void setPopupButtons(const std::vector<std::string>& buttons) = 0;
    // The open progress popup's message. Main thread.
    virtual void updatePopupText(const std::string& text) = 0;
    // The open progress popup has ended and shows its result. Main thread.
    virtual void endPopupProgress(const PopupResultTexts& texts) = 0;
    // The transient line over the main window; empty clears it. Main thread.
    virtual void sendOverlayMessage(const std::string& text) = 0;
    // The favourites of a kind (0 album ... 4 podcast) changed. Main thread.
    virtual void sendStackViewType(int favoriteKind) = 0;
};

class RemoteControl {
public:
    virtual ~RemoteControl() = default;
    // Store the start-up phase and tell connected clients (2: opening the library, 3: ready).
    virtual void setStartupPhase(int phase) = 0;
    virtual Server& server() = 0;

    // The application's online and quit events; a remote control without a server does
    // nothing. Main thread.
    // Broadcast the sign-in state of every streaming service ("N").
    virtual void sendStreamingServicesStatus() {}
    // Reload the remote pages showing lists of this content kind ("R").
    virtual void reloadViewsOfKind(int kind) { (void)kind; }
    // Send the view reload event ("R") of one view to the first client, in token order, that
    // holds it; at most one event.
    virtual void sendViewUpdate(std::int64_t viewId) { (void)viewId; }
    // Reload the remote sidebar ("R" sourcelist), once the start-up phase is 3.
    virtual void sendSourceListReload() {}
    // Reload the remote settings page of that name ("streaming", "audio", ...), or one part of
    // the audio page ("audio/loading", "audio/dacInput", ...).
    virtual void sendSettingsReload(const std::string& page) { (void)page; }
    // Stop serving: the last pages are saved, connections closed, the server thread joined.
    virtual void stopServer() {}

    // The player's events; a remote control without a server does nothing. Main thread.
    // "T": the now-playing document (a compact JSON object) to devices that logged in,
    // once the start-up phase is 3.
    virtual void sendNowPlaying(const std::string& json) { (void)json; }
    // "P": whole seconds into the playing track, to the position subscribers.
    virtual void sendPlaybackPosition(std::uint32_t seconds) { (void)seconds; }
    // "L": the load status of both play slots, to the position subscribers.
    virtual void sendLoadStatus(const BufferLoadStatus& first, const BufferLoadStatus& second,
                                std::uint64_t songTotalLength)
    {
        (void)first, (void)second, (void)songTotalLength;
    }
    // "C": the host's cpu and memory load in percent, to the clients that asked for load
    // events. Any thread (the load monitor's sampling job).
    virtual void sendHostLoad(double cpu, double ram) { (void)cpu, (void)ram; }
    // "L": the info line; empty clears it.
    virtual void sendInfoLine(const std::string& text) { (void)text; }
    // "V": the volume as the volume routes set it, once the start-up phase is 3.
    virtual void sendVolume(bool hasVolumeControl, bool mute, double userSetValue, double value, double dbValue)
    {
        (void)hasVolumeControl, (void)mute, (void)userSetValue, (void)value, (void)dbValue;
    }
    // The certified-device popup's "U" frame, to every connected client. Main thread.
    virtual void sendCertifiedDevicePopup(const std::string& frame) { (void)frame; }
    // "M": the background task shown now and its fraction (none while unknown); an empty
    // name with none clears it. Main thread.
    virtual void sendBackgroundTaskProgress(const std::string& name, std::optional<double> fraction)
    {
        (void)name, (void)fraction;
    }
};

}  // namespace Corvelane::Remote
