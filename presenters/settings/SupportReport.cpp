// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/SupportReport.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <locale>
#include <sstream>

namespace Corvelane::Settings {

namespace {

// Turns a SupportReportState snapshot into plain text, section by section in a fixed order.
// composeSupportReport drives it: it writes the version, network, remote server and streaming
// lines itself and passes one stream to the write helpers for processing, library and appearance.
// The device section is built as a separate string and joined on at the end. An absent optional
// group leaves out its lines, though the remote server and audio device headings are printed
// regardless. Nothing is kept between calls.
const char* reportOnOff(bool on) { return on ? "ON" : "OFF"; }
const char* reportYesNo(bool on) { return on ? "yes" : "no"; }

// The settings store signed integers; the report prints them as the unsigned counts they
// are, so a damaged negative value reads 0 instead of four billion.
std::uint64_t reportUnsigned(std::int64_t value)
{
    if (value < 0) return 0;
    // The upper end is held at the 32-bit maximum, so a stored 5000000000 prints as 4294967295.
    const auto limit = static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::uint64_t>(value > limit ? limit : value);
}

void writeSyncFolders(std::ostream& out, const std::vector<std::string>& onlyFolders)
{
    if (onlyFolders.empty()) return;
    out << "\n\tof only folders:";
    for (const auto& folder : onlyFolders) out << "\n\t\t" << folder;
}

void writeProcessing(std::ostream& out, const SupportReportState::Processing& p)
{
    out << "\nSIGNAL PROCESSING:\n"
        << "\n\tPolarity Inversion:"
        << "\n\t\tGlobally: " << reportOnOff(p.invertPolarity != 0)
        << "\n\t\tPer track: " << reportOnOff(p.invertPolarityByTrackComment != 0);
    out << "\n\tEffects plugins " << (p.useAudioUnits != 0 ? "ACTIVE" : "NOT ACTIVE");
    if (p.useAudioUnits != 0)
        out << (p.realtimeAudioUnits != 0 ? " in realtime mode" : " in offline mode")
            << (p.useV3Api ? " with new macOS API" : " with legacy macOS API") << p.effectsDescription;

    // Index 3 alone selects r8brain; every other value reads as SoX. The parameter block further
    // down repeats this test, so both must change together or the report would name one converter
    // and list the other's settings.
    out << "\n\nUPSAMPLING:\n" << (p.converterModelIndex == 3 ? "\tr8brain" : "\tSoX");
    // Position ties this table to customTargets: entry 4 is 176400 here and must hold the target
    // for 176400 there.
    static constexpr std::array<std::int64_t, 8> baseRates = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    static constexpr std::array<const char*, 4> dsdMultiples = {"64", "128", "256", "512"};
    static constexpr std::array<const char*, 11> dsdFilters = {"A 4th order", "A 5th order", "A 6th order", "A 7th order",
                                                               "A 8th order", "B 4th order", "B 5th order", "B 6th order",
                                                               "B 7th order", "B 8th order", "C"};
    switch (p.forceUpsamplingType) {
    case 0: out << " not in use"; break;
    case 1: out << " with Power Of Two upsampling"; break;
    case 2: out << " with device max frequency upsampling"; break;
    case 3: out << " with 2x upsampling"; break;
    case 4:
        out << " custom frequencies";
        // Only rates whose target differs are listed: with 88200 stored for 44100 and 48000 for
        // 48000, the output has "44100Hz -> 88200Hz" and no line for 48000. A target of 0 also
        // differs, so it is listed as 0Hz.
        for (std::size_t i = 0; i < baseRates.size(); ++i)
            if (p.customTargets[i] != baseRates[i])
                out << "\n\t\t" << baseRates[i] << "Hz -> " << reportUnsigned(p.customTargets[i]) << "Hz";
        break;
    case 5:
        out << " to DSD";
        // The stored values index the tables, so these limits must follow the table sizes. Target
        // 1 with filter 10 gives " to DSD128 with filter type C"; target 7 leaves the number out.
        if (p.dsdUpsamplingTarget >= 0 && p.dsdUpsamplingTarget < 4) out << dsdMultiples[p.dsdUpsamplingTarget];
        out << " with filter type ";
        if (p.dsdFilterType >= 0 && p.dsdFilterType < 11) out << dsdFilters[p.dsdFilterType];
        break;
    default: break;
    }

    if (p.converterModelIndex == 3) {
        out << "\n\tr8brain filter parameters"
            << "\n\tBandwidth = " << p.r8bBandwidth << "%"
            << "\n\tStop band attenuation " << p.r8bStopBandAttenuation << "dB"
            << "\n\tPhase " << (p.r8bPhaseLinear != 0 ? "linear" : "minimum phase");
    } else {
        out << "\n\tSoX filter parameters"
            << "\n\t\tBandwidth at 0dB = " << p.soxBandwidth << "%"
            << "\n\t\tFilter max length = " << reportUnsigned(p.soxFilterLength)
            << "\n\t\tAnti-aliasing = " << p.soxAntiAliasing
            << "\n\t\tPhase = " << reportUnsigned(p.soxPhase) << "%";
    }

    // Replay gain values other than 1 and 2 read as None. Software volume control counts as on
    // from type 2 upward, so 0 and 1 print OFF.
    out << "\n\nAUDIO VOLUME:"
        << "\n\tMax allowed volume: " << p.volumeMaxLevel << "\n\tReplay Gain: "
        << (p.replayGainNormalization == 1   ? "by album"
            : p.replayGainNormalization == 2 ? "by track"
                                             : "None")
        << "\n\tSW volume control: " << reportOnOff(p.volumeControlType >= 2);
}

void writeLibrary(std::ostream& out, const SupportReportState::Library& library)
{
    out << "\n\nLIBRARY SETTINGS:\n\tSync list: " << library.folders.size() << " folders";
    for (const auto& folder : library.folders) {
        // The offline mark is printed for manual folders only; an automatic folder's offline flag
        // does not show.
        if (folder.automatic)
            out << "\n\t\tAUTO: " << folder.path;
        else
            out << "\n\t\tManual: " << (folder.offline ? "(OFFLINE) " : "") << folder.path;
    }
    out << "\n\tiTunes/Music library synchronization: ";
    // There are three outcomes: no synchroniser leaves the label bare, one without a recorded time
    // prints "not synchronized", and one with a time prints the date.
    if (library.hasITunesSync) {
        if (library.lastITunesSync)
            out << "last synchronized on " << supportReportTimeText(*library.lastITunesSync) << "\n";
        else
            out << "not synchronized";
    }
    out << "\n\tLibrary database path: " << library.databasePath;

    if (!library.syncing.empty()) {
        out << "\n\nFolders synchronization in progress:";
        for (const auto& request : library.syncing) {
            // A running request that names no folder is passed over. The heading is already
            // written by then, so it can stand alone.
            if (request.folder.empty()) continue;
            out << "\n\t" << request.folder << "\n\tDeep Synch: " << reportYesNo(request.deep);
            writeSyncFolders(out, request.onlyFolders);
            if (request.aborting) out << "\n\tAborting, and will remove folder";
            out << "\n\t" << request.status;
        }
    }
    if (!library.queued.empty()) {
        out << "\n\nFolders queued for synchronization:";
        for (const auto& request : library.queued) {
            out << "\n\t" << request.folder << "\n\tDeep Synch: " << reportYesNo(request.deep);
            writeSyncFolders(out, request.onlyFolders);
        }
    }

    out << "\n\nLocal audio files fingerprinting";
    // A total of 0 selects the count of tracks without an MBID; any other total selects the
    // progress line. The index is printed as it stands, with no 1 added.
    if (library.fingerprintTotal == 0)
        out << "\n\tTracks with no MBID: " << library.tracksWithoutMbid;
    else
        out << "\n\tFingerprinting track " << library.fingerprintIndex << "/" << library.fingerprintTotal << " : "
            << library.fingerprintTrack;
}

void writeAppearance(std::ostream& out, const SupportReportState::Appearance& a)
{
    out << "\n\nAPPEARANCE SETTINGS:"
        << "\n\tUI theme: " << (a.darkMode ? "dark" : "light")
        << "\n\tFont size: " << (a.largeFont ? "large" : "regular")
        << "\n\tLanguage: " << a.language
        << "\n\tShow album covers in tracks list: " << reportYesNo(a.albumCoversInTrackLists)
        << "\n\tSource list sorted: ";
    for (const auto& name : a.sourceListOrder) out << "\n\t\t" << name;
    out << "\n\tStartup view: " << a.startupView
        << "\n\tShow local extended in source list: " << reportYesNo(a.localExtendedInSourceList)
        << "\n\tUse media keys: " << reportYesNo(a.mediaKeys)
        << "\n\tUse media keys for volume control: " << reportYesNo(a.mediaKeysForVolume)
        << "\n\tUse Apple Remote: " << reportYesNo(a.appleRemote)
        << "\n\tNumber of paired remotes: " << a.pairedRemotes
        << "\n\tRemote pairing code required: " << reportYesNo(a.pairingCodeRequired)
        << "\n\tScreen saver disabled: " << reportYesNo(a.screenSaverDisabled);
}

// An output that exists but has an empty text yields that empty text; `missing` is used only when
// there is no output at all.
std::string briefOr(const std::optional<SupportReportState::OutputTexts>& output, const char* missing)
{
    return output ? output->brief : std::string(missing);
}

std::string fullOr(const std::optional<SupportReportState::OutputTexts>& output, const char* missing)
{
    return output ? output->full : std::string(missing);
}

// The active output comes first and in full, the others follow briefly. Local is not optional, so
// only the two network outputs need a fallback text.
std::string deviceSection(const SupportReportState::Devices& d)
{
    if (!d.selectedKind) {
        // The selected device could not be read: every output briefly, without the error line.
        return "\n\nError getting current audio device info\n\nLocal\n" + d.local.brief + "\n\nUPnP\n" +
               briefOr(d.upnp, "\nUPnP not started\n") + "\n\nChromecast\n" +
               briefOr(d.chromecast, "\nChromecast not started\n");
    }
    std::string section = d.lastError.empty() ? std::string() : "\n\nLast audio device error: " + d.lastError + "\n";
    switch (*d.selectedKind) {
    case 0:
        section += "\nActive method: Local\n" + d.local.full + "\n\nUPnP\n" + briefOr(d.upnp, "\nUPnP not started\n") +
                   "\n\nChromecast\n" + briefOr(d.chromecast, "\nChromecast not started\n");
        break;
    case 1:
        section += "\nActive method: UPnP\n" + fullOr(d.upnp, "\n\nUPnP not started\n") + "\n\nLocal\n" + d.local.brief +
                   "\n\nChromecast\n" + briefOr(d.chromecast, "\nChromecast not started\n");
        break;
    case 2:
        section += "\nActive method: Chromecast\n" + fullOr(d.chromecast, "\n\nChromecast not started\n") +
                   "\n\n\nLocal\n" + d.local.brief + "\n\nUPnP\n" + briefOr(d.upnp, "\nUPnP not started\n");
        break;
    // A kind outside 0 to 2 adds no output text, so the section is just the error line, or empty
    // when there is no error.
    default: break;
    }
    return section;
}

}  // namespace

// Works in whole MiB: the low ten bits of `bytes >> 20` are the MiB beyond the last whole GiB.
// 17179869184 bytes is 16384 MiB with remainder 0, giving "16"; 15872 MiB leaves 512, giving 15872
// / 1024 = "15.5". Bytes short of a full MiB are dropped.
std::string supportReportMemoryText(std::uint64_t bytes)
{
    char text[32];
    if (((bytes >> 20) & 0x3FF) == 0)
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes >> 30));
    else
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(static_cast<float>(bytes >> 20) / 1024));
    return text;
}

