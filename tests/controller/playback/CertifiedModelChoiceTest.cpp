// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing a model of the certified-device popup: which indexes count (negative, the chosen
// one, past the list), the flag of settings already applied, and the view and remote event
// that follow the picture (also when its download fails, and not once the popup is gone).

#include "controller/playback/CertifiedModelChoice.h"

#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace TestFile_controller_playback_CertifiedModelChoiceTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Runs selectCertifiedModel with links that record the requested URLs, the view updates and the
// remote frames. A picture request does not finish by itself: its callback waits until a test
// calls it, and the outcome shows after the main queue has run. A test therefore chooses, looks at
// the state in between, calls the callback, runs the queue and compares. The links hold the
// harness's address, so the harness must outlive them.
struct ChoiceHarness {
    std::shared_ptr<CertifiedDevicePopupModel> popup = std::make_shared<CertifiedDevicePopupModel>();
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    Audio::MfrAudioDevice record;
    // Empty means that no device is stored. A test fills it before the choice to make the settings
    // count as applied.
    std::optional<Audio::UserAudioDevice> stored;
    std::vector<CertifiedDeviceViewUpdate> views;
    std::vector<std::string> fetched;
    // One callback per request, in the order of fetched, so pending[1] belongs to the second URL.
    std::vector<std::function<void(std::shared_ptr<const std::string>)>> pending;
    bool shown = true;

    ChoiceHarness()
    {
        record.modelId = "usb:1234:5678";
        for (int i = 0; i < 3; ++i) {
            Audio::MfrAudioDevice::DeviceModel model;
            model.modelName = "Model " + std::to_string(i);
            model.imageUrl = "https://img.example.org/" + std::to_string(i) + ".jpg";
            // Models 0 and 2 have recommended settings, model 1 has none.
            model.hasProcessingSettings = i != 1;
            // The bandwidths 90, 91 and 92 make the settings of the three models differ, so stored
            // settings can match one model but not another.
            model.settings.processing.sox.bandwidth = 90 + i;
            record.deviceModels.push_back(model);
            popup->proposal.deviceModels.push_back({model.modelName, model.imageUrl, model.hasProcessingSettings});
        }
        // Text, buttons and picture start with values that a choice has to replace; one left over
        // would show up in the comparisons.
        popup->proposal.text = "before";
        popup->buttonTitles = {"OK", "Ask me later"};
        popup->picture = {1, 2, 3};
    }
    CertifiedModelChoiceLinks links()
    {
        CertifiedModelChoiceLinks l;
        // Reads the member when called, so a test may set stored after the harness is built.
        l.storedDevice = [this] { return stored; };
        l.makerRecord = [this] { return std::optional<Audio::MfrAudioDevice>(record); };
        // Keeping the callback instead of calling it lets a test check what holds between the
        // choice and the arrival of the picture, or make the picture fail.
        l.fetchPicture = [this](const std::string& url, std::function<void(std::shared_ptr<const std::string>)> done) {
            fetched.push_back(url);
            pending.push_back(std::move(done));
        };
        l.view = [this](const CertifiedDeviceViewUpdate& view) { views.push_back(view); };
        l.isCurrent = [this](const CertifiedDevicePopupModel&) { return shown; };
        l.remote = remote;
        return l;
    }
    std::vector<std::string> events() const
    {
        std::vector<std::string> frames;
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test. Other frames that the remote recorded are left out.
        for (const auto& frame : remote->frames())
            if (frame.rfind("U", 0) == 0) frames.push_back(frame);
        return frames;
    }
};

// Writes the expected frame by hand, so a changed member order fails too. The text goes in without
// escaping, so the caller must pass it in its JSON form.
std::string eventFor(const std::string& text, std::optional<std::size_t> model, const std::string& url, bool applied)
{
    std::string event = "U{\"event\":\"updateCertifiedDevice\",\"text\":\"" + text + "\",\"buttons\":[\"" +
                        Util::localizedString("OkButton") + "\"],\"selectedModel\":" +
                        (model ? std::to_string(*model) : std::string("null")) + ",\"selectedDeviceImageUrl\":\"" + url +
                        "\",\"deviceHasAlreadyRecommendedSettings\":" + (applied ? "true" : "false") + "}";
    return event;
}

}  // namespace

