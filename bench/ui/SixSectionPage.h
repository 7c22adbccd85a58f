// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stacked page of six collapsible sections over the real page presenter and page view, as
// the start page of a filled library shows it: each section a list with rows and no view of
// its own, so that what is drawn is the page's machinery (header, items, titles, see-all
// buttons, the scroll area), not the tiles a table or grid would add. Main thread.

#include "presenters/pages/MainStackPresenter.h"
#include "ui/pages/PageView.h"

#include <functional>
#include <memory>

namespace Corvelane::Bench {

class SectionList final : public Controller::ListModel {
public:
    SectionList() : ListModel(nullptr, Controller::ListModelMode::RemoteRequest) {}
    int contentKind() const override { return 2; }
    double viewHeight() const override { return 150; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return false; }
    void reload(bool) override {}
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    void close(bool) override {}
};

class SixSectionPage final : public Controller::StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::albumsList; }
    Controller::PageHeaderType headerType() const override { return Controller::PageHeaderType::none; }
    void buildSections(std::function<void()> completion) override
    {
        sections.clear();
        for (const char* title : {"Recently Played", "Recently Added", "Favorite Albums", "Favorite Tracks",
                                  "Playlists", "Most Played"}) {
            Data::StackSection made;
            made.kind = Data::StackContentKind(2);
            made.title = title;
            sections.push_back(made);
        }
        completion();
    }
};

// The page's view and presenter; the page's widget goes to `install`.
struct LoadedPage {
    std::shared_ptr<Controller::MainStackView> view;
    std::shared_ptr<Controller::MainStackPresenter> presenter;
};

// Makes the page's view, hands its widget to `install`, and loads the six sections once
// `shown` has put the page on screen.
inline LoadedPage loadSixSectionPage(Ui::PageInstaller install, const std::function<void()>& shown)
{
    Data::NavItem item;
    item.viewType = Data::NavViewType::albumsList;
    LoadedPage loaded;
    loaded.view = Ui::makePageView(item, std::move(install));
    loaded.presenter = std::make_shared<Controller::MainStackPresenter>(
        item.viewType, std::make_shared<SixSectionPage>(),
        [](const Data::StackSection&) -> std::shared_ptr<Controller::ListModel> {
            return std::make_shared<SectionList>();
        },
        loaded.view);
    loaded.view->setController(loaded.presenter);
    loaded.view->showPage();
    shown();
    loaded.presenter->clearStacks(true);
    loaded.presenter->reloadHeader(false);
    return loaded;
}

}  // namespace Corvelane::Bench
