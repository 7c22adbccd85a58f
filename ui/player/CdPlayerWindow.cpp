// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/CdPlayerWindow.h"

#include "ui/controls/IconButtons.h"
#include "ui/controls/MultipleLinksTextField.h"
#include "ui/controls/ScrollingTextField.h"
#include "ui/controls/PositionSlider.h"
#include "ui/controls/VolumeControls.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/Look.h"
#include "ui/player/TransportActions.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace Corvelane::Ui {

// Builds a frameless player window around the widgets its base class holds, and paints its buttons
// and knob in code instead of loading pictures. cdButtonImage and cdKnobFor choose image names,
// and drawCdKey and knobPixmap then search those names for parts such as "_play_" or "red", so
// renaming a string changes what is painted. Clicks on the stop key and turns of the knob go out
// through the shared TransportActions. The volume, title and colour setters work the other way and
// bring state into the widgets.
const char* cdButtonImage(std::uint64_t style, bool on, bool pressed)
{
    // Styles 1 to 5 ignore `on`: their resting name ends in "_on", which drawCdKey does not treat
    // as lit. Only 6 and 7 show a state, and holding one looks the same as having it on: style 6
    // with on false and pressed true gives shuffle_on.
    switch (style) {
    case 1: return pressed ? "CvlUltra_PlayerWin_play_pressed" : "CvlUltra_PlayerWin_play_on";
    case 2: return pressed ? "CvlUltra_PlayerWin_pause_pressed" : "CvlUltra_PlayerWin_pause_on";
    case 3: return pressed ? "CvlUltra_PlayerWin_stop_pressed" : "CvlUltra_PlayerWin_stop_on";
    case 4: return pressed ? "CvlUltra_PlayerWin_prev_pressed" : "CvlUltra_PlayerWin_prev_on";
    case 5: return pressed ? "CvlUltra_PlayerWin_next_pressed" : "CvlUltra_PlayerWin_next_on";
    case 6: return pressed || on ? "CvlUltra_PlayerWin_shuffle_on" : "CvlUltra_PlayerWin_shuffle_off";
    case 7: return pressed || on ? "CvlUltra_PlayerWin_repeat_on" : "CvlUltra_PlayerWin_repeat_off";
    default: return nullptr;
    }
}

// The lowest set bit wins, so bits 6 (2 and 4) give blue. Bits outside the low three, such as 8,
// show the knob with `current`. That pointer is handed back uncopied, so its string must outlive
// the result.
CdKnob cdKnobFor(unsigned bits, const char* current)
{
    if (bits == 0) return {false, "CvlUltra_PlayerWin_volume_hole_off", current};
    const char* knob = (bits & 1)   ? "CvlUltra_PlayerWin_volume_knob_red"
                       : (bits & 2) ? "CvlUltra_PlayerWin_volume_knob_blue"
                       : (bits & 4) ? "CvlUltra_PlayerWin_volume_knob_green"
                                    : current;
    return {true, "CvlUltra_PlayerWin_volume_hole", knob};
}

QColor cdDisplayColour()
{
    // The float divisors keep the fractions; with integers 120 / 255 would be 0. Here it is about
    // 0.47.
    return QColor::fromRgbF(120 / 255.0f, 207 / 255.0f, 1.0f);
}

QColor cdDraggingColour()
{
    return QColor::fromRgbF(0.0f, 0.6f, 0.2f);
}

QColor cdDecibelColour()
{
    return QColor::fromRgbF(86 / 255.0f, 97 / 255.0f, 105 / 255.0f);
}

