// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's children of a view that draws its items: one per item, per text an item draws and
// per group heading it draws, made as a reader asks and kept through a refill, an item following
// its tile where the view keys them; and the view's own interface over them. Main thread.
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/LocalText.h"
#include "ui/kit/ReaderInterfaces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Corvelane::Ui {

namespace ReaderInterfaces {

// One entry for each view given to exposeAccessibleItems, found by the view's address. The
// interfaces below keep no pointer to their view's items: they look here at each question, so a
// change to an entry reaches the interfaces a reader already holds.
std::unordered_map<const QObject*, ItemsEntry>& itemViews()
{
    static std::unordered_map<const QObject*, ItemsEntry> views;
    return views;
}

AccessibleItems* itemsOf(const QObject* view)
{
    // Looked up with find, since operator[] would add an entry for any object asked about. Null
    // means either a view without an entry or one whose items were withdrawn.
    const auto found = itemViews().find(view);
    return found == itemViews().end() ? nullptr : found->second.items;
}

namespace {

int itemCount(const QObject* view)
{
    const AccessibleItems* items = itemsOf(view);
    return items ? items->accessibleItemCount() : 0;
}

}  // namespace

// Deletes the interfaces made for a view and leaves its `items` pointer alone. The ids are moved
// out and the entry emptied before the first deletion, so a lookup made during one finds no id
// that is about to go. The clear after each move matters because a moved-from container may hold
// anything.
void dropChildren(ItemsEntry& entry)
{
    auto children = std::move(entry.children);
    entry.children.clear();
    auto texts = std::move(entry.texts);
    entry.texts.clear();
    auto headings = std::move(entry.headings);
    entry.headings.clear();
    auto gone = std::move(entry.gone);
    entry.gone.clear();
    for (const auto& [index, id] : children) QAccessible::deleteAccessibleInterface(id);
    for (const QAccessible::Id id : gone) QAccessible::deleteAccessibleInterface(id);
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

namespace {

QAccessibleInterface* itemTextChild(QWidget* view, int index, int text);
QAccessibleInterface* headingChild(QWidget* view, int heading);

int headingCount(const QObject* view)
{
    const AccessibleItems* items = itemsOf(view);
    return items ? static_cast<int>(items->accessibleHeadings().size()) : 0;
}

// The container's role has to pair with the role of its items: cells sit in a table, tabs in a tab
// list. A view without items reads as a list.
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
// Where the view keys its items, the item is its tile's wherever that tile lies: the view's
// reset puts it at the tile's new place, and with no tile of its key it is gone, read by the
// name it last had, shown nowhere, its press telling the reader so. A press is the moment a
// tile that moved since the last reset counts most: the tile is looked for then as well.
class ItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemAccessible(QWidget* view, int index) : m_view(view), m_index(index)
    {
        // Key and name are taken while the tile is known to be there. The key is what later resets
        // search by, and the name is what is left to read if the tile goes before a reader asks
        // for it.
        if (const AccessibleItems* items = m_items()) {
            m_key = items->accessibleItemKey(index);
            m_name = items->accessibleItemName(index);
        }
    }

    bool isValid() const override
    {
        const AccessibleItems* items = m_items();
        // A keyed item stays valid after its tile has gone, for as long as the view has its items,
        // so that its last name can be read and its press answered. An item without a key is known
        // by its place alone and is valid just while that place exists.
        return items && (!m_key.isEmpty() || (m_index >= 0 && m_index < items->accessibleItemCount()));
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
        return items && m_place() >= 0 ? items->accessibleItemTextCount(m_index) : 0;
    }
    // The children are compared by pointer, which works because itemTextChild hands back the
    // interface it registered before. Texts not asked for until now are made along the way.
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
        // The name is refreshed while the tile is in place, so a renamed tile reads by its new
        // name; once the tile is gone the last stored name is returned instead.
        if (m_place() >= 0) m_name = items->accessibleItemName(m_index);
        return m_name;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const AccessibleItems* items = m_items();
        if (!items || m_place() < 0) return {};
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
        // Three cases, told apart in order: no items or no such place is invalid; a keyed item
        // whose tile is not at its place is still valid but offscreen and invisible; the rest
        // report selection, focus and position. The rectangle must not be asked for before the
        // second check, since m_index may then be -1 or another tile's place.
        if (!items || !isValid()) {
            state.invalid = true;
            return state;
        }
        if (m_place() < 0) {
            state.offscreen = true;
            state.invisible = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = items->accessibleItemSelected(m_index);
        const bool current = items->accessibleCurrentItem() == m_index;
        state.focused = current && m_view->hasFocus();
        const QRect local = items->accessibleItemRect(m_index);
        const QRect shown = m_view->visibleRegion().boundingRect();
        // An item scrolled out of view is offscreen yet not invisible; one with an empty rectangle
        // is both.
        if (local.isEmpty() || !shown.intersects(local)) {
            state.offscreen = true;
            state.invisible = local.isEmpty();
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action interface is a second base at its own address inside the
        // object, and a plain `this` passed through void* would point at the wrong base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        AccessibleItems* items = m_items();
        if (!items || name != pressAction() || !isValid()) return;
        // The stored place is tried first, then a search by key. With the item stored at 3 and its
        // tile now at 7, m_place() gives -1, placeOfKey gives 7, and tile 7 is activated. m_index
        // stays 3 until the next reset moves it. Without a tile of that key the reader hears the
        // message with the item's last name in it.
        int at = m_place();
        if (at < 0 && !m_key.isEmpty()) at = placeOfKey(*items, m_key);
        if (at >= 0) return items->accessibleActivate(at);
        if (QWidget* window = m_view ? m_view->window() : nullptr)
            announceToReader(*window, localText("ReaderItemGone").replace(QStringLiteral("%@"), m_name));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The stored place as it stands, which may be -1 or out of date; m_place() is the checked
    // form.
    int index() const { return m_index; }
    const QString& key() const { return m_key; }
    // The reset's: the item's tile now lies at `index`, or nowhere (-1).
    void moveTo(int index) { m_index = index; }

    // The place of the item keyed `key` now; -1 for none.
    static int placeOfKey(const AccessibleItems& items, const QString& key)
    {
        // A walk over the keys, where the first match wins if two items share a key.
        const int count = items.accessibleItemCount();
        for (int index = 0; index < count; ++index)
            if (items.accessibleItemKey(index) == key) return index;
        return -1;
    }

private:
    AccessibleItems* m_items() const { return m_view ? itemsOf(m_view) : nullptr; }
    // The item's place while its tile is still there; -1 once it is not.
    int m_place() const
    {
        const AccessibleItems* items = m_items();
        if (!items || m_index < 0 || m_index >= items->accessibleItemCount()) return -1;
        // The count alone is not enough: after a refill the index may still be in range but hold
        // another tile, and the item would then read or select the wrong one.
        if (!m_key.isEmpty() && items->accessibleItemKey(m_index) != m_key) return -1;
        return m_index;
    }

    QPointer<QWidget> m_view;
    // -1 once a reset found no tile for the key. Code that passes it to the view has to go through
    // m_place() first.
    int m_index;
    // Set at construction and kept for life; empty means the item belongs to its place and not to
    // a tile.
    QString m_key;
    // Mutable because text(), which is const, refreshes it.
    mutable QString m_name;
};

// The gone items kept for a view: a reader holds the few it just read, not hundreds.
constexpr std::size_t kKeptGoneItems = 64;

// Each item a reader holds put at its key's place now, or among the gone; those without a key
// kept at their places before the view's `count` items and dropped past them. The texts and
// headings past the view's `count` items and `headings` headings, dropped; those that remain
// answer for what is there now.
void placeChildren(ItemsEntry& entry, int count, int headings)
{
    // Ids to delete are gathered here and deleted at the very end, once the entry holds its new
    // containers, so no deletion happens while they are half rebuilt.
    std::vector<QAccessible::Id> dropped;
    const auto past = [&dropped](int place, int end, QAccessible::Id id) {
        if (place < end) return false;
        dropped.push_back(id);
        return true;
    };
    // Texts are keyed by item place and text number, and are judged by the place: with 10 items
    // left, {12, 0} goes and {3, 1} stays. They do not follow a tile that moves; {3, 1} then reads
    // the second text of whichever item lies at 3.
    std::erase_if(entry.texts, [&](const auto& held) { return past(held.first.first, count, held.second); });
    std::erase_if(entry.headings, [&](const auto& held) { return past(held.first, headings, held.second); });

    const AccessibleItems* items = entry.items;
    std::unordered_map<int, QAccessible::Id> placed;
    // The two lists keep the gone items in order of age: those gone before this reset, then those
    // that went with it. The trimming below relies on that.
    std::vector<QAccessible::Id> stillGone;
    std::vector<QAccessible::Id> newlyGone;
    // Built once an item is found away from its place: most refills leave every tile where it was.
    std::optional<std::unordered_map<QString, int>> places;
    // The first miss reads the keys of all items into a map, so many moved items cost one pass and
    // not one pass each. Items without a key are left out, and try_emplace keeps the first place
    // of a repeated key, as placeOfKey does.
    const auto placeOf = [&](const QString& key) {
        if (!places) {
            places.emplace();
            for (int index = 0; index < count; ++index)
                if (QString found = items->accessibleItemKey(index); !found.isEmpty()) places->try_emplace(std::move(found), index);
        }
        const auto found = places->find(key);
        return found == places->end() ? -1 : found->second;
    };
    const auto place = [&](QAccessible::Id id, std::vector<QAccessible::Id>& goneTo) {
        // The cast holds because `children` and `gone` store ids of ItemAccessible alone. An id
        // whose interface no longer exists is simply not carried over.
        auto* item = static_cast<ItemAccessible*>(QAccessible::accessibleInterface(id));
        if (!item) return;
        if (item->key().isEmpty() || !items) {
            if (items && item->index() >= 0 && item->index() < count) placed.emplace(item->index(), id);
            else dropped.push_back(id);
            return;
        }
        // The item's own place is checked before the map is consulted. Say an item keyed "b" lay
        // at 1 and the keys are now "c", "a", "b": place 1 holds "a", placeOf gives 2, and the
        // item moves to 2. If the key is nowhere, or another interface already took the place, the
        // item becomes gone with index -1.
        int at = item->index();
        if (at < 0 || at >= count || items->accessibleItemKey(at) != item->key()) at = placeOf(item->key());
        if (at >= 0 && placed.emplace(at, id).second) return item->moveTo(at);
        item->moveTo(-1);
        goneTo.push_back(id);
    };
    // Children go before the gone ones. When a tile returns and a reader asks for it before the
    // reset, a second item with the same key is made; going first, that newer one keeps the place
    // and the older stays gone. A gone item whose tile is back and unclaimed becomes a child
    // again.
    for (const auto& [index, id] : entry.children) place(id, newlyGone);
    for (const QAccessible::Id id : entry.gone) place(id, stillGone);
    entry.children = std::move(placed);
    stillGone.insert(stillGone.end(), newlyGone.begin(), newlyGone.end());
    // The oldest lie at the front and are dropped first: 60 still gone and 10 newly gone make 70,
    // so the first 6 go and 64 stay.
    const std::size_t over = stillGone.size() > kKeptGoneItems ? stillGone.size() - kKeptGoneItems : 0;
    dropped.insert(dropped.end(), stillGone.begin(), stillGone.begin() + static_cast<std::ptrdiff_t>(over));
    stillGone.erase(stillGone.begin(), stillGone.begin() + static_cast<std::ptrdiff_t>(over));
    entry.gone = std::move(stillGone);
    for (const QAccessible::Id id : dropped) QAccessible::deleteAccessibleInterface(id);
}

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
        // Asked for once and kept for the whole answer, as each call may make the view lay its
        // texts out again.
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
        // The box is in the view's coordinates, as is the visible region, so the two are compared
        // before any mapping to the screen.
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
    // Null once the view is destroyed or its items are withdrawn, which makes every answer below
    // fall back to "not drawn".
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
    // The item may not have been made yet, or may have been replaced since; itemChild finds or
    // makes the one now at that place.
    QAccessibleInterface* parent() const override { return m_view ? itemChild(m_view, m_index) : nullptr; }

private:
    std::optional<AccessibleItemText> m_drawn() const override
    {
        const AccessibleItems* items = m_items();
        // Just the upper bound is checked, since itemTextChild refuses a negative index before
        // making the object. The upper bound must be checked at each call because the view may
        // have shrunk.
        if (!items || m_index >= items->accessibleItemCount()) return std::nullopt;
        auto texts = items->accessibleItemTexts(m_index);
        if (m_text < 0 || m_text >= static_cast<int>(texts.size())) return std::nullopt;
        return std::move(texts[std::size_t(m_text)]);
    }
    // Answers from the counts alone and must agree with m_drawn() on what exists; a new condition
    // in one belongs in the other.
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

    // The order of the parts here fixes the numbering that child() and indexOfChild() must share.
    // With 5 items, 2 headings and 1 held widget, 0 to 4 are items, 5 and 6 headings, and 7 is the
    // widget, passed to the base class as 0.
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
        // The items and headings made here have no QObject, while held widgets have one, and that
        // decides where to look. The search covers interfaces already made and makes none. An
        // item's text, or a gone item, gives -1: neither is a direct child at any place.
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
        // The reader asks in screen coordinates and the item rectangles are the view's own. The
        // first item containing the point wins; a point on no item, a heading included, goes to
        // the base class.
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        if (items)
            for (int index = 0; index < items->accessibleItemCount(); ++index)
                if (items->accessibleItemRect(index).contains(local)) return itemChild(widget(), index);
        return QAccessibleWidget::childAt(x, y);
    }
    QAccessibleInterface* focusChild() const override
    {
        const AccessibleItems* items = itemsOf(widget());
        // The current item counts as focused just while the view itself has the focus. If a widget
        // inside the view has it, the base class answers.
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


}  // namespace

// Finds or makes the item at `index`, null when out of range. The same interface comes back on
// later calls, which the pointer comparisons in indexOfChild need. Registering hands ownership to
// QAccessible, so these objects are ended through deleteAccessibleInterface and not with delete. A
// stored id whose interface has gone is overwritten by a new one.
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

namespace {

// Works as itemChild does, by the heading's number. Headings have no key, so after a refill the
// same interface reads whatever heading now has that number.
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
    // `text` has no upper check here: the callers keep it below childCount(), and an interface
    // whose text has gone reports itself invalid.
    if (found == itemViews().end() || index < 0 || index >= itemCount(view) || text < 0) return nullptr;
    auto& texts = found->second.texts;
    if (const auto known = texts.find({index, text}); known != texts.end())
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(known->second)) return made;
    auto* made = new ItemTextAccessible(view, index, text);
    texts[{index, text}] = QAccessible::registerAccessibleInterface(made);
    return made;
}

}  // namespace

QAccessibleInterface* itemsViewAccessible(QWidget* view)
{
    return new ItemsViewAccessible(view);
}

}  // namespace ReaderInterfaces

