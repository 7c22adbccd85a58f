// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/EmptyViewListModel.h"
#include "presenters/lists/ListModelFactory.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_lists_EmptyViewListModelTest {

using namespace Corvelane::Controller;

// The model of kind 0 has a height and is not empty in the sense of isEmpty(), yet it has no
// items: selecting changes nothing.
TEST(EmptyViewListModel, AnswersNothingToShow)
{
    auto model = makeListModel(0);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->contentKind(), 0);
    EXPECT_DOUBLE_EQ(model->viewHeight(), 200.0);
    EXPECT_FALSE(model->isEmpty());
    EXPECT_EQ(model->firstVisibleItem(), 0u);

    int calls = 0;
    // A start value other than the empty string, so that an empty answer differs from none. The
    // answer comes within the call, as no queue is run.
    std::string page = "unset";
    model->writePageJson(0, 50, [&](const std::string& text) {
        ++calls;
        page = text;
    }, false);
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

TEST(EmptyViewListModel, ShowsTheMessageOfItsSection)
{
    Corvelane::Data::StackSection section;
    section.kind = 0;
    section.stringId = "No album in this folder";
    // The factory returns the base type. The cast gives null for any other model, which stops the
    // test before message is read.
    auto model = std::dynamic_pointer_cast<EmptyViewListModel>(makeListModel(nullptr, ListModelMode::App, section));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->message, "No album in this folder");
}

TEST(ListModelRoot, TileSizeIndexLettersAndRootDefaults)
{
    auto model = makeListModel(0);
    model->open(190.0);
    EXPECT_DOUBLE_EQ(model->itemSize, 190.0);
    model->imageAspectRatio = 1.5;
    model->open(190.0);
    // A ratio of 1.5 makes the tile a quarter larger, 190 × 1.25 = 237.5, and not half as large
    // again.
    EXPECT_DOUBLE_EQ(model->itemSize, 237.5);

    for (char c = 'A'; c <= 'Z'; ++c) model->indexLetters.push_back({std::string(1, c), c - 'A'});
    auto five = model->indexLettersForHeight(5);
    ASSERT_EQ(five.size(), 5u);
    // 26 letters in 5 places give a step of 26 / 5 = 5, so indexes 0, 5, 10, 15 and 20 are taken
    // and V to Z fall away.
    EXPECT_EQ(five[0].letter + five[1].letter + five[2].letter + five[3].letter + five[4].letter, "AFKPU");
    EXPECT_EQ(model->indexLettersForHeight(26).size(), 26u);
    // A negative count sets no limit, while zero asks for no letters.
    EXPECT_EQ(model->indexLettersForHeight(-1).size(), 26u);
    EXPECT_TRUE(model->indexLettersForHeight(0).empty());

    model->setPlaybackState(2);
    EXPECT_TRUE(model->paused);
    model->setPlaybackState(1);
    EXPECT_FALSE(model->paused);
    EXPECT_EQ(model->cut(), "");
    EXPECT_FALSE(model->playFrom(0, true));
    // Kinds without a model give null, so callers have to test the result.
    EXPECT_FALSE(makeListModel(3));
    EXPECT_FALSE(makeListModel(55));
}

}  // namespace TestFile_presenters_lists_EmptyViewListModelTest
