// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The product tour as data: each step's framed controls, arrow and text, where previous and
// next lead, and where the framed box and its popover go in the window. The tour view finds
// the controls by these object names and applies the answers. Pure functions; any thread.

#include <string>
#include <vector>

namespace Corvelane::Controller {

// The four chapters: the sidebar, the header's page controls, the transport bar, the settings.
inline constexpr int kTourChapters = 4;
// Asked for as a minor step, the chapter's last step.
inline constexpr int kTourLastStep = 100;

// What a step does before it frames its controls.
enum class TourStepAction {
    none,
    sidebarSection,      // frame the rows of the section `section`
    showSearchSources,   // the sidebar's global search over every source
    hideHelp,            // the settings page's help button hidden
    showHelp,
    selectFirstTab,      // the settings page's first tab
    selectAppearanceTab, // its appearance tab (3, or 2 without the streaming tab)
};

struct TourStep {
    int chapter = 0;
    int minor = 0;  // the step shown, the chapter's last for anything past it or negative
    std::string title;  // the popover title's key
    std::string text;
    std::vector<std::string> targets;  // object names; the box frames their union
    int arrow = 0;  // the popover's arrow edge: 0 left, 1 top, 2 right, 3 bottom
    int previous = -1;  // the minor step previous leads to; -1: none in this chapter
    int next = -1;
    bool clearFill = false;  // the box without its faint fill
    TourStepAction action = TourStepAction::none;
    std::string section;  // for sidebarSection: "localLibrary", "streaming", "myMusic"
};

// The chapter's step `minor`; the sidebar skips its streaming step while no service is signed in.
TourStep tourStep(int chapter, int minor, bool streamingSignedIn);
// The title key of chapter entry `chapter` in the tour's menu.
const char* tourChapterKey(int chapter);

struct TourRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const TourRect&) const = default;
};

struct TourPlacement {
    TourRect box;        // the framed box, kept 8 points inside the top, bottom and left edges
    double popoverX = 0, popoverY = 0;
    // The popover's content moves this far from its arrow.
    double insetX = 0, insetY = 0;
    int arrowEdge = 0;
    // The apex's shift from its edge's middle, as the popover draws it (its y-up space: towards
    // smaller x on the top and bottom edges, downwards on the side edges), so that it keeps
    // pointing at the target after the popover was pushed back inside.
    double arrowOffset = 0;
    bool operator==(const TourPlacement&) const = default;
};

// Places the box around `target` (in the tour view's y-down coordinates) and the popover of
// `popoverWidth` × `popoverHeight` beside it on the side `arrow` names, inside a view of
// `width` × `height`. An arrow outside 0 to 3 leaves the popover at `previous`'s place.
TourPlacement placeTour(const TourRect& target, int arrow, double width, double height, double popoverWidth,
                        double popoverHeight, const TourPlacement& previous = {});

// The sidebar section's rows cut at the top where its title sits: 24 points with the large
// font, 30 without.
TourRect sidebarSectionRect(const TourRect& rows, bool largeFont);

// Where the tour's chapter menu (`menuWidth` × `menuHeight`) goes in a window `width` ×
// `height`: 24 points in from the side the framed `box` leaves free, centred up and down; when
// the `popover` would lie on it there, on the other side, else below or above the popover.
TourRect placeTourMenu(const TourRect& box, const TourRect& popover, double width, double height, double menuWidth,
                       double menuHeight);

}  // namespace Corvelane::Controller
