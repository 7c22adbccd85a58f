// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/ProductTourSteps.h"

#include <algorithm>

namespace Corvelane::Controller {

namespace {

constexpr int kLastStep[kTourChapters] = {4, 4, 7, 4};

// The popover stands 8 points off its target and its content 7 points off its arrow.
constexpr double kGap = 8;
constexpr double kInset = 7;

void sidebar(TourStep& s, bool streamingSignedIn)
{
    s.title = "OnboardingTourSourcelist";
    s.arrow = 0;
    switch (s.minor) {
    case 0:
        s.text = "OnboardingTourSourcelistTitle";
        // The sidebar alone: the search field lies in the header here, across the window, and
        // a frame round both would hold the whole window.
        s.targets = {"sourceList"};
        break;
    case 1:
        s.text = "OnboardingTourSourcelistTextLocal";
        s.action = TourStepAction::sidebarSection;
        s.section = "localLibrary";
        if (!streamingSignedIn) s.next = 3;
        break;
    case 2:
        s.text = "OnboardingTourSourcelistTextStreaming";
        s.action = TourStepAction::sidebarSection;
        s.section = "streaming";
        break;
    case 3:
        s.text = "OnboardingTourSourcelistTextMyMusic";
        s.action = TourStepAction::sidebarSection;
        s.section = "myMusic";
        if (!streamingSignedIn) s.previous = 1;
        break;
    default:
        s.text = "OnboardingTourSourcelistTextSearch";
        s.targets = {"searchBackground"};
        s.action = TourStepAction::showSearchSources;
        break;
    }
}

void header(TourStep& s)
{
    s.title = "OnboardingTourToolbar";
    s.arrow = 1;
    switch (s.minor) {
    case 0:
        s.text = "OnboardingTourToolbarTitle";
        s.targets = {"backButton", "headerMetadataButton"};
        break;
    case 1:
        s.text = "OnboardingTourToolbarZoom";
        s.targets = {"headerVignettesButton", "zoomSlider"};
        break;
    case 2:
        s.text = "OnboardingTourToolbarSort";
        s.targets = {"headerSortButton", "headerFilterButton"};
        break;
    case 3:
        s.text = "OnboardingTourToolbarPlaylist";
        s.targets = {"headerPlaylistButton"};
        break;
    default:
        s.text = "OnboardingTourToolbarMetadata";
        s.targets = {"headerMetadataButton"};
        break;
    }
}

void player(TourStep& s)
{
    struct Row {
        const char* target;
        const char* text;
    };
    static const Row kRows[] = {
        {"transportBar", "OnboardingTourPlayerTitle"},         {"toggleWaveformButton", "OnboardingTourPlayerWave"},
        {"openHistoryButton", "OnboardingTourPlayerHistory"},  {"playQueueButton", "OnboardingTourPlayerQueue"},
        {"showMiniPlayerButton", "OnboardingTourPlayerExtended"}, {"lockButton", "OnboardingTourPlayerStop"},
        {"dacSelectionButton", "OnboardingTourPlayerOutput"},
    };
    s.title = "OnboardingTourPlayer";
    if (s.minor < 7) {
        s.arrow = 3;
        s.targets = {kRows[s.minor].target};
        s.text = kRows[s.minor].text;
        return;
    }
    s.arrow = 2;
    s.targets = {"settingsButton"};
    s.text = "OnboardingTourOpenSetting";
    s.clearFill = true;
}

void settings(TourStep& s)
{
    s.title = "OnboardingTourSettingsTitle";
    switch (s.minor) {
    case 0:
        s.arrow = 3;
        s.text = "OnboardingTourSettingsGear";
        s.targets = {"loadingTitleLabel", "dacInputStateLabel"};
        s.action = TourStepAction::hideHelp;
        break;
    case 1:
        s.arrow = 1;
        s.text = "OnboardingTourSettingsInapp";
        s.targets = {"computerSettingsOpenButton"};
        s.action = TourStepAction::showHelp;
        break;
    case 2:
        s.arrow = 2;
        s.text = "OnboardingTourSettingsHDprofile";
        s.targets = {"showHdAnalyzerButton"};
        s.action = TourStepAction::hideHelp;
        break;
    case 3:
        s.arrow = 2;
        s.text = "OnboardingTourSettingsOutput";
        s.targets = {"activeDeviceButton"};
        s.action = TourStepAction::selectFirstTab;
        s.clearFill = true;
        break;
    default:
        s.arrow = 0;
        s.title = "OnboardingTourSettingsAppearance";
        s.text = "OnboardingTourSettingsTheme";
        s.targets = {"lightThemeSwatch", "darkThemeSwatch", "normalFontRing", "largeFontRing"};
        s.action = TourStepAction::selectAppearanceTab;
        break;
    }
}

}  // namespace

TourStep tourStep(int chapter, int minor, bool streamingSignedIn)
{
    TourStep s;
    s.chapter = std::clamp(chapter, 0, kTourChapters - 1);
    const int last = kLastStep[s.chapter];
    s.minor = minor < 0 || minor > last ? last : minor;
    s.previous = s.minor - 1;
    s.next = s.minor == last ? -1 : s.minor + 1;
    switch (s.chapter) {
    case 0: sidebar(s, streamingSignedIn); break;
    case 1: header(s); break;
    case 2: player(s); break;
    default: settings(s); break;
    }
    return s;
}

const char* tourChapterKey(int chapter)
{
    static const char* const kKeys[kTourChapters] = {"OnboardingTourSourcelist", "OnboardingTourToolbar",
                                                      "OnboardingTourPlayer", "OnboardingTourSettings"};
    return kKeys[std::clamp(chapter, 0, kTourChapters - 1)];
}

TourPlacement placeTour(const TourRect& target, int arrow, double width, double height, double popoverWidth,
                        double popoverHeight, const TourPlacement& previous)
{
    TourRect r = target;
    if (r.x < kGap) {
        r.width += r.x - kGap;
        r.x = kGap;
    }
    if (r.y < kGap) {
        r.height += r.y - kGap;
        r.y = kGap;
    } else if (r.y + r.height > height - kGap) {
        r.height = height - kGap - r.y;
    }
    TourPlacement out = previous;
    out.box = r;
    double x = previous.popoverX;
    double y = previous.popoverY;
    switch (arrow) {
    case 0:
    case 2:
        x = arrow == 0 ? r.x + kGap + r.width : r.x - kGap - popoverWidth;
        y = r.y + (r.height - popoverHeight) / 2;
        out.insetX = arrow == 0 ? kInset : -kInset;
        out.insetY = 0;
        break;
    case 1:
    case 3:
        // Below the target with the arrow on top, above it with the arrow at the bottom.
        x = r.x + (r.width - popoverWidth) / 2;
        y = arrow == 1 ? r.y + r.height + kGap : r.y - kGap - popoverHeight;
        out.insetX = 0;
        out.insetY = arrow == 1 ? kInset : -kInset;
        break;
    default: return out;
    }
    out.arrowEdge = arrow;
    out.arrowOffset = 0;
    // Pushed back inside, the popover moves by d; its apex moves the other way to stay on the
    // target. Along a side edge the popover's own space is y-up, so the sign turns.
    if (x < 0) {
        out.arrowOffset = -x;
        x = 0;
    } else if (x + popoverWidth > width) {
        out.arrowOffset = width - (x + popoverWidth);
        x = width - popoverWidth;
    }
    if (y < 0) {
        out.arrowOffset = y;
        y = 0;
    } else if (y + popoverHeight > height) {
        out.arrowOffset = -(height - (y + popoverHeight));
        y = height - popoverHeight;
    }
    out.popoverX = x;
    out.popoverY = y;
    return out;
}

TourRect sidebarSectionRect(const TourRect& rows, bool largeFont)
{
    const double cut = largeFont ? 24 : 30;
    return {rows.x, rows.y + cut, rows.width, rows.height - cut};
}

TourRect placeTourMenu(const TourRect& box, const TourRect& popover, double width, double height, double menuWidth,
                       double menuHeight)
{
    constexpr double kSide = 24, kApart = 8;
    const auto meets = [&popover](const TourRect& r) {
        return r.x < popover.x + popover.width && popover.x < r.x + r.width && r.y < popover.y + popover.height &&
               popover.y < r.y + r.height;
    };
    const double right = width - menuWidth - kSide;
    const double middle = std::max(0.0, (height - menuHeight) / 2);
    const bool boxLeft = box.x + box.width / 2 < width / 2;
    const TourRect places[] = {
        {boxLeft ? right : kSide, middle, menuWidth, menuHeight},
        {boxLeft ? kSide : right, middle, menuWidth, menuHeight},
        {boxLeft ? right : kSide, popover.y + popover.height + kApart, menuWidth, menuHeight},
        {boxLeft ? right : kSide, popover.y - kApart - menuHeight, menuWidth, menuHeight},
    };
    for (const TourRect& place : places)
        if (place.y >= 0 && place.y + menuHeight <= height && !meets(place)) return place;
    return places[0];
}

}  // namespace Corvelane::Controller
