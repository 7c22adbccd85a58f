#include "ui/kit/SplitView.h"

#include <QList>
#include <QSplitter>

#include <algorithm>

namespace Corvelane::Ui {

SplitView::SplitView(QWidget* parent) : m_splitter(new QSplitter(Qt::Horizontal, parent))
{
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
}

void SplitView::addPane(QWidget* pane, int minimumThickness)
{
    pane->setMinimumWidth(minimumThickness);
    m_splitter->addWidget(pane);
    m_splitter->setStretchFactor(m_splitter->count() - 1, m_splitter->count() == 1 ? 0 : 1);
}

void SplitView::setDividerPosition(int index, int position)
{
    QList<int> sizes = m_splitter->sizes();
    if (index < 0 || index + 1 >= sizes.size()) return;
    int before = 0;
    for (int i = 0; i < index; ++i) before += sizes[i] + m_splitter->handleWidth();
    const int pair = sizes[index] + sizes[index + 1];
    const int wanted = std::clamp(position - before, 0, pair);
    sizes[index] = wanted;
    sizes[index + 1] = pair - wanted;
    // Before the first layout every size is 0: give the pane its width and the next the rest.
    if (pair == 0) {
        sizes[index] = position - before;
        sizes[index + 1] = std::max(1, m_splitter->width() - position);
    }
    m_splitter->setSizes(sizes);
}

int SplitView::dividerPosition(int index) const
{
    const QList<int> sizes = m_splitter->sizes();
    int position = 0;
    for (int i = 0; i <= index && i < sizes.size(); ++i) position += sizes[i] + (i < index ? m_splitter->handleWidth() : 0);
    return position;
}

}  // namespace Corvelane::Ui
