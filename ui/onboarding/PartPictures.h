// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures of small widgets that a repaint mostly moves rather than changes (the tour's popover
// panel, its texts and buttons, the chapter menu's parts): while copying is on, such a widget is
// shown from its picture instead of drawing itself and laying out its text again. A picture
// holds while the widget's size, what it shows (a label's text, a button's title and state, its
// palette and font) and the key given with it stay the same; any paint of the widget while
// copying is off drops it, since the toolkit repaints a widget on its own when its look changed
// in a way no key sees (a button held down, another theme). A part inside another part is drawn
// over that part's own picture of the place it covers, opaque, so that its text is drawn as it
// is on the window; a part not wholly over opaque ground there paints itself. A part over no
// other part is drawn over transparency and blended, which suits shapes, not text. Main thread.

#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace Corvelane::Ui {

class PartPictures final : public QObject {
public:
    using Key = std::function<QString()>;
    explicit PartPictures(QObject* parent = nullptr) : QObject(parent) {}

    // `part` is painted by itself alone (its children are separate parts or draw themselves);
    // add a part before the parts inside it. It keeps the pictures of its last `kept` looks, so
    // that coming back to one of them draws nothing again.
    void add(QWidget* part, Key key = {}, int kept = 1);
    // Draws the pictures the visible parts lack or that no longer match them. Called before
    // the repaint that copies them: a widget cannot be drawn into a picture while it paints.
    void prepare();
    // While on, the parts prepared since show their pictures when painted.
    void setCopying(bool on);
    // Whether `part` was last painted from its picture (tests).
    bool copied(const QWidget* part) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a part's picture depends on.
    struct Look {
        QSize size;
        qreal ratio = 1;
        bool enabled = true;
        qint64 palette = 0;
        QFont font;
        QString text;  // a label's or a button's
        int state = 0;  // a label's alignment and wrapping, a button's being down or checked
        QString key;
        QPoint at;              // inside another part: where, over which of its pictures
        quint64 ground = 0;
        bool operator==(const Look&) const = default;
    };
    struct Picture {
        Look look;
        QImage image;  // null: the part cannot be copied with that look
        quint64 serial = 0;
    };
    struct Entry {
        QPointer<QWidget> part;
        Key key;
        int kept = 1;
        std::vector<Picture> pictures;  // the latest first
        bool ready = false;             // prepared for the current repaint
        bool copied = false;            // last painted from its picture
    };
    Entry* m_entry(const QObject* part);
    Look m_lookOf(const Entry& entry);
    QImage m_draw(const Entry& entry);

    std::vector<Entry> m_entries;
    bool m_copying = false;
    bool m_drawing = false;  // a picture is being drawn: the part paints itself into it
    quint64 m_serial = 0;
};

}  // namespace Corvelane::Ui