using namespace ReaderInterfaces;

// Joins the two with a comma so a reader pauses between them: "Blue" and "Ann" give "Blue, Ann".
// If one is empty the other stands alone, with no stray comma.
QString itemAccessibleName(const QString& title, const QString& subtitle)
{
    if (subtitle.isEmpty()) return title;
    if (title.isEmpty()) return subtitle;
    return title + QStringLiteral(", ") + subtitle;
}

// `items` is held as a bare pointer, so it must live until the view is destroyed or
// withdrawAccessibleItems is called.
void exposeAccessibleItems(QWidget& view, AccessibleItems& items)
{
    installFactory();
    auto [entry, added] = itemViews().try_emplace(&view);
    entry->second.items = &items;
    // A view exposed again just gets the new items pointer; connecting a second time would pile up
    // handlers on the view.
    if (!added) return;
    // When `destroyed` is emitted the widget part of the view is already gone, so the handler uses
    // its address as a key and nothing more. The interfaces are dropped before the entry, which
    // holds the last record of their ids. Erasing the entry lets a later widget at the same
    // address start afresh.
    QObject::connect(&view, &QObject::destroyed, [key = static_cast<const QObject*>(&view)] {
        const auto found = itemViews().find(key);
        if (found == itemViews().end()) return;
        dropChildren(found->second);
        itemViews().erase(found);
    });
}

