#pragma once
// Builds the list model of a page section's content kind.

#include "controller/lists/ListModel.h"
#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Controller {

// What a section says about the list to show, by kind.
struct ListModelInputs {
    std::int64_t integerId = 0;
    std::string stringId;
    std::optional<Streaming::Service> service;
    std::string otherStringId;
};

// The model for a content kind; kinds without a model of their own yet get none (nullptr).
// Never throws. Main thread.
std::shared_ptr<ListModel> makeListModel(AppController* appController, ListModelMode mode, int contentKind,
                                         const ListModelInputs& inputs = {});
std::shared_ptr<ListModel> makeListModel(int contentKind);

}  // namespace Corvelane::Controller
