// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/OutputClient.h"
#include "platform/dispatch/Dispatch.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "renderers/upnp/UpnpServiceLookup.h"
#include "tests/renderers/gapless/ServerHarness.h"
#include "tests/renderers/upnp/ScriptedUpnpDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpServedFilesTest {
namespace {

class ServedClient final : public Audio::OutputClient {};

std::uint32_t servedLe32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint32_t servedBe32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

class UpnpServedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
        client = std::make_shared<ServedClient>();
        device = ::Corvelane::Testing::makeScriptedUpnpDevice(client, stack);
    }
    void TearDown() override
    {
        device.reset();
        Dispatch::MainQueue::instance().clear();
    }

    // The renderer of the discovery tests: its answer to a search, served description included.
    Platform::UpnpDiscoveryInfo denAnswer();
    long denListed()
    {
        const auto list = device->devicesCopy();
        return std::count_if(list.begin(), list.end(), [](const auto& d) { return d.uid == kDen; });
    }
    // The ways a listed renderer leaves the list: its bye-bye, or a request that finds it gone.
    std::vector<std::pair<const char*, std::function<void()>>> denRemovals()
    {
        return {
            {"bye-bye",
             [this] {
                 Platform::UpnpDiscoveryInfo byeBye;
                 byeBye.kind = Platform::UpnpDiscoveryKind::byeBye;
                 byeBye.deviceId = kDen;
                 device->handleDiscovery(byeBye);
             }},
            {"selected renderer unreachable",
             [this] {
                 device->setDevices(device->devicesCopy(), 0);
                 device->dropSelectedRenderer(false);
             }},
        };
    }
    static constexpr const char* kDen = "uuid:den";

    // Slot 0 holds `frames` frames and plays as chunk 0.
    std::string playSlot0(std::int64_t frames, std::uint32_t flags = 0, std::int64_t loaded = -1, bool loading = false)
    {
        Audio::TrackSlot& slot = device->slotAt(0);
        auto format = Audio::StreamFormat::makePcm(44100, 2, 16, 16, false, flags);
        loader = std::make_shared<Testing::FormatOnlyLoader>(format);
        const std::size_t bytes = static_cast<std::size_t>(std::max<std::int64_t>(frames, 1)) * 4;
        slot.allocateBuffer(std::min<std::size_t>(bytes, 1 << 24) + 4096);
        data = Testing::trackBytes(1, std::min<std::size_t>(bytes, 1 << 24));
        std::memcpy(slot.buffer, data.data(), data.size());
        slot.blockAlign = 4;
        slot.sampleRate = 44100;
        slot.bitsPerSample = 16;
        slot.framesExpected.store(frames);
        slot.framesLoaded.store(loaded < 0 ? frames : loaded);
        slot.state.store(loading ? Audio::SlotLoadingBit : Audio::SlotEndOfTrack);
        slot.loader = loader;
        device->playingSlot = 0;
        EXPECT_EQ(device->startPlayback(), 0);
        return "/corvelane/" + device->chunkFileName(0, *loader);
    }

    std::vector<std::uint8_t> readAll(std::uint64_t handle, std::size_t piece)
    {
        std::vector<std::uint8_t> out;
        std::vector<std::uint8_t> buffer(piece);
        for (;;) {
            const int n = device->readWebFile(handle, buffer.data(), piece);
            if (n <= 0)
                return out;
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        }
    }

    std::shared_ptr<::Corvelane::Testing::FakeUpnpStack> stack;
    std::shared_ptr<ServedClient> client;
    std::shared_ptr<UpnpRendererDevice> device;
    std::shared_ptr<Testing::FormatOnlyLoader> loader;
    std::vector<std::uint8_t> data;
};

