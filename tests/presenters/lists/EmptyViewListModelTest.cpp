#include "presenters/lists/EmptyViewListModel.h"
#include "presenters/lists/ListModelFactory.h"

#include <gtest/gtest.h>

using namespace Corvelane::Controller;

TEST(EmptyViewListModel, AnswersNothingToShow)
{
    auto model = makeListModel(0);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->contentKind(), 0);
    EXPECT_DOUBLE_EQ(model->itemHeight(), 25.0);
    EXPECT_FALSE(model->isComplete());
    EXPECT_FALSE(model->isEmpty());
    EXPECT_EQ(model->firstVisibleItem(), 0u);

    int calls = 0;
    std::string page = "unset";
    model->writePageJson(0, 50, [&](const std::string& text) {
        ++calls;
        page = text;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(page, "");

    model->setSelectedIndexes({1, 2});
    model->selectNext();
    model->selectPrevious();
    EXPECT_FALSE(model->hasSelection());
    EXPECT_FALSE(model->canSelectNext());
    EXPECT_FALSE(model->canSelectPrevious());
    EXPECT_TRUE(model->selectedIndexes().empty());
}
