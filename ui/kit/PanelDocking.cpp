// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/PanelDocking.h"

#include <algorithm>

namespace Corvelane::Ui {

namespace {

int leadingEdge(const std::vector<int>& rightEdges, std::size_t index, int divider)
{
    return index == 0 ? 0 : rightEdges[index - 1] + divider;
}

}  // namespace

DockedPanes insertPanel(DockedPanes panes, std::size_t index, int width, int divider)
{
    auto& edges = panes.rightEdges;
    index = std::min(index, edges.size());
    const int step = width + divider;
    // The content lies left of the new pane: it narrows, and the panes between it and the
    // new one move left.
    if (panes.content && *panes.content < index)
        for (std::size_t i = *panes.content; i < index; ++i) edges[i] -= step;
    edges.insert(edges.begin() + static_cast<std::ptrdiff_t>(index), leadingEdge(edges, index, divider) + width);
    // The content lies right of it: the panes between them move right, the content narrows.
    if (panes.content && *panes.content >= index) {
        ++*panes.content;
        for (std::size_t i = index + 1; i < *panes.content; ++i) edges[i] += step;
    }
    return panes;
}

std::optional<Undocked> removePanel(DockedPanes panes, std::size_t index, int divider)
{
    auto& edges = panes.rightEdges;
    if (index >= edges.size() || !panes.content || *panes.content == index || *panes.content >= edges.size())
        return std::nullopt;
    const int width = edges[index] - leadingEdge(edges, index, divider);
    const int step = width + divider;
    if (*panes.content < index)
        for (std::size_t i = *panes.content; i < index; ++i) edges[i] += step;
    edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(index));
    if (*panes.content > index) {
        --*panes.content;
        for (std::size_t i = index; i < *panes.content; ++i) edges[i] -= step;
    }
    return Undocked{std::move(panes), width};
}

}  // namespace Corvelane::Ui
