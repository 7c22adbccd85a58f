// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The box under the playlists outline: the selected playlist's name, picture, information line
// and description, with its shortcut and delete buttons, folded away by its expand button. It
// shows what the presenter computes for the selection (`selectedBoxState`) and hands every edit
// back to the presenter. Main thread.

#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QAbstractButton;

namespace Corvelane::Ui {

class Button;
class TextView;

// The bytes of a picture file the user chose; none when it cannot be read or is larger than
// any picture worth storing (`kPictureFileLimit`), so that a wrong choice is never read whole
// into memory.
inline constexpr std::uint64_t kPictureFileLimit = 64ull * 1024 * 1024;
std::optional<std::vector<std::uint8_t>> readPictureFile(const std::string& path);

class SelectedPlaylistBoxView final : public QWidget {
public:
    explicit SelectedPlaylistBoxView(QWidget* parent = nullptr);

    void setPresenter(std::weak_ptr<Playlists::PlaylistsPanelPresenter> presenter);
    // The node the box stands for (the selection's row of the outline); none without one.
    std::function<std::optional<Playlists::PlaylistTreeNode>()> selectedNode;
    // The filter button of a smart playlist: the window's filters editor shows (where it was
    // last docked) unless it shows already.
    std::function<void()> showFiltersEditor;
    // Where the keyboard goes when the box is filled for a playlist.
    std::function<void()> focusOutline;

    // Refills the box for the presenter's selection; a pending creation keeps the editor.
    void reload();
    // The line of the playlist's count and length alone.
    void showInfo(const std::string& info, bool shown);
    // The box as the editor of a playlist being created under `title`.
    void showNewPlaylist(const std::string& title, std::size_t trackCount, double seconds);
    // Opens or folds the editor; `remember` stores the choice for the next start.
    void setExpanded(bool expanded, bool remember);
    bool expanded() const;
    // A picture chosen for the selected playlist (encoded bytes of any format the image
    // reader takes); empty clears it.
    void choosePicture(const std::vector<std::uint8_t>& bytes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Playlists::PlaylistsPanelPresenter> m_locked() const { return m_presenter.lock(); }
    void m_apply(const Playlists::SelectedPlaylistBoxState& state);
    void m_showPicture(const std::vector<std::uint8_t>& bytes);
    void m_nameEdited();
    void m_descriptionEdited();
    void m_pickPictureFile();
    void m_logState();

    std::weak_ptr<Playlists::PlaylistsPanelPresenter> m_presenter;
    Button* m_expandButton = nullptr;
    QWidget* m_editor = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_picture = nullptr;
    QPushButton* m_changePicture = nullptr;
    QLabel* m_info = nullptr;
    TextView* m_description = nullptr;
    QWidget* m_descriptionScroll = nullptr;
    Button* m_shortcut = nullptr;
    QAbstractButton* m_delete = nullptr;
    QAbstractButton* m_filterEditor = nullptr;
    std::string m_shownName;
    std::string m_shownDescription;
    bool m_hasPicture = false;
    bool m_filling = false;
    std::string m_logged;
};

}  // namespace Corvelane::Ui