namespace {

// The drawn face of a bitmap: a dark key with its symbol, lit while on or held.
void drawCdKey(QPainter& painter, const QRectF& r, const char* image)
{
    // An unknown style arrives as null, which strstr must not be given; the key is then left
    // unpainted.
    if (!image) return;
    // Tests for "shuffle_on" and "repeat_on" in full, because a plain "_on" would also light play,
    // pause and the other keys at rest.
    const bool lit = std::strstr(image, "_pressed") || std::strstr(image, "shuffle_on") || std::strstr(image, "repeat_on");
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 44, 48), 1));
    painter.setBrush(lit ? QColor(60, 90, 110) : QColor(24, 26, 28));
    // One pixel in on each side, so the outline is not cut off at the widget's edge.
    painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cdDisplayColour());
    const QPointF c = r.center();
    // Half the symbol's height, taken from the shorter side: a 40 × 28 key gives 28 * 0.22 = 6.16,
    // a symbol about 12 pixels high.
    const double s = std::min(r.width(), r.height()) * 0.22;
    const auto triangle = [&](double x, bool right) {
        // The sign of d turns the triangle round: its base stands at x - d and its tip at x + d.
        const double d = right ? s : -s;
        const QPointF pts[] = {{x - d, c.y() - s}, {x - d, c.y() + s}, {x + d, c.y()}};
        painter.drawPolygon(pts, 3);
    };
    if (std::strstr(image, "_play_")) triangle(c.x(), true);
    else if (std::strstr(image, "_pause_")) {
        // The two bars cover -s to -0.3s and 0.3s to s about the centre, leaving a gap of 0.6s.
        painter.drawRect(QRectF(c.x() - s, c.y() - s, s * 0.7, 2 * s));
        painter.drawRect(QRectF(c.x() + s * 0.3, c.y() - s, s * 0.7, 2 * s));
    } else if (std::strstr(image, "_stop_")) painter.drawRect(QRectF(c.x() - s, c.y() - s, 2 * s, 2 * s));
    else if (std::strstr(image, "_prev_")) {
        // The triangle moves 0.4s to the left and covers -1.4s to 0.6s; the bar at -2s to -1.6s
        // then stands clear of its tip. The next key mirrors these numbers.
        triangle(c.x() - s * 0.4, false);
        painter.drawRect(QRectF(c.x() - 2 * s, c.y() - s, s * 0.4, 2 * s));
    } else if (std::strstr(image, "_next_")) {
        triangle(c.x() + s * 0.4, true);
        painter.drawRect(QRectF(c.x() + 1.6 * s, c.y() - s, s * 0.4, 2 * s));
    } else {
        // Shuffle and repeat: their word on the key.
        painter.setPen(lit ? cdDisplayColour() : QColor(70, 90, 100));
        QFont f = painter.font();
        f.setPointSizeF(pointSizeFor(8));
        painter.setFont(f);
        painter.drawText(r, Qt::AlignCenter, std::strstr(image, "shuffle") ? QStringLiteral("SHUF") : QStringLiteral("REP"));
    }
}

// The knob's picture in its colour.
QPixmap knobPixmap(const char* image)
{
    QPixmap pixmap(90, 90);
    // A new pixmap's content is undefined, so it must be cleared before the round knob is drawn;
    // the corners stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Any name without "red" or "green" gets the blue knob, the starting image included.
    const QColor colour = std::strstr(image, "red")     ? QColor(200, 50, 40)
                          : std::strstr(image, "green") ? QColor(40, 170, 80)
                                                        : QColor(50, 110, 200);
    p.setBrush(QColor(30, 32, 34));
    p.setPen(QPen(colour, 3));
    p.drawEllipse(QRectF(6, 6, 78, 78));
    p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap));
    // The pointer mark, at twelve o'clock in the unturned picture.
    p.drawLine(QPointF(45, 14), QPointF(45, 30));
    return pixmap;
}

// A transport button of the window: its bitmap by style, state and press.
class CdKeyFace final : public QObject {
public:
    // The button is the parent, so it deletes its face with itself; that is why the constructor of
    // the window can create faces without keeping them.
    CdKeyFace(TransportButton* button) : QObject(button), m_button(button) { button->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Other events pass on untouched, so clicks and hovering still reach the button.
        if (event->type() != QEvent::Paint) return false;
        QPainter painter(m_button);
        drawCdKey(painter, m_button->rect(), cdButtonImage(m_button->transportButtonStyle(), m_button->state() == 1,
                                                          m_button->isDown()));
        // Ends the paint event here; otherwise the button would draw its own look over the key.
        return true;
    }

private:
    TransportButton* m_button;
};

}  // namespace