std::string supportReportTimeText(std::int64_t secondsSince1970)
{
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t time = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    // localtime_r returns null when the year does not fit in std::tm. The range checks protect the
    // two name lookups below, and any failure yields the placeholder text.
    if (!localtime_r(&time, &local) || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11)
        return "????????????????????????";
    char text[64];
    // tm_year counts from 1900, so 124 prints as 2024. The day is padded with a space, which keeps
    // one-digit days at the same width.
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", days[local.tm_wday], months[local.tm_mon],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    return text;
}

std::string composeSupportReport(const SupportReportState& state)
{
    std::ostringstream out;
    // Numbers as the classic locale writes them: a decimal comma would change the report.
    out.imbue(std::locale::classic());
    out << "Corvelane Forge " << state.versionText << "\n";
    out << "\n" << state.osVersionText << " with " << supportReportMemoryText(state.physicalMemoryBytes)
        << "GB physical RAM\n";
    if (state.network)
        out << "\n\nNETWORK\n\tStatus: "
            << (state.network->checking ? "checking..." : state.network->up ? "available" : "unavailable");
    out << "\n";
    if (state.processing) writeProcessing(out, *state.processing);
    if (state.library) writeLibrary(out, *state.library);
    out << "\n\nRemote Control server:";
    if (state.remoteServer)
        out << "\n\tListening on " << state.remoteServer->host << " on port " << state.remoteServer->port;
    // A present but empty list still prints the heading; only an absent one leaves it out. The
    // user name appears only for accounts that are logged in.
    if (state.streaming) {
        out << "\n\nACTIVE STREAMING SERVICES";
        for (const auto& account : *state.streaming)
            out << "\n\t" << account.label << ":  "
                << (account.loggedIn ? "Connected as " + account.userName : std::string("Login failed"));
    }
    writeAppearance(out, state.appearance);
    out << "\n\n=================== AUDIO DEVICE ========================\n\n";
    // The stream's text is copied out here, so anything written to `out` after this line would not
    // reach the report.
    std::string text = out.str();
    if (state.devices) text += deviceSection(*state.devices);
    return text;
}

}  // namespace Corvelane::Settings
