// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header's page controls as the shown page's capabilities set them: the vignettes and
// list buttons, the zoom slider, the sort, filter and metadata buttons and the debug-logs mark.
// Kept apart from the widgets so that every rule can be read (and checked) in one place.

#include <string>

namespace Corvelane::Ui {

// What the shown page lets the header do; without a page, everything is off and the display
// mode is vignettes.
struct PageCapabilities {
    bool viewChoiceOffered = false;
    // 0 vignettes, any other value a list.
    int vignettesViewType = 0;
    bool zoomable = false;
    bool sortable = false;
    bool filterable = false;
    int activeFilterCount = 0;
    bool trackEditing = false;

    bool operator==(const PageCapabilities&) const = default;
};

struct HeaderToolbarState {
    bool displaySwitchEnabled = false;
    bool vignettesOn = false;
    bool listOn = false;
    bool zoomEnabled = false;
    bool sortEnabled = false;
    bool filterEnabled = false;
    // The count on the filter button; 0 shows no badge.
    int filterBadge = 0;
    bool metadataEnabled = false;
    // The help table's key of the metadata button's tooltip.
    std::string metadataTooltipKey;
    bool debugLogsShown = false;

    bool operator==(const HeaderToolbarState&) const = default;
};

// `debugLogs`: the "EnableDebugLogs" default is not 0.
HeaderToolbarState headerToolbarState(const PageCapabilities& page, bool debugLogs);

}  // namespace Corvelane::Ui