// The base constructor must have made the shared widgets (m_cover, m_title, m_prev and so on),
// since they are placed here without null checks. colourTexts also needs m_modeTitle, so it must
// not run before that label exists.
CdPlayerWindow::CdPlayerWindow(std::shared_ptr<TransportActions> actions)
    : TransportControls(std::move(actions), Theme::Colour::transportBackground, nullptr)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("cdPlayerWindow"));
    exposeAccessibleWindow(*this);
    setWindowTitle(QStringLiteral("Corvelane Forge CD Player"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    m_modeTitle = new QLabel(QStringLiteral("Music Integrated Mode"), this);
    m_modeTitle->setObjectName(QStringLiteral("iTunesTitleLabel"));
    column->addWidget(m_modeTitle);
    auto* row = new QHBoxLayout;
    m_cover->setFixedSize(96, 96);
    row->addWidget(m_cover);
    auto* display = new QVBoxLayout;
    display->addWidget(m_title);
    display->addWidget(m_album);
    auto* artists = new QHBoxLayout;
    artists->addWidget(m_composer);
    artists->addWidget(m_artists, 1);
    display->addLayout(artists);
    display->addWidget(m_techInfo);
    display->addWidget(m_deviceRate);
    auto* times = new QHBoxLayout;
    times->addWidget(m_position);
    times->addWidget(m_positionSlider, 1);
    times->addWidget(m_duration);
    display->addLayout(times);
    row->addLayout(display, 1);
    // The knob in its socket, 90 × 90.
    auto* knobBox = new QWidget(this);
    knobBox->setFixedSize(96, 110);
    auto* knobGrid = new QGridLayout(knobBox);
    knobGrid->setContentsMargins(0, 0, 0, 0);
    m_socket = new QLabel(knobBox);
    m_socket->setObjectName(QStringLiteral("volumeControlHole"));
    m_knob = new RotatingKnob(knobBox);
    m_knob->setObjectName(QStringLiteral("audioVolumeSlider"));
    m_knob->setFixedSize(90, 90);
    // Turning the knob only asks for a volume; setVolumeValue is the way a value comes back to it.
    // The knob belongs to this window, so the captured `this` outlives it.
    m_knob->knobTurned = [this](float value) { this->actions().changeVolume(value); };
    // Socket and knob share one grid cell. The knob was created later, so it lies on top.
    knobGrid->addWidget(m_socket, 0, 0, Qt::AlignCenter);
    knobGrid->addWidget(m_knob, 0, 0, Qt::AlignCenter);
    knobGrid->addWidget(m_volumeText, 1, 0, Qt::AlignCenter);
    row->addWidget(knobBox);
    column->addLayout(row);
    auto* keys = new QHBoxLayout;
    for (TransportButton* b : {m_prev, m_playPause, m_next, m_shuffle, m_loop}) {
        b->setFixedSize(40, 28);
        new CdKeyFace(b);
        keys->addWidget(b);
    }
    // The stop key: the lock's button, drawn as the stop bitmap.
    auto* stop = new TransportButton(this);
    stop->setObjectName(QStringLiteral("stopButton"));
    // Style 3 makes cdButtonImage return the stop names.
    stop->setTransportButtonStyle(3);
    stop->setFixedSize(40, 28);
    new CdKeyFace(stop);
    connect(stop, &QAbstractButton::clicked, this, [this] { this->actions().stop(); });
    // Index 2 puts stop between play/pause and next, so this must come after the loop has added
    // the five other keys.
    keys->insertWidget(2, stop);
    keys->addStretch(1);
    keys->addWidget(m_intMode);
    m_intMode->hide();
    column->addLayout(keys);
    // The decibel text gets its own font and colour here; the widget lists in reloadTheme and
    // colourTexts leave it out, so that they do not replace them.
    QFont db = m_volumeText->font();
    db.setFamily(QStringLiteral("Futura"));
    db.setPointSizeF(pointSizeFor(8.5));
    m_volumeText->setFont(db);
    QPalette dbPalette = m_volumeText->palette();
    dbPalette.setColor(QPalette::WindowText, cdDecibelColour());
    m_volumeText->setPalette(dbPalette);
    m_knob->setKnobImage(knobPixmap(m_knobImage));
    finishLayout({});
    resize(560, 220);
}

bool CdPlayerWindow::knobShown() const
{
    // isHidden reads the knob's own flag, so the answer holds even while the window itself is not
    // on screen.
    return !m_knob->isHidden();
}

// The current image is passed in as the fallback and the result stored again. Bits 4, then 0, then
// 8 give a green knob, no knob, and the green one again.
void CdPlayerWindow::setVolumeControl(unsigned kindBits)
{
    const CdKnob k = cdKnobFor(kindBits, m_knobImage);
    // The socket's image name is kept as the label's text, but the label stays hidden.
    m_socket->setText(QString::fromLatin1(k.socket));
    m_socket->setVisible(false);
    m_knobImage = k.knob;
    m_knob->setKnobImage(knobPixmap(m_knobImage));
    m_knob->setVisible(k.shown);
}

void CdPlayerWindow::reloadTheme()
{
    // Names BackgroundView directly, so an override of reloadTheme in a class between it and this
    // one does not run; the window's own fonts follow.
    BackgroundView::reloadTheme();
    const auto font = [](QWidget* w, const char* family, double size, bool bold) {
        QFont f = w->font();
        f.setFamily(QString::fromLatin1(family));
        f.setPointSizeF(pointSizeFor(size));
        f.setBold(bold);
        w->setFont(f);
        // Fields with links take their text font through a call of their own, besides the widget's
        // font.
        if (auto* links = dynamic_cast<MultipleLinksTextField*>(w)) links->setTextFont(f);
    };
    font(m_techInfo, "Futura", 10, false);
    font(m_title, "Lucida Grande", 14, true);
    for (QWidget* w : std::initializer_list<QWidget*>{m_album, m_composer, m_artists, m_separator})
        font(w, "Lucida Grande", 12, false);
    font(m_deviceRate, "Futura", 10, false);
    font(m_position, interfaceFontFamily(), 12, false);
    font(m_duration, interfaceFontFamily(), 12, false);
    fixTimeTextSizes();
    colourTexts();
}

void CdPlayerWindow::colourTexts()
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_techInfo, m_title, m_album, m_composer, m_artists, m_separator,
                                                      m_deviceRate, m_duration, m_modeTitle})
        setTextColour(w, cdDisplayColour());
    // The position is coloured apart from the rest because it alone has two colours: green while
    // being dragged, otherwise the display's blue.
    setTextColour(m_position,
                  m_positionColour == Controller::PositionColour::dragging ? cdDraggingColour() : cdDisplayColour());
}

