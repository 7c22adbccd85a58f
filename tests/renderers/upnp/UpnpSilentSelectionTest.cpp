// SPDX-License-Identifier: GPL-3.0-or-later
// A renderer whose control requests go unanswered, selected at every moment of what the
// output learns of it: before it is found, while another selection finds it silent, once it
// was found silent, and once it announced itself again after that. Each selection ends in
// words that name it; one made once its silence is known is answered from that, asking the
// renderer nothing and searching for nothing, whenever the finding came; one made after the
// renderer was heard from anew asks it again.
#include "foundation/strings/LocalizedString.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/upnp/FakeUpnpStack.h"
#include "tests/renderers/upnp/RendererPeerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpSilentSelectionTest {
namespace {

using ::Corvelane::Testing::AnswerGate;
using ::Corvelane::Testing::FakeUpnpStack;

constexpr const char* kStudyUdn = "uuid:5f1e0000-0000-4000-8000-00000000d00d";
constexpr const char* kStudyLocation = "http://127.0.0.2:8080/study.xml";

// How the renderer leaves its control requests unanswered, as the stack reports it.
struct SilentFault {
    const char* name;
    // The request that goes unanswered, and the stack's code for it.
    const char* action;
    int code;
};

const SilentFault kSilentFaults[] = {
    // Refused, never taken from the kernel's queue, or closed before any answer.
    {"the connection is refused, never taken or closed unanswered", "GetProtocolInfo", Platform::kUpnpSocketConnect},
    // Taken and never answered, or answered after the wait.
    {"the request is taken and never answered in time", "GetProtocolInfo", Platform::kUpnpTimedOut},
    // The protocol list comes; the test item that follows it is never answered.
    {"the test item after the protocol list is never answered", "SetAVTransportURI", Platform::kUpnpTimedOut},
};

// When the user's selection comes, against what the output learns of the renderer.
enum class Moment { beforeItIsFound, whileItIsFoundSilent, afterItWasFoundSilent, afterItAnnouncedItselfAgain };

struct MomentCase {
    const char* name;
    Moment moment;
    // Whether the user's selection asks the renderer itself.
    bool asksTheRenderer;
};

const MomentCase kMoments[] = {
    {"before it is found", Moment::beforeItIsFound, true},
    {"while another selection finds it silent", Moment::whileItIsFoundSilent, false},
    {"once it was found silent", Moment::afterItWasFoundSilent, false},
    {"once it announced itself again after that", Moment::afterItAnnouncedItselfAgain, true},
};

std::string studyDescription()
{
    const auto service = [](const char* type, const char* path) {
        return std::string("<service><serviceType>") + type + "</serviceType><controlURL>http://127.0.0.2:8080/" + path +
               "/control</controlURL><eventSubURL>http://127.0.0.2:8080/" + path + "/event</eventSubURL></service>";
    };
    return "<root><device><deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType><friendlyName>Study</friendlyName>"
           "<manufacturer>Maker</manufacturer><modelName>M2</modelName><UDN>" + std::string(kStudyUdn) + "</UDN><serviceList>" +
           service(kConnectionManagerType, "cm") + service(kAvTransportType, "avt") + "</serviceList></device></root>";
}

Platform::UpnpDiscoveryInfo studyFound(Platform::UpnpDiscoveryKind kind)
{
    Platform::UpnpDiscoveryInfo info;
    info.kind = kind;
    info.deviceId = kStudyUdn;
    info.location = kStudyLocation;
    info.senderHost = "127.0.0.2";
    return info;
}

struct Selected {
    bool done = false;
    bool ok = true;
    std::string words;
};

// The output on the scripted stack, with nothing listed yet.
struct SilentBench {
    SilentBench()
    {
        stack = std::make_shared<FakeUpnpStack>();
        stack->documents[kStudyLocation] = studyDescription();
        client = std::make_shared<Testing::PeerClient>();
        device = std::make_shared<UpnpRendererDevice>(client, nullptr, stack);
        device->startControlPoint();
        device->setDevices({}, -1);
        // The start's own search goes out on a worker: sent before the renderer answers
        // searches, so that only the test's steps list it.
        started = Testing::pumpUntil([this] { return searchesSent() > 0; }, 20);
    }
    ~SilentBench()
    {
        stack->onAction = nullptr;
        stack->onSearch = nullptr;
        device.reset();
        Dispatch::MainQueue::instance().clear();
    }

