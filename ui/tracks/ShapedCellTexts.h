// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts of a track table's cells as the style lays them out: elided to the cell's width and
// shaped once, then drawn from here every frame they stay visible. Scrolling shaped each
// visible cell's text two or three times a frame (the elision test, the elided text, the
// drawn layout). Main thread.

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <memory>
#include <unordered_map>

namespace Corvelane::Ui {

// The cache's key for one cell's inputs: texts that would shape or elide differently never
// share one. Compared and hashed as they are: a key made as text cost more than the look-up.
struct ShapedCellKey {
    QString text;
    QFont font;
    int width = 0;
    int alignment = 0;
    int direction = 0;
    int elide = 0;
    bool operator==(const ShapedCellKey&) const = default;
};
struct ShapedCellKeyHash {
    std::size_t operator()(const ShapedCellKey& key) const noexcept;
};
ShapedCellKey shapedCellKey(const QString& text, const QFont& font, int width, Qt::Alignment alignment,
                            Qt::LayoutDirection direction, Qt::TextElideMode elide);

class ShapedCellTexts {
public:
    // One cell's text, laid out on one line of `width` pixels with `font`, aligned and elided
    // as the style would; `height` is its line's.
    struct Shaped {
        QString drawn;
        QTextLayout layout;
        qreal height = 0;
    };
    // The shaped text for these inputs, made on the first ask. Valid until the next call.
    const Shaped& shaped(const QString& text, const QFont& font, int width, Qt::Alignment alignment,
                         Qt::LayoutDirection direction, Qt::TextElideMode elide);
    // The look the texts are shaped for (the theme, the zoom's font, the screen's pixel ratio):
    // a new one forgets every text.
    void useLook(const QString& look);
    // Texts held, both generations.
    std::size_t size() const { return m_current.size() + m_previous.size(); }
    // Texts a generation holds before it becomes the previous one, which is then let go: what
    // a few screens of rows show, so the cache stays bounded however far the table scrolls.
    static constexpr std::size_t generationSize = 2048;

private:
    using Map = std::unordered_map<ShapedCellKey, std::unique_ptr<Shaped>, ShapedCellKeyHash>;
    Map m_current;
    Map m_previous;
    QString m_look;
};


}  // namespace Corvelane::Ui
