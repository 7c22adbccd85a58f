// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metadata panel for one artist: a header (picture over a blurred copy of it, name,
// close), two pages on a segmented control (General: name and sort name; Picture: the picture
// well and a button that loads a picture file), and Save and Revert while something counts as
// changed. The panel keeps no values of its own: every committed field and every picture goes
// to the artist editor, which tells the panel to show its values again. A streaming artist is
// shown with its fields disabled, no load button and a well that takes no picture. Main
// thread.

#include "ui/kit/View.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace Corvelane::Controller::Editor {
class ArtistDetailsModel;
}

namespace Corvelane::Ui {

class AspectFillImageView;
class BackgroundView;
class IconButton;
class ImageWell;
class OpenPanel;
class SaveProgressOverlay;
class SegmentedControl;
class SuggestionField;

class ArtistPanel final : public QWidget, public ThemeFollower {
public:
    struct Links {
        std::function<void()> closePanel;
        // The chooser the load button opens.
        std::function<std::unique_ptr<OpenPanel>()> openPanel;
    };

    // Follows `editor`'s refreshes, save buttons and save progress from now on (the editor is
    // held weakly) and shows it.
    ArtistPanel(const std::shared_ptr<Controller::Editor::ArtistDetailsModel>& editor, Links links,
                QWidget* parent = nullptr);
    ~ArtistPanel() override;
    // Lets go of the editor, which shows in another view from now on.
    void detach();

    // Every control from the editor's values.
    void fill();
    void showSaveButtons();
    void showSaveProgress(std::optional<float> progress);
    // A save ended: what a reader hears of it ("Saved" only when every file was written).
    void showSaveEnded(const std::string& words);
    // The field being edited is committed first.
    void save();
    void revert();
    // Asks for a picture file; a readable picture becomes the edited one once decoded.
    void loadPictureFile();
    // 0 General, 1 Picture.
    void showPage(int page);
    int page() const;
    void reloadTheme() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void m_logPlaces();
    QWidget* m_buildHeader();
    QWidget* m_buildPages();
    void m_commit(SuggestionField* field);
    void m_commitFocusedField();
    void m_pictureChanged(std::vector<std::uint8_t> jpeg);
    bool m_editable() const;
    bool m_streaming() const;

    std::weak_ptr<Controller::Editor::ArtistDetailsModel> m_editor;
    Links m_links;
    BackgroundView* m_header = nullptr;
    BackgroundView* m_main = nullptr;
    AspectFillImageView* m_background = nullptr;
    AspectFillImageView* m_headerImage = nullptr;
    QLabel* m_headerName = nullptr;
    IconButton* m_close = nullptr;
    SegmentedControl* m_pageSelector = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_sortNameLabel = nullptr;
    SuggestionField* m_name = nullptr;
    SuggestionField* m_sortName = nullptr;
    ImageWell* m_picture = nullptr;
    QPushButton* m_pictureChange = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_revert = nullptr;
    SaveProgressOverlay* m_progress = nullptr;
};

}  // namespace Corvelane::Ui
