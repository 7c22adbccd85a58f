// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/MenuCommands.h"

#include <algorithm>

namespace Corvelane::Ui {

namespace {

// Pure rules behind the window's menus, search field and zoom, none of which keeps state between
// calls. Transport commands are looked up as bits of a mask in the menu state, while edit and
// navigation commands read its flags. Suggestions filter a history that the caller passes in. The
// zoom functions convert between a slider fraction and a size within a range.
constexpr int bit(int n)
{
    return 1 << n;
}

// Bytes outside A to Z pass unchanged, so accented letters match only in the same case.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), lowerAscii);
    return text;
}

}  // namespace

bool menuCommandEnabled(MenuCommand command, const MenuState& state)
{
    // Without a player the mask is zero, which disables the four transport commands and leaves the
    // others alone.
    const int bits = state.hasPlayer ? state.transportBits : 0;
    switch (command) {
    // Either bit is enough: a mask of 4 has only bit 2 set and still enables the command.
    case MenuCommand::PlayPause: return (bits & (bit(1) | bit(2))) != 0;
    case MenuCommand::SeekPrevious: return (bits & bit(3)) != 0;
    case MenuCommand::SeekNext: return (bits & bit(4)) != 0;
    case MenuCommand::Stop: return (bits & bit(0)) != 0;
    // The view holding the focus answers these.
    case MenuCommand::Cut: return state.canCut;
    case MenuCommand::Copy: return state.canCopy;
    case MenuCommand::Paste: return state.canPaste;
    case MenuCommand::Remove: return state.canRemove;
    case MenuCommand::Back: return state.backEnabled;
    case MenuCommand::Forward: return state.forwardEnabled;
    case MenuCommand::Other: return true;
    }
    return true;
}

// Matches keep the history's order, spelling and duplicates; an empty text returns the whole
// history.
std::vector<std::string> searchSuggestions(const std::string& text, const std::vector<std::string>& history)
{
    if (text.empty()) return history;
    const std::string needle = lowered(text);
    std::vector<std::string> found;
    for (const auto& query : history)
        if (query.size() >= text.size() && lowered(query).find(needle) != std::string::npos) found.push_back(query);
    return found;
}

double zoomedSize(double sliderFraction, ZoomRange range)
{
    return range.minimum + std::clamp(sliderFraction, 0.0, 1.0) * (range.maximum - range.minimum);
}

// Growing 100 in a range up to 105 gives 105; growing again gives nullopt, as nothing changes.
std::optional<double> steppedSize(double current, bool larger, ZoomRange range)
{
    constexpr double kStep = 1.1;
    const double size = larger ? std::min(current * kStep, range.maximum) : std::max(current / kStep, range.minimum);
    if (size == current) return std::nullopt;
    return size;
}

double sliderFractionFor(double size, ZoomRange range)
{
    // An empty or reversed range gives 0 and avoids a division by zero.
    if (!(range.maximum > range.minimum)) return 0;
    return std::clamp((size - range.minimum) / (range.maximum - range.minimum), 0.0, 1.0);
}

double sectionItemSize(double size, double imageAspectRatio)
{
    return imageAspectRatio > 1 ? size * 1.25 : size;
}

// For example, 15 in a range of 10 to 20 fills 100 of a width of 200.
double levelBarFilledWidth(double value, double minimum, double maximum, double width)
{
    // The fraction of the range up to the value: a value at the maximum fills the bar, and
    // a range not starting at 0 is measured from its minimum.
    if (!(maximum > minimum) || !(width > 0)) return 0;
    const double fraction = (value - minimum) / (maximum - minimum);
    if (!(fraction > 0)) return 0;  // below the minimum, or not a number
    return std::min(fraction, 1.0) * width;
}

}  // namespace Corvelane::Ui
