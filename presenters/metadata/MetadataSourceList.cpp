// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/MetadataSourceList.h"

#include "controller/lists/ListModel.h"

namespace Corvelane::Controller::Editor {

// Finds the list of the edited section and steps its selection; both functions below go through
// this lookup and turn its null into false.
ListModel* metadataSourceModel(const MetadataSourceList& source)
{
    if (!source.section || *source.section < 0) return nullptr;
    // The value is not negative here, so the cast keeps it: with three lists, 2 passes and 3 gives
    // null.
    const auto index = static_cast<std::uint64_t>(*source.section);
    if (index >= source.lists.size()) return nullptr;
    return source.lists[index].get();
}

bool canSelectNeighbourIn(const MetadataSourceList& source, bool next)
{
    const ListModel* model = metadataSourceModel(source);
    if (!model) return false;
    return next ? model->canSelectNext() : model->canSelectPrevious();
}

bool selectNeighbourIn(const MetadataSourceList& source, bool next)
{
    ListModel* model = metadataSourceModel(source);
    if (!model) return false;
    if (next)
        model->selectNext();
    else
        model->selectPrevious();
    // True even when the selection stood at an end and stayed.
    return true;
}

}  // namespace Corvelane::Controller::Editor
