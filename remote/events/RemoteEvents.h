// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts of the events pushed to remote clients: one letter followed by one compact JSON
// object. Pure functions; the server decides who receives them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Remote {

// Start-up phase names by value (0, 2, 3); "initializing" for any other value.
const char* startupPhaseName(int phase);

// A{"startupPhase":...}
std::string startupPhaseEvent(int phase);

// Popup kinds as remote clients name them ("alert" ... "htmlAlert"); "alert" out of range.
const char* popupKindName(int kind);

// The popup a client that connects now is shown: what the last "show" carried, with the
// progress it reached since.
struct PopupSnapshot {
    int kind = 0;  // 0 alert, 5 progress, 7 HTML alert
    std::string title;
    std::string text;
    std::string html;  // HTML alerts: the escaped body
    std::vector<std::string> buttons;
    bool canBeDisabled = false;
    std::int64_t progressTotal = 0;
    std::int64_t progressCurrent = 0;
    std::string progressText;
};

// U show as broadcast when the popup appears.
std::string popupShowEvent(const PopupSnapshot& popup, const std::string& canBeDisabledText);
// U show as replayed to one client that connects while the popup is open.
std::string popupReplayEvent(const PopupSnapshot& popup);
// U{"event":"close"}
std::string popupCloseEvent();
std::string popupButtonsEvent(const std::vector<std::string>& buttons);
std::string popupProgressEvent(std::int64_t total, std::int64_t current, const std::string& text);
// U{"event":"updateText","text":...}
std::string popupTextEvent(const std::string& text);
// U{"event":"endProgress","progressOperationCompleted":true,"aboveText":...,"resultText":...,"bottomText":...}
std::string popupEndProgressEvent(const std::string& above, const std::string& result, const std::string& bottom);

// M signal audit: {"type":"signalAudit","computing":...,"percent":...}
std::string signalAuditEvent(bool computing, double percent);
// M background task; "percent" is the fraction done or null.
std::string backgroundTaskEvent(const std::string& name, std::optional<double> fraction);
// C{"cpu":c,"ram":r}: the host's load in percent, six decimals with a point whatever the
// process's numeric locale; a value that is no finite number is written as 0.
std::string hostLoadEvent(double cpu, double ram);
// R{"type":"view",\n"id":N}
std::string viewReloadEvent(std::uint64_t viewId);
// R settings page, with "/" and the audio sub-page when given, and the item when not empty.
std::string settingsReloadEvent(unsigned page, std::optional<unsigned> audioSubPage, const std::string& item);
// The page number of a settings page name ("audio", "local", "streaming", "appearance",
// "myaccount"); nothing for any other name.
std::optional<unsigned> settingsPageIndex(std::string_view name);
// The number of an audio sub-page name ("loading" ... "dacInput"); nothing for any other.
std::optional<unsigned> audioSettingsSubPageIndex(std::string_view name);
// R{"type":"sourcelist"}
std::string sourceListReloadEvent();
// F favourites kind 0..4
std::string stackViewTypeEvent(int favoriteKind);

// L
std::string overlayMessageEvent(const std::string& text);
std::string infoLineEvent(const std::string& text);
struct BufferLoadStatus {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool loadComplete = false;
};
std::string loadStatusEvent(const BufferLoadStatus& first, const BufferLoadStatus& second, std::uint64_t songTotalLength);
// P{"position":N}
std::string playbackPositionEvent(std::uint32_t seconds);
// Q
std::string playQueueChangedEvent(bool keepViews, std::uint64_t indexOfPlayingTrack, std::uint64_t remainingTracks,
                                  double remainingSeconds);
// S; status 1 playing, 2 paused, else stopped; loop 1 all, 2 one, else none; actions bit set
// stop, play, pause, prev, next, seek.
std::string playStatusEvent(int status, bool shuffle, int loopMode, unsigned allowedActions);
// V; "dbValue" only for value > 0 and a normal dB value.
std::string volumeEvent(bool hasVolumeControl, bool mute, double userSetValue, double value, double dbValue);

}  // namespace Corvelane::Remote
