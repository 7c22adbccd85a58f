// SPDX-License-Identifier: GPL-3.0-or-later
// The support report written from a snapshot: a golden text for a full state with the local
// output active, the three audio device orders and the failure form, and the edge cases of
// the memory line, the upsampling lines, the folders and the missing parts.

#include "presenters/settings/SupportReport.h"

#include "library/sync/LocalLibraryMediaSync.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace TestFile_presenters_settings_SupportReportTest {

using namespace Corvelane::Settings;
using State = SupportReportState;

namespace {

// Returned by value, so a test can alter its copy without affecting the others. Values changed
// here also change the golden text and the fragments that other tests expect, such as the device
// error and the 16GB line.
State fullState()
{
    State s;
    s.versionText = "1.0.0 (1)";
    s.osVersionText = "Linux 12";
    // The cast comes before the shift because 16 << 30 does not fit in a 32-bit int. The result is
    // 17179869184 bytes, printed as 16GB.
    s.physicalMemoryBytes = std::uint64_t(16) << 30;
    s.network = State::Network{false, true};
    State::Processing p;
    p.invertPolarity = 1;
    p.useAudioUnits = 1;
    p.realtimeAudioUnits = 1;
    p.effectsDescription = "\n\t\tNo plugin active";
    p.converterModelIndex = 2;
    p.forceUpsamplingType = 4;
    // Each slot stands for a source rate, in the order 44100, 48000, 88200, 96000, 176400, 192000,
    // 352800, 384000. A slot equal to its own rate prints nothing, so only the first (44100 to
    // 88200) and the fourth (96000 to 192000) give lines in the golden text.
    p.customTargets = {88200, 48000, 88200, 192000, 176400, 192000, 352800, 384000};
    p.soxBandwidth = 95.5;
    p.soxFilterLength = 1024;
    p.soxAntiAliasing = 100;
    // A negative phase is expected to print as 0%.
    p.soxPhase = -3;
    p.volumeMaxLevel = 0.5;
    p.replayGainNormalization = 2;
    p.volumeControlType = 2;
    s.processing = p;
    State::Library library;
    // The first flag selects AUTO or Manual. The second adds (OFFLINE) to the manual /music/b, yet
    // leaves no mark on the automatic /music/a, where it is set as well.
    library.folders = {{"/music/a", true, true}, {"/music/b", false, true}, {"/music/c", false, false}};
    library.databasePath = "/home/u/.local/share/Corvelane/library.sqlite";
    // The second entry has an empty folder and is expected to leave no trace, not even its
    // progress text "x". The first has both flags set, giving the deep line and the aborting line.
    library.syncing = {{"/music/a", true, true, {"/music/a/x", "/music/a/y"}, "Scanning 3/9"}, {"", false, false, {}, "x"}};
    // The progress text of a queued request is not printed, unlike that of a running one.
    library.queued = {{"/music/b", false, false, {}, "ignored"}};
    library.tracksWithoutMbid = 12;
    s.library = library;
    s.remoteServer = State::Server{"192.168.1.20", 23456};
    // The account name shows only for a connected service: "old" must not appear, and TIDAL reads
    // "Login failed".
    s.streaming = std::vector<State::StreamingAccount>{{"Qobuz", true, "listener"}, {"TIDAL", false, "old"}};
    s.appearance.darkMode = true;
    s.appearance.language = "English";
    s.appearance.albumCoversInTrackLists = true;
    s.appearance.sourceListOrder = {"Play Queue", "My Music"};
    s.appearance.startupView = "Albums";
    s.appearance.mediaKeys = true;
    s.appearance.pairedRemotes = 2;
    s.appearance.pairingCodeRequired = true;
    State::Devices d;
    d.lastError = "Device busy";
    // Kind 0 is the local output, so its full text is printed while UPnP gives its brief one.
    // Chromecast is left unset to cover the "not started" wording.
    d.selectedKind = 0;
    d.local = {"LOCAL FULL", "local brief"};
    d.upnp = State::OutputTexts{"UPNP FULL", "upnp brief"};
    s.devices = d;
    return s;
}

// The tests below use this to cut out or locate the device section. The golden text spells the
// banner out itself, so changing the banner means editing both.
const std::string kBanner = "\n\n=================== AUDIO DEVICE ========================\n\n";

}  // namespace

