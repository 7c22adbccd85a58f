// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's folder and file dialogs under Qt's offscreen platform: they open in the user's
// home folder, wherever the program was started from.

#include "tests/support/TempDir.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/kit/Alert.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <filesystem>
#include <string>

namespace TestFile_ui_FolderDialogTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(FolderDialog, OpensInTheHomeFolderNotTheWorkingFolder)
{
    ensureOffscreenApplication();
    TempDir home;
    ScopedEnv homeVariable("HOME", home.path().string());
    TempDir elsewhere;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    auto panel = Ui::makeFolderDialogOpenPanel(nullptr);
    // The dialog runs its own loop: once it shows, what it shows is read and it is closed.
    QString shown;
    const auto readAndClose = [&shown] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) {
                shown = dialog->directory().absolutePath();
                dialog->reject();
            }
    };
    QTimer::singleShot(0, readAndClose);
    EXPECT_TRUE(panel->chooseFolders("Add a folder").empty());
    EXPECT_EQ(std::filesystem::path(shown.toStdString()), std::filesystem::path(QDir::homePath().toStdString()));
    EXPECT_EQ(std::filesystem::canonical(shown.toStdString()), std::filesystem::canonical(home.path()));
    shown.clear();
    QTimer::singleShot(0, readAndClose);
    EXPECT_EQ(panel->chooseFile("Open", "m3u"), "");
    EXPECT_EQ(std::filesystem::canonical(shown.toStdString()), std::filesystem::canonical(home.path()));
    std::filesystem::current_path(before);
}

}  // namespace TestFile_ui_FolderDialogTest