TEST_F(UpnpServedFiles, WaveChunkIsItsHeaderThenTheSlotBytesWhateverTheReadSize)
{
    const std::string path = playSlot0(1000);
    const auto info = device->webFileInfo(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->length, 4000 + 44);
    EXPECT_EQ(info->contentType, "audio/wav");
    for (std::size_t piece : {3u, 44u, 45u, 1u << 20}) {
        const auto handle = device->openWebFile(path);
        ASSERT_NE(handle, 0u);
        const auto bytes = readAll(handle, piece);
        device->closeWebFile(handle);
        ASSERT_EQ(bytes.size(), 4044u) << piece;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        EXPECT_EQ(servedLe32(bytes, 4), 4000u + 44);  // L + 44, as the renderers expect
        EXPECT_EQ(servedLe32(bytes, 40), 4000u);
        EXPECT_TRUE(std::equal(bytes.begin() + 44, bytes.end(), data.begin())) << piece;
    }
}

TEST_F(UpnpServedFiles, AiffAndRawHeadersAndContentTypes)
{
    device->containerKind = ContainerKind::aiff;
    device->formatMime = "audio/aiff";
    std::string path = playSlot0(1000);
    auto handle = device->openWebFile(path);
    auto bytes = readAll(handle, 100);
    ASSERT_EQ(bytes.size(), 4054u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "FORM");
    EXPECT_EQ(servedBe32(bytes, 4), 4000u + 54);
    EXPECT_EQ(servedBe32(bytes, 22), 1000u);  // frames of the whole track

    device->containerKind = ContainerKind::wave;
    device->rawPcmMime = "audio/L";
    path = "/corvelane/" + device->chunkFileName(0, *loader);
    loader->outputFormat().flags = Audio::StreamFormat::rawPcm | Audio::StreamFormat::bigEndian;
    path = "/corvelane/" + device->chunkFileName(0, *loader);
    const auto info = device->webFileInfo(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->length, -1);
    EXPECT_EQ(info->contentType, "audio/L16;channels=2;rate=44100");
    handle = device->openWebFile(path);
    bytes = readAll(handle, 1000);
    EXPECT_EQ(bytes, data);  // no header at all
    const auto probe = device->webFileInfo("/corvelane/audioTest.pcm");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->contentType, "audio/L16;channels=2;rate=44100");
}

TEST_F(UpnpServedFiles, LongTracksAnnounceTheLimitInWholeFrames)
{
    device->containerKind = ContainerKind::wave;
    const std::string path = playSlot0(600000000);  // 2.4 GB of data
    const auto info = device->webFileInfo(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->length, 2147467260 + 44);
}

TEST_F(UpnpServedFiles, EachOpenHasItsOwnReadPosition)
{
    const std::string path = playSlot0(1000);
    const auto a = device->openWebFile(path);
    const auto b = device->openWebFile(path);
    ASSERT_NE(a, b);
    std::vector<std::uint8_t> buffer(100);
    ASSERT_EQ(device->readWebFile(a, buffer.data(), 100), 100);
    ASSERT_EQ(device->seekWebFile(b, 44 + 400, 0), 0);
    ASSERT_EQ(device->readWebFile(b, buffer.data(), 8), 8);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 8, data.begin() + 400));
    ASSERT_EQ(device->readWebFile(a, buffer.data(), 8), 8);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 8, data.begin() + 56));
}

TEST_F(UpnpServedFiles, HeaderBytesCountWhenNoAudioFollowsYet)
{
    // Nothing loaded and nothing loading any more: the header still reaches the renderer.
    const std::string path = playSlot0(1000, 0, 0, false);
    device->slotAt(0).state.store(0);
    const auto handle = device->openWebFile(path);
    std::vector<std::uint8_t> buffer(100);
    EXPECT_EQ(device->readWebFile(handle, buffer.data(), 100), 44);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "RIFF");
}

