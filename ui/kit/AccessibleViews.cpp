// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's interfaces of the interface's own controls (sliders, buttons, choices, lists made
// of widgets, labels and panels read with a role of their own), the factory that picks each
// object's interface, and its installation. Main thread.
#include "ui/kit/AccessibleViews.h"

#include "ui/kit/AccessibleTable.h"
#include "ui/kit/AccessibleTextField.h"
#include "ui/kit/ReaderInterfaces.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <unordered_map>
#include <utility>

namespace Corvelane::Ui {

namespace {

// The interface's own buttons, with the role each is read with.
std::unordered_map<const QObject*, AccessibleButtonRole>& buttonViews()
{
    static std::unordered_map<const QObject*, AccessibleButtonRole> views;
    return views;
}

// The widgets read with a role of their own: labels and items of lists made of widgets.
std::unordered_map<const QObject*, QAccessible::Role>& roleViews()
{
    static std::unordered_map<const QObject*, QAccessible::Role> views;
    return views;
}

// The items of lists made of widgets that a reader presses, with what a press does.
std::unordered_map<const QObject*, std::function<void()>>& pressedItems()
{
    static std::unordered_map<const QObject*, std::function<void()>> items;
    return items;
}

}  // namespace

namespace ReaderInterfaces {

std::unordered_map<const QObject*, AccessibleValue*>& valueViews()
{
    static std::unordered_map<const QObject*, AccessibleValue*> views;
    return views;
}

}  // namespace ReaderInterfaces

using namespace ReaderInterfaces;

namespace {

class ValueAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ValueAccessible(QWidget* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    QString text(QAccessible::Text kind) const override
    {
        const AccessibleValue* value = m_value();
        if (value && kind == QAccessible::Value) return value->accessibleValueText();
        // The reader says the description after the name: the value in its own words, unless
        // the view gave a description of its own.
        if (value && kind == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return value->accessibleValueText();
        return QAccessibleWidget::text(kind);
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return m_value() ? m_value()->accessibleValue() : 0.0; }
    void setCurrentValue(const QVariant& value) override
    {
        if (AccessibleValue* shown = m_value(); shown && widget()->isEnabled()) shown->setAccessibleValue(value.toDouble());
    }
    QVariant maximumValue() const override { return m_value() ? m_value()->accessibleMaximum() : 0.0; }
    QVariant minimumValue() const override { return m_value() ? m_value()->accessibleMinimum() : 0.0; }
    QVariant minimumStepSize() const override { return m_value() ? m_value()->accessibleStep() : 0.0; }

private:
    AccessibleValue* m_value() const
    {
        const auto found = valueViews().find(widget());
        return found == valueViews().end() ? nullptr : found->second;
    }
};

// A button of the interface's own: a reader's press or toggle clicks it, so that what a click
// does (open a panel, choose a theme) happens, not only its checked state flipping.
class ButtonAccessible final : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    // Asked each time: a button may turn checkable after it was made.
    QAccessible::Role role() const override
    {
        const auto found = buttonViews().find(object());
        if (found != buttonViews().end() && found->second == AccessibleButtonRole::radioButton)
            return QAccessible::RadioButton;
        if (m_listItem()) return QAccessible::ListItem;
        return m_button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) text = m_button()->text().remove(QLatin1Char('&'));
        return text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (m_listItem()) {
            // The item in use is the list's selected one, as a choice's list says it.
            state.selectable = true;
            state.selected = m_button()->isChecked();
            return state;
        }
        if (m_button()->isCheckable()) {
            state.checkable = true;
            state.checked = m_button()->isChecked();
        }
        state.pressed = m_button()->isDown();
        return state;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) names << (m_button()->isCheckable() && !m_listItem() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (!widget()->isEnabled()) return;
        if (name == pressAction() || name == toggleAction()) return m_button()->click();
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* m_button() const { return static_cast<QAbstractButton*>(widget()); }
    bool m_listItem() const
    {
        const auto found = buttonViews().find(object());
        return found != buttonViews().end() && found->second == AccessibleButtonRole::listItem;
    }
};

// The widget a scroll area draws its content in. It hands the keyboard to its scroll area (its
// focus proxy), and the toolkit's plain interface then says it is focused whenever the area is:
// a reader met the area and the nameless pane inside it both focused. The pane says what it
// holds, never the keyboard.
class ViewportAccessible final : public QAccessibleWidget {
public:
    explicit ViewportAccessible(QWidget* viewport) : QAccessibleWidget(viewport, QAccessible::Client) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = QApplication::focusWidget() == widget();
        return state;
    }
};

// A list made of widgets (a chooser's rows): it says it is focused while one of its rows has the
// keyboard, as a list view does while its item has it, so that a reader takes the row as the
// list's focused item.
class WidgetListAccessible final : public QAccessibleWidget {
public:
    explicit WidgetListAccessible(QWidget* list) : QAccessibleWidget(list, QAccessible::List) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        QWidget* focused = QApplication::focusWidget();
        state.focused = focused && (focused == widget() || widget()->isAncestorOf(focused));
        return state;
    }
};

