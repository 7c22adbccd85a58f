// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/SplitView.h"

#include "ui/kit/PanelDocking.h"

#include <QList>
#include <QSplitter>

#include <algorithm>

namespace Corvelane::Ui {

// Lays panes side by side in a horizontal QSplitter and moves its dividers by their distance from
// the left. Docking and undocking take three steps: panesOf() turns the splitter's sizes into
// right edges, the PanelDocking functions work out the new edges, and applyEdges() turns those
// back into sizes. The edges are read before a widget is put in or taken out, since the splitter
// shares out its width anew on such a change.
SplitView::SplitView(QWidget* parent) : m_splitter(new QSplitter(Qt::Horizontal, parent))
{
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
}

void SplitView::addPane(QWidget* pane, int minimumThickness)
{
    pane->setMinimumWidth(minimumThickness);
    m_splitter->addWidget(pane);
    // The first pane gets factor 0, so it tends to keep its width when the window is resized,
    // while the later ones take up the change.
    m_splitter->setStretchFactor(m_splitter->count() - 1, m_splitter->count() == 1 ? 0 : 1);
}

void SplitView::setDividerPosition(int index, int position)
{
    QList<int> sizes = m_splitter->sizes();
    // A divider needs a pane on each side, so the last pane's index has none and nothing happens.
    if (index < 0 || index + 1 >= sizes.size()) return;
    int before = 0;
    for (int i = 0; i < index; ++i) before += sizes[i] + m_splitter->handleWidth();
    // Only the two panes beside the divider trade width. With sizes 200, 300 and 500 and a handle
    // of 1, moving divider 1 to 400 gives before = 201, so the pair of 800 becomes 199 and 601.
    const int pair = sizes[index] + sizes[index + 1];
    const int wanted = std::clamp(position - before, 0, pair);
    sizes[index] = wanted;
    sizes[index + 1] = pair - wanted;
    // Before the first layout every size is 0: give the pane its width and the next the rest.
    if (pair == 0) {
        sizes[index] = position - before;
        sizes[index + 1] = std::max(1, m_splitter->width() - position);
    }
    // The splitter still holds each pane to its minimum width, so the divider can end up elsewhere
    // than asked.
    m_splitter->setSizes(sizes);
}

int SplitView::dividerPosition(int index) const
{
    const QList<int> sizes = m_splitter->sizes();
    int position = 0;
    // The handles between the panes count, the divider's own does not: sizes 200 and 300 put
    // divider 1 at 200 + 1 + 300 = 501.
    for (int i = 0; i <= index && i < sizes.size(); ++i) position += sizes[i] + (i < index ? m_splitter->handleWidth() : 0);
    return position;
}

namespace {

// Each edge takes in the handles before it: sizes 200 and 600 with a handle of 1 give 200 and 801.
// A null `content`, or one that is not in the splitter, leaves the content index empty.
DockedPanes panesOf(const QSplitter& splitter, QWidget* content)
{
    DockedPanes panes;
    int edge = 0;
    for (const int size : splitter.sizes()) {
        if (!panes.rightEdges.empty()) edge += splitter.handleWidth();
        edge += size;
        panes.rightEdges.push_back(edge);
    }
    if (const int at = content ? splitter.indexOf(content) : -1; at >= 0) panes.content = std::size_t(at);
    return panes;
}

// The reverse of panesOf(): edges 200 and 801 give sizes 200 and 801 - 201 = 600. An edge left of
// its pane's start gives 0 instead of a negative size.
void applyEdges(QSplitter& splitter, const std::vector<int>& edges)
{
    QList<int> sizes;
    int leading = 0;
    for (const int edge : edges) {
        sizes.push_back(std::max(0, edge - leading));
        leading = edge + splitter.handleWidth();
    }
    splitter.setSizes(sizes);
}

}  // namespace

void SplitView::insertPane(QWidget* pane, int index, int width, QWidget* content)
{
    const DockedPanes docked =
        insertPanel(panesOf(*m_splitter, content), std::size_t(std::max(index, 0)), width, m_splitter->handleWidth());
    // Held to the same range as in insertPanel(), so that widgets and edges keep the same order.
    m_splitter->insertWidget(std::min(std::max(index, 0), m_splitter->count()), pane);
    m_splitter->setCollapsible(m_splitter->indexOf(pane), false);
    // A pane taken out before was hidden with it; docked again, it shows.
    pane->show();
    applyEdges(*m_splitter, docked.rightEdges);
}

int SplitView::removePane(int index, QWidget* content)
{
    if (index < 0) return -1;
    const auto undocked = removePanel(panesOf(*m_splitter, content), std::size_t(index), m_splitter->handleWidth());
    // Nothing has been changed yet, so a refusal leaves the splitter as it was.
    if (!undocked) return -1;
    QWidget* pane = m_splitter->widget(index);
    pane->hide();
    // This takes the pane out of the splitter without deleting it. It has no parent to delete it
    // from here on, so that falls to whoever keeps it.
    pane->setParent(nullptr);
    applyEdges(*m_splitter, undocked->panes.rightEdges);
    return undocked->width;
}

}  // namespace Corvelane::Ui