TEST_F(UpnpServedFiles, NamesThatAreNotServedAreRefused)
{
    const std::string path = playSlot0(1000);
    const std::string good = path.substr(path.find_last_of('/') + 1);
    const std::string token = good.substr(good.find('_', 8) + 1, 32);
    const std::vector<std::string> refused = {
        "/corvelane/audio_f_0_00000000000000000000000000000000.wav",  // another token
        "/corvelane/audio_f_9_" + token + ".wav",                      // an id no chunk has
        "/corvelane/audio_f_x_" + token + ".wav",
        "/corvelane/artwork_2_0_" + token + ".jpg",
        "/corvelane/gaplessAudio_f_0_" + token + ".wav",  // not in universal gapless mode
        "/corvelane/castAudio_0_" + token + ".wav",       // no cast sender
        "/corvelane/whatever.txt",
    };
    // A name without an extension: refused, never a record without a content type.
    for (const std::string& name : std::vector<std::string>{"/corvelane/abc", "/corvelane/nodot", "/corvelane/audio_f_0_" + token})
        EXPECT_FALSE(device->webFileInfo(name)) << name;
    for (const auto& name : refused) {
        EXPECT_FALSE(device->webFileInfo(name)) << name;
        EXPECT_EQ(device->openWebFile(name), 0u) << name;
    }
    // A control byte anywhere refuses the name: a NUL after a served name (as a decoded %00
    // gives it) would otherwise be served as that name once a C string cuts it short.
    using namespace std::string_literals;
    for (const std::string& name : {"/corvelane/audioTest.pcm\0\0\0/\x01.x"s, "/corvelane/audioTest.pcm\n"s,
                                     "/corvelane/audio\x1fTest.pcm"s, path + "\r"s, path + "\0.wav"s}) {
        EXPECT_FALSE(device->webFileInfo(name)) << name;
        if (const auto files = stack->files.lock()) {
            EXPECT_FALSE(Platform::serveThroughLibUpnpCallbacks(files, name, 64, 1).served) << name;
        }
    }
    EXPECT_TRUE(device->webFileInfo("/corvelane/audioTest.pcm")) << "the probe's own name is still served";
    // A name without a dot opens the pseudo-file that reads nothing.
    const auto pseudo = device->openWebFile("/corvelane/nodot");
    std::uint8_t byte = 0;
    EXPECT_EQ(device->readWebFile(pseudo, &byte, 1), 0);
    EXPECT_EQ(device->seekWebFile(pseudo, 0, 0), -1);
}

// The library's own file-details record, filled by the callbacks it calls: a refused name is
// its 404, and a served one always carries a content type, which it reads as a C string.
TEST_F(UpnpServedFiles, TheLibraryCallbacksRefuseUnknownNamesAndAlwaysGiveAContentType)
{
    const std::string path = playSlot0(1000);
    const auto files = stack->files.lock();
    ASSERT_TRUE(files);
    struct Case {
        std::string path;
        std::string formatMime;
        bool served;
        std::string contentType;
    };
    const std::vector<Case> cases = {
        {"/corvelane/abc", "audio/wav", false, ""},
        {"/corvelane/", "audio/wav", false, ""},
        {"/corvelane/unknown.flac", "audio/wav", false, ""},
        {path, "audio/wav", true, "audio/wav"},
        // No type chosen for the renderer yet: the generic one, never none.
        {path, "", true, "application/octet-stream"},
    };
    for (const auto& c : cases) {
        device->formatMime = c.formatMime;
        const auto answer = Platform::serveThroughLibUpnpCallbacks(files, c.path, 4096, 64);
        EXPECT_EQ(answer.served, c.served) << c.path;
        EXPECT_EQ(answer.contentType, c.contentType) << c.path;
        if (c.served) {
            EXPECT_EQ(answer.length, 44 + 4000) << c.path;
            EXPECT_EQ(answer.bytes, 44u + 4000u) << c.path;
        }
    }
}

// The stack pauses between the copies of a search it sends (about 0.6 s): neither the start
// nor the user's refresh of the renderer list, both on the main thread, waits for them.
TEST_F(UpnpServedFiles, SearchesForRenderersGoOutOffTheCallingThread)
{
    const std::vector<std::pair<const char*, std::function<void()>>> searches = {
        {"the fixture's start", [] {}},
        {"a second start", [&] { device->startControlPoint(); }},
        {"a refresh of the list", [&] { device->searchDevices(); }},
    };
    for (const auto& [caller, search] : searches)
        search();
    EXPECT_TRUE(device->devicesCopy().empty()) << "the refresh empties the list at once";
    device->shutdown(false);  // waits for the searches
    std::lock_guard lock(stack->mutex);
    ASSERT_EQ(stack->searches.size(), searches.size());
    for (const auto& sent : stack->searches)
        EXPECT_EQ(sent, std::make_pair(5, std::string("upnp:rootdevice")));
    EXPECT_EQ(std::count(stack->searchThreads.begin(), stack->searchThreads.end(), std::this_thread::get_id()), 0)
        << "searches sent from the calling thread";
}