TEST(SupportReport, AFullStateWithTheLocalOutputActive)
{
    // The comparison is exact, blank lines included. The adjacent literals join into one string,
    // so a newline opening one piece usually closes the line of the piece before it.
    const std::string expected =
        "Corvelane Forge 1.0.0 (1)\n"
        "\nLinux 12 with 16GB physical RAM\n"
        "\n\nNETWORK\n\tStatus: available"
        "\n"
        "\nSIGNAL PROCESSING:\n"
        "\n\tPolarity Inversion:\n\t\tGlobally: ON\n\t\tPer track: OFF"
        "\n\tEffects plugins ACTIVE in realtime mode with legacy macOS API\n\t\tNo plugin active"
        "\n\nUPSAMPLING:\n\tSoX custom frequencies"
        "\n\t\t44100Hz -> 88200Hz\n\t\t96000Hz -> 192000Hz"
        "\n\tSoX filter parameters\n\t\tBandwidth at 0dB = 95.5%\n\t\tFilter max length = 1024"
        "\n\t\tAnti-aliasing = 100\n\t\tPhase = 0%"
        "\n\nAUDIO VOLUME:\n\tMax allowed volume: 0.5\n\tReplay Gain: by track\n\tSW volume control: ON"
        "\n\nLIBRARY SETTINGS:\n\tSync list: 3 folders"
        "\n\t\tAUTO: /music/a\n\t\tManual: (OFFLINE) /music/b\n\t\tManual: /music/c"
        "\n\tiTunes/Music library synchronization: "
        "\n\tLibrary database path: /home/u/.local/share/Corvelane/library.sqlite"
        "\n\nFolders synchronization in progress:"
        "\n\t/music/a\n\tDeep Synch: yes\n\tof only folders:\n\t\t/music/a/x\n\t\t/music/a/y"
        "\n\tAborting, and will remove folder\n\tScanning 3/9"
        "\n\nFolders queued for synchronization:\n\t/music/b\n\tDeep Synch: no"
        "\n\nLocal audio files fingerprinting\n\tTracks with no MBID: 12"
        "\n\nRemote Control server:\n\tListening on 192.168.1.20 on port 23456"
        "\n\nACTIVE STREAMING SERVICES\n\tQobuz:  Connected as listener\n\tTIDAL:  Login failed"
        "\n\nAPPEARANCE SETTINGS:\n\tUI theme: dark\n\tFont size: regular\n\tLanguage: English"
        "\n\tShow album covers in tracks list: yes\n\tSource list sorted: \n\t\tPlay Queue\n\t\tMy Music"
        "\n\tStartup view: Albums\n\tShow local extended in source list: no\n\tUse media keys: yes"
        "\n\tUse media keys for volume control: no\n\tUse Apple Remote: no\n\tNumber of paired remotes: 2"
        "\n\tRemote pairing code required: yes\n\tScreen saver disabled: no"
        "\n\n=================== AUDIO DEVICE ========================\n\n"
        "\n\nLast audio device error: Device busy\n"
        "\nActive method: Local\nLOCAL FULL\n\nUPnP\nupnp brief\n\nChromecast\n\nChromecast not started\n";
    EXPECT_EQ(composeSupportReport(fullState()), expected);
}

