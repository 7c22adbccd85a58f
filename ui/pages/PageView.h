// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The content area's view of one page: a column of section holders, each with its title, and
// the page's info line. The page's widget goes into the window's content area when the history
// shows the page, and away with the view. The views of the section lists come from the
// window's list-view factory. Main thread.

#include "foundation/records/NavItem.h"

#include <functional>
#include <memory>

class QWidget;

namespace Corvelane::Controller {
class GeneralSettingsListModel;
class GeneralSettingsView;
class ListViewFactory;
class MainStackView;
class SectionWrapperPort;
}  // namespace Corvelane::Controller

namespace Corvelane::Ui {

// Puts a page's widget into the content area and shows it there.
using PageInstaller = std::function<void(QWidget* page)>;

// The view of the page of `item`; `install` is called each time the history shows it.
std::shared_ptr<Controller::MainStackView> makePageView(const Data::NavItem& item, PageInstaller install);

// Puts `content` into the holder of a page's section as the section's whole body, growing
// with the page; false when `section` is no holder of a page view.
bool embedInSection(Controller::SectionWrapperPort* section, QWidget* content);

// Makes the settings page's view for the window's factory.
using SettingsViewMaker = std::function<std::shared_ptr<Controller::GeneralSettingsView>(Controller::GeneralSettingsListModel&)>;

// The window's factory of section list views: track lists get a table; album and playlist,
// artist and selection lists a grid of tiles. The settings page's view comes from `settings`.
std::shared_ptr<Controller::ListViewFactory> makeWindowListViewFactory(SettingsViewMaker settings = {});

}  // namespace Corvelane::Ui
