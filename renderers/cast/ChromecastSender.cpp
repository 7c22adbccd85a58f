// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/ChromecastSender.h"

#include "renderers/cast/CastMessages.h"
#include "renderers/cast/ReceiverHttps.h"

#include "audio/output/OutputClient.h"
#include "audio/output/PreferenceReader.h"
#include "audio/output/SlotLoader.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <utility>
#include <charconv>
#include <cmath>

namespace Corvelane::Renderers {

namespace {

// Plays the gapless served stream on a Cast receiver. Discovery fills the device list, openDevice
// makes a client for one entry and connects it, launch starts the media receiver and stores its
// application, and loadStream then hands it the URL of a served track. Stopping runs the other
// way, from stop to releaseDevice, which also starts an acquire that arrived meanwhile. The client
// and application are shared under m_stateMutex, the unanswered loads under m_loadMutex and the
// device list under deviceListMutex. Client callbacks hold the sender weakly and mostly hop to the
// main queue before they touch the controller.
const char* const kCastGaplessTitle = "Corvelane gapless playback";
// The transport controls of a stopped player: Stop, Play, Pause, Previous and Next, as a local
// output leaves them; no Seek, as nothing plays.
constexpr int kStoppedControls = 0x1F;

// The code is the index into the table, so a timed-out reply (4) reads "request" and a reply
// without an application (5) reads "launch". A code outside 0 to 7 reads "generic".
const char* castLaunchErrorKind(std::int32_t code)
{
    static const char* const kinds[] = {"noError", "connection", "write", "session", "request", "launch", "load", "generic"};
    return code >= 0 && code < 8 ? kinds[code] : "generic";
}

// Clears a flag on the way out of a scope, whichever way it is left, unless told to keep it.
struct CastFlagClearedOnExit {
    // Held by reference, so the owner of the flag must outlive this guard: declare the guard after
    // the shared pointer that keeps the owner alive, since locals are destroyed in reverse order.
    std::atomic<bool>& flag;
    bool keep = false;
    ~CastFlagClearedOnExit()
    {
        if (!keep) flag = false;
    }
};

Audio::AudioDeviceDescription castDescription(const Chromecast::Networking::DiscoveredDevice& d)
{
    Audio::AudioDeviceDescription description;
    description.kind = 2;
    // The uid is the receiver's discovery id. onDevicesChanged matches old and new entries by it,
    // and openDevice uses it to get back from a description to the scanner's record.
    description.uid = d.id;
    description.name = d.friendlyName;
    description.modelName = d.model;
    description.modelUid = d.model;
    description.networkAddress = d.address;
    description.sampleRates = {44100, 48000};
    if (d.hiResAudio) description.sampleRates.insert(description.sampleRates.end(), {88200, 96000});
    description.channelCount = 2;
    description.channelBitmap = 3;
    description.channelMap = {0, 1};
    // The receiver's own volume is its master volume (bit 0); it has no second control.
    description.volumeControl = 1;
    Audio::OutputStreamInfo stream;
    stream.channelCount = 2;
    for (const std::uint32_t rate : {44100u, 48000u})
        stream.virtualFormats.push_back(Audio::StreamFormat::makePcm(rate, 2, 16, 16, false, 0));
    stream.physicalFormats = stream.virtualFormats;
    description.streams = {stream};
    return description;
}

// The hi-res answer: four rates, and 24-bit formats beside the 16-bit ones.
void castHiResFormats(Audio::AudioDeviceDescription& description)
{
    description.sampleRates = {44100, 48000, 88200, 96000};
    Audio::OutputStreamInfo stream;
    stream.channelCount = 2;
    for (const std::uint32_t rate : {44100u, 48000u})
        stream.virtualFormats.push_back(Audio::StreamFormat::makePcm(rate, 2, 16, 16, false, 0));
    for (const std::uint32_t rate : {44100u, 48000u, 88200u, 96000u})
        stream.virtualFormats.push_back(Audio::StreamFormat::makePcm(rate, 2, 24, 24, false, 0));
    stream.physicalFormats = stream.virtualFormats;
    description.streams = {stream};
}

}  // namespace

// Null pins fall back to the stored ones, so m_pins can be passed on to the scanner, the client
// and the HTTPS request without a check at each place.
ChromecastSender::ChromecastSender(std::weak_ptr<Audio::OutputClient> client, Audio::SlotLoaderFactory factory,
                                   std::shared_ptr<Chromecast::ReceiverPins> pins)
    : GaplessStreamServer(std::move(client), std::move(factory)),
      m_pins(pins ? std::move(pins) : Chromecast::ReceiverPins::stored())
{
}

// By now no shared pointer to the sender is left, so the weak pointers in pending callbacks fail
// to lock and those callbacks return early. For the same reason m_self must not be called from
// here.
ChromecastSender::~ChromecastSender()
{
    {
        std::lock_guard lock(m_pollMutex);
        // Changed under the mutex and before the notify, so a waiter that checks the generation
        // under the same mutex cannot miss the change between its check and its sleep.
        ++m_pollGeneration;
    }
    m_pollWake.notify_all();
    discoveryActive = false;
    if (scanner) scanner->stop();
    stopServing();
    m_closeClient();
}

// Works only while a shared pointer owns the sender, so it cannot be used in the constructor or
// the destructor. The cast is needed because shared_from_this gives the base type.
std::shared_ptr<ChromecastSender> ChromecastSender::m_self()
{
    return std::static_pointer_cast<ChromecastSender>(shared_from_this());
}

// Returns a shared pointer copied under the lock. The caller's copy keeps the client alive even
// when m_closeClient swaps it out a moment later, so take it once per operation and test that copy
// rather than calling again.
std::shared_ptr<Chromecast::Client> ChromecastSender::client() const
{
    std::lock_guard lock(m_stateMutex);
    return m_client_;
}

// A copy, so the caller can go on using the transport and session ids after releaseDevice has
// emptied the member.
std::optional<Chromecast::ReceiverApplication> ChromecastSender::application() const
{
    std::lock_guard lock(m_stateMutex);
    return m_application;
}

// True between a successful launch and the release or closing that clears the application, and
// only while the session is up. Client and application are read under one lock so that they belong
// together.
bool ChromecastSender::m_usable() const
{
    std::lock_guard lock(m_stateMutex);
    return m_client_ && m_client_->sessionUp && m_application.has_value();
}

// Runs `call` on the main queue, so client handlers can use it from whatever thread they are on.
// Neither the sender nor the controller is kept alive by the wait: if one of them is gone when the
// queue gets there, the call is dropped silently.
void ChromecastSender::m_tellController(std::function<void(Audio::OutputClient&)> call)
{
    std::weak_ptr<ChromecastSender> weak = m_self();
    Dispatch::runOnMain([weak, call = std::move(call)] {
        auto self = weak.lock();
        if (!self) return;
        if (auto owner = self->m_client()) call(*owner);
    });
}

std::uint64_t ChromecastSender::maxBufferBytes() const
{
    // The ull suffix makes the multiplication 64-bit: a setting of 4096 MiB gives 4294967296
    // bytes, which would wrap to 0 in 32 bits. The slot limit then caps the result.
    return std::min<std::uint64_t>(Audio::maxAudioBufferMiB() * 1048576ull, kMaxSlotBufferBytes);
}

// The reverse of trackIdOfContent: the id in the file name is how a media status from the receiver
// is traced back to a served track, so the prefix here and there must stay the same.
std::string ChromecastSender::contentUrl(std::int64_t trackId) const
{
    return baseUrl + "/" + servedFileName("castAudio_", trackId, ".wav");
}

// Takes the digits after the prefix in the last path segment: a URL ending in "/castAudio_42.wav"
// gives 42, as the parse stops at the dot. No slash, another prefix, no digits or a number beyond
// 64 bits gives -1, which callers read as content that is not ours.
std::int64_t ChromecastSender::trackIdOfContent(const std::string& contentId)
{
    const auto slash = contentId.rfind('/');
    if (slash == std::string::npos) return -1;
    const std::string_view name = std::string_view(contentId).substr(slash + 1);
    const std::string_view prefix = "castAudio_";
    if (name.substr(0, prefix.size()) != prefix) return -1;
    std::int64_t id = -1;
    const auto digits = name.substr(prefix.size());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error != std::errc() || end == digits.data()) return -1;
    return id;
}

