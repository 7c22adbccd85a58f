// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/Alert.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/FocusCycle.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

namespace Corvelane::Ui {

namespace {

// Asks modal questions and runs the file choosers with Qt's own widget dialogs. Each call builds
// its dialog on the stack, runs it in a nested exec() and returns plain strings or an index once
// it has closed. The choosers differ only in setup: they all end in m_chosenAll, directly or
// through m_chosen, which runs the dialog, gives the keyboard back and reads the selection. Both
// classes sit in an unnamed namespace, so other code gets them through the two make functions at
// the end.
class MessageBoxAlert final : public Alert {
public:
    explicit MessageBoxAlert(QWidget* parent) : m_parent(parent) {}
    int run(AlertStyle style, const std::string& title, const std::string& text,
            const std::vector<std::string>& buttons) override
    {
        QMessageBox box(style == AlertStyle::Critical ? QMessageBox::Critical : QMessageBox::Warning,
                        QString::fromStdString(title), QString::fromStdString(text), QMessageBox::NoButton, m_parent);
        // Filled in the caller's order, so a button's position here is the index to return. The
        // result of exec() is not used, because for buttons added by text it is not that index.
        std::vector<QAbstractButton*> made;
        for (const auto& b : buttons) made.push_back(box.addButton(QString::fromStdString(b), QMessageBox::AcceptRole));
        box.exec();
        handKeyboardBack(m_parent);
        for (std::size_t i = 0; i < made.size(); ++i)
            if (box.clickedButton() == made[i]) return int(i);
        // Reached when the clicked button is none of the caller's, as with an empty list, where Qt
        // adds an OK button itself. The caller can't tell this from a click on its first button.
        return 0;
    }

private:
    QWidget* m_parent;
};

class FolderDialogOpenPanel final : public OpenPanel {
public:
    explicit FolderDialogOpenPanel(QWidget* parent) : m_parent(parent) {}
    std::vector<std::string> chooseFolders(const std::string& title) override
    {
        // The desktop's own dialogs choose one folder; Qt's choose several once its views
        // allow an extended selection.
        QFileDialog dialog(m_parent, QString::fromStdString(title));
        dialog.setFileMode(QFileDialog::Directory);
        // Has to come before the findChildren calls below: the list and tree views are child
        // widgets of Qt's own dialog, and a native one would have none to find.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        m_inHome(dialog);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        m_logNameField(dialog);
        // The dialog shows its content as a list or as a detailed tree, and the user can switch
        // between them, so both kinds of view get the extended selection.
        for (auto* view : dialog.findChildren<QListView*>()) view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (auto* view : dialog.findChildren<QTreeView*>()) view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return m_chosenAll(dialog);
    }
    std::string chooseNewFile(const std::string& title, const std::string& fileType) override
    {
        QFileDialog dialog(m_parent, QString::fromStdString(title));
        // In save mode Qt asks before an existing file is taken, since DontConfirmOverwrite is not
        // set. A returned path may therefore name a file that exists and that the user agreed to
        // replace.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        m_inHome(dialog);
        m_onlyType(dialog, fileType);
        // Given without the dot, as m_onlyType also expects: with the type "xyz", the typed name
        // "mix" comes back as "mix.xyz".
        dialog.setDefaultSuffix(QString::fromStdString(fileType));
        m_logNameField(dialog);
        return m_chosen(dialog);
    }
    std::string chooseFile(const std::string& title, const std::string& fileType) override
    {
        QFileDialog dialog(m_parent, QString::fromStdString(title));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        m_inHome(dialog);
        m_onlyType(dialog, fileType);
        m_logNameField(dialog);
        return m_chosen(dialog);
    }

    std::string chooseImage(const std::string& title) override
    {
        QFileDialog dialog(m_parent, QString::fromStdString(title));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        m_inHome(dialog);
        QStringList filters;
        for (const std::string& filter : imageNameFilters()) filters << QString::fromStdString(filter);
        dialog.setNameFilters(filters);
        m_logNameField(dialog);
        return m_chosen(dialog);
    }

    std::vector<std::string> choosePlaylistFiles(const std::string& title) override
    {
        QFileDialog dialog(m_parent, QString::fromStdString(title));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        m_inHome(dialog);
        // Upper-case suffixes too: the dialog matches names case-sensitively.
        dialog.setNameFilter(QStringLiteral("Playlists (*.m3u *.m3u8 *.M3U *.M3U8)"));
        m_logNameField(dialog);
        return m_chosenAll(dialog);
    }

