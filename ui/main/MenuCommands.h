// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which menu command is enabled when, as a pure rule over the program's state: the menus ask
// it when they open and after every change of state.

#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Ui {

enum class MenuCommand {
    PlayPause,
    SeekPrevious,
    SeekNext,
    Stop,
    Cut,
    Copy,
    Paste,
    Remove,
    Back,
    Forward,
    Other,
};

struct MenuState {
    bool hasPlayer = false;
    int transportBits = 0;
    bool backEnabled = false;
    bool forwardEnabled = false;
    // What the view holding the focus can do of the Edit menu; nothing without such a view.
    bool canCut = false, canCopy = false, canPaste = false, canRemove = false;
};

bool menuCommandEnabled(MenuCommand command, const MenuState& state);

// The past queries offered under the search field for `text`: all of them for an empty text,
// otherwise those at least as long as the text that contain it, letters A to Z matched
// without case; in their stored order.
std::vector<std::string> searchSuggestions(const std::string& text, const std::vector<std::string>& history);

// The item size of a page's tiles: the page gives its range, the slider a fraction of it.
struct ZoomRange {
    double minimum = 0;
    double maximum = 0;
};
double zoomedSize(double sliderFraction, ZoomRange range);
// One step of the zoom menu items (larger by 1.1, or smaller), kept in the range; nothing
// when the size would not change (already at that end).
std::optional<double> steppedSize(double current, bool larger, ZoomRange range);
// Where the slider shows `size`.
double sliderFractionFor(double size, ZoomRange range);
// What one section of the page gets: its pictures wider than high take a quarter more.
double sectionItemSize(double size, double imageAspectRatio);

// The level bar of the settings: the width filled up to `value` in a bar `width` wide showing
// `minimum` to `maximum`; the rest is drawn as the empty part.
double levelBarFilledWidth(double value, double minimum, double maximum, double width);

}  // namespace Corvelane::Ui