// Milliseconds from a play position to the next whole second, from 1 to 1000: 12.345 s gives 1000
// - 345 = 655, and exactly 3 s gives 1000 rather than 0, so a wait of this length cannot spin.
std::int64_t ChromecastSender::pollDelayMs(double seconds)
{
    // The small addend keeps a product that rounding left a hair under a whole millisecond from
    // being floored to the one before.
    const auto ms = static_cast<std::int64_t>(std::floor(seconds * 1000.0 + 1e-6));
    // The remainder of a negative number is negative in C++, hence the added 1000 and second
    // modulo: -250 ms becomes 750, and the delay 250.
    return 1000 - ((ms % 1000) + 1000) % 1000;
}

// --- devices -------------------------------------------------------------------------------

void ChromecastSender::startDiscovery()
{
    // The scanner is made once and kept, so a later start reuses it and its device list. Its
    // handler holds the sender weakly, because the sender owns the scanner and a strong capture
    // would keep both alive for ever.
    if (!scanner) {
        scanner = Chromecast::Networking::DeviceScanner::create(m_pins);
        std::weak_ptr<ChromecastSender> weak = m_self();
        scanner->onDevicesChanged = [weak] {
            if (auto self = weak.lock()) self->onDevicesChanged();
        };
    }
    // Set before the start, and again on each call, so that the scan begins with the port in use
    // now.
    scanner->groupsPort = receiverHttpsPort;
    discoveryActive = true;
    scanner->start();
}

void ChromecastSender::onDevicesChanged()
{
    if (!scanner) return;
    // Noted under the lock but acted on after it, since the controller is told through the main
    // queue at the end.
    bool lostSelection = false;
    {
        std::lock_guard lock(deviceListMutex);
        std::optional<Audio::AudioDeviceDescription> selected;
        // The selection is an index, which means nothing once the list is rebuilt, so the whole
        // entry is copied here and looked up by uid afterwards. If the chosen receiver moves from
        // place 2 to place 0, selectedIndex follows it.
        if (selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < devices.size())
            selected = devices[static_cast<std::size_t>(selectedIndex)];
        std::vector<Audio::AudioDeviceDescription> previous;
        previous.swap(devices);
        {
            // Taken inside deviceListMutex, the same order as in openDevice. Taking the two the
            // other way round anywhere would allow a deadlock.
            std::lock_guard scannerLock(scanner->devicesMutex);
            for (const auto& d : scanner->devices) devices.push_back(castDescription(d));
        }
        // What the user adjusted and what opening learnt survive a rebuild.
        for (const auto& old : previous)
            for (auto& fresh : devices)
                if (fresh.uid == old.uid) {
                    fresh.settings = old.settings;
                    fresh.sampleRates = old.sampleRates;
                    fresh.streams = old.streams;
                }
        selectedIndex = -1;
        if (selected) {
            for (std::size_t i = 0; i < devices.size(); ++i)
                if (devices[i].uid == selected->uid) selectedIndex = static_cast<std::int32_t>(i);
            // True only when something was selected before and its uid is no longer listed; having
            // had no selection is not a loss.
            lostSelection = selectedIndex < 0;
        }
    }
    m_tellController([lostSelection](Audio::OutputClient& owner) {
        // Playback ends before the controller chooses a device again, so the new choice does not
        // inherit a stream to a receiver that left.
        if (lostSelection) owner.stop(1);
        owner.reselectDevice(false);
    });
}

// Safe to call with no client open. The application is cleared in the same locked step, so
// m_usable cannot see a new client beside an old application.
void ChromecastSender::m_closeClient()
{
    std::shared_ptr<Chromecast::Client> old;
    {
        std::lock_guard lock(m_stateMutex);
        old.swap(m_client_);
        m_application.reset();
    }
    // Closed after the lock is released, so a handler that runs during the close can take
    // m_stateMutex, as onDisconnected does through client(). By then client() no longer returns
    // this one, which is how that handler knows the end was our own doing.
    if (old) old->close();
}

