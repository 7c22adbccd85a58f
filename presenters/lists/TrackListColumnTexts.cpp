// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the columns live apart from the column table: only keys are looked up here.

#include "presenters/lists/TrackListColumns.h"

#include "foundation/strings/LocalizedString.h"

namespace Corvelane::Controller {

void localizeTrackListColumnEntry(TrackListColumnEntry& entry)
{
    const std::string headerKey = trackListColumnHeaderTitleKey(entry.id);
    entry.headerTitle = headerKey.empty() ? entry.identifier : Util::localizedString(headerKey);
    entry.menuTitle = Util::localizedString(trackListColumnMenuTitleKey(entry.id));
}

}  // namespace Corvelane::Controller
