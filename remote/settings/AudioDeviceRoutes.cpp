// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/settings/AudioDeviceRoutes.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/core/SharedDocumentBuild.h"
#include "remote/events/EventJson.h"
#include "remote/routes/RouteFields.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

// Answers a client's audio settings requests and sends event D, which describes the selected
// device and, from level 2 up, the device lists and network interfaces. The POST handlers parse
// the form, answer 400 when a required field is missing or bad, and leave the rest to a main-queue
// job that reaches the remote control through a weak reference and then writes the reply. A device
// request raises a skip flag on the server, which holds back an event with the old values until
// the completion has stored the request's options. Page requests go through shared builds, one for
// the overview and one for each step.
const char* const kDeviceKindWords[] = {"local", "upnp", "chromecast"};
// The order is a contract: the index of a word is the step number handed to pageJson, and its
// build sits one place further on in addAudioDeviceRoutes.
const char* const kAudioPages[] = {"loading", "processing", "upsampling", "volumeLevelling",
                                   "swVolume", "dacVolume", "dacInput"};
constexpr int kAudioPageCount = static_cast<int>(std::size(kAudioPages));

const char* kindWord(int kind)
{
    // The kind is the index into the words, so it is checked against both ends first; a kind of 5
    // or -1 reads as "local".
    return kind >= 0 && kind <= 2 ? kDeviceKindWords[kind] : "local";
}

// A signed decimal within 32 bits, read as the standard conversion does; nothing otherwise.
std::optional<int> readInt32(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    const auto value = readSignedField(*text);
    // The range is checked on the wider value, before the cast could change it: "2147483647"
    // passes, "2147483648" gives nothing.
    if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
    return static_cast<int>(*value);
}

void malformed(const std::string& route, const std::shared_ptr<Response>& response)
{
    logMessage("RemoteServer: received malformed " + route + " request", Util::LogError);
    response->write(400);
}

// Null both when the host supplies no such function and when the function returns nothing, so
// callers need one test only.
std::shared_ptr<RemoteAudioSystem> audioSystemOf(NetworkRemoteControl& control)
{
    const auto& host = control.host();
    return host.audioSystem ? host.audioSystem() : nullptr;
}

std::vector<NetworkInterface> interfacesOf(NetworkRemoteControl& control)
{
    const auto& host = control.host();
    // A host that supplies its own list replaces the system's list entirely; the two are never
    // merged.
    return host.networkInterfaces ? host.networkInterfaces() : listNetworkInterfaces();
}

// Leaves the object open, so that the caller can add members before closing it. The number under
// "type" comes from the presence of a UPnP address, not from the kind: a Chromecast device without
// such an address has type 0 and deviceType "chromecast".
void writeDeviceHead(EventJson& json, const RemoteAudioDevice& device, bool withType)
{
    json.key("uid").string(device.uid).key("modelId").string(device.modelUid).key("name").string(device.name);
    if (withType) json.key("type").integer(device.upnpAddress.empty() ? 0 : 1);
    json.key("deviceType").string(kindWord(device.kind));
}

// Devices that `admit` refuses are left out, but the array itself is written even when none
// remain, so a client always finds the member.
void writeDeviceList(EventJson& json, const char* member, const std::vector<RemoteAudioDevice>& devices,
                     bool (*admit)(int kind), bool withType)
{
    json.key(member).beginArray();
    for (const auto& device : devices) {
        if (!admit(device.kind)) continue;
        json.beginObject();
        writeDeviceHead(json, device, withType);
        json.endObject();
    }
    json.endArray();
}