void ChromecastSender::openDevice(const std::string& uid, const std::string& modelUid,
                                  const std::function<void(bool, const std::string&)>& done)
{
    std::optional<Chromecast::Networking::DiscoveredDevice> receiver;
    {
        std::lock_guard lock(deviceListMutex);
        std::int32_t found = -1;
        // The exact uid wins. Only if no entry has it does the first one of the same model stand
        // in, and the loop conditions keep the first match in either pass.
        for (std::size_t i = 0; i < devices.size() && found < 0; ++i)
            if (devices[i].uid == uid) found = static_cast<std::int32_t>(i);
        for (std::size_t i = 0; i < devices.size() && found < 0; ++i)
            if (devices[i].modelUid == modelUid) found = static_cast<std::int32_t>(i);
        if (found >= 0 && scanner) {
            std::lock_guard scannerLock(scanner->devicesMutex);
            // The description lacks what a connection needs, such as the port, so the scanner's
            // own record is copied out. It can be missing if the scanner changed since the list
            // was built, and then the open fails as for an unknown device.
            for (const auto& d : scanner->devices)
                if (d.id == devices[static_cast<std::size_t>(found)].uid) receiver = d;
        }
        if (!receiver) {
            selectedIndex = -1;
            logMessage("Chromecast select device: can't find the device " + modelUid + " with UID: " + uid, Util::LogError);
            done(false, "");
            return;
        }
        // The settings of the receiver being left (or kept) are stored before the
        // selection moves, and the chosen one takes the user's stored settings.
        const auto owner = m_client();
        const bool valid = selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < devices.size();
        // A negative or outdated selectedIndex means nothing is being left, so there are no
        // settings to store.
        if (owner && valid) owner->syncOnlineDeviceSettings(devices[static_cast<std::size_t>(selectedIndex)], {});
        selectedIndex = found;
        if (owner) owner->onDeviceSettingsChanged(devices[static_cast<std::size_t>(found)]);
    }
    const auto current = client();
    // The receiver already open answers at once only while its session is really up.
    if (current && current->device().id == receiver->id && current->sessionUp) {
        {
            std::lock_guard lock(deviceListMutex);
            if (selectedIndex >= 0) {
                auto& description = devices[static_cast<std::size_t>(selectedIndex)];
                // The early answer skips the capabilities request, so the hi-res formats are put
                // in place here, from what the client learnt earlier or from the user's setting.
                if (current->device().hiResAudio || description.settings.chromecast.forceHires)
                    castHiResFormats(description);
            }
        }
        done(true, "");
        return;
    }
    m_closeClient();
    auto fresh = Chromecast::Client::create(*receiver, m_pins);
    // The handlers go in before the client is published and connected, so that no event of the new
    // connection can arrive unheard.
    m_installClientHandlers(fresh, done);
    {
        std::lock_guard lock(m_stateMutex);
        m_client_ = fresh;
    }
    std::weak_ptr<ChromecastSender> weak = m_self();
    // Both pointers are weak: if the open is abandoned and the client replaced while the request
    // is out, the late reply finds nothing to lock and does not connect an old receiver.
    std::weak_ptr<Chromecast::Client> weakClient = fresh;
    Chromecast::receiverHttpsGet(
        *receiver, "/setup/eureka_info?params=device_info.capabilities", m_pins,
        [weak, weakClient](Chromecast::ReceiverReply reply) {
            auto self = weak.lock();
            auto c = weakClient.lock();
            if (!self || !c) return;
            const Chromecast::Networking::DiscoveredDevice d = c->device();
            // The transport result, the HTTP status and the body are all needed. An unanswered
            // request only costs the hi-res formats: the connection is tried either way.
            bool answered = reply.ok && reply.status <= 299 && !reply.body.empty();
            if (!answered) {
                logMessage("Chromecast: error getting device capabilities: " + std::to_string(reply.status) +
                               " for device: " + d.friendlyName,
                           Util::LogWarning);
            } else {
                rapidjson::Document document;
                Platform::parseJsonText(document, reply.body);
                if (!document.HasParseError() && document.IsObject()) {
                    const auto info = document.FindMember("device_info");
                    if (info != document.MemberEnd() && info->value.IsObject()) {
                        const auto caps = info->value.FindMember("capabilities");
                        if (caps != info->value.MemberEnd() && caps->value.IsObject()) {
                            const auto hiRes = caps->value.FindMember("hi_res_audio_supported");
                            // Only a literal JSON true counts; a missing member or another type
                            // means no hi-res. If one of the enclosing objects is absent this is
                            // not reached and the client keeps what it had.
                            c->setHiResAudio(hiRes != caps->value.MemberEnd() && hiRes->value.IsTrue());
                        }
                    }
                }
            }
            // Formats and channel routes are settled before connect, so they are in place when
            // onConnected reports the device as open.
            self->m_onCapabilities(answered);
            c->connect();
        },
        receiverHttpsPort);
}

void ChromecastSender::m_onCapabilities(bool answered)
{
    const auto c = client();
    std::lock_guard lock(deviceListMutex);
    // The receiver may have left the list, or lost the selection, while the request was out, so
    // the index is checked again under the lock.
    if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= devices.size()) {
        logMessage("Chromecast Error getting device capabilities: no more device", Util::LogWarning);
        return;
    }
    const bool hiRes = c && c->device().hiResAudio;
    if (answered) logMessage(std::string("Chromecast Retrieved device capabilities: ") + (hiRes ? "hires" : "normal"), Util::LogDebug);
    auto& description = devices[static_cast<std::size_t>(selectedIndex)];
    if ((hiRes || description.settings.chromecast.forceHires) && description.maxSupportedSampleRate() <= 95999)
        castHiResFormats(description);
    // Exactly four usable channels are passed on as four; any other count is served as stereo.
    outputChannels = description.usableChannelCount() == 4 ? 4 : 2;
    channelRoutes.clear();
    // One route per output channel, numbered from 0. The list is cleared first, or each further
    // open would append another set.
    for (std::uint32_t i = 0; i < outputChannels; ++i) channelRoutes.push_back({0, 0, i});
    outputSampleRate = 44100;
    outputBits = 16;
}