    std::shared_ptr<Selected> select()
    {
        auto selected = std::make_shared<Selected>();
        device->openDevice(kStudyUdn, "Maker M2", [selected](bool ok, const std::string& words) {
            selected->done = true;
            selected->ok = ok;
            selected->words = words;
        });
        return selected;
    }
    bool listed()
    {
        const auto list = device->devicesCopy();
        return std::any_of(list.begin(), list.end(), [](const auto& d) { return d.uid == kStudyUdn; });
    }
    std::size_t searchesSent()
    {
        std::lock_guard lock(stack->mutex);
        return stack->searches.size();
    }

    std::shared_ptr<FakeUpnpStack> stack;
    bool started = false;
    std::shared_ptr<Testing::PeerClient> client;
    std::shared_ptr<UpnpRendererDevice> device;
};

TEST(UpnpSilentSelection, ASilentRendererIsSaidAtEveryMomentAndAskedAgainOnlyOnceHeardFromAnew)
{
    const std::string notAnswering = Util::fillPlaceholders(Util::localizedString("UpnpDeviceNotAnswering"), {"Study"});
    for (const SilentFault& fault : kSilentFaults) {
        for (const MomentCase& moment : kMoments) {
            SCOPED_TRACE(std::string(fault.name) + ", selected " + moment.name);
            SilentBench bench;
            ASSERT_TRUE(bench.started) << "the start's search never went out";
            auto& stack = bench.stack;
            auto& device = bench.device;
            const auto select = [&] { return bench.select(); };
            const auto listed = [&] { return bench.listed(); };
            const auto searchesSent = [&] { return bench.searchesSent(); };
            if (std::string(fault.action) == "SetAVTransportURI")
                stack->answer("GetProtocolInfo",
                              {{0, "<u:GetProtocolInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:ConnectionManager:1\">"
                                   "<Source></Source><Sink>http-get:*:audio/L16;rate=44100;channels=2:*,"
                                   "http-get:*:audio/wav:*</Sink></u:GetProtocolInfoResponse>"}});
            stack->answer(fault.action, {{fault.code, ""}});
            // The renderer's SSDP answers every search at once: only its control requests fail.
            stack->onSearch = [weak = std::weak_ptr<UpnpRendererDevice>(device)] {
                if (const auto found = weak.lock())
                    found->handleDiscovery(studyFound(Platform::UpnpDiscoveryKind::searchResult));
            };
            // The first unanswered request is held at the gate until the test lets it fail.
            auto gate = std::make_shared<AnswerGate>();
            auto held = std::make_shared<std::atomic<bool>>(moment.moment != Moment::whileItIsFoundSilent);
            auto asked = std::make_shared<std::atomic<int>>(0);
            stack->onAction = [gate, held, asked, action = std::string(fault.action)](const ::Corvelane::Testing::RecordedAction& a) {
                if (a.action != action)
                    return;
                ++*asked;
                if (!held->exchange(true))
                    gate->pass();
            };

            std::shared_ptr<Selected> earlier;
            if (moment.moment != Moment::beforeItIsFound) {
                device->handleDiscovery(studyFound(Platform::UpnpDiscoveryKind::searchResult));
                ASSERT_TRUE(listed());
                earlier = select();
            }
            if (moment.moment == Moment::whileItIsFoundSilent) {
                ASSERT_TRUE(gate->awaitReached(20)) << "the earlier selection never asked the renderer";
            } else if (earlier) {
                ASSERT_TRUE(Testing::pumpUntil([&] { return earlier->done; }, 30));
            }
            if (moment.moment == Moment::afterItAnnouncedItselfAgain) {
                ASSERT_FALSE(listed());
                device->handleDiscovery(studyFound(Platform::UpnpDiscoveryKind::alive));
                ASSERT_TRUE(listed()) << "its announcement did not list it again";
            }
            const int askedBefore = asked->load();
            const std::size_t searchesBefore = searchesSent();
            auto selected = select();
            gate->release();
            ASSERT_TRUE(Testing::pumpUntil([&] { return selected->done && (!earlier || earlier->done); }, 30));

            if (earlier) {
                EXPECT_FALSE(earlier->ok);
                EXPECT_EQ(earlier->words, notAnswering);
            }
            EXPECT_FALSE(selected->ok);
            EXPECT_EQ(selected->words, notAnswering);
            EXPECT_FALSE(listed()) << "a renderer that does not answer is still offered";
            if (moment.asksTheRenderer) {
                EXPECT_EQ(asked->load() - askedBefore, 1) << "the selection did not ask the renderer once";
            } else {
                // What is known of it is the answer: not a request more, not a search.
                EXPECT_EQ(asked->load() - askedBefore, 0) << "the renderer known silent was asked again";
                EXPECT_EQ(searchesSent(), searchesBefore) << "the renderer known silent was searched for";
            }
        }
    }
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpSilentSelectionTest
}  // namespace Corvelane::Renderers
