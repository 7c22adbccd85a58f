// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/events/RemoteEvents.h"

#include "remote/events/EventJson.h"

#include <charconv>
#include <cmath>

namespace Corvelane::Remote {

// Turns plain arguments into the text of each pushed event: one letter, then one JSON object. Most
// builders chain calls on a local EventJson, which sets the commas and escapes the text, and end
// with take(), which moves the finished string out; a few with fixed or purely numeric content put
// the text together by hand. Keys appear in the order of the chained calls. Numeric codes become
// names through small tables or comparisons that fall back to a default name. Nothing is kept
// between calls, so the builders can be called in any order.
const char* startupPhaseName(int phase)
{
    switch (phase) {
    case 2: return "starting";
    case 3: return "started";
    default: return "initializing";
    }
}

std::string startupPhaseEvent(int phase)
{
    // The temporary writer lives until the end of this statement, so the references the chain
    // passes along stay valid until take() has moved the text into the result.
    return EventJson('A').beginObject().key("startupPhase").string(startupPhaseName(phase)).endObject().take();
}

const char* popupKindName(int kind)
{
    // The position in the table is the kind's number. The popup builders below test 5
    // (progressOperation) and 7 (htmlAlert) by number, so a new name belongs at the end.
    static const char* names[] = {"alert",       "streamingLogin",    "remotePairing",   "textInput",
                                  "embeddedWindow", "progressOperation", "certifiedDevice", "htmlAlert"};
    // The bound must equal the table's length. It is tested before the lookup, so -1 or 8 gives
    // "alert" and reads nothing outside the table.
    return kind >= 0 && kind < 8 ? names[kind] : "alert";
}

std::string popupShowEvent(const PopupSnapshot& popup, const std::string& canBeDisabledText)
{
    EventJson json('U');
    json.beginObject().key("event").string("show").key("popupType").string(popupKindName(popup.kind));
    json.key("title").string(popup.title);
    // Kind 7 carries both bodies, the plain one as "text" and the HTML one as "htmltext"; other
    // kinds send only "text".
    if (popup.kind == 7)
        json.key("text").string(popup.text).key("htmltext").string(popup.html);
    else
        json.key("text").string(popup.text);
    json.key("buttons").strings(popup.buttons);
    if (popup.canBeDisabled) json.key("canBeDisabledText").string(canBeDisabledText);
    return json.endObject().take();
}

// Folds the kinds into three names: 5 and 7 keep theirs and any other becomes "alert", so kind 3,
// broadcast as "textInput", is replayed as "alert".
std::string popupReplayEvent(const PopupSnapshot& popup)
{
    EventJson json('U');
    json.beginObject().key("event").string("show");
    if (popup.kind == 7) {
        json.key("popupType").string("htmlAlert").key("htmltext").string(popup.html);
    } else {
        json.key("popupType").string(popup.kind == 5 ? "progressOperation" : "alert");
        json.key("text").string(popup.text);
    }
    json.key("title").string(popup.title);
    json.key("buttons").strings(popup.buttons);
    // The progress comes from the snapshot, so a client that joins at 40 of 100 can show that at
    // once, without waiting for the next updateProgress.
    if (popup.kind == 5) {
        json.key("progressCurrent").integer(popup.progressCurrent);
        json.key("progressTotal").integer(popup.progressTotal);
        json.key("progressText").string(popup.progressText);
    }
    return json.endObject().take();
}

std::string popupCloseEvent()
{
    // Fixed text with nothing to escape. A value taken from a caller would have to go through
    // EventJson.
    return "U{\"event\":\"close\"}";
}

std::string popupButtonsEvent(const std::vector<std::string>& buttons)
{
    return EventJson('U').beginObject().key("event").string("setButtons").key("buttons").strings(buttons).endObject().take();
}

std::string popupTextEvent(const std::string& text)
{
    return EventJson('U').beginObject().key("event").string("updateText").key("text").string(text).endObject().take();
}

std::string popupEndProgressEvent(const std::string& above, const std::string& result, const std::string& bottom)
{
    return EventJson('U')
        .beginObject()
        .key("event").string("endProgress")
        .key("progressOperationCompleted").boolean(true)
        .key("aboveText").string(above)
        .key("resultText").string(result)
        .key("bottomText").string(bottom)
        .endObject()
        .take();
}

// The total comes before the current value here, the reverse of the JSON order. Both are 64-bit
// integers, so swapped arguments compile without a word.
std::string popupProgressEvent(std::int64_t total, std::int64_t current, const std::string& text)
{
    return EventJson('U')
        .beginObject()
        .key("event").string("updateProgress")
        .key("progressOperationCompleted").boolean(false)
        .key("progressCurrent").integer(current)
        .key("progressTotal").integer(total)
        .key("progressText").string(text)
        .endObject()
        .take();
}

std::string signalAuditEvent(bool computing, double percent)
{
    return EventJson('M')
        .beginObject()
        .key("type").string("signalAudit")
        .key("computing").boolean(computing)
        .key("percent").real(percent)
        .endObject()
        .take();
}

std::string backgroundTaskEvent(const std::string& name, std::optional<double> fraction)
{
    EventJson json('M');
    // "percent" is already written when the branch below is chosen, so each branch must write
    // exactly one value. The fraction is not scaled: 0.5 goes out as 0.5, not 50.
    json.beginObject().key("type").string("backgroundTask").key("name").string(name).key("percent");
    if (fraction)
        json.real(*fraction);
    else
        json.null();
    return json.endObject().take();
}

namespace {

// std::to_chars ignores the locale, and the fixed format never uses an exponent: 12.5 becomes
// "12.500000".
void appendFixedSix(std::string& out, double value)
{
    // For NaN or infinity std::to_chars would write "nan" or "inf", which are not JSON numbers.
    if (!std::isfinite(value)) value = 0;
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    // std::to_chars adds no terminating NUL, so the end of the digits is taken from written.ptr.
    out.append(digits, written.ec == std::errc() ? written.ptr : digits);
}

}  // namespace

// hostLoadEvent(12.5, 40) gives C{"cpu":12.500000,"ram":40.000000}; EventJson::real() would write
// the shortest form, 12.5, instead.
std::string hostLoadEvent(double cpu, double ram)
{
    std::string text = "C{\"cpu\":";
    appendFixedSix(text, cpu);
    text += ",\"ram\":";
    appendFixedSix(text, ram);
    text += '}';
    return text;
}

std::string viewReloadEvent(std::uint64_t viewId)
{
    // lineBreak() acts on the next member, so it has to stand directly before key("id").
    return EventJson('R').beginObject().key("type").string("view").lineBreak().key("id").unsignedInteger(viewId).endObject().take();
}

namespace {
// The position is the page number, used in both directions: settingsPageIndex() turns a name into
// it and settingsReloadEvent() turns it back. Reordering changes the numbers, and a new page also
// needs the bound in settingsReloadEvent() raised.
const char* const kSettingsPages[] = {"audio", "local", "streaming", "appearance", "myaccount"};
const char* const kAudioSettingsSubPages[] = {"loading", "processing", "upsampling", "volumeLevelling",
                                              "swVolume", "dacVolume", "dacInput"};
}

std::optional<unsigned> audioSettingsSubPageIndex(std::string_view name)
{
    // Compares whole names, case included: "dacInput" gives 6, "dacinput" gives nothing.
    for (unsigned i = 0; i < std::size(kAudioSettingsSubPages); ++i)
        if (name == kAudioSettingsSubPages[i]) return i;
    return std::nullopt;
}

std::optional<unsigned> settingsPageIndex(std::string_view name)
{
    for (unsigned i = 0; i < std::size(kSettingsPages); ++i)
        if (name == kSettingsPages[i]) return i;
    return std::nullopt;
}

std::string settingsReloadEvent(unsigned page, std::optional<unsigned> audioSubPage, const std::string& item)
{
    const auto& pages = kSettingsPages;
    const auto& subPages = kAudioSettingsSubPages;
    // The number is unsigned, so the upper bound alone keeps the lookup inside the table; a page
    // of 5 or more gives an empty name.
    std::string pageName = page < 5 ? pages[page] : "";
    // Page 0 with sub-page 2 becomes "audio/upsampling".
    if (audioSubPage && *audioSubPage < 7) pageName += std::string("/") + subPages[*audioSubPage];
    EventJson json('R');
    json.beginObject().key("type").string("settings").lineBreak().key("page").string(pageName);
    // Through the writer, escaped: a caller may one day pass an identifier from outside.
    if (!item.empty()) json.lineBreak().key("item").string(item);
    return json.endObject().take();
}

std::string sourceListReloadEvent()
{
    return "R{\"type\":\"sourcelist\"}";
}

std::string stackViewTypeEvent(int favoriteKind)
{
    static const char* types[] = {"album", "track", "artist", "radio", "podcast"};
    const char* type = favoriteKind >= 0 && favoriteKind < 5 ? types[favoriteKind] : "album";
    // Starts from the same default as the type, so an unknown kind gives the matching pair "album"
    // and "albumsFavorites".
    const char* page = "albumsFavorites";
    if (favoriteKind == 1) page = "tracksFavorites";
    if (favoriteKind == 2) page = "artistsFavorites";
    // Radios and podcasts share one page, so only "type" tells kind 3 from kind 4.
    if (favoriteKind == 3 || favoriteKind == 4) page = "radiosFavorites";
    return EventJson('F').beginObject().key("type").string(type).key("stackViewType").string(page).endObject().take();
}

std::string overlayMessageEvent(const std::string& text)
{
    return EventJson('L').beginObject().key("event").string("overlayMessage").key("text").string(text).endObject().take();
}

std::string infoLineEvent(const std::string& text)
{
    return EventJson('L').beginObject().key("event").string("infoline").key("text").string(text).endObject().take();
}

std::string loadStatusEvent(const BufferLoadStatus& first, const BufferLoadStatus& second, std::uint64_t songTotalLength)
{
    EventJson json('L');
    json.beginObject().key("event").string("loadStatus").key("buffers").beginArray();
    // Goes over pointers, so neither status is copied. The array holds two entries, first then
    // second, even when both are still at their zero defaults.
    for (const BufferLoadStatus* buffer : {&first, &second})
        json.beginObject()
            .key("start").unsignedInteger(buffer->start)
            .key("end").unsignedInteger(buffer->end)
            .key("loadComplete").boolean(buffer->loadComplete)
            .endObject();
    json.endArray().key("songTotalLength").unsignedInteger(songTotalLength);
    return json.endObject().take();
}

std::string playbackPositionEvent(std::uint32_t seconds)
{
    return "P{\"position\":" + std::to_string(seconds) + "}";
}

std::string playQueueChangedEvent(bool keepViews, std::uint64_t indexOfPlayingTrack, std::uint64_t remainingTracks,
                                  double remainingSeconds)
{
    // The flag is inverted on its way out: keepViews true sends "reload":false.
    return EventJson('Q')
        .beginObject()
        .key("reload").boolean(!keepViews)
        .key("indexOfPlayingTrack").unsignedInteger(indexOfPlayingTrack)
        .key("nbRemainingTracksToPlay").unsignedInteger(remainingTracks)
        .key("remainingTimeToPlay").real(remainingSeconds)
        .endObject()
        .take();
}

std::string playStatusEvent(int status, bool shuffle, int loopMode, unsigned allowedActions)
{
    static const char* actions[] = {"stop", "play", "pause", "prev", "next", "seek"};
    EventJson json('S');
    json.beginObject()
        .key("playStatus").string(status == 1 ? "playing" : status == 2 ? "paused" : "stopped")
        .key("shuffle").boolean(shuffle)
        .key("loopMode").string(loopMode == 1 ? "all" : loopMode == 2 ? "one" : "none")
        .key("allowedActions").beginArray();
    // Bit n stands for actions[n]: 6 (binary 110) gives ["play","pause"], and 0 an empty array.
    // Bits from 6 upwards are ignored.
    for (unsigned bit = 0; bit < 6; ++bit)
        if (allowedActions & (1u << bit)) json.string(actions[bit]);
    return json.endArray().endObject().take();
}

std::string volumeEvent(bool hasVolumeControl, bool mute, double userSetValue, double value, double dbValue)
{
    EventJson json('V');
    json.beginObject()
        .key("hasVolumeControl").boolean(hasVolumeControl)
        .key("userSetValue").real(userSetValue)
        .key("value").real(value);
    // std::isnormal is false for zero, subnormal numbers, infinities and NaN; the key is then left
    // out, not sent as null.
    if (value > 0 && std::isnormal(dbValue)) json.key("dbValue").real(dbValue);
    return json.key("mute").boolean(mute).endObject().take();
}

}  // namespace Corvelane::Remote