// Adds the members that only the active device carries at level 2 and above. It writes into the
// object that writeDeviceHead has begun, and which members appear depends on the kind and on the
// DSD abilities of the device.
void writeActiveDetails(EventJson& json, const RemoteAudioDevice& device)
{
    json.key("pcmRates").beginArray();
    for (const auto rate : device.pcmRates) json.unsignedInteger(rate);
    json.endArray();
    // Without DSD rates the member is missing, whereas an empty PCM list is still sent as an empty
    // array.
    if (!device.dsdRates.empty()) {
        json.key("dsdRates").beginArray();
        for (const auto rate : device.dsdRates) json.integer(rate);
        json.endArray();
    }
    // The remote numbers the detected kind differently: undetermined 0, renderer 1, decoder 2.
    const int detected = device.detectedMqaKind;
    // A detected value other than 0 and 1 ends as 0, so the remote's "undetermined" also covers
    // values this code does not know.
    json.key("mqa").integer(detected == 0 ? 1 : detected == 1 ? 2 : 0);
    json.key("overrideMqa").integer(device.settings.mqaOverride);
    // The DoP choice is sent only for a device that reports no DSD capability of its own. The
    // mapping is the reverse of the table in applyAudioDeviceOverrides: 3 goes out as 1, 4 as 2,
    // and other stored values as 0.
    if (device.ownDsdCapability == 0) {
        const int native = device.settings.nativeDsdCapability;
        json.key("dopLevel").integer(native == 3 ? 1 : native == 4 ? 2 : 0);
    }
    if (device.kind == 2) {
        json.key("chromecastForceHires").boolean(device.settings.forceHires);
    } else if (device.kind == 1) {
        // The cast goes through 32 bits first, so a stored -1 is sent as 4294967295; a direct cast
        // to 64 bits would give 18446744073709551615.
        const auto asUnsigned = [](std::int32_t value) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value)); };
        json.key("uPnPMaxPcm").unsignedInteger(asUnsigned(device.settings.maxPcmRate));
        json.key("uPnPMaxDsd").unsignedInteger(asUnsigned(device.settings.maxDsdRate));
        json.key("uPnPMaxBitdepth").unsignedInteger(asUnsigned(device.settings.maxPcmBitdepth));
        json.key("uPnPAvoidRawPcm").boolean(device.settings.avoidRawPcm);
        // This tells the capability in effect, while the other switches of this branch repeat what
        // is stored in the settings.
        json.key("uPnPNativeDsd").boolean(device.effectiveDsdCapability != 0);
        json.key("uPnPUniversalGapless").boolean(device.settings.gaplessWorkaround);
    }
}

// Runs a change of the selected device; one that finds no output or no selected device is
// given up, and the next one still runs.
void changeSelectedDevice(RemoteAudioSystem* audio, const std::function<void(RemoteDeviceSettings&)>& change)
{
    // Without an audio system the change is dropped silently, so callers can pass what
    // audioSystemOf returned without a test. The callbacks built in applyAudioDeviceOverrides
    // capture locals by reference, so they must not be kept beyond this call.
    if (!audio) return;
    try {
        audio->updateSelectedDevice(change);
    } catch (const std::exception&) {
    }
}

// Runs `work` on the main queue with the remote control, unless it is gone by then. A throw
// is logged and ends only this job; the reply slot it held then answers 503.
void onMainWithControl(RemoteServer& server, std::function<void(NetworkRemoteControl&)> work)
{
    // The weak reference is taken now and locked only when the job runs: a queued job does not
    // prolong the life of the remote control, and the job must not use `server` itself.
    Dispatch::runOnMain([owner = server.owner().weakSelf(), work = std::move(work)] {
        const auto control = owner.lock();
        if (!control) return;
        try {
            work(*control);
        } catch (const std::exception& e) {
            logMessage(std::string("RemoteServer: audio settings job failed: ") + e.what(), Util::LogWarning);
        }
    });
}

// Makes the completion for a device selection that may end much later. It holds the control
// weakly, so a selection that ends after the control is gone notifies nobody.
std::function<void()> notifyCompletion(NetworkRemoteControl& control)
{
    return [owner = control.weakSelf()] {
        if (const auto control = owner.lock()) notifyAudioSystemChanged(*control);
    };
}

// ---------------------------------------------------------------------------------------
// Routes

// The subscriptions waiting for the next event D: one event, built and sent once, answers
// all that came while the main queue was busy, since each client gets the same latest event.
struct PendingSubscriptions {
    // Guards `replies`, which handler threads fill and the main-queue job empties.
    std::mutex mutex;
    // The first entry put into an empty list is the one that queues the job; later entries rely on
    // that job to answer them.
    std::vector<std::shared_ptr<ReplySlot>> replies;
};