TEST_F(UpnpServedFiles, BaseAddressBracketsAnIpv6Server)
{
    stack->ipv4 = "0.0.0.0";
    stack->ipv6 = "fe80::1%v0";
    device->startControlPoint();
    EXPECT_EQ(device->baseAddress(), "http://[fe80::1%25v0]:49153/corvelane");
    stack->ipv6.clear();
    device->startControlPoint();
    EXPECT_EQ(device->baseAddress(), "http://0.0.0.0:49152/corvelane");
}

TEST_F(UpnpServedFiles, VolumeRequestsAreScaledAndQueued)
{
    device->hasVolumeControl = true;
    device->renderingControl->controlUrl = "http://127.0.0.2:1/rc";
    device->setVolumeScalar(1, 0.5);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !device->volumeBusy.load(); }, std::chrono::seconds(10)));
    const auto sent = stack->actionsNamed("SetVolume");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].arguments[2].second, "50");
}

std::string servedDescription(const std::string& controlHost)
{
    return "<root><device><friendlyName>Room &amp; Hall</friendlyName><manufacturer>Maker</manufacturer><modelName>M1</modelName>"
           "<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
           "<controlURL>http://" + controlHost + "/avt</controlURL><eventSubURL>http://" + controlHost +
           "/evt</eventSubURL></service></serviceList></device></root>";
}

Platform::UpnpDiscoveryInfo UpnpServedFiles::denAnswer()
{
    stack->documents["http://127.0.0.2:8080/d.xml"] = servedDescription("127.0.0.2:8080");
    Platform::UpnpDiscoveryInfo answer;
    answer.kind = Platform::UpnpDiscoveryKind::searchResult;
    answer.deviceId = kDen;
    answer.location = "http://127.0.0.2:8080/d.xml";
    answer.senderHost = "127.0.0.2";
    return answer;
}

// Any host can answer a search: a description or control address off the sender's host
// makes no entry, and nothing is fetched from another host.
TEST_F(UpnpServedFiles, DiscoveryTakesOnlyRenderersThatPointAtThemselves)
{
    stack->documents["http://127.0.0.2:8080/d.xml"] = servedDescription("127.0.0.2:8080");
    stack->documents["http://127.0.0.3:8080/d.xml"] = servedDescription("127.0.0.1:22");
    device->setDevices({}, -1);
    const std::vector<std::tuple<std::string, std::string, std::string, bool>> cases = {
        {"uuid:a", "http://127.0.0.2:8080/d.xml", "127.0.0.2", true},
        {"uuid:b", "http://127.0.0.2:8080/d.xml", "127.0.0.9", false},  // description on another host
        {"uuid:c", "http://127.0.0.3:8080/d.xml", "127.0.0.3", false},  // control address elsewhere
        {"uuid:d", "file:///etc/hosts", "127.0.0.2", false},
    };
    for (const auto& [udn, location, sender, listed] : cases) {
        Platform::UpnpDiscoveryInfo info;
        info.deviceId = udn;
        info.location = location;
        info.senderHost = sender;
        device->handleDiscovery(info);
        bool found = false;
        for (const auto& d : device->devicesCopy())
            found = found || d.uid == udn;
        EXPECT_EQ(found, listed) << udn;
    }
    EXPECT_EQ(stack->downloads, (std::vector<std::string>{"http://127.0.0.2:8080/d.xml", "http://127.0.0.3:8080/d.xml"}));
    const auto entries = device->devicesCopy();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Room & Hall");
    EXPECT_EQ(entries[0].modelUid, "Maker M1");
}

// The forms a renderer's description may take: a byte-order mark before it, a prefix for the
// device namespace on every element, blanks and line ends around every value (as a document
// printed with indentation has them), and all of these at once.
struct DescriptionForm {
    const char* name;
    bool byteOrderMark;
    const char* prefix;  // "d:" or none
    const char* around;  // the blanks around each value
};

