// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row per drawing of StyleKit: its name, family, the flags it takes, its design size, its
// colour rule, whether it keeps a fixed size in points, how it paints, and a uniform way to call
// it. The tests, the contact sheet, the benchmarks and the icon engine all walk this table; a
// new drawing is one row here.

#include "artwork/draw/Canvas.h"
#include "artwork/draw/Geometry.h"
#include "artwork/stylekit/ColourRules.h"

#include <array>
#include <string_view>
#include <vector>

namespace Corvelane::Artwork {

// The group of controls a drawing belongs to (one contact sheet each).
enum class Family {
    sourceList,
    navigation,
    header,
    transport,
    output,
    miniPlayer,
    filters,
    arrowsAndCovers,
    marks,
    trackRows,
    pageHeader,
    textButtons,
    listControls,
    badges,
    browse,
    settings,
    playlistsPane,
    playlistTree,
    albumTiles,
    placeholders,
    serviceLogos,
    onboarding,
};
inline constexpr std::array<Family, 22> kFamilies = {
    Family::sourceList, Family::navigation,  Family::header,    Family::transport,  Family::output,   Family::miniPlayer,
    Family::filters,    Family::arrowsAndCovers, Family::marks, Family::trackRows,  Family::pageHeader, Family::textButtons,
    Family::listControls, Family::badges,    Family::browse,    Family::settings,   Family::playlistsPane,
    Family::playlistTree, Family::albumTiles,  Family::placeholders, Family::serviceLogos, Family::onboarding};

// The flags a drawing takes, a bit mask.
enum FlagTaken : unsigned { kDarkMode = 1, kEnabled = 2, kPressed = 4, kActive = 8, kResizing = 16 };

enum class Paint { fill, stroke, fillAndStroke };

struct DesignSize {
    double width = 0;
    double height = 0;
};

struct DrawingInfo {
    const char* name = "";  // the operation's name, "drawNavNext"
    Family family = Family::sourceList;
    unsigned flags = 0;     // FlagTaken bits
    DesignSize designSize;  // the frame it is drawn for, in points
    Rule rule = Rule::highlightOnPress;  // the colour of its figure
    bool fixedSize = false;  // its figure keeps its size in points whatever the frame
    Paint paint = Paint::fill;
    // The colour of a background the drawing paints under its figure; null without one.
    Colour (*background)(bool darkMode) = nullptr;
    // Calls the drawing with the flags it takes (the others are ignored); a drawing with
    // `resizing` gets aspect fit.
    void (*draw)(Canvas& c, const Rect& frame, const Flags& flags) = nullptr;
    // The faces with a title: the same drawing with its title (null draws the face alone, as
    // `draw` does); null for the drawings without one.
    void (*drawTitled)(Canvas& c, const Rect& frame, const Flags& flags, const char* title) = nullptr;
};

const std::vector<DrawingInfo>& drawingRegistry();

// The six states every drawing is shown and checked in (the contact sheet's columns); darkMode
// comes on top.
struct StateColumn {
    const char* name = "";
    bool enabled = true;
    bool pressed = false;
    bool active = false;
};
inline constexpr std::array<StateColumn, 6> kStateColumns = {{{"rest", true, false, false},
                                                              {"pressed", true, true, false},
                                                              {"disabled", false, false, false},
                                                              {"disabled+pressed", false, true, false},
                                                              {"active", true, false, true},
                                                              {"disabled+active", false, false, true}}};
// The row of that name, or null.
const DrawingInfo* findDrawing(std::string_view name);
const char* familyName(Family family);
// Draws the row with the flags it does not take at their defaults (enabled true, others false).
void drawRow(const DrawingInfo& row, Canvas& c, const Rect& frame, const Flags& flags);
// The same with a title for the faces that take one (the others ignore it).
void drawRow(const DrawingInfo& row, Canvas& c, const Rect& frame, const Flags& flags, const char* title);

}  // namespace Corvelane::Artwork
