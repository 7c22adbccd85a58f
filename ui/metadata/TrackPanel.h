// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metadata panel for one track or several: a header (cover over a blurred copy of it,
// title, album, artists, previous and next, close), three pages (General, Extended, File) on
// a segmented control, and Save and Revert while something counts as changed. The panel
// keeps no values of its own: every committed field goes to the track editor, which writes
// every control back. Main thread.

#include "presenters/metadata/MetadataSuggestions.h"
#include "presenters/metadata/TrackMetadataPresenter.h"
#include "ui/kit/View.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QAbstractButton;
class QPushButton;
class QStackedWidget;

namespace Corvelane::Ui {

class ArtistsListView;
class AspectFillImageView;
class BackgroundView;
class IconButton;
class RatingLevelControl;
class SaveProgressOverlay;
class SegmentedControl;
class SuggestionField;

class TrackPanel final : public QWidget, public Controller::TrackPanelView, public ThemeFollower {
public:
    struct Links {
        // The close button: closes the panel once unsaved edits are settled.
        std::function<void()> closePanel;
        // The library's completions of `kind` for the typed text (at most 50).
        std::function<std::vector<Controller::Editor::SuggestionItem>(std::uint32_t kind, const std::string& typed)>
            suggestions;
        // Shows the file at the path in the file manager.
        std::function<void(const std::string& path)> revealFile;
        // A save's message in a popup.
        std::function<void(const std::string& text)> showMessage;
    };

    // Binds itself as `editor`'s view (which fills it at once) and lets go of it when it goes;
    // the editor is held weakly.
    TrackPanel(const std::shared_ptr<Controller::TrackMetadataPresenter>& editor, Links links,
               QWidget* parent = nullptr);
    ~TrackPanel() override;
    // Lets go of the editor, which shows in another view from now on; the panel does nothing
    // more.
    void detach();

    void showSaveButtons(bool shown, int noSaveConstraintPriority) override;
    void showSaveProgress(std::optional<float> progress) override;
    void showMessage(const std::string& text) override;
    void showSaveReport(const std::string& text) override;
    void showSaveEnded(const std::string& words) override;
    void fill(const Controller::TrackPanelContents& contents) override;
    void showReplayGainButton(const Controller::ReplayGainButtonState& state) override;
    void reloadTheme() override;

    // Save and Revert: the field being edited is committed first, its suggestions closed.
    void save();
    void revert();
    // The page shown: 0 General, 1 Extended, 2 File.
    int page() const;
    void showPage(int page);
    // Where the keyboard goes when the panel opens: the title for one editable track, the
    // grouping for several, nothing for a track that cannot be edited.
    QWidget* initialFocus() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_buildHeader();
    QWidget* m_buildPages();
    QWidget* m_buildFooter();
    // The field of control `index` of the panel's table was committed.
    // While `typing`, a refused value is left as typed.
    void m_commit(std::size_t index, SuggestionField* field, bool typing);
    void m_commitFocusedField();
    void m_releaseKeyboard();
    void m_logPlaces();
    void m_addArtist(const Controller::ArtistIdCard& card);
    void m_changeArtistAt(std::size_t index, const Controller::ArtistIdCard& card);
    void m_layoutHeader();

    std::weak_ptr<Controller::TrackMetadataPresenter> m_editor;
    Links m_links;
    Controller::TrackPanelContents m_shown;
    // What the header's title, album and artists lines hold before they are cut to their width.
    QString m_titleText, m_albumText, m_artistsText;
    // The controls by the table's order.
    std::vector<SuggestionField*> m_fields;
    std::vector<QLabel*> m_labels;
    std::vector<QLabel*> m_values;
    RatingLevelControl* m_rating = nullptr;
    ArtistsListView* m_artists = nullptr;
    BackgroundView* m_header = nullptr;
    BackgroundView* m_main = nullptr;
    AspectFillImageView* m_background = nullptr;
    AspectFillImageView* m_cover = nullptr;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_headerAlbum = nullptr;
    QLabel* m_headerArtists = nullptr;
    IconButton* m_previous = nullptr;
    IconButton* m_next = nullptr;
    IconButton* m_close = nullptr;
    SegmentedControl* m_pageSelector = nullptr;
    // Why some or all of the selection cannot be edited; hidden when all of it can.
    QLabel* m_notice = nullptr;
    // What the last save did, when it left tracks as announced.
    QLabel* m_saveReport = nullptr;
    QStackedWidget* m_pages = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_revert = nullptr;
    // The editor's folder button: shows the file where the file manager keeps it.
    QAbstractButton* m_showInFiles = nullptr;
    QPushButton* m_recompute = nullptr;
    SaveProgressOverlay* m_progress = nullptr;
    QWidget* m_footer = nullptr;
};

}  // namespace Corvelane::Ui