// An item of a list made of widgets (a search result) that a reader presses as a click opens
// it. Its press comes first, as a reader's default action is the first.
class PressedItemAccessible final : public QAccessibleWidget {
public:
    PressedItemAccessible(QWidget* item, QAccessible::Role role) : QAccessibleWidget(item, role) {}

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name != pressAction()) return QAccessibleWidget::doAction(name);
        if (!widget()->isEnabled()) return;
        const auto found = pressedItems().find(object());
        // A copy: the press may rebuild the list, and this item with it.
        if (found != pressedItems().end() && found->second) std::function<void()>(found->second)();
    }
};

bool isScrollAreaViewport(QObject* object)
{
    if (!object->isWidgetType()) return false;
    const auto* area = qobject_cast<QAbstractScrollArea*>(object->parent());
    return area && area->viewport() == object;
}

// A choice read as a reader reads any control: named by its label (its accessible name, else
// the label whose buddy it is), its value the item chosen. The toolkit's own names a choice by
// its value on this platform, so a reader heard "Favourite albums combo box" for the page shown
// at start-up, and the same words again when Down chose another page.
class ChoiceAccessible final : public QAccessibleWidget {
public:
    explicit ChoiceAccessible(QComboBox* choice) : QAccessibleWidget(choice, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) return m_choice()->isEditable() && m_choice()->lineEdit() ? m_choice()->lineEdit()->text()
                                                                                                  : m_choice()->currentText();
        if (kind == QAccessible::Name) {
            const QString named = QAccessibleWidget::text(kind);
            return named.isEmpty() ? m_choice()->currentText() : named;
        }
        // The reader says the description after the name, and the bridge offers a reader no
        // other way to the item chosen: it is the description, unless the view gave one.
        if (kind == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return text(QAccessible::Value);
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State states = QAccessibleWidget::state();
        states.expandable = true;
        states.expanded = m_choice()->view() && m_choice()->view()->isVisible();
        states.editable = m_choice()->isEditable();
        return states;
    }
    // The list of its items, and the field typed into where it takes text, as the toolkit's.
    int childCount() const override { return m_choice()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0 && m_choice()->view()) return QAccessible::queryAccessibleInterface(m_choice()->view());
        if (index == 1 && m_choice()->lineEdit()) return QAccessible::queryAccessibleInterface(m_choice()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child) return -1;
        if (m_choice()->view() && child->object() == m_choice()->view()) return 0;
        if (m_choice()->lineEdit() && child->object() == m_choice()->lineEdit()) return 1;
        return -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction()) {
            if (m_choice()->view() && m_choice()->view()->isVisible()) m_choice()->hidePopup();
            else m_choice()->showPopup();
        }
    }

private:
    QComboBox* m_choice() const { return static_cast<QComboBox*>(object()); }
};

QAccessibleInterface* drawnViewsAccessible(const QString& className, QObject* object)
{
    // Asked for each class of an object's, its own first: a field of a class of ours is read
    // as the line edit it is.
    if (className == QLatin1String("QLineEdit")) return textFieldAccessible(object);
    if (className == QLatin1String("QTableView")) return tableAccessible(object);
    if (className == QLatin1String("QComboBox")) return new ChoiceAccessible(static_cast<QComboBox*>(object));
    if (const auto found = buttonViews().find(object); found != buttonViews().end())
        return new ButtonAccessible(static_cast<QAbstractButton*>(object));
    if (itemViews().count(object)) return itemsViewAccessible(static_cast<QWidget*>(object));
    if (valueViews().count(object)) return new ValueAccessible(static_cast<QWidget*>(object));
    if (const auto found = roleViews().find(object); found != roleViews().end()) {
        if (found->second == QAccessible::List) return new WidgetListAccessible(static_cast<QWidget*>(object));
        if (pressedItems().count(object)) return new PressedItemAccessible(static_cast<QWidget*>(object), found->second);
        return new QAccessibleWidget(static_cast<QWidget*>(object), found->second);
    }
    if (isScrollAreaViewport(object)) return new ViewportAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

class ReaderBridgeWatch final : public QAccessible::ActivationObserver {
public:
    // Told as the bridge turns active, before it puts its object on the bus: wrapped on the
    // next turn, ahead of any question a reader sends once the bridge told it of the program.
    void accessibilityActiveChanged(bool active) override
    {
        if (active && QCoreApplication::instance()) QTimer::singleShot(0, QCoreApplication::instance(), wrapReaderBridge);
    }
};

}  // namespace

