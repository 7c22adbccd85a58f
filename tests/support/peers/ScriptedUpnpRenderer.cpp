// SPDX-License-Identifier: GPL-3.0-or-later
// A small UPnP AV media renderer of our own for the renderer output's tests and benchmarks:
// a root device with ConnectionManager, RenderingControl and AVTransport on libupnp's device
// API, answering from a script given on the command line. It plays nothing: each address it
// is told to play is fetched over HTTP into a capture file, and its play clock runs at the
// pace the track's DIDL-Lite resource gives (rate x channels x bits), so position reports,
// the end of a track and the move to the next address behave as a real renderer's do.
//
//   --interface NAME     network interface for libupnp (a test namespace's "v0")
//   --udn uuid:...       the device's identifier      --name TEXT   its friendly name
//   --manufacturer TEXT  --dlna (announce DLNA 1.5)
//   --sink TEXT          the Sink list of GetProtocolInfo; SetAVTransportURI and
//                        SetNextAVTransportURI refuse (fault 714) a resource whose content
//                        type is not in it
//   --fault-next CODE    SetNextAVTransportURI answers this UPnP error (401: not implemented)
//   --fault-uri CODE:TEXT  SetAVTransportURI answers every address with this UPnP error and
//                        description
//   --no-events          subscriptions are taken but no event is ever sent
//   --delay-ms N         every answer waits N ms first
//   --capture DIR        where fetched bodies go ("fetch-<n>.<extension of the address>")
//   --no-fetch           addresses are taken and played without being fetched
//   --port N             the device's web server port (49300)
//   --bad-escape         AVTransport events carry the DIDL-Lite of AVTransportURIMetaData
//                        and NextAVTransportURIMetaData unescaped inside the "val" attribute,
//                        as some renderers send them (the LastChange text is then not XML)
//   --embedded-in UDN    the renderer is an embedded device of a root device with this UDN
//                        (a plain device without services of its own)
//   --refused-control    every control address points at a port of the renderer's host
//                        that refuses connections
//   --silent-control     every control address points at a port of the renderer's host
//                        that takes connections and never reads or answers them
//   --unaccepted-control every control address points at a port of the renderer's host
//                        whose queue of connections is full: a connection is never taken
//   --late-stopped       after the first PLAYING report one stale STOPPED report follows,
//                        while the renderer plays on
//   --slow-from-stale    with --late-stopped and --slow-on-hup: the renderer turns slow as it
//                        sends that report, as SIGHUP would turn it (says "slow"), so that the
//                        questions the report raises are the first answered late
//   --garbage-position   GetPositionInfo answers with a RelTime and a TrackURI that are no
//                        time and no address, as many renderers do
//   --slow-uri N[,N...]  SetAVTransportURI waits N ms before it answers (a TV waking up); with
//                        a list, the n-th request waits the n-th time, and every one after the
//                        list the last
//   --uri-answer-held N  SetAVTransportURI takes the address at once (its event goes out) and
//                        answers N ms later, as over a link slow in one direction
//   --play-answer-held N  Play takes effect at once (its PLAYING event goes out and the track is
//                        fetched) and is answered N ms later, as over a link slow in one direction
//   --one-at-a-time      answers one action at a time, as a renderer with a single request
//                        thread does: an action that comes while another is answered (a slow
//                        SetAVTransportURI) waits until that one is
//   --cut-uri-answers N  the answers to the first N SetAVTransportURI requests are cut off
//                        after their first bytes, the connection closed (a link that dropped
//                        them); the address itself is taken; says "cut SetAVTransportURI"
//   --log FILE           every line of standard output also goes to FILE, for a session that
//                        follows the renderer while a test holds its output
//   --slow-on-hup N      once SIGHUP came, every answer waits N ms first (a receiver whose link
//                        became slow mid-queue); says "slow" at the signal
//   --closes-on-hup      once SIGHUP came, the connection of every request to the renderer's
//                        web server is closed unanswered as the request is taken up (a
//                        renderer whose control service broke); says "closing" at the signal
//   --slow-only NAME     --slow-on-hup holds only the answers to this action; a method of the
//                        event requests (SUBSCRIBE, UNSUBSCRIBE) holds those requests, which
//                        the library answers by itself, as they arrive ("asked <ms> <method>")
//   --taken-after N      N ms after the first Play another control point takes the renderer:
//                        it plays that one's address (never fetched, never ending) as its
//                        current one; says "taken <ms>"
//   --move-to PORT       at SIGWINCH the renderer moves to this port, as one given a new address
//                        does while it plays: its old address stops taking connections without a
//                        bye-bye (it could not send one from there), it announces itself at the
//                        new one and plays on; says "moved <description address>"
//   --move-gap N         the move takes N ms between leaving the old address and coming up at
//                        the new one (a network handing out a new address)
//   --next-gate FILE     a SetNextAVTransportURI that gives an address is answered (and taken)
//                        only once FILE exists, which the test creates when it means the answer
//                        to come; says "holding SetNextAVTransportURI" and "released
//                        SetNextAVTransportURI"
//   --late-queue         with --next-gate and --one-at-a-time: each question that came while the
//                        next address was held is answered only once its asker gave up on it,
//                        as a renderer whose queue outlived its askers' patience
//   --pause-stops        Pause stops the renderer, as some do: STOPPED, its place forgotten (a
//                        Play then plays the address from its start); says "paused at <ms>",
//                        the play clock's milliseconds at the Pause
//   --fault-play CODE:TEXT  the first Play is answered with this UPnP error and description,
//                        and not taken; every later one plays; says "refused Play"
//   --fault-plays N      the first N Play requests are so answered (1)
//
// SIGUSR1 pauses and SIGUSR2 plays, as the renderer's own remote control would; SIGHUP makes
// it slow (--slow-on-hup); SIGWINCH moves it (--move-to).
//
// Standard output, one line each: "ready <description address>", "action <name>",
// "accepted <content type> <address>", "fetched <n> <bytes> <file> <address>",
// "track <address>", "state <state>", "stale STOPPED", "remote Pause", "remote Play",
// "left" (the old address), "moved <description address>"; with the time on the system's
// monotonic clock in milliseconds, as the renderer saw it: "asked <ms> <name>" as an action
// is taken up, "arrived <ms> <name>" beside it with the time its connection came (the library
// takes a request up only once a thread of its own is free, which a held answer may keep
// busy), "receiving <n> <ms> <address>" as the first bytes of a fetched body do, "changed <ms>
// <state>" after each "state" line, "ended <ms> <address>" as an address plays to its end with
// nothing to follow, "chained <ms> <address>" as it goes on to its next address by itself,
// "next <ms> <address>" (or "next <ms> none") as it takes a next address, with the time that
// request came; answering one action at a time, "waiting <ms> <name>" as an action comes while
// a held next address is ahead of it, with the time its connection came, and "abandoned <ms>
// <came ms> <name>" as its asker gives up on it.

