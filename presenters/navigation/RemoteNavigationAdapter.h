// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's pages, list models and sidebar as the remote navigation reads them: each
// page and list model is seen through the small interfaces the remote server knows. Main
// thread, as the pages and models themselves.

#include "presenters/pages/StackSection.h"
#include "remote/navigation/RemoteNavigation.h"

#include <functional>
#include <memory>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {

class AppController;
class ListModel;
class StackPage;

// The host of the remote navigation over the controller `app` gives (null before it exists
// and after it has gone: no page, no model, no sidebar then).
Remote::RemoteNavigationHost remoteNavigationHost(std::function<std::shared_ptr<AppController>()> app);

// One page as the remote sees it; `database` is where its filters editor reads the page's
// smart playlist (null: the page shows no rules).
std::shared_ptr<Remote::RemoteStackPage> remoteStackPage(std::shared_ptr<StackPage> page,
                                                         std::shared_ptr<Data::LibraryDatabase> database);
// A page section as the remote names it, and back: the remote carries no page wiring, so a
// section read from a client breadcrumbs and summarises nothing. Any thread.
Remote::RemoteViewSection remoteSection(const Data::StackSection& section);
Data::StackSection stackSectionOf(const Remote::RemoteViewSection& view);
// One list model as the remote sees it. With `followed`, the list is read from that library
// afresh at the slice asked after any change of it (a client told of no change).
std::shared_ptr<Remote::RemoteListModel> remoteListModel(std::shared_ptr<ListModel> model,
                                                         const std::shared_ptr<Data::LibraryDatabase>& followed = nullptr);

}  // namespace Corvelane::Controller
