// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/HeaderToolbar.h"

namespace Corvelane::Ui {

HeaderToolbarState headerToolbarState(const PageCapabilities& page, bool debugLogs)
{
    HeaderToolbarState s;
    s.displaySwitchEnabled = page.viewChoiceOffered;
    s.vignettesOn = page.viewChoiceOffered && page.vignettesViewType == 0;
    s.listOn = page.viewChoiceOffered && page.vignettesViewType != 0;
    s.zoomEnabled = page.zoomable;
    s.sortEnabled = page.sortable;
    s.filterEnabled = page.filterable;
    // A page that cannot be filtered shows no count, even while it still holds filters.
    s.filterBadge = page.filterable ? page.activeFilterCount : 0;
    s.metadataEnabled = page.trackEditing;
    s.metadataTooltipKey = page.trackEditing ? "Tooltip_Toolbar_Metadata_Editor" : "Tooltip_Toolbar_Metadata_Editor_Off";
    s.debugLogsShown = debugLogs;
    return s;
}

}  // namespace Corvelane::Ui
