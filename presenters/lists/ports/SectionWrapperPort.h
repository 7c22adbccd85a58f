// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page's holder of one section: the families hide it while their list is empty. A window
// toolkit implements it; without a window there is none.

namespace Corvelane::Controller {

class TableViewPort;

class SectionWrapperPort {
public:
    virtual ~SectionWrapperPort() = default;
    // Main thread.
    virtual void setHidden(bool hidden) = 0;
    // The section's list draws its rows in `table`: the holder shows it under the title.
    virtual void showTable(TableViewPort&) {}
};

}  // namespace Corvelane::Controller