TEST(SupportReport, TheAudioDeviceSectionByActiveOutput)
{
    struct Case {
        // Kinds 0, 1 and 2 are Local, UPnP and Chromecast. An empty value means that the selection
        // could not be read.
        std::optional<int> kind;
        bool upnp;
        bool chromecast;
        std::string section;
    };
    // The active output comes first with its full text, then the others briefly, keeping the order
    // Local, UPnP, Chromecast. With Chromecast active, one more newline precedes Local than with
    // UPnP active. An unknown kind such as 7 prints the error line and no output at all.
    const std::vector<Case> cases = {
        {1, true, true,
         "\n\nLast audio device error: Device busy\n\nActive method: UPnP\nUPNP FULL\n\nLocal\nlocal brief"
         "\n\nChromecast\ncast brief"},
        {1, false, false,
         "\n\nLast audio device error: Device busy\n\nActive method: UPnP\n\n\nUPnP not started\n\n\nLocal\nlocal brief"
         "\n\nChromecast\n\nChromecast not started\n"},
        {2, false, true,
         "\n\nLast audio device error: Device busy\n\nActive method: Chromecast\nCAST FULL\n\n\nLocal\nlocal brief"
         "\n\nUPnP\n\nUPnP not started\n"},
        {2, true, false,
         "\n\nLast audio device error: Device busy\n\nActive method: Chromecast\n\n\nChromecast not started\n"
         "\n\n\nLocal\nlocal brief\n\nUPnP\nupnp brief"},
        // The selected device could not be read: every output briefly, the error line dropped.
        {std::nullopt, true, false,
         "\n\nError getting current audio device info\n\nLocal\nlocal brief\n\nUPnP\nupnp brief"
         "\n\nChromecast\n\nChromecast not started\n"},
        {7, true, true, "\n\nLast audio device error: Device busy\n"},
    };
    for (const auto& c : cases) {
        State s = fullState();
        s.devices->selectedKind = c.kind;
        // fullState() fills upnp and leaves chromecast empty, so both are cleared and then set
        // from the flags of the case alone.
        s.devices->upnp.reset();
        s.devices->chromecast.reset();
        if (c.upnp) s.devices->upnp = State::OutputTexts{"UPNP FULL", "upnp brief"};
        if (c.chromecast) s.devices->chromecast = State::OutputTexts{"CAST FULL", "cast brief"};
        const std::string text = composeSupportReport(s);
        const auto banner = text.find(kBanner);
        // Without a match, the offset computed on the next line would be meaningless, so the test
        // stops here.
        ASSERT_NE(banner, std::string::npos);
        // The section runs to the end of the report, so trailing text would fail too. The streamed
        // kind labels a failing case, with -1 for the unread selection.
        EXPECT_EQ(text.substr(banner + kBanner.size()), c.section) << c.kind.value_or(-1);
    }
    // The audio system stopped: the text ends with the banner.
    State stopped = fullState();
    // An absent devices part differs from an unread selection: the banner stays, but neither an
    // error nor an output text follows it.
    stopped.devices.reset();
    const std::string text = composeSupportReport(stopped);
    EXPECT_EQ(text.substr(text.size() - kBanner.size()), kBanner);
}

TEST(SupportReport, MemoryInWholeOrTenthsOfAGibibyte)
{
    EXPECT_EQ(supportReportMemoryText(std::uint64_t(16) << 30), "16");
    // 31 << 29 is 31 halves of a gibibyte, so 15.5. The next case is 16384 - 300 = 16084 MiB, and
    // 16084 / 1024 is about 15.707, shown as 15.7.
    EXPECT_EQ(supportReportMemoryText((std::uint64_t(31) << 29)), "15.5");
    // Linux reports a little less than the modules hold: never a whole number.
    EXPECT_EQ(supportReportMemoryText((std::uint64_t(16) << 30) - (std::uint64_t(300) << 20)), "15.7");
    // Zero prints as a plain "0", without a decimal.
    EXPECT_EQ(supportReportMemoryText(0), "0");
}

