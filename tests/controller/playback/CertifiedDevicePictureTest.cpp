// SPDX-License-Identifier: GPL-3.0-or-later
// The certified-device popup after the chosen model's picture arrived: the view's state for
// one and for several models, the "updateCertifiedDevice" event in its member order, and a
// popup that is gone or no longer shown.

#include "controller/playback/CertifiedDevicePicture.h"

#include "foundation/strings/LocalizedString.h"
#include "remote/core/RecordingRemoteControl.h"

#include <gtest/gtest.h>

namespace TestFile_controller_playback_CertifiedDevicePictureTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Compares what certifiedDeviceViewUpdate computes from a popup, then follows
// applyCertifiedModelPicture into a recording view and a recording remote control. Both tests get
// their popup from this builder, which gives the settings flag to the chosen model alone and
// leaves it false on the others. The second test is one sequence: its popup, views and frames
// carry over from step to step, so the expected counts depend on the order of the calls.
std::shared_ptr<CertifiedDevicePopupModel> popupWith(std::size_t models, std::optional<std::size_t> chosen,
                                                     bool chosenHasSettings, bool alreadyApplied)
{
    auto popup = std::make_shared<CertifiedDevicePopupModel>();
    popup->proposal.text = "Your DAC is certified";
    popup->proposal.deviceModelSelectRequest = "Choose your model";
    for (std::size_t i = 0; i < models; ++i)
        popup->proposal.deviceModels.push_back({"Model " + std::to_string(i), "https://img/" + std::to_string(i),
                                                chosen && *chosen == i && chosenHasSettings});
    popup->proposal.selectedModel = chosen;
    if (chosen) popup->proposal.selectedDeviceImageUrl = "https://img/" + std::to_string(*chosen);
    popup->proposal.deviceHasAlreadyRecommendedSettings = alreadyApplied;
    popup->buttonTitles = {"OK", "Ask me later"};
    return popup;
}

}  // namespace

TEST(CertifiedDevicePicture, ViewStateForOneAndSeveralModels)
{
    struct Case {
        const char* name;
        std::size_t models;
        std::optional<std::size_t> chosen;
        bool hasSettings;
        bool applied;
        int requestPriority;
        std::int64_t menu;
        bool applyShown;
        int noSettings;
        bool applyEnabled;
    };
    // The request to choose gets priority 1 in one row: several models and none chosen. With a
    // single model, or after a choice, it is 999. The last two rows differ in the applied flag
    // alone, which disables the apply button but keeps it shown.
    const Case cases[] = {
        {"one model, none chosen", 1, std::nullopt, false, false, 999, -1, false, 999, true},
        {"two models, none chosen", 2, std::nullopt, false, false, 1, -1, false, 999, true},
        {"chosen without settings", 2, 1, false, false, 999, 1, false, 999, true},
        {"chosen with settings", 2, 0, true, false, 999, 0, true, 1, true},
        {"settings already applied", 2, 0, true, true, 999, 0, true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = certifiedDeviceViewUpdate(*popupWith(c.models, c.chosen, c.hasSettings, c.applied));
        EXPECT_EQ(view.modelRequestPriority, c.requestPriority);
        EXPECT_EQ(view.menuSelection, c.menu);
        EXPECT_EQ(view.applyShown, c.applyShown);
        EXPECT_EQ(view.noSettingsPriority, c.noSettings);
        EXPECT_EQ(view.applyEnabled, c.applyEnabled);
        // The title follows the applied flag even in the rows where the button is hidden.
        EXPECT_EQ(view.applyTitle, Util::localizedString(c.applied ? "SettingsCertDevSettingsApplied"
                                                                   : "SettingsCertDevSettingsApply"));
        EXPECT_EQ(view.buttons, (std::vector<std::string>{"OK", "Ask me later"}));
    }
}

TEST(CertifiedDevicePicture, ThePictureReachesTheViewAndTheEventGoesToRemoteApps)
{
    auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    auto popup = popupWith(1, std::nullopt, false, false);
    std::vector<CertifiedDeviceViewUpdate> views;
    // The lambdas capture by reference, so changing current later takes effect without building
    // isCurrent again.
    const auto view = [&](const CertifiedDeviceViewUpdate& v) { views.push_back(v); };
    bool current = true;
    const auto isCurrent = [&](const CertifiedDevicePopupModel&) { return current; };

    // The hex escape ends at P, which is no hex digit, so the string holds the four bytes 0x89, P,
    // N, G. The first is above 127 and must reach the view as an unsigned byte.
    applyCertifiedModelPicture(popup, std::make_shared<const std::string>("\x89PNG"), view, isCurrent, remote.get());
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].picture, (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
    const std::string ok = Util::localizedString("OkButton");
    ASSERT_FALSE(remote->frames().empty());
    // The event is not a copy of the view: it carries the OK button alone although the popup has
    // two titles, and a missing choice is written as null with an empty image URL.
    EXPECT_EQ(remote->frames().back(),
              "U{\"event\":\"updateCertifiedDevice\",\"text\":\"Your DAC is certified\",\"buttons\":[\"" + ok +
                  "\"],\"selectedModel\":null,\"selectedDeviceImageUrl\":\"\",\"deviceHasAlreadyRecommendedSettings\":false}");

    // A failed download: no picture, the rest as usual.
    popup->proposal.selectedModel = 0;
    // Index 0 is a real choice and must come out as the number 0, not as null.
    popup->proposal.selectedDeviceImageUrl = "https://img/0";
    applyCertifiedModelPicture(popup, nullptr, view, isCurrent, remote.get());
    EXPECT_TRUE(views.back().picture.empty());
    EXPECT_NE(remote->frames().back().find("\"selectedModel\":0,\"selectedDeviceImageUrl\":\"https://img/0\""),
              std::string::npos);

    // No longer the popup shown: only the view.
    const auto sent = remote->frames().size();
    // The popup still exists here, so the view gets its third update, while the frame count stays
    // where it was.
    current = false;
    applyCertifiedModelPicture(popup, nullptr, view, isCurrent, remote.get());
    EXPECT_EQ(views.size(), 3u);
    EXPECT_EQ(remote->frames().size(), sent);

    // Gone before the picture came: nothing at all.
    std::weak_ptr<CertifiedDevicePopupModel> weak = popup;
    popup.reset();
    // With isCurrent answering true again, the expired weak pointer is the one thing left that can
    // stop the update.
    current = true;
    applyCertifiedModelPicture(weak, nullptr, view, isCurrent, remote.get());
    EXPECT_EQ(views.size(), 3u);
    EXPECT_EQ(remote->frames().size(), sent);
}

}  // namespace TestFile_controller_playback_CertifiedDevicePictureTest
