// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/LinkItem.h"

namespace Corvelane::Data {

NavItem linkNavItem(const LinkItem& link)
{
    NavItem item;
    item.viewType = link.isAlbum ? NavViewType::albumDetails : NavViewType::artistDetails;
    item.name = link.name;
    item.service = link.streamingService;
    // A link without an id gives 0 here, not the -1 that an untouched NavItem holds.
    item.integerId = link.id;
    // For an artist link the string id stays empty even when the link carries one.
    if (link.isAlbum) item.stringId = link.stringId;
    item.otherStringId = objectSourceName(link.objectSource);
    item.option = link.isComposer;
    return item;
}

}  // namespace Corvelane::Data