#include "tests/support/peers/ScriptedAnswerTurns.h"
#include "tests/support/peers/ScriptedHttpFetch.h"

#include <upnp.h>
#include <upnptools.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Corvelane::Testing::fetchHttpBody;
using Corvelane::Testing::HttpFetch;

using Clock = std::chrono::steady_clock;

struct Script {
    std::string interfaceName;
    std::string udn = "uuid:5c1e2b3a-0000-4000-8000-00000000a0a0";
    std::string name = "Scripted renderer";
    std::string manufacturer = "Scripted";
    std::string sink = "http-get:*:audio/wav:*";
    bool dlna = false;
    int faultNext = 0;
    int faultUri = 0;
    std::string faultUriText;
    bool events = true;
    int delayMs = 0;
    std::string captureDir = ".";
    bool fetch = true;
    // Not the library's first choice: the control point beside it takes that one.
    unsigned short port = 49300;
    bool badEscape = false;
    std::string embeddedIn;
    bool refusedControl = false;
    bool silentControl = false;
    bool unacceptedControl = false;
    bool lateStopped = false;
    bool slowFromStale = false;
    bool garbagePosition = false;
    // The wait of each SetAVTransportURI in turn, the last for every later one.
    std::vector<int> slowUriMs;
    int uriAnswerHeldMs = 0;
    int playAnswerHeldMs = 0;
    bool oneAtATime = false;
    bool lateQueue = false;
    int cutUriAnswers = 0;
    int slowOnHupMs = 0;
    bool closesOnHup = false;
    std::string slowOnly;
    int takenAfterMs = -1;
    unsigned short moveToPort = 0;
    int moveGapMs = 0;
    std::string logFile;
    std::string nextGate;
    bool pauseStops = false;
    int faultPlay = 0;
    std::string faultPlayText;
    int faultPlays = 1;
};

Script g_script;
UpnpDevice_Handle g_handle = -1;
// Held while the device is registered again at its new address, when the handle is not one.
std::mutex g_handleMutex;
std::mutex g_outMutex;
// Set while the renderer leaves its old address: its bye-bye never leaves the host.
std::atomic<bool> g_leaving{false};
// Set on the thread that answers an action whose answer is to be cut (--cut-uri-answers):
// the library sends the answer from the thread that ran the action.
thread_local bool t_cutAnswer = false;
std::atomic<int> g_cutsLeft{0};
// When each connection the library took came, until a thread of its reads it (under the
// mutex), and the time of the request the present thread reads.
std::mutex g_arrivalMutex;
std::vector<std::pair<int, std::string>> g_arrivals;
thread_local std::string t_arrivedAt;
// When the action this thread answers came.
thread_local std::string t_actionArrivedAt;

// Milliseconds on the monotonic clock, which a test's own clock reads too.
std::string stamp()
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

