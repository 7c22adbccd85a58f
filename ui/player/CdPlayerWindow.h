// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD player window of the integrated mode: a small skinned window with drawn transport
// buttons, a rotary volume knob in its socket, the track's lines, the times and the formats,
// all in the display's light blue. It is a transport view like the others; the integrated
// mode it belongs to has no source on this system, so nothing opens it yet. Main thread.

#include "ui/player/TransportControls.h"

#include <QColor>

namespace Corvelane::Ui {

class RotatingKnob;

// The bitmap a button of the window shows, by its transport style, its state (on) and whether
// it is held down; null for a style it has none for.
const char* cdButtonImage(std::uint64_t style, bool on, bool pressed);

// The knob after `setVolumeControl` with the output's volume control bits: hidden without a
// control; else red for bit 1, blue for bit 2, green for bit 4 (the software volume), or the
// image it had.
struct CdKnob {
    bool shown;
    const char* socket;
    const char* knob;
};
CdKnob cdKnobFor(unsigned kindBits, const char* current);

// The window's colours.
QColor cdDisplayColour();
QColor cdDraggingColour();
QColor cdDecibelColour();

class CdPlayerWindow final : public TransportControls {
public:
    explicit CdPlayerWindow(std::shared_ptr<TransportActions> actions);

    void setVolumeControl(unsigned kindBits);
    const char* knobImage() const { return m_knobImage; }
    bool knobShown() const;

    void reloadTheme() override;
    void showInfoLine(const std::optional<std::string>& text) override;
    std::string infoLine() const override;
    void setVolumeValue(double value, double barValue) override;
    void setVolumeEnabled(bool enabled) override;
    void setTrackTitle(const std::string& title) override;

protected:
    void colourTexts() override;
    void drawView(QPainter& painter) override;

private:
    RotatingKnob* m_knob = nullptr;
    QLabel* m_socket = nullptr;
    QLabel* m_modeTitle = nullptr;
    const char* m_knobImage = "CvlUltra_PlayerWin_volume_knob_blue";
};

}  // namespace Corvelane::Ui