TEST(CertifiedModelChoice, OnlyAnIndexOfAnotherModelCounts)
{
    ChoiceHarness h;
    // The list has the indexes 0 to 2, so 3 is the first one past it. INT64_MIN is the lowest
    // value the type can hold.
    for (const std::int64_t index : std::vector<std::int64_t>{-1, 3, 4, INT64_MIN}) {
        EXPECT_FALSE(selectCertifiedModel(h.popup, index, h.links())) << index;
    }
    EXPECT_TRUE(h.fetched.empty());
    EXPECT_TRUE(h.events().empty());
    EXPECT_FALSE(h.popup->proposal.selectedModel);

    EXPECT_TRUE(selectCertifiedModel(h.popup, 2, h.links()));
    // The same model again: no request.
    EXPECT_FALSE(selectCertifiedModel(h.popup, 2, h.links()));
    // Comparing the whole list shows both that the choice fetched the picture of model 2 and that
    // repeating it fetched nothing.
    EXPECT_EQ(h.fetched, (std::vector<std::string>{"https://img.example.org/2.jpg"}));
    EXPECT_TRUE(selectCertifiedModel(h.popup, 0, h.links()));
    EXPECT_EQ(h.fetched.size(), 2u);
    // Both pictures arrive: one event each, none for the repeated choice.
    for (auto& done : h.pending) done(std::make_shared<const std::string>("JPEG"));
    // The callbacks alone show nothing yet; the events are counted after the queue has run.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(h.events().size(), 2u);
}

TEST(CertifiedModelChoice, TextsAtOnceAndThePictureLater)
{
    const std::string plain = Util::localizedString("SettingsCertDevText");
    // This is a backslash followed by n, not a line break, because the text is compared inside a
    // JSON string.
    const std::string withApply = plain + "\\n" + Util::localizedString("SettingsCertDevApplyText");
    struct Case {
        std::int64_t index;
        bool storedMatches;
        std::string text;  // as JSON writes it
        bool applied;
    };
    const std::vector<Case> cases = {
        {0, false, withApply, false},
        {0, true, withApply, true},
        // A model without recommended settings: no apply line, never applied.
        {1, true, plain, false},
        {2, true, withApply, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        ChoiceHarness h;
        if (c.storedMatches) {
            Audio::UserAudioDevice device;
            device.modelId = h.record.modelId;
            // The stored device gets the very settings recommended for the model, so the two are
            // equal. For index 1 they are equal as well, yet the row expects false, since that
            // model recommends nothing.
            device.settings = h.record.deviceModels[static_cast<std::size_t>(c.index)].settings;
            h.stored = device;
        }
        ASSERT_TRUE(selectCertifiedModel(h.popup, c.index, h.links()));
        const std::string url = "https://img.example.org/" + std::to_string(c.index) + ".jpg";
        // The popup's state has the choice; the window and the remote apps wait for the picture.
        EXPECT_EQ(h.popup->proposal.selectedModel, std::optional<std::size_t>(static_cast<std::size_t>(c.index)));
        // The harness began with a three-byte picture; it must go at once, or the old model's
        // picture would stand beside the new choice.
        EXPECT_TRUE(h.popup->picture.empty());
        EXPECT_TRUE(h.views.empty());
        EXPECT_TRUE(h.events().empty());

        // The picture arrives on another thread and is shown from the main queue.
        ASSERT_EQ(h.pending.size(), 1u);
        h.pending[0](std::make_shared<const std::string>("JPEG"));
        EXPECT_TRUE(h.views.empty());
        Dispatch::MainQueue::instance().runPending();
        ASSERT_EQ(h.views.size(), 1u);
        // The two titles set by the harness have given way to OK alone.
        EXPECT_EQ(h.views[0].buttons, (std::vector<std::string>{Util::localizedString("OkButton")}));
        EXPECT_EQ(h.views[0].menuSelection, c.index);
        EXPECT_EQ(h.views[0].applyEnabled, !c.applied);
        EXPECT_EQ(h.views[0].picture, (std::vector<std::uint8_t>{'J', 'P', 'E', 'G'}));
        EXPECT_EQ(h.events(), (std::vector<std::string>{eventFor(c.text, c.index, url, c.applied)}));
    }
}

TEST(CertifiedModelChoice, AFailedPictureStillRefreshesAndAClosedPopupHearsNothing)
{
    ChoiceHarness h;
    ASSERT_TRUE(selectCertifiedModel(h.popup, 1, h.links()));
    // A null string stands for the failed download. The update still goes out, with an empty
    // picture.
    h.pending[0](nullptr);
    Dispatch::MainQueue::instance().runPending();
    ASSERT_EQ(h.views.size(), 1u);
    EXPECT_TRUE(h.views[0].picture.empty());
    EXPECT_EQ(h.events().size(), 1u);

    // Another model, then the popup closes before its picture arrives.
    ASSERT_TRUE(selectCertifiedModel(h.popup, 0, h.links()));
    const auto views = h.views.size();
    const auto events = h.events().size();
    // The pending callback must not own the popup. If it did, the popup would live on, and since
    // shown is still true the late picture would raise both counts.
    h.popup.reset();
    h.pending[1](std::make_shared<const std::string>("late"));
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(h.views.size(), views);
    EXPECT_EQ(h.events().size(), events);
}

}  // namespace TestFile_controller_playback_CertifiedModelChoiceTest
