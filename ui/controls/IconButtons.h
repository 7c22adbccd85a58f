// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The buttons drawn from one piece of artwork scaled into their bounds: the transport bar's, the
// volume area's, the mini player's and the header's. No bezel and no title is drawn (the title
// stays the button's accessible text). Every face gets the dark-mode switch, the enabled state,
// held down as pressed and, where the artwork has one, its active look; a value of a button's own
// that picks the artwork repaints it when set. Main thread.

#include "ui/kit/Button.h"

#include <cstdint>
#include <string>

namespace Corvelane::Ui {

// When a plain icon button shows its drawing's active look.
enum class ActiveLook { none, whenOn, always };

// One drawing of the registry: the volume minus and plus, the waveform toggle, the volume
// settings, the output selection, the mini player's buttons, the header's page toggles.
class IconButton : public Button {
public:
    IconButton(const char* drawing, ActiveLook active, ButtonType type, QWidget* parent = nullptr);
    QSizeF intrinsicSize() const override;
    // What the next paint asks the artwork for.
    virtual std::optional<Artwork::Face> face() const;

protected:
    void drawButton(QPainter& painter) override;

private:
    const char* m_drawing;
    ActiveLook m_active;
};

// The history clock of the transport bar and the header: pressed while held, active while on.
class TransportHistoryButton final : public IconButton {
public:
    explicit TransportHistoryButton(ButtonType type, QWidget* parent = nullptr);
    std::optional<Artwork::Face> face() const override;
};

// The settings' button that opens the credits: the artwork alone, pressed while held.
class CreditsButton final : public IconButton {
public:
    explicit CreditsButton(QWidget* parent = nullptr);
};

// By its style: 1 play, 2 pause, 4 previous, 5 next, 6 shuffle, 7 repeat (integerState 0 off,
// 1 all, 2 one); any other draws nothing.
class TransportButton final : public IconButton {
public:
    explicit TransportButton(QWidget* parent = nullptr);
    std::uint64_t transportButtonStyle() const { return m_style; }
    void setTransportButtonStyle(std::uint64_t style);
    std::int64_t integerState() const { return m_integerState; }
    void setIntegerState(std::int64_t state);
    QSizeF intrinsicSize() const override { return {22, 22}; }
    std::optional<Artwork::Face> face() const override;

private:
    std::uint64_t m_style = 1;
    std::int64_t m_integerState = 0;
};

// The outline heart, filled while on.
class TransportFavoriteButton final : public IconButton {
public:
    explicit TransportFavoriteButton(QWidget* parent = nullptr);
    std::optional<Artwork::Face> face() const override;
};

// Sound on shows the speaker; muted the crossed speaker in its active look.
class TransportSpeakerButton final : public IconButton {
public:
    explicit TransportSpeakerButton(QWidget* parent = nullptr);
    bool isActive() const { return m_soundOn; }
    void setActive(bool soundOn);
    std::optional<Artwork::Face> face() const override;

private:
    bool m_soundOn = true;
};

// The transport lock: locked and active while on.
class TransportLockButton final : public IconButton {
public:
    explicit TransportLockButton(QWidget* parent = nullptr);
    std::optional<Artwork::Face> face() const override;
};

// The play queue icon (active while on) with the count of the tracks still to play cut into
// its lower right corner: the number below 1000, else the thousands with "k".
class TransportPlayQueueButton final : public IconButton {
public:
    explicit TransportPlayQueueButton(QWidget* parent = nullptr);
    std::uint64_t remainingTracks() const { return m_remaining; }
    void setRemainingTracks(std::uint64_t count);
    // The text the count shows.
    static std::string countText(std::uint64_t count);

protected:
    void drawButton(QPainter& painter) override;

private:
    std::uint64_t m_remaining = 0;
};

// The gear of a settings section: dimmed while locked, even while the button itself is enabled
// and clickable; never active.
class SettingsOpenButton final : public IconButton {
public:
    explicit SettingsOpenButton(QWidget* parent = nullptr);
    bool unlocked() const { return m_unlocked; }
    void setUnlocked(bool on);
    std::optional<Artwork::Face> face() const override;

private:
    bool m_unlocked = false;
};

// The mini player's plus: the volume plus artwork with the pressed look at rest and the plain
// look while held, the other way round from the transport's volume buttons.
class MiniPlayerPlusButton final : public IconButton {
public:
    explicit MiniPlayerPlusButton(QWidget* parent = nullptr);
    std::optional<Artwork::Face> face() const override;
};

// The header's back and forward chevrons.
class NavBackFwButton final : public IconButton {
public:
    NavBackFwButton(bool isPrevious, QWidget* parent = nullptr);
    std::optional<Artwork::Face> face() const override;

private:
    bool m_previous;
};

// The header's settings button: its gear active while on.
class HeaderSettingsButton final : public IconButton {
public:
    explicit HeaderSettingsButton(QWidget* parent = nullptr);
    std::optional<Artwork::Face> face() const override;
};

}  // namespace Corvelane::Ui