const DescriptionForm kDescriptionForms[] = {
    {"Plain", false, "", ""},
    {"ByteOrderMark", true, "", ""},
    {"Prefixed", false, "d:", ""},
    {"OtherPrefix", false, "upnp:", ""},
    {"IndentedValues", false, "", "\n\t  "},
    {"CarriageReturns", false, "", "\r\n "},
    {"All", true, "dev:", "\r\n\t"},
};

std::string describedIn(const DescriptionForm& f)
{
    const std::string p = f.prefix;
    const std::string ns = p.empty() ? " xmlns=\"urn:schemas-upnp-org:device-1-0\""
                                     : " xmlns:" + p.substr(0, p.size() - 1) + "=\"urn:schemas-upnp-org:device-1-0\"";
    auto element = [&](const std::string& name, const std::string& value) {
        return "<" + p + name + ">" + f.around + value + f.around + "</" + p + name + ">";
    };
    const std::string service =
        "<" + p + "service>" + element("serviceType", "urn:schemas-upnp-org:service:AVTransport:1") +
        element("serviceId", "urn:upnp-org:serviceId:AVTransport") + element("controlURL", "/avt") +
        element("eventSubURL", "/evt") + "</" + p + "service>";
    return std::string(f.byteOrderMark ? "\xEF\xBB\xBF" : "") + "<?xml version=\"1.0\"?>" + f.around + "<" + p + "root" + ns + ">" +
           f.around + "<" + p + "device>" + element("friendlyName", "Den") + element("manufacturer", "Maker") +
           element("modelName", "M1") + element("UDN", "uuid:den") + "<" + p + "serviceList>" + service + "</" + p +
           "serviceList></" + p + "device></" + p + "root>";
}

// Every form of the description is read: the renderer is offered under its name and model,
// and its transport found at its address on its own host, which a selection takes from it.
TEST_F(UpnpServedFiles, DescriptionsInEveryFormAreReadAndTheRendererOffered)
{
    for (const DescriptionForm& form : kDescriptionForms) {
        SCOPED_TRACE(form.name);
        device->setDevices({}, -1);
        stack->documents["http://127.0.0.2:8080/d.xml"] = describedIn(form);
        Platform::UpnpDiscoveryInfo info;
        info.deviceId = "uuid:den";
        info.location = "http://127.0.0.2:8080/d.xml";
        info.senderHost = "127.0.0.2";
        device->handleDiscovery(info);
        const auto entries = device->devicesCopy();
        ASSERT_EQ(entries.size(), 1u) << "not offered";
        EXPECT_EQ(entries[0].name, "Den");
        EXPECT_EQ(entries[0].modelUid, "Maker M1");
        // What a selection reads: the description as it was kept.
        const auto kept = Platform::IxmlDocument::parseWellFormed(entries[0].upnpDescription);
        ASSERT_TRUE(kept.valid());
        const auto transport = upnpFindService(*stack, "uuid:den", kept, info.location, kAvTransportType);
        ASSERT_TRUE(transport.has_value());
        EXPECT_EQ(transport->controlUrl, "http://127.0.0.2:8080/avt");
        EXPECT_EQ(transport->eventSubUrl, "http://127.0.0.2:8080/evt");
        EXPECT_EQ(transport->serviceId, "urn:upnp-org:serviceId:AVTransport");
    }
}

// A renderer found by a search: its one device is taken whatever UDN it writes, and its
// empty control and event addresses are its description's own address, on its own host.
TEST_F(UpnpServedFiles, DiscoveryTakesALoneDeviceAndCompletesItsEmptyAddresses)
{
    stack->documents["http://127.0.0.2:8080/d.xml"] =
        "<root><device><UDN>uuid:Written-Otherwise</UDN><friendlyName>Den</friendlyName><serviceList><service>"
        "<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType><controlURL></controlURL>"
        "<eventSubURL></eventSubURL></service></serviceList></device></root>";
    device->setDevices({}, -1);
    Platform::UpnpDiscoveryInfo info;
    info.deviceId = "uuid:den";
    info.location = "http://127.0.0.2:8080/d.xml";
    info.senderHost = "127.0.0.2";
    device->handleDiscovery(info);
    const auto entries = device->devicesCopy();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].uid, "uuid:den");
    EXPECT_EQ(entries[0].name, "Den");
}

