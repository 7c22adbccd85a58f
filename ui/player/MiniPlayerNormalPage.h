// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mini player's normal page: the cover, the track's title, album, composer and artists in
// large type, the transport buttons with the favourite, the position slider between its two
// times, the volume slider with the mute button, the page's own info line and the menu that
// adds the playing track to a playlist. Main thread.

#include "ui/player/TransportControls.h"

class QMenu;

namespace Corvelane::Ui {

class MiniPlayerPlusButton;

// Sizes by "UseLargeFont": the title, the album, the composer and artists, the times, the
// volume text and the info line; the line heights.
struct MiniPlayerNormalMetrics {
    double titleSize, albumSize, artistsSize, timeSize, volumeSize, infoSize;
    int lineHeight;
};
MiniPlayerNormalMetrics miniPlayerNormalMetrics(bool largeFont);

class MiniPlayerNormalPage final : public TransportControls {
public:
    explicit MiniPlayerNormalPage(std::shared_ptr<TransportActions> actions, QWidget* parent = nullptr);
    void reloadTheme() override;
    std::vector<QWidget*> namedControls() const;

protected:
    void colourTexts() override;

private:
    void m_logMenu(QMenu& menu);

    QPushButton* m_more = nullptr;
    MiniPlayerPlusButton* m_plus = nullptr;
};

}  // namespace Corvelane::Ui