void ChromecastSender::m_installClientHandlers(const std::shared_ptr<Chromecast::Client>& c,
                                               const std::function<void(bool, const std::string&)>& done)
{
    std::weak_ptr<ChromecastSender> weak = m_self();
    // The open's answer is given once, by whichever of the two comes first.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    c->onConnected = [weak, done, answered](const auto&) {
        // exchange returns the old value, so the first handler to arrive sees false and answers,
        // and a later one sees true and leaves. The flag is shared because both handlers hold it
        // beyond this call.
        if (answered->exchange(true)) return;
        if (auto self = weak.lock()) self->m_tellController([](Audio::OutputClient& owner) { owner.refreshVolumeDisplay(); });
        Dispatch::runOnMain([done] { done(true, ""); });
    };
    c->onConnectionFailed = [done, answered](const Chromecast::Networking::DiscoveredDevice& device) {
        if (answered->exchange(true)) return;
        // Said with the receiver's name: the listener may have several.
        const std::string text = "Failed to connect to device \u201c" + device.friendlyName + "\u201d";
        Dispatch::runOnMain([done, text] { done(false, text); });
    };
    // Weak because the client holds this handler itself: a strong capture would be a cycle, and
    // the client would never be freed.
    std::weak_ptr<Chromecast::Client> weakClient = c;
    c->onDisconnected = [weak, weakClient](const Chromecast::Networking::DiscoveredDevice& device) {
        auto self = weak.lock();
        if (!self) return;
        // Ended by the receiver (gone, silent, closed on us) rather than by this output closing
        // it: the listener hears which device went.
        const auto c = weakClient.lock();
        // m_closeClient takes the client out before it closes it, so a match here means that the
        // end came from elsewhere. A client already replaced does not match either, and its end is
        // told as a plain stop.
        const bool ours = c && self->client() == c;
        const std::string name = device.friendlyName;
        self->m_tellController([ours, name](Audio::OutputClient& owner) {
            if (ours)
                owner.rendererLost(name);
            else
                owner.stop(1);
        });
    };
    c->onConnectionLost = [weak](const auto&) {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->m_loadMutex);
            // Every load sent so far counts as lost with the connection. With loads 1 to 5 sent
            // the mark is 5; a load numbered 6 comes after the drop and is judged by its own
            // answer.
            self->m_loadsBeforeDrop = self->m_loadNumber;
            // Stays raised until m_resumeMediaSession has sent what the session needs, or found
            // there is nothing to resume.
            self->m_resuming = true;
            ++self->m_drops;
        }
        self->m_tellController([](Audio::OutputClient& owner) { owner.onDeviceWaitingChanged(); });
    };
    c->onStillWaiting = [weak](const Chromecast::Networking::DiscoveredDevice& device, bool waiting) {
        // Said meanwhile by its name, as a renderer slow to answer is: it may be restarting.
        const std::string name = device.friendlyName;
        if (auto self = weak.lock())
            self->m_tellController([name, waiting](Audio::OutputClient& owner) { owner.rendererStillWaiting(name, waiting); });
    };
    c->onReconnected = [weak](const auto&) {
        auto self = weak.lock();
        if (!self) return;
        self->m_tellController([](Audio::OutputClient& owner) { owner.onDeviceWaitingChanged(); });
        self->m_resumeMediaSession();
    };
    c->onVolumeChanged = [weak](const Chromecast::Volume&, bool) {
        if (auto self = weak.lock()) self->m_tellController([](Audio::OutputClient& owner) { owner.deviceVolumeChanged(); });
    };
    c->onMediaStatus = [weak](const Chromecast::MediaStatus& status) {
        if (auto self = weak.lock()) self->m_onMediaStatus(status);
    };
    c->onApplicationReplaced = [weak](const Chromecast::ReceiverApplication& running) {
        if (auto self = weak.lock())
            self->m_onTakenOver("it now runs " + (running.displayName.empty() ? running.appId : running.displayName));
    };
}

// --- the session -----------------------------------------------------------------------------

void ChromecastSender::acquireDevice(const std::function<void(int)>& done)
{
    // Between stop and releaseDevice the receiver is still being stopped, and a launch now would
    // be undone by that release. The callback is parked instead, and releaseDevice launches with
    // it at its end.
    if (stopRequested.load()) {
        m_acquireAfterRelease = done;
        return;
    }
    launch(true, done);
}

// With a session up it launches the media receiver. Without one it opens the selected device again
// and calls itself with `reconnect` false, so a session that is missing even then is answered with
// 2 rather than tried for ever. `done` gets 0 on success.
void ChromecastSender::launch(bool reconnect, std::function<void(int)> done)
{
    const auto c = client();
    if (c && c->sessionUp) {
        outputFormat = Audio::StreamFormat::makePcm(44100, 2, 16, 16, false, Audio::StreamFormat::nonMixable);
        // The loaders decode straight into the served samples: without this they keep the
        // engine's own wide samples under the 16-bit header.
        integerMode = true;
        resetStreamState(4);
        std::weak_ptr<ChromecastSender> weak = m_self();
        c->launch(Chromecast::kDefaultMediaReceiver,
                  [weak, done](const Chromecast::ReceiverApplication& app, std::int32_t code) {
                      // The reply is carried to the main queue by value, because the references
                      // are good only during the callback.
                      Dispatch::runOnMain([weak, done, app, code] {
                          auto self = weak.lock();
                          if (!self) return;
                          if (code != Chromecast::kReplyReceived) {
                              logMessage(std::string("Chromecast: the receiver application did not start: ") +
                                             castLaunchErrorKind(code),
                                         Util::LogError);
                              // A failed launch is answered: the controller must not wait for ever.
                              // The reply's own codes are no start errors of the controller's (its 4
                              // and 5 read as a refused stream and a direct-mode failure).
                              done(kLaunchFailed);
                              return;
                          }
                          {
                              std::lock_guard lock(self->m_stateMutex);
                              // From here m_usable is true, so this must come before the track is
                              // reloaded and before `done`, both of which may start playback.
                              self->m_application = app;
                          }
                          self->takenOver = false;
                          if (auto owner = self->m_client()) owner->reloadCurrentTrack();
                          done(0);
                      });
                  });
        return;
    }
    if (!reconnect) {
        done(2);
        return;
    }
    // Copied out under the lock, which is released before openDevice, because openDevice locks
    // deviceListMutex itself.
    std::string uid, modelUid;
    {
        std::lock_guard lock(deviceListMutex);
        if (selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < devices.size()) {
            uid = devices[static_cast<std::size_t>(selectedIndex)].uid;
            modelUid = devices[static_cast<std::size_t>(selectedIndex)].modelUid;
        }
    }
    if (uid.empty() && modelUid.empty()) {
        done(2);
        return;
    }
    // The old client goes first, with its application, so that openDevice finds none to reuse and
    // builds a new connection.
    m_closeClient();
    std::weak_ptr<ChromecastSender> weak = m_self();
    openDevice(uid, modelUid, [weak, done](bool ok, const std::string&) {
        auto self = weak.lock();
        if (!self) return;
        if (ok)
            self->launch(false, done);
        else
            done(2);
    });
}