    PlaylistExport choosePlaylistExport(const std::string& title, const std::string& proposedName,
                                        PlaylistExport options) override
    {
        QFileDialog dialog(m_parent, QString::fromStdString(title));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        m_inHome(dialog);
        m_logNameField(dialog);
        // Comes after m_logNameField, so that the proposed name is logged as a change of the field
        // too.
        if (!proposedName.empty()) dialog.selectFile(QString::fromStdString(proposedName));
        // The options sit under the dialog's own fields.
        auto* relative = new QCheckBox(QString::fromStdString(Util::localizedString("PlaylistsExportRelPathOption")), &dialog);
        // The dialog is the parent of both boxes and deletes them with itself, so their states
        // must be read before this function returns.
        relative->setObjectName(QStringLiteral("exportRelativePathsOption"));
        relative->setChecked(options.relativePaths);
        auto* image = new QCheckBox(QString::fromStdString(Util::localizedString("PlaylistsExportImageOption")), &dialog);
        image->setObjectName(QStringLiteral("exportImageOption"));
        image->setChecked(options.withImage);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            // Read once, before the first box is added, because rowCount() grows with it. With 4
            // rows in the grid the boxes go to rows 4 and 5, each across all columns.
            const int row = grid->rowCount();
            grid->addWidget(relative, row, 0, 1, grid->columnCount());
            grid->addWidget(image, row + 1, 0, 1, grid->columnCount());
        }
        options.path = m_chosen(dialog);
        // Read after the dialog has closed, and on cancel as well: only an empty path tells the
        // caller that nothing is to be exported.
        options.relativePaths = relative->isChecked();
        options.withImage = image->isChecked();
        return options;
    }

private:
    // With the debug logs on, what the name field holds, at each change: a script that puts a
    // path there confirms the dialog only once it has arrived whole.
    static void m_logNameField(QFileDialog& dialog)
    {
        if (!placesLogged()) return;
        // The object name is the one Qt gives the field inside its own dialog. If no such child is
        // found, nothing is logged and the dialog works as before. The connection has the dialog
        // as its context and ends with it.
        if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            QObject::connect(field, &QLineEdit::textChanged, &dialog, [](const QString& text) {
                logMessage("File dialog name field: " + text.toStdString(), Util::LogDebug);
            });
    }
    // The user's own folder, not the program's working folder (where it was started from).
    static void m_inHome(QFileDialog& dialog) { dialog.setDirectory(QDir::homePath()); }
    static void m_onlyType(QFileDialog& dialog, const std::string& fileType)
    {
        dialog.setNameFilter(QStringLiteral("*.") + QString::fromStdString(fileType));
    }
    // What the user chose, none when cancelled; the window under the dialog has the keyboard
    // again after.
    std::vector<std::string> m_chosenAll(QFileDialog& dialog) const
    {
        const int answer = dialog.exec();
        handKeyboardBack(m_parent);
        std::vector<std::string> chosen;
        // The result of exec() decides, not the selection: selectedFiles() can hold a path, such
        // as the current folder, even in a dialog that was cancelled.
        if (answer == QDialog::Accepted)
            for (const auto& f : dialog.selectedFiles()) chosen.push_back(f.toStdString());
        return chosen;
    }
    std::string m_chosen(QFileDialog& dialog) const
    {
        const auto chosen = m_chosenAll(dialog);
        // The check comes first because front() on an empty vector is undefined. An empty string
        // stands for a cancelled dialog.
        return chosen.empty() ? std::string() : chosen.front();
    }

    // Not owned, and used again after each dialog closes, so the widget must outlive this panel
    // and any dialog it is running.
    QWidget* m_parent;
};

}  // namespace

std::vector<std::string> imageNameFilters()
{
    // Upper-case suffixes too: the dialog matches names case-sensitively.
    std::string patterns;
    // The first turn gives "*.jpg *.JPG", and later ones put a space in front: " *.jpeg *.JPEG".
    // Only the all-lower and all-upper forms are listed, so "photo.Jpg" does not match.
    for (const char* suffix : {"jpg", "jpeg", "png", "gif", "webp", "bmp", "tif", "tiff"}) {
        std::string upper(suffix);
        // Plain ASCII arithmetic that holds for 'a' to 'z' only. A suffix with a digit in it would
        // need another conversion here.
        for (char& c : upper) c = char(c - 'a' + 'A');
        patterns += std::string(patterns.empty() ? "" : " ") + "*." + suffix + " *." + upper;
    }
    // One string in Qt's form, a label with the patterns in brackets, so the dialog offers all the
    // kinds together as a single filter.
    return {"Images (" + patterns + ")"};
}

std::unique_ptr<Alert> makeMessageBoxAlert(QWidget* parent)
{
    return std::make_unique<MessageBoxAlert>(parent);
}

std::unique_ptr<OpenPanel> makeFolderDialogOpenPanel(QWidget* parent)
{
    return std::make_unique<FolderDialogOpenPanel>(parent);
}

}  // namespace Corvelane::Ui
