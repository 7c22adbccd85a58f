// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Makes the views of the list models shown in the application window. The composition root
// installs the window toolkit's factory; without one (headless runs, remote models, tests that
// do not look at views) no model gets a view.

#include <memory>

namespace Corvelane::Controller {

class BookletViewPort;
class FolderItemsListModel;
class FoldersBrowseViewPort;
class GeneralSettingsListModel;
class GeneralSettingsView;
class GlobalSearchModel;
class GlobalSearchView;
class GridViewPort;
class ListModel;
class PdfViewListModel;
class TableViewPort;

class ListViewFactory {
public:
    virtual ~ListViewFactory() = default;
    // The view keeps a plain pointer to `model` until the model detaches it. Main thread.
    virtual std::shared_ptr<GridViewPort> makeGridView(ListModel& model) = 0;
    virtual std::shared_ptr<TableViewPort> makeTableView(ListModel& model) = 0;
    // The settings page's view; none from a factory that draws no settings.
    virtual std::shared_ptr<GeneralSettingsView> makeSettingsView(GeneralSettingsListModel& model)
    {
        (void)model;
        return nullptr;
    }
    // The global search's results page; none from a factory that draws no search.
    virtual std::shared_ptr<GlobalSearchView> makeSearchView(GlobalSearchModel& model)
    {
        (void)model;
        return nullptr;
    }
    // The folders or genres browser's page; none from a factory that draws no browsers.
    virtual std::shared_ptr<FoldersBrowseViewPort> makeFoldersBrowseView(FolderItemsListModel& model)
    {
        (void)model;
        return nullptr;
    }
    // The booklet page's document view; none from a factory that draws no documents.
    virtual std::shared_ptr<BookletViewPort> makeBookletView(PdfViewListModel& model)
    {
        (void)model;
        return nullptr;
    }
};

}  // namespace Corvelane::Controller
