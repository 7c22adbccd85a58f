#pragma once
// Builds the list model of a page section's content kind.

#include "presenters/lists/ListModel.h"

#include <memory>

namespace Corvelane::Controller {

// The model for a content kind; kinds without a model of their own yet get none (nullptr).
std::shared_ptr<ListModel> makeListModel(int contentKind);

}  // namespace Corvelane::Controller
