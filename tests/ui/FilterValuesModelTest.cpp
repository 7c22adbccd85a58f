// SPDX-License-Identifier: GPL-3.0-or-later
// The filter values popup's list model: a run of searches, each typed after the previous one,
// keeps exactly the values a fresh search keeps (the model narrows from its last answer when
// the new text holds the old one), and the check boxes read and report as the popup needs.

#include "presenters/filters/RulesPanelRules.h"
#include "ui/filters/FilterValuesModel.h"
#include "tests/ui/FilterColumnFixture.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

namespace TestFile_ui_FilterValuesModelTest {

using namespace Corvelane;

namespace {

std::vector<std::string> listed(const Ui::FilterValuesModel& model)
{
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.index(row, 0).data().toString().toStdString());
    return names;
}

}  // namespace

TEST(FilterValuesModel, EachSearchInARunKeepsWhatAFreshSearchKeeps)
{
    Testing::ensureOffscreenApplication();
    const std::vector<std::string> names = {"Rock", "Progressive Rock", "Jazz", "rockabilly", "Acid Jazz", "Éro", "", "Roc"};
    // Typed in this order, one after the other: narrowing, widening, a text that holds the
    // previous one elsewhere than at its start, one that shares nothing with it, and back to empty.
    const std::vector<std::string> run = {"r", "ro", "roc", "rock", "roc", "xroc", "ro", "jazz", "az", "ÉRO", "éro", ""};
    Ui::FilterValuesModel model;
    model.setColumn(Testing::filterColumnOf(names));
    EXPECT_EQ(model.rowCount(), 8) << "every value with a name, the all entry first";
    for (const auto& search : run) {
        model.setSearch(search);
        Ui::FilterValuesModel fresh;
        fresh.setSearch(search);
        fresh.setColumn(Testing::filterColumnOf(names));
        std::vector<std::string> expected;
        for (const auto& value : Testing::filterColumnOf(names).values)
            if (Controller::filterValueMatches(value.name, search)) expected.push_back(value.name);
        EXPECT_EQ(listed(model), expected) << "after \"" << search << "\"";
        EXPECT_EQ(listed(fresh), expected) << "fresh \"" << search << "\"";
    }
}

TEST(FilterValuesModel, ChecksReadTheColumnAndReportTheRowTurned)
{
    Testing::ensureOffscreenApplication();
    auto values = Testing::filterColumnOf({"Rock", "Jazz"});
    values.selection = {std::string("Jazz")};
    Ui::FilterValuesModel model;
    model.setRowHeight(23);
    model.setColumn(values);
    const auto state = [&model](int row) { return model.index(row, 0).data(Qt::CheckStateRole).toInt(); };
    EXPECT_EQ(state(0), Qt::Unchecked) << "a value is chosen, so the all entry is not";
    EXPECT_EQ(state(1), Qt::Unchecked);
    EXPECT_EQ(state(2), Qt::Checked);
    EXPECT_EQ(model.index(1, 0).data(Qt::SizeHintRole).toSize().height(), 23);
    EXPECT_TRUE(model.flags(model.index(1, 0)).testFlag(Qt::ItemIsUserCheckable));

    std::vector<std::pair<int, bool>> turned;
    model.checked = [&turned](int row, bool on) { turned.emplace_back(row, on); };
    model.setSearch("ja");
    ASSERT_EQ(listed(model), (std::vector<std::string>{"Jazz"}));
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("x"), Qt::EditRole)) << "only the box is editable";
    EXPECT_FALSE(model.setData(model.index(5, 0), Qt::Checked, Qt::CheckStateRole)) << "no such row";
    EXPECT_EQ(turned, (std::vector<std::pair<int, bool>>{{0, false}}));
    // The model shows the column's state until the column is read again.
    EXPECT_EQ(state(0), Qt::Checked);

    // A new search resets the view once; the same text again does nothing.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setSearch("j");
    model.setSearch("j");
    EXPECT_EQ(resets.count(), 1);
}

}  // namespace TestFile_ui_FilterValuesModelTest
