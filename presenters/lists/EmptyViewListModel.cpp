#include "presenters/lists/EmptyViewListModel.h"

namespace Corvelane::Controller {

void EmptyViewListModel::writePageJson(std::size_t, std::size_t, PageCompletion completion)
{
    if (completion) completion(std::string());
}

}  // namespace Corvelane::Controller
