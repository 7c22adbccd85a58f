// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/mqa/MqaDevice.h"
#include "audio/output/AudioDeviceDescription.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Corvelane::Audio {
namespace TestFile_audio_output_MqaPollTest {
namespace {

// Feeds a scripted list of stream statuses to the poll a device entry starts, and destroys that
// entry before the main queue is run to the poll's end. The shared poll state then shows when the
// budget is spent, and the reports and the script position show what was read.
class ScriptedMqaDevice final : public MqaDevices::MqaDevice {
public:
    std::vector<MqaDevices::MqaStreamStatus> script;
    std::size_t next = 0;
    std::optional<MqaDevices::MqaStreamStatus> currentStreamStatus() override
    {
        if (next >= script.size())
            return std::nullopt;
        return script[next++];
    }
};

TEST(MqaPoll, OutlivesTheDeviceEntryThatStartedIt)
{
    auto device = std::make_shared<ScriptedMqaDevice>();
    // The second read repeats the first, so it adds no report; the third meets the wish for kind 1
    // at 96000, its raw 2 being reported as 1, and the fourth stays unread, leaving `next` at 3.
    device->script = {{true, 1, 0, 44100}, {true, 1, 0, 44100}, {true, 2, 2, 96000}, {true, 2, 2, 96000}};
    auto reports = std::make_shared<std::vector<std::tuple<int, int, int>>>();
    std::shared_ptr<MqaPollState> state;
    {
        // The entry is replaced by a list refresh right after it started the poll.
        auto entry = std::make_unique<AudioDeviceDescription>();
        entry->mqaDevice = device;
        entry->onMqaStatus = [reports](int s, int kind, int rate) { reports->emplace_back(s, kind, rate); };
        entry->pollMqaStatus(1, 96000);
        entry->pollMqaStatus(1, 96000);  // a running poll only takes the new wish
        // Copied out before the scope destroys the entry, since the wait below still needs the
        // state.
        state = entry->mqaPoll;
    }
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] {
            std::lock_guard<std::mutex> lock(state->mutex);
            return state->budget == 0;
        },
        std::chrono::seconds(20)));
    const std::vector<std::tuple<int, int, int>> expected = {{1, 0, 44100}, {2, 1, 96000}};
    EXPECT_EQ(*reports, expected) << "each new status once; done at the expected kind and rate";
    EXPECT_EQ(device->next, 3u) << "no poll after the expected status";
}

}  // namespace
}  // namespace TestFile_audio_output_MqaPollTest
}  // namespace Corvelane::Audio
