// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list a track editor's selection was chosen from, which its previous and next buttons
// step through: the list models of the shown page's sections and the section the selection
// came from. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Controller {

class ListModel;

namespace Editor {

struct MetadataSourceList {
    // In section order; null where a section has no list model.
    std::vector<std::shared_ptr<ListModel>> lists;
    // The section the edited selection came from; none: the selection came from no section
    // of the page (the playing track, another page), and nothing is stepped through.
    std::optional<std::int64_t> section;
};

// The list model the buttons step through: the one at the section, when a section is known,
// lies within the lists and has a model; else null.
ListModel* metadataSourceModel(const MetadataSourceList& source);
// Whether that list can move its selection to the item after (true) or before (false) it.
bool canSelectNeighbourIn(const MetadataSourceList& source, bool next);
// Moves that list's selection one item on or back (the list's own rule: nothing past an
// end); the new selection reaches the editor the way every selection of the list does.
// False when there is no such list.
bool selectNeighbourIn(const MetadataSourceList& source, bool next);

}  // namespace Editor
}  // namespace Corvelane::Controller
