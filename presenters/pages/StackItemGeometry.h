// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The heights of one stacked section of a page: a header band (title, see-all button, bottom
// line) over the section's own view, shown either clipped to the section's collapsed height or
// at the view's full height. The rule is kept as the two competing heights the item weighs, so
// that the widget and the tests read the same numbers. Any thread.

#include <string>

namespace Corvelane::Controller {

// The body starts this far below the header, collapsed or not.
inline constexpr double kStackItemBodyGap = 20;
// What the header band takes when the section has one.
inline constexpr double kStackItemHeaderHeight = 30;

struct StackItemGeometry {
    double headerHeight = kStackItemHeaderHeight;
    // The clipped height, measured from the header's bottom: the gap and the collapsed height.
    double collapsedConstant = kStackItemBodyGap;
    // A weight of 999 clips the item at `collapsedConstant`; 1 lets the body's height win.
    double clipPriority = 1;
    // A weight of 999 puts the body `kStackItemBodyGap` under the header; 1 lets it fill the
    // item from its top (an item made expanded).
    double bodyTopPriority = 999;
};

// A new item: `collapsedHeight` 0 or less never clips; `noHeader` takes the header's height
// away.
StackItemGeometry makeStackItemGeometry(double collapsedHeight, bool expanded, bool noHeader);
// Collapsing clips only when the collapsed height is positive (its constant above the gap);
// the body's place below the header never changes.
void setStackItemExpanded(StackItemGeometry& geometry, bool expanded);
// A new collapsed height (the section's tiles were resized): a clipping item clips at it from
// now on; one that shows its whole body keeps doing so.
void setStackItemCollapsedHeight(StackItemGeometry& geometry, double collapsedHeight);
// True whenever the item does not clip.
bool stackItemIsExpanded(const StackItemGeometry& geometry);

// Where the body starts and how high the whole item is, for a body `bodyHeight` high.
struct StackItemFrames {
    double bodyTop = 0;
    double itemHeight = 0;
    bool operator==(const StackItemFrames&) const = default;
};
StackItemFrames stackItemFrames(const StackItemGeometry& geometry, double bodyHeight);

// The see-all button's localised title: "Go back" while expanded, "See All" otherwise.
std::string stackItemSeeAllTitle(bool expanded);
// The see-all button's and the section title's sizes in design points.
double stackItemButtonFontSize(bool largeFont);
double stackItemTitleFontSize(bool largeFont);

}  // namespace Corvelane::Controller
