// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's transport bar: the playback buttons and the lock (whose click stops), the
// playing track's cover, favourite, title, album, composer and artists with its technical
// line, the position slider between the two time texts, the play queue, history, waveform
// and mini-player buttons, and the volume area with the output device. It is the bridge's
// view while the main window shows and is built once with the window's root view; its info
// line shows in a box over the bottom of the area above it. Main thread.

#include "ui/player/TransportControls.h"

#include <functional>

#include <QPointer>

namespace Corvelane::Ui {

// The sizes the bar's texts and rows take, normal or large ("UseLargeFont").
struct TransportBarMetrics {
    double titleSize, linkSize, techSize, timeSize, deviceSize, volumeSize;
    int titleTop, favoriteToTitle, albumHeight, artistsTop, artistsHeight, techTop;
};
TransportBarMetrics transportBarMetrics(bool largeFont);
const std::vector<ControlTooltip>& transportBarTooltips();

class TransportInfoLineContainer;

class TransportBar final : public TransportControls {
public:
    explicit TransportBar(std::shared_ptr<TransportActions> actions, QWidget* parent = nullptr);

    // The info line's box floats over the area (a sibling of the bar): its bottom 10 above
    // the area's, its sides those of the position slider. Until then the line is not shown.
    void placeInfoLineAbove(QWidget* area);
    // The player's state or the enabled actions changed: the menus follow.
    std::function<void()> stateChanged = [] {};

    // The controls a script may click, named.
    std::vector<QWidget*> namedControls() const;

    void reloadTheme() override;
    void showPlayState(int state, int enabledMask) override;
    void setTransportEnabled(int mask) override;
    void showInfoLine(const std::optional<std::string>& text) override;
    std::string infoLine() const override;
    void setTrackTitle(const std::string& title) override;
    void setPositionText(const std::string& text) override;
    // The last of the track's lines the bridge writes: with the debug log on, the lines'
    // places in the window are logged then.
    void setArtistLinks(const std::vector<Data::LinkItem>& links) override;

protected:
    void colourTexts() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The volume settings button shows while the pointer is over the volume slider's band or
    // the keyboard is in the bar, where Tab then reaches it.
    void m_showVolumeSettings();
    bool m_keyboardInBar() const;
    // The box follows the area, the bar and the slider, and is as high as its wrapped line.
    void m_placeInfoLine();

    TransportInfoLineContainer* m_infoBox = nullptr;
    QPointer<QWidget> m_infoArea;
    // With the debug log on, the title and the elapsed time are logged as they change, for
    // the scripts that watch the bar on a display.
    bool m_logTexts = false;
    bool m_pointerOverVolume = false;
};

}  // namespace Corvelane::Ui
