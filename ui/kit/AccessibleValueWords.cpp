// SPDX-License-Identifier: GPL-3.0-or-later
// A slider of ours read in its words on the reader's bus: the toolkit's bridge object wrapped by
// one that answers a reader's question for the slider's attributes. Main thread.
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ReaderInterfaces.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QPointer>

namespace Corvelane::Ui::ReaderInterfaces {

namespace {

// The toolkit's bridge to the reader's bus answers a reader's question for an object's
// attributes with none, and a reader says a slider's value by its "valuetext" attribute or, with
// none, as its bare number ("39360" for a position, "0.95" for a volume). The bridge's object
// on the bus is wrapped by one that answers that question for a slider of ours with the value's
// words, and hands every other message to the bridge.
const QString kReaderBusName = QStringLiteral("a11y");
const QString kReaderObjectsPath = QStringLiteral("/org/a11y/atspi/accessible");

class ValueWordsOnTheBus final : public QDBusVirtualObject {
public:
    ValueWordsOnTheBus(QDBusVirtualObject* bridge) : QDBusVirtualObject(bridge), m_bridge(bridge) {}

    QString introspect(const QString& path) const override { return m_bridge ? m_bridge->introspect(path) : QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() == QDBusMessage::MethodCallMessage && message.member() == QLatin1String("GetAttributes") &&
            message.interface() == QLatin1String("org.a11y.atspi.Accessible"))
            if (const QString words = m_wordsAt(message.path()); !words.isEmpty()) {
                QDBusArgument attributes;
                attributes.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
                attributes.beginMapEntry();
                attributes << QStringLiteral("valuetext") << words;
                attributes.endMapEntry();
                attributes.endMap();
                return connection.send(message.createReply(QVariant::fromValue(attributes)));
            }
        return m_bridge && m_bridge->handleMessage(message, connection);
    }

private:
    // The words of the slider of ours the path names; empty for any other object.
    static QString m_wordsAt(const QString& path)
    {
        bool number = false;
        const auto id = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUInt(&number);
        if (!number) return {};
        QAccessibleInterface* read = QAccessible::accessibleInterface(id);
        if (!read || !read->isValid() || read->role() != QAccessible::Slider) return {};
        const auto found = valueViews().find(read->object());
        return found == valueViews().end() || !found->second ? QString() : found->second->accessibleValueWords();
    }

    QPointer<QDBusVirtualObject> m_bridge;
};

}  // namespace

// Once the bridge is on the reader's bus (it joins as a reader asks for it, after telling the
// activation): its object wrapped, once.
void wrapReaderBridge()
{
    QDBusConnection bus(kReaderBusName);
    if (!bus.isConnected()) return;
    auto* bridge = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(kReaderObjectsPath));
    if (!bridge || dynamic_cast<ValueWordsOnTheBus*>(bridge)) return;
    auto* wrapped = new ValueWordsOnTheBus(bridge);
    bus.unregisterObject(kReaderObjectsPath);
    if (!bus.registerVirtualObject(kReaderObjectsPath, wrapped, QDBusConnection::SubPath)) {
        bus.registerVirtualObject(kReaderObjectsPath, bridge, QDBusConnection::SubPath);
        delete wrapped;
    }
}

}  // namespace Corvelane::Ui::ReaderInterfaces
