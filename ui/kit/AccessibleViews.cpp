// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/AccessibleViews.h"

#include "ui/kit/AccessibleTable.h"
#include "ui/kit/AccessibleTextField.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLineEdit>
#include <QPointer>
#include <QAbstractItemView>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Corvelane::Ui {

namespace {

struct ItemsEntry {
    AccessibleItems* items = nullptr;
    // The item interfaces a reader asked for, by item: registered with the toolkit, which owns them.
    std::unordered_map<int, QAccessible::Id> children;
    // The items' drawn texts a reader asked for, by item and text, owned the same way.
    std::map<std::pair<int, int>, QAccessible::Id> texts;
    // The group headings a reader asked for, by heading.
    std::unordered_map<int, QAccessible::Id> headings;
};

// The views exposed now. The factory is asked about every object a reader meets, the web
// engine's among them, whose classes carry no type information: a dynamic_cast there crashes,
// so the factory looks the object up instead.
std::unordered_map<const QObject*, ItemsEntry>& itemViews()
{
    static std::unordered_map<const QObject*, ItemsEntry> views;
    return views;
}

std::unordered_map<const QObject*, AccessibleValue*>& valueViews()
{
    static std::unordered_map<const QObject*, AccessibleValue*> views;
    return views;
}

// The widgets read with a role of their own: labels and items of lists made of widgets.
std::unordered_map<const QObject*, QAccessible::Role>& roleViews()
{
    static std::unordered_map<const QObject*, QAccessible::Role> views;
    return views;
}

// The interface's own buttons, with the role each is read with.
std::unordered_map<const QObject*, AccessibleButtonRole>& buttonViews()
{
    static std::unordered_map<const QObject*, AccessibleButtonRole> views;
    return views;
}

AccessibleItems* itemsOf(const QObject* view)
{
    const auto found = itemViews().find(view);
    return found == itemViews().end() ? nullptr : found->second.items;
}

int itemCount(const QObject* view)
{
    const AccessibleItems* items = itemsOf(view);
    return items ? items->accessibleItemCount() : 0;
}

// The interfaces of the places past the view's `count` items and `headings` headings, dropped;
// those of the places that remain are kept, each answering for what is there now: a reader
// holding an item (the one it pressed, the one under its focus) keeps it through a reload that
// leaves the item in place, as a page's refill after the library's sync does.
void dropChildrenPast(ItemsEntry& entry, int count, int headings)
{
    std::vector<QAccessible::Id> gone;
    const auto past = [&gone](int place, int end, QAccessible::Id id) {
        if (place < end) return false;
        gone.push_back(id);
        return true;
    };
    std::erase_if(entry.children, [&](const auto& held) { return past(held.first, count, held.second); });
    std::erase_if(entry.texts, [&](const auto& held) { return past(held.first.first, count, held.second); });
    std::erase_if(entry.headings, [&](const auto& held) { return past(held.first, headings, held.second); });
    for (const QAccessible::Id id : gone) QAccessible::deleteAccessibleInterface(id);
}

void dropChildren(ItemsEntry& entry)
{
    auto children = std::move(entry.children);
    entry.children.clear();
    auto texts = std::move(entry.texts);
    entry.texts.clear();
    auto headings = std::move(entry.headings);
    entry.headings.clear();
    for (const auto& [index, id] : children) QAccessible::deleteAccessibleInterface(id);
    for (const auto& [key, id] : texts) QAccessible::deleteAccessibleInterface(id);
    for (const auto& [index, id] : headings) QAccessible::deleteAccessibleInterface(id);
}

QAccessible::Role roleOf(AccessibleItemRole role)
{
    switch (role) {
    case AccessibleItemRole::listItem: return QAccessible::ListItem;
    case AccessibleItemRole::treeItem: return QAccessible::TreeItem;
    case AccessibleItemRole::cell: return QAccessible::Cell;
    case AccessibleItemRole::pageTab: return QAccessible::PageTab;
    }
    return QAccessible::ListItem;
}

QAccessibleInterface* itemChild(QWidget* view, int index);
QAccessibleInterface* itemTextChild(QWidget* view, int index, int text);
QAccessibleInterface* headingChild(QWidget* view, int heading);

int headingCount(const QObject* view)
{
    const AccessibleItems* items = itemsOf(view);
    return items ? static_cast<int>(items->accessibleHeadings().size()) : 0;
}

QAccessible::Role containerRole(const AccessibleItems* items)
{
    switch (items ? items->accessibleItemRole() : AccessibleItemRole::listItem) {
    case AccessibleItemRole::listItem: return QAccessible::List;
    case AccessibleItemRole::treeItem: return QAccessible::Tree;
    case AccessibleItemRole::cell: return QAccessible::Table;
    case AccessibleItemRole::pageTab: return QAccessible::PageTabList;
    }
    return QAccessible::List;
}

// One drawn item. It holds its view weakly: a reader may keep the item after the view went.
class ItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemAccessible(QWidget* view, int index) : m_view(view), m_index(index) {}