TEST(SupportReport, UpsamplingAndFilterLines)
{
    struct Case {
        std::int64_t model, type, dsd, filter;
        std::string upsampling;
    };
    // Model 2 names SoX and model 3 r8brain. In the type 5 rows, dsd 1 gives DSD128 and 3 gives
    // DSD512, while the unknown dsd 4 and filter 11 leave the number and the filter name blank,
    // keeping the trailing space. The unknown type 9 leaves just the converter's name.
    const std::vector<Case> cases = {
        {2, 0, 0, 0, "\tSoX not in use"},
        {3, 1, 0, 0, "\tr8brain with Power Of Two upsampling"},
        {2, 2, 0, 0, "\tSoX with device max frequency upsampling"},
        {2, 3, 0, 0, "\tSoX with 2x upsampling"},
        {2, 4, 0, 0, "\tSoX custom frequencies"},
        {2, 5, 3, 10, "\tSoX to DSD512 with filter type C"},
        {2, 5, 1, 7, "\tSoX to DSD128 with filter type B 6th order"},
        {2, 5, 4, 11, "\tSoX to DSD with filter type "},
        {2, 9, 0, 0, "\tSoX"},
    };
    for (const auto& c : cases) {
        State s = fullState();
        s.processing->converterModelIndex = c.model;
        s.processing->forceUpsamplingType = c.type;
        s.processing->dsdUpsamplingTarget = c.dsd;
        s.processing->dsdFilterType = c.filter;
        // Every slot maps to its own rate, so the type 4 row yields no conversion lines. With the
        // table from fullState(), two such lines would fall inside the extracted text and break
        // the comparison.
        s.processing->customTargets = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
        const std::string text = composeSupportReport(s);
        const std::string from = "\n\nUPSAMPLING:\n";
        const auto start = text.find(from) + from.size();
        // The extracted text ends where the filter parameters begin, and that heading carries the
        // converter's name, so the end marker depends on the model.
        const auto end = text.find(c.model == 3 ? "\n\tr8brain filter" : "\n\tSoX filter", start);
        EXPECT_EQ(text.substr(start, end - start), c.upsampling) << c.type;
    }
    State r8b = fullState();
    r8b.processing->converterModelIndex = 3;
    r8b.processing->r8bBandwidth = 99.7;
    r8b.processing->r8bStopBandAttenuation = 218.5;
    r8b.processing->r8bPhaseLinear = 0;
    // The fragment runs on into the start of the volume block, which proves that nothing else is
    // printed after the phase line. A phase value of 0 reads "minimum phase".
    EXPECT_NE(composeSupportReport(r8b).find("\n\tr8brain filter parameters\n\tBandwidth = 99.7%"
                                             "\n\tStop band attenuation 218.5dB\n\tPhase minimum phase\n\nAUDIO"),
              std::string::npos);
}

TEST(SupportReport, MissingPartsDropTheirBlocks)
{
    State s = fullState();
    s.network.reset();
    s.processing.reset();
    s.library.reset();
    s.remoteServer.reset();
    // An empty list is not the same as no list: the streaming heading stays without entries here,
    // and disappears only after the reset further down.
    s.streaming = std::vector<State::StreamingAccount>{};
    const std::string text = composeSupportReport(s);
    // The match is anchored at position 0. The remote server keeps its heading but loses its
    // listening line, while the network, processing and library blocks vanish entirely. One
    // newline that follows the network block remains, which makes four in a row before the server
    // heading.
    EXPECT_EQ(text.rfind("Corvelane Forge 1.0.0 (1)\n\nLinux 12 with 16GB physical RAM\n\n\n\nRemote Control server:"
                         "\n\nACTIVE STREAMING SERVICES\n\nAPPEARANCE SETTINGS:",
                         0),
              0u)
        << text;
    s.streaming.reset();
    EXPECT_EQ(composeSupportReport(s).find("STREAMING"), std::string::npos);
}