// Sets the client's level, then answers once the event has been sent. A level below 1 ends the
// subscription and is answered at once, with no event and no main-queue job.
void subscribeRoute(RemoteServer& server, const std::shared_ptr<Response>& response,
                    const std::shared_ptr<Request>& request, const std::string& token,
                    const std::shared_ptr<PendingSubscriptions>& pending)
{
    const auto level = readInt32(FormFields::parse(request->body).get("level"));
    if (!level) return malformed("/settings/audio/subscribe", response);
    // The level must be set before the job is queued: sendAudioDevicesEvent asks for the highest
    // level, and would send nothing to a first subscriber whose level was not yet known.
    server.setAudioDevicesLevel(token, *level);
    if (*level < 1) {
        response->write(200);
        return;
    }
    {
        // Adding the reply and looking at the size happen under one lock. With two requests at
        // once, one sees size 1 and queues the job, the other sees 2 and returns; apart, both
        // could see 2 and no job would be queued.
        std::lock_guard lock(pending->mutex);
        pending->replies.push_back(makeReplySlot(response));
        if (pending->replies.size() > 1) return;
    }
    // The event reads the outputs, which the main thread replaces during a switch: it is
    // built there, and that job answers.
    onMainWithControl(server, [pending](NetworkRemoteControl& control) {
        std::vector<std::shared_ptr<ReplySlot>> replies;
        {
            // The list is taken before the event is built. A request that comes during the build
            // finds an empty list and queues its own job, so it is not answered by an event that
            // may predate its level.
            std::lock_guard lock(pending->mutex);
            replies.swap(pending->replies);
        }
        int status = 200;
        // Caught here rather than in onMainWithControl, so that the waiting clients all get 500
        // for a failed event instead of the 503 of an unwritten slot.
        try {
            sendAudioDevicesEvent(control);
        } catch (const std::exception&) {
            status = 500;
        }
        for (const auto& reply : replies) reply->write(status);
    });
}

// Switches the output device and, once that is done, applies the options sent along. The reply
// does not wait for the end of the switch; the client learns the result from event D.
void deviceRoute(RemoteServer& server, const std::shared_ptr<Response>& response,
                 const std::shared_ptr<Request>& request)
{
    static const std::string route = "/settings/audio/device";
    const FormFields form = FormFields::parse(request->body);
    const auto uid = form.get("uid");
    const auto modelId = form.get("modelId");
    const auto name = form.get("name");
    if (!uid || !modelId || !name) return malformed(route, response);
    AudioDeviceOverrides overrides;
    // The word wins over the older number when both are sent, and an unknown word is refused even
    // if "type" is valid. The position of the word is the kind, so "chromecast" gives 2.
    if (const auto word = form.get("deviceType")) {
        const auto found = std::find(std::begin(kDeviceKindWords), std::end(kDeviceKindWords), *word);
        if (found == std::end(kDeviceKindWords)) return malformed(route, response);
        overrides.deviceKind = static_cast<int>(found - std::begin(kDeviceKindWords));
    } else {
        const auto type = readInt32(form.get("type"));
        if (!type) return malformed(route, response);
        // The number can tell only two kinds apart: 1 or more means UPnP, 0 or less means local.
        // Chromecast needs the word.
        overrides.deviceKind = *type > 0 ? 1 : 0;
    }
    // A missing or unreadable option becomes -1, which applyAudioDeviceOverrides leaves alone, so
    // a bad option does not fail the request as a bad device type does.
    const auto option = [&form](const char* field) { return readInt32(form.get(field)).value_or(-1); };
    overrides.mqaOverride = option("overrideMqa");
    overrides.nativeDsdIndex = option("dopLevel");
    overrides.upnpMaxPcmRate = option("upnpMaxPcm");
    overrides.upnpMaxDsdRate = option("upnpMaxDsd");
    overrides.upnpMaxPcmBitdepth = option("upnpMaxBitdepth");
    overrides.upnpAvoidRawPcm = option("uPnPAvoidRawPcm");
    overrides.upnpUniversalGapless = option("uPnPUniversalGapless");
    overrides.chromecastForceHires = option("chromecastForceHires");

    onMainWithControl(server, [slot = makeReplySlot(response), uid = *uid, modelId = *modelId, name = *name,
                               overrides](NetworkRemoteControl& control) {
        const auto audio = audioSystemOf(control);
        const auto running = control.currentServer();
        // The switch's own notice would tell the old values: the completion sends the new ones.
        if (audio && running) running->skipNextAudioDevicesEvent = true;
        // The flag is already up at this point, so a notice sent from within this call is covered
        // too. The completion takes a copy of the overrides, because it can run after this job has
        // ended.
        const bool chosen = audio && audio->chooseDevice(overrides.deviceKind, uid, modelId, name,
                                                         [owner = control.weakSelf(), overrides] {
                                                             if (const auto control = owner.lock())
                                                                 applyAudioDeviceOverrides(*control, overrides);
                                                         });
        if (!chosen) {
            // Lowered before the event below, which would otherwise use up the flag and send
            // nothing.
            if (running) running->skipNextAudioDevicesEvent = false;
            // The client puts its selection back to the device that stays in use.
            try {
                sendAudioDevicesEvent(control);
            } catch (const std::exception& e) {
                logMessage(std::string("RemoteServer: audio devices event: ") + e.what(), Util::LogWarning);
            }
        }
        // Also 200 when no device was chosen: the event, not the status, tells the client which
        // device is in use.
        slot->write(200);
    });
}