void CdPlayerWindow::drawView(QPainter& painter)
{
    // Fills the whole view with a fixed dark colour that does not follow the theme.
    painter.fillRect(QRectF(0, 0, width(), height()), QColor(16, 18, 20));
}

// The line takes the title's place; album and artists go until the next track.
void CdPlayerWindow::showInfoLine(const std::optional<std::string>& text)
{
    // No text still empties the title and hides the lines below it, so passing nullopt does not
    // bring the track back; setTrackTitle does that for album and artists.
    m_title->setStringValue(QString::fromStdString(text.value_or("")));
    for (QWidget* w : std::initializer_list<QWidget*>{m_album, m_artists, m_composer}) w->hide();
    m_position->clear();
    m_duration->setText({});
}

std::string CdPlayerWindow::infoLine() const
{
    // No flag records that a line is showing: hidden album and artists fields mean it. Code that
    // hides both for another reason would make the track's title count as an info line.
    return m_album->isHidden() && m_artists->isHidden() ? m_title->stringValue().toStdString() : std::string();
}

void CdPlayerWindow::setTrackTitle(const std::string& title)
{
    TransportControls::setTrackTitle(title);
    // Undoes the hiding in showInfoLine, which also makes infoLine return an empty string again.
    for (QWidget* w : std::initializer_list<QWidget*>{m_album, m_artists}) w->show();
}

void CdPlayerWindow::setVolumeValue(double value, double barValue)
{
    TransportControls::setVolumeValue(value, barValue);
    // The knob is a field of this class, so the base cannot update it; value and bar value are
    // passed on here, and the enabled state likewise below.
    m_knob->setDoubleValue(value);
    m_knob->setBarValue(barValue);
}

void CdPlayerWindow::setVolumeEnabled(bool enabled)
{
    TransportControls::setVolumeEnabled(enabled);
    m_knob->setEnabled(enabled);
}

}  // namespace Corvelane::Ui
