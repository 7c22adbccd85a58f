// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The onboarding's pages as data: what each page shows, and where each button leads. The view
// keeps the state and applies the answers; nothing here touches a window. Any thread.

#include <optional>

namespace Corvelane::Controller {

enum class OnboardingTab { general, folders, streaming };

// What a page does with a control: leaves it as the last page left it, hides or shows it.
enum class OnboardingShow { unchanged, hidden, shown };

struct OnboardingPage {
    int number = 0;
    OnboardingTab tab = OnboardingTab::general;
    const char* titleKey = "";
    const char* textKey = "";
    double textSize = 14;
    bool textCentred = true;  // else justified
    OnboardingShow secondText = OnboardingShow::unchanged;
    // Shown: one key, or two joined by an empty line; highlighted or plain text colour.
    const char* secondKey = nullptr;
    const char* secondKey2 = nullptr;
    double secondSize = 14;
    bool secondHighlighted = false;
    bool secondCentred = true;
    OnboardingShow bottomArea = OnboardingShow::unchanged;
    const char* actionKey = nullptr;
    // The title sits high on the set-up pages (priority 1) and centred on the tour pages (999).
    int titlePriority = 1;
    // The action button: its top constraint's priority and its offset from the centre.
    int actionTopPriority = 1;
    double actionCentreOffset = 0;
};

// Pages 1 to 6 and 10; nothing for any other number (7 to 9 are not used).
const OnboardingPage* onboardingPage(int number);

struct OnboardingState {
    int page = 1;
    bool initialSetupStarted = false;
    bool tourStarted = false;
    bool tourCompleted = false;
};

enum class OnboardingEvent {
    startInitialSetup,
    startProductTour,
    next,     // the next button, and the page's action button
    previous,
    skip,
    tourEnded,  // the tour was left; `completed` and `started` say how
    importItunes,
};

enum class OnboardingAction {
    none,
    showPage,    // show `state.page`
    openTour,    // the tour from its start
    resumeTour,  // the tour where it was left
    finish,      // the end of the onboarding; `finishCompleted` is the tour's completion,
                 // `finishDeclined` a tour the user passed by where it said it can be started later
};

struct OnboardingButtons {
    bool previous = false;
    bool next = false;
    bool skip = false;
    bool operator==(const OnboardingButtons&) const = default;
};

struct OnboardingOutcome {
    OnboardingAction action = OnboardingAction::none;
    bool finishCompleted = false;
    bool syncItunes = false;                      // the import runs before the page changes
    std::optional<OnboardingButtons> visibility;  // none: as the page left them
    std::optional<double> tint;                   // the background's new alpha
    bool finishDeclined = false;
};

// Moves `state` by `event` and answers what the view does. `completed` and `started` are read
// only for tourEnded.
OnboardingOutcome onboardingStep(OnboardingState& state, OnboardingEvent event, bool completed = false,
                                 bool started = false);

// The background's alpha behind a page: strong over the set-up, lighter over the tour pages.
double onboardingTint(int page);

}  // namespace Corvelane::Controller