void engineRoute(RemoteServer& server, const std::shared_ptr<Response>& response,
                 const std::shared_ptr<Request>& request)
{
    const auto engine = FormFields::parse(request->body).get("engine");
    if (!engine) return malformed("/settings/audio/engine", response);
    onMainWithControl(server, [slot = makeReplySlot(response), engine = *engine](NetworkRemoteControl& control) {
        const auto audio = audioSystemOf(control);
        // The comparison is by exact case, and an unknown word leaves the stored engine untouched.
        const bool known = engine == "CoreAudio" || engine == "DirectMode";
        // Another word, or an output playback holds, changes nothing and still answers 200.
        if (known && !(audio && audio->settingsLocked())) {
            // Stored before the device is selected again. Without an audio system the choice is
            // only stored.
            Util::UserDefaults::setInteger("LocalAudioEngine", engine == "DirectMode" ? 1 : 0);
            if (audio) audio->selectAudioDevice(notifyCompletion(control));
        }
        slot->write(200);
    });
}

void networkInterfaceRoute(RemoteServer& server, const std::shared_ptr<Response>& response,
                           const std::shared_ptr<Request>& request)
{
    const auto chosen = FormFields::parse(request->body).get("interface");
    if (!chosen) return malformed("/settings/audio/networkInterface", response);
    onMainWithControl(server, [slot = makeReplySlot(response), chosen = *chosen](NetworkRemoteControl& control) {
        // Read when the job runs, not when the request arrives, so an interface that has
        // disappeared in between is refused with 400 and the stored choice stays.
        const auto interfaces = interfacesOf(control);
        const bool usable = std::any_of(interfaces.begin(), interfaces.end(),
                                        [&](const NetworkInterface& known) { return known.id == chosen; });
        if (!usable) {
            slot->write(400);
            return;
        }
        // Comes before UPnP is started and the device selected again, so both run with the new
        // choice already stored. Without an audio system the reply is still 200.
        Util::UserDefaults::setString("UPnpNetworkInterface", chosen);
        if (const auto audio = audioSystemOf(control)) {
            audio->startUpnp();
            audio->selectAudioDevice(notifyCompletion(control));
        }
        slot->write(200);
    });
}

// The overview (no step) or one step, written on the main thread, where the presenter's
// members belong; requests that come while a build runs share the next one.
std::shared_ptr<SharedDocumentBuild> audioPageBuild(std::optional<int> page)
{
    return SharedDocumentBuild::create(
        [page](const std::shared_ptr<void>& source) -> std::optional<std::pair<bool, std::string>> {
            // A presenter gone meanwhile: the replies left unwritten answer 503.
            if (!source) return std::nullopt;
            // A failed page ends like a vanished presenter, with no document, but it leaves a log
            // entry.
            try {
                // The cast from the untyped pointer is unchecked, so requestOnMain must be given a
                // RemoteAudioSettingsPages for these builds, as audioPageRoute does.
                return std::pair{true, std::static_pointer_cast<RemoteAudioSettingsPages>(source)->pageJson(page)};
            } catch (const std::exception& e) {
                logMessage(std::string("RemoteServer: audio settings page failed: ") + e.what(), Util::LogError);
            }
            return std::nullopt;
        },
        1);
}