namespace ReaderInterfaces {

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(drawnViewsAccessible);
        static ReaderBridgeWatch watch;
        QAccessible::installActivationObserver(&watch);
        if (QAccessible::isActive()) watch.accessibilityActiveChanged(true);
        return true;
    }();
    (void)installed;
    static const bool following = [] {
        QAccessible::installUpdateHandler(followActivations);
        return true;
    }();
    (void)following;
}

void exposeRole(QWidget& view, QAccessible::Role role)
{
    installFactory();
    if (!roleViews().emplace(&view, role).second) return;
    QObject::connect(&view, &QObject::destroyed, [key = static_cast<const QObject*>(&view)] { roleViews().erase(key); });
}

}  // namespace ReaderInterfaces

namespace {

// For a widget the toolkit may have made its own interface for before it was exposed (a
// window's title set before): that interface is dropped, so that the next query makes the one
// with our role. The toolkit makes and keeps it whether or not a reader listens yet, so a
// start that names its question before the reader's bus is up would keep the wrong one.
void exposeRoleAnew(QWidget& view, QAccessible::Role role)
{
    exposeRole(view, role);
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&view); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace

void installAccessibleInterfaces()
{
    installFactory();
}

void renewAccessibleObjects(QWidget& moved)
{
    // Done whether or not a reader listens now: one may have met the objects before it stopped,
    // and a move is rare enough that making and dropping a panel's interfaces costs nothing a
    // user sees.
    QList<QWidget*> widgets = moved.findChildren<QWidget*>();
    widgets.prepend(&moved);
    for (QWidget* widget : widgets) {
        if (const auto found = itemViews().find(widget); found != itemViews().end()) dropChildren(found->second);
        // The toolkit's table and list interfaces take their cells' with them.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void exposeAccessibleLabel(QWidget& view)
{
    exposeRole(view, QAccessible::StaticText);
}

void exposeAccessibleDialog(QWidget& view)
{
    exposeRoleAnew(view, QAccessible::Dialog);
}

void exposeAccessibleWindow(QWidget& window)
{
    exposeRoleAnew(window, QAccessible::Window);
}

void exposeAccessiblePanel(QWidget& view)
{
    exposeRoleAnew(view, QAccessible::Pane);
}

void exposeAccessibleLayout(QWidget& view)
{
    exposeRole(view, QAccessible::Client);
}

void exposeAccessibleItem(QWidget& view, AccessibleItemRole role, std::function<void()> press)
{
    if (press) {
        if (pressedItems().insert_or_assign(&view, std::move(press)).second)
            QObject::connect(&view, &QObject::destroyed, [key = static_cast<const QObject*>(&view)] { pressedItems().erase(key); });
    }
    exposeRole(view, roleOf(role));
}

void exposeAccessibleWidgetList(QWidget& view)
{
    exposeRoleAnew(view, QAccessible::List);
}

QString readerFocusName(QWidget& widget)
{
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&widget);
    if (!read) return widget.accessibleName();
    QAccessibleInterface* item = read->focusChild();
    return item && item != read ? item->text(QAccessible::Name) : read->text(QAccessible::Name);
}

void exposeAccessibleButton(QAbstractButton& button, AccessibleButtonRole role)
{
    installFactory();
    const bool added = buttonViews().insert_or_assign(&button, role).second;
    // A text set in the button's constructor told a listening reader, which made the toolkit's
    // own interface for it: dropped, so that the next query makes this one. Without a reader
    // the toolkit makes none, and none is made here.
    if (QAccessible::isActive())
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&button);
            made && !dynamic_cast<ButtonAccessible*>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    if (!added) return;
    QObject::connect(&button, &QObject::destroyed, [key = static_cast<const QObject*>(&button)] { buttonViews().erase(key); });
}

void withdrawAccessibleValue(QWidget& slider)
{
    if (const auto found = valueViews().find(&slider); found != valueViews().end()) found->second = nullptr;
}

void exposeAccessibleValue(QWidget& slider, AccessibleValue& value)
{
    installFactory();
    const bool added = valueViews().insert_or_assign(&slider, &value).second;
    if (!added) return;
    QObject::connect(&slider, &QObject::destroyed,
                     [key = static_cast<const QObject*>(&slider)] { valueViews().erase(key); });
}

void announceValueChange(QWidget& slider)
{
    const auto found = valueViews().find(&slider);
    if (!QAccessible::isActive() || found == valueViews().end() || !found->second) return;
    QAccessibleValueChangeEvent event(&slider, found->second->accessibleValue());
    QAccessible::updateAccessibility(&event);
}

void announceValueWords(QWidget& slider)
{
    const auto found = valueViews().find(&slider);
    if (!QAccessible::isActive() || found == valueViews().end() || !found->second) return;
    if (QWidget* window = slider.window()) announceToReader(*window, found->second->accessibleValueText());
}

}  // namespace Corvelane::Ui
