// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds of the suggestions under a field, read through Qt's accessibility
// interfaces offscreen: each row a list item named by its text (an album's two lines as one
// phrase), and the rows found under the field they complete, not under a window of their own.

#include "ui/controls/SuggestionsWindow.h"
#include "ui/metadata/SuggestionField.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

namespace TestFile_ui_SuggestionsAccessibilityTest {

using namespace Corvelane;
using Controller::Editor::SuggestionItem;

namespace {

// The accessible ancestors of `start`, nearest first, as the objects they stand for.
std::vector<QObject*> ancestors(QAccessibleInterface* start)
{
    std::vector<QObject*> found;
    for (QAccessibleInterface* up = start ? start->parent() : nullptr; up && found.size() < 20; up = up->parent())
        found.push_back(up->object());
    return found;
}

struct Case {
    const char* behaviour;
    bool detailed;
    std::vector<SuggestionItem> items;
    std::vector<QString> names;
};

}  // namespace

TEST(SuggestionsAccessibility, RowsAreNamedListItemsFoundUnderTheirField)
{
    Testing::ensureOffscreenApplication();
    const std::vector<Case> cases = {
        {"plain values", false, {{0, "Rock", "", {}}, {0, "Rockabilly", "", {}}}, {"Rock", "Rockabilly"}},
        {"albums with their artists",
         true,
         {{7, "Abbey Road", "The Beatles", {}}, {8, "Abba Gold", "ABBA", {}}},
         {"Abbey Road, The Beatles", "Abba Gold, ABBA"}},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new Ui::SuggestionField;
        field->setAccessibleName(QStringLiteral("Genre"));
        field->setDetailedSuggestions(c.detailed);
        field->setSuggestionSource([&c](const std::string&) { return c.items; });
        layout->addWidget(field);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        QTest::keyClicks(field, "R");
        ASSERT_TRUE(field->suggestionsShown()) << c.behaviour;

        QListWidget* list = field->suggestionList();
        QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(rows, nullptr) << c.behaviour;
        EXPECT_EQ(rows->role(), QAccessible::List) << c.behaviour;
        ASSERT_EQ(rows->childCount(), int(c.names.size())) << c.behaviour;
        for (int row = 0; row < rows->childCount(); ++row) {
            QAccessibleInterface* cell = rows->child(row);
            ASSERT_NE(cell, nullptr) << c.behaviour;
            EXPECT_EQ(cell->role(), QAccessible::ListItem) << c.behaviour;
            EXPECT_EQ(cell->text(QAccessible::Name), c.names[std::size_t(row)]) << c.behaviour;
        }
        // The highlighted row reads as selected while the keyboard stays in the field.
        EXPECT_TRUE(rows->child(0)->state().selected) << c.behaviour;
        QTest::keyClick(field, Qt::Key_Down);
        EXPECT_TRUE(rows->child(1)->state().selected) << c.behaviour;
        EXPECT_FALSE(rows->child(0)->state().selected) << c.behaviour;

        // Walking up from a row reaches the field, then the field's own window.
        const auto up = ancestors(rows->child(0));
        const auto at = std::find(up.begin(), up.end(), field);
        ASSERT_NE(at, up.end()) << c.behaviour << ": the rows are not under their field";
        EXPECT_NE(std::find(at, up.end(), &window), up.end()) << c.behaviour;
        // The suggestions' own window reads under the field's name.
        QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(list->window());
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->parent()->object(), field) << c.behaviour;
        EXPECT_EQ(popup->text(QAccessible::Name), QStringLiteral("Genre")) << c.behaviour;
        field->cancelSuggestions();
    }
}

// A field that a screen reader does not see (hidden from it) hands the suggestions to the
// nearest ancestor that it sees.
TEST(SuggestionsAccessibility, AnUnseenFieldHandsTheRowsToItsNearestSeenAncestor)
{
    Testing::ensureOffscreenApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QWidget;
    layout->addWidget(box);
    auto* inner = new QVBoxLayout(box);
    auto* field = new QLineEdit;
    inner->addWidget(field);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Ui::SuggestionsWindow suggestions(field);
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(&suggestions);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->parent()->object(), field);
    field->hide();
    EXPECT_EQ(popup->parent()->object(), box);
}

}  // namespace TestFile_ui_SuggestionsAccessibilityTest