// Answers at once with the unavailable body when the host has no presenter; otherwise the reply
// writer moves into the build, which answers it later.
void audioPageRoute(RemoteServer& server, const std::shared_ptr<Response>& response, SharedDocumentBuild& build)
{
    auto reply = documentReplyWriter(response);
    const auto& host = server.owner().host();
    const auto pages = host.audioSettingsPages ? host.audioSettingsPages() : nullptr;
    if (!pages) {
        reply(false, kUnavailableBody);
        return;
    }
    // Only a weak reference goes into the queue, so a waiting request does not keep the presenter
    // alive.
    build.requestOnMain(std::move(reply), std::weak_ptr<RemoteAudioSettingsPages>(pages));
}

}  // namespace

// Returns the index in kAudioPages: "dacInput" gives 6, while "DacInput" gives nothing.
std::optional<int> audioSettingsPageOf(const std::string& identifier)
{
    for (int page = 0; page < kAudioPageCount; ++page)
        if (identifier == kAudioPages[page]) return page;
    return std::nullopt;
}

// Builds the text from its arguments alone, apart from the localized titles. Below level 2 it
// stops after the head of the active device and ignores the interfaces, which is why the brief
// form can be built with empty ones.
std::string audioDevicesEventText(const RemoteAudioDevices& devices, int level,
                                  const std::vector<NetworkInterface>& interfaces,
                                  const std::string& storedInterface)
{
    EventJson json('D');
    json.beginObject().key("active").beginObject();
    writeDeviceHead(json, devices.selected, true);
    if (level >= 2) writeActiveDetails(json, devices.selected);
    json.endObject();
    if (level >= 2) {
        // Names in the lists say which output a network device belongs to.
        std::vector<RemoteAudioDevice> known = devices.known;
        // Works on a copy, so the caller's devices keep their plain names. The active device was
        // written above without a prefix: "Kitchen" stays "Kitchen" there and becomes "[UPnP]
        // Kitchen" in the lists.
        for (auto& device : known) {
            if (device.kind == 1) device.name = "[UPnP] " + device.name;
            if (device.kind == 2) device.name = "[Chromecast] " + device.name;
        }
        // This list takes every known device. One whose kind is outside 0 to 2 appears here alone,
        // since the two lists below test for exact kinds.
        writeDeviceList(json, "connected", known, [](int) { return true; }, true);
        json.key("audioDevicesTitle").string(Util::localizedString("SettingsAudioSelectDeviceTitle"));
        json.key("audioDevicesFooter").string(Util::localizedString("SettingsAudioSelectDeviceFooter"));
        writeDeviceList(json, "localDevices", known, [](int kind) { return kind == 0; }, false);
        json.key("networkInterfacesTitle").string(Util::localizedString("SettingsAudioSelectNetworkTitle"));
        json.key("networkInterfacesFooter").string(Util::localizedString("SettingsAudioSelectNetworkFooter"));
        // With fewer than two interfaces there is nothing to choose, so both the list and the
        // active entry are left out.
        if (interfaces.size() >= 2) {
            json.key("networkInterfaces").beginArray();
            for (const auto& entry : interfaces) json.beginObject().key("id").string(entry.id).key("name").string(entry.name).endObject();
            json.endArray();
            const bool storedListed =
                !storedInterface.empty() && std::any_of(interfaces.begin(), interfaces.end(), [&](const NetworkInterface& entry) {
                    return entry.id == storedInterface;
                });
            // A stored interface that is no longer present must not be reported as active; the
            // first listed one stands in for it. The size test above guarantees that there is a
            // first one.
            json.key("activeNetworkInterface").string(storedListed ? storedInterface : interfaces.front().id);
        }
        writeDeviceList(json, "networkDevices", known, [](int kind) { return kind == 1 || kind == 2; }, false);
    }
    return json.endObject().take();
}