    bool isValid() const override
    {
        const AccessibleItems* items = m_items();
        return items && m_index < items->accessibleItemCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr; }
    QAccessibleInterface* child(int text) const override
    {
        return text >= 0 && text < childCount() ? itemTextChild(m_view, m_index, text) : nullptr;
    }
    int childCount() const override
    {
        const AccessibleItems* items = m_items();
        return items && isValid() ? items->accessibleItemTextCount(m_index) : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int texts = child ? childCount() : 0;
        for (int text = 0; text < texts; ++text)
            if (itemTextChild(m_view, m_index, text) == child) return text;
        return -1;
    }
    QString text(QAccessible::Text kind) const override
    {
        const AccessibleItems* items = m_items();
        if (!items || kind != QAccessible::Name || !isValid()) return {};
        return items->accessibleItemName(m_index);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const AccessibleItems* items = m_items();
        if (!items || !isValid()) return {};
        const QRect local = items->accessibleItemRect(m_index);
        return local.isEmpty() ? QRect() : QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        const AccessibleItems* items = m_items();
        return items ? roleOf(items->accessibleItemRole()) : QAccessible::ListItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const AccessibleItems* items = m_items();
        if (!items || !isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = items->accessibleItemSelected(m_index);
        const bool current = items->accessibleCurrentItem() == m_index;
        state.focused = current && m_view->hasFocus();
        const QRect local = items->accessibleItemRect(m_index);
        const QRect shown = m_view->visibleRegion().boundingRect();
        if (local.isEmpty() || !shown.intersects(local)) {
            state.offscreen = true;
            state.invisible = local.isEmpty();
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (AccessibleItems* items = m_items(); items && name == pressAction() && isValid())
            items->accessibleActivate(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int index() const { return m_index; }

private:
    AccessibleItems* m_items() const { return m_view ? itemsOf(m_view) : nullptr; }

    QPointer<QWidget> m_view;
    int m_index;
};

// A text a view draws (an item's line, a group's heading), read as drawn, where drawn. It
// holds its view weakly and asks for the text afresh each time: the view's content changes.
class DrawnTextAccessible : public QAccessibleInterface {
public:
    DrawnTextAccessible(QWidget* view, QAccessible::Role role) : m_view(view), m_role(role) {}

    bool isValid() const override { return m_present(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        const auto drawn = m_drawn();
        return drawn && kind == QAccessible::Name ? drawn->text : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto drawn = m_drawn();
        if (!drawn || drawn->rect.isEmpty()) return {};
        return QRect(m_view->mapToGlobal(drawn->rect.topLeft()), drawn->rect.size());
    }
    QAccessible::Role role() const override { return m_role; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const auto drawn = m_drawn();
        if (!drawn) {
            state.invalid = true;
            return state;
        }
        state.readOnly = true;
        if (drawn->rect.isEmpty() || !m_view->visibleRegion().boundingRect().intersects(drawn->rect)) {
            state.offscreen = true;
            state.invisible = drawn->rect.isEmpty();
        }
        return state;
    }

protected:
    // The text and its box in the view's coordinates; none once it is no longer drawn.
    virtual std::optional<AccessibleItemText> m_drawn() const = 0;
    // Whether it is still drawn, which a reader asks before each question: without laying the
    // text out where a view can tell.
    virtual bool m_present() const { return m_drawn().has_value(); }
    const AccessibleItems* m_items() const { return m_view ? itemsOf(m_view) : nullptr; }

    QPointer<QWidget> m_view;

private:
    QAccessible::Role m_role;
};

// One text an item draws, read as a label inside the item.
class ItemTextAccessible final : public DrawnTextAccessible {
public:
    ItemTextAccessible(QWidget* view, int index, int text)
        : DrawnTextAccessible(view, QAccessible::StaticText), m_index(index), m_text(text)
    {
    }
    QAccessibleInterface* parent() const override { return m_view ? itemChild(m_view, m_index) : nullptr; }

private:
    std::optional<AccessibleItemText> m_drawn() const override
    {
        const AccessibleItems* items = m_items();
        if (!items || m_index >= items->accessibleItemCount()) return std::nullopt;
        auto texts = items->accessibleItemTexts(m_index);
        if (m_text < 0 || m_text >= static_cast<int>(texts.size())) return std::nullopt;
        return std::move(texts[std::size_t(m_text)]);
    }
    bool m_present() const override
    {
        const AccessibleItems* items = m_items();
        return items && m_index < items->accessibleItemCount() && m_text >= 0 &&
               m_text < items->accessibleItemTextCount(m_index);
    }

    int m_index;
    int m_text;
};

// One heading a view draws over a group of its items, read as a heading of the view.
class HeadingAccessible final : public DrawnTextAccessible {
public:
    HeadingAccessible(QWidget* view, int heading) : DrawnTextAccessible(view, QAccessible::Heading), m_heading(heading) {}
    QAccessibleInterface* parent() const override { return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr; }

private:
    std::optional<AccessibleItemText> m_drawn() const override
    {
        const AccessibleItems* items = m_items();
        if (!items) return std::nullopt;
        auto headings = items->accessibleHeadings();
        if (m_heading < 0 || m_heading >= static_cast<int>(headings.size())) return std::nullopt;
        return std::move(headings[std::size_t(m_heading)]);
    }

    int m_heading;
};

// The view: its items first, then its group headings, then the widgets it holds (an index
// column beside a grid).
class ItemsViewAccessible final : public QAccessibleWidget {
public:
    explicit ItemsViewAccessible(QWidget* view)
        : QAccessibleWidget(view, containerRole(itemsOf(view)))
    {
    }

    int childCount() const override { return m_count() + headingCount(widget()) + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0) return nullptr;
        if (index < m_count()) return itemChild(widget(), index);
        const int headings = headingCount(widget());
        if (index < m_count() + headings) return headingChild(widget(), index - m_count());
        return QAccessibleWidget::child(index - m_count() - headings);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child) return -1;
        if (!child->object()) {
            const auto found = itemViews().find(widget());
            if (found == itemViews().end()) return -1;
            for (const auto& [index, id] : found->second.children)
                if (QAccessible::accessibleInterface(id) == child) return index;
            for (const auto& [heading, id] : found->second.headings)
                if (QAccessible::accessibleInterface(id) == child) return m_count() + heading;
            return -1;
        }
        const int own = QAccessibleWidget::indexOfChild(child);
        return own < 0 ? -1 : own + m_count() + headingCount(widget());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const AccessibleItems* items = itemsOf(widget());
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        if (items)
            for (int index = 0; index < items->accessibleItemCount(); ++index)
                if (items->accessibleItemRect(index).contains(local)) return itemChild(widget(), index);
        return QAccessibleWidget::childAt(x, y);
    }
    QAccessibleInterface* focusChild() const override
    {
        const AccessibleItems* items = itemsOf(widget());
        if (items && widget()->hasFocus() && items->accessibleCurrentItem() >= 0)
            return itemChild(widget(), items->accessibleCurrentItem());
        return QAccessibleWidget::focusChild();
    }

private:
    int m_count() const
    {
        const AccessibleItems* items = itemsOf(widget());
        return items ? items->accessibleItemCount() : 0;
    }
};

QAccessibleInterface* itemChild(QWidget* view, int index)
{
    const auto found = itemViews().find(view);
    if (found == itemViews().end() || index < 0 || index >= itemCount(view)) return nullptr;
    auto& children = found->second.children;
    if (const auto known = children.find(index); known != children.end())
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(known->second)) return made;
    auto* made = new ItemAccessible(view, index);
    children[index] = QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface* headingChild(QWidget* view, int heading)
{
    const auto found = itemViews().find(view);
    if (found == itemViews().end() || heading < 0 || heading >= headingCount(view)) return nullptr;
    auto& headings = found->second.headings;
    if (const auto known = headings.find(heading); known != headings.end())
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(known->second)) return made;
    auto* made = new HeadingAccessible(view, heading);
    headings[heading] = QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface* itemTextChild(QWidget* view, int index, int text)
{
    const auto found = itemViews().find(view);
    if (found == itemViews().end() || index < 0 || index >= itemCount(view) || text < 0) return nullptr;
    auto& texts = found->second.texts;
    if (const auto known = texts.find({index, text}); known != texts.end())
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(known->second)) return made;
    auto* made = new ItemTextAccessible(view, index, text);
    texts[{index, text}] = QAccessible::registerAccessibleInterface(made);
    return made;
}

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
    if (itemViews().count(object)) return new ItemsViewAccessible(static_cast<QWidget*>(object));
    if (valueViews().count(object)) return new ValueAccessible(static_cast<QWidget*>(object));
    if (const auto found = roleViews().find(object); found != roleViews().end()) {
        if (found->second == QAccessible::List) return new WidgetListAccessible(static_cast<QWidget*>(object));
        return new QAccessibleWidget(static_cast<QWidget*>(object), found->second);
    }
    if (isScrollAreaViewport(object)) return new ViewportAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// A window's activation is told to a reader after the focus it brings: the toolkit gives the
// keyboard back to a window's control (a menu or a dialog over it closed) and says the window is
// active once the display has activated it, which under a window manager comes after. A reader
// drops a focus told in a window that is not yet active and speaks the window's title alone, so
// the focus is told again once the activation's own events are over. The activation is seen
// where every reader event passes, the toolkit's update handler (a menu that closed activates
// the window again for the reader with no activation event of the widgets' own); each event
// goes on to the reader by the toolkit's own path first, this handler put aside meanwhile.
// There too, what a page does while built out of sight stays untold (keepQuietUntilShown), and
// a tab row's focus is told as its chosen tab's.
void tellFocusOf(QWidget* window)
{
    QWidget* focused = QApplication::focusWidget();
    if (!QAccessible::isActive() || !window || !window->isActiveWindow() || !focused || focused->window() != window) return;
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(focused);
    if (!read) return;
    QAccessibleInterface* item = read->focusChild();
    QAccessibleEvent told(item ? item : read, QAccessible::Focus);
    QAccessible::updateAccessibility(&told);
}

// The roots being built out of sight, until each first shows.
std::vector<QPointer<const QWidget>>& quietRoots()
{
    static std::vector<QPointer<const QWidget>> roots;
    return roots;
}

bool builtOutOfSight(const QObject* object)
{
    auto& roots = quietRoots();
    if (roots.empty() || !object || !object->isWidgetType()) return false;
    // Shown or gone, a root is told as any other.
    const auto told = [](const QPointer<const QWidget>& root) { return !root || root->isVisible(); };
    roots.erase(std::remove_if(roots.begin(), roots.end(), told), roots.end());
    const auto* widget = static_cast<const QWidget*>(object);
    if (widget->isVisible()) return false;
    return std::any_of(roots.begin(), roots.end(), [widget](const QPointer<const QWidget>& root) {
        return root.data() == widget || root->isAncestorOf(widget);
    });
}

// The roots that tell nothing while they are hidden.
std::vector<QPointer<const QWidget>>& hiddenQuietRoots()
{
    static std::vector<QPointer<const QWidget>> roots;
    return roots;
}

// Whether `event` is of an object inside a hidden root of those: what it does there (fields
// filled again for each row chosen elsewhere) a reader cannot see. Its coming and going is
// told all the same.
bool changedOutOfSight(const QAccessibleEvent& event)
{
    auto& roots = hiddenQuietRoots();
    const QObject* object = event.object();
    if (roots.empty() || !object || !object->isWidgetType()) return false;
    switch (event.type()) {
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
    case QAccessible::ParentChanged:
        return false;
    default:
        break;
    }
    roots.erase(std::remove_if(roots.begin(), roots.end(), [](const QPointer<const QWidget>& root) { return !root; }),
                roots.end());
    const auto* widget = static_cast<const QWidget*>(object);
    if (widget->isVisible()) return false;
    return std::any_of(roots.begin(), roots.end(), [widget](const QPointer<const QWidget>& root) {
        return !root->isVisible() && (root.data() == widget || root->isAncestorOf(widget));
    });
}

// The widgets whose name stays while their text counts, with the name last told.
std::unordered_map<const QObject*, QString>& steadyNames()
{
    static std::unordered_map<const QObject*, QString> names;
    return names;
}

// Whether `event` is the counting text of such a widget: its name as a reader knows it is
// unchanged, and its description is read when asked.
bool countingText(const QAccessibleEvent& event)
{
    const auto found = steadyNames().find(event.object());
    if (found == steadyNames().end()) return false;
    if (event.type() == QAccessible::DescriptionChanged) return true;
    if (event.type() != QAccessible::NameChanged) return false;
    const QString name = static_cast<const QWidget*>(event.object())->accessibleName();
    if (name == found->second) return true;
    found->second = name;
    return false;
}

// A row of page tabs taking the keyboard, told as its chosen tab, which a reader says by name:
// told as the row, it was heard as a tab list and no tab. Null for any other focus.
QAccessibleInterface* chosenTabOf(const QAccessibleEvent& event)
{
    QObject* object = event.object();
    if (event.type() != QAccessible::Focus || !object || !object->isWidgetType() || event.child() >= 0) return nullptr;
    auto* view = static_cast<QWidget*>(object);
    const AccessibleItems* items = itemsOf(view);
    if (!items || items->accessibleItemRole() != AccessibleItemRole::pageTab || !view->hasFocus()) return nullptr;
    return itemChild(view, items->accessibleCurrentItem());
}

// Whether `event` is a caret or selection change of a line of text that tells a reader nothing:
// an empty line's (its caret can only be at its start, nothing can be selected), or the
// selection a line drops as the keyboard leaves it. Tab onto an empty field gave its caret's
// event ahead of its focus: a reader took the field as its focus on the caret's event without a
// word and then heard the focus as nothing new, so the field's name was never said; and the
// selection the field before dropped was said as "unselected" in its place.
bool idleTextChange(const QAccessibleEvent& event)
{
    if (event.type() != QAccessible::TextCaretMoved && event.type() != QAccessible::TextSelectionChanged) return false;
    const auto* line = qobject_cast<const QLineEdit*>(event.object());
    if (!line) return false;
    return line->text().isEmpty() || (event.type() == QAccessible::TextSelectionChanged && !line->hasFocus());
}

// Whether `event` is a table's focus on its current cell while the keyboard is in a control laid
// over that cell: the control's own focus follows, and a reader told of the cell first could
// stop there, on a cell with no text, and say nothing of the field the keyboard is in.
bool cellUnderFocusedControl(const QAccessibleEvent& event)
{
    if (event.type() != QAccessible::Focus || event.child() < 0) return false;
    const auto* view = qobject_cast<const QTableView*>(event.object());
    QWidget* focused = QApplication::focusWidget();
    if (!view || !focused) return false;
    const QWidget* control = tableCellWidget(*view, view->currentIndex());
    return control && (control == focused || control->isAncestorOf(focused));
}

void followActivations(QAccessibleEvent* event)
{
    if (builtOutOfSight(event->object()) || changedOutOfSight(*event) || countingText(*event) ||
        idleTextChange(*event) || cellUnderFocusedControl(*event))
        return;
    if (QAccessibleInterface* tab = chosenTabOf(*event)) {
        QAccessibleEvent told(tab, QAccessible::Focus);
        return followActivations(&told);
    }
    // A table's cell, told by the toolkit's own index of it, is told as the cell the table's
    // interface gives: the index counts the hidden columns too.
    if (QAccessibleInterface* cell = tableEventTarget(*event)) {
        QAccessibleEvent told(cell, event->type());
        return followActivations(&told);
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    // A choice's new item is told as its description's change, which a reader speaks: the
    // bridge tells a choice's new value as a change of its name, which is its label.
    if (event->type() == QAccessible::ValueChanged && qobject_cast<QComboBox*>(event->object())) {
        QAccessibleEvent described(event->object(), QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
    QAccessible::installUpdateHandler(followActivations);
    if (event->type() != QAccessible::StateChanged || !static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().active)
        return;
    QAccessibleInterface* read = event->accessibleInterface();
    auto* window = read ? qobject_cast<QWidget*>(read->object()) : nullptr;
    if (!window || !window->isWindow() || !read->state().active) return;
    QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] { tellFocusOf(window); });
}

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

class ReaderBridgeWatch final : public QAccessible::ActivationObserver {
public:
    // Told as the bridge turns active, before it puts its object on the bus: wrapped on the
    // next turn, ahead of any question a reader sends once the bridge told it of the program.
    void accessibilityActiveChanged(bool active) override
    {
        if (active && QCoreApplication::instance()) QTimer::singleShot(0, QCoreApplication::instance(), wrapReaderBridge);
    }
};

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

void keepQuietUntilShown(QWidget& root)
{
    installFactory();
    quietRoots().emplace_back(&root);
}

void keepNameSteady(QWidget& widget)
{
    installFactory();
    if (!steadyNames().emplace(&widget, widget.accessibleName()).second) return;
    QObject::connect(&widget, &QObject::destroyed, [key = static_cast<const QObject*>(&widget)] { steadyNames().erase(key); });
}

void keepQuietWhileHidden(QWidget& root)
{
    installFactory();
    hiddenQuietRoots().emplace_back(&root);
}

QString itemAccessibleName(const QString& title, const QString& subtitle)
{
    if (subtitle.isEmpty()) return title;
    if (title.isEmpty()) return subtitle;
    return title + QStringLiteral(", ") + subtitle;
}

void exposeAccessibleItems(QWidget& view, AccessibleItems& items)
{
    installFactory();
    auto [entry, added] = itemViews().try_emplace(&view);
    entry->second.items = &items;
    if (!added) return;
    QObject::connect(&view, &QObject::destroyed, [key = static_cast<const QObject*>(&view)] {
        const auto found = itemViews().find(key);
        if (found == itemViews().end()) return;
        dropChildren(found->second);
        itemViews().erase(found);
    });
}

void withdrawAccessibleItems(QWidget& view)
{
    const auto found = itemViews().find(&view);
    if (found == itemViews().end()) return;
    dropChildren(found->second);
    found->second.items = nullptr;
}

void resetAccessibleItems(QWidget& view)
{
    const auto found = itemViews().find(&view);
    if (found == itemViews().end()) return;
    const bool held = !found->second.children.empty();
    dropChildrenPast(found->second, itemCount(&view), headingCount(&view));
    if (held && QAccessible::isActive()) {
        QAccessibleEvent event(&view, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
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

void announceItemFocus(QWidget& view, int index)
{
    if (!QAccessible::isActive() || !view.hasFocus()) return;
    if (QAccessibleInterface* item = itemChild(&view, index)) {
        QAccessibleEvent event(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void announceItemFocusOnArrival(QWidget& view, int index)
{
    if (!QAccessible::isActive()) return;
    QMetaObject::invokeMethod(&view, [view = QPointer<QWidget>(&view), index] {
        if (view) announceItemFocus(*view, index);
    }, Qt::QueuedConnection);
}

void announceItemSelection(QWidget& view, int index)
{
    if (!QAccessible::isActive()) return;
    if (QAccessibleInterface* item = itemChild(&view, index)) {
        QAccessibleEvent event(item, QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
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

void exposeAccessibleItem(QWidget& view, AccessibleItemRole role)
{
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

namespace {

// Hides the notice when its window hides: shown when the window comes back, it would be heard
// again, telling what was told long before.
class NoticeWithWindow final : public QObject {
public:
    NoticeWithWindow(QWidget& notice, QWidget& window) : QObject(&notice), m_notice(notice)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) m_notice.hide();
        return false;
    }

private:
    QWidget& m_notice;
};

}  // namespace

void announceToReader(QWidget& window, const QString& text)
{
    // A window not on show tells nothing: its reader could not hear it now, and would later.
    if (!QAccessible::isActive() || text.isEmpty() || !window.isVisible()) return;
    static const QString name = QStringLiteral("readerAnnouncement");
    static const char* const age = "readerAnnouncementAge";
    // A few notices in turn, each keeping its own words: a reader reads a notice's name when it
    // gets round to the event, and one notice renamed by the next announcement (a page's title
    // right after a rating's stars) would be read with the newer words, twice.
    constexpr int kNotices = 4;
    static qint64 told = 0;
    const auto made = window.findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QWidget* notice = nullptr;
    if (made.size() >= kNotices) {
        notice = *std::min_element(made.begin(), made.end(), [](const QWidget* a, const QWidget* b) {
            return a->property(age).toLongLong() < b->property(age).toLongLong();
        });
    } else {
        // A point of the window that draws nothing and lets the pointer through: the reader
        // reads only shown objects, so the notice must show to be heard.
        notice = new QWidget(&window);
        notice->setObjectName(name);
        notice->setAttribute(Qt::WA_TransparentForMouseEvents);
        notice->setFocusPolicy(Qt::NoFocus);
        notice->setGeometry(0, 0, 1, 1);
        exposeRole(*notice, QAccessible::Notification);
        new NoticeWithWindow(*notice, window);
    }
    notice->setProperty(age, ++told);
    // Shown again with its new text: the reader hears it come into view, each time.
    notice->hide();
    notice->setAccessibleName(text);
    notice->show();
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

void setAccessibleText(QWidget& view, const QString& text)
{
    if (view.accessibleName() == text) return;
    view.setAccessibleName(text);
    if (view.hasFocus() && !text.isEmpty() && QAccessible::isActive())
        if (QWidget* window = view.window()) announceToReader(*window, text);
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
