// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a folders or genres browser drives of its page in the window: the outline of its tree
// beside the view of its content list, in two panes. The view reads the model it was made for
// (its tree, its selection, its content list) whenever it is told to; it never owns the model.
// A window toolkit implements it; without a window there is none. Main thread.

#include "presenters/lists/FolderLocation.h"

#include <memory>
#include <optional>

namespace Corvelane::Controller {

class SectionWrapperPort;

class FoldersBrowseViewPort {
public:
    virtual ~FoldersBrowseViewPort() = default;
    // The content pane shows the model's content list again (an empty placeholder without
    // one); unless `keepTree`, the outline is rebuilt from the tree too, keeping expansion,
    // selection and scroll position. Asked while the view is not on screen, the reload is
    // done when it appears.
    virtual void reload(bool keepTree) = 0;
    // The "a folder below is selected" marks moved from `previous` to `current`: the rows on
    // either path are redrawn.
    virtual void moveMarks(const std::optional<FolderLocation>& previous, const FolderLocation& current) = 0;
    // The page's holder of the browser's section: the view fills it.
    virtual void placeIn(std::shared_ptr<SectionWrapperPort> section) = 0;
    // The width the outline pane has now (the right edge of the first pane).
    virtual double treeWidth() const = 0;
    // The model goes away: every later user action does nothing.
    virtual void detach() = 0;
};

}  // namespace Corvelane::Controller