void sendAudioDevicesEvent(NetworkRemoteControl& control)
{
    const auto server = control.currentServer();
    if (!server) return;
    // Reads and clears the flag in one step, so one raised flag swallows one event. This comes
    // before the level test: the flag is used up even when nobody is subscribed.
    if (server->skipNextAudioDevicesEvent.exchange(false)) return;
    const int highest = server->highestAudioDevicesLevel();
    // Without subscribers the function returns before it asks for the audio system, so a missing
    // one throws only when somebody would have received the event.
    if (highest <= 0) return;
    const auto audio = audioSystemOf(control);
    if (!audio) throw std::runtime_error("Audio system not started");
    // Both texts come from this one reading, so clients at different levels are told about the
    // same state.
    const RemoteAudioDevices devices = audio->devices();
    const std::string brief = audioDevicesEventText(devices, 1, {}, {});
    // The full text, with its interface lookup, is built only when some client has level 2 or
    // more. Otherwise the brief text fills both places.
    const std::string full =
        highest >= 2 ? audioDevicesEventText(devices, 2, interfacesOf(control),
                                             Util::UserDefaults::getString("UPnpNetworkInterface"))
                     : brief;
    server->sendAudioDevices(brief, full);
}

void notifyAudioSystemChanged(NetworkRemoteControl& control)
{
    // The refresh comes first and stands outside the try: only failures of the event are logged
    // here.
    if (const auto audio = audioSystemOf(control)) audio->audioSystemChanged();
    try {
        sendAudioDevicesEvent(control);
    } catch (const std::exception& e) {
        logMessage(std::string("RemoteServer: audio devices event: ") + e.what(), Util::LogWarning);
    }
}

void applyAudioDeviceOverrides(NetworkRemoteControl& control, const AudioDeviceOverrides& overrides)
{
    // Refreshes the desktop after the switch. If the flag raised by deviceRoute is still up, this
    // call uses it up and its event, which would carry the old values, is not sent.
    notifyAudioSystemChanged(control);
    const auto audio = audioSystemOf(control);
    const auto change = [&audio](const std::function<void(RemoteDeviceSettings&)>& write) {
        changeSelectedDevice(audio.get(), write);
    };
    const auto store = [](const char* key, int value) { Util::UserDefaults::setInteger(key, value); };
    const auto within = [](int value, int low, int high) { return value >= low && value <= high; };

    // Each accepted option is written twice: to the defaults, and to the selected device. The
    // first write holds even when changeSelectedDevice finds no device. Values outside 0 to 2,
    // including the -1 of a missing option, change neither.
    if (within(overrides.mqaOverride, 0, 2)) {
        store("MqaDeviceOverrideSetting", overrides.mqaOverride);
        change([&](RemoteDeviceSettings& s) { s.mqaOverride = overrides.mqaOverride; });
    }
    if (within(overrides.nativeDsdIndex, 0, 2)) {
        // Turns the remote's index into the stored capability: index 1 becomes 3 and index 2
        // becomes 4. The range test above keeps the index inside the table, and writeActiveDetails
        // must be changed along with it.
        static const int mapped[] = {0, 3, 4};
        const int capability = mapped[overrides.nativeDsdIndex];
        store("NativeDSDCapabilityOverride", capability);
        change([&](RemoteDeviceSettings& s) { s.nativeDsdCapability = capability; });
    }
    // Ignored for other kinds, even if the client sent it. 0 switches it off, any positive number
    // switches it on.
    if (overrides.deviceKind == 2 && overrides.chromecastForceHires >= 0) {
        const bool on = overrides.chromecastForceHires != 0;
        store("ChromecastForceHires", on ? 1 : 0);
        change([&](RemoteDeviceSettings& s) { s.forceHires = on; });
    }
    if (overrides.deviceKind == 1) {
        // The three limits must be above 0, so a client cannot clear a limit by sending 0; that
        // request leaves the old one in place.
        if (overrides.upnpMaxPcmRate > 0) {
            store("UpnpMaxPcmRate", overrides.upnpMaxPcmRate);
            change([&](RemoteDeviceSettings& s) { s.maxPcmRate = overrides.upnpMaxPcmRate; });
        }
        if (overrides.upnpMaxDsdRate > 0) {
            store("UpnpMaxDsdRate", overrides.upnpMaxDsdRate);
            change([&](RemoteDeviceSettings& s) { s.maxDsdRate = overrides.upnpMaxDsdRate; });
        }
        if (overrides.upnpMaxPcmBitdepth > 0) {
            store("UpnpMaxPcmBitdepth", overrides.upnpMaxPcmBitdepth);
            change([&](RemoteDeviceSettings& s) { s.maxPcmBitdepth = overrides.upnpMaxPcmBitdepth; });
        }
        // Here 0 is a real value, unlike for the limits above: 0 means off, 1 or more means on,
        // and a negative number leaves the setting alone.
        if (overrides.upnpAvoidRawPcm >= 0) {
            const bool on = overrides.upnpAvoidRawPcm != 0;
            store("UpnpAvoidRawPcm", on ? 1 : 0);
            change([&](RemoteDeviceSettings& s) { s.avoidRawPcm = on; });
        }
        if (overrides.upnpUniversalGapless >= 0) {
            const bool on = overrides.upnpUniversalGapless != 0;
            change([&](RemoteDeviceSettings& s) { s.gaplessWorkaround = on; });
        }
    }
    // A flag still raised here would swallow the event that carries the new values, so it is
    // lowered just before the last notification.
    if (const auto server = control.currentServer()) server->skipNextAudioDevicesEvent = false;
    notifyAudioSystemChanged(control);
}

