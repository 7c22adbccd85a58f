// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The global search's results page: the strip of previous results (while the text is empty),
// the best result of each source under the source's name, and one block per result category
// with its first five results and a see-all button. The model decides every content; the page
// lays it out, hands a click on a result back to the model and asks it for the pictures.
// Main thread.

#include "presenters/lists/GlobalSearchModel.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace Corvelane::Ui {

class SearchResultTile;

class GlobalSearchPage final : public Controller::GlobalSearchView {
public:
    // The most results a category block shows; the rest are behind its see-all button.
    static constexpr std::size_t kRowsPerCategory = 5;

    GlobalSearchPage();
    ~GlobalSearchPage() override;
    GlobalSearchPage(const GlobalSearchPage&) = delete;
    GlobalSearchPage& operator=(const GlobalSearchPage&) = delete;

    // The page's widget, owned by whoever parents it (the page's section); deleted with this
    // view while it has no parent.
    QWidget* widget() const { return m_root; }

    void setController(Controller::GlobalSearchModel* model) override;
    bool viewAppeared() const override { return m_appeared; }
    void setViewAppeared(bool appeared) override;
    bool isViewLoaded() const override { return m_root != nullptr; }
    void setNeedToReloadView(bool needed) override { m_needToReload = needed; }
    void setPreviousResultsShown(bool shown) override;
    void reloadPreviousResults() override;
    void reloadTopResults() override;
    void setActiveCategories(const std::vector<Controller::SearchResultCategory>& categories) override;
    void reloadCategories() override;
    std::size_t shownItemCount(Controller::SearchResultCategory category) const override;
    void setResultImage(Controller::SearchResultCategory category, std::size_t index,
                        const std::vector<std::uint8_t>& bytes) override;

    // What the user asked for with a category's see-all button. Main thread.
    void showAllCategory(Controller::SearchResultCategory category);
    // The shown cells of a strip or block, and a block's see-all button (null without).
    std::vector<SearchResultTile*> cells(Controller::SearchResultCategory category) const;
    QWidget* seeAllButton(Controller::SearchResultCategory category) const;
    const std::vector<Controller::SearchResultCategory>& activeCategories() const { return m_activeCategories; }

    // The cells and blocks shown now (the page's own record of its widgets).
    struct Shown;

private:
    void m_appear();
    void m_logPlaces();
    void m_tellResults();

    QPointer<QWidget> m_root;
    Controller::GlobalSearchModel* m_model = nullptr;
    bool m_appeared = false;
    bool m_needToReload = false;
    std::vector<Controller::SearchResultCategory> m_activeCategories;
    std::unique_ptr<Shown> m_shown;
    // The query and number of results a reader was last told.
    std::optional<std::pair<std::string, std::size_t>> m_told;
};

// The page's widget of a search view made by the window's factory; null for any other view.
QWidget* globalSearchPageWidget(Controller::GlobalSearchView& view);

}  // namespace Corvelane::Ui
