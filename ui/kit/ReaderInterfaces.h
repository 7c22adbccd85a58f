// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the files of the reader's interfaces share among themselves: the views exposed with their
// interfaces held, the factory's installation and the filter every reader event passes. Not for
// use outside these files. Main thread.

#include "ui/kit/AccessibleViews.h"

#include <QAccessible>

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

class QAccessibleEvent;
class QAccessibleInterface;
class QObject;
class QWidget;

namespace Corvelane::Ui::ReaderInterfaces {

struct ItemsEntry {
    AccessibleItems* items = nullptr;
    // The item interfaces a reader asked for, by item: registered with the toolkit, which owns them.
    std::unordered_map<int, QAccessible::Id> children;
    // Those whose key no item has since a refill, oldest first: a reader may still press one.
    std::vector<QAccessible::Id> gone;
    // The items' drawn texts a reader asked for, by item and text, owned the same way.
    std::map<std::pair<int, int>, QAccessible::Id> texts;
    // The group headings a reader asked for, by heading.
    std::unordered_map<int, QAccessible::Id> headings;
};

// The views exposed now. The factory is asked about every object a reader meets, the web
// engine's among them, whose classes carry no type information: a dynamic_cast there crashes,
// so the factory looks the object up instead.
std::unordered_map<const QObject*, ItemsEntry>& itemViews();
AccessibleItems* itemsOf(const QObject* view);
// Every interface held of the view's items, texts and headings, dropped.
void dropChildren(ItemsEntry& entry);
QAccessible::Role roleOf(AccessibleItemRole role);
// The interface of the view's item `index`, made once and kept; null past its items.
QAccessibleInterface* itemChild(QWidget* view, int index);
// The interface of a view that draws its items.
QAccessibleInterface* itemsViewAccessible(QWidget* view);

// The sliders exposed now, with the value each reads.
std::unordered_map<const QObject*, AccessibleValue*>& valueViews();

// The factory and the reader events' filter, installed once.
void installFactory();
// `view` is read with `role`.
void exposeRole(QWidget& view, QAccessible::Role role);
// Every event a reader is told passes here.
void followActivations(QAccessibleEvent* event);
// The bridge's object on the reader's bus wrapped so that a slider of ours is read in words.
void wrapReaderBridge();

}  // namespace Corvelane::Ui::ReaderInterfaces
