// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/DeferredStyleIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <memory>
#include <optional>

namespace Corvelane::Ui {

namespace {

const QString kEngineKey = QStringLiteral("corvelaneDeferredStyleIcon");

// Every question goes to the style's icon, looked up at the first; the copies an icon's
// detach makes share the lookup.
class DeferredStyleIconEngine final : public QIconEngine {
public:
    struct Lookup {
        QPointer<const QStyle> style;
        QStyle::StandardPixmap which;
        std::shared_ptr<const QStyleOption> option;
        QPointer<const QWidget> widget;
        bool hadWidget;
        std::optional<QIcon> icon;
    };
    explicit DeferredStyleIconEngine(std::shared_ptr<Lookup> lookup) : m_lookup(std::move(lookup)) {}

    const QIcon& icon() const
    {
        Lookup& l = *m_lookup;
        if (!l.icon) {
            // A widget gone meanwhile is not passed on as a dangling pointer.
            const QWidget* widget = l.hadWidget ? l.widget.data() : nullptr;
            l.icon = l.style ? l.style->standardIcon(l.which, l.option.get(), widget) : QIcon();
        }
        return *l.icon;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // Not null before the lookup: the style's standard icons always have a picture.
    bool isNull() override { return m_lookup->icon ? m_lookup->icon->isNull() : false; }
    QString key() const override { return kEngineKey; }
    QIconEngine* clone() const override { return new DeferredStyleIconEngine(m_lookup); }

private:
    std::shared_ptr<Lookup> m_lookup;
};

// A copy of the option as the kind it is (a line edit passes its frame's).
std::shared_ptr<const QStyleOption> keptOption(const QStyleOption* option)
{
    if (!option) return nullptr;
    if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
        return std::make_shared<QStyleOptionFrame>(*frame);
    return std::make_shared<QStyleOption>(*option);
}

}  // namespace

QIcon deferredStandardIcon(const QStyle& style, QStyle::StandardPixmap which, const QStyleOption* option,
                           const QWidget* widget)
{
    auto lookup = std::make_shared<DeferredStyleIconEngine::Lookup>(DeferredStyleIconEngine::Lookup{
        &style, which, keptOption(option), widget, widget != nullptr, std::nullopt});
    return QIcon(new DeferredStyleIconEngine(std::move(lookup)));
}

void resolveDeferredIcon(const QIcon& icon)
{
    // The size asked for is the engine's question only: any answers after the lookup.
    if (!icon.isNull()) (void)icon.actualSize(QSize(16, 16));
}

}  // namespace Corvelane::Ui
