// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the booklet page drives of its view in the window: one PDF document drawn page by
// page, a progress indicator while a web booklet arrives, the page layout and the scale. The
// view never owns the model and never reads a location itself: it is handed a local file.
// A window toolkit implements it; without a window there is none. Main thread.

#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Controller {

class SectionWrapperPort;

class BookletViewPort {
public:
    virtual ~BookletViewPort() = default;
    // Shows the PDF file at `path` (the indicator goes); bytes that are no PDF leave the view
    // empty.
    virtual void showDocument(const std::string& path) = 0;
    // A download runs: the share received in percent, none while the length is unknown
    // (an indicator that only says something is happening).
    virtual void showProgress(std::optional<double> percent) = 0;
    // 0 single page, 1 continuous, 2 two pages, 3 two pages continuous; others as 0.
    virtual void setDisplayMode(int mode) = 0;
    virtual int displayMode() const = 0;
    // Document points to pixels (1: one point a pixel).
    virtual void setScale(double scale) = 0;
    // The page's holder of the booklet's section: the view fills it.
    virtual void placeIn(std::shared_ptr<SectionWrapperPort> section) = 0;
    // The model goes away: every later user action does nothing.
    virtual void detach() = 0;
};

}  // namespace Corvelane::Controller
