// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metadata panel for one album: a header (cover over a blurred copy of it, title,
// artists, close), three pages on a segmented control (General: title, sort title, artists,
// label, release date, rating; Artwork: the cover well and a button that loads a picture
// file; Information: what the library measured of it), and Save and Revert while something
// counts as changed. The panel keeps no values of its own: every committed field goes to the album
// editor, which tells the panel to show its values again. Main thread.

#include "ui/kit/View.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presenters/metadata/MetadataSuggestions.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace Corvelane::Controller::Editor {
class AlbumDetailsModel;
}

namespace Corvelane::Ui {

class ArtistsListView;
class AspectFillImageView;
class BackgroundView;
class IconButton;
class ImageWell;
class OpenPanel;
class RatingLevelControl;
class SaveProgressOverlay;
class SegmentedControl;
class SuggestionField;

class AlbumPanel final : public QWidget, public ThemeFollower {
public:
    struct Links {
        std::function<void()> closePanel;
        // The library's artists for the typed text (at most 50).
        std::function<std::vector<Controller::Editor::SuggestionItem>(const std::string& typed)> artistSuggestions;
        // The chooser the artwork page's load button opens.
        std::function<std::unique_ptr<OpenPanel>()> openPanel;
    };

    // Follows `editor`'s refreshes from now on (the editor is held weakly) and shows it.
    AlbumPanel(const std::shared_ptr<Controller::Editor::AlbumDetailsModel>& editor, Links links,
               QWidget* parent = nullptr);
    ~AlbumPanel() override;
    // Lets go of the editor, which shows in another view from now on.
    void detach();

    // Every control from the editor's values.
    void fill();
    void showSaveButtons();
    // The field being edited is committed first.
    void save();
    void revert();
    // The ring over the panel while a save runs, or none.
    void showSaveProgress(std::optional<float> progress);
    // A save ended: what a reader hears of it ("Saved" only when every file was written).
    void showSaveEnded(const std::string& words);
    // The ReplayGain recompute button, idle or busy with the album's progress.
    void showReplayGainButton();
    // Asks for a picture file; a readable picture becomes the edited cover once decoded.
    void loadArtworkFile();
    // 0 General, 1 Artwork, 2 Information.
    void showPage(int page);
    int page() const;
    void reloadTheme() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void m_logPlaces();
    void m_commitFocusedField();
    void m_commit(SuggestionField* field);

    std::weak_ptr<Controller::Editor::AlbumDetailsModel> m_editor;
    Links m_links;
    BackgroundView* m_header = nullptr;
    BackgroundView* m_main = nullptr;
    AspectFillImageView* m_background = nullptr;
    AspectFillImageView* m_cover = nullptr;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_headerArtists = nullptr;
    IconButton* m_close = nullptr;
    SuggestionField* m_title = nullptr;
    SuggestionField* m_sortTitle = nullptr;
    SuggestionField* m_label = nullptr;
    SuggestionField* m_releaseDate = nullptr;
    RatingLevelControl* m_rating = nullptr;
    ArtistsListView* m_artists = nullptr;
    std::vector<QLabel*> m_labels;
    QLabel* m_techInfo = nullptr;
    QLabel* m_duration = nullptr;
    QLabel* m_trackCount = nullptr;
    QLabel* m_replayGain = nullptr;
    QLabel* m_peak = nullptr;
    QLabel* m_dynamicRange = nullptr;
    QLabel* m_dr = nullptr;
    QPushButton* m_recompute = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_revert = nullptr;
    SegmentedControl* m_pageSelector = nullptr;
    QStackedWidget* m_pages = nullptr;
    ImageWell* m_artwork = nullptr;
    QPushButton* m_artworkChange = nullptr;
    SaveProgressOverlay* m_progress = nullptr;
};

}  // namespace Corvelane::Ui