// The entry stays, with null items: interfaces then find nothing to read, and exposing the view
// again reuses the entry along with its `destroyed` handler.
void withdrawAccessibleItems(QWidget& view)
{
    const auto found = itemViews().find(&view);
    if (found == itemViews().end()) return;
    dropChildren(found->second);
    found->second.items = nullptr;
}

// To be called after the view's content has changed, since the places, counts and keys are read
// from the items as they are now.
void resetAccessibleItems(QWidget& view)
{
    const auto found = itemViews().find(&view);
    if (found == itemViews().end()) return;
    // Noted before placeChildren, which may drop the held items. A reader that held none has no
    // order to correct and gets no event. The event goes out after the placing, so questions it
    // prompts meet the new places.
    const bool held = !found->second.children.empty() || !found->second.gone.empty();
    placeChildren(found->second, itemCount(&view), headingCount(&view));
    if (held && QAccessible::isActive()) {
        QAccessibleEvent event(&view, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

void announceItemFocus(QWidget& view, int index)
{
    if (!QAccessible::isActive() || !view.hasFocus()) return;
    // The item is made here if no reader asked for it yet; an index out of range, such as -1 for
    // no current item, sends nothing.
    if (QAccessibleInterface* item = itemChild(&view, index)) {
        QAccessibleEvent event(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void announceItemFocusOnArrival(QWidget& view, int index)
{
    if (!QAccessible::isActive()) return;
    // Queued so that the announcement runs from the event loop, after the code now moving the
    // focus has finished. announceItemFocus tests hasFocus() at that moment, and `index` means
    // whatever item lies there by then.
    QMetaObject::invokeMethod(&view, [view = QPointer<QWidget>(&view), index] {
        if (view) announceItemFocus(*view, index);
    }, Qt::QueuedConnection);
}

// Unlike the focus announcement this does not ask for the view to have the focus, so a selection
// changed from elsewhere is reported too.
void announceItemSelection(QWidget& view, int index)
{
    if (!QAccessible::isActive()) return;
    if (QAccessibleInterface* item = itemChild(&view, index)) {
        QAccessibleEvent event(item, QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace Corvelane::Ui