// Returns 0 once streaming has started, 7 when it already had, 2 without a usable session and
// application, and 1 when the stream server refuses. `started` is set only past these checks, so a
// failed start leaves nothing to stop.
int ChromecastSender::startPlayback()
{
    if (started) return 7;
    if (!m_usable()) return 2;
    if (startStreaming()) return 1;
    started = true;
    runState = 0;
    noRequestDue = false;
    std::weak_ptr<ChromecastSender> weak = m_self();
    // The signal and the wait time are copied, so the waiting thread needs no sender and does not
    // keep one alive.
    auto signal = firstRequestSignal;
    const std::int32_t waitMs = firstRequestWaitMs;
    Dispatch::runAsync([weak, signal, waitMs] {
        if (signal->wait(waitMs)) {
            signal->signal();  // the count stays for whoever else waits on the first request
            return;
        }
        Dispatch::runOnMain([weak] {
            auto self = weak.lock();
            if (!self || !self->started) return;
            // A receiver that has not answered the load yet may refuse it or let it time out,
            // which is no firewall's doing: its answer decides. The wait's end is marked first
            // and taken back only if the answer came meanwhile, so that one of the two, never
            // both nor neither, tells it.
            self->noRequestDue = true;
            if (self->loadUnanswered) return;
            if (self->noRequestDue.exchange(false)) self->m_tellNoRequest();
        });
    });
    return 0;
}

// Checked again at the time of telling, because the notice hops through the main queue: the user
// may have stopped, the request may have arrived, or the load may have been refused, which has an
// answer of its own.
void ChromecastSender::m_tellNoRequest()
{
    if (!started || firstRequestSeen || loadRefused) return;
    logMessage("Chromecast: the receiver did not request the stream", Util::LogError);
    if (auto owner = m_client())
        owner->showFatalPlaybackError(Util::localizedString("AudioNetworkFirewallBlockingIssue"));
}

void ChromecastSender::playSlot(int slot, const std::function<void(bool)>& done)
{
    if (!m_usable()) {
        done(false);
        return;
    }
    loadSlot(slot, done);
}

// Registers the load under a new number and sends it. `done` is kept in m_pendingLoads rather than
// in the reply callback, so that it can also be answered after a dropped connection, when the
// reply itself will not come.
void ChromecastSender::loadStream(std::int64_t trackId, Done done)
{
    const auto c = client();
    const auto app = application();
    if (!c || !app) {
        done(false);
        return;
    }
    Chromecast::MediaLoadRequest request;
    request.title = kCastGaplessTitle;
    request.contentId = contentUrl(trackId);
    request.contentType = "audio/wav";
    request.streamType = Chromecast::StreamType::live;
    request.autoplay = true;
    request.currentTime = 0.0;
    std::weak_ptr<ChromecastSender> weak = m_self();
    std::uint64_t number = 0;
    {
        // The entry is made before the request goes out, so that even an immediate reply finds it
        // in m_settleLoad.
        std::lock_guard lock(m_loadMutex);
        number = ++m_loadNumber;
        m_pendingLoads[number] = PendingLoad{number, trackId, std::move(done)};
        loadRefused = false;
        loadUnanswered = true;
    }
    c->load(request, *app, [weak, number](const Chromecast::MediaStatus& status, std::int32_t code) {
        auto self = weak.lock();
        if (!self) return;
        // Sent on a connection that dropped since: its answer went with it, and what the
        // receiver plays on the new connection decides (a receiver that plays it took it).
        if (code != Chromecast::kReplyReceived && number <= self->m_loadsBeforeDrop) return;
        self->m_settleLoad(number, code == Chromecast::kReplyReceived, status.mediaSessionId);
    });
}

// Ends one load with the receiver's own answer. The number, not the track, identifies it, as the
// same track may be loaded more than once.
void ChromecastSender::m_settleLoad(std::uint64_t number, bool taken, std::int64_t sessionId)
{
    Done done;
    {
        std::lock_guard lock(m_loadMutex);
        const auto it = m_pendingLoads.find(number);
        // Already settled, or taken away by m_takeLoadsLostAtDrop. Whoever removes the entry owns
        // its `done`, so it is answered once.
        if (it == m_pendingLoads.end()) return;
        // Moved out here and called after the lock is released, since the callback may load again
        // and loadStream takes m_loadMutex.
        done = std::move(it->second.done);
        m_pendingLoads.erase(it);
        if (taken)
            mediaSessionId = sessionId;  // before the load reads as answered
        else
            loadRefused = true;
        // Another load may still be out, so one answer does not by itself end the waiting.
        loadUnanswered = !m_pendingLoads.empty();
    }
    m_loadAnswered(std::move(done), taken);
}

