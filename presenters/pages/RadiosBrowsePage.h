// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stations, or the podcasts, of one selection of the radio and podcast directory, shown
// as the single section of a content page. Main thread.

#include "presenters/pages/StackPage.h"

#include <cstdint>
#include <string>

namespace Corvelane::Controller {

class RadiosBrowsePage : public StackPage {
public:
    // The directory selection of a navigation item: podcasts when `option` is set. The
    // selection's number is kept as the directory's 32-bit key.
    explicit RadiosBrowsePage(const Data::NavItem& item);

    Data::NavViewType viewType() const override { return Data::NavViewType::radiosBrowse; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    // Replaces the sections by the one of the selection, announces it and completes.
    void buildSections(std::function<void()> completion) override;

    bool option = false;
    std::int32_t integerId = 0;
    std::string stringId;
};

}  // namespace Corvelane::Controller