// A renderer answers each copy of a search, and the answers' handlers run side by side: the
// copies that come while its description is being read start no second read, and the read
// begun before the renderer was removed (listed meanwhile, then gone) does not list it again
// when it ends. An advertisement handled after the removal lists it again.
TEST_F(UpnpServedFiles, ARendererRemovedWhileItsDescriptionIsFetchedStaysGoneUntilAdvertisedAgain)
{
    const Platform::UpnpDiscoveryInfo alive = denAnswer();
    auto listed = [this] { return denListed(); };
    device->setDevices({}, -1);
    device->handleDiscovery(alive);
    ASSERT_EQ(listed(), 1);
    const auto denEntry = device->devicesCopy().front();
    for (const auto& [removal, remove] : denRemovals()) {
        SCOPED_TRACE(removal);
        device->setDevices({}, -1);
        auto gate = std::make_shared<::Corvelane::Testing::AnswerGate>();
        auto held = std::make_shared<std::atomic<bool>>(false);
        auto downloads = std::make_shared<std::atomic<int>>(0);
        stack->onDownload = [gate, held, downloads](const std::string&) {
            ++*downloads;
            if (!held->exchange(true))
                gate->pass();
        };
        std::thread slow([&] { device->handleDiscovery(alive); });
        const bool reached = gate->awaitReached(20);
        long listedByCopy = -1;
        long listedBefore = -1;
        long listedRemoved = -1;
        if (reached) {
            // The other copy's answer reads nothing while the first read is under way.
            device->handleDiscovery(alive);
            listedByCopy = listed();
            // Listed meanwhile (as by an answer handled before), and removed while the first waits.
            device->setDevices({denEntry}, -1);
            listedBefore = listed();
            remove();
            listedRemoved = listed();
        }
        gate->release();
        slow.join();
        ASSERT_TRUE(reached) << "no description download began";
        EXPECT_EQ(downloads->load(), 1) << "a second read of the description began beside the first";
        EXPECT_EQ(listedByCopy, 0);
        ASSERT_EQ(listedBefore, 1);
        ASSERT_EQ(listedRemoved, 0);
        EXPECT_EQ(listed(), 0) << "listed again by the download begun before the removal";

        Platform::UpnpDiscoveryInfo advertisement = alive;
        advertisement.kind = Platform::UpnpDiscoveryKind::alive;
        device->handleDiscovery(advertisement);
        EXPECT_EQ(listed(), 1) << "not listed by an advertisement after the removal";
    }
    stack->onDownload = nullptr;
}

// A renderer answers a search more than once, the answers seconds apart on a busy machine: an
// answer to a search sent before the renderer was removed (found not answering, gone by
// bye-bye) does not list it again. Its advertisement does, and so does its answer to a search
// sent after the removal.
TEST_F(UpnpServedFiles, AnAnswerToASearchSentBeforeTheRemovalDoesNotListTheRendererAgain)
{
    const Platform::UpnpDiscoveryInfo answer = denAnswer();
    Platform::UpnpDiscoveryInfo advertisement = answer;
    advertisement.kind = Platform::UpnpDiscoveryKind::alive;
    auto listed = [this] { return denListed(); };
    for (const auto& [removal, remove] : denRemovals()) {
        SCOPED_TRACE(removal);
        device->setDevices({}, -1);
        device->handleDiscovery(answer);
        ASSERT_EQ(listed(), 1);
        remove();
        ASSERT_EQ(listed(), 0);
        device->handleDiscovery(answer);
        EXPECT_EQ(listed(), 0) << "listed again by a late answer to the search before the removal";
        device->handleDiscovery(advertisement);
        EXPECT_EQ(listed(), 1) << "not listed by its advertisement after the removal";

        remove();
        // The user's refresh of the list: a search of its own (its copies go out on a worker).
        device->searchDevices();
        device->handleDiscovery(answer);
        EXPECT_EQ(listed(), 1) << "not listed by its answer to a search sent after the removal";
    }
}