void ChromecastSender::m_loadAnswered(Done done, bool taken)
{
    // Takes over a notice that startPlayback's wait left because the load was still unanswered. A
    // refusal drops it, as the refusal is reported through `done`; a load that was taken but not
    // followed by a request has it told now.
    const bool noRequestDue = this->noRequestDue.exchange(false);
    if (!taken) {
        done(false);
        return;
    }
    done(true);
    if (noRequestDue) {
        std::weak_ptr<ChromecastSender> weak = m_self();
        Dispatch::runOnMain([weak] {
            if (auto s = weak.lock()) s->m_tellNoRequest();
        });
    }
}

// Moves out the loads up to the drop mark and leaves newer ones: with 4, 5 and 6 pending and the
// mark at 5, it returns 4 and 5. The loop stops at the first newer number, so it relies on the
// entries being in ascending order.
std::vector<ChromecastSender::PendingLoad> ChromecastSender::m_takeLoadsLostAtDrop()
{
    std::vector<PendingLoad> lost;
    std::lock_guard lock(m_loadMutex);
    const std::uint64_t before = m_loadsBeforeDrop;
    for (auto it = m_pendingLoads.begin(); it != m_pendingLoads.end() && it->first <= before;) {
        lost.push_back(std::move(it->second));
        it = m_pendingLoads.erase(it);
    }
    return lost;
}

void ChromecastSender::m_settleLoadsLostAtDrop(std::vector<PendingLoad> lost,
                                               const std::optional<Chromecast::MediaStatus>& ours)
{
    if (lost.empty()) return;
    // The lost loads are in sending order and the receiver plays the latest it accepted, so the
    // last one decides for all. If loads of tracks 7 and 8 were lost and track 8 plays, both count
    // as taken; if track 7 plays, both are sent again.
    const bool taken = ours && trackIdOfContent(ours->contentId) == lost.back().trackId;
    {
        std::lock_guard lock(m_loadMutex);
        if (taken) mediaSessionId = ours->mediaSessionId;
        // Sent again below, they read as unanswered until their new answers.
        loadUnanswered = !taken || !m_pendingLoads.empty();
    }
    if (taken) {
        logMessage("Chromecast: the receiver plays the load the dropped connection left unanswered", Util::LogInfo);
        for (auto& load : lost) m_loadAnswered(std::move(load.done), true);
        return;
    }
    logMessage("Chromecast: the load the dropped connection left unanswered is sent again", Util::LogWarning);
    // Each gets a new number, above the drop mark, so its next failure is no longer ignored by
    // loadStream's reply.
    for (auto& load : lost) loadStream(load.trackId, std::move(load.done));
}

void ChromecastSender::setPlayingBuffer(AllocateTrack allocateTrack, Done done)
{
    // One restart at a time. The flag stays up over the stop, the allocation and the load, and a
    // second request in that time is refused at once.
    if (restarting.exchange(true)) {
        done(false);
        return;
    }
    pendingNextSlot.reset();
    m_tellController([](Audio::OutputClient& owner) { owner.setTransportEnabled(1); });
    std::weak_ptr<ChromecastSender> weak = m_self();
    // Off the calling thread, since the wait for the receiver's stop can take up to
    // restartStopWaitMs.
    Dispatch::runAsync([weak, allocateTrack = std::move(allocateTrack), done = std::move(done)] {
        auto self = weak.lock();
        if (!self) return;
        const auto c = self->client();
        const auto app = self->application();
        if (c && app) {
            // Shared with the callback, which may still run after the wait has given up. A
            // negative answer does not signal, so it ends in the timeout and its warning, and the
            // restart goes on all the same.
            auto idle = std::make_shared<xplatform::Semaphore>();
            c->stopMedia(*app, self->mediaSessionId, [idle](bool isIdle) {
                if (isIdle) idle->signal();
            });
            if (!idle->wait(self->restartStopWaitMs))
                logMessage("Chromecast: the receiver did not confirm the stop before the restart", Util::LogWarning);
        }
        self->playerState = 3;
        // Allocated only after the stop was confirmed or timed out, so the old media session is
        // given its chance to end before the slot is reused.
        const auto [slot, trackId] = allocateTrack();
        if (!c || !app) {
            // Every way out of a restart ends it, or no later restart would ever run.
            self->restarting = false;
            done(false);
            return;
        }
        self->loadStream(trackId, [weak, slot = slot, done](bool ok) {
            auto s = weak.lock();
            if (!s) return;
            // Cleared before `done` and whatever the result, so that the callback may itself begin
            // another restart.
            s->restarting = false;
            if (!ok) {
                done(false);
                return;
            }
            Dispatch::runOnMain([weak, slot, done] {
                auto s = weak.lock();
                if (!s) return;
                if (auto owner = s->m_client()) owner->setTransportEnabled(63);
                const Audio::TrackSlot& ts = s->slotAt(slot);
                // Without a loader the slot's format is unknown, and the previous output rate and
                // depth are kept.
                if (ts.loader) {
                    s->outputSampleRate = ts.loader->outputRate();
                    s->outputBits = ts.bitsPerSample;
                }
                // A following track announced meanwhile joins the file now that its format is known.
                if (const auto next = std::exchange(s->pendingNextSlot, std::nullopt); next && *next != slot)
                    s->preloadNextChunk(*next);
                done(true);
            });
        });
    });
}

void ChromecastSender::seekStream(Done done, double seconds)
{
    const auto c = client();
    const auto app = application();
    if (!c || !c->sessionUp || !app) {
        done(false);
        return;
    }
    logMessage("Chromecast: seek to " + std::to_string(seconds) + " s", Util::LogDebug);
    // A negative time is the client's sign of a failed seek, while 0 is a valid position, hence >=
    // rather than >.
    c->seek(*app, mediaSessionId, seconds, [done](double t) { done(t >= 0); });
}

// Normally a plain pause or play on the current media session. After a starvation stop that
// session is gone and there is nothing to resume, so unpausing loads the slot again at the frame
// kept in starvedPosition.
bool ChromecastSender::setPaused(bool paused)
{
    const auto c = client();
    const auto app = application();
    if (!c || !c->sessionUp || !app) return false;
    if (paused || !stoppedOnStarvation) {
        if (paused)
            c->pause(*app, mediaSessionId);
        else
            c->play(*app, mediaSessionId);
        return true;
    }
    if (!m_reloadPlayingSlot(starvedPosition)) return false;
    // Cleared only once the reload was sent. If no slot is playing the flag stays, and the output
    // goes on reading as paused.
    stoppedOnStarvation = false;
    return true;
}

