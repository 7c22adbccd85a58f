// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trash page of the local library: one table of the trashed tracks, with the restore and
// delete buttons in the breadcrumb bar. Main thread.

#include "presenters/pages/StackPage.h"

namespace Corvelane::Controller {

class LocalTrashPage final : public StackPage {
public:
    LocalTrashPage();

    Data::NavViewType viewType() const override { return Data::NavViewType::localTrash; }
    // No picture in the header.
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    // Names the two buttons, replaces the sections by the trash table, announces it and
    // completes.
    void buildSections(std::function<void()> completion) override;
};

}  // namespace Corvelane::Controller