// An MQA stream that the renderer unfolds itself is named so, and served like any other.
TEST_F(UpnpServedFiles, MqaPassedThroughIsNamedAndServed)
{
    const std::string plain = playSlot0(1000);
    struct Case {
        bool passthrough;
        bool mqa;
        const char* ending;
    };
    for (const Case& c : {Case{true, true, ".mqa.wav"}, Case{true, false, ".wav"},
                          Case{false, true, ".wav"}}) {
        device->mqaPassthrough = c.passthrough;
        loader->mqa = c.mqa;
        const std::string name = device->chunkFileName(0, *loader);
        ASSERT_GE(name.size(), std::string(c.ending).size());
        EXPECT_EQ(name.substr(name.size() - std::string(c.ending).size()), c.ending) << name;
        EXPECT_EQ(name.find(".mqa") != std::string::npos, c.passthrough && c.mqa) << name;
        const auto info = device->webFileInfo("/corvelane/" + name);
        ASSERT_TRUE(info) << name;
        EXPECT_EQ(info->length, 4000 + 44);
    }
    EXPECT_EQ(plain.find(".mqa"), std::string::npos);
}

// A renderer that refuses SetNextAVTransportURI (fault 401) gets the next track when it
// stops: its address is set and Play sent, and the engine hears that the first slot ended.
TEST_F(UpnpServedFiles, WithoutNextAddressesTheNextTrackFollowsTheStop)
{
    struct FinishClient final : Audio::OutputClient {
        void onSlotFinished(int slot) override { finished.push_back(slot); }
        void reloadCurrentTrack() override { ++reloads; }
        std::vector<int> finished;
        int reloads = 0;
    };
    auto finishClient = std::make_shared<FinishClient>();
    device = ::Corvelane::Testing::makeScriptedUpnpDevice(finishClient, stack);
    stack->answer("SetNextAVTransportURI", {{401, ""}});
    stack->answer("GetTransportInfo", {{0, "<r><CurrentTransportState>STOPPED</CurrentTransportState></r>"}});
    int code = -1;
    device->acquireDevice([&](int c) { code = c; });
    auto& queue = Dispatch::MainQueue::instance();
    ASSERT_TRUE(queue.runUntil([&] { return code == 0 && finishClient->reloads == 1; }, std::chrono::seconds(10)));
    ::Corvelane::Testing::fillScriptedSlots(*device);
    ASSERT_EQ(device->startPlayback(), 0);
    ASSERT_TRUE(queue.runUntil([&] { return stack->actionsNamed("Play").size() == 1; }, std::chrono::seconds(10)));
    device->handleEvent("uuid:fake-subscription", Platform::IxmlDocument::parse(::Corvelane::Testing::avTransportEvent("<TransportState val=\"PLAYING\"/>")));
    ASSERT_TRUE(queue.runUntil([&] { return !stack->actionsNamed("SetNextAVTransportURI").empty(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(queue.runUntil([&] { return !device->nextUriSupported.load(); }, std::chrono::seconds(10)));
    device->handleEvent("uuid:fake-subscription", Platform::IxmlDocument::parse(::Corvelane::Testing::avTransportEvent("<TransportState val=\"STOPPED\"/>")));
    ASSERT_TRUE(queue.runUntil([&] { return stack->actionsNamed("Play").size() == 2 && !finishClient->finished.empty(); },
                               std::chrono::seconds(10)));
    EXPECT_EQ(finishClient->finished, std::vector<int>{0});
    const auto sets = stack->actionsNamed("SetAVTransportURI");
    ASSERT_EQ(sets.size(), 2u);
    const std::string second = sets[1].arguments[1].second;
    EXPECT_NE(second, sets[0].arguments[1].second);
    EXPECT_NE(second.find("/corvelane/audio_f_"), std::string::npos);
    EXPECT_EQ(device->playingSlot.load(), 1);
    device.reset();
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpServedFilesTest
}  // namespace Corvelane::Renderers