bool ChromecastSender::m_reloadPlayingSlot(std::int64_t position)
{
    const int p = playingSlot.load();
    // There are two slots, so any other value means that nothing is playing and there is nothing
    // to reload.
    if (p != 0 && p != 1) return false;
    {
        // The file restarts with this slot: a chained slot behind it moves to the new start.
        std::lock_guard lock(streamMutex);
        const ServedSlot& record = servedSlots[static_cast<std::size_t>(p)];
        ServedSlot& other = servedSlots[static_cast<std::size_t>(p ^ 1)];
        // With the playing slot at byte 1000000 and 400000 long, a slot chained at 1400000 moves
        // to 400000, because the new file begins with the playing slot. A slot that starts earlier
        // is not chained behind it and stays. A negative start counts as 0.
        if (other.startByte >= std::max<std::int64_t>(record.startByte, 0) + record.lengthBytes)
            other.startByte = record.lengthBytes;
    }
    // A new track id gives the file a new URL, so the receiver's requests for this load can be
    // told from those for the old one.
    const std::int64_t id = claimTrack(p, 0).second;
    std::weak_ptr<ChromecastSender> weak = m_self();
    loadStream(id, [weak, position](bool ok) {
        Dispatch::runOnMain([weak, ok, position] {
            auto self = weak.lock();
            if (!self || !ok) return;
            if (auto owner = self->m_client()) {
                owner->onPlaybackStarted(self->started);
                owner->setTransportEnabled(63);
            }
            // The load itself starts at 0, so the old position is restored by a seek once the
            // receiver has taken the file.
            self->seek(position, [](bool, std::int64_t) {});
        });
    });
    return true;
}

// The reconnection counts only while started; otherwise there is no playback to wait for.
bool ChromecastSender::deviceWaiting() const
{
    if (GaplessStreamServer::deviceWaiting()) return true;
    const auto c = client();
    return started && c && c->reconnecting;
}

void ChromecastSender::m_resumeMediaSession()
{
    const auto c = client();
    const auto app = application();
    // Nothing to resume. The flag raised by onConnectionLost must still come down here, as no
    // later step would clear it.
    if (!c || !app || !started) {
        m_resuming = false;
        return;
    }
    std::weak_ptr<ChromecastSender> weak = m_self();
    std::weak_ptr<Chromecast::Client> weakClient = c;
    c->getMediaSessions(*app, [weak, weakClient](const Chromecast::Client::MediaSessions& answer) {
        Dispatch::runOnMain([weak, weakClient, answer] {
            auto self = weak.lock();
            const auto c = weakClient.lock();
            if (!self) return;
            // Whatever the session needs again has been sent once this ends.
            CastFlagClearedOnExit resumed{self->m_resuming};
            // Another device may have been opened, or playback stopped or taken over, while the
            // answer was on its way. Acting on it then would load onto the wrong receiver or
            // restart what the user ended.
            if (!c || self->client() != c || !self->started || self->stopRequested || self->takenOver) return;
            std::optional<Chromecast::MediaStatus> ours;
            // The first session that plays one of our served names. A session of another sender
            // gives -1 and is passed over.
            for (const auto& session : answer.sessions)
                if (!ours && trackIdOfContent(session.contentId) >= 0) ours = session;
            auto lost = self->m_takeLoadsLostAtDrop();
            // Decidable now if our session is there or the media receiver still runs to take the
            // loads again. If neither holds, `lost` is kept for the relaunch below.
            if (!lost.empty() && (ours || c->currentApplication())) {
                self->m_settleLoadsLostAtDrop(std::move(lost), ours);
                return;
            }
            if (ours && lost.empty()) {
                logMessage("Chromecast: the receiver kept its media session at " + std::to_string(ours->currentTime) +
                               " s",
                           Util::LogInfo);
                // Its play point, heard again at once: the served stream may go on ahead of it.
                self->onPlayTime(ours->currentTime, trackIdOfContent(ours->contentId));
                return;
            }
            const int p = self->playingSlot.load();
            // With no lost load, the playing slot is what has to come back, so one is needed. Lost
            // loads carry their own track ids and do not depend on it.
            if (lost.empty() && p != 0 && p != 1) return;
            const Audio::TrackSlot& slot = self->slotAt(p & 1);
            // Counted from the start of the track: a slot that begins at frame 88200 and has
            // played 44100 frames resumes at 132300.
            const std::int64_t position = slot.firstFrame + slot.framesPlayed.load();
            if (c->currentApplication()) {
                logMessage("Chromecast: the receiver lost its media session; loading it again at frame " +
                               std::to_string(position),
                           Util::LogWarning);
                self->m_reloadPlayingSlot(position);
                return;
            }
            logMessage("Chromecast: the receiver's media receiver is gone; launching it again", Util::LogWarning);
            // This scope ends long before the launch is answered, so the flag is left up and the
            // guard in the answer's handler clears it.
            resumed.keep = true;
            c->launch(Chromecast::kDefaultMediaReceiver,
                      [weak, position, lost = std::move(lost)](const Chromecast::ReceiverApplication& application,
                                                               std::int32_t code) {
                          Dispatch::runOnMain([weak, position, lost, application, code] {
                              auto self = weak.lock();
                              if (!self) return;
                              CastFlagClearedOnExit resumed{self->m_resuming};
                              // Stopped while the launch was out: the new application is not
                              // stored and nothing is loaded.
                              if (!self->started || self->stopRequested) return;
                              if (code != Chromecast::kReplyReceived) {
                                  logMessage(std::string("Chromecast: the receiver application did not start again: ") +
                                                 castLaunchErrorKind(code),
                                             Util::LogError);
                                  const auto c = self->client();
                                  const std::string name = c ? c->device().friendlyName : std::string();
                                  if (auto owner = self->m_client()) owner->rendererLost(name);
                                  return;
                              }
                              {
                                  // Replaces the application that is gone, whose transport id the
                                  // loads below would otherwise still be sent to.
                                  std::lock_guard lock(self->m_stateMutex);
                                  self->m_application = application;
                              }
                              // The loads the drop left unanswered go to the new media receiver.
                              if (!lost.empty())
                                  self->m_settleLoadsLostAtDrop(lost, std::nullopt);
                              else
                                  self->m_reloadPlayingSlot(position);
                          });
                      });
        });
    });
}

