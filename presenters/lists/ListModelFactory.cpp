#include "presenters/lists/ListModelFactory.h"

#include "presenters/lists/EmptyViewListModel.h"

namespace Corvelane::Controller {

std::shared_ptr<ListModel> makeListModel(int contentKind)
{
    switch (contentKind) {
    case EmptyViewListModel::kContentKind:
        return std::make_shared<EmptyViewListModel>();
    default:
        return nullptr;
    }
}

}  // namespace Corvelane::Controller