TEST(SupportReport, TheLastITunesSynchronisationInLocalTime)
{
    // Read in a fixed zone, with the reentrant conversion.
    const char* before = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer returned by getenv. Afterwards
    // before is only tested for null, to tell an unset variable from an empty one.
    const std::string saved = before ? before : "";
    setenv("TZ", "UTC", 1);
    // The reentrant conversion is not required to read TZ itself, so tzset has to apply the new
    // zone first.
    tzset();
    // 1704254706 is 14706 seconds past midnight on 3 January 2024 UTC: 4 hours, 5 minutes and 6
    // seconds. The day is padded to two columns, hence the double space.
    EXPECT_EQ(supportReportTimeText(1704254706), "Wed Jan  3 04:05:06 2024");
    State s = fullState();
    s.library->hasITunesSync = true;
    s.library->lastITunesSync = 1704254706;
    // A blank line follows the date, whereas the "not synchronized" form below ends with a single
    // newline.
    EXPECT_NE(composeSupportReport(s).find("synchronization: last synchronized on Wed Jan  3 04:05:06 2024\n\n\tLibrary"),
              std::string::npos);
    // The flag stays true with no time set, which gives "not synchronized". In the golden text the
    // flag is left alone and nothing follows the colon.
    s.library->lastITunesSync.reset();
    EXPECT_NE(composeSupportReport(s).find("synchronization: not synchronized\n\tLibrary"), std::string::npos);
    // The checks above are EXPECT, so a failed one still lets the test get here and put the zone
    // back for later tests in the same process. The final tzset makes the restored value take
    // effect.
    if (before)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The queue is shared between reports while it stays the same, so each change of the
// synchroniser's queue, even one that keeps its length, must show in the next copy, and a
// copy taken before keeps what it had.
TEST(SupportReport, TheQueueCopyFollowsEveryChangeOfTheSynchroniser)
{
    using Request = Corvelane::Data::LocalLibraryMediaSync::SyncRequest;
    // Only the pendingRequests vector of this object is used: the test edits it directly, in place
    // of queueing real work.
    auto sync = Corvelane::Data::LocalLibraryMediaSync::create(nullptr, false);
    const auto request = [](const std::string& folder) {
        Request r;
        r.folderPath = folder;
        return r;
    };
    // Each call starts from an empty Library, so the result shows the synchroniser's queue and
    // nothing left from an earlier copy.
    const auto copy = [&] {
        SupportReportState::Library library;
        copySupportReportSyncRequests(*sync, library);
        return library;
    };
    // Flattens the queue into one comparable string, for example "/m/b+deep+/m/b/1;". Only the
    // first entry of onlyFolders is shown, and the empty check guards the call to front().
    const auto folders = [](const SupportReportState::Library& library) {
        std::string text;
        for (const auto& r : library.queued)
            text += r.folder + (r.deep ? "+deep" : "") + (r.aborting ? "+abort" : "") +
                    (r.onlyFolders.empty() ? "" : "+" + r.onlyFolders.front()) + ";";
        return text;
    };
    using Change = std::function<void(std::vector<Request>&)>;
    // Each change works on the queue left by the one before, so the order of the rows matters. The
    // second row changes nothing, and the four after it keep two entries while altering one field
    // each, which a comparison of lengths alone would not notice. They also show that fullRescan
    // is reported as deep, removeWhenDone as aborting and onlyFiles as onlyFolders.
    const std::vector<std::pair<Change, std::string>> changes = {
        {[&](auto& q) { q = {request("/m/a"), request("/m/b")}; }, "/m/a;/m/b;"},
        {[](auto&) {}, "/m/a;/m/b;"},
        {[](auto& q) { q[1].fullRescan = true; }, "/m/a;/m/b+deep;"},
        {[](auto& q) { q[0].removeWhenDone = true; }, "/m/a+abort;/m/b+deep;"},
        {[](auto& q) { q[0].folderPath = "/m/c"; }, "/m/c+abort;/m/b+deep;"},
        {[](auto& q) { q[1].onlyFiles = {"/m/b/1"}; }, "/m/c+abort;/m/b+deep+/m/b/1;"},
        {[](auto& q) { q.erase(q.begin()); }, "/m/b+deep+/m/b/1;"},
        {[](auto& q) { q.clear(); }, ""},
    };
    SupportReportState::Library before = copy();
    std::string beforeText = folders(before);
    for (const auto& [change, expected] : changes) {
        change(sync->pendingRequests);
        const auto after = copy();
        EXPECT_EQ(folders(after), expected);
        // The copy taken before the change must still read as it did, even though the queue has
        // since been edited in place.
        EXPECT_EQ(folders(before), beforeText);
        // The newest copy becomes the one to protect in the next round, so every step is checked
        // against its direct predecessor.
        before = after;
        beforeText = expected;
    }

    // A report that already lists requests gets the queue after them, and the shared
    // copy is left as it was.
    sync->pendingRequests = {request("/m/x")};
    SupportReportState::Library library;
    // This entry exists only in the caller's library. The copy must append after it, giving
    // "/m/first;/m/x;", rather than replace the list.
    library.queued.push_back({"/m/first", false, false, {}, ""});
    copySupportReportSyncRequests(*sync, library);
    EXPECT_EQ(folders(library), "/m/first;/m/x;");
    // A fresh copy must not contain /m/first: appending for one caller may not write into the
    // entries that other reports share.
    EXPECT_EQ(folders(copy()), "/m/x;");
}

}  // namespace TestFile_presenters_settings_SupportReportTest
