// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/StreamingGenresSelectionPage.h"

namespace Corvelane::Controller {

namespace {

// Builds two pages that each consist of one section, a service's genre selection and the radio
// stations found for a text. The constructors copy what they need from the navigation item, and
// buildSections turns those fields into the section, announces the change and then completes, all
// before it returns.
constexpr Data::StackContentKind kStreamingGenreSelectionContent = 6;
constexpr Data::StackContentKind kRadioSearchContent = 27;

}  // namespace

StreamingGenresSelectionPage::StreamingGenresSelectionPage(const Data::NavItem& item)
    : service(item.service.value_or(Streaming::Service::TIDAL)), integerId(item.integerId)
{
}

void StreamingGenresSelectionPage::buildSections(std::function<void()> completion)
{
    Data::StackSection section;
    section.kind = kStreamingGenreSelectionContent;
    section.integerId = integerId;
    section.service = service;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    sections = {std::move(section)};
    contentChanged(true);
    if (completion) completion();
}

SearchRadiosPage::SearchRadiosPage(const Data::NavItem& item) : searchText(item.stringId), option(item.option) {}

void SearchRadiosPage::buildSections(std::function<void()> completion)
{
    Data::StackSection section;
    section.kind = kRadioSearchContent;
    // The search travels in the text id, so both integer ids are set to -1.
    section.integerId = -1;
    section.stringId = searchText;
    section.otherIntegerId = -1;
    section.option = option;
    section.allowCollapsedDisplay = true;
    // Replaced, not appended: a page built twice must not list the results twice.
    sections = {std::move(section)};
    contentChanged(true);
    if (completion) completion();
}

}  // namespace Corvelane::Controller
