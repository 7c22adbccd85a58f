// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/RadiosBrowsePage.h"

namespace Corvelane::Controller {

namespace {

// Turns the navigation item's selection into a single section, with the option choosing between
// the two content kinds, and announces it before completing.
constexpr int kRadioStationsContent = 24;
constexpr int kPodcastStationsContent = 29;

}  // namespace

RadiosBrowsePage::RadiosBrowsePage(const Data::NavItem& item)
    : option(item.option), integerId(static_cast<std::int32_t>(item.integerId)), stringId(item.stringId)
{
}

void RadiosBrowsePage::buildSections(std::function<void()> completion)
{
    Data::StackSection section;
    section.kind = option ? kPodcastStationsContent : kRadioStationsContent;
    section.integerId = integerId;
    section.stringId = stringId;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    section.showsBreadcrumb = true;
    sections = {std::move(section)};
    contentChanged(true);
    // Called without a test, so the caller must pass a callable function: an empty std::function
    // would throw here.
    completion();
}

}  // namespace Corvelane::Controller