void addAudioDeviceRoutes(RemoteServer& server)
{
    using Work = RemoteServer::RouteWork;
    // One pending list is made here and shared by all calls of this route; a list for each call
    // would never let requests share an event.
    server.addTokenRoute(
        "POST", "^/settings/audio/subscribe$",
        [&server, pending = std::make_shared<PendingSubscriptions>()](auto& response, auto& request,
                                                                     const std::string& token, auto&) {
            subscribeRoute(server, response, request, token, pending);
        },
        Work::Quick);
    // The handlers hold the server by reference, so it must outlive the routes registered on it.
    server.addTokenRoute(
        "POST", "^/settings/audio/device$",
        [&server](auto& response, auto& request, auto&, auto&) { deviceRoute(server, response, request); }, Work::Quick);
    server.addTokenRoute(
        "POST", "^/settings/audio/engine$",
        [&server](auto& response, auto& request, auto&, auto&) { engineRoute(server, response, request); }, Work::Quick);
    server.addTokenRoute(
        "POST", "^/settings/audio/networkInterface$",
        [&server](auto& response, auto& request, auto&, auto&) { networkInterfaceRoute(server, response, request); },
        Work::Quick);
    // The overview first, then one build for each step.
    std::vector<std::shared_ptr<SharedDocumentBuild>> pageBuilds{audioPageBuild(std::nullopt)};
    // Step n lands at index n + 1, because the overview takes index 0.
    for (int page = 0; page < kAudioPageCount; ++page) pageBuilds.push_back(audioPageBuild(page));
    // Uses the same build object as the fallback of the route below, so overview requests from
    // either path can share one build.
    server.addTokenRoute(
        "GET", "^/settings/audio$",
        [&server, overview = pageBuilds.front()](auto& response, auto&, auto&, auto&) {
            audioPageRoute(server, response, *overview);
        },
        Work::Quick);
    // A word that names no step gives the overview, as the page without a step does.
    server.addTokenRoute(
        "GET", "^/settings/audio/([a-zA-Z0-9_]+)$",
        [&server, pageBuilds](auto& response, auto& request, auto&, auto&) {
            const auto page = audioSettingsPageOf(request->groups.at(0));
            // "processing" is step 1 and takes build 2; an unknown word takes build 0, the
            // overview, instead of an error.
            audioPageRoute(server, response, *pageBuilds[page ? static_cast<std::size_t>(*page) + 1 : 0]);
        },
        Work::Quick);
}

}  // namespace Corvelane::Remote