void say(const std::string& line)
{
    std::lock_guard lock(g_outMutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    if (!g_script.logFile.empty())
        std::ofstream(g_script.logFile, std::ios::app) << line << "\n";
}

constexpr const char* kAvt = "urn:schemas-upnp-org:service:AVTransport:1";
constexpr const char* kRc = "urn:schemas-upnp-org:service:RenderingControl:1";
constexpr const char* kCm = "urn:schemas-upnp-org:service:ConnectionManager:1";
constexpr const char* kAvtId = "urn:upnp-org:serviceId:AVTransport";
constexpr const char* kRcId = "urn:upnp-org:serviceId:RenderingControl";

std::string lowerOf(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string elementText(IXML_Document* doc, const char* tag)
{
    if (!doc)
        return {};
    IXML_NodeList* list = ixmlDocument_getElementsByTagName(doc, tag);
    std::string out;
    if (list) {
        IXML_Node* node = ixmlNodeList_item(list, 0);
        IXML_Node* text = node ? ixmlNode_getFirstChild(node) : nullptr;
        if (text && ixmlNode_getNodeValue(text))
            out = ixmlNode_getNodeValue(text);
        ixmlNodeList_free(list);
    }
    return out;
}

// What a DIDL-Lite document says of its first resource.
struct Resource {
    std::string protocolInfo;
    long long bytesPerSecond = 0;
};

Resource resourceOf(const std::string& didl)
{
    Resource r;
    IXML_Document* doc = ixmlParseBuffer(didl.c_str());
    if (!doc)
        return r;
    IXML_NodeList* list = ixmlDocument_getElementsByTagName(doc, "res");
    if (list) {
        auto* element = reinterpret_cast<IXML_Element*>(ixmlNodeList_item(list, 0));
        auto attribute = [&](const char* name) -> std::string {
            const char* v = element ? ixmlElement_getAttribute(element, name) : nullptr;
            return v ? v : "";
        };
        r.protocolInfo = attribute("protocolInfo");
        const long long rate = std::atoll(attribute("sampleFrequency").c_str());
        const long long channels = std::atoll(attribute("nrAudioChannels").c_str());
        const long long bits = std::atoll(attribute("bitsPerSample").c_str());
        r.bytesPerSecond = rate * channels * bits / 8;
        ixmlNodeList_free(list);
    }
    ixmlDocument_free(doc);
    return r;
}

// The content type of a protocolInfo text (its third field, without parameters).
std::string contentTypeOf(const std::string& protocolInfo)
{
    const auto a = protocolInfo.find(':');
    const auto b = a == std::string::npos ? a : protocolInfo.find(':', a + 1);
    if (b == std::string::npos)
        return {};
    const auto c = protocolInfo.find(':', b + 1);
    std::string type = protocolInfo.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
    return lowerOf(type.substr(0, type.find(';')));
}

bool sinkTakes(const std::string& protocolInfo)
{
    const std::string wanted = contentTypeOf(protocolInfo);
    if (wanted.empty())
        return false;
    std::size_t from = 0;
    while (from <= g_script.sink.size()) {
        const auto comma = g_script.sink.find(',', from);
        const std::string entry = g_script.sink.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (contentTypeOf(entry) == wanted)
            return true;
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return false;
}

// --- the renderer's transport ---------------------------------------------------------------

struct Transport {
    std::mutex mutex;
    std::condition_variable changed;
    std::string state = "NO_MEDIA_PRESENT";
    std::string uri, metadata, nextUri, nextMetadata;
    long long bytesPerSecond = 176400;
    // The play clock: milliseconds played before `since`, and whether it runs.
    long long playedMs = 0;
    Clock::time_point since;
    bool clockRuns = false;
    // The fetch of the current address.
    unsigned generation = 0;
    long long fetchedBytes = 0;
    bool fetchDone = false;
    int fetchCount = 0;
    int volume = 50;
    bool mute = false;
    bool quit = false;
};

Transport g_transport;

long long elapsedLocked(const Transport& t)
{
    long long ms = t.playedMs;
    if (t.clockRuns)
        ms += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.since).count();
    return ms;
}

long long fetchedMsLocked(const Transport& t)
{
    return t.bytesPerSecond > 0 ? t.fetchedBytes * 1000 / t.bytesPerSecond : 0;
}

std::string relTime(long long ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

// Events leave in the order the state changed, one after the other, as a renderer's do:
// notify() queues them (under the transport's lock, where the change is made) and one thread
// sends them.
struct EventQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<const char*, std::string>> pending;
    bool quit = false;
};

EventQueue g_events;

void notify(const char* serviceId, const std::string& inner)
{
    if (!g_script.events)
        return;
    {
        std::lock_guard lock(g_events.mutex);
        g_events.pending.emplace_back(serviceId, inner);
    }
    g_events.ready.notify_one();
}

void runNotifier()
{
    std::unique_lock lock(g_events.mutex);
    for (;;) {
        g_events.ready.wait(lock, [] { return g_events.quit || !g_events.pending.empty(); });
        if (g_events.quit)
            return;
        const auto [serviceId, inner] = g_events.pending.front();
        g_events.pending.pop_front();
        lock.unlock();
        const std::string lastChange = xmlEscaped(std::string("<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/") +
                                                  (std::strcmp(serviceId, kAvtId) == 0 ? "AVT/" : "RCS/") +
                                                  "\"><InstanceID val=\"0\">" + inner + "</InstanceID></Event>");
        const char* names[] = {"LastChange"};
        const char* values[] = {lastChange.c_str()};
        {
            std::lock_guard handle(g_handleMutex);
            UpnpNotify(g_handle, g_script.udn.c_str(), serviceId, names, values, 1);
        }
        lock.lock();
    }
}

// The AVTransport variables as an event reports them, with `state` as the transport state.
std::string transportInnerAs(const Transport& t, const std::string& state)
{
    std::string inner = "<TransportState val=\"" + state + "\"/><AVTransportURI val=\"" + xmlEscaped(t.uri) +
                        "\"/><CurrentTrackURI val=\"" + xmlEscaped(t.uri) + "\"/>";
    // Escaped once here and once more with the whole event text; a badly escaping renderer
    // forgets the first.
    auto metadata = [](const std::string& didl) { return g_script.badEscape ? didl : xmlEscaped(didl); };
    if (!t.metadata.empty())
        inner += "<AVTransportURIMetaData val=\"" + metadata(t.metadata) + "\"/>";
    if (!t.nextMetadata.empty())
        inner += "<NextAVTransportURIMetaData val=\"" + metadata(t.nextMetadata) + "\"/>";
    return inner;
}

std::string transportInnerLocked(const Transport& t)
{
    return transportInnerAs(t, t.state);
}

bool g_lateStoppedSent = false;

bool fetchInto(const std::string& url, const std::string& path, int index, unsigned generation)
{
    std::string data;
    bool first = true;
    const auto fetched = fetchHttpBody(url, data, [&url, &first, index, generation](long long added) {
        if (added > 0 && std::exchange(first, false))
            say("receiving " + std::to_string(index) + " " + stamp() + " " + url);
        std::lock_guard lock(g_transport.mutex);
        if (g_transport.generation != generation)
            return false;  // stopped or moved on
        g_transport.fetchedBytes += added;
        return true;
    });
    if (fetched == HttpFetch::noBody)
        return false;
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    std::lock_guard lock(g_transport.mutex);
    if (g_transport.generation == generation)
        g_transport.fetchedBytes = static_cast<long long>(data.size());
    return fetched == HttpFetch::whole;
}

// Starts fetching the current address; the transport's lock is held.
void startFetchLocked(Transport& t)
{
    const unsigned generation = ++t.generation;
    t.fetchedBytes = 0;
    t.fetchDone = !g_script.fetch;
    if (!g_script.fetch) {
        t.fetchedBytes = 1LL << 40;
        return;
    }
    const int index = t.fetchCount++;
    const std::string url = t.uri;
    const auto dot = url.rfind('.');
    const auto slash = url.rfind('/');
    const std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? url.substr(dot) : "";
    const std::string path = g_script.captureDir + "/fetch-" + std::to_string(index) + extension;
    std::thread([url, path, index, generation] {
        const bool ok = fetchInto(url, path, index, generation);
        long long bytes = 0;
        {
            std::lock_guard lock(g_transport.mutex);
            if (g_transport.generation == generation) {
                g_transport.fetchDone = true;
                bytes = g_transport.fetchedBytes;
            }
            g_transport.changed.notify_all();
        }
        say("fetched " + std::to_string(index) + " " + std::to_string(bytes) + " " + path + " " + url + (ok ? "" : " failed"));
    }).detach();
}

// Set by SIGHUP; from then on --slow-on-hup holds every answer.
std::atomic<bool> g_slow{false};

void setStateLocked(Transport& t, const std::string& state)
{
    t.state = state;
    say("state " + state);
    say("changed " + stamp() + " " + state);
}

// When the first Play came (--taken-after counts from it).
std::optional<Clock::time_point> g_firstPlay;

// The play clock: the end of a fetched track moves on to the next address, or stops.
void runClock()
{
    std::unique_lock lock(g_transport.mutex);
    while (!g_transport.quit) {
        g_transport.changed.wait_for(lock, std::chrono::milliseconds(20));
        Transport& t = g_transport;
        if (g_script.takenAfterMs >= 0 && g_firstPlay && Clock::now() >= *g_firstPlay + std::chrono::milliseconds(g_script.takenAfterMs)) {
            g_script.takenAfterMs = -1;
            ++t.generation;
            t.uri = "http://127.0.0.2:1/another/control-point.flac";
            t.metadata.clear();
            t.nextUri.clear();
            t.nextMetadata.clear();
            t.fetchDone = true;
            t.fetchedBytes = 1LL << 40;
            t.playedMs = 0;
            t.since = Clock::now();
            t.clockRuns = true;
            say("taken " + stamp());
            if (t.state != "PLAYING")
                setStateLocked(t, "PLAYING");
            notify(kAvtId, transportInnerLocked(t));
            continue;
        }
        if (t.state != "PLAYING" || !t.fetchDone || elapsedLocked(t) < fetchedMsLocked(t))
            continue;
        if (!t.nextUri.empty()) {
            t.uri = std::exchange(t.nextUri, "");
            t.metadata = std::exchange(t.nextMetadata, "");
            const Resource r = resourceOf(t.metadata);
            if (r.bytesPerSecond > 0)
                t.bytesPerSecond = r.bytesPerSecond;
            t.playedMs = 0;
            t.since = Clock::now();
            say("chained " + stamp() + " " + t.uri);
            say("track " + t.uri);
            startFetchLocked(t);
            notify(kAvtId, transportInnerLocked(t));
        } else {
            t.clockRuns = false;
            t.playedMs = 0;
            say("ended " + stamp() + " " + t.uri);
            setStateLocked(t, "STOPPED");
            notify(kAvtId, transportInnerLocked(t));
        }
    }
}

// --- actions ----------------------------------------------------------------------------

struct Answer {
    std::vector<std::pair<std::string, std::string>> values;
    int fault = 0;
    std::string faultText;
};

Answer avTransportAction(const std::string& name, IXML_Document* request)
{
    Answer a;
    Transport& t = g_transport;
    std::lock_guard lock(t.mutex);
    if (name == "SetAVTransportURI" || name == "SetNextAVTransportURI") {
        const bool next = name == "SetNextAVTransportURI";
        if (next && g_script.faultNext) {
            a.fault = g_script.faultNext;
            a.faultText = "Invalid Action";
            return a;
        }
        const std::string uri = elementText(request, next ? "NextURI" : "CurrentURI");
        if (!next && g_script.faultUri && !uri.empty()) {
            a.fault = g_script.faultUri;
            a.faultText = g_script.faultUriText;
            return a;
        }
        const std::string meta = elementText(request, next ? "NextURIMetaData" : "CurrentURIMetaData");
        const Resource r = resourceOf(meta);
        if (!uri.empty() && !sinkTakes(r.protocolInfo)) {
            a.fault = 714;
            a.faultText = "Illegal MIME-type";
            return a;
        }
        if (!uri.empty())
            say("accepted " + contentTypeOf(r.protocolInfo) + " " + uri);
        if (next) {
            say("next " + t_actionArrivedAt + " " + (uri.empty() ? std::string("none") : uri));
            t.nextUri = uri;
            t.nextMetadata = meta;
            return a;
        }
        t.uri = uri;
        t.metadata = meta;
        if (r.bytesPerSecond > 0)
            t.bytesPerSecond = r.bytesPerSecond;
        if (t.state == "PLAYING") {
            t.playedMs = 0;
            t.since = Clock::now();
            say("track " + t.uri);
            startFetchLocked(t);
        } else {
            ++t.generation;
            t.fetchDone = false;
            setStateLocked(t, uri.empty() ? "NO_MEDIA_PRESENT" : "STOPPED");
        }
        notify(kAvtId, transportInnerLocked(t));
    } else if (name == "Play") {
        static int faulted = 0;
        if (g_script.faultPlay && faulted < g_script.faultPlays) {
            ++faulted;
            say("refused Play");
            a.fault = g_script.faultPlay;
            a.faultText = g_script.faultPlayText;
            return a;
        }
        if (t.uri.empty()) {
            a.fault = 701;
            a.faultText = "Transition not available";
            return a;
        }
        if (!g_firstPlay)
            g_firstPlay = Clock::now();
        if (t.state == "STOPPED") {
            t.playedMs = 0;
            say("track " + t.uri);
            startFetchLocked(t);
        }
        if (t.state != "PLAYING") {
            t.since = Clock::now();
            t.clockRuns = true;
            setStateLocked(t, "PLAYING");
        }
        notify(kAvtId, transportInnerLocked(t));
        if (g_script.lateStopped && !std::exchange(g_lateStoppedSent, true)) {
            say("stale STOPPED");
            if (g_script.slowFromStale) {
                g_slow = true;
                say("slow");
            }
            notify(kAvtId, transportInnerAs(t, "STOPPED"));
        }
    } else if (name == "Pause" && g_script.pauseStops) {
        if (t.state == "PLAYING") {
            say("paused at " + std::to_string(elapsedLocked(t)));
            ++t.generation;
            t.clockRuns = false;
            t.playedMs = 0;
            setStateLocked(t, "STOPPED");
        }
        notify(kAvtId, transportInnerLocked(t));
    } else if (name == "Pause") {
        if (t.state == "PLAYING") {
            t.playedMs = elapsedLocked(t);
            t.clockRuns = false;
            setStateLocked(t, "PAUSED_PLAYBACK");
        }
        notify(kAvtId, transportInnerLocked(t));
    } else if (name == "Stop") {
        if (t.state != "NO_MEDIA_PRESENT") {
            ++t.generation;
            t.clockRuns = false;
            t.playedMs = 0;
            setStateLocked(t, "STOPPED");
        }
        notify(kAvtId, transportInnerLocked(t));
    } else if (name == "Seek") {
        const std::string target = elementText(request, "Target");
        int h = 0, m = 0, s = 0;
        if (std::sscanf(target.c_str(), "%d:%d:%d", &h, &m, &s) != 3) {
            a.fault = 711;
            a.faultText = "Illegal seek target";
            return a;
        }
        long long ms = (h * 3600LL + m * 60LL + s) * 1000;
        const auto dot = target.find('.');
        if (dot != std::string::npos)
            ms += std::atoll(target.substr(dot + 1, 3).c_str());
        t.playedMs = ms;
        t.since = Clock::now();
    } else if (name == "GetTransportInfo") {
        a.values = {{"CurrentTransportState", t.state}, {"CurrentTransportStatus", "OK"}, {"CurrentSpeed", "1"}};
    } else if (name == "GetPositionInfo") {
        const long long ms = std::min(elapsedLocked(t), fetchedMsLocked(t));
        a.values = {{"Track", "1"},        {"TrackDuration", relTime(t.fetchDone ? fetchedMsLocked(t) : 0)},
                    {"TrackMetaData", t.metadata}, {"TrackURI", g_script.garbagePosition ? "garbage" : t.uri},
                    {"RelTime", g_script.garbagePosition ? "garbage" : relTime(t.state == "STOPPED" ? 0 : ms)},
                    {"AbsTime", "NOT_IMPLEMENTED"}, {"RelCount", "2147483647"}, {"AbsCount", "2147483647"}};
    } else if (name == "GetMediaInfo") {
        a.values = {{"NrTracks", t.uri.empty() ? "0" : "1"}, {"MediaDuration", "0:00:00"}, {"CurrentURI", t.uri},
                    {"CurrentURIMetaData", t.metadata}, {"NextURI", t.nextUri}, {"NextURIMetaData", t.nextMetadata},
                    {"PlayMedium", "NETWORK"}, {"RecordMedium", "NOT_IMPLEMENTED"}, {"WriteStatus", "NOT_IMPLEMENTED"}};
    } else if (name == "GetCurrentTransportActions") {
        a.values = {{"Actions", "Play,Stop,Pause,Seek"}};
    } else if (name == "SetPlayMode") {
    } else {
        a.fault = 401;
        a.faultText = "Invalid Action";
    }
    return a;
}

Answer renderingControlAction(const std::string& name, IXML_Document* request)
{
    Answer a;
    Transport& t = g_transport;
    std::lock_guard lock(t.mutex);
    if (name == "GetVolume") {
        a.values = {{"CurrentVolume", std::to_string(t.volume)}};
    } else if (name == "SetVolume") {
        t.volume = std::atoi(elementText(request, "DesiredVolume").c_str());
        notify(kRcId, "<Volume channel=\"Master\" val=\"" + std::to_string(t.volume) + "\"/>");
    } else if (name == "GetMute") {
        a.values = {{"CurrentMute", t.mute ? "1" : "0"}};
    } else if (name == "SetMute") {
        const std::string v = lowerOf(elementText(request, "DesiredMute"));
        t.mute = v == "1" || v == "true";
        notify(kRcId, std::string("<Mute channel=\"Master\" val=\"") + (t.mute ? "1" : "0") + "\"/>");
    } else {
        a.fault = 401;
        a.faultText = "Invalid Action";
    }
    return a;
}

Answer connectionManagerAction(const std::string& name)
{
    Answer a;
    if (name == "GetProtocolInfo")
        a.values = {{"Source", ""}, {"Sink", g_script.sink}};
    else if (name == "GetCurrentConnectionIDs")
        a.values = {{"ConnectionIDs", "0"}};
    else {
        a.fault = 401;
        a.faultText = "Invalid Action";
    }
    return a;
}

// Shuts down every connection a peer made to the renderer's web server: the requests they
// carry go unanswered, and the peer reads the end of the connection.
void closeConnectionsToUs()
{
    const unsigned short port = UpnpGetServerPort();
    for (int fd = 3; fd < 4096; ++fd) {
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        const unsigned short at = local.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port)
                                                              : local.ss_family == AF_INET6
                                                                    ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                                                                    : 0;
        if (at == port)
            shutdown(fd, SHUT_RDWR);
    }
}

void answerAction(UpnpActionRequest* request)
{
    const std::string name = UpnpActionRequest_get_ActionName_cstr(request);
    const std::string service = UpnpActionRequest_get_ServiceID_cstr(request);
    IXML_Document* in = UpnpActionRequest_get_ActionRequest(request);
    // Taken up, and stamped, once the action before it is answered.
    const std::string cameAt = t_arrivedAt.empty() ? stamp() : t_arrivedAt;
    const auto serial = Corvelane::Testing::takeTurn(name, cameAt);
    say("action " + name);
    if (g_script.closesOnHup && g_slow.load()) {
        closeConnectionsToUs();
        say("closed " + name);
    }
    const std::string asked = stamp();
    say("asked " + asked + " " + name);
    t_actionArrivedAt = t_arrivedAt.empty() ? asked : t_arrivedAt;
    say("arrived " + t_actionArrivedAt + " " + name);
    t_arrivedAt.clear();
    Corvelane::Testing::answerLateIfQueued(name, t_actionArrivedAt);
    if (g_script.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(g_script.delayMs));
    if (!g_script.slowUriMs.empty() && name == "SetAVTransportURI") {
        static std::atomic<std::size_t> taken{0};
        const std::size_t n = std::min(taken++, g_script.slowUriMs.size() - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(g_script.slowUriMs[n]));
    }
    if (name == "SetNextAVTransportURI")
        Corvelane::Testing::holdNextAddress(!elementText(in, "NextURI").empty());
    if (g_script.slowOnHupMs > 0 && g_slow && (g_script.slowOnly.empty() || name == g_script.slowOnly))
        std::this_thread::sleep_for(std::chrono::milliseconds(g_script.slowOnHupMs));
    int cutsLeft = name == "SetAVTransportURI" ? g_cutsLeft.load() : 0;
    while (cutsLeft > 0 && !g_cutsLeft.compare_exchange_weak(cutsLeft, cutsLeft - 1)) {
    }
    if (cutsLeft > 0) {
        t_cutAnswer = true;
        say("cut SetAVTransportURI");
    }
    const char* type = nullptr;
    Answer a;
    if (service == kAvtId) {
        type = kAvt;
        a = avTransportAction(name, in);
        if (name == "SetAVTransportURI" && g_script.uriAnswerHeldMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(g_script.uriAnswerHeldMs));
        if (name == "Play" && g_script.playAnswerHeldMs > 0 && !a.fault)
            std::this_thread::sleep_for(std::chrono::milliseconds(g_script.playAnswerHeldMs));
    } else if (service == kRcId) {
        type = kRc;
        a = renderingControlAction(name, in);
    } else {
        type = kCm;
        a = connectionManagerAction(name);
    }
    if (a.fault) {
        UpnpActionRequest_set_ErrCode(request, a.fault);
        UpnpActionRequest_strcpy_ErrStr(request, a.faultText.c_str());
        UpnpActionRequest_set_ActionResult(request, nullptr);
        return;
    }
    IXML_Document* out = nullptr;
    if (a.values.empty())
        UpnpAddToActionResponse(&out, name.c_str(), type, nullptr, nullptr);
    for (const auto& [key, value] : a.values)
        UpnpAddToActionResponse(&out, name.c_str(), type, key.c_str(), value.c_str());
    UpnpActionRequest_set_ErrCode(request, UPNP_E_SUCCESS);
    UpnpActionRequest_set_ActionResult(request, out);
}

void acceptSubscription(const UpnpSubscriptionRequest* request)
{
    if (!g_script.events)
        return;
    const std::string service = UpnpSubscriptionRequest_get_ServiceId_cstr(request);
    std::string inner;
    {
        std::lock_guard lock(g_transport.mutex);
        inner = service == kAvtId ? transportInnerLocked(g_transport)
                                  : "<Volume channel=\"Master\" val=\"" + std::to_string(g_transport.volume) + "\"/>";
    }
    const std::string lastChange = xmlEscaped(std::string("<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/") +
                                              (service == kAvtId ? "AVT/" : "RCS/") + "\"><InstanceID val=\"0\">" + inner +
                                              "</InstanceID></Event>");
    const char* names[] = {"LastChange"};
    const char* values[] = {lastChange.c_str()};
    Upnp_SID sid{};
    std::strncpy(sid, UpnpSubscriptionRequest_get_SID_cstr(request), sizeof sid - 1);
    UpnpAcceptSubscription(g_handle, g_script.udn.c_str(), service.c_str(), names, values, 1, sid);
}

int deviceCallback(Upnp_EventType type, const void* event, void*)
{
    if (type == UPNP_CONTROL_ACTION_REQUEST)
        answerAction(static_cast<UpnpActionRequest*>(const_cast<void*>(event)));
    else if (type == UPNP_EVENT_SUBSCRIPTION_REQUEST)
        acceptSubscription(static_cast<const UpnpSubscriptionRequest*>(event));
    return 0;
}

// Where the control addresses point: the device's own web server, or a port of the same
// host with a socket bound but not listening (--refused-control), which refuses every
// connection, or listening but never accepting (--silent-control): the kernel completes the
// connection and takes the request, and no answer ever comes. With a queue of one connection
// that a connection of its own fills (--unaccepted-control), the kernel drops every later
// request to connect, as a host behind a firewall that drops does.
std::string g_controlBase;
int g_refusingSocket = -1;
int g_queueFiller = -1;

bool prepareControlBase()
{
    if (!g_script.refusedControl && !g_script.silentControl && !g_script.unacceptedControl)
        return true;
    const std::string host = UpnpGetServerIpAddress();
    g_refusingSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    if (g_refusingSocket < 0 || inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        bind(g_refusingSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(g_refusingSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (g_script.silentControl && listen(g_refusingSocket, 64) != 0) ||
        (g_script.unacceptedControl && listen(g_refusingSocket, 0) != 0))
        return false;
    if (g_script.unacceptedControl) {
        g_queueFiller = socket(AF_INET, SOCK_STREAM, 0);
        if (g_queueFiller < 0 || connect(g_queueFiller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return false;
    }
    g_controlBase = "http://" + host + ":" + std::to_string(ntohs(address.sin_port));
    return true;
}

std::string service(const char* type, const char* id, const char* path)
{
    return std::string("<service><serviceType>") + type + "</serviceType><serviceId>" + id + "</serviceId><SCPDURL>/" + path +
           ".xml</SCPDURL><controlURL>" + g_controlBase + "/" + path + "/control</controlURL><eventSubURL>/" + path +
           "/event</eventSubURL></service>";
}

std::string rendererDevice()
{
    return std::string("<device><deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>") +
           (g_script.dlna ? "<dlna:X_DLNADOC>DMR-1.50</dlna:X_DLNADOC>" : "") + "<friendlyName>" + xmlEscaped(g_script.name) +
           "</friendlyName><manufacturer>" + xmlEscaped(g_script.manufacturer) +
           "</manufacturer><modelName>Scripted</modelName><UDN>" + g_script.udn + "</UDN><serviceList>" +
           service(kCm, "urn:upnp-org:serviceId:ConnectionManager", "cm") + service(kRc, kRcId, "rc") + service(kAvt, kAvtId, "avt") +
           "</serviceList></device>";
}

std::string description()
{
    std::string device = rendererDevice();
    if (!g_script.embeddedIn.empty())
        device = "<device><deviceType>urn:schemas-upnp-org:device:Basic:1</deviceType><friendlyName>" + xmlEscaped(g_script.name) +
                 " hub</friendlyName><manufacturer>" + xmlEscaped(g_script.manufacturer) +
                 "</manufacturer><modelName>Scripted hub</modelName><UDN>" + g_script.embeddedIn + "</UDN><deviceList>" + device +
                 "</deviceList></device>";
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"" +
           std::string(g_script.dlna ? " xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\"" : "") +
           "><specVersion><major>1</major><minor>0</minor></specVersion>" + device + "</root>";
}

// Leaves the address for --move-to's port: unregistered (its bye-bye held back by sendto
// below), the library started again there, registered and announced; the transport, its play
// clock and its fetches go on untouched.
bool moveToNewPort()
{
    std::lock_guard handle(g_handleMutex);
    g_leaving = true;
    UpnpUnRegisterRootDevice(g_handle);
    UpnpFinish();
    g_leaving = false;
    say("left");
    std::this_thread::sleep_for(std::chrono::milliseconds(g_script.moveGapMs));
    int code = UpnpInit2(g_script.interfaceName.empty() ? nullptr : g_script.interfaceName.c_str(), g_script.moveToPort);
    if (code != UPNP_E_SUCCESS) {
        std::fprintf(stderr, "UpnpInit2 at the new port: %d\n", code);
        return false;
    }
    const std::string text = description();
    code = UpnpRegisterRootDevice2(UPNPREG_BUF_DESC, text.c_str(), text.size(), 1, deviceCallback, nullptr, &g_handle);
    if (code != UPNP_E_SUCCESS) {
        std::fprintf(stderr, "UpnpRegisterRootDevice2 at the new port: %d\n", code);
        return false;
    }
    UpnpSendAdvertisement(g_handle, 1800);
    say("moved http://" + std::string(UpnpGetServerIpAddress()) + ":" + std::to_string(UpnpGetServerPort()));
    return true;
}

}  // namespace

// The library's SSDP messages go out through here: while the renderer leaves its old address
// its bye-bye is dropped, as a renderer whose address was taken away sends none.
extern "C" ssize_t sendto(int fd, const void* buffer, size_t length, int flags, const struct sockaddr* to, socklen_t toLength)
{
    using Real = ssize_t (*)(int, const void*, size_t, int, const struct sockaddr*, socklen_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sendto"));
    if (g_leaving.load() && buffer &&
        std::string_view(static_cast<const char*>(buffer), length).find("ssdp:byebye") != std::string_view::npos)
        return static_cast<ssize_t>(length);
    return real(fd, buffer, length, flags, to, toLength);
}

// The library reads the requests it answers by itself through here: an event request of the
// method --slow-on-hup holds (--slow-only) is held as it arrives, as a slow renderer's would be.
// The library takes its connections in through here, at once on a thread of its own: the time
// each came, for the request read from it.
extern "C" int accept(int fd, struct sockaddr* address, socklen_t* length)
{
    using Real = int (*)(int, struct sockaddr*, socklen_t*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "accept"));
    const int taken = real(fd, address, length);
    if (taken >= 0) {
        std::lock_guard lock(g_arrivalMutex);
        std::erase_if(g_arrivals, [taken](const auto& arrival) { return arrival.first == taken; });
        g_arrivals.emplace_back(taken, stamp());
    }
    return taken;
}

extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags)
{
    using Real = ssize_t (*)(int, void*, size_t, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "recv"));
    const ssize_t n = real(fd, buffer, length, flags);
    if (n > 0) {
        std::lock_guard lock(g_arrivalMutex);
        const auto it = std::find_if(g_arrivals.begin(), g_arrivals.end(), [fd](const auto& arrival) { return arrival.first == fd; });
        if (it != g_arrivals.end()) {
            t_arrivedAt = it->second;
            g_arrivals.erase(it);
            Corvelane::Testing::noteRequestRead(fd);
        }
    }
    const std::string& method = g_script.slowOnly;
    if (n > 0 && g_slow.load() && g_script.slowOnHupMs > 0 && (method == "SUBSCRIBE" || method == "UNSUBSCRIBE") &&
        std::string_view(static_cast<const char*>(buffer), static_cast<size_t>(n)).rfind(method + " ", 0) == 0) {
        say("action " + method);
        say("asked " + stamp() + " " + method);
        std::this_thread::sleep_for(std::chrono::milliseconds(g_script.slowOnHupMs));
    }
    return n;
}

// The library's answers go out through here: one marked to be cut loses all but its first
// bytes, and its connection is closed.
extern "C" ssize_t send(int fd, const void* buffer, size_t length, int flags)
{
    using Real = ssize_t (*)(int, const void*, size_t, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "send"));
    if (t_cutAnswer && length > 0) {
        t_cutAnswer = false;
        real(fd, buffer, std::min<size_t>(length, 12), flags);
        shutdown(fd, SHUT_RDWR);
        return static_cast<ssize_t>(length);
    }
    return real(fd, buffer, length, flags);
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--interface") g_script.interfaceName = value();
        else if (arg == "--udn") g_script.udn = value();
        else if (arg == "--name") g_script.name = value();
        else if (arg == "--manufacturer") g_script.manufacturer = value();
        else if (arg == "--sink") g_script.sink = value();
        else if (arg == "--dlna") g_script.dlna = true;
        else if (arg == "--fault-next") g_script.faultNext = std::atoi(value().c_str());
        else if (arg == "--fault-uri") {
            const std::string fault = value();
            g_script.faultUri = std::atoi(fault.c_str());
            g_script.faultUriText = fault.substr(std::min(fault.find(':'), fault.size() - 1) + 1);
        }
        else if (arg == "--no-events") g_script.events = false;
        else if (arg == "--delay-ms") g_script.delayMs = std::atoi(value().c_str());
        else if (arg == "--capture") g_script.captureDir = value();
        else if (arg == "--no-fetch") g_script.fetch = false;
        else if (arg == "--port") g_script.port = static_cast<unsigned short>(std::atoi(value().c_str()));
        else if (arg == "--bad-escape") g_script.badEscape = true;
        else if (arg == "--embedded-in") g_script.embeddedIn = value();
        else if (arg == "--refused-control") g_script.refusedControl = true;
        else if (arg == "--silent-control") g_script.silentControl = true;
        else if (arg == "--unaccepted-control") g_script.unacceptedControl = true;
        else if (arg == "--late-stopped") g_script.lateStopped = true;
        else if (arg == "--slow-from-stale") g_script.slowFromStale = true;
        else if (arg == "--garbage-position") g_script.garbagePosition = true;
        else if (arg == "--slow-uri") {
            std::stringstream list(value());
            for (std::string ms; std::getline(list, ms, ',');)
                g_script.slowUriMs.push_back(std::atoi(ms.c_str()));
        }
        else if (arg == "--uri-answer-held") g_script.uriAnswerHeldMs = std::atoi(value().c_str());
        else if (arg == "--play-answer-held") g_script.playAnswerHeldMs = std::atoi(value().c_str());
        else if (arg == "--one-at-a-time") g_script.oneAtATime = true;
        else if (arg == "--late-queue") g_script.lateQueue = true;
        else if (arg == "--cut-uri-answers") g_script.cutUriAnswers = std::atoi(value().c_str());
        else if (arg == "--slow-on-hup") g_script.slowOnHupMs = std::atoi(value().c_str());
        else if (arg == "--closes-on-hup") g_script.closesOnHup = true;
        else if (arg == "--slow-only") g_script.slowOnly = value();
        else if (arg == "--taken-after") g_script.takenAfterMs = std::atoi(value().c_str());
        else if (arg == "--move-to") g_script.moveToPort = static_cast<unsigned short>(std::atoi(value().c_str()));
        else if (arg == "--move-gap") g_script.moveGapMs = std::atoi(value().c_str());
        else if (arg == "--log") g_script.logFile = value();
        else if (arg == "--next-gate") g_script.nextGate = value();
        else if (arg == "--pause-stops") g_script.pauseStops = true;
        else if (arg == "--fault-plays") g_script.faultPlays = std::atoi(value().c_str());
        else if (arg == "--fault-play") {
            const std::string fault = value();
            g_script.faultPlay = std::atoi(fault.c_str());
            g_script.faultPlayText = fault.substr(std::min(fault.find(':'), fault.size() - 1) + 1);
        }
        else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    g_cutsLeft = g_script.cutUriAnswers;
    Corvelane::Testing::setAnswerTurns({g_script.oneAtATime, g_script.nextGate, g_script.lateQueue}, say, stamp);
    signal(SIGPIPE, SIG_IGN);
    // The library's threads inherit a mask that keeps the end signals for main's sigwait.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGUSR1);
    sigaddset(&ending, SIGUSR2);
    sigaddset(&ending, SIGHUP);
    sigaddset(&ending, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    int code = UpnpInit2(g_script.interfaceName.empty() ? nullptr : g_script.interfaceName.c_str(), g_script.port);
    if (code != UPNP_E_SUCCESS) {
        std::fprintf(stderr, "UpnpInit2: %d\n", code);
        return 1;
    }
    if (!prepareControlBase()) {
        std::fprintf(stderr, "no port for the control addresses: %s\n", std::strerror(errno));
        UpnpFinish();
        return 1;
    }
    const std::string text = description();
    code = UpnpRegisterRootDevice2(UPNPREG_BUF_DESC, text.c_str(), text.size(), 1, deviceCallback, nullptr, &g_handle);
    if (code != UPNP_E_SUCCESS) {
        std::fprintf(stderr, "UpnpRegisterRootDevice2: %d\n", code);
        UpnpFinish();
        return 1;
    }
    UpnpSendAdvertisement(g_handle, 1800);
    std::thread clock(runClock);
    std::thread notifier(runNotifier);
    say("ready http://" + std::string(UpnpGetServerIpAddress()) + ":" + std::to_string(UpnpGetServerPort()));
    int received = 0;
    // The renderer's own remote control: its presses change the state as Pause and Play do.
    while (sigwait(&ending, &received) == 0 &&
           (received == SIGUSR1 || received == SIGUSR2 || received == SIGHUP || received == SIGWINCH)) {
        if (received == SIGWINCH) {
            if (g_script.moveToPort != 0 && !moveToNewPort())
                break;
            continue;
        }
        if (received == SIGHUP) {
            g_slow = true;
            say(g_script.closesOnHup ? "closing" : "slow");
            continue;
        }
        say(received == SIGUSR1 ? "remote Pause" : "remote Play");
        avTransportAction(received == SIGUSR1 ? "Pause" : "Play", nullptr);
    }
    {
        std::lock_guard lock(g_transport.mutex);
        g_transport.quit = true;
        ++g_transport.generation;
        g_transport.changed.notify_all();
    }
    clock.join();
    {
        std::lock_guard lock(g_events.mutex);
        g_events.quit = true;
    }
    g_events.ready.notify_all();
    notifier.join();
    UpnpUnRegisterRootDevice(g_handle);
    UpnpFinish();
    if (g_refusingSocket >= 0)
        close(g_refusingSocket);
    return 0;
}
