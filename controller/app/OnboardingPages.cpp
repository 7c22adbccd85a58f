// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/OnboardingPages.h"

namespace Corvelane::Controller {

namespace {

using Show = OnboardingShow;
using Tab = OnboardingTab;

// Moves the onboarding from page to page: onboardingStep changes the caller's state for an event
// and returns an outcome, from which the view learns whether to show a page, open or resume the
// tour, or finish. The texts and layout of the page then come from onboardingPage, which finds its
// row in this table. Nothing is remembered here between calls, so the same state object has to be
// passed to each step. An outcome's unset visibility or tint leaves that part of the view as it
// was.
const OnboardingPage kPages[] = {
    {1, Tab::general, "OnboardingSetupWelcomeTitle", "OnboardingSetupWelcomeText", 14, true, Show::shown,
     "OnboardingSetupWelcomeText2", nullptr, 15, true, true, Show::shown, "OnboardingSetupWelcomeButton", 1, 1, 0},
    {2, Tab::folders, "OnboardingSetupFindMusicTitle", "OnboardingSetupFindMusicText", 11.5, false, Show::unchanged,
     nullptr, nullptr, 14, false, true, Show::unchanged, nullptr, 1, 1, 0},
    {3, Tab::streaming, "OnboardingSetupStreamingTitle", "OnboardingSetupStreamingText", 14, false, Show::unchanged,
     nullptr, nullptr, 14, false, true, Show::unchanged, nullptr, 1, 1, 0},
    {4, Tab::general, "OnboardingTourDiscoveryTitle", "OnboardingTourDiscoveryText", 14, false, Show::hidden, nullptr,
     nullptr, 14, false, true, Show::hidden, nullptr, 999, 1, 0},
    {5, Tab::general, "OnboardingTourNoDiscoveryTitle", "OnboardingTourNoDiscoveryText", 14, false, Show::hidden,
     nullptr, nullptr, 14, false, true, Show::hidden, nullptr, 999, 1, 0},
    {6, Tab::general, "OnboardingTourThankyouTitle", "OnboardingTourThankyouText", 14, true, Show::hidden, nullptr,
     nullptr, 14, false, true, Show::shown, "OnboardingTourThankyouButton", 999, 999, -10},
    {10, Tab::general, "OnboardingSetupFindMusiciTunesTitle", "OnboardingSetupFindMusiciTunesText", 14, true,
     Show::shown, "OnboardingSetupFindMusiciTunesText2", "OnboardingSetupFindMusiciTunesText3", 14, false, false,
     Show::shown, "OnboardingSetupFindMusiciTunesButton", 1, 1, 0},
};

// After going back: the previous button waits for the set-up to have moved forward once.
OnboardingButtons afterBack(const OnboardingState& s)
{
    // The flag matters when the tour offer was opened directly: going back from page 4 to 3 then
    // shows next but no previous, because no step forward from pages 1 to 3 has set
    // initialSetupStarted yet.
    return {s.page >= 2 && s.initialSetupStarted, s.page >= 2, s.page == 4};
}

OnboardingButtons afterForward(const OnboardingState& s)
{
    // Skip belongs to the tour offer, page 4, alone here; page 5 gets its skip button from
    // tourEnded.
    return {s.page >= 2, s.page >= 2, s.page == 4};
}

OnboardingOutcome shown(const OnboardingState& s, OnboardingButtons buttons)
{
    OnboardingOutcome out;
    out.action = OnboardingAction::showPage;
    out.visibility = buttons;
    out.tint = onboardingTint(s.page);
    return out;
}

OnboardingOutcome finished(bool completed)
{
    OnboardingOutcome out;
    out.action = OnboardingAction::finish;
    out.finishCompleted = completed;
    return out;
}

// Both flags outlive this step: next on page 6 reports tourCompleted, and previous on page 5 reads
// tourStarted to choose between resuming the tour and going back to the offer.
OnboardingOutcome tourEnded(OnboardingState& s, bool completed, bool started)
{
    s.tourCompleted = completed;
    s.tourStarted = started;
    s.page = completed ? 6 : 5;
    OnboardingOutcome out;
    out.action = OnboardingAction::showPage;
    out.visibility = OnboardingButtons{!completed, false, !completed};
    out.tint = 0.4;
    return out;
}

}  // namespace

const OnboardingPage* onboardingPage(int number)
{
    // Searched by number because the numbers jump from 6 to 10 and cannot serve as an index. The
    // returned pointer stays valid, as the table is static.
    for (const auto& page : kPages)
        if (page.number == number) return &page;
    return nullptr;
}

double onboardingTint(int page)
{
    // Page 10 is a side page of the set-up, so it is tested apart from the range: 3 and 10 give
    // 0.8, 4 gives 0.4.
    return page < 4 || page == 10 ? 0.8 : 0.4;
}

OnboardingOutcome onboardingStep(OnboardingState& s, OnboardingEvent event, bool completed, bool started)
{
    switch (event) {
    case OnboardingEvent::startInitialSetup: {
        s.page = 1;
        // The empty braces are a set value with all three buttons off, unlike an absent
        // visibility, which would keep the old buttons.
        auto out = shown(s, {});
        return out;
    }
    case OnboardingEvent::startProductTour: {
        s.page = 4;
        auto out = shown(s, {false, true, true});
        out.tint = 0.4;
        return out;
    }
    case OnboardingEvent::next:
        // Handled before the other pages because 10 lies outside the 1 to 3 sequence: it returns
        // to page 2, where the import was chosen, and not to 11.
        if (s.page == 10) {
            s.page = 2;
            auto out = shown(s, afterForward(s));
            out.syncItunes = true;
            return out;
        }
        if (s.page >= 1 && s.page <= 3) {
            ++s.page;
            s.initialSetupStarted = true;
            return shown(s, afterForward(s));
        }
        // Page 6 is the end of a completed tour. Pages 4 and 5 go on to open the tour and keep
        // their number until tourEnded sets a new one.
        if (s.page == 6) return finished(s.tourCompleted);
        // The tour offer, and the page of a tour left early: the tour from its start.
        return {OnboardingAction::openTour, false, false, std::nullopt, std::nullopt};
    case OnboardingEvent::previous:
        if (s.page == 10) {
            s.page = 2;
            return shown(s, afterBack(s));
        }
        // Without a started tour there is nothing to resume, and page 5 falls through to the
        // decrement, back to the offer on page 4.
        if (s.page == 5 && s.tourStarted) return {OnboardingAction::resumeTour, false, false, std::nullopt, std::nullopt};
        if (s.page >= 2) {
            --s.page;
            return shown(s, afterBack(s));
        }
        return {};
    case OnboardingEvent::skip:
        // Skipped on the page that says the tour can be started later from the appearance
        // settings: no later start offers it again.
        if (s.page == 5) {
            auto out = finished(false);
            out.finishDeclined = true;
            return out;
        }
        // Skipping the offer does not finish at once: it leads to page 5, where a second skip ends
        // the onboarding as declined.
        return tourEnded(s, false, s.tourStarted);
    case OnboardingEvent::tourEnded:
        return tourEnded(s, completed, started);
    case OnboardingEvent::importItunes: {
        // The import is offered on page 2 only; elsewhere the event changes nothing and answers
        // with no action.
        if (s.page != 2) return {};
        s.page = 10;
        OnboardingOutcome out;
        out.action = OnboardingAction::showPage;
        out.visibility = OnboardingButtons{true, false, false};
        return out;
    }
    }
    return {};
}

}  // namespace Corvelane::Controller
