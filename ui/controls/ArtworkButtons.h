// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The buttons and small views that draw nothing but one artwork over their bounds: the settings
// windows', the sidebar's, the playlists pane's, the stacked pages', the album rows' and tiles',
// the header's and the metadata editor's, the logos. Each kind differs only in the drawing it
// asks for, the frame it passes and where its pressed and active flags come from; the choice is
// one pure function (artworkFace), read at every paint, so a theme switch shows at the next one.
// Main thread.

#include "ui/kit/Button.h"
#include "ui/kit/View.h"

#include <QColor>
#include <QPointF>

#include <cstdint>
#include <optional>

namespace Corvelane::Ui {

enum class ArtworkKind {
    // Settings windows, sidebar and stacked pages.
    settingsTriangle, generalSettings, headerVignettes, settingsClose, sourceListAccessory, settingsLock,
    playlistsDelete, miniPlayerMore, settingsAudioDetails, settingsPlus, stackMore, removeShortcut,
    playlistsOpenFilter,
    // Pages, album rows and tiles, the playlists pane.
    nextAlbums, prevAlbums, similarArtists, leaflet, metadataFolderOpen, stackShuffle, stackPlay, playsWithSmall,
    stackFavorite, favorite, more, playlistsPane, albumMore, albumFavorite,
    // Header, playlists panel, play queue, metadata editor.
    headerSearchHistory, headerList, headerSort, headerFilter, navBack, navForward, metadataOpen, metadataDisclosure,
    playQueuePrune, playlistsMore, playlistsShortcut, playlistsAddSmart, playlistsAddFolder, playlistsAddNormal, playlistsClose,
    checkUpdates, headerSearch,
    // Buttons and logos.
    filter, reload, filterValues, settingsDisclosure, settingsOnOff, playsWith, picto, signalAuditLogo, corvelaneLogo,
};
inline constexpr int kArtworkKindCount = int(ArtworkKind::corvelaneLogo) + 1;

// The name the kind goes by in layouts and tests ("CVLMiniPlayerMoreButton" is "miniPlayerMore").
const char* artworkKindName(ArtworkKind kind);

// What a kind's face depends on: the control's bounds and state, and the values of its own.
struct ArtworkState {
    Artwork::Rect bounds;
    bool darkMode = true;
    bool largeFont = false;
    bool enabled = true;
    bool highlighted = false;
    int state = 0;  // 1 on, 0 off, -1 mixed
    // The kinds' own values (each reads only its own).
    bool isRotated = false, isInactive = false;   // settingsTriangle
    bool selected = false, rootItem = false;      // sourceListAccessory
    std::int64_t iconType = 0;                    // sourceListAccessory
    bool isPlaying = false;                       // settingsLock
    bool isMinus = false;                         // settingsPlus
    bool isRight = false, isDocked = false;       // playlistsPane
    bool favoriteFlag = false;                    // albumFavorite
    std::uint32_t activeFilters = 0;              // headerFilter
    bool active = false;                          // headerSearch
};

// The drawing, frame and flags the kind asks for in that state.
Artwork::Face artworkFace(ArtworkKind kind, const ArtworkState& state);

// The filter count's badge: its text colour (on: controlHighlighted, held down: control, else
// text) and its text's origin in y-up bounds (5 right of the centre line, 6 above the bottom plus
// the font's negative descender).
QColor headerFilterBadgeColour(int state, bool highlighted);
QPointF headerFilterBadgeOrigin(const Artwork::Rect& bounds, double descender);

class ArtworkButton : public Button {
public:
    explicit ArtworkButton(ArtworkKind kind, QWidget* parent = nullptr);
    ArtworkKind kind() const { return m_kind; }

    // The kinds' own values; those the layouts set once take effect at the next paint, the
    // others repaint when set.
    ArtworkState values;
    void setSelected(bool on);           // repaints
    void setFavorite(bool on);           // repaints
    void setActiveFilters(std::uint32_t count);  // repaints
    std::uint32_t activeFilters() const { return values.activeFilters; }

    Artwork::Face face() const;
    QSizeF intrinsicSize() const override;
    double firstBaseline() const override;

protected:
    void drawButton(QPainter& painter) override;

private:
    ArtworkKind m_kind;
};

// A side panel header's drawn button (dock, close), 24 x 22, out of the keyboard's way; `label`
// is not painted: it is what a reader hears of it.
ArtworkButton* makePanelHeaderButton(ArtworkKind kind, const QString& label, QWidget* parent);

// The views of the family: the settings triangle, the logos, the filter values' glass.
class ArtworkView : public View {
public:
    explicit ArtworkView(ArtworkKind kind, QWidget* parent = nullptr);
    ArtworkKind kind() const { return m_kind; }
    ArtworkState values;
    Artwork::Face face() const;

protected:
    void drawView(QPainter& painter) override;

private:
    ArtworkKind m_kind;
};

// Answered by the window's root view: a click on the header's search background starts a search.
class SearchStarter {
public:
    virtual ~SearchStarter() = default;
    virtual void startSearch(QWidget* sender) = 0;
};

// The background of the header's search field: the search artwork, in its active look exactly
// while the global search page shows, ringed while the field in it has the keyboard (the field
// draws no frame of its own). A click on it asks the nearest SearchStarter up the parents.
class HeaderSearchView final : public ArtworkView {
public:
    explicit HeaderSearchView(QWidget* parent = nullptr);
    bool isActive() const { return values.active; }
    // Repaints only when the value changes.
    void setActive(bool on);

protected:
    void drawView(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Whether the keyboard is in the field, as last drawn.
    bool m_ringed = false;
};

}  // namespace Corvelane::Ui