// A starvation stop leaves the receiver idle (3), yet to the listener the output is still paused,
// so that combination counts too.
bool ChromecastSender::isPaused() const
{
    return playerState == 2 || (stoppedOnStarvation && playerState == 3);
}

// Watches for reads that starve while the receiver is paused, and after too many in a row stops
// its media session and remembers where it was. One good read starts the count again.
void ChromecastSender::onReadResult(bool starved, std::int64_t playedFrames)
{
    if (!starved) {
        starvedReads = 0;
        return;
    }
    if (playerState != 2 || stoppedOnStarvation) return;
    // fetch_add returns the count before this read, so with a tolerance of 3 the first three
    // starved reads see 0, 1 and 2 and return, and the fourth acts.
    if (starvedReads.fetch_add(1) < kStarvedReadsTolerated) return;
    // Stored before the flag goes up, because setPaused reads the position as soon as it sees the
    // flag.
    starvedPosition = playedFrames;
    stoppedOnStarvation = true;
    const auto c = client();
    const auto app = application();
    if (c && c->sessionUp && app) c->stopMedia(*app, mediaSessionId, [](bool) {});
}

// Returns at once, and the receiver's side ends later through releaseDevice. Poll waiters are
// woken first, with a new generation.
bool ChromecastSender::stop()
{
    {
        std::lock_guard lock(m_pollMutex);
        ++m_pollGeneration;
        m_pollRunning = false;
    }
    m_pollWake.notify_all();
    runState = 0;
    // Stopped as the user sees it at once: Play may be pressed again while the receiver is
    // still being stopped, and the start it makes waits for that (acquireDevice).
    if (auto owner = m_client()) owner->setTransportEnabled(kStoppedControls);
    // A start parked before this stop is older than the stop and is dropped. One that comes after
    // it is parked again by acquireDevice.
    m_acquireAfterRelease = nullptr;
    // Must be set before either branch below, since releaseDevice does nothing without it.
    stopRequested = true;
    m_watchBuffering(3);
    // What another sender or application runs there now is not this output's to stop.
    if (started && m_usable() && playerState != 3 && !takenOver) {
        std::weak_ptr<ChromecastSender> weak = m_self();
        // In the background, since the wait for the receiver to go idle can last up to stopWaitMs.
        Dispatch::runAsync([weak] {
            if (auto self = weak.lock()) self->m_completeDeviceStop();
        });
    } else {
        playerState = 3;
        releaseDevice();
    }
    return true;
}

void ChromecastSender::m_completeDeviceStop()
{
    const auto c = client();
    const auto app = application();
    if (c && app) {
        auto idle = std::make_shared<xplatform::Semaphore>();
        c->stopMedia(*app, mediaSessionId, [idle](bool isIdle) {
            if (isIdle) idle->signal();
        });
        if (!idle->wait(stopWaitMs))
            logMessage("Chromecast: completeDeviceStop: timeout waiting for stop to complete", Util::LogWarning);
    }
    std::weak_ptr<ChromecastSender> weak = m_self();
    // Done even without a client or after a timeout, because stopRequested stays up until
    // releaseDevice runs, and a start pressed meanwhile waits for that.
    Dispatch::runOnMain([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->playerState = 3;
        self->releaseDevice();
    });
}

// Clears the session after a stop, on the path through m_completeDeviceStop or straight from stop.
// The application is taken out under the lock, so m_usable is false from then on, while the local
// copy still supplies the ids for the closing messages.
void ChromecastSender::releaseDevice()
{
    bool expected = true;
    // The exchange lets one call through per stop: a second finds the flag already down and
    // returns, so the controller is told once.
    if (!stopRequested.compare_exchange_strong(expected, false)) return;
    started = false;
    const auto owner = m_client();
    if (owner) owner->onPlaybackStarted(false);
    const auto c = client();
    std::optional<Chromecast::ReceiverApplication> app;
    {
        std::lock_guard lock(m_stateMutex);
        app.swap(m_application);
    }
    if (c && c->sessionUp && app) {
        c->closeConnection(app->transportId);
        // After a takeover only our connection to the application's transport is closed; stopping
        // the application could end what someone else is playing.
        if (!takenOver) c->stopApplication(app->sessionId);
    }
    if (owner) owner->setEngineRunning(false);
    // Last, when stopRequested is down and the old application is gone. The member is emptied
    // before the launch, so the callback cannot be started twice.
    if (auto pending = std::exchange(m_acquireAfterRelease, nullptr)) launch(true, std::move(pending));
}

void ChromecastSender::prepareNextTrack(int slot, bool)
{
    // During a restart the new file's format is not settled yet, so the slot is kept and
    // setPlayingBuffer preloads it once the load is taken. A later announcement replaces an
    // earlier one.
    if (restarting.load()) {
        pendingNextSlot = slot & 1;
        return;
    }
    preloadNextChunk(slot & 1);
}

void ChromecastSender::shutdown(bool quick)
{
    // Closing the receiver stores its settings, as leaving it for another one does.
    if (const auto owner = m_client()) {
        std::lock_guard lock(deviceListMutex);
        if (selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < devices.size())
            owner->syncOnlineDeviceSettings(devices[static_cast<std::size_t>(selectedIndex)], {});
    }
    discoveryActive = false;
    if (started) stop();
    // Reads waiting on the web server's threads end now, so the server can close.
    stopServing();
    unloadAll();
    // Stopped but kept, so startDiscovery can start the same scanner again.
    if (scanner) scanner->stop();
    m_closeClient();
}

}  // namespace Corvelane::Renderers
