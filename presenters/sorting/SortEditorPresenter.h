// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sort editor popup without its view: a copy of what the current page says about its sort
// (category title, fixed criteria, grouping by the first criterion) and the state of every
// control, computed as a plain value and handed to the popup's view. Main thread.

#include "controller/app/PresenterPorts.h"
#include "foundation/dispatch/DelayedCall.h"

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Controller {

class MainStackPresenter;
class StackPage;

// What the popup's controls show. The hidden-constraint priorities are those of the popup's
// layout: 1000 (option row collapsed) or 1 (shown); 999 (group button collapsed) or 1.
struct SortEditorState {
    std::string categoryTitle;
    bool criteriaEnabled = false;
    bool sortOptionHidden = true;
    std::string sortOptionTitle;
    bool sortOptionOn = false;
    int sortOptionHiddenPriority = 1000;
    bool bakeHidden = true;
    bool bakeEnabled = false;
    std::string bakeTitle;
    bool groupByFirstKeyHidden = true;
    int groupByFirstKeyHiddenPriority = 999;
    std::string groupByFirstKeyTitle;
    bool groupByFirstKeyOn = false;
    // Save for all and revert.
    bool saveAndRevertEnabled = false;

    bool operator==(const SortEditorState&) const = default;
};

// The controls for `page` (none: no page on screen) under `title`. The group button's title
// is the grouping text filled with the first criterion's name (the first name when its index
// names none, blank when the page names no criteria), cut to 255 bytes on a character
// boundary. Main thread.
SortEditorState sortEditorState(const StackPage* page, const std::string& title, bool offersGroupByFirstKey);

// The popup's view. Main thread.
class SortEditorView {
public:
    virtual ~SortEditorView() = default;
    // The popup is on screen (set by the view once shown, or by the presenter's retry).
    virtual bool viewAppeared() const = 0;
    virtual void setViewAppeared(bool appeared) = 0;
    virtual bool isViewLoaded() const = 0;
    // Asks the view to reload itself once it is shown.
    virtual void setNeedToReloadView() = 0;
    // Shows the controls and reloads the criteria table from the page.
    virtual void showState(const SortEditorState& state) = 0;
};

class SortEditorPresenter final : public SortEditorPort, public std::enable_shared_from_this<SortEditorPresenter> {
public:
    // The presenter of the page on screen; none when the window shows no stacked page.
    using StackLookup = std::function<std::shared_ptr<MainStackPresenter>()>;
    // How long a popup still being shown is given before the controls are set again.
    static constexpr std::uint64_t kRetryDelayMs = 200;

    explicit SortEditorPresenter(StackLookup currentStack);

    bool panelVisible() const override { return open; }
    void setPanelVisible(bool visible) override { open = visible; }
    // Copies the current page's sort category, fixed criteria and grouping offer, then
    // reloads the view; nothing while the popup is closed.
    void reloadFromPage() override;
    // Sets the view's controls; a view not on screen yet is tried again 200 ms later on the
    // main queue (a presenter gone by then does nothing).
    void reloadView();

    std::shared_ptr<SortEditorView> viewController;
    bool open = false;
    std::string title;
    bool fixedCriteria = false;
    bool offersGroupByFirstKey = false;

private:
    std::shared_ptr<StackPage> m_currentPage() const;

    StackLookup m_currentStack;
    Util::DelayedCall m_retry;
};

}  // namespace Corvelane::Controller
