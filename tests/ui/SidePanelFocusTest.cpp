// SPDX-License-Identifier: GPL-3.0-or-later
// Where the keyboard goes when a side panel leaves the main window, under Qt's offscreen
// platform: a panel taken away (hidden, or off to a window of its own) while the user types in
// it gives the keyboard back to the main window's field the user was in before, or to the
// content when that field is gone; a panel left without the keyboard in it moves nothing.

#include "ui/kit/SplitView.h"
#include "ui/main/SidePanelHost.h"
#include "ui/main/SidePanelOwner.h"
#include "ui/main/SidePanels.h"

#include "tests/support/OffscreenWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>

namespace TestFile_ui_SidePanelFocusTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

QLineEdit* field(const char* name, QWidget* parent)
{
    auto* made = new QLineEdit(parent);
    made->setObjectName(QString::fromLatin1(name));
    parent->layout()->addWidget(made);
    return made;
}

// A main window of a source list and a content pane, each with a field, and the filters
// panel (a field of its own) that the host moves.
struct Window final : SidePanelOwner {
    QWidget main;
    SplitView* split = nullptr;
    QWidget* content = nullptr;
    QLineEdit* source = nullptr;
    QLineEdit* page = nullptr;
    QLineEdit* search = nullptr;
    QLineEdit* inPanel = nullptr;
    std::unique_ptr<SidePanelHost> host;
    Data::PreferenceRect stored{0, 0, 200, 300};

    Window()
    {
        auto* layout = new QVBoxLayout(&main);
        auto* sourceList = new QWidget;
        sourceList->setLayout(new QVBoxLayout);
        content = new QWidget;
        content->setLayout(new QVBoxLayout);
        source = field("source", sourceList);
        search = field("search", content);
        page = field("page", content);
        split = new SplitView(&main);
        split->addPane(sourceList, 100);
        split->addPane(content, 200);
        layout->addWidget(split->widget());
        host = std::make_unique<SidePanelHost>(*this, *split, *content);
        auto* panel = new QWidget;
        panel->setLayout(new QVBoxLayout);
        inPanel = field("inPanel", panel);
        host->setPanel(SidePanel::filters, panel);
        main.setGeometry(40, 30, 700, 500);
        main.show();
    }
    ~Window() { host.reset(); }
    QWidget& panelsWindow() override { return main; }
    Data::PreferenceRect panelFrame(SidePanel) const override { return stored; }
    void setPanelFrame(SidePanel, const Data::PreferenceRect& frame) override { stored = frame; }
    void panelPlaced(SidePanel, int) override {}
    void panelWindowClosed(SidePanel) override {}
    std::string focused() const
    {
        const QWidget* now = main.focusWidget();
        return now ? now->objectName().toStdString() : std::string();
    }
};

}  // namespace

TEST(SidePanelFocus, APanelLeavingWithTheKeyboardGivesItBackWhereItWas)
{
    Testing::offscreenApplication();
    struct Case {
        const char* behaviour;
        int from, to;
        bool typedInPanel;
        bool lastFieldGone;
        const char* expected;  // the main window's field with the keyboard afterwards
    };
    const Case cases[] = {
        {"docked, then hidden", kPanelDockedLeft, kPanelHidden, true, false, "page"},
        {"docked right, then off to a window", kPanelDockedRight, kPanelFloating, true, false, "page"},
        {"docked, then hidden, the field gone", kPanelDockedLeft, kPanelHidden, true, true, "search"},
        {"docked, then hidden, never typed in", kPanelDockedLeft, kPanelHidden, false, false, "source"},
    };
    for (const Case& c : cases) {
        Window w;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.main)) << c.behaviour;
        ASSERT_TRUE(w.host->place(SidePanel::filters, c.from)) << c.behaviour;
        w.page->setFocus();
        ASSERT_EQ(w.focused(), "page") << c.behaviour;
        if (c.typedInPanel) {
            w.inPanel->setFocus();
            ASSERT_TRUE(w.inPanel->hasFocus()) << c.behaviour;
        } else {
            w.source->setFocus();
        }
        if (c.lastFieldGone) w.page->hide();

        ASSERT_TRUE(w.host->place(SidePanel::filters, c.to)) << c.behaviour;
        EXPECT_EQ(w.focused(), c.expected) << c.behaviour;
        EXPECT_FALSE(w.inPanel->hasFocus()) << c.behaviour;
    }
}

}  // namespace TestFile_ui_SidePanelFocusTest
