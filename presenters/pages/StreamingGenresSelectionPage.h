// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The genres of a streaming service to choose from, as the single section of a content page.
// Main thread.

#include "presenters/pages/StackPage.h"

#include "foundation/records/StreamingService.h"

#include <cstdint>

namespace Corvelane::Controller {

class StreamingGenresSelectionPage : public StackPage {
public:
    // The navigation item's service (TIDAL when it names none) and its number.
    explicit StreamingGenresSelectionPage(const Data::NavItem& item);

    Data::NavViewType viewType() const override { return Data::NavViewType::streamingGenresSelection; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    // Replaces the sections by the one genre selection, announces it and completes.
    void buildSections(std::function<void()> completion) override;

    Streaming::Service service = Streaming::Service::TIDAL;
    std::int64_t integerId = 0;
};

// The radio stations found for a search text, as the single section of a content page.
class SearchRadiosPage : public StackPage {
public:
    // The navigation item's text (`stringId`) and option.
    explicit SearchRadiosPage(const Data::NavItem& item);

    Data::NavViewType viewType() const override { return Data::NavViewType::searchRadios; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    // Replaces the sections by the one of the search: a second build gives the same one
    // section, never a second.
    void buildSections(std::function<void()> completion) override;

    std::string searchText;
    bool option = false;
};

}  // namespace Corvelane::Controller
