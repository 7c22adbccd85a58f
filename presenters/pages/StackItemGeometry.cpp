// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/StackItemGeometry.h"

#include "foundation/strings/LocalizedString.h"

namespace Corvelane::Controller {

namespace {

// Works out a section's heights from a small record the caller keeps and passes back. There is no
// expanded flag: the state is read from `clipPriority` by exact comparison, so that field must
// hold one of the two weights below. The setters change the weight or the clipped height, and
// stackItemFrames turns the record into positions.
constexpr double kClips = 999;
constexpr double kYields = 1;

}  // namespace

StackItemGeometry makeStackItemGeometry(double collapsedHeight, bool expanded, bool noHeader)
{
    StackItemGeometry geometry;
    geometry.headerHeight = noHeader ? 0 : kStackItemHeaderHeight;
    geometry.collapsedConstant = kStackItemBodyGap + collapsedHeight;
    geometry.bodyTopPriority = expanded ? kYields : kClips;
    geometry.clipPriority = !expanded && collapsedHeight > 0 ? kClips : kYields;
    return geometry;
}

void setStackItemExpanded(StackItemGeometry& geometry, bool expanded)
{
    // The constant already includes the gap, so a collapsed height of 0 is stored as 20, which is
    // not above the gap, and the item does not clip.
    geometry.clipPriority = !expanded && geometry.collapsedConstant > kStackItemBodyGap ? kClips : kYields;
}

void setStackItemCollapsedHeight(StackItemGeometry& geometry, double collapsedHeight)
{
    // Only a clipping item has its weight set again, so one given a height of 0 stops clipping.
    const bool clipping = !stackItemIsExpanded(geometry);
    geometry.collapsedConstant = kStackItemBodyGap + collapsedHeight;
    if (clipping) setStackItemExpanded(geometry, false);
}

bool stackItemIsExpanded(const StackItemGeometry& geometry)
{
    return geometry.clipPriority == kYields;
}

StackItemFrames stackItemFrames(const StackItemGeometry& geometry, double bodyHeight)
{
    StackItemFrames frames;
    // Made expanded, the body is pinned to the item's top instead of below the header.
    frames.bodyTop = geometry.bodyTopPriority == kClips ? geometry.headerHeight + kStackItemBodyGap : 0;
    // With a header of 30, a collapsed height of 200 and a body of 500, the item is 30 + 220 = 250
    // high when clipped and 50 + 500 = 550 when not.
    frames.itemHeight = stackItemIsExpanded(geometry) ? frames.bodyTop + bodyHeight
                                                      : geometry.headerHeight + geometry.collapsedConstant;
    return frames;
}

std::string stackItemSeeAllTitle(bool expanded)
{
    return expanded ? Util::localizedString("StackItemSeeAllBackButton") : Util::localizedString("StackItemSeeAllButton");
}

double stackItemButtonFontSize(bool largeFont)
{
    return largeFont ? 15 : 11;
}

double stackItemTitleFontSize(bool largeFont)
{
    return largeFont ? 13.5 : 10;
}

}  // namespace Corvelane::Controller
