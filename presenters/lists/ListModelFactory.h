// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds the list model of a page section: the section's content kind picks the class, its
// other fields say what the class shows.

#include "controller/lists/ListModel.h"
#include "foundation/records/SearchQuery.h"
#include "presenters/pages/StackSection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Controller {

// The model of the section, or none (nullptr): for a kind outside 0 to 54, for kinds 3 and 34,
// for a streaming kind without its service (or artist id), for a kind whose class is not
// built yet, and when building fails. Never throws. Main thread.
std::shared_ptr<ListModel> makeListModel(AppController* appController, ListModelMode mode,
                                         const Data::StackSection& section);
class ListViewFactory;

// Gives a grid, table, artists or tiles model the factory of its view (it makes the view on
// open); other models draw nothing of their own and ignore it. Main thread.
void setListViewFactory(ListModel& model, std::shared_ptr<ListViewFactory> factory);
// A headless model of a bare section of `kind`, without application controller (tests).
std::shared_ptr<ListModel> makeListModel(Data::StackContentKind kind);

// The kinds that need the section's service: a section without one gets no model. Kind 14
// needs one only for a streaming artist (a negative integerId); kind 35 only for a streaming
// album. Any thread.
bool sectionLacksRequiredService(const Data::StackSection& section);

// The search of a search section's text id: its "query" and "activeSources"; without
// sources (no JSON object, none named) the sidebar's; a malformed query object gives an empty
// text and no source. Any thread.
Data::SearchQuery sectionSearch(const std::string& stringId, const std::vector<std::uint32_t>& sidebarSources);
// The keys of the sidebar's entries, in order (type times 1000 plus the service). Main thread.
std::vector<std::uint32_t> sidebarSearchSources(AppController* appController);

}  // namespace Corvelane::Controller
